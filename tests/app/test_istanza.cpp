// One running copy per program directory: the lock in the program directory, and in the
// runtime folder when the program directory refuses it.

#include "app/istanza.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestIstanza : public QObject
{
    Q_OBJECT

private slots:
    void secondaCopiaRifiutata_data();
    void secondaCopiaRifiutata();
    void chiusaLaPrimaParteLaSeconda();
};

void TestIstanza::secondaCopiaRifiutata_data()
{
    QTest::addColumn<QString>("ostacolo");  // what stands in the program directory
    QTest::addColumn<bool>("inRiserva");    // the lock goes to the runtime folder
    QTest::newRow("cartella normale") << QString() << false;
    QTest::newRow("una cartella al posto del blocco") << QStringLiteral("cartella") << true;
    QTest::newRow("cartella del programma inesistente") << QStringLiteral("manca") << true;
}

void TestIstanza::secondaCopiaRifiutata()
{
    QFETCH(QString, ostacolo);
    QFETCH(bool, inRiserva);
    QTemporaryDir programma, runtime;
    QString dir = programma.path();
    if (ostacolo == u"cartella")
        QVERIFY(QDir(dir).mkdir(QStringLiteral("Tarvoni.lck")));
    else if (ostacolo == u"manca")
        dir = programma.filePath(QStringLiteral("non-esiste"));

    IstanzaUnica prima(dir, runtime.path());
    QVERIFY(!prima.altraCopiaAttiva());
    QVERIFY(!prima.fileBlocco().isEmpty());
    QCOMPARE(prima.fileBlocco().startsWith(runtime.path()), inRiserva);

    IstanzaUnica seconda(dir, runtime.path());
    QVERIFY(seconda.altraCopiaAttiva());

    // Another program directory is another program: its copy starts.
    QTemporaryDir altra;
    IstanzaUnica terza(altra.path(), runtime.path());
    QVERIFY(!terza.altraCopiaAttiva());
    if (ostacolo == u"cartella")
        QVERIFY(QFileInfo(programma.filePath(QStringLiteral("Tarvoni.lck"))).isDir());
}

void TestIstanza::chiusaLaPrimaParteLaSeconda()
{
    QTemporaryDir programma, runtime;
    QVERIFY(QDir(programma.path()).mkdir(QStringLiteral("Tarvoni.lck")));
    {
        IstanzaUnica prima(programma.path(), runtime.path());
        QVERIFY(!prima.altraCopiaAttiva());
    }
    IstanzaUnica seconda(programma.path(), runtime.path());
    QVERIFY(!seconda.altraCopiaAttiva());
}

QTEST_GUILESS_MAIN(TestIstanza)
#include "test_istanza.moc"
