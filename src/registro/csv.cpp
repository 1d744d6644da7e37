#include "registro/csv.h"

#include <QStringDecoder>

namespace csv {

namespace {

bool aCapo(QChar c)
{
    return c == u'\n' || c == u'\r';
}

// What a spreadsheet takes for the start of a formula.
bool formula(QChar c)
{
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

// Apostrophes and then a formula character: the apostrophe written before such a cell is
// taken away on reading, so a cell that itself begins that way gets one more on writing.
bool protetta(const QString &v)
{
    qsizetype i = 0;
    while (i < v.size() && v[i] == u'\'')
        ++i;
    return i < v.size() && formula(v[i]);
}

// The well-formed multi-byte UTF-8 sequences of the bytes, and the bytes that start none.
struct ContoUtf8
{
    qsizetype valide = 0, rotte = 0;
};

ContoUtf8 contaUtf8(const QByteArray &bytes)
{
    ContoUtf8 c;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char x = p[i];
        if (x < 0x80) {
            ++i;
            continue;
        }
        int lunghezza = 0;
        unsigned char basso = 0x80, alto = 0xBF;  // the second byte's range (no overlong, no surrogate)
        if (x >= 0xC2 && x <= 0xDF) {
            lunghezza = 2;
        } else if (x >= 0xE0 && x <= 0xEF) {
            lunghezza = 3;
            basso = x == 0xE0 ? 0xA0 : 0x80;
            alto = x == 0xED ? 0x9F : 0xBF;
        } else if (x >= 0xF0 && x <= 0xF4) {
            lunghezza = 4;
            basso = x == 0xF0 ? 0x90 : 0x80;
            alto = x == 0xF4 ? 0x8F : 0xBF;
        }
        bool buona = lunghezza > 0 && i + lunghezza <= n;
        for (int k = 1; buona && k < lunghezza; ++k) {
            const unsigned char y = p[i + k];
            buona = k == 1 ? (y >= basso && y <= alto) : (y >= 0x80 && y <= 0xBF);
        }
        if (buona) {
            ++c.valide;
            i += lunghezza;
        } else {
            ++c.rotte;
            ++i;
        }
    }
    return c;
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

Tabella leggi(const QByteArray &bytes, QChar separatore, std::optional<Codifica> codifica)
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
    const auto utf8 = [&](const QByteArray &b) {
        QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        return QString(d.decode(b));
    };
    const auto windows1252 = [&] {
        t.codifica = Codifica::Windows1252;
        QStringDecoder cp1252("windows-1252");
        testo = cp1252.isValid() ? cp1252.decode(bytes) : QString::fromLatin1(bytes);
    };
    if (codifica == Codifica::Windows1252) {
        windows1252();
    } else if (codifica) {
        t.codifica = bytes.startsWith("\xEF\xBB\xBF") ? Codifica::Utf8Bom : Codifica::Utf8;
        testo = utf8(t.codifica == Codifica::Utf8Bom ? bytes.mid(3) : bytes);
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        t.codifica = Codifica::Utf8Bom;
        // Only the first BOM is the mark: a second one is a character of the first field.
        testo = utf8(bytes.mid(3));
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
        // One stray byte does not make a UTF-8 file Windows-1252: the share of well-formed
        // sequences decides, and the stray bytes read as U+FFFD (their rows are refused).
        const ContoUtf8 conto = contaUtf8(bytes);
        if (conto.rotte == 0 || conto.valide > conto.rotte)
            testo = utf8(bytes);
        else
            windows1252();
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
    // The apostrophe that the writer puts before a formula is not part of the cell.
    const auto chiudiCampo = [&] {
        if (campo.startsWith(u'\'') && protetta(campo))
            campo.remove(0, 1);
        riga.append(campo);
        campo.clear();
    };
    const auto chiudiRiga = [&] {
        chiudiCampo();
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
            chiudiCampo();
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
            const QString v = protetta(riga[k]) ? u'\'' + riga[k] : riga[k];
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
