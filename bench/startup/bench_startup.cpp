// Start-up to the shown main window, against a bare Qt Widgets program that only shows
// an empty QMainWindow. Each run is a fresh process (library loading and QApplication
// included). The child tells the moment its window is exposed on the system's monotonic
// clock, which parent and child share: the start-up is that moment less the parent's
// moment of starting it. The time to the child's exit (teardown included) and the
// processor time up to the shown window are printed beside it. The parent prints the
// medians and their ratio.
//
// A second measure starts each window as the program runs: the event loop (exec) up to
// the end of the window's first paint. Beside the empty window it has a floor that is a
// Qt window showing text: a QMainWindow with a menu bar of four menus and one 18-point
// label, the least a window with the program's look can cost. The program's ratio to
// the floor is printed too.
//
//   bench_startup [runs]      (uses $QT_QPA_PLATFORM, offscreen when unset)

#include "shell/avvio.h"
#include "shell/menu.h"
#include "shell/programma.h"

#include "app/sessione.h"
#include "store/engine/engine.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <tuple>
#include <vector>

#include <time.h>

namespace {

// Milliseconds on the monotonic clock, the same in every process of the machine.
double monotono()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

class SilentMessages : public MessageService
{
public:
    int mostra(const QString &t, int, const QString &, QWidget *) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(t));
        return msg::Ok;
    }
    void beep() override {}
};

// For the parent: the moment the window was shown, and the processor time the process has
// used up to it (less disturbed by other load on the machine than the wall clock).
int mostrata(bool shown)
{
    const double adesso = monotono();
    std::printf("shown %.3f\n", adesso);
    std::printf("cpu %.3f\n", double(std::clock()) * 1000.0 / CLOCKS_PER_SEC);
    std::fflush(stdout);
    return shown ? 0 : 3;
}

// Ends the event loop once the window's first paint is over: the moment is taken from the
// next turn of the loop, after the paint has been drawn and flushed.
class PrimoDisegno : public QObject
{
public:
    explicit PrimoDisegno(QWidget *w)
        : m_finestra(w)
    {
        w->installEventFilter(this);
    }
    bool disegnata = false;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o == m_finestra && e->type() == QEvent::Paint && !m_visto) {
            m_visto = true;
            QTimer::singleShot(0, this, [this] {
                disegnata = true;
                QCoreApplication::exit(mostrata(true));
            });
        }
        return false;
    }

private:
    QWidget *m_finestra;
    bool m_visto = false;
};

// The window shown, then: by the old measure, waited for until exposed; by the program's
// way, the event loop run up to its first paint.
int attendi(QWidget *w, bool disegno)
{
    if (!disegno)
        return mostrata(QTest::qWaitForWindowExposed(w, 5000));
    PrimoDisegno primo(w);
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(3); });
    const int esito = QApplication::exec();
    return primo.disegnata ? esito : 3;
}

int childTarvoni(int argc, char **argv, const QString &dir, bool disegno)
{
    QApplication app(argc, argv);
    programma::caricaTraduzioni(app);
    programma::impostaLocale();
    SilentMessages m;
    Avvio avvio(m);
    if (!avvio.avvia(dir))
        return 2;
    const int esito = attendi(avvio.menu.data(), disegno);
    delete avvio.menu.data();
    return esito;
}

int childBare(int argc, char **argv, bool disegno)
{
    QApplication app(argc, argv);
    QMainWindow w;
    w.resize(759, 461);
    w.show();
    return attendi(&w, disegno);
}

// The floor: a Qt window that shows text, with the program's kind of menu bar.
int childFloor(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow w;
    for (const char *m : {"&Gestione LOG", "&Stampe", "&Utilit\u00e0", "&Info"})
        w.menuBar()->addMenu(QString::fromUtf8(m));
    auto *l = new QLabel(QStringLiteral("Diploma delle Tarvoni A.R.I."), &w);
    QFont f = l->font();
    f.setPointSize(18);
    l->setFont(f);
    l->setAlignment(Qt::AlignCenter);
    w.setCentralWidget(l);
    w.resize(759, 461);
    w.show();
    return attendi(&w, true);
}

// The bare window plus one piece of the program's start-up, alone: its cost is the
// difference from the bare window.
int childPiece(int argc, char **argv, const QByteArray &piece, const QString &dir)
{
    QApplication app(argc, argv);
    QMainWindow w;
    if (piece == "translation") {
        programma::caricaTraduzioni(app);
    } else if (piece == "emblem") {
        auto *l = new QLabel(&w);
        l->setPixmap(QPixmap(dir + QStringLiteral("/emblema.jpg")));
        w.setCentralWidget(l);
    } else if (piece == "fonts") {
        // The families and sizes the main window's texts ask for.
        auto *c = new QWidget(&w);
        const std::tuple<const char *, int, bool, bool> fonts[] = {{"Times New Roman", 21, true, true},
                                                                   {"Sans Serif", 9, true, false},
                                                                   {"Sans Serif", 13, false, false},
                                                                   {"Arial", 15, true, true},
                                                                   {"Times New Roman", 11, false, true}};
        int y = 0;
        for (const auto &[family, points, bold, italic] : fonts) {
            auto *l = new QLabel(QStringLiteral("Diploma delle Tarvoni"), c);
            QFont f(QString::fromLatin1(family), points);
            f.setBold(bold);
            f.setItalic(italic);
            l->setFont(f);
            l->move(0, y += 30);
        }
        w.setCentralWidget(c);
    } else if (piece == "menubar") {
        for (const char *m : {"&Gestione LOG", "&Stampe", "&Utilit\u00e0", "&Info"}) {
            QMenu *menu = w.menuBar()->addMenu(QString::fromUtf8(m));
            for (int k = 0; k < 3; ++k)
                menu->addAction(QStringLiteral("&Voce %1").arg(k));
        }
        w.menuBar()->addAction(QStringLiteral("&Esci"));
    } else if (piece == "database") {
        Sessione s;
        s.wsprincipale = std::make_unique<store::Workspace>();
        s.dbprincipale = s.wsprincipale->OpenDatabase(dir + QStringLiteral("/Tarvoni.mdb"));
    } else if (piece == "icon") {
        w.setWindowIcon(QIcon(dir + QStringLiteral("/Tarvoni.png")));
    }
    w.resize(759, 461);
    w.show();
    return mostrata(QTest::qWaitForWindowExposed(&w, 5000));
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

bool copy(const QString &from, const QString &to)
{
    return QFile::copy(from, to);
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool disegno = argc >= 2 && QByteArray(argv[argc - 1]) == "--paint";
    if (argc >= 3 && QByteArray(argv[1]) == "--child-tarvoni")
        return childTarvoni(argc, argv, QString::fromLocal8Bit(argv[2]), disegno);
    if (argc >= 2 && QByteArray(argv[1]) == "--child-bare")
        return childBare(argc, argv, disegno);
    if (argc >= 2 && QByteArray(argv[1]) == "--child-floor")
        return childFloor(argc, argv);
    if (argc >= 4 && QByteArray(argv[1]) == "--child-piece")
        return childPiece(argc, argv, QByteArray(argv[2]), QString::fromLocal8Bit(argv[3]));

    const int runs = argc >= 2 ? std::max(3, atoi(argv[1])) : 15;
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString data = QStringLiteral(TARVONI_SOURCE_DIR "/data/");
    for (const char *f : {"Tarvoni.ini", "emblema.jpg", "Tarvoni.png"})
        copy(data + f, dir.filePath(f));
    // The shipped database, made by the build tool.
    QProcess make;
    make.start(QStringLiteral(TARVONI_MAKEDB),
               {data + "Tarvoni.sql", data + "sezioni.csv", dir.filePath("Tarvoni.mdb")});
    if (!make.waitForFinished() || make.exitCode() != 0) {
        std::fprintf(stderr, "cannot make the database: %s\n", make.readAllStandardError().constData());
        return 1;
    }

    // The same program with a radio configured to connect at start, at a rigctld that takes
    // the connection and never answers (as one whose radio is off): nothing may wait for it.
    QTemporaryDir dirRadio;
    for (const char *f : {"Tarvoni.ini", "emblema.jpg", "Tarvoni.png", "Tarvoni.mdb"})
        copy(dir.filePath(f), dirRadio.filePath(f));
    QTcpServer muto;
    muto.listen(QHostAddress::LocalHost);
    {
        QFile ini(dirRadio.filePath("Tarvoni.ini"));
        if (ini.open(QIODevice::Append))
            ini.write(QStringLiteral("\r\n[Radio]\r\nhost=127.0.0.1\r\nporta=%1\r\navvio=1\r\n")
                          .arg(muto.serverPort())
                          .toLatin1());
    }

    // Wall-clock milliseconds of a child from its start to its shown window; to its exit
    // in *exit, its processor time up to the shown window in *cpu.
    auto time = [&](const QStringList &args, double *cpu, double *exit = nullptr) {
        QProcess p;
        const double start = monotono();
        p.start(QCoreApplication::applicationFilePath(), args);
        if (!p.waitForFinished(30000) || p.exitCode() != 0) {
            std::fprintf(stderr, "child failed: %s\n", p.readAllStandardError().constData());
            std::exit(1);
        }
        if (exit)
            *exit = monotono() - start;
        const QByteArray out = p.readAllStandardOutput();
        auto value = [&](const char *name) {
            const qsizetype at = out.lastIndexOf(name);
            return at >= 0 ? out.mid(at + qstrlen(name)).split('\n').first().trimmed().toDouble() : 0.0;
        };
        *cpu = value("cpu ");
        const double shown = value("shown ");
        if (shown <= start) {
            std::fprintf(stderr, "child did not tell when its window was shown\n");
            std::exit(1);
        }
        return shown - start;
    };
    std::vector<double> tarvoni, bare, cpuTarvoni, cpuBare, exitTarvoni, exitBare;
    for (int i = 0; i < runs; ++i) {  // interleaved, so both see the same machine load
        double cpu = 0, exit = 0;
        bare.push_back(time({"--child-bare"}, &cpu, &exit));
        cpuBare.push_back(cpu);
        exitBare.push_back(exit);
        tarvoni.push_back(time({"--child-tarvoni", dir.path()}, &cpu, &exit));
        cpuTarvoni.push_back(cpu);
        exitTarvoni.push_back(exit);
    }
    // The program's way: exec up to the first paint, against the empty window and the floor.
    std::vector<double> pBare, pFloor, pTarvoni, cpBare, cpFloor, cpTarvoni, pRadio, cpRadio;
    for (int i = 0; i < runs; ++i) {
        double cpu = 0;
        pBare.push_back(time({"--child-bare", "--paint"}, &cpu));
        cpBare.push_back(cpu);
        pFloor.push_back(time({"--child-floor", "--paint"}, &cpu));
        cpFloor.push_back(cpu);
        pTarvoni.push_back(time({"--child-tarvoni", dir.path(), "--paint"}, &cpu));
        cpTarvoni.push_back(cpu);
        pRadio.push_back(time({"--child-tarvoni", dirRadio.path(), "--paint"}, &cpu));
        cpRadio.push_back(cpu);
    }
    // Where the time goes: each piece alone over an empty main window.
    const char *pieces[] = {"translation", "emblem", "fonts", "menubar", "database", "icon"};
    std::vector<double> piece[std::size(pieces)], cpuPiece[std::size(pieces)];
    for (int i = 0; i < runs; ++i) {
        for (std::size_t k = 0; k < std::size(pieces); ++k) {
            double cpu = 0;
            piece[k].push_back(time({"--child-piece", pieces[k], dir.path()}, &cpu));
            cpuPiece[k].push_back(cpu);
        }
    }
    const double mt = median(tarvoni), mb = median(bare);
    const double ct = median(cpuTarvoni), cb = median(cpuBare);
    const double et = median(exitTarvoni), eb = median(exitBare);
    std::printf("start-up (%d runs, platform %s)    to shown window    processor time     to exit\n", runs,
                qEnvironmentVariable("QT_QPA_PLATFORM", "xcb").toUtf8().constData());
    std::printf("  %-28s median %8.1f ms  median %8.1f ms  %8.1f ms\n", "bare QMainWindow", mb, cb, eb);
    std::printf("  %-28s median %8.1f ms  median %8.1f ms  %8.1f ms\n", "Tarvoni main window", mt, ct, et);
    std::printf(
        "  ratio                                  %.2fx               %.2fx        %.2fx   (goal: at most "
        "1.30x to the shown window)\n",
        mt / mb, ct / cb, et / eb);
    const double pb = median(pBare), pf = median(pFloor), pt = median(pTarvoni);
    const double cpb = median(cpBare), cpf = median(cpFloor), cpt = median(cpTarvoni);
    std::printf("exec to the end of the first paint (%d runs)   wall clock         processor time\n", runs);
    std::printf("  %-38s median %8.1f ms  median %8.1f ms\n", "bare QMainWindow", pb, cpb);
    std::printf("  %-38s median %8.1f ms  median %8.1f ms\n", "floor: 4 menus and an 18-point label", pf,
                cpf);
    std::printf("  %-38s median %8.1f ms  median %8.1f ms\n", "Tarvoni main window", pt, cpt);
    std::printf("  %-38s        %8.2fx          %8.2fx\n", "ratio to the bare window", pt / pb, cpt / cpb);
    std::printf("  %-38s        %8.2fx          %8.2fx   (goal: at most 1.30x)\n", "ratio to the floor",
                pt / pf, cpt / cpf);
    const double pr = median(pRadio), cpr = median(cpRadio);
    std::printf("  %-38s median %8.1f ms  median %8.1f ms\n", "Tarvoni, a radio that never answers", pr, cpr);
    std::printf("  %-38s        %8.2fx          %8.2fx   (goal: at most 1.20x)\n", "its ratio to the floor",
                pr / pf, cpr / cpf);
    std::printf("  each piece of the start-up alone over the bare window:\n");
    for (std::size_t k = 0; k < std::size(pieces); ++k)
        std::printf("    + %-24s median %8.1f ms  (%+.1f ms)   processor %+.1f ms\n", pieces[k],
                    median(piece[k]), median(piece[k]) - mb, median(cpuPiece[k]) - cb);
    std::printf("BENCH\tstart-up to shown main window\t%.1f ms\tbare Qt window\t%.1f ms\t%.2fx\t<= 1.30x\n",
                mt, mb, mt / mb);
    std::printf("BENCH\tstart-up, processor time\t%.1f ms\tbare Qt window\t%.1f ms\t%.2fx\t<= 1.30x\n", ct,
                cb, ct / cb);
    std::printf("BENCH\tstart-up, exec to first paint\t%.1f ms\tfloor: menus and a label\t%.1f ms\t%.2fx\t<= "
                "1.30x\n",
                pt, pf, pt / pf);
    std::printf("BENCH\tstart-up, first paint, radio never answers\t%.1f ms\tfloor: menus and a label\t%.1f "
                "ms\t%.2fx\t<= 1.20x\n",
                pr, pf, pr / pf);
    return 0;
}
