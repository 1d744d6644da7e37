/*
 * Implements a table cursor over SQLite. OpenRecordset accepts only "select * from <table>" with
 * an optional WHERE/ORDER tail, and fetches every matching rowid at once as the set. Navigation,
 * finds and bookmarks move an index over that key list; column values are read lazily by rowid
 * through one cached prepared statement and converted by the column's declared type. Edit or
 * AddNew followed by Collect fills a buffer that Update writes as one UPDATE or INSERT, and Delete
 * removes the row and marks it in every open recordset on the same table. Each recordset registers
 * in its Database's list at open and leaves it on destruction, and every write bumps the database
 * generation to invalidate row caches.
 */
#include "store/engine/enginepriv.h"
#include "store/engine/localeformat.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace store {

using detail::Statement;

namespace {

EngineError noCurrentRecord()
{
    return EngineError(errNoCurrentRecord, QStringLiteral("Nessun record corrente."));
}

// Shape first: ten characters, dashes at positions 4 and 7, ASCII digits elsewhere. Then it must
// be a real calendar date, so "2005-02-29" passes the shape test yet is refused.
bool isIsoDate(const QString &s)
{
    if (s.size() != 10 || s[4] != u'-' || s[7] != u'-')
        return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (s[i] < u'0' || s[i] > u'9')
            return false;
    }
    return QDate::fromString(s, Qt::ISODate).isValid();
}

// Bool is not in the list, so callers handle booleans on their own.
bool isNumeric(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// "select * from <table>" and what follows, which must begin with WHERE or ORDER.
const QRegularExpression &queryPattern()
{
    // Group 1 is the table name, written bare, in double quotes with "" escapes, or in brackets.
    // Group 2 is the tail, either empty or beginning with whitespace, WHERE or ORDER and
    // whitespace; it is later appended verbatim after the rowid query. DotMatchesEverything lets
    // the tail span lines.
    static const QRegularExpression re(
        QStringLiteral(
            R"(^\s*select\s+\*\s+from\s+([A-Za-z_][A-Za-z0-9_]*|"(?:[^"]|"")+"|\[[^\]]+\])((?:\s+(?:where|order)\s.*)?)\s*$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return re;
}

// Strips the delimiters the pattern allowed; inside double quotes a doubled quote becomes one, so
// "a""b" gives a"b.
QString unquoteTable(const QString &name)
{
    if (name.startsWith(u'"'))
        return name.mid(1, name.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    if (name.startsWith(u'['))
        return name.mid(1, name.size() - 2);
    return name;
}

}  // namespace

struct Recordset::Private
{
    // Shared ownership keeps the Database alive for the destructor, which unregisters this set
    // from it.
    std::shared_ptr<Database> db;
    QString sql;
    QString table;
    QList<ColumnInfo> columns;
    QHash<QString, int> columnByName;  // by case-folded name

    // The set: the keys in query order, with the rows deleted through it marked.
    std::vector<qint64> keys;
    // Parallel to keys: 1 where the row was deleted through this or another set on the same table.
    // Entries are never removed, so positions and bookmarks stay valid.
    std::vector<char> deleted;
    std::vector<int> deletedIndexes;  // sorted
    // Keys not marked deleted; this is what RecordCount reports.
    int live = 0;
    // key -> index, built when first needed: a plain table while the keys are dense,
    // as SQLite's row ids usually are, else a hash.
    std::vector<int> directPositions;
    QHash<qint64, int> hashedPositions;
    bool positionsBuilt = false;
    bool positionsHashed = false;

    bool open = true;
    // bof and eof both true means an empty set with no current row; bof alone has index -1, and
    // eof alone has index count().
    bool bof = true;
    bool eof = true;
    int index = -1;  // the current row when neither bof nor eof
    // Outcome of the last find; moves leave it as it is.
    bool noMatch = false;

    enum class Mode { None, Edit, Add } mode = Mode::None;
    // The rowid Edit captured; Update writes to it.
    qint64 editKey = 0;
    QHash<int, QVariant> buffer;  // column -> value as it will be stored

    // The last row read from the table, valid while nothing has been written since.
    mutable bool cacheValid = false;
    mutable qint64 cacheKey = 0;
    // The database generation and SQLite's total change count at the time of the read; if either
    // moves on, the cached row is stale.
    mutable quint64 cacheGeneration = 0;
    mutable sqlite3_int64 cacheChanges = 0;
    mutable QList<QVariant> cacheRow;
    // Mutable along with the cache because rowValues is const.
    mutable sqlite3_stmt *rowStatement = nullptr;

    sqlite3 *handle() const { return db->d->handle; }
    Database::Private &database() const { return *db->d; }

    // Both this set and its database must be open; nearly every public method checks this first.
    void ensureOpen() const
    {
        if (!open || !db->d->open)
            throw EngineError(errObjectClosed, QStringLiteral("Oggetto non valido o non più impostato."));
    }

    int count() const { return int(keys.size()); }
    // Also false when the current position holds a deleted row, so Edit, Delete and Bookmark
    // refuse it.
    bool onRow() const
    {
        return !bof && !eof && index >= 0 && index < count() && !deleted[std::size_t(index)];
    }

    int columnIndex(const QString &name) const
    {
        // Names are looked up case-folded; an unknown name throws errUnknownField.
        const int col = columnByName.value(foldCase(name), -1);
        if (col < 0)
            throw EngineError(errUnknownField,
                              QStringLiteral("Elemento non trovato in questo insieme: %1.").arg(name));
        return col;
    }

    // Drops pending changes without writing; every move and find calls it.
    void cancelEdit()
    {
        mode = Mode::None;
        buffer.clear();
    }

    void setEmpty()
    {
        bof = eof = true;
        index = -1;
    }

    // Skips deleted positions. A from of -1 starts at the first position, and -1 means none is
    // left.
    int nextLive(int from) const
    {
        for (int i = from + 1; i < count(); ++i) {
            if (!deleted[std::size_t(i)])
                return i;
        }
        return -1;
    }

    int previousLive(int from) const
    {
        // from is clamped to count(), so passing count() starts the search at the last position.
        for (int i = std::min(from, count()) - 1; i >= 0; --i) {
            if (!deleted[std::size_t(i)])
                return i;
        }
        return -1;
    }

    // Keys up to 4 slots per row plus 4096 use the direct table: with 1000 rows, keys 0..8096
    // qualify, and negative keys never do.
    static bool denseEnough(qint64 key, int count) { return key >= 0 && key <= 4 * qint64(count) + 4096; }

    void ensurePositions()
    {
        if (positionsBuilt)
            return;
        // Both extremes are needed: any negative key, or a maximum too large for the row count,
        // switches to a hash.
        const qint64 maxKey = keys.empty() ? 0 : *std::max_element(keys.begin(), keys.end());
        const qint64 minKey = keys.empty() ? 0 : *std::min_element(keys.begin(), keys.end());
        positionsHashed = minKey < 0 || !denseEnough(maxKey, count());
        if (positionsHashed) {
            hashedPositions.reserve(count());
            for (int i = 0; i < count(); ++i)
                hashedPositions.insert(keys[std::size_t(i)], i);  // a reused key: the later row wins
        } else {
            // One slot per key value up to the maximum, with -1 marking keys not in the set.
            directPositions.assign(std::size_t(maxKey) + 1, -1);
            for (int i = 0; i < count(); ++i)
                directPositions[std::size_t(keys[std::size_t(i)])] = i;
        }
        positionsBuilt = true;
    }

    int positionOf(qint64 key) const
    {
        if (positionsHashed)
            return hashedPositions.value(key, -1);
        // Keys outside the table give -1, as keys absent from the hash do.
        return key >= 0 && key < qint64(directPositions.size()) ? directPositions[std::size_t(key)] : -1;
    }

    // Adds a newly inserted row at the end of the set, keeping the position index current if it
    // was built.
    void append(qint64 key)
    {
        keys.push_back(key);
        deleted.push_back(0);
        ++live;
        if (!positionsBuilt)
            return;
        if (positionsHashed) {
            hashedPositions.insert(key, count() - 1);
        } else if (denseEnough(key, count())) {
            if (key >= qint64(directPositions.size()))
                directPositions.resize(std::size_t(key) + 1, -1);
            directPositions[std::size_t(key)] = count() - 1;
        } else {
            positionsBuilt = false;  // rebuilt as a hash when next needed
            directPositions.clear();
        }
    }

    void markDeleted(int i)
    {
        // Marking twice is harmless: live and deletedIndexes change only the first time.
        if (deleted[std::size_t(i)])
            return;
        deleted[std::size_t(i)] = 1;
        --live;
        // Inserting at lower_bound keeps deletedIndexes sorted for the binary searches in
        // rowOfIndex and indexOfRow.
        deletedIndexes.insert(std::lower_bound(deletedIndexes.begin(), deletedIndexes.end(), i), i);
        // A cached copy of this row must not be served again.
        if (cacheValid && cacheKey == keys[std::size_t(i)])
            cacheValid = false;
    }

    // Used for sibling sets: a key this set does not hold is ignored.
    void markKeyDeleted(qint64 key)
    {
        ensurePositions();
        const int i = positionOf(key);
        if (i >= 0)
            markDeleted(i);
    }

    // Row numbers of the grid: the live rows counted from 0.
    int rowOfIndex(int i) const
    {
        // Subtracts the deleted positions before i: with deletedIndexes {1, 3}, position 4 is row
        // 2.
        return i - int(std::lower_bound(deletedIndexes.begin(), deletedIndexes.end(), i) -
                       deletedIndexes.begin());
    }

    int indexOfRow(int row) const
    {
        // Fixed-point search for the position of the row-th live entry. With deletedIndexes {1, 3}
        // and row 2: i = 2 has one deletion at or before it, so i becomes 3; that has two, so i
        // becomes 4; 4 still has two, and it is returned. i only grows, so the loop ends; callers
        // keep row below live.
        int i = row;
        for (;;) {
            const int before = int(std::upper_bound(deletedIndexes.begin(), deletedIndexes.end(), i) -
                                   deletedIndexes.begin());
            if (row + before == i)
                return i;
            i = row + before;
        }
    }

    const QList<QVariant> &rowValues(qint64 key) const
    {
        // The cache answers only for the same key while neither the engine's generation nor
        // SQLite's total change count has moved; the latter catches any change made on the
        // connection. The returned reference is overwritten by the next read of another row.
        const sqlite3_int64 changes = sqlite3_total_changes64(handle());
        if (cacheValid && cacheKey == key && cacheGeneration == database().generation &&
            cacheChanges == changes)
            return cacheRow;
        cacheValid = false;
        // One prepared statement serves every read; it is reset after each, so it never
        // stays open, and finalized when the recordset closes.
        if (!rowStatement) {
            const QByteArray sql = QStringLiteral("SELECT * FROM %1 WHERE rowid = ?1")
                                       .arg(detail::quoteIdentifier(table))
                                       .toUtf8();
            const int rc =
                sqlite3_prepare_v2(handle(), sql.constData(), int(sql.size()), &rowStatement, nullptr);
            // On failure the pointer is cleared, so the next read retries the preparation.
            if (rc != SQLITE_OK) {
                sqlite3_finalize(rowStatement);
                rowStatement = nullptr;
                detail::throwSqlite(handle(), rc, {});
            }
        }
        // Resets the statement on every exit, a throw included, so it never stays mid-step.
        struct Reset
        {
            sqlite3_stmt *stmt;
            ~Reset() { sqlite3_reset(stmt); }
        } reset{rowStatement};
        sqlite3_bind_int64(rowStatement, 1, key);
        const int rc = sqlite3_step(rowStatement);
        // No row means the rowid left the table after the set was built.
        if (rc == SQLITE_DONE)
            throw EngineError(errNoCurrentRecord, QStringLiteral("Il record è stato eliminato."));
        if (rc != SQLITE_ROW)
            detail::throwSqlite(handle(), rc, {});
        cacheRow.clear();
        // The row is cut or padded with nulls to the column list, so indexing by column number is
        // always in range.
        const int n = std::min(sqlite3_column_count(rowStatement), int(columns.size()));
        for (int i = 0; i < n; ++i)
            cacheRow.append(detail::columnValue(rowStatement, i));
        while (cacheRow.size() < columns.size())
            cacheRow.append(QVariant());
        cacheKey = key;
        cacheGeneration = database().generation;
        cacheChanges = changes;
        cacheValid = true;
        return cacheRow;
    }

    // Called by Close and by the destructor; finalizing a null pointer does nothing in SQLite, so
    // repeated calls are harmless.
    void releaseStatements()
    {
        sqlite3_finalize(rowStatement);
        rowStatement = nullptr;
    }

    // The value the caller sees for a stored value.
    QVariant present(int col, const QVariant &stored) const
    {
        // Null stays null. A date column turns ISO text into QDate and leaves other text as typed;
        // a boolean column turns numbers into bool. Integer columns narrow 64-bit values that fit
        // to int, and a double column widens integer storage, so 3 comes back as 3.0.
        if (!stored.isValid())
            return QVariant();
        switch (columns[col].type) {
        case dbDate:
            if (stored.typeId() == QMetaType::QString && isIsoDate(stored.toString()))
                return QDate::fromString(stored.toString(), Qt::ISODate);
            return stored;
        case dbBoolean:
            if (isNumeric(stored))
                return stored.toDouble() != 0.0;
            return stored;
        case dbInteger:
        case dbLong:
            if (stored.typeId() == QMetaType::LongLong) {
                const qlonglong v = stored.toLongLong();
                if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
                    return int(v);
            }
            return stored;
        case dbDouble:
            if (stored.typeId() == QMetaType::LongLong)
                return stored.toDouble();
            return stored;
        default:
            return stored;
        }
    }

    // The value to store for a value given by the caller.
    QVariant storable(int col, const QVariant &value) const
    {
        const int t = value.typeId();
        // Invalid, nullptr and null non-string variants store NULL. A null QString goes on to the
        // column's own rule: it is NULL for dates and booleans (empty text), 0 for number columns
        // and "" otherwise.
        if (!value.isValid() || t == QMetaType::Nullptr || (value.isNull() && t != QMetaType::QString))
            return QVariant();
        const ColumnInfo &c = columns[col];
        auto bad = [&]() {
            return EngineError(
                errBadValue,
                QStringLiteral("Valore non valido per il campo %1: %2").arg(c.name, value.toString()));
        };
        switch (c.type) {
        // Dates are stored as ISO text. A date typed in the user's format under the default locale
        // is converted, and anything unparsable is kept as typed rather than refused.
        case dbDate: {
            if (t == QMetaType::QDate || t == QMetaType::QDateTime) {
                const QDate date = value.toDate();
                return date.isValid() ? QVariant(date.toString(Qt::ISODate)) : QVariant();
            }
            if (t != QMetaType::QString)
                throw bad();
            const QString text = value.toString();
            const QString trimmed = text.trimmed();
            if (trimmed.isEmpty())
                return QVariant();
            if (isIsoDate(trimmed))
                return trimmed;
            if (const auto date = parseUserDate(trimmed))
                return date->toString(Qt::ISODate);
            return text;  // kept as typed: no data is lost
        }
        case dbBoolean: {
            // Stored as 1 or 0; any non-zero number counts as yes.
            if (t == QMetaType::Bool)
                return value.toBool() ? 1 : 0;
            if (isNumeric(value))
                return value.toDouble() != 0.0 ? 1 : 0;
            if (t != QMetaType::QString)
                throw bad();
            const QString text = value.toString().trimmed().toLower();
            if (text.isEmpty())
                return QVariant();
            // Words are compared trimmed and lower-cased; text in neither list throws errBadValue.
            static const QStringList yes = {
                QStringLiteral("true"), QStringLiteral("vero"), QStringLiteral("sì"), QStringLiteral("si"),
                QStringLiteral("yes"),  QStringLiteral("-1"),   QStringLiteral("1")};
            static const QStringList no = {QStringLiteral("false"), QStringLiteral("falso"),
                                           QStringLiteral("no"), QStringLiteral("0")};
            if (yes.contains(text))
                return 1;
            if (no.contains(text))
                return 0;
            throw bad();
        }
        case dbInteger:
        case dbLong:
        case dbDouble:
            // Text is read by leadingNumber under the default locale. In integer columns, whole
            // values below 9e15, inside a double's exact integer range, are stored as integers:
            // "12abc" gives 12, while Italian "3,5" stays 3.5.
            if (t == QMetaType::QString) {
                const double number = leadingNumber(value.toString());
                if (c.type != dbDouble && number == std::trunc(number) && std::abs(number) < 9.0e15)
                    return qlonglong(number);
                return number;
            }
            if (t == QMetaType::Bool)
                return value.toBool() ? 1 : 0;
            // Other numeric variants are stored unchanged, whatever the column's type.
            if (isNumeric(value))
                return value;
            throw bad();
        default:
            // A null QString becomes the empty string rather than NULL.
            if (t == QMetaType::QString)
                return value.toString().isNull() ? QStringLiteral("") : value.toString();
            if (t == QMetaType::QDate)
                return value.toDate().toString(Qt::ISODate);
            if (value.canConvert<QString>())
                return value.toString();
            throw bad();
        }
    }

    QVariant currentValue(int col) const
    {
        // While editing, a collected value wins. In Add mode an uncollected column reads as null
        // without touching the table, while Edit falls back to the stored row.
        if (mode != Mode::None) {
            const auto it = buffer.constFind(col);
            if (it != buffer.constEnd())
                return present(col, it.value());
            if (mode == Mode::Add)
                return QVariant();
        }
        if (!onRow())
            throw noCurrentRecord();
        return present(col, rowValues(keys[std::size_t(index)])[col]);
    }

    Field field(int col) const
    {
        Field f;
        f.Value = currentValue(col);
        f.Name = columns[col].name;
        f.Type = columns[col].type;
        return f;
    }

    // Bumps the shared generation, so every recordset on this database misses its row cache next
    // time.
    void written() { ++database().generation; }

    enum class FindKind { First, Next, Previous, Last };
    void find(const QString &criterion, FindKind kind);
    // The positions that may answer a find, in set order, and which end it starts from.
    struct FindWindow
    {
        int low;
        int high;
        bool takeFirst;
    };
    FindWindow findWindow(FindKind kind) const;
    // The position of the row that answers, -1 when none does.
    int bestMatch(const QString &condition, const QVariantList &values, const FindWindow &w);
};

// Database::OpenRecordset lives here, beside the recordset it builds.
std::shared_ptr<Recordset> Database::OpenRecordset(const QString &sql, int type)
{
    d->ensureOpen();
    // Only type 2 is accepted; any other throws errInvalidArgument.
    if (type != 2)
        throw EngineError(errInvalidArgument,
                          QStringLiteral("Tipo di recordset non disponibile: %1.").arg(type));
    const QRegularExpressionMatch m = queryPattern().match(sql);
    if (!m.hasMatch())
        throw EngineError(errBadQuery, QStringLiteral("Istruzione SQL non valida: %1").arg(sql));
    // An empty canonical name means the table is unknown.
    const QString canonical = d->canonicalTable(unquoteTable(m.captured(1)));
    if (canonical.isEmpty())
        throw EngineError(errBadQuery, QStringLiteral("Tabella sconosciuta: %1").arg(m.captured(1)));

    auto p = std::make_unique<Recordset::Private>();
    p->db = shared_from_this();
    p->sql = sql;
    p->table = canonical;
    p->columns = d->columnInfo(canonical);
    // Two columns whose names fold the same share one entry, and the later column wins.
    for (int k = 0; k < p->columns.size(); ++k)
        p->columnByName.insert(foldCase(p->columns[k].name), k);

    // The keys of the rows in query order, all fetched now; the statement is finished
    // before this returns.
    {
        // The query's own WHERE/ORDER tail selects and orders the keys, run by SQLite against
        // rowid.
        const QString keySql =
            QStringLiteral("SELECT rowid FROM ") + detail::quoteIdentifier(canonical) + m.captured(2);
        std::unique_ptr<Statement> q;
        try {
            q = std::make_unique<Statement>(d->handle, keySql);
        } catch (const EngineError &e) {
            throw EngineError(errBadQuery,
                              QStringLiteral("Istruzione SQL non valida: %1 (%2)").arg(sql, e.message()));
        }
        // Trailing text after the statement, or a statement that writes, causes the query to be
        // refused.
        if (q->hasTail() || !q->readOnly())
            throw EngineError(errBadQuery, QStringLiteral("Istruzione SQL non valida: %1").arg(sql));
        while (q->step())
            p->keys.push_back(q->int64(0));
    }
    p->deleted.assign(p->keys.size(), 0);
    p->live = int(p->keys.size());
    // A non-empty set opens on its first row; an empty one has bof and eof both true.
    if (p->live > 0) {
        p->bof = p->eof = false;
        p->index = 0;
    }
    std::shared_ptr<Recordset> recordset(new Recordset(std::move(p)));
    // Registered as a raw pointer; the destructor removes it, and Delete walks this list to reach
    // sibling sets.
    d->recordsets.push_back(recordset.get());
    return recordset;
}

Recordset::Recordset(std::unique_ptr<Private> p)
    : d(std::move(p))
{}

Recordset::~Recordset()
{
    // Finalizes the read statement and leaves the database's list; the shared pointer keeps the
    // database alive until here.
    d->releaseStatements();
    auto &list = d->db->d->recordsets;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

int Recordset::RecordCount() const
{
    d->ensureOpen();
    // Counts the rows of the set not deleted, including rows added through this set.
    return d->live;
}

void Recordset::MoveFirst()
{
    d->ensureOpen();
    // Any pending AddNew or Edit is dropped, not written.
    d->cancelEdit();
    if (d->live == 0)
        return d->setEmpty();
    d->index = d->nextLive(-1);
    d->bof = d->eof = false;
}

void Recordset::MoveLast()
{
    d->ensureOpen();
    d->cancelEdit();
    if (d->live == 0)
        return d->setEmpty();
    d->index = d->previousLive(d->count());
    d->bof = d->eof = false;
}

void Recordset::MoveNext()
{
    d->ensureOpen();
    if (d->live == 0) {
        d->cancelEdit();
        return d->setEmpty();
    }
    // Both ends at once: the set was empty when opened and rows have joined it since.
    if (d->eof && !d->bof)
        throw noCurrentRecord();
    d->cancelEdit();
    // From bof the search starts at the first position; otherwise it starts after the current one,
    // even if that row was deleted meanwhile.
    const int next = d->nextLive(d->bof ? -1 : d->index);
    // Running off the end leaves eof with index count(), from where MovePrevious returns to the
    // last live row.
    if (next < 0) {
        d->eof = true;
        d->bof = false;
        d->index = d->count();
    } else {
        d->index = next;
        d->bof = d->eof = false;
    }
}

void Recordset::MovePrevious()
{
    d->ensureOpen();
    if (d->live == 0) {
        d->cancelEdit();
        return d->setEmpty();
    }
    // Already before the first row: a further step back throws.
    if (d->bof && !d->eof)
        throw noCurrentRecord();
    d->cancelEdit();
    // From eof the search starts at the last position.
    const int previous = d->previousLive(d->eof ? d->count() : d->index);
    if (previous < 0) {
        d->bof = true;
        d->eof = false;
        d->index = -1;
    } else {
        d->index = previous;
        d->bof = d->eof = false;
    }
}

bool Recordset::eof() const
{
    d->ensureOpen();
    return d->eof;
}

bool Recordset::bof() const
{
    d->ensureOpen();
    return d->bof;
}

int Recordset::fieldCount() const
{
    d->ensureOpen();
    return int(d->columns.size());
}

int Recordset::fieldType(const QString &name) const
{
    d->ensureOpen();
    return d->columns[d->columnIndex(name)].type;
}

Field Recordset::Fields(int index) const
{
    d->ensureOpen();
    if (index < 0 || index >= d->columns.size())
        throw EngineError(errUnknownField,
                          QStringLiteral("Elemento non trovato in questo insieme: %1.").arg(index));
    return d->field(index);
}

Field Recordset::Fields(const QString &name) const
{
    d->ensureOpen();
    return d->field(d->columnIndex(name));
}

void Recordset::Edit()
{
    d->ensureOpen();
    // Needs a live current row; its key is captured so Update writes to that row.
    if (!d->onRow())
        throw noCurrentRecord();
    d->cancelEdit();
    d->mode = Private::Mode::Edit;
    d->editKey = d->keys[std::size_t(d->index)];
}

void Recordset::AddNew()
{
    d->ensureOpen();
    // Needs no current row; the new row is created only by Update.
    d->cancelEdit();
    d->mode = Private::Mode::Add;
}

void Recordset::Collect(const QString &name, const QVariant &value)
{
    d->ensureOpen();
    if (d->mode == Private::Mode::None)
        throw EngineError(errNotEditing, QStringLiteral("Operazione non valida senza AddNew o Edit."));
    const int col = d->columnIndex(name);
    // The value is converted now, so a bad value throws here; collecting a column twice keeps the
    // last value.
    d->buffer.insert(col, d->storable(col, value));
}

void Recordset::Update()
{
    d->ensureOpen();
    if (d->mode == Private::Mode::None)
        throw EngineError(errNotEditing, QStringLiteral("Update senza AddNew o Edit."));
    QList<int> cols = d->buffer.keys();
    // Sorted so parameters ?1..?n follow column order, with ?n+1 as the rowid.
    std::sort(cols.begin(), cols.end());
    const QString table = detail::quoteIdentifier(d->table);
    if (d->mode == Private::Mode::Edit) {
        // An Edit with nothing collected writes nothing and just ends the edit.
        if (!cols.isEmpty()) {
            QStringList sets;
            for (int i = 0; i < cols.size(); ++i)
                sets.append(QStringLiteral("%1 = ?%2")
                                .arg(detail::quoteIdentifier(d->columns[cols[i]].name))
                                .arg(i + 1));
            Statement q(d->handle(), QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3")
                                         .arg(table, sets.join(QStringLiteral(", ")))
                                         .arg(cols.size() + 1));
            for (int i = 0; i < cols.size(); ++i)
                q.bind(i + 1, d->buffer.value(cols[i]));
            q.bind(int(cols.size()) + 1, d->editKey);
            q.step();
            d->written();
            // No changed row means the rowid is gone. The edit is dropped before the throw, while
            // the generation has already moved.
            if (sqlite3_changes(d->handle()) == 0) {
                d->cancelEdit();
                throw EngineError(errNoCurrentRecord, QStringLiteral("Il record è stato eliminato."));
            }
        }
    } else {
        QString sql;
        // AddNew with nothing collected inserts a row of column defaults.
        if (cols.isEmpty()) {
            sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table);
        } else {
            QStringList names, params;
            for (int i = 0; i < cols.size(); ++i) {
                names.append(detail::quoteIdentifier(d->columns[cols[i]].name));
                params.append(QStringLiteral("?%1").arg(i + 1));
            }
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(table, names.join(QStringLiteral(", ")), params.join(QStringLiteral(", ")));
        }
        Statement q(d->handle(), sql);
        for (int i = 0; i < cols.size(); ++i)
            q.bind(i + 1, d->buffer.value(cols[i]));
        q.step();
        d->written();
        // The new rowid joins the end of this set only; the cursor does not move, and other sets
        // on the table do not see it.
        d->append(sqlite3_last_insert_rowid(d->handle()));
    }
    d->cancelEdit();
}

void Recordset::CancelUpdate()
{
    d->ensureOpen();
    if (d->mode == Private::Mode::None)
        throw EngineError(errNotEditing, QStringLiteral("CancelUpdate senza AddNew o Edit."));
    d->cancelEdit();
}

bool Recordset::editing() const
{
    d->ensureOpen();
    return d->mode != Private::Mode::None;
}

void Recordset::Delete()
{
    d->ensureOpen();
    if (!d->onRow())
        throw noCurrentRecord();
    // A pending edit is dropped before the row goes.
    d->cancelEdit();
    const qint64 key = d->keys[std::size_t(d->index)];
    {
        Statement q(d->handle(),
                    QStringLiteral("DELETE FROM %1 WHERE rowid = ?1").arg(detail::quoteIdentifier(d->table)));
        q.bind(1, key);
        q.step();
    }
    // The cursor keeps its position on the deleted row: onRow is false until a move, and MoveNext
    // and MovePrevious carry on from there.
    d->written();
    // The row leaves this set where it stands, and every other set of the database
    // that holds it.
    d->markDeleted(d->index);
    // Closed sets are skipped; an open set on the table that never held the key ignores it.
    for (Recordset *other : d->database().recordsets) {
        if (other != this && other->d->open && other->d->table == d->table)
            other->d->markKeyDeleted(key);
    }
}

namespace {

QString sqlOperator(CriterionOp op)
{
    switch (op) {
    case CriterionOp::Equal:
        return QStringLiteral("=");
    case CriterionOp::Greater:
        return QStringLiteral(">");
    case CriterionOp::Less:
        return QStringLiteral("<");
    case CriterionOp::GreaterEqual:
        return QStringLiteral(">=");
    case CriterionOp::LessEqual:
        return QStringLiteral("<=");
    case CriterionOp::NotEqual:
        return QStringLiteral("<>");
    // Like gives an empty operator; textCondition builds its own SQL for it.
    case CriterionOp::Like:  // a function of ours, tarvoni_like()
        break;
    }
    return {};
}

bool isAscii(const QString &s)
{
    return std::all_of(s.begin(), s.end(), [](QChar ch) { return ch.unicode() < 0x80; });
}

// The condition of a find and the values bound to it: ?1 the criterion's value; ?2, ?3
// bounds that let an index on the column serve.
struct FindCondition
{
    QString sql;
    QVariantList values;
};

// Folded ASCII text compares as NOCASE does (foldChar), so a NOCASE range or equality
// picks out a superset of the matches, found through the index.
FindCondition textCondition(const Criterion &c, const QString &col, const QString &op)
{
    FindCondition f;
    if (c.op == CriterionOp::Like) {
        f.sql = QStringLiteral("tarvoni_like(%1, ?1)").arg(col);
        f.values = {c.text};
        // When the compiled pattern reports a non-empty ASCII literal prefix, the upper bound is
        // that prefix with its last character raised by one. "abc" thus bounds the search to [abc,
        // abd) under NOCASE, and tarvoni_like still decides each candidate.
        const QString prefix = LikePattern::compile(c.text)->literalPrefix();
        if (!prefix.isEmpty() && isAscii(prefix)) {
            QString upper = prefix;
            upper.back() = QChar(upper.back().unicode() + 1);
            f.sql =
                QStringLiteral("%1 >= ?2 COLLATE NOCASE AND %1 < ?3 COLLATE NOCASE AND ").arg(col) + f.sql;
            f.values << prefix << upper;
        }
    } else {
        // Other operators compare the folded column with the folded criterion. Only Equal on ASCII
        // text also gets a NOCASE equality that an index can serve.
        f.sql = QStringLiteral("tarvoni_fold(%1) %2 ?1").arg(col, op);
        const QString folded = foldCase(c.text);
        f.values = {folded};
        if (c.op == CriterionOp::Equal && isAscii(folded)) {
            f.sql = QStringLiteral("%1 = ?2 COLLATE NOCASE AND ").arg(col) + f.sql;
            f.values << folded;
        }
    }
    return f;
}

FindCondition numberCondition(const Criterion &c, const QString &col, const QString &op)
{
    FindCondition f;
    // For a boolean column, values stored as text or null give a null CASE and never match; others
    // compare as -1 or 0.
    if (c.fieldType == dbBoolean) {
        // yes/no as -1/0, whatever non-zero number stands for yes
        f.sql = QStringLiteral("(CASE WHEN typeof(%1) IN ('integer', 'real') THEN (CASE WHEN %1 <> 0 THEN -1 "
                               "ELSE 0 END) END) %2 ?1")
                    .arg(col, op);
    } else {
        // Only values stored as integer or real can match: text "12" is not 12 here.
        f.sql = QStringLiteral("typeof(%1) IN ('integer', 'real') AND %1 %2 ?1").arg(col, op);
    }
    f.values = {c.number};
    return f;
}

FindCondition dateCondition(const Criterion &c, const QString &col, const QString &op)
{
    FindCondition f;
    // Only text shaped like an ISO date takes part; its string order is date order, so comparing
    // with the ISO criterion compares dates. Date text kept as typed never matches.
    f.sql = QStringLiteral("typeof(%1) = 'text' AND %1 GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' "
                           "AND %1 %2 ?1")
                .arg(col, op);
    f.values = {c.date.toString(Qt::ISODate)};
    return f;
}

// Only the verified column name reaches the SQL text; the value is bound.
FindCondition findCondition(const Criterion &c)
{
    const QString col = detail::quoteIdentifier(c.field);
    const QString op = sqlOperator(c.op);
    switch (c.kind) {
    case Criterion::Kind::Text:
        return textCondition(c, col, op);
    case Criterion::Kind::Number:
        return numberCondition(c, col, op);
    case Criterion::Kind::Date:
        return dateCondition(c, col, op);
    }
    return {};
}

}  // namespace

Recordset::Private::FindWindow Recordset::Private::findWindow(FindKind kind) const
{
    // By default the whole set, taking the earliest match. Next searches after the current
    // position: the whole set from bof, nothing from eof. Previous mirrors it and takes the latest
    // match. With 10 positions and index 4, Next searches 5..9 and Previous 0..3.
    FindWindow w{0, count() - 1, true};
    switch (kind) {
    case FindKind::First:
        break;
    case FindKind::Last:
        w.takeFirst = false;
        break;
    case FindKind::Next:
        if (eof)
            w.high = -1;
        else if (!bof)
            w.low = index + 1;
        break;
    case FindKind::Previous:
        w.takeFirst = false;
        if (bof)
            w.high = -1;
        else if (!eof)
            w.high = index - 1;
        break;
    }
    return w;
}

int Recordset::Private::bestMatch(const QString &condition, const QVariantList &values, const FindWindow &w)
{
    // An empty window answers none without querying.
    if (w.low > w.high)
        return -1;
    ensurePositions();
    // The condition runs over the whole table. Each rowid is mapped to its position in the set,
    // and rows outside the set, outside the window or deleted are skipped.
    Statement q(
        handle(),
        QStringLiteral("SELECT rowid FROM %1 WHERE %2").arg(detail::quoteIdentifier(table), condition));
    for (int i = 0; i < values.size(); ++i)
        q.bind(i + 1, values[i]);
    int best = -1;
    while (q.step()) {
        const int pos = positionOf(q.int64(0));
        if (pos < 0 || pos < w.low || pos > w.high || deleted[std::size_t(pos)])
            continue;
        // takeFirst keeps the lowest position; otherwise the highest is kept.
        if (best < 0 || (w.takeFirst ? pos < best : pos > best))
            best = pos;
    }
    return best;
}

void Recordset::Private::find(const QString &criterion, FindKind kind)
{
    ensureOpen();
    QString why;
    // A bad criterion throws before cancelEdit, so a pending edit survives it.
    const auto c = parseCriterion(criterion, columns, &why);
    if (!c)
        throw EngineError(errBadCriterion,
                          QStringLiteral("Criterio di ricerca non valido (%1): %2").arg(why, criterion));
    cancelEdit();
    const FindCondition condition = findCondition(*c);
    const int best = bestMatch(condition.sql, condition.values, findWindow(kind));
    if (best < 0) {
        noMatch = true;  // the current row stays where it was
        return;
    }
    noMatch = false;
    // A match moves the cursor there and clears bof and eof.
    index = best;
    bof = eof = false;
}

void Recordset::FindFirst(const QString &criterion)
{
    d->find(criterion, Private::FindKind::First);
}
void Recordset::FindNext(const QString &criterion)
{
    d->find(criterion, Private::FindKind::Next);
}
void Recordset::FindPrevious(const QString &criterion)
{
    d->find(criterion, Private::FindKind::Previous);
}
void Recordset::FindLast(const QString &criterion)
{
    d->find(criterion, Private::FindKind::Last);
}

bool Recordset::NoMatch() const
{
    d->ensureOpen();
    return d->noMatch;
}

QByteArray Recordset::Bookmark() const
{
    d->ensureOpen();
    if (!d->onRow())
        throw noCurrentRecord();
    // The text "index:key", e.g. "4:17" for position 4 holding rowid 17.
    return QByteArray::number(d->index) + ':' + QByteArray::number(d->keys[std::size_t(d->index)]);
}

void Recordset::setBookmark(const QByteArray &bookmark)
{
    d->ensureOpen();
    const QList<QByteArray> parts = bookmark.split(':');
    bool okIndex = false, okKey = false;
    const int i = parts.size() == 2 ? parts[0].toInt(&okIndex) : -1;
    const qint64 key = parts.size() == 2 ? parts[1].toLongLong(&okKey) : 0;
    // Both numbers must parse, and the key must still sit at that position, so a bookmark from a
    // set with other keys is refused.
    if (!okIndex || !okKey || i < 0 || i >= d->count() || d->keys[std::size_t(i)] != key)
        throw EngineError(errBadBookmark, QStringLiteral("Segnalibro non valido."));
    // A bookmark to a row deleted since gives errNoCurrentRecord, not errBadBookmark.
    if (d->deleted[std::size_t(i)])
        throw EngineError(errNoCurrentRecord, QStringLiteral("Il record è stato eliminato."));
    d->cancelEdit();
    d->index = i;
    d->bof = d->eof = false;
}

void Recordset::Close()
{
    // Closing twice does nothing. Afterwards ensureOpen makes most calls throw, while the set
    // stays in the database's list until destroyed, where Delete skips it.
    if (!d->open)
        return;
    d->open = false;
    d->releaseStatements();
    d->cancelEdit();
    d->keys.clear();
    d->deleted.clear();
    d->deletedIndexes.clear();
    d->directPositions = {};
    d->hashedPositions.clear();
    d->positionsBuilt = false;
    d->live = 0;
    d->cacheValid = false;
    d->cacheRow.clear();
    d->setEmpty();
}

bool Recordset::isOpen() const
{
    // Unlike most methods, this reports rather than throws.
    return d->open && d->db->d->open;
}

QString Recordset::sql() const
{
    // sql and table still answer after Close.
    return d->sql;
}

QString Recordset::table() const
{
    return d->table;
}

int Recordset::rowCount() const
{
    d->ensureOpen();
    return d->live;
}

int Recordset::AbsolutePosition() const
{
    d->ensureOpen();
    // Off any live row the position is -1; otherwise it is the live-row number.
    if (!d->onRow())
        return -1;
    return d->rowOfIndex(d->index);
}

void Recordset::setAbsolutePosition(int row)
{
    d->ensureOpen();
    if (row < 0 || row >= d->live)
        throw EngineError(errInvalidArgument, QStringLiteral("Posizione non valida: %1.").arg(row));
    d->cancelEdit();
    // row counts live rows only and is mapped to its position in the set.
    d->index = d->indexOfRow(row);
    d->bof = d->eof = false;
}

QVariant Recordset::valueAt(int row, const QString &name) const
{
    d->ensureOpen();
    const int col = d->columnIndex(name);
    if (row < 0 || row >= d->live)
        throw EngineError(errInvalidArgument, QStringLiteral("Posizione non valida: %1.").arg(row));
    // Reads by live-row number without moving the cursor or seeing an edit buffer.
    return d->present(col, d->rowValues(d->keys[std::size_t(d->indexOfRow(row))])[col]);
}

void Recordset::setValueAt(int row, const QString &name, const QVariant &value)
{
    d->ensureOpen();
    const int col = d->columnIndex(name);
    if (row < 0 || row >= d->live)
        throw EngineError(errInvalidArgument, QStringLiteral("Posizione non valida: %1.").arg(row));
    // Writes one column straight to the table, bypassing Edit and Update, after the same
    // conversion Collect uses.
    const QVariant stored = d->storable(col, value);
    const qint64 key = d->keys[std::size_t(d->indexOfRow(row))];
    Statement q(d->handle(),
                QStringLiteral("UPDATE %1 SET %2 = ?1 WHERE rowid = ?2")
                    .arg(detail::quoteIdentifier(d->table), detail::quoteIdentifier(d->columns[col].name)));
    q.bind(1, stored);
    q.bind(2, key);
    q.step();
    d->written();
    // No changed row means the row is gone; the generation has moved anyway.
    if (sqlite3_changes(d->handle()) == 0)
        throw EngineError(errNoCurrentRecord, QStringLiteral("Il record è stato eliminato."));
}

}  // namespace store
