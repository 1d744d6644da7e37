#pragma once
// The contacts kept from the ADIF imports: one row per contact of a file that was matched
// to a section, with each of its confirmations by kind, in two tables beside Tarvoni
// (Collegamenti and Conferme), created by the first import that keeps a contact. The
// table Tarvoni is never touched here. Every statement is fixed text with bound values.

#include <QDateTime>
#include <QList>
#include <QString>

namespace store {

class Database;

// Kinds of confirmation, as the table holds them.
inline const QString CONFERMA_QSL = QStringLiteral("QSL");    // paper card
inline const QString CONFERMA_LOTW = QStringLiteral("LOTW");  // Logbook of the World
inline const QString CONFERMA_EQSL = QStringLiteral("EQSL");  // eQSL

struct ConfermaConservata
{
    QString tipo;       // CONFERMA_QSL, CONFERMA_LOTW or CONFERMA_EQSL
    QString data;       // ISO yyyy-MM-dd, or empty when the file gave none
    QString file;       // the file it came from
    QString importata;  // when, ISO date and time
    bool operator==(const ConfermaConservata &) const = default;
};

// A kept contact as the table holds it: reports as written, each confirmation with the file
// and time it came with (adif::Contatto is the contact before it is kept).
struct Collegamento
{
    qint64 id = 0;                 // 0 for one not yet written
    QString codice;                // section code
    QString call;                  // the call worked, as the file gives it (upper case)
    QString data;                  // ISO yyyy-MM-dd, or empty
    QString ora;                   // hh.mm, or empty
    QString banda;                 // ADIF band, lower case ("20m"), or empty
    double frequenza = 0;          // MHz inside the band; 0 when the file gave none
    QString modo, sottomodo;       // ADIF MODE and SUBMODE (or the program's own mode text)
    QString rstDato, rstRicevuto;  // as text: "+00" and "-07" stay what they are
    QString locatore;
    QString file;       // the file of the first import
    QString importato;  // when, ISO date and time
    QList<ConfermaConservata> conferme;
    bool operator==(const Collegamento &) const = default;
};

// Every kept contact with its confirmations, by section code, date and time. A database
// without the tables has none. errore: empty on success.
QList<Collegamento> leggiCollegamenti(Database &db, QString *errore);

// What an import adds to the kept contacts: new contacts (with their confirmations) and
// new confirmations of contacts already kept.
struct NuoveConferme
{
    qint64 collegamento = 0;
    ConfermaConservata conferma;
};
struct ScritturaCollegamenti
{
    QList<Collegamento> nuovi;
    QList<NuoveConferme> conferme;
    bool vuota() const { return nuovi.isEmpty() && conferme.isEmpty(); }
};

}  // namespace store
