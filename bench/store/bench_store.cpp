// Times the engine on 300 and 100,000 synthetic rows: opening the whole-table dynaset,
// a MoveNext walk over every row, and a FindFirst with LIKE on secall. Each is set
// against the sqlite3 command-line tool running the equivalent query on the same file
// in the same run, timed by its own ".timer on" (CPU time, user + sys, of the statement).
//
//   bench_store [runs]      (default 7; medians are printed)

#include "store/engine/engine.h"
#include "store/tabelle/tarvoni.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace store;

namespace {

// Upper median: with an even count it takes the later of the two middle values, so sorted {1, 2,
// 3, 4} gives 3. An empty vector gives 0.
double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Builds a file of `rows` synthetic rows. It runs the shipped schema, then inserts every row
// inside one transaction. It returns false as soon as any step fails, and each later step is
// skipped through `ok`.
bool makeDatabase(const QString &path, int rows)
{
    QFile schema(QStringLiteral(TARVONI_SOURCE_DIR "/data/Tarvoni.sql"));
    if (!schema.open(QIODevice::ReadOnly))
        return false;
    sqlite3 *db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
        return false;
    // The schema file is run as one multi-statement script.
    bool ok = sqlite3_exec(db, schema.readAll().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    // Wrapping the inserts in BEGIN/COMMIT writes them to disk once, at the end, rather than once
    // per row.
    ok = ok && sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt *insert = nullptr;
    ok = ok &&
         sqlite3_prepare_v2(db,
                            "INSERT INTO Tarvoni (secodice, senome, secall, sestatus, sedata, sefrequenza) "
                            "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                            -1, &insert, nullptr) == SQLITE_OK;
    // Codes in shuffled order, so that code order is not key order.
    std::vector<int> codes(static_cast<std::size_t>(rows));
    // Fisher–Yates shuffle with a fixed seed, so every run builds the same file. Each step swaps
    // position i with a random index in [0, i].
    for (int i = 0; i < rows; ++i)
        codes[std::size_t(i)] = i;
    QRandomGenerator random(2024);
    for (int i = rows - 1; i > 0; --i)
        std::swap(codes[std::size_t(i)], codes[std::size_t(random.bounded(i + 1))]);
    const char *statuses[] = {"N", "L", "C", "A"};
    for (int i = 0; ok && i < rows; ++i) {
        // Code "S" plus six zero-padded digits, for example 42 gives "S000042". The largest code
        // at 100,000 rows is 99999, so six digits are enough.
        const QByteArray code = QStringLiteral("S%1").arg(codes[std::size_t(i)], 6, 10, QChar(u'0')).toUtf8();
        const QByteArray name = QStringLiteral("Sezione %1").arg(i).toUtf8();
        // Call "I", a letter, a digit and two letters. About 1 in 260 rows (Q, then 3) starts with
        // "IQ3". The last three characters are a digit and two letters, so no call ends in "Q3Z".
        const QByteArray call = QStringLiteral("I%1%2%3%4")
                                    .arg(QChar(u'A' + random.bounded(26)))
                                    .arg(random.bounded(10))
                                    .arg(QChar(u'A' + random.bounded(26)))
                                    .arg(QChar(u'A' + random.bounded(26)))
                                    .toUtf8();
        // ISO date 0 to 8999 days after 2000-01-01.
        const QByteArray date =
            QDate(2000, 1, 1).addDays(random.bounded(9000)).toString(Qt::ISODate).toUtf8();
        // SQLITE_TRANSIENT makes sqlite copy the text, because these QByteArrays go away with each
        // iteration. The status literals at 445 live for the whole program, so they can be bound
        // as SQLITE_STATIC.
        sqlite3_bind_text(insert, 1, code.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, call.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, statuses[random.bounded(4)], -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 5, date.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 6, 14.0);
        // A failed step ends the loop through `ok`. The reset lets the prepared statement be
        // reused for the next row.
        ok = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    // COMMIT runs only when every insert succeeded.
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Median CPU time in ms of each statement, run `runs` times by the sqlite3 tool.
std::vector<double> sqliteTimes(const QString &tool, const QString &path, const QStringList &statements,
                                int runs)
{
    // Each statement is repeated `runs` times in a row, so the timer lines come in groups of
    // `runs`. With 4 statements and 7 runs there are 28 lines, and statement 2's lines are
    // all[7..13].
    QString script = QStringLiteral(".timer on\n.output /dev/null\n");
    for (const QString &s : statements)
        for (int r = 0; r < runs; ++r)
            script += s + u'\n';
    QProcess p;
    p.start(tool, {path});
    // A tool that cannot start gives an empty vector, which main replaces with zeros.
    if (!p.waitForStarted())
        return {};
    p.write(script.toUtf8());
    p.closeWriteChannel();
    // The wait allows up to ten minutes for all repetitions together.
    p.waitForFinished(600000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression timer(
        QStringLiteral(R"(Run Time: real ([0-9.]+) user ([0-9.]+) sys ([0-9.]+))"));
    std::vector<double> all;
    for (auto it = timer.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        // CPU milliseconds are user plus sys: "user 0.012 sys 0.003" gives 15 ms.
        all.push_back((m.captured(2).toDouble() + m.captured(3).toDouble()) * 1000.0);
    }
    std::vector<double> medians;
    for (int s = 0; s < statements.size(); ++s) {
        // If fewer timer lines arrived than statements × runs, the whole result is dropped rather
        // than misassigned.
        if (all.size() < std::size_t((s + 1) * runs))
            return {};
        medians.push_back(median(std::vector<double>(all.begin() + s * runs, all.begin() + (s + 1) * runs)));
    }
    return medians;
}

// Wall-clock and CPU time of one operation, in ms. The machine may be busy with other
// work: CPU time is what compares with the sqlite3 tool's own figure.
struct Timing
{
    double wall = 0, cpu = 0;
};

// Processor time of the whole process, all threads included, so time spent waiting is not counted.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// CPU time is read before and after the call, and wall time comes from the elapsed timer's
// nanoseconds, both in ms.
Timing timed(const std::function<void()> &f)
{
    QElapsedTimer t;
    const double c0 = cpuMs();
    t.start();
    f();
    return {double(t.nsecsElapsed()) / 1e6, cpuMs() - c0};
}

// The wall and CPU medians are taken separately, so they may come from different runs.
Timing median(const std::vector<Timing> &v)
{
    std::vector<double> wall, cpu;
    for (const Timing &t : v) {
        wall.push_back(t.wall);
        cpu.push_back(t.cpu);
    }
    return {median(wall), median(cpu)};
}

// Spreads a total over n items. The callers pass n = 300 or 100000, never zero.
Timing per(Timing t, int n)
{
    return {t.wall / n, t.cpu / n};
}

// One decimal place: 12 over 4 gives "3.0x". A zero baseline, for example when there is no sqlite3
// tool, gives "n/a".
QString ratio(double ours, double theirs)
{
    return theirs > 0 ? QStringLiteral("%1x").arg(ours / theirs, 0, 'f', 1) : QStringLiteral("n/a");
}

struct Result
{
    // Each field holds the median over the runs. `move` and `readRow` are per row.
    Timing open, move, readRow, find, scanFind;
    std::vector<double> baseline;  // open, read all rows, LIKE prefix, LIKE scan (CPU ms)
};

void printLine(const char *what, Timing t, double baseline)
{
    std::printf("  %-34s wall %9.3f ms  cpu %9.3f ms   sqlite3 cpu %9.3f ms   cpu ratio %s\n", what, t.wall,
                t.cpu, baseline, qPrintable(ratio(t.cpu, baseline)));
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // At least one run: a non-numeric argument makes atoi return 0, which becomes 1.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    // This is empty when sqlite3 is not on the PATH, and then every baseline is zero.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    // The call look-up's prefix, which an index on secall serves, and a pattern that
    // must look at every row.
    const QString criterion = QStringLiteral("secall LIKE 'IQ3*'");
    const QString scanCriterion = QStringLiteral("secall LIKE '*Q3Z'");
    const QStringList baselineSql = {
        QStringLiteral("SELECT rowid FROM Tarvoni ORDER BY secodice ASC;"),
        QStringLiteral("SELECT * FROM Tarvoni ORDER BY secodice ASC;"),
        QStringLiteral("SELECT rowid FROM Tarvoni WHERE secall LIKE 'IQ3%';"),
        QStringLiteral("SELECT rowid FROM Tarvoni WHERE secall LIKE '%Q3Z';"),
    };
    // The first line of /proc/loadavg, or "?" where it cannot be read.
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    const QByteArray load =
        loadavg.open(QIODevice::ReadOnly) ? loadavg.readLine().trimmed() : QByteArray("?");
    std::printf("bench_store: medians of %d runs; engine built with -O2; baseline: %s with .timer on "
                "(user + sys); load average %s\n",
                runs, tool.isEmpty() ? "(sqlite3 not found)" : qPrintable(tool), load.constData());

    // results[0] holds 300 rows and results[1] holds 100,000 rows, in the order of `sizes`.
    Result results[2];
    const int sizes[2] = {300, 100000};
    for (int k = 0; k < 2; ++k) {
        const int n = sizes[k];
        // Each size gets a fresh directory, which is removed when the iteration ends.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Tarvoni.mdb"));
        if (!makeDatabase(path, n)) {
            std::fprintf(stderr, "cannot build the database of %d rows\n", n);
            return 1;
        }
        Result &r = results[k];
        try {
            Workspace ws;
            auto db = ws.OpenDatabase(path);
            const QString sql = query(ORDINE_CODICE);
            std::vector<Timing> open, move, readRow, find, scanFind;
            for (int i = 0; i < runs; ++i) {
                // A new recordset each run, so every open is timed from scratch.
                std::shared_ptr<Recordset> rs;
                open.push_back(timed([&] { rs = db->OpenRecordset(sql); }));
                // Per-move cost: a 3 ms walk over 300 rows is recorded as 0.01 ms.
                move.push_back(per(timed([&] {
                                       for (rs->MoveFirst(); !rs->eof(); rs->MoveNext()) {
                                       }
                                   }),
                                   n));
                int reads = 0;
                readRow.push_back(per(timed([&] {
                                          for (rs->MoveFirst(); !rs->eof(); rs->MoveNext())
                                              reads +=
                                                  !rs->value(QStringLiteral("secall")).toString().isEmpty();
                                      }),
                                      n));
                // Both finds are started from the last row, so each run starts from the same
                // position.
                rs->MoveLast();
                find.push_back(timed([&] { rs->FindFirst(criterion); }));
                // A prefix search that finds nothing ends the benchmark with exit code 1.
                if (rs->NoMatch()) {
                    std::fprintf(stderr, "FindFirst found nothing\n");
                    return 1;
                }
                rs->MoveLast();
                scanFind.push_back(timed([&] { rs->FindFirst(scanCriterion); }));
                rs->Close();
            }
            r.open = median(open);
            r.move = median(move);
            r.readRow = median(readRow);
            r.find = median(find);
            r.scanFind = median(scanFind);
            ws.Close();
        } catch (const EngineError &e) {
            std::fprintf(stderr, "engine error %d: %s\n", e.number(), qPrintable(e.message()));
            return 1;
        }
        // A missing or short baseline becomes four zeros. This keeps the indexing below in range,
        // and the ratios then print "n/a".
        if (!tool.isEmpty())
            r.baseline = sqliteTimes(tool, path, baselineSql, runs);
        if (r.baseline.size() != 4)
            r.baseline = {0, 0, 0, 0};

        std::printf("\n%d rows\n", n);
        printLine("open whole-table dynaset", r.open, r.baseline[0]);
        std::printf("  %-34s wall %9.5f us  cpu %9.5f us\n", "MoveNext walk, per move", r.move.wall * 1e3,
                    r.move.cpu * 1e3);
        // The sqlite3 figure times the whole SELECT *, so it is divided by n to give a per-row
        // figure. The ratio instead multiplies the per-row cost back by n and compares totals.
        std::printf(
            "  %-34s wall %9.3f us  cpu %9.3f us   sqlite3 cpu %9.3f us per row of all rows   cpu ratio %s\n",
            "MoveNext and read secall, per row", r.readRow.wall * 1e3, r.readRow.cpu * 1e3,
            r.baseline[1] * 1e3 / n, qPrintable(ratio(r.readRow.cpu * n, r.baseline[1])));
        printLine(qPrintable(QStringLiteral("FindFirst %1").arg(criterion)), r.find, r.baseline[2]);
        printLine(qPrintable(QStringLiteral("FindFirst %1").arg(scanCriterion)), r.scanFind, r.baseline[3]);
    }

    const Result &small = results[0], &large = results[1];
    // Growth of the per-move cost from 300 to 100,000 rows, for example 0.012 µs against 0.010 µs
    // gives 1.2x. A zero cost at 300 rows yields 0, which counts as met.
    const double moveGrowth = small.move.cpu > 0 ? large.move.cpu / small.move.cpu : 0;
    // The 20 ms goal is checked against the slower of the two finds.
    const double worstFind = std::max(large.find.cpu, large.scanFind.cpu);
    std::printf("\nGoals (on CPU time; wall time above shows what a busy machine adds)\n");
    std::printf("  move cost at 100,000 vs 300 rows: %.2fx (goal <= 1.5x)  %s\n", moveGrowth,
                moveGrowth <= 1.5 ? "met" : "MISSED");
    std::printf("  FindFirst LIKE at 100,000 rows: prefix %.1f ms, whole scan %.1f ms (goal < 20 ms)  %s\n",
                large.find.cpu, large.scanFind.cpu, worstFind < 20 ? "met" : "MISSED");
    std::printf("  open at 100,000 rows: %.1f ms (goal < 300 ms)  %s\n", large.open.cpu,
                large.open.cpu < 300 ? "met" : "MISSED");

    // One line per figure for bench/run's table.
    auto ms = [](double v) { return QStringLiteral("%1 ms").arg(v, 0, 'f', 3); };
    auto us = [](double v) { return QStringLiteral("%1 us").arg(v, 0, 'f', 4); };
    auto row = [](const QString &figure, const QString &median, const QString &baseline,
                  const QString &baseMedian, const QString &ratioText, const QString &goal) {
        std::printf("BENCH\t%s\t%s\t%s\t%s\t%s\t%s\n", qPrintable(figure), qPrintable(median),
                    qPrintable(baseline), qPrintable(baseMedian), qPrintable(ratioText), qPrintable(goal));
    };
    row(QStringLiteral("store: open dynaset, 100k rows (cpu)"), ms(large.open.cpu),
        QStringLiteral("sqlite3 SELECT rowid ORDER BY"), ms(large.baseline[0]),
        ratio(large.open.cpu, large.baseline[0]), QStringLiteral("< 300 ms"));
    row(QStringLiteral("store: MoveNext, 100k rows (cpu)"), us(large.move.cpu * 1e3),
        QStringLiteral("MoveNext at 300 rows"), us(small.move.cpu * 1e3),
        ratio(large.move.cpu, small.move.cpu), QStringLiteral("<= 1.5x"));
    row(QStringLiteral("store: FindFirst LIKE 'IQ3*', 100k (cpu)"), ms(large.find.cpu),
        QStringLiteral("sqlite3 LIKE 'IQ3%'"), ms(large.baseline[2]),
        ratio(large.find.cpu, large.baseline[2]), QStringLiteral("< 20 ms"));
    row(QStringLiteral("store: FindFirst LIKE '*Q3Z', 100k (cpu)"), ms(large.scanFind.cpu),
        QStringLiteral("sqlite3 LIKE '%Q3Z'"), ms(large.baseline[3]),
        ratio(large.scanFind.cpu, large.baseline[3]), QStringLiteral("< 20 ms"));
    // 100000 here is the larger size in `sizes`, so the per-row baseline and the total ratio match
    // the table printed above.
    row(QStringLiteral("store: move + read a field, 100k (cpu/row)"), us(large.readRow.cpu * 1e3),
        QStringLiteral("sqlite3 SELECT * per row"), us(large.baseline[1] * 1e3 / 100000),
        ratio(large.readRow.cpu * 100000, large.baseline[1]), QStringLiteral("-"));
    return 0;
}
