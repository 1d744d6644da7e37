/*
 * Checks parseCriterion, which turns a text such as "secall = 'IQ3AB'" into a field name, a column
 * index, an operator and a value of type text, number or date, given a list of columns. A random
 * run checks that any text of criterion characters gets an answer, and that an accepted one names
 * a real column. Further tests check LikePattern's matching with *, ? and bracket lists.
 * store::likeLiteral must escape a text so it matches only itself.
 */
#include "storetests.h"

#include "store/engine/criterion.h"
#include "store/engine/engine.h"

#include <QRandomGenerator>
#include <QTest>

using namespace store;

class TestCriterion : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void parseAnyText();
    void like_data();
    void like();
    void likeLiteral_data();
    void likeLiteral();
};

// One column of each kind used below: "se città" contains a blank and can be named only in
// brackets, while "secittà" is an accented name written bare.
static QList<ColumnInfo> testColumns()
{
    return {{QStringLiteral("secall"), dbText},      {QStringLiteral("secittà"), dbText},
            {QStringLiteral("se città"), dbText},    {QStringLiteral("sefrequenza"), dbDouble},
            {QStringLiteral("serst_dato"), dbLong},  {QStringLiteral("sedata"), dbDate},
            {QStringLiteral("seflaghf"), dbBoolean}, {QStringLiteral("senote"), dbMemo}};
}

// The value column's type chooses the expected kind: QString means Text, double means Number and
// QDate means Date. Refused rows carry only the text, and parse checks only that an error was
// given.
void TestCriterion::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("op");
    QTest::addColumn<QVariant>("value");  // QString, double or QDate

    const int eq = int(CriterionOp::Equal), like = int(CriterionOp::Like);
    auto ok = [](const char *name, const QString &text, const QString &field, int op, const QVariant &value) {
        QTest::newRow(name) << text << true << field << op << value;
    };
    auto refused = [](const char *name, const QString &text) {
        QTest::newRow(name) << text << false << QString() << 0 << QVariant();
    };

    ok("text", "secall = 'IQ3AB'", "secall", eq, QString("IQ3AB"));
    ok("no blanks", "secall='IQ3AB'", "secall", eq, QString("IQ3AB"));
    ok("like", "secall LIKE 'IQ3*'", "secall", like, QString("IQ3*"));
    ok("like lower case", "secall like'IQ3*'", "secall", like, QString("IQ3*"));
    ok("name in any case", "SECALL = 'x'", "secall", eq, QString("x"));
    ok("brackets", "[secall] = 'x'", "secall", eq, QString("x"));
    ok("brackets with a blank", "[se città] = 'Roma'", "se città", eq, QString("Roma"));
    ok("accented bare name", "secittà = 'Roma'", "secittà", eq, QString("Roma"));
    ok("doubled quote", "secall = 'O''Hara'", "secall", eq, QString("O'Hara"));
    ok("only a quote", "secall = ''''", "secall", eq, QString("'"));
    ok("empty text", "secall = ''", "secall", eq, QString(""));
    ok("memo", "senote LIKE '*x*'", "senote", like, QString("*x*"));
    ok("greater equal", "secall >= 'M'", "secall", int(CriterionOp::GreaterEqual), QString("M"));
    ok("less equal", "secall <= 'M'", "secall", int(CriterionOp::LessEqual), QString("M"));
    ok("not equal", "secall <> 'M'", "secall", int(CriterionOp::NotEqual), QString("M"));
    ok("greater", "secall > 'M'", "secall", int(CriterionOp::Greater), QString("M"));
    ok("less", "secall < 'M'", "secall", int(CriterionOp::Less), QString("M"));
    ok("number", "sefrequenza = 14", "sefrequenza", eq, 14.0);
    // Both separators are read as the decimal point, so "14,5" and "14.5" each give 14.5.
    ok("decimal comma", "sefrequenza = 14,5", "sefrequenza", eq, 14.5);
    ok("decimal point", "sefrequenza = 14.5", "sefrequenza", eq, 14.5);
    ok("negative", "serst_dato > -3", "serst_dato", int(CriterionOp::Greater), -3.0);
    // Dates are read day first under the Italian locale, so "01/02/2005" is 1 February 2005. In
    // the next row the two-digit year "05" gives 2005.
    ok("date", "sedata = 01/02/2005", "sedata", eq, QDate(2005, 2, 1));
    ok("short date", "sedata >= 1/2/05", "sedata", int(CriterionOp::GreaterEqual), QDate(2005, 2, 1));
    ok("quoted date", "sedata = '01/02/2005'", "sedata", eq, QDate(2005, 2, 1));
    // Yes/no values come out as numbers: True gives -1 and false gives 0, and "-1" is accepted in
    // the same way.
    ok("yes", "seflaghf = True", "seflaghf", eq, -1.0);
    ok("no", "seflaghf = false", "seflaghf", eq, 0.0);
    ok("yes as number", "seflaghf = -1", "seflaghf", eq, -1.0);
    ok("trailing blanks", "  secall = 'x'   ", "secall", eq, QString("x"));

    refused("empty", "");
    refused("no operator", "secall 'x'");
    refused("no value", "secall =");
    refused("no field", "= 'x'");
    refused("double equal", "secall == 'x'");
    refused("bang", "secall ! 'x'");
    refused("unknown field", "nosuch = 'x'");
    refused("blank without brackets", "se città = 'x'");
    refused("quote in name", "sec'all = 'x'");
    refused("double quote in name", "\"secall\" = 'x'");
    refused("quote in brackets", "[sec'all] = 'x'");
    refused("unclosed brackets", "[secall = 'x'");
    refused("empty brackets", "[] = 'x'");
    refused("LIKE glued to name", "secallLIKE 'x'");
    refused("unclosed text", "secall = 'x");
    // Only one comparison is accepted: any text after the value, whether OR, a ';' statement or a
    // comment, makes the whole criterion refused.
    refused("text then more", "secall = 'x' OR 'a'='a'");
    refused("statement after", "secall = 'x'; DROP TABLE Tarvoni");
    refused("comment after", "secall = 'x' --");
    refused("text unquoted", "secall = IQ3AB");
    refused("number for text", "secall = 14");
    refused("double-quoted text", "secall = \"x\"");
    refused("number then more", "sefrequenza = 1 OR 1=1");
    refused("quoted number", "sefrequenza = '14'");
    refused("two separators", "sefrequenza = 1,2,3");
    refused("like on number", "sefrequenza LIKE 14");
    refused("sign alone", "sefrequenza = -");
    refused("exponent", "sefrequenza = 1e3");
    refused("not a date", "sedata = 31/02/2005");
    refused("like on date", "sedata LIKE '2005*'");
    refused("number for date", "sedata = 14");
    refused("yes/no as text", "seflaghf = 'True'");
    refused("unclosed list", "secall LIKE 'IQ[3'");
    refused("empty list", "secall LIKE 'IQ[]'");
    refused("null", "secall = Null");
}

void TestCriterion::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(QString, field);
    QFETCH(int, op);
    QFETCH(QVariant, value);
    // Sets the Italian locale for the length of this function; the destructor puts the previous
    // default back.
    ItalianLocale italian;
    QString error;
    const auto c = parseCriterion(text, testColumns(), &error);
    QCOMPARE(c.has_value(), accepted);
    if (!accepted) {
        QVERIFY(!error.isEmpty());
        return;
    }
    QCOMPARE(c->field, field);
    // The column index must point to the column of that same name in the list given.
    QCOMPARE(testColumns().at(c->column).name, field);
    QCOMPARE(int(c->op), op);
    // The default branch covers the QDate rows.
    switch (value.typeId()) {
    case QMetaType::QString:
        QCOMPARE(int(c->kind), int(Criterion::Kind::Text));
        QCOMPARE(c->text, value.toString());
        break;
    case QMetaType::Double:
        QCOMPARE(int(c->kind), int(Criterion::Kind::Number));
        QCOMPARE(c->number, value.toDouble());
        break;
    default:
        QCOMPARE(int(c->kind), int(Criterion::Kind::Date));
        QCOMPARE(c->date, value.toDate());
    }
}

// Random texts made of the criterion's own characters: the parser answers each one,
// and an accepted criterion names a real column.
void TestCriterion::parseAnyText()
{
    const QList<ColumnInfo> columns = testColumns();
    const QStringList pieces = {
        "secall", "sefrequenza", "sedata", "seflaghf", "[se città]", "[", "]", " ", "=", "<", ">",    "LIKE",
        "'",      "''",          "*",      "?",        "1",          ",", ".", "/", "-", "x", "True", ";"};
    // A fixed seed produces the same 20000 texts on every run; bounded(8) gives lengths 0 to 7
    // pieces, the empty text included.
    QRandomGenerator random(777);
    for (int i = 0; i < 20000; ++i) {
        QString text;
        const int length = random.bounded(8);
        for (int k = 0; k < length; ++k)
            text.append(pieces[random.bounded(int(pieces.size()))]);
        const auto c = parseCriterion(text, columns);
        // Refusal is an acceptable answer; only accepted criteria are checked against the column
        // list.
        if (c) {
            QVERIFY2(c->column >= 0 && c->column < columns.size(), qPrintable(text));
            QCOMPARE(c->field, columns[c->column].name);
        }
    }
}

// Matching ignores case, and E does not match è. Percent and underscore are plain characters.
void TestCriterion::like_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matches");
    QTest::newRow("prefix") << "IQ3*"
                            << "IQ3AB" << true;
    QTest::newRow("prefix, other case") << "IQ3*"
                                        << "iq3ab" << true;
    QTest::newRow("prefix not at start") << "IQ3*"
                                         << "XIQ3" << false;
    QTest::newRow("suffix") << "*AB"
                            << "IQ3AB" << true;
    QTest::newRow("whole text only") << "IQ3"
                                     << "IQ3AB" << false;
    QTest::newRow("one character") << "I?3*"
                                   << "IQ3" << true;
    QTest::newRow("one character, not two") << "I?3"
                                            << "IQQ3" << false;
    QTest::newRow("question needs a character") << "?"
                                                << "" << false;
    QTest::newRow("percent is plain") << "a%b"
                                      << "a%b" << true;
    QTest::newRow("percent is not a wildcard") << "a%b"
                                               << "axxb" << false;
    QTest::newRow("underscore is plain") << "a_b"
                                         << "a_b" << true;
    QTest::newRow("underscore is not a wildcard") << "a_b"
                                                  << "axb" << false;
    QTest::newRow("star on empty") << "*"
                                   << "" << true;
    QTest::newRow("empty on empty") << ""
                                    << "" << true;
    QTest::newRow("empty on text") << ""
                                   << "a" << false;
    QTest::newRow("stars") << "**a"
                           << "ba" << true;
    QTest::newRow("several stars") << "a*b*c"
                                   << "aXbYc" << true;
    QTest::newRow("several stars, no end") << "a*b*c"
                                           << "aXbY" << false;
    // Forty 'a' characters and no 'b' can never satisfy the final b, however the stars are placed.
    QTest::newRow("backtracking") << "*a*a*a*b" << QString(40, u'a') << false;
    QTest::newRow("bracketed star") << "[*]"
                                    << "*" << true;
    QTest::newRow("bracketed star is literal") << "[*]"
                                               << "a" << false;
    QTest::newRow("list") << "a[bc]d"
                          << "acd" << true;
    QTest::newRow("list, other") << "a[bc]d"
                                 << "aed" << false;
    QTest::newRow("negated list") << "[!a]x"
                                  << "bx" << true;
    QTest::newRow("negated list, listed") << "[!a]x"
                                          << "ax" << false;
    QTest::newRow("range, other case") << "[a-c]"
                                       << "B" << true;
    QTest::newRow("accented letter, other case") << "ÈVA*"
                                                 << "èvasione" << true;
    QTest::newRow("accent is not its base letter") << "EVA*"
                                                   << "èvasione" << false;
    QTest::newRow("quote") << "O'H*"
                           << "o'hara" << true;
}

void TestCriterion::like()
{
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(bool, matches);
    // Every pattern in these rows must compile; only the match result differs.
    const auto p = LikePattern::compile(pattern);
    QVERIFY(p.has_value());
    QCOMPARE(p->matches(text), matches);
}

// other is a text that the first column would match if read as a pattern, e.g. "IQ*" would match
// "IQ3AB".
void TestCriterion::likeLiteral_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("other");  // a text that the text as a pattern would match
    QTest::newRow("star") << "IQ*"
                          << "IQ3AB";
    QTest::newRow("question") << "I?3"
                              << "IQ3";
    QTest::newRow("bracket") << "[ab]"
                             << "a";
    QTest::newRow("all") << "*?["
                         << "xyz[";
    // Found by fuzzing: a leading U+FEFF was taken for a byte-order mark and dropped.
    QTest::newRow("leading FEFF") << QString(QChar(0xFEFF)) + QStringLiteral("IQ1ZZ") << "IQ1ZZ";
}

void TestCriterion::likeLiteral()
{
    QFETCH(QString, text);
    QFETCH(QString, other);
    // Once escaped by likeLiteral, the text matches only itself, and the wildcard characters in it
    // lose their meaning.
    const auto literal = LikePattern::compile(store::likeLiteral(text));
    QVERIFY(literal.has_value());
    QVERIFY(literal->matches(text));
    QVERIFY(!literal->matches(other));
    // Adding a '*' after the escaped text gives a prefix match on the literal text.
    const auto prefix = LikePattern::compile(store::likeLiteral(text) + u'*');
    QVERIFY(prefix->matches(text + QStringLiteral("tail")));
}

int runCriterionTests(int argc, char **argv)
{
    TestCriterion t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_criterion.moc"
