#pragma once
// Matching the contacts of a file to the section records and deciding, for each section,
// what the import would do. Qt Core only: the window reads the sections from the
// database, this decides, the window shows and writes.
//
// A contact belongs to a section when a part of its call (without portable suffixes, see
// IndiceCall) equals the section's call or special call, whatever the case.
// Of several contacts with one section the earliest confirmed one is proposed, else the
// earliest. A status never moves backwards. A record that already holds a contact (a
// date) keeps it unless the user chose to replace contacts; a contact of the file on the
// same date as the held one is the same contact, and may raise its status (L to C). A
// section is confirmed by any of its contacts: a record whose held contact stays
// unconfirmed takes a confirmed contact of the file (another day, a special call) even
// when the user did not choose to replace; a confirmed record never loses its contact so.

#include "registro/contatti.h"
#include "store/tabelle/sezioni.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace adif {

// A section record as the import needs it.
using Sezione = store::Sezione;

struct Opzioni
{
    unsigned conferme = TutteLeConferme;  // the kinds of confirmation that count
    bool sostituisci = false;             // replace contacts that the records hold
};

enum class Azione {
    Nuovo,              // the record had no contact: writes the contact
    Sostituzione,       // replaces the record's contact (only when the user asked)
    Conferma,           // the same contact as the record's: raises its status
    GiaRegistrato,      // the same contact, nothing new: left alone
    AltroCollegamento,  // the record holds another contact: left alone
};

struct Proposta
{
    int sezione = -1;   // index in the list of sections
    Contatto contatto;  // the contact proposed (or found, when left alone)
    QString stato;      // the status the record would have
    Azione azione = Azione::Nuovo;
    int nelFile = 0;  // contacts of the file with this section
    // A replacement proposed because the held contact is not confirmed and this one is.
    bool perConferma = false;
    bool scrive() const
    {
        return azione == Azione::Nuovo || azione == Azione::Sostituzione || azione == Azione::Conferma;
    }
    // Locator to write: the file's, when the record has none; empty for none.
    QString locatore;
    bool operator==(const Proposta &) const;
};

struct Abbinamento
{
    QList<Proposta> proposte;  // in the order of the sections
    int contatti = 0;          // contacts given
    int abbinati = 0;          // contacts that belong to some section
    QStringList nonAbbinati;   // calls of the other contacts, once each, sorted
    QList<int> sezioneDi;      // for each contact, the (first) section it belongs to, or -1
    int daScrivere() const;
    int conferme() const;     // proposals that raise the status of a held contact
    int perConferma() const;  // replacements of an unconfirmed held contact by a confirmed one
};

Abbinamento abbina(const QList<Sezione> &sezioni, const QList<Contatto> &contatti, const Opzioni &opzioni);

// What the proposals that write change in the records, for store::scriviAggiornamenti.
QList<store::Aggiornamento> aggiornamenti(const QList<Sezione> &sezioni, const Abbinamento &abbinamento);

// The name of a status letter (diploma::nomeStato), blanks and letter case aside as the
// import ranks the letters.
QString nomeStato(const QString &stato);
// The text of the "what happens" column.
QString descrizione(const Proposta &p, const Sezione &s);

}  // namespace adif
