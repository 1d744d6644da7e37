#pragma once
// The contacts that the imports keep, and the export built from them. Qt Core only.
//
// One contact is the same contact whatever file brings it (a log, a LoTW report, an eQSL
// inbox): same call key, band and mode group (CW, phone, image, data), date and time within
// 30 minutes. A second import of it adds only the confirmations of a kind it did not have.
// Inside one source (one file, or the contacts logged live) a log holds each contact once:
// two of its records are one contact only when call key, band, mode and time (within 2
// minutes) agree.
//
// The export writes one record per kept contact, with the call worked and each
// confirmation by kind; a worked section without a kept contact that its record shows is
// written from its record, under secall.

#include "registro/contatti.h"
#include "store/tabelle/cartoline.h"
#include "store/tabelle/conservati.h"
#include "store/tabelle/sezioni.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QStringList>

namespace adif {

// A contact of a file as the kept contacts hold it.
store::Collegamento collegamento(const Contatto &c, const QString &codice, const QString &file,
                                 const QDateTime &quando);

// Minutes of the day of a time "hh.mm" (blanks around it aside); -1 for none.
int minutiDelGiorno(const QString &ora);
// Two times of one contact as two records write it: within a minute; the same text when
// either is no time.
bool oreVicine(const QString &a, const QString &b);

// The same contact from two sources: a log and a confirmation, or two logs.
bool stessoCollegamento(const store::Collegamento &a, const store::Collegamento &b);
// The same contact twice in one source.
bool stessoNellaFonte(const store::Collegamento &a, const store::Collegamento &b);

// What an import adds to the kept contacts: the contacts not yet kept (a contact twice in
// the file is kept once) and the new confirmations of those already kept. The contacts of
// one import, and a kept contact from a file of the same name, share a source; a
// confirmation joins the nearest contact in time, of the same mode when one is.
store::ScritturaCollegamenti daConservare(const QList<store::Collegamento> &esistenti,
                                          const QList<store::Collegamento> &arrivati);
// The confirmations that a writing adds, those of its new contacts included.
int confermeNuove(const store::ScritturaCollegamenti &s);

// The index, in kept, of the contact that a section's record shows (same section, same
// date, time within a minute), or -1.
int collegamentoDellaScheda(const QList<store::Collegamento> &kept, const store::Sezione &s);

// The contact that a section's record holds, as the kept contacts hold it (no
// confirmation: the record's status says none by kind); file names where it is kept from.
store::Collegamento collegamentoDaScheda(const store::Sezione &s, const QString &file,
                                         const QDateTime &quando);

// The record of a kept contact; stato: the section's status letter for the contact that
// its record shows, empty for the others.
Record recordConservato(const store::Collegamento &k, const QString &stato);

// What a section's kept contacts say of its confirmation.
struct ConfermeSezione
{
    unsigned tipi = 0;  // the kinds (Conferma) that confirm any of its kept contacts
    // The day it was first confirmed: the earliest confirmation date; a confirmation kept
    // without a date (the file gave none) counts from its contact's day.
    QDate data;
};
// The key of a section code in confermeSezioni: trimmed, letter case aside.
QString chiaveSezione(const QString &codice);
// By chiaveSezione; sections without a confirmed kept contact are absent.
QHash<QString, ConfermeSezione> confermeSezioni(const QList<store::Collegamento> &conservati);
// The status a section counts with: a section is confirmed by any of its contacts, so a
// record that is not C or A becomes C when a kept contact of it is confirmed; A only ever
// comes from the record (crediting is the award's, not a file's).
QString statoContato(const QString &statoScheda, const ConfermeSezione *conferme);

struct Esportazione
{
    QList<Record> record;
    int conservati = 0;           // records of kept contacts
    int daScheda = 0;             // records written from a section's record
    int senzaCall = 0;            // worked sections left out: neither call nor special call
    QStringList speciali;         // for sections written from their record that have a special call
    int stati[4] = {0, 0, 0, 0};  // worked sections by rango: L, C, A at 1, 2, 3
};
// sezioni in code order; the records follow it, a section's kept contacts by date. Each
// record of a contact with a card sent says so (QSL_SENT, QSLSDATE, QSL_SENT_VIA; a card
// through the manager names the section's manager in QSL_VIA).
Esportazione esportazione(const QList<store::Sezione> &sezioni, const QList<store::Collegamento> &conservati,
                          const QList<store::Invio> &cartoline = {});

}  // namespace adif
