#pragma once
// The replies of Hamlib's rigctld in its extended response protocol, which a command
// asks for with a leading '+': the command echoed as a header, the values one per line
// as "Key: value", and "RPRT n" at the end (0, or a negative Hamlib error):
//   get_freq:
//   Frequency: 14074000
//   RPRT 0
// A reply comes from the network and is read strictly and within bounds: printable
// ASCII lines of at most RIGA_MASSIMA bytes, at most RIGHE_MASSIME lines; anything else
// is a protocol error, and the reader never looks past RISPOSTA_MASSIMA bytes.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace diretta::rigctl {

// A line without its end. The longest rigctld writes for what we ask is the list of a
// radio's modes, some 250 bytes with every mode Hamlib knows.
inline constexpr qsizetype RIGA_MASSIMA = 512;
// Header, values and RPRT: get_mode has four.
inline constexpr int RIGHE_MASSIME = 8;
// Every line at its longest with "\r\n".
inline constexpr qsizetype RISPOSTA_MASSIMA = RIGHE_MASSIME * (RIGA_MASSIMA + 2);

struct Risposta
{
    // The header's command ("get_freq") and what it echoes after the colon ("14074000"
    // of set_freq, "?" of the mode list). Both empty when the reply is a bare "RPRT n".
    QByteArray comando;
    QByteArray argomenti;
    QList<QByteArray> righe;  // the lines between header and RPRT, as written
    int codice = 0;           // RPRT

    // The value of the first "chiave: valore" line; empty when there is none.
    QByteArray valore(QByteArrayView chiave) const;
    bool operator==(const Risposta &) const = default;
};

enum class Esito {
    Incompleta,  // nothing wrong so far, the RPRT line not yet arrived
    Completa,
    Errata,  // a protocol error: the connection cannot be trusted any more
};

struct Lettura
{
    Esito esito = Esito::Incompleta;
    Risposta risposta;    // when Completa
    qsizetype usati = 0;  // when Completa: the reply's bytes, its last line end included
    QString errore;       // when Errata: what was wrong, in Italian
};

// The reply at the start of the bytes received. Lines end with "\n" (rigctld's) or
// "\r\n". Bytes after the RPRT line are not looked at.
Lettura leggiRisposta(QByteArrayView dati);

// The reply as rigctld writes it, lines ended by "\n": read back, it is the same reply.
QByteArray scriviRisposta(const Risposta &risposta);

// The frequency of a get_freq reply in Hz: digits (a fraction, as some servers write it,
// is dropped), above 0 and at most 10^12. Nothing when the line is missing or malformed.
std::optional<quint64> frequenza(const Risposta &risposta);

// Whether a get_freq or get_mode reply has its value line at all: the dummy radio, once
// switched off, answers "RPRT 0" with no value.
bool haValore(const Risposta &risposta, QByteArrayView chiave);

// The mode of a get_mode reply ("USB", "PKTUSB", "D-STAR"): 1 to 16 capital letters,
// digits or '-'. Nothing when missing or malformed.
std::optional<QString> modo(const Risposta &risposta);

// The modes a radio lists in answer to "+M ?" (a single line of names); empty when the
// reply is not such a list.
QStringList modiElencati(const Risposta &risposta);

// A Hamlib error code (RPRT n) in Italian words.
QString testoErrore(int codice);

// The mode names rigctld takes in "M": what a window or a spot may ask for.
bool nomeModoValido(QStringView nome);

}  // namespace diretta::rigctl
