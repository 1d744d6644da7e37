#pragma once
// What the imports of contacts read from and write to the section table: the section
// records, and the contacts written in one transaction (with the kept contacts). Every
// statement is fixed text with bound values.
// Failures come back as Italian texts for the user; nothing here shows a window.

#include "store/tabelle/cartoline.h"
#include "store/tabelle/conservati.h"
#include "store/tabelle/sezione.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

namespace store {

class Database;

// Every section record, in code order. errore: empty on success.
// Reads rowid, codice, nome, call, special, locatore and the contact.
QList<Sezione> leggiSezioni(Database &db, QString *errore);

// A number that changes whenever the archive changes, through this connection or another
// program's: those who keep something read from it know when to read again. -1 when the
// archive is not open.
qint64 versione(Database &db);

// What one imported contact changes in its record: a change, not a row (which columns it
// writes depends on soloStato).
struct Aggiornamento
{
    qint64 rowid = 0;
    QString codice;          // for the message when the write fails
    bool soloStato = false;  // a confirmation: only the status (and the locator)
    QVariant data;           // ISO date text, or null
    QString ora, modo;
    double frequenza = 0;
    QVariant rstDato, rstRicevuto;  // Null for a report not given, as the record form stores it
    QString stato;
    QString locatore;  // written only when not empty
};
// Writes every change in one transaction: all or nothing. Returns the reason of a
// failure (nothing written), or an empty text.
QString scriviAggiornamenti(Database &db, const QList<Aggiornamento> &aggiornamenti);
// The same, together with what the import adds to the kept contacts and the cards that
// its file says were sent: all or nothing.
QString scriviImportazione(Database &db, const QList<Aggiornamento> &aggiornamenti,
                           const ScritturaCollegamenti &collegamenti,
                           const ScritturaCartoline &cartoline = {});

}  // namespace store
