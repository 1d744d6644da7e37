/*
 * Qt Test cases for RecordsetModel over a temporary archive of three Tarvoni rows. Before each
 * test, init builds a fresh file and opens it through a Workspace; cleanup releases them all
 * again. Each test wraps a recordset ordered by code in a model with five named columns. The tests
 * check Italian display text, check states, editing, the current row shared with the recordset,
 * and swapping or refreshing the recordset.
 */
#include "storetests.h"

#include "fixture.h"

#include "store/engine/engine.h"
#include "store/engine/recordsetmodel.h"
#include "store/tabelle/tarvoni.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace store;

class TestModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void showsRows();
    void editable_data();
    void editable();
    void currentRowIsShared();
    void newRecordset();

private:
    // Each call opens a new recordset on the one database that init opened, so tests may hold
    // several at once.
    std::shared_ptr<Recordset> open(const QString &suffix) { return m_db->OpenRecordset(query(suffix)); }
    // Each pair is a field name and its header, and the list order gives the column index: 0 call,
    // 1 code, 2 date, 3 frequency, 4 HF flag.
    static RecordsetModel::ColumnList columns()
    {
        return {{"secall", "Call"},
                {"secodice", "Cod. tarv."},
                {"sedata", "Data"},
                {"sefrequenza", "Freq."},
                {"seflaghf", "HF"}};
    }

    QTemporaryDir *m_dir = nullptr;
    QString m_path;
    Workspace *m_ws = nullptr;
    std::shared_ptr<Database> m_db;
    ItalianLocale *m_locale = nullptr;
};

void TestModel::init()
{
    m_locale = new ItalianLocale;
    m_dir = new QTemporaryDir;
    m_path = m_dir->filePath(QStringLiteral("Tarvoni.mdb"));
    // B02 comes before B01 so that ordering by code is really tested. B01 holds text in its date
    // field. B03 sets only code, name and status, leaving call, date, frequency and flag Null.
    const QList<QVariantMap> rows = {
        {{"secodice", "B02"},
         {"senome", "Due"},
         {"secall", "IQ3AA"},
         {"sedata", QDate(2005, 2, 1)},
         {"sefrequenza", 1.8},
         {"seflaghf", 1},
         {"sestatus", "C"}},
        {{"secodice", "B01"},
         {"senome", "Uno"},
         {"secall", "IK2BB"},
         {"sedata", "ieri"},
         {"sefrequenza", 14},
         {"seflaghf", 0},
         {"sestatus", "L"}},
        {{"secodice", "B03"}, {"senome", "Tre"}, {"sestatus", "C"}},
    };
    // An empty string from the fixture means the file was built.
    QCOMPARE(fixture::createDatabase(m_path, rows), QString());
    m_ws = new Workspace;
    m_db = m_ws->OpenDatabase(m_path);
}

void TestModel::cleanup()
{
    // The database is dropped before its workspace is deleted, and the directory holding the file
    // goes after both.
    m_db.reset();
    delete m_ws;
    delete m_dir;
    delete m_locale;
}

void TestModel::showsRows()
{
    RecordsetModel model(open(ORDINE_CODICE), columns(), false);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.columnCount(), 5);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Call"));
    QCOMPARE(model.headerData(4, Qt::Horizontal).toString(), QStringLiteral("HF"));
    // Reads the default display role, as text.
    auto text = [&](int row, int column) { return model.data(model.index(row, column)).toString(); };
    // B01, B02, B03 in code order
    QCOMPARE(text(0, 1), QStringLiteral("B01"));
    QCOMPARE(text(1, 0), QStringLiteral("IQ3AA"));
    // The stored date 2005-02-01 is shown day first.
    QCOMPARE(text(1, 2), QStringLiteral("01/02/2005"));
    QCOMPARE(text(0, 2), QStringLiteral("ieri"));  // not a date: shown as stored
    // The decimal separator is a comma, from the Italian formatting.
    QCOMPARE(text(1, 3), QStringLiteral("1,8"));
    QCOMPARE(text(0, 3), QStringLiteral("14"));
    QCOMPARE(text(2, 0), QString());  // Null
    // Flag 1 is Checked; 0 and Null (rows 0 and 2) both read Unchecked.
    QCOMPARE(model.data(model.index(1, 4), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(model.data(model.index(0, 4), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QCOMPARE(model.data(model.index(2, 4), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // Only the flag column answers the check-state role.
    QVERIFY(!model.data(model.index(1, 0), Qt::CheckStateRole).isValid());
    // Row 5 is past the three rows, so no data comes back.
    QVERIFY(!model.data(model.index(5, 0)).isValid());
}

void TestModel::editable_data()
{
    QTest::addColumn<bool>("editable");
    QTest::newRow("read-only") << false;
    QTest::newRow("editable") << true;
}

void TestModel::editable()
{
    QFETCH(bool, editable);
    auto rs = open(ORDINE_CODICE);
    RecordsetModel model(rs, columns(), editable);
    const QModelIndex call = model.index(0, 0);
    const QModelIndex date = model.index(0, 2);
    const QModelIndex hf = model.index(0, 4);
    QCOMPARE(bool(model.flags(call) & Qt::ItemIsEditable), editable);
    QCOMPARE(bool(model.flags(hf) & Qt::ItemIsUserCheckable), editable);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QCOMPARE(model.setData(call, QStringLiteral("IZ9ZZ")), editable);
    // "3/4/06" is read day first. It is stored as 2006-04-03 and shown again as 03/04/2006.
    QCOMPARE(model.setData(date, QStringLiteral("3/4/06")), editable);
    QCOMPARE(model.setData(hf, int(Qt::Checked), Qt::CheckStateRole), editable);
    // Each accepted setData emits exactly one dataChanged; a read-only model emits none.
    QCOMPARE(changed.count(), editable ? 3 : 0);
    // Reads through a separate connection, so the edits must already be in the file.
    const QString stored =
        fixture::readValue(
            m_path, "SELECT secall || '|' || sedata || '|' || seflaghf FROM Tarvoni WHERE secodice = 'B01'")
            .toString();
    QCOMPARE(stored, editable ? QStringLiteral("IZ9ZZ|2006-04-03|1") : QStringLiteral("IK2BB|ieri|0"));
    QCOMPARE(model.data(date).toString(), editable ? QStringLiteral("03/04/2006") : QStringLiteral("ieri"));
    // rows come and go only through the recordset
    QVERIFY(!model.insertRows(0, 1));
    QVERIFY(!model.removeRows(0, 1));
    QCOMPARE(model.rowCount(), 3);
}

void TestModel::currentRowIsShared()
{
    auto rs = open(ORDINE_CODICE);
    RecordsetModel model(rs, columns(), false);
    QCOMPARE(model.currentRow(), 0);
    // Moving the model's row moves the recordset to B03, the third in code order.
    model.setCurrentRow(2);
    QCOMPARE(rs->value("secodice").toString(), QStringLiteral("B03"));
    rs->MovePrevious();
    QCOMPARE(model.currentRow(), 1);
    rs->MoveLast();
    rs->MoveNext();
    // Past the last record, the model reports -1.
    QCOMPARE(model.currentRow(), -1);
    QSignalSpy failed(&model, &RecordsetModel::engineError);
    // Row 7 is out of range. The failure comes back as one engineError signal carrying
    // errInvalidArgument.
    model.setCurrentRow(7);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().first().toInt(), int(errInvalidArgument));
}

void TestModel::newRecordset()
{
    RecordsetModel model(open(ORDINE_CODICE), columns(), false);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // Only B02 and B03 carry status C. B03's Null call sorts it first.
    model.setRecordset(open(suffissoSituazione(QStringLiteral("CC"))));
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("B03"));  // Null call first
    // Deletes the current record, B03. The model sees this only after refresh, which resets it a
    // second time.
    model.recordset()->Delete();
    model.refresh();
    QCOMPARE(reset.count(), 2);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("B02"));
    // a closed recordset shows nothing
    m_ws->Close();
    model.refresh();
    QCOMPARE(model.rowCount(), 0);
    model.setRecordset(nullptr);
    QCOMPARE(model.rowCount(), 0);
}

int runModelTests(int argc, char **argv)
{
    TestModel t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_model.moc"
