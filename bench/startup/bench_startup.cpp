// Start-up to the shown main window, against a bare Qt Widgets program that only shows
// an empty window. Each run is a fresh process (library loading and QApplication
// included); the parent times the children and prints the medians and their ratio.
//
//   bench_startup [runs]      (uses $QT_QPA_PLATFORM, offscreen when unset)

#include "shell/avvio.h"
#include "shell/menu.h"
#include "shell/programma.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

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

int childTarvoni(int argc, char **argv, const QString &dir)
{
    QApplication app(argc, argv);
    programma::caricaTraduzioni(app);
    programma::impostaLocale();
    SilentMessages m;
    Avvio avvio(m);
    if (!avvio.avvia(dir))
        return 2;
    const bool shown = QTest::qWaitForWindowExposed(avvio.menu.data(), 5000);
    delete avvio.menu.data();
    return shown ? 0 : 3;
}

int childBare(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget w;
    w.resize(759, 461);
    w.show();
    return QTest::qWaitForWindowExposed(&w, 5000) ? 0 : 3;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

bool copy(const QString &from, const QString &to) { return QFile::copy(from, to); }

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 3 && QByteArray(argv[1]) == "--child-tarvoni")
        return childTarvoni(argc, argv, QString::fromLocal8Bit(argv[2]));
    if (argc >= 2 && QByteArray(argv[1]) == "--child-bare")
        return childBare(argc, argv);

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

    auto time = [&](const QStringList &args) {
        QElapsedTimer t;
        t.start();
        QProcess p;
        p.start(QCoreApplication::applicationFilePath(), args);
        if (!p.waitForFinished(30000) || p.exitCode() != 0) {
            std::fprintf(stderr, "child failed: %s\n", p.readAllStandardError().constData());
            std::exit(1);
        }
        return t.nsecsElapsed() / 1e6;
    };
    std::vector<double> tarvoni, bare;
    for (int i = 0; i < runs; ++i) {  // interleaved, so both see the same machine load
        bare.push_back(time({"--child-bare"}));
        tarvoni.push_back(time({"--child-tarvoni", dir.path()}));
    }
    const double mt = median(tarvoni), mb = median(bare);
    std::printf("start-up to shown main window (%d runs, platform %s)\n", runs,
                qEnvironmentVariable("QT_QPA_PLATFORM", "xcb").toUtf8().constData());
    std::printf("  %-28s median %8.1f ms\n", "bare Qt window", mb);
    std::printf("  %-28s median %8.1f ms\n", "Tarvoni main window", mt);
    std::printf("  ratio %.2fx   (goal: at most 1.30x)\n", mt / mb);
    std::printf("BENCH\tstart-up to shown main window\t%.1f ms\tbare Qt window\t%.1f ms\t%.2fx\t<= 1.30x\n", mt,
                mb, mt / mb);
    return 0;
}
