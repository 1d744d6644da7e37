/*
 * Checks one SQLite file through a short-lived Qt SQL connection opened read-only. It runs
 * SQLite's full or quick integrity check, then counts the rows of Tarvoni. The first test that
 * fails sets Verifica::errore to an Italian reason that names the file; the row count is filled
 * only when every step succeeds. The connection is created, used and removed inside the one call,
 * so nothing stays open afterwards.
 */
#include "store/verificafile.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>

namespace store {

namespace {
// Only the bare file name, without its folder, goes into the messages.
QString nome(const QString &file) { return QFileInfo(file).fileName(); }
}  // namespace

Verifica verificaFile(const QString &file, bool completa)
{
    // The counter gives each call its own connection name, so overlapping or concurrent checks
    // never reuse a registered connection. Being atomic, it hands distinct numbers to threads that
    // call at the same time.
    static std::atomic<int> contatore{0};
    const QString connessione = QStringLiteral("verifica-file-%1").arg(contatore++);
    Verifica v;
    {
        // The QSqlDatabase handle lives only inside the inner block. It must be destroyed before
        // removeDatabase below, or Qt reports the connection as still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connessione);
        db.setDatabaseName(file);
        // The check therefore never writes to the file it inspects.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        // Existence is tested first, so a missing file gets its own message ("non esiste") rather
        // than a generic open failure.
        if (!QFileInfo::exists(file)) {
            v.errore = QStringLiteral("%1 non esiste").arg(nome(file));
        } else if (!db.open()) {
            v.errore = QStringLiteral("%1 non si apre (%2)").arg(nome(file), db.lastError().text());
        } else {
            QSqlQuery q(db);
            // A large page cache makes the check several times faster on big files.
            q.exec(QStringLiteral("PRAGMA cache_size = -65536"));
            // A failing exec here means SQLite could not run the check at all, e.g. the file is
            // not a database.
            if (!q.exec(completa ? QStringLiteral("PRAGMA integrity_check")
                                 : QStringLiteral("PRAGMA quick_check")))
                v.errore = QStringLiteral("%1 non è un archivio leggibile (%2)")
                               .arg(nome(file), q.lastError().text());
            else if (!q.next() || q.value(0).toString() != QLatin1String("ok"))
                v.errore = QStringLiteral("%1 è danneggiato (%2)").arg(nome(file), q.value(0).toString());
            else if (!q.exec(QStringLiteral("SELECT count(*) FROM Tarvoni")) || !q.next())
                v.errore = QStringLiteral("%1 non contiene la tabella Tarvoni").arg(nome(file));
            else
                v.righe = q.value(0).toLongLong();
            // Releases the statement before the connection closes.
            q.finish();
        }
        db.close();
    }
    // Runs after the block, once no handle to the connection is left.
    QSqlDatabase::removeDatabase(connessione);
    return v;
}

}  // namespace store
