#include "registro/adif.h"

#include <QHash>
#include <QStringDecoder>
#include <QStringList>
#include <QXmlStreamReader>

#include <algorithm>

namespace adif {

namespace {

const QString NON_ADIF = QStringLiteral("Il file non contiene collegamenti ADIF: non vi si trova né il "
                                        "marcatore <EOH> né il marcatore <EOR>.");

bool carattereNome(char16_t c)
{
    return c > 0x20 && c < 0x7F && c != u',' && c != u':' && c != u'<' && c != u'>' && c != u'{' && c != u'}';
}

bool blank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v';
}

// After a value: only blanks up to a tag or the end.
bool seguitoDaTag(QStringView t, qsizetype i)
{
    while (i < t.size() && blank(t[i].unicode()))
        ++i;
    return i == t.size() || t[i] == u'<';
}

int byteUtf8(char16_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
}

struct Tag
{
    enum Tipo { Testo, Rotto, Marcatore, Campo } tipo = Testo;
    QStringView nome;
    QStringView tipoDato;  // the letter of <NAME:LEN:TYPE>, when given
    qint64 lunghezza = -1;
    qsizetype fine = 0;  // just after '>'
};

// The tag at t[p] == '<'. Text that does not look like a tag at all is Testo; a name
// followed by ':' that goes wrong is Rotto (a damaged field, not prose).
Tag leggiTag(QStringView t, qsizetype p)
{
    Tag tag;
    qsizetype j = p + 1;
    while (j < t.size() && carattereNome(t[j].unicode()))
        ++j;
    if (j == p + 1 || j == t.size())
        return tag;
    tag.nome = t.mid(p + 1, j - p - 1);
    if (t[j] == u'>') {
        tag.tipo = Tag::Marcatore;
        tag.fine = j + 1;
        return tag;
    }
    if (t[j] != u':')
        return tag;
    tag.tipo = Tag::Rotto;
    ++j;
    qint64 n = 0;
    qsizetype cifre = 0;
    while (j < t.size() && t[j] >= u'0' && t[j] <= u'9') {
        n = n * 10 + (t[j].unicode() - u'0');
        ++j;
        if (++cifre > 12)
            return tag;
    }
    if (cifre == 0)
        return tag;
    qsizetype inizioTipo = j, tipo = 0;
    if (j < t.size() && t[j] == u':') {
        inizioTipo = ++j;
        while (j < t.size() && carattereNome(t[j].unicode()) && tipo < 8) {
            ++j;
            ++tipo;
        }
    }
    if (j >= t.size() || t[j] != u'>')
        return tag;
    tag.tipo = Tag::Campo;
    tag.tipoDato = t.mid(inizioTipo, tipo);
    tag.lunghezza = n;
    tag.fine = j + 1;
    return tag;
}

bool uguale(QStringView nome, QLatin1StringView parola)
{
    return nome.compare(parola, Qt::CaseInsensitive) == 0;
}

// EOR and EOH end a record or the header even when a writer gives them a length.
bool fineNome(QStringView nome)
{
    return uguale(nome, QLatin1StringView("EOR")) || uguale(nome, QLatin1StringView("EOH"));
}

class LettoreAdi
{
public:
    LettoreAdi(QStringView testo, bool utf8, Lettura &esito)
        : t(testo)
        , utf8(utf8)
        , e(esito)
    {}

    void leggi()
    {
        const qsizetype inizio = intestazione();
        if (inizio >= 0)
            e.adif = true;
        else
            e.lunghezzeInByte = 0;  // the fields seen are read again as records
        records(inizio < 0 ? 0 : inizio);
        if (!e.adif) {
            e.record.clear();
            e.righe.clear();
            e.danneggiati.clear();
            e.scartati.clear();
            e.malformati = 0;
            e.intestazione = {};
            e.lunghezzeInByte = 0;
            e.fineLotw = false;
            if (!rispostaLotwVuota()) {
                e.errore = NON_ADIF;
                e.intestazione = {};
                e.banner.clear();
                e.lunghezzeInByte = 0;
            }
        }
    }

private:
    // Where the records start (after <EOH>), or -1 without a header.
    qsizetype intestazione()
    {
        Record r;
        qsizetype pos = 0;
        qsizetype primoTag = -1;
        for (;;) {
            const qsizetype p = t.indexOf(u'<', pos);
            if (p < 0)
                return -1;
            const Tag tag = leggiTag(t, p);
            if (primoTag < 0 && (tag.tipo == Tag::Marcatore || tag.tipo == Tag::Campo))
                primoTag = p;
            if (tag.tipo == Tag::Marcatore || (tag.tipo == Tag::Campo && fineNome(tag.nome))) {
                if (uguale(tag.nome, QLatin1StringView("EOH"))) {
                    e.intestazione = r;
                    e.banner = t.left(primoTag).trimmed().toString();
                    return tag.fine;
                }
                if (uguale(tag.nome, QLatin1StringView("EOR")))
                    return -1;
                notaFineLotw(tag);
                pos = tag.fine;
            } else if (tag.tipo == Tag::Campo) {
                QString valore;
                qsizetype dopo = 0;
                if (!valoreDi(tag, &valore, &dopo))
                    return -1;  // a header cannot run past the end: take it all as records
                r.campi.append({nome(tag.nome), valore, tag.tipoDato.toString()});
                pos = dopo;
            } else {
                pos = p + 1;
            }
        }
    }

    // LoTW answers a query without new confirmations with its banner and a few fields,
    // but neither <EOH> nor any record: that is an empty report, not a stranger's file.
    bool rispostaLotwVuota()
    {
        Record r;
        bool fine = false;
        qsizetype pos = 0;
        qsizetype primoTag = -1;
        for (;;) {
            const qsizetype p = t.indexOf(u'<', pos);
            if (p < 0)
                break;
            const Tag tag = leggiTag(t, p);
            if (primoTag < 0 && (tag.tipo == Tag::Marcatore || tag.tipo == Tag::Campo))
                primoTag = p;
            if (tag.tipo == Tag::Marcatore) {
                if (uguale(tag.nome, QLatin1StringView("APP_LOTW_EOF")))
                    fine = true;
                pos = tag.fine;
            } else if (tag.tipo == Tag::Campo) {
                QString valore;
                qsizetype dopo = 0;
                if (!valoreDi(tag, &valore, &dopo))
                    return false;
                r.campi.append({nome(tag.nome), valore, tag.tipoDato.toString()});
                pos = dopo;
            } else {
                pos = p + 1;
            }
        }
        if (r.campi.isEmpty() && !fine)
            return false;
        if (!fine && r.valore(u"PROGRAMID").compare(QLatin1StringView("LoTW"), Qt::CaseInsensitive) != 0)
            return false;
        e.adif = true;
        e.fineLotw = fine;
        e.intestazione = r;
        e.banner = t.left(primoTag).trimmed().toString();
        e.lunghezzeInByte = 0;
        return true;
    }

    void notaFineLotw(const Tag &tag)
    {
        if (uguale(tag.nome, QLatin1StringView("APP_LOTW_EOF")))
            e.fineLotw = true;
    }

    // The line (from 1) of a position; positions come in increasing order.
    int riga(qsizetype pos)
    {
        if (pos < ultimaPos) {
            ultimaPos = 0;
            ultimaRiga = 1;
        }
        ultimaRiga += int(t.mid(ultimaPos, pos - ultimaPos).count(u'\n'));
        ultimaPos = pos;
        return ultimaRiga;
    }

    // A broken tag as the user can find it in the file: up to its '>' or a few characters.
    QString testoTag(qsizetype p) const
    {
        const qsizetype chiusa = t.indexOf(u'>', p);
        QString s = (chiusa >= 0 && chiusa - p < 40 ? t.mid(p, chiusa - p + 1) : t.mid(p, 30)).toString();
        for (QChar &c : s)
            if (c.unicode() < 0x20)
                c = u' ';
        return chiusa >= 0 && chiusa - p < 40 ? s : s + QStringLiteral("...");
    }

    void records(qsizetype pos)
    {
        riparati.clear();  // the header's are not a record's
        Record r;
        QStringList persi;      // the fields this record lost, in words
        qsizetype inizio = -1;  // where the record's first tag is
        const auto chiudi = [&](bool fineFile) {
            const qsizetype campi = r.campi.size();
            if (campi > 0 || !persi.isEmpty()) {
                Guasto g;
                g.riga = riga(inizio);
                g.call = r.valore(u"CALL");
                if (fineFile) {
                    persi.prepend(QStringLiteral("record senza <EOR> alla fine del file"));
                    g.motivo = persi.join(QStringLiteral("; "));
                    e.scartati.append(g);
                } else if (campi == 0) {
                    g.motivo = persi.join(QStringLiteral("; "));
                    e.scartati.append(g);
                } else {
                    if (!persi.isEmpty()) {
                        g.motivo = persi.join(QStringLiteral("; "));
                        g.record = int(e.record.size());
                        e.danneggiati.append(g);
                    }
                    e.record.append(std::move(r));
                    e.righe.append(g.riga);
                }
            }
            e.malformati = int(e.scartati.size());
            r = Record();
            r.campi.reserve(std::max<qsizetype>(campi, 8));  // records of a file look alike
            persi.clear();
            inizio = -1;
        };
        for (;;) {
            const qsizetype p = t.indexOf(u'<', pos);
            if (p < 0)
                break;
            const Tag tag = leggiTag(t, p);
            switch (tag.tipo) {
            case Tag::Testo:
                pos = p + 1;
                break;
            case Tag::Rotto:
                // The field is lost, the record is not: the next tag goes on with it.
                if (inizio < 0)
                    inizio = p;
                persi.append(QStringLiteral("marcatore non valido %1").arg(testoTag(p)));
                pos = p + 1;
                break;
            case Tag::Marcatore:
            case Tag::Campo:
                if (fineNome(tag.nome)) {
                    if (uguale(tag.nome, QLatin1StringView("EOR"))) {
                        e.adif = true;
                        if (inizio < 0)
                            inizio = p;
                        chiudi(false);
                    }
                    pos = tag.fine;
                } else if (tag.tipo == Tag::Marcatore) {
                    notaFineLotw(tag);
                    pos = tag.fine;  // a tag without a length carries no data
                } else {
                    if (inizio < 0)
                        inizio = p;
                    QString valore;
                    qsizetype dopo = 0;
                    if (valoreDi(tag, &valore, &dopo)) {
                        r.campi.append({nome(tag.nome), std::move(valore), tag.tipoDato.toString()});
                        pos = dopo;
                        persi.append(riparati);
                        riparati.clear();
                    } else {
                        // Runs past the end: the field is lost, what follows its tag is read on.
                        persi.append(
                            QStringLiteral("il campo %1 dichiara %2 caratteri, oltre la fine del file")
                                .arg(nome(tag.nome))
                                .arg(tag.lunghezza));
                        pos = tag.fine;
                    }
                }
                break;
            }
        }
        chiudi(true);
    }

    // The value of a field tag and the position after it; false when the length runs
    // past the end.
    bool valoreDi(const Tag &tag, QString *valore, qsizetype *dopo)
    {
        const qsizetype inizio = tag.fine;
        qsizetype i = inizio;
        qint64 n = 0;
        bool nonAscii = false;
        while (n < tag.lunghezza && i < t.size()) {
            const char16_t c = t[i].unicode();
            if (c >= 0x80)
                nonAscii = true;
            i += (QChar::isHighSurrogate(c) && i + 1 < t.size() && QChar::isLowSurrogate(t[i + 1].unicode()))
                     ? 2
                     : 1;
            ++n;
        }
        if (n < tag.lunghezza) {
            // Past the end: a value that ran over the next tag is cut before it.
            const qsizetype taglio = tagDentro(inizio, t.size());
            if (taglio < 0)
                return false;
            ripara(tag, taglio, valore, dopo);
            return true;
        }
        qsizetype fine = i;
        if (nonAscii && utf8 && !seguitoDaTag(t, i)) {
            qsizetype b = inizio;
            qint64 byte = 0;
            while (byte < tag.lunghezza) {
                const char16_t c = t[b].unicode();
                if (QChar::isHighSurrogate(c) && b + 1 < t.size() &&
                    QChar::isLowSurrogate(t[b + 1].unicode())) {
                    byte += 4;
                    b += 2;
                } else {
                    byte += byteUtf8(c);
                    b += 1;
                }
            }
            if (byte == tag.lunghezza && seguitoDaTag(t, b)) {
                fine = b;
                ++e.lunghezzeInByte;
            }
        }
        if (!seguitoDaTag(t, fine)) {
            // A writer that miscounts (or counted CRLF and wrote LF) lets a value run over the
            // next tag: the value ends before the first sound tag of a known field in it.
            const qsizetype taglio = tagDentro(inizio, fine);
            if (taglio >= 0) {
                ripara(tag, taglio, valore, dopo);
                return true;
            }
        }
        *valore = t.mid(inizio, fine - inizio).toString();  // blanks and line breaks are the value's
        *dopo = fine;
        return true;
    }

    // Where, in [da, a), a tag begins in a value that ran over: <EOR> or <EOH>, or any
    // <NAME:digits> field tag, of whatever name (a program's own fields are many); -1 for
    // none.
    qsizetype tagDentro(qsizetype da, qsizetype a) const
    {
        for (qsizetype p = t.indexOf(u'<', da); p >= 0 && p < a; p = t.indexOf(u'<', p + 1)) {
            const Tag tag = leggiTag(t, p);
            if (tag.tipo == Tag::Campo || (tag.tipo == Tag::Marcatore && fineNome(tag.nome)))
                return p;
        }
        return -1;
    }

    void ripara(const Tag &tag, qsizetype taglio, QString *valore, qsizetype *dopo)
    {
        *valore = t.mid(tag.fine, taglio - tag.fine).trimmed().toString();
        *dopo = taglio;
        const qsizetype chiusa = t.indexOf(u'>', taglio);
        riparati.append(QStringLiteral("il campo %1 dichiara %2 caratteri e invade %3: tagliato prima")
                            .arg(nome(tag.nome))
                            .arg(tag.lunghezza)
                            .arg(t.mid(taglio, chiusa - taglio + 1).toString()));
    }

    // Field names upper-cased once per spelling: a large file repeats a dozen names.
    QString nome(QStringView grezzo)
    {
        const auto it = nomi.constFind(grezzo);
        if (it != nomi.constEnd())
            return it.value();
        QString n = grezzo.toString();
        for (QChar &c : n)
            if (c >= u'a' && c <= u'z')
                c = QChar(c.unicode() - 32);
        nomi.insert(grezzo, n);
        return n;
    }

    QStringView t;
    bool utf8;
    Lettura &e;
    QHash<QStringView, QString> nomi;
    QStringList riparati;  // values cut before a tag they ran over, since the last record
    qsizetype ultimaPos = 0;
    int ultimaRiga = 1;
};

QString nomeAscii(QStringView n)
{
    QString s = n.toString();
    for (QChar &c : s)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return s;
}

// The fields of a HEADER or RECORD element, up to its end tag.
void campiXml(QXmlStreamReader &x, Record &r)
{
    while (x.readNextStartElement()) {
        QString nome;
        const QStringView elemento = x.name();
        if (uguale(elemento, QLatin1StringView("APP"))) {
            const auto a = x.attributes();
            nome = QStringLiteral("APP_%1_%2")
                       .arg(a.value(QLatin1StringView("PROGRAMID")), a.value(QLatin1StringView("FIELDNAME")));
        } else if (uguale(elemento, QLatin1StringView("USERDEF")) &&
                   x.attributes().hasAttribute(QLatin1StringView("FIELDNAME"))) {
            nome = x.attributes().value(QLatin1StringView("FIELDNAME")).toString();
        } else {
            nome = elemento.toString();
        }
        const QString valore = x.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        if (x.hasError())
            return;
        if (nomeValido(nome) && !fineNome(nome))
            r.campi.append({nomeAscii(nome), valore});
    }
}

void leggiAdx(const QByteArray &bytes, Lettura &e)
{
    e.formato = Formato::Adx;
    QXmlStreamReader x(bytes);
    if (!x.readNextStartElement() || !uguale(x.name(), QLatin1StringView("ADX"))) {
        e.errore = QStringLiteral("Il file XML non è un file ADIF (.adx): manca l'elemento ADX.");
        return;
    }
    e.adif = true;
    while (x.readNextStartElement()) {
        if (uguale(x.name(), QLatin1StringView("HEADER"))) {
            campiXml(x, e.intestazione);
        } else if (uguale(x.name(), QLatin1StringView("RECORDS"))) {
            while (x.readNextStartElement()) {
                if (!uguale(x.name(), QLatin1StringView("RECORD"))) {
                    x.skipCurrentElement();
                    continue;
                }
                Record r;
                const int riga = int(x.lineNumber());
                campiXml(x, r);
                if (x.hasError())
                    break;
                if (!r.campi.isEmpty()) {
                    e.record.append(std::move(r));
                    e.righe.append(riga);
                }
            }
        } else {
            x.skipCurrentElement();
        }
        if (x.hasError())
            break;
    }
    // Past a break in the XML nothing more can be read: count what was lost as one record.
    if (x.hasError()) {
        Guasto g;
        g.riga = int(x.lineNumber());
        g.motivo = QStringLiteral("XML interrotto: %1").arg(x.errorString());
        e.scartati.append(g);
        e.malformati = int(e.scartati.size());
    }
}

bool parteDiNome(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// Where a tag of that name is written, with or without its '<': the name, not the end of a
// longer name, then ":digits[:type]>" (or '>' alone when the tag may have no length). A
// field tag that lost its '>' as well ("QSO_DATE:8 20240101", "QSO_DATE:820240101") still
// counts: the name and ":digit" say what it was.
QList<qsizetype> posizioniTag(QStringView t, QLatin1StringView nome, bool senzaLunghezza)
{
    QList<qsizetype> posizioni;
    for (qsizetype p = t.indexOf(nome, 0, Qt::CaseInsensitive); p >= 0;
         p = t.indexOf(nome, p + 1, Qt::CaseInsensitive)) {
        if (p > 0 && parteDiNome(t[p - 1]))
            continue;
        qsizetype j = p + nome.size();
        if (j < t.size() && t[j] == u'>' && senzaLunghezza) {
            posizioni.append(p);
            continue;
        }
        if (j >= t.size() || t[j] != u':')
            continue;
        const qsizetype cifre = ++j;
        while (j < t.size() && t[j] >= u'0' && t[j] <= u'9')
            ++j;
        if (j == cifre)
            continue;
        if (!senzaLunghezza) {
            posizioni.append(p);
            continue;
        }
        if (j < t.size() && t[j] == u':') {
            ++j;
            while (j < t.size() && parteDiNome(t[j]))
                ++j;
        }
        if (j < t.size() && t[j] == u'>')
            posizioni.append(p);
    }
    return posizioni;
}

bool inizioXml(const QByteArray &bytes)
{
    qsizetype i = 0;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        i = 3;
    while (i < bytes.size() && blank(char16_t(uchar(bytes[i]))))
        ++i;
    const QByteArray inizio = bytes.mid(i, 5).toLower();
    // <ADX> or <ADX ...>, not a field whose name begins so (<ADX_NOTE:2>).
    return inizio.startsWith("<?xml") ||
           (inizio.startsWith("<adx") && (inizio.size() == 4 || blank(char16_t(uchar(inizio[4]))) ||
                                          inizio[4] == '>' || inizio[4] == '/'));
}

}  // namespace

QString Record::valore(QStringView nome) const
{
    for (const Campo &c : campi)
        if (c.nome == nome)
            return c.valore.trimmed();
    return QString();
}

bool Record::contiene(QStringView nome) const
{
    for (const Campo &c : campi)
        if (c.nome == nome)
            return true;
    return false;
}

bool nomeValido(QStringView nome)
{
    if (nome.isEmpty())
        return false;
    for (QChar c : nome)
        if (!carattereNome(c.unicode()))
            return false;
    return true;
}

qsizetype caratteri(QStringView testo)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < testo.size(); ++i, ++n)
        if (testo[i].isHighSurrogate() && i + 1 < testo.size() && testo[i + 1].isLowSurrogate())
            ++i;
    return n;
}

int apparenti(QStringView testo)
{
    QList<qsizetype> fini = posizioniTag(testo, QLatin1StringView("EOR"), true);
    fini += posizioniTag(testo, QLatin1StringView("EOH"), true);
    std::sort(fini.begin(), fini.end());
    fini.append(testo.size());
    const QList<qsizetype> call = posizioniTag(testo, QLatin1StringView("CALL"), false);
    const QList<qsizetype> date = posizioniTag(testo, QLatin1StringView("QSO_DATE"), false);
    int totale = 0;
    qsizetype c = 0, d = 0;
    for (const qsizetype fine : fini) {
        int calls = 0, giorni = 0;
        for (; c < call.size() && call[c] < fine; ++c)
            ++calls;
        for (; d < date.size() && date[d] < fine; ++d)
            ++giorni;
        totale += std::min(calls, giorni);
    }
    return totale;
}

Lettura leggi(const QByteArray &bytes)
{
    Lettura e;
    if (bytes.size() > DIMENSIONE_MASSIMA) {
        e.errore = QStringLiteral("Il file è troppo grande per essere un file ADIF (oltre %1 MB).")
                       .arg(DIMENSIONE_MASSIMA / (1024 * 1024));
        return e;
    }
    if (inizioXml(bytes)) {
        leggiAdx(bytes, e);
        return e;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString testo = utf8.decode(bytes);
    if (utf8.hasError()) {
        e.codifica = Codifica::Windows1252;
        QStringDecoder cp1252("windows-1252");
        testo = cp1252.isValid() ? cp1252.decode(bytes) : QString::fromLatin1(bytes);
    }
    if (testo.startsWith(QChar(0xFEFF)))
        testo.remove(0, 1);
    LettoreAdi(testo, e.codifica == Codifica::Utf8, e).leggi();
    e.apparenti = apparenti(testo);
    if (!e.adif && e.apparenti > 0)
        e.errore += QStringLiteral(" Vi si riconoscono però %1 (campi CALL e QSO_DATE), scritti in una "
                                   "forma che non si può leggere.")
                        .arg(e.apparenti == 1 ? QStringLiteral("un collegamento")
                                              : QStringLiteral("%1 collegamenti").arg(e.apparenti));
    return e;
}

QByteArray scriviAdi(const QString &banner, const Record &intestazione, const QList<Record> &record)
{
    QString out;
    out.reserve(64 + record.size() * 200);
    const auto campo = [&out](const Campo &c) {
        out += u'<';
        out += c.nome;
        out += u':';
        out += QString::number(caratteri(c.valore));
        if (!c.tipo.isEmpty()) {
            out += u':';
            out += c.tipo;
        }
        out += u'>';
        out += c.valore;
    };
    // A file that had no header gets none; a header without a banner starts with its tag,
    // as it did.
    if (!banner.isEmpty() || !intestazione.campi.isEmpty() || record.isEmpty()) {
        QString testa = banner;
        testa.replace(u'<', u'(').replace(u'>', u')');
        if (!testa.isEmpty())
            out += testa + u'\n';
        for (const Campo &c : intestazione.campi) {
            campo(c);
            out += u'\n';
        }
        out += QStringLiteral("<EOH>\n\n");
    }
    for (const Record &r : record) {
        for (const Campo &c : r.campi) {
            campo(c);
            out += u' ';
        }
        out += QStringLiteral("<EOR>\n");
    }
    QByteArray testo = out.toUtf8();
    // A first field named like XML (<?XML...>, <ADX>) would make the file read as .adx.
    if (inizioXml(testo))
        testo.prepend("<EOH>\n\n");
    return testo;
}

QString proprietaRotte(const QByteArray &bytes)
{
    const Lettura a = leggi(bytes);
    const Lettura b = leggi(bytes);
    if (a.record != b.record || a.intestazione != b.intestazione || a.malformati != b.malformati ||
        a.adif != b.adif)
        return QStringLiteral("two readings of the same bytes differ");
    if (!a.adif) {
        if (a.errore.isEmpty())
            return QStringLiteral("a file refused without a reason");
        if (!a.record.isEmpty() || a.malformati != 0)
            return QStringLiteral("a refused file still gave records");
        return QString();
    }
    if (a.malformati < 0 || a.lunghezzeInByte < 0)
        return QStringLiteral("negative count");
    if (a.righe.size() != a.record.size())
        return QStringLiteral("a line for every record");
    if (a.malformati != a.scartati.size() || a.danneggiati != b.danneggiati || a.scartati != b.scartati)
        return QStringLiteral("the records skipped or damaged are not counted consistently");
    for (qsizetype i = 0; i < a.danneggiati.size(); ++i) {
        const Guasto &g = a.danneggiati[i];
        if (g.record < 0 || g.record >= a.record.size() ||
            (i > 0 && g.record <= a.danneggiati[i - 1].record) || g.motivo.isEmpty() || g.riga < 1)
            return QStringLiteral("a damaged record named wrongly");
    }
    for (const Guasto &g : a.scartati)
        if (g.record != -1 || g.motivo.isEmpty() || g.riga < 0)
            return QStringLiteral("a skipped record named wrongly");
    for (const Record &r : a.record) {
        if (r.campi.isEmpty())
            return QStringLiteral("a record without fields");
        for (const Campo &c : r.campi) {
            if (!nomeValido(c.nome) || c.nome != c.nome.toUpper() || fineNome(c.nome))
                return QStringLiteral("a field name the writer cannot write: ") + c.nome;
            if (c.tipo.size() > 8 || (!c.tipo.isEmpty() && !nomeValido(c.tipo)))
                return QStringLiteral("a data type the writer cannot write: ") + c.tipo;
        }
    }
    // The writer's text reads back as the same banner, header and records, with nothing
    // skipped.
    const Lettura c = leggi(scriviAdi(a.banner, a.intestazione, a.record));
    if (!c.adif || c.malformati != 0)
        return QStringLiteral("the written text does not read back cleanly");
    if (c.intestazione != a.intestazione)
        return QStringLiteral("the header does not read back as written");
    if (a.formato == Formato::Adi && c.banner != QString(a.banner).replace(u'<', u'(').replace(u'>', u')'))
        return QStringLiteral("the banner does not read back as written");
    if (c.record != a.record)
        return QStringLiteral("the records do not read back as written");
    if (c.lunghezzeInByte != 0)
        return QStringLiteral("lengths written in characters were read as bytes");
    return QString();
}

}  // namespace adif
