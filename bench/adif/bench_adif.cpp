// Times the import's reading and matching: a generated .adi file of 100,000 contacts
// (a general log: a third of them with one of 300 sections, accented names, lower- and
// upper-case tags, portable suffixes, LoTW and paper confirmations) read from disk,
// parsed, turned into contacts and matched to 300 sections. The baseline is the npm
// package adif-parser-ts parsing the same text under Node.js in the same run (parsing
// only, the file already in memory). Goals: under 1 s, and faster than the baseline.
//
// Times are CPU times of the process (the machines are shared); wall times are printed too.
//
//   bench_adif [runs]      (default 5; medians are printed)

#include "registro/abbinamento.h"
#include "registro/adif.h"
#include "registro/contatti.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int CONTATTI = 100000;
constexpr int SEZIONI = 300;

// Sorts its own copy and takes the element at size/2, so an even count gives the upper of the two
// middle values: with 4 runs it returns the third smallest, with 5 the third. An empty vector
// gives 0.
double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Builds a section call from its index: the last digit, then a letter from the tens cycling over
// 26, then a letter from i/260. For example, 137 gives "IQ7XNA" and 299 gives "IQ9XDB", so all 300
// indices give distinct calls.
QString callSezione(int i)
{
    return QStringLiteral("IQ%1X%2%3")
        .arg(i % 10)
        .arg(QChar(u'A' + (i / 10) % 26))
        .arg(QChar(u'A' + i / 260));
}

// Section rowids start at 1 and codes are the index padded to four digits (7 gives "0007"). Every
// seventh section also has a special call. Every fifth has stato "L" and a date, and the rest have
// "N" with no date.
QList<adif::Sezione> sezioni()
{
    QList<adif::Sezione> s;
    for (int i = 0; i < SEZIONI; ++i) {
        adif::Sezione x;
        x.rowid = i + 1;
        x.codice = QStringLiteral("%1").arg(i, 4, 10, QChar(u'0'));
        x.nome = QStringLiteral("Sezione %1").arg(i);
        x.call = callSezione(i);
        if (i % 7 == 0)
            x.special = QStringLiteral("II%1X%2").arg(i % 10).arg(QChar(u'A' + i % 26));
        x.stato = i % 5 == 0 ? QStringLiteral("L") : QStringLiteral("N");
        if (i % 5 == 0)
            x.data = QStringLiteral("2020-01-01");
        s.append(x);
    }
    return s;
}

// Writes one ADIF field as "<NAME:len>value " followed by a space. The length comes from
// adif::caratteri, not from the size of the UTF-8 bytes written after it.
QByteArray campo(const char *nome, const QString &valore)
{
    return QByteArray("<") + nome + ':' + QByteArray::number(adif::caratteri(valore)) + '>' +
           valore.toUtf8() + ' ';
}

QByteArray fileDiProva()
{
    // The fixed seed makes every invocation generate the same file, so runs on different days time
    // the same input.
    QRandomGenerator r(1961);
    const char *modi[] = {"SSB", "CW", "FT8", "RTTY", "FM"};
    const char *bande[] = {"160m", "80m", "40m", "30m", "20m", "17m", "15m", "12m", "10m", "6m", "2m"};
    const double freq[] = {1.84, 3.7, 7.074, 10.136, 14.074, 18.1, 21.074, 24.915, 28.074, 50.313, 144.3};
    const QString nomi[] = {QStringLiteral("Nicolò"), QStringLiteral("Mario"), QStringLiteral("José"),
                            QStringLiteral("Françoise"), QStringLiteral("Jürgen")};
    QByteArray f = "Log generato per il benchmark\n<ADIF_VER:5>3.1.4\n<PROGRAMID:6>LogXYZ\n<EOH>\n";
    // Reserves about 260 bytes per record, roughly 26 MB, so the buffer does not reallocate while
    // it grows.
    f.reserve(CONTATTI * 260);
    for (int i = 0; i < CONTATTI; ++i) {
        QString call;
        // About one call in three is a section's call, and one in eight of those gets "/P". The
        // rest take one of the 11 prefixes, a digit and three letters.
        if (r.bounded(3) == 0) {
            call = callSezione(r.bounded(SEZIONI));
            if (r.bounded(8) == 0)
                call += QStringLiteral("/P");
        } else {
            call = QStringLiteral("%1%2%3%4%5")
                       .arg(QStringLiteral("DL,G,F,EA,OK,SP,I,IK,IZ,W,JA").split(u',')[r.bounded(11)])
                       .arg(r.bounded(10))
                       .arg(QChar(u'A' + r.bounded(26)))
                       .arg(QChar(u'A' + r.bounded(26)))
                       .arg(QChar(u'A' + r.bounded(26)));
        }
        // The same index picks both the band and its frequency, so BAND and FREQ always agree.
        const int b = r.bounded(11);
        const QDate data = QDate(2015, 1, 1).addDays(r.bounded(3000));
        QByteArray rec;
        // Odd records use a lower-case "call" tag to exercise case-insensitive tag reading.
        rec += campo(i % 2 ? "call" : "CALL", call);
        rec += campo("QSO_DATE", data.toString(QStringLiteral("yyyyMMdd")));
        rec += campo("TIME_ON", QStringLiteral("%1%2%3")
                                    .arg(r.bounded(24), 2, 10, QChar(u'0'))
                                    .arg(r.bounded(60), 2, 10, QChar(u'0'))
                                    .arg(r.bounded(60), 2, 10, QChar(u'0')));
        rec += campo("BAND", QString::fromLatin1(bande[b]));
        rec += campo("FREQ", QString::number(freq[b], 'f', 6));
        rec += campo("MODE", QString::fromLatin1(modi[r.bounded(5)]));
        rec += campo("RST_SENT", QStringLiteral("59"));
        rec += campo("RST_RCVD", QStringLiteral("57"));
        rec += campo("NAME", nomi[r.bounded(5)]);
        rec +=
            campo("GRIDSQUARE", QStringLiteral("JN%1%2").arg(r.bounded(100), 2, 10, QChar(u'0')).arg("AB"));
        rec += campo("QSL_SENT", QStringLiteral("Y"));
        // Paper QSL received is "Y" about one time in four, and LoTW about one time in three.
        rec += campo("QSL_RCVD", r.bounded(4) == 0 ? QStringLiteral("Y") : QStringLiteral("N"));
        rec += campo("LOTW_QSL_RCVD", r.bounded(3) == 0 ? QStringLiteral("Y") : QStringLiteral("N"));
        rec += campo("MY_GRIDSQUARE", QStringLiteral("JN45AA"));
        rec += campo("OPERATOR", QStringLiteral("IZ0XYZ"));
        rec += "<EOR>\n";
        f += rec;
    }
    return f;
}

// CPU time of this process: the machines are shared, and wall time counts the others' work.
double cpuMs()
{
    // CLOCK_PROCESS_CPUTIME_ID sums the CPU time of all threads of the process. For example, 1 s
    // plus 250,000,000 ns gives 1250 ms.
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The results of one import run. The matching phase's CPU time is cpu minus lettura minus
// conversione.
struct Giro
{
    double ms = 0;                        // wall time
    double cpu = 0;                       // CPU time
    double lettura = 0, conversione = 0;  // CPU time of the phases; the rest is matching
    int contatti = 0, abbinati = 0, proposte = 0;
};

// Takes CPU timestamps before the file is opened, after read and parse, and after conversion to
// contacts. Wall and total CPU time are taken after matching. If the file cannot be opened, it
// returns a Giro of zeros.
Giro importa(const QString &file, const QList<adif::Sezione> &sez)
{
    QElapsedTimer t;
    t.start();
    const double cpu0 = cpuMs();
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const adif::Lettura l = adif::leggi(f.readAll());
    const double cpu1 = cpuMs();
    const adif::Origine origine = adif::origine(l);
    QList<adif::Contatto> contatti;
    contatti.reserve(l.record.size());
    // Records that give no contact are skipped, but each kept contact still gets its record's
    // position as indice, so indices can have gaps.
    for (int i = 0; i < l.record.size(); ++i)
        if (auto c = adif::contatto(l.record[i], origine)) {
            c->indice = i;
            contatti.append(std::move(*c));
        }
    const double cpu2 = cpuMs();
    // Matches against every section with the default (empty) options.
    const adif::Abbinamento a = adif::abbina(sez, contatti, {});
    Giro g;
    g.ms = double(t.nsecsElapsed()) / 1e6;
    g.cpu = cpuMs() - cpu0;
    g.lettura = cpu1 - cpu0;
    g.conversione = cpu2 - cpu1;
    g.contatti = int(contatti.size());
    g.abbinati = a.abbinati;
    g.proposte = int(a.proposte.size());
    return g;
}

// The baseline's median CPU time in ms (wall time in *muro), or a negative value with the
// reason printed.
double baseline(const QString &file, int runs, int *records, double *muro)
{
    // Returns -1 when node is missing, when npm is needed and missing or fails, when node fails,
    // or when node prints no result.
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty()) {
        std::printf("baseline skipped: node is not installed\n");
        return -1;
    }
    const QString prefisso = QStringLiteral(BENCH_ADIF_NODE_DIR);
    // The package is installed only when its package.json is absent, so later runs reuse the
    // install.
    if (!QFile::exists(prefisso + QStringLiteral("/node_modules/adif-parser-ts/package.json"))) {
        const QString npm = QStandardPaths::findExecutable(QStringLiteral("npm"));
        if (npm.isEmpty()) {
            std::printf("baseline skipped: npm is not installed\n");
            return -1;
        }
        std::printf("installing adif-parser-ts into %s ...\n", qPrintable(prefisso));
        std::fflush(stdout);
        QDir().mkpath(prefisso);
        QProcess p;
        p.start(npm, {QStringLiteral("install"), QStringLiteral("--prefix"), prefisso,
                      QStringLiteral("--no-audit"), QStringLiteral("--no-fund"),
                      QStringLiteral("adif-parser-ts")});
        // Waits up to 5 minutes. Both a timeout and a non-zero exit skip the baseline and show at
        // most 400 bytes of stderr.
        if (!p.waitForFinished(300000) || p.exitCode() != 0) {
            std::printf("baseline skipped: npm install adif-parser-ts failed: %s\n",
                        p.readAllStandardError().left(400).constData());
            return -1;
        }
    }
    QProcess p;
    // The script gets the package prefix, the same .adi file and the run count, and has up to 10
    // minutes.
    p.start(node, {QStringLiteral(BENCH_ADIF_SCRIPT), prefisso, file, QString::number(runs)});
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::printf("baseline skipped: node failed: %s\n", p.readAllStandardError().left(400).constData());
        return -1;
    }
    // Looks for a line "RESULT cpu wall records". For example, "RESULT 812.5 830.1 100000" returns
    // 812.5, stores 830.1 in *muro and 100000 in *records. Shorter RESULT lines are ignored.
    const QList<QByteArray> righe = p.readAllStandardOutput().split('\n');
    for (const QByteArray &r : righe)
        if (r.startsWith("RESULT ")) {
            const QList<QByteArray> c = r.split(' ');
            if (c.size() >= 4) {
                *records = c[3].toInt();
                *muro = c[2].toDouble();
                return c[1].toDouble();
            }
        }
    std::printf("baseline skipped: no result from node\n");
    return -1;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A non-numeric, zero or negative argument gives 1 run.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // The temporary folder and the file in it are removed when dir goes out of scope at exit.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("log.adi"));
    const QByteArray testo = fileDiProva();
    {
        QFile f(file);
        // A short write counts as a failure, so the timed runs never read a truncated file.
        if (!f.open(QIODevice::WriteOnly) || f.write(testo) != testo.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    const QList<adif::Sezione> sez = sezioni();
    std::printf("file: %d contacts, %.1f MB; %d sections; %d runs\n", CONTATTI, testo.size() / 1048576.0,
                SEZIONI, runs);

    std::vector<double> muro, cpu, lettura, conversione;
    Giro g;
    // The warm-up run's result is discarded.
    importa(file, sez);  // warm-up: file cache and first allocations
    for (int i = 0; i < runs; ++i) {
        // The counts printed below come from the last run.
        g = importa(file, sez);
        muro.push_back(g.ms);
        cpu.push_back(g.cpu);
        lettura.push_back(g.lettura);
        conversione.push_back(g.conversione);
    }
    const double nostro = mediana(cpu);
    std::printf(
        "import (read + parse + contacts + match): median CPU %.1f ms (read and parse %.1f, contacts %.1f), "
        "wall %.1f ms; %d contacts, %d matched, %d sections proposed\n",
        nostro, mediana(lettura), mediana(conversione), mediana(muro), g.contatti, g.abbinati, g.proposte);

    int records = 0;
    double baseMuro = 0;
    const double base = baseline(file, runs, &records, &baseMuro);
    const char *figura = "ADIF import, 100k contacts x 300 sections (CPU)";
    const char *obiettivo = "< 1000 ms and faster than the baseline";
    // Without a baseline, the BENCH line still reports our median, with dashes for the baseline
    // value and ratio, and the program exits 0.
    if (base < 0) {
        std::printf("BENCH\t%s\t%.1f ms\tadif-parser-ts (skipped)\t-\t-\t%s\n", figura, nostro, obiettivo);
        return 0;
    }
    std::printf("adif-parser-ts parseAdi under Node.js: median CPU %.1f ms, wall %.1f ms; %d records\n", base,
                baseMuro, records);
    // A ratio above 1 means ours is faster: a baseline of 900 ms against ours at 300 ms prints
    // 3.00.
    std::printf("ratio (baseline / ours): %.2f; goal under 1000 ms: %s; faster than the baseline: %s\n",
                base / nostro, nostro < 1000 ? "met" : "NOT met", nostro < base ? "yes" : "NO");
    std::printf("BENCH\t%s\t%.1f ms\tadif-parser-ts parseAdi (Node)\t%.1f ms\t%.2fx\t%s\n", figura, nostro,
                base, base / nostro, obiettivo);
    return 0;
}
