#pragma once
// From ADIF records to contacts as the section table holds them, and back: dates, times,
// modes, bands and frequencies, reports, locator, confirmations and the status letter.
// Qt Core only.

#include "registro/adif.h"
#include "store/tabelle/sezione.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace adif {

// Kinds of confirmation the user lets count (a bit set).
enum Conferma : unsigned {
    ConfermaCartacea = 1,
    ConfermaLotw = 2,
    ConfermaEqsl = 4,
    TutteLeConferme = ConfermaCartacea | ConfermaLotw | ConfermaEqsl,
    // Not a kind but a rule: an eQSL counts only when eQSL guarantees its sender
    // (APP_EQSL_AG Y, "Authenticity Guaranteed").
    SoloEqslAg = 8,
};

// Our own field for the status letter.
inline const QString CAMPO_STATO = QStringLiteral("APP_TARVONI_STATUS");
// The mode text when no ADIF mode says it (a mode typed freely in the record form).
inline const QString CAMPO_MODO = QStringLiteral("APP_TARVONI_MODE");

// A contact as a file or a peer brings it, before it is matched to a section: what the
// section's record would take (numeric reports, the form's mode) and its confirmations by
// kind. store::Collegamento is the same contact once kept, with what the table holds.
struct Contatto
{
    QString call;          // as in the file, upper case
    QString chiave;        // the call that the sections are matched on (chiaveCall)
    QDate data;            // null when the record has none
    QString ora;           // "hh.mm", or empty
    QString modo;          // upper case, or empty
    double frequenza = 0;  // MHz; 0 when neither FREQ nor a known BAND
    int rstDato = 0;       // 0 when absent too: rstDatoTesto tells (the record takes Null)
    int rstRicevuto = 0;
    QString locatore;       // at most six characters, upper case
    unsigned conferme = 0;  // kinds found in the record
    bool eqslAg = false;    // APP_EQSL_AG Y: the eQSL's sender is guaranteed by eQSL
    QString statoProprio;   // L, C or A from CAMPO_STATO, else empty
    int indice = 0;         // position in the file
    // What the kept contacts hold besides:
    QString banda;                           // ADIF band, lower case, or empty
    double frequenzaEsatta = 0;              // FREQ when it is a plain decimal inside its band, else 0
    QString modoAdif, sottomodoAdif;         // MODE and SUBMODE as the file gives them (upper case)
    QString rstDatoTesto, rstRicevutoTesto;  // the reports as written
    QDate dataCartacea, dataLotw, dataEqsl;  // dates of the confirmations, when given
    // Our card to them, when the log says it went (QSL_SENT Y): its date and road, if given.
    bool cartolinaInviata = false;
    QDate dataInvio;
    QString viaInvio;
};

// Where a file comes from: a log, a LoTW report (QSL_RCVD means LoTW), an eQSL inbox
// (every record is an eQSL confirmation, and the sender's RST_SENT is the report received)
// or LoTW's report of the paper cards it checked for DXCC (every record is a card).
enum class Origine { Log, Lotw, Eqsl, SchedeLotw };
Origine origine(const Lettura &lettura);

// The contact of one record, or nothing with the reason: no call, no date, a date or
// time that is not one.
std::optional<Contatto> contatto(const Record &r, Origine origine, QString *errore = nullptr);

// The contact without what only the user's own log or a confirmation download may say:
// its status letter, confirmations (and their dates), eQSL guarantee and the card it says
// was sent. What comes from the air (a program on the network) is a contact, nothing more.
Contatto soloCollegamento(Contatto c);

// True for a header whose PROGRAMID names LoTW.
bool rapportoLotw(const Record &intestazione);
// True for LoTW's DXCC QSL Card Report (PROGRAMID "LoTW qslcards.php").
bool rapportoSchedeLotw(const Record &intestazione);
// True for an eQSL inbox download: PROGRAMID or banner name eQSL.cc.
bool inboxEqsl(const Record &intestazione, const QString &banner);

// The part of a call that names the station: upper case, without portable suffixes
// (/P, /M, /MM, /AM, /QRP, /A, /<digit>) or a country prefix (I/, IT9/, HB9/, VP2V/): of
// the parts between '/' that look like a call (letters and digits with at least one of
// each), the one with the most letters at its end (a prefix has at most one: VP2V, EA8),
// then the longest, then the last in alphabetical order, so that the order of the parts
// never matters (VP2V/K5PI and K5PI/VP2V are both K5PI). A guess: matching a contact to
// the sections tries every part (IndiceCall).
QString chiaveCall(QStringView call);

// The parts of a call that may be a station's call, upper case: chiaveCall's guess first,
// then the other parts between '/' in order, without empty parts and without the portable
// and operating suffixes.
QStringList partiCall(QStringView call);

// Calls (of the sections) found from a contact's call: the contact belongs to a call when
// any part of it, suffixes aside, is that call. One hash lookup per part, whatever the
// number of calls.
class IndiceCall
{
public:
    void clear() { m_valori.clear(); }
    void reserve(qsizetype n) { m_valori.reserve(n); }
    // Files a value under the key of a call; a value filed twice under one call counts once.
    void aggiungi(QStringView call, int valore);
    // The values of the first part of call that is a known call, in the order filed; null
    // when no part is.
    const QList<int> *trova(QStringView call) const;

private:
    QHash<QString, QList<int>> m_valori;
};

// The status that a contact brings: its own status letter when it has one, else C when
// it carries a confirmation of a kind in conferme, else L.
QString statoContatto(const Contatto &c, unsigned conferme);
// The kinds of a contact that count under conferme (kinds, and SoloEqslAg).
unsigned confermeCheContano(const Contatto &c, unsigned conferme);
// Order of the status letters: N (and anything else) 0, L 1, C 2, A 3.
int rango(const QString &stato);

// Bands: the record form's list value for a band (160M -> 1.8, 70CM -> 430, ...) or, for
// other ADIF bands, the band's lower edge; 0 when unknown.
double frequenzaDaBanda(QStringView banda);
// The ADIF band of a frequency, lower case ("20m"), including the record form's list
// values that lie outside their band (10 -> 30m, 18 -> 17m, 24 -> 12m, 1200 -> 23cm);
// empty when none.
QString bandaDaFrequenza(double mhz);
// True when the frequency lies inside an ADIF band (10 MHz, the 30 m list value, does not).
bool frequenzaInBanda(double mhz);
// The ADIF band (lower case) that a frequency lies in, list values not included; empty
// when none.
QString bandaAdif(double mhz);
// A FREQ value read only when it is a plain decimal (digits, at most one point): 0 else.
double decimaleSemplice(QStringView testo);

// The mode text that the record form shows, from MODE and SUBMODE: SUBMODE when it is a
// known name (FT4, FT8 under MFSK, PSK31...), PKT as the form's PACKET, a satellite
// contact without a mode as SAT.
QString modoDaAdif(QStringView mode, QStringView submode, QStringView propMode = {});
// MODE and SUBMODE for a mode text; nothing when ADIF has no such mode (then CAMPO_MODO
// carries the text).
struct ModoAdif
{
    QString mode, submode, propMode;
};
std::optional<ModoAdif> modoPerAdif(const QString &modo);

// A worked section as the export writes it from its record.
using Esportato = store::Sezione;
// The record of an exported contact; fields that the section does not hold are left out.
Record recordEsportato(const Esportato &e);

// The whole .adi file of an export: banner, header (ADIF_VER 3.1.8, PROGRAMID Tarvoni,
// CREATED_TIMESTAMP from quando, in UTC) and one record per contact.
QByteArray fileEsportato(const QList<Esportato> &contatti, const QDateTime &quando);
QByteArray fileEsportato(const QList<Record> &record, const QDateTime &quando);
// True when ADIF knows the mode (MODE's enumeration).
bool modoAdifNoto(const QString &mode);

}  // namespace adif
