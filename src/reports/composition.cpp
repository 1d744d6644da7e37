#include "reports/composition.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPrinter>
#include <QSemaphore>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <climits>
#include <iterator>

namespace reports {

namespace {

struct Segment
{
    Segment(std::unique_ptr<QTextDocument> d, int p)
        : own(std::move(d))
        , doc(own.get())
        , pages(p)
    {}
    // A document that the second thread laid out: it stays that thread's, which deletes it.
    Segment(QTextDocument *lent, int p)
        : doc(lent)
        , pages(p)
    {}
    std::unique_ptr<QTextDocument> own;
    QTextDocument *doc = nullptr;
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

// The printer's measures, for laying out on a thread other than the one that paints
// on the printer: the fonts and the layout see the same resolution and page.
class Measures final : public QPaintDevice
{
public:
    explicit Measures(const QPaintDevice &d)
        : m_type(d.devType())
    {
        m_values[PdmWidth] = d.width();
        m_values[PdmHeight] = d.height();
        m_values[PdmWidthMM] = d.widthMM();
        m_values[PdmHeightMM] = d.heightMM();
        m_values[PdmNumColors] = d.colorCount();
        m_values[PdmDepth] = d.depth();
        m_values[PdmDpiX] = d.logicalDpiX();
        m_values[PdmDpiY] = d.logicalDpiY();
        m_values[PdmPhysicalDpiX] = d.physicalDpiX();
        m_values[PdmPhysicalDpiY] = d.physicalDpiY();
        m_values[PdmDevicePixelRatio] = d.devicePixelRatio();
        m_values[PdmDevicePixelRatioScaled] = int(d.devicePixelRatioF() * devicePixelRatioFScale());
    }
    int devType() const override { return m_type; }
    QPaintEngine *paintEngine() const override { return nullptr; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        return m >= 0 && m < int(std::size(m_values)) ? m_values[m] : 0;
    }

private:
    int m_type;
    int m_values[PdmDevicePixelRatioScaled + 1] = {};
};

// What the runs of a composition share: the records' table and where the records stand.
struct Table
{
    QString open;  // the open table with its header rows, for the runs after the first
    int headerRows = 0;
};

// One run of records laid out: the pages printed from it and where the next run starts.
struct Run
{
    enum Outcome { Printed, Last, TooShort, Broken };
    Outcome outcome = Broken;
    std::unique_ptr<QTextDocument> doc;
    int pages = 0;          // pages printed from the document, from its first
    qsizetype next = 0;     // the first record of the next run
    qsizetype take = 0;     // the records the next run lays out
    qsizetype perPage = 0;  // records on the last printed page
};

// Lays out the records [i, i + take) (the first run with the text before them, the last
// with the text after them) and finds the pages that are final.
Run layOutRun(const Composition &c, const Table &table, const QFont &font, QPaintDevice *device,
              const QSizeF &page, qsizetype i, qsizetype take, int segmentRows)
{
    Run run;
    const qsizetype n = qsizetype(c.items.size());
    const qsizetype j = std::min(n, i + take);
    const bool last = j == n;
    QString html = i == 0 ? c.before : table.open;
    for (qsizetype k = i; k < j; ++k)
        html += c.items[std::size_t(k)];
    html += last ? c.after : QStringLiteral("</table>");
    run.doc = makeDocument(html, font, device, page);
    const int pages = run.doc->pageCount();
    if (last) {
        run.outcome = Run::Last;
        run.pages = pages;
        run.next = n;
        return run;
    }
    QTextDocument *doc = run.doc.get();
    QTextTable *t = tableWithRows(doc, table.headerRows + int(j - i));
    if (!t)
        return run;
    // The pages before the last are final, but for a record that runs over a page
    // break: the cut moves back to the page where that record starts. The next run
    // starts on a fresh page, under its column header, with the first record that the
    // printed pages do not hold whole.
    const QAbstractTextDocumentLayout *layout = doc->documentLayout();
    bool valid = true;
    auto pageOf = [&](qreal y) { return int(y / page.height()); };
    auto topPage = [&](qsizetype k) {
        const QTextTableCell cell = t->cellAt(table.headerRows + int(k - i), 0);
        valid = valid && cell.isValid();
        return valid ? pageOf(layout->blockBoundingRect(doc->findBlock(cell.firstPosition())).top()) : 0;
    };
    auto bottomPage = [&](qsizetype k) {
        int p = 0;
        for (int col = 0; col < t->columns(); ++col) {
            const QTextTableCell cell = t->cellAt(table.headerRows + int(k - i), col);
            valid = valid && cell.isValid();
            if (valid)
                p = std::max(p,
                             pageOf(layout->blockBoundingRect(doc->findBlock(cell.lastPosition())).bottom()));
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
    if (!valid)
        return run;
    if (next == i || cut == 0) {
        run.outcome = Run::TooShort;  // not one whole page yet: lay out more records
        run.take = take * 2;
        return run;
    }
    // The next run holds as many pages as this one printed, at the rows per page of its
    // last printed page (the first page has the title too), and one record more: with
    // rows of one height, its last page (laid out again by the run after) holds that one
    // record only.
    qsizetype perPage = 0;
    for (qsizetype k = next - 1; k >= i && topPage(k) == cut - 1; --k)
        ++perPage;
    if (!valid)
        return run;
    run.outcome = Run::Printed;
    run.pages = cut;
    run.next = next;
    run.perPage = perPage;
    run.take = perPage > 0 ? perPage * std::max<qsizetype>(1, segmentRows / perPage) + 1 : segmentRows;
    return run;
}

// The runs from a given record to the end, laid out on a thread of their own while the
// painting thread lays out the runs before it. The thread is held (idle) until the
// printout is finished: the documents and the fonts it laid them out with belong to it,
// the painting thread reads and draws them while it is idle, and it deletes them last.
class Helper final : public QThread
{
public:
    Helper(const Composition &c, const Table &table, const QPaintDevice &printer, const QSizeF &page,
           qsizetype start, qsizetype take, int segmentRows)
        : m_c(c)
        , m_table(table)
        , m_measures(printer)
        , m_font(fontOfItsOwn(c.font))
        , m_page(page)
        , m_start(start)
        , m_take(take)
        , m_segmentRows(segmentRows)
    {}
    ~Helper() override
    {
        m_stop = true;
        m_released.release();
        wait();
    }
    qsizetype firstRecord() const { return m_start; }
    // The same font with data of its own: a font caches what it resolves to, and the other
    // thread resolves its copies of the composition's font meanwhile.
    static QFont fontOfItsOwn(const QFont &font)
    {
        QFont own(font);
        own.setStyleName(font.styleName() + u'-');  // a change: the copy stops sharing
        own.setStyleName(font.styleName());
        own.setResolveMask(font.resolveMask());
        return own;
    }
    // Stops at the end of the run in progress: its results are not wanted.
    void cancel() { m_stop = true; }
    // The runs, when every one was laid out (none otherwise); waits for them. Their
    // documents stay this thread's.
    const std::vector<Run> &runs()
    {
        m_ready.acquire();
        m_ready.release();
        if (!m_complete)
            m_runs.clear();
        return m_runs;
    }

protected:
    void run() override
    {
        qsizetype i = m_start;
        qsizetype take = m_take;
        while (!m_stop) {
            Run r = layOutRun(m_c, m_table, m_font, &m_measures, m_page, i, take, m_segmentRows);
            const Run::Outcome outcome = r.outcome;
            if (outcome == Run::TooShort) {
                take = r.take;
                continue;
            }
            if (outcome == Run::Broken)
                break;
            i = r.next;
            take = r.take;
            m_runs.push_back(std::move(r));
            if (outcome == Run::Last) {
                m_complete = true;
                break;
            }
        }
        m_ready.release();
        // Held until the printout is over (see above).
        m_released.acquire();
        m_runs.clear();
    }

private:
    const Composition &m_c;
    const Table m_table;
    Measures m_measures;
    const QFont m_font;
    const QSizeF m_page;
    const qsizetype m_start;
    const qsizetype m_take;
    const int m_segmentRows;
    std::atomic<bool> m_stop{false};
    bool m_complete = false;  // written before m_ready is released
    std::vector<Run> m_runs;
    QSemaphore m_ready;
    QSemaphore m_released;
};

std::vector<Segment> layOut(const Composition &c, QPaintDevice *device, const QSizeF &page, int segmentRows,
                            qsizetype *lastStart, std::unique_ptr<Helper> *helper, int *fromHelper)
{
    std::vector<Segment> out;
    const qsizetype n = qsizetype(c.items.size());
    *lastStart = 0;
    *fromHelper = 0;
    auto whole = [&] {
        out.clear();
        *lastStart = 0;
        *fromHelper = 0;
        auto doc = makeDocument(c.html(), c.font, device, page);
        const int pages = doc->pageCount();
        out.emplace_back(std::move(doc), pages);
    };

    // Runs of pages are possible when each record is one row of a table that the text
    // before the records opens.
    if (!recordsInRows(c)) {
        whole();
        return out;
    }
    if (segmentRows <= 0 || n <= segmentRows) {
        whole();
        return out;
    }
    Table table;
    table.open = openTable(c.before);
    table.headerRows = int(countTag(table.open, QLatin1StringView("tr")));
    // Pictures are sized differently away from the user-interface thread: those
    // printouts are laid out on this thread only.
    const auto noPicture = [](const QString &html) { return countTag(html, QLatin1StringView("img")) == 0; };
    const bool helpable = helper && noPicture(c.before) && noPicture(c.after) &&
                          std::all_of(c.items.cbegin(), c.items.cend(), noPicture);

    bool waiting = false;  // for the second thread's runs
    qsizetype i = 0;
    // Where a second thread can help, the first run is shorter: the sooner the rows per
    // page are known, the sooner it starts.
    qsizetype take = helpable ? std::max(1, segmentRows / 2) : segmentRows;
    for (;;) {
        if (waiting && i >= (*helper)->firstRecord()) {
            if (i == (*helper)->firstRecord()) {
                // This thread has reached the record where the other thread's runs start:
                // they are the pages that follow, as these would have been laid out here.
                const std::vector<Run> &runs = (*helper)->runs();
                if (!runs.empty()) {
                    *fromHelper = int(runs.size());
                    for (const Run &r : runs) {
                        *lastStart = i;
                        i = r.next;
                        out.emplace_back(r.doc.get(), r.pages);
                    }
                    return out;
                }
            } else {
                (*helper)->cancel();  // its start was not the start of a page here
            }
            waiting = false;
        }
        if (waiting)
            take = std::min(take, (*helper)->firstRecord() - i + 1);  // to end where the other thread starts
        Run r = layOutRun(c, table, c.font, device, page, i, take, segmentRows);
        switch (r.outcome) {
        case Run::Broken:
            whole();
            return out;
        case Run::TooShort:
            if (waiting) {
                (*helper)->cancel();  // no page ends where the other thread starts
                waiting = false;
            }
            take = r.take;
            continue;
        case Run::Last:
            out.emplace_back(std::move(r.doc), r.pages);
            *lastStart = i;
            return out;
        case Run::Printed:
            break;
        }
        // The first page also holds the title: its records are not those of a page.
        const bool pageOfRecords = i > 0 || r.pages >= 2;
        out.emplace_back(std::move(r.doc), r.pages);
        i = r.next;
        take = r.take;
        if (helpable && !*helper && r.perPage > 0 && pageOfRecords) {
            // With rows of one height every page from here on holds perPage records: the
            // other thread lays out the second half of the pages, from the record that
            // will stand at the top of the page where that half begins, while this thread
            // lays out the first half and ends its last run there. Should the rows here
            // break the pages elsewhere, the other thread's work is dropped.
            const qsizetype pagesLeft = (n - i + r.perPage - 1) / r.perPage;
            const qsizetype start = i + pagesLeft / 2 * r.perPage;
            if (pagesLeft >= 4 && start < n) {
                *helper = std::make_unique<Helper>(c, table, *device, page, start, take, segmentRows);
                (*helper)->start();
                waiting =
                    (*helper)->isRunning() || (*helper)->isFinished();  // not, when no thread could be made
                if (!waiting)
                    helper->reset();
            }
        }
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
    if (!places(last.doc, int(n - start), &now) || now.closingTop < 0)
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
                      int *documents, bool parallel, int *helped)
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

    // A preview records what is drawn and draws it again later, when the second thread
    // and its fonts are gone: laid out on this thread only.
    if (painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Picture)
        parallel = false;
    // Declared before the documents: it outlives them (see Helper).
    std::unique_ptr<Helper> helper;
    qsizetype lastStart = 0;
    int fromHelper = 0;
    std::vector<Segment> segments =
        layOut(c, printer, body.size(), segmentRows, &lastStart, parallel ? &helper : nullptr, &fromHelper);
    keepClosingTogether(c, printer, body.size(), lastStart, &segments);
    int total = 0;
    for (const Segment &s : segments)
        total += s.pages;
    if (pagesOut)
        *pagesOut = total;
    if (documents)
        *documents = int(segments.size());
    if (helped)
        *helped = fromHelper;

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
    // The printer is done with the fonts before the documents go, and the documents go
    // before the thread that laid some of them out.
    painter.end();
    segments.clear();
    helper.reset();
    return true;
}

}  // namespace reports
