// QSL labels on A4 sheets, measured on the PDF they make: where each label's text stands
// (read back with pdftotext), where ink falls (pages rasterised with pdftoppm), the start
// on a partly used sheet, text shrunk and cut, four contacts to a label, and whole pages
// against golden pictures.

#include "pdfletto.h"

#include "reports/etichette.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPdfWriter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace reports;

// Registering FormatoEtichette as a metatype lets it be a QTest data column, which
// indirizzoLungo_data and errori_data use with addColumn and QFETCH.
Q_DECLARE_METATYPE(reports::FormatoEtichette)

namespace {

constexpr double INTERNO = 2.5;  // text keeps this far from a label's edges
constexpr double BORDO = 4.0;    // and this far from the paper's edges

// With TARVONI_CONSERVA_PDF=<dir> the PDFs are kept there to look at.
void conserva(const QString &pdf)
{
    // Nothing is kept unless the variable is set and the writer left a file. The copy is named
    // after the test function and data tag, with spaces turned into underscores, so each row's PDF
    // gets its own name.
    const QString tieni = qEnvironmentVariable("TARVONI_CONSERVA_PDF");
    if (tieni.isEmpty() || !QFile::exists(pdf))
        return;
    QDir().mkpath(tieni);
    const QString copia = QStringLiteral("%1/%2-%3.pdf")
                              .arg(tieni, QString::fromLatin1(QTest::currentTestFunction()),
                                   QString::fromUtf8(QTest::currentDataTag()).replace(u' ', u'_'));
    // QFile::copy does not overwrite an existing file, so a copy left by an earlier run is removed
    // first.
    QFile::remove(copia);
    QFile::copy(pdf, copia);
}

// Pairs what disegnaEtichette reported with the path of the PDF it wrote, so a test can check both
// the outcome and the drawn pages.
struct Prodotto
{
    EsitoEtichette esito;
    QString pdf;
};

// Through a PDF writer, or (stampante) through a printer writing PDF that was left on
// another paper with wide margins, as a print dialog may hand it over.
Prodotto stampa(const QTemporaryDir &dir, const FormatoEtichette &f, int prima,
                const QList<Etichetta> &etichette, bool stampante = false)
{
    Prodotto r;
    // The name is fixed, so each test passes its own QTemporaryDir to keep its PDFs apart.
    r.pdf = dir.filePath("etichette.pdf");
    // The printer starts on Letter paper with 20 and 25 mm margins. posizioni still demands a
    // 210×297 mm page and text placed by the sheet's measures, so the drawing has to set its own
    // page and not keep this layout.
    if (stampante) {
        QPrinter w(QPrinter::HighResolution);
        w.setOutputFormat(QPrinter::PdfFormat);
        w.setOutputFileName(r.pdf);
        w.setPageSize(QPageSize(QPageSize::Letter));
        w.setPageMargins(QMarginsF(20, 25, 20, 25), QPageLayout::Millimeter);
        r.esito = disegnaEtichette(&w, f, prima, etichette);
    } else {
        QPdfWriter w(r.pdf);
        r.esito = disegnaEtichette(&w, f, prima, etichette);
    }
    // conserva runs after the if/else block has closed, so the writer is already destroyed when
    // the file is copied.
    conserva(r.pdf);
    return r;
}

// Builds an address label from its four text fields. The section stays empty unless one is given.
Etichetta indirizzo(const QString &nome, const QString &via, const QString &capCitta,
                    const QString &sezione = {})
{
    Etichetta e;
    e.sezione = sezione;
    e.nome = nome;
    e.indirizzo = via;
    e.capCitta = capCitta;
    return e;
}

// Builds a QSL label with `contatti` contacts whose values come from fixed tables cycled with i %
// 6, so two calls with the same count give the same rows. That is what contatti relies on to
// rebuild the expected words. The day is 10 + i and the time repeats i, so i = 2 gives day 12 and
// time 12:22.
Etichetta qsl(const QString &call, const QString &manager, int contatti, const QString &sezione = {})
{
    static const char *bande[] = {"20m", "40m", "80m", "2m", "70cm", "15m"};
    static const char *modi[] = {"SSB", "CW", "FT8", "FM", "RTTY", "SSB"};
    static const char *rst[] = {"59", "599", "-12", "59", "599", "57"};
    Etichetta e;
    e.tipo = Etichetta::Tipo::Qso;
    e.sezione = sezione;
    e.call = call;
    e.manager = manager;
    for (int i = 0; i < contatti; ++i)
        e.qso << RigaQso{QStringLiteral("%1/03/2026").arg(10 + i), QStringLiteral("1%1:2%1").arg(i),
                         QString::fromLatin1(bande[i % 6]), QString::fromLatin1(modi[i % 6]),
                         QString::fromLatin1(rst[i % 6])};
    return e;
}

// Returns the first sheet whose name starts with the prefix, so "3×7" finds "3×7 (63,5×38,1 mm)".
// An unknown prefix ends the whole run through qFatal; the return after it is never reached.
FormatoEtichette formato(const QString &inizio)
{
    for (const FormatoEtichette &f : formatiEtichette())
        if (f.nome.startsWith(inizio))
            return f;
    qFatal("no sheet %s", qPrintable(inizio));
    return {};
}

// The area text may use: the label shrunk by INTERNO on each side, then clipped to the paper inset
// by BORDO on an A4 page. For a label starting at x = 0, y = 0.5, the shrunk corner is (2.5, 3.0)
// and clipping moves it to (4, 4).
QRectF interno(const QRectF &r)
{
    return r.adjusted(INTERNO, INTERNO, -INTERNO, -INTERNO)
        .intersected(QRectF(BORDO, BORDO, 210 - 2 * BORDO, 297 - 2 * BORDO));
}

// Dark pixels of a page outside the given rectangles (mm), with `margine` pixels of
// antialiasing allowed around them.
int inchiostroFuori(const QImage &pagina, int dpi, const QList<QRectF> &dentro, int margine = 1)
{
    // Pixels per millimetre, about 3.94 at 100 dpi. Each rectangle is widened outward with floor
    // and ceil and then by `margine`, so a left edge at 4 mm becomes pixel 15 and then 14.
    const double px = dpi / 25.4;
    QList<QRect> zone;
    for (const QRectF &r : dentro)
        zone << QRect(
            QPoint(int(std::floor(r.left() * px)) - margine, int(std::floor(r.top() * px)) - margine),
            QPoint(int(std::ceil(r.right() * px)) + margine, int(std::ceil(r.bottom() * px)) + margine));
    int fuori = 0;
    for (int y = 0; y < pagina.height(); ++y) {
        // The scan line is read one byte per pixel, so the page must be in an 8-bit grey format.
        // Values under 200 count as ink.
        const uchar *riga = pagina.constScanLine(y);
        for (int x = 0; x < pagina.width(); ++x)
            if (riga[x] < 200) {
                bool ok = false;
                for (const QRect &z : zone)
                    ok = ok || z.contains(x, y);
                // A dark pixel is counted only when no zone contains it. An empty list of
                // rectangles makes every dark pixel count.
                fuori += ok ? 0 : 1;
            }
    }
    return fuori;
}

// Where ink is, in cells of `cella` pixels.
QImage maschera(const QImage &pagina, int cella)
{
    // The mask has one grey pixel per cell, rounded up, so a width of 827 pixels with cells of 4
    // gives 207 cells. It starts all white.
    QImage m((pagina.width() + cella - 1) / cella, (pagina.height() + cella - 1) / cella,
             QImage::Format_Grayscale8);
    m.fill(255);
    for (int y = 0; y < pagina.height(); ++y) {
        const uchar *riga = pagina.constScanLine(y);
        for (int x = 0; x < pagina.width(); ++x)
            if (riga[x] < 160)
                m.scanLine(y / cella)[x / cella] = 0;
    }
    return m;
}

// Cells inked in `a` with no inked cell of `b` at most one cell away.
int senzaRiscontro(const QImage &a, const QImage &b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            // Only inked (zero) cells of `a` are looked at. The match is searched for in `b`
            // across the 3×3 block around the cell.
            if (a.constScanLine(y)[x] != 0)
                continue;
            bool trovato = false;
            for (int dy = -1; dy <= 1 && !trovato; ++dy)
                for (int dx = -1; dx <= 1 && !trovato; ++dx) {
                    const int yy = y + dy, xx = x + dx;
                    // Neighbours outside `b` count as no match. The loops stop at the first inked
                    // neighbour.
                    trovato = yy >= 0 && xx >= 0 && yy < b.height() && xx < b.width() &&
                              b.constScanLine(yy)[xx] == 0;
                }
            // The count is one-sided, which is why golden calls it both ways, once for missing ink
            // and once for added ink.
            n += trovato ? 0 : 1;
        }
    return n;
}

// Counts the inked cells of a mask made by maschera. golden uses this count to scale its
// tolerance.
int inchiostrate(const QImage &m)
{
    int n = 0;
    for (int y = 0; y < m.height(); ++y)
        for (int x = 0; x < m.width(); ++x)
            n += m.constScanLine(y)[x] == 0 ? 1 : 0;
    return n;
}

}  // namespace

// Qt Test runs the private slots in order, feeding each test the rows of its _data slot. Every
// test builds labels, draws them to a temporary PDF and reads it back as words or as raster pages.
class TestEtichette : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Skipping inside initTestCase skips every test, because all of them read the PDF back
        // through these tools.
        if (!strumento("pdftotext") || !strumento("pdftoppm"))
            QSKIP("poppler-utils (pdftotext, pdftoppm) is not installed: run tools/setup.sh");
    }

    // The three sheets as they are sold: names, counts and the published measures.
    void formati_data()
    {
        // The measures are in millimetres and are compared to the sheet definitions within 0.01
        // mm.
        QTest::addColumn<QString>("nome");
        QTest::addColumn<int>("perFoglio");
        QTest::addColumn<double>("sinistro");
        QTest::addColumn<double>("superiore");
        QTest::addColumn<double>("passoOrizzontale");
        QTest::addColumn<double>("passoVerticale");
        QTest::newRow("21") << QStringLiteral("3×7 (63,5×38,1 mm)") << 21 << 7.21 << 15.15 << 66.04 << 38.1;
        QTest::newRow("14") << QStringLiteral("2×7 (99,1×38,1 mm)") << 14 << 4.65 << 15.15 << 101.6 << 38.1;
        QTest::newRow("24") << QStringLiteral("3×8 (70×37 mm)") << 24 << 0.0 << 0.5 << 70.0 << 37.0;
    }
    void formati()
    {
        QFETCH(QString, nome);
        const QList<FormatoEtichette> tutti = formatiEtichette();
        // Exactly three predefined sheets are expected, and each row finds its sheet by its full
        // name.
        QCOMPARE(tutti.size(), 3);
        const auto f =
            std::find_if(tutti.begin(), tutti.end(), [&](const auto &x) { return x.nome == nome; });
        QVERIFY2(f != tutti.end(), qPrintable(nome));
        QTEST(f->perFoglio(), "perFoglio");
        QFETCH(double, sinistro);
        QFETCH(double, superiore);
        QFETCH(double, passoOrizzontale);
        QFETCH(double, passoVerticale);
        QVERIFY(std::abs(f->margineSinistro - sinistro) < 0.01);
        QVERIFY(std::abs(f->margineSuperiore - superiore) < 0.01);
        QVERIFY(std::abs(f->passoOrizzontale - passoOrizzontale) < 0.01);
        QVERIFY(std::abs(f->passoVerticale - passoVerticale) < 0.01);
        // An empty message from controllaFormato means the sheet is accepted. errori shows the
        // messages given otherwise.
        QCOMPARE(controllaFormato(*f), QString());
        // Centred on the page.
        const QRectF ultima = rettangoloEtichetta(*f, f->perFoglio());
        // Centring means the last label leaves the same margin on the right and bottom as on the
        // left and top. For 3×7, 7.21 + 2 × 66.04 + 63.5 = 202.79, leaving 7.21 mm; vertically,
        // 15.15 + 6 × 38.1 + 38.1 = 281.85, leaving 15.15 mm.
        QVERIFY(std::abs((210 - ultima.right()) - f->margineSinistro) < 0.01);
        QVERIFY(std::abs((297 - ultima.bottom()) - f->margineSuperiore) < 0.01);
    }

    // Each label's first line starts at its label's corner plus the inner margin (and at
    // least 4 mm from the paper's edge), within 0.2 mm, on every sheet; the lines of the
    // labels of a row stand alike.
    void posizioni_data()
    {
        // The printer rows draw through a QPrinter set to Letter with wide margins, so they check
        // the labels still land by the A4 measures.
        QTest::addColumn<QString>("foglio");
        QTest::addColumn<bool>("stampante");
        QTest::newRow("3×7") << QStringLiteral("3×7") << false;
        QTest::newRow("2×7") << QStringLiteral("2×7") << false;
        QTest::newRow("3×8") << QStringLiteral("3×8") << false;
        QTest::newRow("3×7 stampante") << QStringLiteral("3×7") << true;
        QTest::newRow("3×8 stampante") << QStringLiteral("3×8") << true;
    }
    void posizioni()
    {
        QFETCH(QString, foglio);
        QFETCH(bool, stampante);
        const FormatoEtichette f = formato(foglio);
        QList<Etichetta> tutte;
        // A full sheet, one label per place, named S01, S02… after its place so each word can be
        // traced to its label.
        for (int n = 1; n <= f.perFoglio(); ++n)
            tutte << indirizzo(QStringLiteral("S%1").arg(n, 2, 10, QChar(u'0')),
                               QStringLiteral("Via Roma %1").arg(n), QStringLiteral("00100 Roma"));
        QTemporaryDir dir;
        const Prodotto p = stampa(dir, f, 1, tutte, stampante);
        QCOMPARE(p.esito.errore, QString());
        QCOMPARE(p.esito.pagine, 1);
        QCOMPARE(p.esito.avvisi, QStringList());
        QList<QSizeF> fogli;
        // parole returns the words with their boxes in millimetres and fills `fogli` with each
        // page's size.
        const QList<Parola> l = parole(p.pdf, &fogli);
        QCOMPARE(fogli.size(), 1);
        QVERIFY2(std::abs(fogli[0].width() - 210) < 0.1 && std::abs(fogli[0].height() - 297) < 0.1,
                 qPrintable(QStringLiteral("%1×%2 mm").arg(fogli[0].width()).arg(fogli[0].height())));
        for (int n = 1; n <= f.perFoglio(); ++n) {
            const QRectF posto = rettangoloEtichetta(f, n);
            // The first label of n's row: with 3 columns, n = 5 gives 4 / 3 × 3 + 1 = 4. Its top
            // is the reference for the rest of the row.
            const int inizioRiga = (n - 1) / f.colonne * f.colonne + 1;
            const Parola *primo = cerca(l, QStringLiteral("S%1").arg(inizioRiga, 2, 10, QChar(u'0')));
            QVERIFY(primo);
            const Parola *w = cerca(l, QStringLiteral("S%1").arg(n, 2, 10, QChar(u'0')));
            QVERIFY2(w, qPrintable(QString::number(n)));
            const QString dove = QStringLiteral("label %1: word at %2,%3 mm, label at %4,%5 mm")
                                     .arg(n)
                                     .arg(w->mm.left())
                                     .arg(w->mm.top())
                                     .arg(posto.left())
                                     .arg(posto.top());
            // The expected left edge is the label's left plus the inner margin, but never under
            // BORDO. On the 3×8 sheet, whose first column starts at 0, that gives 4 mm rather than
            // 2.5.
            QVERIFY2(std::abs(w->mm.left() - std::max(posto.left() + INTERNO, BORDO)) < 0.2,
                     qPrintable(dove));
            QVERIFY2(std::abs(w->mm.top() - primo->mm.top()) < 0.2, qPrintable(dove));
        }
        // Every word inside its own label, none where a printer cannot print.
        for (const Parola &w : l) {
            bool dentro = false;
            for (int n = 1; n <= f.perFoglio(); ++n)
                dentro = dentro ||
                         interno(rettangoloEtichetta(f, n)).adjusted(-0.2, -0.2, 0.2, 0.2).contains(w.mm);
            QVERIFY2(dentro, qPrintable(w.testo));
            QVERIFY2(w.mm.left() >= BORDO - 0.2 && w.mm.top() >= BORDO - 0.2 &&
                         w.mm.right() <= 210 - BORDO + 0.2 && w.mm.bottom() <= 297 - BORDO + 0.2,
                     qPrintable(w.testo));
        }
        QList<QRectF> dentro;
        for (int n = 1; n <= f.perFoglio(); ++n)
            dentro << interno(rettangoloEtichetta(f, n));
        const QList<QImage> img = pagine(p.pdf, 100);
        QCOMPARE(img.size(), 1);
        // The text check misses lines and shapes, so the page is also rasterised at 100 dpi and
        // any ink outside the labels' inner rectangles fails.
        QCOMPARE(inchiostroFuori(img[0], 100, dentro), 0);
    }

    // The test sheet: each outline where the sheet has its label, within 0.2 mm, read on
    // the page rasterised at 300 dpi (the middle of the line on each side).
    void foglioProva()
    {
        // The inner braces destroy the writer before the file is copied and rasterised.
        const FormatoEtichette f = formato(QStringLiteral("3×7"));
        QTemporaryDir dir;
        const QString pdf = dir.filePath("prova.pdf");
        {
            QPdfWriter w(pdf);
            const EsitoEtichette e = disegnaFoglioProva(&w, f);
            QCOMPARE(e.errore, QString());
            QCOMPARE(e.pagine, 1);
        }
        conserva(pdf);
        const QList<QImage> img = pagine(pdf, 300);
        QCOMPARE(img.size(), 1);
        const QImage &pg = img[0];
        const double px = 300 / 25.4;
        // The middle of the dark run nearest `atteso` along a row or a column.
        auto linea = [&](bool orizzontale, double fisso, double atteso) {
            // Centre of darkness weighted over ±8 pixels, about ±0.68 mm at 300 dpi, around the
            // expected edge. Using i + 0.5 counts from pixel centres. When no ink is found it
            // returns -1000, so the 0.2 mm check fails.
            const int c = int(std::round(fisso * px));
            const int a = int(std::round(atteso * px));
            double somma = 0, peso = 0;
            for (int i = a - 8; i <= a + 8; ++i) {
                const int x = orizzontale ? i : c;
                const int y = orizzontale ? c : i;
                if (x < 0 || y < 0 || x >= pg.width() || y >= pg.height())
                    continue;
                const double nero = 255 - pg.constScanLine(y)[x];
                somma += nero * (i + 0.5);
                peso += nero;
            }
            return peso > 0 ? somma / peso / px : -1000;
        };
        for (int n = 1; n <= f.perFoglio(); ++n) {
            const QRectF r = rettangoloEtichetta(f, n);
            // Sample away from the number in the middle and from the corners.
            const double mx = r.left() + r.width() / 4, my = r.top() + r.height() / 4;
            // Sampling a quarter of the way in keeps the number in the middle of the label and the
            // corners from weighting the centroid.
            const double sinistra = linea(true, my, r.left());
            const double destra = linea(true, my, r.right());
            const double alto = linea(false, mx, r.top());
            const double basso = linea(false, mx, r.bottom());
            const QString dove = QStringLiteral("label %1: %2..%3 × %4..%5, measured %6..%7 × %8..%9")
                                     .arg(n)
                                     .arg(r.left())
                                     .arg(r.right())
                                     .arg(r.top())
                                     .arg(r.bottom())
                                     .arg(sinistra)
                                     .arg(destra)
                                     .arg(alto)
                                     .arg(basso);
            QVERIFY2(std::abs(sinistra - r.left()) < 0.2, qPrintable(dove));
            QVERIFY2(std::abs(destra - r.right()) < 0.2, qPrintable(dove));
            QVERIFY2(std::abs(alto - r.top()) < 0.2, qPrintable(dove));
            QVERIFY2(std::abs(basso - r.bottom()) < 0.2, qPrintable(dove));
        }
    }

    // A partly used sheet: the first label goes where the user says, the rest follow row
    // by row and onto a new sheet from its first label.
    void inizio_data()
    {
        // prima is the starting place and quante the number of labels. Examples: from 5 with 17
        // labels the places are 5 to 21, exactly one sheet; from 20 with 4 they are 20 to 23,
        // spilling onto sheet 2; 43 from 1 needs 3 sheets, since 2 × 21 = 42.
        QTest::addColumn<int>("prima");
        QTest::addColumn<int>("quante");
        QTest::addColumn<int>("pagine");
        QTest::newRow("da 5") << 5 << 1 << 1;
        QTest::newRow("da 5, fino in fondo") << 5 << 17 << 1;
        QTest::newRow("da 20, su due fogli") << 20 << 4 << 2;
        QTest::newRow("l'ultima") << 21 << 1 << 1;
        QTest::newRow("tre fogli") << 1 << 43 << 3;
    }
    void inizio()
    {
        QFETCH(int, prima);
        QFETCH(int, quante);
        const FormatoEtichette f = formato(QStringLiteral("3×7"));
        QList<Etichetta> tutte;
        for (int n = 1; n <= quante; ++n)
            tutte << indirizzo(QStringLiteral("E%1").arg(n), QStringLiteral("Via Po 1"),
                               QStringLiteral("10100 Torino"));
        QTemporaryDir dir;
        const Prodotto p = stampa(dir, f, prima, tutte);
        QCOMPARE(p.esito.errore, QString());
        QTEST(p.esito.pagine, "pagine");
        const QList<Parola> l = parole(p.pdf);
        QList<QList<QRectF>> usati(p.esito.pagine);
        for (int n = 1; n <= quante; ++n) {
            // The place counts across all sheets. With prima 20 and n = 3 it is 22, which is page
            // (21 / 21) + 1 = 2 and place (21 % 21) + 1 = 1.
            const int posto = prima - 1 + n;  // counted over all sheets
            const int pagina = (posto - 1) / 21 + 1;
            const QRectF r = rettangoloEtichetta(f, (posto - 1) % 21 + 1);
            // usati collects, page by page, the only areas where ink is allowed.
            usati[pagina - 1] << interno(r);
            const Parola *w = cerca(l, QStringLiteral("E%1").arg(n), pagina);
            QVERIFY2(w, qPrintable(QStringLiteral("E%1 on page %2").arg(n).arg(pagina)));
            QVERIFY2(interno(r).adjusted(-0.2, -0.2, 0.2, 0.2).contains(w->mm),
                     qPrintable(QStringLiteral("E%1 not in its label").arg(n)));
        }
        // Nothing else on the pages: the labels before the first stay blank.
        const QList<QImage> img = pagine(p.pdf, 100);
        // The places before prima hold no label, so any ink in them shows up outside usati.
        QCOMPARE(img.size(), p.esito.pagine);
        for (int i = 0; i < img.size(); ++i)
            QCOMPARE(inchiostroFuori(img[i], 100, usati[i]), 0);
    }

    // A street too long for one line goes on two at the size of the lines around it (not
    // shrunk under 6 pt, the house number kept); one that cannot fit even so is cut with an
    // ellipsis and told by the label's place on the sheet; nothing leaves its label.
    void indirizzoLungo_data()
    {
        QTest::addColumn<FormatoEtichette>("f");
        QTest::addColumn<QString>("avviso");
        QTest::addColumn<bool>("comeLaCitta");  // the two lines as large as the town's
        QTest::newRow("3×7") << formato(QStringLiteral("3×7"))
                             << QStringLiteral("Etichetta 9 (sezione GE01): indirizzo troncato") << true;
        QTest::newRow("3×8") << formato(QStringLiteral("3×8"))
                             << QStringLiteral("Etichetta 9 (sezione GE01): indirizzo troncato") << true;
        // 40 to a sheet, edge to edge, as the dialog makes a sheet of the user's measures.
        FormatoEtichette f;
        // 4 × 52.5 = 210 and 10 × 29.7 = 297, so the labels fill the A4 page. The margins are not
        // set here.
        f.nome = QStringLiteral("4×10");
        f.colonne = 4;
        f.righe = 10;
        f.larghezza = f.passoOrizzontale = 52.5;
        f.altezza = f.passoVerticale = 29.7;
        QTest::newRow("4×10") << f << QStringLiteral("Etichetta 9 (sezione GE01): indirizzo troncato")
                              << false;
    }
    void indirizzoLungo()
    {
        QFETCH(FormatoEtichette, f);
        QFETCH(QString, avviso);
        QFETCH(bool, comeLaCitta);
        const QString lungo = QStringLiteral("Piazza dei Martiri della Libertà e delle Onoranze 127");
        const QString lunghissimo = QStringLiteral(
            "Via dei Santissimi Apostoli Pietro e Paolo della Congregazione dell'Oratorio di San "
            "Filippo Neri 1234/B, scala C, interno 15, presso la sede della sezione");
        QList<Etichetta> tutte{indirizzo(QStringLiteral("Sezione A.R.I. di Roma"), lungo,
                                         QStringLiteral("00100 Roma RM"), QStringLiteral("RM01")),
                               indirizzo(QStringLiteral("Sezione A.R.I. di Genova"), lunghissimo,
                                         QStringLiteral("16100 Genova GE"), QStringLiteral("GE01"))};
        QTemporaryDir dir;
        // In the middle of the sheet, with labels all around them.
        const Prodotto p = stampa(dir, f, 8, tutte);
        QCOMPARE(p.esito.errore, QString());
        QCOMPARE(p.esito.avvisi, QStringList{avviso});
        const QList<Parola> l = parole(p.pdf);
        const QRectF primo = interno(rettangoloEtichetta(f, 8));
        const QRectF secondo = interno(rettangoloEtichetta(f, 9));

        // Whole, on two lines, every word at least 6 pt (where the label is wide enough, as
        // large as the town's).
        QStringList letto;
        // righe collects one y-centre per printed line of the street.
        QList<double> righe;
        const Parola *citta = cerca(l, QStringLiteral("00100"));
        QVERIFY(citta);
        for (const Parola &w : l) {
            // A word is taken only if it lies inside the first label, is part of the street and
            // sits above the town line. lungo.contains matches substrings, so reading also waits
            // for the first "Piazza".
            if (!primo.adjusted(-0.2, -0.2, 0.2, 0.2).contains(w.mm) || !lungo.contains(w.testo) ||
                w.mm.top() >= citta->mm.top() || w.testo == QStringLiteral("Roma"))
                continue;
            if (letto.isEmpty() && w.testo != QStringLiteral("Piazza"))
                continue;
            letto << w.testo;
            // A word starts a new line when its centre lies more than 0.3 mm from the last line's
            // centre.
            if (righe.isEmpty() || std::abs(righe.last() - w.mm.center().y()) > 0.3)
                righe << w.mm.center().y();
            // PT converts points to millimetres, so 6 * PT is the 6 pt floor.
            QVERIFY2(w.mm.height() >= 6 * PT, qPrintable(QString::number(w.mm.height() / PT)));
            if (comeLaCitta)
                QVERIFY2(std::abs(w.mm.height() - citta->mm.height()) < 0.1, qPrintable(w.testo));
        }
        // Joining the words must give back the street whole and in order, so no word was dropped
        // or cut.
        QCOMPARE(letto.join(u' '), lungo);
        QCOMPARE(righe.size(), 2);

        // Cut: the ellipsis ends its second line, the line is at least 6 pt, nothing after it.
        const Parola *santissimi = cerca(l, QStringLiteral("Santissimi"));
        // "Santissimi" is the first word of the street that is cut; its height shows the line was
        // not shrunk under 6 pt.
        QVERIFY(santissimi);
        QVERIFY2(santissimi->mm.height() >= 6 * PT,
                 qPrintable(QString::number(santissimi->mm.height() / PT)));
        bool ellissi = false;
        for (const Parola &w : l)
            ellissi =
                ellissi || (secondo.adjusted(-0.2, -0.2, 0.2, 0.2).contains(w.mm) && w.testo.endsWith(u'…'));
        QVERIFY(ellissi);
        // The word "sezione" occurs only at the very end of the long street, so its absence shows
        // the text after the ellipsis was dropped. The town line, checked by "Genova", is still
        // printed.
        QVERIFY(!cerca(l, QStringLiteral("sezione")));
        QVERIFY(cerca(l, QStringLiteral("Genova")));

        // No ink beyond either label's inner rectangle.
        const QList<QImage> img = pagine(p.pdf, 100);
        QCOMPARE(img.size(), 1);
        QCOMPARE(inchiostroFuori(img[0], 100, {primo, secondo}), 0);
    }

    // A right-to-left override in a section's name or a call (from a list or a log) would
    // print the rest of the line backwards: the labels print the letters as they stand.
    void testoRovesciato()
    {
        // U+202E is the Unicode right-to-left override character.
        const QChar rlo(0x202E);
        const QList<Etichetta> tutte{
            indirizzo(QStringLiteral("Sezione A.R.I. di ") + rlo + QStringLiteral("Torino"),
                      QStringLiteral("Via ") + rlo + QStringLiteral("Roma 12"),
                      QStringLiteral("10121 Torino TO"), QStringLiteral("TO") + rlo + QStringLiteral("01")),
            qsl(QStringLiteral("IQ1") + rlo + QStringLiteral("XTO"), QString(), 1)};
        QTemporaryDir dir;
        const Prodotto p = stampa(dir, formato(QStringLiteral("3×7")), 1, tutte);
        QCOMPARE(p.esito.errore, QString());
        const QList<Parola> l = parole(p.pdf);
        QVERIFY(!l.isEmpty());
        QStringList testo;
        for (const Parola &w : l)
            testo << w.testo;
        // "IQ1XTO" is expected as one word, so the call reads back with the override gone from the
        // extracted text.
        for (const QString &parola : {QStringLiteral("Torino"), QStringLiteral("Roma"), QStringLiteral("12"),
                                      QStringLiteral("IQ1XTO")})
            QVERIFY2(testo.contains(parola), qPrintable(testo.join(u' ')));
        // Left to right as written.
        QVERIFY(cerca(l, QStringLiteral("di"))->mm.left() < cerca(l, QStringLiteral("Torino"))->mm.left());
        // Both checks compare left edges, so each word must stand to the left of the one that
        // follows it when written.
        QVERIFY(cerca(l, QStringLiteral("Roma"))->mm.left() < cerca(l, QStringLiteral("12"))->mm.left());
    }

    // Four contacts fit a label of every sheet; a fifth and sixth are left out and told.
    void contatti_data()
    {
        // With five contacts one is dropped, with six two; the warning's noun and verb agree with
        // the count.
        QTest::addColumn<QString>("foglio");
        QTest::addColumn<int>("quanti");
        QTest::addColumn<QStringList>("avvisi");
        QTest::newRow("3×7, quattro") << QStringLiteral("3×7") << 4 << QStringList();
        QTest::newRow("3×8, quattro") << QStringLiteral("3×8") << 4 << QStringList();
        QTest::newRow("2×7, quattro") << QStringLiteral("2×7") << 4 << QStringList();
        QTest::newRow("3×7, cinque")
            << QStringLiteral("3×7") << 5
            << QStringList{
                   QStringLiteral("Etichetta 1 (sezione MI02): 1 contatto oltre i primi 4 non stampato")};
        QTest::newRow("3×7, sei")
            << QStringLiteral("3×7") << 6
            << QStringList{
                   QStringLiteral("Etichetta 1 (sezione MI02): 2 contatti oltre i primi 4 non stampati")};
    }
    void contatti()
    {
        QFETCH(QString, foglio);
        QFETCH(int, quanti);
        const FormatoEtichette f = formato(foglio);
        QTemporaryDir dir;
        const Prodotto p =
            stampa(dir, f, 1,
                   {qsl(QStringLiteral("IQ2MI"), QStringLiteral("IK2ABC"), quanti, QStringLiteral("MI02"))});
        QCOMPARE(p.esito.errore, QString());
        QTEST(p.esito.avvisi, "avvisi");
        const QList<Parola> l = parole(p.pdf);
        // Every expected word must lie inside the first label's inner rectangle, with the usual
        // 0.2 mm allowance.
        const QRectF r = interno(rettangoloEtichetta(f, 1)).adjusted(-0.2, -0.2, 0.2, 0.2);
        QStringList attese{QStringLiteral("A:"),     QStringLiteral("IQ2MI"), QStringLiteral("via"),
                           QStringLiteral("IK2ABC"), QStringLiteral("Data"),  QStringLiteral("UTC"),
                           QStringLiteral("Banda"),  QStringLiteral("Modo"),  QStringLiteral("RST"),
                           QStringLiteral("TNX"),    QStringLiteral("QSO"),   QStringLiteral("PSE"),
                           QStringLiteral("QSL")};
        // qsl's tables are fixed, so a label built with 4 contacts has the same first four rows
        // that were printed, whatever the call and count.
        const Etichetta e = qsl(QString(), QString(), 4);
        for (const RigaQso &q : e.qso)
            attese << q.data << q.ora << q.banda << q.modo << q.rst;
        for (const QString &a : attese) {
            const Parola *w = cerca(l, a);
            QVERIFY2(w, qPrintable(a));
            QVERIFY2(r.contains(w->mm), qPrintable(a));
        }
        // One line per contact, in order, below the header.
        double sopra = cerca(l, QStringLiteral("Data"))->mm.top();
        // Each contact's date must sit more than 1 mm below the previous line's top. Its mode must
        // share the same centre y, compared exactly, since both are on one line.
        for (const RigaQso &q : e.qso) {
            const Parola *w = cerca(l, q.data);
            QVERIFY(w->mm.top() > sopra + 1);
            QCOMPARE(cerca(l, q.modo)->mm.center().y(), w->mm.center().y());
            sopra = w->mm.top();
        }
        // These are the days of the fifth and sixth contacts (i = 4 and 5), which must not appear.
        QVERIFY(!cerca(l, QStringLiteral("14/03/2026")));
        QVERIFY(!cerca(l, QStringLiteral("15/03/2026")));
        QVERIFY(cerca(l, QStringLiteral("TNX"))->mm.top() > sopra);
    }

    // A warning names the label by its place on its sheet, the sheet too after the first.
    void avvisiPerPosto()
    {
        // Starting at 21, the three labels take place 21 of sheet 1 and places 1 and 2 of sheet 2.
        // The second label has only 4 contacts, so it gets no warning, and only the sheet-2
        // warning carries "Foglio 2".
        QTemporaryDir dir;
        const Prodotto p = stampa(dir, formato(QStringLiteral("3×7")), 21,
                                  {qsl(QStringLiteral("IQ1AA"), QString(), 5, QStringLiteral("TO01")),
                                   qsl(QStringLiteral("IQ2BB"), QString(), 4, QStringLiteral("MI01")),
                                   qsl(QStringLiteral("IQ3CC"), QString(), 6, QStringLiteral("VR01"))});
        QCOMPARE(p.esito.errore, QString());
        QCOMPARE(p.esito.pagine, 2);
        QCOMPARE(p.esito.avvisi,
                 (QStringList{
                     QStringLiteral("Etichetta 21 (sezione TO01): 1 contatto oltre i primi 4 non stampato"),
                     QStringLiteral(
                         "Foglio 2, etichetta 2 (sezione VR01): 2 contatti oltre i primi 4 non stampati")}));
    }

    // A label of the user's own measures too small for four contacts at the smallest
    // size: what does not fit is left out and told, and nothing leaves the label.
    void etichettaPiccola()
    {
        // The sheet still fits A4: 10 + 3 × 47.5 + 45 = 197.5 mm across and 20 + 9 × 25 + 20 = 265
        // mm down. Places 6 and 7 are columns 2 and 3 of the second row.
        FormatoEtichette f;
        f.nome = QStringLiteral("su misura");
        f.colonne = 4;
        f.righe = 10;
        f.larghezza = 45;
        f.altezza = 20;
        f.margineSinistro = 10;
        f.margineSuperiore = 20;
        f.passoOrizzontale = 47.5;
        f.passoVerticale = 25;
        QTemporaryDir dir;
        const Prodotto p =
            stampa(dir, f, 6,
                   {qsl(QStringLiteral("IQ2MI"), QStringLiteral("IK2ABC"), 4, QStringLiteral("MI02")),
                    indirizzo(QStringLiteral("Sezione di Milano"), QStringLiteral("Via Natta 11"),
                              QStringLiteral("20151 Milano MI"), QStringLiteral("MI01"))});
        QCOMPARE(p.esito.errore, QString());
        QCOMPARE(p.esito.avvisi.size(), 1);
        // Only the start of the warning and the phrase "contatti troncati" are fixed. How many
        // contacts were cut is not checked.
        QVERIFY2(p.esito.avvisi[0].startsWith(QStringLiteral("Etichetta 6 (sezione MI02): ")) &&
                     p.esito.avvisi[0].contains(QStringLiteral("contatti troncati")),
                 qPrintable(p.esito.avvisi[0]));
        const QList<Parola> l = parole(p.pdf);
        const QRectF qso = interno(rettangoloEtichetta(f, 6));
        const QRectF via = interno(rettangoloEtichetta(f, 7));
        QVERIFY(cerca(l, QStringLiteral("IQ2MI")));
        QVERIFY(cerca(l, QStringLiteral("Natta")));
        for (const Parola &w : l)
            QVERIFY2(qso.adjusted(-0.2, -0.2, 0.2, 0.2).contains(w.mm) ||
                         via.adjusted(-0.2, -0.2, 0.2, 0.2).contains(w.mm),
                     qPrintable(w.testo));
        const QList<QImage> img = pagine(p.pdf, 100);
        QCOMPARE(img.size(), 1);
        QCOMPARE(inchiostroFuori(img[0], 100, {qso, via}), 0);
    }

    // Sheets that cannot be printed and starts off the sheet are refused with a reason;
    // no labels draw nothing.
    void errori_data()
    {
        // Each row changes one field of the 3×7 sheet, or gives a bad start, and expects the exact
        // message.
        QTest::addColumn<FormatoEtichette>("f");
        QTest::addColumn<int>("prima");
        QTest::addColumn<QString>("errore");
        FormatoEtichette base = formato(QStringLiteral("3×7"));
        FormatoEtichette f = base;
        f.larghezza = 70;
        f.passoOrizzontale = 70;
        // The width overflow in the message is 7.21 + 2 × 70 + 70 = 217.21 mm.
        QTest::newRow("troppo larghe")
            << f << 1
            << QStringLiteral("Le etichette escono dal foglio A4: arrivano a 217,21 mm "
                              "dal bordo sinistro, il foglio è largo 210 mm.");
        f = base;
        f.righe = 8;
        // With 8 rows, 15.15 + 7 × 38.1 + 38.1 = 319.95 mm.
        QTest::newRow("troppe righe")
            << f << 1
            << QStringLiteral("Le etichette escono dal foglio A4: arrivano a 319,95 mm dal "
                              "bordo superiore, il foglio è alto 297 mm.");
        f = base;
        f.passoOrizzontale = 60;
        QTest::newRow("sovrapposte") << f << 1
                                     << QStringLiteral(
                                            "Le etichette si sovrappongono: il passo orizzontale (60 mm) è "
                                            "minore della larghezza (63,5 mm).");
        f = base;
        f.margineSuperiore = -1;
        QTest::newRow("margine negativo")
            << f << 1 << QStringLiteral("I margini del foglio non possono essere negativi.");
        f = base;
        f.altezza = 5;
        // 5 mm is under the 12 mm minimum height named in the message.
        QTest::newRow("minuscole") << f << 1
                                   << QStringLiteral(
                                          "Le etichette sono troppo piccole: servono almeno 20×12 mm.");
        f = base;
        f.colonne = 0;
        QTest::newRow("nessuna colonna")
            << f << 1 << QStringLiteral("Il foglio deve avere almeno una colonna e una riga di etichette.");
        f = base;
        // A NaN width must be refused by its own message, not slip past the range checks.
        f.larghezza = std::nan("");
        QTest::newRow("misura non valida")
            << f << 1 << QStringLiteral("Le misure del foglio di etichette non sono valide.");
        // The start must lie between 1 and the sheet's 21 places, so both 0 and 22 are refused.
        QTest::newRow("prima 0") << base << 0
                                 << QStringLiteral("L'etichetta da cui iniziare deve essere tra 1 e 21.");
        QTest::newRow("prima 22") << base << 22
                                  << QStringLiteral("L'etichetta da cui iniziare deve essere tra 1 e 21.");
    }
    // Any refusal must also draw no pages.
    void errori()
    {
        QFETCH(FormatoEtichette, f);
        QFETCH(int, prima);
        QTemporaryDir dir;
        const Prodotto p =
            stampa(dir, f, prima, {indirizzo(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"))});
        QTEST(p.esito.errore, "errore");
        QCOMPARE(p.esito.pagine, 0);
    }
    // An empty list is not an error. It makes no pages, and nothing can be rasterised from the
    // PDF.
    void nienteDaStampare()
    {
        QTemporaryDir dir;
        const Prodotto p = stampa(dir, formato(QStringLiteral("2×7")), 3, {});
        QCOMPARE(p.esito.errore, QString());
        QCOMPARE(p.esito.pagine, 0);
        QCOMPARE(p.esito.avvisi, QStringList());
        QVERIFY(pagine(p.pdf, 50).isEmpty());
    }

    // Whole pages against golden pictures at 100 dpi. The labels use DejaVu Sans, which
    // tools/setup.sh installs; hinting and antialiasing still differ a little between
    // machines, so the pages are compared as masks of where ink is, in cells of 4 pixels
    // (1 mm), each cell allowed to move by one, and at most 1 in 200 inked cells unmatched.
    void golden_data()
    {
        // The data tag is also the reference file's name, so renaming a row needs a new golden
        // picture.
        QTest::addColumn<QString>("foglio");
        QTest::addColumn<int>("prima");
        QTest::addColumn<QStringList>("avvisi");
        QTest::newRow("etichette-3x7") << QStringLiteral("3×7") << 2 << QStringList();
        QTest::newRow("etichette-2x7") << QStringLiteral("2×7") << 1 << QStringList();
        QTest::newRow("etichette-3x8") << QStringLiteral("3×8") << 4 << QStringList();
    }
    void golden()
    {
        QFETCH(QString, foglio);
        QFETCH(int, prima);
        // The six labels cover an address, a one-contact QSL, a long name with quotes, four
        // contacts, a street that has to wrap and a very long call.
        QList<Etichetta> tutte{
            indirizzo(QStringLiteral("Sezione A.R.I. di Roma"), QStringLiteral("Via Tiburtina 123"),
                      QStringLiteral("00159 Roma RM"), QStringLiteral("RM01")),
            qsl(QStringLiteral("IQ0RM"), QString(), 1, QStringLiteral("RM01")),
            indirizzo(QStringLiteral("Sezione A.R.I. di Reggio nell'Emilia \"Guglielmo Marconi\""),
                      QStringLiteral("Casella Postale 12"), QStringLiteral("42121 Reggio nell'Emilia RE"),
                      QStringLiteral("RE01")),
            qsl(QStringLiteral("IQ4RE/P"), QStringLiteral("IK4XYZ"), 4, QStringLiteral("RE01")),
            indirizzo(QStringLiteral("Sezione A.R.I. di Aosta"),
                      QStringLiteral("Via dei Santissimi Apostoli Pietro e Paolo della Congregazione 1234/B"),
                      QStringLiteral("11100 Aosta AO"), QStringLiteral("AO01")),
            qsl(QStringLiteral("II1ABCDEFGHIJKLMNOPQRSTUVWXYZ"), QStringLiteral("IW1QQQ"), 3,
                QStringLiteral("AO01")),
        };
        QTemporaryDir dir;
        const Prodotto p = stampa(dir, formato(foglio), prima, tutte);
        QCOMPARE(p.esito.errore, QString());
        QCOMPARE(p.esito.pagine, 1);
        QTEST(p.esito.avvisi, "avvisi");
        const QList<QImage> img = pagine(p.pdf, 100);
        QCOMPARE(img.size(), 1);
        const QString nome = QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".png");
        // The reference is read from the source tree, not the build directory.
        const QString file = QStringLiteral(TARVONI_SOURCE_DIR "/tests/reports/golden/") + nome;
        // Black and white keeps the reference small and is all the comparison looks at.
        const QImage nuova = img[0].convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
        // With TARVONI_REGOLDEN=1 the page is saved as the new reference and the test passes
        // without comparing.
        if (qEnvironmentVariableIntValue("TARVONI_REGOLDEN") == 1) {
            QVERIFY(nuova.save(file));
            return;
        }
        const QImage attesa(file);
        // A missing reference fails the test after saving this run's page to the temp directory
        // for inspection.
        if (attesa.isNull()) {
            const QString qui = QDir::temp().filePath(nome);
            nuova.save(qui);
            QFAIL(qPrintable(
                QStringLiteral("reference tests/reports/golden/%1 is missing (this run's page is %2); "
                               "make it (and look at it) with\n"
                               "  TARVONI_REGOLDEN=1 ctest --test-dir <build dir> -R test_etichette")
                    .arg(nome, qui)));
        }
        // Pages of different sizes fail at once, before the masks are built and compared.
        QCOMPARE(attesa.size(), nuova.size());
        const QImage a = maschera(attesa.convertToFormat(QImage::Format_Grayscale8), 4);
        const QImage b = maschera(nuova.convertToFormat(QImage::Format_Grayscale8), 4);
        const int mancanti = senzaRiscontro(a, b);
        const int inPiu = senzaRiscontro(b, a);
        // The tolerance is one unmatched cell in 200 inked cells of the reference, but never under
        // 4. For example, 3000 inked cells allow 15.
        const int limite = std::max(4, inchiostrate(a) / 200);
        if (mancanti > limite || inPiu > limite) {
            const QString qui = QDir::temp().filePath(nome);
            nuova.save(qui);
            QFAIL(qPrintable(
                QStringLiteral("%1 differs from the reference: %2 cells of ink missing, %3 added "
                               "(at most %4); this run's page is %5 (if the change is wanted: "
                               "TARVONI_REGOLDEN=1 ctest --test-dir <build dir> -R test_etichette)")
                    .arg(nome)
                    .arg(mancanti)
                    .arg(inPiu)
                    .arg(limite)
                    .arg(qui)));
        }
    }
};

// The moc output is included because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestEtichette)
#include "test_etichette.moc"
