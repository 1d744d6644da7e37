/*
 * Changes the sestatus column of Tarvoni from NOCASE to exact comparison without rewriting its
 * rows. rendiStatoEsatto opens the file for writing and returns unchanged unless the collation is
 * NOCASE, then makes a backup. Inside one immediate transaction it rewrites the table's stored
 * declaration, raises the schema version and rebuilds the indexes over sestatus. Before committing
 * it checks the collation, the file's integrity and the content against the backup. Any failure
 * after the backup rolls back and is reported in esito.errore.
 */
#include "store/tabelle/statoesatto.h"

#include "store/engine/enginepriv.h"
#include "store/sicurezza/copiasicura.h"
#include "store/sicurezza/errori.h"
#include "store/sicurezza/verificafile.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace store {

namespace {

sqlite3 *apriInScrittura(const QString &file, QString *errore)
{
    sqlite3 *db = nullptr;
    // The path is made absolute and percent-encoded as a file URI. mode=rw makes a missing file
    // fail instead of being created.
    const QByteArray uri =
        (QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString(QUrl::FullyEncoded) +
         QStringLiteral("?mode=rw"))
            .toUtf8();
    const int rc = sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK) {
        *errore =
            QStringLiteral("l'archivio non si apre: %1").arg(testoErroreSqlite(sqlite3_extended_errcode(db)));
        // sqlite3_open_v2 can return a handle even when it fails, so the error code is read from
        // it before it is closed.
        sqlite3_close(db);
        return nullptr;
    }
    // Waits for other connections' locks for up to ATTESA_OCCUPATO_MS instead of failing at once.
    sqlite3_busy_timeout(db, ATTESA_OCCUPATO_MS);
    return db;
}

QString collazione(sqlite3 *db)
{
    const char *seq = nullptr;
    // SQLite's declared collation sequence for sestatus. A missing table or column gives an empty
    // result.
    if (sqlite3_table_column_metadata(db, "main", "Tarvoni", "sestatus", nullptr, &seq, nullptr, nullptr,
                                      nullptr) != SQLITE_OK ||
        !seq)
        return {};
    // Upper-cased, so the comparisons with NOCASE and BINARY ignore how the declaration spells it.
    return QString::fromUtf8(seq).toUpper();
}

}  // namespace

QString collazioneStato(const QString &filedb)
{
    QString errore;
    sqlite3 *db = apriInLettura(filedb, &errore);
    // An archive that does not open gives an empty collation, and the reason is dropped.
    if (!db)
        return {};
    const QString c = collazione(db);
    sqlite3_close(db);
    return c;
}

EsitoStatoEsatto rendiStatoEsatto(const QString &filedb, const QString &filebackup)
{
    EsitoStatoEsatto esito;
    sqlite3 *db = apriInScrittura(filedb, &esito.errore);
    if (!db)
        return esito;
    // Closes the connection on every return, including the one from the catch after ROLLBACK.
    struct Chiudi
    {
        sqlite3 *db;
        ~Chiudi() { sqlite3_close(db); }
    } chiudi{db};
    // Any other collation, an empty one included, returns with cambiato false and no error: there
    // is nothing to change.
    if (collazione(db) != QLatin1String("NOCASE"))
        return esito;

    const QString nulla = QStringLiteral("L'archivio non è stato cambiato");
    // The backup is taken before the transaction, and later serves as the reference for the
    // content check.
    QString errore = copiaDiSicurezza(db, filebackup);
    if (!errore.isEmpty()) {
        esito.errore = QStringLiteral("%1: la copia di sicurezza %2 non è riuscita (%3).")
                           .arg(nulla, QFileInfo(filebackup).fileName(), errore);
        return esito;
    }

    const auto motore = [&] { return testoErroreSqlite(sqlite3_extended_errcode(db)); };
    try {
        // IMMEDIATE takes the write lock at once, so no other writer can change the file between
        // reading the declaration and committing.
        if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            throw EngineError(0, motore());
        QString definizione;
        int versione = 0;
        {
            detail::Statement q(db, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND "
                                                   "name = 'Tarvoni'"));
            if (q.step())
                definizione = q.column(0).toString();
            while (q.step()) {
            }
            detail::Statement v(db, QStringLiteral("PRAGMA schema_version"));
            if (v.step())
                versione = int(v.int64(0));
            while (v.step()) {
            }
        }
        // Only the collation clause of the sestatus column goes: its type, default and
        // every other column stay as they are written.
        static const QRegularExpression clausola(
            QStringLiteral("((?:^|[(,])\\s*[\"`\\[]?sestatus[\"`\\]]?\\s[^,]*?)\\s+COLLATE\\s+NOCASE\\b"),
            QRegularExpression::CaseInsensitiveOption);
        QString nuova = definizione;
        // Example: "(secodice TEXT, sestatus TEXT COLLATE NOCASE)" becomes "(secodice TEXT,
        // sestatus TEXT)".
        nuova.replace(clausola, QStringLiteral("\\1"));
        // An unchanged text means the declaration did not match the expected form, and the schema
        // is left as it was.
        if (nuova == definizione)
            throw EngineError(0, QStringLiteral("la dichiarazione di sestatus non è nella forma attesa"));
        {
            // The documented way to change a declaration that leaves the stored rows as
            // they are: the schema text is rewritten and its version moved on.
            detail::Statement(db, QStringLiteral("PRAGMA writable_schema = ON")).step();
            detail::Statement u(db,
                                QStringLiteral("UPDATE sqlite_master SET sql = ?1 WHERE type = 'table' AND "
                                               "name = 'Tarvoni'"));
            u.bind(1, nuova);
            u.step();
            // The version is raised by one so that connections holding the old schema, this one
            // included, load the new declaration.
            detail::Statement(db, QStringLiteral("PRAGMA schema_version = %1").arg(versione + 1)).step();
            detail::Statement(db, QStringLiteral("PRAGMA writable_schema = OFF")).step();
        }
        // An index over sestatus was sorted the old way: it is built again.
        QStringList indici;
        {
            // Finds every index with sestatus among its columns; the column name is compared
            // without regard to case.
            detail::Statement q(
                db, QStringLiteral("SELECT DISTINCT il.name FROM pragma_index_list('Tarvoni') il, "
                                   "pragma_index_info(il.name) ii WHERE ii.name = 'sestatus' "
                                   "COLLATE NOCASE"));
            while (q.step())
                indici << q.column(0).toString();
        }
        // Each index name is quoted before it is rebuilt.
        for (const QString &i : indici)
            detail::Statement(db, QStringLiteral("REINDEX %1").arg(detail::quoteIdentifier(i))).step();

        // Reading the collation back confirms that SQLite parsed the rewritten declaration as
        // BINARY.
        if (collazione(db) != QLatin1String("BINARY"))
            throw EngineError(0, QStringLiteral("sestatus non confronta ancora in modo esatto"));
        const Verifica integro = verificaConnessione(db, true, QFileInfo(filedb).fileName());
        if (!integro.errore.isEmpty())
            throw EngineError(0, integro.errore);
        sqlite3 *copia = apriInLettura(filebackup, &errore);
        if (!copia)
            throw EngineError(0, errore);
        // The changed file is compared with the backup made before the change, and any reported
        // difference rolls everything back.
        errore = confrontaContenuto(db, copia, QFileInfo(filedb).fileName(), false);
        sqlite3_close(copia);
        if (!errore.isEmpty())
            throw EngineError(0, errore);
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            throw EngineError(0, motore());
    } catch (const EngineError &e) {
        // The schema rewrite was made inside the transaction, so ROLLBACK undoes it too; the
        // backup file stays.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        esito.errore = QStringLiteral("%1: il confronto esatto della situazione non è stato introdotto (%2).")
                           .arg(nulla, e.message());
        return esito;
    }
    // Set only here, after a successful commit.
    esito.cambiato = true;
    return esito;
}

}  // namespace store
