#pragma once
// A report template file (log.rpt, accredito.rpt): UTF-8 text that the user may edit.
// It begins with directives, one per line ('#' starts a comment line):
//   formula nome = 'valore predefinito'
//   selezione <condizione>          records to print (joined with the window's by AND)
//   ordinamento +{tarvoni.campo}    sort keys in order (a window's sort entry n
//                                   replaces the n-th of these)
//   pagina A4 verticale|orizzontale
//   margini <mm>
//   carattere <punti> [famiglia]
//   titolo <testo>                  the document's title
//   documento <testo>               the name offered for the file when printing to PDF
//   intestazione <sinistra> | <centro> | <destra>     drawn at the top of every page
//   piede <sinistra> | <centro> | <destra>            drawn at the bottom of every page
//   corpo                           alone on its line: the HTML body follows to the end
// Titles, page header and footer and the body are text templates ({{nome}}...).

#include "reports/texttemplate.h"

#include <QByteArray>
#include <QList>
#include <QPageSize>
#include <QString>

#include <optional>

namespace reports {

struct TemplateFormula
{
    QString name;
    QString value;  // default
    int line = 0;
};

struct TemplateSortKey
{
    QString text;
    int line = 0;
};

struct ReportTemplate
{
    QList<TemplateFormula> formulas;
    QString selection;
    int selectionLine = 0;
    QList<TemplateSortKey> sort;
    QPageSize::PageSizeId pageSize = QPageSize::A4;
    bool landscape = false;
    double marginMm = 15;
    double fontPoints = 10;
    QString fontFamily;
    TextTemplate title;
    TextTemplate document;
    TextTemplate header[3];  // left, centre, right
    TextTemplate footer[3];
    TextTemplate body;
};

// Parses the bytes of a template file. On failure *error holds the reason and the
// line it was found on.
std::optional<ReportTemplate> parseReportTemplate(const QByteArray &bytes, TemplateError *error = nullptr);

}  // namespace reports
