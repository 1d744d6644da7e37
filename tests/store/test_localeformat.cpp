/*
 * Tests the store engine's locale-aware text handling: parsing and writing dates, reading the
 * number at the start of a text, writing numbers, and building the ORDER BY or WHERE suffix for
 * the status view. Most checks are data-driven: each _data slot fills a table with one column per
 * input, and the matching slot reads one row at a time with QFETCH and compares the result with
 * the expected value. Two slots instead run seeded random loops, a round trip and a robustness
 * sweep, so every run sees the same inputs. runLocaleFormatTests is how an outside runner starts
 * the whole set.
 */
#include "storetests.h"

#include "store/engine/localeformat.h"
#include "store/tabelle/tarvoni.h"

#include <QRandomGenerator>
#include <QTest>

using namespace store;

// QtTest calls each _data slot before its matching slot and then runs that slot once per row, so
// the column names in a _data slot must match the QFETCH names in its partner.
class TestLocaleFormat : public QObject
{
    Q_OBJECT

private slots:
    void parseUserDate_data();
    void parseUserDate();
    void dateRoundTrip_data();
    void dateRoundTrip();
    void parseUserDateAnyText();
    void formatUserDate_data();
    void formatUserDate();
    void leadingNumber_data();
    void leadingNumber();
    void formatUserNumber_data();
    void formatUserNumber();
    void statusSuffixes();
};

// Rows name locales as text, and "C" is special-cased because the C locale is reached through
// QLocale::c(); any other name goes to the QLocale constructor.
static QLocale localeNamed(const QString &name)
{
    return name == u"C" ? QLocale::c() : QLocale(name);
}

void TestLocaleFormat::parseUserDate_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");  // ISO, or empty for no date

    QTest::newRow("short year") << "it_IT"
                                << "1/2/05"
                                << "2005-02-01";
    QTest::newRow("full") << "it_IT"
                          << "01/02/2005"
                          << "2005-02-01";
    QTest::newRow("dashes") << "it_IT"
                            << "1-2-2005"
                            << "2005-02-01";
    QTest::newRow("points") << "it_IT"
                            << "1.2.05"
                            << "2005-02-01";
    QTest::newRow("blanks") << "it_IT"
                            << "1 2 2005"
                            << "2005-02-01";
    QTest::newRow("outer blanks") << "it_IT"
                                  << "  01/02/2005 "
                                  << "2005-02-01";
    // These four rows pin down the two-digit year window: 00 to 29 land in the 2000s and 30 to 99
    // in the 1900s, so "45" gives 1945, "29" gives 2029 and "30" gives 1930.
    QTest::newRow("year 45") << "it_IT"
                             << "1/2/45"
                             << "1945-02-01";
    QTest::newRow("year 29") << "it_IT"
                             << "1/2/29"
                             << "2029-02-01";
    QTest::newRow("year 30") << "it_IT"
                             << "1/2/30"
                             << "1930-02-01";
    QTest::newRow("year 00") << "it_IT"
                             << "1/2/00"
                             << "2000-02-01";
    QTest::newRow("leap day") << "it_IT"
                              << "29/02/2004"
                              << "2004-02-29";
    QTest::newRow("month name") << "it_IT"
                                << "1 febbraio 2005"
                                << "2005-02-01";
    // Impossible calendar dates must give no date rather than roll over into March; 29 February is
    // refused in 2005 because 2005 is not a leap year.
    QTest::newRow("31 February") << "it_IT"
                                 << "31/02/2005"
                                 << "";
    QTest::newRow("29 February 2005") << "it_IT"
                                      << "29/02/2005"
                                      << "";
    QTest::newRow("month 13") << "it_IT"
                              << "1/13/2005"
                              << "";
    QTest::newRow("day 0") << "it_IT"
                           << "0/1/2005"
                           << "";
    // Time-shaped text with only two parts must not be read as a date, whether its separator is a
    // point or a colon.
    QTest::newRow("time only") << "it_IT"
                               << "12.30"
                               << "";
    QTest::newRow("time with colon") << "it_IT"
                                     << "12:30"
                                     << "";
    QTest::newRow("empty") << "it_IT"
                           << ""
                           << "";
    QTest::newRow("blank") << "it_IT"
                           << "   "
                           << "";
    QTest::newRow("garbage") << "it_IT"
                             << "abc"
                             << "";
    // The year must have two or four digits and the day may not have three, so "5", "005" and
    // "001" all fail.
    QTest::newRow("one-digit year") << "it_IT"
                                    << "1/2/5"
                                    << "";
    QTest::newRow("three-digit year") << "it_IT"
                                      << "1/2/005"
                                      << "";
    QTest::newRow("three-digit day") << "it_IT"
                                     << "001/2/2005"
                                     << "";
    // The text needs exactly three fields joined by one kind of separator used once between each
    // pair; mixed or doubled separators, trailing characters and a fourth field are each refused.
    QTest::newRow("mixed separators") << "it_IT"
                                      << "1/2-2005"
                                      << "";
    QTest::newRow("double separator") << "it_IT"
                                      << "1//2/2005"
                                      << "";
    QTest::newRow("trailing text") << "it_IT"
                                   << "01/02/2005x"
                                   << "";
    QTest::newRow("four parts") << "it_IT"
                                << "1/2/3/2005"
                                << "";
    // Field order follows the locale: Italian reads day, month, year, so an ISO string leaves 2005
    // in the day field and fails.
    QTest::newRow("ISO under Italian") << "it_IT"
                                       << "2005-02-01"
                                       << "";
    // An eleven-digit field must be refused rather than overflow into some date.
    QTest::newRow("long digits") << "it_IT"
                                 << "99999999999/1/1"
                                 << "";
    QTest::newRow("other digits") << "it_IT" << QString::fromUtf8("١/٢/٢٠٠٥") << "";
    QTest::newRow("month name for day") << "it_IT"
                                        << "febbraio 1 2005"
                                        << "";
    // US order reads month first, so "2/1/05" is 1 February, and in the next row 13 lands in the
    // month field and is refused.
    QTest::newRow("US order") << "en_US"
                              << "2/1/05"
                              << "2005-02-01";
    QTest::newRow("US order, day 13 as month") << "en_US"
                                               << "13/1/2005"
                                               << "";
    QTest::newRow("German") << "de_DE"
                            << "1.2.2005"
                            << "2005-02-01";
    // Under the C locale an English abbreviated month name is accepted between the day and the
    // year.
    QTest::newRow("C locale month name") << "C"
                                         << "1 Feb 2005"
                                         << "2005-02-01";
}

void TestLocaleFormat::parseUserDate()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const auto date = store::parseUserDate(text, localeNamed(locale));
    if (expected.isEmpty()) {
        // An empty expected value means no date; if one comes back anyway, its ISO form becomes
        // the failure message.
        QVERIFY2(!date, qPrintable(date ? date->toString(Qt::ISODate) : QString()));
    } else {
        QVERIFY(date.has_value());
        QCOMPARE(date->toString(Qt::ISODate), expected);
    }
}

void TestLocaleFormat::dateRoundTrip_data()
{
    QTest::addColumn<QString>("locale");
    for (const char *name : {"it_IT", "en_US", "de_DE", "fr_FR", "ja_JP", "C"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// Whatever the regional settings, a date written in the user's format reads back as itself.
void TestLocaleFormat::dateRoundTrip()
{
    QFETCH(QString, locale);
    const QLocale l = localeNamed(locale);
    // The fixed seed makes the 500 dates repeatable, and 365 * 200 days from 1900-01-01 reaches
    // into 2099. That spans both sides of the two-digit year window, so each locale's written form
    // must keep enough of the year for parsing to recover the same date.
    QRandomGenerator random(12345);
    for (int i = 0; i < 500; ++i) {
        const QDate date = QDate(1900, 1, 1).addDays(random.bounded(365 * 200));
        const QString text = store::formatUserDate(date, l);
        const auto back = store::parseUserDate(text, l);
        QVERIFY2(back.has_value(), qPrintable(text));
        QCOMPARE(*back, date);
    }
}

// Any text at all gives a valid date or none.
void TestLocaleFormat::parseUserDateAnyText()
{
    const QLocale italian(QLocale::Italian, QLocale::Italy);
    // The alphabet mixes digits, all three date separators, a blank, letters, an accented letter,
    // a tab and one hex-escaped character. bounded(14) gives lengths 0 to 13, and a result is
    // checked only when a date comes back: it must be valid and its year must lie between 1 and
    // 9999.
    const QString alphabet = QStringLiteral("0123456789/-. :aZé\t\x00A0");
    QRandomGenerator random(4242);
    for (int i = 0; i < 20000; ++i) {
        QString text;
        const int length = random.bounded(14);
        for (int k = 0; k < length; ++k)
            text.append(alphabet[random.bounded(int(alphabet.size()))]);
        if (const auto date = store::parseUserDate(text, italian))
            QVERIFY2(date->isValid() && date->year() >= 1 && date->year() <= 9999, qPrintable(text));
    }
}

void TestLocaleFormat::formatUserDate_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("expected");
    // Italian and German pad day and month to two digits, while US English writes neither month
    // nor day with a leading zero; an invalid QDate must give an empty string.
    QTest::newRow("Italian") << "it_IT" << QDate(2005, 2, 1) << "01/02/2005";
    QTest::newRow("Italian, 1945") << "it_IT" << QDate(1945, 12, 31) << "31/12/1945";
    QTest::newRow("US") << "en_US" << QDate(2005, 2, 1) << "2/1/2005";
    QTest::newRow("German") << "de_DE" << QDate(2005, 2, 1) << "01.02.2005";
    QTest::newRow("no date") << "it_IT" << QDate() << "";
}

void TestLocaleFormat::formatUserDate()
{
    QFETCH(QString, locale);
    QFETCH(QDate, date);
    QFETCH(QString, expected);
    QCOMPARE(store::formatUserDate(date, localeNamed(locale)), expected);
}

void TestLocaleFormat::leadingNumber_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    // The rows show that leadingNumber reads from the start and stops at the first character that
    // cannot continue the number. Under Italian both comma and point serve as the decimal mark, an
    // exponent is not read ("1e3" gives 1), and a second separator ends the number ("3,5,6" gives
    // 3.5). Empty text, letters or a bare sign give 0.
    QTest::addColumn<double>("expected");
    QTest::newRow("comma") << "it_IT"
                           << "3,5" << 3.5;
    QTest::newRow("point") << "it_IT"
                           << "3.5" << 3.5;
    QTest::newRow("letters after") << "it_IT"
                                   << "14abc" << 14.0;
    QTest::newRow("empty") << "it_IT"
                           << "" << 0.0;
    QTest::newRow("letters") << "it_IT"
                             << "abc" << 0.0;
    QTest::newRow("negative") << "it_IT"
                              << "-2" << -2.0;
    QTest::newRow("plus") << "it_IT"
                          << "+4" << 4.0;
    QTest::newRow("leading blanks") << "it_IT"
                                    << "  7" << 7.0;
    QTest::newRow("unit after") << "it_IT"
                                << "1,8MHz" << 1.8;
    QTest::newRow("no integer part") << "it_IT"
                                     << ",5" << 0.5;
    QTest::newRow("sign alone") << "it_IT"
                                << "-" << 0.0;
    QTest::newRow("second separator") << "it_IT"
                                      << "3,5,6" << 3.5;
    QTest::newRow("exponent ignored") << "it_IT"
                                      << "1e3" << 1.0;
    QTest::newRow("band 1200") << "it_IT"
                               << "1200" << 1200.0;
    // Under the C locale only the point is a decimal mark, so the comma ends "3,5" at 3.
    QTest::newRow("C: comma ends") << "C"
                                   << "3,5" << 3.0;
    QTest::newRow("C: point") << "C"
                              << "3.5" << 3.5;
    // A run of 400 nines must give 0 rather than a huge value.
    QTest::newRow("huge") << "it_IT" << QString(400, u'9') << 0.0;
}

void TestLocaleFormat::leadingNumber()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(double, expected);
    QCOMPARE(store::leadingNumber(text, localeNamed(locale)), expected);
}

void TestLocaleFormat::formatUserNumber_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    // The locale's decimal mark is used with no group separators and no exponent, so 1e20 is
    // written out in full. Negative zero is written as "0".
    QTest::newRow("1.8") << "it_IT" << 1.8 << "1,8";
    QTest::newRow("14") << "it_IT" << 14.0 << "14";
    QTest::newRow("no groups") << "it_IT" << 1234.5 << "1234,5";
    QTest::newRow("no exponent") << "it_IT" << 1e20 << "100000000000000000000";
    QTest::newRow("small") << "it_IT" << 0.0001 << "0,0001";
    QTest::newRow("negative zero") << "it_IT" << -0.0 << "0";
    QTest::newRow("negative") << "it_IT" << -2.5 << "-2,5";
    QTest::newRow("C") << "C" << 1.8 << "1.8";
}

void TestLocaleFormat::formatUserNumber()
{
    QFETCH(QString, locale);
    QFETCH(double, value);
    QFETCH(QString, expected);
    // Each expected string is also fed back to leadingNumber, so whatever formatUserNumber writes
    // must read back as the same value.
    QCOMPARE(store::formatUserNumber(value, localeNamed(locale)), expected);
    // and the form reads it back
    QCOMPARE(store::leadingNumber(expected, localeNamed(locale)), value);
}

// The status browser's texts keep their odd blanks: by call with a filter two blanks
// first, by code with a filter none before ORDER.
void TestLocaleFormat::statusSuffixes()
{
    // T is the one view with no WHERE clause. M filters on status N, and every other letter
    // filters on itself. The code is built by prefixing C for ordering by call or S for ordering
    // by code.
    const QString letters[] = {QStringLiteral("T"), QStringLiteral("L"), QStringLiteral("C"),
                               QStringLiteral("A"), QStringLiteral("M")};
    for (const QString &view : letters) {
        const QString status = view == u"M" ? QStringLiteral("N") : view;
        const QString byCall = suffissoSituazione(u'C' + view);
        const QString byCode = suffissoSituazione(u'S' + view);
        if (view == u"T") {
            QCOMPARE(byCall, QStringLiteral(" ORDER BY secall ASC"));
            QCOMPARE(byCode, QStringLiteral(" ORDER BY secodice ASC"));
        } else {
            QCOMPARE(byCall, QStringLiteral("  WHERE sestatus = '%1' ORDER BY secall ASC").arg(status));
            QCOMPARE(byCode, QStringLiteral(" WHERE sestatus = '%1'ORDER BY secodice ASC").arg(status));
        }
    }
    // An unknown view letter and a lower-case code both give an empty suffix.
    QCOMPARE(suffissoSituazione(QStringLiteral("XX")), QString());
    QCOMPARE(suffissoSituazione(QStringLiteral("ct")), QString());
}

int runLocaleFormatTests(int argc, char **argv)
{
    // qExec runs every private slot with the given command-line arguments and returns the number
    // of failed tests, which is passed back to the caller.
    TestLocaleFormat t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_localeformat.moc"
