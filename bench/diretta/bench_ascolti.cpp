// What is heard, kept in the archive, over the demo archive.
//
// Storing: the centre takes 1,000 spots a second for 10 s (a slice every millisecond, on
// the event loop, as the cluster client hands them), every spot of a section's call, and
// writes them in its batches; a 1 ms timer records the gaps of the event loop: the longest
// is the longest stall, the batch writes included. Baseline: the same spots of calls of
// no section, which store nothing.
//
// Window: Attivita opened (and its rows made) over 500,000 rows kept; median of a few
// openings. Baseline: one count of the table's rows (a scan of it).
//
// Import: an ALL.TXT of 1,000,000 lines read and written a slice at a time as the window
// does; the longest slice is the longest the window waits. Baseline: the same file read
// line by line.
//
//   bench_ascolti
#include "app/messageservice.h"
#include "app/sessione.h"
#include "diretta/centro.h"
#include "diretta/importaascolti.h"
#include "segnalazioni/attivita.h"
#include "store/engine/engine.h"
#include "store/tabelle/ascolti.h"
#include "store/tabelle/sezioni.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int SPOT_AL_SECONDO = 1000;
constexpr int SECONDI = 10;
constexpr int RIGHE_TENUTE = 500'000;
constexpr int RIGHE_ALLTXT = 1'000'000;
const QStringList BANDE{"160m", "80m", "40m", "30m", "20m", "17m", "15m", "12m", "10m"};
const double KHZ[] = {1840, 3573, 7074, 10136, 14074, 18100, 21074, 24915, 28074};
const QStringList MODI{"CW", "SSB", "FT8", "FT4", "RTTY"};

class Silenzioso : public MessageService
{
public:
    int mostra(const QString &testo, int, const QString &, QWidget *) override
    {
        std::printf("message: %s\n", qPrintable(testo));
        return msg::Ok;
    }
    void beep() override {}
};

double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void riga(const char *figura, double nostro, const char *base, double baseValore, const char *obiettivo,
          int decimali)
{
    std::printf("BENCH\t%s\t%.*f ms\t%s\t%.*f ms\t%.2fx\t%s\n", figura, decimali, nostro, base, decimali,
                baseValore, baseValore > 0 ? nostro / baseValore : 0, obiettivo);
}

struct Archivio
{
    QTemporaryDir cartella;
    Sessione sessione;
    QStringList calls, codici;

    bool apri()
    {
        const QString file = cartella.filePath(QStringLiteral("Tarvoni.mdb"));
        if (!QFile::copy(QStringLiteral(TARVONI_DEMO_DB), file))
            return false;
        sessione.dirprogramma = cartella.path() + u'/';
        sessione.filedb = file;
        sessione.wsprincipale = std::make_unique<store::Workspace>();
        sessione.dbprincipale = sessione.wsprincipale->OpenDatabase(file);
        QString errore;
        for (const store::Sezione &s : store::leggiSezioni(*sessione.dbprincipale, &errore))
            if (!s.call.trimmed().isEmpty()) {
                calls << s.call.trimmed();
                codici << s.codice.trimmed();
            }
        return errore.isEmpty() && !calls.isEmpty();
    }
    store::Database &db() { return *sessione.dbprincipale; }
};

// The longest gap of the event loop while the centre takes SPOT_AL_SECONDO spots a second.
double raffica(Archivio &a, bool sezioni, qint64 *scritte)
{
    diretta::CentroDiretta centro(a.db(), a.cartella.path() + u'/');
    const QDateTime inizio = QDateTime::currentDateTimeUtc();
    int inviati = 0;
    QElapsedTimer t;
    t.start();
    double stallo = 0;
    qint64 ultimo = t.nsecsElapsed();
    QTimer battito;
    battito.setTimerType(Qt::PreciseTimer);
    battito.setInterval(1);
    QObject::connect(&battito, &QTimer::timeout, [&] {
        const qint64 ora = t.nsecsElapsed();
        stallo = std::max(stallo, (ora - ultimo) / 1e6);
        ultimo = ora;
        // The spots due by now, as a client reads what came meanwhile.
        const int dovuti =
            int(std::min<qint64>(qint64(SPOT_AL_SECONDO) * SECONDI, t.elapsed() * SPOT_AL_SECONDO / 1000));
        for (; inviati < dovuti; ++inviati) {
            diretta::Spot s;
            const int b = inviati % int(BANDE.size());
            s.quando = inizio.addMSecs(inviati);
            s.call = sezioni ? a.calls[inviati % a.calls.size()] : QStringLiteral("DL%1ABC").arg(inviati % 9);
            s.banda = BANDE[b];
            s.kHz = KHZ[b];
            s.modo = MODI[inviati % MODI.size()];
            s.spotter = QStringLiteral("IK1ABC");
            centro.spotArrivato(s);
        }
    });
    battito.start();
    // Past the last batch write, which comes 5 s after the first spot it holds.
    while (t.elapsed() < (SECONDI + diretta::RegistroAscolti::INTERVALLO_MS / 1000 + 1) * 1000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    battito.stop();
    *scritte = centro.ascolti().inAttesa();
    return stallo;
}

void riempi(Archivio &a)
{
    QList<store::Ascolto> righe;
    auto *caso = QRandomGenerator::global();
    const QDateTime adesso = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < RIGHE_TENUTE; ++i) {
        store::Ascolto x;
        const int b = int(caso->bounded(BANDE.size()));
        x.codice = a.codici[int(caso->bounded(a.codici.size()))];
        x.call = QStringLiteral("IQ1X");
        x.quando = adesso.addSecs(-qint64(caso->bounded(730 * 86400)));
        x.banda = BANDE[b];
        x.kHz = KHZ[b];
        x.modo = MODI[int(caso->bounded(MODI.size()))];
        x.fonte = store::FONTE_CLUSTER;
        x.spotterOSnr = QStringLiteral("IK1ABC");
        righe << x;
        if (righe.size() == 50'000) {
            store::scriviAscolti(a.db(), righe);
            righe.clear();
        }
    }
    store::scriviAscolti(a.db(), righe);
}

qint64 contaRighe(Archivio &a)
{
    qint64 n = 0;
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("conta"));
        c.setDatabaseName(a.sessione.filedb);
        if (c.open()) {
            QSqlQuery q(c);
            if (q.exec(QStringLiteral("SELECT count(*) FROM Ascolti WHERE asbanda <> 'x'")) && q.next())
                n = q.value(0).toLongLong();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("conta"));
    return n;
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Archivio a;
    if (!a.apri()) {
        std::printf("cannot open the demo archive %s\n", TARVONI_DEMO_DB);
        return 1;
    }
    std::printf("demo archive: %lld sections with a call\n", qlonglong(a.calls.size()));

    qint64 attesa = 0, nessuna = 0;
    const double base = raffica(a, false, &nessuna);
    const double nostra = raffica(a, true, &attesa);
    std::printf("\n%d spots a second for %d s                  longest stall\n", SPOT_AL_SECONDO, SECONDI);
    std::printf("  every spot of a section, kept          %9.1f ms (rows waiting at the end: %lld)\n", nostra,
                qlonglong(attesa));
    std::printf("  spots of no section                    %9.1f ms\n", base);

    riempi(a);
    std::vector<double> aperture, conte;
    Silenzioso messaggi;
    qint64 righe = 0;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        {
            Attivita w(a.sessione, messaggi);
            w.show();
            QCoreApplication::processEvents();
        }
        aperture.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        righe = contaRighe(a);
        conte.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("\nAttivita over %lld rows kept: open %.1f ms (median of 5); one scan of the table %.1f ms\n",
                qlonglong(righe), mediana(aperture), mediana(conte));

    const QString file = a.cartella.filePath(QStringLiteral("ALL.TXT"));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        const QDateTime inizio = QDateTime::currentDateTimeUtc().addDays(-30);
        QByteArray blocco;
        for (int i = 0; i < RIGHE_ALLTXT; ++i) {
            const QDateTime q = inizio.addSecs(qint64(i / 20) * 15);
            // One line in ten names a section; the rest are the band's other stations.
            const QString call =
                i % 10 == 0 ? a.calls[(i / 10) % a.calls.size()] : QStringLiteral("DL%1ABC").arg(i % 97);
            blocco += q.toString(QStringLiteral("yyMMdd_HHmmss")).toLatin1() +
                      "    14.074 Rx FT8    -12  0.1 1234 CQ " + call.toLatin1() + " JN34\n";
            if (blocco.size() > (1 << 20)) {
                f.write(blocco);
                blocco.clear();
            }
        }
        f.write(blocco);
    }
    QElapsedTimer t;
    t.start();
    {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        qint64 n = 0;
        while (!f.atEnd())
            n += !f.readLine(4096).isEmpty();
    }
    const double lettura = t.nsecsElapsed() / 1e6;
    diretta::ImportazioneAscolti imp(a.db());
    t.restart();
    QElapsedTimer fetta;
    double fettaMassima = 0;
    if (!imp.apri(file).isEmpty())
        return 1;
    for (bool ancora = true; ancora;) {
        fetta.start();
        ancora = imp.passo();
        fettaMassima = std::max(fettaMassima, fetta.nsecsElapsed() / 1e6);
    }
    for (bool ancora = true; ancora;) {
        fetta.start();
        ancora = imp.scriviPasso(2000);
        fettaMassima = std::max(fettaMassima, fetta.nsecsElapsed() / 1e6);
    }
    const double importazione = t.nsecsElapsed() / 1e6;
    std::printf(
        "\nALL.TXT of %d lines: imported in %.0f ms (%lld taken, %lld rows written), longest slice %.1f "
        "ms; read line by line %.0f ms\n",
        RIGHE_ALLTXT, importazione, qlonglong(imp.riepilogo().prese), qlonglong(imp.riepilogo().scritte),
        fettaMassima, lettura);

    riga("heard 1000 spots/s 10 s, longest stall", nostra, "spots of no section", base, "<= 50 ms", 1);
    riga("Attivita open, 500000 rows kept", mediana(aperture), "one scan of the table", mediana(conte),
         "<= 300 ms", 1);
    riga("import ALL.TXT 1000000 lines", importazione, "read line by line", lettura, "<= 10000 ms", 0);
    riga("import ALL.TXT, longest slice", fettaMassima, "goal", 50, "<= 50 ms", 1);
    return 0;
}
