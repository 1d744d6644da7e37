#pragma once
// Internals shared by the engine's source files: prepared statements over the raw
// SQLite handle of a connection, and the private state of a database.

#include "store/engine/criterion.h"
#include "store/engine/engine.h"

#include <QHash>

#include <sqlite3.h>

namespace store {

namespace detail {

// SQLite's failures carry 1000 + the primary result code.
[[noreturn]] void throwSqlite(sqlite3 *db, int rc, const QString &context);

QString quoteIdentifier(const QString &name);
// A column of the current row of a statement, by its storage class; null for Null.
QVariant columnValue(sqlite3_stmt *stmt, int index);
int fieldTypeOf(const QString &declaredType);
// Empty when the Qt SQLite driver runs on the same SQLite library as this program's own
// sqlite3_* calls (same version, same code); else why not, in Italian.
QString libreriaDiversa();
// The case-insensitive comparison and the LIKE of criteria, as SQL functions
// tarvoni_fold(x) and tarvoni_like(x, pattern).
void registerFunctions(sqlite3 *db);

// One prepared statement, finalized when it goes out of scope, so that no statement
// stays open between calls (VACUUM and closing both need that).
class Statement
{
public:
    Statement(sqlite3 *db, const QString &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    void bind(int index, const QVariant &value);  // index from 1
    static void bind(sqlite3 *db, sqlite3_stmt *stmt, int index, const QVariant &value);
    bool step();  // true while there is a row
    QVariant column(int index) const { return columnValue(m_stmt, index); }
    qint64 int64(int index) const { return sqlite3_column_int64(m_stmt, index); }
    int columnCount() const { return sqlite3_column_count(m_stmt); }
    bool readOnly() const { return sqlite3_stmt_readonly(m_stmt) != 0; }
    bool hasTail() const { return m_hasTail; }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    bool m_hasTail = false;
};

// What the other readers and writers of this folder may reach of an open database.
struct Interno
{
    static QSqlDatabase connessione(const Database &db) { return db.connection(); }
};

// The open connection of db; an invalid one, with ARCHIVIO_NON_APERTO in *errore, when
// the archive is not open.
QSqlDatabase connessioneAperta(Database &db, QString *errore);
// True when the database has a table of that name (the tables beside Tarvoni exist only
// after their first write); false with the reason in *errore when it cannot be asked.
bool esisteTabella(QSqlDatabase &db, const QString &nome, QString *errore);
// A field as text, a null one as the empty text; and back: the empty text stored as null.
QString testoONullo(const QVariant &v);
QVariant nulloSeVuoto(const QString &s);

}  // namespace detail

struct Database::Private
{
    QString connectionName;
    QString path;
    bool open = false;
    sqlite3 *handle = nullptr;
    quint64 generation = 0;  // bumped by every write through a recordset
    std::vector<Recordset *> recordsets;
    QHash<QString, QList<ColumnInfo>> columnCache;  // by lower-case table name

    void ensureOpen() const;
    // The table's name as the database spells it; empty when there is no such table.
    QString canonicalTable(const QString &table) const;
    const QList<ColumnInfo> &columnInfo(const QString &canonical);
};

}  // namespace store
