/*
 * Tests the store engine's Workspace, Database and Recordset layer against a small SQLite table
 * that is rebuilt in a temporary directory before every test. init creates the table from the
 * Section rows and opens it through m_ws and m_db, and cleanup tears all of it down again. The
 * helpers work out expected orders from those same rows, walk a recordset to EOF, name the cursor
 * position, and turn a thrown EngineError into its number. The tests cover status views, cursor
 * moves, finds, bookmarks, edits, deletes, grid access, value conversion, opening and closing,
 * compaction and crash durability. crashChild writes the stream of "code counter" lines that
 * killedWriterLeavesSoundFile reads from the child process it starts with --crash-child.
 */
#include "storetests.h"

#include "fixture.h"

#include "store/engine/engine.h"
#include "store/engine/enginepriv.h"
#include "store/tabelle/tarvoni.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace store;

namespace {

// One fixture row. A QVariant left invalid means no value, and sectionRows then leaves that column
// out of the insert, except for status, which is written as Null.
struct Section
{
    QString code, name;
    QVariant call, status, date, frequency, hf;
};

// Inserted in this order, so that the order of the keys is neither code nor call order.
const QList<Section> &sections()
{
    // Built once on first use. The calls include a lower-case one (iq1dd), one holding an
    // underscore and one holding a percent sign, one with a quote, and none at all for A08; the
    // statuses include a Null for A08. The finds cases are built around these.
    static const QList<Section> list = {
        {"A05", "Echo", "IZ_5E", "C", {}, 3.5, {}},
        {"A02", "Bravo", "IK2BB", "L", QDate(2005, 2, 1), 14.0, 1},
        {"A08", "Èlite", {}, {}, {}, {}, {}},
        {"A01", "Alfa", "IQ3AA", "N", {}, {}, {}},
        {"A07", "Golf", "IW%7G", "A", {}, {}, {}},
        {"A03", "Charlie", "IQ3CC", "C", QDate(2004, 12, 31), 7.0, 0},
        {"A06", "Fox", "O'HARA", "L", {}, {}, {}},
        {"A04", "Delta", "iq1dd", "A", QDate(2006, 1, 15), 144.0, 1},
    };
    // Returns a reference to the function-local static, which lives until the program ends.
    return list;
}

// Turns the Section list into column-keyed maps for fixture::createDatabase, in the same insertion
// order, so every row key follows sections().
QList<QVariantMap> sectionRows()
{
    QList<QVariantMap> rows;
    for (const Section &s : sections()) {
        // Code and name are always inserted, because every Section has both.
        QVariantMap row{{"secodice", s.code}, {"senome", s.name}};
        if (s.call.isValid())
            row.insert("secall", s.call);
        // A08 gets an explicit Null status, so it drops out of every filtered status view and
        // shows up only in the T views.
        if (s.status.isValid())
            row.insert("sestatus", s.status);
        else
            row.insert("sestatus", QVariant());  // not the table's default
        // The remaining columns are inserted only when a value is given; otherwise the table's own
        // default applies.
        if (s.date.isValid())
            row.insert("sedata", s.date);
        if (s.frequency.isValid())
            row.insert("sefrequenza", s.frequency);
        if (s.hf.isValid())
            row.insert("seflaghf", s.hf);
        rows.append(row);
    }
    return rows;
}

// The codes a status view should list, worked out from the rows above: filter by the
// status letter (T: all), order by call (Null first, letter case ignored) or by code.
QStringList expectedCodes(QChar order, QChar view)
{
    // Filters in sections() order first, so the stable sort below keeps that order among equal
    // keys.
    QList<Section> rows;
    for (const Section &s : sections()) {
        // View M selects status N. For example, M keeps only A01, and C keeps A05 and A03.
        const QString status = view == u'M' ? QStringLiteral("N") : QString(view);
        // T keeps all eight rows. A08's Null status converts to an empty string and so never
        // equals a status letter.
        if (view == u'T' || s.status.toString() == status)
            rows.append(s);
    }
    // Order S compares lower-cased codes. Any other order puts a Null call before every text and
    // then compares lower-cased calls. Worked for CT: A08 (Null), then ik2bb A02, iq1dd A04, iq3aa
    // A01, iq3cc A03, iw%7g A07, iz_5e A05, o'hara A06.
    std::stable_sort(rows.begin(), rows.end(), [order](const Section &a, const Section &b) {
        if (order == u'S')
            return a.code.toLower() < b.code.toLower();
        if (a.call.isValid() != b.call.isValid())
            return !a.call.isValid();
        return a.call.toString().toLower() < b.call.toString().toLower();
    });
    QStringList codes;
    for (const Section &s : rows)
        codes.append(s.code);
    return codes;
}

// Starts with MoveFirst and follows MoveNext until eof, collecting each secodice. It leaves the
// recordset at EOF, which callers that walk and then look up a row must remember.
QStringList walk(Recordset &rs)
{
    QStringList codes;
    rs.MoveFirst();
    while (!rs.eof()) {
        codes.append(rs.Fields(QStringLiteral("secodice")).Value.toString());
        rs.MoveNext();
    }
    return codes;
}

// Where the recordset stands: the current code, EOF, BOF, or EMPTY for both.
QString where(const Recordset &rs)
{
    // Both flags set is checked first, because an empty set raises EOF and BOF together and would
    // otherwise read as EOF.
    if (rs.eof() && rs.bof())
        return QStringLiteral("EMPTY");
    if (rs.eof())
        return QStringLiteral("EOF");
    if (rs.bof())
        return QStringLiteral("BOF");
    // Neither end but a negative position means there is no row to read. deleteRows expects this
    // right after Delete.
    if (rs.AbsolutePosition() < 0)
        return QStringLiteral("DELETED");
    return rs.Fields(QStringLiteral("secodice")).Value.toString();
}

// Reaches BOF by stepping back from the first row, and EOF by stepping on from the last one. Any
// other text is looked up as a code with FindFirst. A failed QVERIFY here records the failure and
// returns from goTo only.
void goTo(Recordset &rs, const QString &code)
{
    if (code == u"BOF") {
        rs.MoveFirst();
        rs.MovePrevious();
    } else if (code == u"EOF") {
        rs.MoveLast();
        rs.MoveNext();
    } else {
        // The code is pasted between quotes, which works for the fixed codes the tests pass in.
        rs.FindFirst(QStringLiteral("secodice = '%1'").arg(code));
        QVERIFY(!rs.NoMatch());
    }
}

// Runs f and returns the EngineError number it throws, or 0 if it returns normally. Exceptions of
// any other type pass through.
int errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const EngineError &e) {
        return e.number();
    }
    return 0;
}

// The recordset source the tests use for code order. Their expectations built from
// expectedCodes('S','T') depend on that order.
const QString byCode = query(ORDINE_CODICE);

// Whether this process holds the file open (Linux: its descriptors in /proc).
bool fileHeldOpen(const QString &path)
{
    // The canonical path is what /proc reports as a descriptor's link target. The "-" prefix match
    // also catches companion files named after the database, such as path-journal and path-wal.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // QDir::System is included so that descriptor links to sockets, pipes and other entries that
    // are not plain files are still listed. On a system without /proc the loop finds nothing and
    // returns false.
    QDirIterator it(QStringLiteral("/proc/self/fd"), QDir::System | QDir::Files);
    while (it.hasNext()) {
        const QString target = QFileInfo(it.next()).symLinkTarget();
        if (target == canonical || target.startsWith(canonical + u'-'))
            return true;
    }
    return false;
}

// Reads every row through a separate connection, one line per row, with values joined by | and
// Null written as <null>. Two dumps are equal only when the stored content is. rowid breaks ties
// when a code repeats.
QStringList tableDump(const QString &path)
{
    QStringList lines;
    // The callback's QString result is left empty here.
    fixture::withConnection(path, [&](QSqlDatabase &db) -> QString {
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT * FROM Tarvoni ORDER BY secodice, rowid"));
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < q.record().count(); ++i)
                values.append(q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
            lines.append(values.join(u'|'));
        }
        return QString();
    });
    return lines;
}

}  // namespace

// QTest runs each private slot as a test, with init before it and cleanup after it, so every test
// starts from the eight-row file.
class TestEngine : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void statusQueries_data();
    void statusQueries();
    void badQueries_data();
    void badQueries();
    void fieldsAndTypes();
    void moves_data();
    void moves();
    void movesOnEmptySet();
    void finds_data();
    void finds();
    void findAfterFailedFind_data();
    void findAfterFailedFind();
    void injectionChangesNothing();
    void bookmarks();
    void addNew();
    void editAndCancel();
    void readsLiveValues();
    void deleteRows();
    void deletedRowSeenByOtherRecordsets();
    void reusedKeyAfterDelete();
    void gridPositions();
    void collect_data();
    void collect();
    void openFailures_data();
    void openFailures();
    void openLockedFile();
    void openWritesNothing();
    void pathWithOddCharacters();
    void workspaceCloseReleasesFile();
    void databaseCloseClosesRecordsets();
    void compaction();
    void compactionFailures();
    void killedWriterLeavesSoundFile();

private:
    // Owned by the test, created in init and deleted in cleanup, which also removes the database
    // file with the directory.
    QTemporaryDir *m_dir = nullptr;
    QString m_path;
    Workspace *m_ws = nullptr;
    // Shared with the recordsets the tests open. cleanup drops this reference before deleting the
    // workspace that opened it.
    std::shared_ptr<Database> m_db;
    // Created first in init and deleted last in cleanup, so it spans the whole test. The criteria
    // and Collect cases rely on comma decimals and day/month dates such as 3,5 and 01/02/2005.
    ItalianLocale *m_locale = nullptr;
};

// An empty text from createDatabase means success. Any message it returns fails the test with that
// message shown.
void TestEngine::init()
{
    m_locale = new ItalianLocale;
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("Tarvoni.mdb"));
    QCOMPARE(fixture::createDatabase(m_path, sectionRows()), QString());
    m_ws = new Workspace;
    m_db = m_ws->OpenDatabase(m_path);
}

// Releases the database, then the workspace, then the temporary directory with the file in it, and
// the locale last. This is the reverse of init.
void TestEngine::cleanup()
{
    m_db.reset();
    delete m_ws;
    m_ws = nullptr;
    delete m_dir;
    m_dir = nullptr;
    delete m_locale;
    m_locale = nullptr;
}

// The first letter picks the order (C by call, S by code), and the second picks the status view (T
// all, or L, C, A, M).
void TestEngine::statusQueries_data()
{
    QTest::addColumn<QString>("key");
    for (const char *key : {"CT", "CL", "CC", "CA", "CM", "ST", "SL", "SC", "SA", "SM"})
        QTest::newRow(key) << QString::fromLatin1(key);
}

// Each status view opens, as written, the rows of its tidy form, in the expected order.
void TestEngine::statusQueries()
{
    QFETCH(QString, key);
    // The engine's own query suffix for this key, opened as written and compared against a
    // hand-written equivalent.
    const QString suffix = suffissoSituazione(key);
    const QString status = key[1] == u'M' ? QStringLiteral("N") : QString(key[1]);
    const QString order = key[0] == u'C' ? QStringLiteral("secall") : QStringLiteral("secodice");
    // Worked for SM: " WHERE sestatus = 'N' ORDER BY secodice ASC". For CT it is just " ORDER BY
    // secall ASC".
    const QString tidy = key[1] == u'T'
                             ? QStringLiteral(" ORDER BY %1 ASC").arg(order)
                             : QStringLiteral(" WHERE sestatus = '%1' ORDER BY %2 ASC").arg(status, order);
    auto asWritten = m_db->OpenRecordset(query(suffix));
    auto tidyForm = m_db->OpenRecordset(query(tidy));
    const QStringList codes = walk(*asWritten);
    QCOMPARE(codes, walk(*tidyForm));
    QCOMPARE(codes, expectedCodes(key[0], key[1]));
    // Only whether the count is above zero is compared, not the exact number.
    QCOMPARE(asWritten->RecordCount() > 0, !codes.isEmpty());
    QCOMPARE(asWritten->table(), QStringLiteral("Tarvoni"));
    // The recordset reports the table it reads and the SQL it was opened with, unchanged.
    QCOMPARE(asWritten->sql(), query(suffix));
}

// Each statement here must be refused with errBadQuery: not a plain select, a second statement, an
// unknown table or column, a column list, a join, a union, or empty.
void TestEngine::badQueries_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("delete") << "delete from Tarvoni";
    QTest::newRow("unknown table") << "select * from Nope";
    QTest::newRow("second statement") << "select * from Tarvoni; drop table Tarvoni";
    QTest::newRow("second statement after where") << "select * from Tarvoni WHERE 1 = 1; delete from Tarvoni";
    QTest::newRow("unknown column") << "select * from Tarvoni WHERE nosuch = 1";
    QTest::newRow("column list") << "select secall from Tarvoni";
    QTest::newRow("join") << "select * from Tarvoni, Tarvoni";
    QTest::newRow("union") << "select * from Tarvoni union select * from Tarvoni";
    QTest::newRow("empty") << "";
}

void TestEngine::badQueries()
{
    QFETCH(QString, sql);
    QCOMPARE(errorOf([&] { m_db->OpenRecordset(sql); }), int(errBadQuery));
    // After the refusal all eight rows can still be walked, so neither the delete nor the drop in
    // the refused texts took effect.
    QCOMPARE(walk(*m_db->OpenRecordset(byCode)).size(), sections().size());
}

// Column order matches campiTarvoni(). Every column is dbText except the six listed with their own
// types.
void TestEngine::fieldsAndTypes()
{
    auto rs = m_db->OpenRecordset(byCode);
    const QStringList names = campiTarvoni();
    QCOMPARE(m_db->columns(QStringLiteral("Tarvoni")), names);
    QCOMPARE(rs->fieldCount(), names.size());
    const QMap<QString, int> special = {{"sedata", dbDate},      {"sefrequenza", dbDouble},
                                        {"serst_dato", dbLong},  {"serst_ricevuto", dbLong},
                                        {"seflaghf", dbBoolean}, {"seflagvhf", dbBoolean}};
    for (int i = 0; i < names.size(); ++i) {
        const Field f = rs->Fields(i);
        QCOMPARE(f.Name, names[i]);
        QCOMPARE(f.Type, special.value(names[i], dbText));
        // Looking up a field by its upper-cased name returns the stored lower-case name, so name
        // lookup ignores case.
        QCOMPARE(rs->Fields(names[i].toUpper()).Name, names[i]);
    }
    // A02, as stored
    goTo(*rs, "A02");
    QCOMPARE(rs->value("SENOME"), QVariant(QStringLiteral("Bravo")));
    QCOMPARE(rs->value("sedata"), QVariant(QDate(2005, 2, 1)));
    QCOMPARE(rs->value("sefrequenza"), QVariant(14.0));
    QCOMPARE(rs->value("seflaghf"), QVariant(true));
    // Columns A02 never set read back as an invalid QVariant.
    QVERIFY(!rs->value("seflagvhf").isValid());
    QVERIFY(!rs->value("serst_dato").isValid());
    QCOMPARE(rs->value("secittà"), QVariant());
    // An index equal to the field count or below zero, or an unknown name, throws errUnknownField.
    QCOMPARE(errorOf([&] { rs->Fields(names.size()); }), int(errUnknownField));
    QCOMPARE(errorOf([&] { rs->Fields(-1); }), int(errUnknownField));
    QCOMPARE(errorOf([&] { rs->Fields(QStringLiteral("nosuch")); }), int(errUnknownField));
}

// Worked for "L,N,P": MoveLast reaches A08, MoveNext passes to EOF, and MovePrevious comes back to
// A08. One more move past either end throws.
void TestEngine::moves_data()
{
    QTest::addColumn<QString>("moves");     // F first, L last, N next, P previous
    QTest::addColumn<QString>("expected");  // where it ends, or !number of the error
    QTest::newRow("open") << ""
                          << "A01";
    QTest::newRow("next") << "N"
                          << "A02";
    QTest::newRow("next twice") << "N,N"
                                << "A03";
    QTest::newRow("last") << "L"
                          << "A08";
    QTest::newRow("past the last") << "L,N"
                                   << "EOF";
    QTest::newRow("next at EOF") << "L,N,N"
                                 << "!3021";
    QTest::newRow("back from EOF") << "L,N,P"
                                   << "A08";
    QTest::newRow("before the first") << "P"
                                      << "BOF";
    QTest::newRow("previous at BOF") << "P,P"
                                     << "!3021";
    QTest::newRow("on from BOF") << "P,N"
                                 << "A01";
    QTest::newRow("first from EOF") << "L,N,F"
                                    << "A01";
    QTest::newRow("last from BOF") << "P,L"
                                   << "A08";
    QTest::newRow("walk back") << "L,P,P"
                               << "A06";
}

// Applies the moves in order. The first error stops the run and becomes "!number"; otherwise the
// result is where the cursor stands.
void TestEngine::moves()
{
    QFETCH(QString, moves);
    QFETCH(QString, expected);
    auto rs = m_db->OpenRecordset(byCode);
    QString result;
    for (const QString &m : moves.split(u',', Qt::SkipEmptyParts)) {
        const int error = errorOf([&] {
            if (m == u"F")
                rs->MoveFirst();
            else if (m == u"L")
                rs->MoveLast();
            else if (m == u"N")
                rs->MoveNext();
            else
                rs->MovePrevious();
        });
        if (error) {
            result = QStringLiteral("!%1").arg(error);
            break;
        }
    }
    if (result.isEmpty())
        result = where(*rs);
    QCOMPARE(result, expected);
    // At either end there is no current row. Reading a field, Edit and Delete all throw
    // errNoCurrentRecord, and AbsolutePosition is -1.
    if (expected == u"EOF" || expected == u"BOF") {
        QCOMPARE(errorOf([&] { rs->Fields(QStringLiteral("secodice")); }), int(errNoCurrentRecord));
        QCOMPARE(errorOf([&] { rs->Edit(); }), int(errNoCurrentRecord));
        QCOMPARE(errorOf([&] { rs->Delete(); }), int(errNoCurrentRecord));
        QCOMPARE(rs->AbsolutePosition(), -1);
    }
}

// No row has status X, so the set is empty from the start. Unlike "next at EOF" in a filled set,
// every move here is silently accepted and both flags stay set.
void TestEngine::movesOnEmptySet()
{
    auto rs = m_db->OpenRecordset(query(QStringLiteral(" WHERE sestatus = 'X'")));
    QCOMPARE(rs->RecordCount(), 0);
    QVERIFY(rs->eof() && rs->bof());
    for (int i = 0; i < 3; ++i) {
        rs->MoveNext();
        rs->MovePrevious();
        rs->MoveFirst();
        rs->MoveLast();
        QVERIFY(rs->eof() && rs->bof());
    }
    QCOMPARE(errorOf([&] { rs->Fields(0); }), int(errNoCurrentRecord));
    QCOMPARE(errorOf([&] { rs->Bookmark(); }), int(errNoCurrentRecord));
    // A find on an empty set sets NoMatch instead of throwing.
    rs->FindFirst(QStringLiteral("secall LIKE '*'"));
    QVERIFY(rs->NoMatch());
    QCOMPARE(rs->rowCount(), 0);
    // a row added to the empty set: it stays at both ends until a move reaches the row
    rs->AddNew();
    rs->Collect(QStringLiteral("secodice"), QStringLiteral("X01"));
    rs->Collect(QStringLiteral("senome"), QStringLiteral("Nuova"));
    rs->Collect(QStringLiteral("sestatus"), QStringLiteral("X"));
    rs->Update();
    QCOMPARE(rs->RecordCount(), 1);
    QCOMPARE(where(*rs), QStringLiteral("EMPTY"));
    rs->MoveNext();
    QCOMPARE(where(*rs), QStringLiteral("X01"));
    rs->MoveNext();
    QCOMPARE(where(*rs), QStringLiteral("EOF"));
}

// In these criteria * and ? are wildcards while _ and % match only themselves. Equality and LIKE
// ignore the case of plain letters, but È matches È or è and not é. Numbers accept a decimal
// comma, and dates are read day first.
void TestEngine::finds_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("criterion");
    QTest::addColumn<QString>("expected");  // code found, NOMATCH (stays at from), or !number

    // IQ3* matches A01 (IQ3AA) and A03 (IQ3CC). In code order First gives A01, Next from A01 gives
    // A03, and Next from A03 finds nothing and stays put.
    QTest::newRow("first prefix") << "A04"
                                  << "First"
                                  << "secall LIKE 'IQ3*'"
                                  << "A01";
    QTest::newRow("next prefix") << "A01"
                                 << "Next"
                                 << "secall LIKE 'IQ3*'"
                                 << "A03";
    QTest::newRow("next after the last match") << "A03"
                                               << "Next"
                                               << "secall LIKE 'IQ3*'"
                                               << "NOMATCH";
    QTest::newRow("previous prefix") << "A03"
                                     << "Previous"
                                     << "secall LIKE 'IQ3*'"
                                     << "A01";
    QTest::newRow("previous before the first match") << "A01"
                                                     << "Previous"
                                                     << "secall LIKE 'IQ3*'"
                                                     << "NOMATCH";
    QTest::newRow("last prefix") << "A01"
                                 << "Last"
                                 << "secall LIKE 'IQ3*'"
                                 << "A03";
    // From BOF a Next search starts at the first row, and from EOF a Previous search starts at the
    // last row.
    QTest::newRow("next from BOF") << "BOF"
                                   << "Next"
                                   << "secall LIKE 'IQ3*'"
                                   << "A01";
    QTest::newRow("next from EOF") << "EOF"
                                   << "Next"
                                   << "secall LIKE 'IQ3*'"
                                   << "NOMATCH";
    QTest::newRow("previous from EOF") << "EOF"
                                       << "Previous"
                                       << "secall LIKE 'IQ3*'"
                                       << "A03";
    QTest::newRow("previous from BOF") << "BOF"
                                       << "Previous"
                                       << "secall LIKE 'IQ3*'"
                                       << "NOMATCH";
    QTest::newRow("lower-case prefix") << "A08"
                                       << "First"
                                       << "secall LIKE 'iq1*'"
                                       << "A04";
    QTest::newRow("upper-case pattern, lower-case call") << "A08"
                                                         << "First"
                                                         << "secall LIKE 'IQ1DD'"
                                                         << "A04";
    QTest::newRow("whole text only") << "A08"
                                     << "First"
                                     << "secall LIKE 'IQ3'"
                                     << "NOMATCH";
    QTest::newRow("one character") << "A08"
                                   << "First"
                                   << "secall LIKE 'I?3*'"
                                   << "A01";
    // Calls ending in A are IQ3AA (A01) and O'HARA (A06), so Last gives A06.
    QTest::newRow("suffix") << "A08"
                            << "Last"
                            << "secall LIKE '*A'"
                            << "A06";
    QTest::newRow("equal, other case") << "A08"
                                       << "First"
                                       << "secall = 'iq3cc'"
                                       << "A03";
    QTest::newRow("equal, stored lower case") << "A08"
                                              << "First"
                                              << "secall = 'IQ1DD'"
                                              << "A04";
    QTest::newRow("accented capital") << "A01"
                                      << "First"
                                      << "senome = 'ÈLITE'"
                                      << "A08";
    QTest::newRow("accented pattern") << "A01"
                                      << "First"
                                      << "senome LIKE 'èl*'"
                                      << "A08";
    QTest::newRow("other accent") << "A01"
                                  << "First"
                                  << "senome = 'élite'"
                                  << "NOMATCH";
    QTest::newRow("underscore plain") << "A08"
                                      << "First"
                                      << "secall LIKE 'IZ_5E'"
                                      << "A05";
    QTest::newRow("underscore no wildcard") << "A08"
                                            << "First"
                                            << "secall LIKE 'IZX5E'"
                                            << "NOMATCH";
    QTest::newRow("percent plain") << "A08"
                                   << "First"
                                   << "secall LIKE 'IW%7G'"
                                   << "A07";
    QTest::newRow("percent no wildcard") << "A08"
                                         << "First"
                                         << "secall LIKE 'IW%'"
                                         << "NOMATCH";
    QTest::newRow("star after percent") << "A08"
                                        << "First"
                                        << "secall LIKE 'IW%*'"
                                        << "A07";
    QTest::newRow("quote, equal") << "A08"
                                  << "First"
                                  << "secall = 'O''HARA'"
                                  << "A06";
    QTest::newRow("quote, pattern") << "A08"
                                    << "First"
                                    << "secall LIKE 'o''h*'"
                                    << "A06";
    // Statuses in code order are N, L, C, A, C, L, A and Null. The last that is neither C nor Null
    // is A07, so a Null does not count as unequal.
    QTest::newRow("not equal skips Null") << "A08"
                                          << "Last"
                                          << "sestatus <> 'C'"
                                          << "A07";
    // A01's IQ3AA is not greater and A02's IK2BB sorts lower, so the first match is A03 with
    // IQ3CC.
    QTest::newRow("text order") << "A08"
                                << "First"
                                << "secall > 'IQ3AA'"
                                << "A03";
    QTest::newRow("number") << "A08"
                            << "First"
                            << "sefrequenza = 14"
                            << "A02";
    QTest::newRow("number, comma") << "A08"
                                   << "First"
                                   << "sefrequenza = 3,5"
                                   << "A05";
    // Frequencies above 10 are A02 (14) and A04 (144), so Last gives A04. Below 10, A03 (7) comes
    // before A05 (3.5) in code order.
    QTest::newRow("number greater, last") << "A01"
                                          << "Last"
                                          << "sefrequenza > 10"
                                          << "A04";
    QTest::newRow("number less") << "A08"
                                 << "First"
                                 << "sefrequenza < 10"
                                 << "A03";
    QTest::newRow("date") << "A08"
                          << "First"
                          << "sedata = 01/02/2005"
                          << "A02";
    QTest::newRow("date after, last") << "A01"
                                      << "Last"
                                      << "sedata > 31/12/2004"
                                      << "A04";
    // 1/1/05 is read as 1 January 2005. Only A03's 31 December 2004 is earlier.
    QTest::newRow("date before") << "A08"
                                 << "First"
                                 << "sedata < 1/1/05"
                                 << "A03";
    // A02 and A04 hold true, so Last gives A04. Only A03 holds false, and A05 has no value, so it
    // matches neither.
    QTest::newRow("yes") << "A08"
                         << "Last"
                         << "seflaghf = True"
                         << "A04";
    QTest::newRow("no") << "A08"
                        << "First"
                        << "seflaghf = False"
                        << "A03";
    // Unquoted text and an unknown field both throw, leaving the position unchanged.
    QTest::newRow("bad criterion") << "A03"
                                   << "First"
                                   << "secall = IQ3AA"
                                   << "!3077";
    QTest::newRow("unknown field") << "A03"
                                   << "Next"
                                   << "nosuch = 'x'"
                                   << "!3077";
}

// goTo positions the cursor with a successful FindFirst or plain moves, so NoMatch is clear before
// the find under test runs.
void TestEngine::finds()
{
    QFETCH(QString, from);
    QFETCH(QString, kind);
    QFETCH(QString, criterion);
    QFETCH(QString, expected);
    auto rs = m_db->OpenRecordset(byCode);
    goTo(*rs, from);
    const QString before = where(*rs);
    const int error = errorOf([&] {
        if (kind == u"First")
            rs->FindFirst(criterion);
        else if (kind == u"Next")
            rs->FindNext(criterion);
        else if (kind == u"Previous")
            rs->FindPrevious(criterion);
        else
            rs->FindLast(criterion);
    });
    // A throwing find must change neither the position nor the NoMatch flag.
    if (expected.startsWith(u'!')) {
        QCOMPARE(QStringLiteral("!%1").arg(error), expected);
        QCOMPARE(where(*rs), before);
        QVERIFY(!rs->NoMatch());  // as the find before it left it
        return;
    }
    QCOMPARE(error, 0);
    // A find with no match sets NoMatch and leaves the cursor on the row it started from.
    if (expected == u"NOMATCH") {
        QVERIFY(rs->NoMatch());
        QCOMPARE(where(*rs), before);
    } else {
        QVERIFY(!rs->NoMatch());
        QCOMPARE(where(*rs), expected);
    }
}

// A find that fails and then one that succeeds on the same cursor: the second reports
// its match (the flag of the failed one must not stay behind).
void TestEngine::findAfterFailedFind_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("failing");  // kind: criterion
    QTest::addColumn<QString>("matching");
    QTest::addColumn<QString>("expected");

    QTest::newRow("first, then first") << "A04"
                                       << "First: secodice = 'Z99'"
                                       << "First: secall LIKE 'IQ3*'"
                                       << "A01";
    QTest::newRow("next past the last, then previous") << "A03"
                                                       << "Next: secall LIKE 'IQ3*'"
                                                       << "Previous: secall LIKE 'IQ3*'"
                                                       << "A01";
    QTest::newRow("previous before the first, then next") << "A01"
                                                          << "Previous: secall LIKE 'IQ3*'"
                                                          << "Next: secall LIKE 'IQ3*'"
                                                          << "A03";
    QTest::newRow("last, then last") << "A01"
                                     << "Last: sefrequenza > 1000000"
                                     << "Last: sefrequenza > 10"
                                     << "A04";
}

void TestEngine::findAfterFailedFind()
{
    QFETCH(QString, from);
    QFETCH(QString, failing);
    QFETCH(QString, matching);
    QFETCH(QString, expected);
    auto rs = m_db->OpenRecordset(byCode);
    goTo(*rs, from);
    const auto find = [&](const QString &step) {
        // Each step is written "Kind: criterion". The split is at the first colon only, so the
        // criterion can contain colons; it is then trimmed.
        const QString kind = step.section(u':', 0, 0), criterion = step.section(u':', 1).trimmed();
        if (kind == u"First")
            rs->FindFirst(criterion);
        else if (kind == u"Next")
            rs->FindNext(criterion);
        else if (kind == u"Previous")
            rs->FindPrevious(criterion);
        else
            rs->FindLast(criterion);
    };
    find(failing);
    QVERIFY(rs->NoMatch());
    // The failed find leaves the cursor where goTo put it, so the matching find searches from
    // there.
    QCOMPARE(where(*rs), from);
    find(matching);
    QVERIFY(!rs->NoMatch());
    QCOMPARE(where(*rs), expected);
}

// Texts that would change a query built by pasting find nothing or are refused, and
// leave the table as it was.
void TestEngine::injectionChangesNothing()
{
    // Snapshot taken through a separate connection before any find runs.
    const QStringList before = tableDump(m_path);
    auto rs = m_db->OpenRecordset(byCode);
    goTo(*rs, "A03");
    rs->FindFirst(QStringLiteral("secall = 'x'' OR ''a''=''a'"));  // the value x' OR 'a'='a
    QVERIFY(rs->NoMatch());
    rs->FindFirst(QStringLiteral("secall LIKE 'x'' OR ''a''=''a'"));
    QVERIFY(rs->NoMatch());
    rs->FindFirst(QStringLiteral("secall = ''' OR 1=1 --'"));
    QVERIFY(rs->NoMatch());
    // Each text here throws errBadCriterion, including a second OR term, quotes inside brackets, a
    // trailing statement and a UNION. The cursor stays on A03 after each one.
    for (const char *refused : {"sefrequenza = 1 OR 1=1", "secall = 'x' OR 'a'='a'", "[secall\"] = 'x'",
                                "[sec'all] = 'x'", "secall = 'x'; DELETE FROM Tarvoni", "sec\"all\" = 'x'",
                                "secall = 'x' UNION SELECT rowid FROM Tarvoni"}) {
        QCOMPARE(errorOf([&] { rs->FindFirst(QString::fromUtf8(refused)); }), int(errBadCriterion));
        QCOMPARE(where(*rs), QStringLiteral("A03"));
    }
    // The recordset is released before the file is read again and compared with the snapshot.
    rs.reset();
    QCOMPARE(tableDump(m_path), before);
}

// Bookmarks are opaque byte arrays taken from the current row and accepted back only by the
// recordset that issued them.
void TestEngine::bookmarks()
{
    auto rs = m_db->OpenRecordset(byCode);
    goTo(*rs, "A03");
    const QByteArray mark = rs->Bookmark();
    rs->MoveLast();
    rs->setBookmark(mark);
    QCOMPARE(where(*rs), QStringLiteral("A03"));
    // a bookmark survives finds, moves and a new row
    rs->FindFirst(QStringLiteral("secall LIKE 'IW*'"));
    // The new row changes neither the saved mark's meaning nor what it points at.
    rs->AddNew();
    rs->Collect(QStringLiteral("secodice"), QStringLiteral("Z01"));
    rs->Collect(QStringLiteral("senome"), QStringLiteral("Zulu"));
    rs->Update();
    rs->setBookmark(mark);
    QCOMPARE(where(*rs), QStringLiteral("A03"));
    // not bookmarks of this recordset
    auto byCall = m_db->OpenRecordset(query(suffissoSituazione(QStringLiteral("CT"))));
    QCOMPARE(errorOf([&] { byCall->setBookmark(mark); }), int(errBadBookmark));
    // Empty and malformed marks throw errBadBookmark and leave the cursor on A03.
    for (const QByteArray &garbage : {QByteArray(), QByteArray("x"), QByteArray("1:"), QByteArray("99:1"),
                                      QByteArray("-1:5"), QByteArray("1:2:3")}) {
        QCOMPARE(errorOf([&] { rs->setBookmark(garbage); }), int(errBadBookmark));
        QCOMPARE(where(*rs), QStringLiteral("A03"));
    }
    // a deleted row's bookmark
    rs->Delete();
    QCOMPARE(errorOf([&] { rs->Bookmark(); }), int(errNoCurrentRecord));
    rs->MoveFirst();
    QCOMPARE(errorOf([&] { rs->setBookmark(mark); }), int(errNoCurrentRecord));
    QCOMPARE(where(*rs), QStringLiteral("A01"));
}

// AddNew opens an empty buffer. Collect converts the text "1/2/05" to a date on the spot, so
// value() shows 2005-02-01 before Update.
void TestEngine::addNew()
{
    auto rs = m_db->OpenRecordset(byCode);
    goTo(*rs, "A03");
    const int count = rs->RecordCount();
    rs->AddNew();
    QVERIFY(rs->editing());
    QVERIFY(!rs->value("secodice").isValid());
    rs->Collect(QStringLiteral("secodice"), QStringLiteral("A00"));
    rs->Collect(QStringLiteral("senome"), QStringLiteral("Nuova"));
    rs->Collect(QStringLiteral("sedata"), QStringLiteral("1/2/05"));
    // read before Update
    QCOMPARE(rs->value("secodice"), QVariant(QStringLiteral("A00")));
    QCOMPARE(rs->value("sedata"), QVariant(QDate(2005, 2, 1)));
    rs->Update();
    QVERIFY(!rs->editing());
    // the previous row stays current; the new one joins the set at its end
    QCOMPARE(where(*rs), QStringLiteral("A03"));
    QCOMPARE(rs->RecordCount(), count + 1);
    QStringList codes = expectedCodes(u'S', u'T');
    codes.append(QStringLiteral("A00"));
    QCOMPARE(walk(*rs), codes);
    QCOMPARE(fixture::readValue(m_path, "SELECT senome FROM Tarvoni WHERE secodice = 'A00'"),
             QVariant(QStringLiteral("Nuova")));
    // a row the table refuses (no name) stays in the buffer, and nothing joins the set
    rs->MoveFirst();
    rs->AddNew();
    rs->Collect(QStringLiteral("secodice"), QStringLiteral("A99"));
    // The missing name is refused by SQLite, and the engine reports it as 1000 plus SQLite's
    // result code. The buffer stays in edit mode until CancelUpdate.
    const int refused = errorOf([&] { rs->Update(); });
    QCOMPARE(refused, 1000 + SQLITE_CONSTRAINT);
    QVERIFY(rs->editing());
    rs->CancelUpdate();
    QCOMPARE(rs->RecordCount(), count + 1);
    QCOMPARE(where(*rs), QStringLiteral("A01"));
}

// Update, CancelUpdate and Collect all need an open Edit or AddNew first.
void TestEngine::editAndCancel()
{
    auto rs = m_db->OpenRecordset(byCode);
    QCOMPARE(errorOf([&] { rs->Update(); }), int(errNotEditing));
    QCOMPARE(errorOf([&] { rs->CancelUpdate(); }), int(errNotEditing));
    QCOMPARE(errorOf([&] { rs->Collect(QStringLiteral("senome"), QStringLiteral("x")); }),
             int(errNotEditing));
    goTo(*rs, "A02");
    rs->Edit();
    QCOMPARE(errorOf([&] { rs->Collect(QStringLiteral("nosuch"), QStringLiteral("x")); }),
             int(errUnknownField));
    rs->Collect(QStringLiteral("senome"), QStringLiteral("Cambiato"));
    // While editing, value() returns the buffered name and the unchanged columns as stored.
    QCOMPARE(rs->value("senome"), QVariant(QStringLiteral("Cambiato")));
    QCOMPARE(rs->value("secall"), QVariant(QStringLiteral("IK2BB")));
    rs->CancelUpdate();
    QCOMPARE(rs->value("senome"), QVariant(QStringLiteral("Bravo")));
    // a move abandons the edit
    rs->Edit();
    rs->Collect(QStringLiteral("senome"), QStringLiteral("Perso"));
    rs->MoveNext();
    rs->MovePrevious();
    QVERIFY(!rs->editing());
    QCOMPARE(rs->value("senome"), QVariant(QStringLiteral("Bravo")));
    // and an Update writes
    rs->Edit();
    rs->Collect(QStringLiteral("senome"), QStringLiteral("Scritto"));
    rs->Collect(QStringLiteral("sestatus"), QStringLiteral("C"));
    // Update writes both columns and the cursor stays on A02. A separate connection confirms the
    // stored text.
    rs->Update();
    QCOMPARE(where(*rs), QStringLiteral("A02"));
    QCOMPARE(rs->value("senome"), QVariant(QStringLiteral("Scritto")));
    QCOMPARE(fixture::readValue(m_path, "SELECT senome || sestatus FROM Tarvoni WHERE secodice = 'A02'"),
             QVariant(QStringLiteral("ScrittoC")));
}

// Values are read from the table each time: what another recordset or a plain query
// wrote is seen at once.
void TestEngine::readsLiveValues()
{
    auto writer = m_db->OpenRecordset(byCode);
    auto reader = m_db->OpenRecordset(query(suffissoSituazione(QStringLiteral("CT"))));
    goTo(*writer, "A02");
    goTo(*reader, "A02");
    QCOMPARE(reader->value("senome"), QVariant(QStringLiteral("Bravo")));
    writer->Edit();
    writer->Collect(QStringLiteral("senome"), QStringLiteral("Nuovo"));
    writer->Update();
    QCOMPARE(reader->value("senome"), QVariant(QStringLiteral("Nuovo")));
    // Writes through the engine's own connection, bypassing every recordset. The reader still sees
    // the new text on its next read.
    QSqlQuery q(store::detail::Interno::connessione(*m_db));
    QVERIFY(q.exec(QStringLiteral("UPDATE Tarvoni SET senome = 'Diretto' WHERE secodice = 'A02'")));
    QCOMPARE(reader->value("senome"), QVariant(QStringLiteral("Diretto")));
    reader->setAbsolutePosition(0);
    // The criterion is in lower case while the stored value is Diretto, so the match relies on
    // case-insensitive comparison.
    reader->FindFirst(QStringLiteral("senome = 'diretto'"));
    QCOMPARE(where(*reader), QStringLiteral("A02"));
}

void TestEngine::deleteRows()
{
    auto rs = m_db->OpenRecordset(byCode);
    const int count = rs->RecordCount();
    goTo(*rs, "A03");
    rs->Delete();
    // The deleted row stays current without being readable. MoveNext goes to the following live
    // row (A04) and MovePrevious to the preceding one (A02).
    QCOMPARE(where(*rs), QStringLiteral("DELETED"));
    QCOMPARE(errorOf([&] { rs->Fields(QStringLiteral("secodice")); }), int(errNoCurrentRecord));
    QCOMPARE(errorOf([&] { rs->Edit(); }), int(errNoCurrentRecord));
    QCOMPARE(errorOf([&] { rs->Delete(); }), int(errNoCurrentRecord));
    QCOMPARE(rs->RecordCount(), count - 1);
    rs->MoveNext();
    QCOMPARE(where(*rs), QStringLiteral("A04"));
    rs->MovePrevious();
    QCOMPARE(where(*rs), QStringLiteral("A02"));
    rs->FindFirst(QStringLiteral("secodice = 'A03'"));
    QVERIFY(rs->NoMatch());
    // From A02 the only later IQ3 call was A03, which is gone, so the search finds nothing and
    // stays on A02.
    rs->FindNext(QStringLiteral("secall LIKE 'IQ3*'"));
    QVERIFY(rs->NoMatch());
    QCOMPARE(where(*rs), QStringLiteral("A02"));
    QCOMPARE(fixture::readValue(m_path, "SELECT count(*) FROM Tarvoni WHERE secodice = 'A03'").toInt(), 0);
    // the last row, then everything
    rs->MoveLast();
    rs->Delete();
    rs->MoveNext();
    QCOMPARE(where(*rs), QStringLiteral("EOF"));
    rs->MoveFirst();
    // Each Delete leaves the cursor on the deleted row, and MoveNext goes on to the next live one
    // until EOF.
    while (!rs->eof()) {
        rs->Delete();
        rs->MoveNext();
    }
    QCOMPARE(rs->RecordCount(), 0);
    rs->MoveFirst();
    QCOMPARE(where(*rs), QStringLiteral("EMPTY"));
    QCOMPARE(fixture::readValue(m_path, "SELECT count(*) FROM Tarvoni").toInt(), 0);
}

// A delete through one recordset removes the row from another recordset's walk, count and finds.
void TestEngine::deletedRowSeenByOtherRecordsets()
{
    auto form = m_db->OpenRecordset(byCode);
    auto browser = m_db->OpenRecordset(query(suffissoSituazione(QStringLiteral("CT"))));
    goTo(*form, "A03");
    form->Delete();
    QStringList expected = expectedCodes(u'C', u'T');
    expected.removeAll(QStringLiteral("A03"));
    QCOMPARE(walk(*browser), expected);
    QCOMPARE(browser->RecordCount(), expected.size());
    browser->FindFirst(QStringLiteral("secodice = 'A03'"));
    QVERIFY(browser->NoMatch());
}

// SQLite gives the key of a deleted last row to the next new row; the set keeps the two apart.
void TestEngine::reusedKeyAfterDelete()
{
    auto rs = m_db->OpenRecordset(byCode);
    auto other = m_db->OpenRecordset(byCode);
    goTo(*rs, "A04");  // inserted last: the highest key
    const QByteArray oldMark = rs->Bookmark();
    rs->Delete();
    rs->AddNew();
    rs->Collect(QStringLiteral("secodice"), QStringLiteral("Z99"));
    rs->Collect(QStringLiteral("senome"), QStringLiteral("Nuova"));
    rs->Update();
    QStringList expected = expectedCodes(u'S', u'T');
    expected.removeAll(QStringLiteral("A04"));
    // The new row is appended after the surviving rows, although SQLite may have given it A04's
    // old key.
    QCOMPARE(walk(*rs), expected + QStringList{QStringLiteral("Z99")});
    rs->FindFirst(QStringLiteral("secodice = 'Z99'"));
    QCOMPARE(rs->AbsolutePosition(), rs->rowCount() - 1);
    // The old mark still refers to the deleted A04 and does not land on Z99.
    QCOMPARE(errorOf([&] { rs->setBookmark(oldMark); }), int(errNoCurrentRecord));
    // the other set lost A04 and did not gain the new row
    QCOMPARE(walk(*other), expected);
}

// Deleting A02, A04 and A05 leaves A01, A03, A06, A07 and A08. Grid rows 0 to 4 count only live
// rows, so row 1 is A03.
void TestEngine::gridPositions()
{
    auto rs = m_db->OpenRecordset(byCode);
    QStringList codes = expectedCodes(u'S', u'T');
    for (const QString &gone : {QStringLiteral("A02"), QStringLiteral("A04"), QStringLiteral("A05")}) {
        goTo(*rs, gone);
        rs->Delete();
        codes.removeAll(gone);
    }
    QCOMPARE(rs->rowCount(), codes.size());
    for (int row = 0; row < codes.size(); ++row) {
        QCOMPARE(rs->valueAt(row, QStringLiteral("secodice")).toString(), codes[row]);
        rs->setAbsolutePosition(row);
        QCOMPARE(rs->AbsolutePosition(), row);
        QCOMPARE(where(*rs), codes[row]);
    }
    // Row 5 is one past the last live row, and -1 is below the first. Both throw
    // errInvalidArgument.
    QCOMPARE(errorOf([&] { rs->setAbsolutePosition(int(codes.size())); }), int(errInvalidArgument));
    QCOMPARE(errorOf([&] { rs->valueAt(-1, QStringLiteral("secodice")); }), int(errInvalidArgument));
    // The grid setter parses "3/4/06" day first as 3 April 2006. SQLite stores it as the ISO text
    // 2006-04-03.
    rs->setValueAt(1, QStringLiteral("sedata"), QStringLiteral("3/4/06"));
    QCOMPARE(rs->valueAt(1, QStringLiteral("sedata")), QVariant(QDate(2006, 4, 3)));
    QCOMPARE(fixture::readValue(
                 m_path, QStringLiteral("SELECT sedata FROM Tarvoni WHERE secodice = '%1'").arg(codes[1])),
             QVariant(QStringLiteral("2006-04-03")));
}

// Each case gives a value, SQLite's typeof of what was stored (or "!number" for a refusal), the
// raw stored value, and what the recordset reads back.
void TestEngine::collect_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("given");
    QTest::addColumn<QString>("storedType");  // typeof() in SQLite, or !number of the error
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("read");  // what Fields gives back

    QTest::newRow("date") << "sedata" << QVariant(QDate(2005, 2, 1)) << "text" << QVariant("2005-02-01")
                          << QVariant(QDate(2005, 2, 1));
    // A short or ISO date becomes ISO text. Text that is not a valid date, such as 31/02/2005, is
    // stored and read back as given, and an empty text becomes Null.
    QTest::newRow("date, short format")
        << "sedata" << QVariant("1/2/05") << "text" << QVariant("2005-02-01") << QVariant(QDate(2005, 2, 1));
    QTest::newRow("date, ISO") << "sedata" << QVariant("2005-02-01") << "text" << QVariant("2005-02-01")
                               << QVariant(QDate(2005, 2, 1));
    QTest::newRow("date, empty") << "sedata" << QVariant("") << "null" << QVariant() << QVariant();
    QTest::newRow("date, not a date")
        << "sedata" << QVariant("domani") << "text" << QVariant("domani") << QVariant("domani");
    QTest::newRow("date, 31 February")
        << "sedata" << QVariant("31/02/2005") << "text" << QVariant("31/02/2005") << QVariant("31/02/2005");
    QTest::newRow("number, comma") << "sefrequenza" << QVariant("3,5") << "real" << QVariant(3.5)
                                   << QVariant(3.5);
    QTest::newRow("number, point") << "sefrequenza" << QVariant("1.8") << "real" << QVariant(1.8)
                                   << QVariant(1.8);
    // An empty number is stored as 0.0 rather than Null, and "599x" keeps its leading 599 as an
    // integer.
    QTest::newRow("number, empty") << "sefrequenza" << QVariant("") << "real" << QVariant(0.0)
                                   << QVariant(0.0);
    QTest::newRow("number, double") << "sefrequenza" << QVariant(14.2) << "real" << QVariant(14.2)
                                    << QVariant(14.2);
    QTest::newRow("report") << "serst_dato" << QVariant("59") << "integer" << QVariant(59) << QVariant(59);
    QTest::newRow("report, int") << "serst_ricevuto" << QVariant(599) << "integer" << QVariant(599)
                                 << QVariant(599);
    QTest::newRow("report, text after")
        << "serst_dato" << QVariant("599x") << "integer" << QVariant(599) << QVariant(599);
    // Yes/no values are stored as integers 1 and 0 and read back as booleans.
    QTest::newRow("yes") << "seflaghf" << QVariant(true) << "integer" << QVariant(1) << QVariant(true);
    QTest::newRow("no") << "seflagvhf" << QVariant(false) << "integer" << QVariant(0) << QVariant(false);
    QTest::newRow("empty text") << "secall" << QVariant("") << "text" << QVariant("") << QVariant("");
    QTest::newRow("Null") << "secall" << QVariant() << "null" << QVariant() << QVariant();
    QTest::newRow("accented") << "secittà" << QVariant("Forlì") << "text" << QVariant("Forlì")
                              << QVariant("Forlì");
    // A date given to a number column or a word given to a yes/no column is refused by Collect
    // itself, before any Update.
    QTest::newRow("date into a number")
        << "sefrequenza" << QVariant(QDate(2005, 2, 1)) << "!3421" << QVariant() << QVariant();
    QTest::newRow("word into yes/no")
        << "seflaghf" << QVariant("forse") << "!3421" << QVariant() << QVariant();
}

void TestEngine::collect()
{
    QFETCH(QString, field);
    QFETCH(QVariant, given);
    QFETCH(QString, storedType);
    QFETCH(QVariant, stored);
    QFETCH(QVariant, read);
    auto rs = m_db->OpenRecordset(byCode);
    goTo(*rs, "A02");
    rs->Edit();
    // Collect runs inside an Edit on A02. A refused case returns straight away, leaving the edit
    // open for the recordset to be destroyed with.
    const int error = errorOf([&] { rs->Collect(field, given); });
    if (storedType.startsWith(u'!')) {
        QCOMPARE(QStringLiteral("!%1").arg(error), storedType);
        return;
    }
    QCOMPARE(error, 0);
    QCOMPARE(rs->value(field), read);  // before Update
    rs->Update();
    QCOMPARE(rs->value(field), read);
    // The column name is quoted because secittà is not a plain identifier.
    const QString column = u'"' + field + u'"';
    QCOMPARE(fixture::readValue(
                 m_path, QStringLiteral("SELECT typeof(%1) FROM Tarvoni WHERE secodice = 'A02'").arg(column))
                 .toString(),
             storedType);
    // Stored values are compared as text, so 3.5 and "3.5" agree. Cases that expect Null rely on
    // the typeof check alone.
    if (stored.isValid()) {
        const QVariant raw = fixture::readValue(
            m_path, QStringLiteral("SELECT %1 FROM Tarvoni WHERE secodice = 'A02'").arg(column));
        QCOMPARE(raw.toString(), stored.toString());
    }
}

// Each case makes Altro.mdb missing, a text file, or a valid SQLite file without the table, and
// gives the error number opening it must raise.
void TestEngine::openFailures_data()
{
    QTest::addColumn<QString>("content");  // MISSING, EMPTYDB (no table Tarvoni), or the file's text
    QTest::addColumn<int>("number");
    QTest::newRow("missing file") << "MISSING" << int(errCannotOpen);
    QTest::newRow("text file") << "Questo non è un database, ma un testo abbastanza lungo da non sembrarlo."
                               << 1000 + SQLITE_NOTADB;
    QTest::newRow("database without the table") << "EMPTYDB" << int(errCannotOpen);
}

void TestEngine::openFailures()
{
    QFETCH(QString, content);
    QFETCH(int, number);
    const QString path = m_dir->filePath(QStringLiteral("Altro.mdb"));
    QByteArray bytes;
    if (content == u"EMPTYDB") {
        // The fixture connection creates a real SQLite file holding only the table Altro.
        fixture::withConnection(path, [](QSqlDatabase &db) -> QString {
            QSqlQuery(db).exec(QStringLiteral("CREATE TABLE Altro (x TEXT)"));
            return QString();
        });
    } else if (content != u"MISSING") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content.toUtf8());
    }
    // The bytes are kept so the test can check that the failed open changed nothing in the file.
    if (QFile::exists(path)) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        bytes = f.readAll();
    }
    Workspace ws;
    QString message;
    int error = 0;
    try {
        ws.OpenDatabase(path);
    } catch (const EngineError &e) {
        error = e.number();
        message = e.message();
    }
    QCOMPARE(error, number);
    QVERIFY(!message.isEmpty());
    // A failed open of a missing path must not leave a new file behind, and no path may stay held
    // open.
    if (content == u"MISSING") {
        QVERIFY(!QFile::exists(path));
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes);
    }
    QVERIFY(!fileHeldOpen(path));
}

// A raw SQLite connection holds an exclusive transaction with an uncommitted update. Opening must
// fail with 1000 plus SQLITE_BUSY and succeed once that connection rolls back and closes.
void TestEngine::openLockedFile()
{
    // another program writing: it holds the exclusive lock
    sqlite3 *other = nullptr;
    QCOMPARE(sqlite3_open(m_path.toUtf8().constData(), &other), SQLITE_OK);
    QCOMPARE(
        sqlite3_exec(other, "BEGIN EXCLUSIVE; UPDATE Tarvoni SET senome = 'x'", nullptr, nullptr, nullptr),
        SQLITE_OK);
    Workspace ws;
    QCOMPARE(errorOf([&] { ws.OpenDatabase(m_path); }), 1000 + SQLITE_BUSY);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    auto db = ws.OpenDatabase(m_path);
    QVERIFY(db->isOpen());
}

void TestEngine::openWritesNothing()
{
    // m_db is closed first, so the snapshot is taken while no engine connection has the file open.
    m_db->Close();
    QFile f(m_path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    const QDateTime modified = QFileInfo(m_path).lastModified();
    {
        Workspace ws;
        auto db = ws.OpenDatabase(m_path);
        auto rs = db->OpenRecordset(byCode);
        walk(*rs);
        rs->FindLast(QStringLiteral("secall LIKE 'I*'"));
        ws.Close();
    }
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    QCOMPARE(QFileInfo(m_path).lastModified(), modified);
    QVERIFY(!QFile::exists(m_path + QStringLiteral("-journal")));
    QVERIFY(!QFile::exists(m_path + QStringLiteral("-wal")));
}

void TestEngine::pathWithOddCharacters()
{
    // A directory name with a space, #, ?, a %20 sequence and an accented letter, all of which the
    // path must carry through unchanged.
    const QString dir = m_dir->filePath(QStringLiteral("Dati radio #1 ?%20 è"));
    QVERIFY(QDir().mkpath(dir));
    const QString path = dir + QStringLiteral("/Tarvoni.mdb");
    QVERIFY(QFile::copy(m_path, path));
    Workspace ws;
    auto db = ws.OpenDatabase(path);
    QCOMPARE(db->path(), QFileInfo(path).absoluteFilePath());
    auto rs = db->OpenRecordset(byCode);
    rs->Edit();
    rs->Collect(QStringLiteral("senome"), QStringLiteral("Qui"));
    rs->Update();
    ws.Close();
    QCOMPARE(fixture::readValue(path, "SELECT senome FROM Tarvoni WHERE secodice = 'A01'"),
             QVariant(QStringLiteral("Qui")));
    // nothing was made beside it under a mangled name
    QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("Tarvoni.mdb")});
}

void TestEngine::workspaceCloseReleasesFile()
{
    auto rs = m_db->OpenRecordset(byCode);
    auto other = m_db->OpenRecordset(query(CONFERMATE_PER_CALL));
    rs->MoveNext();
    // The open-file check runs only where /proc/self/fd exists. Elsewhere fileHeldOpen always
    // returns false.
    if (QFileInfo::exists(QStringLiteral("/proc/self/fd")))  // where the open files can be seen
        QVERIFY(fileHeldOpen(m_path));
    // Closing the workspace closes its database and every recordset opened from it.
    m_ws->Close();
    QVERIFY(!m_db->isOpen());
    QVERIFY(!rs->isOpen());
    QVERIFY(!other->isOpen());
    // Every use of a closed object throws errObjectClosed, including eof() and opening a new
    // recordset from the closed database.
    const QList<std::function<void()>> uses = {
        [&] { rs->MoveNext(); },
        [&] { rs->Fields(QStringLiteral("secodice")); },
        [&] { rs->RecordCount(); },
        [&] { rs->Edit(); },
        [&] { rs->FindFirst(QStringLiteral("secall = 'x'")); },
        [&] { rs->Bookmark(); },
        [&] { rs->eof(); },
        [&] { other->MoveFirst(); },
        [&] { m_db->OpenRecordset(byCode); },
    };
    for (const auto &use : uses)
        QCOMPARE(errorOf(use), int(errObjectClosed));
    QVERIFY(!fileHeldOpen(m_path));
    const QString moved = m_dir->filePath(QStringLiteral("Tarvoni.OLD"));
    // Renaming and removing the file show that no handle still keeps it in use.
    QVERIFY(QFile::rename(m_path, moved));
    QVERIFY(QFile::remove(moved));
    // the workspace opens again
    QCOMPARE(fixture::createDatabase(m_path, sectionRows()), QString());
    m_db = m_ws->OpenDatabase(m_path);
    QCOMPARE(walk(*m_db->OpenRecordset(byCode)), expectedCodes(u'S', u'T'));
}

void TestEngine::databaseCloseClosesRecordsets()
{
    auto rs = m_db->OpenRecordset(byCode);
    m_db->Close();
    // A second Close on a closed database does not throw.
    m_db->Close();  // twice is harmless
    QCOMPARE(errorOf([&] { rs->MoveNext(); }), int(errObjectClosed));
    QVERIFY(!store::detail::Interno::connessione(*m_db).isValid());
    QCOMPARE(errorOf([&] { m_db->columns(QStringLiteral("Tarvoni")); }), int(errObjectClosed));
    // Closing a recordset whose database is already closed does not throw either.
    rs->Close();
    QVERIFY(!fileHeldOpen(m_path));
}

void TestEngine::compaction()
{
    // Bulk that a deletion leaves as free pages.
    QList<QVariantMap> rows;
    // 400 extra rows with 500-character names are added. Deleting 350 of them leaves free pages,
    // so a compacted copy comes out smaller.
    for (int i = 0; i < 400; ++i)
        rows.append({{"secodice", QStringLiteral("B%1").arg(i, 3, 10, QChar(u'0'))},
                     {"senome", QString(500, QChar(u'a' + i % 26))}});
    QCOMPARE(fixture::insertRows(m_path, rows), QString());
    {
        // The set holds only B rows in code order, and the loop deletes B000 to B349, leaving 8 +
        // 50 = 58 rows. The scope releases the recordset before the workspace closes.
        auto rs =
            m_db->OpenRecordset(query(QStringLiteral(" WHERE secodice LIKE 'B%' ORDER BY secodice ASC")));
        for (int i = 0; i < 350; ++i) {
            rs->Delete();
            rs->MoveNext();
        }
    }
    m_ws->Close();
    const QStringList before = tableDump(m_path);
    const QString destination = m_dir->filePath(QStringLiteral("Compatto.mdb"));
    // The source is compacted into a new file. Both dumps must equal the snapshot, so the source
    // stays as it was.
    CompactDatabase(m_path, destination);
    QVERIFY(QFileInfo(destination).size() < QFileInfo(m_path).size());
    QCOMPARE(tableDump(destination), before);
    QCOMPARE(tableDump(m_path), before);
    Workspace ws;
    auto db = ws.OpenDatabase(destination);
    // The dump has one line per row, so the compacted file must open with the same row count.
    QCOMPARE(db->OpenRecordset(byCode)->rowCount(), before.size());
    QCOMPARE(fixture::readValue(destination, "PRAGMA integrity_check").toString(), QStringLiteral("ok"));
}

void TestEngine::compactionFailures()
{
    m_ws->Close();
    const QString existing = m_dir->filePath(QStringLiteral("Esiste.mdb"));
    {
        QFile f(existing);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    // An existing destination is refused with errDestinationExists, and its bytes are left as they
    // were.
    QCOMPARE(errorOf([&] { CompactDatabase(m_path, existing); }), int(errDestinationExists));
    QFile f(existing);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("keep me"));

    const QString target = m_dir->filePath(QStringLiteral("Nuovo.mdb"));
    // A missing source is refused without creating the target, and without creating the source
    // itself.
    QCOMPARE(errorOf([&] { CompactDatabase(m_dir->filePath(QStringLiteral("Manca.mdb")), target); }),
             int(errCannotOpen));
    QVERIFY(!QFile::exists(target));
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("Manca.mdb"))));
    // A source that is not a database reports 1000 plus SQLITE_NOTADB and leaves no target behind.
    QCOMPARE(errorOf([&] { CompactDatabase(existing, target); }), 1000 + SQLITE_NOTADB);
    QVERIFY(!QFile::exists(target));
}

// A writer killed in the middle of a stream of single-row updates leaves a sound file
// holding every update that had returned.
void TestEngine::killedWriterLeavesSoundFile()
{
    // Starts from a new file with 40 rows C00 to C39. Each row begins with name n0 and counter 0,
    // so name equals "n" plus the counter in every row.
    m_ws->Close();
    QFile::remove(m_path);
    QList<QVariantMap> rows;
    for (int i = 0; i < 40; ++i)
        rows.append({{"secodice", QStringLiteral("C%1").arg(i, 2, 10, QChar(u'0'))},
                     {"senome", QStringLiteral("n0")},
                     {"serst_dato", 0}});
    QCOMPARE(fixture::createDatabase(m_path, rows), QString());

    QProcess child;
    // The child is this same test executable, started with --crash-child and the database path.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--crash-child"), m_path});
    QVERIFY(child.waitForStarted());
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    // Reads until 300 lines have arrived, 60 seconds have passed, or the child has stopped. Each
    // line is one update the child reports as done.
    while (output.count('\n') < 300 && timer.elapsed() < 60000 && child.state() == QProcess::Running) {
        child.waitForReadyRead(1000);
        output += child.readAllStandardOutput();
    }
    // The kill lands in the middle of the update stream with no chance for the child to clean up.
    // Output read after it finishes is kept too.
    child.kill();  // SIGKILL
    QVERIFY(child.waitForFinished());
    output += child.readAllStandardOutput();
    QVERIFY2(output.count('\n') >= 300, output.constData());

    // the last completed update of each row
    QMap<QString, int> done;
    // Keeps the highest counter reported for each code. Lines that do not split into exactly two
    // parts are skipped.
    for (const QByteArray &line : output.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            done[QString::fromLatin1(parts[0])] =
                std::max(done.value(QString::fromLatin1(parts[0])), parts[1].toInt());
    }
    QVERIFY(!done.isEmpty());

    // The file's integrity is checked through a separate connection before the engine opens it.
    QCOMPARE(fixture::readValue(m_path, "PRAGMA integrity_check").toString(), QStringLiteral("ok"));
    Workspace ws;
    auto db = ws.OpenDatabase(m_path);
    auto rs = db->OpenRecordset(byCode);
    int checked = 0;
    for (rs->MoveFirst(); !rs->eof(); rs->MoveNext()) {
        const QString code = rs->value("secodice").toString();
        const int counter = rs->value("serst_dato").toInt();
        // both fields of one update, or neither
        QCOMPARE(rs->value("senome").toString(), QStringLiteral("n%1").arg(counter));
        // A reported update had returned before its line was printed, so the stored counter must
        // be at least the last reported one.
        if (done.contains(code)) {
            QVERIFY2(counter >= done[code], qPrintable(code));
            ++checked;
        }
    }
    // Every reported code must have been seen in the walk.
    QCOMPARE(checked, done.size());
}

// Child-side writer. It cycles through the rows in code order, wrapping to the first at EOF, and
// runs for up to 120 seconds until killed.
int crashChild(const QString &path)
{
    try {
        Workspace ws;
        auto db = ws.OpenDatabase(path);
        auto rs = db->OpenRecordset(query(ORDINE_CODICE));
        QElapsedTimer timer;
        timer.start();
        // The counter rises across laps. With 40 rows, C00 gets 1, then 41, then 81, so a later
        // update of a row always holds a higher counter.
        for (int counter = 1; timer.elapsed() < 120000; ++counter) {
            if (rs->eof())
                rs->MoveFirst();
            rs->Edit();
            rs->Collect(QStringLiteral("serst_dato"), counter);
            rs->Collect(QStringLiteral("senome"), QStringLiteral("n%1").arg(counter));
            // Name and counter go into one Update, which is why the parent can require them to
            // match in every row.
            rs->Update();
            // The line is printed only after Update returns and is flushed at once, so the parent
            // never sees an update that had not completed.
            std::printf("%s %d\n", qPrintable(rs->value("secodice").toString()), counter);
            std::fflush(stdout);
            rs->MoveNext();
        }
    } catch (const EngineError &e) {
        // An engine error is written to stderr with its number and message, and the child exits
        // with 1.
        std::fprintf(stderr, "%d %s\n", e.number(), qPrintable(e.message()));
        return 1;
    }
    return 0;
}

// Runs every slot of TestEngine with the given arguments. The result is QTest's exit code,
// non-zero when any test failed.
int runEngineTests(int argc, char **argv)
{
    TestEngine t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_engine.moc"
