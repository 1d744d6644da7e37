/*
 * Opens database files read-only and decides whether one can be relied on: SQLite's own check and
 * a row count of Tarvoni for a single file, and, for a copy, a comparison against the original
 * that goes from the schema entries to the b-tree digests of impronta.h and only then to every
 * value of every table. The file-local helpers wrap prepared statements so that each is finalized
 * on every return path, and turn a connection into its tables' root pages and its main file handle
 * for the digest walk. verificaCopiaFedele tries the digest proof first and falls back to
 * integrity_check plus confrontaContenuto when that proof is not available.
 */
#include "store/sicurezza/verificafile.h"

#include "store/engine/enginepriv.h"
#include "store/sicurezza/errori.h"
#include "store/sicurezza/impronta.h"

#include <QFileInfo>
#include <QHash>
#include <QStringList>
#include <QUrl>

#include <cstring>

namespace store {

namespace {

// Only the file's last path component, so every message names the file without its directory.
QString nome(const QString &file)
{
    return QFileInfo(file).fileName();
}

// Runs a statement whose only result does not matter; the result code.
int esegui(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// Owns one prepared statement: rc holds the prepare result and then the last step's, and
// finalizing a statement that failed to prepare (null) is a no-op in SQLite. Copies are deleted so
// the statement is finalized exactly once.
struct Istruzione
{
    sqlite3_stmt *stmt = nullptr;
    int rc = SQLITE_OK;
    Istruzione(sqlite3 *db, const QString &sql)
    {
        const QByteArray utf8 = sql.toUtf8();
        rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &stmt, nullptr);
    }
    ~Istruzione() { sqlite3_finalize(stmt); }
    Istruzione(const Istruzione &) = delete;
    Istruzione &operator=(const Istruzione &) = delete;
    // Keeps the step's code in rc, so after a loop of steps the caller can tell a clean end
    // (SQLITE_DONE) from an error that cut it short.
    int passo() { return rc = sqlite3_step(stmt); }
};

bool stessoValore(sqlite3_stmt *a, sqlite3_stmt *b, int c)
{
    // The values as they are, read once each without the connection's mutex.
    sqlite3_value *x = sqlite3_column_value(a, c);
    sqlite3_value *y = sqlite3_column_value(b, c);
    const int tipo = sqlite3_value_type(x);
    if (tipo != sqlite3_value_type(y))
        return false;
    switch (tipo) {
    case SQLITE_NULL:
        return true;
    case SQLITE_INTEGER:
        return sqlite3_value_int64(x) == sqlite3_value_int64(y);
    case SQLITE_FLOAT: {
        // Doubles are compared bit for bit: 0.0 and -0.0 differ here although == would call them
        // equal, and two NaNs with the same bits match.
        const double u = sqlite3_value_double(x), v = sqlite3_value_double(y);
        return std::memcmp(&u, &v, sizeof u) == 0;
    }
    default: {
        // Text is compared as the bytes stored, never through a collation.
        const void *u =
            tipo == SQLITE_TEXT ? static_cast<const void *>(sqlite3_value_text(x)) : sqlite3_value_blob(x);
        const void *v =
            tipo == SQLITE_TEXT ? static_cast<const void *>(sqlite3_value_text(y)) : sqlite3_value_blob(y);
        // The length is asked after the pointer, so it is the length of the form just read. A
        // zero-length blob may give a null pointer, so memcmp is not called when n is 0.
        const int n = sqlite3_value_bytes(x);
        return n == sqlite3_value_bytes(y) && (n == 0 || std::memcmp(u, v, std::size_t(n)) == 0);
    }
    }
}

// The schema entries of a database, one text each, in a fixed order.
QStringList schema(sqlite3 *db, bool conDefinizioni, int *rc)
{
    QStringList voci;
    // ORDER BY type, name gives both databases the same order, so the two lists compare entry by
    // entry; each entry joins its columns with a unit separator. ifnull keeps a missing definition
    // from reaching sqlite3_column_text as Null.
    Istruzione q(db, QStringLiteral("SELECT type, name, tbl_name, ifnull(sql, '') FROM sqlite_master "
                                    "ORDER BY type, name"));
    if (q.rc != SQLITE_OK) {
        *rc = q.rc;
        return voci;
    }
    while (q.passo() == SQLITE_ROW) {
        QString voce;
        for (int c = 0; c < (conDefinizioni ? 4 : 3); ++c)
            voce +=
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(q.stmt, c))) + u'\x1f';
        voci << voce;
    }
    *rc = q.rc == SQLITE_DONE ? SQLITE_OK : q.rc;
    return voci;
}

// The root pages of the tables and indexes of a database, by type and name.
bool radici(sqlite3 *db, QHash<QString, unsigned> *r)
{
    // Keys read "table X" or "index X", the form in which verificaCopiaFedele looks up "table
    // Tarvoni". rootpage > 0 leaves out entries that have no b-tree of their own, such as views.
    Istruzione q(db, QStringLiteral("SELECT type || ' ' || name, rootpage FROM sqlite_master "
                                    "WHERE type IN ('table', 'index') AND rootpage > 0"));
    if (q.rc != SQLITE_OK)
        return false;
    while (q.passo() == SQLITE_ROW)
        r->insert(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(q.stmt, 0))),
                  unsigned(sqlite3_column_int64(q.stmt, 1)));
    return q.rc == SQLITE_DONE;
}

sqlite3_file *fileDi(sqlite3 *db)
{
    sqlite3_file *f = nullptr;
    // SQLITE_FCNTL_FILE_POINTER hands out SQLite's own handle of the main file; a handle without
    // pMethods is not open and cannot be read.
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f || !f->pMethods)
        return nullptr;
    return f;
}

}  // namespace

// An empty Impronta (leggibile false) when the handle or the root pages cannot be had, so every
// caller falls back to comparing values.
Impronta improntaDi(sqlite3 *db, bool contaPagine)
{
    QHash<QString, unsigned> r;
    sqlite3_file *f = fileDi(db);
    if (!f || !radici(db, &r))
        return {};
    return improntaAlberi(f, r, contaPagine);
}

sqlite3 *apriInLettura(const QString &file, QString *errore, bool immutabile)
{
    if (!QFileInfo::exists(file)) {
        *errore = QStringLiteral("%1 non esiste").arg(nome(file));
        return nullptr;
    }
    sqlite3 *db = nullptr;
    // FullyEncoded keeps a '?' or '#' in the path from being read as part of the URI's query or
    // fragment.
    const QByteArray uri =
        (QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString(QUrl::FullyEncoded) +
         (immutabile ? QStringLiteral("?immutable=1") : QStringLiteral("?mode=ro")))
            .toUtf8();
    // A check's connection serves one thread: no mutex on every value read.
    const int rc = sqlite3_open_v2(uri.constData(), &db,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        *errore = QStringLiteral("%1 non si apre: %2").arg(nome(file), testoErroreSqlite(rc));
        // sqlite3_open_v2 can hand back a handle even when it fails; it is closed here, and
        // closing a null one does nothing.
        sqlite3_close(db);
        return nullptr;
    }
    // Waits for a writer of the same file to let go instead of failing at once with SQLITE_BUSY.
    sqlite3_busy_timeout(db, ATTESA_OCCUPATO_MS);
    // A large page cache makes the checks several times faster on big files.
    esegui(db, "PRAGMA cache_size = -65536");
    // A negative cache_size is in KiB, so 64 MiB of cache; up to 4 GiB of the file is mapped
    // rather than read.
    esegui(db, "PRAGMA mmap_size = 4294967296");
    return db;
}

Verifica verificaConnessione(sqlite3 *db, bool completa, const QString &nomeFile)
{
    Verifica v;
    {
        Istruzione q(db, completa ? QStringLiteral("PRAGMA integrity_check")
                                  : QStringLiteral("PRAGMA quick_check"));
        if (q.rc == SQLITE_OK)
            q.passo();
        // No first row means the check itself could not run.
        if (q.rc != SQLITE_ROW) {
            const int codice = sqlite3_extended_errcode(db);
            // & 0xff takes the primary code out of an extended one: SQLITE_CORRUPT_VTAB (267)
            // becomes 11, SQLITE_CORRUPT, and is reported as damage, while a busy or I/O code
            // becomes the "not readable" message.
            v.errore = (codice & 0xff) == SQLITE_CORRUPT || (codice & 0xff) == SQLITE_NOTADB
                           ? QStringLiteral("%1 è danneggiato (%2)").arg(nomeFile, testoErroreSqlite(codice))
                           : QStringLiteral("%1 non è un archivio leggibile: %2")
                                 .arg(nomeFile, testoErroreSqlite(codice));
            return v;
        }
        // The check's own findings are the engine's English: the user is told the fact.
        if (qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(q.stmt, 0)), "ok") != 0) {
            v.errore = QStringLiteral("%1 è danneggiato").arg(nomeFile);
            return v;
        }
    }
    Istruzione conta(db, QStringLiteral("SELECT count(*) FROM Tarvoni"));
    // A prepare that fails without a corruption code is taken to mean that the table is not there.
    if (conta.rc != SQLITE_OK || conta.passo() != SQLITE_ROW) {
        const int codice = sqlite3_extended_errcode(db);
        v.errore = (codice & 0xff) == SQLITE_CORRUPT
                       ? QStringLiteral("%1 è danneggiato (%2)").arg(nomeFile, testoErroreSqlite(codice))
                       : QStringLiteral("%1 non contiene la tabella Tarvoni").arg(nomeFile);
        return v;
    }
    v.righe = sqlite3_column_int64(conta.stmt, 0);
    return v;
}

// The connection is closed on every path once opened; apriInLettura has already set errore when it
// returns null.
Verifica verificaFile(const QString &file, bool completa)
{
    Verifica v;
    sqlite3 *db = apriInLettura(file, &v.errore);
    if (!db)
        return v;
    v = verificaConnessione(db, completa, nome(file));
    sqlite3_close(db);
    return v;
}

// Steps in rising cost: the schema lists, then (with the same definitions) the digests, then every
// row of every table. The first difference or read failure ends the comparison, and illeggibile
// names the side that could not be read.
QString confrontaContenuto(sqlite3 *originale, sqlite3 *copia, const QString &nomeCopia,
                           bool stesseDefinizioni)
{
    const auto illeggibile = [&](sqlite3 *db) {
        return QStringLiteral("%1 non si legge per il confronto: %2")
            .arg(db == copia ? nomeCopia : QStringLiteral("l'originale"),
                 testoErroreSqlite(sqlite3_extended_errcode(db)));
    };
    int rc = SQLITE_OK;
    const QStringList schemaOriginale = schema(originale, stesseDefinizioni, &rc);
    if (rc != SQLITE_OK)
        return illeggibile(originale);
    const QStringList schemaCopia = schema(copia, stesseDefinizioni, &rc);
    if (rc != SQLITE_OK)
        return illeggibile(copia);
    if (schemaOriginale != schemaCopia)
        return QStringLiteral("%1 non ha le stesse tabelle dell'originale").arg(nomeCopia);

    // The stored bytes of every table and index alike prove the rest at once; only when they
    // are not (a copy that stores some record differently), or the walk cannot tell, are the
    // values compared one by one below.
    if (stesseDefinizioni) {
        // Page counting is left off: only the entries of the trees matter for this comparison.
        const Impronta a = improntaDi(originale, false), b = improntaDi(copia, false);
        if (a.leggibile && b.leggibile && a.alberi == b.alberi)
            return {};
    }

    // The list comes from the original only, since the schemas already matched; names starting
    // with sqlite_ are the engine's own tables, and ESCAPE makes the '_' literal instead of a
    // wildcard.
    QList<QPair<QString, bool>> tabelle;  // name, without rowid
    {
        Istruzione q(originale,
                     QStringLiteral("SELECT name, wr FROM pragma_table_list WHERE schema = 'main' "
                                    "AND type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                                    "ORDER BY name"));
        if (q.rc != SQLITE_OK)
            return illeggibile(originale);
        while (q.passo() == SQLITE_ROW)
            tabelle.append({QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(q.stmt, 0))),
                            sqlite3_column_int(q.stmt, 1) != 0});
        if (q.rc != SQLITE_DONE)
            return illeggibile(originale);
    }
    for (const auto &[tabella, senzaRowid] : tabelle) {
        // A rowid table puts its rowid first and orders by it; a WITHOUT ROWID table has no
        // _rowid_, and both sides run the same text.
        const QString sql = senzaRowid
                                ? QStringLiteral("SELECT * FROM %1").arg(detail::quoteIdentifier(tabella))
                                : QStringLiteral("SELECT _rowid_, * FROM %1 ORDER BY _rowid_")
                                      .arg(detail::quoteIdentifier(tabella));
        Istruzione a(originale, sql), b(copia, sql);
        if (a.rc != SQLITE_OK)
            return illeggibile(originale);
        if (b.rc != SQLITE_OK)
            return illeggibile(copia);
        const int colonne = sqlite3_column_count(a.stmt);
        if (colonne != sqlite3_column_count(b.stmt))
            return QStringLiteral("%1: la tabella %2 ha altre colonne").arg(nomeCopia, tabella);
        qint64 riga = 0;
        for (;;) {
            // Both sides step once per round, so the round where one ends and the other does not
            // finds the shorter table.
            const int ra = a.passo(), rb = b.passo();
            if (ra != SQLITE_ROW && ra != SQLITE_DONE)
                return illeggibile(originale);
            if (rb != SQLITE_ROW && rb != SQLITE_DONE)
                return illeggibile(copia);
            // Example: the original yields a row while the copy is done, so the copy has "meno"
            // (fewer) rows.
            if (ra != rb)
                return QStringLiteral("%1: la tabella %2 ha %3 righe dell'originale")
                    .arg(nomeCopia, tabella,
                         ra == SQLITE_ROW ? QStringLiteral("meno") : QStringLiteral("più"));
            if (ra == SQLITE_DONE)
                break;
            // Counts from 1, giving the position of the differing row in the message.
            ++riga;
            for (int c = 0; c < colonne; ++c)
                if (!stessoValore(a.stmt, b.stmt, c))
                    return QStringLiteral("%1: la riga %2 della tabella %3 è diversa dall'originale")
                        .arg(nomeCopia)
                        .arg(riga)
                        .arg(tabella);
        }
    }
    return {};
}

// The fast proof needs the original's digest readable, both schemas read with definitions and
// equal, the copy's digest readable with every page reached exactly once, every tree equal and a
// Tarvoni table, whose entry count then gives righe without a query.
Verifica verificaCopiaFedele(sqlite3 *originale, const Impronta &improntaOriginale, const QString &file)
{
    Verifica v;
    const QString nomeCopia = nome(file);
    sqlite3 *copia = apriInLettura(file, &v.errore);
    if (!copia)
        return v;
    int rc = SQLITE_OK;
    const QStringList schemaOriginale = schema(originale, true, &rc);
    // Saved because rc is overwritten by the copy's schema read.
    const int rcOriginale = rc;
    const QStringList schemaCopia = schema(copia, true, &rc);
    if (improntaOriginale.leggibile && rcOriginale == SQLITE_OK && rc == SQLITE_OK &&
        schemaOriginale == schemaCopia) {
        const Impronta c = improntaDi(copia, true);
        const auto tabella = c.alberi.constFind(QStringLiteral("table Tarvoni"));
        if (c.leggibile && c.pagineContate && c.alberi == improntaOriginale.alberi &&
            tabella != c.alberi.cend()) {
            v.righe = tabella->voci;
            sqlite3_close(copia);
            return v;
        }
    }
    // The walk could not prove it: the engine's full check (which also holds every index
    // against its table) and the values, one by one.
    v = verificaConnessione(copia, true, nomeCopia);
    // The values are compared only once the copy has passed the full check and has its Tarvoni
    // rows counted.
    if (v.errore.isEmpty())
        v.errore = confrontaContenuto(originale, copia, nomeCopia);
    sqlite3_close(copia);
    return v;
}

}  // namespace store
