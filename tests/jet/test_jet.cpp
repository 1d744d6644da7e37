// The user's Access archive: the header, the child reader over real files made by Access
// (../shared/jet) and over archives made by tools/fixturejet.py (data/), the conversion,
// every refusal with the Jet file left as it was, a kill during the conversion.

#include "jet/archivio.h"
#include "jet/conversione.h"
#include "jet/figlio.h"
#include "jet/intestazione.h"
#include "jet/lettore.h"
#include "jet/trama.h"
#include "support/programdir.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <cstring>

namespace {

QString condivisi(const char *nome)
{
    return QStringLiteral(TARVONI_SOURCE_DIR "/../shared/jet/") + QLatin1String(nome);
}

QString dati(const char *nome)
{
    return QStringLiteral(TARVONI_SOURCE_DIR "/tests/jet/data/") + QLatin1String(nome);
}

QByteArray bytesDi(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void scrivi(const QString &file, const QByteArray &b)
{
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(b), b.size());
}

jet::Lettore lettore()
{
    return jet::Lettore::delProgramma(QStringLiteral(TARVONI_ESEGUIBILE));
}

// The frames of the reader run in this process over one table.
QList<jet::Trama> trameDi(const QString &file, const QByteArray &tabella)
{
    QByteArray tutto;
    jet::esporta(
        QFile::encodeName(file).constData(), [&](const QByteArray &t) { tutto += t; }, tabella);
    QList<jet::Trama> out;
    jet::Decodificatore d(tutto);
    while (auto t = d.prossima())
        out.append(*t);
    return out;
}

QStringList campi(const jet::Trama &t)
{
    QStringList out;
    for (const QByteArray &c : t.campi)
        out << (c.isNull() ? QStringLiteral("<null>") : QString::fromUtf8(c));
    return out;
}

// The values of one column of the section table of an archive file.
QStringList colonnaDi(const QString &file, const QString &nome)
{
    return colonna(file, QStringLiteral("SELECT \"%1\" FROM Tarvoni ORDER BY secodice").arg(nome));
}

}  // namespace

class TestJet : public QObject
{
    Q_OBJECT

private slots:
    void intestazione_data();
    void intestazione();
    void trameGuaste_data();
    void trameGuaste();
    void tipiDiAccess_data();
    void tipiDiAccess();
    void colonne_data();
    void colonne();
    void conversione_data();
    void conversione();
    void rifiuti_data();
    void rifiuti();
    void lettoreCheCadeOTace_data();
    void lettoreCheCadeOTace();
    void originaleGiaPresente();
    void libmdbCheNonFinisce();
    void killDuranteLaConversione();
};

void TestJet::intestazione_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("formato");
    QTest::addColumn<bool>("password");
    QTest::newRow("Access 2000, vuoto")
        << bytesDi(condivisi("V2000-empty.mdb")) << int(jet::Intestazione::Jet4) << false;
    QTest::newRow("Access 2002-2003")
        << bytesDi(condivisi("V2003-empty.mdb")) << int(jet::Intestazione::Jet4) << false;
    QTest::newRow("Access 97") << bytesDi(condivisi("V1997-test.mdb")) << int(jet::Intestazione::Jet3)
                               << false;
    QTest::newRow("Access 97 senza password")
        << bytesDi(condivisi("password-V1997_no-password.mdb")) << int(jet::Intestazione::Jet3) << false;
    QTest::newRow("Access 2000 con password")
        << bytesDi(condivisi("password-V2000_with-password.mdb")) << int(jet::Intestazione::Jet4) << true;
    QTest::newRow("archivio di prova")
        << bytesDi(dati("tarvoni-jet4.mdb")) << int(jet::Intestazione::Jet4) << false;
    QByteArray ace = bytesDi(dati("tarvoni-jet4.mdb"));
    ace.replace(4, 15, "Standard ACE DB");
    ace[0x14] = 2;
    QTest::newRow("Access 2007") << ace << int(jet::Intestazione::Ace) << false;
    QByteArray sqlite = bytesDi(QStringLiteral(TARVONI_PROGRAM_DIR "/Tarvoni.mdb"));
    QTest::newRow("SQLite") << sqlite << int(jet::Intestazione::Altro) << false;
    QByteArray futuro = bytesDi(condivisi("V2000-empty.mdb"));
    futuro[0x14] = 7;
    QTest::newRow("Jet di formato sconosciuto") << futuro << int(jet::Intestazione::Altro) << false;
    QTest::newRow("corto") << bytesDi(condivisi("V2000-empty.mdb")).left(64) << int(jet::Intestazione::Altro)
                           << false;
}

void TestJet::intestazione()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, formato);
    QFETCH(bool, password);
    QVERIFY(bytes.size() >= 64);
    const jet::Intestazione i = jet::esamina(bytes.left(4096));
    QCOMPARE(int(i.formato), formato);
    QCOMPARE(i.password, password);
}

void TestJet::trameGuaste_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("intere");
    QTest::addColumn<bool>("guasto");
    const QByteArray riga = jet::codifica(jet::Tipo::Riga, {QByteArray("a"), QByteArray(), QByteArray("")});
    QTest::newRow("intera") << riga << 1 << false;
    QTest::newRow("tagliata nel corpo") << riga.left(riga.size() - 1) << 0 << true;
    QTest::newRow("tagliata nella lunghezza") << riga.left(3) << 0 << true;
    QTest::newRow("tipo sconosciuto") << QByteArray("Z\0\0\0\0", 5) << 0 << true;
    QByteArray campoLungo = riga;
    campoLungo[5] = char(0x7F);  // a field longer than its frame
    QTest::newRow("campo oltre la trama") << campoLungo << 0 << true;
    QTest::newRow("seconda guasta") << riga + riga.left(7) << 1 << true;
}

void TestJet::trameGuaste()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, intere);
    QFETCH(bool, guasto);
    jet::Decodificatore d(bytes);
    int lette = 0;
    while (auto t = d.prossima()) {
        ++lette;
        QCOMPARE(campi(*t), (QStringList{QStringLiteral("a"), QStringLiteral("<null>"), QString()}));
        QVERIFY(!t->campi[2].isNull());
    }
    QCOMPARE(lette, intere);
    QCOMPARE(d.guasto(), guasto);
}

void TestJet::tipiDiAccess_data()
{
    // Files made by Access; the values as mdb-reader (an independent reader) gives them.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QList<QStringList>>("righe");
    const QStringList colonne{"A", "10", "B", "10", "C", "2", "D", "3", "E",
                              "4", "F",  "7", "G",  "8", "H", "5", "I", "1"};
    const QStringList uno{"abcdefg",    "hijklmnop", "2", "222", "333333333", "444.55500000000001",
                          "1974-09-21", "3.5000",    "1"};
    const QStringList zero{"a", "b", "0", "0", "0", "0", "1981-12-12", "0.0000", "0"};
    QTest::newRow("Access 2000") << condivisi("V2000-test.mdb") << QList<QStringList>{colonne, uno, zero};
    QTest::newRow("Access 97") << condivisi("V1997-test.mdb") << QList<QStringList>{colonne, zero, uno};
}

void TestJet::tipiDiAccess()
{
    QFETCH(QString, file);
    QFETCH(QList<QStringList>, righe);
    const QList<jet::Trama> trame = trameDi(file, "table1");
    QCOMPARE(trame.size(), righe.size() + 1);
    QCOMPARE(trame[0].tipo, jet::Tipo::Colonne);
    QCOMPARE(campi(trame[0]), righe[0]);
    for (qsizetype i = 1; i < righe.size(); ++i) {
        QCOMPARE(trame[i].tipo, jet::Tipo::Riga);
        QCOMPARE(campi(trame[i]), righe[i]);
    }
    QCOMPARE(trame.last().tipo, jet::Tipo::Fine);
    QCOMPARE(campi(trame.last()), (QStringList{"2", "2"}));
}

void TestJet::colonne_data()
{
    // The columns of a table as the child hands them over: name and libmdb's type.
    QTest::addColumn<QStringList>("nomi");
    QTest::addColumn<QString>("errore");
    QTest::addColumn<QStringList>("scritte");
    QTest::addColumn<QStringList>("extra");
    QTest::newRow("nomi in altre lettere") << QStringList{"SECODICE", "SeNome", "SECITTÀ"} << QString()
                                           << QStringList{"secodice", "senome", "secittà"} << QStringList{};
    QTest::newRow("colonne in più") << QStringList{"secodice", "senome", "Note", "QSL via"} << QString()
                                    << QStringList{"secodice", "senome", "Note", "QSL via"}
                                    << QStringList{"Note", "QSL via"};
    QTest::newRow("il nome della chiave di SQLite")
        << QStringList{"secodice", "senome", "ROWID"} << QString()
        << QStringList{"secodice", "senome", "ROWID_access"} << QStringList{"ROWID_access"};
    QTest::newRow("senza senome") << QStringList{"secodice", "nome"}
                                  << QStringLiteral("non ha la colonna senome:") << QStringList{}
                                  << QStringList{};
    QTest::newRow("senza codice e nome")
        << QStringList{"codice", "nome"} << QStringLiteral("non ha le colonne secodice e senome:")
        << QStringList{} << QStringList{};
}

void TestJet::colonne()
{
    QFETCH(QStringList, nomi);
    QFETCH(QString, errore);
    QFETCH(QStringList, scritte);
    QFETCH(QStringList, extra);
    jet::TabellaJet t;
    for (const QString &n : nomi)
        t.colonne.append({n, 10});
    t.righe.append(QList<QByteArray>(nomi.size(), QByteArray("x")));
    const jet::Conversione c = jet::converti(t);
    if (!errore.isEmpty()) {
        QVERIFY2(c.errore.contains(errore), qPrintable(c.errore));
        QVERIFY(c.sezioni.righe.isEmpty());
        return;
    }
    QCOMPARE(c.errore, QString());
    QCOMPARE(c.sezioni.colonne, scritte);
    QCOMPARE(c.sezioni.extra, extra);
    QCOMPARE(c.anteprima.extra, extra);
    QCOMPARE(c.sezioni.righe.size(), 1);
    QCOMPARE(c.anteprima.mancanti.size() + c.anteprima.trovate.size(), 21);
}

void TestJet::conversione_data()
{
    // The same rows in both formats: Jet 3 keeps text in Windows-1252, Jet 4 in UCS-2.
    QTest::addColumn<QString>("file");
    QTest::newRow("Access 2000 (Jet 4)") << dati("tarvoni-jet4.mdb");
    QTest::newRow("Access 97 (Jet 3)") << dati("tarvoni-jet3.mdb");
}

void TestJet::conversione()
{
    QFETCH(QString, file);
    QTemporaryDir cartella;
    const QString filedb = cartella.filePath(QStringLiteral("Tarvoni.mdb"));
    QVERIFY(QFile::copy(file, filedb));
    const QByteArray originale = bytesDi(filedb);

    const jet::EsitoConversione esito =
        jet::convertiArchivio(lettore(), filedb, cartella.filePath(QStringLiteral("Tarvoni-jet.mdb")));
    QCOMPARE(esito.errore, QString());
    QCOMPARE(bytesDi(cartella.filePath(QStringLiteral("Tarvoni-jet.mdb"))), originale);
    QVERIFY(!QFile::exists(filedb + QStringLiteral(".conversione")));
    QCOMPARE(QDir(cartella.path()).entryList(QDir::Files).size(), 2);
    QVERIFY(!jet::esaminaFile(filedb).jet());

    QCOMPARE(colonnaDi(filedb, "secodice"), (QStringList{"A01", "B02", "C03", "D04", "E05"}));
    QCOMPARE(colonnaDi(filedb, "senome"),
             (QStringList{"Forlì", "Cantù", "Sant'Agata di Militello", "Ascoli Piceno", ""}));
    QCOMPARE(colonnaDi(filedb, "secittà"), (QStringList{"Forlì", "Cantù", "Sant'Agata", "<null>", "<null>"}));
    QCOMPARE(colonnaDi(filedb, "senomededica"),
             (QStringList{"Niccolò Rossi", "<null>", "<null>", "<null>", "<null>"}));
    // Found by name whatever its letter case (SECALL in the file).
    QCOMPARE(colonnaDi(filedb, "secall"), (QStringList{"IQ4FO", "IQ2CU", "IQ9SA", "IQ6AP", "<null>"}));
    QCOMPARE(colonnaDi(filedb, "sedata"),
             (QStringList{"2003-05-17", "2005-11-03", "1999-12-31", "<null>", "<null>"}));
    QCOMPARE(
        colonna(filedb, "SELECT typeof(sefrequenza) || ':' || sefrequenza FROM Tarvoni ORDER BY secodice"),
        (QStringList{"real:14.2", "real:144.3", "real:7.0", "<null>", "<null>"}));
    QCOMPARE(colonna(filedb,
                     "SELECT typeof(serst_dato) || ':' || serst_dato || '/' || serst_ricevuto FROM Tarvoni "
                     "ORDER BY secodice"),
             (QStringList{"integer:59/57", "integer:59/59", "integer:599/579", "<null>", "<null>"}));
    QCOMPARE(colonnaDi(filedb, "sestatus"), (QStringList{"L", "C", "A", "N", "<null>"}));
    QCOMPARE(colonnaDi(filedb, "seflaghf"), (QStringList{"1", "0", "1", "0", "0"}));
    QCOMPARE(colonnaDi(filedb, "seflagvhf"), (QStringList{"0", "1", "1", "0", "0"}));
    // The column beyond the described ones comes along as text.
    QCOMPARE(colonnaDi(filedb, "senote"),
             (QStringList{"Cartolina chiesta via bureau.", "Recapito: Città € 3, è così", "<null>", "<null>",
                          "<null>"}));
    QCOMPARE(colonna(filedb, "SELECT type FROM pragma_table_info('Tarvoni') WHERE name = 'senote'"),
             QStringList{"TEXT"});
    // The schema is the program's: the indexes and the exact status comparison.
    QCOMPARE(colonna(filedb, "SELECT count(*) FROM Tarvoni WHERE sestatus = 'l'"), QStringList{"0"});
    QCOMPARE(colonna(filedb, "SELECT name FROM sqlite_master WHERE type = 'index' ORDER BY name"),
             (QStringList{"Tarvoni_secall", "Tarvoni_secodice"}));

    QVERIFY2(esito.riepilogo.contains(QStringLiteral("Righe: 5")), qPrintable(esito.riepilogo));
    QVERIFY(esito.riepilogo.contains(
        QStringLiteral("Non lavorate (N): 1, lavorate (L): 1, confermate (C): 1, accreditate (A): 1")));
    QVERIFY(esito.riepilogo.contains(QStringLiteral("Colonne mancanti: nessuna")));
    QVERIFY(esito.riepilogo.contains(QStringLiteral("Colonne in più (tenute come testo): senote")));
    QVERIFY(esito.riepilogo.contains(QStringLiteral("Date con un'ora del giorno: 1 ")));
}

void TestJet::rifiuti_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("messaggio");
    QTest::newRow("password") << bytesDi(condivisi("password-V2000_with-password.mdb"))
                              << QStringLiteral("L'archivio Access è protetto da una password.");
    QTest::newRow("nessuna tabella") << bytesDi(condivisi("V2000-empty.mdb"))
                                     << QStringLiteral(
                                            "non contiene la tabella Tarvoni. Tabelle trovate: nessuna.");
    QTest::newRow("altre tabelle") << bytesDi(condivisi("V2000-test.mdb"))
                                   << QStringLiteral("Tabelle trovate: Table1, Table2, Table3, Table4.");
    QTest::newRow("senza secodice") << bytesDi(dati("senzacodice-jet4.mdb"))
                                    << QStringLiteral("non ha la colonna secodice:");
    const QByteArray buono = bytesDi(dati("tarvoni-jet4.mdb"));
    QTest::newRow("tagliato a metà") << buono.left(buono.size() / 2) << QStringLiteral("danneggiat");
    QByteArray caso(buono.size(), '\0');
    QRandomGenerator rng(20261218);
    for (char &c : caso)
        c = char(rng.generate() & 0xFF);
    caso.replace(0, 4096, buono.left(4096));
    QTest::newRow("byte a caso dopo l'intestazione") << caso << QStringLiteral("danneggiat");
    // An Access 2007 file is tried: this one, cut, is not read whole.
    QByteArray ace = buono.left(buono.size() / 2);
    ace.replace(4, 15, "Standard ACE DB");
    ace[0x14] = 2;
    QTest::newRow("Access 2007 tagliato") << ace << QStringLiteral("danneggiat");
    QTest::newRow("non Access") << QByteArray("SQLite format 3\0", 16).leftJustified(8192, '\0')
                                << QStringLiteral("non è un archivio Access (Jet 3 o Jet 4)");
}

void TestJet::rifiuti()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, messaggio);
    QTemporaryDir cartella;
    const QString filedb = cartella.filePath(QStringLiteral("Tarvoni.mdb"));
    scrivi(filedb, bytes);
    const jet::EsitoConversione esito =
        jet::convertiArchivio(lettore(), filedb, cartella.filePath(QStringLiteral("Tarvoni-jet.mdb")));
    QVERIFY2(esito.errore.contains(messaggio), qPrintable(esito.errore));
    QVERIFY(esito.errore.endsWith(QStringLiteral("Nulla è stato cambiato.")));
    QCOMPARE(bytesDi(filedb), bytes);
    QCOMPARE(QDir(cartella.path()).entryList(QDir::Files), QStringList{"Tarvoni.mdb"});
}

void TestJet::lettoreCheCadeOTace_data()
{
    QTest::addColumn<QString>("comando");
    QTest::addColumn<qint64>("limite");
    QTest::addColumn<QString>("messaggio");
    QTest::newRow("crash") << QStringLiteral("kill -SEGV $$") << qint64(1)
                           << QStringLiteral("si è interrotta di colpo");
    QTest::newRow("non finisce") << QStringLiteral("exec sleep 30") << qint64(1)
                                 << QStringLiteral("non è finita entro 0,8 secondi ed è stata fermata");
    QTest::newRow("troppi dati") << QStringLiteral("exec cat /dev/zero") << qint64(1)
                                 << QStringLiteral("più dati di quanti se ne possano leggere (oltre 1 MB)");
    QTest::newRow("altro che trame") << QStringLiteral("echo Segmentation fault") << qint64(1)
                                     << QStringLiteral("è incompleta: il file è danneggiato");
    QTest::newRow("senza la fine") << QStringLiteral("exit 0") << qint64(1)
                                   << QStringLiteral("è incompleta: il file è danneggiato");
}

void TestJet::lettoreCheCadeOTace()
{
    QFETCH(QString, comando);
    QFETCH(qint64, limite);
    QFETCH(QString, messaggio);
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    jet::Lettore l;
    l.programma = QStringLiteral("/bin/sh");
    l.argomenti = {QStringLiteral("-c"), comando, QStringLiteral("lettore")};
    l.scadenzaMs = 800;
    l.limiteByte = limite << 20;
    QElapsedTimer t;
    t.start();
    const jet::TabellaJet tabella = jet::leggiTabella(l, dati("tarvoni-jet4.mdb"));
    QLocale::setDefault(QLocale::c());
    QVERIFY2(tabella.errore.contains(messaggio), qPrintable(tabella.errore));
    QVERIFY(tabella.righe.isEmpty());
    QVERIFY(t.elapsed() < 20000);
}

void TestJet::originaleGiaPresente()
{
    // A Tarvoni-jet.mdb of another archive is never replaced: the user moves it first.
    QTemporaryDir cartella;
    const QString filedb = cartella.filePath(QStringLiteral("Tarvoni.mdb"));
    const QString originale = cartella.filePath(QStringLiteral("Tarvoni-jet.mdb"));
    QVERIFY(QFile::copy(dati("tarvoni-jet4.mdb"), filedb));
    QVERIFY(QFile::copy(dati("tarvoni-jet3.mdb"), originale));
    const jet::EsitoConversione esito = jet::convertiArchivio(lettore(), filedb, originale);
    QVERIFY2(
        esito.errore.contains(QStringLiteral("esiste già Tarvoni-jet.mdb, diverso da Tarvoni.mdb: spostarlo "
                                             "altrove e riprovare")),
        qPrintable(esito.errore));
    QCOMPARE(bytesDi(filedb), bytesDi(dati("tarvoni-jet4.mdb")));
    QCOMPARE(bytesDi(originale), bytesDi(dati("tarvoni-jet3.mdb")));
    QCOMPARE(QDir(cartella.path()).entryList(QDir::Files), (QStringList{"Tarvoni-jet.mdb", "Tarvoni.mdb"}));
}

void TestJet::libmdbCheNonFinisce()
{
    // A damaged Access 97 file (found by the fuzz target) on which libmdb reads its
    // catalogue for ever: the deadline stops the child, the program goes on.
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    QTemporaryDir cartella;
    const QString filedb = cartella.filePath(QStringLiteral("Tarvoni.mdb"));
    QVERIFY(QFile::copy(dati("giro-infinito-jet3.mdb"), filedb));
    const QByteArray prima = bytesDi(filedb);
    jet::Lettore l = lettore();
    l.scadenzaMs = 1500;
    const jet::EsitoConversione esito =
        jet::convertiArchivio(l, filedb, cartella.filePath(QStringLiteral("Tarvoni-jet.mdb")));
    QLocale::setDefault(QLocale::c());
    QVERIFY2(esito.errore.contains(QStringLiteral("non è finita entro 1,5 secondi ed è stata fermata")),
             qPrintable(esito.errore));
    QCOMPARE(bytesDi(filedb), prima);
    QCOMPARE(QDir(cartella.path()).entryList(QDir::Files), QStringList{"Tarvoni.mdb"});
}

void TestJet::killDuranteLaConversione()
{
    // The test starts itself converting (see main) and kills it at moments spread over the
    // time a whole conversion takes here: the archive is always either the Jet file
    // untouched or the whole new one.
    const QString fonte = dati("molte-jet4.mdb");
    const QByteArray originale = bytesDi(fonte);
    QVERIFY(!originale.isEmpty());
    const auto avvia = [&](QProcess &p, const QString &filedb) {
        QVERIFY(QFile::copy(fonte, filedb));
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--converti"), filedb});
        QVERIFY(p.waitForStarted());
    };
    qint64 intera = 0;
    {
        QTemporaryDir cartella;
        QProcess p;
        QElapsedTimer t;
        t.start();
        avvia(p, cartella.filePath(QStringLiteral("Tarvoni.mdb")));
        QVERIFY(p.waitForFinished(60000));
        intera = t.elapsed();
        QCOMPARE(p.exitCode(), 0);
    }
    int prima = 0, dopo = 0;
    for (int passo = 0; passo <= 20; ++passo) {
        QTemporaryDir cartella;
        const QString filedb = cartella.filePath(QStringLiteral("Tarvoni.mdb"));
        QProcess p;
        avvia(p, filedb);
        QThread::msleep(intera * passo / 18);
        ::kill(pid_t(p.processId()), SIGKILL);
        p.waitForFinished();
        if (bytesDi(filedb) == originale) {
            ++prima;
        } else {
            ++dopo;
            QCOMPARE(colonna(filedb, "SELECT count(*) FROM Tarvoni"), QStringList{"2000"});
            QCOMPARE(bytesDi(cartella.filePath(QStringLiteral("Tarvoni-jet.mdb"))), originale);
        }
        // What the killed run left is cleared by the next, which ends the work.
        const jet::EsitoConversione esito =
            jet::convertiArchivio(lettore(), filedb, cartella.filePath(QStringLiteral("Tarvoni-jet.mdb")));
        if (jet::esaminaFile(filedb).jet())
            QCOMPARE(esito.errore, QString());
        QCOMPARE(colonna(filedb, "SELECT count(*) FROM Tarvoni"), QStringList{"2000"});
        QVERIFY(!QFile::exists(filedb + QStringLiteral(".conversione")));
    }
    qInfo("conversione intera in %lld ms; uccisi prima della sostituzione: %d, dopo: %d", intera, prima,
          dopo);
    QVERIFY(prima > 0);
    QVERIFY(dopo > 0);
}

// "--converti <file>": converts as start-up does, in a process the test can kill.
int main(int argc, char *argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "--converti") == 0) {
        QCoreApplication app(argc, argv);
        const QString filedb = QString::fromLocal8Bit(argv[2]);
        const jet::EsitoConversione e = jet::convertiArchivio(
            lettore(), filedb, QFileInfo(filedb).absolutePath() + QStringLiteral("/Tarvoni-jet.mdb"));
        return e.errore.isEmpty() ? 0 : 1;
    }
    QCoreApplication app(argc, argv);
    TestJet t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_jet.moc"
