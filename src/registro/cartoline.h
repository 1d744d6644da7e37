#pragma once
// The QSL cards we send, as rules: which sections wait for a card, which cards call for a
// reminder, the history of the cards sent, and the QSL_SENT fields of ADIF. Qt Core only;
// the day is passed in (the window's clock), so that the rules can be tried on any date.
//
// A card belongs to a contact: the section's code with the contact's date and time (the
// contact that the section's record shows, or a kept one). Sending it again adds a date;
// no date is ever taken away.

#include "registro/adif.h"
#include "registro/contatti.h"
#include "store/tabelle/cartoline.h"
#include "store/tabelle/conservati.h"
#include "store/tabelle/sezione.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

namespace registro {

// The day it is; tests move it.
using Orologio = std::function<QDate()>;

// Months after the last card sent for a contact still unconfirmed before it is recalled
// (Tarvoni.ini [Cartoline] solleciti).
inline constexpr int MESI_SOLLECITO = 6;

// The road a card takes when the user chooses none: through the section's QSL manager
// when it names one, direct when its mailing address is known, else the bureau.
QString viaProposta(const store::Sezione &s);
// The road for the user: "bureau", "diretta", "via manager"; empty for an unknown one.
QString testoVia(const QString &via);
// The mailing address of a section: serecapito, else seindirizzo; empty when neither.
QString recapito(const store::Sezione &s);
// The address as the post reads it: the street (or P.O. box), then postcode and town. A
// serecapito that carries its own postcode and town ("Casella Postale 7, 12084 Mondovì")
// gives them; else they are secap and secittà (with the province).
struct IndirizzoPostale
{
    QString via;
    QString capCitta;
};
IndirizzoPostale indirizzoPostale(const store::Sezione &s);

// The cards sent for one contact.
struct CartolinaContatto
{
    QString codice;
    QString call;
    QString dataQso, oraQso;
    QList<store::Invio> invii;  // by date sent, undated first
    // The first and the last date sent; null when none is dated.
    QDate primo() const;
    QDate ultimo() const;
    QString via() const;  // the road of the last card
};
// The cards sent, grouped by contact, in code, date and time order.
QList<CartolinaContatto> perContatto(const QList<store::Invio> &invii);

// Codes (case-folded, trimmed) of the sections with a card out.
QSet<QString> sezioniConCartolina(const QList<store::Invio> &invii);
QString chiaveCodice(const QString &codice);

// One row of the queue of cards to send.
struct DaInviare
{
    store::Sezione sezione;
    QString via;            // the road chosen, or the one proposed
    bool aggiunta = false;  // put in the queue by the user (not only worked and without a card)
    QString call;           // the call worked (callDellaScheda); the card goes to it
};
// Worked sections (L) without a card sent and the sections the user put in the queue, in
// code order.
QList<DaInviare> daInviare(const QList<store::Sezione> &sezioni, const store::Cartoline &cartoline,
                           const QList<store::Collegamento> &conservati = {});
// The call of the contact that a section's record holds, as it was heard: the kept
// contact's (a special call, a /P), else the section's own.
QString callDellaScheda(const store::Sezione &s, const QList<store::Collegamento> &conservati);

// How the confirmation of a contact stands.
struct Conferma
{
    bool confermata = false;  // the section is confirmed or credited, or the contact has a confirmation
    QString cartolina;        // ISO date of the card received, when an import gave one
    QStringList altre;        // the other kinds that confirm it (LoTW, eQSL)
};
Conferma conferma(const store::Sezione *s, const QList<store::Collegamento> &conservati,
                  const CartolinaContatto &c);

// A card that calls for a reminder: the last one sent for the contact went out more than
// mesi months before oggi, and the contact is still unconfirmed.
struct Sollecito
{
    store::Sezione sezione;
    CartolinaContatto cartolina;
    int giorni = -1;  // since the first card; -1 when no card is dated
};
QList<Sollecito> solleciti(const QList<store::Sezione> &sezioni, const QList<store::Collegamento> &conservati,
                           const QList<store::Invio> &invii, const QDate &oggi, int mesi);
// True when a card sent on inviata, with no answer, is recalled on oggi.
bool daSollecitare(const QDate &inviata, const QDate &oggi, int mesi);
// How long a card has waited, for the user: "3 mesi e 12 giorni", "25 giorni".
QString attesa(const QDate &da, const QDate &oggi);

// The cards that the user marks as sent today: one for the contact that each section's
// record shows; the sections leave the queue.
store::ScritturaCartoline segnaInviate(const QList<DaInviare> &scelte, const QDate &oggi,
                                       const QDateTime &adesso);
// A card sent again today for each contact.
store::ScritturaCartoline inviaDiNuovo(const QList<CartolinaContatto> &scelte, const QDate &oggi,
                                       const QDateTime &adesso);

// ADIF's QSL_SENT, QSLSDATE (or QSL_SDATE, as older exports of ours wrote it) and
// QSL_SENT_VIA of a record, QSL_VIA alone meaning the manager: nothing unless QSL_SENT is Y.
// Only a log speaks of the cards we sent (a LoTW or eQSL download speaks of theirs).
struct InvioLetto
{
    QDate data;
    QString via;
};
std::optional<InvioLetto> invioLetto(const adif::Record &r, adif::Origine origine);
// Writes QSL_SENT, QSLSDATE and QSL_SENT_VIA (bureau or direct only) of the last card of a
// contact into its record (nothing when no card was sent).
void scriviInvio(adif::Record &r, const CartolinaContatto &c);
// The cards sent of a section's contact, by date and time (time within a minute); null
// when none.
const CartolinaContatto *cartolinaDi(const QList<CartolinaContatto> &cartoline, const QString &codice,
                                     const QString &data, const QString &ora);

// The cards that an import records: for each contact of the file matched to a section
// whose record says QSL_SENT Y, a card of that date, unless the contact already has it
// (an undated card only when it has none). Nothing is ever taken away: a file that says
// N leaves the cards sent as they are.
store::ScritturaCartoline cartolineImportate(const QList<store::Invio> &esistenti,
                                             const QList<adif::Contatto> &contatti,
                                             const QList<QString> &codici, const QString &file,
                                             const QDateTime &quando);

}  // namespace registro
