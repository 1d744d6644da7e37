// The station info editor Xsetup: what it shows, what it writes to Tarvoni.ini and to the
// station values, and a write that the file refuses.

#include "support/ambiente.h"

#include "app/profilo.h"
#include "shell/infomenu.h"
#include "shell/xsetup.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>

namespace {

// Object names of the eight boxes, in the order used by every list in this file: index i here
// matches index i in globali, letti and the test rows, so all lists compare element by element.
const char *const CASELLE[] = {"txtcall", "txtwwloc", "txtnome",      "txtvia",
                               "txtcap",  "txtcitta", "txtprovincia", "txtemail"};

// findChild returns null when no child has that object name, and the callers use the result
// directly, so every name in CASELLE must exist in the window.
QLineEdit *casella(QWidget *w, const char *nome)
{
    return w->findChild<QLineEdit *>(nome);
}
QPushButton *bottone(QWidget *w, const char *nome)
{
    return w->findChild<QPushButton *>(nome);
}

// Reads the eight boxes in CASELLE order, giving a list that compares directly with the rows'
// expected values.
QStringList caselle(QWidget *w)
{
    QStringList t;
    for (const char *c : CASELLE)
        t << casella(w, c)->text();
    return t;
}

// The user's way: select the box's text and type over it.
void scrivi(QWidget *w, const QStringList &valori)
{
    // valori[i] goes to the box CASELLE[i], so a list longer than eight would index past the
    // array.
    for (int i = 0; i < valori.size(); ++i) {
        QLineEdit *c = casella(w, CASELLE[i]);
        // Focus, select all and Delete clear the old text with the same key events a user would
        // make, before the new text is typed in.
        c->setFocus();
        c->selectAll();
        QTest::keyClick(c, Qt::Key_Delete);
        // QTest types ASCII only; accented letters arrive as the keyboard's input would.
        for (const QChar ch : valori[i]) {
            // Characters below 0x80 are sent as key clicks; others, such as the ò in "Niccolò",
            // are inserted into the box directly.
            if (ch.unicode() < 0x80)
                QTest::keyClick(c, ch.toLatin1());
            else
                c->insert(QString(ch));
        }
    }
}

// The station values in box order, so that a QCOMPARE against caselle() or a test row lines up
// field by field.
QStringList globali(const Avvio &a)
{
    return {a.stazione.stazcall, a.stazione.stazwwlocator, a.stazione.staznome,      a.stazione.stazvia,
            a.stazione.stazcap,  a.stazione.stazcitta,     a.stazione.stazprovincia, a.stazione.stazemail};
}

// What the next start reads: the keys by the names start-up asks for.
QStringList letti(const QString &ini)
{
    // Reads each key from section INI_utente, falling back to "Manca parametro" when the key is
    // absent; the saved file spells some keys as INI_Call and INI_WWLocator, so these lookups only
    // match if leggi ignores case.
    QStringList v;
    for (const char *k : {"INI_call", "INI_wwlocator", "INI_nome", "INI_via", "INI_cap", "INI_città",
                          "INI_provincia", "INI_email"})
        v << profilo::leggi(ini, "INI_utente", QString::fromUtf8(k), "Manca parametro", 256).testo;
    return v;
}

}  // namespace

class TestXsetup : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function, so dates and numbers are formatted under the Italian locale
    // in every test.
    void init() { QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy)); }
    void caricamento_data();
    void caricamento();
    void modifica_data();
    void modifica();
    void chiaviNellOrdine();
    void autoreVedeIlNuovoCall();
    void esciSenzaSalvare();
    void scritturaRifiutata_data();
    void scritturaRifiutata();
};

// In the second row, only the call and the locator are shown in upper case ("ik1abc" becomes
// "IK1ABC"), while the other boxes, even "to", keep their case.
void TestXsetup::caricamento_data()
{
    QTest::addColumn<QStringList>("valori");  // station values, in box order
    QTest::addColumn<QStringList>("mostrati");

    QTest::newRow("come letti all'avvio")
        << QStringList{"IZ0XYZ", "JN45AA", "Mario Prova", "Via Roma 1",
                       "20100",  "Milano", "MI",          "iz0xyz@esempio.invalid"}
        << QStringList{"IZ0XYZ", "JN45AA", "Mario Prova", "Via Roma 1",
                       "20100",  "Milano", "MI",          "iz0xyz@esempio.invalid"};
    QTest::newRow("minuscole: call e locatore in maiuscolo")
        << QStringList{"ik1abc", "jn45aa", "anna rossi", "via po",
                       "10100",  "torino", "to",         "Anna@Esempio.invalid"}
        << QStringList{"IK1ABC", "JN45AA", "anna rossi", "via po",
                       "10100",  "torino", "to",         "Anna@Esempio.invalid"};
}

void TestXsetup::caricamento()
{
    QFETCH(QStringList, valori);
    QFETCH(QStringList, mostrati);
    Ambiente amb;
    QVERIFY(amb.avvia());
    Avvio &a = amb.a;
    // Pointers to the eight station values in box order, so the loop below can assign a row's
    // values to them by index.
    QString *g[] = {&a.stazione.stazcall,      &a.stazione.stazwwlocator, &a.stazione.staznome,
                    &a.stazione.stazvia,       &a.stazione.stazcap,       &a.stazione.stazcitta,
                    &a.stazione.stazprovincia, &a.stazione.stazemail};
    for (int i = 0; i < 8; ++i)
        *g[i] = valori[i];
    // Opens the window the way the I_stazione menu entry does, under the window name "I_stazione".
    auto *w = amb.apri<Xsetup>(&Menu::I_stazione_Click, "I_stazione");
    QVERIFY(w && w->isVisible());
    QCOMPARE(w->windowTitle(), QStringLiteral("Info Stazione"));
    QCOMPARE(caselle(w), mostrati);
    // The upper-casing happens only in the boxes: the held values keep the lower-case "ik1abc".
    QCOMPARE(globali(a), valori);  // loading changes no value
    // Laid out by rows so that any font fits: the boxes keep at least their described
    // size, the boxes of one row share their line (Prov. with C.A.P. and Città), and the
    // buttons stand below the fields.
    QVERIFY(casella(w, "txtcall")->width() >= 97 && casella(w, "txtcall")->height() >= 20);
    QCOMPARE(casella(w, "txtwwloc")->y(), casella(w, "txtcall")->y());
    QCOMPARE(casella(w, "txtcitta")->y(), casella(w, "txtcap")->y());
    QCOMPARE(casella(w, "txtprovincia")->y(), casella(w, "txtcap")->y());
    QVERIFY(casella(w, "txtnome")->y() > casella(w, "txtcall")->y());
    QVERIFY(bottone(w, "cmdmodify")->y() > casella(w, "txtemail")->y());
    QVERIFY(bottone(w, "cmdmodify")->x() < bottone(w, "cmdesci")->x());
}

// In the first row the call is saved as typed but upper-cased by the next start, while the locator
// is upper-cased when saved. The second row accepts a two-letter locator and keeps accented
// letters unchanged. The third saves the empty boxes as empty, and the next start holds the third
// list's values in their place.
void TestXsetup::modifica_data()
{
    QTest::addColumn<QStringList>("digitati");  // in box order
    QTest::addColumn<QStringList>("attesi");    // station values and file values after saving
    QTest::addColumn<QStringList>("avvio");     // what the next start holds

    QTest::newRow("call minuscolo resta minuscolo, locatore in maiuscolo")
        << QStringList{"ik1abc", "jn35rb", "Anna Rossi", "Via Po 2",
                       "10100",  "Torino", "TO",         "ik1abc@esempio.invalid"}
        << QStringList{"ik1abc", "JN35RB", "Anna Rossi", "Via Po 2",
                       "10100",  "Torino", "TO",         "ik1abc@esempio.invalid"}
        << QStringList{"IK1ABC", "JN35RB", "Anna Rossi", "Via Po 2",
                       "10100",  "Torino", "TO",         "ik1abc@esempio.invalid"};
    QTest::newRow("accenti e locatore di qualunque lunghezza")
        << QStringList{"IZ0XYZ", "ab", "Niccolò Forlì",     "Via Dànte", "47121",
                       "Forlì",  "FC", "nf@esempio.invalid"}
        << QStringList{"IZ0XYZ", "AB", "Niccolò Forlì",     "Via Dànte", "47121",
                       "Forlì",  "FC", "nf@esempio.invalid"}
        << QStringList{"IZ0XYZ", "AB", "Niccolò Forlì",     "Via Dànte", "47121",
                       "Forlì",  "FC", "nf@esempio.invalid"};
    QTest::newRow("caselle vuote") << QStringList{"IZ0XYZ", "JN45AA", "", "", "", "", "", ""}
                                   << QStringList{"IZ0XYZ", "JN45AA", "", "", "", "", "", ""}
                                   << QStringList{"IZ0XYZ", "JN45AA",
                                                  "Utente", "via dimostrativa",
                                                  "99999",  "Città dimostrativa",
                                                  "XX",     EMAIL_PREDEFINITA};
}

// After typing and clicking cmdmodify, no message is shown and the window stays open. The boxes,
// station values and file must agree with the expected list, and a fresh start must read back the
// avvio list.
void TestXsetup::modifica()
{
    QFETCH(QStringList, digitati);
    QFETCH(QStringList, attesi);
    QFETCH(QStringList, avvio);
    Ambiente amb;
    QVERIFY(amb.avvia());
    const QString ini = amb.pd.file("Tarvoni.ini");
    auto *w = amb.apri<Xsetup>(&Menu::I_stazione_Click, "I_stazione");
    scrivi(w, digitati);
    QTest::mouseClick(bottone(w, "cmdmodify"), Qt::LeftButton);

    QVERIFY(amb.m.mostrati.isEmpty());
    QVERIFY(w->isVisible());
    QCOMPARE(caselle(w), digitati);  // the boxes stay as typed
    QCOMPARE(globali(amb.a), attesi);
    QCOMPARE(letti(ini), attesi);
    // Every key once, the city's under its Windows-1252 name.
    const QByteArray bytes = bytesDi(ini);
    QCOMPARE(bytes.count("\r\n"), 9);
    QCOMPARE(bytes.count("INI_citt\xe0="), 1);
    // The city's value is stored in the form produced by profilo::codifica, e.g. "Forlì" in the
    // second row.
    QVERIFY(bytes.contains("INI_citt\xe0=" + profilo::codifica(attesi[5]) + "\r\n"));
    QVERIFY(bytes.contains("INI_WWLocator=" + attesi[1].toLatin1() + "\r\n"));

    // The next start reads what was saved (upper-casing the call).
    MessaggiScriptati m2;
    Avvio nuovo(m2);
    // A fresh start-up with its own scripted messages: eight msg::Si answers are queued for any
    // question the check asks.
    m2.risposte = QList<int>(8, msg::Si);
    QVERIFY(nuovo.verificaini(amb.pd.path()));
    nuovo.leggiini();
    // The next start reads what was saved, but upper-cases the call, e.g. the saved "ik1abc" is
    // read back as "IK1ABC".
    QCOMPARE(globali(nuovo), avvio);
}

void TestXsetup::chiaviNellOrdine()
{
    // A file with the section and no keys: the saved keys appear in the order written.
    Ambiente amb;
    // The file holds only the section header, so every key written on save is new and is appended
    // in turn.
    amb.pd.scriviIni("[INI_utente]\r\n");
    QVERIFY(amb.avvia());
    auto *w = amb.apri<Xsetup>(&Menu::I_stazione_Click, "I_stazione");
    // The missing key yields the default "Manca parametro", and the call box shows it upper-cased
    // like any call.
    QCOMPARE(casella(w, "txtcall")->text(), QStringLiteral("MANCA PARAMETRO"));
    scrivi(w, {"IK1ABC", "jn35rb", "Anna", "Via Po 2", "10100", "Città", "TO", "a@esempio.invalid"});
    QTest::mouseClick(bottone(w, "cmdmodify"), Qt::LeftButton);
    // The exact bytes give the order of the appended keys, call first and email last, each ending
    // in CRLF. The locator typed as "jn35rb" is stored as "JN35RB", while the call keeps its case
    // as typed.
    QCOMPARE(bytesDi(amb.pd.file("Tarvoni.ini")),
             QByteArray("[INI_utente]\r\nINI_Call=IK1ABC\r\nINI_WWLocator=JN35RB\r\nINI_Nome=Anna\r\n"
                        "INI_via=Via Po 2\r\nINI_cap=10100\r\nINI_citt\xe0=Citt\xe0\r\nINI_provincia=TO\r\n"
                        "INI_email=a@esempio.invalid\r\n"));
}

// Saving a new call is seen by the author window opened afterwards. The menu's lblinuso label
// still shows the call and name held when the program started.
void TestXsetup::autoreVedeIlNuovoCall()
{
    Ambiente amb;
    QVERIFY(amb.avvia());
    auto *w = amb.apri<Xsetup>(&Menu::I_stazione_Click, "I_stazione");
    scrivi(w, {"IK9NEW", "JN45AA", "Luca Nuovo", "Via Roma 1", "20100", "Milano", "MI", "x@esempio.invalid"});
    QTest::mouseClick(bottone(w, "cmdmodify"), Qt::LeftButton);
    auto *autore = amb.apri<infomenu>(&Menu::I_autore_Click, "I_autore");
    QVERIFY(autore);
    QCOMPARE(autore->chiamata(), QStringLiteral("IK9NEW"));
    QCOMPARE(amb.a.menu->findChild<QLabel *>("lblinuso")->text(), QStringLiteral("IZ0XYZ Mario Prova"));
}

void TestXsetup::esciSenzaSalvare()
{
    Ambiente amb;
    QVERIFY(amb.avvia());
    const QByteArray prima = bytesDi(amb.pd.file("Tarvoni.ini"));
    const QStringList valori = globali(amb.a);
    // The menu is hidden first, so the check below proves that leaving Xsetup shows the menu
    // again.
    amb.a.menu->hide();
    auto *w = amb.apri<Xsetup>(&Menu::I_stazione_Click, "I_stazione");
    scrivi(w, {"IK9NEW", "AA00AA", "Altro", "Altra via", "00000", "Altrove", "ZZ", "z@esempio.invalid"});
    QTest::mouseClick(bottone(w, "cmdesci"), Qt::LeftButton);
    // QTRY_VERIFY waits until the menu no longer lists a window named "I_stazione", i.e. the close
    // has completed.
    QTRY_VERIFY(!amb.a.menu->finestra("I_stazione"));
    QVERIFY(amb.a.menu->isVisible());
    QCOMPARE(bytesDi(amb.pd.file("Tarvoni.ini")), prima);
    QCOMPARE(globali(amb.a), valori);
    // Opened again, it shows the values held, not what was typed.
    w = amb.apri<Xsetup>(&Menu::I_stazione_Click, "I_stazione");
    QCOMPARE(casella(w, "txtnome")->text(), QStringLiteral("Mario Prova"));
}

void TestXsetup::scritturaRifiutata_data()
{
    QTest::addColumn<QString>("guasto");
    QTest::newRow("file in sola lettura") << "solalettura";
    QTest::newRow("al posto del file una cartella") << "cartella";
}

// The file is made unwritable in one of two ways; the save must then show one message, update the
// held values and leave the file as it was.
void TestXsetup::scritturaRifiutata()
{
    QFETCH(QString, guasto);
    Ambiente amb;
    QVERIFY(amb.avvia());
    const QString ini = amb.pd.file("Tarvoni.ini");
    namespace fs = std::filesystem;
    if (guasto == "solalettura") {
        // Mode 0444: read-only for owner, group and others.
        fs::permissions(ini.toStdString(), fs::perms(0444));
    } else {
        // Replaces the file with a directory of the same path, so opening it as a file for writing
        // fails.
        QVERIFY(QFile::remove(ini));
        QVERIFY(QDir().mkdir(ini));
    }
    // Snapshot taken after the damage, so the check further down proves the failed save changed
    // nothing.
    const QByteArray prima = bytesDi(ini);
    auto *w = amb.apri<Xsetup>(&Menu::I_stazione_Click, "I_stazione");
    scrivi(w, {"IK9NEW", "jn35rb", "Luca", "Via Po 2", "10100", "Torino", "TO", "l@esempio.invalid"});
    QTest::mouseClick(bottone(w, "cmdmodify"), Qt::LeftButton);

    QCOMPARE(amb.m.mostrati.size(), 1);
    QCOMPARE(amb.m.mostrati[0].testo,
             QStringLiteral(
                 "Impossibile salvare i dati della stazione nel file Tarvoni.ini: il file non può essere "
                 "scritto (file o cartella in sola lettura, oppure disco pieno).\n\nI nuovi dati valgono "
                 "fino alla chiusura del programma; al prossimo avvio saranno letti quelli del file."));
    // The message must use style 48 and carry the window's own title.
    QCOMPARE(amb.m.mostrati[0].stile, 48);
    QCOMPARE(amb.m.mostrati[0].titolo, QStringLiteral("Info Stazione"));
    // The held values still take the typed data, with the locator upper-cased ("jn35rb" becomes
    // "JN35RB"), even though the file was not written.
    QCOMPARE(globali(amb.a), (QStringList{"IK9NEW", "JN35RB", "Luca", "Via Po 2", "10100", "Torino", "TO",
                                          "l@esempio.invalid"}));
    QCOMPARE(bytesDi(ini), prima);
    QVERIFY(w->isVisible());
    // Gives the owner write permission back once the checks have passed.
    if (guasto == "solalettura")
        fs::permissions(ini.toStdString(), fs::perms(0644));
}

int main(int argc, char **argv)
{
    // Widgets need a QApplication; qExec then runs init before each private slot of TestXsetup.
    QApplication app(argc, argv);
    TestXsetup t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_xsetup.moc"
