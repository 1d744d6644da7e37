#pragma once
// The facts of the award, in one place: the status letters and their names, the modes
// and bands of the record form's lists, the report that each mode implies, and the
// counts that an application and an advancement need.

#include <QString>
#include <QStringList>

#include <array>

namespace diploma {

// Status letters of sestatus, compared exactly.
inline const QString STATO_NONLAVORATO = QStringLiteral("N");
inline const QString STATO_LAVORATO = QStringLiteral("L");
inline const QString STATO_CONFERMATO = QStringLiteral("C");
inline const QString STATO_ACCREDITATO = QStringLiteral("A");

// The name of a status letter as the windows and printouts show it; anything that is
// not L, C or A is a section not worked.
QString nomeStato(const QString &lettera);

// The colour of each status wherever a status is drawn or sent (the map, the live spots,
// WSJT-X's highlights), as 0xAARRGGBB: red still to be worked, orange worked, green
// confirmed, blue credited.
quint32 coloreStato(const QString &lettera);

// The modes of the record form's list, in list order.
inline const QStringList MODI = {QStringLiteral("AM"),   QStringLiteral("CW"),     QStringLiteral("FM"),
                                 QStringLiteral("SSB"),  QStringLiteral("PACKET"), QStringLiteral("PSK31"),
                                 QStringLiteral("RTTY"), QStringLiteral("SAT")};

// The report that choosing a mode writes into both report boxes: 59 for the voice
// modes (readability and strength), 599 for the others (with the tone).
QString rapportoPerModo(const QString &modo);

// The bands of the record form's frequency list: the value the list offers (MHz) and the
// ADIF band it stands for (10, 24 and 1200 lie just outside their bands' edges).
struct Banda
{
    double valore;
    const char *adif;
};
inline constexpr std::array<Banda, 13> BANDE = {{
    {1.8, "160m"},
    {3.5, "80m"},
    {7, "40m"},
    {10, "30m"},
    {14, "20m"},
    {18, "17m"},
    {21, "15m"},
    {24, "12m"},
    {28, "10m"},
    {50, "6m"},
    {144, "2m"},
    {430, "70cm"},
    {1200, "23cm"},
}};

// The application for the award needs 50 confirmed sections; an advancement needs 50
// credited and 25 more confirmed.
inline constexpr int CONFERMATE_PER_DIPLOMA = 50;
inline constexpr int ACCREDITATE_PER_AVANZAMENTO = 50;
inline constexpr int CONFERMATE_PER_AVANZAMENTO = 25;

// Which application the counts allow.
enum class Richiesta { Nessuna, Diploma, Avanzamento };
Richiesta richiestaPossibile(int confermate, int accreditate);

}  // namespace diploma
