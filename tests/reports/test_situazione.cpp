// The status browser situazione, opened from the main window and driven by its options
// and buttons.

#include "support/ambiente.h"

#include "maintenance/accredita.h"
#include "reports/situazione.h"
#include "store/engine/engine.h"
#include "store/tabelle/tarvoni.h"

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

namespace {

// Calls, codes and statuses out of order, a Null status and a letter that is no status.
QList<Riga> sezioni()
{
    // The rows are neither in call order nor in code order, so every sorted view in vista_data
    // checks the window's own ORDER BY. IK4ZZZ has a null status and IK6XXX the letter X, so both
    // appear only in the unfiltered view and never under a status filter.
    return {riga("0305", "IW3CCC", "C", "Verona"),  riga("0101", "IK1AAA", "A", "Torino"),
            riga("0702", "IZ7LLL", "L", "Bari"),    riga("0202", "IK2NNN", "N", "Milano"),
            riga("0501", "IK5CCC", "C", "Firenze"), riga("0102", "IK1LLL", "L", "Asti"),
            riga("0901", "IT9AAA", "A", "Palermo"), riga("0401", "IK4ZZZ", QVariant(), "Bologna"),
            riga("0601", "IK6XXX", "X", "Ancona"),  riga("0203", "IK2MMM", "N", "Como")};
}

// Finds a push button by object name among all of the window's descendants; the result is null
// when no child has that name.
QPushButton *bottone(QWidget *w, const char *nome)
{
    return w->findChild<QPushButton *>(nome);
}
// The grid is looked up by its object name; vista also checks that its model is named dtctarvoni.
QTableView *griglia(QWidget *w)
{
    return w->findChild<QTableView *>("dbgtarvoni");
}

// A click on the option's circle, where a click always takes.
void scegli(QWidget *w, const QString &opzione)
{
    auto *o = w->findChild<QRadioButton *>(opzione);
    // A failed QVERIFY here returns only from scegli. The calling test keeps running, but the
    // failure is already recorded.
    QVERIFY(o && o->isVisible());
    // The click lands 8 pixels from the left edge, halfway down the button. For a button 20 pixels
    // high that is the point (8, 10), on the option's mark rather than on empty space to the right
    // of its text.
    QTest::mouseClick(o, Qt::LeftButton, {}, QPoint(8, o->height() / 2));
}

}  // namespace

class TestSituazione : public QObject
{
    Q_OBJECT

private slots:
    // init runs before every test function and every data row, so each starts with the Italian
    // locale that the window texts and counts are formatted in.
    void init() { QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy)); }
    void caricamento();
    void vista_data();
    void vista();
    void vistaVuota_data();
    void vistaVuota();
    void visualizzaDiNuovo();
    void laGrigliaTieneIlSuoCursore();
    void grigliaDiSolaLettura();
    void cursoreNonApribile();
    void testoRovesciato();
    void esci();
};

void TestSituazione::caricamento()
{
    Ambiente amb(sezioni());
    QVERIFY(amb.avvia());
    // Two passes. The second opening must show the same defaults even though the first pass
    // changed both options and then closed the window.
    for (int volta = 0; volta < 2; ++volta) {
        auto *w = amb.apri<situazione>(&Menu::G_situazione_Click, "G_situazione");
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->windowTitle(), QStringLiteral("Situazione Conferme / Accrediti"));
        // The window is expected at exactly 759 by 480 every time it opens.
        QCOMPARE(w->size(), QSize(759, 480));
        QVERIFY(w->findChild<QGroupBox *>("frvisualizza")->isVisible());
        QVERIFY(w->findChild<QGroupBox *>("frmordine")->isVisible());
        // Until "cmdvedi" is pressed, the two option frames are shown and the grid is hidden.
        QVERIFY(!griglia(w)->isVisible());
        QVERIFY(w->findChild<QRadioButton *>("opttutto")->isChecked());
        QVERIFY(w->findChild<QRadioButton *>("optcall")->isChecked());
        // Another choice, then closed and opened again: back to "Tutte" and "Call".
        scegli(w, "optmancanti");
        scegli(w, "optcodice");
        QTest::mouseClick(bottone(w, "cmdvedi"), Qt::LeftButton);
        // The key has one letter for the order (C for call, S for code) and one for the view (T,
        // L, C, A, M). Here optcodice gives S and optmancanti gives M, so the key is "SM". The
        // tags in vista_data follow the same scheme.
        QCOMPARE(w->chiave(), QStringLiteral("SM"));
        QTest::mouseClick(bottone(w, "cmdesci"), Qt::LeftButton);
        // The window leaves the menu's list only after pending events are processed, so the check
        // is retried until it holds or times out.
        QTRY_VERIFY(!amb.a.menu->finestra("G_situazione"));
    }
    // No message box was shown at any point in either pass.
    QVERIFY(amb.m.mostrati.isEmpty());
}

void TestSituazione::vista_data()
{
    QTest::addColumn<QString>("vista");   // option of the view frame
    QTest::addColumn<QString>("ordine");  // option of the order frame
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("righe");  // Call|Nome|Cod. tarv.|Status

    // Call order puts IK2MMM (code 0203) before IK2NNN (code 0202), the reverse of code order.
    // IK4ZZZ keeps an empty Status cell.
    const QStringList tutteCall{"IK1AAA|Torino|0101|A", "IK1LLL|Asti|0102|L",    "IK2MMM|Como|0203|N",
                                "IK2NNN|Milano|0202|N", "IK4ZZZ|Bologna|0401|",  "IK5CCC|Firenze|0501|C",
                                "IK6XXX|Ancona|0601|X", "IT9AAA|Palermo|0901|A", "IW3CCC|Verona|0305|C",
                                "IZ7LLL|Bari|0702|L"};
    const QStringList tutteCodice{"IK1AAA|Torino|0101|A",  "IK1LLL|Asti|0102|L",   "IK2NNN|Milano|0202|N",
                                  "IK2MMM|Como|0203|N",    "IW3CCC|Verona|0305|C", "IK4ZZZ|Bologna|0401|",
                                  "IK5CCC|Firenze|0501|C", "IK6XXX|Ancona|0601|X", "IZ7LLL|Bari|0702|L",
                                  "IT9AAA|Palermo|0901|A"};
    // Each tag is the key that the window must report for that pair of options, so vista can
    // compare chiave() with the tag.
    QTest::newRow("CT") << "opttutto"
                        << "optcall"
                        << "select * from Tarvoni ORDER BY secall ASC" << tutteCall;
    // The comparison is exact. The call-order texts have two spaces before WHERE, and the filtered
    // code-order texts have no space before ORDER, so both must match the window's strings
    // character for character.
    QTest::newRow("CL") << "optlavorate"
                        << "optcall"
                        << "select * from Tarvoni  WHERE sestatus = 'L' ORDER BY secall ASC"
                        << QStringList{"IK1LLL|Asti|0102|L", "IZ7LLL|Bari|0702|L"};
    QTest::newRow("CC") << "optconferme"
                        << "optcall"
                        << "select * from Tarvoni  WHERE sestatus = 'C' ORDER BY secall ASC"
                        << QStringList{"IK5CCC|Firenze|0501|C", "IW3CCC|Verona|0305|C"};
    QTest::newRow("CA") << "optaccrediti"
                        << "optcall"
                        << "select * from Tarvoni  WHERE sestatus = 'A' ORDER BY secall ASC"
                        << QStringList{"IK1AAA|Torino|0101|A", "IT9AAA|Palermo|0901|A"};
    // "Mancanti" selects status 'N' only. The null-status row and the X row are not part of it.
    QTest::newRow("CM") << "optmancanti"
                        << "optcall"
                        << "select * from Tarvoni  WHERE sestatus = 'N' ORDER BY secall ASC"
                        << QStringList{"IK2MMM|Como|0203|N", "IK2NNN|Milano|0202|N"};
    QTest::newRow("ST") << "opttutto"
                        << "optcodice"
                        << "select * from Tarvoni ORDER BY secodice ASC" << tutteCodice;
    QTest::newRow("SL") << "optlavorate"
                        << "optcodice"
                        << "select * from Tarvoni WHERE sestatus = 'L'ORDER BY secodice ASC"
                        << QStringList{"IK1LLL|Asti|0102|L", "IZ7LLL|Bari|0702|L"};
    QTest::newRow("SC") << "optconferme"
                        << "optcodice"
                        << "select * from Tarvoni WHERE sestatus = 'C'ORDER BY secodice ASC"
                        << QStringList{"IW3CCC|Verona|0305|C", "IK5CCC|Firenze|0501|C"};
    QTest::newRow("SA") << "optaccrediti"
                        << "optcodice"
                        << "select * from Tarvoni WHERE sestatus = 'A'ORDER BY secodice ASC"
                        << QStringList{"IK1AAA|Torino|0101|A", "IT9AAA|Palermo|0901|A"};
    QTest::newRow("SM") << "optmancanti"
                        << "optcodice"
                        << "select * from Tarvoni WHERE sestatus = 'N'ORDER BY secodice ASC"
                        << QStringList{"IK2NNN|Milano|0202|N", "IK2MMM|Como|0203|N"};
}

void TestSituazione::vista()
{
    QFETCH(QString, vista);
    QFETCH(QString, ordine);
    QFETCH(QString, sql);
    QFETCH(QStringList, righe);
    Ambiente amb(sezioni());
    QVERIFY(amb.avvia());
    auto *w = amb.apri<situazione>(&Menu::G_situazione_Click, "G_situazione");
    scegli(w, vista);
    scegli(w, ordine);
    QTest::mouseClick(bottone(w, "cmdvedi"), Qt::LeftButton);

    // The tag doubles as the expected key: for example, row "SA" comes from optcodice plus
    // optaccrediti.
    QCOMPARE(w->chiave(), QString::fromLatin1(QTest::currentDataTag()));
    // Both the text the session records and the text of the shared cursor it holds must equal the
    // expected query.
    QCOMPARE(amb.a.sessione.sqlcorrente, sql);
    QVERIFY(amb.a.sessione.rscorrente);
    QCOMPARE(amb.a.sessione.rscorrente->sql(), sql);
    // After viewing, both option frames are hidden and the grid is shown in their place.
    QVERIFY(!w->findChild<QGroupBox *>("frvisualizza")->isVisible());
    QVERIFY(!w->findChild<QGroupBox *>("frmordine")->isVisible());
    QVERIFY(griglia(w)->isVisible());
    const QAbstractItemModel *m = griglia(w)->model();
    QCOMPARE(m->objectName(), QStringLiteral("dtctarvoni"));
    QStringList intestazioni;
    for (int c = 0; c < m->columnCount(); ++c)
        intestazioni << m->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(intestazioni, (QStringList{"Call", "Nome", "Cod. tarv.", "Status"}));
    // Rows are compared in the Call|Nome|Cod. tarv.|Status form described by the data column.
    QCOMPARE(righeDi(m), righe);
    QVERIFY(amb.m.mostrati.isEmpty());
}

void TestSituazione::vistaVuota_data()
{
    QTest::addColumn<QList<Riga>>("righe");
    QTest::addColumn<QString>("vista");

    QTest::newRow("tabella vuota") << QList<Riga>{} << "opttutto";
    // A single row whose status is C, viewed through the A filter, gives an empty result from a
    // table that is not empty.
    QTest::newRow("nessuna accreditata") << QList<Riga>{riga("01", "IK1AAA", "C")} << "optaccrediti";
}

void TestSituazione::vistaVuota()
{
    QFETCH(QList<Riga>, righe);
    QFETCH(QString, vista);
    Ambiente amb(righe);
    QVERIFY(amb.avvia());
    auto *w = amb.apri<situazione>(&Menu::G_situazione_Click, "G_situazione");
    scegli(w, vista);
    QTest::mouseClick(bottone(w, "cmdvedi"), Qt::LeftButton);
    QVERIFY(griglia(w)->isVisible());
    // An empty result still gives a grid with four columns and a visible header.
    QCOMPARE(griglia(w)->model()->rowCount(), 0);
    QCOMPARE(griglia(w)->model()->columnCount(), 4);
    QVERIFY(griglia(w)->horizontalHeader()->isVisible());
    QVERIFY(amb.m.mostrati.isEmpty());
}

void TestSituazione::visualizzaDiNuovo()
{
    Ambiente amb(sezioni());
    QVERIFY(amb.avvia());
    auto *w = amb.apri<situazione>(&Menu::G_situazione_Click, "G_situazione");
    scegli(w, "optconferme");
    QTest::mouseClick(bottone(w, "cmdvedi"), Qt::LeftButton);
    QCOMPARE(righeDi(griglia(w)->model()), (QStringList{"IK5CCC|Firenze|0501|C", "IW3CCC|Verona|0305|C"}));

    // Meanwhile a record is confirmed and another credited.
    auto rs = amb.a.sessione.dbprincipale->OpenRecordset(store::query(store::ORDINE_CODICE));
    for (; !rs->eof(); rs->MoveNext()) {
        const QString codice = rs->value("secodice").toString();
        // 0202 (IK2NNN) goes from N to C, and 0305 (IW3CCC) goes from C to A.
        if (codice == "0202" || codice == "0305") {
            rs->Edit();
            rs->Collect("sestatus", codice == "0202" ? "C" : "A");
            rs->Update();
        }
    }
    // "cmdvedi" stays enabled while the grid is shown, so the user can run the view again.
    QVERIFY(bottone(w, "cmdvedi")->isEnabled());
    QTest::mouseClick(bottone(w, "cmdvedi"), Qt::LeftButton);
    // Running the query again: IK2NNN is now C and joins the result, IW3CCC is now A and drops
    // out, and call order puts IK2NNN before IK5CCC.
    QCOMPARE(righeDi(griglia(w)->model()), (QStringList{"IK2NNN|Milano|0202|C", "IK5CCC|Firenze|0501|C"}));
    // The query is the same as before, because optconferme and the default call order are still
    // selected.
    QCOMPARE(amb.a.sessione.sqlcorrente,
             QStringLiteral("select * from Tarvoni  WHERE sestatus = 'C' ORDER BY secall ASC"));
    QVERIFY(griglia(w)->isVisible());
}

void TestSituazione::laGrigliaTieneIlSuoCursore()
{
    Ambiente amb(sezioni());
    QVERIFY(amb.avvia());
    auto *w = amb.apri<situazione>(&Menu::G_situazione_Click, "G_situazione");
    scegli(w, "optaccrediti");
    QTest::mouseClick(bottone(w, "cmdvedi"), Qt::LeftButton);
    // Another window replaces the shared cursor; the grid still shows its own rows.
    amb.apri<Accredita>(&Menu::U_accredita_Click, "U_accredita");
    QCOMPARE(amb.a.sessione.sqlcorrente,
             QStringLiteral("select * from Tarvoni WHERE sestatus = 'C' ORDER BY secall ASC"));
    // The grid still lists the two A rows, so its model does not read the session cursor that was
    // just replaced.
    QCOMPARE(righeDi(griglia(w)->model()), (QStringList{"IK1AAA|Torino|0101|A", "IT9AAA|Palermo|0901|A"}));
}

void TestSituazione::grigliaDiSolaLettura()
{
    Ambiente amb(sezioni());
    QVERIFY(amb.avvia());
    auto *w = amb.apri<situazione>(&Menu::G_situazione_Click, "G_situazione");
    QTest::mouseClick(bottone(w, "cmdvedi"), Qt::LeftButton);
    QTableView *g = griglia(w);
    QAbstractItemModel *m = g->model();
    // A snapshot of every record's status, taken before the attempted edits and compared after
    // them.
    const QStringList prima = amb.stati();
    // Row 0, column 3 is the Status of the first row in call order: IK1AAA, status "A".
    const QModelIndex cella = m->index(0, 3);
    QVERIFY(!(m->flags(cella) & Qt::ItemIsEditable));
    QVERIFY(!m->setData(cella, "Z"));
    QVERIFY(!m->insertRows(0, 1));
    QVERIFY(!m->removeRows(0, 1));
    // The user types over a cell and presses Delete.
    g->setCurrentIndex(cella);
    g->setFocus();
    QTest::keyClick(g, Qt::Key_F2);
    QTest::keyClicks(g, "Z");
    QTest::keyClick(g, Qt::Key_Return);
    QTest::keyClick(g, Qt::Key_Delete);
    QCOMPARE(amb.stati(), prima);
    QCOMPARE(m->rowCount(), 10);
    QCOMPARE(cella.data().toString(), QStringLiteral("A"));
}

void TestSituazione::cursoreNonApribile()
{
    Ambiente amb(sezioni());
    QVERIFY(amb.avvia());
    auto *w = amb.apri<situazione>(&Menu::G_situazione_Click, "G_situazione");
    // The path is kept so the database can be reopened later in the test.
    const QString file = amb.a.sessione.dbprincipale->path();
    // With the main database closed, the view's query cannot be opened.
    amb.a.sessione.dbprincipale->Close();
    scegli(w, "optlavorate");
    QTest::mouseClick(bottone(w, "cmdvedi"), Qt::LeftButton);

    QCOMPARE(amb.m.mostrati.size(), 1);
    // Only the prefix is fixed. Everything after "errore 3420: " is not compared, and the full
    // text is printed if the check fails.
    QVERIFY2(
        amb.m.mostrati[0].testo.startsWith(QStringLiteral("Impossibile leggere l'elenco dei collegamenti "
                                                          "(errore 3420: ")),
        qPrintable(amb.m.mostrati[0].testo));
    QCOMPARE(amb.m.mostrati[0].stile, 48);
    QCOMPARE(amb.m.mostrati[0].titolo, QStringLiteral("Situazione Conferme / Accrediti"));
    // Still usable: back to the choice, with the options as they were.
    QVERIFY(w->isVisible());
    QVERIFY(w->findChild<QGroupBox *>("frvisualizza")->isVisible());
    QVERIFY(!griglia(w)->isVisible());
    QVERIFY(w->findChild<QRadioButton *>("optlavorate")->isChecked());

    // The database is reopened through the workspace and put back into the session, so the next
    // press should succeed.
    amb.a.sessione.dbprincipale = amb.a.sessione.wsprincipale->OpenDatabase(file);
    QTest::mouseClick(bottone(w, "cmdvedi"), Qt::LeftButton);
    // The count is still one, so the successful view adds no new message.
    QCOMPARE(amb.m.mostrati.size(), 1);
    QCOMPARE(righeDi(griglia(w)->model()), (QStringList{"IK1LLL|Asti|0102|L", "IZ7LLL|Bari|0702|L"}));
}

// A right-to-left override in a call or a name: the grid shows the letters as they stand,
// the record keeps what it holds.
void TestSituazione::testoRovesciato()
{
    // U+202E is the right-to-left override character.
    const QChar rlo(0x202E);
    Ambiente amb({riga(QStringLiteral("01") + rlo + QStringLiteral("01"), QStringLiteral("IQ1") + rlo + "XTO",
                       "L", QStringLiteral("Sezione di ") + rlo + QStringLiteral("Torino"))});
    QVERIFY(amb.avvia());
    auto *w = amb.apri<situazione>(&Menu::G_situazione_Click, "G_situazione");
    QTest::mouseClick(bottone(w, "cmdvedi"), Qt::LeftButton);
    const QAbstractItemModel *m = griglia(w)->model();
    // The displayed row drops the override from the call and the name, and the code cell shows
    // 0101 with no override at all.
    QCOMPARE(righeDi(m), QStringList{QStringLiteral("IQ1XTO|Sezione di Torino|0101|L")});
    // The edit role returns the call exactly as it is stored, override included.
    QCOMPARE(m->index(0, 0).data(Qt::EditRole).toString(), QStringLiteral("IQ1") + rlo + "XTO");
    // The record read through the shared cursor still holds the name with the override.
    QCOMPARE(amb.a.sessione.rscorrente->Fields(QStringLiteral("senome")).Value.toString(),
             QStringLiteral("Sezione di ") + rlo + QStringLiteral("Torino"));
}

void TestSituazione::esci()
{
    Ambiente amb(sezioni());
    QVERIFY(amb.avvia());
    // The menu is hidden first, so the later isVisible check proves that closing the window shows
    // the menu again.
    amb.a.menu->hide();
    auto *w = amb.apri<situazione>(&Menu::G_situazione_Click, "G_situazione");
    QTest::mouseClick(bottone(w, "cmdvedi"), Qt::LeftButton);
    const QString sql = amb.a.sessione.sqlcorrente;
    QTest::mouseClick(bottone(w, "cmdesci"), Qt::LeftButton);
    QTRY_VERIFY(!amb.a.menu->finestra("G_situazione"));
    QVERIFY(amb.a.menu->isVisible());
    // The cursor stays shared after the window has gone.
    QCOMPARE(amb.a.sessione.sqlcorrente, sql);
    QVERIFY(amb.a.sessione.rscorrente && amb.a.sessione.rscorrente->isOpen());
    // The default view is "Tutte", so the cursor that outlives the window still holds all 10
    // records.
    QCOMPARE(amb.a.sessione.rscorrente->rowCount(), 10);
}

int main(int argc, char **argv)
{
    // QApplication must exist before the test object, because the tests create widgets.
    QApplication app(argc, argv);
    TestSituazione t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_situazione.moc"
