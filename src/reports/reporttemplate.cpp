/*
 * Turns the bytes of a report template file into a ReportTemplate, or into an error with a message
 * and a 1-based line number. The bytes are first cut into lines, each decoded as UTF-8 on its own.
 * The directive lines are then read in order until the first «corpo» line, and every line after it
 * becomes the body. Numeric directives go through readNumber. Any failure stops the parse at once,
 * and a directive seen twice simply overwrites the earlier one, except formula and selezione,
 * which are refused.
 */
#include "reports/reporttemplate.h"

#include "store/engine/formula.h"

#include <QStringDecoder>

namespace reports {

namespace {

// Trims the text and turns a decimal comma into a point, so "12,5" reads as 12.5. Only values
// inside [min, max] are accepted; written this way, the test also rejects NaN. On failure *out is
// left untouched, so the template keeps its default.
bool readNumber(const QString &text, double min, double max, double *out)
{
    QString t = text.trimmed();
    t.replace(u',', u'.');
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !(v >= min && v <= max))
        return false;
    *out = v;
    return true;
}

}  // namespace

std::optional<ReportTemplate> parseReportTemplate(const QByteArray &bytes, TemplateError *error)
{
    ReportTemplate t;
    // Every error leaves through here. The error pointer may be null, in which case the reason is
    // dropped and only nullopt is returned.
    auto fail = [&](const QString &message, int line) -> std::optional<ReportTemplate> {
        if (error)
            *error = {message, line};
        return std::nullopt;
    };

    // Splitting on '\n' alone leaves a '\r' at the end of each line of a CRLF file; the loop chops
    // it. A file that ends with a newline gets a last empty line, which counts in lines.size().
    const QList<QByteArray> rawLines = bytes.split('\n');
    QStringList lines;
    lines.reserve(rawLines.size());
    for (qsizetype i = 0; i < rawLines.size(); ++i) {
        QByteArray raw = rawLines[i];
        // The UTF-8 byte order mark can only begin the file, so it is looked for on the first line
        // only.
        if (i == 0 && raw.startsWith("\xEF\xBB\xBF"))
            raw.remove(0, 3);
        if (raw.endsWith('\r'))
            raw.chop(1);
        // A fresh decoder per line: a newline byte never falls inside a UTF-8 sequence.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString line = decoder(raw);
        if (decoder.hasError())
            return fail(QStringLiteral("la riga non è testo UTF-8 (salvare il file con la codifica UTF-8)"),
                        int(i + 1));
        lines << line;
    }

    bool haveSelection = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int lineNo = int(i + 1);
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // The keyword is the run of leading letters, matched case-insensitively. It must be
        // followed by a blank or end the line: "margini10" stops at '1' and is refused as
        // unrecognized, and so is a line starting with "{{".
        qsizetype k = 0;
        while (k < line.size() && line[k].isLetter())
            ++k;
        const QString keyword = line.left(k).toLower();
        const QString rest = line.mid(k).trimmed();
        if (k == 0 || (k < line.size() && !line[k].isSpace()))
            return fail(QStringLiteral("riga non riconosciuta «%1»").arg(line.left(60)), lineNo);

        // Everything after this line is the body, untrimmed and joined back with '\n'. It is
        // parsed as if it started at lineNo + 1, so body errors carry file line numbers. Later
        // directive-like lines are body text.
        if (keyword == u"corpo") {
            if (!rest.isEmpty())
                return fail(QStringLiteral("«corpo» va da solo sulla riga; il testo comincia alla riga dopo"),
                            lineNo);
            TemplateError bodyError;
            const QString body = lines.mid(i + 1).join(u'\n');
            auto parsed = TextTemplate::parse(body, lineNo + 1, &bodyError);
            if (!parsed)
                return fail(bodyError.message, bodyError.line);
            t.body = std::move(*parsed);
            return t;
        }
        if (keyword == u"formula") {
            QString why;
            const auto entry = store::parseFormulaEntry(rest, &why);
            if (!entry)
                return fail(QStringLiteral("formula non valida: %1").arg(why), lineNo);
            // Names are compared without regard to case, so "Totale" after "totale" is refused,
            // and the message points to the first definition.
            for (const TemplateFormula &f : std::as_const(t.formulas))
                if (f.name.compare(entry->name, Qt::CaseInsensitive) == 0)
                    return fail(
                        QStringLiteral("la formula «%1» è già definita alla riga %2").arg(f.name).arg(f.line),
                        lineNo);
            t.formulas << TemplateFormula{entry->name, entry->value, lineNo};
        } else if (keyword == u"selezione") {
            if (haveSelection)
                return fail(QStringLiteral("una sola riga «selezione» per modello (si uniscono le condizioni "
                                           "con and / or)"),
                            lineNo);
            haveSelection = true;
            t.selection = rest;
            t.selectionLine = lineNo;
        } else if (keyword == u"ordinamento") {
            if (rest.isEmpty())
                return fail(QStringLiteral("«ordinamento» vuole un campo, per esempio +{tarvoni.secall}"),
                            lineNo);
            // Sort keys are kept in file order and their text is not checked here.
            t.sort << TemplateSortKey{rest, lineNo};
        } else if (keyword == u"pagina") {
            // Size and orientation are case-insensitive. When the orientation is left out,
            // landscape keeps whatever it already held.
            const QStringList words = rest.toLower().split(u' ', Qt::SkipEmptyParts);
            if (words.isEmpty() || words.size() > 2)
                return fail(QStringLiteral("si scrive: pagina A4 verticale (oppure orizzontale)"), lineNo);
            if (words[0] == u"a4")
                t.pageSize = QPageSize::A4;
            else if (words[0] == u"a3")
                t.pageSize = QPageSize::A3;
            else if (words[0] == u"a5")
                t.pageSize = QPageSize::A5;
            else if (words[0] == u"letter")
                t.pageSize = QPageSize::Letter;
            else
                return fail(
                    QStringLiteral("formato di pagina sconosciuto «%1» (A4, A3, A5, Letter)").arg(words[0]),
                    lineNo);
            if (words.size() == 2) {
                if (words[1] == u"orizzontale")
                    t.landscape = true;
                else if (words[1] == u"verticale")
                    t.landscape = false;
                else
                    return fail(QStringLiteral("orientamento sconosciuto «%1» (verticale, orizzontale)")
                                    .arg(words[1]),
                                lineNo);
            }
        } else if (keyword == u"margini") {
            if (!readNumber(rest, 0, 60, &t.marginMm))
                return fail(QStringLiteral("i margini sono un numero di millimetri da 0 a 60"), lineNo);
        } else if (keyword == u"carattere") {
            // The size is the text up to the first space, and the rest is the family: "carattere
            // 11 DejaVu Sans" gives 11 points and "DejaVu Sans". Without a space the family is
            // cleared.
            const qsizetype blank = rest.indexOf(u' ');
            if (!readNumber(blank < 0 ? rest : rest.left(blank), 4, 40, &t.fontPoints))
                return fail(QStringLiteral("si scrive: carattere <punti da 4 a 40> [famiglia]"), lineNo);
            t.fontFamily = blank < 0 ? QString() : rest.mid(blank + 1).trimmed();
        } else if (keyword == u"titolo" || keyword == u"documento") {
            TemplateError e;
            auto parsed = TextTemplate::parse(rest, lineNo, &e);
            if (!parsed)
                return fail(e.message, e.line);
            (keyword == u"titolo" ? t.title : t.document) = std::move(*parsed);
        } else if (keyword == u"intestazione" || keyword == u"piede") {
            // The table maps part count and position to a slot. With two parts, "a | b" uses row
            // {0, 2, -1}, so a goes left and b right. Slots not named keep their earlier text, and
            // an empty line still sets the left slot to an empty template.
            const QStringList parts = rest.split(u'|');
            if (parts.size() > 3)
                return fail(QStringLiteral("al più tre parti (sinistra | centro | destra)"), lineNo);
            // One part: left; two: left and right; three: left, centre, right.
            const int posto[3][3] = {{0, -1, -1}, {0, 2, -1}, {0, 1, 2}};
            TextTemplate *target = keyword == u"piede" ? t.footer : t.header;
            for (qsizetype p = 0; p < parts.size(); ++p) {
                TemplateError e;
                auto parsed = TextTemplate::parse(parts[p].trimmed(), lineNo, &e);
                if (!parsed)
                    return fail(e.message, e.line);
                target[posto[parts.size() - 1][p]] = std::move(*parsed);
            }
        } else {
            // The keyword is shown as written, not lower-cased.
            return fail(QStringLiteral("direttiva sconosciuta «%1»").arg(line.left(k)), lineNo);
        }
    }
    // Reached only when no «corpo» line exists. The line reported is the last one of the file.
    return fail(QStringLiteral("manca la riga «corpo» dopo la quale comincia il testo della stampa"),
                int(lines.size()));
}

}  // namespace reports
