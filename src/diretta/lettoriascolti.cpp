/*
 * Parses single lines of the two history formats into Riga values and keeps no state between
 * calls. riconosci() looks only at the first non-empty line: a header that ColonneRbn accepts
 * means RBN, and a line that rigaAllTxt accepts means ALL.TXT. rigaAllTxt() splits off seven
 * whitespace-separated fields and takes the rest as the message. An RBN line is split at commas
 * and read through the column positions that ColonneRbn::daIntestazione found in the header. Both
 * share the checks on control characters, dates and numbers, and each refusal writes its reason to
 * *motivo.
 */
#include "diretta/lettoriascolti.h"

#include "diretta/spot.h"
#include "diretta/wsjtx.h"

#include <QList>
#include <QTimeZone>

#include <cmath>

namespace diretta::ascolti {

namespace {

// Tabs pass, since parole() treats them as separators; any other byte below 0x20, and 0x7f,
// refuses the line, as does a length over RIGA_MASSIMA.
bool testoPulito(QByteArrayView riga, QString *motivo)
{
    if (riga.size() > RIGA_MASSIMA) {
        *motivo = QStringLiteral("riga troppo lunga");
        return false;
    }
    for (char c : riga)
        if ((uchar(c) < 0x20 && c != '\t') || c == 0x7f) {
            *motivo = QStringLiteral("caratteri di controllo nella riga");
            return false;
        }
    return true;
}

// Takes up to quante words split at spaces or tabs; *resto is what follows with its leading blanks
// removed, so the message keeps its inner spacing. Example: "a  b c d" with quante 2 gives {"a",
// "b"} and resto "c d".
QList<QByteArrayView> parole(QByteArrayView riga, qsizetype quante, QByteArrayView *resto)
{
    QList<QByteArrayView> p;
    qsizetype i = 0;
    while (p.size() < quante) {
        while (i < riga.size() && (riga[i] == ' ' || riga[i] == '\t'))
            ++i;
        if (i >= riga.size())
            break;
        const qsizetype inizio = i;
        while (i < riga.size() && riga[i] != ' ' && riga[i] != '\t')
            ++i;
        p << riga.sliced(inizio, i - inizio);
    }
    while (i < riga.size() && (riga[i] == ' ' || riga[i] == '\t'))
        ++i;
    *resto = riga.sliced(i);
    return p;
}

bool dataAccettata(const QDateTime &quando, const QDateTime &adesso, QString *motivo)
{
    if (!quando.isValid()) {
        *motivo = QStringLiteral("data o ora non valida");
        return false;
    }
    // A line is accepted from the first day of PRIMO_ANNO up to one day after adesso; anything
    // later or earlier is refused with its date in the reason.
    if (quando.date().year() < PRIMO_ANNO || quando > adesso.addDays(1)) {
        *motivo = QStringLiteral("data fuori misura (%1)").arg(quando.toString(QStringLiteral("yyyy-MM-dd")));
        return false;
    }
    return true;
}

bool numero(QByteArrayView t, double *v)
{
    bool ok = false;
    *v = QString::fromLatin1(t).toDouble(&ok);
    // A text that parses to infinity or NaN is refused as well.
    return ok && std::isfinite(*v);
}

// A mode as WSJT-X or a skimmer writes it: letters and digits, a few of them.
bool modoCredibile(QByteArrayView m)
{
    // One to eight ASCII letters or digits, such as FT8 or MSK144; any punctuation or space
    // refuses the mode.
    if (m.isEmpty() || m.size() > 8)
        return false;
    for (char c : m)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

// One CSV field of a line without quotes (the RBN's files quote nothing).
QList<QByteArrayView> campi(QByteArrayView riga)
{
    QList<QByteArrayView> c;
    qsizetype inizio = 0;
    // The loop runs up to riga.size() inclusive so that the field after the last comma is taken
    // too: "a,,b" gives three fields, the middle one empty.
    for (qsizetype i = 0; i <= riga.size(); ++i)
        if (i == riga.size() || riga[i] == ',') {
            c << riga.sliced(inizio, i - inizio).trimmed();
            inizio = i + 1;
        }
    return c;
}

QByteArrayView senzaBom(QByteArrayView b)
{
    return b.startsWith("\xEF\xBB\xBF") ? b.sliced(3) : b;
}

}  // namespace

Formato riconosci(QByteArrayView inizio)
{
    QByteArrayView resto = senzaBom(inizio);
    // Lines are split at either \n or \r, so a CRLF ending leaves empty lines, which are skipped.
    while (!resto.isEmpty()) {
        qsizetype fine = 0;
        while (fine < resto.size() && resto[fine] != '\n' && resto[fine] != '\r')
            ++fine;
        const QByteArrayView riga = resto.first(fine).trimmed();
        // std::min keeps the slice in range when the bytes end without a line end.
        resto = resto.sliced(std::min(resto.size(), fine + 1));
        if (riga.isEmpty())
            continue;
        if (ColonneRbn::daIntestazione(riga))
            return Formato::Rbn;
        // With the clock set to the year 9999, every two-digit year passes the date check.
        QString motivo;
        // Any date: the shape is what counts here.
        if (rigaAllTxt(riga, QDateTime(QDate(9999, 1, 1), QTime(0, 0), QTimeZone::utc()), &motivo))
            return Formato::AllTxt;
        // Only the first non-empty line decides; a valid line further on does not change the
        // answer.
        return Formato::Sconosciuto;
    }
    return Formato::Sconosciuto;
}

std::optional<Riga> rigaAllTxt(QByteArrayView riga, const QDateTime &adesso, QString *motivo)
{
    if (!testoPulito(riga, motivo))
        return std::nullopt;
    QByteArrayView messaggio;
    // Seven fields are split off and the rest is the message. The first field must be 13
    // characters with '_' at index 6, and the third must be Rx or Tx.
    const QList<QByteArrayView> p = parole(riga, 7, &messaggio);
    // 231015_123045  14.074 Rx FT8  -12  0.1 1234 CQ IQ1XCN JN34
    if (p.size() < 7 || p[0].size() != 13 || p[0][6] != '_' || (p[2] != "Rx" && p[2] != "Tx")) {
        *motivo = QStringLiteral("non è una riga di ALL.TXT");
        return std::nullopt;
    }
    Riga r;
    // yyMMdd_hhmmss by hand: a million lines through QDateTime's format parser cost seconds.
    int cifre[12] = {};
    bool ok = true;
    // Index 6 is the underscore and is skipped; the other 12 characters fill cifre in order, and a
    // non-digit ends the loop with ok false.
    for (int i = 0, k = 0; i < 13 && ok; ++i) {
        if (i == 6)
            continue;
        const char c = p[0][i];
        ok = c >= '0' && c <= '9';
        cifre[k++] = c - '0';
    }
    const auto due = [&cifre](int i) { return cifre[i] * 10 + cifre[i + 1]; };
    // Example: "231015_123045" gives 2023-10-15 12:30:45 UTC. A month of 13 or an hour of 25 makes
    // an invalid QDate or QTime, and dataAccettata then refuses the line.
    const QDate giorno = ok ? QDate(2000 + due(0), due(2), due(4)) : QDate();
    const QTime ora = ok ? QTime(due(6), due(8), due(10)) : QTime();
    r.quando = giorno.isValid() && ora.isValid() ? QDateTime(giorno, ora, QTimeZone::utc()) : QDateTime();
    if (!dataAccettata(r.quando, adesso, motivo))
        return std::nullopt;
    double mhz = 0, snr = 0, dt = 0, df = 0;
    // The bounds are a dial up to 10 GHz, an SNR within ±100 dB and a DF of 0 to 10000 Hz; DT need
    // only be a finite number.
    if (!numero(p[1], &mhz) || mhz < 0 || mhz > 10e3 || !numero(p[4], &snr) || std::abs(snr) > 100 ||
        !numero(p[5], &dt) || !numero(p[6], &df) || df < 0 || df > 10000 || !modoCredibile(p[3])) {
        *motivo = QStringLiteral("frequenza, modo o rapporto segnale/rumore non validi");
        return std::nullopt;
    }
    r.trasmessa = p[2] == "Tx";
    // A recording decoded with no radio says 0 MHz: the frequency is unknown, not the audio's.
    r.kHz = mhz > 0 ? std::round((mhz * 1e3 + df / 1e3) * 10) / 10 : 0;
    // r.kHz is the dial in kHz plus the DF in kHz, rounded to a tenth: 14.074 MHz with DF 1234
    // gives 14075.234, kept as 14075.2. The band then follows from that value.
    r.banda = bandaDaKHz(r.kHz);
    r.modo = QString::fromLatin1(p[3]).toUpper();
    r.spotterOSnr = QStringLiteral("%1 dB").arg(qRound(snr));
    // The calls come from the message text, everything after the seventh field.
    r.calls = wsjtx::chiamateNominate(QString::fromLatin1(messaggio));
    return r;
}

std::optional<ColonneRbn> ColonneRbn::daIntestazione(QByteArrayView riga)
{
    const QList<QByteArrayView> c = campi(senzaBom(riga));
    ColonneRbn k;
    k.m_colonne = int(c.size());
    for (int i = 0; i < c.size(); ++i) {
        const QByteArray nome = c[i].toByteArray().toLower();
        // Names are compared without case, and a name given twice keeps its first column.
        int *dove = nome == "callsign"  ? &k.m_spotter
                    : nome == "freq"    ? &k.m_kHz
                    : nome == "band"    ? &k.m_banda
                    : nome == "dx"      ? &k.m_dx
                    : nome == "mode"    ? &k.m_modo
                    : nome == "db"      ? &k.m_db
                    : nome == "date"    ? &k.m_data
                    : nome == "tx_mode" ? &k.m_txModo
                                        : nullptr;
        if (dove && *dove < 0)
            *dove = i;
    }
    // band, mode, db and tx_mode may be missing, and their positions then stay -1.
    if (k.m_spotter < 0 || k.m_kHz < 0 || k.m_dx < 0 || k.m_data < 0)
        return std::nullopt;
    return k;
}

std::optional<Riga> ColonneRbn::riga(QByteArrayView riga, const QDateTime &adesso, QString *motivo) const
{
    if (!testoPulito(riga, motivo))
        return std::nullopt;
    const QList<QByteArrayView> c = campi(riga);
    // A row may have more fields than the header but not fewer, so every stored position is in
    // range for c.
    if (c.size() < m_colonne) {
        *motivo = QStringLiteral("mancano colonne (%1 invece di %2)").arg(c.size()).arg(m_colonne);
        return std::nullopt;
    }
    const auto campo = [&c](int i) { return i >= 0 ? QString::fromLatin1(c[i]) : QString(); };
    Riga r;
    // The text carries no zone, so the parsed date and time are stamped again as UTC.
    r.quando = QDateTime::fromString(campo(m_data), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (r.quando.isValid())
        r.quando = QDateTime(r.quando.date(), r.quando.time(), QTimeZone::utc());
    if (!dataAccettata(r.quando, adesso, motivo))
        return std::nullopt;
    if (!numero(c[m_kHz], &r.kHz) || r.kHz < KHZ_MINIMO || r.kHz > KHZ_MASSIMO) {
        *motivo = QStringLiteral("frequenza non valida");
        return std::nullopt;
    }
    const QString dx = campo(m_dx).toUpper();
    // The call is upper-cased; an empty one, or one over 20 characters, refuses the line.
    if (dx.isEmpty() || dx.size() > 20) {
        *motivo = QStringLiteral("nominativo mancante o troppo lungo");
        return std::nullopt;
    }
    r.calls = {dx};
    r.banda = bandaDaKHz(r.kHz);
    // The archive's "mode" is the emission (CW, RTTY); "tx_mode" what was sent (CQ, BEACON)
    // in some years and the emission in others.
    for (int i : {m_modo, m_txModo})
        if (i >= 0 && r.modo.isEmpty() && modoCredibile(c[i]) && c[i] != "CQ" && c[i] != "BEACON" &&
            c[i] != "DX")
            r.modo = campo(i).toUpper();
    // For RBN lines this field holds the spotter's call, cut to 20 characters.
    r.spotterOSnr = campo(m_spotter).left(20);
    return r;
}

}  // namespace diretta::ascolti
