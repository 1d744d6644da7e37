// What the store tells when the engine fails (Italian, with the code), how long it waits
// for another program, the checked backups of an open archive, and the one-time change
// of an existing archive to the exact comparison of the status letter.

#include "fixture.h"
#include "storetests.h"

#include "store/engine/engine.h"
#include "store/engine/enginepriv.h"
#include "store/sicurezza/copiasicura.h"
#include "store/sicurezza/errori.h"
#include "store/sicurezza/impronta.h"
#include "store/sicurezza/verificafile.h"
#include "store/tabelle/statoesatto.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <thread>

using namespace store;

namespace {

QList<QVariantMap> sezioni(int n)
{
    QList<QVariantMap> righe;
    const char *stati[] = {"N", "L", "C", "A", "c"};
    for (int i = 0; i < n; ++i)
        righe << QVariantMap{{QStringLiteral("secodice"), QStringLiteral("%1").arg(i, 5, 10, QChar(u'0'))},
                             {QStringLiteral("senome"), QStringLiteral("Sezione %1 di Forlì").arg(i)},
                             {QStringLiteral("secall"), QStringLiteral("IK%1AB").arg(i)},
                             {QStringLiteral("sestatus"), QString::fromLatin1(stati[i % 5])}};
    return righe;
}

// Another program's connection to the file, through SQLite alone.
struct AltroProgramma
{
    sqlite3 *db = nullptr;
    explicit AltroProgramma(const QString &file) { sqlite3_open(file.toUtf8().constData(), &db); }
    ~AltroProgramma() { sqlite3_close(db); }
    int esegui(const char *sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
};

// Every row of every table of a file, rowid included, as "the same rows" compares them.
QString stesseRighe(const QString &a, const QString &b, bool stesseDefinizioni = true)
{
    QString errore;
    sqlite3 *x = apriInLettura(a, &errore);
    sqlite3 *y = x ? apriInLettura(b, &errore) : nullptr;
    if (x && y)
        errore = confrontaContenuto(x, y, QFileInfo(b).fileName(), stesseDefinizioni);
    sqlite3_close(x);
    sqlite3_close(y);
    return errore;
}

// Changes the first occurrence of testo in a table page (or an index page) to nuovo, of the
// same length, straight in the file; false when it is not there.
bool cambiaNelFile(const QString &file, const QByteArray &testo, const QByteArray &nuovo, bool inUnIndice)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    QByteArray dati = f.readAll();
    const qsizetype pagina = 4096;
    for (qsizetype da = 0;;) {
        const qsizetype i = dati.indexOf(testo, da);
        if (i < 0)
            return false;
        const qsizetype inizio = (i / pagina) * pagina + (i < pagina ? 100 : 0);
        const char tipo = dati.at(inizio);
        if (inUnIndice ? (tipo == 2 || tipo == 10) : (tipo == 5 || tipo == 13)) {
            dati.replace(i, nuovo.size(), nuovo);
            f.seek(0);
            return f.write(dati) == dati.size();
        }
        da = i + 1;
    }
}

QStringList temporanei(const QString &dir)
{
    return QDir(dir).entryList({QStringLiteral("*.tmp*")}, QDir::Files | QDir::Hidden);
}

}  // namespace

class TestSicurezza : public QObject
{
    Q_OBJECT

private slots:
    void erroriDelMotore_data();
    void erroriDelMotore();
    void attesaDiUnBloccoBreve();
    void copiaDiSicurezza();
    void copiaUccisaAMeta_data();
    void copiaUccisaAMeta();
    void statoEsatto_data();
    void statoEsatto();
    void copiaCompattataVerificata_data();
    void copiaCompattataVerificata();
};

void TestSicurezza::erroriDelMotore_data()
{
    QTest::addColumn<QString>("caso");
    QTest::addColumn<int>("numero");
    QTest::addColumn<QString>("testo");  // the end of the message

    QTest::newRow("occupato da un altro programma")
        << "occupato" << 1005 << "l'archivio è in uso da un altro programma (errore 5)";
    QTest::newRow("non un archivio") << "testo" << 1026
                                     << "il file non è un archivio di database (errore 26)";
    QTest::newRow("regola della tabella")
        << "vincolo" << 1019 << "il valore viola una regola della tabella (errore 19)";
    QTest::newRow("regola scritta nell'archivio")
        << "trigger" << 1019 << "il valore viola una regola della tabella: sezione chiusa (errore 19)";
    QTest::newRow("disco pieno") << "pieno" << 1013 << "spazio esaurito sul disco (errore 13)";
    QTest::newRow("archivio sostituito mentre era aperto")
        << "spostato" << 1008 << "l'archivio è stato spostato o sostituito mentre era aperto (errore 8)";
}

void TestSicurezza::erroriDelMotore()
{
    QFETCH(QString, caso);
    QFETCH(int, numero);
    QFETCH(QString, testo);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Tarvoni.mdb"));
    QCOMPARE(fixture::createDatabase(file, sezioni(5)), QString());
    Workspace ws;
    int visto = 0;
    QString messaggio;
    try {
        if (caso == u"occupato") {
            AltroProgramma altro(file);
            QCOMPARE(altro.esegui("BEGIN EXCLUSIVE"), SQLITE_OK);
            ws.OpenDatabase(file);
        } else if (caso == u"testo") {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray(8192, 'x'));
            f.close();
            ws.OpenDatabase(file);
        } else {
            if (caso == u"trigger")
                AltroProgramma(file).esegui("CREATE TRIGGER chiusa BEFORE UPDATE ON Tarvoni BEGIN "
                                            "SELECT RAISE(ABORT, 'sezione chiusa'); END");
            auto db = ws.OpenDatabase(file);
            auto rs = db->OpenRecordset(QStringLiteral("select * from Tarvoni ORDER BY secodice ASC"));
            if (caso == u"pieno") {
                QSqlQuery q(store::detail::Interno::connessione(*db));
                QVERIFY(q.exec(QStringLiteral("PRAGMA max_page_count = 1")));  // no page beyond the file's
                q.finish();
                rs->AddNew();
                rs->Collect(QStringLiteral("secodice"), QStringLiteral("99999"));
                rs->Collect(QStringLiteral("senome"), QString(60000, u'x'));
            } else if (caso == u"spostato") {
                const QString altra = dir.filePath(QStringLiteral("altra.mdb"));
                QCOMPARE(fixture::createDatabase(altra, sezioni(1)), QString());
                QVERIFY(QFile::rename(altra, file) || (QFile::remove(file) && QFile::rename(altra, file)));
                rs->Edit();
                rs->Collect(QStringLiteral("senome"), QStringLiteral("nuovo"));
            } else {
                rs->Edit();
                rs->Collect(QStringLiteral("senome"), QVariant());
                if (caso == u"trigger")
                    rs->Collect(QStringLiteral("senome"), QStringLiteral("nuovo"));
            }
            rs->Update();
        }
    } catch (const EngineError &e) {
        visto = e.number();
        messaggio = e.message();
    }
    QCOMPARE(visto, numero);
    QVERIFY2(messaggio.endsWith(testo), qPrintable(messaggio));
}

void TestSicurezza::attesaDiUnBloccoBreve()
{
    // Another program holding the file for a moment delays a start and a save; neither fails.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Tarvoni.mdb"));
    QCOMPARE(fixture::createDatabase(file, sezioni(3)), QString());
    AltroProgramma altro(file);
    const auto tieniPerUnMomento = [&]() -> std::thread {
        altro.esegui("BEGIN EXCLUSIVE");
        return std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            altro.esegui("COMMIT");
        });
    };
    Workspace ws;
    std::thread t = tieniPerUnMomento();
    std::shared_ptr<Database> db;
    try {
        db = ws.OpenDatabase(file);
    } catch (const EngineError &e) {
        t.join();
        QFAIL(qPrintable(e.message()));
    }
    t.join();
    auto rs = db->OpenRecordset(QStringLiteral("select * from Tarvoni ORDER BY secodice ASC"));
    t = tieniPerUnMomento();
    QString errore;
    try {
        rs->Edit();
        rs->Collect(QStringLiteral("senome"), QStringLiteral("salvato"));
        rs->Update();
    } catch (const EngineError &e) {
        errore = e.message();
    }
    t.join();
    QCOMPARE(errore, QString());
    QCOMPARE(fixture::readValue(file, QStringLiteral("SELECT senome FROM Tarvoni WHERE secodice = '00000'"))
                 .toString(),
             QStringLiteral("salvato"));
}

void TestSicurezza::copiaDiSicurezza()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Tarvoni.mdb"));
    const QString copia = dir.filePath(QStringLiteral("Tarvoni-20250101-120000.bak"));
    QCOMPARE(fixture::createDatabase(file, sezioni(300)), QString());
    // What a killed run left under the temporary name, beside an earlier good copy.
    for (const QString &avanzo :
         {fileTemporaneo(copia), fileTemporaneo(copia) + QStringLiteral("-journal")}) {
        QFile f(avanzo);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("SQLite format 3\0avanzo", 22);
    }
    Workspace ws;
    auto db = ws.OpenDatabase(file);
    // An open cursor does not stand in the way.
    auto rs = db->OpenRecordset(QStringLiteral("select * from Tarvoni ORDER BY secodice ASC"));
    QCOMPARE(store::copiaDiSicurezza(store::detail::Interno::connessione(*db), copia), QString());
    QCOMPARE(verificaFile(copia, true).righe, 300);
    QCOMPARE(stesseRighe(file, copia), QString());
    QCOMPARE(temporanei(dir.path()), QStringList());

    // A copy that cannot be written leaves no file under the name and says why, in Italian.
    const QString altrove = dir.filePath(QStringLiteral("manca/Tarvoni.bak"));
    const QString errore = store::copiaDiSicurezza(store::detail::Interno::connessione(*db), altrove);
    QVERIFY2(errore.startsWith(QStringLiteral("impossibile scrivere Tarvoni.bak.tmp: ")), qPrintable(errore));
    QVERIFY2(errore.endsWith(QStringLiteral("(errore 14)")), qPrintable(errore));
    QVERIFY(!QFileInfo::exists(altrove));
    QCOMPARE(rimuoviTemporanei(dir.path(), QStringLiteral("*.bak")), QString());
}

void TestSicurezza::copiaUccisaAMeta_data()
{
    QTest::addColumn<int>("dopoMs");  // when the process writing backups in a loop is killed
    QTest::newRow("subito") << 30;
    QTest::newRow("poco dopo") << 170;
    QTest::newRow("più tardi") << 420;
}

void TestSicurezza::copiaUccisaAMeta()
{
    // Whenever a backup is killed, the name holds no file or a whole, checked one; the
    // next backup clears what the killed one left.
    QFETCH(int, dopoMs);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Tarvoni.mdb"));
    const QString copia = dir.filePath(QStringLiteral("Tarvoni-20250101-120000.bak"));
    QCOMPARE(fixture::createDatabase(file, sezioni(20000)), QString());
    QProcess p;
    p.setProgram(QCoreApplication::applicationFilePath());
    p.setArguments({QStringLiteral("--backup-child"), file, copia});
    p.start();
    QVERIFY(p.waitForStarted());
    QTest::qWait(dopoMs);
    ::kill(pid_t(p.processId()), SIGKILL);
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitStatus(), QProcess::CrashExit);
    if (QFileInfo::exists(copia)) {
        QCOMPARE(verificaFile(copia, true).errore, QString());
        QCOMPARE(stesseRighe(file, copia), QString());
    }
    Workspace ws;
    auto db = ws.OpenDatabase(file);
    QCOMPARE(store::copiaDiSicurezza(store::detail::Interno::connessione(*db), copia), QString());
    QCOMPARE(temporanei(dir.path()), QStringList());
    QCOMPARE(stesseRighe(file, copia), QString());
}

void TestSicurezza::statoEsatto_data()
{
    QTest::addColumn<bool>("vecchio");  // made with COLLATE NOCASE on sestatus
    QTest::addColumn<bool>("indice");   // with an index over sestatus

    QTest::newRow("archivio vecchio") << true << false;
    QTest::newRow("archivio vecchio con un indice sullo stato") << true << true;
    QTest::newRow("archivio nuovo") << false << false;
}

void TestSicurezza::statoEsatto()
{
    QFETCH(bool, vecchio);
    QFETCH(bool, indice);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Tarvoni.mdb"));
    const QString backup = dir.filePath(QStringLiteral("Tarvoni-stato.bak"));
    QCOMPARE(fixture::createDatabase(file, sezioni(10)), QString());
    if (vecchio) {
        // The declaration that archives made before carry.
        AltroProgramma a(file);
        QCOMPARE(
            a.esegui("PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = replace(sql, "
                     "'sestatus       TEXT    DEFAULT', 'sestatus       TEXT    COLLATE NOCASE DEFAULT') "
                     "WHERE name = 'Tarvoni'; PRAGMA writable_schema = OFF"),
            SQLITE_OK);
    }
    if (indice)
        QCOMPARE(AltroProgramma(file).esegui("CREATE INDEX Tarvoni_stato ON Tarvoni (sestatus)"), SQLITE_OK);
    QCOMPARE(collazioneStato(file), vecchio ? QStringLiteral("NOCASE") : QStringLiteral("BINARY"));
    const QString prima = dir.filePath(QStringLiteral("prima.mdb"));
    QVERIFY(QFile::copy(file, prima));
    const auto confermate = [&] {
        return fixture::readValue(file, QStringLiteral("SELECT count(*) FROM Tarvoni WHERE sestatus = 'C'"))
            .toInt();
    };
    QCOMPARE(confermate(), vecchio ? 4 : 2);  // 'c' counted too by the old comparison

    EsitoStatoEsatto esito = rendiStatoEsatto(file, backup);
    QCOMPARE(esito.errore, QString());
    QCOMPARE(esito.cambiato, vecchio);
    QCOMPARE(collazioneStato(file), QStringLiteral("BINARY"));
    QCOMPARE(confermate(), 2);
    // Nothing else changed: every row of every table, rowid and bytes, as before.
    QCOMPARE(stesseRighe(prima, file, false), QString());
    QCOMPARE(verificaFile(file, true).errore, QString());
    QCOMPARE(QFileInfo::exists(backup), vecchio);
    if (vecchio) {
        QCOMPARE(QFile(prima).size(), QFile(backup).size());
        QCOMPARE(stesseRighe(prima, backup), QString());
        QCOMPARE(collazioneStato(backup), QStringLiteral("NOCASE"));
    }
    // Once only.
    esito = rendiStatoEsatto(file, dir.filePath(QStringLiteral("seconda.bak")));
    QCOMPARE(esito.errore, QString());
    QVERIFY(!esito.cambiato);
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("seconda.bak"))));
    QCOMPARE(temporanei(dir.path()), QStringList());
}

int backupChild(const QString &file, const QString &copia)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK)
        return 1;
    for (;;) {
        const QString errore = store::copiaDiSicurezza(db, copia);
        if (!errore.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(errore));
            return 1;
        }
    }
}

void TestSicurezza::copiaCompattataVerificata_data()
{
    QTest::addColumn<QString>("guasto");
    QTest::addColumn<QString>("errore");  // what the check says (a prefix), empty when sound
    QTest::newRow("intatta") << ""
                             << "";
    QTest::newRow("un valore cambiato")
        << "valore"
        << "Tarvoni.tmp: la riga 34 della tabella Tarvoni è diversa dall'originale";
    QTest::newRow("una voce d'indice cambiata") << "indice"
                                                << "Tarvoni.tmp è danneggiato";
    QTest::newRow("una pagina che non è di un albero") << "radice"
                                                       << "Tarvoni.tmp è danneggiato";
}

// A compacted copy is proved by the digest of its trees when it is whole, and every fault
// made in its file afterwards is still caught (by the engine's own check and the values).
void TestSicurezza::copiaCompattataVerificata()
{
    QFETCH(QString, guasto);
    QFETCH(QString, errore);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Tarvoni.mdb"));
    const QString copia = dir.filePath(QStringLiteral("Tarvoni.tmp"));
    QList<QVariantMap> righe = sezioni(400);
    // Records longer than a page, for the overflow chains.
    for (int i = 0; i < righe.size(); i += 7)
        righe[i].insert(QStringLiteral("senomededica"), QString(5000 + i, QChar(u'a' + i % 26)));
    QCOMPARE(fixture::createDatabase(file, righe), QString());
    {
        AltroProgramma altro(file);
        // A table without rowid, and free pages in the original (its free list is walked).
        QCOMPARE(altro.esegui("CREATE TABLE note (k TEXT PRIMARY KEY, v BLOB) WITHOUT ROWID; "
                              "INSERT INTO note SELECT secodice, randomblob(300) FROM Tarvoni; "
                              "DELETE FROM Tarvoni WHERE rowid % 5 = 0"),
                 SQLITE_OK);
        QCOMPARE(altro.esegui(QStringLiteral("VACUUM INTO '%1'").arg(copia).toUtf8().constData()), SQLITE_OK);
    }
    QString motivo;
    sqlite3 *originale = apriInLettura(file, &motivo);
    QVERIFY2(originale, qPrintable(motivo));
    const Impronta impronta = improntaDi(originale, true);
    QVERIFY(impronta.leggibile);
    QVERIFY(impronta.pagineContate);
    QCOMPARE(impronta.alberi.value(QStringLiteral("table Tarvoni")).voci, 320);

    if (guasto == QLatin1String("valore")) {
        QVERIFY(cambiaNelFile(copia, "Sezione 41 di", "Sezione 4X di", false));
    } else if (guasto == QLatin1String("indice")) {
        QVERIFY(cambiaNelFile(copia, "IK41AB", "IK41AC", true));
    } else if (guasto == QLatin1String("radice")) {
        // The root page of the table's index made a page of no tree.
        sqlite3 *c = apriInLettura(copia, &motivo);
        QVERIFY(c);
        sqlite3_stmt *q = nullptr;
        sqlite3_prepare_v2(c, "SELECT rootpage FROM sqlite_master WHERE name = 'Tarvoni_secall'", -1, &q,
                           nullptr);
        QCOMPARE(sqlite3_step(q), SQLITE_ROW);
        const qint64 radice = sqlite3_column_int64(q, 0);
        sqlite3_finalize(q);
        sqlite3_close(c);
        QFile f(copia);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek((radice - 1) * 4096));
        QVERIFY(f.write("\x07", 1) == 1);
    } else {
        // Whole: the digest alone is the proof, and every page is accounted for.
        sqlite3 *c = apriInLettura(copia, &motivo);
        const Impronta laCopia = improntaDi(c, true);
        sqlite3_close(c);
        QVERIFY(laCopia.leggibile);
        QVERIFY(laCopia.pagineContate);
        QVERIFY(laCopia.alberi == impronta.alberi);
        QCOMPARE(laCopia.alberi.size(), 4);  // Tarvoni, its two indexes, note
    }
    const Verifica v = verificaCopiaFedele(originale, impronta, copia);
    sqlite3_close(originale);
    if (errore.isEmpty()) {
        QCOMPARE(v.errore, QString());
        QCOMPARE(v.righe, 320);
    } else {
        QVERIFY2(v.errore.startsWith(errore), qPrintable(v.errore));
    }
}

int runSicurezzaTests(int argc, char **argv)
{
    TestSicurezza t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_sicurezza.moc"
