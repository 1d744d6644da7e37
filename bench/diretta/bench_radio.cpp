// The radio client against Hamlib's dummy radio behind a real rigctld on 127.0.0.1.
//
// Processor time: this process while the client polls the radio every 500 ms for 10 s;
// goal under 1 % of a core (100 ms in 10 s). rigctld's own time is shown beside it.
// Baseline: a bare QTcpSocket that sends the same two requests every 500 ms and reads
// each reply up to its RPRT line.
//
// Tune: from sintonizza() until sintonizzata(), when rigctld has answered for the
// frequency and the mode and the radio holds both, and until a poll has read the new
// frequency back; one at a time, median and maximum. Baseline: the same two requests
// written by a bare socket, each awaited. Hamlib 4.5's dummy radio takes some 20 ms for
// every set command: that is the floor of both.
//
//   bench_radio [tunes]      (default 200)

#include "diretta/radio.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace diretta;

namespace {

constexpr int SECONDI_POLL = 10;
constexpr int INTERVALLO_MS = 500;
constexpr double OBIETTIVO_SINTONIA_MS = 50;

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The processor time of another process, from /proc (user and system, in clock ticks).
double cpuMsDi(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    // The fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> campi = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (campi.size() < 13)
        return 0;
    return (campi.at(11).toDouble() + campi.at(12).toDouble()) * 1e3 / double(sysconf(_SC_CLK_TCK));
}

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

struct Statistica
{
    double mediana = 0, massimo = 0;
};

Statistica statistica(std::vector<double> v)
{
    Statistica s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.mediana = v[v.size() / 2];
    s.massimo = v.back();
    return s;
}

quint16 portaLibera()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// A bare client: one request written, its reply read up to the RPRT line, then `fatto`.
class Nudo
{
public:
    explicit Nudo(quint16 porta)
    {
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_socket.connectToHost(QHostAddress::LocalHost, porta);
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] {
            m_ricevuti += m_socket.readAll();
            const qsizetype rprt = m_ricevuti.indexOf("RPRT ");
            if (rprt >= 0 && m_ricevuti.indexOf('\n', rprt) >= 0) {
                m_ricevuti.clear();
                if (m_fatto)
                    std::exchange(m_fatto, nullptr)();
            }
        });
    }
    bool connesso()
    {
        return aspetta([this] { return m_socket.state() == QAbstractSocket::ConnectedState; }, 5000);
    }
    void chiedi(const QByteArray &comando, std::function<void()> fatto)
    {
        m_fatto = std::move(fatto);
        m_socket.write(comando);
    }
    bool chiediEAspetta(const QByteArray &comando)
    {
        bool finito = false;
        chiedi(comando, [&finito] { finito = true; });
        return aspetta([&finito] { return finito; }, 5000);
    }

private:
    QTcpSocket m_socket;
    QByteArray m_ricevuti;
    std::function<void()> m_fatto;
};

struct Consumo
{
    double nostro = 0;      // ms of this process
    double rigctld = 0;     // ms of rigctld
    bool connessa = false;  // still polling at the end
};

// Runs the event loop for the measured time, with no wake-up of its own.
void lascia(int ms)
{
    QEventLoop ciclo;
    QTimer::singleShot(ms, &ciclo, &QEventLoop::quit);
    ciclo.exec();
}

Consumo pollRadio(quint16 porta, qint64 pidRigctld)
{
    Radio r;
    Consumo c;
    r.impostazioni.porta = porta;
    r.impostazioni.intervallo = INTERVALLO_MS;
    if (!r.connetti() || !aspetta([&r] { return r.stato().tipo == Radio::Tipo::Connessa; }, 5000))
        return c;
    const double cpu0 = cpuMs(), rig0 = cpuMsDi(pidRigctld);
    lascia(SECONDI_POLL * 1000);
    c.nostro = cpuMs() - cpu0;
    c.rigctld = cpuMsDi(pidRigctld) - rig0;
    c.connessa = r.stato().tipo == Radio::Tipo::Connessa;
    r.disconnetti();
    return c;
}

Consumo pollNudo(quint16 porta, qint64 pidRigctld)
{
    Consumo c;
    Nudo nudo(porta);
    if (!nudo.connesso())
        return c;
    const double cpu0 = cpuMs(), rig0 = cpuMsDi(pidRigctld);
    QTimer poll;
    int risposte = 0;
    QObject::connect(&poll, &QTimer::timeout,
                     [&] { nudo.chiedi("+f\n", [&] { nudo.chiedi("+m\n", [&risposte] { ++risposte; }); }); });
    poll.start(INTERVALLO_MS);
    lascia(SECONDI_POLL * 1000);
    c.nostro = cpuMs() - cpu0;
    c.rigctld = cpuMsDi(pidRigctld) - rig0;
    c.connessa = risposte >= SECONDI_POLL * 1000 / INTERVALLO_MS - 1;
    return c;
}

// The frequencies tuned, one after another, each different from the one before. To
// 100 Hz as spots give them: the dummy radio takes twice as long for one off that step.
quint64 frequenza(int i)
{
    return 7'000'000 + quint64(i % 50) * 1000 + quint64(i % 7) * 100;
}

struct Sintonie
{
    Statistica tenuta;  // to sintonizzata()
    Statistica letta;   // to the poll that reads it back
    Statistica nuda;    // the bare socket's two requests
    int fallite = 0;
};

Sintonie sintonie(quint16 porta, int campioni)
{
    Sintonie s;
    const char *modi[] = {"CW", "USB", "LSB", "PKTUSB"};
    Radio r;
    r.impostazioni.porta = porta;
    r.impostazioni.intervallo = INTERVALLO_MS;
    if (!r.connetti() || !aspetta([&r] { return r.stato().tipo == Radio::Tipo::Connessa; }, 5000)) {
        s.fallite = campioni;
        return s;
    }
    std::vector<double> tenute, lette;
    bool tenuta = false, ok = false;
    quint64 attesa = 0;
    bool letta = false;
    QObject::connect(&r, &Radio::sintonizzata, [&](bool esito, const QString &) {
        tenuta = true;
        ok = esito;
    });
    QObject::connect(&r, &Radio::frequenzaCambiata,
                     [&](quint64 hz, const QString &) { letta = letta || hz == attesa; });
    for (int i = 0; i < campioni; ++i) {
        attesa = frequenza(i);
        tenuta = letta = ok = false;
        QElapsedTimer t;
        t.start();
        r.sintonizza(attesa, QString::fromLatin1(modi[i % 4]));
        if (!aspetta([&] { return tenuta; }, 5000) || !ok) {
            ++s.fallite;
            continue;
        }
        tenute.push_back(double(t.nsecsElapsed()) / 1e6);
        if (!aspetta([&] { return letta; }, 5000)) {
            ++s.fallite;
            continue;
        }
        lette.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    r.disconnetti();

    std::vector<double> nude;
    Nudo nudo(porta);
    if (nudo.connesso()) {
        for (int i = 0; i < campioni; ++i) {
            const QByteArray hz = QByteArray::number(frequenza(i));
            QElapsedTimer t;
            t.start();
            if (nudo.chiediEAspetta("+F " + hz + "\n") &&
                nudo.chiediEAspetta(QByteArray("+M ") + modi[i % 4] + " 0\n"))
                nude.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
    s.tenuta = statistica(tenute);
    s.letta = statistica(lette);
    s.nuda = statistica(nude);
    return s;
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
    QCoreApplication app(argc, argv);
    const int campioni = argc > 1 ? std::max(10, atoi(argv[1])) : 200;

    const quint16 porta = portaLibera();
    QProcess rigctld;
    rigctld.start(QStringLiteral("rigctld"),
                  {QStringLiteral("-m"), QStringLiteral("1"), QStringLiteral("-T"),
                   QStringLiteral("127.0.0.1"), QStringLiteral("-t"), QString::number(porta)});
    if (!rigctld.waitForStarted(5000)) {
        std::printf("rigctld non avviato (pacchetto libhamlib-utils): %s\n",
                    qPrintable(rigctld.errorString()));
        return 1;
    }
    bool ascolta = false;
    for (int i = 0; i < 100 && !ascolta; ++i) {
        QTcpSocket prova;
        prova.connectToHost(QHostAddress::LocalHost, porta);
        ascolta = prova.waitForConnected(100);
        if (!ascolta)
            QThread::msleep(50);
    }
    if (!ascolta) {
        std::printf("rigctld non ascolta sulla porta %u\n", unsigned(porta));
        return 1;
    }
    std::printf("rigctld -m 1 (dummy radio) on 127.0.0.1:%u, pid %lld\n", unsigned(porta),
                qlonglong(rigctld.processId()));

    const Consumo base = pollNudo(porta, rigctld.processId());
    const Consumo nostro = pollRadio(porta, rigctld.processId());
    std::printf("\npolling every %d ms for %d s\n", INTERVALLO_MS, SECONDI_POLL);
    std::printf("                          CPU (ms)   %% of a core   rigctld CPU (ms)   polled to the end\n");
    std::printf("  Radio                   %8.1f   %10.3f   %16.1f   %s\n", nostro.nostro,
                nostro.nostro / (SECONDI_POLL * 10.0), nostro.rigctld, nostro.connessa ? "yes" : "NO");
    std::printf("  bare socket             %8.1f   %10.3f   %16.1f   %s\n", base.nostro,
                base.nostro / (SECONDI_POLL * 10.0), base.rigctld, base.connessa ? "yes" : "NO");
    std::printf("  goal: under 1 %% of a core: %s\n",
                nostro.connessa && nostro.nostro < SECONDI_POLL * 10.0 ? "met" : "NOT met");

    const Sintonie s = sintonie(porta, campioni);
    std::printf("\ntune, %d samples (ms)                       median      max\n", campioni);
    std::printf("  sintonizza() -> sintonizzata()         %9.3f %8.3f\n", s.tenuta.mediana, s.tenuta.massimo);
    std::printf("  sintonizza() -> read back by the poll  %9.3f %8.3f\n", s.letta.mediana, s.letta.massimo);
    std::printf("  bare +F and +M, each awaited           %9.3f %8.3f\n", s.nuda.mediana, s.nuda.massimo);
    std::printf("  failed: %d; goal: every one held within %.0f ms: %s\n", s.fallite, OBIETTIVO_SINTONIA_MS,
                s.fallite == 0 && s.tenuta.massimo <= OBIETTIVO_SINTONIA_MS ? "met" : "NOT met");

    rigctld.kill();
    rigctld.waitForFinished(5000);

    riga("radio poll 10 s at 500 ms, CPU", nostro.nostro, "bare socket", base.nostro, "< 100 ms (1 % core)",
         1);
    riga("radio tune to held, median", s.tenuta.mediana, "bare +F +M", s.nuda.mediana, "max <= 50 ms", 3);
    riga("radio tune to held, max", s.tenuta.massimo, "goal", OBIETTIVO_SINTONIA_MS, "<= 1.00x", 3);
    riga("radio tune to read back, median", s.letta.mediana, "bare +F +M", s.nuda.mediana, "-", 3);
    return 0;
}
