/*
 * Reads and writes rigctld extended-protocol replies and pulls values out of them. leggiRisposta
 * scans the received bytes line by line. It takes the first line as the header through
 * intestazione and the following lines as values, until an RPRT line whose code codiceRprt checks.
 * While the bytes end mid-line it reports Incompleta and consumes nothing; usati tells how much a
 * Completa reply took. scriviRisposta writes a Risposta back in the same form. The value readers
 * find lines by the same "key:" prefix test, and testoErrore turns an RPRT code into words.
 */
#include "diretta/rigctl.h"

#include <algorithm>
#include <array>

namespace diretta::rigctl {

namespace {

bool cifra(char c)
{
    return c >= '0' && c <= '9';
}

bool lettera(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Empty counts as not digits, so a bare "RPRT " or a "Frequency: ." line fails the callers'
// checks.
bool cifre(QByteArrayView t)
{
    return !t.isEmpty() && std::all_of(t.begin(), t.end(), cifra);
}

// Any line that starts like an RPRT ends the reply, so a malformed one becomes an error rather
// than an ordinary value line.
bool eRprt(QByteArrayView riga)
{
    return riga == "RPRT" || riga.startsWith("RPRT ");
}

// "RPRT 0" or "RPRT -n": zero or a negative code, written as rigctld writes it (no sign
// on zero, no leading zeros), so that a reply read back is the same reply.
std::optional<int> codiceRprt(QByteArrayView riga)
{
    if (!riga.startsWith("RPRT "))
        return std::nullopt;
    QByteArrayView n = riga.sliced(5);
    const bool negativo = n.startsWith('-');
    if (negativo)
        n = n.sliced(1);
    // Five digits at most keep the sum far from int overflow. "-0" and leading zeros are refused
    // so each code has one spelling: "RPRT -05" fails while "RPRT -5" gives -5.
    if (!cifre(n) || n.size() > 5 || (n.size() > 1 && n.front() == '0') || (negativo && n == "0"))
        return std::nullopt;
    // Unsigned, only "0" passes: a positive code is refused.
    if (!negativo && n != "0")
        return std::nullopt;
    int valore = 0;
    for (char c : n)
        valore = valore * 10 + (c - '0');
    return negativo ? -valore : valore;
}

// "get_freq:" or "set_freq: 14074000": a command name, its colon, what it echoes.
bool intestazione(QByteArrayView riga, Risposta &r)
{
    const qsizetype duepunti = riga.indexOf(':');
    // The name before the colon must be 1 to 32 bytes, so a line starting with ':' is no header.
    if (duepunti < 1 || duepunti > 32)
        return false;
    const QByteArrayView nome = riga.first(duepunti);
    if (!lettera(nome.front()) && nome.front() != '_')
        return false;
    if (!std::all_of(nome.begin(), nome.end(), [](char c) { return lettera(c) || cifra(c) || c == '_'; }))
        return false;
    const QByteArrayView resto = riga.sliced(duepunti + 1);
    // After the colon comes either nothing or one space and the echo: "set_freq:14074000" is
    // refused, while "set_freq: 14074000" gives argomenti "14074000".
    if (!resto.isEmpty() && resto.front() != ' ')
        return false;
    r.comando = nome.toByteArray();
    r.argomenti = resto.isEmpty() ? QByteArray() : resto.sliced(1).toByteArray();
    return true;
}

Lettura errata(const QString &motivo)
{
    Lettura l;
    l.esito = Esito::Errata;
    l.errore = motivo;
    return l;
}

}  // namespace

QByteArray Risposta::valore(QByteArrayView chiave) const
{
    for (const QByteArray &riga : righe) {
        // The key must be followed directly by ':', so "Mode" does not match a "Modes:" line. One
        // space after the colon is dropped; any further spaces are kept.
        if (riga.size() > chiave.size() && riga.startsWith(chiave) && riga.at(chiave.size()) == ':') {
            const QByteArrayView resto = QByteArrayView(riga).sliced(chiave.size() + 1);
            return (resto.startsWith(' ') ? resto.sliced(1) : resto).toByteArray();
        }
    }
    return {};
}

Lettura leggiRisposta(QByteArrayView dati)
{
    // What lies beyond the longest reply is never looked at: a reply ends before it.
    const QByteArrayView d = dati.first(std::min(dati.size(), RISPOSTA_MASSIMA));
    Risposta r;
    qsizetype inizio = 0;
    // Each pass takes one line, the header included, so the RPRT must come within RIGHE_MASSIME
    // lines.
    for (int n = 0; n < RIGHE_MASSIME; ++n) {
        // One line: printable ASCII up to "\n" or "\r\n".
        qsizetype i = inizio;
        qsizetype fineTesto = -1;
        while (i < d.size()) {
            const char c = d[i];
            if (c == '\n') {
                fineTesto = i;
                break;
            }
            if (c == '\r') {
                // A '\r' as the last byte so far may still be followed by '\n', so the code waits
                // for more bytes rather than report an error.
                if (i + 1 == d.size())
                    return {};
                if (d[i + 1] != '\n')
                    return errata(QStringLiteral("ritorno a capo senza fine riga"));
                fineTesto = i;
                // Step onto the '\n', so that in both endings i sits on it.
                ++i;
                break;
            }
            if (c < 0x20 || c > 0x7e)
                return errata(QStringLiteral("carattere non valido (0x%1)")
                                  .arg(uint(uchar(c)), 2, 16, QLatin1Char('0')));
            // i - inizio counts the bytes already accepted, so the check fires on the byte that
            // would make the line RIGA_MASSIMA + 1 long.
            if (i - inizio >= RIGA_MASSIMA)
                return errata(QStringLiteral("riga più lunga di %1 byte").arg(RIGA_MASSIMA));
            ++i;
        }
        if (fineTesto < 0)
            return {};  // the line goes on in bytes still to come
        const QByteArrayView riga = d.sliced(inizio, fineTesto - inizio);
        // The next line starts past the '\n'. After an RPRT this same value is the reply's usati.
        inizio = i + 1;

        // An RPRT on the first line is a bare reply, and comando and argomenti stay empty.
        if (eRprt(riga)) {
            const std::optional<int> codice = codiceRprt(riga);
            if (!codice)
                return errata(QStringLiteral("riga RPRT non valida"));
            r.codice = *codice;
            Lettura l;
            l.esito = Esito::Completa;
            l.risposta = std::move(r);
            l.usati = inizio;
            return l;
        }
        // Only the first line is taken as the header; a later line shaped like one is kept as a
        // value line.
        if (n == 0) {
            if (!intestazione(riga, r))
                return errata(QStringLiteral("intestazione della risposta non valida"));
        } else if (riga.isEmpty()) {
            return errata(QStringLiteral("riga vuota dentro la risposta"));
        } else {
            r.righe.append(riga.toByteArray());
        }
    }
    return errata(QStringLiteral("nessun RPRT entro %1 righe").arg(RIGHE_MASSIME));
}

QByteArray scriviRisposta(const Risposta &risposta)
{
    QByteArray out;
    // A reply with an empty command gets no header line, which matches what leggiRisposta makes of
    // a bare RPRT.
    if (!risposta.comando.isEmpty()) {
        out += risposta.comando + ':';
        if (!risposta.argomenti.isEmpty())
            out += ' ' + risposta.argomenti;
        out += '\n';
    }
    for (const QByteArray &riga : risposta.righe)
        out += riga + '\n';
    // QByteArray::number writes no sign on zero and no leading zeros, the only form codiceRprt
    // takes back.
    out += "RPRT " + QByteArray::number(risposta.codice) + '\n';
    return out;
}

std::optional<quint64> frequenza(const Risposta &risposta)
{
    const QByteArray v = risposta.valore("Frequency");
    const qsizetype punto = v.indexOf('.');
    // The part before any '.' is the whole number of Hz: "14074000.000000" gives 14074000, with
    // the fraction checked for digits and then dropped.
    const QByteArrayView intera = QByteArrayView(v).first(punto < 0 ? v.size() : punto);
    // Thirteen digits keep the sum well inside quint64 before the 10^12 limit is tested.
    if (!cifre(intera) || intera.size() > 13)
        return std::nullopt;
    if (punto >= 0) {
        const QByteArrayView frazione = QByteArrayView(v).sliced(punto + 1);
        if (!cifre(frazione) || frazione.size() > 9)
            return std::nullopt;
    }
    quint64 hz = 0;
    for (char c : intera)
        hz = hz * 10 + quint64(c - '0');
    if (hz == 0 || hz > 1'000'000'000'000ULL)
        return std::nullopt;
    return hz;
}

bool haValore(const Risposta &risposta, QByteArrayView chiave)
{
    return std::any_of(risposta.righe.cbegin(), risposta.righe.cend(), [chiave](const QByteArray &riga) {
        return riga.size() > chiave.size() && riga.startsWith(chiave) && riga.at(chiave.size()) == ':';
    });
}

bool nomeModoValido(QStringView nome)
{
    // The first character must be a capital letter, so "-USB" and "2M" are refused.
    if (nome.isEmpty() || nome.size() > 16 || !(nome.front() >= u'A' && nome.front() <= u'Z'))
        return false;
    return std::all_of(nome.begin(), nome.end(), [](QChar c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-';
    });
}

std::optional<QString> modo(const Risposta &risposta)
{
    const QString m = QString::fromLatin1(risposta.valore("Mode"));
    if (!nomeModoValido(m))
        return std::nullopt;
    return m;
}

QStringList modiElencati(const Risposta &risposta)
{
    // Only the reply to "set_mode ?" with code 0 and exactly one line is a list.
    if (risposta.comando != "set_mode" || risposta.argomenti != "?" || risposta.righe.size() != 1 ||
        risposta.codice != 0)
        return {};
    QStringList modi;
    // Repeated spaces leave empty words, which are skipped, and a repeated name is kept once. One
    // bad name empties the whole list, and so does any further word once 64 names are held, even a
    // repeat.
    for (const QByteArray &parola : risposta.righe.front().split(' ')) {
        if (parola.isEmpty())
            continue;
        const QString m = QString::fromLatin1(parola);
        if (!nomeModoValido(m) || modi.size() == 64)
            return {};
        if (!modi.contains(m))
            modi.append(m);
    }
    return modi;
}

QString testoErrore(int codice)
{
    // Hamlib's rig_errcode_e, in its order.
    static const std::array<const char *, 21> testi = {
        "nessun errore",
        "parametro non valido",
        "configurazione non valida",
        "memoria esaurita",
        "funzione non ancora realizzata",
        "la radio non ha risposto in tempo",
        "errore di comunicazione con la radio",
        "errore interno di Hamlib",
        "errore di protocollo con la radio",
        "comando rifiutato dalla radio",
        "valore troncato",
        "funzione non disponibile su questa radio",
        "VFO non selezionabile",
        "errore sul bus",
        "bus occupato",
        "argomento non valido",
        "VFO non valido",
        "valore fuori dall'intervallo ammesso",
        "funzione non più sostenuta",
        "errore di sicurezza",
        "radio spenta",
    };
    // RPRT codes are zero or negative, so the negated code indexes the table: -5 gives entry 5.
    // Positive codes and codes beyond the table get a generic text.
    const int indice = -codice;
    const QString testo = indice >= 0 && indice < int(testi.size()) ? QString::fromUtf8(testi[indice])
                                                                    : QStringLiteral("errore di Hamlib");
    return QStringLiteral("%1 (RPRT %2)").arg(testo).arg(codice);
}

}  // namespace diretta::rigctl
