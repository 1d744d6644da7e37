// The two imports of real data, each from the file's bytes to the committed transaction in
// a fresh database (the shipped schema), through the code the windows run:
//  - a list of 300 sections in CSV (Windows-1252, ';', quoted fields), read, mapped,
//    matched to a table that already holds 100 of them, and written (goal: under 100 ms);
//  - a log of 15,000 contacts in ADIF, a third of them with one of 300 sections, read,
//    matched and written with every matched contact kept (goal: under 1 s).
// Baselines, measured in the same run on the same data: the bare INSERT of the same rows
// through one prepared statement in one transaction; for the log, the same import without
// keeping the contacts (what the import cost before).
//
// Times are CPU times of the process (the machines are shared); wall times are printed too.
//
//   bench_importazioni [runs]      (default 5; medians are printed)

#include "registro/abbinamento.h"
#include "registro/adif.h"
#include "registro/conservazione.h"
#include "registro/contatti.h"
#include "registro/csv.h"
#include "registro/elenco.h"
#include "store/engine/engine.h"
#include "store/tabelle/conservati.h"
#include "store/tabelle/elenco.h"
#include "store/tabelle/sezioni.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

// Measures two imports from file bytes to a committed transaction, each on a fresh database, and
// prints their medians against baselines. creaDatabase rebuilds the database from the shipped
// schema with the first k sections through raw SQLite, outside every timing. In each run the CSV
// list is imported over 100 sections and compared with a prepared INSERT of 300 rows, then the
// ADIF log is imported over all 300 sections twice, once keeping the matched contacts and once
// not. misura wraps each job and records the process's processor time, the wall time and the row
// count it returns. main checks that 300 sections were written and that some contacts were kept
// before it prints anything.
constexpr int SEZIONI = 300;
constexpr int CONTATTI = 15000;

double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // For an even count the upper middle value is taken, {1, 2, 3, 4} gives 3; an empty list gives
    // 0.
    return v.empty() ? 0 : v[v.size() / 2];
}

double cpuMs()
{
    timespec t{};
    // Counts the processor time of every thread of the process, including any thread the import
    // code starts.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

QString callSezione(int i)
{
    // For i = 27: 27 % 10 = 7, 27 / 10 % 26 = 2 gives C, 27 / 260 = 0 gives A, so IQ7XCA; the
    // three parts set i apart for every i under 6,760.
    return QStringLiteral("IQ%1X%2%3")
        .arg(i % 10)
        .arg(QChar(u'A' + (i / 10) % 26))
        .arg(QChar(u'A' + i / 260));
}

QString codice(int i)
{
    // Four digits, zero-padded: i = 0 gives 0100, i = 299 gives 0399.
    return QStringLiteral("%1").arg(100 + i, 4, 10, QChar(u'0'));
}

// A fresh database from the shipped schema, holding the first `sezioni` sections.
bool creaDatabase(const QString &path, int sezioni)
{
    QFile schema(QStringLiteral(TARVONI_SOURCE_DIR "/data/Tarvoni.sql"));
    if (!schema.open(QIODevice::ReadOnly))
        return false;
    // The old file goes first, because sqlite3_open would open it with the data of the previous
    // run.
    QFile::remove(path);
    sqlite3 *db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
        return false;
    // sqlite3_exec runs every statement of the schema text in turn.
    bool ok = sqlite3_exec(db, schema.readAll().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    // The loop stops at the first failed insert, and the commit below is then skipped.
    for (int i = 0; ok && i < sezioni; ++i) {
        const QByteArray sql =
            QStringLiteral("INSERT INTO Tarvoni (secodice, senome, secall, sestatus) VALUES "
                           "('%1', 'Sezione %2', '%3', 'N')")
                .arg(codice(i))
                .arg(i)
                .arg(callSezione(i))
                .toUtf8();
        ok = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

QByteArray elencoCsv()
{
    // The rows quote a field that holds a ';' and another with doubled quotes, so the reader's
    // quoting is exercised; for i = 7 the special call is II7XH and the locator JN07AB, and the
    // last field stays empty.
    QString t = QStringLiteral("Cod.;Sezione;Indirizzo;CAP;Città;Prov.;Recapito;Intitolazione;Nominativo;"
                               "Speciale;Locator;QSL manager\r\n");
    for (int i = 0; i < SEZIONI; ++i)
        t +=
            QStringLiteral("%1;Sezione di Città %2;Via dei Mille %2;%3;Forlì;FC;\"Casella Postale %2; %3 "
                           "Forlì\";\"Gruppo \"\"Onde %2\"\"\";%4;%5;JN%6AB;\r\n")
                .arg(codice(i))
                .arg(i)
                .arg(47000 + i)
                .arg(callSezione(i))
                .arg(i % 7 == 0 ? QStringLiteral("II%1X%2").arg(i % 10).arg(QChar(u'A' + i % 26)) : QString())
                .arg(i % 100, 2, 10, QChar(u'0'));
    // In Windows-1252 the accented letters of Città and Forlì become single bytes, which the
    // reader has to decode.
    QStringEncoder cp1252("windows-1252");
    return cp1252.encode(t);
}

QByteArray campo(const char *nome, const QString &valore)
{
    // An ADIF field is <NAME:length>value; the length is counted in characters of the QString,
    // which equals the UTF-8 byte count for the ASCII values built here.
    return QByteArray("<") + nome + ':' + QByteArray::number(valore.size()) + '>' + valore.toUtf8() + ' ';
}

QByteArray logAdif()
{
    // A fixed seed gives the same log in every run.
    QRandomGenerator r(1961);
    const char *modi[] = {"SSB", "CW", "FT8", "RTTY", "FM"};
    const char *bande[] = {"160m", "80m", "40m", "30m", "20m", "17m", "15m", "12m", "10m", "6m", "2m"};
    const double freq[] = {1.84, 3.7, 7.074, 10.136, 14.074, 18.1, 21.074, 24.915, 28.074, 50.313, 144.3};
    QByteArray f = "Log generato per il benchmark\n<ADIF_VER:5>3.1.4\n<PROGRAMID:6>LogXYZ\n<EOH>\n";
    for (int i = 0; i < CONTATTI; ++i) {
        // About one call in three is a section call; the others are DL calls outside the section
        // list.
        const QString call = r.bounded(3) == 0 ? callSezione(r.bounded(SEZIONI))
                                               : QStringLiteral("DL%1%2%3")
                                                     .arg(r.bounded(10))
                                                     .arg(QChar(u'A' + r.bounded(26)))
                                                     .arg(QChar(u'A' + r.bounded(26)));
        // One index picks both the band and its frequency, so the two always agree.
        const int b = r.bounded(11);
        f += campo("CALL", call);
        f += campo("QSO_DATE",
                   QDate(2015, 1, 1).addDays(r.bounded(3000)).toString(QStringLiteral("yyyyMMdd")));
        f += campo("TIME_ON", QStringLiteral("%1%2")
                                  .arg(r.bounded(24), 2, 10, QChar(u'0'))
                                  .arg(r.bounded(60), 2, 10, QChar(u'0')));
        f += campo("BAND", QString::fromLatin1(bande[b]));
        f += campo("FREQ", QString::number(freq[b], 'f', 6));
        f += campo("MODE", QString::fromLatin1(modi[r.bounded(5)]));
        f += campo("RST_SENT", QStringLiteral("59"));
        f += campo("RST_RCVD", QStringLiteral("-07"));
        f += campo("QSL_RCVD", r.bounded(4) == 0 ? QStringLiteral("Y") : QStringLiteral("N"));
        f += campo("LOTW_QSL_RCVD", r.bounded(3) == 0 ? QStringLiteral("Y") : QStringLiteral("N"));
        f += "<EOR>\n";
    }
    return f;
}

struct Esito
{
    double cpu = 0, muro = 0;
    int righe = 0;
};

// Both clocks start before the job, so everything inside the lambda is timed; a job returns -1 as
// its count when writing failed.
Esito misura(const std::function<int()> &lavoro)
{
    QElapsedTimer t;
    t.start();
    const double c0 = cpuMs();
    Esito e;
    e.righe = lavoro();
    e.cpu = cpuMs() - c0;
    e.muro = double(t.nsecsElapsed()) / 1e6;
    return e;
}

void riga(const char *figura, const std::vector<double> &cpu, const std::vector<double> &muro,
          const char *base, const std::vector<double> &baseCpu, const char *obiettivo)
{
    const double m = mediana(cpu), b = mediana(baseCpu);
    std::printf("%s: median %.1f ms CPU (%.1f ms wall); baseline %s %.1f ms CPU\n", figura, m, mediana(muro),
                base, b);
    // The ratio is the median divided by the baseline, or 0 when the baseline median is 0.
    std::printf("BENCH\t%s\t%.1f ms\t%s\t%.1f ms\t%.2fx\t%s\n", figura, m, base, b, b > 0 ? m / b : 0,
                obiettivo);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int giri = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // The temporary directory and the database in it are removed when main returns.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Tarvoni.mdb"));
    // Both inputs are built once, before the runs, so generating them is never timed.
    const QByteArray csvBytes = elencoCsv();
    const QByteArray adifBytes = logAdif();
    std::printf("section list: %d rows, %lld bytes; log: %d contacts, %lld bytes\n", SEZIONI,
                qlonglong(csvBytes.size()), CONTATTI, qlonglong(adifBytes.size()));

    std::vector<double> sezCpu, sezMuro, sezBase, logCpu, logMuro, logBase;
    int scritte = 0, conservati = 0;
    for (int g = 0; g < giri; ++g) {
        // The list: 100 sections already in the table, 200 new.
        if (!creaDatabase(file, 100))
            return 1;
        {
            store::Workspace ws;
            auto db = ws.OpenDatabase(file);
            const Esito e = misura([&] {
                const csv::Tabella t = csv::leggi(csvBytes);
                QString errore;
                const auto registro = store::leggiRegistro(*db, &errore);
                // The column mapping is built from the first row read, the header line.
                const sezioni::Confronto c = sezioni::confronta(t, sezioni::mappa(t.righe.first()), registro);
                const auto nuove = c.nuove();
                const auto modifiche = c.modifiche(registro);
                errore = store::scriviRegistro(*db, nuove, modifiche);
                // The count is new plus changed rows; with 100 sections already in the table the
                // final check wants 300, so each of those 100 has to come back as a change.
                return errore.isEmpty() ? int(nuove.size() + modifiche.size()) : -1;
            });
            sezCpu.push_back(e.cpu);
            sezMuro.push_back(e.muro);
            scritte = e.righe;
            // Closed before the next creaDatabase, which removes and rewrites the same file.
            db->Close();
        }
        if (!creaDatabase(file, 100))
            return 1;
        {
            sqlite3 *db = nullptr;
            sqlite3_open(file.toUtf8().constData(), &db);
            const Esito e = misura([&] {
                sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
                sqlite3_stmt *ins = nullptr;
                // Every text column gets the code or the call, so the baseline writes as many rows
                // and columns as the import, though not the same values.
                sqlite3_prepare_v2(
                    db,
                    "INSERT INTO Tarvoni (secodice, senome, seindirizzo, secap, \"secittà\", "
                    "seprovincia, serecapito, senomededica, secall, sespecial, sewwlocator, sestatus) "
                    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, 'N')",
                    -1, &ins, nullptr);
                for (int i = 0; i < SEZIONI; ++i) {
                    const QByteArray c = codice(i).toUtf8(), call = callSezione(i).toUtf8();
                    sqlite3_bind_text(ins, 1, c.constData(), -1, SQLITE_TRANSIENT);
                    for (int k = 2; k <= 11; ++k)
                        sqlite3_bind_text(ins, k, call.constData(), -1, SQLITE_TRANSIENT);
                    sqlite3_step(ins);
                    sqlite3_reset(ins);
                }
                sqlite3_finalize(ins);
                sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
                return SEZIONI;
            });
            sezBase.push_back(e.cpu);
            sqlite3_close(db);
        }

        // The log, twice: with and without keeping the contacts.
        for (const bool conserva : {true, false}) {
            // Each variant starts from all 300 sections, so every section call in the log can find
            // its section.
            if (!creaDatabase(file, SEZIONI))
                return 1;
            store::Workspace ws;
            auto db = ws.OpenDatabase(file);
            const Esito e = misura([&] {
                const adif::Lettura l = adif::leggi(adifBytes);
                const adif::Origine origine = adif::origine(l);
                QList<adif::Contatto> contatti;
                contatti.reserve(l.record.size());
                for (int i = 0; i < l.record.size(); ++i)
                    if (auto c = adif::contatto(l.record[i], origine)) {
                        // A record may yield no contact, so indice keeps the position of the
                        // record in the file rather than in this list.
                        c->indice = i;
                        contatti.append(std::move(*c));
                    }
                QString errore;
                const auto sezioni = store::leggiSezioni(*db, &errore);
                const adif::Abbinamento a = adif::abbina(sezioni, contatti, {});
                store::ScritturaCollegamenti s;
                // Without keeping, s stays empty and only the section updates are written; that is
                // the baseline.
                if (conserva) {
                    const auto esistenti = store::leggiCollegamenti(*db, &errore);
                    // One timestamp for every contact kept by this import.
                    const QDateTime quando = QDateTime::currentDateTime();
                    QList<store::Collegamento> arrivati;
                    for (int c = 0; c < contatti.size(); ++c)
                        if (a.sezioneDi[c] >= 0)
                            arrivati.append(adif::collegamento(contatti[c], sezioni[a.sezioneDi[c]].codice,
                                                               QStringLiteral("log.adi"), quando));
                    s = adif::daConservare(esistenti, arrivati);
                }
                errore = store::scriviImportazione(*db, adif::aggiornamenti(sezioni, a), s);
                // The count is the new kept contacts, always 0 in the baseline because s stays
                // empty there.
                return errore.isEmpty() ? int(s.nuovi.size()) : -1;
            });
            (conserva ? logCpu : logBase).push_back(e.cpu);
            if (conserva) {
                logMuro.push_back(e.muro);
                conservati = e.righe;
            }
            db->Close();
        }
    }
    std::printf("sections written: %d; contacts kept: %d\n", scritte, conservati);
    // 300 written sections and at least one kept contact prove that both imports reached the
    // database.
    if (scritte != SEZIONI || conservati <= 0) {
        std::fprintf(stderr, "the imports did not write what they should\n");
        return 1;
    }
    riga("section list, 300 rows, CSV -> table", sezCpu, sezMuro, "bare INSERT of 300 rows", sezBase,
         "< 100 ms");
    riga("ADIF log, 15,000 contacts, all kept", logCpu, logMuro, "same import, contacts not kept", logBase,
         "< 1 s");
    return 0;
}
