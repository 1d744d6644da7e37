/*
 * Holds one SQLite connection over a database file in exclusive locking mode for the object's
 * whole life, so that compaction, raw copying and checks happen while no other process can write.
 * The constructor opens the file read-write, turns a WAL file back to a rollback journal, takes
 * the lock and keeps it, then fetches the connection's own file handle. dimensione and copiaIn
 * read through that handle. verifica uses a separate read connection, and the digest it records is
 * shared with confronta under a mutex.
 */
#include "store/sicurezza/archivioesclusivo.h"

#include "store/engine/enginepriv.h"
#include "store/sicurezza/copiasicura.h"
#include "store/sicurezza/errori.h"

#include <QFileInfo>
#include <QUrl>

#include <mutex>
#include <optional>

namespace store {

struct ArchivioEsclusivo::Private
{
    QString file;
    // The digest of the file, taken by verifica() on its own thread for confronta().
    std::mutex mutex;
    // This stays empty until a verifica pass finds the file sound; it is written and read only
    // while mutex is held.
    std::optional<Impronta> impronta;
    sqlite3 *db = nullptr;
    // This is the VFS file behind the connection's main database, fetched once in the constructor
    // and used until sqlite3_close in the destructor.
    sqlite3_file *handle = nullptr;

    // Runs SQL that returns no rows; any failure becomes an EngineError through
    // detail::throwSqlite, carrying contesto.
    void esegui(const char *sql, const QString &contesto)
    {
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            detail::throwSqlite(db, rc, contesto);
    }
    // Returns the first column of the first row as text, or an empty string when the statement
    // yields no row.
    QString testo(const char *sql)
    {
        detail::Statement q(db, QString::fromLatin1(sql));
        return q.step() ? q.column(0).toString() : QString();
    }
    bool leggi(char *buffer, qint64 bytes, qint64 offset) const
    {
        // Reads through the VFS method table instead of opening the file again. Callers pass at
        // most BLOCCO bytes at a time, which fits the int.
        return handle->pMethods->xRead(handle, buffer, int(bytes), offset) == SQLITE_OK;
    }
};

ArchivioEsclusivo::ArchivioEsclusivo(const QString &file)
    : d(std::make_unique<Private>())
{
    d->file = QFileInfo(file).absoluteFilePath();
    const QString nome = QFileInfo(file).fileName();
    // With mode=rw in the URI, the open fails instead of creating a missing file.
    const QByteArray uri =
        (QUrl::fromLocalFile(d->file).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=rw")).toUtf8();
    const int rc = sqlite3_open_v2(uri.constData(), &d->db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // The message is taken before sqlite3_close, because the error code belongs to the handle
        // that the failed open returned.
        const QString motivo = testoErroreSqlite(sqlite3_extended_errcode(d->db));
        sqlite3_close(d->db);
        d->db = nullptr;
        // The error number is 1000 plus the primary result code: rc & 0xff strips any extended
        // bits, so a busy open becomes 1005.
        throw EngineError(1000 + (rc & 0xff), QStringLiteral("impossibile aprire %1: %2").arg(nome, motivo));
    }
    try {
        // The lock attempts below retry for up to ATTESA_OCCUPATO_MS before they fail as busy.
        sqlite3_busy_timeout(d->db, ATTESA_OCCUPATO_MS);
        const QString contesto = QStringLiteral("impossibile riservare %1 a questo programma").arg(nome);
        // One file, no -wal or -shm beside it: what is copied and replaced is all there is.
        if (d->testo("PRAGMA journal_mode").compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0 &&
            d->testo("PRAGMA journal_mode = DELETE").compare(QLatin1String("delete"), Qt::CaseInsensitive) !=
                0)
            throw EngineError(1000 + SQLITE_BUSY,
                              contesto + QStringLiteral(": ") + testoErroreSqlite(SQLITE_BUSY));
        // Locks once taken stay until the connection closes.
        d->esegui("PRAGMA locking_mode = EXCLUSIVE", contesto);
        // A writable file is held by a write transaction: BEGIN EXCLUSIVE takes the exclusive
        // lock, and in exclusive locking mode the COMMIT does not release it.
        if (sqlite3_db_readonly(d->db, "main") == 0) {
            d->esegui("BEGIN EXCLUSIVE", contesto);
            d->esegui("COMMIT", contesto);
        } else {
            // A shared lock keeps writers out, but it does not see a transaction that
            // another program has begun: ask the file for a reserved lock too.
            d->esegui("BEGIN; SELECT count(*) FROM sqlite_master", contesto);
            // If the VFS file cannot be had, riservato stays 0 and the file is accepted on the
            // shared lock alone.
            sqlite3_file *f = nullptr;
            int riservato = 0;
            if (sqlite3_file_control(d->db, "main", SQLITE_FCNTL_FILE_POINTER, &f) == SQLITE_OK && f &&
                f->pMethods)
                f->pMethods->xCheckReservedLock(f, &riservato);
            // The commit comes before the decision so that no transaction stays open, whether or
            // not the constructor then throws.
            d->esegui("COMMIT", contesto);
            if (riservato)
                throw EngineError(1000 + SQLITE_BUSY,
                                  contesto + QStringLiteral(": ") + testoErroreSqlite(SQLITE_BUSY));
        }
        // The mode is read again once the lock is held; a file still in wal mode is refused as
        // busy.
        if (d->testo("PRAGMA journal_mode").compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0)
            throw EngineError(1000 + SQLITE_BUSY,
                              contesto + QStringLiteral(": ") + testoErroreSqlite(SQLITE_BUSY));
        // The handle fetched here is the one that dimensione and Private::leggi use for the
        // object's whole life.
        if (sqlite3_file_control(d->db, "main", SQLITE_FCNTL_FILE_POINTER, &d->handle) != SQLITE_OK ||
            !d->handle || !d->handle->pMethods)
            throw EngineError(errCannotOpen, contesto);
    } catch (...) {
        // Any failure after the open closes the connection, which releases whatever lock was
        // taken, then rethrows the same exception.
        sqlite3_close(d->db);
        d->db = nullptr;
        throw;
    }
}

ArchivioEsclusivo::~ArchivioEsclusivo()
{
    sqlite3_close(d->db);
}

QString ArchivioEsclusivo::file() const
{
    return d->file;
}

qint64 ArchivioEsclusivo::dimensione() const
{
    sqlite3_int64 n = 0;
    d->handle->pMethods->xFileSize(d->handle, &n);
    return n;
}

Verifica ArchivioEsclusivo::verifica()
{
    // A connection of its own, so that the check can run while this one compacts; the
    // digest that confronta() needs is taken on the same pass, while the file is at hand.
    Verifica v;
    // When the open fails, apriInLettura has already filled v.errore, and v is returned as it is.
    sqlite3 *db = apriInLettura(d->file, &v.errore, true);
    if (!db)
        return v;
    v = verificaConnessione(db, false, QFileInfo(d->file).fileName());
    // The digest is taken only for a file that passed, on the same read connection, and it is
    // stored under the mutex so that confronta can read it from another thread.
    if (v.errore.isEmpty()) {
        Impronta impronta = improntaDi(db, false);
        const std::lock_guard<std::mutex> blocco(d->mutex);
        d->impronta = std::move(impronta);
    }
    sqlite3_close(db);
    return v;
}

void ArchivioEsclusivo::compattaIn(const QString &destinazione)
{
    const QString target = QFileInfo(destinazione).absoluteFilePath();
    // The isSymLink test also catches a dangling link, which exists() reports as absent.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        throw EngineError(errDestinationExists,
                          QStringLiteral("Il file '%1' esiste già.").arg(QFileInfo(target).fileName()));
    // The target is bound as a parameter, so the path never has to be quoted into the SQL.
    detail::Statement vacuum(d->db, QStringLiteral("VACUUM INTO ?1"));
    vacuum.bind(1, target);
    try {
        // VACUUM INTO yields no rows; stepping until step returns false runs it to the end, and a
        // failure surfaces as EngineError.
        while (vacuum.step()) {
        }
    } catch (const EngineError &) {
        // A partial output, and any journal beside it, is removed before the exception is
        // rethrown.
        rimuoviConAccessori(target);
        throw;
    }
}

QString ArchivioEsclusivo::copiaIn(const QString &destinazione)
{
    // The size is read once, so the writer and the byte comparison work on the same length.
    const qint64 n = dimensione();
    const auto leggi = [this](char *buffer, qint64 bytes, qint64 offset) {
        return d->leggi(buffer, bytes, offset);
    };
    // Both the write and the read-back use the held handle, and the read-back runs only when the
    // write succeeded.
    QString errore = scriviFile(destinazione, n, leggi);
    if (errore.isEmpty())
        errore = stessiByte(destinazione, n, leggi);
    return errore;
}

Verifica ArchivioEsclusivo::confronta(const QString &copia)
{
    std::optional<Impronta> impronta;
    {
        // The digest is copied out under the lock, so the comparison itself runs without holding
        // the lock.
        const std::lock_guard<std::mutex> blocco(d->mutex);
        impronta = d->impronta;
    }
    if (!impronta)
        impronta = improntaDi(d->db, false);
    return verificaCopiaFedele(d->db, *impronta, copia);
}

}  // namespace store
