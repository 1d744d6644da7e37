// The report control: what it prints (PDF through the file destination, the preview),
// how it chooses and orders the records, and how it tells its failures.

#include "banco.h"
#include "registro/contatti.h"
#include "reports/composition.h"
#include "reports/reportcontrol.h"
#include "store/tabelle/righestampa.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTimer>

namespace {

// Gives a control the settings the log window gives, to a PDF file.
void impostaLog(ReportControl &c, Avvio &a, const QString &pdf, const QString &selezione = QString(),
                const QString &ordine = QStringLiteral("+{tarvoni.secall}"))
{
    // The template is log.rpt in the program directory. Formula slot 0 carries the station's call
    // (stazcall) as logcall, written in the name = 'value' form that the formulas use.
    c.setReportFileName(a.sessione.dirprogramma + QStringLiteral("log.rpt"));
    c.setFormulas(0, QStringLiteral("logcall = '") + a.stazione.stazcall + u'\'');
    // The default sort orders the log by call; chiusuraSuUnaPagina relies on this when it sorts
    // the calls to find the last printed record.
    c.setSortFields(0, ordine);
    c.setDestination(ReportControl::FilePdf);
    c.setPrintFileName(pdf);
    // Every property is set here, including an empty selection, so fallimenti can reuse a control
    // after a bad selection or sort and expect a clean run.
    c.setSelectionFormula(selezione);
}

QString scriviModello(const ProgramDir &pd, const QString &nome, const QByteArray &testo)
{
    QFile f(pd.file(nome));
    // A short write counts as failure just like a failed open, so the caller gets an empty path
    // rather than one to a half-written template.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(testo) != testo.size())
        return {};
    return pd.file(nome);
}

QByteArray bytesDi(const QString &file)
{
    QFile f(file);
    // A missing or unreadable file reads as an empty array instead of failing, so before/after
    // comparisons still work.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString infoPdf(const QString &pdf)
{
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    // An empty result means pdfinfo is not on the path; logSuPiuPagine then skips its page-size
    // check.
    if (exe.isEmpty())
        return {};
    QProcess p;
    p.start(exe, {pdf});
    // The output is read whatever the exit status, so a failed run yields text without the page
    // size, and the match check reports it.
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

// QTest cases for ReportControl and the reports helpers. Each case builds its own Programma from
// the rows it needs, so no case depends on files another one wrote.
class TestControllo : public QObject
{
    Q_OBJECT

private slots:
    // Italian locale before every case, so expectations such as 01/02/2005 and the decimal comma
    // in 3,5 hold whatever the machine's locale is.
    void init() { QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy)); }
    // Restored after every case, because main runs the other groups in this same process.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // A log of several pages: every page carries the column header and its number, every
    // record is printed once, the total closes it.
    void logSuPiuPagine()
    {
        if (!haPdftotext())
            QSKIP("pdftotext (poppler-utils) is not installed");
        // 120 records, enough for several landscape pages.
        Programma p(molte(120, "L", 1));
        QVERIFY(p.avviato);
        ReportControl c(p.a.sessione, p.a.stazione, p.a.messages, nullptr);
        const QString pdf = p.pd.file("log.pdf");
        impostaLog(c, p.a, pdf);
        // Action 1 prints at once. Any failure would show up both in ultimoErrore and as a shown
        // message, and both are checked to be empty.
        c.setAction(1);
        QCOMPARE(c.ultimoErrore(), QString());
        QCOMPARE(p.m.mostrati.size(), 0);

        conserva(pdf, "log-120.pdf");
        const QStringList pagine = paginePdf(pdf);
        QVERIFY(pagine.size() > 1);
        // The page count the control reports must equal the pages pdftotext reads back from the
        // file.
        QCOMPARE(pagine.size(), c.ultimePagine());
        const QString tutto = pagine.join(u'\n');
        for (int k = 0; k < pagine.size(); ++k) {
            const QString &t = pagine[k];
            // Page numbers are 1-based against the total; for example the second of three pages
            // must read Pagina 2 di 3.
            QVERIFY2(t.contains(QStringLiteral("Pagina %1 di %2").arg(k + 1).arg(pagine.size())),
                     qPrintable(t));
            // \s+ between header words, because the gaps pdftotext keeps between words vary with
            // their positions on the page.
            QVERIFY2(t.contains(QRegularExpression("N\\.\\s+Call\\s+Cod\\.\\s+Sezione\\s+Data")),
                     qPrintable(t));
            QVERIFY(t.contains("LOG di IZ0XYZ"));
        }
        QVERIFY(pagine.first().contains("LOG dei collegamenti"));
        QVERIFY(pagine.last().contains("Totale record stampati: 120"));
        // Each call exactly once across all pages, so no record is lost or repeated at a page
        // break; this relies on molte giving the same rows for the same arguments.
        for (const Riga &r : molte(120, "L", 1)) {
            const QString call = r.value("secall").toString();
            QCOMPARE(tutto.count(call), 1);
        }
        // Dates in the user's short format, four-digit year; frequencies with a comma.
        QVERIFY(tutto.contains(QLocale().toString(QDate(2004, 1, 4), "dd/MM/yyyy")));
        const QString info = infoPdf(pdf);
        if (!info.isEmpty()) {
            const QRegularExpressionMatch m =
                QRegularExpression("Page size:\\s+([0-9.]+) x ([0-9.]+)").match(info);
            QVERIFY2(m.hasMatch(), qPrintable(info));
            // pdfinfo gives width then height, so a wider page means landscape.
            QVERIFY2(m.captured(1).toDouble() > m.captured(2).toDouble(), "the log is printed landscape");
        }
    }

    // Laying out a long log a few pages at a time gives the very pages of one document.
    void paginazioneASegmenti()
    {
        if (!haPdftotext())
            QSKIP("pdftotext (poppler-utils) is not installed");
        // Rows of one, two and three lines, so that page breaks fall inside records too.
        QList<Riga> righe = molte(150, "C", 1);
        // Every third row gets the long name once and every seventh gets it twice, so the rows
        // take one, two or three lines; k = 21 is a multiple of both and gets two copies, because
        // k % 7 decides the repetition.
        for (int k = 0; k < righe.size(); ++k)
            if (k % 3 == 0 || k % 7 == 0)
                righe[k]["senome"] =
                    QStringLiteral("Sezione dal nome lungo, che occupa più righe della sua colonna")
                        .repeated(k % 7 == 0 ? 2 : 1);
        Programma p(righe);
        QVERIFY(p.avviato);
        ReportControl c(p.a.sessione, p.a.stazione, p.a.messages, nullptr);
        // No output file is needed: the composition is built with componi and painted below onto
        // printers set up by hand.
        impostaLog(c, p.a, QString());
        QString errore;
        const auto comp = c.componi(&errore);
        QVERIFY2(comp, qPrintable(errore));
        QStringList testi[2];
        // 0 lays the whole log out as one document; 8 lays it out in runs of eight rows.
        const int righePerVolta[2] = {0, 8};
        int documenti[2] = {0, 0};
        int pagine[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(p.pd.file(QStringLiteral("seg%1.pdf").arg(k)));
            // The page setup comes from the composition before painting, so both printers have the
            // same paper and orientation.
            reports::applyPageSetup(*comp, &printer);
            QVERIFY(reports::paintComposition(*comp, &printer, &errore, &pagine[k], righePerVolta[k],
                                              &documenti[k]));
            testi[k] = paginePdf(printer.outputFileName());
            conserva(printer.outputFileName(), QStringLiteral("segmenti-%1.pdf").arg(righePerVolta[k]));
        }
        QCOMPARE(documenti[0], 1);
        // With 150 rows in runs of eight there are many runs; more than three is enough to show
        // the log was split.
        QVERIFY2(documenti[1] > 3, "the long log was laid out in runs");
        QCOMPARE(pagine[1], pagine[0]);
        // Comparing the lists page by page checks that the page breaks fell in the same places,
        // not just that the same text came out.
        QCOMPARE(testi[1], testi[0]);
    }

    // A long log laid out in one document, in runs on one thread, and in runs of which a
    // second thread lays out the second half: the same pages, pixel for pixel. A tall row
    // in the second half is the second thread's own affair; one in the first half moves
    // the page breaks that the second thread foresaw, and its work is dropped.
    void paginazioneInParallelo_data()
    {
        QTest::addColumn<int>("lunga");  // the record with a name over three lines (-1: none)
        QTest::addColumn<bool>("aiutata");
        QTest::addRow("righe uguali") << -1 << true;
        // Record 330 of 400 lies in the second half, which the second thread lays out.
        QTest::addRow("una riga alta nella seconda metà") << 330 << true;
        // Record 100 lies in the first half; it shifts the page breaks the second thread assumed,
        // so its work is discarded and no help is counted.
        QTest::addRow("una riga alta nella prima metà") << 100 << false;
    }
    void paginazioneInParallelo()
    {
        // This case compares rasterised pages, so it needs pdftoppm rather than pdftotext.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
            QSKIP("pdftoppm (poppler-utils) is not installed");
        QFETCH(int, lunga);
        QFETCH(bool, aiutata);
        QList<Riga> righe = molte(400, "L", 1);
        if (lunga >= 0)
            righe[lunga]["senome"] =
                QStringLiteral("Sezione dal nome lungo, che occupa più righe").repeated(3);
        Programma p(righe);
        QVERIFY(p.avviato);
        ReportControl c(p.a.sessione, p.a.stazione, p.a.messages, nullptr);
        impostaLog(c, p.a, QString(), QString(), QStringLiteral("+{tarvoni.secodice}"));
        QString errore;
        const auto comp = c.componi(&errore);
        QVERIFY2(comp, qPrintable(errore));
        struct Modo
        {
            int righe;
            bool parallelo;
        };
        // Three ways: one document; runs of 60 rows on one thread; runs of 60 rows with a second
        // thread.
        const Modo modi[3] = {{0, false}, {60, false}, {60, true}};
        QList<QImage> immagini[3];
        int pagine[3] = {}, documenti[3] = {}, aiutati[3] = {};
        for (int k = 0; k < 3; ++k) {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(p.pd.file(QStringLiteral("par%1.pdf").arg(k)));
            reports::applyPageSetup(*comp, &printer);
            QVERIFY(reports::paintComposition(*comp, &printer, &errore, &pagine[k], modi[k].righe,
                                              &documenti[k], modi[k].parallelo, &aiutati[k]));
            // Pages are rasterised in grey at 40 dpi and compared as whole images below.
            immagini[k] = immaginiPdf(printer.outputFileName(), 40);
            // Every painted page must come back as one image, or the comparison below would be
            // comparing different pages.
            QCOMPARE(immagini[k].size(), pagine[k]);
        }
        QCOMPARE(documenti[0], 1);
        QVERIFY(documenti[1] > 4);
        // Without the parallel flag the second thread never contributes.
        QCOMPARE(aiutati[1], 0);
        // Help from the second thread is expected exactly when the data row says so.
        QCOMPARE(aiutati[2] > 0, aiutata);
        for (int k = 1; k < 3; ++k) {
            QCOMPARE(pagine[k], pagine[0]);
            // Every page of each run-based way must match the single-document page pixel for
            // pixel.
            for (int q = 0; q < pagine[0]; ++q)
                QVERIFY2(immagini[k][q] == immagini[0][q],
                         qPrintable(QStringLiteral("page %1, way %2").arg(q + 1).arg(k)));
        }
    }

    // The closing text of a printout stays whole on one page, with at least the last
    // record: the application's total, declaration, place, date and signature, the log's
    // total. Counts around the page breaks of each.
    void chiusuraSuUnaPagina_data()
    {
        QTest::addColumn<QString>("modello");
        QTest::addColumn<int>("record");
        // Every count in each range is its own row, so whichever count puts the closing text right
        // at a page break is tested.
        for (int n = 56; n <= 74; ++n)
            QTest::addRow("richiesta, %d sezioni", n) << "accredito.rpt" << n;
        for (int n = 100; n <= 124; ++n)
            QTest::addRow("log, %d record", n) << "log.rpt" << n;
    }
    void chiusuraSuUnaPagina()
    {
        if (!haPdftotext())
            QSKIP("pdftotext (poppler-utils) is not installed");
        QFETCH(QString, modello);
        QFETCH(int, record);
        // The application template takes two formulas and no selection; the log goes through
        // impostaLog.
        const bool richiesta = modello == QLatin1String("accredito.rpt");
        const QList<Riga> righe = molte(record, "C", 1);
        Programma p(righe);
        QVERIFY(p.avviato);
        ReportControl c(p.a.sessione, p.a.stazione, p.a.messages, nullptr);
        const QString pdf = p.pd.file("stampa.pdf");
        if (richiesta) {
            c.setReportFileName(p.a.sessione.dirprogramma + "accredito.rpt");
            c.setFormulas(0, "callrich = 'IZ0XYZ'");
            c.setFormulas(1, "tipodiploma = 'Diploma'");
            c.setDestination(ReportControl::FilePdf);
            c.setPrintFileName(pdf);
            c.setSelectionFormula(QString());
        } else {
            impostaLog(c, p.a, pdf);
        }
        c.setAction(1);
        QCOMPARE(c.ultimoErrore(), QString());
        conserva(pdf, QStringLiteral("chiusura-%1-%2.pdf").arg(richiesta ? "richiesta" : "log").arg(record));
        const QStringList pagine = paginePdf(pdf);
        QVERIFY(!pagine.isEmpty());
        QCOMPARE(pagine.size(), c.ultimePagine());
        // The last record in the printout's order.
        QStringList call;
        for (const Riga &r : righe)
            call << r.value("secall").toString();
        // The log is sorted by call through impostaLog's default sort; for the application, the
        // rows' own order is taken as the printed order.
        if (!richiesta)
            call.sort();
        const QString ultimo = call.last();
        const QStringList chiusura =
            richiesta ? QStringList{QStringLiteral("Sezioni confermate elencate: %1").arg(record),
                                    "Dichiaro che", "in mio possesso", "Luogo", "Firma"}
                      : QStringList{QStringLiteral("Totale record stampati: %1").arg(record)};
        const QString &fine = pagine.last();
        // Each closing fragment must be on the last page and on no earlier one, so the closing is
        // never split across a break.
        for (const QString &t : chiusura) {
            QVERIFY2(fine.contains(t), qPrintable(t + u'\n' + fine));
            for (int k = 0; k + 1 < pagine.size(); ++k)
                QVERIFY2(!pagine[k].contains(t),
                         qPrintable(QStringLiteral("«%1» a pagina %2").arg(t).arg(k + 1)));
        }
        // The last record must share the final page with the closing text.
        QVERIFY2(fine.contains(ultimo), qPrintable(fine));
        for (const QString &x : call)
            QCOMPARE(pagine.join(u'\n').count(x), 1);
    }

    // The print dialog offers the document's name as the PDF file name: "Log" or
    // "Richiesta", the call and today's date, with nothing a file name cannot hold.
    void nomeDelFile_data()
    {
        QTest::addColumn<QString>("modello");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("atteso");
        // Today's date in ISO form, yyyy-MM-dd, computed when the data rows are built.
        const QString oggi = QDate::currentDate().toString(Qt::ISODate);
        QTest::newRow("log") << "log.rpt"
                             << "IZ0XYZ"
                             << "Log IZ0XYZ " + oggi;
        QTest::newRow("richiesta") << "accredito.rpt"
                                   << "IZ0XYZ"
                                   << "Richiesta IZ0XYZ " + oggi;
        // A slash cannot appear in a file name, so IZ0XYZ/P becomes IZ0XYZ-P.
        QTest::newRow("call con la barra") << "accredito.rpt"
                                           << "IZ0XYZ/P"
                                           << "Richiesta IZ0XYZ-P " + oggi;
    }
    void nomeDelFile()
    {
        QFETCH(QString, modello);
        QFETCH(QString, call);
        QFETCH(QString, atteso);
        Programma p(molte(3, "C", 1));
        QVERIFY(p.avviato);
        ReportControl c(p.a.sessione, p.a.stazione, p.a.messages, nullptr);
        c.setReportFileName(p.a.sessione.dirprogramma + modello);
        // The log template reads its call from logcall, the application template from callrich.
        c.setFormulas(0,
                      (modello == QLatin1String("log.rpt") ? "logcall = '" : "callrich = '") + call + u'\'');
        QString errore;
        const auto comp = c.componi(&errore);
        QVERIFY2(comp, qPrintable(errore));
        QPrinter printer(QPrinter::HighResolution);
        // The document name is set by the page setup alone; nothing is painted.
        reports::applyPageSetup(*comp, &printer);
        QCOMPARE(printer.docName(), atteso);
    }

    // A 13-character call, a 35-character section name and, in the log, a frequency to the
    // hertz stand on one line in their columns.
    void colonneSenzaACapo_data()
    {
        QTest::addColumn<QString>("modello");
        QTest::addColumn<double>("mhz");
        // 14.075495 and 10368.123456 MHz carry six decimals, which means the frequency is given to
        // the hertz; 1296.0 has none.
        for (const double f : {1296.0, 14.075495, 10368.123456})
            QTest::addRow("log, %g", f) << "log.rpt" << f;
        QTest::newRow("richiesta") << "accredito.rpt" << 1296.0;
    }
    void colonneSenzaACapo()
    {
        QFETCH(QString, modello);
        QFETCH(double, mhz);
        const QString call = QStringLiteral("II2MARCONI/MM");
        const QString nome = QStringLiteral("San Giovanni in Persiceto (Bologna)");
        // These guard the widths the case is about: a longer call or name would test something
        // else.
        QCOMPARE(call.size(), 13);
        QCOMPARE(nome.size(), 35);
        Programma p(
            {sezione("0101", nome, call, "C", "2005-12-28", "23.59", "PACKET", mhz, 599, 599, "JN54QQ")});
        QVERIFY(p.avviato);
        ReportControl c(p.a.sessione, p.a.stazione, p.a.messages, nullptr);
        c.setReportFileName(p.a.sessione.dirprogramma + modello);
        QString errore;
        const auto comp = c.componi(&errore);
        QVERIFY2(comp, qPrintable(errore));
        QPrinter printer(QPrinter::HighResolution);
        reports::applyPageSetup(*comp, &printer);
        auto doc = comp->document();
        // The layout uses the printer's resolution and page size, so line counts match the printed
        // column widths.
        doc->documentLayout()->setPaintDevice(&printer);
        doc->setPageSize(printer.pageRect(QPrinter::DevicePixel).size());
        // The row of the record: the one that holds the call.
        QTextTable *tabella = nullptr;
        int riga = -1;
        // The search stops at the first block whose whole text is the call and that lies in a
        // table; that table's row is the record's row.
        for (QTextBlock b = doc->begin(); b.isValid() && !tabella; b = b.next())
            if (b.text() == call)
                if (auto *t = qobject_cast<QTextTable *>(QTextCursor(b).currentTable())) {
                    tabella = t;
                    riga = t->cellAt(b.position()).row();
                }
        QVERIFY(tabella);
        for (int col = 0; col < tabella->columns(); ++col) {
            const QTextTableCell cella = tabella->cellAt(riga, col);
            // Each block of each cell of that row must fit on one line; an empty block has no
            // lines and passes.
            for (QTextBlock b = doc->findBlock(cella.firstPosition());
                 b.isValid() && b.position() <= cella.lastPosition(); b = b.next())
                QVERIFY2(b.layout()->lineCount() <= 1,
                         qPrintable(QStringLiteral("colonna %1: «%2» su %3 righe")
                                        .arg(col)
                                        .arg(b.text())
                                        .arg(b.layout()->lineCount())));
        }
    }

    void domandaDiploma_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("intestazione");
        QTest::newRow("award") << "Diploma"
                               << "Richiesta del Diploma";
        QTest::newRow("advancement") << "Avanzamento"
                                     << "Richiesta di avanzamento";
    }
    void domandaDiploma()
    {
        if (!haPdftotext())
            QSKIP("pdftotext (poppler-utils) is not installed");
        QFETCH(QString, tipo);
        QFETCH(QString, intestazione);
        // Only the 55 'C' rows belong on the application; the 'A' and 'L' rows are there to show
        // they are left out.
        Programma p(molte(55, "C", 1) + molte(50, "A", 200) + molte(3, "L", 400));
        QVERIFY(p.avviato);
        ReportControl c(p.a.sessione, p.a.stazione, p.a.messages, nullptr);
        const QString pdf = p.pd.file("domanda.pdf");
        c.setReportFileName(p.a.sessione.dirprogramma + "accredito.rpt");
        c.setFormulas(0, "callrich = 'IZ0XYZ'");
        // The type goes into formula slot 1 and decides the heading of the first page.
        c.setFormulas(1, "tipodiploma = '" + tipo + "'");
        c.setDestination(ReportControl::FilePdf);
        c.setPrintFileName(pdf);
        c.setSelectionFormula(QString());
        c.setAction(1);
        QCOMPARE(c.ultimoErrore(), QString());
        conserva(pdf, "domanda-" + tipo + ".pdf");
        const QStringList pagine = paginePdf(pdf);
        QVERIFY(!pagine.isEmpty());
        const QString tutto = pagine.join(u'\n');
        for (const char *atteso : {"Mario Prova", "Via Roma 1", "20100 Milano (MI)", "iz0xyz@esempio.invalid",
                                   "JN45AA", "Sezioni confermate elencate: 55", "Luogo", "Data", "Firma"})
            QVERIFY2(tutto.contains(QString::fromUtf8(atteso)), atteso);
        QVERIFY(pagine.first().contains(intestazione));
        // The confirmed records only, each once.
        for (const Riga &r : molte(55, "C", 1))
            QCOMPARE(tutto.count(r.value("secall").toString()), 1);
        for (const Riga &r : molte(50, "A", 200) + molte(3, "L", 400))
            QCOMPARE(tutto.count(r.value("secall").toString()), 0);
        // The last page must be numbered as the last, with its number equal to the page count.
        QVERIFY(pagine.last().contains(QStringLiteral("Pagina %1 di %1").arg(pagine.size())));
    }

    // Window and template choose together; a window's sort entry takes the place of the
    // template's first key, the template's other keys still break ties.
    void selezioneEOrdine_data()
    {
        QTest::addColumn<QString>("direttive");
        QTest::addColumn<QString>("selezione");
        QTest::addColumn<QString>("ordine");
        QTest::addColumn<QString>("attesi");
        // Template and window selections both apply, so only rows meeting both conditions are
        // printed, here just one.
        QTest::newRow("both selections hold") << "selezione {tarvoni.sedata} < #2005-03-01#\n"
                                              << "{tarvoni.sestatus} = 'C'"
                                              << ""
                                              << "IQ1AB;";
        QTest::newRow("template selection and sort alone")
            << "selezione {tarvoni.sestatus} = 'A'\nordinamento -{tarvoni.secodice}\n"
            << ""
            << ""
            << "IQ6AQ;IQ2CO;";
        // The window's +secall replaces the template's -secodice as the first key.
        QTest::newRow("window sort replaces the first key") << "ordinamento -{tarvoni.secodice}\n"
                                                            << "{tarvoni.sestatus}= 'L'"
                                                            << "+{tarvoni.secall}"
                                                            << "IQ1IV;IQ7BA;";
        // The window's +sedata replaces the template's first key, secall. All selected rows share
        // one date, so the template's -secodice decides their order.
        QTest::newRow("second key breaks ties")
            << "ordinamento +{tarvoni.secall}\nordinamento -{tarvoni.secodice}\n"
            << "{tarvoni.sedata} = #2005-02-01#"
            << "+{tarvoni.sedata}"
            << "IQ2CO;IQ1AB;";
        // Dates are compared as dates, so rows from different years sort by calendar order rather
        // than as text.
        QTest::newRow("dates in calendar order across years")
            << "ordinamento -{tarvoni.sedata}\n"
            << "{tarvoni.sestatus} = 'C' or {tarvoni.sestatus} = 'L'"
            << ""
            << "IQ5EM;IQ1IV;IQ1AB;IQ7BA;";
        // Rows without a date come first in an ascending date sort.
        QTest::newRow("window sort by date, nulls first")
            << ""
            << "{tarvoni.secodice} >= '0400' and {tarvoni.secodice} < '0600'"
            << "+{tarvoni.sedata}"
            << "IQ2DE;IQ5EM;";
    }
    void selezioneEOrdine()
    {
        QFETCH(QString, direttive);
        QFETCH(QString, selezione);
        QFETCH(QString, ordine);
        QFETCH(QString, attesi);
        Programma p(registroPiccolo());
        QVERIFY(p.avviato);
        // The directives come first, then corpo and a body that prints each call followed by ';',
        // so html() is exactly the printed order.
        const QString file =
            scriviModello(p.pd, "prova.rpt", direttive.toUtf8() + "corpo\n{{#record}}{{secall}};{{/record}}");
        ReportControl c(p.a.sessione, p.a.stazione, p.a.messages, nullptr);
        c.setReportFileName(file);
        c.setSortFields(0, ordine);
        c.setSelectionFormula(selezione);
        QString errore;
        const auto comp = c.componi(&errore);
        QVERIFY2(comp, qPrintable(errore));
        // The body has no markup, so the composed HTML can be compared as plain text.
        QCOMPARE(comp->html(), attesi);
    }

    void formule_data()
    {
        QTest::addColumn<QString>("voce");
        QTest::addColumn<QString>("atteso");
        // An empty entry leaves the template's own default in place.
        QTest::newRow("the template's default") << ""
                                                << "[NESSUNO]";
        QTest::newRow("the window's value") << "logcall = 'IZ0XYZ'"
                                            << "[IZ0XYZ]";
        // The formula name is matched regardless of case.
        QTest::newRow("name in another case") << "LogCall = 'IQ1AA'"
                                              << "[IQ1AA]";
        // Values go into HTML, so <, & and > are escaped.
        QTest::newRow("value escaped for HTML") << "logcall = '<I&Q>'"
                                                << "[&lt;I&amp;Q&gt;]";
    }
    void formule()
    {
        QFETCH(QString, voce);
        QFETCH(QString, atteso);
        Programma p({});
        QVERIFY(p.avviato);
        const QString file =
            scriviModello(p.pd, "prova.rpt", "formula logcall = 'NESSUNO'\ncorpo\n[{{logcall}}]");
        ReportControl c(p.a.sessione, p.a.stazione, p.a.messages, nullptr);
        c.setReportFileName(file);
        c.setFormulas(0, voce);
        QString errore;
        const auto comp = c.componi(&errore);
        QVERIFY2(comp, qPrintable(errore));
        QCOMPARE(comp->html(), atteso);
    }

    // Every failure is one message (style 48, title "Stampa") naming what is wrong;
    // nothing is written, and the next good run works.
    void fallimenti_data()
    {
        QTest::addColumn<QByteArray>("modello");  // empty: no template file at all
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QString>("selezione");
        QTest::addColumn<QString>("ordine");
        QTest::addColumn<int>("destinazione");
        QTest::addColumn<QStringList>("frammenti");
        // A valid template, used where the failure comes from the window's settings rather than
        // from the template.
        const QByteArray buono = "formula logcall = ''\ncorpo\n{{#record}}{{secall}}{{/record}}\n";
        const QString f = QStringLiteral("logcall = 'IZ0XYZ'");
        QTest::newRow("missing template") << QByteArray() << f << ""
                                          << "" << 2 << QStringList{"prova.rpt", "non esiste"};
        QTest::newRow("unknown directive")
            << QByteArray("# x\nformula logcall = ''\nstampante HP\ncorpo\n") << f << ""
            << "" << 2 << QStringList{"prova.rpt", "riga 3", "direttiva sconosciuta"};
        QTest::newRow("section never closed")
            << QByteArray("formula logcall = ''\ncorpo\n<p>\n{{#record}}\n") << f << ""
            << "" << 2 << QStringList{"prova.rpt", "riga 4", "record"};
        QTest::newRow("misspelt field in the body")
            << QByteArray("formula logcall = ''\ncorpo\n\n{{#record}}{{secal}}{{/record}}\n") << f << ""
            << "" << 2 << QStringList{"prova.rpt", "riga 4", "«secal»"};
        QTest::newRow("page number in the body")
            << QByteArray("formula logcall = ''\ncorpo\n{{pagina}}\n") << f << ""
            << "" << 2 << QStringList{"riga 3", "«pagina»"};
        QTest::newRow("unknown field in the template's selection")
            << QByteArray("formula logcall = ''\nselezione {tarvoni.stato} = 'C'\ncorpo\n") << f << ""
            << "" << 2 << QStringList{"riga 2", "campo sconosciuto {tarvoni.stato}"};
        QTest::newRow("bad sort in the template")
            << QByteArray("formula logcall = ''\n\nordinamento {tarvoni.secall}\ncorpo\n") << f << ""
            << "" << 2 << QStringList{"riga 3", "ordinamento"};
        QTest::newRow("injection through the selection")
            << buono << f << "{tarvoni.secall} = 'x' or 1=1 --"
            << "" << 2 << QStringList{"{tarvoni.secall} = 'x' or 1=1 --", "non è valida"};
        QTest::newRow("bad sort entry")
            << buono << f << ""
            << "+{tarvoni.secall}; DROP TABLE Tarvoni" << 2 << QStringList{"L'ordinamento", "non è valido"};
        QTest::newRow("formula the template lacks")
            << buono << "pippo = 'x'"
            << ""
            << "" << 2 << QStringList{"non definisce la formula «pippo»"};
        QTest::newRow("malformed formula") << buono << "logcall IZ0XYZ"
                                           << ""
                                           << "" << 2 << QStringList{"logcall IZ0XYZ", "nome = 'valore'"};
        QTest::newRow("unknown destination") << buono << f << ""
                                             << "" << 7 << QStringList{"Destinazione", "7"};
        QTest::newRow("file that cannot be written")
            << buono << f << ""
            << "" << -2 << QStringList{"impossibile scrivere", "manca"};
    }
    void fallimenti()
    {
        QFETCH(QByteArray, modello);
        QFETCH(QString, formula);
        QFETCH(QString, selezione);
        QFETCH(QString, ordine);
        QFETCH(int, destinazione);
        QFETCH(QStringList, frammenti);
        Programma p(registroPiccolo());
        QVERIFY(p.avviato);
        const QString file =
            modello.isEmpty() ? p.pd.file("prova.rpt") : scriviModello(p.pd, "prova.rpt", modello);
        QString pdf = p.pd.file("uscita.pdf");
        if (destinazione == -2) {
            // The directory manca is never created, so the PDF cannot be written there.
            pdf = p.pd.file("manca/uscita.pdf");
            destinazione = ReportControl::FilePdf;
        }
        ReportControl c(p.a.sessione, p.a.stazione, p.a.messages, nullptr);
        c.setReportFileName(file);
        c.setFormulas(0, formula);
        c.setSortFields(0, ordine);
        c.setDestination(destinazione);
        c.setPrintFileName(pdf);
        c.setSelectionFormula(selezione);
        c.setAction(1);

        // One message per failure; never none, never several.
        QCOMPARE(p.m.mostrati.size(), 1);
        const MessaggioMostrato &m = p.m.mostrati.first();
        QCOMPARE(m.stile, 48);
        QCOMPARE(m.titolo, QStringLiteral("Stampa"));
        for (const QString &f : frammenti)
            QVERIFY2(m.testo.contains(f), qPrintable(m.testo));
        QCOMPARE(c.ultimoErrore(), m.testo);
        // A failed run leaves no partial PDF behind.
        QVERIFY(!QFile::exists(pdf));

        // The control stays usable: a good run after the failure.
        p.m.pulisci();
        // impostaLog resets template, sort, selection, destination and file, so nothing from the
        // failed settings carries over.
        impostaLog(c, p.a, p.pd.file("buono.pdf"));
        // Formula slot 0 is set to a fixed call, replacing whatever the failed run left there.
        c.setFormulas(0, "logcall = 'IZ0XYZ'");
        c.setAction(1);
        QCOMPARE(p.m.mostrati.size(), 0);
        QCOMPARE(c.ultimoErrore(), QString());
        QVERIFY(QFile::exists(p.pd.file("buono.pdf")));
    }

    void archivioChiuso()
    {
        Programma p(registroPiccolo());
        QVERIFY(p.avviato);
        // The current recordset is dropped before the main database is closed, so the control
        // finds the archive closed.
        p.a.sessione.rscorrente.reset();
        p.a.sessione.dbprincipale->Close();
        ReportControl c(p.a.sessione, p.a.stazione, p.a.messages, nullptr);
        impostaLog(c, p.a, p.pd.file("log.pdf"));
        c.setAction(1);
        QCOMPARE(p.m.mostrati.size(), 1);
        QVERIFY2(p.m.mostrati.first().testo.contains("non è aperto"), qPrintable(p.m.mostrati.first().testo));
        // A closed archive stops the print before any file is written.
        QVERIFY(!QFile::exists(p.pd.file("log.pdf")));
    }

    // Destination 0: a modal preview of every page, until the user closes it. A log long
    // enough to be laid out in runs: the preview draws its pages again after the painting.
    void anteprima()
    {
        Programma p(molte(400, "L", 1));
        QVERIFY(p.avviato);
        // The window is shown so that the preview's parent and modality can be checked against it.
        QWidget finestra;
        finestra.show();
        ReportControl c(p.a.sessione, p.a.stazione, p.a.messages, &finestra);
        impostaLog(c, p.a, QString());
        c.setDestination(ReportControl::Anteprima);

        bool vista = false, modale = false;
        int pagineViste = 0;
        QString titolo;
        QTimer sonda;
        // Every 50 ms the probe looks for the visible modal preview; once it has pages, the probe
        // records what it sees and rejects the dialog, which ends setAction.
        sonda.setInterval(50);
        QObject::connect(&sonda, &QTimer::timeout, [&] {
            auto *d = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
            if (!d || !d->isVisible())
                return;
            auto *w = d->findChild<QPrintPreviewWidget *>();
            if (!w || w->pageCount() == 0)
                return;
            vista = true;
            modale = d->isModal() && d->parentWidget() == &finestra;
            pagineViste = w->pageCount();
            titolo = d->windowTitle();
            d->reject();
        });
        sonda.start();
        // After 20 s any modal widget still open is closed, so a preview the probe never saw
        // cannot block the run.
        QTimer guardia;  // never hang the test
        guardia.setSingleShot(true);
        QObject::connect(&guardia, &QTimer::timeout, [] {
            if (QWidget *w = QApplication::activeModalWidget())
                w->close();
        });
        guardia.start(20000);
        c.setAction(1);  // returns when the preview closes
        sonda.stop();
        QVERIFY(vista);
        QVERIFY(modale);
        QVERIFY(pagineViste > 1);
        // The preview shows every page the control reports.
        QCOMPARE(pagineViste, c.ultimePagine());
        QVERIFY2(titolo.contains("LOG Diploma delle Tarvoni A.R.I. - IZ0XYZ"), qPrintable(titolo));
        QCOMPARE(p.m.mostrati.size(), 0);
    }

    // The preview records what is drawn and draws it again after the painting: its pages
    // are laid out on one thread, while the same log to a PDF file takes a second one.
    void anteprimaSuUnSoloFilo()
    {
        Programma p(molte(400, "L", 1));
        QVERIFY(p.avviato);
        ReportControl c(p.a.sessione, p.a.stazione, p.a.messages, nullptr);
        impostaLog(c, p.a, QString(), QString(), QStringLiteral("+{tarvoni.secodice}"));
        QString errore;
        const auto comp = c.componi(&errore);
        QVERIFY2(comp, qPrintable(errore));

        QPrinter anteprima(QPrinter::HighResolution);
        reports::applyPageSetup(*comp, &anteprima);
        QPrintPreviewWidget widget(&anteprima);
        // aiutati starts at -1, so reading 0 afterwards shows the painting ran and reported no
        // help from a second thread.
        int documenti = 0, aiutati = -1;
        QObject::connect(&widget, &QPrintPreviewWidget::paintRequested, [&](QPrinter *pr) {
            QVERIFY(reports::paintComposition(*comp, pr, &errore, nullptr, 60, &documenti, true, &aiutati));
        });
        // Updating the preview emits paintRequested, which paints the composition in runs of 60
        // rows with the parallel flag on.
        widget.updatePreview();
        QVERIFY(documenti > 4);
        // Even with the parallel flag, the preview's painting gets no help from a second thread.
        QCOMPARE(aiutati, 0);
        QVERIFY(widget.pageCount() > 1);

        QPrinter pdf(QPrinter::HighResolution);
        pdf.setOutputFormat(QPrinter::PdfFormat);
        pdf.setOutputFileName(p.pd.file(QStringLiteral("filo.pdf")));
        reports::applyPageSetup(*comp, &pdf);
        // The same composition and settings, painted to a PDF printer, do get help.
        QVERIFY(reports::paintComposition(*comp, &pdf, &errore, nullptr, 60, &documenti, true, &aiutati));
        QVERIFY(aiutati > 0);
    }

    // A printout to a file never replaces a file of the program: the PDF destination named
    // as the archive, and a PDF chosen in the print dialog of the preview (its printer handed
    // to the painting) named as a template. Nothing is painted, the files keep their bytes.
    void stampaSuFileDelProgramma()
    {
        Programma p(registroPiccolo());
        QVERIFY(p.avviato);
        const QString archivio = p.pd.file("Tarvoni.mdb");
        const QString modello = p.pd.file("log.rpt");
        // The bytes are read before printing so any change to either file is caught afterwards.
        const QByteArray primaArchivio = bytesDi(archivio);
        const QByteArray primaModello = bytesDi(modello);
        // The exact expected refusal, with the path in native separators.
        const auto rifiuto = [](const QString &file, const QString &cosa) {
            return QStringLiteral(
                       "Il file %1 è un file di Tarvoni (%2) e non si può sostituire: scegliere un "
                       "altro nome.")
                .arg(QDir::toNativeSeparators(file), cosa);
        };

        ReportControl c(p.a.sessione, p.a.stazione, p.a.messages, nullptr);
        // The PDF destination is pointed at the program's own archive.
        impostaLog(c, p.a, archivio);
        c.setAction(1);
        QCOMPARE(p.m.mostrati.size(), 1);
        QCOMPARE(p.m.mostrati[0].testo, rifiuto(archivio, QStringLiteral("l'archivio delle sezioni")));
        // No page is painted when the file is refused.
        QCOMPARE(c.ultimePagine(), 0);
        QCOMPARE(bytesDi(archivio), primaArchivio);

        p.m.pulisci();
        // The second attempt goes through the preview, where the PDF file is named by a printer
        // handed to paintRequested rather than by the control.
        impostaLog(c, p.a, QString());
        c.setDestination(ReportControl::Anteprima);
        bool vista = false;
        QTimer sonda;
        sonda.setInterval(50);
        QObject::connect(&sonda, &QTimer::timeout, [&] {
            auto *d = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
            // vista makes the probe act only once, even if the dialog is still visible on the next
            // tick.
            if (!d || !d->isVisible() || vista)
                return;
            vista = true;
            // What the preview's print dialog hands over when the user picks a PDF file.
            QPrinter suFile(QPrinter::HighResolution);
            suFile.setOutputFormat(QPrinter::PdfFormat);
            suFile.setOutputFileName(modello);
            // The request goes to the control's own painting, which must refuse the template's
            // path before drawing anything.
            emit d->paintRequested(&suFile);
            d->reject();
        });
        sonda.start();
        QTimer guardia;  // never hang the test
        guardia.setSingleShot(true);
        QObject::connect(&guardia, &QTimer::timeout, [] {
            if (QWidget *w = QApplication::activeModalWidget())
                w->close();
        });
        guardia.start(20000);
        c.setAction(1);
        sonda.stop();
        QVERIFY(vista);
        QCOMPARE(p.m.mostrati.size(), 1);
        QCOMPARE(p.m.mostrati[0].testo, rifiuto(modello, QStringLiteral("un modello di stampa")));
        QCOMPARE(bytesDi(modello), primaModello);
    }

    // A section's name and call carry a right-to-left override (from a list or a log): the
    // printed row reads as the letters stand, the archive keeps what it holds.
    void testoRovesciato()
    {
        // U+202E, the right-to-left override.
        const QChar rlo(0x202E);
        Programma p({sezione("0101", QStringLiteral("Sezione di ") + rlo + QStringLiteral("Torino"),
                             QStringLiteral("IQ1") + rlo + QStringLiteral("XTO"), "C", "2005-02-01", "10.15",
                             "SSB", 7, 59, 59, "JN35UB")});
        QVERIFY(p.avviato);
        ReportControl c(p.a.sessione, p.a.stazione, p.a.messages, nullptr);
        impostaLog(c, p.a, QString());
        QString errore;
        const auto comp = c.componi(&errore);
        QVERIFY2(comp, qPrintable(errore));
        const QString testo = testoDi(*comp->document());
        // The printed row has the override removed, with the call and name in the order their
        // letters stand.
        QVERIFY2(testo.contains(
                     QStringLiteral("1 | IQ1XTO | 0101 | Sezione di Torino | 01/02/2005 | 10.15 | SSB")),
                 qPrintable(testo));
        QVERIFY(!testo.contains(rlo));
        // The archive still holds the call with the override in it.
        QCOMPARE(
            leggiDalFile(p.pd.file("Tarvoni.mdb"), QStringLiteral("SELECT secall FROM Tarvoni")).toString(),
            QStringLiteral("IQ1") + rlo + QStringLiteral("XTO"));
    }

    // Destination 1 without a default printer: told, not silent.
    void stampanteAssente()
    {
        // Skipped when a default printer exists, so that a test never prints on a real device.
        if (!QPrinterInfo::defaultPrinter().isNull())
            QSKIP("this machine has a default printer; nothing is sent to it from a test");
        Programma p(registroPiccolo());
        QVERIFY(p.avviato);
        ReportControl c(p.a.sessione, p.a.stazione, p.a.messages, nullptr);
        impostaLog(c, p.a, QString());
        c.setDestination(ReportControl::Stampante);
        c.setAction(1);
        QCOMPARE(p.m.mostrati.size(), 1);
        // The message names the missing default printer at its start, in the same style 48 as the
        // other failures.
        QVERIFY(p.m.mostrati.first().testo.startsWith("Nessuna stampante predefinita"));
        QCOMPARE(p.m.mostrati.first().stile, 48);
    }

    // How the application words the confirmations of the rows it lists: with cards only,
    // the words it always had; with other kinds, those kinds.
    void frasiConferme_data()
    {
        QTest::addColumn<unsigned>("tipi");
        QTest::addColumn<QString>("confermati");
        QTest::addColumn<QString>("possesso");
        QTest::addColumn<bool>("colonna");
        // tipi is a bitmask of confirmation kinds, one bit per kind.
        QTest::newRow("solo cartoline") << unsigned(adif::ConfermaCartacea) << "dalla cartolina QSL"
                                        << "le relative cartoline QSL sono in mio possesso" << false;
        // No kinds at all gets the same wording as cards only.
        QTest::newRow("nessuna riga") << 0u << "dalla cartolina QSL"
                                      << "le relative cartoline QSL sono in mio possesso" << false;
        QTest::newRow("solo LoTW") << unsigned(adif::ConfermaLotw) << "da LoTW"
                                   << "le relative conferme LoTW sono registrate nel servizio LoTW" << true;
        QTest::newRow("cartoline e eQSL") << unsigned(adif::ConfermaCartacea | adif::ConfermaEqsl)
                                          << "dalla cartolina QSL o da eQSL, come indicato per ciascuno"
                                          << "le relative cartoline QSL sono in mio possesso e le conferme "
                                             "eQSL sono registrate nel servizio eQSL"
                                          << true;
        QTest::newRow("tutte") << unsigned(adif::TutteLeConferme)
                               << "dalla cartolina QSL, da LoTW o da eQSL, come indicato per ciascuno"
                               << "le relative cartoline QSL sono in mio possesso e le conferme LoTW ed eQSL "
                                  "sono registrate nei "
                                  "rispettivi servizi"
                               << true;
        QTest::newRow("LoTW ed eQSL")
            << unsigned(adif::ConfermaLotw | adif::ConfermaEqsl)
            << "da LoTW o da eQSL, come indicato per ciascuno"
            << "le relative conferme LoTW ed eQSL sono registrate nei rispettivi servizi" << true;
    }
    void frasiConferme()
    {
        QFETCH(unsigned, tipi);
        QFETCH(QString, confermati);
        QFETCH(QString, possesso);
        QFETCH(bool, colonna);
        const QHash<QString, QString> f = reports::frasiConferme(tipi);
        QCOMPARE(f.value(QStringLiteral("confermati")), confermati);
        QCOMPARE(f.value(QStringLiteral("possesso")), possesso);
        // The extra confirmations column is filled exactly when a kind other than cards is
        // present.
        QCOMPARE(!f.value(QStringLiteral("altreconferme")).isEmpty(), colonna);
    }

    void confermaDellaRiga_data()
    {
        QTest::addColumn<QString>("stato");
        QTest::addColumn<unsigned>("tipi");
        QTest::addColumn<QString>("conferma");
        // Status C with no kind recorded is shown as a card confirmation.
        QTest::newRow("confermata a mano: cartolina") << "C" << 0u << "QSL";
        QTest::newRow("accreditata a mano") << "A" << 0u << "QSL";
        QTest::newRow("LoTW") << "C" << unsigned(adif::ConfermaLotw) << "LoTW";
        // A lowercase status is accepted; two kinds are listed in order, separated by a comma.
        QTest::newRow("cartolina e eQSL")
            << "c" << unsigned(adif::ConfermaCartacea | adif::ConfermaEqsl) << "QSL, eQSL";
        // A worked row (L) shows no confirmation, even with a LoTW bit set.
        QTest::newRow("lavorata") << "L" << unsigned(adif::ConfermaLotw) << "";
        QTest::newRow("non lavorata") << "N" << 0u << "";
    }
    void confermaDellaRiga()
    {
        QFETCH(QString, stato);
        QFETCH(unsigned, tipi);
        QFETCH(QString, conferma);
        QCOMPARE(reports::confermaDellaRiga(stato, tipi), conferma);
    }

    // The composition alone, from a template file and rows made by hand: no database,
    // no window. Values are shown as the user reads them (dates in the short format,
    // the status by its name, numbers with the decimal comma).
    void composizioneSenzaArchivio()
    {
        // A temporary directory: the composition needs only the template file.
        QTemporaryDir cartella;
        const QString file = cartella.filePath(QStringLiteral("prova.rpt"));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The template defines logcall with a default, a title using it, and a body with one
            // paragraph per record and the total.
            f.write("formula logcall = 'X'\n"
                    "titolo Log di {{logcall}}\n"
                    "corpo\n"
                    "{{#record}}<p>{{numero}} {{secall}} {{stato}} {{sedata}} {{sefrequenza}}</p>{{/record}}"
                    "<p>Totale {{totale}}</p>\n");
        }
        QString errore;
        const auto modello = reports::leggiModello(file, &errore);
        QVERIFY2(modello, qPrintable(errore));

        store::RigheStampa righe;
        // colonne and tipi run in parallel: each column's type tells the composition how to format
        // its values.
        righe.colonne = {QStringLiteral("secall"), QStringLiteral("sestatus"), QStringLiteral("sedata"),
                         QStringLiteral("sefrequenza")};
        righe.tipi = {QStringLiteral("TEXT"), QStringLiteral("TEXT"), QStringLiteral("DATE"),
                      QStringLiteral("REAL")};
        // Each row holds its values in the order of colonne.
        righe.righe.push_back(
            {QStringLiteral("IK1AAA"), QStringLiteral("C"), QStringLiteral("2005-02-01"), 3.5});
        // A row with only a call: the null status is shown as Non lavorato, and the null date and
        // frequency add nothing.
        righe.righe.push_back({QStringLiteral("IZ0ZZZ"), QVariant(), QVariant(), QVariant()});
        // The passed value replaces the template's default 'X' for logcall.
        const QHash<QString, QString> valori = {{QStringLiteral("logcall"), QStringLiteral("IZ0XYZ")}};
        const auto c = reports::componiTesto(*modello, valori, righe, file, &errore);
        QVERIFY2(c, qPrintable(errore));
        // The title is filled from the same values as the body.
        QCOMPARE(c->title, QStringLiteral("Log di IZ0XYZ"));
        QCOMPARE(testoDi(*c->document()),
                 QStringLiteral("1 IK1AAA Confermato 01/02/2005 3,5\n2 IZ0ZZZ Non lavorato\nTotale 2\n"));

        // A missing template file gives no model and an error saying it does not exist.
        QVERIFY(!reports::leggiModello(cartella.filePath(QStringLiteral("manca.rpt")), &errore));
        QVERIFY(errore.contains(QStringLiteral("non esiste")));
    }
};

int runControlloTests(int argc, char **argv)
{
    // main passes the arguments on without the group name, so QTest sees only its own options.
    TestControllo t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_controllo.moc"
