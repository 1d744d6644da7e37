#include "registro/csv.h"

#include <QStringDecoder>

namespace csv {

namespace {

bool aCapo(QChar c)
{
    return c == u'\n' || c == u'\r';
}

// The separator of the header line: the candidate found most often outside quotes;
// on a tie (or none) ';' before tab before ','. Quotes count as the reader counts them:
// only at the start of a field, with "" for a quote inside.
QChar separatoreDi(QStringView t)
{
    int conti[3] = {0, 0, 0};
    const QChar candidati[3] = {u';', u'\t', u','};
    bool virgolette = false, inizio = true;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (virgolette) {
            if (c == u'"') {
                if (i + 1 < t.size() && t[i + 1] == u'"')
                    ++i;
                else
                    virgolette = false;
            }
            continue;
        }
        if (c == u'"' && inizio) {
            virgolette = true;
            inizio = false;
            continue;
        }
        if (aCapo(c))
            break;
        inizio = false;
        for (int k = 0; k < 3; ++k)
            if (c == candidati[k]) {
                ++conti[k];
                inizio = true;
            }
    }
    int migliore = 0;
    for (int k = 1; k < 3; ++k)
        if (conti[k] > conti[migliore])
            migliore = k;
    return candidati[migliore];
}

}  // namespace

QString nomeCodifica(Codifica c)
{
    switch (c) {
    case Codifica::Utf8:
        return QStringLiteral("UTF-8");
    case Codifica::Utf8Bom:
        return QStringLiteral("UTF-8 con BOM");
    case Codifica::Utf16:
        return QStringLiteral("UTF-16");
    case Codifica::Windows1252:
        return QStringLiteral("Windows-1252");
    }
    return QString();
}

QString nomeSeparatore(QChar s)
{
    return s == u';'   ? QStringLiteral("punto e virgola")
           : s == u',' ? QStringLiteral("virgola")
                       : QStringLiteral("tabulazione");
}

Tabella leggi(const QByteArray &bytes, QChar separatore)
{
    Tabella t;
    if (bytes.size() > DIMENSIONE_MASSIMA) {
        t.errore =
            QStringLiteral("Il file è troppo grande per un elenco di sezioni (%1 MB; al massimo %2 MB).")
                .arg(bytes.size() / (1024 * 1024))
                .arg(DIMENSIONE_MASSIMA / (1024 * 1024));
        return t;
    }
    QString testo;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        t.codifica = Codifica::Utf8Bom;
        // Only the first BOM is the mark: a second one is a character of the first field.
        QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        testo = d.decode(bytes.mid(3));
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        t.codifica = Codifica::Utf16;
        QStringDecoder d(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        testo = d.decode(bytes.mid(2));
        // Text saved as UTF-16 has whole units and paired surrogates; anything else is not text.
        bool rotto = d.hasError() || bytes.size() % 2 != 0;
        for (qsizetype i = 0; i < testo.size() && !rotto; ++i) {
            if (testo[i].isHighSurrogate() && i + 1 < testo.size() && testo[i + 1].isLowSurrogate())
                ++i;
            else if (testo[i].isSurrogate())
                rotto = true;
        }
        if (rotto)
            testo = QString(QChar(0));  // refused below as binary
    } else {
        QStringDecoder utf8(QStringDecoder::Utf8);
        testo = utf8.decode(bytes);
        if (utf8.hasError()) {
            t.codifica = Codifica::Windows1252;
            QStringDecoder cp1252("windows-1252");
            testo = cp1252.isValid() ? cp1252.decode(bytes) : QString::fromLatin1(bytes);
        }
    }
    if (testo.contains(QChar(0))) {
        t.errore = QStringLiteral("Il file non è un file di testo: contiene dati binari. Un elenco di "
                                  "sezioni si salva dal foglio di calcolo come «CSV».");
        return t;
    }
    if (testo.trimmed().isEmpty()) {
        t.errore = QStringLiteral("Il file è vuoto.");
        return t;
    }
    t.separatore = separatore.isNull() ? separatoreDi(testo) : separatore;

    QStringList riga;
    QString campo;
    int linea = 1, inizioRiga = 1, inizioCampo = 1;
    bool inizioDiCampo = true, virgolette = false, quotato = false;
    const auto chiudiRiga = [&] {
        riga.append(campo);
        campo.clear();
        // A line with nothing on it is no record.
        if (!(riga.size() == 1 && riga.first().isEmpty())) {
            t.righe.append(riga);
            t.linee.append(inizioRiga);
        }
        riga.clear();
        quotato = false;
        inizioDiCampo = true;
    };
    const qsizetype n = testo.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = testo[i];
        if (virgolette) {
            if (c == u'"') {
                if (i + 1 < n && testo[i + 1] == u'"') {
                    campo += u'"';
                    ++i;
                } else {
                    virgolette = false;
                }
            } else {
                if (c == u'\n' || (c == u'\r' && !(i + 1 < n && testo[i + 1] == u'\n')))
                    ++linea;
                campo += c;
            }
            continue;
        }
        if (c == u'"' && inizioDiCampo) {
            virgolette = true;
            quotato = true;
            inizioDiCampo = false;
            inizioCampo = linea;
            continue;
        }
        if (c == t.separatore) {
            riga.append(campo);
            campo.clear();
            inizioDiCampo = true;
            continue;
        }
        if (aCapo(c)) {
            if (c == u'\r' && i + 1 < n && testo[i + 1] == u'\n')
                ++i;
            chiudiRiga();
            ++linea;
            inizioRiga = linea;
            continue;
        }
        inizioDiCampo = false;
        campo += c;
    }
    if (virgolette) {
        t.errore = QStringLiteral("Il file è danneggiato: le virgolette aperte alla riga %1 non si chiudono "
                                  "più.")
                       .arg(inizioCampo);
        t.righe.clear();
        t.linee.clear();
        return t;
    }
    if (!campo.isEmpty() || !riga.isEmpty() || quotato)
        chiudiRiga();
    if (t.righe.isEmpty())
        t.errore = QStringLiteral("Il file è vuoto.");
    return t;
}

QByteArray scrivi(const QList<QStringList> &righe, QChar separatore)
{
    QString out;
    for (const QStringList &riga : righe) {
        // A row of blanks only is quoted, so that the file does not read as empty.
        bool bianca = true;
        for (const QString &v : riga)
            bianca = bianca && v.trimmed().isEmpty();
        for (qsizetype k = 0; k < riga.size(); ++k) {
            if (k > 0)
                out += separatore;
            const QString &v = riga[k];
            bool quota = bianca;
            for (QChar c : v)
                if (c == u'"' || c == u';' || c == u',' || c == u'\t' || aCapo(c)) {
                    quota = true;
                    break;
                }
            if (quota) {
                out += u'"';
                out += QString(v).replace(QStringLiteral("\""), QStringLiteral("\"\""));
                out += u'"';
            } else {
                out += v;
            }
        }
        out += QStringLiteral("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

QString proprietaRotte(const QByteArray &bytes)
{
    const Tabella a = leggi(bytes);
    const Tabella b = leggi(bytes);
    if (a.errore != b.errore || a.righe != b.righe || a.linee != b.linee || a.separatore != b.separatore)
        return QStringLiteral("two readings of the same bytes differ");
    if (!a.errore.isEmpty())
        return a.righe.isEmpty() ? QString() : QStringLiteral("a refused file still gave rows");
    if (a.righe.isEmpty())
        return QStringLiteral("a file read without rows and without a reason");
    if (a.linee.size() != a.righe.size())
        return QStringLiteral("a line for every row");
    for (qsizetype i = 0; i < a.linee.size(); ++i)
        if (a.linee[i] < 1 || (i > 0 && a.linee[i] <= a.linee[i - 1]))
            return QStringLiteral("lines out of order");
    for (const QStringList &r : a.righe)
        if (r.isEmpty() || (r.size() == 1 && r.first().isEmpty()))
            return QStringLiteral("an empty row");
    // Written again with the separator it was read with, it reads back the same rows. (Which
    // separator a header shows is a guess that a contrived header can mislead; the
    // header that the program writes is plain.)
    const Tabella c = leggi(scrivi(a.righe, a.separatore), a.separatore);
    if (!c.errore.isEmpty())
        return QStringLiteral("the written text is refused: ") + c.errore;
    if (c.righe != a.righe)
        return QStringLiteral("the rows do not read back as written");
    return QString();
}

}  // namespace csv
