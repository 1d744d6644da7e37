// The conversion of an old Access archive of 10,000 sections, from the Jet file to the new
// archive renamed into place, as start-up runs it: the child reader (the program started
// with --leggi-jet), the frames over the pipe, the conversion, the write in one transaction
// and the copy of the original (goal: under 2 s). Baseline, on the same file in the same
// run: mdbtools' own mdb-export writing the table as CSV, the reading alone.
//
// Times are wall times: most of the work is in the child process.
//
//   bench_jet [runs]      (default 5; medians are printed)

#include "jet/archivio.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int SEZIONI = 10000;

double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int giri = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir dir;
    const QString modello = dir.filePath(QStringLiteral("modello.mdb"));
    QProcess fixture;
    fixture.start(QStringLiteral("python3"),
                  {QStringLiteral(TARVONI_SOURCE_DIR "/tools/fixturejet.py"),
                   QStringLiteral(TARVONI_SOURCE_DIR "/../shared/jet/V2000-empty.mdb"), modello,
                   QStringLiteral("molte:%1").arg(SEZIONI)});
    if (!fixture.waitForFinished(120000) || fixture.exitCode() != 0) {
        std::fprintf(stderr, "tools/fixturejet.py: %s\n", fixture.readAllStandardError().constData());
        return 1;
    }
    std::printf("Access archive: %d sections, %lld bytes\n", SEZIONI, qlonglong(QFile(modello).size()));

    const jet::Lettore lettore = jet::Lettore::delProgramma(QStringLiteral(TARVONI_ESEGUIBILE));
    const QString mdbExport = QStandardPaths::findExecutable(QStringLiteral("mdb-export"));
    std::vector<double> tempi, base;
    for (int g = 0; g < giri; ++g) {
        QTemporaryDir giro;
        const QString filedb = giro.filePath(QStringLiteral("Tarvoni.mdb"));
        QFile::copy(modello, filedb);
        QElapsedTimer t;
        t.start();
        const jet::EsitoConversione e =
            jet::convertiArchivio(lettore, filedb, giro.filePath(QStringLiteral("Tarvoni-jet.mdb")));
        tempi.push_back(double(t.nsecsElapsed()) / 1e6);
        if (!e.errore.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(e.errore));
            return 1;
        }
        if (!mdbExport.isEmpty()) {
            QProcess p;
            p.setStandardOutputFile(QProcess::nullDevice());
            t.restart();
            p.start(mdbExport, {modello, QStringLiteral("Tarvoni")});
            p.waitForFinished(120000);
            base.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
    const double m = mediana(tempi), b = mediana(base);
    std::printf("conversion of %d sections: median %.1f ms wall; baseline mdb-export %.1f ms wall\n", SEZIONI,
                m, b);
    std::printf(
        "BENCH\tAccess archive of %d sections converted\t%.1f ms\tmdb-export of the table\t%.1f ms\t%.2fx\t"
        "under 2000 ms\n",
        SEZIONI, m, b, b > 0 ? m / b : 0);
    return 0;
}
