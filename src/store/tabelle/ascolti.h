#pragma once
// What was heard on the air of the sections' stations: one row per section, band, mode and
// ten minutes (a CQ decoded every 15 s is one row with its count), in the table Ascolti
// beside Tarvoni, created by the first write. An archive without it reads as one where
// nothing was heard. Every statement is fixed text with bound values.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <array>

namespace store {

class Database;

// Where a row came from, as the table holds it.
inline const QString FONTE_CLUSTER = QStringLiteral("cluster");
inline const QString FONTE_WSJTX = QStringLiteral("WSJT-X");
inline const QString FONTE_IMPORTAZIONE = QStringLiteral("importazione");

// The rows are merged by this much time: 144 slots a day, 6 an hour.
constexpr qint64 DURATA_SLOT_S = 10 * 60;
constexpr qint64 SLOT_AL_GIORNO = 24 * 3600 / DURATA_SLOT_S;

inline qint64 slotDi(const QDateTime &quando)
{
    return quando.toSecsSinceEpoch() / DURATA_SLOT_S;
}
// The UTC hour of a slot, 0..23.
inline int oraDelloSlot(qint64 slot)
{
    return int(slot % SLOT_AL_GIORNO * DURATA_SLOT_S / 3600);
}

struct Ascolto
{
    QString codice;       // the section
    QString call;         // as heard (the last in its ten minutes)
    QDateTime quando;     // UTC, the last time heard in its ten minutes
    double kHz = 0;       // 0 when unknown
    QString banda, modo;  // empty when unknown
    QString fonte;        // FONTE_CLUSTER, FONTE_WSJTX or FONTE_IMPORTAZIONE
    QString spotterOSnr;  // the spotter, or the SNR ("-10 dB")
    int volte = 1;        // how many spots or decodes in its ten minutes
    bool operator==(const Ascolto &) const = default;
};

// Adds the rows to the table in one transaction, creating it when missing: a row of the same
// section, band, mode and ten minutes as one kept adds its count and keeps the later call,
// time, frequency, source and spotter. Empty, or the reason (nothing written).
QString scriviAscolti(Database &db, const QList<Ascolto> &ascolti);

// Removes the rows heard before prima; the number removed (-1 on failure, with *errore).
qint64 tagliaAscolti(Database &db, const QDateTime &prima, QString *errore);

// A section's activity as the window shows it. "Times" are rows: ten minutes on a band and
// in a mode.
struct AttivitaSezione
{
    Ascolto ultimo;  // quando invalid: never heard
    int volte7 = 0, volte30 = 0, volte365 = 0;
    QString bandaFrequente, modoFrequente;  // over the last 365 days
    std::array<int, 24> ore{};              // rows by UTC hour, last 365 days
};
// Every section heard, by code (upper case); adesso: the end of the periods.
QHash<QString, AttivitaSezione> leggiAttivita(Database &db, const QDateTime &adesso, QString *errore);

// For the live window: per section (code in upper case) the rows of the last 30 days and
// the slot heard last.
struct AscoltiRecenti
{
    int volte30 = 0;
    qint64 ultimoSlot = -1;
};
QHash<QString, AscoltiRecenti> leggiRecenti(Database &db, const QDateTime &adesso, QString *errore);

// The codes (upper case) of the sections heard since dal.
QSet<QString> sezioniSentite(Database &db, const QDateTime &dal, QString *errore);

// The last `quanti` rows of a section, newest first.
QList<Ascolto> ultimiAscolti(Database &db, const QString &codice, int quanti, QString *errore);
// Rows of a section over the last 365 days by band and UTC hour.
QMap<QString, std::array<int, 24>> bandeOre(Database &db, const QString &codice, const QDateTime &adesso,
                                            QString *errore);

}  // namespace store
