// What is shown of text from outside: the invisible characters that reorder or hide it are
// left out, everything a reader sees stays.

#include "app/testovisibile.h"

#include <QTest>

// Each row pairs a text with what testoVisibile should leave of it.
class TestTestoVisibile : public QObject
{
    Q_OBJECT

private slots:
    void testi_data();
    void testi();
};

void TestTestoVisibile::testi_data()
{
    QTest::addColumn<QString>("testo");
    QTest::addColumn<QString>("visibile");
    // Builds a QString from code points, so characters beyond U+FFFF, such as U+E0001 or an emoji,
    // become surrogate pairs.
    const auto da = [](std::initializer_list<char32_t> punti) {
        return QString::fromUcs4(std::data(punti), qsizetype(punti.size()));
    };
    QTest::newRow("vuoto") << QString() << QString();
    QTest::newRow("inversione da destra U+202E")
        << da({'I', 'Q', '1', 0x202E, 'X', 'T', 'O'}) << QStringLiteral("IQ1XTO");
    QTest::newRow("incassamenti U+202A-202D e chiusura U+202C")
        << da({0x202A, 'a', 0x202B, 'b', 0x202D, 'c', 0x202C}) << QStringLiteral("abc");
    QTest::newRow("isolamenti U+2066-2069")
        << da({'a', 0x2066, 'b', 0x2067, 'c', 0x2068, 'd', 0x2069, 'e'}) << QStringLiteral("abcde");
    QTest::newRow("segni di direzione U+200E U+200F")
        << da({'x', 0x200E, 'y', 0x200F, 'z'}) << QStringLiteral("xyz");
    QTest::newRow("BOM U+FEFF") << da({0xFEFF, 'T', 'o', 'r', 'i', 'n', 'o'}) << QStringLiteral("Torino");
    QTest::newRow("spazio di larghezza zero U+200B") << da({'I', 0x200B, 'Q'}) << QStringLiteral("IQ");
    // Format characters outside the basic plane go as whole surrogate pairs.
    QTest::newRow("formato fuori dal piano di base U+E0001")
        << da({'A', 0xE0001, 'B', 0xE0041, 'C'}) << QStringLiteral("ABC");
    // C0 and C1 controls and DEL go, while the letters between them stay.
    QTest::newRow("controlli C0 e C1")
        << da({'a', 0x01, 'b', 0x1B, 'c', 0x7F, 'd', 0x85, 'e', 0x9B, 'f'}) << QStringLiteral("abcdef");
    // Tab, LF and CR are controls too, but they stay.
    QTest::newRow("tabulazione e a capo restano")
        << QStringLiteral("a\tb\nc\r\nd") << QStringLiteral("a\tb\nc\r\nd");
    QTest::newRow("accenti ed emoji restano")
        << QStringLiteral("Mondovì, Forlì — Città 😀 ♥") << QStringLiteral("Mondovì, Forlì — Città 😀 ♥");
    QTest::newRow("arabo ed ebraico restano") << QStringLiteral("مرحبا שלום") << QStringLiteral("مرحبا שלום");
    // Removing the controls around the emoji must leave both halves of its surrogate pair.
    QTest::newRow("emoji dopo un controllo")
        << da({0x202E, 0x1F600, 0x202C, 'x'}) << (QStringLiteral("😀") + u'x');
}

void TestTestoVisibile::testi()
{
    QFETCH(QString, testo);
    QFETCH(QString, visibile);
    QCOMPARE(testoVisibile(testo), visibile);
    // haControlli is true exactly when testoVisibile would change the text, and a second pass of
    // testoVisibile changes nothing more.
    QCOMPARE(haControlli(testo), testo != visibile);
    // What is left has nothing more to leave out.
    QVERIFY(!haControlli(testoVisibile(testo)));
}

QTEST_GUILESS_MAIN(TestTestoVisibile)
#include "test_testovisibile.moc"
