#include "geo/azimut.h"
#include "geo/locator.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

#include <hamlib/rig.h>
#include <hamlib/rotator.h>

#include <cmath>
#include <numbers>
#include <optional>

using geo::Componenti;
using geo::Qrb;

namespace {

// The distance as the record form computes it: own coordinates from the own locator, then
// the other locator converted and measured.
std::optional<Qrb> distanza(const QString &propria, const QString &altra)
{
    const auto mia = geo::locatorgradi(propria);
    const auto sua = geo::locatorgradi(altra);
    if (!mia || !sua)
        return std::nullopt;
    return geo::calcolaqrb(mia->latitudine() * geo::kGradiRadianti, mia->longitudine() * geo::kGradiRadianti,
                           *sua);
}

// The locator of a sub-square given by its column (0-4319 from the date line eastward) and its
// row (0-4319 from the south pole northward).
QString daIndici(int colonna, int riga)
{
    QString s;
    s += QChar(u'A' + colonna / 240);
    s += QChar(u'A' + riga / 240);
    s += QChar(u'0' + colonna / 24 % 10);
    s += QChar(u'0' + riga / 24 % 10);
    s += QChar(u'A' + colonna % 24);
    s += QChar(u'A' + riga % 24);
    return s;
}

QString casuale(QRandomGenerator &rng)
{
    QString s;
    s += QChar(u'A' + rng.bounded(18));
    s += QChar(u'A' + rng.bounded(18));
    s += QChar(u'0' + rng.bounded(10));
    s += QChar(u'0' + rng.bounded(10));
    s += QChar(u'A' + rng.bounded(24));
    s += QChar(u'A' + rng.bounded(24));
    return rng.bounded(2) ? s.toLower() : s;
}

// A locator in the same square as the given one, with a random sub-square.
QString vicino(const QString &locator, QRandomGenerator &rng)
{
    return locator.left(4) + QChar(u'A' + rng.bounded(24)) + QChar(u'a' + rng.bounded(24));
}

// The distance in km as Hamlib measures it, put on the 40009 km circumference.
int kmHamlib(const QString &propria, const QString &altra)
{
    double lon1 = 0, lat1 = 0, lon2 = 0, lat2 = 0, km = 0, azimut = 0;
    locator2longlat(&lon1, &lat1, propria.toLatin1().constData());
    locator2longlat(&lon2, &lat2, altra.toLatin1().constData());
    qrb(lon1, lat1, lon2, lat2, &km, &azimut);
    const double angolo = km / (111.2 * 180.0 / std::numbers::pi);  // Hamlib's own km per degree
    return int(std::floor(angolo * 40009.0 / (2 * std::numbers::pi) + 0.5));
}

// The records of an RFC 4180 text: fields in quotes may hold commas, line breaks and
// doubled quotes.
QList<QStringList> leggiCsv(const QString &testo)
{
    QList<QStringList> record;
    QStringList campi;
    QString campo;
    bool virgolette = false;
    for (qsizetype i = 0; i < testo.size(); ++i) {
        const QChar c = testo[i];
        if (virgolette) {
            if (c != u'"')
                campo += c;
            else if (i + 1 < testo.size() && testo[i + 1] == u'"')
                campo += testo[++i];
            else
                virgolette = false;
        } else if (c == u'"') {
            virgolette = true;
        } else if (c == u',') {
            campi << campo;
            campo.clear();
        } else if (c == u'\n') {
            campi << campo;
            record << campi;
            campi.clear();
            campo.clear();
        } else if (c != u'\r') {
            campo += c;
        }
    }
    if (!campo.isEmpty() || !campi.isEmpty())
        record << (campi << campo);
    return record;
}

// The demonstration section list from which the build makes the shipped database.
QList<QStringList> elencoSezioni(bool *utf8Valido = nullptr)
{
    QFile file(QStringLiteral(TARVONI_SOURCE_DIR "/data/sezioni.csv"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString testo = utf8.decode(file.readAll());
    if (utf8Valido)
        *utf8Valido = !utf8.hasError();
    return leggiCsv(testo);
}

const QStringList kColonne = {
    "secodice",     "senome",     "seindirizzo",  "secap",  QStringLiteral("secitt\u00e0"),
    "seprovincia",  "serecapito", "senomededica", "secall", "sespecial",
    "seqslmanager", "sewwlocator"};

}  // namespace

class TestGeo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void componenti_data();
    void componenti();
    void codicePagina();
    void troppoCorto_data();
    void troppoCorto();

    void esempio();
    void distanze_data();
    void distanze();
    void estremiCasuali();
    void stessoPunto_data();
    void stessoPunto();
    void coordinateNonFinite();

    void centriComeHamlib();
    void distanzeComeHamlib();
    void azimut_data();
    void azimut();
    void azimutComeHamlib();

    void elencoSezioni();
    void sezione_data();
    void sezione();
};

void TestGeo::initTestCase()
{
    rig_set_debug(RIG_DEBUG_NONE);  // Hamlib traces every call otherwise
}

// Expected field edges and squares in degrees; sub-squares as the code of their letter.
void TestGeo::componenti_data()
{
    QTest::addColumn<QString>("locator");
    QTest::addColumn<int>("longcampo");
    QTest::addColumn<int>("latcampo");
    QTest::addColumn<int>("longquadrato");
    QTest::addColumn<int>("latquadrato");
    QTest::addColumn<int>("codice5");
    QTest::addColumn<int>("codice6");

    constexpr int A = 'A', B = 'B', X = 'X', Y = 'Y', Z = 'Z', blank = ' ', ignoto = '?';
    // clang-format off
    QTest::newRow("JN45AA") << "JN45AA" << 0 << 40 << 8 << 5 << A << A;
    QTest::newRow("JN61AA") << "JN61AA" << 0 << 40 << 12 << 1 << A << A;
    QTest::newRow("lower case") << "jn45ab" << 0 << 40 << 8 << 5 << A << B;
    QTest::newRow("mixed case") << "Jn45aB" << 0 << 40 << 8 << 5 << A << B;
    QTest::newRow("south-west corner") << "AA00AA" << -180 << -90 << 0 << 0 << A << A;
    QTest::newRow("north-east corner") << "RR99XX" << 160 << 80 << 18 << 9 << X << X;
    QTest::newRow("seven characters") << "JN45ABC" << 0 << 40 << 8 << 5 << A << B;
    QTest::newRow("many characters") << "JN45AB JN61AA" << 0 << 40 << 8 << 5 << A << B;
    QTest::newRow("letters after R") << "SZ00AA" << 180 << 160 << 0 << 0 << A << A;
    QTest::newRow("letters after X") << "JN45YZ" << 0 << 40 << 8 << 5 << Y << Z;
    QTest::newRow("letter in 3rd") << "JNX5AA" << 0 << 40 << 0 << 5 << A << A;
    QTest::newRow("letter in 4th") << "JN4kAA" << 0 << 40 << 8 << 0 << A << A;
    QTest::newRow("blank in 3rd and 4th") << "JN  AA" << 0 << 40 << 0 << 0 << A << A;
    QTest::newRow("wide digits") << QStringLiteral("JN\uFF14\uFF15AA") << 0 << 40 << 0 << 0 << A << A;
    QTest::newRow("digits in letter places") << "5545AA" << -420 << -210 << 8 << 5 << A << A;
    QTest::newRow("six blanks") << "      " << -840 << -420 << 0 << 0 << blank << blank;
    QTest::newRow("NUL characters") << QString(6, QChar(0)) << -1480 << -740 << 0 << 0 << 0 << 0;
    QTest::newRow("accents") << QStringLiteral("jn45\u00e0\u00e8") << 0 << 40 << 8 << 5 << 0xC0 << 0xC8;
    QTest::newRow("euro sign") << QStringLiteral("JN45\u20ACA") << 0 << 40 << 8 << 5 << 0x80 << A;
    QTest::newRow("y diaeresis") << QStringLiteral("JN45\u00FFA") << 0 << 40 << 8 << 5 << 0x9F << A;
    QTest::newRow("micro sign") << QStringLiteral("JN45\u00B5A") << 0 << 40 << 8 << 5 << 0xB5 << A;
    QTest::newRow("not in cp1252") << QStringLiteral("JN45A\u0416") << 0 << 40 << 8 << 5 << A << ignoto;
    QTest::newRow("surrogates") << QStringLiteral("JN45A\U0001F600") << 0 << 40 << 8 << 5 << A << ignoto;
    // clang-format on
}

void TestGeo::componenti()
{
    QFETCH(QString, locator);
    QFETCH(int, longcampo);
    QFETCH(int, latcampo);
    QFETCH(int, longquadrato);
    QFETCH(int, latquadrato);
    QFETCH(int, codice5);
    QFETCH(int, codice6);

    const auto g = geo::locatorgradi(locator);
    QVERIFY(g);
    QCOMPARE(g->longcampo, double(longcampo));
    QCOMPARE(g->latcampo, double(latcampo));
    QCOMPARE(g->longquadrato, double(longquadrato));
    QCOMPARE(g->latquadrato, double(latquadrato));
    // The sub-square centre: an offset of 1/12 degree per letter plus half of it; exact.
    QVERIFY(g->longsottoquadrato == (codice5 - 65) / 12.0 + 1 / 24.0);
    QVERIFY(g->latsottoquadrato == (codice6 - 65) / 24.0 + 1 / 48.0);
}

// Every byte of Windows-1252 counts by its own code once upper-cased, checked against
// Qt's own codec.
void TestGeo::codicePagina()
{
    QVERIFY(QStringDecoder("windows-1252").isValid());
    for (int b = 0; b < 256; ++b) {
        const char byte = char(b);
        QStringDecoder decoder("windows-1252");
        const QString c = decoder.decode(QByteArrayView(&byte, 1));
        QCOMPARE(c.size(), 1);
        QStringEncoder encoder("windows-1252");
        const QByteArray maiuscolo = encoder.encode(c.toUpper());
        const int atteso = (!encoder.hasError() && maiuscolo.size() == 1) ? uchar(maiuscolo[0]) : b;

        const auto g = geo::locatorgradi(c + c + "00" + c + c);
        QVERIFY2(g, qPrintable(QString::number(b)));
        QVERIFY2(g->longcampo == (atteso - 65) * 20 - 180, qPrintable(QString::number(b)));
        QVERIFY2(g->latcampo == (atteso - 65) * 10 - 90, qPrintable(QString::number(b)));
        QVERIFY2(g->longsottoquadrato == (atteso - 65) / 12.0 + 1 / 24.0, qPrintable(QString::number(b)));
        QVERIFY2(g->latsottoquadrato == (atteso - 65) / 24.0 + 1 / 48.0, qPrintable(QString::number(b)));
    }
}

void TestGeo::troppoCorto_data()
{
    QTest::addColumn<QString>("locator");

    QTest::newRow("empty") << QString();
    QTest::newRow("empty, not null") << QString("");
    QTest::newRow("1") << "J";
    QTest::newRow("2") << "JN";
    QTest::newRow("3") << "JN4";
    QTest::newRow("field and square") << "JN45";
    QTest::newRow("field and square, lower case") << "jn45";
    QTest::newRow("5") << "JN45A";
    QTest::newRow("5 blanks") << "     ";
    QTest::newRow("surrogate pair") << QStringLiteral("JN4\U0001F600");
    // A view on the first five characters of a longer text: the sixth must not be read.
    static const QChar lungo[] = {u'J', u'N', u'4', u'5', u'A', u'A'};
    QTest::newRow("5 of 6 in memory") << QString::fromRawData(lungo, 5);
}

void TestGeo::troppoCorto()
{
    QFETCH(QString, locator);
    QVERIFY(!geo::locatorgradi(locator));
}

void TestGeo::esempio()
{
    const auto q = distanza("JN45AA", "JN61AA");
    QVERIFY(q);
    // The products and the angle to 15 significant digits, the sum exactly.
    QCOMPARE(QString::number(q->t1, 'g', 15), "0.516434188254009");
    QCOMPARE(QString::number(q->t2, 'g', 15), "0.0155642540572863");
    QCOMPARE(QString::number(q->t3, 'g', 15), "0.464266521973062");
    QVERIFY2(q->x == 0.9962649642843573, qPrintable(QString::number(q->x, 'g', 17)));
    QCOMPARE(QString::number(q->a, 'g', 15), "0.0864564990755077");
    QCOMPARE(q->km, 551);
}

void TestGeo::distanze_data()
{
    QTest::addColumn<QString>("propria");
    QTest::addColumn<QString>("altra");
    QTest::addColumn<int>("km");

    // clang-format off
    QTest::newRow("JN45AA-JN61AA") << "JN45AA" << "JN61AA" << 551;
    QTest::newRow("JN61AA-JN45AA") << "JN61AA" << "JN45AA" << 551;
    QTest::newRow("lower case") << "jn45aa" << "jn61aa" << 551;
    QTest::newRow("seven and more characters") << "JN45AAZ" << "JN61AA JN45AB" << 551;
    QTest::newRow("next sub-square north") << "JN45AA" << "JN45AB" << 5;
    QTest::newRow("next sub-square south") << "jn45ab" << "JN45AA" << 5;
    QTest::newRow("same locator") << "JN45AA" << "JN45AA" << 0;
    QTest::newRow("same point, other case") << "JN45AA" << "jn45aa" << 0;
    QTest::newRow("same point, extra characters") << "RR99XX" << "RR99XXAA" << 0;
    QTest::newRow("same point at the pole") << "AA00AA" << "AA00AA" << 0;
    QTest::newRow("antipode of JN45AA") << "JN45AA" << "AE44AX" << 20005;
    QTest::newRow("antipode, other order") << "AE44AX" << "JN45AA" << 20005;
    QTest::newRow("antipodes near the poles") << "AA00AA" << "JR09AX" << 20005;
    QTest::newRow("antipodes on the equator") << "JJ00AA" << "AI09AX" << 20005;
    QTest::newRow("next to the antipode, by a pole") << "AA00AA" << "JR09BX" << 20004;
    QTest::newRow("next to the same point, by a pole") << "AA00AA" << "AA00BA" << 0;
    // clang-format on
}

void TestGeo::distanze()
{
    QFETCH(QString, propria);
    QFETCH(QString, altra);
    QFETCH(int, km);

    const auto q = distanza(propria, altra);
    QVERIFY(q);
    QCOMPARE(q->km, km);
    QVERIFY(q->x >= -1 && q->x <= 1);
    QVERIFY(q->a >= 0 && q->a <= geo::kPigreco);
}

// Rounding must not cost an antipodal pair its half kilometre, nor give it to the pair next to
// it; the same point is always 0 km away.
void TestGeo::estremiCasuali()
{
    QRandomGenerator rng(2718);
    for (int i = 0; i < 2000; ++i) {
        const int colonna = rng.bounded(4320);
        const int riga = rng.bounded(4320);
        const QString punto = daIndici(colonna, riga);
        const QString antipodo = daIndici((colonna + 2160) % 4320, 4319 - riga);
        const QString accanto = daIndici((colonna + 2160) % 4320 ^ 1, 4319 - riga);
        QCOMPARE(distanza(punto, antipodo)->km, 20005);
        QVERIFY2(distanza(punto, accanto)->km <= 20004, qPrintable(punto + " " + accanto));
        QCOMPARE(distanza(punto, punto.toLower())->km, 0);
    }
}

// A letter beyond the grid gives a point past the pole or the date line: the same point on
// the sphere as an ordinary locator, hence the same distance from anywhere.
void TestGeo::stessoPunto_data()
{
    QTest::addColumn<QString>("propria");
    QTest::addColumn<QString>("oltre");
    QTest::addColumn<QString>("ordinario");

    // clang-format off
    for (const char *propria : {"JN45AA", "FN31PR", "QF56OD", "AA00AA"}) {
        QTest::addRow("%s, past the north pole", propria) << propria << "SZ00AA" << "JK09AX";
        QTest::addRow("%s, past the date line", propria) << propria << "SN45AA" << "AN45AA";
    }
    // clang-format on
}

void TestGeo::stessoPunto()
{
    QFETCH(QString, propria);
    QFETCH(QString, oltre);
    QFETCH(QString, ordinario);

    const auto lontano = distanza(propria, oltre);
    const auto vicino = distanza(propria, ordinario);
    QVERIFY(lontano && vicino);
    QCOMPARE(lontano->km, vicino->km);
    QCOMPARE(distanza(oltre, ordinario)->km, 0);
}

void TestGeo::coordinateNonFinite()
{
    const auto g = geo::locatorgradi("JN45AA");
    QVERIFY(g);
    for (double v : {qQNaN(), qInf(), -qInf()}) {
        const Qrb q = geo::calcolaqrb(v, 0.1, *g);
        QCOMPARE(q.km, 0);
        QVERIFY(std::isnan(q.a));
    }
}

// Hamlib is an independent implementation of the grid: the centres must agree.
void TestGeo::centriComeHamlib()
{
    QRandomGenerator rng(3101);
    constexpr int kQuanti = 5000;
    for (int i = 0; i < kQuanti; ++i) {
        const QString locator = casuale(rng);
        double lon = 0, lat = 0;
        QCOMPARE(locator2longlat(&lon, &lat, locator.toLatin1().constData()), int(RIG_OK));
        const auto g = geo::locatorgradi(locator);
        QVERIFY(g);
        QVERIFY2(std::abs(g->longitudine() - lon) <= 1e-9, qPrintable(locator));
        QVERIFY2(std::abs(g->latitudine() - lat) <= 1e-9, qPrintable(locator));
    }
    qInfo("%d random locators agree with Hamlib's centres", kQuanti);
}

// Hamlib's central angle on the same circumference: the kilometres agree to one, whatever
// the distance (pairs across the world and pairs inside one square).
void TestGeo::distanzeComeHamlib()
{
    QRandomGenerator rng(1947);
    constexpr int kQuante = 5000;
    int uguali = 0;
    for (int i = 0; i < kQuante; ++i) {
        const QString propria = casuale(rng);
        const QString altra = i % 2 ? casuale(rng) : vicino(propria, rng);
        const auto q = distanza(propria, altra);
        QVERIFY(q);
        const int atteso = kmHamlib(propria, altra);
        QVERIFY2(std::abs(q->km - atteso) <= 1,
                 qPrintable(QString("%1-%2: %3 km, Hamlib %4").arg(propria, altra).arg(q->km).arg(atteso)));
        uguali += q->km == atteso;
    }
    qInfo("%d random pairs within 1 km of Hamlib, %d to the km", kQuante, uguali);
}

void TestGeo::azimut_data()
{
    QTest::addColumn<double>("lat1");
    QTest::addColumn<double>("long1");
    QTest::addColumn<double>("lat2");
    QTest::addColumn<double>("long2");
    QTest::addColumn<double>("gradi");

    // Degrees. Along a meridian and the equator; along the parallel 60N, where the great
    // circle starts well north of east (atan2(sin 90 cos 60, cos 60 sin 60) = 49.1066);
    // Milan's square to Rome's (Hamlib gives 145, rounded).
    // clang-format off
    QTest::newRow("north") << 45.0 << 8.0 << 46.0 << 8.0 << 0.0;
    QTest::newRow("south") << 46.0 << 8.0 << 45.0 << 8.0 << 180.0;
    QTest::newRow("east on the equator") << 0.0 << 0.0 << 0.0 << 10.0 << 90.0;
    QTest::newRow("west on the equator") << 0.0 << 10.0 << 0.0 << 0.0 << 270.0;
    QTest::newRow("west across the date line") << 0.0 << -175.0 << 0.0 << 175.0 << 270.0;
    QTest::newRow("along 60N") << 60.0 << 0.0 << 60.0 << 90.0 << 49.1066;
    QTest::newRow("same point") << 45.0 << 8.0 << 45.0 << 8.0 << 0.0;
    QTest::newRow("JN45NL to JN61FV") << 45.0 + 11 / 24.0 + 1 / 48.0 << 8.0 + 13 / 12.0 + 1 / 24.0
                                      << 41.0 + 21 / 24.0 + 1 / 48.0 << 12.0 + 5 / 12.0 + 1 / 24.0 << 144.9088;
    // clang-format on
}

void TestGeo::azimut()
{
    QFETCH(double, lat1);
    QFETCH(double, long1);
    QFETCH(double, lat2);
    QFETCH(double, long2);
    QFETCH(double, gradi);
    const double r = geo::kGradiRadianti;
    const double h = geo::azimut(lat1 * r, long1 * r, lat2 * r, long2 * r);
    QVERIFY(h >= 0 && h < 360);
    QVERIFY2(std::abs(h - gradi) < 1e-4, qPrintable(QString::number(h, 'f', 6)));
}

// Hamlib's own bearing on random pairs of locator centres, across the world and inside one
// square. Hamlib gives the bearing rounded to the whole degree: ours must round to it,
// except within a hair of a half degree, where the two computations may fall either side.
void TestGeo::azimutComeHamlib()
{
    QRandomGenerator rng(4242);
    constexpr int kQuante = 5000;
    int confrontate = 0;
    for (int i = 0; i < kQuante; ++i) {
        const QString propria = casuale(rng);
        const QString altra = i % 2 ? casuale(rng) : vicino(propria, rng);
        double lon1 = 0, lat1 = 0, lon2 = 0, lat2 = 0, km = 0, gradiHamlib = 0;
        locator2longlat(&lon1, &lat1, propria.toLatin1().constData());
        locator2longlat(&lon2, &lat2, altra.toLatin1().constData());
        QCOMPARE(qrb(lon1, lat1, lon2, lat2, &km, &gradiHamlib), int(RIG_OK));
        const double r = geo::kGradiRadianti;
        const double h = geo::azimut(lat1 * r, lon1 * r, lat2 * r, lon2 * r);
        QVERIFY(h >= 0 && h < 360);
        // The same centre has no direction (both give 0), nor has the antipode one.
        if (km == 0 || std::abs(h - std::floor(h) - 0.5) < 1e-6 || km > 20015 - 1)
            continue;
        const double arrotondato = std::fmod(std::round(h), 360.0);
        QVERIFY2(arrotondato == std::fmod(gradiHamlib, 360.0),
                 qPrintable(
                     QString("%1-%2: %3, Hamlib %4").arg(propria, altra).arg(h, 0, 'f', 6).arg(gradiHamlib)));
        ++confrontate;
    }
    QVERIFY(confrontate > kQuante * 9 / 10);
    qInfo("%d random pairs round to Hamlib's bearing", confrontate);
}

void TestGeo::elencoSezioni()
{
    bool utf8Valido = false;
    const QList<QStringList> elenco = ::elencoSezioni(&utf8Valido);
    QVERIFY2(!elenco.isEmpty(), "data/sezioni.csv cannot be read");
    QVERIFY(utf8Valido);
    QCOMPARE(elenco.first(), kColonne);
    QSet<QString> codici, call;
    for (const QStringList &record : elenco.mid(1)) {
        QVERIFY2(!codici.contains(record.value(0)), qPrintable("secodice " + record.value(0)));
        QVERIFY2(!call.contains(record.value(8)), qPrintable("secall " + record.value(8)));
        codici << record.value(0);
        call << record.value(8);
    }
}

// Each section of the list, a row of its own.
void TestGeo::sezione_data()
{
    QTest::addColumn<QStringList>("record");
    const QList<QStringList> elenco = ::elencoSezioni();
    for (const QStringList &record : elenco.mid(1))
        QTest::newRow(qPrintable(record.value(0) + " " + record.value(4))) << record;
}

void TestGeo::sezione()
{
    QFETCH(QStringList, record);
    QCOMPARE(record.size(), kColonne.size());
    const auto campo = [&](QStringView nome) { return record.at(kColonne.indexOf(nome.toString())); };

    QVERIFY(!campo(u"secodice").isEmpty() && campo(u"secodice").size() <= 15);
    QCOMPARE(campo(u"senome"), "Sezione di " + campo(u"secittà"));
    QVERIFY(QRegularExpression("^[0-9]{5}$").match(campo(u"secap")).hasMatch());
    QVERIFY(QRegularExpression("^[A-Z]{2}$").match(campo(u"seprovincia")).hasMatch());
    QVERIFY(campo(u"serecapito").isEmpty() ||
            campo(u"serecapito").endsWith(", " + campo(u"secap") + " " + campo(u"secittà")));
    QVERIFY(QRegularExpression("^IQ[0-9][A-Z]{2,3}$").match(campo(u"secall")).hasMatch());

    // The station's locator puts it in Italy.
    const QString locator = campo(u"sewwlocator");
    QVERIFY(QRegularExpression("^[A-R]{2}[0-9]{2}[A-X]{2}$").match(locator).hasMatch());
    const auto g = geo::locatorgradi(locator);
    QVERIFY(g);
    QVERIFY2(g->latitudine() >= 35.5 && g->latitudine() <= 47.2, qPrintable(locator));
    QVERIFY2(g->longitudine() >= 6.5 && g->longitudine() <= 18.6, qPrintable(locator));
}

QTEST_GUILESS_MAIN(TestGeo)
#include "test_geo.moc"
