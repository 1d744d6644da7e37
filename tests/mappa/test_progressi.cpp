// The award's progress: events from the section records (and confirmation dates from
// elsewhere), the cumulative counts, the counts by region, the province table, and the
// charts the window draws from them.
#include "mappa/andamento.h"
#include "mappa/progressi.h"
#include "mappa/regioni.h"
#include "registro/diploma.h"
#include "store/tabelle/conservati.h"
#include "store/tabelle/sezioni.h"
#include "support/ambiente.h"

#include <QDateTime>

#include <QBarSet>
#include <QChart>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLineSeries>
#include <QRegularExpression>

using namespace mappa;

namespace {

// Builds a section record for eventiDaSezioni and perRegione; the date is stored as ISO text, and
// a default (null) QDate becomes an empty string, which is how the rows below write "no date".
store::Sezione sez(const QString &codice, const QString &stato, const QDate &data = {},
                   const QString &provincia = QString())
{
    store::Sezione s;
    s.codice = codice;
    s.stato = stato;
    s.data = data.toString(Qt::ISODate);
    s.provincia = provincia;
    return s;
}

// Renders events as code, letter and date, the letter taken by indexing "LCA" with the kind's
// integer value; the expected strings hold only while the kinds keep the order worked, confirmed,
// credited. A confirmation of section 03 on 1 March 2005 reads "03C 2005-03-01".
QString testo(const QList<Evento> &eventi)
{
    QStringList t;
    for (const Evento &e : eventi)
        t << QStringLiteral("%1%2 %3")
                 .arg(e.codice)
                 .arg("LCA"[int(e.tipo)])
                 .arg(e.data.toString(Qt::ISODate));
    return t.join(u',');
}

// Renders one cumulative series as "date=count" pairs joined by commas; an empty series gives an
// empty string, which the "none" row of andamento expects for all three kinds.
QString testo(const QList<Gradino> &gradini)
{
    QStringList t;
    for (const Gradino &g : gradini)
        t << g.data.toString(Qt::ISODate) + u'=' + QString::number(g.conteggio);
    return t.join(u',');
}

// Province codes of the shipped section list.
QStringList provinceFornite()
{
    // If the shipped CSV under the data directory cannot be opened the list is empty, and
    // provinceDellElenco_data then fails its size check instead of running no rows.
    QFile f(ProgramDir::dataDir() + QStringLiteral("sezioni.csv"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList righe = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // The header row is taken off and gives the index of the "seprovincia" column; without that
    // column the index is -1, QList::value(-1) gives an empty code for every row, and the single
    // empty code again fails the size check.
    const int colonna = righe.takeFirst().split(u',').indexOf(QStringLiteral("seprovincia"));
    QSet<QString> codici;
    // Each quoted field is replaced by "x" before splitting, so commas inside quotes cannot move
    // the province column; the row is taken by value because replace changes it.
    static const QRegularExpression virgolette(QStringLiteral("\"[^\"]*\""));
    for (QString r : righe)
        codici << r.replace(virgolette, QStringLiteral("x")).split(u',').value(colonna);
    // The set drops repeated codes; sorting gives the data rows a stable order.
    QStringList l(codici.begin(), codici.end());
    l.sort();
    return l;
}

// Returns the points of the first line series with that name, or an empty list, so an absent
// series or one that is not a line series fails the comparison instead of crashing.
QList<QPointF> punti(QChart *c, const QString &nome)
{
    for (QAbstractSeries *s : c->series())
        if (s->name() == nome)
            if (auto *l = qobject_cast<QLineSeries *>(s))
                return l->points();
    return {};
}

// Local midnight of the day in milliseconds since the epoch, the x value the expected chart points
// use for that day.
qreal t(int a, int m, int g)
{
    return qreal(QDate(a, m, g).startOfDay().toMSecsSinceEpoch());
}

}  // namespace

class TestProgressi : public QObject
{
    Q_OBJECT

private slots:
    // Italian is the default locale because the window's texts are compared in their Italian form;
    // cleanup puts back the C locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy)); }
    void cleanupTestCase() { QLocale::setDefault(QLocale::c()); }

    void eventi();
    void confermeDaAltrove();
    void andamento_data();
    void andamento();
    void regione_data();
    void regione();
    void provinceDellElenco_data();
    void provinceDellElenco();
    void perRegione();
    void finestra();
    void finestraVuota();
    void dateDiConferma();
};

void TestProgressi::eventi()
{
    // Starts at -1 so the comparison shows the count was written and not left as it was.
    int senzaData = -1;
    // Traced: N with a date gives nothing; L gives one L event; C gives L and C on the same date;
    // A gives L, C and A; the two counted sections without a date (05 L and 07 A) make senzaData
    // 2, while the lower-case "l" of 06 is neither an event nor counted. Events follow section
    // order and, within a section, the order L, C, A.
    const QList<Evento> e = eventiDaSezioni(
        {
            sez("01", "N", QDate(2005, 1, 1)),  // a date alone is no contact
            sez("02", "L", QDate(2005, 2, 1)),
            sez("03", "C", QDate(2005, 3, 1)),
            sez("04", "A", QDate(2005, 4, 1)),
            sez("05", "L"),                     // worked, no date
            sez("06", "l", QDate(2005, 6, 1)),  // not a status letter
            sez("07", "A"),
        },
        {}, &senzaData);
    QCOMPARE(testo(e), "02L 2005-02-01,03L 2005-03-01,03C 2005-03-01,04L 2005-04-01,04C 2005-04-01,"
                       "04A 2005-04-01");
    QCOMPARE(senzaData, 2);
}

// A confirmation date known elsewhere (the kept contacts' QSL) replaces the contact date
// for that section and kind only; the earliest of several wins.
void TestProgressi::confermeDaAltrove()
{
    int senzaData = -1;
    // Traced: 03 keeps its L on 1 March, while its C takes the earlier of the two outside dates, 8
    // August; 04 gets only the outside C date, since its L and A have none; 05 is only worked, so
    // its outside date is dropped; 99 matches no section.
    const QList<Evento> e = eventiDaSezioni(
        {sez("03", "C", QDate(2005, 3, 1)), sez("04", "A"), sez("05", "L", QDate(2005, 5, 1))},
        {
            {"03", QDate(2005, 9, 9), Tipo::Confermata},
            {"03", QDate(2005, 8, 8), Tipo::Confermata},
            {"04", QDate(2006, 1, 1), Tipo::Confermata},
            {"05", QDate(2007, 1, 1), Tipo::Confermata},  // not confirmed in the log: ignored
            {"99", QDate(2007, 1, 1), Tipo::Confermata},
        },
        &senzaData);
    QCOMPARE(testo(e), "03L 2005-03-01,03C 2005-08-08,04C 2006-01-01,05L 2005-05-01");
    QCOMPARE(senzaData, 1);  // 04 still lacks its contact and credit dates
}

void TestProgressi::andamento_data()
{
    QTest::addColumn<QList<Evento>>("eventi");
    QTest::addColumn<QString>("lavorate");
    QTest::addColumn<QString>("confermate");
    QTest::addColumn<QString>("accreditate");

    // The events list these dates out of order, so the rows also show that each series is built in
    // date order and not in input order.
    const QDate g1(2004, 1, 10), g2(2004, 6, 1), g3(2005, 2, 28);
    QTest::newRow("none") << QList<Evento>{} << ""
                          << ""
                          << "";
    // b worked on g1 and a on g2 give steps 1 then 2; b's confirmation on g3 is a step of the
    // confirmed series only.
    QTest::newRow("one a day") << QList<Evento>{{"a", g2, Tipo::Lavorata},
                                                {"b", g1, Tipo::Lavorata},
                                                {"b", g3, Tipo::Confermata}}
                               << "2004-01-10=1,2004-06-01=2"
                               << "2005-02-28=1"
                               << "";
    // Two sections worked on g1 make a single step to 2. c's credit on g2 shows only in the
    // credited series: andamento counts each kind from its own events, and turning A into L, C and
    // A happens earlier, in eventiDaSezioni.
    QTest::newRow("same day together") << QList<Evento>{{"a", g1, Tipo::Lavorata},
                                                        {"b", g1, Tipo::Lavorata},
                                                        {"c", g2, Tipo::Lavorata},
                                                        {"c", g2, Tipo::Accreditata}}
                                       << "2004-01-10=2,2004-06-01=3"
                                       << ""
                                       << "2004-06-01=1";
    // Three worked events of one section on g3, g1 and g2 give one step, at the earliest date g1,
    // with count 1.
    QTest::newRow("a section counts once, from its first")
        << QList<Evento>{{"a", g3, Tipo::Lavorata}, {"a", g1, Tipo::Lavorata}, {"a", g2, Tipo::Lavorata}}
        << "2004-01-10=1"
        << ""
        << "";
}

void TestProgressi::andamento()
{
    QFETCH(QList<Evento>, eventi);
    QFETCH(QString, lavorate);
    QFETCH(QString, confermate);
    QFETCH(QString, accreditate);
    // One series per kind, indexed by the kind's integer value.
    const auto s = mappa::andamento(eventi);
    QCOMPARE(testo(s[int(Tipo::Lavorata)]), lavorate);
    QCOMPARE(testo(s[int(Tipo::Confermata)]), confermate);
    QCOMPARE(testo(s[int(Tipo::Accreditata)]), accreditate);
}

void TestProgressi::regione_data()
{
    QTest::addColumn<QString>("provincia");
    QTest::addColumn<QString>("regione");

    // clang-format off
    QTest::newRow("TO") << "TO" << "Piemonte";
    QTest::newRow("AO") << "AO" << "Valle d'Aosta";
    QTest::newRow("MB") << "MB" << "Lombardia";
    QTest::newRow("BZ") << "BZ" << "Trentino-Alto Adige";
    QTest::newRow("PN") << "PN" << "Friuli-Venezia Giulia";
    QTest::newRow("SP") << "SP" << "Liguria";
    QTest::newRow("RN") << "RN" << "Emilia-Romagna";
    QTest::newRow("FO, before Forli-Cesena") << "FO" << "Emilia-Romagna";
    QTest::newRow("MS") << "MS" << "Toscana";
    QTest::newRow("TR") << "TR" << "Umbria";
    QTest::newRow("PS, before Pesaro e Urbino") << "PS" << "Marche";
    QTest::newRow("FM") << "FM" << "Marche";
    QTest::newRow("LT") << "LT" << "Lazio";
    QTest::newRow("AQ") << "AQ" << "Abruzzo";
    QTest::newRow("IS") << "IS" << "Molise";
    QTest::newRow("BN") << "BN" << "Campania";
    QTest::newRow("BT") << "BT" << "Puglia";
    QTest::newRow("MT") << "MT" << "Basilicata";
    QTest::newRow("VV") << "VV" << "Calabria";
    QTest::newRow("EN") << "EN" << "Sicilia";
    QTest::newRow("CI, since merged") << "CI" << "Sardegna";
    QTest::newRow("SU") << "SU" << "Sardegna";
    // " rm " is trimmed and upper-cased before the lookup, giving Lazio.
    QTest::newRow("small letters and blanks") << " rm " << "Lazio";
    QTest::newRow("a town's name") << "Roma" << "";
    QTest::newRow("San Marino") << "SM" << "";
    QTest::newRow("empty") << "" << "";
    // clang-format on
}

void TestProgressi::regione()
{
    QFETCH(QString, provincia);
    QFETCH(QString, regione);
    QCOMPARE(regioneDi(provincia), regione);
}

// Every province code of the shipped section list has its region.
void TestProgressi::provinceDellElenco_data()
{
    QTest::addColumn<QString>("provincia");
    const QStringList codici = provinceFornite();
    // More than 50 codes, so an unreadable file or a missing column cannot pass by producing no
    // rows.
    QVERIFY(codici.size() > 50);
    for (const QString &c : codici)
        QTest::newRow(qPrintable(c)) << c;
}

void TestProgressi::provinceDellElenco()
{
    QFETCH(QString, provincia);
    // Each code's region must be one that regioni() lists, so every province of the shipped list
    // has a place in the window.
    QVERIFY(regioni().contains(regioneDi(provincia)));
}

void TestProgressi::perRegione()
{
    // Traced: Lazio gets RM's sections 1 (A) and 6 (empty status) and LT's 4 (L): 3 sections, 2
    // worked, 1 confirmed, 1 credited; an empty status counts only as a section. "xx" has no
    // region and goes under "Provincia sconosciuta", listed after the regions.
    const QList<ConteggioRegione> c = mappa::perRegione({
        sez("1", "A", {}, "RM"),
        sez("2", "N", {}, "PA"),
        sez("3", "C", {}, "TO"),
        sez("4", "L", {}, "LT"),
        sez("5", "C", {}, "xx"),
        sez("6", "", {}, "RM"),
    });
    QStringList t;
    // Each line reads region, then sections, worked, confirmed and credited.
    for (const ConteggioRegione &r : c)
        t << QStringLiteral("%1 %2/%3/%4/%5")
                 .arg(r.regione)
                 .arg(r.sezioni)
                 .arg(r.lavorate)
                 .arg(r.confermate)
                 .arg(r.accreditate);
    QCOMPARE(t, QStringList({"Piemonte 1/1/1/0", "Lazio 3/2/1/1", "Sicilia 1/0/0/0",
                             "Provincia sconosciuta 1/1/1/0"}));
}

// The window's charts from a small log.
void TestProgressi::finestra()
{
    // Five records: a (credited) and c (worked) on 1 March 2004, b (confirmed) on 15 July 2005, d
    // worked with no date, e not worked; a and b are in TO, c and d in RM, e in PA.
    Riga a = riga("01", "IQ1AA", "A");
    a.insert("sedata", "2004-03-01");
    a.insert("seprovincia", "TO");
    Riga b = riga("02", "IQ1BB", "C");
    b.insert("sedata", "2005-07-15");
    b.insert("seprovincia", "TO");
    Riga c = riga("03", "IQ0CC", "L");
    c.insert("sedata", "2004-03-01");
    c.insert("seprovincia", "RM");
    Riga d = riga("04", "IQ0DD", "L");  // no date
    d.insert("seprovincia", "RM");
    Riga e = riga("05", "IQ9EE", "N");
    e.insert("seprovincia", "PA");
    Ambiente amb({a, b, c, d, e});
    QVERIFY(amb.avvia());
    // Opens the window through the menu's G_progressi_Click handler; a null pointer means it did
    // not open.
    auto *w = amb.apri<Progressi>(&Menu::G_progressi_Click, "G_progressi");
    QVERIFY(w);

    QChart *tempo = w->graficoTempo();
    QStringList nomi;
    for (QAbstractSeries *s : tempo->series())
        nomi << s->name();
    // Three step series, then two flat threshold lines: 50 confirmed, and 50 credited plus 25
    // confirmed, drawn at 75.
    QCOMPARE(nomi, QStringList({"Lavorate", "Confermate", "Accreditate", "Diploma: 50 confermate",
                                "Avanzamento: 50 accreditate + 25 confermate"}));
    // The time axis runs from the first dated event to the last.
    const qreal inizio = t(2004, 3, 1), fine = t(2005, 7, 15);
    // Each step series starts at 0 on the first day, every step adds two points at its date (old
    // count, then new count), and a last point closes it on the last day. Lavorate reaches 2 on 1
    // March 2004 from a and c and 3 on 15 July 2005 with b; d, having no date, is left out.
    QCOMPARE(punti(tempo, "Lavorate"),
             QList<QPointF>({{inizio, 0}, {inizio, 0}, {inizio, 2}, {fine, 2}, {fine, 3}, {fine, 3}}));
    // Confermate counts a (A) and b (C); Accreditate counts only a, and its last point carries the
    // 1 to the end date.
    QCOMPARE(punti(tempo, "Confermate"),
             QList<QPointF>({{inizio, 0}, {inizio, 0}, {inizio, 1}, {fine, 1}, {fine, 2}, {fine, 2}}));
    QCOMPARE(punti(tempo, "Accreditate"), QList<QPointF>({{inizio, 0}, {inizio, 0}, {inizio, 1}, {fine, 1}}));
    QCOMPARE(punti(tempo, "Diploma: 50 confermate"), QList<QPointF>({{inizio, 50}, {fine, 50}}));
    QCOMPARE(punti(tempo, "Avanzamento: 50 accreditate + 25 confermate"),
             QList<QPointF>({{inizio, 75}, {fine, 75}}));
    // The note counts d, the worked section the time chart leaves out.
    QVERIFY(w->findChild<QLabel *>("lblnote")->text().startsWith(
        "1 sezione lavorata senza una data valida non compare nel grafico nel tempo."));

    // By region: north on top, which for horizontal bars is the last category.
    QChart *regioni = w->graficoRegioni();
    // Unlike the time chart, the region chart counts d: Lazio has c and d, 2 sections and 2
    // worked, none confirmed; Piemonte has a and b, 2 confirmed and 1 credited.
    QCOMPARE(regioni->series().size(), 1);
    auto *barre = qobject_cast<QHorizontalBarSeries *>(regioni->series().first());
    QVERIFY(barre);
    QStringList insiemi;
    for (QBarSet *s : barre->barSets()) {
        QStringList v;
        for (int i = 0; i < s->count(); ++i)
            v << QString::number(s->at(i));
        // Each bar set becomes its label and its values in category order.
        insiemi << s->label() + u' ' + v.join(u'/');
    }
    // Categories bottom to top: Sicilia, Lazio, Piemonte.
    QCOMPARE(insiemi,
             QStringList({"Sezioni 1/2/2", "Lavorate 0/2/2", "Confermate 0/0/2", "Accreditate 0/0/1"}));

    // The image is written to a file of the environment and must load back as a non-null QImage.
    const QString png = amb.pd.file("progressi.png");
    QVERIFY(w->esportaPng(png));
    QVERIFY(!QImage(png).isNull());
}

void TestProgressi::finestraVuota()
{
    // A single record that was not worked: no dated event at all.
    Ambiente amb({riga("01", "IQ1AA", "N")});
    QVERIFY(amb.avvia());
    auto *w = amb.apri<Progressi>(&Menu::G_progressi_Click, "G_progressi");
    QVERIFY(w);
    // The title says so, and the worked series still has two points rather than none.
    QCOMPARE(w->graficoTempo()->title(), "Sezioni nel tempo: nessuna sezione lavorata con una data");
    QCOMPARE(punti(w->graficoTempo(), "Lavorate").size(), 2);
}

// Confirmations are counted on the day they came: a worked record (01) whose contact on
// another day was confirmed by LoTW on 1 June counts from then; a confirmed record without
// a kept confirmation (02, a card marked by hand) from its contact's day.
void TestProgressi::dateDiConferma()
{
    // Section 01 worked on 1 March 2004, 02 confirmed on 15 July 2005.
    Riga a = riga("01", "IQ1AA", "L");
    a.insert("sedata", "2004-03-01");
    Riga b = riga("02", "IQ1BB", "C");
    b.insert("sedata", "2005-07-15");
    Ambiente amb({a, b});
    QVERIFY(amb.avvia());
    // The kept contact belongs to section 01 by its code; its call and its own date, 10 April,
    // differ from the record's, and only its LoTW confirmation date, 1 June 2004, is used.
    store::Collegamento k;
    k.codice = QStringLiteral("01");
    k.call = QStringLiteral("II1AA");
    k.data = QStringLiteral("2004-04-10");
    k.conferme = {
        {store::CONFERMA_LOTW, QStringLiteral("2004-06-01"), QStringLiteral("lotw.adi"), QString()}};
    store::ScritturaCollegamenti scrittura;
    scrittura.nuovi = {k};
    // The import must return an empty error text before the window opens, so that the window reads
    // the kept confirmation.
    QCOMPARE(store::scriviImportazione(*amb.a.sessione.dbprincipale, {}, scrittura), QString());
    auto *w = amb.apri<Progressi>(&Menu::G_progressi_Click, "G_progressi");
    QVERIFY(w);
    const qreal inizio = t(2004, 3, 1), giugno = t(2004, 6, 1), fine = t(2005, 7, 15);
    // The confirmation leaves the worked series alone: 01 on 1 March, 02 on 15 July.
    QCOMPARE(punti(w->graficoTempo(), "Lavorate"),
             QList<QPointF>({{inizio, 0}, {inizio, 0}, {inizio, 1}, {fine, 1}, {fine, 2}, {fine, 2}}));
    // The confirmed series stays at 0 from 1 March to 1 June, when 01's LoTW confirmation makes it
    // 1; 02, with nothing kept, counts from its own date.
    QCOMPARE(punti(w->graficoTempo(), "Confermate"),
             QList<QPointF>({{inizio, 0}, {giugno, 0}, {giugno, 1}, {fine, 1}, {fine, 2}, {fine, 2}}));
    QVERIFY(w->findChild<QLabel *>("lblnote")->text().contains(
        QStringLiteral("Conferme e accrediti sono datati al giorno della prima conferma conservata")));
}

// QTEST_MAIN, because the window needs a GUI application.
QTEST_MAIN(TestProgressi)
#include "test_progressi.moc"
