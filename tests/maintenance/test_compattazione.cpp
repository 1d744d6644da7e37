// Backup and compaction beside other programs, through compattazione::esegui as the
// window runs it: another program's transaction, a WAL file, a symbolic link, the backup
// as a link or a checked copy, a damaged page, a full disk.

#include "store/fixture.h"

#include "maintenance/compattazione.h"
#include "store/engine/engine.h"
#include "store/sicurezza/archivioesclusivo.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>
#include <sys/stat.h>

namespace {

// The sentence that closes each refusal in which the archive was reopened unchanged; the tests
// append it to the expected text.
const QString INTATTO = QStringLiteral("L'archivio Tarvoni.mdb non è stato modificato ed è di nuovo aperto: "
                                       "nessun dato è andato perso.");

// Another program's connection to the file, through SQLite alone.
struct AltroProgramma
{
    sqlite3 *db = nullptr;
    explicit AltroProgramma(const QString &file) { sqlite3_open(file.toUtf8().constData(), &db); }
    ~AltroProgramma() { sqlite3_close(db); }
    // sqlite3_exec runs every statement in the string in turn. "BEGIN; SELECT ..." therefore
    // leaves a transaction open on this connection until COMMIT.
    int esegui(const char *sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
};

QByteArray bytesDi(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns the inode number, or 0 when stat fails. Equal inodes mean two names for one file, which
// is how the backup test tells a hard link from a copy.
ino_t inode(const QString &file)
{
    struct stat s = {};
    return ::stat(QFile::encodeName(file).constData(), &s) == 0 ? s.st_ino : 0;
}

// Every row, all columns, in rowid order.
QStringList righe(const QString &file)
{
    QStringList r;
    fixture::withConnection(file, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT rowid, * FROM Tarvoni ORDER BY rowid"));
        while (q.next()) {
            QStringList celle;
            for (int c = 0; c < 22; ++c)
                celle << q.value(c).toString();
            r << celle.join(u'|');
        }
        return QString();
    });
    return r;
}

// Files of ours that must not stay: temporaries and SQLite's side files.
QStringList avanzi(const QString &dir)
{
    return QDir(dir).entryList({QStringLiteral("*.tmp*"), QStringLiteral("*-wal"), QStringLiteral("*-shm"),
                                QStringLiteral("*-journal")},
                               QDir::Files | QDir::Hidden);
}

// An archive of 400 sections with the space of 100 deleted ones to give back.
QString creaArchivio(const QString &file)
{
    QList<QVariantMap> r;
    for (int i = 0; i < 500; ++i)
        r << QVariantMap{{QStringLiteral("secodice"), QStringLiteral("%1").arg(i, 5, 10, QChar(u'0'))},
                         {QStringLiteral("senome"), QStringLiteral("Sezione %1 di Forlì").arg(i)},
                         {QStringLiteral("secall"), QStringLiteral("IK%1AB").arg(i)},
                         {QStringLiteral("serecapito"), QString(200, u'r')},
                         {QStringLiteral("sestatus"), QStringLiteral("C")}};
    QString e = fixture::createDatabase(file, r);
    if (e.isEmpty())
        e = AltroProgramma(file).esegui("DELETE FROM Tarvoni WHERE rowid % 5 = 0") == SQLITE_OK
                ? QString()
                : QStringLiteral("delete");
    return e;
}

// Keeps the workspace and the opened database alive after the call. A test can then check that the
// run left the database open, and close it before reading the file.
struct Corsa
{
    store::Workspace ws;
    std::shared_ptr<store::Database> db;
    compattazione::Esito esito;
    compattazione::Esito
    esegui(const QString &dir, const compattazione::Operazioni &op = compattazione::Operazioni::predefinite())
    {
        // The test opens the archive first, as the window would hold it, and the run then takes it
        // over; the backup goes beside it as Tarvoni.OLD.
        db = ws.OpenDatabase(dir + QStringLiteral("/Tarvoni.mdb"));
        esito = compattazione::esegui(ws, db, dir + QStringLiteral("/Tarvoni.mdb"),
                                      dir + QStringLiteral("/Tarvoni.OLD"), op);
        return esito;
    }
};

}  // namespace

class TestCompattazione : public QObject
{
    Q_OBJECT

private slots:
    void altroProgramma_data();
    void altroProgramma();
    void fileWal();
    void collegamentoSimbolico_data();
    void collegamentoSimbolico();
    void backup_data();
    void backup();
    void paginaDanneggiata();
    void discoPieno_data();
    void discoPieno();
};

void TestCompattazione::altroProgramma_data()
{
    QTest::addColumn<QString>("altro");  // what the other program holds during the run

    QTest::newRow("scrittura in corso") << "scrittura";
    QTest::newRow("lettura in corso") << "lettura";
    QTest::newRow("file WAL con un lettore inattivo") << "wal";
}

// In each case another connection is on the file: a pending write, an open read transaction, or an
// idle reader of a WAL file. The run must refuse with the busy message and leave the file byte for
// byte. It must create no backup or temporaries and reopen the database.
void TestCompattazione::altroProgramma()
{
    QFETCH(QString, altro);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Tarvoni.mdb"));
    QCOMPARE(creaArchivio(file), QString());
    if (altro == u"wal")
        QCOMPARE(AltroProgramma(file).esegui("PRAGMA journal_mode = WAL"), SQLITE_OK);
    const QStringList prima = righe(file);
    AltroProgramma a(file);
    if (altro == u"scrittura")
        QCOMPARE(a.esegui("BEGIN IMMEDIATE; UPDATE Tarvoni SET senome = 'dell''altro' WHERE rowid = 1"),
                 SQLITE_OK);
    else if (altro == u"lettura")
        QCOMPARE(a.esegui("BEGIN; SELECT count(*) FROM Tarvoni"), SQLITE_OK);
    else
        QCOMPARE(a.esegui("SELECT count(*) FROM Tarvoni"), SQLITE_OK);
    // Captured after the other program acted, so this is the file as that program left it.
    const QByteArray bytes = bytesDi(file);

    Corsa c;
    c.esegui(dir.path());
    QVERIFY(!c.esito.riuscito);
    QCOMPARE(c.esito.errore,
             QStringLiteral("Backup e compattazione non eseguiti: un altro programma sta usando "
                            "l'archivio Tarvoni.mdb (errore 5). Chiudere l'altro programma e "
                            "riprovare.\n\n") +
                 INTATTO);
    QVERIFY(c.esito.databaseAperto && c.db->isOpen());
    QCOMPARE(bytesDi(file), bytes);
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("Tarvoni.OLD"))));
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.tmp*")}, QDir::Files), QStringList());

    // The other program's change is kept.
    c.db->Close();
    if (altro == u"scrittura") {
        QCOMPARE(a.esegui("COMMIT"), SQLITE_OK);
        QCOMPARE(
            fixture::readValue(file, QStringLiteral("SELECT senome FROM Tarvoni WHERE rowid = 1")).toString(),
            QStringLiteral("dell'altro"));
    } else {
        // The result is not checked: in the WAL case no transaction is open, so COMMIT fails
        // there.
        a.esegui("COMMIT");
        QCOMPARE(righe(file), prima);
    }
    QCOMPARE(fixture::readValue(file, QStringLiteral("PRAGMA integrity_check")).toString(),
             QStringLiteral("ok"));
}

void TestCompattazione::fileWal()
{
    // With nobody else on it, a WAL file comes back as one compacted file, with nothing beside.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Tarvoni.mdb"));
    QCOMPARE(creaArchivio(file), QString());
    QCOMPARE(AltroProgramma(file).esegui("PRAGMA journal_mode = WAL"), SQLITE_OK);
    const QStringList prima = righe(file);
    Corsa c;
    c.esegui(dir.path());
    QVERIFY2(c.esito.riuscito, qPrintable(c.esito.errore));
    c.db->Close();
    QCOMPARE(avanzi(dir.path()), QStringList());
    QCOMPARE(righe(file), prima);
    // The compacted file is back in rollback-journal mode, so reopening it puts no WAL file beside
    // it.
    QCOMPARE(fixture::readValue(file, QStringLiteral("PRAGMA journal_mode")).toString(),
             QStringLiteral("delete"));
    QCOMPARE(righe(dir.filePath(QStringLiteral("Tarvoni.OLD"))), prima);
    // Checked again after the reads of both files, which open connections of their own, so neither
    // the run nor the checks leave side files.
    QCOMPARE(avanzi(dir.path()), QStringList());
}

void TestCompattazione::collegamentoSimbolico_data()
{
    QTest::addColumn<bool>("esiste");  // the file the link names exists
    QTest::newRow("a un file") << true;
    QTest::newRow("a un file che non c'è") << false;
}

// The archive sits in a sibling folder, and Tarvoni.mdb is a relative symbolic link to it. When
// the target exists, the compaction writes through the link. When the target has vanished after
// opening, the run refuses, names the resolved path, and touches nothing.
void TestCompattazione::collegamentoSimbolico()
{
    QFETCH(bool, esiste);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("programma")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("dati")));
    const QString programma = dir.filePath(QStringLiteral("programma"));
    const QString vero = dir.filePath(QStringLiteral("dati/archivio.mdb"));
    QCOMPARE(creaArchivio(vero), QString());
    const QByteArray prima = bytesDi(vero);
    const QStringList righePrima = righe(vero);
    // The link's target is relative, resolved from the link's own folder.
    QVERIFY(QFile::link(QStringLiteral("../dati/archivio.mdb"), programma + QStringLiteral("/Tarvoni.mdb")));
    Corsa c;
    // Opened while the target still exists, so the open succeeds and only the run meets the broken
    // link.
    c.db = c.ws.OpenDatabase(programma + QStringLiteral("/Tarvoni.mdb"));
    if (!esiste)
        QVERIFY(QFile::rename(vero, vero + QStringLiteral(".via")));
    c.esito = compattazione::esegui(c.ws, c.db, programma + QStringLiteral("/Tarvoni.mdb"),
                                    programma + QStringLiteral("/Tarvoni.OLD"));
    if (!esiste) {
        QCOMPARE(c.esito.errore,
                 QStringLiteral("Backup e compattazione non eseguiti: Tarvoni.mdb è un "
                                "collegamento a %1, che non è un file.\n\nNessun file è stato "
                                "modificato.")
                     .arg(vero));
        QCOMPARE(bytesDi(vero + QStringLiteral(".via")), prima);
        return;
    }
    QVERIFY2(c.esito.riuscito, qPrintable(c.esito.errore));
    // The link still names the file, which is now the compacted one; the backup is its old bytes.
    QVERIFY(QFileInfo(programma + QStringLiteral("/Tarvoni.mdb")).isSymLink());
    // Smaller, because the space of the hundred deleted rows is given back.
    QVERIFY(QFileInfo(vero).size() < prima.size());
    QCOMPARE(righe(vero), righePrima);
    QCOMPARE(bytesDi(programma + QStringLiteral("/Tarvoni.OLD")), prima);
    // The reopened database resolves to the real file behind the link, not to the link's folder.
    QCOMPARE(QFileInfo(c.db->path()).canonicalFilePath(), QFileInfo(vero).canonicalFilePath());
    c.db->Close();
    QCOMPARE(avanzi(programma), QStringList());
    QCOMPARE(avanzi(dir.filePath(QStringLiteral("dati"))), QStringList());
}

void TestCompattazione::backup_data()
{
    QTest::addColumn<bool>("collegabile");  // the file system can make a hard link
    QTest::newRow("collegamento") << true;
    QTest::newRow("copia dove non si collega") << false;
}

// Without a usable hard link, op.collega returns a non-empty message. The run takes that as a
// failure and falls back to copying. Either way Tarvoni.OLD holds the old bytes under one name,
// and Tarvoni.mdb is a new file.
void TestCompattazione::backup()
{
    QFETCH(bool, collegabile);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Tarvoni.mdb"));
    const QString old = dir.filePath(QStringLiteral("Tarvoni.OLD"));
    QCOMPARE(creaArchivio(file), QString());
    const QByteArray prima = bytesDi(file);
    const ino_t originale = inode(file);
    compattazione::Operazioni op = compattazione::Operazioni::predefinite();
    if (!collegabile)
        op.collega = [](const QString &, const QString &) {
            return QStringLiteral("collegamento non consentito da questo disco");
        };
    Corsa c;
    c.esegui(dir.path(), op);
    QVERIFY2(c.esito.riuscito, qPrintable(c.esito.errore));
    QCOMPARE(bytesDi(old), prima);
    // A link is the old file itself, now under the backup's name alone; a copy is a file of its own.
    QCOMPARE(inode(old) == originale, collegabile);
    // Tarvoni.mdb has a new inode in both cases, being the compacted file put in its place.
    QVERIFY(inode(file) != originale);
    QCOMPARE(QFileInfo(old).size(), prima.size());
    struct stat s = {};
    QCOMPARE(::stat(QFile::encodeName(old).constData(), &s), 0);
    // One name only: with a link, the archive's name no longer points to the old file.
    QCOMPARE(s.st_nlink, nlink_t(1));

    // A save after the run reaches the archive and never the backup.
    auto rs = c.db->OpenRecordset(QStringLiteral("select * from Tarvoni ORDER BY secodice ASC"));
    rs->Edit();
    rs->Collect(QStringLiteral("senome"), QStringLiteral("dopo la compattazione"));
    rs->Update();
    QCOMPARE(bytesDi(old), prima);
    c.db->Close();
    QCOMPARE(avanzi(dir.path()), QStringList());
}

// The damage hits the archive after it is opened. The backup copy is made first and given a fixed
// modification time, so the message can name it with a known stamp.
void TestCompattazione::paginaDanneggiata()
{
    // A table page overwritten: the archive is named damaged, the good backup is named, and
    // nothing is overwritten.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Tarvoni.mdb"));
    const QString old = dir.filePath(QStringLiteral("Tarvoni.OLD"));
    QCOMPARE(creaArchivio(file), QString());
    QVERIFY(QFile::copy(file, old));
    {
        QFile f(old);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(
            f.setFileTime(QDateTime(QDate(2025, 3, 1), QTime(10, 30)), QFileDevice::FileModificationTime));
    }
    // dbstat lists each page of the table. OFFSET 3 takes its fourth leaf page, leaving the header
    // and the table's first pages readable.
    const int pagina =
        fixture::readValue(file, QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'Tarvoni' AND "
                                                "pagetype = 'leaf' ORDER BY pageno LIMIT 1 OFFSET 3"))
            .toInt();
    // Page 1 holds the database header; overwriting it would change which check fails.
    QVERIFY(pagina > 1);
    Corsa c;
    c.db = c.ws.OpenDatabase(file);
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Pages are numbered from 1 and taken as 4096 bytes, so page 5 starts at byte 16384 and
        // the write covers exactly that page.
        QVERIFY(f.seek(qint64(pagina - 1) * 4096));
        f.write(QByteArray(4096, '\x5a'));
    }
    const QByteArray danneggiato = bytesDi(file), backup = bytesDi(old);
    // The run must refuse before writing either file, and point to the intact backup.
    c.esito = compattazione::esegui(c.ws, c.db, file, old);
    QCOMPARE(c.esito.errore,
             QStringLiteral(
                 "L'archivio Tarvoni.mdb è danneggiato: backup e compattazione non sono stati eseguiti e "
                 "nessun file è stato sovrascritto.\n\nLa copia di sicurezza integra più recente è "
                 "Tarvoni.OLD (01/03/2025 10:30): chiudere il programma e copiarla su Tarvoni.mdb per "
                 "riprendere il lavoro da quel punto."));
    QCOMPARE(bytesDi(file), danneggiato);
    QCOMPARE(bytesDi(old), backup);
    c.db->Close();
    QCOMPARE(avanzi(dir.path()), QStringList());
}

// Three places where the disk can run out: the run's own space check, the backup copy, and the
// compaction's write. testo is the start of the expected message.
void TestCompattazione::discoPieno_data()
{
    QTest::addColumn<QString>("dove");
    QTest::addColumn<QString>("testo");  // what the message says of the disk

    QTest::newRow("controllo dello spazio")
        << "controllo"
        << "Compattazione non riuscita: spazio esaurito sul disco (servono ";
    QTest::newRow("copia su un disco piccolo")
        << "copia"
        << "Backup non riuscito: impossibile scrivere Tarvoni.OLD.tmp: spazio esaurito sul disco "
           "(errore di sistema 28)";
    QTest::newRow("compattazione su un disco piccolo")
        << "compattazione"
        << "Compattazione non riuscita: errore 1013 del motore di database: spazio esaurito sul "
           "disco (errore 13)";
}

// The check case only stubs the free space at 1000 bytes. The other two cases mount a 400 KB
// tmpfs, which needs root, and report the free space as -1. In the copy case the hard link is
// refused too, so the backup is written as a full copy and meets the full disk.
void TestCompattazione::discoPieno()
{
    QFETCH(QString, dove);
    QFETCH(QString, testo);
    QTemporaryDir dir;
    compattazione::Operazioni op = compattazione::Operazioni::predefinite();
    QString cartella = dir.path();
    bool montato = false;
    if (dove == u"controllo") {
        op.spazioLibero = [](const QString &) { return qint64(1000); };
    } else {
        // A small file system of its own: the archive fits, a second copy of it does not.
        cartella = dir.filePath(QStringLiteral("piccolo"));
        QVERIFY(QDir().mkpath(cartella));
        montato = QProcess::execute(QStringLiteral("mount"),
                                    {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                     QStringLiteral("size=400k"), QStringLiteral("tmpfs"), cartella}) == 0;
        if (!montato)
            QSKIP("no small file system can be mounted here (needs root)");
        op.spazioLibero = [](const QString &) { return qint64(-1); };  // the write itself must tell
        if (dove == u"copia")
            op.collega = [](const QString &, const QString &) { return QStringLiteral("no"); };
    }
    // Unmounts at every exit from here on, including the early return of a failed QVERIFY, and
    // only when something was mounted.
    struct Smonta
    {
        bool montato;
        QString cartella;
        ~Smonta()
        {
            if (montato)
                QProcess::execute(QStringLiteral("umount"), {cartella});
        }
    } smonta{montato, cartella};
    const QString file = cartella + QStringLiteral("/Tarvoni.mdb");
    QCOMPARE(creaArchivio(file), QString());
    // The archive is created on the small disk first; only then does ballast fill the remaining
    // space.
    if (montato) {
        // Fill the rest of the disk but for a little less than the archive.
        QFile zavorra(cartella + QStringLiteral("/zavorra"));
        QVERIFY(zavorra.open(QIODevice::WriteOnly));
        // Free space minus half the archive's size. With 300 KB free and a 200 KB archive, the
        // ballast is 200 KB, leaving 100 KB: too little for a second whole copy.
        const qint64 libero = QStorageInfo(cartella).bytesAvailable() - QFileInfo(file).size() / 2;
        QVERIFY(libero > 0);
        zavorra.write(QByteArray(libero, 'z'));
    }
    const QByteArray prima = bytesDi(file);
    Corsa c;
    c.esegui(cartella, op);
    QVERIFY(!c.esito.riuscito);
    // startsWith, because the space figures that follow in the check message vary.
    QVERIFY2(c.esito.errore.startsWith(testo), qPrintable(c.esito.errore));
    QVERIFY(c.esito.databaseAperto);
    QCOMPARE(bytesDi(file), prima);
    // A failed run leaves no backup behind.
    QVERIFY(!QFileInfo::exists(cartella + QStringLiteral("/Tarvoni.OLD")));
    c.db->Close();
    QCOMPARE(avanzi(cartella), QStringList());
}

QTEST_GUILESS_MAIN(TestCompattazione)
#include "test_compattazione.moc"
