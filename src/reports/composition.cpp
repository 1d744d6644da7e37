#include "reports/composition.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <climits>

namespace reports {

namespace {

struct Segment
{
    std::unique_ptr<QTextDocument> doc;
    int pages = 0;  // the pages of this document that are printed, from its first
};

std::unique_ptr<QTextDocument> makeDocument(const QString &html, const QFont &font, QPaintDevice *device,
                                            const QSizeF &page)
{
    auto doc = std::make_unique<QTextDocument>();
    doc->setUndoRedoEnabled(false);
    doc->setDocumentMargin(0);
    doc->setDefaultFont(font);
    // The HTML goes in before the layout exists: importing into a document that is
    // already laid out makes the layout follow every inserted cell.
    doc->setHtml(html);
    if (device) {
        // A null page size first: the layout made by documentLayout() then lays out
        // nothing, instead of the whole document at the screen's resolution.
        doc->setPageSize(QSizeF(0, 0));
        // The page size last: setting it lays the document out, now with the printer's
        // resolution.
        doc->documentLayout()->setPaintDevice(device);
        doc->setPageSize(page);
    }
    return doc;
}

// Occurrences of the opening tag <name ...> (letter case aside).
qsizetype countTag(const QString &html, QLatin1StringView name)
{
    qsizetype count = 0;
    const QString open = u'<' + QString(name);
    for (qsizetype at = html.indexOf(open, 0, Qt::CaseInsensitive); at >= 0;
         at = html.indexOf(open, at + 1, Qt::CaseInsensitive)) {
        const qsizetype after = at + open.size();
        if (after >= html.size() || html[after].isSpace() || html[after] == u'>' || html[after] == u'/')
            ++count;
    }
    return count;
}

// The still open table in which the records stand, from its <table> to the end of the
// text before them (its header rows included): what a later run of pages starts with.
// Empty when the records do not stand in a table.
QString openTable(const QString &before)
{
    const qsizetype at = before.lastIndexOf(QLatin1String("<table"), -1, Qt::CaseInsensitive);
    if (at < 0 || before.indexOf(QLatin1String("</table"), at, Qt::CaseInsensitive) >= 0)
        return {};
    return before.mid(at);
}

void collectTables(QTextFrame *frame, std::vector<QTextTable *> *out)
{
    const QList<QTextFrame *> children = frame->childFrames();
    for (QTextFrame *child : children) {
        if (auto *table = qobject_cast<QTextTable *>(child))
            out->push_back(table);
        collectTables(child, out);
    }
}

QTextTable *tableWithRows(QTextDocument *doc, int rows)
{
    std::vector<QTextTable *> tables;
    collectTables(doc->rootFrame(), &tables);
    for (auto it = tables.rbegin(); it != tables.rend(); ++it)
        if ((*it)->rows() == rows)
            return *it;
    return nullptr;
}

// Whether each record is one row of a table that the text before the records opens.
bool recordsInRows(const Composition &c)
{
    if (openTable(c.before).isEmpty())
        return false;
    for (const QString &item : c.items)
        if (countTag(item, QLatin1StringView("tr")) != 1 || countTag(item, QLatin1StringView("table")) != 0)
            return false;
    return true;
}

std::vector<Segment> layOut(const Composition &c, QPaintDevice *device, const QSizeF &page, int segmentRows,
                            qsizetype *lastStart)
{
    std::vector<Segment> out;
    const qsizetype n = qsizetype(c.items.size());
    *lastStart = 0;
    auto whole = [&] {
        out.clear();
        *lastStart = 0;
        auto doc = makeDocument(c.html(), c.font, device, page);
        const int pages = doc->pageCount();
        out.push_back({std::move(doc), pages});
    };

    // Runs of pages are possible when each record is one row of a table that the text
    // before the records opens.
    if (!recordsInRows(c)) {
        whole();
        return out;
    }
    const QString table = openTable(c.before);
    if (segmentRows <= 0 || n <= segmentRows) {
        whole();
        return out;
    }
    const int headerRows = int(countTag(table, QLatin1StringView("tr")));

    qsizetype i = 0;
    qsizetype take = segmentRows;
    bool first = true;
    for (;;) {
        const qsizetype j = std::min(n, i + take);
        const bool last = j == n;
        QString html = first ? c.before : table;
        for (qsizetype k = i; k < j; ++k)
            html += c.items[std::size_t(k)];
        html += last ? c.after : QStringLiteral("</table>");
        auto doc = makeDocument(html, c.font, device, page);
        const int pages = doc->pageCount();
        if (last) {
            out.push_back({std::move(doc), pages});
            *lastStart = i;
            return out;
        }
        QTextTable *t = tableWithRows(doc.get(), headerRows + int(j - i));
        if (!t) {
            whole();
            return out;
        }
        // The pages before the last are final, but for a record that runs over a page
        // break: the cut moves back to the page where that record starts. The next run
        // starts on a fresh page, under its column header, with the first record that the
        // printed pages do not hold whole.
        const QAbstractTextDocumentLayout *layout = doc->documentLayout();
        bool valid = true;
        auto pageOf = [&](qreal y) { return int(y / page.height()); };
        auto topPage = [&](qsizetype k) {
            const QTextTableCell cell = t->cellAt(headerRows + int(k - i), 0);
            valid = valid && cell.isValid();
            return valid ? pageOf(layout->blockBoundingRect(doc->findBlock(cell.firstPosition())).top()) : 0;
        };
        auto bottomPage = [&](qsizetype k) {
            int p = 0;
            for (int col = 0; col < t->columns(); ++col) {
                const QTextTableCell cell = t->cellAt(headerRows + int(k - i), col);
                valid = valid && cell.isValid();
                if (valid)
                    p = std::max(
                        p, pageOf(layout->blockBoundingRect(doc->findBlock(cell.lastPosition())).bottom()));
            }
            return p;
        };
        int cut = pages - 1;
        qsizetype next = j;
        for (;;) {
            next = j;
            while (next > i && bottomPage(next - 1) >= cut)
                --next;
            if (next == j || topPage(next) >= cut || cut == 0)
                break;
            cut = topPage(next);
        }
        if (!valid) {
            whole();
            return out;
        }
        if (next == i || cut == 0) {
            take *= 2;  // not one whole page yet: lay out more records
            continue;
        }
        out.push_back({std::move(doc), cut});
        i = next;
        take = segmentRows;
        first = false;
    }
}

// The text after the records (the total, a declaration, the signature) stays whole on
// one page, together with at least the last record: never split, never alone. When the
// last page breaks it, the last record moves to a fresh page under the column header and
// the closing text follows it there. A closing text longer than a page stays as it is.
void keepClosingTogether(const Composition &c, QPaintDevice *device, const QSizeF &page, qsizetype start,
                         std::vector<Segment> *out)
{
    const qsizetype n = qsizetype(c.items.size());
    if (out->empty() || n == 0 || !recordsInRows(c))
        return;
    const QString table = openTable(c.before);
    const int headerRows = int(countTag(table, QLatin1StringView("tr")));
    auto pageOf = [&](qreal y) { return int(y / page.height()); };

    // Pages of the last record and of the closing text in a laid-out run (false when the
    // run cannot be read back).
    struct Places
    {
        int lastRowTop = 0, lastRowBottom = 0, closingTop = -1, closingBottom = -1;
    };
    auto places = [&](QTextDocument *doc, int records, Places *p) {
        QTextTable *t = tableWithRows(doc, headerRows + records);
        if (!t)
            return false;
        const QAbstractTextDocumentLayout *layout = doc->documentLayout();
        const int row = headerRows + records - 1;
        p->lastRowTop = INT_MAX;
        p->lastRowBottom = 0;
        for (int col = 0; col < t->columns(); ++col) {
            const QTextTableCell cell = t->cellAt(row, col);
            if (!cell.isValid())
                return false;
            p->lastRowTop = std::min(
                p->lastRowTop, pageOf(layout->blockBoundingRect(doc->findBlock(cell.firstPosition())).top()));
            p->lastRowBottom =
                std::max(p->lastRowBottom,
                         pageOf(layout->blockBoundingRect(doc->findBlock(cell.lastPosition())).bottom()));
        }
        for (QTextBlock b = doc->findBlock(t->lastPosition() + 1); b.isValid(); b = b.next()) {
            if (b.position() <= t->lastPosition() || b.text().trimmed().isEmpty())
                continue;
            const QRectF r = layout->blockBoundingRect(b);
            const int top = pageOf(r.top()), bottom = pageOf(std::max(r.top(), r.bottom() - 1));
            p->closingTop = p->closingTop < 0 ? top : std::min(p->closingTop, top);
            p->closingBottom = std::max(p->closingBottom, bottom);
        }
        return true;
    };

    Segment &last = out->back();
    Places now;
    if (!places(last.doc.get(), int(n - start), &now) || now.closingTop < 0)
        return;
    if (now.closingTop == now.closingBottom && now.closingTop == now.lastRowBottom)
        return;

    // The last record and the closing text on a page of their own.
    const qsizetype k = n - 1;
    if (k <= start && start == 0)
        return;  // a single record after the opening text: nothing to move
    QString tail = table + c.items[std::size_t(k)] + c.after;
    auto closing = makeDocument(tail, c.font, device, page);
    Places moved;
    if (closing->pageCount() != 1 || !places(closing.get(), 1, &moved) || moved.closingBottom > 0)
        return;
    if (k <= start) {
        // The run already starts on a fresh page with its only record.
        return;
    }
    QString head = start == 0 ? c.before : table;
    for (qsizetype j = start; j < k; ++j)
        head += c.items[std::size_t(j)];
    head += QStringLiteral("</table>");
    auto rest = makeDocument(head, c.font, device, page);
    Places before;
    if (!places(rest.get(), int(k - start), &before))
        return;
    last = {std::move(rest), before.lastRowBottom + 1};
    out->push_back({std::move(closing), 1});
}

bool hasText(const TextTemplate (&parts)[3])
{
    return !parts[0].isEmpty() || !parts[1].isEmpty() || !parts[2].isEmpty();
}

void drawBand(QPainter &painter, const TextTemplate (&parts)[3], const TemplateData &data, const QRectF &rect,
              bool lineBelow, qreal lineWidth)
{
    const Qt::Alignment align[3] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    for (int k = 0; k < 3; ++k) {
        QString text;
        if (parts[k].render(data, false, &text, nullptr, 4096))
            painter.drawText(rect, int(align[k] | Qt::AlignVCenter) | Qt::TextSingleLine, text);
    }
    painter.save();
    painter.setPen(QPen(Qt::darkGray, lineWidth));
    const qreal y = lineBelow ? rect.bottom() : rect.top();
    painter.drawLine(QPointF(rect.left(), y), QPointF(rect.right(), y));
    painter.restore();
}

}  // namespace

QString Composition::html() const
{
    QString out = before;
    for (const QString &item : items)
        out += item;
    return out + after;
}

std::unique_ptr<QTextDocument> Composition::document() const
{
    return makeDocument(html(), font, nullptr, QSizeF());
}

QString fileNameOf(const QString &document)
{
    QString name = document.simplified();
    for (QChar &ch : name)
        if (ch.unicode() < 32 || QStringView(u"/\\:*?\"<>|.").contains(ch))
            ch = u'-';
    return name;
}

void applyPageSetup(const Composition &c, QPrinter *printer)
{
    printer->setPageLayout(
        QPageLayout(QPageSize(c.pageSize), c.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                    QMarginsF(c.marginMm, c.marginMm, c.marginMm, c.marginMm), QPageLayout::Millimeter));
    printer->setDocName(fileNameOf(c.fileName.isEmpty() ? c.title : c.fileName));
}

bool paintComposition(const Composition &c, QPrinter *printer, QString *error, int *pagesOut, int segmentRows,
                      int *documents)
{
    QPainter painter;
    if (!painter.begin(printer)) {
        if (error)
            *error = printer->outputFileName().isEmpty()
                         ? QStringLiteral("la stampante non accetta la stampa")
                         : QStringLiteral("impossibile scrivere il file %1").arg(printer->outputFileName());
        return false;
    }
    const QSizeF area = printer->pageRect(QPrinter::DevicePixel).size();
    QFont bandFont = c.font;
    bandFont.setPointSizeF(c.font.pointSizeF() * 0.85);
    const QFontMetricsF metrics(bandFont, printer);
    const qreal headerHeight = hasText(c.header) ? metrics.height() * 2 : 0;
    const qreal footerHeight = hasText(c.footer) ? metrics.height() * 2 : 0;
    const QRectF body(0, headerHeight, area.width(), area.height() - headerHeight - footerHeight);
    if (body.height() < metrics.height() * 4 || body.width() < metrics.height() * 4) {
        painter.end();
        if (error)
            *error = QStringLiteral("i margini non lasciano spazio per il testo sulla pagina");
        return false;
    }

    qsizetype lastStart = 0;
    std::vector<Segment> segments = layOut(c, printer, body.size(), segmentRows, &lastStart);
    keepClosingTogether(c, printer, body.size(), lastStart, &segments);
    int total = 0;
    for (const Segment &s : segments)
        total += s.pages;
    if (pagesOut)
        *pagesOut = total;
    if (documents)
        *documents = int(segments.size());

    const qreal lineWidth = printer->resolution() / 200.0;
    TemplateData pageData = c.pageData;
    pageData.values.insert(QStringLiteral("pagine"), QString::number(total));
    int number = 0;
    for (const Segment &s : segments) {
        for (int p = 0; p < s.pages; ++p) {
            if (number > 0)
                printer->newPage();
            ++number;
            painter.save();
            painter.translate(body.left(), body.top() - p * body.height());
            s.doc->drawContents(&painter, QRectF(0, p * body.height(), body.width(), body.height()));
            painter.restore();

            pageData.values.insert(QStringLiteral("pagina"), QString::number(number));
            painter.setFont(bandFont);
            painter.setPen(Qt::black);
            if (headerHeight > 0)
                drawBand(painter, c.header, pageData, QRectF(0, 0, area.width(), headerHeight * 0.75), true,
                         lineWidth);
            if (footerHeight > 0)
                drawBand(painter, c.footer, pageData,
                         QRectF(0, area.height() - footerHeight * 0.75, area.width(), footerHeight * 0.75),
                         false, lineWidth);
        }
    }
    painter.end();
    return true;
}

}  // namespace reports
