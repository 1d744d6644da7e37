// Report templates as a user may edit them: any bytes parse or are refused with a reason
// and a line of the file; a parsed template renders with records shaped as the report
// gives them (title within its limit, body split around the records), and its selection
// and sort lines go through the parsers the report uses. The bytes are also read as one
// text template: text without tags renders as itself.

#include "fuzzsupport.h"
#include "reports/reporttemplate.h"
#include "reports/texttemplate.h"
#include "store/engine/formula.h"

#include <QFile>

#include <sqlite3.h>

namespace {

const QString kTable = QStringLiteral("Tarvoni");
const QString kList = QStringLiteral("record");
// The body may be long, but well below the report's own limit: enough for any real
// template, and a run stays quick.
constexpr qsizetype kBodyLimit = 1 << 20;
constexpr qsizetype kTitleLimit = 4096;

struct Fixture
{
    QStringList columns;
    reports::TemplateData data;
};

// The columns of the table, from the shipped schema.
QStringList schemaColumns()
{
    QFile schema(QStringLiteral(TARVONI_SCHEMA));
    sqlite3 *db = nullptr;
    if (!schema.open(QIODevice::ReadOnly) || sqlite3_open(":memory:", &db) != SQLITE_OK ||
        sqlite3_exec(db, schema.readAll().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        fuzz::fail("cannot make the table from the schema", schema.fileName());
    QStringList columns;
    sqlite3_stmt *info = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info('Tarvoni')", -1, &info, nullptr);
    while (sqlite3_step(info) == SQLITE_ROW)
        columns << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(info, 0)));
    sqlite3_finalize(info);
    sqlite3_close(db);
    return columns;
}

const Fixture &fixture()
{
    static const Fixture f = [] {
        Fixture x;
        x.columns = schemaColumns();
        for (const char *name :
             {"logcall", "callrich", "tipodiploma", "titolo", "stazcall", "staznome", "stazvia", "stazcap",
              "stazcitta", "stazprovincia", "stazemail", "stazwwlocator", "pagina", "pagine"})
            x.data.values.insert(QString::fromLatin1(name), QStringLiteral("<%1 & 'co'>").arg(name));
        x.data.values.insert(QStringLiteral("tipodiploma"), QStringLiteral("Diploma"));
        x.data.values.insert(QStringLiteral("totale"), QStringLiteral("3"));
        reports::RecordList &list = x.data.lists[kList];
        for (int k = 0; k < x.columns.size(); ++k)
            list.fieldIndex.insert(x.columns[k], k);
        list.fieldIndex.insert(QStringLiteral("numero"), int(x.columns.size()));
        list.fieldIndex.insert(QStringLiteral("stato"), int(x.columns.size()) + 1);
        for (int r = 0; r < 3; ++r) {
            QStringList row;
            for (const QString &c : x.columns)
                row << (r == 2 ? QString() : QStringLiteral("%1 \"%2\" <b>").arg(c).arg(r));
            row << QString::number(r + 1) << QStringLiteral("Confermato");
            list.rows.push_back(row);
        }
        return x;
    }();
    return f;
}

void checkNames(const reports::TextTemplate &t, int lines, const fuzz::Described &what)
{
    // A comparison with nothing before '=' gives an empty name, which the report refuses
    // as unknown; the line must still be one of the text's.
    for (const auto &n : t.names()) {
        if (n.line < 1 || n.line > lines)
            fuzz::fail("a tag name outside the file", what);
    }
}

void checkRender(const reports::TextTemplate &t, qsizetype limit, const fuzz::Described &what)
{
    QString out, error;
    if (!t.render(fixture().data, false, &out, &error, limit) && error.isEmpty())
        fuzz::fail("a render failed without a reason", what);
    if (out.size() > limit)
        fuzz::fail("a render went beyond its limit", what);
}

void checkReportTemplate(const QByteArray &bytes)
{
    const fuzz::Described what(
        [&bytes] { return fuzz::printable(QString::fromUtf8(bytes.left(300))) + QStringLiteral("..."); });
    const int lines = int(bytes.count('\n')) + 1;
    reports::TemplateError error;
    const auto t = reports::parseReportTemplate(bytes, &error);
    if (!t) {
        if (error.message.isEmpty() || error.line < 1 || error.line > lines)
            fuzz::fail("a template refused without a reason or with a line outside the file",
                       what + QStringLiteral(" line %1: %2").arg(error.line).arg(error.message));
        return;
    }
    const Fixture &f = fixture();
    for (const auto &formula : t->formulas) {
        if (formula.name.isEmpty() || formula.line < 1 || formula.line > lines)
            fuzz::fail("a formula without a name or outside the file", what);
    }
    QString why;
    store::parseSelection(t->selection, kTable, f.columns, &why);
    for (const auto &key : t->sort)
        store::parseSortEntry(key.text, kTable, f.columns, &why);

    checkNames(t->body, lines, what);
    checkRender(t->title, kTitleLimit, what);
    for (int k = 0; k < 3; ++k) {
        checkRender(t->header[k], kTitleLimit, what);
        checkRender(t->footer[k], kTitleLimit, what);
    }
    reports::TextTemplate::Split split;
    if (!t->body.renderSplit(f.data, kList, true, &split, &why, kBodyLimit) && !split.found &&
        why.isEmpty()) {
        // No section over the records: the whole text is in before.
        if (!split.items.empty() || !split.after.isEmpty())
            fuzz::fail("a body without records split anyway", what);
    }
    qsizetype total = split.before.size() + split.after.size();
    for (const QString &item : split.items)
        total += item.size();
    if (total > kBodyLimit)
        fuzz::fail("a body went beyond its limit", what);
}

void checkTextTemplate(const QString &text)
{
    const fuzz::Described what = fuzz::describe(text);
    reports::TemplateError error;
    const auto t = reports::TextTemplate::parse(text, 1, &error);
    const int lines = int(text.count(u'\n')) + 1;
    if (!t) {
        if (error.message.isEmpty() || error.line < 1 || error.line > lines)
            fuzz::fail("a text template refused without a reason or with a line outside the text",
                       what + QStringLiteral(" line %1").arg(error.line));
        return;
    }
    checkNames(*t, lines, what);
    checkRender(*t, kBodyLimit, what);
    if (!text.contains(QStringLiteral("{{"))) {
        QString out;
        if (!t->render(fixture().data, true, &out, nullptr, kBodyLimit) || out != text)
            fuzz::fail("text without tags does not render as itself", what);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    checkReportTemplate(bytes);
    checkTextTemplate(QString::fromUtf8(bytes));
    return 0;
}
