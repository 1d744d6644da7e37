// Backup and compaction of a large database (about 100 MB of synthetic rows, a tenth of
// them deleted so that compaction has work to do) through compattazione::esegui, the
// code the window COMPATTA runs, against `cp` followed by the sqlite3 command-line tool's
// VACUUM INTO on the same file in the same run. Both start from a fresh copy of the same
// file, so both find it in the page cache.
//
//   bench_compattazione [megabytes] [runs]      (default 100 and 5; medians are printed)
//
// Besides the whole run it times each operation of the run, and the run once more on a
// file system that cannot link (the backup then is a copy compared byte for byte), to
// show where the time goes.

#include "maintenance/compattazione.h"
#include "store/engine/engine.h"
#include "store/sicurezza/archivioesclusivo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Sorts a copy and takes the element at size/2, so an even count gives the upper of the two middle
// values: {4,1,3,2} sorts to {1,2,3,4} and index 2 yields 3; an empty vector yields 0.
double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Builds the test database from the project's schema script, fills Tarvoni with synthetic rows in
// one transaction, then deletes every tenth row so that compaction has free pages to reclaim; any
// failing step turns the result false.
bool creaDatabase(const QString &path, qint64 megabyte)
{
    QFile schema(QStringLiteral(TARVONI_SOURCE_DIR "/data/Tarvoni.sql"));
    if (!schema.open(QIODevice::ReadOnly))
        return false;
    sqlite3 *db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
        return false;
    // The whole schema file goes to sqlite3_exec as one script, which runs its statements in order
    // and stops at the first error.
    bool ok = sqlite3_exec(db, schema.readAll().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    // One explicit transaction around every insert, so the rows are committed once at the end
    // instead of one commit per row.
    ok = ok && sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt *ins = nullptr;
    ok = ok && sqlite3_prepare_v2(
                   db,
                   "INSERT INTO Tarvoni (secodice, senome, seindirizzo, secap, \"secittà\", "
                   "seprovincia, serecapito, senomededica, secall, sewwlocator, sedata, seora, "
                   "semodo, sefrequenza, serst_dato, serst_ricevuto, sestatus) VALUES "
                   "(?1, ?2, ?3, '00100', 'Roma', 'RM', ?4, ?5, ?6, 'JN61FV', '2024-05-01', '12.30', "
                   "'SSB', 14.2, 59, 59, ?7)",
                   -1, &ins, nullptr) == SQLITE_OK;
    const char *stati[] = {"N", "L", "C", "A"};
    // Row count from the size asked for: 100 MB gives 104857600 / 260 = 403298 rows.
    const qint64 righe = megabyte * 1024 * 1024 / 260;  // about 260 bytes a row with its index entries
    for (qint64 i = 0; ok && i < righe; ++i) {
        // Multiplying by 7919 scatters the codes away from insertion order, so the index is not
        // filled in sequence; i = 1 gives "00007919".
        const QByteArray codice = QByteArray::number((i * 7919) % righe).rightJustified(8, '0');
        const QByteArray nome = "Sezione A.R.I. di prova numero " + QByteArray::number(i);
        const QByteArray via = "Via della Repubblica " + QByteArray::number(i % 500);
        const QByteArray recapito = "Casella postale " + QByteArray::number(i) + ", 00100 Roma";
        const QByteArray dedica = "Intitolata al radioamatore " + QByteArray::number(i * 13);
        // For i = 1234 this gives 'A' + 12 = 'M', then 4, then the last three digits "234":
        // "IM4234".
        const QByteArray call = "I" + QByteArray(1, char('A' + i % 26)) + QByteArray::number(i % 10) +
                                QByteArray::number(i).right(3);
        // SQLITE_TRANSIENT makes SQLite copy the text, since these QByteArrays die at the end of
        // each pass; the state strings are literals, so they can be bound with SQLITE_STATIC.
        sqlite3_bind_text(ins, 1, codice.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 2, nome.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 3, via.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 4, recapito.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 5, dedica.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 6, call.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 7, stati[i % 4], -1, SQLITE_STATIC);
        // The loop ends at the first insert that does not finish with SQLITE_DONE; the reset lets
        // the same statement be bound and stepped again.
        ok = sqlite3_step(ins) == SQLITE_DONE;
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    // Runs after COMMIT in its own autocommit, removing about a tenth of the rows and leaving
    // their pages free in the file.
    ok = ok &&
         sqlite3_exec(db, "DELETE FROM Tarvoni WHERE rowid % 10 = 0", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// The target is removed first because QFile::copy will not overwrite an existing file and would
// return false.
bool copiaFresca(const QString &da, const QString &a)
{
    QFile::remove(a);
    return QFile::copy(da, a);
}

// Times every operation of a run, by name.
compattazione::Operazioni cronometrate(compattazione::Operazioni op, QMap<QString, double> &tempi)
{
    // The archive's check runs on a thread of its own, beside the backup and the compaction.
    auto guardia = std::make_shared<std::mutex>();
    // Times f, then adds its milliseconds to tempi under the mutex, taken only after f returns so
    // timed operations running on different threads are not serialized; totals add up over all
    // runs.
    const auto misura = [&tempi, guardia](const QString &nome, const std::function<void()> &f) {
        QElapsedTimer t;
        t.start();
        f();
        const std::lock_guard<std::mutex> blocco(*guardia);
        tempi[nome] += double(t.nsecsElapsed()) / 1e6;
    };
    compattazione::Operazioni o = op;
    // Each wrapper captures the original operations and misura by value and is called after
    // cronometrate returns, which is why the mutex lives in a shared_ptr rather than on the stack;
    // each returns the original's result unchanged.
    o.blocca = [=](const QString &f) {
        std::unique_ptr<store::ArchivioEsclusivo> r;
        misura(QStringLiteral("archivio riservato"), [&] { r = op.blocca(f); });
        return r;
    };
    o.verificaArchivio = [=](store::ArchivioEsclusivo &a) {
        compattazione::Verifica r;
        misura(QStringLiteral("controllo dell'archivio (*)"), [&] { r = op.verificaArchivio(a); });
        return r;
    };
    o.collega = [=](const QString &a, const QString &b) {
        QString r;
        misura(QStringLiteral("backup (collegamento)"), [&] { r = op.collega(a, b); });
        return r;
    };
    o.copia = [=](store::ArchivioEsclusivo &a, const QString &b) {
        QString r;
        misura(QStringLiteral("backup (copia)"), [&] { r = op.copia(a, b); });
        return r;
    };
    o.compatta = [=](store::ArchivioEsclusivo &a, const QString &b) {
        QString r;
        misura(QStringLiteral("compattazione"), [&] { r = op.compatta(a, b); });
        return r;
    };
    o.verificaCompattato = [=](store::ArchivioEsclusivo &a, const QString &f) {
        compattazione::Verifica r;
        misura(QStringLiteral("controllo del compattato"), [&] { r = op.verificaCompattato(a, f); });
        return r;
    };
    o.sostituisci = [=](const QString &a, const QString &b) {
        QString r;
        misura(QStringLiteral("sostituzioni"), [&] { r = op.sostituisci(a, b); });
        return r;
    };
    o.apri = [=](store::Workspace &ws, const QString &f) {
        std::shared_ptr<store::Database> r;
        misura(QStringLiteral("riapertura"), [&] { r = op.apri(ws, f); });
        return r;
    };
    return o;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A non-numeric size reads as 0, which gives zero rows and an empty table.
    const qint64 megabyte = argc > 1 ? QByteArray(argv[1]).toLongLong() : 100;
    const int corse = argc > 2 ? QByteArray(argv[2]).toInt() : 5;
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    const QString cp = QStandardPaths::findExecutable(QStringLiteral("cp"));
    if (sqlite3.isEmpty() || cp.isEmpty()) {
        std::fprintf(stderr, "servono cp e sqlite3 nel PATH\n");
        return 1;
    }
    QTemporaryDir dir;
    const QString modello = dir.filePath(QStringLiteral("modello.mdb"));
    const QString filedb = dir.filePath(QStringLiteral("Tarvoni.mdb"));
    const QString filebackup = dir.filePath(QStringLiteral("Tarvoni.OLD"));
    // This path is also the baseline's VACUUM INTO target, and it is removed before each baseline
    // run.
    const QString tmp = compattazione::fileTemporaneo(filedb);
    std::printf("creazione di un archivio di circa %lld MB...\n", megabyte);
    std::fflush(stdout);
    if (!creaDatabase(modello, megabyte)) {
        std::fprintf(stderr, "impossibile creare l'archivio di prova\n");
        return 1;
    }
    std::printf("archivio: %.1f MB\n\n", double(QFileInfo(modello).size()) / 1048576.0);

    std::vector<double> nostro, rapido, base;
    QMap<QString, double> tempi;
    qint64 compattato = 0;
    // Every timed run starts from a fresh copy with no old backup; the database is opened before
    // the timer starts, so esegui finds it open as in the program and the open itself is not
    // counted. A failed run ends the process, and compattato keeps the size left by the last run.
    const auto corsaNostra = [&](const compattazione::Operazioni &op) {
        copiaFresca(modello, filedb);
        QFile::remove(filebackup);
        store::Workspace ws;
        std::shared_ptr<store::Database> db = ws.OpenDatabase(filedb);  // open, as in the program
        QElapsedTimer t;
        t.start();
        const compattazione::Esito esito = compattazione::esegui(ws, db, filedb, filebackup, op);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (!esito.riuscito) {
            std::fprintf(stderr, "corsa non riuscita: %s\n", qPrintable(esito.errore));
            std::exit(1);
        }
        compattato = QFileInfo(filedb).size();
        return ms;
    };
    for (int i = 0; i < corse; ++i) {
        // Only this run is wrapped by cronometrate, so tempi holds one contribution per iteration
        // and main divides by corse.
        nostro.push_back(corsaNostra(cronometrate(compattazione::Operazioni::predefinite(), tempi)));

        // A file system that cannot link: the backup is a copy read back byte for byte.
        compattazione::Operazioni senzaCollegamento = compattazione::Operazioni::predefinite();
        // Linking always reports the non-empty text "no", so the backup takes the copy path that
        // the header describes.
        senzaCollegamento.collega = [](const QString &, const QString &) { return QStringLiteral("no"); };
        rapido.push_back(corsaNostra(senzaCollegamento));

        copiaFresca(modello, filedb);
        QFile::remove(filebackup);
        // VACUUM INTO gives an error when its target already exists and is not empty, so the
        // leftover from the previous iteration has to go.
        QFile::remove(tmp);
        QElapsedTimer t;
        t.start();
        // QProcess::execute waits for the program and returns its exit code, or a negative value
        // if it could not start or crashed; both codes are checked only after the time is taken.
        const int rcCp = QProcess::execute(cp, {filedb, filebackup});
        const int rcVacuum =
            QProcess::execute(sqlite3, {filebackup, QStringLiteral("VACUUM INTO '%1'").arg(tmp)});
        base.push_back(double(t.nsecsElapsed()) / 1e6);
        if (rcCp != 0 || rcVacuum != 0) {
            std::fprintf(stderr, "cp o sqlite3 non riusciti\n");
            return 1;
        }
    }

    const double mNostro = median(nostro), mRapido = median(rapido), mBase = median(base);
    std::printf("compattato: %.1f MB; %d corse, mediane:\n", double(compattato) / 1048576.0, corse);
    std::printf("  cp + sqlite3 VACUUM INTO                    %8.0f ms\n", mBase);
    std::printf("  COMPATTA (backup con un collegamento)       %8.0f ms   %.2fx\n", mNostro, mNostro / mBase);
    std::printf("  COMPATTA dove non si collega (copia)        %8.0f ms   %.2fx\n", mRapido, mRapido / mBase);
    std::printf("\ntempo medio per operazione della corsa COMPATTA:\n");
    // A sum divided by corse is the mean per run; the archive check runs alongside backup and
    // compaction, so the rows can add up to more than the whole run.
    for (auto it = tempi.cbegin(); it != tempi.cend(); ++it)
        std::printf("  %-28s %8.0f ms\n", qPrintable(it.key()), it.value() / corse);
    std::printf("  (*) in parallelo con backup e compattazione, su un thread a parte\n");
    // The goal is a ratio: the median COMPATTA run may take at most 1.30 times the median cp plus
    // VACUUM INTO.
    std::printf("\nobiettivo: al massimo 1.30x -> %s\n",
                mNostro / mBase <= 1.3 ? "raggiunto" : "NON raggiunto");
    std::printf(
        "BENCH\tbackup + compaction, 100 MB\t%.0f ms\tcp + sqlite3 VACUUM INTO\t%.0f ms\t%.2fx\t<= 1.30x\n",
        mNostro, mBase, mNostro / mBase);
    return 0;
}
