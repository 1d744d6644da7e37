/*
 * Opens and runs the SQLite archives of the store through Qt's QSQLITE driver, while also calling
 * SQLite directly on the driver's own handle. Workspace::OpenDatabase opens an existing file
 * through a file URI, takes the raw sqlite3 handle from the driver, registers tarvoni_fold and
 * tarvoni_like, and checks that the Tarvoni table is there. The Database it returns owns a Private
 * that holds the connection name, the handle, the open flag, the column cache and the live
 * recordsets. Statement wraps prepare, bind, step and finalize, and every SQLite failure becomes
 * an EngineError through throwSqlite. Closing runs in a fixed order: recordsets first, then the
 * handle is dropped, then the Qt connection is removed. CompactDatabase works apart from all of
 * this, on its own handle, with VACUUM INTO.
 */
#include "store/engine/enginepriv.h"

#include "store/sicurezza/errori.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <atomic>
#include <cctype>
#include <string>

namespace store {

// The number and the Qt text are kept for number() and message(); std::runtime_error carries the
// same text for what().
EngineError::EngineError(int number, const QString &message)
    : std::runtime_error(message.toStdString())
    , m_number(number)
    , m_message(message)
{}

namespace detail {

// Always throws. The handle's extended code is used only when its low byte agrees with rc, because
// the handle may still hold the error of another call. For example, rc 19 (SQLITE_CONSTRAINT) with
// extended code 2067 gives 2067 & 0xff = 19, so 2067 is used.
void throwSqlite(sqlite3 *db, int rc, const QString &context)
{
    // The engine's own text is English: the user reads the sentence of the code instead.
    const int extended =
        db && (sqlite3_extended_errcode(db) & 0xff) == (rc & 0xff) ? sqlite3_extended_errcode(db) : rc;
    // A trigger's RAISE text is the archive's own, written by whoever made the schema.
    const QString text = extended == SQLITE_CONSTRAINT_TRIGGER && db
                             ? testoErroreSqlite(extended, QString::fromUtf8(sqlite3_errmsg(db)))
                             : testoErroreSqlite(extended);
    // The number comes from the primary code only: SQLITE_BUSY (5) gives 1005, and 2067 gives
    // 1019.
    throw EngineError(1000 + (rc & 0xff), context.isEmpty() ? text : context + QStringLiteral(": ") + text);
}

// *errore is written only when the connection is not usable, so the caller must pass a real
// pointer; an invalid QSqlDatabase then signals the failure.
QSqlDatabase connessioneAperta(Database &db, QString *errore)
{
    QSqlDatabase c = db.isOpen() ? Interno::connessione(db) : QSqlDatabase();
    if (!c.isValid() || !c.isOpen())
        *errore = ARCHIVIO_NON_APERTO;
    return c;
}

// Returns false both when the table is absent and when the query fails; only a failure writes
// *errore. The name is compared with SQLite's default binary collation, so letter case counts.
bool esisteTabella(QSqlDatabase &db, const QString &nome, QString *errore)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = :nome"));
    q.bindValue(QStringLiteral(":nome"), nome);
    if (!q.exec() || !q.next()) {
        *errore = testoErrore(q.lastError());
        return false;
    }
    return q.value(0).toInt() > 0;
}

// A NULL column comes back as a null QString, not as the text the conversion would give.
QString testoONullo(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString();
}

// The inverse mapping: an empty string is stored as NULL.
QVariant nulloSeVuoto(const QString &s)
{
    return s.isEmpty() ? QVariant() : QVariant(s);
}

// Any embedded quote is doubled: a"b becomes "a""b".
QString quoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// The order of the tests decides the result. "INTEGER" contains INT and so becomes dbLong before
// any numeric test runs; only the exact "SMALLINT" gives dbInteger. "decimal(10,2)" is uppercased
// and matches DECIMAL, giving dbDouble. An empty or unknown type gives dbText.
int fieldTypeOf(const QString &declaredType)
{
    const QString t = declaredType.trimmed().toUpper();
    if (t == u"BOOLEAN" || t == u"BOOL" || t == u"BIT" || t == u"YESNO")
        return dbBoolean;
    if (t.startsWith(u"DATE") || t.startsWith(u"TIMESTAMP"))
        return dbDate;
    if (t.contains(u"INT"))
        return t == u"SMALLINT" ? dbInteger : dbLong;
    if (t.contains(u"REAL") || t.contains(u"FLOA") || t.contains(u"DOUB") || t.startsWith(u"NUMERIC") ||
        t.startsWith(u"DECIMAL") || t.startsWith(u"CURRENCY"))
        return dbDouble;
    if (t == u"MEMO" || t == u"LONGTEXT")
        return dbMemo;
    return dbText;
}

namespace {

// Case folding of a UTF-8 value into code points; plain ASCII takes the short road.
void foldUtf8(const unsigned char *text, int bytes, std::u32string &out)
{
    // The output takes one code point per byte on the ASCII path. At the first byte of 0x80 or
    // more, that work is discarded and the whole value is decoded and folded character by
    // character.
    out.resize(std::size_t(bytes));
    for (int i = 0; i < bytes; ++i) {
        const unsigned char c = text[i];
        if (c >= 0x80) {
            out.clear();
            const QString s = fromUtf8Exact(reinterpret_cast<const char *>(text), bytes);
            for (const uint cp : s.toUcs4())
                out.push_back(foldChar(char32_t(cp)));
            return;
        }
        out[std::size_t(i)] = (c >= 'A' && c <= 'Z') ? char32_t(c + 32) : char32_t(c);
    }
}

// Implements tarvoni_fold(x). NULL stays NULL. The folded text goes back through fromCodePoints,
// so a leading U+FEFF survives. SQLITE_TRANSIENT makes SQLite copy the bytes, because utf8 dies on
// return.
void sqlFold(sqlite3_context *context, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const unsigned char *text = sqlite3_value_text(argv[0]);
    const int bytes = sqlite3_value_bytes(argv[0]);
    // Reused by every call on this thread, so folding a column over many rows does not allocate a
    // buffer per row.
    thread_local std::u32string folded;
    foldUtf8(text, bytes, folded);
    const QByteArray utf8 = fromCodePoints(folded.data(), qsizetype(folded.size())).toUtf8();
    sqlite3_result_text(context, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// The destructor that SQLite calls when it discards the compiled pattern kept as auxdata.
void deletePattern(void *p)
{
    delete static_cast<LikePattern *>(p);
}

// Implements tarvoni_like(value, pattern): argument 0 is the text, argument 1 the pattern. A NULL
// in either gives NULL, and a pattern that does not compile raises an SQL error.
void sqlLike(sqlite3_context *context, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // The pattern is compiled once per statement and kept with it.
    auto *pattern = static_cast<LikePattern *>(sqlite3_get_auxdata(context, 1));
    // The match below uses this local copy, not the heap copy. SQLite may free its auxdata at
    // once, or before the next call, and the heap copy would then be gone.
    std::optional<LikePattern> local;
    if (!pattern) {
        local = LikePattern::compile(fromUtf8Exact(
            reinterpret_cast<const char *>(sqlite3_value_text(argv[1])), sqlite3_value_bytes(argv[1])));
        if (!local) {
            sqlite3_result_error(context, "invalid LIKE pattern", -1);
            return;
        }
        sqlite3_set_auxdata(context, 1, new LikePattern(*local), deletePattern);
        pattern = &*local;
    }
    // The value is folded exactly like the pattern, so matchesFolded compares folded code points
    // with folded code points.
    thread_local std::u32string value;
    foldUtf8(sqlite3_value_text(argv[0]), sqlite3_value_bytes(argv[0]), value);
    sqlite3_result_int(context, pattern->matchesFolded(value.data(), value.size()) ? 1 : 0);
}

}  // namespace

// Both functions take UTF-8 and are marked deterministic and innocuous. The second is registered
// only if the first succeeded, and any failure throws under the context "Funzioni SQL".
void registerFunctions(sqlite3 *db)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    int rc =
        sqlite3_create_function_v2(db, "tarvoni_fold", 1, flags, nullptr, sqlFold, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, "tarvoni_like", 2, flags, nullptr, sqlLike, nullptr, nullptr,
                                        nullptr);
    if (rc != SQLITE_OK)
        throwSqlite(db, rc, QStringLiteral("Funzioni SQL"));
}

// Only the first statement of sql is prepared. m_hasTail records whether anything other than
// whitespace follows it; a trailing comment counts as a tail.
Statement::Statement(sqlite3 *db, const QString &sql)
    : m_db(db)
{
    const QByteArray utf8 = sql.toUtf8();
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &m_stmt, &tail);
    if (rc != SQLITE_OK) {
        // On failure the statement is finalized (a no-op on null) and cleared before the throw, so
        // the destructor never sees a dangling pointer.
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throwSqlite(db, rc, {});
    }
    if (tail) {
        for (const char *p = tail; p < utf8.constData() + utf8.size(); ++p) {
            if (!std::isspace(static_cast<unsigned char>(*p))) {
                m_hasTail = true;
                break;
            }
        }
    }
    // A text of only blanks or a comment, such as "  -- note", prepares with SQLITE_OK but yields
    // no statement.
    if (!m_stmt)  // only blanks or a comment
        throw EngineError(errBadQuery, QStringLiteral("Istruzione SQL vuota."));
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

void Statement::bind(int index, const QVariant &value)
{
    bind(m_db, m_stmt, index, value);
}

// QVariant types map to SQLite storage classes. An invalid variant or nullptr binds NULL. Whole
// numbers up to LongLong bind as int64. ULongLong binds as double, because it may exceed the int64
// range. Byte arrays bind as blobs. Everything else binds as the UTF-8 of toString(). SQLite
// copies every buffer, since each one is a temporary here.
void Statement::bind(sqlite3 *db, sqlite3_stmt *stmt, int index, const QVariant &value)
{
    int rc = SQLITE_OK;
    if (!value.isValid() || value.typeId() == QMetaType::Nullptr) {
        rc = sqlite3_bind_null(stmt, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int(stmt, index, value.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            rc = sqlite3_bind_int64(stmt, index, value.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::ULongLong:
            rc = sqlite3_bind_double(stmt, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            rc = sqlite3_bind_blob64(stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                                     SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray utf8 = value.toString().toUtf8();
            rc = sqlite3_bind_text64(stmt, index, utf8.constData(), sqlite3_uint64(utf8.size()),
                                     SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        throwSqlite(db, rc, {});
}

// Returns true for each row. At the end, or on an error, the statement is reset so it can run
// again; the bound values stay in place, so it can be stepped again with new binds or the same
// ones.
bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE) {
        sqlite3_reset(m_stmt);
        return false;
    }
    sqlite3_reset(m_stmt);
    throwSqlite(m_db, rc, {});
}

// Conversion follows the storage class of each value, not the column's declared type, so one
// column can give different QVariant types row by row. NULL gives an invalid QVariant.
QVariant columnValue(sqlite3_stmt *stmt, int index)
{
    switch (sqlite3_column_type(stmt, index)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(stmt, index)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, index));
    case SQLITE_TEXT:
        return QVariant(fromUtf8Exact(reinterpret_cast<const char *>(sqlite3_column_text(stmt, index)),
                                      sqlite3_column_bytes(stmt, index)));
    case SQLITE_BLOB: {
        const void *data = sqlite3_column_blob(stmt, index);
        return QVariant(QByteArray(static_cast<const char *>(data), sqlite3_column_bytes(stmt, index)));
    }
    default:
        return QVariant();
    }
}

}  // namespace detail

using detail::Statement;

namespace {

QString absolutePath(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

// A file: URI for the path, with the open mode; SQLite then never creates the file.
QString fileUri(const QString &path, const QString &mode)
{
    return QUrl::fromLocalFile(absolutePath(path)).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=") +
           mode;
}

// Qt keys its connections by name, so each open, even of the same file, needs a fresh name:
// tarvoni_store_1, tarvoni_store_2, and so on. The atomic counter keeps the names distinct across
// threads.
QString newConnectionName()
{
    static std::atomic<quint64> counter{0};
    return QStringLiteral("tarvoni_store_%1").arg(++counter);
}

}  // namespace

// Workspace

Workspace::Workspace() = default;

// Every database still alive is closed, even if callers still hold it.
Workspace::~Workspace()
{
    Close();
}

std::shared_ptr<Database> Workspace::OpenDatabase(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        throw EngineError(errCannotOpen, QStringLiteral("Impossibile trovare il file '%1'.").arg(path));
    if (!info.isFile())
        throw EngineError(errCannotOpen, QStringLiteral("'%1' non è un file di database.").arg(path));

    auto p = std::make_unique<Database::Private>();
    p->connectionName = newConnectionName();
    p->path = info.absoluteFilePath();
    {
        // The block ends before the database object is built, and the local QSqlDatabase is
        // emptied before removeDatabase, so no handle to the named connection remains while it is
        // removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), p->connectionName);
        db.setDatabaseName(fileUri(p->path, QStringLiteral("rw")));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
        bool ok = db.open();
        QString failure;
        int number = errCannotOpen;
        if (!ok) {
            bool isCode = false;
            // The driver reports SQLite's result code as text; its low byte becomes the primary
            // code for the error number.
            const int code = db.lastError().nativeErrorCode().toInt(&isCode);
            if (isCode)
                number = 1000 + (code & 0xff);
            failure = isCode ? testoErroreSqlite(code) : QStringLiteral("impossibile aprire il file");
        } else {
            // The driver handle is a QVariant holding a sqlite3*. The type name is checked before
            // the cast, so a handle of any other type is never treated as a sqlite3 pointer.
            const QVariant h = db.driver()->handle();
            if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
                p->handle = *static_cast<sqlite3 *const *>(h.constData());
            if (!p->handle) {
                ok = false;
                failure = QStringLiteral("connessione SQLite non disponibile");
            } else if (const QString diversa = detail::libreriaDiversa(); !diversa.isEmpty()) {
                // Our sqlite3_* calls on a handle of another copy of SQLite would corrupt it.
                p->handle = nullptr;
                ok = false;
                failure = diversa;
            }
        }
        if (ok) {
            try {
                // Another program may hold the file for a moment: wait for it rather than
                // fail the start or a save at once.
                sqlite3_busy_timeout(p->handle, ATTESA_OCCUPATO_MS);
                // Runs only after the busy timeout is set, so that a file held by another program
                // waits here instead of failing at once.
                detail::registerFunctions(p->handle);
                // A page cache that holds the table and its indexes of a few hundred
                // thousand rows; a setting of this connection, nothing is written.
                Statement(p->handle, QStringLiteral("PRAGMA cache_size = -32000")).step();
                // Reading the schema is what tells a database from any other file.
                if (p->canonicalTable(QStringLiteral("Tarvoni")).isEmpty()) {
                    // The lookup ignores letter case, so a table spelled "TARVONI" also counts.
                    ok = false;
                    failure = QStringLiteral("il file non contiene la tabella Tarvoni");
                }
            } catch (const EngineError &e) {
                ok = false;
                number = e.number();
                failure = e.message();
            }
        }
        // On every failure the named connection is closed and removed, so a failed open leaves no
        // Qt connection behind.
        if (!ok) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(p->connectionName);
            throw EngineError(number,
                              QStringLiteral("Impossibile aprire il database '%1': %2").arg(path, failure));
        }
    }
    p->open = true;
    std::shared_ptr<Database> database(new Database(std::move(p)));
    // Forget databases that are gone.
    std::erase_if(m_databases, [](const std::weak_ptr<Database> &w) { return w.expired(); });
    m_databases.push_back(database);
    return database;
}

// Databases that are already destroyed are skipped. The ones still held stay valid objects, but
// closed, so any later call that checks the open flag throws errObjectClosed.
void Workspace::Close()
{
    for (const auto &weak : m_databases) {
        if (auto db = weak.lock())
            db->Close();
    }
    m_databases.clear();
}

// Database

Database::Database(std::unique_ptr<Private> p)
    : d(std::move(p))
{}

Database::~Database()
{
    Close();
}

// The guard used by calls that need the handle; they throw errObjectClosed instead of using a
// cleared handle.
void Database::Private::ensureOpen() const
{
    if (!open)
        throw EngineError(errObjectClosed, QStringLiteral("Il database è chiuso."));
}

// Finds the table while ignoring letter case and returns the stored spelling: "tarvoni" gives
// "Tarvoni". Returns an empty string when there is no such table.
QString Database::Private::canonicalTable(const QString &table) const
{
    Statement q(handle, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?1 "
                                       "COLLATE NOCASE"));
    q.bind(1, table);
    if (!q.step())
        return {};
    const QString name = q.column(0).toString();
    while (q.step()) {
    }
    return name;
}

// Keyed by the lowercased name, so every spelling of a table shares one entry. Columns come in
// table order, with each declared type mapped through fieldTypeOf. The cache is cleared in Close.
const QList<ColumnInfo> &Database::Private::columnInfo(const QString &canonical)
{
    const QString key = canonical.toLower();
    auto it = columnCache.find(key);
    if (it == columnCache.end()) {
        QList<ColumnInfo> columns;
        Statement q(handle, QStringLiteral("SELECT name, type FROM pragma_table_info(?1)"));
        q.bind(1, canonical);
        while (q.step())
            columns.append(ColumnInfo{q.column(0).toString(), detail::fieldTypeOf(q.column(1).toString())});
        it = columnCache.insert(key, columns);
    }
    return it.value();
}

// Closing twice does nothing. The loop runs over a copy, so it stays valid even if a recordset's
// Close changes d->recordsets.
void Database::Close()
{
    if (!d->open)
        return;
    // Every recordset closes first: each one drops what it holds of the connection.
    const std::vector<Recordset *> recordsets = d->recordsets;
    for (Recordset *r : recordsets)
        r->Close();
    // The flag and the handle are cleared before the connection goes, so that later calls fail in
    // ensureOpen instead of reaching a freed handle.
    d->open = false;
    d->handle = nullptr;
    {
        // The inner block destroys this copy of the connection before removeDatabase runs.
        QSqlDatabase db = QSqlDatabase::database(d->connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(d->connectionName);
    d->columnCache.clear();
}

bool Database::isOpen() const
{
    return d->open;
}

QString Database::path() const
{
    return d->path;
}

// sqlite3_db_readonly gives 1 for read-only; 0 and -1 fall through to the check on the folder.
bool Database::isReadOnly() const
{
    d->ensureOpen();
    if (sqlite3_db_readonly(d->handle, "main") == 1)
        return true;
    // A rollback journal is made beside the file: a folder that cannot be written makes
    // every save fail just the same.
    return !QFileInfo(QFileInfo(d->path).absolutePath()).isWritable();
}

// A closed database gives an invalid connection. The false argument keeps Qt from reopening the
// connection.
QSqlDatabase Database::connection() const
{
    if (!d->open)
        return QSqlDatabase();
    return QSqlDatabase::database(d->connectionName, false);
}

// An unknown table gives an empty list rather than an error.
QStringList Database::columns(const QString &table) const
{
    d->ensureOpen();
    const QString canonical = d->canonicalTable(table);
    QStringList names;
    if (canonical.isEmpty())
        return names;
    for (const ColumnInfo &c : d->columnInfo(canonical))
        names.append(c.name);
    return names;
}

// Compaction

void CompactDatabase(const QString &source, const QString &destination)
{
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.isFile())
        throw EngineError(errCannotOpen, QStringLiteral("Impossibile trovare il file '%1'.").arg(source));
    const QString target = absolutePath(destination);
    // QFileInfo::exists follows links, so a broken symbolic link is caught separately: the copy
    // must never write through an existing path.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        throw EngineError(errDestinationExists, QStringLiteral("Il file '%1' esiste già.").arg(destination));

    sqlite3 *db = nullptr;
    // Read-write without create, so that a journal left by a crash is rolled back first.
    const QByteArray uri = fileUri(source, QStringLiteral("rw")).toUtf8();
    // The open fails instead of creating the file if source has vanished since the check above.
    int rc = sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr);
    // Closes the handle on every exit, including a failed open, after which db may still be a
    // handle or be null; sqlite3_close accepts both.
    struct Closer
    {
        sqlite3 *&db;
        ~Closer() { sqlite3_close(db); }
    } closer{db};
    if (rc != SQLITE_OK)
        detail::throwSqlite(db, rc, QStringLiteral("Impossibile aprire '%1'").arg(source));
    sqlite3_busy_timeout(db, 5000);
    bool created = false;
    try {
        {
            // Reading the schema makes a file that is not a database fail here, before anything is
            // written; created stays false, so no removal is attempted.
            Statement check(db, QStringLiteral("SELECT count(*) FROM sqlite_master"));
            while (check.step()) {
            }
        }
        // From here on, a failed VACUUM may leave a partial target file, which the catch removes.
        // The target was checked to be absent above.
        created = true;
        // The target path is bound as a parameter, not spliced into the SQL. VACUUM INTO writes a
        // compacted copy and leaves source unchanged.
        Statement vacuum(db, QStringLiteral("VACUUM INTO ?1"));
        vacuum.bind(1, target);
        while (vacuum.step()) {
        }
    } catch (const EngineError &) {
        if (created)
            QFile::remove(target);
        throw;
    }
}

}  // namespace store
