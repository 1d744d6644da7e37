// The selection formula, sort entry and formula entry of the reports. A selection that
// parses becomes SQL made only of the table's quoted column names, '?' placeholders,
// comparison operators, AND, OR, NOT, IS NULL and parentheses, with exactly one value
// per placeholder; SQLite prepares and runs it (also joined with a second condition, as
// the report joins the window's and the template's), over a database made from the
// shipped schema. A sort entry names a column of the table; a formula entry reads back.

#include "fuzzsupport.h"
#include "store/engine/formula.h"

#include <QFile>

#include <sqlite3.h>

namespace {

const QString kTable = QStringLiteral("Tarvoni");

// Runs after the schema. The rows mix well-typed values with text where numbers are expected
// ('144,300', 'cinque'), NULLs and an escaped quote, so every condition runs over awkward data and
// not over an empty table.
const char *const kRows = R"sql(
INSERT INTO Tarvoni (secodice, senome, secall, sedata, sefrequenza, serst_dato, sestatus, seflaghf)
  VALUES ('0101', 'Sezione di Torino', 'IQ1XTO', '2005-02-01', 14.2, 59, 'C', 1);
INSERT INTO Tarvoni (secodice, senome, secall, sedata, sefrequenza, serst_dato, sestatus, seflaghf)
  VALUES ('0102', 'Sezione di Cuneo', NULL, '01/02/2005', '144,300', 'cinque', 'N', NULL);
INSERT INTO Tarvoni (secodice, senome) VALUES ('0103', 'O''Neil');
)sql";

// Shared by every run: one open connection and the table's column names, in schema order.
struct Fixture
{
    sqlite3 *db = nullptr;
    QStringList columns;
};

Fixture &fixture()
{
    static Fixture *f = [] {
        auto *x = new Fixture;
        QFile schema(QStringLiteral(TARVONI_SCHEMA));
        if (!schema.open(QIODevice::ReadOnly))
            fuzz::fail("cannot read the schema", schema.fileName());
        // The order matters: open, then create the schema, then insert the rows, which need the
        // table.
        if (sqlite3_open(":memory:", &x->db) != SQLITE_OK ||
            sqlite3_exec(x->db, schema.readAll().constData(), nullptr, nullptr, nullptr) != SQLITE_OK ||
            sqlite3_exec(x->db, kRows, nullptr, nullptr, nullptr) != SQLITE_OK)
            fuzz::fail("cannot make the database", QString::fromUtf8(sqlite3_errmsg(x->db)));
        sqlite3_stmt *info = nullptr;
        sqlite3_prepare_v2(x->db, "SELECT name FROM pragma_table_info('Tarvoni')", -1, &info, nullptr);
        while (sqlite3_step(info) == SQLITE_ROW)
            x->columns << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(info, 0)));
        sqlite3_finalize(info);
        return x;
    }();
    return *f;
}

// Walks the SQL: quoted identifiers must be columns, the rest only the words and signs
// a condition is made of. Returns the number of placeholders, or -1.
int checkSqlText(const QString &sql, const QStringList &columns, QString *why)
{
    int placeholders = 0;
    qsizetype i = 0;
    while (i < sql.size()) {
        const QChar c = sql[i];
        // Inside a quoted identifier a doubled quote stands for one quote, so "a""b" reads as the
        // name a"b before it is looked up.
        if (c == u'"') {
            QString name;
            qsizetype j = i + 1;
            for (;; ++j) {
                if (j >= sql.size()) {
                    *why = QStringLiteral("unterminated identifier");
                    return -1;
                }
                if (sql[j] == u'"') {
                    if (j + 1 < sql.size() && sql[j + 1] == u'"') {
                        name += u'"';
                        ++j;
                        continue;
                    }
                    break;
                }
                name += sql[j];
            }
            // Names are compared case-sensitively, so "SECALL" is refused even where SQLite would
            // accept it.
            if (!columns.contains(name)) {
                *why = QStringLiteral("identifier %1 is no column").arg(name);
                return -1;
            }
            i = j + 1;
        } else if (c == u'?') {
            ++placeholders;
            ++i;
        } else if (c == u' ' || c == u'(' || c == u')' || c == u'=' || c == u'<' || c == u'>') {
            ++i;
        } else if (c.isLetter()) {
            qsizetype j = i;
            while (j < sql.size() && sql[j].isLetter())
                ++j;
            const QString word = sql.mid(i, j - i);
            if (word != u"AND" && word != u"OR" && word != u"NOT" && word != u"IS" && word != u"NULL") {
                *why = QStringLiteral("word %1").arg(word);
                return -1;
            }
            i = j;
        } else {
            *why = QStringLiteral("character %1").arg(c);
            return -1;
        }
    }
    // For example, ("sedata" IS NULL) OR NOT "senome" = ? returns 1.
    return placeholders;
}

// Prepares and runs "SELECT rowid FROM Tarvoni WHERE <where>", binding the values.
QString runSql(sqlite3 *db, const QString &where, const QVariantList &values)
{
    const QByteArray sql = (QStringLiteral("SELECT rowid FROM Tarvoni WHERE ") + where).toUtf8();
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK)
        return QStringLiteral("prepare: ") + QString::fromUtf8(sqlite3_errmsg(db));
    QString failure;
    // On a mismatch the binding loop does not start, but the statement is still finalized below.
    if (sqlite3_bind_parameter_count(stmt) != values.size())
        failure = QStringLiteral("%1 parameters for %2 values")
                      .arg(sqlite3_bind_parameter_count(stmt))
                      .arg(values.size());
    // SQLite numbers its parameters from 1, hence k + 1.
    for (int k = 0; failure.isEmpty() && k < values.size(); ++k) {
        const QVariant &v = values[k];
        int rc = SQLITE_OK;
        // Only doubles and strings are bound; any other type, such as an int or a null QVariant,
        // is reported as a failure.
        if (v.typeId() == QMetaType::Double) {
            rc = sqlite3_bind_double(stmt, k + 1, v.toDouble());
        } else if (v.typeId() == QMetaType::QString) {
            const QByteArray text = v.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the text, so it does not matter that the local
            // array goes away.
            rc = sqlite3_bind_text(stmt, k + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        } else {
            failure = QStringLiteral("a value of type %1").arg(QString::fromLatin1(v.typeName()));
        }
        if (rc != SQLITE_OK)
            failure = QStringLiteral("bind: ") + QString::fromUtf8(sqlite3_errmsg(db));
    }
    // Steps through every row and ignores the results; only whether the statement runs to
    // SQLITE_DONE is checked.
    int rc = SQLITE_ROW;
    while (failure.isEmpty() && rc == SQLITE_ROW)
        rc = sqlite3_step(stmt);
    if (failure.isEmpty() && rc != SQLITE_DONE)
        failure = QStringLiteral("step: ") + QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(stmt);
    return failure;
}

void checkSelection(const Fixture &f, const QString &text)
{
    const fuzz::Described what = fuzz::describe(text);
    QString error;
    // A refusal has to carry a reason in error.
    const auto condition = store::parseSelection(text, kTable, f.columns, &error);
    if (!condition) {
        if (error.isEmpty())
            fuzz::fail("a selection refused without a reason", what);
        return;
    }
    // Empty SQL means no condition, and then it must bring no values.
    if (condition->sql.isEmpty()) {
        if (!condition->values.isEmpty())
            fuzz::fail("values without a condition", what);
        return;
    }
    QString why;
    // The text is checked before it runs, so a failure names the offending token.
    const int placeholders = checkSqlText(condition->sql, f.columns, &why);
    if (placeholders < 0)
        fuzz::fail("the SQL of a selection holds something else than columns, placeholders and operators",
                   what + QStringLiteral(": ") + why + QStringLiteral(" in ") +
                       fuzz::printable(condition->sql));
    if (placeholders != condition->values.size())
        fuzz::fail("placeholders and values differ in number", what);
    const QString failure = runSql(f.db, condition->sql, condition->values);
    if (!failure.isEmpty())
        fuzz::fail("SQLite refuses the SQL of a selection", what + QStringLiteral(": ") + failure +
                                                                QStringLiteral(" in ") +
                                                                fuzz::printable(condition->sql));
    // The condition is joined with itself and the values are repeated in order, so the second copy
    // binds the same values again. For example, 2 values give 4 parameters. This checks that the
    // parenthesised fragment composes under AND.
    const QString both =
        runSql(f.db, u'(' + condition->sql + QStringLiteral(") AND (") + condition->sql + u')',
               condition->values + condition->values);
    if (!both.isEmpty())
        fuzz::fail("SQLite refuses two selections joined", what + QStringLiteral(": ") + both);
}

void checkSortEntry(const Fixture &f, const QString &text)
{
    QString error;
    const auto key = store::parseSortEntry(text, kTable, f.columns, &error);
    if (!key) {
        if (error.isEmpty())
            fuzz::fail("a sort entry refused without a reason", fuzz::describe(text));
        return;
    }
    if (!f.columns.contains(key->column))
        fuzz::fail("a sort entry names no column of the table", fuzz::describe(text));
    // The direction must follow a leading '-' after trimming: " -sedata" is descending, and
    // "sedata" is ascending.
    if (key->descending != text.trimmed().startsWith(u'-'))
        fuzz::fail("a sort entry in the wrong direction", fuzz::describe(text));
}

void checkFormulaEntry(const QString &text)
{
    QString error;
    const auto entry = store::parseFormulaEntry(text, &error);
    if (!entry) {
        if (error.isEmpty())
            fuzz::fail("a formula entry refused without a reason", fuzz::describe(text));
        return;
    }
    // The parsed entry is rewritten as name='value' and read again without an error out-parameter;
    // the name and value must come back unchanged.
    const QString again = entry->name + QStringLiteral("='") + entry->value + u'\'';
    const auto back = store::parseFormulaEntry(again);
    if (!back || back->name != entry->name || back->value != entry->value)
        fuzz::fail("a formula entry does not read back", fuzz::describe(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Fixture &f = fixture();
    // fuzz::texts can give several texts from one input, and each goes through all three parsers
    // against the same fixture.
    for (const QString &text : fuzz::texts(data, size)) {
        checkSelection(f, text);
        checkSortEntry(f, text);
        checkFormulaEntry(text);
    }
    return 0;
}
