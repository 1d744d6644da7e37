#pragma once
// The UDP messages of WSJT-X (and JTDX, which speaks the same), read and written byte for
// byte as WSJT-X does: QDataStream, big-endian, after a header of magic number, schema,
// message type and the sender's id. Schema 2 streams as Qt 5.2, schema 3 as Qt 5.4 (the
// types used here are written alike by both). A "utf8" field is a QByteArray: a quint32
// length and the bytes, 0xffffffff for a null text.
//
// The message and field names are WSJT-X's own, in English, so that they can be checked
// against its protocol description; what the program does with them is named in Italian.
//
// A datagram is untrusted: a short one, a long one, one of another protocol or one whose
// lengths run past its end gives nothing, and reading never goes beyond its bytes.

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>
#include <variant>

namespace diretta::wsjtx {

inline constexpr quint32 MAGIA = 0xadbccbda;
// The schemas read; replies go out in the schema the peer used.
inline constexpr quint32 SCHEMA_MINIMO = 2;
inline constexpr quint32 SCHEMA_MASSIMO = 3;
inline constexpr qsizetype DATAGRAMMA_MASSIMO = 64 * 1024;
inline constexpr quint16 PORTA_PREDEFINITA = 2237;

// A colour as QRgb holds it, 0xAARRGGBB (QColor::rgba() gives it): QRgb itself belongs to
// Qt Gui, which this folder does not use.
using Rgb = quint32;

enum class Tipo : quint32 {
    Heartbeat = 0,
    Status = 1,
    Decode = 2,
    Clear = 3,
    Reply = 4,
    QsoLogged = 5,
    Close = 6,
    LoggedAdif = 12,
    HighlightCallsign = 13,
};

// Later WSJT-X versions add fields at the end of some messages: a field marked "later"
// may be missing (it keeps its default), but a field that starts must be whole.

struct Heartbeat
{
    quint32 maxSchema = 2;  // later (a peer that does not send it speaks schema 2)
    QString version;        // later
    QString revision;       // later
    bool operator==(const Heartbeat &) const = default;
};

struct Status
{
    quint64 dialFrequency = 0;  // Hz
    QString mode;
    QString dxCall;
    QString report;
    QString txMode;
    bool txEnabled = false;
    bool transmitting = false;
    bool decoding = false;
    quint32 rxDf = 0;
    quint32 txDf = 0;
    // The rest are later fields.
    QString deCall;
    QString deGrid;
    QString dxGrid;
    bool txWatchdog = false;
    QString subMode;
    bool fastMode = false;
    quint8 specialOperationMode = 0;
    quint32 frequencyTolerance = 0xffffffff;  // the maximum: not applicable
    quint32 trPeriod = 0xffffffff;
    QString configurationName;
    QString txMessage;
    bool operator==(const Status &) const = default;
};

struct Decode
{
    bool isNew = true;  // false when replayed
    QTime time;         // UTC, of the period decoded
    qint32 snr = 0;
    double deltaTime = 0;        // seconds (a float in WSJT-X, streamed as a double)
    quint32 deltaFrequency = 0;  // Hz of audio
    QString mode;                // WSJT-X's one-character mode mark ("~" for FT8, "+" FT4, ...)
    QString message;
    bool lowConfidence = false;  // later
    bool offAir = false;         // later: decoded from a recording
    bool operator==(const Decode &) const = default;
};

struct Clear
{
    // Only in a Clear sent to WSJT-X (which window to empty); WSJT-X's own has none.
    std::optional<quint8> window;
    bool operator==(const Clear &) const = default;
};

// Sent to WSJT-X: as if the user had double-clicked that decode in its Band Activity
// window (WSJT-X acts on it only with "Accept UDP requests" on). The fields are the
// decode's own, as it came.
struct Reply
{
    QTime time;
    qint32 snr = 0;
    double deltaTime = 0;
    quint32 deltaFrequency = 0;
    QString mode;
    QString message;
    bool lowConfidence = false;
    quint8 modifiers = 0;  // keyboard modifiers of the double click (none)
    bool operator==(const Reply &) const = default;
};

struct QsoLogged
{
    QDateTime dateTimeOff;
    QString dxCall;
    QString dxGrid;
    quint64 txFrequency = 0;  // Hz (the dial frequency)
    QString mode;
    QString reportSent;
    QString reportReceived;
    QString txPower;
    QString comments;
    QString name;
    // The rest are later fields.
    QDateTime dateTimeOn;
    QString operatorCall;
    QString myCall;
    QString myGrid;
    QString exchangeSent;
    QString exchangeReceived;
    QString propagationMode;  // ADIF PROP_MODE
    bool operator==(const QsoLogged &) const = default;
};

struct Close
{
    bool operator==(const Close &) const = default;
};

struct LoggedAdif
{
    QString adif;  // a whole ADIF file: header and one record
    bool operator==(const LoggedAdif &) const = default;
};

// Sent to WSJT-X. A colour streams as QColor does; no colour (an invalid QColor) clears
// the highlight of the call.
struct HighlightCallsign
{
    QString call;
    std::optional<Rgb> background;
    std::optional<Rgb> foreground;
    bool highlightLast = false;  // only the last decode of the call, not all
    bool operator==(const HighlightCallsign &) const = default;
};

using Messaggio =
    std::variant<Heartbeat, Status, Decode, Clear, QsoLogged, Close, LoggedAdif, HighlightCallsign, Reply>;

struct Datagramma
{
    quint32 schema = SCHEMA_MASSIMO;
    QString id;  // the sender's name ("WSJT-X", or the name of one of several instances)
    Messaggio messaggio;
    bool operator==(const Datagramma &) const = default;
};

Tipo tipo(const Messaggio &messaggio);

// The message of a datagram; nothing for a datagram that is broken, of another schema or
// of a type read nowhere in the program. Bytes after the last field known are allowed:
// newer versions add fields.
std::optional<Datagramma> leggi(QByteArrayView dati);

// The datagram WSJT-X would send (or, for HighlightCallsign and a Clear with a window,
// would read). Every later field is written, as the current WSJT-X does. A date and time
// in a named time zone is written as UTC: WSJT-X never streams a zone, and the reader
// refuses one.
QByteArray scrivi(const Datagramma &datagramma);

// The calls a decoded message names, in order and as written (without the angle brackets
// of a hashed call): "CQ POTA IQ1XCN JN34" names IQ1XCN, "<IQ1XCN> IK1ABC RR73" names
// IQ1XCN and IK1ABC, portable forms ("IQ1XCN/P", "I/HB9ABC") are kept whole. Words of the
// protocol (CQ, DX, RR73, reports, locators) are not calls.
QStringList chiamateNominate(QStringView messaggio);

}  // namespace diretta::wsjtx
