// Start-up on a temporary program directory, the main window and its menus.

#include "shell/aiuto.h"
#include "shell/avvio.h"
#include "shell/infomenu.h"
#include "shell/menu.h"
#include "store/tabelle/statoesatto.h"
#include "store/tabelle/tarvoni.h"
#include "support/messaggiscriptati.h"
#include "support/programdir.h"

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLockFile>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>

#include "editor/ricerca.h"
#include "editor/tarvoni.h"

namespace {

// Reads the whole file into memory. The open result is not checked, so a missing or unreadable
// file yields an empty array, and callers compare that like any other content.
QByteArray bytesDi(const QString &f)
{
    QFile file(f);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Looks up a QLabel among the main window's children by object name and returns its text. The
// result of findChild is dereferenced directly, so the label must exist or the test crashes rather
// than failing.
QString etichetta(Avvio &a, const char *nome)
{
    return a.menu->findChild<QLabel *>(nome)->text();
}

// Whether the heading that carries the anchor stands in the visible part of the guide,
// and where the view is scrolled to.
bool capitoloInVista(QTextBrowser *b, const QString &ancora, int *scorrimento)
{
    *scorrimento = b->verticalScrollBar()->value();
    // Walks every block and, inside it, every text fragment. The first fragment whose character
    // format lists the anchor decides the answer. An anchor that is absent from the guide gives
    // false, with the scroll value still written out.
    for (QTextBlock blocco = b->document()->begin(); blocco.isValid(); blocco = blocco.next())
        for (auto it = blocco.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().anchorNames().contains(ancora)) {
                // The block's top edge in document coordinates is compared directly with the
                // scroll bar value. This works because the browser scrolls the document one pixel
                // per scroll-bar step.
                const qreal y = b->document()->documentLayout()->blockBoundingRect(blocco).top();
                // Visible means the top lies in the half-open range from the scroll position to
                // the scroll position plus the viewport height. Example: at scroll 1200 with a
                // viewport of 400, a heading at 1350 counts, while one at 1600 or 1190 does not.
                return y >= *scorrimento && y < *scorrimento + b->viewport()->height();
            }
    return false;
}

// An INI file whose user section lists all eight keys with empty values. The lines end in CRLF.
// The keys match, one for one, the eight prompts expected in tutteLeChiaviVuote.
const QByteArray kIniTutteVuote = "[INI_utente]\r\nINI_call=\r\nINI_nome=\r\nINI_wwlocator=\r\nINI_via=\r\n"
                                  "INI_citt\xe0=\r\nINI_cap=\r\nINI_provincia=\r\nINI_email=\r\n";

}  // namespace

// Each private slot is a test case run by QTest::qExec. A slot ending in _data fills the rows that
// the slot of the same name without the suffix runs once per row.
class TestAvvio : public QObject
{
    Q_OBJECT

private slots:
    void avvioNormale();
    void nomiInAltreMaiuscole();
    void archivioVecchioResoEsatto();
    void iniMancante();
    void chiavi_data();
    void chiavi();
    void tutteLeChiaviVuote();
    void cartellaConOSenzaSeparatore();
    void databaseNonApribile_data();
    void databaseNonApribile();
    void secondaCopia();
    void bloccoAbbandonatoNonFerma();
    void locatoreProprioNonValido();
    void qrbDallaStazione();
    void menuVociEOrdine();
    void uscita_data();
    void uscita();
    void autoreUnaSolaFinestra();
    void aiuto();
    void aiutoConF1_data();
    void aiutoDallaRicerca();
    void aiutoConF1();
    void aiutoDalleEtichette();
    void escChiude_data();
    void escChiude();
    void escNonPerdeLaModifica();
    void tabEsceDallaGriglia_data();
    void tabEsceDallaGriglia();
};

// Runs a complete start-up on the standard INI and a database holding one section. No message may
// be shown, the main window must be visible, and the labels, the open connection and the derived
// session and message values are checked.
void TestAvvio::avvioNormale()
{
    ProgramDir pd;
    pd.iniStandard();
    pd.creaDatabase({{{"secodice", "0101"}, {"senome", "Sezione di Prova"}}});
    MessaggiScriptati m;
    Avvio a(m);
    QVERIFY(a.avvia(pd.path()));
    QVERIFY(m.mostrati.isEmpty());
    QVERIFY(a.menu && a.menu->isVisible());
    QCOMPARE(a.menu->windowTitle(), QStringLiteral("Gestione Diploma delle Tarvoni A.R.I."));
    QCOMPARE(etichetta(a, "versione"), QStringLiteral("Rev. 1.0"));
    QCOMPARE(etichetta(a, "lblinuso"), QStringLiteral("IZ0XYZ Mario Prova"));
    QVERIFY(a.sessione.dbprincipale && a.sessione.dbprincipale->isOpen());
    QCOMPARE(a.sessione.filedb, pd.file("Tarvoni.mdb"));
    // The expected value is computed with the session's own pigreco, so the comparison is exact
    // and checks the formula rather than a rounded constant.
    QCOMPARE(a.sessione.kmradiante, 40009.0 / (2 * a.sessione.pigreco));
    QCOMPARE(a.messages.stilemessaggio, QStringLiteral("276"));
    QCOMPARE(a.messages.titolomessaggio, QStringLiteral("Errori in file Tarvoni.INI"));
    QCOMPARE(a.stazione.stazcitta, QStringLiteral("Milano"));
    // The main window is held through a QPointer and is deleted explicitly. Otherwise it would
    // outlive the test case and its temporary directory.
    delete a.menu.data();
}

void TestAvvio::nomiInAltreMaiuscole()
{
    // Files copied from a Windows machine keep the letter case they had there.
    ProgramDir pd;
    pd.iniStandard();
    pd.creaDatabase({{{"secodice", "0101"}, {"senome", "Sezione di Prova"}}});
    // The files are renamed to upper case. Start-up must find them whatever their case, and the
    // paths it stores must be the names actually on disk.
    QVERIFY(QFile::rename(pd.file("Tarvoni.ini"), pd.file("TARVONI.INI")));
    QVERIFY(QFile::rename(pd.file("Tarvoni.mdb"), pd.file("TARVONI.MDB")));
    MessaggiScriptati m;
    Avvio a(m);
    QVERIFY(a.avvia(pd.path()));
    QVERIFY(m.mostrati.isEmpty());
    QCOMPARE(a.stazione.fileini, pd.file("TARVONI.INI"));
    QCOMPARE(a.sessione.filedb, pd.file("TARVONI.MDB"));
    QVERIFY(!a.stazione.stazcall.isEmpty());
    QVERIFY(a.sessione.databaseAperto());
    delete a.menu.data();
}

// Builds a database from the shipped schema, with the status column given NOCASE collation. It
// inserts one upper-case and one lower-case status letter. Start-up must then convert the column
// to BINARY and leave a backup file behind.
void TestAvvio::archivioVecchioResoEsatto()
{
    // An archive of the earlier schema, where the status letter compared without regard
    // to case: 'c' written by another program counted as confirmed in the queries.
    ProgramDir pd;
    pd.iniStandard();
    {
        QFile f(ProgramDir::dataDir() + QStringLiteral("Tarvoni.sql"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QStringList righe;
        // Comment lines are dropped before the text is split on semicolons, so a semicolon inside
        // a comment cannot cut a statement in two.
        for (const QString &r : QString::fromUtf8(f.readAll()).split(u'\n'))
            if (!r.trimmed().startsWith(QStringLiteral("--")))
                righe << r;
        QString schema = righe.join(u'\n');
        // The exact column definition must be present. If the schema's spacing ever changed, the
        // replace below would do nothing, and the test would otherwise pass on a database that
        // never had NOCASE.
        QVERIFY(schema.contains(QStringLiteral("sestatus       TEXT    DEFAULT 'N'")));
        schema.replace(QStringLiteral("sestatus       TEXT    DEFAULT 'N'"),
                       QStringLiteral("sestatus       TEXT    COLLATE NOCASE DEFAULT 'N'"));
        QStringList istruzioni;
        // Empty pieces, such as the one after the final semicolon, are skipped. The split assumes
        // that no string literal in the schema contains a semicolon.
        for (const QString &istruzione : schema.split(u';'))
            if (!istruzione.trimmed().isEmpty())
                istruzioni << istruzione;
        istruzioni << QStringLiteral("INSERT INTO Tarvoni (secodice, senome, secall, sestatus) VALUES "
                                     "('0101', 'Uno', 'IK1AAA', 'C'), ('0102', 'Due', 'IK1BBB', 'c')");
        const QString errore = eseguiSulFile(pd.file("Tarvoni.mdb"), istruzioni);
        QVERIFY2(errore.isEmpty(), qPrintable(errore));
    }
    // This is the precondition that makes the later BINARY check meaningful: before start-up, the
    // column really compares without regard to case.
    QCOMPARE(store::collazioneStato(pd.file("Tarvoni.mdb")), QStringLiteral("NOCASE"));

    MessaggiScriptati m;
    Avvio a(m);
    QVERIFY(a.avvia(pd.path()));
    QVERIFY(m.mostrati.isEmpty());
    QCOMPARE(store::collazioneStato(pd.file("Tarvoni.mdb")), QStringLiteral("BINARY"));
    QVERIFY(QFileInfo(pd.file("Tarvoni-stato.bak")).isFile());
    // Only the real C is confirmed now, as the application window counts it.
    const auto rs = a.sessione.apriCursore(store::query(store::CONFERMATE_PER_CALL));
    // With BINARY collation, only the row written with upper-case C matches. So exactly one row
    // comes back, and it belongs to the first call sign.
    QCOMPARE(rs->rowCount(), 1);
    QCOMPARE(rs->value("secall").toString(), QStringLiteral("IK1AAA"));
    delete a.menu.data();
}

// The program directory has a database but no INI. Start-up must refuse with one beep and one
// message, and create neither the main window nor a database connection. This shows the INI is
// checked before the database is opened.
void TestAvvio::iniMancante()
{
    ProgramDir pd;
    pd.creaDatabase();
    MessaggiScriptati m;
    Avvio a(m);
    QVERIFY(!a.avvia(pd.path()));
    QCOMPARE(m.beeps, 1);
    QCOMPARE(m.mostrati.size(), 1);
    QCOMPARE(m.mostrati[0].testo, QStringLiteral("File .INI deve essere nella directory corrente!"));
    QCOMPARE(m.mostrati[0].stile, 16);
    QCOMPARE(m.mostrati[0].titolo, QStringLiteral("Mevrak - Procedure System Control"));
    QVERIFY(!a.menu);
    QVERIFY(!a.sessione.dbprincipale);
}

// Each row gives the INI bytes, the prompts expected in order, the resulting station values and
// the text of the label showing who is in use.
void TestAvvio::chiavi_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QStringList>("richieste");  // prompts shown, in order
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("locatore");
    QTest::addColumn<QString>("nome");
    QTest::addColumn<QString>("cap");
    QTest::addColumn<QString>("inUso");

    // The remaining keys, filled in, are shared by the rows. That way each row varies only call,
    // name, locator and CAP.
    const QByteArray resto =
        "INI_via=Via Po 2\r\nINI_citt\xe0=torino\r\nINI_provincia=TO\r\nINI_email=x@y.invalid\r\n";
    // An absent key gives the placeholder without any prompt. A key that is present but empty
    // prompts instead, as the next row shows.
    QTest::newRow("chiave call assente")
        << "[INI_utente]\r\nINI_nome=Anna\r\nINI_wwlocator=JN35RB\r\nINI_cap=10100\r\n" + resto
        << QStringList() << "MANCA PARAMETRO"
        << "JN35RB"
        << "Anna"
        << "10100"
        << "MANCA PARAMETRO Anna";
    // The empty CAP is asked about once and then takes the fallback 99999, while the other keys
    // keep their values.
    QTest::newRow("cap presente e vuoto")
        << "[INI_utente]\r\nINI_call=IK1AAA\r\nINI_nome=Anna\r\nINI_wwlocator=JN35RB\r\nINI_cap=\r\n" + resto
        << QStringList{"Manca codice CAP .... Continuare ?"} << "IK1AAA"
        << "JN35RB"
        << "Anna"
        << "99999"
        << "IK1AAA Anna";
    // Call and locator are raised to upper case, while the name keeps the case it was written in.
    QTest::newRow("minuscole: call e locatore in maiuscolo")
        << "[INI_utente]\r\nINI_call=ik1aaa\r\nINI_nome=anna "
           "bianchi\r\nINI_wwlocator=jn35rb\r\nINI_cap=10100\r\n" +
               resto
        << QStringList() << "IK1AAA"
        << "JN35RB"
        << "anna bianchi"
        << "10100"
        << "IK1AAA anna bianchi";
    // Section and key names written with other capitalisation are still found.
    QTest::newRow("nomi chiave come li scrive l'editor")
        << "[INI_UTENTE]\r\nINI_Call=IK1AAA\r\nINI_Nome=Anna\r\nINI_WWLocator=JN35RB\r\nINI_cap=10100\r\n" +
               resto
        << QStringList() << "IK1AAA"
        << "JN35RB"
        << "Anna"
        << "10100"
        << "IK1AAA Anna";
    // Without the user section, every value falls back to a placeholder, again without prompts.
    QTest::newRow("sezione mancante")
        << QByteArray("[Altro]\r\nx=1\r\n") << QStringList() << "MANCA PARAMETRO"
        << "MANCA PARAMETRO"
        << "Manca parametro"
        << "Manca parametro"
        << "MANCA PARAMETRO Manca parametro";
}

// Every message shown must carry style 276 and the INI error title. Their texts, in order, must
// equal the expected prompts. The label joins call and name with one space: call IK1AAA and name
// Anna give "IK1AAA Anna".
void TestAvvio::chiavi()
{
    QFETCH(QByteArray, ini);
    QFETCH(QStringList, richieste);
    QFETCH(QString, call);
    QFETCH(QString, locatore);
    QFETCH(QString, nome);
    QFETCH(QString, cap);
    QFETCH(QString, inUso);
    ProgramDir pd;
    pd.scriviIni(ini);
    pd.creaDatabase();
    MessaggiScriptati m;
    Avvio a(m);
    QVERIFY(a.avvia(pd.path()));
    QStringList mostrate;
    for (const auto &b : m.mostrati) {
        QCOMPARE(b.stile, 276);
        QCOMPARE(b.titolo, QStringLiteral("Errori in file Tarvoni.INI"));
        mostrate << b.testo;
    }
    QCOMPARE(mostrate, richieste);
    QCOMPARE(a.stazione.stazcall, call);
    QCOMPARE(a.stazione.stazwwlocator, locatore);
    QCOMPARE(a.stazione.staznome, nome);
    QCOMPARE(a.stazione.stazcap, cap);
    QCOMPARE(etichetta(a, "lblinuso"), inUso);
    delete a.menu.data();
}

void TestAvvio::tutteLeChiaviVuote()
{
    ProgramDir pd;
    pd.scriviIni(kIniTutteVuote);
    pd.creaDatabase();
    MessaggiScriptati m;
    // Eight scripted answers, consumed one per prompt in the order the prompts appear. Only the
    // second is Si, so the check on rispostamessaggio shows it ends as No even though a Si came in
    // between.
    m.risposte = {msg::No, msg::Si, msg::No, msg::No, msg::No, msg::No, msg::No, msg::No};
    Avvio a(m);
    // Start-up succeeds even though most answers were No.
    QVERIFY(a.avvia(pd.path()));  // a No answer does not stop start-up
    QStringList testi;
    for (const auto &b : m.mostrati)
        testi << b.testo;
    QCOMPARE(testi,
             (QStringList{"Manca Call  .... Continuare ?", "Manca Nome  .... Continuare ?",
                          "Manca locator  .... Continuare ?", "Manca Nome via .... Continuare ?",
                          "Manca Nome citta .... Continuare ?", "Manca codice CAP .... Continuare ?",
                          "Manca sigla provincia .... Continuare ?", "Manca EMail .... Continuare ?"}));
    QCOMPARE(a.messages.rispostamessaggio, qint16(msg::No));
    const QStringList valori{a.stazione.stazcall,      a.stazione.staznome,  a.stazione.stazwwlocator,
                             a.stazione.stazvia,       a.stazione.stazcitta, a.stazione.stazcap,
                             a.stazione.stazprovincia, a.stazione.stazemail};
    // Each empty key is replaced by its fallback. Call, name, locator, street, city, CAP, province
    // and e-mail are listed in the same order as the prompts.
    QCOMPARE(valori,
             (QStringList{"Call", "Utente", LOCATORE_PREDEFINITO, "via dimostrativa",
                          QString::fromUtf8("Città dimostrativa"), "99999", "XX", EMAIL_PREDEFINITA}));
    // The fallback locator is usable, so station coordinates are computed.
    QVERIFY(a.sessione.coordinatestazione);
    delete a.menu.data();
}

// Starting from a directory path written without and with a trailing slash must give the same
// result.
void TestAvvio::cartellaConOSenzaSeparatore()
{
    ProgramDir pd;
    pd.iniStandard();
    pd.creaDatabase();
    // Both forms are run in turn, each with its own messages, Avvio and main window.
    for (const QString &dir : {pd.dir.path(), pd.dir.path() + u'/'}) {
        MessaggiScriptati m;
        Avvio a(m);
        QVERIFY(a.avvia(dir));
        // The directory is stored with exactly one trailing slash. So for "d" and "d/", both give
        // "d/", and the file paths are that string followed by the file name.
        QCOMPARE(a.sessione.dirprogramma, pd.dir.path() + u'/');
        QCOMPARE(a.stazione.fileini, pd.dir.path() + QStringLiteral("/Tarvoni.ini"));
        QCOMPARE(a.sessione.filedb, pd.dir.path() + QStringLiteral("/Tarvoni.mdb"));
        delete a.menu.data();
    }
}

// Five ways for the database to fail to open: no file, a text file, a database without the
// expected table, a database locked by another connection, and an empty file.
void TestAvvio::databaseNonApribile_data()
{
    QTest::addColumn<QString>("caso");
    QTest::newRow("file mancante") << "mancante";
    QTest::newRow("non e' un database") << "testo";
    QTest::newRow("database senza tabella") << "senzatabella";
    QTest::newRow("database bloccato") << "bloccato";
    QTest::newRow("file vuoto") << "vuoto";
}

// Builds the case's database file, starts the program and expects one error message. The program
// must not change the INI or the database, and must not create a database file that was missing.
void TestAvvio::databaseNonApribile()
{
    QFETCH(QString, caso);
    ProgramDir pd;
    pd.iniStandard();
    const QString db = pd.file("Tarvoni.mdb");
    QSqlDatabase blocco;
    if (caso == "testo") {
        // The INI is rewritten with the bytes it already holds.
        pd.scriviIni(bytesDi(pd.file("Tarvoni.ini")));
        QFile f(db);
        f.open(QIODevice::WriteOnly);
        f.write("Questo non e' un database, ma un elenco di sezioni scritto a mano.\n");
    } else if (caso == "vuoto") {
        QFile f(db);
        f.open(QIODevice::WriteOnly);
    } else if (caso == "senzatabella" || caso == "bloccato") {
        if (caso == "senzatabella") {
            const QString errore = eseguiSulFile(db, {QStringLiteral("CREATE TABLE Altro (x)")});
            QVERIFY2(errore.isEmpty(), qPrintable(errore));
        } else {
            // A regular database with one row, which the exclusive transaction below makes
            // inaccessible.
            pd.creaDatabase({{{"secodice", "1"}, {"senome", "S"}}});
        }
    }
    if (caso == "bloccato") {
        // A second, named connection takes an exclusive transaction and holds it until the end of
        // the test, so start-up finds the file locked.
        blocco = QSqlDatabase::addDatabase("QSQLITE", "blocco");
        blocco.setDatabaseName(db);
        QVERIFY(blocco.open());
        QVERIFY(QSqlQuery(blocco).exec("BEGIN EXCLUSIVE"));
    }
    // The state before start-up is recorded, so the test can show afterwards that nothing was
    // written.
    const bool esisteva = QFile::exists(db);
    const QByteArray prima = esisteva ? bytesDi(db) : QByteArray();
    const QByteArray iniPrima = bytesDi(pd.file("Tarvoni.ini"));

    MessaggiScriptati m;
    Avvio a(m);
    QVERIFY(!a.avvia(pd.path()));
    QCOMPARE(m.mostrati.size(), 1);
    const auto &b = m.mostrati[0];
    // The message is the prefix, a positive error number, two spaces and the database path.
    // Example: for text prefix + "5" + "  " + path, the mid call starts at the prefix length and
    // takes total minus prefix minus path minus 2 characters, which is "5".
    const QString prefisso = QStringLiteral("Impossibile aprire il database. \r\nERR. ");
    QVERIFY2(b.testo.startsWith(prefisso), qPrintable(b.testo));
    QVERIFY(b.testo.endsWith(QStringLiteral("  ") + db));
    const QString numero = b.testo.mid(prefisso.size(), b.testo.size() - prefisso.size() - db.size() - 2);
    bool ok = false;
    QVERIFY2(numero.toInt(&ok) > 0 && ok, qPrintable(numero));
    QCOMPARE(b.stile, 48);
    QCOMPARE(b.titolo, QStringLiteral(" Apertura file D.B."));
    // The main window already exists when the database fails, but it is never shown.
    QVERIFY(a.menu && !a.menu->isVisible());
    // Nothing written: a missing file stays missing, the others keep their bytes.
    QCOMPARE(QFile::exists(db), esisteva);
    // The locked file is held by the second connection, so only its existence is compared, not its
    // bytes.
    if (esisteva && caso != "bloccato")
        QCOMPARE(bytesDi(db), prima);
    QCOMPARE(bytesDi(pd.file("Tarvoni.ini")), iniPrima);
    delete a.menu.data();
    // Rolling back releases the exclusive lock before the connection closes.
    if (blocco.isOpen()) {
        QSqlQuery(blocco).exec("ROLLBACK");
        blocco.close();
    }
    // The handle is cleared before removeDatabase. Qt expects no QSqlDatabase object to still
    // refer to a connection when it is removed.
    blocco = QSqlDatabase();
    QSqlDatabase::removeDatabase("blocco");
}

// A first instance on the directory holds the lock. A second one on the same directory must refuse
// with a single message and do nothing else.
void TestAvvio::secondaCopia()
{
    ProgramDir pd;
    pd.iniStandard();
    pd.creaDatabase();
    MessaggiScriptati m1, m2;
    Avvio prima(m1);
    QVERIFY(prima.avvia(pd.path()));
    Avvio seconda(m2);
    QVERIFY(!seconda.avvia(pd.path()));
    QCOMPARE(m2.mostrati.size(), 1);
    QCOMPARE(m2.mostrati[0].testo, QStringLiteral("Programma già attivo ... verificare se ridotto ad icona"));
    QCOMPARE(m2.mostrati[0].stile, 0);
    QCOMPARE(m2.mostrati[0].titolo, msg::TITOLO_APPLICAZIONE);
    // Nothing else read or opened.
    QVERIFY(seconda.stazione.stazcall.isEmpty());
    QVERIFY(seconda.stazione.fileini.isEmpty());
    QVERIFY(!seconda.sessione.dbprincipale);
    QVERIFY(prima.sessione.dbprincipale->isOpen());
    delete prima.menu.data();
}

void TestAvvio::bloccoAbbandonatoNonFerma()
{
    ProgramDir pd;
    pd.iniStandard();
    pd.creaDatabase();
    // The lock of a copy that was killed: its process no longer exists.
    QFile lock(pd.file("Tarvoni.lck"));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.write("2147483000\nTarvoni\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    MessaggiScriptati m;
    Avvio a(m);
    // Start-up takes over the abandoned lock without any message.
    QVERIFY(a.avvia(pd.path()));
    QVERIFY(m.mostrati.isEmpty());
    delete a.menu.data();
}

void TestAvvio::locatoreProprioNonValido()
{
    ProgramDir pd;
    // A locator of only four characters is rejected for the station. The other keys are absent
    // from this INI.
    pd.scriviIni("[INI_utente]\r\nINI_call=IK1AAA\r\nINI_nome=Anna\r\nINI_wwlocator=JN45\r\n");
    pd.creaDatabase();
    MessaggiScriptati m;
    Avvio a(m);
    QVERIFY(a.avvia(pd.path()));
    // The single message names the bad locator.
    QCOMPARE(m.mostrati.size(), 1);
    QVERIFY(m.mostrati[0].testo.contains(QStringLiteral("JN45")));
    QCOMPARE(m.mostrati[0].stile, 48);
    // Without station coordinates, distances to a valid locator come back empty, while an empty
    // locator gives "0".
    QVERIFY(!a.sessione.coordinatestazione);
    QVERIFY(a.menu->isVisible());
    QCOMPARE(a.sessione.testoQrb("JN61AA"), QString());
    QCOMPARE(a.sessione.testoQrb(""), QStringLiteral("0"));
    delete a.menu.data();
}

void TestAvvio::qrbDallaStazione()
{
    ProgramDir pd;
    // Per the locator standard, JN45AA is field J and N (0° east, 40° north), plus square 4 and 5
    // (8° and 5°), plus the centre of subsquare AA (1/24° and 1/48°). That gives 8.0416667 and
    // 45.0208333, the values checked below in radians.
    pd.iniStandard();  // JN45AA
    pd.creaDatabase();
    MessaggiScriptati m;
    Avvio a(m);
    QVERIFY(a.avvia(pd.path()));
    QCOMPARE(a.sessione.testoQrb("JN61AA"), QStringLiteral("551"));
    // A lower-case locator is accepted. A neighbouring subsquare gives a distance of 5, and an
    // incomplete locator gives an empty text.
    QCOMPARE(a.sessione.testoQrb("jn45ab"), QStringLiteral("5"));
    QCOMPARE(a.sessione.testoQrb("JN6"), QString());
    QVERIFY(qAbs(a.sessione.latstazione - 45.0208333333 * a.sessione.gradiradianti) < 1e-9);
    QVERIFY(qAbs(a.sessione.longstazione - 8.0416666667 * a.sessione.gradiradianti) < 1e-9);
    delete a.menu.data();
}

// Turns the menu bar into one string per top-level entry: its name and text, then each sub-entry's
// name and text after " | ". The whole list is compared, so the order, object names and mnemonics
// of every entry are fixed by this test.
void TestAvvio::menuVociEOrdine()
{
    ProgramDir pd;
    pd.iniStandard();
    pd.creaDatabase();
    MessaggiScriptati m;
    Avvio a(m);
    QVERIFY(a.avvia(pd.path()));
    QStringList barra;
    for (QAction *voce : a.menu->menuBar()->actions()) {
        // A top-level action without an object name takes the name of its menu. Such an action
        // must therefore have a menu, or this line dereferences null.
        QString riga = voce->objectName().isEmpty() ? voce->menu()->objectName() : voce->objectName();
        riga += u' ' + voce->text();
        if (voce->menu())
            for (QAction *sub : voce->menu()->actions())
                riga += QStringLiteral(" | ") + sub->objectName() + u' ' + sub->text();
        barra << riga;
    }
    QCOMPARE(barra,
             (QStringList{
                 "Mnu_archivi &Gestione LOG | G_Tarvoni &Tarvoni | G_situazione &Conferme / Accrediti | "
                 "G_collegamenti Collegamenti &importati | G_mappa Mappa delle sezioni | "
                 "G_progressi Progressi del diploma | G_segnalazioni Segnalazioni in &diretta | "
                 "G_attivita &Attività delle sezioni | G_qsl QSL da inviare e solleciti",
                 "Mnu_stampe &Stampe | S_log &LOG | s_accrediti &Accrediti",
                 QString::fromUtf8("Mnu_utility &Utilità | U_compatta &Compatta archivi | "
                                   "U_accredita &Accredita conferme | U_importaadif &Importa ADIF... | "
                                   "U_esportaadif &Esporta ADIF... | U_importasezioni Importa "
                                   "e&lenco sezioni... | U_importaaccess Importa a&rchivio Access... | "
                                   "U_esportasezioni Esporta elenco se&zioni... | "
                                   "U_importaascolti Importa asc&olti... | "
                                   "U_scaricalotw Scarica conferme &LoTW... | "
                                   "U_scaricaeqsl Scarica conferme e&QSL..."),
                 "Mnu_info &Info | I_stazione &Info stazione | I_manuale &Aiuto | I_autore &Autore",
                 "Mnu_esci &Esci",
             }));
    delete a.menu.data();
}

void TestAvvio::uscita_data()
{
    // The 0 and 1 paths must end the program and close the database. A close coming from the
    // system, case 2, must do neither.
    QTest::addColumn<int>("come");  // 0 "&Esci", 1 close box, 2 closed by the system
    QTest::addColumn<bool>("chiusuraEsplicita");
    QTest::newRow("voce Esci") << 0 << true;
    QTest::newRow("casella di chiusura") << 1 << true;
    QTest::newRow("chiusura di sistema") << 2 << false;
}

void TestAvvio::uscita()
{
    QFETCH(int, come);
    QFETCH(bool, chiusuraEsplicita);
    ProgramDir pd;
    pd.iniStandard();
    pd.creaDatabase();
    MessaggiScriptati m;
    Avvio a(m);
    int terminato = 0;
    // The real termination is replaced by a counter, so the test process keeps running. Each
    // explicit exit must call it exactly once.
    a.terminaProgramma = [&] { ++terminato; };
    QVERIFY(a.avvia(pd.path()));
    // The author window is opened first, so the test can check it is destroyed together with the
    // main window.
    a.menu->I_autore_Click();
    QPointer<QWidget> autore = a.menu->finestra("I_autore");
    QVERIFY(autore && autore->isVisible());
    if (come == 0)
        a.menu->findChild<QAction *>("Mnu_esci")->trigger();
    else if (come == 1)
        a.menu->Form_QueryUnload(0);
    else
        a.menu->close();
    QCOMPARE(terminato, chiusuraEsplicita ? 1 : 0);
    // The database is closed exactly when termination was requested, and stays open after a system
    // close.
    QCOMPARE(!a.sessione.dbprincipale->isOpen(), chiusuraEsplicita);
    delete a.menu.data();
    // The QPointer turns null once the author window is destroyed. This shows the window belongs
    // to the main window.
    QVERIFY(!autore);  // other windows go with the main window
}

// Opening the author window twice must give the same window. Closing it and opening it again must
// build a new one from the current station values.
void TestAvvio::autoreUnaSolaFinestra()
{
    ProgramDir pd;
    pd.iniStandard();
    pd.creaDatabase();
    MessaggiScriptati m;
    Avvio a(m);
    QVERIFY(a.avvia(pd.path()));
    a.menu->I_autore_Click();
    auto *primo = qobject_cast<infomenu *>(a.menu->finestra("I_autore"));
    QVERIFY(primo);
    QCOMPARE(primo->chiamata(), QStringLiteral("IZ0XYZ"));
    a.menu->I_autore_Click();
    QCOMPARE(a.menu->finestra("I_autore"), primo);
    // Closed and opened again, it shows the call the station values hold now.
    a.stazione.stazcall = "IZ0NEW";
    QTest::mouseClick(primo->findChild<QPushButton *>("cmdesci"), Qt::LeftButton);
    // QTRY is used because the window may go away only after events are processed.
    QTRY_VERIFY(!a.menu->finestra("I_autore"));
    a.menu->I_autore_Click();
    QCOMPARE(qobject_cast<infomenu *>(a.menu->finestra("I_autore"))->chiamata(), QStringLiteral("IZ0NEW"));
    // The main window's label is not refreshed by the change and still shows the call read at
    // start-up.
    QCOMPARE(etichetta(a, "lblinuso"), QStringLiteral("IZ0XYZ Mario Prova"));
    delete a.menu.data();
}

void TestAvvio::aiuto()
{
    ProgramDir pd;
    pd.iniStandard();
    pd.creaDatabase();
    MessaggiScriptati m;
    Avvio a(m);
    QVERIFY(a.avvia(pd.path()));
    // The help file is looked up in the program directory.
    QCOMPARE(a.menu->fileAiuto(), pd.file("Tarvoni.hlp"));
    // Missing help file: the viewer says so and closes.
    a.menu->I_manuale_Click();
    // The viewer reports the missing file asynchronously, so the message count and the window's
    // disappearance are polled.
    QTRY_COMPARE(m.mostrati.size(), 1);
    QVERIFY(m.mostrati[0].testo.contains(pd.file("Tarvoni.hlp")));
    QTRY_VERIFY(!a.menu->finestra("I_manuale"));
    // The shipped guide opens at its beginning.
    pd.copiaDaData("Tarvoni.hlp");
    a.menu->I_manuale_Click();
    auto *viewer = qobject_cast<Aiuto *>(a.menu->finestra("I_manuale"));
    QVERIFY(viewer);
    QVERIFY(viewer->browser()->toPlainText().contains(QStringLiteral("Tarvoni")));
    // Opening the real guide adds no further message to the one from the missing file.
    QCOMPARE(m.mostrati.size(), 1);
    delete a.menu.data();
}

// Maps each window to the anchor of its chapter in the guide. An empty entry stands for the main
// window itself.
void TestAvvio::aiutoConF1_data()
{
    QTest::addColumn<QString>("voce");
    QTest::addColumn<QString>("capitolo");
    QTest::newRow("finestra principale") << ""
                                         << "menu";
    QTest::newRow("Tarvoni") << "G_Tarvoni"
                             << "scheda";
    QTest::newRow("LOG") << "S_log"
                         << "stampalog";
    QTest::newRow("Accrediti") << "s_accrediti"
                               << "richiesta";
    QTest::newRow("Info stazione") << "I_stazione"
                                   << "stazione";
    QTest::newRow("Compatta archivi") << "U_compatta"
                                      << "compatta";
    QTest::newRow("Importa elenco sezioni") << "U_importasezioni"
                                            << "sezioni";
    QTest::newRow("Mappa") << "G_mappa"
                           << "mappa";
    QTest::newRow("Attività delle sezioni") << "G_attivita"
                                            << "attivita";
    QTest::newRow("Importa ascolti") << "U_importaascolti"
                                     << "importaascolti";
    QTest::newRow("QSL da inviare") << "G_qsl"
                                    << "cartoline";
}

// F1 opens the help from whichever window has the focus.
void TestAvvio::aiutoConF1()
{
    // The slot named after the entry plus "_Click" is called by name, and the window is then
    // looked up under the same name. So each entry must have both a matching invokable slot and a
    // window of that name.
    QFETCH(QString, voce);
    QFETCH(QString, capitolo);
    ProgramDir pd;
    pd.iniStandard();
    pd.creaDatabase();
    pd.copiaDaData("Tarvoni.hlp");
    MessaggiScriptati m;
    Avvio a(m);
    QVERIFY(a.avvia(pd.path()));
    QWidget *w = a.menu.data();
    if (!voce.isEmpty()) {
        QVERIFY(QMetaObject::invokeMethod(a.menu.data(), (voce + "_Click").toLatin1().constData()));
        w = a.menu->finestra(voce);
        QVERIFY(w);
    }
    // F1 goes to the focused widget of the activated window, or to the window itself when nothing
    // has focus.
    QApplication::setActiveWindow(w);
    QVERIFY(QTest::qWaitForWindowActive(w));
    QWidget *fuoco = QApplication::focusWidget() ? QApplication::focusWidget() : w;
    QVERIFY(!a.menu->finestra("I_manuale"));
    QTest::keyClick(fuoco, Qt::Key_F1);
    auto *viewer = qobject_cast<Aiuto *>(a.menu->finestra("I_manuale"));
    QVERIFY(viewer);
    QVERIFY(viewer->isVisible());
    // Any message mentioning the guide would mean the help could not be opened at the chapter.
    for (const MessaggioMostrato &x : std::as_const(m.mostrati))
        QVERIFY2(!x.testo.contains(QStringLiteral("guida")), qPrintable(x.testo));
    // At the chapter of that window.
    int scorrimento = 0;
    QVERIFY2(capitoloInVista(viewer->browser(), capitolo, &scorrimento), qPrintable(capitolo));
    // A scroll position above zero shows the guide moved to the chapter rather than staying at its
    // top.
    QVERIFY(scorrimento > 0);
    // "&Esci" goes back to that window.
    QTest::mouseClick(viewer->findChild<QPushButton *>("cmdesci"), Qt::LeftButton);
    QVERIFY(!viewer->isVisible());
    // After the viewer closes, the window that asked for help becomes active again.
    QTRY_COMPARE(QApplication::activeWindow(), w);
    delete a.menu.data();
}

// F1 inside the modal search dialog: the guide comes up over it at its chapter, can be
// read and closed, and the search goes on.
void TestAvvio::aiutoDallaRicerca()
{
    ProgramDir pd;
    pd.iniStandard();
    pd.creaDatabase({{{"secodice", "0101"}, {"senome", "A"}, {"secall", "IK2AAA"}}});
    pd.copiaDaData("Tarvoni.hlp");
    MessaggiScriptati m;
    Avvio a(m);
    QVERIFY(a.avvia(pd.path()));
    a.menu->G_Tarvoni_Click();
    auto *scheda = qobject_cast<Tarvoni *>(a.menu->finestra("G_Tarvoni"));
    QVERIFY(scheda);
    QApplication::setActiveWindow(scheda);
    QVERIFY(QTest::qWaitForWindowActive(scheda));
    Ricerca *r = scheda->ricerca();
    bool visto = false, modale = false, inVista = false, ricercaDiNuovo = false;
    int scorrimento = 0;
    // The timer fires inside the modal loop that the search button starts, because the click below
    // does not return until the dialog closes. Results are kept in flags, since a failing QVERIFY
    // here would only leave the lambda.
    QTimer::singleShot(0, r, [&] {
        QVERIFY(QTest::qWaitForWindowActive(r));
        QTest::keyClick(r->findChild<QLineEdit *>("txtvalricerca"), Qt::Key_F1);
        auto *viewer = qobject_cast<Aiuto *>(a.menu->finestra("I_manuale"));
        visto = viewer && viewer->isVisible();
        if (viewer) {
            // Opened from a modal dialog, the guide must itself be the active modal widget, or it
            // could not take input.
            modale = QApplication::activeModalWidget() == viewer;
            inVista = capitoloInVista(viewer->browser(), "ricerca", &scorrimento);
            // Read with the keyboard, closed with its button.
            QTest::keyClick(viewer->browser(), Qt::Key_PageDown);
            QTest::mouseClick(viewer->findChild<QPushButton *>("cmdesci"), Qt::LeftButton);
        }
        // Closing the guide must give the modal focus back to the search dialog.
        ricercaDiNuovo = QApplication::activeModalWidget() == r;
        // Cancelling ends the search dialog's loop, which lets the outer click return.
        QTest::mouseClick(r->findChild<QPushButton *>("cmdannulla"), Qt::LeftButton);
    });
    QTest::mouseClick(scheda->findChild<QPushButton *>("cmdcerca"), Qt::LeftButton);
    QVERIFY(visto);
    QVERIFY(modale);
    QVERIFY(inVista);
    QVERIFY(scorrimento > 0);
    QVERIFY(ricercaDiNuovo);
    QVERIFY(!r->isVisible());
    QVERIFY(m.mostrati.isEmpty());
    // Later, from the form, the guide is an ordinary window again.
    QApplication::setActiveWindow(scheda);
    QVERIFY(QTest::qWaitForWindowActive(scheda));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    auto *viewer = qobject_cast<Aiuto *>(a.menu->finestra("I_manuale"));
    QVERIFY(viewer && viewer->isVisible());
    // Opened later from an ordinary window, the guide is not modal.
    QCOMPARE(viewer->windowModality(), Qt::NonModal);
    QVERIFY(capitoloInVista(viewer->browser(), "scheda", &scorrimento));
    delete a.menu.data();
}

// F1 in the dialog of the labels opens the guide at the cards' chapter.
void TestAvvio::aiutoDalleEtichette()
{
    ProgramDir pd;
    pd.iniStandard();
    // One section with status L, which puts one row in the queue of cards to send.
    pd.creaDatabase({{{"secodice", "0101"},
                      {"senome", "A"},
                      {"secall", "IQ1AA"},
                      {"sestatus", "L"},
                      {"sedata", "2026-01-05"},
                      {"seora", "10.15"}}});
    pd.copiaDaData("Tarvoni.hlp");
    MessaggiScriptati m;
    Avvio a(m);
    QVERIFY(a.avvia(pd.path()));
    a.menu->G_qsl_Click();
    QWidget *w = a.menu->finestra("G_qsl");
    QVERIFY(w);
    QApplication::setActiveWindow(w);
    QVERIFY(QTest::qWaitForWindowActive(w));
    auto *coda = w->findChild<QTableView *>("dbgdainviare");
    // The row is selected so that the labels button opens its dialog.
    coda->selectRow(0);
    bool visto = false, inVista = false;
    int scorrimento = 0;
    // This runs inside the modal loop of the labels dialog. If no modal dialog came up, it returns
    // at once and the flags stay false.
    QTimer::singleShot(0, w, [&] {
        QWidget *d = QApplication::activeModalWidget();
        if (!d)
            return;
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : d, Qt::Key_F1);
        auto *viewer = qobject_cast<Aiuto *>(a.menu->finestra("I_manuale"));
        visto = viewer && viewer->isVisible();
        if (viewer) {
            inVista = capitoloInVista(viewer->browser(), "cartoline", &scorrimento);
            QTest::mouseClick(viewer->findChild<QPushButton *>("cmdesci"), Qt::LeftButton);
        }
        // The active modal widget is assumed to be a QDialog. Rejecting it ends its loop, so the
        // click below returns.
        static_cast<QDialog *>(d)->reject();
    });
    QTest::mouseClick(w->findChild<QPushButton *>("cmdetichette"), Qt::LeftButton);
    QVERIFY(visto);
    QVERIFY(inVista);
    QVERIFY(scorrimento > 0);
    delete a.menu.data();
}

// Esc leaves every window that has "Esci" or "Fine", as the button does.
void TestAvvio::escChiude_data()
{
    QTest::addColumn<QString>("voce");
    for (const char *voce :
         {"G_Tarvoni", "G_situazione", "G_collegamenti", "G_mappa", "G_progressi", "G_segnalazioni", "G_qsl",
          "S_log", "s_accrediti", "U_compatta", "U_accredita", "U_importaadif", "U_esportaadif",
          "U_importasezioni", "U_esportasezioni", "U_scaricalotw", "I_stazione", "I_manuale", "I_autore"})
        QTest::newRow(voce) << QString::fromLatin1(voce);
}

void TestAvvio::escChiude()
{
    QFETCH(QString, voce);
    ProgramDir pd;
    pd.iniStandard();
    // One section in the database, and the guide copied in, so every window in the list has
    // something to open on.
    pd.creaDatabase({{{"secodice", "0101"}, {"senome", "A"}, {"secall", "IQ1AA"}, {"sestatus", "N"}}});
    pd.copiaDaData("Tarvoni.hlp");
    MessaggiScriptati m;
    Avvio a(m);
    QVERIFY(a.avvia(pd.path()));
    QVERIFY(QMetaObject::invokeMethod(a.menu.data(), (voce + "_Click").toLatin1().constData()));
    // A QPointer is used because Esc may destroy the window instead of hiding it. The poll accepts
    // either outcome.
    QPointer<QWidget> w = a.menu->finestra(voce);
    QVERIFY(w);
    QApplication::setActiveWindow(w);
    QVERIFY(QTest::qWaitForWindowActive(w));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w.data(), Qt::Key_Escape);
    QTRY_VERIFY(!w || !w->isVisible());
    delete a.menu.data();
}

// In the record form a change waiting for "Conferma" is not dropped by Esc: the form stays,
// with what was typed; once the change is given up, Esc leaves again.
void TestAvvio::escNonPerdeLaModifica()
{
    ProgramDir pd;
    pd.iniStandard();
    pd.creaDatabase({{{"secodice", "0101"}, {"senome", "A"}, {"secall", "IQ1AA"}, {"sestatus", "N"}}});
    MessaggiScriptati m;
    Avvio a(m);
    QVERIFY(a.avvia(pd.path()));
    QVERIFY(QMetaObject::invokeMethod(a.menu.data(), "G_Tarvoni_Click"));
    QPointer<QWidget> w = a.menu->finestra(QStringLiteral("G_Tarvoni"));
    QVERIFY(w);
    QApplication::setActiveWindow(w);
    QVERIFY(QTest::qWaitForWindowActive(w));
    // Pressing the modify button starts an edit, and a new time is typed into the time field.
    auto *modifica = w->findChild<QPushButton *>(QStringLiteral("cmdmodify"));
    auto *ora = w->findChild<QLineEdit *>(QStringLiteral("txtseora"));
    QVERIFY(modifica && ora);
    modifica->click();
    ora->setFocus();
    ora->setText(QStringLiteral("12.34"));
    QTest::keyClick(ora, Qt::Key_Escape);
    // Events are processed so that any queued close would already have happened before the window
    // is checked.
    QCoreApplication::processEvents();
    QVERIFY(w && w->isVisible());
    QCOMPARE(ora->text(), QStringLiteral("12.34"));
    // The form's own button (the search dialog inside it has one of the same name).
    for (QPushButton *annulla : w->findChildren<QPushButton *>(QStringLiteral("cmdannulla")))
        if (annulla->isVisible())
            annulla->click();
    QVERIFY(!w->findChild<QPushButton *>(QStringLiteral("cmdconferma"))->isEnabled());
    // With nothing pending, Esc closes the form as usual.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w.data(), Qt::Key_Escape);
    QTRY_VERIFY(!w || !w->isVisible());
    delete a.menu.data();
}

// Tab leaves the grids of the live window and of the cards for the next control; Ctrl+Tab
// moves inside them from cell to cell.
void TestAvvio::tabEsceDallaGriglia_data()
{
    QTest::addColumn<QString>("voce");
    QTest::addColumn<QString>("griglia");
    QTest::newRow("segnalazioni") << "G_segnalazioni"
                                  << "dbgsegnalazioni";
    QTest::newRow("QSL da inviare") << "G_qsl"
                                    << "dbgdainviare";
}

void TestAvvio::tabEsceDallaGriglia()
{
    QFETCH(QString, voce);
    QFETCH(QString, griglia);
    ProgramDir pd;
    pd.iniStandard();
    // Three sections with status L, each with a date and time, so both grids have rows to move in.
    QList<QMap<QString, QVariant>> righe;
    for (int i = 1; i <= 3; ++i)
        righe.append({{"secodice", QStringLiteral("010%1").arg(i)},
                      {"senome", QStringLiteral("Sezione %1").arg(i)},
                      {"secall", QStringLiteral("IQ1A%1").arg(i)},
                      {"sestatus", "L"},
                      {"sedata", "2026-01-05"},
                      {"seora", "10.15"}});
    pd.creaDatabase(righe);
    MessaggiScriptati m;
    Avvio a(m);
    QVERIFY(a.avvia(pd.path()));
    QVERIFY(QMetaObject::invokeMethod(a.menu.data(), (voce + "_Click").toLatin1().constData()));
    QWidget *w = a.menu->finestra(voce);
    QVERIFY(w);
    QApplication::setActiveWindow(w);
    QVERIFY(QTest::qWaitForWindowActive(w));
    auto *g = w->findChild<QAbstractItemView *>(griglia);
    QVERIFY(g);
    g->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), g);
    // The cell steps are checked only when the grid has rows, because index(0, 0) needs a row to
    // exist.
    if (g->model()->rowCount() > 0) {
        // Inside: Ctrl+Tab to the next cell, Ctrl+Shift+Tab back.
        g->setCurrentIndex(g->model()->index(0, 0));
        // Ctrl+Tab keeps focus on the grid and moves from column 0 to column 1. Ctrl+Shift+Tab
        // brings it back to column 0.
        QTest::keyClick(g, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), g);
        QCOMPARE(g->currentIndex().column(), 1);
        QTest::keyClick(g, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(g->currentIndex().column(), 0);
    }
    // Out: Tab to a control after it, Shift+Tab to one before it, never into its cells.
    QTest::keyClick(g, Qt::Key_Tab);
    QWidget *dopo = QApplication::focusWidget();
    QVERIFY(dopo && dopo != g && !g->isAncestorOf(dopo));
    QCOMPARE(dopo->window(), w);
    g->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), g);
    // Shift+Tab from the grid must also leave it, and must reach a control other than the one Tab
    // reached.
    QTest::keyClick(g, Qt::Key_Backtab, Qt::ShiftModifier);
    QWidget *prima = QApplication::focusWidget();
    QVERIFY(prima && prima != g && !g->isAncestorOf(prima));
    QVERIFY(prima != dopo);
    delete a.menu.data();
}

// Widgets need a QApplication. The default locale is set to Italian before the tests run, so any
// locale-dependent formatting follows the Italian conventions the expected strings are written in.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    TestAvvio t;
    return QTest::qExec(&t, argc, argv);
}
#include "test_avvio.moc"
