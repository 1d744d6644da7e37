/*
 * Turns DX cluster text into Spot values. Righe splits received bytes into lines across reads and
 * drops lines that are too long. leggiRiga cleans a line with testoRiga and matches it against the
 * live "DX de" form or the SH/DX listing form. It then fills a Spot whose band comes from BANDE
 * and whose mode comes from a word in the comment, or else from the frequency. Recenti, fed call,
 * band and time per spot, tells when the same call was already seen on that band within FINESTRA_S
 * seconds.
 */
#include "diretta/spot.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QTime>

#include <array>
#include <cmath>

namespace diretta {

namespace {

// A kHz range with the band or mode name it maps to; cerca returns the first entry whose range
// holds the frequency.
struct Intervallo
{
    double da;  // kHz, both ends included
    double a;
    const char *nome;
};

// The ADIF bands up to 10 GHz; 6 m takes 54000 kHz before 5 m would.
constexpr std::array<Intervallo, 23> BANDE = {{
    {1800, 2000, "160m"},       {3500, 4000, "80m"},         {5060, 5450, "60m"},
    {7000, 7300, "40m"},        {10100, 10150, "30m"},       {14000, 14350, "20m"},
    {18068, 18168, "17m"},      {21000, 21450, "15m"},       {24890, 24990, "12m"},
    {28000, 29700, "10m"},      {40000, 45000, "8m"},        {50000, 54000, "6m"},
    {54000, 69900, "5m"},       {70000, 71000, "4m"},        {144000, 148000, "2m"},
    {222000, 225000, "1.25m"},  {420000, 450000, "70cm"},    {902000, 928000, "33cm"},
    {1240000, 1300000, "23cm"}, {2300000, 2450000, "13cm"},  {3300000, 3500000, "9cm"},
    {5650000, 5925000, "6cm"},  {10000000, 10500000, "3cm"},
}};

// The usual dial frequencies (kHz); a signal lies up to 3 kHz above its dial, and a spot
// gives either the dial or the signal.
constexpr std::array<double, 12> DIAL_FT8 = {1840,  3573,  5357,  7074,  10136, 14074,
                                             18100, 21074, 24915, 28074, 50313, 144174};
constexpr std::array<double, 10> DIAL_FT4 = {3575,  7047.5, 10140, 14080, 18104,
                                             21140, 24919,  28180, 50318, 144170};
// A frequency within 3 kHz of a dial, on either side, takes that dial's mode: 14076.5 is 2.5 from
// 14074, so it is FT8.
constexpr double SCARTO_DIAL = 3;

// IARU Region 1: the CW-only (or CW-first) segments and the segments where phone goes.
constexpr std::array<Intervallo, 14> SEGMENTI_CW = {{
    {1810, 1838, "CW"},
    {3500, 3570, "CW"},
    {5351.5, 5354, "CW"},
    {7000, 7040, "CW"},
    {10100, 10130, "CW"},
    {14000, 14070, "CW"},
    {18068, 18095, "CW"},
    {21000, 21070, "CW"},
    {24890, 24915, "CW"},
    {28000, 28070, "CW"},
    {50000, 50100, "CW"},
    {144000, 144110, "CW"},
    {432000, 432100, "CW"},
    {1296000, 1296150, "CW"},
}};
// Searched only when SEGMENTI_CW finds nothing, so where two ranges share an end the CW name wins:
// 5354 is CW.
constexpr std::array<Intervallo, 13> SEGMENTI_FONIA = {{
    {1843, 2000, "SSB"},
    {3600, 3800, "SSB"},
    {5354, 5366, "SSB"},
    {7053, 7200, "SSB"},
    {14101, 14350, "SSB"},
    {18111, 18168, "SSB"},
    {21151, 21450, "SSB"},
    {24931, 24990, "SSB"},
    {28300, 29000, "SSB"},
    {50100, 50500, "SSB"},
    {144150, 144400, "SSB"},
    {432100, 432400, "SSB"},
    {1296150, 1296800, "SSB"},
}};

// Linear first-match search. nullptr when no range holds kHz, which callers turn into an empty
// string or a try of the next table.
template <std::size_t N> const char *cerca(const std::array<Intervallo, N> &tabella, double kHz)
{
    for (const Intervallo &i : tabella) {
        if (kHz >= i.da && kHz <= i.a)
            return i.nome;
    }
    return nullptr;
}

// The words of a comment that name a mode. AM and FM count only in capitals: in lower
// case they are too often plain words.
struct ParolaModo
{
    const char *parola;
    const char *modo;
};
// Each entry is compared with a whole comment word, case aside, so "psk31" gives PSK31 and only a
// bare "PSK" gives PSK.
constexpr std::array<ParolaModo, 24> PAROLE_MODO = {{
    {"FT8", "FT8"},       {"FT4", "FT4"},     {"CW", "CW"},         {"SSB", "SSB"},
    {"USB", "SSB"},       {"LSB", "SSB"},     {"RTTY", "RTTY"},     {"PSK31", "PSK31"},
    {"BPSK31", "PSK31"},  {"PSK63", "PSK63"}, {"PSK125", "PSK125"}, {"PSK", "PSK"},
    {"JT65", "JT65"},     {"JT9", "JT9"},     {"JS8", "JS8"},       {"MSK144", "MSK144"},
    {"Q65", "Q65"},       {"FST4", "FST4"},   {"WSPR", "WSPR"},     {"SSTV", "SSTV"},
    {"OLIVIA", "OLIVIA"}, {"MFSK", "MFSK"},   {"HELL", "HELL"},     {"DIGITALVOICE", "DIGITALVOICE"},
}};

bool eLocatore(QStringView t)
{
    // Field letters A-R, square digits and optional subsquare letters A-X, case aside: "JN45" and
    // "jn45ab" pass, "JN4" does not.
    if (t.size() != 4 && t.size() != 6)
        return false;
    auto in = [](QChar c, char da, char a) {
        const char16_t u = QChar::toUpper(c.unicode());
        return u >= char16_t(da) && u <= char16_t(a);
    };
    if (!in(t[0], 'A', 'R') || !in(t[1], 'A', 'R') || !in(t[2], '0', '9') || !in(t[3], '0', '9'))
        return false;
    return t.size() == 4 || (in(t[4], 'A', 'X') && in(t[5], 'A', 'X'));
}

// A call has letters and digits (and strokes); words like "TEST" or numbers are no call.
bool sembraCall(QStringView t)
{
    bool lettera = false, cifra = false;
    for (QChar c : t) {
        // Any character but a digit, a letter or '/' makes the word no call; "TEST" lacks a digit
        // and "599" lacks a letter.
        if (c.unicode() >= '0' && c.unicode() <= '9')
            cifra = true;
        else if ((c.unicode() | 0x20) >= 'a' && (c.unicode() | 0x20) <= 'z')
            lettera = true;
        else if (c != u'/')
            return false;
    }
    return lettera && cifra;
}

// The locator among the few short words after the time or the spotter, bare or in
// parentheses.
QString locatoreInCoda(const QString &coda)
{
    // Words are tried in order and the first locator wins; "(JN45)" loses its parentheses before
    // the test.
    const QStringList parole = coda.split(u' ', Qt::SkipEmptyParts);
    for (QString p : parole) {
        if (p.startsWith(u'(') && p.endsWith(u')'))
            p = p.mid(1, p.size() - 2);
        if (eLocatore(p))
            return p;
    }
    return {};
}

std::optional<QTime> ora(QStringView hh, QStringView mm)
{
    // QTime refuses hours above 23 and minutes above 59, so "2460Z" gives nothing.
    const QTime t(hh.toInt(), mm.toInt());
    if (!t.isValid())
        return std::nullopt;
    return t;
}

std::optional<double> frequenza(QStringView testo)
{
    bool ok = false;
    const double kHz = testo.toDouble(&ok);
    // The negated range test also refuses NaN, for which every comparison is false.
    if (!ok || !(kHz >= KHZ_MINIMO && kHz <= KHZ_MASSIMO))
        return std::nullopt;
    return kHz;
}

void completa(Spot &s)
{
    // A mode named in the comment beats the frequency: a spot on 14074 that says "CW" is CW.
    s.banda = bandaDaKHz(s.kHz);
    s.modo = modoDaCommento(s.commento);
    if (s.modo.isEmpty())
        s.modo = modoDaFrequenza(s.kHz);
}

// "DX de SPOTTER:  FREQ  CALL  comment  HHMMZ [LOC]". The comment is greedy so that the
// time is the last one on the line; after the time only a few short words may follow
// (the spotter's locator, zones).
const QRegularExpression &formaDx()
{
    // Groups: 1 spotter, 2 frequency, 3 call, 4 comment, 5 and 6 hour and minute, 7 up to three
    // short words after the time. The spotter is followed by a colon or just by spaces.
    static const QRegularExpression re(
        QStringLiteral(
            R"(^DX de ([A-Z0-9/#-]{1,20})(?::\s*|\s+)([0-9]{1,8}(?:\.[0-9]{1,4})?)\s+([A-Z0-9/]{3,20}))"
            R"(\s+(?:(.*)\s+)?([0-9]{2})([0-9]{2})Z((?:\s+\S{1,8}){0,3})\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// "FREQ  CALL  d-Mon-yyyy HHMMZ  comment  <SPOTTER>", the SH/DX listing.
const QRegularExpression &formaElenco()
{
    // Groups: 1 frequency, 2 call, 3 to 5 day, month name and year, 6 and 7 time, 8 comment, 9
    // spotter in angle brackets, 10 trailing words.
    static const QRegularExpression re(
        QStringLiteral(
            R"(^([0-9]{1,8}(?:\.[0-9]{1,4})?)\s+([A-Z0-9/]{3,20})\s+([0-9]{1,2})-([A-Z]{3})-([0-9]{4}))"
            R"(\s+([0-9]{2})([0-9]{2})Z(?:\s+(.*))?\s*<([A-Z0-9/#-]{1,20})>((?:\s+\S{1,8}){0,3})\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

std::optional<Spot> dalDx(const QRegularExpressionMatch &m, const QDate &oggi, const QDateTime *adesso)
{
    const auto kHz = frequenza(m.capturedView(2));
    const auto t = ora(m.capturedView(5), m.capturedView(6));
    if (!kHz || !t || !sembraCall(m.capturedView(3)))
        return std::nullopt;
    Spot s;
    s.quando = QDateTime(oggi, *t, Qt::UTC);
    // The DX form has only a time, so the day is taken as today in UTC. A time more than an hour
    // after now is taken as yesterday's: a 2355Z spot read at 0010Z gets the previous day.
    if (adesso && s.quando > adesso->addSecs(3600))
        s.quando = s.quando.addDays(-1);
    s.spotter = m.captured(1);
    s.kHz = *kHz;
    s.call = m.captured(3);
    s.commento = m.captured(4).trimmed();
    s.locatore = locatoreInCoda(m.captured(7));
    completa(s);
    return s;
}

std::optional<Spot> dallElenco(const QRegularExpressionMatch &m)
{
    static const QStringList mesi = {"jan", "feb", "mar", "apr", "may", "jun",
                                     "jul", "aug", "sep", "oct", "nov", "dec"};
    const auto kHz = frequenza(m.capturedView(1));
    const auto t = ora(m.capturedView(6), m.capturedView(7));
    // indexOf gives -1 for an unknown month, so mese is 0 and the spot is refused. The regex
    // ignores case, hence the toLower.
    const int mese = int(mesi.indexOf(m.captured(4).toLower())) + 1;
    // QDate refuses a day such as 31-Feb, which the regex lets through.
    const QDate data(m.capturedView(5).toInt(), mese, m.capturedView(3).toInt());
    if (!kHz || !t || mese == 0 || !data.isValid() || !sembraCall(m.capturedView(2)))
        return std::nullopt;
    Spot s;
    s.quando = QDateTime(data, *t, Qt::UTC);
    s.spotter = m.captured(9);
    s.kHz = *kHz;
    s.call = m.captured(2);
    s.commento = m.captured(8).trimmed();
    s.locatore = locatoreInCoda(m.captured(10));
    completa(s);
    return s;
}

std::optional<Spot> leggi(QByteArrayView riga, const QDate &oggi, const QDateTime *adesso)
{
    // Line ends go before the length test, so a line of RIGA_MASSIMA bytes plus its "\r\n" still
    // passes.
    while (!riga.isEmpty() && (riga.back() == '\n' || riga.back() == '\r'))
        riga.chop(1);
    if (riga.size() > RIGA_MASSIMA)
        return std::nullopt;
    const QString testo = testoRiga(riga).trimmed();
    if (testo.isEmpty())
        return std::nullopt;
    // Only two forms are read: a line starting "DX de " in any case, and a listing line starting
    // with a digit; anything else gives nothing.
    if (testo.startsWith(QLatin1String("DX de "), Qt::CaseInsensitive)) {
        const QRegularExpressionMatch m = formaDx().match(testo);
        return m.hasMatch() ? dalDx(m, oggi, adesso) : std::nullopt;
    }
    if (testo[0].isDigit()) {
        const QRegularExpressionMatch m = formaElenco().match(testo);
        return m.hasMatch() ? dallElenco(m) : std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

QString testoRiga(QByteArrayView riga)
{
    QByteArray pulita;
    pulita.reserve(riga.size());
    bool ascii = true;
    // Control bytes other than tab are dropped and tab becomes a space, so the regexes see one
    // line of printable text.
    for (qsizetype i = 0; i < riga.size(); ++i) {
        const auto c = static_cast<unsigned char>(riga[i]);
        if (c == 0x1b) {
            // ESC [ parameters... final byte (0x40-0x7e); a lone ESC goes by itself.
            if (i + 1 < riga.size() && riga[i + 1] == '[') {
                // Skip ESC and '['. The loop then stops on the final byte, which the for's ++i
                // steps over after continue. An unterminated sequence swallows the rest of the
                // line.
                i += 2;
                while (i < riga.size() && !(static_cast<unsigned char>(riga[i]) >= 0x40 &&
                                            static_cast<unsigned char>(riga[i]) <= 0x7e))
                    ++i;
            }
            continue;
        }
        if (c == '\t') {
            pulita.append(' ');
        } else if (c >= 0x20 && c != 0x7f) {
            pulita.append(char(c));
            // ascii holds only while every kept byte is below 0x80, and such lines skip the
            // decoders.
            ascii = ascii && c < 0x80;
        }
    }
    if (ascii)
        return QString::fromLatin1(pulita);
    // Bytes that are not valid UTF-8 are read as Windows-1252, or as Latin-1 when that codec is
    // not available.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString testo = utf8(pulita);
    if (!utf8.hasError())
        return testo;
    QStringDecoder windows("windows-1252");
    if (windows.isValid())
        return windows(pulita);
    return QString::fromLatin1(pulita);
}

std::optional<Spot> leggiRiga(QByteArrayView riga, const QDate &oggi)
{
    return leggi(riga, oggi, nullptr);
}

std::optional<Spot> leggiRiga(QByteArrayView riga, const QDateTime &adesso)
{
    // The time moves to UTC first, so oggi is the UTC date that the spots' Z times belong to.
    const QDateTime utc = adesso.toUTC();
    return leggi(riga, utc.date(), &utc);
}

QString bandaDaKHz(double kHz)
{
    const char *nome = cerca(BANDE, kHz);
    return nome ? QString::fromLatin1(nome) : QString();
}

QString modoDaCommento(QStringView commento)
{
    // Words are runs of letters and digits, and the first word that names a mode wins: "TNX FT8
    // CQ" gives FT8, and "usb" gives SSB.
    qsizetype i = 0;
    while (i < commento.size()) {
        while (i < commento.size() && !commento[i].isLetterOrNumber())
            ++i;
        const qsizetype inizio = i;
        while (i < commento.size() && commento[i].isLetterOrNumber())
            ++i;
        const QStringView parola = commento.mid(inizio, i - inizio);
        // An empty word means only separators were left, so the scan ends.
        if (parola.isEmpty())
            break;
        if (parola == u"AM" || parola == u"FM")
            return parola.toString();
        for (const ParolaModo &p : PAROLE_MODO) {
            if (parola.compare(QLatin1String(p.parola), Qt::CaseInsensitive) == 0)
                return QString::fromLatin1(p.modo);
        }
    }
    return {};
}

QString modoDaFrequenza(double kHz)
{
    const char *modo = nullptr;
    double distanza = 0;
    auto prova = [&](const auto &dial, const char *nome) {
        for (double d : dial) {
            // The strict < keeps the earlier match on a tie: 14077 is 3 from FT8's 14074 and 3
            // from FT4's 14080, so it stays FT8.
            if (std::abs(kHz - d) <= SCARTO_DIAL && (!modo || std::abs(kHz - d) < distanza)) {
                modo = nome;
                distanza = std::abs(kHz - d);
            }
        }
    };
    // FT8 first: at equal distance it is the likelier.
    prova(DIAL_FT8, "FT8");
    prova(DIAL_FT4, "FT4");
    // The Region 1 segments decide only away from every dial: 14030 gives CW, 14200 gives SSB, and
    // 14090 gives nothing.
    if (!modo)
        modo = cerca(SEGMENTI_CW, kHz);
    if (!modo)
        modo = cerca(SEGMENTI_FONIA, kHz);
    return modo ? QString::fromLatin1(modo) : QString();
}

// Both '\n' and '\r' end a line, so "\r\n" also ends an empty line, which is never returned. An
// unfinished line waits in m_riga for the next call.
QList<QByteArray> Righe::aggiungi(QByteArrayView dati)
{
    QList<QByteArray> righe;
    qsizetype inizio = 0;
    while (inizio <= dati.size()) {
        qsizetype fine = inizio;
        while (fine < dati.size() && dati[fine] != '\n' && dati[fine] != '\r')
            ++fine;
        // The bytes from inizio to fine belong to the current line.
        if (!m_scarta) {
            // The limit counts the bytes carried over too, so a long line split across reads is
            // still dropped, whole up to its end.
            if (m_riga.size() + (fine - inizio) > RIGA_MASSIMA) {
                m_scarta = true;
                m_riga.clear();
            } else {
                m_riga.append(dati.data() + inizio, fine - inizio);
            }
        }
        // No line end in what is left, so the tail stays in m_riga for the next bytes.
        if (fine == dati.size())
            break;
        if (!m_scarta && !m_riga.isEmpty())
            righe.append(m_riga);
        m_riga.clear();
        // A line end also closes a dropped line, so the line after it is read normally.
        m_scarta = false;
        inizio = fine + 1;
    }
    return righe;
}

void Righe::svuota()
{
    m_riga.clear();
    m_scarta = false;
}

bool Recenti::ripetuto(const QString &call, const QString &banda, const QDateTime &quando)
{
    if (!quando.isValid())
        return false;
    // Call case and band case do not count; '\n' keeps call and band apart in the key.
    const QString chiave = call.toUpper() + u'\n' + banda.toLower();
    auto it = m_visti.find(chiave);
    // Checked before the update, against the latest time stored, either way in time; the stored
    // time then moves only forward.
    const bool visto = it != m_visti.end() && std::abs(it->secsTo(quando)) <= FINESTRA_S;
    if (it == m_visti.end())
        m_visti.insert(chiave, quando);
    else if (quando > *it)
        *it = quando;
    // m_ultimo is the latest spot time seen, and pruning measures age from it rather than from the
    // clock.
    if (!m_ultimo.isValid() || quando > m_ultimo)
        m_ultimo = quando;

    // Now and then forget the pairs that nothing recent can repeat, so that a night on
    // the cluster does not grow the table without end.
    if (++m_daPulizia >= 1024) {
        m_daPulizia = 0;
        // Every 1024 calls, entries more than FINESTRA_S older than the latest spot are removed.
        m_visti.removeIf([this](const auto &voce) { return voce.value().secsTo(m_ultimo) > FINESTRA_S; });
    }
    return visto;
}

void Recenti::svuota()
{
    // The pruning count restarts as well, so the next sweep comes 1024 calls later.
    m_visti.clear();
    m_ultimo = QDateTime();
    m_daPulizia = 0;
}

}  // namespace diretta
