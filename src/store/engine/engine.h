#pragma once
// The database engine layer: a workspace, a database and dynaset recordsets over
// SQLite, offering the operations the windows rely on. Every failure is thrown as an
// EngineError carrying a number and a message; nothing here shows a window.

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <stdexcept>
#include <vector>

namespace store {

// Field type codes, as the callers test them (10 text and 12 memo are the ones they rely on).
enum FieldType : int {
    dbBoolean = 1,
    dbInteger = 3,
    dbLong = 4,
    dbDouble = 7,
    dbDate = 8,
    dbText = 10,
    dbMemo = 12,
};

// Numbers of the errors this layer raises itself; SQLite's own failures carry
// 1000 + the SQLite result code, and their message the Italian sentence of store/errori.h.
enum ErrorNumber : int {
    errObjectClosed = 3420,       // the object was closed (workspace closed, compaction)
    errNoCurrentRecord = 3021,    // no current record (EOF/BOF, empty set, deleted row)
    errNotEditing = 3020,         // Update or CancelUpdate without Edit or AddNew
    errBadCriterion = 3077,       // a find criterion the parser does not accept
    errUnknownField = 3265,       // a field name or index that the recordset does not have
    errCannotOpen = 3044,         // the database file cannot be opened or is not our database
    errDestinationExists = 3204,  // compaction into a file that already exists
    errBadQuery = 3131,           // a query text that is not "select <cols> from <table> ..."
    errBadValue = 3421,           // a value that the field cannot hold
    errInvalidArgument = 3001,    // an argument out of range (recordset type, row number)
    errBadBookmark = 3159,        // a bookmark that this recordset did not give
};

class EngineError : public std::runtime_error
{
public:
    EngineError(int number, const QString &message);
    int number() const { return m_number; }
    QString message() const { return m_message; }

private:
    int m_number;
    QString m_message;
};

class Database;
class Recordset;
namespace detail {
struct Interno;
}

// One field of the current record: value (a null QVariant for Null), name and type.
struct Field
{
    QVariant Value;
    QString Name;
    int Type = dbText;
};

// The default workspace. Closing it closes every database opened through it (and
// their recordsets), which releases the files.
class Workspace
{
public:
    Workspace();
    ~Workspace();
    Workspace(const Workspace &) = delete;
    Workspace &operator=(const Workspace &) = delete;

    // Opens an existing database file shared read-write; never creates one. The file
    // must be an SQLite database holding the table Tarvoni, else errCannotOpen (or the
    // SQLite error) is thrown.
    std::shared_ptr<Database> OpenDatabase(const QString &path);
    void Close();

private:
    std::vector<std::weak_ptr<Database>> m_databases;
};

class Database : public std::enable_shared_from_this<Database>
{
public:
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens a dynaset (type 2) over a query text "select * from <table> [WHERE ...]
    // [ORDER BY ...]", run as written. The recordset stands on its first row, if any.
    std::shared_ptr<Recordset> OpenRecordset(const QString &sql, int type = 2);
    void Close();
    bool isOpen() const;
    QString path() const;
    // True when saves cannot succeed: the file or its folder may not be written. Start-up
    // tells the user once (store::MESSAGGIO_SOLA_LETTURA) and goes on.
    bool isReadOnly() const;
    // Column names of a table, in table order.
    QStringList columns(const QString &table) const;

private:
    friend class Workspace;
    friend class Recordset;
    friend struct detail::Interno;
    struct Private;
    explicit Database(std::unique_ptr<Private> d);
    // The connection, for the readers and writers of this folder; invalid once closed.
    QSqlDatabase connection() const;
    std::unique_ptr<Private> d;
};

// A dynaset: the keys of its rows are taken at open in query order; values are read
// live from the table. After AddNew + Update the row that was current stays current and
// the new row joins the set at its end; rows deleted through the set are skipped.
class Recordset
{
public:
    ~Recordset();
    Recordset(const Recordset &) = delete;
    Recordset &operator=(const Recordset &) = delete;

    int RecordCount() const;  // 0 for no rows, positive otherwise
    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrevious();
    bool eof() const;  // past the last row
    bool bof() const;  // before the first row

    int fieldCount() const;
    // The type of a field, with or without a current row.
    int fieldType(const QString &name) const;
    Field Fields(int index) const;
    Field Fields(const QString &name) const;
    QVariant value(const QString &name) const { return Fields(name).Value; }

    void Edit();
    void AddNew();
    void Collect(const QString &name, const QVariant &value);
    void Update();
    void CancelUpdate();
    bool editing() const;  // between Edit/AddNew and Update/CancelUpdate
    void Delete();

    // Criterion: field (in square brackets when it holds a blank), operator (= > < >=
    // <= <> LIKE) and one value: 'text' with doubled quotes, a number, or for a date
    // field a date in the user's short format. A criterion the parser refuses throws
    // errBadCriterion and leaves the position as it was.
    void FindFirst(const QString &criterion);
    void FindNext(const QString &criterion);
    void FindPrevious(const QString &criterion);
    void FindLast(const QString &criterion);
    bool NoMatch() const;

    QByteArray Bookmark() const;
    void setBookmark(const QByteArray &bookmark);

    void Close();
    bool isOpen() const;
    QString sql() const;
    QString table() const;

    // Position helpers for the data-bound grids: the rows of the set that are not
    // deleted, numbered from 0 in set order.
    int rowCount() const;
    int AbsolutePosition() const;  // -1 at EOF/BOF or with no rows
    void setAbsolutePosition(int row);
    QVariant valueAt(int row, const QString &name) const;
    // Writes one field of one row straight into the table (a grid cell edit).
    void setValueAt(int row, const QString &name, const QVariant &value);

private:
    friend class Database;
    struct Private;
    explicit Recordset(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};

// Writes a compacted copy of the database file source under destination, which must
// not exist. Neither file may be open in this process.
void CompactDatabase(const QString &source, const QString &destination);

}  // namespace store
