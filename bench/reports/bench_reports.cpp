// The log printout to PDF through the report control (template, reading, layout,
// painting, file), for 300 and for 10,000 records. Runs are interleaved so that both
// sizes see the same machine load; the medians and their ratio are printed.
//
//   bench_reports [rounds [small large]]
//   (default 3 rounds; each round: three runs of the small log, one of the large;
//   default sizes 300 and 10,000)

#include "reports/reportcontrol.h"
#include "shell/avvio.h"
#include "shell/menu.h"
#include "support/programdir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

// Times the log printout to PDF for a small and a large log, each in its own program directory.
// Program prepares that directory, fills the log with n worked records through one SQL statement,
// and starts the program through Avvio. Its run drives a report control the way the log window
// does and returns the wall-clock time, or -1 on failure, with the processor time and the page
// count. main builds both programs before any timing, runs three small printouts for each large
// one in every round, stops if any run failed, and prints the medians, their ratio and the BENCH
// lines against 250 ms and 8 s.
class SilentMessages : public MessageService
{
public:
    int mostra(const QString &t, int, const QString &, QWidget *) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(t));
        ++count;
        // Every message gets msg::Ok at once, so a question from the program never waits for a
        // user during a run.
        return msg::Ok;
    }
    void beep() override {}
    int count = 0;
};

// n worked records with every contact field filled.
bool fill(const QString &file, int n)
{
    bool ok = false;
    {
        // The connection and its query live in this block so that both are destroyed before
        // removeDatabase, which Qt reports as a connection still in use otherwise.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-fill"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            // The recursive CTE yields i from 1 to n, one row each; for i = 27 the row gets code
            // 00027, call IQ7CAB (27 % 10 = 7, 27 / 10 % 26 = 2 gives C, 27 / 260 gives A, 27 % 26
            // = 1 gives B) and date 2004-01-28. Every row gets status 'L', which the selection
            // formula in run asks for.
            ok = q.exec(QStringLiteral(
                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                            "INSERT INTO Tarvoni (secodice, senome, secall, sestatus, sedata, seora, semodo, "
                            "sefrequenza, "
                            "serst_dato, serst_ricevuto, sewwlocator) "
                            "SELECT printf('%05d', i), 'Sezione di prova ' || i, "
                            "'IQ' || (i % 10) || char(65 + (i / 10) % 26) || char(65 + (i / 260) % 26) || "
                            "char(65 + i % 26), "
                            "'L', date('2004-01-01', '+' || (i % 3000) || ' days'), printf('%02d.%02d', i % "
                            "24, i % 60), "
                            "CASE i % 3 WHEN 0 THEN 'SSB' WHEN 1 THEN 'CW' ELSE 'FM' END, "
                            "CASE i % 4 WHEN 0 THEN 7 WHEN 1 THEN 14 WHEN 2 THEN 3.5 ELSE 144 END, 59, 57, "
                            "'JN' || (40 + i % 20) || 'AA' FROM n")
                            .arg(n));
            if (!ok)
                std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
            q.finish();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-fill"));
    return ok;
}

struct Program
{
    ProgramDir pd;
    SilentMessages m;
    std::unique_ptr<Avvio> a;
    bool ok = false;

    explicit Program(int records)
    {
        pd.iniStandard();
        pd.creaDatabase();
        pd.copiaDaData(QStringLiteral("log.rpt"));
        if (!fill(pd.file(QStringLiteral("Tarvoni.mdb")), records))
            return;
        // The program starts only after fill has succeeded, so it opens the log already filled.
        a = std::make_unique<Avvio>(m);
        // Set to do nothing, so a call to it from the program leaves the benchmark running.
        a->terminaProgramma = [] {};
        ok = a->avvia(pd.path());
    }
    ~Program()
    {
        if (a)
            delete a->menu.data();
    }

    // One run as the log window gives it, to a PDF: wall-clock milliseconds (-1 on
    // failure) and, in *cpu, the process's processor time, which other load on the
    // machine disturbs less.
    double run(int *pages, double *cpu)
    {
        // Each run gets a new report control, so no state from an earlier run carries over into
        // the timing.
        ReportControl c(a->sessione, a->stazione, a->messages, nullptr);
        const QString pdf = pd.file(QStringLiteral("log.pdf"));
        // The old PDF is removed first, so the existence check at the end shows that this run
        // wrote the file.
        QFile::remove(pdf);
        QElapsedTimer t;
        t.start();
        const std::clock_t c0 = std::clock();
        c.setReportFileName(a->sessione.dirprogramma + QStringLiteral("log.rpt"));
        c.setFormulas(0, QStringLiteral("logcall = '") + a->stazione.stazcall + u'\'');
        c.setSortFields(0, QStringLiteral("+{tarvoni.secall}"));
        c.setDestination(ReportControl::FilePdf);
        c.setPrintFileName(pdf);
        c.setSelectionFormula(QStringLiteral("{tarvoni.sestatus}= 'L'"));
        // Only this call does the work, from the template to the file; the calls before it only
        // set options, and the timers stop right after it.
        c.setAction(1);
        const double ms = t.nsecsElapsed() / 1e6;
        *cpu = double(std::clock() - c0) * 1000.0 / CLOCKS_PER_SEC;
        *pages = c.ultimePagine();
        return c.ultimoErrore().isEmpty() && QFile::exists(pdf) ? ms : -1;
    }
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    // The sizes are read only when both are given: "bench_reports 5 100" runs 5 rounds at 300 and
    // 10,000 records.
    const int rounds = argc >= 2 ? std::max(1, atoi(argv[1])) : 3;
    const int nSmall = argc >= 4 ? std::max(1, atoi(argv[2])) : 300;
    const int nLarge = argc >= 4 ? std::max(1, atoi(argv[3])) : 10000;

    Program small(nSmall), large(nLarge);
    if (!small.ok || !large.ok) {
        std::fprintf(stderr, "cannot prepare the program directories\n");
        return 1;
    }
    std::vector<double> tSmall, tLarge, cSmall, cLarge;
    int pagesSmall = 0, pagesLarge = 0;
    double cpu = 0;
    for (int r = 0; r < rounds; ++r) {
        // Small and large runs alternate so that both sizes see the same machine load; the page
        // counts keep the values of the last run.
        for (int k = 0; k < 3; ++k) {
            tSmall.push_back(small.run(&pagesSmall, &cpu));
            cSmall.push_back(cpu);
        }
        tLarge.push_back(large.run(&pagesLarge, &cpu));
        cLarge.push_back(cpu);
    }
    // A failed run shows as -1, so a single failure in either list ends the benchmark.
    if (std::count(tSmall.begin(), tSmall.end(), -1.0) || std::count(tLarge.begin(), tLarge.end(), -1.0)) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    // With 3 rounds there are 9 small values and 3 large ones; an even count would average the two
    // middle values.
    const double ms = median(tSmall), ml = median(tLarge);
    const double cs = median(cSmall), cl = median(cLarge);
    std::printf("log printout to PDF (%d rounds)                wall clock        processor time\n", rounds);
    std::printf(
        "  %6d records           (%3d pages)  median %9.1f ms  median %9.1f ms   goal: at most 250 ms\n",
        nSmall, pagesSmall, ms, cs);
    std::printf("  %6d records           (%3d pages)  median %9.1f ms  median %9.1f ms   goal: at most 8 s\n",
                nLarge, pagesLarge, ml, cl);
    std::printf("  ratio large / small                   %9.1fx          %9.1fx\n", ml / ms, cl / cs);
    // Tab-separated: the figure, its median, the goal and the median divided by the goal, which
    // has to stay at or below 1.00x.
    std::printf("BENCH\tlog of %d records to PDF\t%.1f ms\tgoal\t250.0 ms\t%.2fx\t<= 1.00x\n", nSmall, ms,
                ms / 250.0);
    std::printf("BENCH\tlog of %d records to PDF\t%.1f ms\tgoal\t8000.0 ms\t%.2fx\t<= 1.00x\n", nLarge, ml,
                ml / 8000.0);
    return 0;
}
