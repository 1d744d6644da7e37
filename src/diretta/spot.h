#pragma once
// The spot lines of a DX cluster node, read from the bytes as they come off the socket.
// Two forms carry a spot: the live announcement
//   DX de IK1ABC:    14025.0  IQ1XCN       CQ CQ                          1423Z JN45
// and a line of the SH/DX listing
//   14025.0  IQ1XCN      12-Mar-2024 1423Z  CQ CQ                         <IK1ABC>
// Everything else a node sends (banners, prompts, announcements, WWV, talk) is no spot.
// Bytes from the network are untrusted: any bytes give a spot or nothing, never a crash.

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace diretta {

struct Spot
{
    QDateTime quando;  // UTC, to the minute the node gives
    QString spotter;   // as the node writes it, skimmer suffixes ("-#") included
    double kHz = 0;
    QString call;      // the DX station, as written
    QString commento;  // trimmed; may be empty
    // The locator some nodes append after the time. It is the spotter's, not the DX
    // station's: those nodes (set/dxgrid) tell where the spot was heard. Empty when absent.
    QString locatore;
    QString banda;  // ADIF band in lower case ("20m"); empty outside the amateur bands
    QString modo;   // "CW", "SSB", "FT8", ...; empty when neither comment nor band plan tells

    bool operator==(const Spot &) const = default;
};

// Longer lines (line end aside) are dropped whole: no node writes them, and a reader
// that stops there never holds more than this for one line.
inline constexpr qsizetype RIGA_MASSIMA = 512;

// The frequencies a spot may carry: 160 m up to 10 GHz.
inline constexpr double KHZ_MINIMO = 1800;
inline constexpr double KHZ_MASSIMO = 10'000'000;

// The spot of one line (without its line end, or with it: control bytes are dropped).
// `oggi` is the UTC date the line arrived, which the live form does not write.
std::optional<Spot> leggiRiga(QByteArrayView riga, const QDate &oggi);
// The same, with the day of the live form taken from the present time (UTC): a time more
// than an hour after it is yesterday's, as a spot of 2359Z read at 0001Z.
std::optional<Spot> leggiRiga(QByteArrayView riga, const QDateTime &adesso);

// The line as text to show: BEL, ANSI escape sequences (ESC [ ... final byte), CR and the
// other control bytes removed, tabs made spaces; UTF-8 when it is, else Windows-1252.
QString testoRiga(QByteArrayView riga);

// The ADIF band of a frequency; empty outside the bands.
QString bandaDaKHz(double kHz);

// The mode a comment names ("FT8", "CW", "USB" and "LSB" as "SSB", ...), the first one
// it names; empty when it names none.
QString modoDaCommento(QStringView commento);

// The mode the IARU Region 1 band plan gives a frequency: near an FT8 or FT4 dial
// frequency (within 3 kHz, the nearer wins), in a CW segment, in a phone segment (SSB).
// Empty elsewhere.
QString modoDaFrequenza(double kHz);

// The lines of a byte stream that comes in pieces. CR, LF or both end a line; a line
// longer than RIGA_MASSIMA is dropped whole, however long it runs, and never held.
class Righe
{
public:
    // The lines these bytes complete, in order, without their line ends; empty lines are
    // left out.
    QList<QByteArray> aggiungi(QByteArrayView dati);
    // The line begun and not ended (a prompt waits like this); empty inside a dropped line.
    const QByteArray &parziale() const { return m_riga; }
    // The begun line is over without its line end (a prompt that was answered).
    void chiudiParziale() { m_riga.clear(); }
    void svuota();

private:
    QByteArray m_riga;
    bool m_scarta = false;  // inside a line too long, until its end
};

// The same station is spotted again and again while it is on: the window keeps one row
// per call and band and updates it, rather than adding a row for every spot.
class Recenti
{
public:
    static constexpr qint64 FINESTRA_S = 10 * 60;

    // True when the same call (case aside) on the same band was noted within ten minutes
    // of `quando`, before or after (a listing comes newest first); the pair is noted
    // either way. A run of spots a few minutes apart stays one row however long it lasts.
    bool ripetuto(const QString &call, const QString &banda, const QDateTime &quando);
    bool ripetuto(const Spot &spot) { return ripetuto(spot.call, spot.banda, spot.quando); }
    void svuota();

private:
    QHash<QString, QDateTime> m_visti;  // call and band -> the latest time noted
    QDateTime m_ultimo;                 // the latest time noted of all
    int m_daPulizia = 0;
};

}  // namespace diretta
