// The section map: projection, outline file, the scene a section list makes (a point per
// section with a usable locator, its colour by status, the own station), the nearest
// missing sections, the mouse, the exports and the way to the record form.
#include "geo/azimut.h"
#include "geo/locator.h"
#include "mappa/contorni.h"
#include "mappa/mappa.h"
#include "mappa/proiezione.h"
#include "mappa/scena.h"
#include "mappa/vistamappa.h"
#include "store/tabelle/ascolti.h"
#include "store/tabelle/conservati.h"
#include "store/tabelle/sezioni.h"
#include "support/ambiente.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QWheelEvent>

#include <cmath>

using namespace mappa;

namespace {

Riga sezione(const QString &codice, const QString &nome, const QVariant &stato, const QString &locatore,
             const QString &data = QString(), const QString &provincia = QString())
{
    Riga r = riga(codice, QStringLiteral("IQ0") + codice.right(2), stato, nome);
    if (!locatore.isNull())
        r.insert(QStringLiteral("sewwlocator"), locatore);
    if (!data.isEmpty())
        r.insert(QStringLiteral("sedata"), data);
    if (!provincia.isEmpty())
        r.insert(QStringLiteral("seprovincia"), provincia);
    return r;
}

// Every status (Null and a small letter included), locators good, in small letters, with
// blanks around, empty, short and off the grid, and two sections on one locator.
QList<Riga> elenco()
{
    const QVariant nullo;
    return {
        sezione("0101", "Torino", "L", "JN35UB", "2005-02-01", "TO"),
        sezione("0102", "Cuneo", "N", "JN34SJ", {}, "CN"),
        sezione("0103", "Alessandria", "C", "JN44HV", "2006-03-04", "AL"),
        sezione("0104", "Milano", "A", "JN45NL", "2004-05-06", "MI"),
        sezione("0105", "Roma", "N", "JN61FV", {}, "RM"),
        sezione("0106", "Novara", nullo, "jn45ab", {}, "NO"),
        sezione("0107", "Pavia", "l", " JN45NE ", {}, "PV"),
        sezione("0108", "Senza", "N", "", {}, "LO"),
        sezione("0109", "Corto", "L", "JN4", "2007-01-01", "LO"),
        sezione("0110", "Fuori", "C", "ZZ99ZZ", "2007-01-02", "LO"),
        sezione("0111", "Milano Nord", "N", "JN45NL", {}, "MI"),
        sezione("0112", "Palermo", "N", "JM68QC", {}, "PA"),
    };
}

struct Atteso
{
    const char *codice;
    Stato stato;
};
const Atteso kConPunto[] = {
    {"0101", Lavorato},    {"0102", NonLavorato}, {"0103", Confermato},
    {"0104", Accreditato}, {"0105", NonLavorato}, {"0106", NonLavorato},
    {"0107", NonLavorato}, {"0111", NonLavorato}, {"0112", NonLavorato},
};

QPointF centro(const QString &locatore)
{
    const auto g = geo::locatorgradi(locatore.trimmed());
    return {g->longitudine(), g->latitudine()};
}

struct Finestra
{
    explicit Finestra(const QList<Riga> &righe = elenco(), bool contorni = true)
        : amb(righe)
    {
        if (contorni)
            amb.pd.copiaDaData(QStringLiteral("contorni.mappa"));
    }
    bool apri()
    {
        if (!amb.avvia())
            return false;
        w = amb.apri<Mappa>(&Menu::G_mappa_Click, "G_mappa");
        if (!w)
            return false;
        w->resize(1100, 760);
        w->show();
        return QTest::qWaitForWindowExposed(w);
    }
    VistaMappa *vista() const { return w->vista(); }
    template <class T> T *c(const char *nome) const { return w->findChild<T *>(QString::fromLatin1(nome)); }
    QPoint sulloSchermo(const QString &codice) const
    {
        return vista()->aSchermo(vista()->scena().punto(codice)->pos).toPoint();
    }

    Ambiente amb;
    Mappa *w = nullptr;
};

}  // namespace

class TestMappa : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy)); }
    void cleanupTestCase() { QLocale::setDefault(QLocale::c()); }

    void proiezione_data();
    void proiezione();

    void contorni_data();
    void contorni();
    void contorniForniti();
    void contorniDaDispositivo();

    void scena();
    void senzaLocatore();
    void quadrato_data();
    void quadrato();
    void descrizione();
    void confermataDaUnCollegamentoConservato();
    void vicine();
    void senzaStazione();
    void rilettura();

    void rotellaETrascinamento();
    void doppioClicApreLaScheda();
    void ritornoAllaMappa_data();
    void ritornoAllaMappa();
    void schedaInModificaNonSiSposta();
    void esporta();
    void esportaFallita();
    void esportaSenzaEstensione();
    void senzaContorni();
    void contornoOltreLaVista_data();
    void contornoOltreLaVista();
    void sentiteInSetteGiorni();
};

// Known coordinates in degrees; Mercator's y in degrees of longitude, downwards.
void TestMappa::proiezione_data()
{
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");

    // ln(tan(45 + lat/2)) in degrees: 45N -> 50.49899, 60N -> 75.45613, 85N -> 179.41035.
    // clang-format off
    QTest::newRow("origin") << 0.0 << 0.0 << 0.0 << 0.0;
    QTest::newRow("45N 8E") << 8.0 << 45.0 << 8.0 << -50.49899;
    QTest::newRow("45S 8W") << -8.0 << -45.0 << -8.0 << 50.49899;
    QTest::newRow("60N") << 12.5 << 60.0 << 12.5 << -75.45613;
    QTest::newRow("85N") << 0.0 << 85.0 << 0.0 << -179.41035;
    QTest::newRow("past 85N, drawn at it") << 0.0 << 89.5 << 0.0 << -179.41035;
    QTest::newRow("date line") << 180.0 << 0.0 << 180.0 << 0.0;
    // clang-format on
}

void TestMappa::proiezione()
{
    QFETCH(double, lon);
    QFETCH(double, lat);
    QFETCH(double, x);
    QFETCH(double, y);
    const QPointF p = proietta(lon, lat);
    QVERIFY2(std::abs(p.x() - x) < 1e-4 && std::abs(p.y() - y) < 1e-4,
             qPrintable(QString("%1 %2").arg(p.x(), 0, 'f', 5).arg(p.y(), 0, 'f', 5)));
    const QPointF indietro = inversa(p);
    QVERIFY(std::abs(indietro.x() - lon) < 1e-9);
    QVERIFY(std::abs(indietro.y() - std::min(lat, LATITUDINE_MASSIMA)) < 1e-9);
}

void TestMappa::contorni_data()
{
    QTest::addColumn<QByteArray>("testo");
    QTest::addColumn<QString>("errore");
    QTest::addColumn<QString>("linee");  // kind and points of each line

    // clang-format off
    QTest::newRow("coast and border")
        << QByteArray("# commento\nTARVONI-CONTORNI 2 2 5\nC 120000,420000 5000,-2500 -1,1\n\nB -10,20 10,-20\nFINE\n")
        << "" << "C 12,42 12.5,41.75 12.4999,41.7501|B -0.001,0.002 0,0";
    QTest::newRow("CRLF and blanks") << QByteArray("TARVONI-CONTORNI 2 1 2\r\nC 1,2  3,4 \r\nFINE\r\n") << ""
                                     << "C 0.0001,0.0002 0.0004,0.0006";
    QTest::newRow("empty") << QByteArray() << "riga 1: non è un file di contorni" << "";
    QTest::newRow("other file") << QByteArray("PK\x03\x04") << "riga 1: non è un file di contorni" << "";
    QTest::newRow("unknown kind") << QByteArray("TARVONI-CONTORNI 2 1 2\nX 1,2 3,4\nFINE\n")
                                  << "riga 2: tipo di linea sconosciuto" << "";
    QTest::newRow("point without comma") << QByteArray("TARVONI-CONTORNI 2 1 2\nC 1,2 34\nFINE\n")
                                         << "riga 2: punto non valido" << "";
    QTest::newRow("garbage after a point") << QByteArray("TARVONI-CONTORNI 2 1 2\nC 1,2x 3,4\nFINE\n")
                                           << "riga 2: punto non valido" << "";
    QTest::newRow("one point") << QByteArray("TARVONI-CONTORNI 2 1 1\nB 1,2\nFINE\n")
                               << "riga 2: linea con meno di due punti" << "";
    QTest::newRow("off the globe") << QByteArray("TARVONI-CONTORNI 2 1 2\nC 1800000,0 1,0\nFINE\n")
                                   << "riga 2: coordinate fuori dal globo" << "";
    QTest::newRow("huge number") << QByteArray("TARVONI-CONTORNI 2 1 2\nC 99999999999999999999,0 1,0\nFINE\n")
                                 << "riga 2: punto non valido" << "";
    // A file cut exactly after a whole line, or a whole point, must not draw half of Italy.
    QTest::newRow("cut after a line") << QByteArray("TARVONI-CONTORNI 2 2 5\nC 120000,420000 5000,-2500 -1,1\n")
                                      << "riga 3: file incompleto: manca la riga FINE" << "";
    QTest::newRow("cut after a point") << QByteArray("TARVONI-CONTORNI 2 2 5\nC 120000,420000 5000,-2500 -1,1\nB -10,20 10,-20")
                                       << "riga 3: file incompleto: manca la riga FINE" << "";
    QTest::newRow("a line missing") << QByteArray("TARVONI-CONTORNI 2 2 5\nC 120000,420000 5000,-2500 -1,1\nFINE\n")
                                    << "riga 3: il file dichiara 2 linee e 5 punti, ne contiene 1 e 3" << "";
    QTest::newRow("more points than told") << QByteArray("TARVONI-CONTORNI 2 1 2\nC 1,2 3,4 5,6\nFINE\n")
                                           << "riga 2: più punti di quanti ne dichiara l'intestazione (2)" << "";
    QTest::newRow("more lines than told") << QByteArray("TARVONI-CONTORNI 2 1 4\nC 1,2 3,4\nC 1,2 3,4\nFINE\n")
                                          << "riga 3: più linee di quante ne dichiara l'intestazione (1)" << "";
    QTest::newRow("data after the end") << QByteArray("TARVONI-CONTORNI 2 1 2\nC 1,2 3,4\nFINE\nC 1,2 3,4\n")
                                        << "riga 4: dati dopo la riga FINE" << "";
    QTest::newRow("old format") << QByteArray("TARVONI-CONTORNI 1\nC 1,2 3,4\n")
                                << "riga 1: formato vecchio, senza il conto dei punti: serve il file fornito con "
                                   "il programma" << "";
    QTest::newRow("ten million points") << QByteArray("TARVONI-CONTORNI 2 1 10000000\nC 1,2 3,4\nFINE\n")
                                        << "riga 1: troppi punti (10000000, al massimo 50000)" << "";
    // A hundred thousand points that zigzag across the whole map: no pixel filter thins
    // them, so they are refused before they are drawn.
    QByteArray lungo("TARVONI-CONTORNI 2 1 100000\nB 100000,440000");
    for (int i = 1; i < 100000; ++i)
        lungo += i % 2 ? " 40000,-40000" : " -40000,40000";
    QTest::newRow("100,000 zigzag points") << lungo + "\nFINE\n"
                                           << "riga 1: troppi punti (100000, al massimo 50000)" << "";
    QByteArray zigzag("TARVONI-CONTORNI 2 1 1000000\nC 0,0");
    for (int i = 0; i < 1000000; ++i)
        zigzag += i % 2 ? " 100,100" : " -100,-100";
    QTest::newRow("million zigzag points, 8 MB") << zigzag + "\nFINE\n" << "file troppo grande (oltre 4 MB)" << "";
    // clang-format on
}

void TestMappa::contorni()
{
    QFETCH(QByteArray, testo);
    QFETCH(QString, errore);
    QFETCH(QString, linee);
    const Contorni c = leggiContorni(testo);
    QCOMPARE(c.errore, errore);
    QStringList descritte;
    for (const Linea &l : c.linee) {
        QStringList punti;
        for (const QPointF &p : l.punti)
            punti << QString::number(p.x()) + u',' + QString::number(p.y());
        descritte << (l.confine ? QStringLiteral("B ") : QStringLiteral("C ")) + punti.join(u' ');
    }
    QCOMPARE(descritte.join(u'|'), linee);
}

// A device chosen as the outline reports no size: the read stops past the limit.
void TestMappa::contorniDaDispositivo()
{
    if (!QFile::exists(QStringLiteral("/dev/zero")))
        QSKIP("no /dev/zero here");
    QCOMPARE(caricaContorni(QStringLiteral("/dev/zero")).errore,
             QStringLiteral("file troppo grande (oltre 4 MB)"));
}

// The shipped outline: coasts and borders around Italy, a coast passing by Rome's shore.
void TestMappa::contorniForniti()
{
    const Contorni c = caricaContorni(ProgramDir::dataDir() + QStringLiteral("contorni.mappa"));
    QVERIFY2(c.errore.isEmpty(), qPrintable(c.errore));
    int coste = 0, confini = 0;
    QRectF limiti;
    bool lazio = false;
    for (const Linea &l : c.linee) {
        (l.confine ? confini : coste) += 1;
        limiti = limiti.united(l.punti.boundingRect());
        for (const QPointF &p : l.punti)
            lazio = lazio || (!l.confine && std::abs(p.x() - 12.25) < 0.1 && std::abs(p.y() - 41.75) < 0.15);
    }
    QVERIFY(coste > 20 && confini > 5);
    QVERIFY(limiti.contains(QRectF(6.6, 36.6, 12, 10.5)));  // Italy, Sicily and Malta included
    QVERIFY(lazio);
}

void TestMappa::scena()
{
    Finestra f;
    QVERIFY(f.apri());
    const Scena &s = f.vista()->scena();

    QStringList codici;
    for (const Punto &p : s.punti)
        codici << s.sezioni[p.sezione].codice;
    QStringList attesi;
    for (const Atteso &a : kConPunto)
        attesi << QString::fromLatin1(a.codice);
    QCOMPARE(codici, attesi);

    for (const Atteso &a : kConPunto) {
        const Punto *p = s.punto(QString::fromLatin1(a.codice));
        QVERIFY(p);
        QCOMPARE(p->stato, a.stato);
        const store::Sezione &sez = s.sezioni[p->sezione];
        const QPointF c = centro(sez.locatore);
        QCOMPARE(p->lonlat, c);
        QCOMPARE(p->pos, proietta(c.x(), c.y()));
    }
    // Four colours that tell the statuses apart.
    QSet<QRgb> colori;
    for (int st = 0; st < STATI; ++st)
        colori << colore(Stato(st)).rgb();
    QCOMPARE(colori.size(), STATI);

    // The own station (JN45AA) at the centre of its locator.
    QVERIFY(s.stazione);
    QCOMPARE(*s.stazione, centro(QStringLiteral("JN45AA")));
    QCOMPARE(*s.stazioneProiettata, proietta(s.stazione->x(), s.stazione->y()));

    // Every section counts in the legend: Null, "l" and "N" are not worked.
    QCOMPARE(s.conteggi[NonLavorato], 7);
    QCOMPARE(s.conteggi[Lavorato], 2);
    QCOMPARE(s.conteggi[Confermato], 2);
    QCOMPARE(s.conteggi[Accreditato], 1);

    // The grid can be switched off.
    QVERIFY(f.vista()->griglia());
    f.c<QCheckBox>("chkgriglia")->click();
    QVERIFY(!f.vista()->griglia());
}

// A list of sections may give only the square (four characters): its point is the
// square's centre, and its distance is measured from there.
void TestMappa::quadrato_data()
{
    QTest::addColumn<QString>("locatore");
    QTest::addColumn<bool>("punto");
    QTest::addColumn<QPointF>("atteso");
    QTest::newRow("JN45") << "JN45" << true << QPointF(9.0, 45.5);
    QTest::newRow("minuscolo, con spazi") << " jn70 " << true << QPointF(15.0, 40.5);
    QTest::newRow("RR99, l'ultimo") << "RR99" << true << QPointF(179.0, 89.5);
    QTest::newRow("cinque caratteri") << "JN45A" << false << QPointF();
    QTest::newRow("campo fuori griglia") << "JS45" << false << QPointF();
    QTest::newRow("cifra mancante") << "JN4A" << false << QPointF();
}

void TestMappa::quadrato()
{
    QFETCH(QString, locatore);
    QFETCH(bool, punto);
    QFETCH(QPointF, atteso);
    store::Sezione s;
    s.codice = QStringLiteral("0101");
    s.locatore = locatore;
    const auto mia = centro(QStringLiteral("JN45AA"));
    const double r = geo::kGradiRadianti;
    const Scena scena = componiScena({s}, true, mia.y() * r, mia.x() * r);
    QCOMPARE(scena.punti.size(), punto ? 1 : 0);
    QCOMPARE(scena.senzaLocatore.size(), punto ? 0 : 1);
    if (!punto)
        return;
    QCOMPARE(scena.punti[0].lonlat, atteso);
    const auto g = geo::centroQuadrato(locatore.trimmed());
    QVERIFY(g);
    QCOMPARE(*scena.punti[0].km, geo::calcolaqrb(mia.y() * r, mia.x() * r, *g).km);
}

void TestMappa::senzaLocatore()
{
    Finestra f;
    QVERIFY(f.apri());
    QCOMPARE(f.c<QLabel>("lblsenzalocatore")->text(), "Sezioni senza locatore utilizzabile: 3 di 12");
    auto *lista = f.c<QListWidget>("lstsenzalocatore");
    QVERIFY(lista->isHidden());
    f.c<QPushButton>("cmdsenzalocatore")->click();
    QVERIFY(lista->isVisible());
    QStringList righe;
    for (int i = 0; i < lista->count(); ++i)
        righe << lista->item(i)->text();
    QCOMPARE(righe, QStringList({QStringLiteral("0108 Senza (IQ008) — nessun locatore"),
                                 QStringLiteral("0109 Corto (IQ009) — «JN4»"),
                                 QStringLiteral("0110 Fuori (IQ010) — «ZZ99ZZ»")}));
    f.c<QPushButton>("cmdsenzalocatore")->click();
    QVERIFY(lista->isHidden());
}

// Hovering a spot tells every section drawn there, with status, date and distance.
void TestMappa::descrizione()
{
    Finestra f;
    QVERIFY(f.apri());
    const QString testo = f.vista()->descrizione(f.sulloSchermo("0104"));
    const auto g = geo::locatorgradi(QStringLiteral("JN45NL"));
    const auto mia = centro(QStringLiteral("JN45AA"));
    const double r = geo::kGradiRadianti;
    const int km = geo::calcolaqrb(mia.y() * r, mia.x() * r, *g).km;
    const int gradi =
        qRound(geo::azimut(mia.y() * r, mia.x() * r, g->latitudine() * r, g->longitudine() * r));
    const QString atteso = QStringLiteral("0104 Milano\nCall: IQ004\nStato: Accreditato, 06/05/2004\n"
                                          "QRB: %1 km, %2°\nLocatore: JN45NL\n\n"
                                          "0111 Milano Nord\nCall: IQ011\nStato: Non lavorato\n"
                                          "QRB: %1 km, %2°\nLocatore: JN45NL")
                               .arg(km)
                               .arg(gradi);
    QCOMPARE(testo, atteso);
    QCOMPARE(f.vista()->descrizione(QPointF(-50, -50)), QString());
}

// A section is confirmed by any of its kept contacts, and dated by its first confirmation:
// 0101's record holds an unconfirmed contact, another (its special call, another day) came
// with LoTW; 0103's card has its date; 0109's eQSL came without one (the contact's day).
void TestMappa::confermataDaUnCollegamentoConservato()
{
    Finestra f;
    QVERIFY(f.apri());
    const auto kept = [](const char *codice, const char *data, const QString &tipo,
                         const char *dataConferma) {
        store::Collegamento k;
        k.codice = QString::fromLatin1(codice);
        k.call = QStringLiteral("II0") + k.codice.right(2);
        k.data = QString::fromLatin1(data);
        k.ora = QStringLiteral("10.00");
        k.conferme = {{tipo, QString::fromLatin1(dataConferma), QStringLiteral("log.adi"), QString()}};
        return k;
    };
    store::ScritturaCollegamenti scrittura;
    scrittura.nuovi = {kept("0101", "2005-03-01", store::CONFERMA_LOTW, "2005-04-10"),
                       kept("0103", "2006-03-04", store::CONFERMA_QSL, "2006-05-01"),
                       kept("0109", "2007-02-01", store::CONFERMA_EQSL, "")};
    QCOMPARE(store::scriviImportazione(*f.amb.a.sessione.dbprincipale, {}, scrittura), QString());
    QVERIFY(f.w->aggiorna());

    const Scena &scena = f.vista()->scena();
    QCOMPARE(scena.punto("0101")->stato, Confermato);
    QCOMPARE(scena.punto("0104")->stato, Accreditato);  // A comes from the record alone
    QCOMPARE(scena.conteggi[Confermato], 4);            // 0101, 0103, 0109 (without a point), 0110
    QCOMPARE(scena.conteggi[Lavorato], 0);
    QVERIFY(f.vista()
                ->descrizione(f.sulloSchermo("0101"))
                .contains(QStringLiteral("Stato: Confermato, 10/04/2005")));
    QVERIFY(f.vista()
                ->descrizione(f.sulloSchermo("0103"))
                .contains(QStringLiteral("Stato: Confermato, 01/05/2006")));
    QCOMPARE(scena.dateConferma.value(QStringLiteral("0109")), QDate(2007, 2, 1));
    // No kept confirmation: the record's own day.
    QVERIFY(f.vista()
                ->descrizione(f.sulloSchermo("0104"))
                .contains(QStringLiteral("Stato: Accreditato, 06/05/2004")));
    // A worked section confirmed elsewhere is no longer among the nearest unconfirmed.
    f.c<QCheckBox>("chknonconfermate")->click();
    for (const Punto *p : piuVicine(scena, true))
        QVERIFY(scena.sezioni[p->sezione].codice != u"0101");
}

void TestMappa::vicine()
{
    Finestra f;
    QVERIFY(f.apri());
    auto *lista = f.c<QTreeWidget>("lstvicine");
    const auto leggi = [&] {
        QStringList codici;
        int precedente = -1;
        const auto mia = centro(QStringLiteral("JN45AA"));
        const double r = geo::kGradiRadianti;
        for (int i = 0; i < lista->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *it = lista->topLevelItem(i);
            const Punto *p = f.vista()->scena().punto(it->text(0));
            const auto g = geo::locatorgradi(f.vista()->scena().sezioni[p->sezione].locatore.trimmed());
            const int km = geo::calcolaqrb(mia.y() * r, mia.x() * r, *g).km;
            const double gradi =
                geo::azimut(mia.y() * r, mia.x() * r, g->latitudine() * r, g->longitudine() * r);
            if (it->text(3) != QString::number(km) || it->text(4) != QString::number(qRound(gradi) % 360))
                return QStringList{QStringLiteral("wrong distance or heading for ") + it->text(0)};
            if (km < precedente)
                return QStringList{QStringLiteral("not sorted at ") + it->text(0)};
            precedente = km;
            codici << it->text(0);
        }
        return codici;
    };
    // Not worked only (Null and "l" are not worked); nearest first, ties by code.
    QCOMPARE(leggi(), QStringList({"0106", "0102", "0107", "0111", "0105", "0112"}));
    QCOMPARE(lista->topLevelItem(0)->text(1), "Novara");
    QCOMPARE(lista->topLevelItem(0)->text(3), "5");

    f.c<QCheckBox>("chknonconfermate")->click();
    QCOMPARE(leggi(), QStringList({"0106", "0101", "0102", "0107", "0111", "0105", "0112"}));

    // A row chosen in the list is marked on the map.
    lista->setCurrentItem(lista->topLevelItem(1));
    QCOMPARE(f.vista()->evidenziata(), "0101");
    // The choice survives a reading of the table.
    QVERIFY(f.w->aggiorna());
    QCOMPARE(lista->currentItem()->text(0), "0101");
}

void TestMappa::senzaStazione()
{
    Finestra f;
    f.amb.pd.scriviIni("[INI_utente]\r\nINI_call=iz0xyz\r\nINI_nome=Prova\r\nINI_wwlocator=JN4\r\n");
    QVERIFY(f.apri());
    const Scena &s = f.vista()->scena();
    QVERIFY(!s.stazione);
    QCOMPARE(s.punti.size(), 9);
    for (const Punto &p : s.punti)
        QVERIFY(!p.km && !p.azimut);
    QCOMPARE(f.c<QTreeWidget>("lstvicine")->topLevelItemCount(), 0);
    QVERIFY(f.c<QLabel>("lblvicine")->text().contains("Distanze non disponibili"));
    QVERIFY(!f.vista()->descrizione(f.sulloSchermo("0103")).contains("QRB"));
}

// What another window writes shows at the next reading.
void TestMappa::rilettura()
{
    Finestra f;
    QVERIFY(f.apri());
    eseguiSql(f.amb.filedb(),
              {"UPDATE Tarvoni SET sestatus = 'C', sewwlocator = 'JN45AA' WHERE secodice = '0108'"});
    QVERIFY(f.w->aggiorna());
    const Scena &s = f.vista()->scena();
    QCOMPARE(s.punto("0108")->stato, Confermato);
    QCOMPARE(s.conteggi[Confermato], 3);
    QCOMPARE(s.senzaLocatore.size(), 2);
}

void TestMappa::rotellaETrascinamento()
{
    Finestra f;
    QVERIFY(f.apri());
    VistaMappa *v = f.vista();
    const QPointF sotto(200, 150);
    const QPointF prima = v->daSchermo(sotto);
    const double scala = v->scala();
    QWheelEvent rotella(sotto, v->mapToGlobal(sotto), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
    QApplication::sendEvent(v, &rotella);
    QVERIFY(v->scala() > scala * 1.3);
    // The point under the pointer stays under it.
    const QPointF dopo = v->daSchermo(sotto);
    QVERIFY(std::abs(dopo.x() - prima.x()) < 1e-9 && std::abs(dopo.y() - prima.y()) < 1e-9);

    const QPoint milano = f.sulloSchermo("0104");
    QTest::mousePress(v, Qt::LeftButton, {}, QPoint(300, 300));
    QMouseEvent muovi(QEvent::MouseMove, QPointF(340, 270), v->mapToGlobal(QPointF(340, 270)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(v, &muovi);
    QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(340, 270));
    QCOMPARE(f.sulloSchermo("0104"), milano + QPoint(40, -30));

    // "Adatta" brings every section and the own station back into the view.
    v->ingrandisci(50, QPointF(10, 10));
    f.c<QPushButton>("cmdadatta")->click();
    for (const Punto &p : v->scena().punti)
        QVERIFY(v->rect().contains(v->aSchermo(p.pos).toPoint()));
    QVERIFY(v->rect().contains(v->aSchermo(*v->scena().stazioneProiettata).toPoint()));
}

void TestMappa::doppioClicApreLaScheda()
{
    Finestra f;
    QVERIFY(f.apri());
    QVERIFY(!f.amb.a.menu->finestra("G_Tarvoni"));
    QTest::mouseDClick(f.vista(), Qt::LeftButton, {}, f.sulloSchermo("0103") + QPoint(2, -1));
    QWidget *scheda = f.amb.a.menu->finestra("G_Tarvoni");
    QVERIFY(scheda && scheda->isVisible());
    QCOMPARE(scheda->findChild<QLineEdit *>("txtsecodice")->text(), "0103");
    QCOMPARE(scheda->findChild<QLineEdit *>("txtsenome")->text(), "Alessandria");
    QVERIFY(scheda->findChild<QRadioButton *>("optconfermato")->isChecked());
    QCOMPARE(f.vista()->evidenziata(), "0103");

    // The open form moves to the next section chosen; a double-click beside any point
    // chooses none.
    QTest::mouseDClick(f.vista(), Qt::LeftButton, {}, f.sulloSchermo("0112"));
    QCOMPARE(scheda->findChild<QLineEdit *>("txtsecodice")->text(), "0112");
    QTest::mouseDClick(f.vista(), Qt::LeftButton, {}, QPoint(3, f.vista()->height() - 3));
    QCOMPARE(scheda->findChild<QLineEdit *>("txtsecodice")->text(), "0112");

    // So does a double-click in the list of the nearest.
    auto *lista = f.c<QTreeWidget>("lstvicine");
    emit lista->itemDoubleClicked(lista->topLevelItem(1), 0);
    QCOMPARE(scheda->findChild<QLineEdit *>("txtsecodice")->text(), "0102");
    QVERIFY(f.amb.m.mostrati.isEmpty());
}

void TestMappa::ritornoAllaMappa_data()
{
    QTest::addColumn<bool>("conFine");  // "&Fine", or the close box of the frame
    QTest::newRow("Fine") << true;
    QTest::newRow("chiusura dalla cornice") << false;
}

// The form opened from the map gives the user back to the map when it closes; opened
// from the menu, it gives back the main window.
void TestMappa::ritornoAllaMappa()
{
    QFETCH(bool, conFine);
    Finestra f;
    QVERIFY(f.apri());
    QApplication::setActiveWindow(f.w);
    QVERIFY(QTest::qWaitForWindowActive(f.w));
    QTest::mouseDClick(f.vista(), Qt::LeftButton, {}, f.sulloSchermo("0103"));
    QPointer<QWidget> scheda = f.amb.a.menu->finestra("G_Tarvoni");
    QVERIFY(scheda);
    QTRY_COMPARE(QApplication::activeWindow(), scheda.data());
    auto chiudi = [&] {
        if (conFine) {
            QTest::mouseClick(scheda->findChild<QPushButton *>("cmdfine"), Qt::LeftButton);
        } else {
            QCloseEvent e;
            QApplication::sendEvent(scheda->windowHandle(), &e);
        }
    };
    chiudi();
    QTRY_VERIFY(!scheda);
    QTRY_COMPARE(QApplication::activeWindow(), f.w);
    QVERIFY(f.w->isVisible());

    // From the menu, the main window.
    f.amb.a.menu->G_Tarvoni_Click();
    scheda = f.amb.a.menu->finestra("G_Tarvoni");
    QVERIFY(scheda);
    QApplication::setActiveWindow(scheda);
    QTRY_COMPARE(QApplication::activeWindow(), scheda.data());
    if (conFine) {
        chiudi();
        QTRY_VERIFY(!scheda);
        QTRY_COMPARE(QApplication::activeWindow(), f.amb.a.menu.data());
    }
}

// Typed changes are never dropped: a form being modified stays where it is, with a word why.
void TestMappa::schedaInModificaNonSiSposta()
{
    Finestra f;
    QVERIFY(f.apri());
    QTest::mouseDClick(f.vista(), Qt::LeftButton, {}, f.sulloSchermo("0103"));
    QWidget *scheda = f.amb.a.menu->finestra("G_Tarvoni");
    QVERIFY(scheda);
    scheda->findChild<QPushButton *>("cmdmodify")->click();
    scheda->findChild<QLineEdit *>("txtsenome")->setText("Alessandria nuova");
    QTest::mouseDClick(f.vista(), Qt::LeftButton, {}, f.sulloSchermo("0112"));
    QCOMPARE(scheda->findChild<QLineEdit *>("txtsecodice")->text(), "0103");
    QCOMPARE(scheda->findChild<QLineEdit *>("txtsenome")->text(), "Alessandria nuova");
    QCOMPARE(f.amb.m.mostrati.size(), 1);
    QCOMPARE(f.amb.m.mostrati[0].testo,
             "La scheda è in modifica: confermare o annullare prima di passare alla sezione 0112.");
    QCOMPARE(f.amb.m.mostrati[0].stile, int(msg::EsclamativoOk));
}

void TestMappa::esporta()
{
    Finestra f;
    QVERIFY(f.apri());
    const QString png = f.amb.pd.file("mappa.png");
    QVERIFY(f.w->esportaPng(png));
    const QImage img(png);
    QCOMPARE(img.size(), f.vista()->size());
    // The picture is the map: a confirmed section's colour is at its place.
    const QColor qui = img.pixelColor(f.sulloSchermo("0103"));
    const QColor verde = colore(Confermato);
    QVERIFY2(std::abs(qui.red() - verde.red()) + std::abs(qui.green() - verde.green()) +
                     std::abs(qui.blue() - verde.blue()) <
                 12,
             qPrintable(qui.name()));

    const QString pdf = f.amb.pd.file("mappa.pdf");
    QVERIFY(f.w->esportaPdf(pdf));
    const QByteArray b = bytesDi(pdf);
    QVERIFY(b.startsWith("%PDF-"));
    QVERIFY(b.contains("/Title"));
    QVERIFY(f.amb.m.mostrati.isEmpty());
}

void TestMappa::esportaFallita()
{
    Finestra f;
    QVERIFY(f.apri());
    const QString dove = f.amb.pd.file("manca/mappa.png");
    QVERIFY(!f.w->esportaPng(dove));
    QVERIFY(!f.w->esportaPdf(f.amb.pd.file("manca/mappa.pdf")));
    QCOMPARE(f.amb.m.mostrati.size(), 2);
    QCOMPARE(f.amb.m.mostrati[0].testo,
             QStringLiteral("Impossibile scrivere il file %1.").arg(QDir::toNativeSeparators(dove)));
    QCOMPARE(f.amb.m.mostrati[0].titolo, "Mappa delle sezioni");
    QCOMPARE(f.amb.m.mostrati[0].stile, int(msg::EsclamativoOk));
}

// A name typed without extension: the dialog checked that name, not the one with ".png"
// added, so the window asks before replacing that file.
void TestMappa::esportaSenzaEstensione()
{
    Finestra f;
    QVERIFY(f.apri());
    const QString png = f.amb.pd.file("mappa.png");
    {
        QFile vecchio(png);
        QVERIFY(vecchio.open(QIODevice::WriteOnly));
        vecchio.write("da tenere");
    }
    f.w->salvafile = [&](QWidget *, const QString &, const QString &, const QString &) {
        return f.amb.pd.file("mappa");
    };
    f.amb.m.risposte = {msg::No};
    f.w->findChild<QPushButton *>("cmdpng")->click();
    QCOMPARE(f.amb.m.mostrati.size(), 1);
    QCOMPARE(f.amb.m.mostrati[0].testo,
             QStringLiteral("Il file %1 esiste già.\n\nSostituirlo?").arg(QDir::toNativeSeparators(png)));
    QCOMPARE(f.amb.m.mostrati[0].stile, int(msg::DomandaSiNo));
    QCOMPARE(f.amb.m.mostrati[0].titolo, "Mappa delle sezioni");
    QCOMPARE(bytesDi(png), QByteArray("da tenere"));

    f.amb.m.risposte = {msg::Si};
    f.w->findChild<QPushButton *>("cmdpng")->click();
    QCOMPARE(f.amb.m.mostrati.size(), 2);
    QCOMPARE(QImage(png).size(), f.vista()->size());
}

// A missing outline costs the map its coasts, not its sections.
void TestMappa::senzaContorni()
{
    Finestra f(elenco(), false);
    QVERIFY(f.apri());
    QCOMPARE(f.vista()->scena().punti.size(), 9);
    QVERIFY(
        f.c<QLabel>("lblstato")->text().startsWith("Contorni della mappa non disponibili (contorni.mappa: "));
}

// Lines far longer than the view, which the map draws by their stretches near the view
// (cut at its edges) rather than whole: every column along them is still inked, and a
// line that leaves the view and comes back is drawn where it comes back too.
void TestMappa::contornoOltreLaVista_data()
{
    QTest::addColumn<QList<double>>("latitudini");  // crossings of the view, west to east and back
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("passo");  // degrees between two points of a crossing
    // clang-format off
    QTest::newRow("short, whole") << QList<double>{42.0} << 1.0 << 0.1;
    QTest::newRow("round the globe") << QList<double>{42.0} << 4.0 << 0.1;
    QTest::newRow("round the globe in one segment") << QList<double>{42.0} << 4.0 << 340.0;
    QTest::newRow("out and back in") << QList<double>{42.0, 41.4} << 4.0 << 0.1;
    QTest::newRow("out and back in, three times") << QList<double>{42.2, 41.9, 41.6} << 4.0 << 0.1;
    // clang-format on
}

void TestMappa::contornoOltreLaVista()
{
    QFETCH(QList<double>, latitudini);
    QFETCH(double, zoom);
    QFETCH(double, passo);
    VistaMappa v;
    v.resize(700, 500);
    v.impostaGriglia(false);
    v.adatta();
    v.ingrandisci(zoom, v.aSchermo(proietta(12.5, 41.7)));
    // One coastline: across the view at each latitude, round the globe when zoomed, and
    // between two crossings far south of the view.
    const double da = zoom > 1 ? -170 : 11, a = zoom > 1 ? 170 : 14;
    QByteArray punti;
    int quanti = 0;
    qint64 x0 = 0, y0 = 0;
    const auto aggiungi = [&](double lon, double lat) {
        const qint64 x = std::llround(lon * 10000), y = std::llround(lat * 10000);
        punti +=
            ' ' + QByteArray::number(quanti ? x - x0 : x) + ',' + QByteArray::number(quanti ? y - y0 : y);
        x0 = x;
        y0 = y;
        ++quanti;
    };
    for (int i = 0; i < latitudini.size(); ++i) {
        const bool est = i % 2 == 0;
        for (double lon = da; lon <= a + 1e-9; lon += passo)
            aggiungi(est ? lon : da + a - lon, latitudini[i]);
        if (i + 1 < latitudini.size()) {
            aggiungi(est ? a : da, 20);
            aggiungi(est ? a : da, 20);
        }
    }
    const Contorni c =
        leggiContorni("TARVONI-CONTORNI 2 1 " + QByteArray::number(quanti) + "\nC" + punti + "\nFINE\n");
    QVERIFY2(c.errore.isEmpty(), qPrintable(c.errore));
    v.impostaContorni(c);
    QImage img(v.size(), QImage::Format_ARGB32_Premultiplied);
    v.render(&img);
    const QColor sfondo = img.pixelColor(v.width() / 2, v.height() - 3);
    for (double lat : latitudini) {
        const int y = qRound(v.aSchermo(proietta(12.5, lat)).y());
        QVERIFY(y > 10 && y < v.height() - 10);
        // West of the legend, then every column to the east edge.
        const int primo = zoom > 1 ? 0 : qRound(v.aSchermo(proietta(da, lat)).x()) + 2;
        const int ultimo = zoom > 1 ? v.width() - 1 : qRound(v.aSchermo(proietta(a, lat)).x()) - 2;
        for (int x = std::max(primo, 200); x <= ultimo; ++x) {
            bool inchiostro = false;
            for (int dy = -2; dy <= 2 && !inchiostro; ++dy)
                inchiostro = img.pixelColor(x, y + dy) != sfondo;
            QVERIFY2(inchiostro, qPrintable(QStringLiteral("latitudine %1, colonna %2").arg(lat).arg(x)));
        }
    }
}

// With its box ticked, a ring marks the sections to be worked that were heard in the last
// seven days: not one heard before, not one already worked; the legend counts them.
void TestMappa::sentiteInSetteGiorni()
{
    Finestra f;
    QVERIFY(f.apri());
    const QDateTime adesso = QDateTime::currentDateTimeUtc();
    const auto ascolto = [&](const QString &codice, int giorniFa) {
        store::Ascolto a;
        a.codice = codice;
        a.call = QStringLiteral("IQ1X") + codice;
        a.quando = adesso.addDays(-giorniFa);
        a.banda = QStringLiteral("40m");
        a.modo = QStringLiteral("CW");
        a.fonte = store::FONTE_CLUSTER;
        return a;
    };
    // 0102 (N) yesterday, 0105 (N) ten days ago, 0101 (L) yesterday.
    QCOMPARE(store::scriviAscolti(*f.amb.a.sessione.dbprincipale,
                                  {ascolto("0102", 1), ascolto("0105", 10), ascolto("0101", 1)}),
             QString());
    f.w->aggiorna();
    f.vista()->adatta();
    const auto anelli = [&] {
        QImage img(f.vista()->size(), QImage::Format_ARGB32_Premultiplied);
        QPainter p(&img);
        f.vista()->render(&p);
        QStringList segnate;
        for (const char *codice : {"0101", "0102", "0105", "0106"}) {
            const QPoint c = f.sulloSchermo(codice);
            // The ring lies a few pixels out from the point's centre.
            int viola = 0;
            for (int dx = -10; dx <= 10; ++dx)
                for (int dy = -10; dy <= 10; ++dy) {
                    const QColor k = img.pixelColor(c + QPoint(dx, dy));
                    viola += k.red() > 150 && k.green() < 60 && k.blue() > 170;
                }
            if (viola > 10)
                segnate << QString::fromLatin1(codice);
        }
        return segnate;
    };
    QVERIFY(!f.c<QCheckBox>("chksentite")->isChecked());
    QCOMPARE(anelli(), QStringList());
    QTest::mouseClick(f.c<QCheckBox>("chksentite"), Qt::LeftButton);
    QVERIFY(f.vista()->sentite());
    QCOMPARE(anelli(), QStringList{"0102"});
}

QTEST_MAIN(TestMappa)
#include "test_mappa.moc"
