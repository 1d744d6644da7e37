// Find criteria: the strict parser against the columns of the section table, and the
// finds of a recordset over a small database made from the shipped schema. Any text is
// either a criterion or refused with a reason (errBadCriterion from a find); a find never
// throws anything else; a find lands on the first (last, next, previous) of the rows that
// answer the criterion when each row is judged on its own; a quoted or LIKE-escaped text
// always reads back.

#include "fuzzsupport.h"
#include "store/engine/criterion.h"
#include "store/engine/engine.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Rows chosen for case folding (sharp s, final sigma, dotted and dotless i, Kelvin and
// micro signs, a ligature, a character beyond the BMP), pattern characters in the data,
// an impossible date, and text, reals and integers where another kind is declared.
const char *const kRows = R"sql(
INSERT INTO Tarvoni VALUES ('0101', 'Sezione di Torino', 'Via delle Antenne 1', '10121', 'Torino', 'TO',
  NULL, NULL, 'IQ1XTO', 'II1XTO', NULL, 'JN35UB', '2005-02-01', '09.30', 'SSB', 14.2, 59, 59, 'L', 1, 0);
INSERT INTO Tarvoni VALUES ('0102', 'SEZIONE DI CUNEO', NULL, '12100', 'cuneo', 'CN', NULL, NULL, 'iq1xcn',
  NULL, NULL, 'jn34sj', '1999-12-31', '21.05', 'cw', 7.05, 57, 55, 'C', -1, 0);
INSERT INTO Tarvoni VALUES ('0103', 'Sezione di Mondovì', '', '12084', 'MONDOVÌ', 'CN', 'Casella Postale 107',
  NULL, 'IQ1YCN', NULL, 'IQ1XCN', 'JN34VJ', '2005-02-30', '', 'FM', '144,300', 59, 'cinque', 'A', 0, 1);
INSERT INTO Tarvoni VALUES ('0104', 'Straße', NULL, NULL, 'STRASSE', NULL, NULL, NULL, 'DL/IQ1*?[x]', NULL,
  NULL, NULL, NULL, NULL, 'CW', 3.5, NULL, NULL, 'N', NULL, NULL);
INSERT INTO Tarvoni VALUES ('0105', 'ΣΊΣΥΦΟΣ', NULL, NULL, 'σίσυφος', NULL, NULL, NULL, 'İSTANBUL', 'ıq1',
  NULL, NULL, '01/02/2005', NULL, NULL, 1e300, 'abc', 5.5, 'l', 'vero', 2);
INSERT INTO Tarvoni VALUES ('0106', 'O''Brien 😀', NULL, NULL, '', NULL, NULL, 'ﬁne', 'KELVIN', 'µ',
  NULL, NULL, 20050201, NULL, NULL, -0.0, -7, 0, 'c', -1, -1);
INSERT INTO Tarvoni VALUES ('0107', 'kelvin', NULL, NULL, 'Città', NULL, NULL, 'FINE', 'ſtop', 'μ',
  NULL, NULL, '2029-12-31', NULL, NULL, NULL, 2147483648, NULL, 'A', 0, 0);
)sql";

struct Fixture
{
    QTemporaryDir dir;
    store::Workspace workspace;
    std::shared_ptr<store::Database> database;
    std::shared_ptr<store::Recordset> rs;
    QList<store::ColumnInfo> columns;
};

QByteArray readSchema()
{
    QFile f(QStringLiteral(TARVONI_SCHEMA));
    if (!f.open(QIODevice::ReadOnly))
        fuzz::fail("cannot read the schema", f.fileName());
    return f.readAll();
}

Fixture &fixture()
{
    static Fixture *f = [] {
        // Kept for the whole run; the folder goes at exit, without Qt, which may be gone by then.
        auto *x = new Fixture;
        x->dir.setAutoRemove(false);
        static const std::string folder = x->dir.path().toStdString();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        });
        const QString path = x->dir.filePath(QStringLiteral("Tarvoni.mdb"));
        sqlite3 *db = nullptr;
        if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK ||
            sqlite3_exec(db, readSchema().constData(), nullptr, nullptr, nullptr) != SQLITE_OK ||
            sqlite3_exec(db, kRows, nullptr, nullptr, nullptr) != SQLITE_OK)
            fuzz::fail("cannot make the database", QString::fromUtf8(sqlite3_errmsg(db)));
        sqlite3_close(db);
        x->database = x->workspace.OpenDatabase(path);
        x->rs = x->database->OpenRecordset(QStringLiteral("select * from Tarvoni"));
        for (int i = 0; i < x->rs->fieldCount(); ++i) {
            const store::Field field = x->rs->Fields(i);
            x->columns.append({field.Name, field.Type});
        }
        return x;
    }();
    return *f;
}

bool isTextType(int type)
{
    return type == store::dbText || type == store::dbMemo;
}

template <typename T> bool compare(const T &a, store::CriterionOp op, const T &b)
{
    switch (op) {
    case store::CriterionOp::Equal:
        return a == b;
    case store::CriterionOp::NotEqual:
        return a != b;
    case store::CriterionOp::Less:
        return a < b;
    case store::CriterionOp::Greater:
        return b < a;
    case store::CriterionOp::LessEqual:
        return !(b < a);
    case store::CriterionOp::GreaterEqual:
        return !(a < b);
    case store::CriterionOp::Like:
        break;
    }
    return false;
}

// A stored date: ten characters yyyy-mm-dd of ASCII digits (a date that does not exist
// included), compared as text.
std::optional<QString> storedDate(const QVariant &v)
{
    QString s;
    if (v.typeId() == QMetaType::QDate)
        s = v.toDate().toString(Qt::ISODate);
    else if (v.typeId() == QMetaType::QString)
        s = v.toString();
    else
        return std::nullopt;
    if (s.size() != 10 || s[4] != u'-' || s[7] != u'-')
        return std::nullopt;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (s[i] < u'0' || s[i] > u'9')
            return std::nullopt;
    }
    return s;
}

// Whether one row's value answers the criterion, worked out from the value the recordset
// shows, independently of the SQL the find runs: texts by the folding and the matcher of
// criterion.h (ordered by their UTF-8 bytes), numbers and yes/no values only when the row
// holds a number, dates only when it holds one in the stored form. Null answers nothing.
bool answers(const QVariant &v, const store::Criterion &c, const std::optional<store::LikePattern> &pattern)
{
    if (!v.isValid() || v.isNull())
        return false;
    switch (c.kind) {
    case store::Criterion::Kind::Text:
        if (v.typeId() != QMetaType::QString)
            fuzz::fail("a text field shows something else than text", v.toString());
        if (c.op == store::CriterionOp::Like)
            return pattern && pattern->matches(v.toString());
        return compare(store::foldCase(v.toString()).toUtf8(), c.op, store::foldCase(c.text).toUtf8());
    case store::Criterion::Kind::Number:
        switch (v.typeId()) {
        case QMetaType::Bool:
            return compare(v.toBool() ? -1.0 : 0.0, c.op, c.number);
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Double:
            if (c.fieldType == store::dbBoolean)
                return compare(v.toDouble() != 0 ? -1.0 : 0.0, c.op, c.number);
            return compare(v.toDouble(), c.op, c.number);
        default:
            return false;
        }
    case store::Criterion::Kind::Date:
        if (const auto s = storedDate(v))
            return compare(*s, c.op, c.date.toString(Qt::ISODate));
        return false;
    }
    return false;
}

// The positions of the rows the criterion must find, in set order.
QList<int> expectedRows(store::Recordset &rs, const store::Criterion &c)
{
    std::optional<store::LikePattern> pattern;
    if (c.op == store::CriterionOp::Like)
        pattern = store::LikePattern::compile(c.text);
    QList<int> rows;
    for (int r = 0; r < rs.rowCount(); ++r) {
        if (answers(rs.valueAt(r, c.field), c, pattern))
            rows.append(r);
    }
    return rows;
}

void checkFinds(Fixture &f, const QString &text, const std::optional<store::Criterion> &c,
                const fuzz::Described &what)
{
    store::Recordset &rs = *f.rs;
    rs.MoveFirst();
    const int start = rs.AbsolutePosition();
    try {
        rs.FindFirst(text);
    } catch (const store::EngineError &e) {
        if (c)
            fuzz::fail("a find threw on a criterion the parser accepts",
                       what + QStringLiteral(": %1 %2").arg(e.number()).arg(fuzz::printable(e.message())));
        if (e.number() != store::errBadCriterion)
            fuzz::fail("a refused criterion threw something else than errBadCriterion",
                       what + QStringLiteral(": %1").arg(e.number()));
        if (rs.AbsolutePosition() != start)
            fuzz::fail("a refused criterion moved the recordset", what);
        return;
    } catch (...) {
        fuzz::fail("a find threw something else than an EngineError", what);
    }
    if (!c)
        fuzz::fail("a find took a criterion the parser refuses", what);

    const bool found = !rs.NoMatch();
    const int first = found ? rs.AbsolutePosition() : -1;
    if (!found && rs.AbsolutePosition() != start)
        fuzz::fail("a find without match moved the recordset", what);
    rs.FindLast(text);
    const int last = rs.NoMatch() ? -1 : rs.AbsolutePosition();
    if (found != (last >= 0) || last < first)
        fuzz::fail("FindFirst and FindLast disagree",
                   what + QStringLiteral(": first %1, last %2").arg(first).arg(last));
    if (found) {
        rs.setAbsolutePosition(first);
        rs.FindNext(text);
        const int next = rs.NoMatch() ? -1 : rs.AbsolutePosition();
        if ((next >= 0 && next <= first) || (next < 0 && rs.AbsolutePosition() != first) ||
            (next < 0) != (first == last))
            fuzz::fail("FindNext is not the next match",
                       what + QStringLiteral(": first %1, next %2, last %3").arg(first).arg(next).arg(last));
        rs.setAbsolutePosition(last);
        rs.FindPrevious(text);
        const int previous = rs.NoMatch() ? -1 : rs.AbsolutePosition();
        if ((previous >= 0 && previous >= last) || (previous < 0) != (first == last))
            fuzz::fail("FindPrevious is not the previous match", what);
    }

    const QList<int> expected = expectedRows(rs, *c);
    const int wantFirst = expected.isEmpty() ? -1 : expected.first();
    const int wantLast = expected.isEmpty() ? -1 : expected.last();
    if (first != wantFirst || last != wantLast)
        fuzz::fail("a find does not pick the rows that answer the criterion",
                   what + QStringLiteral(": found %1..%2, expected %3..%4")
                              .arg(first)
                              .arg(last)
                              .arg(wantFirst)
                              .arg(wantLast));
}

void checkParsed(const Fixture &f, const store::Criterion &c, const fuzz::Described &what)
{
    if (c.column < 0 || c.column >= f.columns.size() || c.field != f.columns[c.column].name ||
        c.fieldType != f.columns[c.column].type)
        fuzz::fail("the criterion names a column the table does not have as such", what);
    const bool text = isTextType(c.fieldType);
    if (c.op == store::CriterionOp::Like && !text)
        fuzz::fail("LIKE accepted on a field that is not text", what);
    switch (c.kind) {
    case store::Criterion::Kind::Text:
        if (!text)
            fuzz::fail("a text value for a field that is not text", what);
        if (c.op == store::CriterionOp::Like && !store::LikePattern::compile(c.text))
            fuzz::fail("a LIKE pattern accepted that does not compile", what);
        break;
    case store::Criterion::Kind::Date:
        if (c.fieldType != store::dbDate || !c.date.isValid())
            fuzz::fail("a date value that is no date, or for a field that is not a date", what);
        break;
    case store::Criterion::Kind::Number:
        if (text || c.fieldType == store::dbDate || !std::isfinite(c.number))
            fuzz::fail("a number value that is not finite, or for a text or date field", what);
        break;
    }
}

// Any text, quoted with its quotes doubled, is the value of a text criterion; escaped by
// likeLiteral it is a LIKE pattern that matches itself, and as a prefix, longer texts.
void checkQuoting(const Fixture &f, const QString &text)
{
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("''"));
    for (const QString &criterion :
         {QStringLiteral("[secall] = '%1'").arg(quoted), QStringLiteral("senome<>'%1'").arg(quoted)}) {
        const auto c = store::parseCriterion(criterion, f.columns);
        if (!c || c->kind != store::Criterion::Kind::Text || c->text != text)
            fuzz::fail("a quoted text does not read back", fuzz::printable(criterion));
    }
    QString literal = store::likeLiteral(text);
    const auto pattern = store::LikePattern::compile(literal);
    if (!pattern || !pattern->matches(text))
        fuzz::fail("a LIKE-escaped text does not match itself", fuzz::printable(text));
    const auto prefix = store::LikePattern::compile(literal + u'*');
    if (!prefix || !prefix->matches(text + QStringLiteral("Xy*")))
        fuzz::fail("a LIKE-escaped prefix does not match a longer text", fuzz::printable(text));
    literal.replace(u'\'', QStringLiteral("''"));
    const auto like = store::parseCriterion(QStringLiteral("secall LIKE '%1*'").arg(literal), f.columns);
    if (!like || like->op != store::CriterionOp::Like)
        fuzz::fail("a LIKE-escaped prefix is not a criterion", fuzz::printable(text));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The SQLite driver of Qt Sql is a plugin, which needs an application object.
    static QCoreApplication *app = new QCoreApplication(*argc, *argv);
    Q_UNUSED(app);
    fixture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fixture &f = fixture();
    for (const QString &text : fuzz::texts(data, size)) {
        for (const QLocale &locale : {fuzz::locales()[0], fuzz::locales()[1]}) {
            const fuzz::Described what = fuzz::describe(text, locale);
            QString why;
            const auto c = store::parseCriterion(text, f.columns, &why, locale);
            if (c)
                checkParsed(f, *c, what);
            else if (why.isEmpty())
                fuzz::fail("a criterion refused without a reason", what);
            // A find reads its criterion under the user's settings.
            QLocale::setDefault(locale);
            checkFinds(f, text, c, what);
        }
        checkQuoting(f, text);
    }
    return 0;
}
