#pragma once
// A composed report: the HTML of its body (split around the repeated records), the
// page setup and the page header and footer; and the painting of it page by page onto
// a printer (the preview's, a real one or a PDF file), with "Pagina n di m" and the
// other page texts drawn in the margins.

#include "reports/texttemplate.h"

#include <QFont>
#include <QPageSize>
#include <QString>

#include <memory>
#include <vector>

class QPrinter;
class QTextDocument;

namespace reports {

struct Composition
{
    QString title;
    QString fileName;  // the name offered for a PDF file, without ".pdf" (the title when empty)
    QPageSize::PageSizeId pageSize = QPageSize::A4;
    bool landscape = false;
    double marginMm = 15;
    QFont font;

    // The body: the text before the records, one text per record, the text after.
    QString before;
    std::vector<QString> items;
    QString after;

    TextTemplate header[3];  // left, centre, right
    TextTemplate footer[3];
    TemplateData pageData;  // values for header and footer; pagina and pagine are added per page

    QString html() const;
    // The whole body in one document, laid out for no page (the text a test compares).
    std::unique_ptr<QTextDocument> document() const;
};

// The page size, orientation and margins of the composition, and the document's name,
// which the print dialog offers as the PDF file name.
void applyPageSetup(const Composition &c, QPrinter *printer);
// A document name that serves as a file name: no folder separators or characters that
// file systems refuse, and no dot, where the print dialog would cut the name.
QString fileNameOf(const QString &document);

// Paints every page. A long list of records is laid out a few pages at a time, each run
// in a document of its own, so the cost grows in step with the records; the pages come
// out as one document would give them, the column header repeated at the top of each.
// Where rows of one height make the later page breaks foreseeable, a second thread lays
// out the runs of the second half meanwhile (parallel; false: this thread alone, as for a
// preview, which records what is drawn to draw it again later).
// Returns false with the reason in *error when the printer cannot be painted on.
// segmentRows: records laid out at a time (0: all in one document); *documents: how
// many documents the pages came from, *helped: how many of them the second thread laid
// out.
inline constexpr int defaultSegmentRows = 120;
bool paintComposition(const Composition &c, QPrinter *printer, QString *error = nullptr, int *pages = nullptr,
                      int segmentRows = defaultSegmentRows, int *documents = nullptr, bool parallel = true,
                      int *helped = nullptr);

}  // namespace reports
