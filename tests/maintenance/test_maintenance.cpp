// Crediting confirmed contacts (Accredita) and backup and compaction (COMPATTA), driven
// through the main window's menu the way the user opens them.
//
// Some cases run in a child process (this same executable with --figlio): a run killed
// half-way, and a run as a user who may not write the folder or the database file.

#include "support/ambiente.h"

#include "maintenance/accredita.h"
#include "maintenance/compatta.h"
#include "reports/situazione.h"
#include "store/engine/engine.h"
#include "store/sicurezza/archivioesclusivo.h"
#include "store/sicurezza/errori.h"
#include "store/tabelle/tarvoni.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>

#include <csignal>
#include <filesystem>

#include <grp.h>
#include <unistd.h>

#if __has_include("editor/tarvoni.h")
// Defined only where the record-form header exists; it enables the test row for that form.
#define HA_SCHEDA 1
#endif

namespace {

// The exact query the Accredita window is expected to leave in the session. It is compared as a
// string, so any change to its text must be made here too.
const QString CONFERMATE = QStringLiteral("select * from Tarvoni WHERE sestatus = 'C' ORDER BY secall ASC");
// The text every injected failure returns or throws; it reappears inside the expected messages.
const QString GUASTO = QStringLiteral("guasto simulato");
const QString INTATTO = QStringLiteral("L'archivio Tarvoni.mdb non è stato modificato ed è di nuovo aperto: "
                                       "nessun dato è andato perso.");
// Not a database: these bytes tell an untouched earlier backup apart from a new one.
const QByteArray VECCHIO_BACKUP = "copia di un'esecuzione precedente";

// Both helpers return null when no child has the name; the tests use the result directly.
QPushButton *bottone(QWidget *w, const char *nome)
{
    return w->findChild<QPushButton *>(nome);
}
QLineEdit *casella(QWidget *w, const char *nome)
{
    return w->findChild<QLineEdit *>(nome);
}

// The twelve sections of the compaction fixture, with dead space left by deleted rows so
// that compaction has something to give back.
QList<Riga> sezioniDaCompattare()
{
    QList<Riga> r;
    const char *stati[] = {"N", "L", "C", "A"};
    for (int i = 0; i < 12; ++i)
        r << riga(QStringLiteral("%1").arg(i + 1, 4, 10, QChar(u'0')), QStringLiteral("IK%1ABC").arg(i),
                  QString::fromLatin1(stati[i % 4]));
    r[5].insert(QStringLiteral("sestatus"), QVariant());  // a Null status survives as Null
    r[6].insert(QStringLiteral("senome"), QStringLiteral("Città di Forlì"));
    return r;
}

// Writes four hundred rows of 2000 characters, then drops the table, leaving free pages inside the
// file for compaction to give back. printf with a precision repeats the character that many times.
void lasciaSpazioVuoto(const QString &file)
{
    eseguiSql(file,
              {QStringLiteral("CREATE TABLE zavorra (x TEXT)"),
               QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
                              "INSERT INTO zavorra SELECT printf('%.2000c', 'x') FROM n"),
               QStringLiteral("DROP TABLE zavorra")});
}

// Matches only names ending in .tmp, hidden and system files included: the leftovers the run
// itself writes.
QStringList fileTemporanei(const QString &dir)
{
    return QDir(dir).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden | QDir::System);
}

// Makes the n-th call of one operation of a run fail as a full disk or a refused file
// would: a partial file where one was being written, then the failure.
void guasta(compattazione::Operazioni &op, const QString &nome, int n)
{
    auto conta = std::make_shared<int>(0);
    const auto tocca = [conta, n] { return ++*conta == n; };
    // Leaves 25 bytes that begin like an SQLite file, so a failed run must still clear a plausible
    // leftover. The length is given because the literal holds a NUL: fifteen characters, the NUL,
    // then nine more.
    const auto parziale = [](const QString &file) {
        QFile f(file);
        if (f.open(QIODevice::WriteOnly))
            f.write("SQLite format 3\0 parziale", 25);
    };
    if (nome == QLatin1String("copia")) {
        op.copia = [f = op.copia, tocca, parziale](store::ArchivioEsclusivo &da, const QString &a) {
            if (!tocca())
                return f(da, a);
            parziale(a);
            return GUASTO;
        };
    } else if (nome == QLatin1String("collega") || nome == QLatin1String("ripristina")) {
        // One wrapper serves both operations, writing the partial file at the destination before
        // failing.
        auto &g = nome == QLatin1String("collega") ? op.collega : op.ripristina;
        g = [f = g, tocca, parziale](const QString &da, const QString &a) {
            if (!tocca())
                return f(da, a);
            parziale(a);
            return GUASTO;
        };
    } else if (nome == QLatin1String("rimuovi")) {
        // These two fail without writing anything.
        op.rimuovi = [f = op.rimuovi, tocca](const QString &file) { return tocca() ? GUASTO : f(file); };
    } else if (nome == QLatin1String("sostituisci")) {
        op.sostituisci = [f = op.sostituisci, tocca](const QString &da, const QString &a) {
            return tocca() ? GUASTO : f(da, a);
        };
    } else if (nome == QLatin1String("compatta")) {
        // Like copia: the n-th compaction leaves a partial file at its destination and fails.
        op.compatta = [f = op.compatta, tocca, parziale](store::ArchivioEsclusivo &da, const QString &a) {
            if (!tocca())
                return f(da, a);
            parziale(a);
            return GUASTO;
        };
    } else if (nome == QLatin1String("verificaArchivio")) {
        op.verificaArchivio = [f = op.verificaArchivio, tocca](store::ArchivioEsclusivo &a) {
            // A Verifica carrying the failure text and zero rows.
            return tocca() ? compattazione::Verifica{GUASTO, 0} : f(a);
        };
    } else if (nome == QLatin1String("verificaCompattato")) {
        op.verificaCompattato = [f = op.verificaCompattato, tocca](store::ArchivioEsclusivo &a,
                                                                   const QString &file) {
            return tocca() ? compattazione::Verifica{GUASTO, 0} : f(a, file);
        };
    } else if (nome == QLatin1String("righeMancanti")) {
        // A compacted file that opens but lacks a row.
        op.verificaCompattato = [f = op.verificaCompattato, tocca](store::ArchivioEsclusivo &a,
                                                                   const QString &file) {
            // Runs the real check, then takes one row off its count; 12 becomes 11, as the
            // expected message reads.
            compattazione::Verifica v = f(a, file);
            if (tocca())
                --v.righe;
            return v;
        };
    } else if (nome == QLatin1String("apri")) {
        op.apri = [f = op.apri, tocca](store::Workspace &ws, const QString &file) {
            // Thrown, as the engine throws on a file it cannot open, rather than returned.
            if (tocca())
                throw store::EngineError(store::errCannotOpen, GUASTO);
            return f(ws, file);
        };
    } else {
        // Stops the whole test on a misspelt operation in a data table.
        qFatal("operazione sconosciuta: %s", qPrintable(nome));
    }
}

// --- child process: a run killed at one point, or a run without write permission

template <class R, class... A>
std::function<R(A...)> conPunti(std::function<R(A...)> f, std::function<void(const char *)> punto)
{
    return [f, punto](A... a) {
        punto("prima");
        R r = f(a...);
        punto("dopo");
        return r;
    };
}

// Runs in the child. It starts the program, opens the compaction window, wraps each operation with
// kill points, and confirms. SIGKILL cannot be handled, so nothing runs after the kill, as in a
// crash. Returns 3 when start-up or the window fails, and 4 when no point fired.
int figlioUccidi(const QString &dir, const QString &bersaglio, int n, const QString &quando)
{
    MessaggiScriptati m;
    Avvio a(m);
    // A no-op, so a failed start returns here instead of ending the process.
    a.terminaProgramma = [] {};
    if (!a.avvia(dir))
        return 3;
    a.menu->U_compatta_Click();
    auto *w = qobject_cast<COMPATTA *>(a.menu->finestra(QStringLiteral("U_compatta")));
    if (!w)
        return 3;
    // Call counts per operation name, shared by every wrapper.
    auto conteggi = std::make_shared<QHash<QString, int>>();
    compattazione::Operazioni &op = w->operazioni;
    const auto punti = [&](const QString &nome) {
        return [conteggi, nome, bersaglio, n, quando](const char *fase) {
            // The count rises only for the chosen operation and phase, so with n = 2 the kill
            // comes at the second matching call. operator[] starts a missing name at zero.
            if (nome == bersaglio && quando == QLatin1String(fase) && ++(*conteggi)[nome] == n)
                std::raise(SIGKILL);
        };
    };
    // blocca is wrapped as well, so a kill can come right after the archive is reserved.
    op.blocca = conPunti(op.blocca, punti(QStringLiteral("blocca")));
    op.collega = conPunti(op.collega, punti(QStringLiteral("collega")));
    op.copia = conPunti(op.copia, punti(QStringLiteral("copia")));
    op.rimuovi = conPunti(op.rimuovi, punti(QStringLiteral("rimuovi")));
    op.sostituisci = conPunti(op.sostituisci, punti(QStringLiteral("sostituisci")));
    op.verificaArchivio = conPunti(op.verificaArchivio, punti(QStringLiteral("verificaArchivio")));
    op.verificaCompattato = conPunti(op.verificaCompattato, punti(QStringLiteral("verificaCompattato")));
    op.apri = conPunti(op.apri, punti(QStringLiteral("apri")));
    // The compaction is replaced, not wrapped. It writes the first half of the archive's bytes to
    // the destination, flushes them to the file, and kills the process.
    if (bersaglio == QLatin1String("compatta") && quando == QLatin1String("meta")) {
        // Killed while the compacted file is half written.
        op.compatta = [](store::ArchivioEsclusivo &da, const QString &a) {
            const QByteArray tutto = bytesDi(da.file());
            QFile f(a);
            f.open(QIODevice::WriteOnly);
            f.write(tutto.left(tutto.size() / 2));
            f.flush();
            std::raise(SIGKILL);
            return QString();
        };
    } else {
        op.compatta = conPunti(op.compatta, punti(QStringLiteral("compatta")));
    }
    // The whole run happens inside this click, so return 4 means it finished without reaching the
    // chosen point.
    bottone(w, "cmdconferma")->click();
    delete a.menu.data();
    return 4;  // not killed: the point was never reached
}

// Root writes anywhere: the run goes as an ordinary user, whom permissions bind.
bool senzaPrivilegi()
{
    if (::geteuid() != 0)
        return true;
    return ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
}

// Runs in the child as the unprivileged user and prints one key=value line per fact. It reports
// the start-up messages, the compaction's message count and last text, and what each progress box
// shows, empty when hidden. It also reports whether the finish label shows, and the row count
// through the session, -1 when the database is not open.
int figlioSenzaPermessi(const QString &dir)
{
    MessaggiScriptati m;
    Avvio a(m);
    a.terminaProgramma = [] {};
    if (!a.avvia(dir))
        return 3;
    QTextStream out(stdout);
    const auto riga = [&](const char *chiave, QString valore) {
        // Newlines become the two characters \n, so each value stays on one line; the parent turns
        // them back.
        out << chiave << '=' << valore.replace(u'\n', QStringLiteral("\\n")) << '\n';
    };
    // What start-up told, apart from what the compaction tells.
    QStringList avvio;
    for (const auto &mostrato : m.mostrati)
        avvio << mostrato.testo;
    riga("avvio", avvio.join(u'|'));
    // Cleared so that the count covers the compaction alone.
    m.mostrati.clear();
    a.menu->U_compatta_Click();
    auto *w = qobject_cast<COMPATTA *>(a.menu->finestra(QStringLiteral("U_compatta")));
    bottone(w, "cmdconferma")->click();
    riga("messaggi", QString::number(m.mostrati.size()));
    if (!m.mostrati.isEmpty())
        riga("testo", m.mostrati.last().testo);
    // A box's text is reported only while it is visible, matching what a user sees.
    riga("backup", casella(w, "txtbackup")->isVisible() ? casella(w, "txtbackup")->text() : QString());
    riga("compact", casella(w, "txtcompact")->isVisible() ? casella(w, "txtcompact")->text() : QString());
    riga("fine",
         w->findChild<QLabel *>("txtfinelavoro")->isVisible() ? QStringLiteral("1") : QStringLiteral("0"));
    int righe = -1;
    if (a.sessione.dbprincipale && a.sessione.dbprincipale->isOpen())
        righe = a.sessione.dbprincipale->OpenRecordset(QStringLiteral("select * from Tarvoni"))->rowCount();
    riga("righe", QString::number(righe));
    out.flush();
    delete a.menu.data();
    return 0;
}

QProcess *avviaFiglio(const QStringList &argomenti)
{
    // The process has no parent object, so the caller takes ownership. The offscreen platform lets
    // the child create windows without a display.
    auto *p = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    p->setProcessEnvironment(env);
    p->setProgram(QCoreApplication::applicationFilePath());
    p->setArguments(QStringList{QStringLiteral("--figlio")} + argomenti);
    p->start();
    return p;
}

}  // namespace

class TestMaintenance : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function, so the Italian locale holds for every message built with it.
    void init() { QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy)); }

    // --- Accredita
    void accredita_data();
    void accredita();
    void accreditaSoloLeConfermeDellApertura();
    void esciNonCambiaNulla();
    void scritturaRifiutata_data();
    void scritturaRifiutata();
    void archivioNonLeggibile();

    // --- COMPATTA
    void compatta_data();
    void compatta();
    void compattaAvanzamento();
    void fineSenzaEseguire();
    void rifiutoConFinestreAperte_data();
    void rifiutoConFinestreAperte();
    void passoFallito_data();
    void passoFallito();
    void archivioDanneggiato();
    void senzaPermessi_data();
    void senzaPermessi();
    void uccisoDuranteLaCompattazione_data();
    void uccisoDuranteLaCompattazione();
};

// ------------------------------------------------------------------ Accredita

void TestMaintenance::accredita_data()
{
    QTest::addColumn<QList<Riga>>("righe");
    QTest::addColumn<QStringList>("dopo");  // status by code after the command

    QTest::newRow("nessuna confermata")
        << QList<Riga>{riga("01", "IK1AAA", "L"), riga("02", "IK1BBB", "A")} << QStringList{"01=L", "02=A"};
    QTest::newRow("tabella vuota") << QList<Riga>{} << QStringList{};
    QTest::newRow("una confermata") << QList<Riga>{riga("01", "IK1AAA", "L"), riga("02", "IK1BBB", "C")}
                                    << QStringList{"01=L", "02=A"};
    // A Null status stays Null and an unknown X stays X. A row without a call, and two rows
    // sharing a call, are credited like any other.
    QTest::newRow("molte, con ogni altro stato")
        << QList<Riga>{riga("01", "IW3ZZZ", "C"), riga("02", "IK1AAA", "C"), riga("03", "IK1BBB", "N"),
                       riga("04", "IK2CCC", "L"), riga("05", "IK2DDD", "A"), riga("06", "IK4EEE", QVariant()),
                       riga("07", "IK5FFF", "X"), riga("08", "", "C"),       riga("09", "IK1AAA", "C")}
        << QStringList{"01=A", "02=A", "03=N", "04=L", "05=A", "06=<null>", "07=X", "08=A", "09=A"};
}

// Opening the window loads the confirmed rows and makes its query the session's current one,
// without a message. Each press credits what was loaded. It reports completion both in the
// scripted messages and in the session's message fields.
void TestMaintenance::accredita()
{
    QFETCH(QList<Riga>, righe);
    QFETCH(QStringList, dopo);
    Ambiente amb(righe);
    QVERIFY(amb.avvia());
    auto *w = amb.apri<Accredita>(&Menu::U_accredita_Click, "U_accredita");
    QVERIFY(w && w->isVisible());
    QCOMPARE(w->windowTitle(), QStringLiteral("Accredita collegamenti Diploma Tarvoni ARI"));
    QCOMPARE(amb.a.sessione.sqlcorrente, CONFERMATE);
    QVERIFY(amb.a.sessione.rscorrente && amb.a.sessione.rscorrente->isOpen());
    QCOMPARE(amb.a.sessione.rscorrente->sql(), CONFERMATE);
    QVERIFY(amb.m.mostrati.isEmpty());

    // Pressed twice: the second press finds the cursor past its end and changes nothing.
    for (int volta = 1; volta <= 2; ++volta) {
        QTest::mouseClick(bottone(w, "cmdaccredita"), Qt::LeftButton);
        QCOMPARE(amb.stati(), dopo);
        QCOMPARE(amb.m.mostrati.size(), volta);
        QCOMPARE(amb.m.mostrati.last().testo, QStringLiteral("Aggiornamento completato"));
        // The style is compared as a number here, and as text in the session fields below.
        QCOMPARE(amb.m.mostrati.last().stile, 48);
        QCOMPARE(amb.m.mostrati.last().titolo, QStringLiteral("Accredito conferme"));
        QCOMPARE(amb.a.messages.testomessaggio, QStringLiteral("Aggiornamento completato"));
        QCOMPARE(amb.a.messages.stilemessaggio, QStringLiteral("48"));
        QCOMPARE(amb.a.messages.titolomessaggio, QStringLiteral("Accredito conferme"));
        QCOMPARE(amb.a.messages.rispostamessaggio, qint16(msg::Ok));
        QVERIFY(w->isVisible());
    }
}

// Only rows confirmed when the window opened are credited. 02 was reset to L after opening and is
// still credited. 03 was confirmed after opening and is credited only once the window is opened
// again.
void TestMaintenance::accreditaSoloLeConfermeDellApertura()
{
    Ambiente amb({riga("01", "IK1AAA", "C"), riga("02", "IK1BBB", "C"), riga("03", "IK1CCC", "L"),
                  riga("04", "IK1DDD", "C")});
    QVERIFY(amb.avvia());
    auto *w = amb.apri<Accredita>(&Menu::U_accredita_Click, "U_accredita");
    QVERIFY(w);

    // After the window opened: 03 becomes confirmed, 02 goes back to worked (as the record
    // form would write them), and another window replaces the shared cursor.
    auto tutti = amb.a.sessione.dbprincipale->OpenRecordset(store::query(store::ORDINE_CODICE));
    for (; !tutti->eof(); tutti->MoveNext()) {
        const QString codice = tutti->value("secodice").toString();
        if (codice == "03" || codice == "02") {
            tutti->Edit();
            tutti->Collect("sestatus", codice == "03" ? "C" : "L");
            tutti->Update();
        }
    }
    auto *s = amb.apri<situazione>(&Menu::G_situazione_Click, "G_situazione");
    QTest::mouseClick(bottone(s, "cmdvedi"), Qt::LeftButton);
    // The session's shared query now belongs to the status browser, so the press cannot rely on
    // it.
    QVERIFY(amb.a.sessione.sqlcorrente != CONFERMATE);

    QTest::mouseClick(bottone(w, "cmdaccredita"), Qt::LeftButton);
    // The walk goes over the rows the window loaded, whatever they hold now.
    QCOMPARE(amb.stati(), (QStringList{"01=A", "02=A", "03=C", "04=A"}));
    QCOMPARE(amb.m.mostrati.size(), 1);
    QCOMPARE(amb.m.mostrati[0].testo, QStringLiteral("Aggiornamento completato"));

    // Opened again, the window credits the late confirmation.
    QTest::mouseClick(bottone(w, "cmdesci"), Qt::LeftButton);
    // Polls the event loop until the menu no longer lists the window, since the close completes
    // after the click returns.
    QTRY_VERIFY(!amb.a.menu->finestra("U_accredita"));
    w = amb.apri<Accredita>(&Menu::U_accredita_Click, "U_accredita");
    QTest::mouseClick(bottone(w, "cmdaccredita"), Qt::LeftButton);
    QCOMPARE(amb.stati(), (QStringList{"01=A", "02=A", "03=A", "04=A"}));
}

// Esci closes the window, shows the hidden menu again, and writes nothing: the file compares byte
// for byte.
void TestMaintenance::esciNonCambiaNulla()
{
    Ambiente amb({riga("01", "IK1AAA", "C"), riga("02", "IK1BBB", "L")});
    QVERIFY(amb.avvia());
    const QByteArray prima = bytesDi(amb.filedb());
    amb.a.menu->hide();
    auto *w = amb.apri<Accredita>(&Menu::U_accredita_Click, "U_accredita");
    QTest::mouseClick(bottone(w, "cmdesci"), Qt::LeftButton);
    QTRY_VERIFY(!amb.a.menu->finestra("U_accredita"));
    QVERIFY(amb.a.menu->isVisible());
    QCOMPARE(amb.stati(), (QStringList{"01=C", "02=L"}));
    QCOMPARE(bytesDi(amb.filedb()), prima);
    QVERIFY(amb.m.mostrati.isEmpty());
}

void TestMaintenance::scritturaRifiutata_data()
{
    QTest::addColumn<QString>("rifiutato");  // the call whose update the database refuses
    QTest::addColumn<QString>("nome");       // how the message names it
    QTest::addColumn<QStringList>("dopo");   // statuses after the first press

    // In call order the record without a call comes first.
    QTest::newRow("il primo, senza call")
        << ""
        << "il collegamento della sezione 05" << QStringList{"01=C", "02=C", "03=C", "04=L", "05=C"};
    // Refused at IK1BBB: 05 and 01 come before it and are credited, 02 and 03 stay confirmed, and
    // 04 was never confirmed.
    QTest::newRow("uno in mezzo") << "IK1BBB"
                                  << "il collegamento con IK1BBB"
                                  << QStringList{"01=A", "02=C", "03=C", "04=L", "05=A"};
    QTest::newRow("l'ultimo") << "IK1CCC"
                              << "il collegamento con IK1CCC"
                              << QStringList{"01=A", "02=A", "03=C", "04=L", "05=A"};
}

// A trigger refuses updates of the one row whose call matches, with the RAISE text the message
// must quote. One press stops at that row with a single warning and leaves the window open. After
// the trigger is dropped, a second press credits the rest.
void TestMaintenance::scritturaRifiutata()
{
    QFETCH(QString, rifiutato);
    QFETCH(QString, nome);
    QFETCH(QStringList, dopo);
    Ambiente amb({riga("01", "IK1AAA", "C"), riga("02", "IK1BBB", "C"), riga("03", "IK1CCC", "C"),
                  riga("04", "IK1DDD", "L"), riga("05", "", "C")});
    eseguiSql(amb.filedb(),
              {QStringLiteral("CREATE TRIGGER rifiuta BEFORE UPDATE ON Tarvoni WHEN OLD.secall = '%1' "
                              "BEGIN SELECT RAISE(ABORT, 'aggiornamento rifiutato'); END")
                   .arg(rifiutato)});
    QVERIFY(amb.avvia());
    auto *w = amb.apri<Accredita>(&Menu::U_accredita_Click, "U_accredita");
    QTest::mouseClick(bottone(w, "cmdaccredita"), Qt::LeftButton);

    QCOMPARE(amb.stati(), dopo);
    QCOMPARE(amb.m.mostrati.size(), 1);
    const MessaggioMostrato &avviso = amb.m.mostrati[0];
    // The message names the record as the data row gives it: by section code when the call is
    // empty, otherwise by call.
    QVERIFY2(avviso.testo.startsWith(QStringLiteral("Impossibile accreditare %1 (errore ").arg(nome)),
             qPrintable(avviso.testo));
    QVERIFY2(avviso.testo.contains(QStringLiteral("aggiornamento rifiutato")), qPrintable(avviso.testo));
    QVERIFY(
        avviso.testo.endsWith(QStringLiteral("I collegamenti precedenti sono stati accreditati; questo e i "
                                             "successivi restano confermati.")));
    QCOMPARE(avviso.stile, 48);
    QCOMPARE(avviso.titolo, QStringLiteral("Accredito conferme"));
    QVERIFY(w->isVisible());

    // Once the cause is gone, a new press goes on from the refused record.
    eseguiSql(amb.filedb(), {QStringLiteral("DROP TRIGGER rifiuta")});
    QTest::mouseClick(bottone(w, "cmdaccredita"), Qt::LeftButton);
    QCOMPARE(amb.stati(), (QStringList{"01=A", "02=A", "03=A", "04=L", "05=A"}));
    QCOMPARE(amb.m.mostrati.size(), 2);
    QCOMPARE(amb.m.mostrati[1].testo, QStringLiteral("Aggiornamento completato"));
}

// The database is closed before the window opens, so loading fails with one message. A press then
// only says to reopen the window, and the confirmed row stays C.
void TestMaintenance::archivioNonLeggibile()
{
    Ambiente amb({riga("01", "IK1AAA", "C")});
    QVERIFY(amb.avvia());
    amb.a.sessione.dbprincipale->Close();
    auto *w = amb.apri<Accredita>(&Menu::U_accredita_Click, "U_accredita");
    QVERIFY(w && w->isVisible());
    QCOMPARE(amb.m.mostrati.size(), 1);
    QVERIFY2(
        amb.m.mostrati[0].testo.startsWith(QStringLiteral("Impossibile leggere i collegamenti confermati")),
        qPrintable(amb.m.mostrati[0].testo));
    QCOMPARE(amb.m.mostrati[0].titolo, QStringLiteral("Accredito conferme"));
    QTest::mouseClick(bottone(w, "cmdaccredita"), Qt::LeftButton);
    QCOMPARE(amb.m.mostrati.size(), 2);
    QCOMPARE(amb.m.mostrati[1].testo,
             QStringLiteral("I collegamenti confermati non sono stati letti: chiudere la "
                            "finestra e riaprirla."));
    QCOMPARE(amb.stati(), QStringList{"01=C"});
    QTest::mouseClick(bottone(w, "cmdesci"), Qt::LeftButton);
    QTRY_VERIFY(!amb.a.menu->finestra("U_accredita"));
}

// ------------------------------------------------------------------ COMPATTA

void TestMaintenance::compatta_data()
{
    QTest::addColumn<bool>("backupPrecedente");
    QTest::addColumn<bool>("avanziPrecedenti");  // .tmp files of a run killed earlier
    QTest::addColumn<int>("volte");

    QTest::newRow("senza backup precedente") << false << false << 1;
    QTest::newRow("con backup precedente") << true << false << 1;
    QTest::newRow("due volte di seguito") << true << false << 2;
    QTest::newRow("avanzi di una corsa interrotta") << true << true << 1;
}

// Tarvoni.OLD may hold junk beforehand, and .tmp files of a killed run may lie beside the archive.
// After each press both boxes read Eseguito and the finish label shows. Focus moves to cmdfine,
// and the confirm button stays enabled for another run.
void TestMaintenance::compatta()
{
    QFETCH(bool, backupPrecedente);
    QFETCH(bool, avanziPrecedenti);
    QFETCH(int, volte);
    Ambiente amb(sezioniDaCompattare());
    lasciaSpazioVuoto(amb.filedb());
    const QString old = amb.pd.file("Tarvoni.OLD");
    if (backupPrecedente) {
        QFile f(old);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(VECCHIO_BACKUP);
    }
    if (avanziPrecedenti) {
        for (const char *n : {"Tarvoni.OLD.tmp", "Tarvoni.mdb.tmp"}) {
            QFile f(amb.pd.file(n));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("avanzo");
        }
    }
    // Read before start-up; the archive, the backup and the later windows must all show these
    // twelve rows.
    const QStringList righe = contenuto(amb.filedb());
    QCOMPARE(righe.size(), 12);
    QVERIFY(amb.avvia());
    auto *w = amb.apri<COMPATTA>(&Menu::U_compatta_Click, "U_compatta");
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("Compatta DB"));
    // The progress boxes and the finish label stay hidden until a run starts.
    QVERIFY(!casella(w, "txtbackup")->isVisible());
    QVERIFY(!casella(w, "txtcompact")->isVisible());
    QVERIFY(!w->findChild<QLabel *>("txtfinelavoro")->isVisible());

    QByteArray primaDellUltima;
    // Taken once, before the first run, so with two runs the size is still compared with the
    // original.
    const auto dimensioneIniziale = QFileInfo(amb.filedb()).size();
    for (int volta = 0; volta < volte; ++volta) {
        primaDellUltima = bytesDi(amb.filedb());
        QTest::mouseClick(bottone(w, "cmdconferma"), Qt::LeftButton);
        // value(0) returns a default message on an empty list, so building the failure text needs
        // no element.
        QVERIFY2(amb.m.mostrati.isEmpty(), qPrintable(amb.m.mostrati.value(0).testo));
        QCOMPARE(casella(w, "txtbackup")->text(), QStringLiteral("Eseguito"));
        QCOMPARE(casella(w, "txtcompact")->text(), QStringLiteral("Eseguito"));
        QVERIFY(casella(w, "txtbackup")->isVisible() && casella(w, "txtcompact")->isVisible());
        auto *fine = w->findChild<QLabel *>("txtfinelavoro");
        QVERIFY(fine->isVisible());
        QCOMPARE(fine->text(), QStringLiteral("Operazioni di backup e compattazione terminate"));
        QCOMPARE(w->focusWidget(), bottone(w, "cmdfine"));
        QVERIFY(bottone(w, "cmdconferma")->isEnabled());
    }

    // The backup holds the database as it stood before the last run; the database is
    // compacted, whole and open again.
    QCOMPARE(bytesDi(old), primaDellUltima);
    QVERIFY(QFileInfo(amb.filedb()).size() < dimensioneIniziale);
    QCOMPARE(integrita(amb.filedb()), QStringLiteral("ok"));
    QCOMPARE(contenuto(amb.filedb()), righe);
    // The backup reads back with the same rows as the compacted archive.
    QCOMPARE(contenuto(old), righe);
    QCOMPARE(fileTemporanei(amb.pd.path()), QStringList());
    QVERIFY(amb.a.sessione.dbprincipale && amb.a.sessione.dbprincipale->isOpen());
    QCOMPARE(QFileInfo(amb.a.sessione.dbprincipale->path()), QFileInfo(amb.filedb()));

    // Windows opened afterwards work on the compacted file.
    auto *s = amb.apri<situazione>(&Menu::G_situazione_Click, "G_situazione");
    QTest::mouseClick(bottone(s, "cmdvedi"), Qt::LeftButton);
    QCOMPARE(s->findChild<QTableView *>("dbgtarvoni")->model()->rowCount(), 12);
    auto *acc = amb.apri<Accredita>(&Menu::U_accredita_Click, "U_accredita");
    QTest::mouseClick(bottone(acc, "cmdaccredita"), Qt::LeftButton);
    // The three C rows become A and join the three already credited: six.
    QCOMPARE(colonna(amb.filedb(), "SELECT count(*) FROM Tarvoni WHERE sestatus = 'A'"), QStringList{"6"});
    QVERIFY(amb.m.mostrati.size() == 1 &&
            amb.m.mostrati[0].testo == QStringLiteral("Aggiornamento completato"));
}

void TestMaintenance::compattaAvanzamento()
{
    // What the window shows while each step runs, and that no cursor stays open then.
    Ambiente amb(sezioniDaCompattare());
    QVERIFY(amb.avvia());
    auto *w = amb.apri<COMPATTA>(&Menu::U_compatta_Click, "U_compatta");
    QStringList visto;
    // Records, as each wrapped operation starts, what the two progress boxes show ("-" when
    // hidden) and whether the session's database is open.
    const auto guarda = [&](const QString &passo) {
        const auto stato = [&](const char *nome) {
            QLineEdit *c = casella(w, nome);
            return c->isVisible() ? c->text() : QStringLiteral("-");
        };
        visto << QStringLiteral("%1: %2 / %3 / db %4")
                     .arg(passo, stato("txtbackup"), stato("txtcompact"),
                          amb.a.sessione.dbprincipale->isOpen() ? QStringLiteral("aperto")
                                                                : QStringLiteral("chiuso"));
    };
    compattazione::Operazioni &op = w->operazioni;
    // The original is copied into the capture before the member is replaced, so the wrapper calls
    // it and not itself.
    op.collega = [&, f = op.collega](const QString &da, const QString &a) {
        guarda("collega");
        return f(da, a);
    };
    op.compatta = [&, f = op.compatta](store::ArchivioEsclusivo &da, const QString &a) {
        guarda("compatta");
        return f(da, a);
    };
    op.apri = [&, f = op.apri](store::Workspace &ws, const QString &file) {
        guarda("apri");
        return f(ws, file);
    };
    QTest::mouseClick(bottone(w, "cmdconferma"), Qt::LeftButton);
    // The database stays closed through all three steps, and the compaction box appears only once
    // the backup is done.
    QCOMPARE(visto,
             (QStringList{"collega: In corso / - / db chiuso", "compatta: Eseguito / In corso / db chiuso",
                          "apri: Eseguito / In corso / db chiuso"}));
    QVERIFY(amb.a.sessione.dbprincipale->isOpen());
}

// Fine before any run closes the window and shows the hidden menu. The archive is left as it was
// and no backup is created.
void TestMaintenance::fineSenzaEseguire()
{
    Ambiente amb(sezioniDaCompattare());
    QVERIFY(amb.avvia());
    const QByteArray prima = bytesDi(amb.filedb());
    amb.a.menu->hide();
    auto *w = amb.apri<COMPATTA>(&Menu::U_compatta_Click, "U_compatta");
    QTest::mouseClick(bottone(w, "cmdfine"), Qt::LeftButton);
    QTRY_VERIFY(!amb.a.menu->finestra("U_compatta"));
    QVERIFY(amb.a.menu->isVisible());
    QCOMPARE(bytesDi(amb.filedb()), prima);
    QVERIFY(!QFileInfo::exists(amb.pd.file("Tarvoni.OLD")));
}

void TestMaintenance::rifiutoConFinestreAperte_data()
{
    QTest::addColumn<QStringList>("voci");  // menu entries opened before the run
    QTest::addColumn<QString>("testo");

    QTest::newRow("status browser")
        << QStringList{"G_situazione"}
        << "Prima del backup e della compattazione chiudere la finestra \"Situazione "
           "Conferme / Accrediti\".\n\nL'archivio non è stato modificato.";
    QTest::newRow("accredito") << QStringList{"U_accredita"}
                               << "Prima del backup e della compattazione chiudere la finestra \"Accredita "
                                  "collegamenti Diploma Tarvoni ARI\".\n\nL'archivio non è stato modificato.";
    // The windows are opened as U_accredita then G_situazione, yet the message names them in the
    // other order.
    QTest::newRow("due finestre")
        << QStringList{"U_accredita", "G_situazione"}
        << "Prima del backup e della compattazione chiudere le finestre \"Situazione "
           "Conferme / Accrediti\", \"Accredita collegamenti Diploma Tarvoni ARI\".\n\n"
           "L'archivio non è stato modificato.";
#ifdef HA_SCHEDA
    // An empty text means the expected message is built at run time from the form's own title.
    QTest::newRow("scheda delle sezioni") << QStringList{"G_Tarvoni"} << QString();
#endif
}

// Each window is opened by invoking its menu slot by name. The run must then refuse with one
// warning naming them and change nothing. Once they are closed, the same compaction window runs.
void TestMaintenance::rifiutoConFinestreAperte()
{
    QFETCH(QStringList, voci);
    QFETCH(QString, testo);
    Ambiente amb(sezioniDaCompattare());
    QVERIFY(amb.avvia());
    const QByteArray prima = bytesDi(amb.filedb());
    for (const QString &v : voci)
        QMetaObject::invokeMethod(amb.a.menu, qPrintable(v + QStringLiteral("_Click")));
    // A QPointer becomes null once its window is deleted, which the wait below relies on.
    QList<QPointer<QWidget>> aperte;
    for (const QString &v : voci) {
        aperte << amb.a.menu->finestra(v);
        QVERIFY(aperte.last());
    }
    if (testo.isEmpty())  // the record form: its caption is its own
        testo = QStringLiteral(
                    "Prima del backup e della compattazione chiudere la finestra \"%1\".\n\nL'archivio "
                    "non è stato modificato.")
                    .arg(aperte[0]->windowTitle());
    // Clears what opening the windows showed, so only the run's messages are counted.
    amb.m.pulisci();
    auto *w = amb.apri<COMPATTA>(&Menu::U_compatta_Click, "U_compatta");
    QTest::mouseClick(bottone(w, "cmdconferma"), Qt::LeftButton);

    QCOMPARE(amb.m.mostrati.size(), 1);
    QCOMPARE(amb.m.mostrati[0].testo, testo);
    QCOMPARE(amb.m.mostrati[0].stile, 48);
    QCOMPARE(amb.m.mostrati[0].titolo, QStringLiteral("Compatta DB"));
    QVERIFY(!casella(w, "txtbackup")->isVisible());
    QVERIFY(amb.a.sessione.dbprincipale->isOpen());
    QCOMPARE(bytesDi(amb.filedb()), prima);
    QVERIFY(!QFileInfo::exists(amb.pd.file("Tarvoni.OLD")));

    // Once they are closed the run goes ahead.
    for (auto &f : aperte)
        f->close();
    QTRY_VERIFY(std::all_of(aperte.begin(), aperte.end(), [](const auto &f) { return f.isNull(); }));
    QTest::mouseClick(bottone(w, "cmdconferma"), Qt::LeftButton);
    // Still one: the successful run shows no message of its own.
    QCOMPARE(amb.m.mostrati.size(), 1);
    QCOMPARE(casella(w, "txtcompact")->text(), QStringLiteral("Eseguito"));
    QCOMPARE(bytesDi(amb.pd.file("Tarvoni.OLD")), prima);
}

// Each row names the injected failures and the state the window and the files must show after one
// press.
void TestMaintenance::passoFallito_data()
{
    QTest::addColumn<QStringList>("guasti");  // "operation:call", each failing once
    QTest::addColumn<QString>("backup");      // what the two progress boxes show ("" hidden)
    QTest::addColumn<QString>("compact");
    QTest::addColumn<QString>("testo");
    QTest::addColumn<bool>("aperto");
    QTest::addColumn<bool>("backupNuovo");  // Tarvoni.OLD holds the database (else the earlier copy)
    QTest::addColumn<bool>("comePrima");    // Tarvoni.mdb byte for byte as before

    const QString nonRiuscito = QStringLiteral("Non riuscito");
    const QString eseguito = QStringLiteral("Eseguito");
    // Closing text for failures after the backup was made: the archive is intact, the fresh backup
    // is discarded, and the old Tarvoni.OLD is kept.
    const QString compattazioneFallita =
        QStringLiteral(".\n\n") + INTATTO +
        QStringLiteral(" Il backup appena fatto è stato scartato e Tarvoni.OLD non è stato cambiato.");
    const QString nonSiRiapre =
        QStringLiteral("L'archivio compattato non si riapre (errore 3044 del motore di "
                       "database: guasto simulato)");
    const QString anchePoi =
        QStringLiteral(".\n\nAttenzione: l'archivio Tarvoni.mdb non si riapre (errore 3044 del "
                       "motore di database: guasto simulato). I dati non sono andati persi: "
                       "chiudere il programma e riavviarlo.");

    QTest::newRow("avanzo non eliminabile")
        << QStringList{"rimuovi:1"} << nonRiuscito << ""
        << "Backup non riuscito: guasto simulato.\n\n" + INTATTO << true << false << true;
    QTest::newRow("collegamento e copia")
        << QStringList{"collega:1", "copia:1"} << nonRiuscito << ""
        << "Backup non riuscito: guasto simulato.\n\n" + INTATTO << true << false << true;
    // The check runs beside the compaction: both steps are told as not done.
    QTest::newRow("controllo dell'archivio")
        << QStringList{"verificaArchivio:1"} << nonRiuscito << nonRiuscito
        << "L'archivio Tarvoni.mdb è danneggiato: backup e compattazione non sono stati eseguiti e "
           "nessun file è stato sovrascritto.\n\nNon c'è nessuna copia di sicurezza integra."
        << true << false << true;
    // These rows fail after the backup. Both boxes read Non riuscito and the earlier Tarvoni.OLD
    // is kept, as the closing text says.
    QTest::newRow("compattazione") << QStringList{"compatta:1"} << nonRiuscito << nonRiuscito
                                   << "Compattazione non riuscita: guasto simulato" + compattazioneFallita
                                   << true << false << true;
    QTest::newRow("controllo del compattato")
        << QStringList{"verificaCompattato:1"} << nonRiuscito << nonRiuscito
        << "Compattazione non riuscita: il file compattato non ha superato il controllo: guasto simulato" +
               compattazioneFallita
        << true << false << true;
    QTest::newRow("compattato senza una riga")
        << QStringList{"righeMancanti:1"} << nonRiuscito << nonRiuscito
        << "Compattazione non riuscita: il file compattato ha 11 righe invece di 12" + compattazioneFallita
        << true << false << true;
    QTest::newRow("compattato al posto dell'archivio")
        << QStringList{"sostituisci:1"} << nonRiuscito << nonRiuscito
        << "Compattazione non riuscita: guasto simulato" + compattazioneFallita << true << false << true;
    // The first reopen fails. The backup just made is put back and opens, so Tarvoni.OLD holds the
    // new backup.
    QTest::newRow("riapertura: rimesso l'originale")
        << QStringList{"apri:1"} << eseguito << nonRiuscito
        << nonSiRiapre +
               ".\n\nL'archivio Tarvoni.mdb è stato rimesso com'era prima, dalla copia di sicurezza "
               "Tarvoni.OLD, ed è di nuovo aperto: nessun dato è andato perso."
        << true << true << true;
    // With apri:1 and apri:2, both the reopen and the open after the restore fail, so the database
    // stays closed.
    QTest::newRow("riapertura e ripristino non riescono")
        << QStringList{"apri:1", "apri:2"} << eseguito << nonRiuscito << nonSiRiapre + anchePoi << false
        << true << true;
    // The only row where Tarvoni.mdb is not compared byte for byte, just by its rows: the restore
    // failed after the compacted archive would not reopen.
    QTest::newRow("riapertura fallita, copia di ripristino pure")
        << QStringList{"apri:1", "ripristina:1"} << eseguito << nonRiuscito
        << nonSiRiapre +
               ", e la copia di sicurezza non può essere rimessa al suo posto (guasto simulato).\n\nI dati "
               "sono al sicuro in Tarvoni.OLD: chiudere il programma, copiare Tarvoni.OLD su Tarvoni.mdb "
               "e riavviare."
        << false << true << false;
    // The backup fails, and reopening the untouched archive fails too. The database stays closed
    // while Tarvoni.OLD keeps the earlier copy.
    QTest::newRow("copia fallita e archivio che non si riapre")
        << QStringList{"collega:1", "copia:1", "apri:1"} << nonRiuscito << ""
        << "Backup non riuscito: guasto simulato" + anchePoi << false << false << true;
}

// One failed press, then the same press with the default operations, must each leave the rows
// intact. The failure shows one warning, the boxes as listed, no finish label, and no .tmp files.
void TestMaintenance::passoFallito()
{
    QFETCH(QStringList, guasti);
    QFETCH(QString, backup);
    QFETCH(QString, compact);
    QFETCH(QString, testo);
    QFETCH(bool, aperto);
    QFETCH(bool, backupNuovo);
    QFETCH(bool, comePrima);
    Ambiente amb(sezioniDaCompattare());
    lasciaSpazioVuoto(amb.filedb());
    {
        QFile f(amb.pd.file("Tarvoni.OLD"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(VECCHIO_BACKUP);
    }
    const QStringList righe = contenuto(amb.filedb());
    QVERIFY(amb.avvia());
    const QByteArray prima = bytesDi(amb.filedb());
    auto *w = amb.apri<COMPATTA>(&Menu::U_compatta_Click, "U_compatta");
    for (const QString &g : guasti)
        guasta(w->operazioni, g.section(u':', 0, 0), g.section(u':', 1).toInt());
    QTest::mouseClick(bottone(w, "cmdconferma"), Qt::LeftButton);

    QCOMPARE(amb.m.mostrati.size(), 1);
    QCOMPARE(amb.m.mostrati[0].testo, testo);
    QCOMPARE(amb.m.mostrati[0].stile, 48);
    QCOMPARE(amb.m.mostrati[0].titolo, QStringLiteral("Compatta DB"));
    const auto mostrato = [&](const char *nome) {
        return casella(w, nome)->isVisible() ? casella(w, nome)->text() : QString();
    };
    QCOMPARE(mostrato("txtbackup"), backup);
    QCOMPARE(mostrato("txtcompact"), compact);
    QVERIFY(!w->findChild<QLabel *>("txtfinelavoro")->isVisible());
    QVERIFY(bottone(w, "cmdconferma")->isEnabled());

    // Nothing lost, nothing left behind.
    QCOMPARE(contenuto(amb.filedb()), righe);
    if (comePrima)
        QCOMPARE(bytesDi(amb.filedb()), prima);
    // Either the backup made by this run or the junk written before it, never anything else.
    QCOMPARE(bytesDi(amb.pd.file("Tarvoni.OLD")), backupNuovo ? prima : VECCHIO_BACKUP);
    QCOMPARE(fileTemporanei(amb.pd.path()), QStringList());
    QCOMPARE(bool(amb.a.sessione.dbprincipale && amb.a.sessione.dbprincipale->isOpen()), aperto);

    // The status browser shows whether the session can read: twelve rows when open, one more
    // message when not.
    auto *s = amb.apri<situazione>(&Menu::G_situazione_Click, "G_situazione");
    QTest::mouseClick(bottone(s, "cmdvedi"), Qt::LeftButton);
    if (aperto) {
        QCOMPARE(amb.m.mostrati.size(), 1);
        QCOMPARE(s->findChild<QTableView *>("dbgtarvoni")->model()->rowCount(), 12);
    } else {
        QCOMPARE(amb.m.mostrati.size(), 2);  // the browser says it cannot read, and goes on
    }
    s->close();
    QTRY_VERIFY(!amb.a.menu->finestra("G_situazione"));

    // Once the fault is gone a run succeeds, and leaves the database open in any case.
    w->operazioni = compattazione::Operazioni::predefinite();
    amb.m.pulisci();
    QTest::mouseClick(bottone(w, "cmdconferma"), Qt::LeftButton);
    // Even a run that starts with the database closed must finish and leave it open.
    QVERIFY2(amb.m.mostrati.isEmpty(), qPrintable(amb.m.mostrati.value(0).testo));
    QVERIFY(w->findChild<QLabel *>("txtfinelavoro")->isVisible());
    QVERIFY(amb.a.sessione.dbprincipale->isOpen());
    QCOMPARE(contenuto(amb.filedb()), righe);
}

void TestMaintenance::archivioDanneggiato()
{
    // A database damaged on disk is named as such before any backup; nothing is replaced.
    Ambiente amb(sezioniDaCompattare());
    // Two thousand extra rows make the call index grow past a single page, giving its root page
    // cells to overwrite.
    eseguiSql(amb.filedb(),
              {QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                              "i < 2000) INSERT INTO Tarvoni (secodice, senome, secall) SELECT "
                              "printf('Z%05d', i), 'zavorra', printf('IZ%05d', i) FROM n")});
    const QString pagina = colonna(amb.filedb(), "SELECT rootpage FROM sqlite_master WHERE name = "
                                                 "'Tarvoni_secall'")
                               .value(0);
    QVERIFY(!pagina.isEmpty());
    // Opened before the damage, so start-up succeeds and only the run meets it.
    QVERIFY(amb.avvia());
    {
        // Scribble over the cells of the call index, as a failing disk would.
        QFile f(amb.filedb());
        QVERIFY(f.open(QIODevice::ReadWrite));
        const qint64 dimensionePagina = 4096;
        // Page p ends at byte p × 4096, so the seek lands on its last 1500 bytes, where the cells
        // sit. For root page 30, that is bytes 121380 to 122879.
        QVERIFY(f.seek(pagina.toLongLong() * dimensionePagina - 1500));
        f.write(QByteArray(1500, '\x5a'));
    }
    const QByteArray prima = bytesDi(amb.filedb());
    auto *w = amb.apri<COMPATTA>(&Menu::U_compatta_Click, "U_compatta");
    QTest::mouseClick(bottone(w, "cmdconferma"), Qt::LeftButton);
    QCOMPARE(amb.m.mostrati.size(), 1);
    QCOMPARE(amb.m.mostrati[0].testo,
             QStringLiteral("L'archivio Tarvoni.mdb è danneggiato: backup e compattazione non sono stati "
                            "eseguiti e nessun file è stato sovrascritto.\n\nNon c'è nessuna copia di "
                            "sicurezza integra."));
    QCOMPARE(casella(w, "txtbackup")->text(), QStringLiteral("Non riuscito"));
    QCOMPARE(bytesDi(amb.filedb()), prima);
    // The damage is found before the backup, so none is created.
    QVERIFY(!QFileInfo::exists(amb.pd.file("Tarvoni.OLD")));
    QCOMPARE(fileTemporanei(amb.pd.path()), QStringList());
    QVERIFY(amb.a.sessione.dbprincipale->isOpen());
}

// The modes are octal. 0555 on the folder stops anyone from creating the .tmp beside the archive.
// 0444 on the archive alone leaves the folder writable.
void TestMaintenance::senzaPermessi_data()
{
    QTest::addColumn<int>("permessiCartella");
    QTest::addColumn<int>("permessiArchivio");
    QTest::addColumn<QString>("testo");  // the message, none when the run succeeds
    QTest::addColumn<QString>("backup");
    QTest::addColumn<QString>("compact");

    QTest::newRow("cartella in sola lettura") << 0555 << 0644
                                              << "Backup non riuscito: impossibile scrivere "
                                                 "Tarvoni.OLD.tmp: accesso negato (cartella o "
                                                 "file in sola lettura) (errore di sistema 13).\n\n" +
                                                     INTATTO
                                              << "Non riuscito"
                                              << "";
    // The folder may be written: the compacted file takes the place of the read-only one
    // and keeps its permissions.
    QTest::newRow("archivio in sola lettura") << 0777 << 0444 << ""
                                              << "Eseguito"
                                              << "Eseguito";
}

// The child runs without privileges, so the modes bind it. The folder goes back to 0755 right
// after the wait, before any check can return, so the temporary folder can still be removed.
void TestMaintenance::senzaPermessi()
{
    QFETCH(int, permessiCartella);
    QFETCH(int, permessiArchivio);
    QFETCH(QString, testo);
    QFETCH(QString, backup);
    QFETCH(QString, compact);
    Ambiente amb(sezioniDaCompattare());
    const QStringList righe = contenuto(amb.filedb());
    const QByteArray prima = bytesDi(amb.filedb());
    namespace fs = std::filesystem;
    const fs::path dir(amb.pd.path().toStdString());
    // The settings file is made readable by all, whatever its mode was.
    fs::permissions(dir / "Tarvoni.ini", fs::perms(0644));
    fs::permissions(dir / "Tarvoni.mdb", fs::perms(permessiArchivio));
    fs::permissions(dir, fs::perms(permessiCartella));

    std::unique_ptr<QProcess> p(avviaFiglio({QStringLiteral("senzapermessi"), amb.pd.path()}));
    // Waits at most a minute; the result is checked only after the folder's mode is restored.
    const bool finito = p->waitForFinished(60000);
    fs::permissions(dir, fs::perms(0755));
    QVERIFY(finito);
    const QString uscita = QString::fromUtf8(p->readAllStandardOutput());
    QVERIFY2(p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0,
             qPrintable(QString::fromUtf8(p->readAllStandardError())));
    QMap<QString, QString> esito;
    // section after the first '=' keeps any further '=' inside the value.
    for (const QString &r : uscita.split(u'\n', Qt::SkipEmptyParts))
        esito.insert(r.section(u'=', 0, 0),
                     r.section(u'=', 1).replace(QStringLiteral("\\n"), QStringLiteral("\n")));

    // The archive cannot be saved: start-up says so once, and the program goes on.
    QCOMPARE(esito.value("avvio"), store::MESSAGGIO_SOLA_LETTURA);
    QCOMPARE(esito.value("messaggi"), testo.isEmpty() ? QStringLiteral("0") : QStringLiteral("1"));
    QCOMPARE(esito.value("testo"), testo);
    QCOMPARE(esito.value("backup"), backup);
    QCOMPARE(esito.value("compact"), compact);
    // The finish label shows exactly when the run succeeded.
    QCOMPARE(esito.value("fine"), testo.isEmpty() ? QStringLiteral("1") : QStringLiteral("0"));
    QCOMPARE(esito.value("righe"), QString::number(righe.size()));
    QCOMPARE(contenuto(amb.filedb()), righe);
    // Only the permission bits are compared; the archive keeps its mode even after being replaced.
    QCOMPARE(fs::status(dir / "Tarvoni.mdb").permissions() & fs::perms::all, fs::perms(permessiArchivio));
    // On success the backup holds the archive from before; on failure the archive itself is
    // unchanged.
    if (testo.isEmpty())
        QCOMPARE(bytesDi(amb.pd.file("Tarvoni.OLD")), prima);
    else
        QCOMPARE(bytesDi(amb.filedb()), prima);
    QCOMPARE(fileTemporanei(amb.pd.path()), QStringList());
}

void TestMaintenance::uccisoDuranteLaCompattazione_data()
{
    QTest::addColumn<QString>("operazione");
    QTest::addColumn<int>("chiamata");
    QTest::addColumn<QString>("quando");    // prima / dopo the operation, or meta (half written)
    QTest::addColumn<bool>("backupNuovo");  // Tarvoni.OLD already replaced by the new copy
    QTest::addColumn<bool>("compattato");   // Tarvoni.mdb already the compacted file

    // Each row kills the child at one point of the run and states what must then be on disk.
    QTest::newRow("appena chiuso l'archivio") << "rimuovi" << 1 << "prima" << false << false;
    QTest::newRow("archivio riservato") << "blocca" << 1 << "dopo" << false << false;
    QTest::newRow("archivio controllato") << "verificaArchivio" << 1 << "dopo" << false << false;
    QTest::newRow("backup collegato") << "collega" << 1 << "dopo" << false << false;
    QTest::newRow("compattato scritto a metà") << "compatta" << 1 << "meta" << false << false;
    QTest::newRow("compattato scritto, non controllato") << "compatta" << 1 << "dopo" << false << false;
    QTest::newRow("compattato controllato, non al suo posto")
        << "sostituisci" << 1 << "prima" << false << false;
    // The first replacement puts the compacted file in place and the second puts the backup in
    // place, so after the second both are new.
    QTest::newRow("compattato al suo posto, backup no") << "sostituisci" << 1 << "dopo" << false << true;
    QTest::newRow("backup al suo posto, non riaperto") << "sostituisci" << 2 << "dopo" << true << true;
}

// The child must die by the signal; a normal exit prints its code, 3 or 4 from figlioUccidi.
// Afterwards the archive passes the integrity check with the same rows, the next start shows no
// message, and the next run clears what the killed one left.
void TestMaintenance::uccisoDuranteLaCompattazione()
{
    QFETCH(QString, operazione);
    QFETCH(int, chiamata);
    QFETCH(QString, quando);
    QFETCH(bool, backupNuovo);
    QFETCH(bool, compattato);
    Ambiente amb(sezioniDaCompattare());
    lasciaSpazioVuoto(amb.filedb());
    {
        QFile f(amb.pd.file("Tarvoni.OLD"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(VECCHIO_BACKUP);
    }
    const QStringList righe = contenuto(amb.filedb());
    const QByteArray prima = bytesDi(amb.filedb());

    std::unique_ptr<QProcess> p(avviaFiglio(
        {QStringLiteral("uccidi"), amb.pd.path(), operazione, QString::number(chiamata), quando}));
    QVERIFY(p->waitForFinished(60000));
    QVERIFY2(p->exitStatus() == QProcess::CrashExit,
             qPrintable(QStringLiteral("uscita %1: %2")
                            .arg(p->exitCode())
                            .arg(QString::fromUtf8(p->readAllStandardError()))));

    // Tarvoni.mdb is always there and whole: as it was, or already compacted.
    QCOMPARE(integrita(amb.filedb()), QStringLiteral("ok"));
    QCOMPARE(contenuto(amb.filedb()), righe);
    if (compattato)
        QVERIFY(QFileInfo(amb.filedb()).size() < prima.size());
    else
        QCOMPARE(bytesDi(amb.filedb()), prima);
    // Killed before the backup replacement, Tarvoni.OLD still holds the junk.
    QCOMPARE(bytesDi(amb.pd.file("Tarvoni.OLD")), backupNuovo ? prima : VECCHIO_BACKUP);

    // The next start opens it as usual, and the next run clears what the killed one left.
    QVERIFY(amb.avvia());
    QVERIFY(amb.m.mostrati.isEmpty());
    QVERIFY(amb.a.sessione.dbprincipale->isOpen());
    auto *w = amb.apri<COMPATTA>(&Menu::U_compatta_Click, "U_compatta");
    const QByteArray primaDellaCorsa = bytesDi(amb.filedb());
    QTest::mouseClick(bottone(w, "cmdconferma"), Qt::LeftButton);
    QVERIFY2(amb.m.mostrati.isEmpty(), qPrintable(amb.m.mostrati.value(0).testo));
    QCOMPARE(fileTemporanei(amb.pd.path()), QStringList());
    // The new backup is the archive as this start found it.
    QCOMPARE(bytesDi(amb.pd.file("Tarvoni.OLD")), primaDellaCorsa);
    QCOMPARE(contenuto(amb.filedb()), righe);
}

// --figlio and a mode name pick a child mode before any test object exists; a wrong mode or
// argument count exits with 2.
int main(int argc, char **argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--figlio") == 0) {
        const QString modo = QString::fromLocal8Bit(argv[2]);
        // Four arguments: program, --figlio, the mode and the folder.
        if (modo == QLatin1String("senzapermessi") && argc == 4) {
            // Before Qt starts: the whole run goes as the unprivileged user.
            if (!senzaPrivilegi())
                return 5;
            QApplication app(argc, argv);
            return figlioSenzaPermessi(QString::fromLocal8Bit(argv[3]));
        }
        // Seven arguments: after the mode come the folder, the operation, the call number and the
        // phase.
        if (modo == QLatin1String("uccidi") && argc == 7) {
            QApplication app(argc, argv);
            return figlioUccidi(QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]),
                                QString::fromLocal8Bit(argv[5]).toInt(), QString::fromLocal8Bit(argv[6]));
        }
        return 2;
    }
    // Without --figlio, the process runs the tests.
    QApplication app(argc, argv);
    TestMaintenance t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_maintenance.moc"
