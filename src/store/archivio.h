#pragma once
// What the ADIF import and export read from and write to the section table: the section
// records, a checked backup copy before writing, the contacts written in one
// transaction, the worked records. Every statement is fixed text with bound values.
// Failures come back as Italian texts for the user; nothing here shows a window.

#include "store/collegamenti.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

namespace store {

class Database;

// A section record as the import matches it.
struct SezioneArchivio
{
    qint64 rowid = 0;
    QString codice, nome, call, special, locatore;
    QString data;  // sedata as stored: ISO yyyy-MM-dd, other text, or empty
    QString ora, modo;
    double frequenza = 0;
    int rstDato = 0, rstRicevuto = 0;
    QString stato;
};

// Every section record, in code order. errore: empty on success.
QList<SezioneArchivio> leggiSezioni(Database &db, QString *errore);

struct Copia
{
    QString file;    // the copy, when made
    QString errore;  // empty when the copy is made and opens with every row
};
// A consistent copy of the open database (VACUUM INTO) in cartella, named
// Tarvoni-AAAAMMGG-hhmmss.bak after quando (with -2, -3... when the name is taken), then
// opened on its own and checked: it passes quick_check and holds as many rows.
Copia copiaDiSicurezza(Database &db, const QString &cartella, const QDateTime &quando);

// What one imported contact changes in its record.
struct Aggiornamento
{
    qint64 rowid = 0;
    QString codice;          // for the message when the write fails
    bool soloStato = false;  // a confirmation: only the status (and the locator)
    QVariant data;           // ISO date text, or null
    QString ora, modo;
    double frequenza = 0;
    int rstDato = 0, rstRicevuto = 0;
    QString stato;
    QString locatore;  // written only when not empty
};
// Writes every change in one transaction: all or nothing. Returns the reason of a
// failure (nothing written), or an empty text.
QString scriviAggiornamenti(Database &db, const QList<Aggiornamento> &aggiornamenti);
// The same, together with what the import adds to the kept contacts: all or nothing.
QString scriviImportazione(Database &db, const QList<Aggiornamento> &aggiornamenti,
                           const ScritturaCollegamenti &collegamenti);

// An engine failure text with what it means for the user in front, for the two that a
// user can mend: the database held by another program, or read-only.
QString spiegaErrore(const QString &errore);

// A worked record (L, C, A) as the export writes it.
struct ContattoLavorato
{
    QString codice;
    QString call;     // secall, or sespecial when the section has no secall
    QString special;  // sespecial as stored
    QString data;     // sedata as stored (ISO yyyy-MM-dd)
    QString ora;      // seora ("hh.mm")
    QString modo;
    double frequenza = 0;
    int rstDato = 0, rstRicevuto = 0;
    QString locatore;
    QString stato;  // L, C or A
};
// The worked records in code order; senzaCall: how many of them were left out for
// having neither call nor special call.
QList<ContattoLavorato> leggiLavorate(Database &db, int *senzaCall, QString *errore);

}  // namespace store
