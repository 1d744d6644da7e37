// The window Attivita from the program's entry, driven as the user drives it: the filter by
// status, the search, the sort by a column, the hours strip, the double click to the record
// form, the detail of a section, the CSV export and F1. It runs on a laptop screen and
// again on a screen of 144 dpi (tests/segnalazioni/CMakeLists.txt).
#include "app/testovisibile.h"
#include "registro/csv.h"
#include "segnalazioni/attivita.h"
#include "segnalazioni/dettaglioattivita.h"
#include "segnalazioni/importaascolti.h"
#include "shell/aiuto.h"
#include "store/engine/localeformat.h"
#include "store/tabelle/ascolti.h"
#include "support/ambiente.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimeZone>
#include <QTimer>

namespace {

// Torino worked, Cuneo and Roma not worked, Genova confirmed; Roma never heard.
QList<Riga> elenco()
{
    // Each row gives code, call, status letter and section name, the order the grid shows them in
    // its first four columns. Roma's name begins with '=', which esportaCsv uses to check how such
    // a name is written to the CSV.
    return {riga("0101", "IQ1XTO", "L", "Sezione di Torino"), riga("0102", "IQ1XCN", "N", "Sezione di Cuneo"),
            riga("0106", "IQ0XRM", "N", "=SOMMA(A1)"), riga("0201", "IQ1XGE", "C", "Sezione di Genova")};
}

// The fixed moment the window counts from.
const QDateTime ADESSO(QDate(2025, 3, 10), QTime(12, 0), QTimeZone::utc());

// Builds one heard record placed relative to ADESSO. For example, giorniFa 3 and ora 21 give 7
// March 2025 at 21:15 UTC. The frequency is 7025 kHz for 40m and 14074 kHz for any other band.
// spotterOSnr holds a spotter call for cluster records and an SNR text for any other source.
store::Ascolto ascolto(const QString &codice, const QString &call, const QString &banda, const QString &modo,
                       int giorniFa, int ora, const QString &fonte = store::FONTE_CLUSTER)
{
    store::Ascolto a;
    a.codice = codice;
    a.call = call;
    a.quando = QDateTime(ADESSO.date().addDays(-giorniFa), QTime(ora, 15), QTimeZone::utc());
    a.banda = banda;
    a.modo = modo;
    a.kHz = banda == u"40m" ? 7025 : 14074;
    a.fonte = fonte;
    a.spotterOSnr = fonte == store::FONTE_CLUSTER ? QStringLiteral("IK1ABC") : QStringLiteral("-10 dB");
    return a;
}

// The bench each test builds for itself. apri must succeed before any other helper runs, since
// they all reach the window through w.
struct Banco
{
    // The environment starts with the four sections of elenco.
    Ambiente amb{elenco()};
    Attivita *w = nullptr;

    bool apri()
    {
        // Copied before avvia, so the help file is in place when the environment starts.
        amb.pd.copiaDaData(QStringLiteral("Tarvoni.hlp"));
        if (!amb.avvia())
            return false;
        // Cuneo: 40m CW in the evening for months, 20m FT8 at noon this week.
        QList<store::Ascolto> righe;
        // Cuneo's counts come from these days. Days 1, 2 and 3 fall within seven days, and days 1,
        // 2, 3 and 20 within thirty. All six records are heard in total, which gives the 3|4|6
        // that righeEOre expects.
        for (int g : {3, 20, 60, 200})
            righe << ascolto("0102", "IQ1XCN", "40m", "CW", g, 21);
        for (int g : {1, 2})
            righe << ascolto("0102", "IQ1XCN/P", "20m", "FT8", g, 12, store::FONTE_WSJTX);
        // Torino: once, long ago; Genova: often, but confirmed.
        righe << ascolto("0101", "II1XTO", "40m", "SSB", 300, 7);
        for (int g = 1; g <= 9; ++g)
            righe << ascolto("0201", "IQ1XGE", "20m", "FT8", g, 9);
        // A non-empty result from scriviAscolti means the records were not written, and the bench
        // reports failure.
        if (!store::scriviAscolti(*amb.a.sessione.dbprincipale, righe).isEmpty())
            return false;
        // The window is opened through its menu action, as the user opens it, and then fetched
        // from the menu under the same name.
        amb.a.menu->findChild<QAction *>("G_attivita")->trigger();
        w = qobject_cast<Attivita *>(amb.a.menu->finestra("G_attivita"));
        if (!w)
            return false;
        // The window first loaded with its own clock. After the clock is fixed to ADESSO, aggiorna
        // reloads, so every count is taken relative to the fixed moment.
        w->adesso = [] { return ADESSO; };
        w->aggiorna();
        return QTest::qWaitForWindowExposed(w);
    }
    QTableView *griglia() const { return w->findChild<QTableView *>("dbgattivita"); }
    // Reads the display text of column c, row by row, in the order the grid's model gives. The
    // sort tests rely on that order.
    QStringList colonna(int c) const
    {
        QStringList v;
        for (int r = 0; r < griglia()->model()->rowCount(); ++r)
            v << griglia()->model()->index(r, c).data().toString();
        return v;
    }
    // The 24 per-hour counts of a row, indexed by UTC hour, which the model hands out under
    // RUOLO_ORE.
    QList<int> ore(int riga) const
    {
        return griglia()
            ->model()
            ->index(riga, Attivita::ColOre)
            .data(Attivita::RUOLO_ORE)
            .value<QList<int>>();
    }
    void clic(const char *nome) const
    {
        QTest::mouseClick(w->findChild<QAbstractButton *>(nome), Qt::LeftButton);
    }
    // Clicks the middle of the header section, in the header viewport's coordinates, so the header
    // changes the sort as a user's click would.
    void clicIntestazione(int colonna) const
    {
        QHeaderView *h = griglia()->horizontalHeader();
        QTest::mouseClick(
            h->viewport(), Qt::LeftButton, {},
            QPoint(h->sectionViewportPosition(colonna) + h->sectionSize(colonna) / 2, h->height() / 2));
    }
    // A single click on the call cell, which selects that row.
    void scegliRiga(int riga) const
    {
        const QPoint p = griglia()->visualRect(griglia()->model()->index(riga, Attivita::ColCall)).center();
        QTest::mouseClick(griglia()->viewport(), Qt::LeftButton, {}, p);
    }
};

}  // namespace

// Every slot builds its own Banco, so each test starts from the same records and a newly opened
// window.
class TestAttivita : public QObject
{
    Q_OBJECT

private slots:
    void filtriERicerca_data();
    void filtriERicerca();
    void righeEOre();
    void ordinePerColonna();
    void doppioClicApreLaScheda();
    void dettaglio();
    void esportaCsv();
    void stessoSchermo();
    void aiutoConF1();
    void importaDalMenu();
    void importaAnnullata();
};

// opzione is the object name of the status button to click; an empty value keeps the status the
// window opens with. codici lists the expected codes in sorted order.
void TestAttivita::filtriERicerca_data()
{
    QTest::addColumn<QString>("opzione");
    QTest::addColumn<QString>("cerca");
    QTest::addColumn<QStringList>("codici");

    // Opening shows only status N, which here means Cuneo and Roma.
    QTest::newRow("N all'apertura") << ""
                                    << "" << QStringList{"0102", "0106"};
    // optdaconfermare adds the L rows, which brings in Torino.
    QTest::newRow("N e L") << "optdaconfermare"
                           << "" << QStringList{"0101", "0102", "0106"};
    QTest::newRow("tutte") << "opttutte"
                           << "" << QStringList{"0101", "0102", "0106", "0201"};
    // The lowercase "xge" still finds IQ1XGE.
    QTest::newRow("per call") << "opttutte"
                              << "xge" << QStringList{"0201"};
    QTest::newRow("per codice") << "opttutte"
                                << "0106" << QStringList{"0106"};
    // II1XTO is not Torino's call in elenco but a call heard for it, so the search also reaches
    // calls heard.
    QTest::newRow("per nominativo speciale sentito") << "opttutte"
                                                     << "II1XTO" << QStringList{"0101"};
    // Genova has status C, which the opening filter hides, so the search finds nothing within it.
    QTest::newRow("cerca dentro il filtro") << ""
                                            << "IQ1XGE" << QStringList{};
}

void TestAttivita::filtriERicerca()
{
    QFETCH(QString, opzione);
    QFETCH(QString, cerca);
    QFETCH(QStringList, codici);
    Banco b;
    QVERIFY(b.apri());
    QVERIFY(b.w->findChild<QRadioButton *>("optdalavorare")->isChecked());
    if (!opzione.isEmpty())
        b.clic(opzione.toLatin1().constData());
    auto *campo = b.w->findChild<QLineEdit *>("txtcerca");
    campo->setFocus();
    QTest::keyClicks(campo, cerca);
    QStringList lette = b.colonna(Attivita::ColCodice);
    // Sorted because this test checks which codes are shown, not their order.
    lette.sort();
    QCOMPARE(lette, codici);
    // The count label follows the rows shown, down to "0 sezioni mostrate" for the last data row.
    QVERIFY(b.w->findChild<QLabel *>("lblconteggio")
                ->text()
                .startsWith(QStringLiteral("%1 sezioni mostrate").arg(codici.size())));
}

void TestAttivita::righeEOre()
{
    Banco b;
    QVERIFY(b.apri());
    b.clic("opttutte");
    const QStringList codici = b.colonna(Attivita::ColCodice);
    // Joins every cell of a row except the hour strip with '|'.
    const auto riga = [&](const QString &codice) {
        QStringList celle;
        const int r = int(codici.indexOf(codice));
        for (int c = 0; c < Attivita::COLONNE; ++c)
            if (c != Attivita::ColOre)
                celle << b.griglia()->model()->index(r, c).data().toString();
        return celle.join(u'|');
    };
    // Formatted through the store's date formatter, so the expected text follows the same format
    // as the grid.
    const QString ieri = store::formatUserDate(ADESSO.date().addDays(-1));
    // Cuneo was last heard yesterday at 12:15 on 20m FT8 through WSJT-X. Its counts are 3, 4 and
    // 6, and the last two fields, 40m CW, are the band and mode with the most records (4 of 6).
    QCOMPARE(riga("0102"), "0102|Sezione di Cuneo|IQ1XCN|N|" + ieri + " 12:15|20m|FT8|WSJT-X|3|4|6|40m|CW");
    // Genova's seven-day count is 6, not 7: its day-7 record at 09:15 lies before ADESSO minus
    // seven days, which is 12:00. All 9 records fall within thirty days.
    QCOMPARE(riga("0201"),
             "0201|Sezione di Genova|IQ1XGE|C|" + ieri + " 09:15|20m|FT8|cluster|6|9|9|20m|FT8");
    // Heard once, months ago: nothing in the month's counts.
    QCOMPARE(riga("0101").section(u'|', 5), "40m|SSB|cluster|0|0|1|40m|SSB");
    // A section never heard shows "mai", empty fields and zero counts.
    QCOMPARE(riga("0106"), "0106|=SOMMA(A1)|IQ0XRM|N|mai||||0|0|0||");

    // Cuneo's strip has 4 records at hour 21 (the 40m CW records) and 2 at hour 12 (the 20m FT8
    // records).
    QList<int> cuneo(24, 0);
    cuneo[21] = 4;
    cuneo[12] = 2;
    QCOMPARE(b.ore(int(codici.indexOf("0102"))), cuneo);
    QCOMPARE(b.ore(int(codici.indexOf("0106"))), QList<int>(24, 0));
    // The strip is drawn in the row, wide enough for its 24 bars.
    QVERIFY(b.griglia()->columnWidth(Attivita::ColOre) >= 24 * 3);
    const QModelIndex striscia = b.griglia()->model()->index(int(codici.indexOf("0102")), Attivita::ColOre);
    // The tooltip lists, in ascending order, the hours that have records.
    QCOMPARE(striscia.data(Qt::ToolTipRole).toString(), "Ore UTC: 12, 21");
}

void TestAttivita::ordinePerColonna()
{
    Banco b;
    QVERIFY(b.apri());
    b.clic("opttutte");
    QHeaderView *h = b.griglia()->horizontalHeader();
    // As numbers, not as text ("9" after "4", "10" after "9"), both ways.
    const auto ordinata = [&] {
        QList<int> v;
        for (const QString &x : b.colonna(Attivita::Col30))
            v << x.toInt();
        QList<int> attesa = v;
        std::sort(attesa.begin(), attesa.end());
        if (h->sortIndicatorOrder() == Qt::DescendingOrder)
            std::reverse(attesa.begin(), attesa.end());
        // The first value must differ from the last, so a column of equal values cannot pass. Here
        // Col30 holds 4, 9, 0 and 0.
        return v == attesa && v.first() != v.last();
    };
    // The direction of the first click is not assumed; primo records it so that the second click
    // can be checked to reverse it.
    b.clicIntestazione(Attivita::Col30);
    QCOMPARE(h->sortIndicatorSection(), int(Attivita::Col30));
    const Qt::SortOrder primo = h->sortIndicatorOrder();
    QVERIFY(ordinata());
    b.clicIntestazione(Attivita::Col30);
    QVERIFY(h->sortIndicatorOrder() != primo);
    QVERIFY(ordinata());
    // By the last time heard, oldest first: never heard before all.
    b.clicIntestazione(Attivita::ColUltimo);
    // A second click is made if the first one sorted descending.
    if (h->sortIndicatorOrder() != Qt::AscendingOrder)
        b.clicIntestazione(Attivita::ColUltimo);
    // Roma was never heard, Torino 300 days ago, Genova yesterday at 09:15 and Cuneo yesterday at
    // 12:15.
    QCOMPARE(b.colonna(Attivita::ColCodice), (QStringList{"0106", "0101", "0201", "0102"}));
}

void TestAttivita::doppioClicApreLaScheda()
{
    Banco b;
    QVERIFY(b.apri());
    const int r = int(b.colonna(Attivita::ColCodice).indexOf("0102"));
    const QPoint p = b.griglia()->visualRect(b.griglia()->model()->index(r, Attivita::ColNome)).center();
    // A click, then a double click at the same point, as a real mouse sends them.
    QTest::mouseClick(b.griglia()->viewport(), Qt::LeftButton, {}, p);
    QTest::mouseDClick(b.griglia()->viewport(), Qt::LeftButton, {}, p);
    // The record form opens under G_Tarvoni, filled with the section whose row was double clicked,
    // and no message is shown along the way.
    QWidget *scheda = b.amb.a.menu->finestra("G_Tarvoni");
    QVERIFY(scheda && scheda->isVisible());
    QCOMPARE(scheda->findChild<QLineEdit *>("txtsecodice")->text(), "0102");
    QVERIFY(b.amb.m.mostrati.isEmpty());
}

void TestAttivita::dettaglio()
{
    Banco b;
    QVERIFY(b.apri());
    // With no row chosen the user is told to choose one.
    b.clic("cmddettaglio");
    // mostrati collects the messages the environment was asked to show.
    QCOMPARE(b.amb.m.mostrati.size(), 1);
    QCOMPARE(b.amb.m.mostrati[0].testo, "Scegliere prima una sezione nell'elenco.");

    b.scegliRiga(int(b.colonna(Attivita::ColCodice).indexOf("0102")));
    QStringList ultimi, bande;
    QString mappa40m, titolo;
    bool dentro = false;
    // The detail dialog is modal, so clic blocks inside its event loop. This zero-delay timer
    // fires within that loop, reads the dialog, and closes it with cmdchiudi. The results,
    // captured by reference, are checked once clic returns.
    QTimer::singleShot(0, [&] {
        auto *d = qobject_cast<DettaglioAttivita *>(QApplication::activeModalWidget());
        if (!d)
            return;
        titolo = d->windowTitle();
        dentro = QApplication::primaryScreen()->availableGeometry().contains(d->frameGeometry());
        auto *g = d->findChild<QTableWidget *>("dbgultimi");
        for (int r = 0; r < g->rowCount(); ++r)
            ultimi << g->item(r, 1)->text() + u' ' + g->item(r, 2)->text() + u' ' + g->item(r, 5)->text();
        auto *m = d->findChild<QTableWidget *>("dbgmappa");
        for (int r = 0; r < m->rowCount(); ++r)
            bande << m->verticalHeaderItem(r)->text();
        // One character per hour: '.' for an empty cell, otherwise the first character of its
        // text. Hour 21 shows 4 and hours 22 and 23 show dots.
        for (int h = 0; h < 24; ++h)
            mappa40m += m->item(int(bande.indexOf("40m")), h)->text().isEmpty()
                            ? u'.'
                            : m->item(int(bande.indexOf("40m")), h)->text().at(0);
        QTest::mouseClick(d->findChild<QPushButton *>("cmdchiudi"), Qt::LeftButton);
    });
    b.clic("cmddettaglio");
    QCOMPARE(titolo, "Attività della sezione 0102");
    QVERIFY(dentro);
    QCOMPARE(ultimi, (QStringList{"IQ1XCN/P 20m WSJT-X", "IQ1XCN/P 20m WSJT-X", "IQ1XCN 40m cluster",
                                  "IQ1XCN 40m cluster", "IQ1XCN 40m cluster", "IQ1XCN 40m cluster"}));
    // 40m (7025 kHz) comes before 20m (14074 kHz).
    QCOMPARE(bande, (QStringList{"40m", "20m"}));  // by frequency
    QCOMPARE(mappa40m, QString(21, u'.') + QStringLiteral("4.."));
}

void TestAttivita::esportaCsv()
{
    Banco b;
    QVERIFY(b.apri());
    QTemporaryDir cartella;
    const QString file = cartella.filePath(QStringLiteral("attivita.csv"));
    // The save dialog is replaced. A path is returned only when the proposed name ends with the
    // date of ADESSO; otherwise the result is empty.
    b.w->salvafile = [&](QWidget *, const QString &proposto) {
        return proposto.endsWith(QStringLiteral("attivita-20250310.csv")) ? file : QString();
    };
    b.clic("cmdesporta");
    QCOMPARE(b.amb.m.mostrati.size(), 1);
    // Two sections are exported, the two that the opening filter shows.
    QCOMPARE(b.amb.m.mostrati[0].testo,
             QStringLiteral("Esportate 2 sezioni nel file %1.").arg(QDir::toNativeSeparators(file)));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The name that a spreadsheet would run as a formula is written as text.
    QVERIFY(bytes.contains("'=SOMMA(A1)"));
    const csv::Tabella t = csv::leggi(bytes);
    QVERIFY(t.errore.isEmpty());
    // A header row and the two sections.
    QCOMPARE(t.righe.size(), 3);
    // The texts of the list, then one column per hour.
    QCOMPARE(t.righe[0].size(), Attivita::COLONNE - 1 + 24);
    QCOMPARE(t.righe[0].value(Attivita::COLONNE - 1), "Ore 00");
    const qsizetype trenta = t.righe[0].indexOf("30 gg"), ore21 = t.righe[0].indexOf("Ore 21");
    QVERIFY(trenta > 0 && ore21 > trenta);
    QStringList perCodice;
    for (const QStringList &r : t.righe.mid(1))
        perCodice << r[0] + u' ' + r[1] + u' ' + r[trenta] + u' ' + r[ore21];
    perCodice.sort();
    QCOMPARE(perCodice, (QStringList{"0102 Sezione di Cuneo 4 4", "0106 =SOMMA(A1) 0 0"}));
}

// At the screen's size and density the window stays inside it, and every column shows its
// title and its texts whole, also those of the rows that another choice of status brings in.
void TestAttivita::stessoSchermo()
{
    Banco b;
    QVERIFY(b.apri());
    // The available area of the screen the window is on.
    const QRect area = b.w->screen()->availableGeometry();
    QVERIFY(area.contains(b.w->frameGeometry()));
    // All statuses are shown, so the widths are checked against every row.
    b.clic("opttutte");
    QHeaderView *h = b.griglia()->horizontalHeader();
    const QFontMetrics fm = b.griglia()->fontMetrics();
    for (int c = 0; c < Attivita::COLONNE; ++c) {
        QStringList testi{b.griglia()->model()->headerData(c, Qt::Horizontal).toString()};
        testi << b.colonna(c);
        for (const QString &testo : testi)
            QVERIFY2(h->sectionSize(c) >= fm.horizontalAdvance(testo), qPrintable(testo));
    }
    // Wider than the 24 * 3 that righeEOre requires.
    QVERIFY(h->sectionSize(Attivita::ColOre) >= 24 * 5);
}

void TestAttivita::aiutoConF1()
{
    Banco b;
    QVERIFY(b.apri());
    // Making the window active sends F1 to it.
    QApplication::setActiveWindow(b.w);
    QVERIFY(QTest::qWaitForWindowActive(b.w));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : b.w, Qt::Key_F1);
    auto *viewer = qobject_cast<Aiuto *>(b.amb.a.menu->finestra("I_manuale"));
    QVERIFY(viewer && viewer->isVisible());
    bool trovato = false;
    const QTextBrowser *browser = viewer->browser();
    // Looks for the text fragment anchored "attivita" and checks that its block's top lies within
    // the scrolled view. In this way F1 must open the manual already at the window's section.
    for (QTextBlock blocco = browser->document()->begin(); blocco.isValid() && !trovato;
         blocco = blocco.next())
        for (auto it = blocco.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().anchorNames().contains(QStringLiteral("attivita"))) {
                const int y = int(browser->document()->documentLayout()->blockBoundingRect(blocco).top());
                const int s = browser->verticalScrollBar()->value();
                trovato = y >= s && y < s + browser->viewport()->height();
            }
    QVERIFY(trovato);
}

// Utilità > Importa ascolti: the file read to its end, the summary in the window, and the
// list of Attivita, open beside it, shows what was taken.
void TestAttivita::importaDalMenu()
{
    Banco b;
    QVERIFY(b.apri());
    QTemporaryDir cartella;
    const QString file = cartella.filePath(QStringLiteral("ALL.TXT"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Yesterday, five minutes into a ten-minute slot: the CQs fill two of them.
    QDateTime ieri = QDateTime::currentDateTimeUtc().addDays(-1);
    ieri.setTime(QTime(ieri.time().hour(), ieri.time().minute() / 10 * 10 + 5));
    for (int i = 0; i < 40; ++i)  // IQ0XRM calls CQ for ten minutes, every 15 s
        f.write(ieri.addSecs(i * 15).toString(QStringLiteral("yyMMdd_HHmmss")).toLatin1() +
                "     7.074 Rx FT8    -12  0.1 1234 CQ IQ0XRM JN61\n");
    f.write("xyz\n");
    f.close();
    // The records carry real times, so the window counts from the real clock. Measured from
    // ADESSO, they would fall outside the seven days.
    b.w->adesso = [] { return QDateTime::currentDateTimeUtc(); };

    b.amb.a.menu->findChild<QAction *>("U_importaascolti")->trigger();
    auto *imp = qobject_cast<ImportaAscolti *>(b.amb.a.menu->finestra("U_importaascolti"));
    QVERIFY(imp && QTest::qWaitForWindowExposed(imp));
    // The file dialog is replaced by the prepared file.
    imp->aprifile = [&](QWidget *) { return file; };
    QTest::mouseClick(imp->findChild<QPushButton *>("cmdscegli"), Qt::LeftButton);
    // The import runs on after the click; the check polls until it is done.
    QTRY_VERIFY(!imp->inCorso());
    QVERIFY(b.amb.m.mostrati.isEmpty());
    // 1000 is the bar's value at the end of a completed import.
    QCOMPARE(imp->findChild<QProgressBar *>("prgavanzamento")->value(), 1000);
    QCOMPARE(imp->findChild<QPlainTextEdit *>("txtriepilogo")->toPlainText(),
             "ALL.TXT di WSJT-X: 41 righe lette.\n"
             "Prese 40 righe di sezioni (2 ascolti di dieci minuti scritti).\n"
             "0 righe di altri nominativi o trasmesse dalla stazione, non tenute.\n"
             "1 righe rifiutate (righe 41; la prima: non è una riga di ALL.TXT).");
    const int roma = int(b.colonna(Attivita::ColCodice).indexOf("0106"));
    QVERIFY(roma >= 0);
    // Roma, never heard before, now has the two ten-minute records in its seven-day count, with
    // the import as their source.
    QCOMPARE(b.griglia()->model()->index(roma, Attivita::Col7).data().toString(), "2");
    QCOMPARE(b.griglia()->model()->index(roma, Attivita::ColFonte).data().toString(),
             store::FONTE_IMPORTAZIONE);
}

// A long file stopped with Annulla: the window answers while it reads, and says it stopped.
void TestAttivita::importaAnnullata()
{
    Banco b;
    QVERIFY(b.apri());
    QTemporaryDir cartella;
    const QString file = cartella.filePath(QStringLiteral("ALL.TXT"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // DL1ABC is not among elenco's calls.
    const QByteArray riga = "240531_142945    14.074 Rx FT8    -12  0.1 1234 CQ DL1ABC JO62\n";
    QByteArray blocco;
    for (int i = 0; i < 10000; ++i)
        blocco += riga;
    for (int i = 0; i < 40; ++i)  // 400,000 lines
        f.write(blocco);
    f.close();
    b.amb.a.menu->findChild<QAction *>("U_importaascolti")->trigger();
    auto *imp = qobject_cast<ImportaAscolti *>(b.amb.a.menu->finestra("U_importaascolti"));
    QVERIFY(imp && QTest::qWaitForWindowExposed(imp));
    imp->aprifile = [&](QWidget *) { return file; };
    QTest::mouseClick(imp->findChild<QPushButton *>("cmdscegli"), Qt::LeftButton);
    // The click returns with the reading still under way.
    QVERIFY(imp->inCorso());
    auto *annulla = imp->findChild<QPushButton *>("cmdannulla");
    QVERIFY(annulla->isEnabled());
    // Waiting for progress means Annulla lands in the middle of the reading, not before it starts.
    QTRY_VERIFY(imp->findChild<QProgressBar *>("prgavanzamento")->value() > 0);
    QTest::mouseClick(annulla, Qt::LeftButton);
    QTRY_VERIFY(!imp->inCorso());
    QVERIFY(!annulla->isEnabled());
    // With no line of a section in the file, nothing had been written when the import stopped.
    QVERIFY(imp->findChild<QPlainTextEdit *>("txtriepilogo")
                ->toPlainText()
                .startsWith("Importazione annullata: 0 ascolti di dieci minuti già scritti restano."));
    // Well below the 1000 of a finished import, so the reading did stop early.
    QVERIFY(imp->findChild<QProgressBar *>("prgavanzamento")->value() < 900);
}

// QTEST_MAIN creates the application and runs each slot. filtriERicerca runs once for each row of
// filtriERicerca_data.
QTEST_MAIN(TestAttivita)
#include "test_attivita.moc"
