// Live spots over the demo archive, through real sockets on 127.0.0.1.
//
// Latency: a spot line written by a local cluster node to the centre's cluster client,
// and a Decode datagram sent to its WSJT-X listener, each until the centre has the row
// (rigaAggiunta); one at a time, median and maximum. Baseline: the same line read by a
// bare QTcpSocket, the same datagram read by a bare QUdpSocket.
//
// Burst: a node in a thread of its own writes 1,000 spots a second for 10 s; the centre
// takes them, with a QTableView over the live window's model and filter shown: told of
// each row at once, and at the window's pace (rows together every 100 ms). A 1 ms timer records the
// gaps of the event loop: the longest is the longest stall. Processor time is that of
// the main thread (the program's; the node's writing is not ours). Baseline: the same
// burst read by a bare socket that splits the lines.
//
//   bench_diretta [samples]      (default 300 spots and 300 decodes)

#include "diretta/centro.h"
#include "diretta/wsjtx.h"
#include "geo/locator.h"
#include "segnalazioni/delegato.h"
#include "segnalazioni/modello.h"
#include "store/engine/engine.h"
#include "store/tabelle/sezioni.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHeaderView>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

using namespace diretta;
namespace w = diretta::wsjtx;

namespace {

constexpr double OBIETTIVO_MS = 50;
constexpr int SPOT_AL_SECONDO = 1000;
constexpr int SECONDI_RAFFICA = 10;
const QString CALL_STAZIONE = QStringLiteral("IZ0XYZ");

double cpuMs(clockid_t orologio)
{
    timespec t{};
    clock_gettime(orologio, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Statistica
{
    double mediana = 0, p99 = 0, massimo = 0;
    int campioni = 0;
};

Statistica statistica(std::vector<double> v)
{
    Statistica s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.campioni = int(v.size());
    s.mediana = v[v.size() / 2];
    s.p99 = v[std::min(v.size() - 1, v.size() * 99 / 100)];
    s.massimo = v.back();
    return s;
}

// Runs the event loop until fatto() holds, or for at most ms; false on the timeout. The
// loop sleeps until an event comes: a timer wakes it now and then to look at the clock.
template <typename F> bool aspetta(F fatto, int ms)
{
    QElapsedTimer t;
    t.start();
    QTimer sveglia;
    sveglia.start(10);
    while (!fatto()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The bands a spot or a decode is put on, with a CW frequency for the cluster and the FT8
// dial frequency for WSJT-X.
struct Banda
{
    double kHzCw;
    quint64 dialFt8Hz;
};
const Banda BANDE[] = {{3525, 3573000},   {7025, 7074000},    {10120, 10136000}, {14025, 14074000},
                       {18080, 18100000}, {21025, 21074000},  {24900, 24915000}, {28025, 28074000},
                       {50100, 50313000}, {144300, 144174000}};
constexpr int NUMERO_BANDE = int(std::size(BANDE));

QByteArray rigaSpot(const QString &call, double kHz, const QString &commento)
{
    const QString ora = QDateTime::currentDateTimeUtc().toString(QStringLiteral("HHmm"));
    return QStringLiteral("DX de IK1ABC:   %1  %2 %3 %4Z\r\n")
        .arg(kHz, 9, 'f', 1)
        .arg(call, -12)
        .arg(commento, -30)
        .arg(ora)
        .toLatin1();
}

// The demo archive the build makes, copied into a folder of its own and opened.
struct Archivio
{
    QTemporaryDir cartella;
    store::Workspace ws;
    std::shared_ptr<store::Database> db;
    QStringList calls;     // of the sections
    QStringList locatori;  // of the same sections

    bool apri()
    {
        const QString file = cartella.filePath(QStringLiteral("Tarvoni.mdb"));
        if (!QFile::copy(QStringLiteral(TARVONI_DEMO_DB), file))
            return false;
        db = ws.OpenDatabase(file);
        QString errore;
        for (const store::Sezione &s : store::leggiSezioni(*db, &errore)) {
            if (!s.call.trimmed().isEmpty() && s.locatore.trimmed().size() >= 4) {
                calls << s.call.trimmed();
                locatori << s.locatore.trimmed().left(4);
            }
        }
        return errore.isEmpty() && !calls.isEmpty();
    }
};

// A cluster node on 127.0.0.1 that logs one client in ("login:", the call) and writes
// what it is given.
class Nodo : public QTcpServer
{
public:
    Nodo() { listen(QHostAddress::LocalHost, 0); }

    QTcpSocket *client = nullptr;
    bool entrato = false;  // the call came back

protected:
    void incomingConnection(qintptr descrittore) override
    {
        client = new QTcpSocket(this);
        client->setSocketDescriptor(descrittore);
        client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(client, &QTcpSocket::readyRead, this, [this] {
            if (client->readAll().contains('\n'))
                entrato = true;
        });
        client->write("Benvenuto sul nodo di prova\r\nlogin: ");
        client->flush();
    }
};

// ---------------------------------------------------------------- latency

struct Latenze
{
    Statistica spot, tcp, decode, udp;
    int persi = 0;  // spots or decodes that gave no row within a second
};

Latenze misuraLatenze(Archivio &a, int campioni)
{
    Latenze l;
    CentroDiretta centro(*a.db, a.cartella.path() + u'/');
    centro.impostaStazione(CALL_STAZIONE, std::nullopt);
    Nodo nodo;
    Impostazioni imp;
    imp.host = QStringLiteral("127.0.0.1");
    imp.porta = nodo.serverPort();
    imp.portaWsjtx = 0;
    centro.impostaImpostazioni(imp);
    centro.avvia();
    centro.connettiCluster();
    if (!aspetta([&] { return nodo.entrato; }, 5000)) {
        std::printf("the cluster client did not log in\n");
        return l;
    }

    QElapsedTimer orologio;
    orologio.start();
    qint64 t0 = 0, t1 = 0;
    QObject::connect(&centro, &CentroDiretta::rigaAggiunta, &centro, [&] { t1 = orologio.nsecsElapsed(); });
    // One sample; the first ones only warm up (tempi null).
    const auto misura = [&](const std::function<void()> &invia, std::vector<double> *tempi) {
        t1 = 0;
        t0 = orologio.nsecsElapsed();
        invia();
        if (!aspetta([&] { return t1 != 0; }, 1000))
            ++l.persi;
        else if (tempi)
            tempi->push_back(double(t1 - t0) / 1e6);
    };

    // Every spot and decode is a new (call, band): a row added, never one updated.
    const int sezioni = int(a.calls.size());
    const int coppie = sezioni * NUMERO_BANDE;
    const int riscaldamento = 20;
    campioni = std::min(campioni, coppie / 2 - riscaldamento);
    int k = 0;
    std::vector<double> spot;
    for (int i = 0; i < riscaldamento + campioni && k < coppie; ++i, ++k) {
        const QByteArray riga =
            rigaSpot(a.calls[k % sezioni], BANDE[k / sezioni].kHzCw, QStringLiteral("CQ"));
        std::vector<double> *dove = i < riscaldamento ? nullptr : &spot;
        misura(
            [&] {
                nodo.client->write(riga);
                nodo.client->flush();
            },
            dove);
    }
    l.spot = statistica(spot);

    // WSJT-X: a sender of its own that gives the dial frequency before each band.
    QUdpSocket wsjtx;
    wsjtx.bind(QHostAddress::LocalHost, 0);
    QObject::connect(&wsjtx, &QUdpSocket::readyRead, &wsjtx, [&] {
        while (wsjtx.hasPendingDatagrams())
            wsjtx.receiveDatagram();  // the highlights sent back
    });
    const QHostAddress locale(QHostAddress::LocalHost);
    const quint16 porta = centro.ascoltoWsjtx().porta();
    const auto manda = [&](const w::Messaggio &m) {
        wsjtx.writeDatagram(w::scrivi({w::SCHEMA_MASSIMO, QStringLiteral("WSJT-X"), m}), locale, porta);
    };
    manda(w::Heartbeat{3, QStringLiteral("2.6.1"), QString()});
    std::vector<double> decode;
    int bandaData = -1;
    for (int i = 0; i < riscaldamento + campioni && k < coppie; ++i, ++k) {
        const int b = k / sezioni;
        if (b != bandaData) {
            w::Status st;
            st.dialFrequency = BANDE[b].dialFt8Hz;
            st.mode = QStringLiteral("FT8");
            st.deCall = CALL_STAZIONE;
            manda(st);
            aspetta([] { return false; }, 20);  // read before the decodes
            bandaData = b;
        }
        w::Decode d;
        d.time = QDateTime::currentDateTimeUtc().time();
        d.snr = -12;
        d.deltaFrequency = 1500;
        d.mode = QStringLiteral("~");
        d.message = QStringLiteral("CQ %1 %2").arg(a.calls[k % sezioni], a.locatori[k % sezioni]);
        std::vector<double> *dove = i < riscaldamento ? nullptr : &decode;
        misura([&] { manda(d); }, dove);
    }
    l.decode = statistica(decode);
    centro.disconnettiCluster();

    // The baselines: the same bytes to bare sockets.
    QTcpSocket nudo;
    nudo.connectToHost(QHostAddress::LocalHost, nodo.serverPort());
    const QTcpSocket *vecchio = nodo.client;
    if (!aspetta([&] { return nodo.client != vecchio; }, 5000))
        return l;
    QObject::connect(&nudo, &QTcpSocket::readyRead, &nudo, [&] {
        while (nudo.canReadLine()) {
            nudo.readLine();
            t1 = orologio.nsecsElapsed();
        }
    });
    aspetta([] { return false; }, 200);  // the greeting read
    std::vector<double> tcp;
    for (int i = 0; i < riscaldamento + campioni; ++i) {
        const QByteArray riga = rigaSpot(a.calls[i % sezioni], BANDE[0].kHzCw, QStringLiteral("CQ"));
        std::vector<double> *dove = i < riscaldamento ? nullptr : &tcp;
        misura(
            [&] {
                nodo.client->write(riga);
                nodo.client->flush();
            },
            dove);
    }
    l.tcp = statistica(tcp);

    QUdpSocket ricevente;
    ricevente.bind(QHostAddress::LocalHost, 0);
    QObject::connect(&ricevente, &QUdpSocket::readyRead, &ricevente, [&] {
        while (ricevente.hasPendingDatagrams()) {
            ricevente.receiveDatagram();
            t1 = orologio.nsecsElapsed();
        }
    });
    std::vector<double> udp;
    for (int i = 0; i < riscaldamento + campioni; ++i) {
        w::Decode d;
        d.time = QDateTime::currentDateTimeUtc().time();
        d.message = QStringLiteral("CQ %1 %2").arg(a.calls[i % sezioni], a.locatori[i % sezioni]);
        const QByteArray dati = w::scrivi({w::SCHEMA_MASSIMO, QStringLiteral("WSJT-X"), d});
        std::vector<double> *dove = i < riscaldamento ? nullptr : &udp;
        misura([&] { wsjtx.writeDatagram(dati, locale, ricevente.localPort()); }, dove);
    }
    l.udp = statistica(udp);
    return l;
}

// ---------------------------------------------------------------- burst

// The node of the burst, in a thread of its own: it logs the client in, then writes the
// lines at the pace asked, by the clock, in as many writes as its timer allows.
class NodoRaffica : public QTcpServer
{
public:
    NodoRaffica(QList<QByteArray> righe, int alSecondo)
        : m_righe(std::move(righe))
        , m_alSecondo(alSecondo)
        , m_passo(this)  // a child: it moves to the node's thread with it
    {
        m_passo.setTimerType(Qt::PreciseTimer);
        m_passo.setInterval(2);
        connect(&m_passo, &QTimer::timeout, this, &NodoRaffica::scrivi);
    }

    // Called in the node's thread (a queued call).
    void parti()
    {
        listen(QHostAddress::LocalHost, 0);
        m_porta = serverPort();
    }
    quint16 porta() const { return m_porta.loadAcquire(); }
    bool finito() const { return m_finito.loadAcquire(); }
    bool entrato() const { return m_entrato.loadAcquire(); }
    void avviaRaffica()
    {
        QMetaObject::invokeMethod(this, [this] { inizia(); });
    }

protected:
    void incomingConnection(qintptr descrittore) override
    {
        m_client = new QTcpSocket(this);
        m_client->setSocketDescriptor(descrittore);
        connect(m_client, &QTcpSocket::readyRead, this, [this] {
            if (m_client->readAll().contains('\n'))
                m_entrato.storeRelease(true);
        });
        m_client->write("login: ");
    }

private:
    void inizia()
    {
        m_scritte = 0;
        m_tempo.start();
        m_passo.start();
    }
    void scrivi()
    {
        const qint64 dovute = std::min<qint64>(m_righe.size(), m_tempo.elapsed() * m_alSecondo / 1000);
        QByteArray blocco;
        for (; m_scritte < dovute; ++m_scritte)
            blocco += m_righe[m_scritte];
        if (!blocco.isEmpty() && m_client)
            m_client->write(blocco);
        if (m_scritte >= m_righe.size()) {
            m_passo.stop();
            m_finito.storeRelease(true);
        }
    }

    QList<QByteArray> m_righe;
    int m_alSecondo;
    QTimer m_passo;
    QElapsedTimer m_tempo;
    qint64 m_scritte = 0;
    QTcpSocket *m_client = nullptr;
    QAtomicInteger<quint16> m_porta = 0;
    QAtomicInteger<bool> m_finito = false;
    QAtomicInteger<bool> m_entrato = false;
};

// Section calls (three in ten) and others, on every band, with the comments nodes write.
QList<QByteArray> righeRaffica(const Archivio &a, int quante)
{
    QRandomGenerator caso(2024);
    const QStringList commenti = {QStringLiteral("CQ"),         QStringLiteral("FT8 -12 dB 1500 Hz"),
                                  QStringLiteral("tnx qso 73"), QStringLiteral("CW 23 dB 25 WPM CQ"),
                                  QStringLiteral("up 2"),       QStringLiteral("59 in Torino")};
    QList<QByteArray> righe;
    righe.reserve(quante);
    for (int i = 0; i < quante; ++i) {
        QString call;
        if (caso.bounded(10) < 3) {
            call = a.calls[caso.bounded(int(a.calls.size()))];
        } else {
            call = QStringLiteral("%1%2%3%4%5")
                       .arg(QChar(u'A' + caso.bounded(26)))
                       .arg(QChar(u'A' + caso.bounded(26)))
                       .arg(caso.bounded(10))
                       .arg(QChar(u'A' + caso.bounded(26)))
                       .arg(QChar(u'A' + caso.bounded(26)));
        }
        const Banda &b = BANDE[caso.bounded(NUMERO_BANDE)];
        righe << rigaSpot(call, b.kHzCw + caso.bounded(40) / 10.0,
                          commenti[caso.bounded(int(commenti.size()))]);
    }
    return righe;
}

struct Raffica
{
    double stallo = 0;      // the longest gap of the 1 ms timer, ms
    int stalliOltre16 = 0;  // gaps longer than a frame
    double cpuPrincipale = 0, cpuProcesso = 0;
    int spot = 0;   // spots the client read
    int righe = 0;  // rows at the end
    bool completa = false;
};

enum class Lettore { Nudo, Centro, Tabella, TabellaRaccolta };

// One burst, read by a bare socket, by the centre, or by the centre with a table shown
// that learns of each row at once, or of the rows of every 100 ms together.
Raffica raffica(Archivio &a, const QList<QByteArray> &righe, Lettore lettore)
{
    const bool conCentro = lettore != Lettore::Nudo;
    Raffica r;
    QThread filo;
    auto *nodo = new NodoRaffica(righe, SPOT_AL_SECONDO);
    nodo->moveToThread(&filo);
    QObject::connect(&filo, &QThread::finished, nodo, &QObject::deleteLater);
    filo.start();
    QMetaObject::invokeMethod(nodo, [nodo] { nodo->parti(); });
    aspetta([&] { return nodo->porta() != 0; }, 5000);

    std::unique_ptr<CentroDiretta> centro;
    std::unique_ptr<segnalazioni::ModelloSegnalazioni> modello;
    std::unique_ptr<segnalazioni::FiltroSegnalazioni> filtro;
    std::unique_ptr<QTableView> tabella;
    QTcpSocket nudo;
    int letti = 0;
    if (conCentro) {
        centro = std::make_unique<CentroDiretta>(*a.db, a.cartella.path() + u'/');
        const auto g = geo::locatorgradi(QStringLiteral("JN61FV"));
        centro->impostaStazione(CALL_STAZIONE, std::pair{g->latitudine() * geo::kGradiRadianti,
                                                         g->longitudine() * geo::kGradiRadianti});
        Impostazioni imp;
        imp.host = QStringLiteral("127.0.0.1");
        imp.porta = nodo->porta();
        centro->impostaImpostazioni(imp);
        QObject::connect(&centro->clienteCluster(), &ClienteCluster::spot, centro.get(), [&] { ++letti; });
        if (lettore == Lettore::Tabella || lettore == Lettore::TabellaRaccolta) {
            // The window's own model and filter (every spot shown).
            modello = std::make_unique<segnalazioni::ModelloSegnalazioni>();
            modello->impostaCentro(centro.get());
            modello->impostaRaccolta(lettore == Lettore::Tabella ? 0 : 100);
            filtro = std::make_unique<segnalazioni::FiltroSegnalazioni>();
            filtro->setSourceModel(modello.get());
            filtro->impostaScelta(segnalazioni::FiltroSegnalazioni::TutteLeSegnalazioni);
            tabella = std::make_unique<QTableView>();
            tabella->setModel(filtro.get());
            tabella->setItemDelegate(new segnalazioni::DelegatoSegnalazioni(tabella.get()));
            // As the window sets its table.
            tabella->verticalHeader()->setVisible(false);
            tabella->verticalHeader()->setDefaultSectionSize(20);
            tabella->setWordWrap(false);
            tabella->setSelectionBehavior(QAbstractItemView::SelectRows);
            tabella->horizontalHeader()->setStretchLastSection(false);
            tabella->resize(1100, 700);
            tabella->show();
        }
        centro->connettiCluster();
    } else {
        QObject::connect(&nudo, &QTcpSocket::readyRead, &nudo, [&] {
            while (nudo.canReadLine())
                letti += nudo.readLine().contains("DX de");
        });
        nudo.connectToHost(QHostAddress::LocalHost, nodo->porta());
        aspetta([&] { return nudo.state() == QAbstractSocket::ConnectedState; }, 5000);
        nudo.write(CALL_STAZIONE.toLatin1() + "\r\n");
    }
    aspetta([&] { return nodo->entrato(); }, 5000);
    aspetta([] { return false; }, 200);  // the window shown, the first paint done

    QElapsedTimer orologio;
    QTimer battito;
    battito.setTimerType(Qt::PreciseTimer);
    battito.setInterval(1);
    qint64 ultimo = 0;
    QObject::connect(&battito, &QTimer::timeout, &battito, [&] {
        const qint64 adesso = orologio.nsecsElapsed();
        const double buco = double(adesso - ultimo) / 1e6;
        r.stallo = std::max(r.stallo, buco);
        r.stalliOltre16 += buco > 16;
        ultimo = adesso;
    });

    const double cpu0 = cpuMs(CLOCK_THREAD_CPUTIME_ID), proc0 = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
    orologio.start();
    battito.start();
    nodo->avviaRaffica();
    r.completa =
        aspetta([&] { return nodo->finito() && letti >= righe.size(); }, (SECONDI_RAFFICA + 20) * 1000);
    battito.stop();
    r.cpuPrincipale = cpuMs(CLOCK_THREAD_CPUTIME_ID) - cpu0;
    r.cpuProcesso = cpuMs(CLOCK_PROCESS_CPUTIME_ID) - proc0;
    r.spot = letti;
    r.righe = centro ? int(centro->righe().size()) : 0;

    if (centro)
        centro->disconnettiCluster();
    nudo.abort();
    filo.quit();
    filo.wait();
    return r;
}

void riga(const char *figura, double nostro, const char *base, double baseValore, const char *obiettivo,
          int decimali)
{
    std::printf("BENCH\t%s\t%.*f ms\t%s\t%.*f ms\t%.2fx\t%s\n", figura, decimali, nostro, base, decimali,
                baseValore, baseValore > 0 ? nostro / baseValore : 0, obiettivo);
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int campioni = argc > 1 ? std::max(10, atoi(argv[1])) : 300;

    Archivio a;
    if (!a.apri()) {
        std::printf("cannot open the demo archive %s\n", TARVONI_DEMO_DB);
        return 1;
    }
    std::printf("demo archive: %lld sections with a call and a locator\n", qlonglong(a.calls.size()));

    const Latenze l = misuraLatenze(a, campioni);
    std::printf("\nlatency to the row, %d samples each (ms)     median      p99      max\n", l.spot.campioni);
    std::printf("  cluster spot line -> row              %9.3f %8.3f %8.3f\n", l.spot.mediana, l.spot.p99,
                l.spot.massimo);
    std::printf("  bare TCP line read                    %9.3f %8.3f %8.3f\n", l.tcp.mediana, l.tcp.p99,
                l.tcp.massimo);
    std::printf("  WSJT-X Decode datagram -> row         %9.3f %8.3f %8.3f\n", l.decode.mediana, l.decode.p99,
                l.decode.massimo);
    std::printf("  bare UDP datagram read                %9.3f %8.3f %8.3f\n", l.udp.mediana, l.udp.p99,
                l.udp.massimo);
    std::printf("  lost (no row within 1 s): %d; goal: every one within %.0f ms: %s\n", l.persi, OBIETTIVO_MS,
                l.persi == 0 && l.spot.massimo <= OBIETTIVO_MS && l.decode.massimo <= OBIETTIVO_MS
                    ? "met"
                    : "NOT met");

    const QList<QByteArray> righe = righeRaffica(a, SPOT_AL_SECONDO * SECONDI_RAFFICA);
    const Raffica base = raffica(a, righe, Lettore::Nudo);
    const Raffica centro = raffica(a, righe, Lettore::Centro);
    const Raffica nostra = raffica(a, righe, Lettore::Tabella);
    const Raffica raccolta = raffica(a, righe, Lettore::TabellaRaccolta);
    std::printf("\nburst of %d spots a second for %d s           longest stall  gaps > 16 ms  CPU main  CPU "
                "process  spots read\n",
                SPOT_AL_SECONDO, SECONDI_RAFFICA);
    std::printf("  centre + table                        %9.1f ms %10d %8.0f ms %8.0f ms %8d%s\n",
                nostra.stallo, nostra.stalliOltre16, nostra.cpuPrincipale, nostra.cpuProcesso, nostra.spot,
                nostra.completa ? "" : " (incomplete)");
    std::printf("  centre + table, rows every 100 ms     %9.1f ms %10d %8.0f ms %8.0f ms %8d%s\n",
                raccolta.stallo, raccolta.stalliOltre16, raccolta.cpuPrincipale, raccolta.cpuProcesso,
                raccolta.spot, raccolta.completa ? "" : " (incomplete)");
    std::printf("  centre alone                          %9.1f ms %10d %8.0f ms %8.0f ms %8d%s\n",
                centro.stallo, centro.stalliOltre16, centro.cpuPrincipale, centro.cpuProcesso, centro.spot,
                centro.completa ? "" : " (incomplete)");
    std::printf("  bare socket reader                    %9.1f ms %10d %8.0f ms %8.0f ms %8d%s\n",
                base.stallo, base.stalliOltre16, base.cpuPrincipale, base.cpuProcesso, base.spot,
                base.completa ? "" : " (incomplete)");
    std::printf("  rows kept by the centre: %d; goal: no stall over %.0f ms with the window's table: %s\n",
                raccolta.righe, OBIETTIVO_MS,
                raccolta.completa && raccolta.stallo <= OBIETTIVO_MS ? "met" : "NOT met");

    riga("cluster spot to row, median", l.spot.mediana, "bare TCP line", l.tcp.mediana, "max <= 50 ms", 3);
    riga("cluster spot to row, max", l.spot.massimo, "goal", OBIETTIVO_MS, "<= 1.00x", 3);
    riga("WSJT-X decode to row, median", l.decode.mediana, "bare UDP datagram", l.udp.mediana, "max <= 50 ms",
         3);
    riga("WSJT-X decode to row, max", l.decode.massimo, "goal", OBIETTIVO_MS, "<= 1.00x", 3);
    riga("burst 1000 spots/s 10 s, longest stall", raccolta.stallo, "bare socket reader", base.stallo,
         "<= 50 ms", 1);
    riga("burst, CPU main thread, centre + table", nostra.cpuPrincipale, "bare socket reader",
         base.cpuPrincipale, "-", 0);
    riga("burst, CPU, table told every 100 ms", raccolta.cpuPrincipale, "bare socket reader",
         base.cpuPrincipale, "<= 6x", 0);
    riga("burst, CPU main thread, centre alone", centro.cpuPrincipale, "bare socket reader",
         base.cpuPrincipale, "-", 0);
    return 0;
}
