#pragma once
// The QSL cards we send: each card sent for a contact of a section (the contact that the
// section's record shows, or a kept one, named by its date and time), and the sections
// waiting in the queue of cards to send. Two tables beside Tarvoni (Cartoline and
// CodaCartoline), created by the first write; Tarvoni is never touched here. Every
// statement is fixed text with bound values.

#include <QList>
#include <QString>
#include <QStringList>

#include "store/tabelle/sezione.h"

namespace store {

class Database;

// How a card goes, as ADIF's QSL_SENT_VIA writes it.
inline const QString VIA_BUREAU = QStringLiteral("B");
inline const QString VIA_DIRETTA = QStringLiteral("D");
inline const QString VIA_MANAGER = QStringLiteral("M");

// One card sent. A re-send is one more row for the same contact.
struct Invio
{
    qint64 id = 0;            // 0 for one not yet written
    QString codice;           // section code
    QString dataQso, oraQso;  // the contact: ISO yyyy-MM-dd and hh.mm, or empty
    QString call;             // the call the card went to
    QString data;             // when it went, ISO yyyy-MM-dd; empty when a file did not say
    QString via;              // VIA_BUREAU, VIA_DIRETTA, VIA_MANAGER, or empty when unknown
    QString origine;          // the file it came from; empty when marked in the window
    QString registrato;       // when it was written, ISO date and time
    bool operator==(const Invio &) const = default;
};

// A section waiting for its card, with the road the user chose (empty: the program's choice).
struct InCoda
{
    QString codice;
    QString via;
    QString aggiunta;  // when the user put it in the queue, ISO date and time
    bool operator==(const InCoda &) const = default;
};

struct Cartoline
{
    QList<Invio> invii;  // by section code, contact, date sent
    QList<InCoda> coda;  // by section code
};
// Every card sent and the queue; a database without the tables has none. errore: empty
// on success.
Cartoline leggiCartoline(Database &db, QString *errore);

// Every section record with what a card needs: rowid, codice, the registry (the mailing
// address, the QSL manager), the contact and the status; in code order.
QList<Sezione> leggiSezioniCartoline(Database &db, QString *errore);

// What one action of the user writes: cards sent, sections put in the queue (or their
// road changed) and sections taken out of it.
struct ScritturaCartoline
{
    QList<Invio> invii;
    QList<InCoda> inCoda;
    QStringList fuoriCoda;
    bool vuota() const { return invii.isEmpty() && inCoda.isEmpty() && fuoriCoda.isEmpty(); }
};
// Writes in one transaction: all or nothing. Returns the reason of a failure, or an empty
// text.
QString scriviCartoline(Database &db, const ScritturaCartoline &scrittura);

}  // namespace store
