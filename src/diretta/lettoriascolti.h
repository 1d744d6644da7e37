#pragma once
// The two shapes of history a user may already have of what was heard: WSJT-X's own decode
// log ALL.TXT (one line per decode: date_time, dial MHz, Rx/Tx, mode, SNR, DT, DF, message)
// and the daily CSV files of the Reverse Beacon Network's public archive (skimmer spots,
// the columns named by the header line). Each line is read on its own, whatever it holds:
// pure functions of the bytes, fuzzed.

#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace diretta::ascolti {

// No real line comes near this: a longer one is refused whole.
inline constexpr qsizetype RIGA_MASSIMA = 1024;
// A line is believed from this year to one day ahead of the clock.
inline constexpr int PRIMO_ANNO = 2000;

enum class Formato { Sconosciuto, AllTxt, Rbn };

// The shape of a file from its first bytes (its first line that is not empty).
Formato riconosci(QByteArrayView inizio);

// What one line says was heard.
struct Riga
{
    QDateTime quando;        // UTC
    double kHz = 0;          // 0 when unknown
    QString banda, modo;     // empty when unknown
    QStringList calls;       // the calls it names, as written
    QString spotterOSnr;     // the skimmer, or the SNR ("-12 dB")
    bool trasmessa = false;  // a line of the user's own transmission (ALL.TXT "Tx")
};

// One line of ALL.TXT (no line end); nothing, with the reason in *motivo, when it is not
// one or its date is outside PRIMO_ANNO to a day after adesso.
std::optional<Riga> rigaAllTxt(QByteArrayView riga, const QDateTime &adesso, QString *motivo);

// The columns of an RBN file, from its header line.
class ColonneRbn
{
public:
    // Nothing when the line does not name the columns a spot needs (callsign, freq, dx, date).
    static std::optional<ColonneRbn> daIntestazione(QByteArrayView riga);
    std::optional<Riga> riga(QByteArrayView riga, const QDateTime &adesso, QString *motivo) const;

private:
    int m_spotter = -1, m_kHz = -1, m_banda = -1, m_dx = -1, m_modo = -1, m_db = -1, m_data = -1,
        m_txModo = -1;
    int m_colonne = 0;
};

}  // namespace diretta::ascolti
