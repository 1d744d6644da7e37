/*
 * Writes, checks and prunes backup copies of a SQLite database file. scriviFile streams a given
 * length from a reader callback into a file that must be new; copiaFile and stessiByte build plain
 * copies and byte-for-byte read-back on it. copiaDiSicurezza copies through the SQLite online
 * backup API into a temporary name, checks the copy's integrity and content, and only then renames
 * it to the destination. The timestamped overload picks a free name and clears leftover
 * temporaries first, and potaCopie keeps only the newest timestamped backups. Every error returns
 * as a message string, and an empty string means success.
 */
#include "store/sicurezza/copiasicura.h"

#include "store/engine/enginepriv.h"
#include "store/sicurezza/errori.h"
#include "store/sicurezza/verificafile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QUrl>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace store {

namespace {

QString nome(const QString &file)
{
    return QFileInfo(file).fileName();
}

std::filesystem::path percorso(const QString &file)
{
    return std::filesystem::path(file.toStdU16String());
}

// Each read, write and compare step moves 1 << 20 = 1048576 bytes.
constexpr qint64 BLOCCO = 1 << 20;

}  // namespace

QString fileTemporaneo(const QString &file)
{
    return file + QStringLiteral(".tmp");
}

QStringList fileAccessori(const QString &file)
{
    // These are the files SQLite may leave beside a database: the rollback journal, the WAL file
    // and the shared-memory index.
    return {file + QStringLiteral("-journal"), file + QStringLiteral("-wal"), file + QStringLiteral("-shm")};
}

QString rimuoviConAccessori(const QString &file)
{
    // The main file goes first, and the loop stops at the first failure. A missing file is not an
    // error, because std::filesystem::remove with an error_code returns false for a missing path
    // without setting ec.
    for (const QString &f : QStringList{file} + fileAccessori(file)) {
        std::error_code ec;
        std::filesystem::remove(percorso(f), ec);
        if (ec)
            return QStringLiteral("impossibile eliminare %1: %2").arg(nome(f), testoErroreSistema(ec));
    }
    return {};
}

QString rimuoviTemporanei(const QString &cartella, const QString &modello)
{
    // The filter is modello with .tmp appended, so 'X-*.bak' matches 'X-1.bak.tmp'. Hidden and
    // system entries are listed too, so such files are not skipped.
    const QStringList avanzi =
        QDir(cartella).entryList({fileTemporaneo(modello)}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &a : avanzi) {
        const QString errore = rimuoviConAccessori(QDir(cartella).filePath(a));
        if (!errore.isEmpty())
            return errore;
    }
    return {};
}

// Flushes the file's data to disk as a best effort: a file that cannot be opened is passed over
// with no error.
void sincronizza(const QString &file)
{
#ifdef Q_OS_WIN
    QFile f(file);
    if (f.open(QIODevice::ReadWrite))
        _commit(f.handle());
#else
    // A read-only descriptor is enough for fsync on POSIX and can also open a directory, which
    // sincronizzaCartella depends on.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

void sincronizzaCartella(const QString &file)
{
#ifndef Q_OS_WIN
    // Syncing the containing directory makes a newly created or renamed entry durable on POSIX; on
    // Windows nothing is done here.
    sincronizza(QFileInfo(file).absolutePath());
#else
    Q_UNUSED(file);
#endif
}

QString scriviFile(const QString &a, qint64 dimensione,
                   const std::function<bool(char *buffer, qint64 bytes, qint64 offset)> &leggi)
{
    const auto fallito = [&](int numero) {
        return QStringLiteral("impossibile scrivere %1: %2").arg(nome(a), testoErroreSistema(numero));
    };
    std::unique_ptr<char[]> buffer(new char[BLOCCO]);
#ifdef Q_OS_WIN
    QFile out(a);
    // An existing target is refused, and NewOnly also refuses one created in between; EEXIST and
    // EACCES only choose the message.
    if (QFileInfo::exists(a))
        return fallito(EEXIST);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return fallito(EACCES);
    for (qint64 fatto = 0; fatto < dimensione;) {
        const qint64 n = std::min(BLOCCO, dimensione - fatto);
        if (!leggi(buffer.get(), n, fatto))
            return QStringLiteral("impossibile leggere l'originale di %1").arg(nome(a));
        if (out.write(buffer.get(), n) != n) {
            out.close();
            QFile::remove(a);
            return fallito(ENOSPC);
        }
        fatto += n;
    }
    out.flush();
    _commit(out.handle());
    return {};
#else
    // O_EXCL makes the creation fail if the name already exists, even as a symlink, so an existing
    // file is never written over.
    const int fd = ::open(QFile::encodeName(a).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return fallito(errno);
    int errore = 0;
    // The outer loop also stops as soon as a write error has been recorded.
    for (qint64 fatto = 0; errore == 0 && fatto < dimensione;) {
        const qint64 n = std::min(BLOCCO, dimensione - fatto);
        if (!leggi(buffer.get(), n, fatto)) {
            ::close(fd);
            ::unlink(QFile::encodeName(a).constData());
            return QStringLiteral("impossibile leggere l'originale di %1").arg(nome(a));
        }
        // write may store fewer bytes than asked, so the inner loop continues from the offset it
        // reached and retries after EINTR.
        for (qint64 scritto = 0; scritto < n;) {
            const ssize_t w = ::write(fd, buffer.get() + scritto, size_t(n - scritto));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                // A short write with no error number is a full disk as well.
                errore = w < 0 ? errno : ENOSPC;
                break;
            }
            scritto += w;
        }
        fatto += n;
    }
    // Errors from fsync and close count only when nothing failed before, so the first error is the
    // one reported, and any error removes the partial file.
    if (errore == 0 && ::fsync(fd) != 0)
        errore = errno;
    if (::close(fd) != 0 && errore == 0)
        errore = errno;
    if (errore != 0) {
        ::unlink(QFile::encodeName(a).constData());
        return fallito(errore);
    }
    return {};
#endif
}

QString copiaFile(const QString &da, const QString &a)
{
    QFile in(da);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("impossibile leggere %1: %2")
            .arg(nome(da), testoErroreSistema(QFileInfo::exists(da) ? EACCES : ENOENT));
    // Each block seeks before it reads, so the callback works at any offset, and a short read
    // fails the copy.
    return scriviFile(a, in.size(), [&in](char *buffer, qint64 n, qint64 offset) {
        return in.seek(offset) && in.read(buffer, n) == n;
    });
}

QString stessiByte(const QString &file, qint64 dimensione,
                   const std::function<bool(char *buffer, qint64 bytes, qint64 offset)> &leggiOriginale)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("%1 non si rilegge").arg(nome(file));
    // A size mismatch is reported before any bytes are read.
    if (f.size() != dimensione)
        return QStringLiteral("%1 non ha la dimensione dell'originale").arg(nome(file));
    std::unique_ptr<char[]> a(new char[BLOCCO]), b(new char[BLOCCO]);
    for (qint64 fatto = 0; fatto < dimensione;) {
        const qint64 n = std::min(BLOCCO, dimensione - fatto);
        // The copy is read sequentially while the original is read by offset; both advance by the
        // same n on each step.
        if (f.read(a.get(), n) != n || !leggiOriginale(b.get(), n, fatto))
            return QStringLiteral("%1 non si rilegge").arg(nome(file));
        if (std::memcmp(a.get(), b.get(), std::size_t(n)) != 0)
            return QStringLiteral("%1 è diverso dall'originale").arg(nome(file));
        fatto += n;
    }
    return {};
}

QString copiaDiSicurezza(const QSqlDatabase &db, const QString &destinazione)
{
    sqlite3 *handle = nullptr;
    const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
    // Only a driver whose handle is typed "sqlite3*" yields a connection; any other driver gives
    // ARCHIVIO_NON_APERTO.
    if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
        handle = *static_cast<sqlite3 *const *>(h.constData());
    if (!handle || !db.isOpen())
        return ARCHIVIO_NON_APERTO;
    return copiaDiSicurezza(handle, destinazione);
}

QString copiaDiSicurezza(sqlite3 *db, const QString &destinazione)
{
    const QString tmp = fileTemporaneo(destinazione);
    // A temporary left from an earlier run is removed first, so the backup always starts in a new
    // file.
    QString errore = rimuoviConAccessori(tmp);
    if (!errore.isEmpty())
        return errore;

    // One read transaction over the copy and its check: both see the same snapshot.
    const bool transazioneNostra = sqlite3_get_autocommit(db) != 0;
    if (transazioneNostra) {
        const int rc =
            sqlite3_exec(db, "BEGIN; SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return QStringLiteral("l'archivio non si legge: %1")
                .arg(testoErroreSqlite(sqlite3_extended_errcode(db)));
        }
    }
    // From here on, every exit goes through fine, which ends a transaction begun here and deletes
    // the temporary when there is a reason.
    const auto fine = [&](const QString &motivo) {
        if (transazioneNostra)
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        if (!motivo.isEmpty())
            rimuoviConAccessori(tmp);
        return motivo;
    };

    {
        sqlite3 *copia = nullptr;
        const QByteArray uri =
            (QUrl::fromLocalFile(QFileInfo(tmp).absoluteFilePath()).toString(QUrl::FullyEncoded) +
             QStringLiteral("?mode=rwc"))
                .toUtf8();
        // mode=rwc lets the temporary file be created.
        int rc = sqlite3_open_v2(uri.constData(), &copia,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr);
        if (rc == SQLITE_OK)
            // The temporary name is never trusted until checked: no journal of its own.
            rc = sqlite3_exec(copia, "PRAGMA journal_mode = OFF", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_backup *b = sqlite3_backup_init(copia, "main", db, "main");
            if (!b) {
                rc = sqlite3_extended_errcode(copia);
            } else {
                // A step of -1 copies every page in one call. If the step reports SQLITE_DONE, the
                // finish code decides the outcome; otherwise the step's error is kept.
                rc = sqlite3_backup_step(b, -1);
                const int rcFine = sqlite3_backup_finish(b);
                rc = rc == SQLITE_DONE ? rcFine : rc;
            }
        }
        if (rc != SQLITE_OK) {
            // The destination connection's extended code is preferred, with rc used when that
            // connection reports none.
            const int codice =
                sqlite3_extended_errcode(copia) != SQLITE_OK ? sqlite3_extended_errcode(copia) : rc;
            sqlite3_close(copia);
            return fine(
                QStringLiteral("impossibile scrivere %1: %2").arg(nome(tmp), testoErroreSqlite(codice)));
        }
        sqlite3_close(copia);
    }
    // The data is flushed before the check, so what is checked and then renamed is already on
    // disk.
    sincronizza(tmp);

    sqlite3 *controllo = apriInLettura(tmp, &errore);
    if (!controllo)
        return fine(errore);
    const Verifica v = verificaConnessione(controllo, false, nome(tmp));
    // The content comparison runs only if the integrity check found nothing, and it reads the
    // source inside the still-open transaction, so it sees the snapshot that was copied.
    errore = v.errore.isEmpty() ? confrontaContenuto(db, controllo, nome(tmp)) : v.errore;
    sqlite3_close(controllo);
    if (!errore.isEmpty())
        return fine(QStringLiteral("la copia non ha superato il controllo: ") + errore);
    // On success the transaction ends before the rename, and the empty reason leaves the temporary
    // in place.
    fine({});

    std::error_code ec;
    // The checked temporary only now takes the final name; if the rename fails, the temporary is
    // deleted.
    std::filesystem::rename(percorso(tmp), percorso(destinazione), ec);
    if (ec) {
        rimuoviConAccessori(tmp);
        return QStringLiteral("impossibile dare alla copia il nome %1: %2")
            .arg(nome(destinazione), testoErroreSistema(ec));
    }
    sincronizzaCartella(destinazione);
    return {};
}

Copia copiaDiSicurezza(Database &archivio, const QString &cartella, const QDateTime &quando,
                       const QString &prefisso)
{
    Copia c;
    const QSqlDatabase db = detail::connessioneAperta(archivio, &c.errore);
    if (!c.errore.isEmpty())
        return c;
    // A name already taken gets a number: if base.bak exists, base-2.bak is tried, then
    // base-3.bak.
    const QString base = QDir(cartella).filePath(
        prefisso + quando.toString(QStringLiteral("yyyyMMdd-HHmmss")));
    c.file = base + QStringLiteral(".bak");
    for (int n = 2; QFileInfo::exists(c.file); ++n)
        c.file = base + QStringLiteral("-%1.bak").arg(n);

    // A backup that a killed run left half-written goes first; the new one is written
    // under a temporary name, checked and only then renamed into place.
    store::rimuoviTemporanei(cartella, QStringLiteral("Tarvoni-*.bak"));
    c.errore = store::copiaDiSicurezza(db, c.file);
    return c;
}

QStringList potaCopie(const QString &cartella, const QString &prefisso, int tenute, QString *errore)
{
    // Only names of exactly this shape: a user's own "Tarvoni-aria-mia.bak" stays.
    static const QRegularExpression forma(QStringLiteral("^(\\d{8}-\\d{6})(?:-(\\d{1,6}))?\\.bak$"));
    // Describes one timestamped backup: its file name, its timestamp text and its sequence number,
    // which is 1 when the name has none.
    struct Trovata
    {
        QString nome, quando;
        int numero;
    };
    QList<Trovata> copie;
    const QDir dir(cartella);
    for (const QFileInfo &f : dir.entryInfoList({prefisso + QStringLiteral("*.bak")}, QDir::Files)) {
        // The prefix is checked again case-sensitively, since the name filter need not be.
        if (!f.fileName().startsWith(prefisso))
            continue;
        const QRegularExpressionMatch m = forma.match(f.fileName().mid(prefisso.size()));
        if (m.hasMatch())
            copie.append({f.fileName(), m.captured(1), m.captured(2).isEmpty() ? 1 : m.captured(2).toInt()});
    }
    // Sorts newest first: the fixed-width timestamps order correctly as strings, and within one
    // second the higher number comes first.
    std::sort(copie.begin(), copie.end(), [](const Trovata &a, const Trovata &b) {
        return a.quando != b.quando ? a.quando > b.quando : a.numero > b.numero;
    });
    QStringList tolte;
    // Everything after the first tenute entries is removed, and a negative tenute counts as 0. A
    // failed removal does not stop the loop; only the first one is written to errore, and only
    // while errore is still empty.
    for (qsizetype i = qMax(0, tenute); i < copie.size(); ++i) {
        if (QFile::remove(dir.filePath(copie[i].nome)))
            tolte << copie[i].nome;
        else if (errore && errore->isEmpty())
            *errore = QStringLiteral("impossibile cancellare la copia %1").arg(copie[i].nome);
    }
    return tolte;
}

}  // namespace store
