// The windows ImportaAdif and EsportaAdif, opened from the main window's menu and driven
// through their controls: the file chosen through the dialog seam, the proposal grid,
// the confirm button, the messages.

#include "adif/collegamenti.h"
#include "adif/esportaadif.h"
#include "adif/importaadif.h"
#include "app/profilo.h"
#include "shell/avvio.h"
#include "shell/menu.h"
#include "support/bancoimportazione.h"
#include "support/messaggiscriptati.h"
#include "support/pipeconguardia.h"
#include "support/programdir.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimeZone>

#include <atomic>

namespace {

using Riga = QMap<QString, QVariant>;

// Every import in these tests sees this fixed instant. The backup name below follows from it:
// 2024-03-02 10:11:12 gives "Tarvoni-20240302-101112.bak".
const QDateTime ORA_IMPORT(QDate(2024, 3, 2), QTime(10, 11, 12));
const QString BACKUP = QStringLiteral("Tarvoni-20240302-101112.bak");

// Builds one record with a default senome of "Sezione di " plus the code. Entries in altro are
// added afterwards, so they can override any of the four defaults.
Riga riga(const QString &codice, const QString &call, const QString &stato, const QVariantMap &altro = {})
{
    Riga r{{QStringLiteral("secodice"), codice},
           {QStringLiteral("senome"), QStringLiteral("Sezione di ") + codice},
           {QStringLiteral("secall"), call},
           {QStringLiteral("sestatus"), stato}};
    // QMap::insert replaces an existing key, so an altro entry for e.g. "secall" wins over the
    // argument.
    for (auto it = altro.begin(); it != altro.end(); ++it)
        r.insert(it.key(), it.value());
    return r;
}

// Six sections: not worked (one with a special call, one without a locator), worked with
// a contact, confirmed, credited.
QList<Riga> sezioni()
{
    // Statuses in code order are N, L, C, A, N, N. Later tests read the sestatus column in this
    // same order to show what an import changed.
    return {
        riga("0101", "IQ1XTO", "N", {{"sespecial", "II1XTO"}, {"sewwlocator", "JN35UB"}}),
        riga("0102", "IQ1XCN", "L",
             {{"sedata", "2023-05-01"},
              {"seora", "12.00"},
              {"semodo", "CW"},
              {"sefrequenza", 7.0},
              {"serst_dato", 599},
              {"serst_ricevuto", 579},
              {"sewwlocator", "JN34SJ"}}),
        riga("0103", "IQ1YCN", "C",
             {{"sedata", "2022-02-02"}, {"seora", "08.00"}, {"sewwlocator", "JN34VJ"}}),
        riga("0104", "IQ1XAL", "A",
             {{"sedata", "2021-01-01"}, {"seora", "09.00"}, {"sewwlocator", "JN44HV"}}),
        riga("0105", "IQ1XAT", "N", {}),
        riga("0106", "IQ1XNO", "N", {{"sewwlocator", "JN45HK"}}),
    };
}

// A logger's export: lower-case tags, a banner, a byte-counted accented name, contacts
// with sections, with a portable and a prefixed call, a special call, and calls of no section.
const QByteArray LOG =
    "Log esportato il 02/03/2024\n"
    "<adif_ver:5>3.1.4 <programid:6>LogXYZ <eoh>\n"
    "<call:8>IQ1XTO/P <qso_date:8>20230301 <time_on:4>0930 <mode:3>SSB <freq:6>14.250 "
    "<rst_sent:2>59 <rst_rcvd:2>57 <name:7>Nicol\xc3\xb2 <eor>\n"
    "<call:6>II1XTO <qso_date:8>20230401 <time_on:4>1000 <mode:3>CW <band:3>40m "
    "<rst_sent:3>599 <rst_rcvd:3>599 <qsl_rcvd:1>Y <eor>\n"
    "<call:6>IQ1XCN <qso_date:8>20230501 <time_on:4>1200 <mode:2>CW <band:3>40m "
    "<lotw_qsl_rcvd:1>Y <eor>\n"
    "<call:6>IQ1YCN <qso_date:8>20230601 <time_on:4>1300 <mode:3>FT8 <freq:6>14.074 <eor>\n"
    "<call:10>IT9/IQ1XAT <qso_date:8>20230701 <time_on:6>140000 <mode:4>MFSK <submode:3>FT4 "
    "<band:3>20m <gridsquare:6>jn44cv <eqsl_qsl_rcvd:1>Y <eor>\n"
    "<call:6>IK1ABC <qso_date:8>20230801 <time_on:4>1500 <mode:3>SSB <eor>\n"
    "<call:8>DL1XYZ/P <qso_date:8>20230802 <time_on:4>1500 <mode:3>SSB <eor>\n"
    "<call:6>IQ1XNO <qso_date:8>20231345 <eor>\n";

// Writes to the archive file directly, behind the open window, to simulate another writer or a
// fault. QVERIFY2 returns only from this helper, so the calling test goes on even when the
// statement fails.
void esegui(const QString &file, const QString &sql)
{
    // The helper's result is taken as an error text: empty means the statement ran.
    const QString errore = eseguiSulFile(file, {sql});
    QVERIFY2(errore.isEmpty(), qPrintable(errore));
}

// The contact fields of every record, in code order.
const QString CONTATTI = QStringLiteral(
    "SELECT secodice || '|' || ifnull(sedata, '') || '|' || ifnull(seora, '') || '|' || ifnull(semodo, '') "
    "|| '|' "
    "|| ifnull(sefrequenza, '') || '|' || ifnull(serst_dato, '') || '|' || ifnull(serst_ricevuto, '') || '|' "
    "|| ifnull(sewwlocator, '') || '|' || ifnull(sestatus, '') FROM Tarvoni ORDER BY secodice");

// The kept contacts and their confirmations, in the order they were kept.
const QString CONSERVATI = QStringLiteral(
    "SELECT cocodice || '|' || cocall || '|' || ifnull(codata, '') || '|' || ifnull(coora, '') || '|' || "
    "ifnull(cobanda, '') || '|' || ifnull(cofrequenza, '') || '|' || ifnull(comodo, '') || '|' || "
    "ifnull(cosottomodo, '') || '|' || ifnull(corst_dato, '') || '|' || ifnull(corst_ricevuto, '') || '|' || "
    "ifnull(colocatore, '') || '|' || ifnull((SELECT group_concat(cftipo || ' ' || ifnull(cfdata, '-'), ',') "
    "FROM (SELECT * FROM Conferme WHERE cfcollegamento = coid ORDER BY cftipo)), '') FROM Collegamenti ORDER "
    "BY "
    "coid");

// Sample files live under tests/adif/dati in the source tree. A missing one stops the whole test
// run through qFatal instead of failing a single test.
QByteArray fixture(const char *nome)
{
    QFile f(QStringLiteral(TARVONI_SOURCE_DIR "/tests/adif/dati/") + QString::fromLatin1(nome));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", nome);
    return f.readAll();
}

// Turns the grid into one "cell|cell|..." string per row. A cell without an item gives an empty
// text, so every row keeps the same number of fields and positions stay fixed. Index 10 is the
// status and index 11 is the outcome, as used by opzioni.
QStringList righeGriglia(QTableWidget *g)
{
    QStringList righe;
    for (int r = 0; r < g->rowCount(); ++r) {
        QStringList celle;
        for (int c = 0; c < g->columnCount(); ++c)
            celle << (g->item(r, c) ? g->item(r, c)->text() : QString());
        righe << celle.join(u'|');
    }
    return righe;
}

// One test bench: the given records, the import window's name and the fixed import clock. Without
// arguments it holds the six sections above.
struct Banco : BancoImportazione<ImportaAdif>
{
    explicit Banco(const QList<Riga> &righe = sezioni())
        : BancoImportazione(righe, "U_importaadif", ORA_IMPORT)
    {}
};

// Finds the proposal grid by object name. The result is dereferenced without a check, so a renamed
// grid makes the test crash instead of fail.
QTableWidget *griglia(QWidget *w)
{
    return w->findChild<QTableWidget *>("dbgproposta");
}
// Same lookup for buttons; the name must match the window's object name exactly.
QPushButton *bottone(QWidget *w, const char *nome)
{
    return w->findChild<QPushButton *>(nome);
}

}  // namespace

class TestFinestre : public QObject
{
    Q_OBJECT

private slots:
    // Every test runs under the Italian locale, matching the Italian texts expected. cleanup puts
    // back the C locale so it does not carry over.
    void init() { QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy)); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void proposta();
    void importa();
    void opzioni_data();
    void opzioni();
    void tuttoONiente();
    void sezioniCambiate();
    void nonAdif_data();
    void nonAdif();
    void salvaNonAbbinati();
    void esporta();
    void nonNormale_data();
    void nonNormale();
    void andataERitorno();
    void conservati();
    void fileDiGuasti();
    void confermatoUnAltroGiorno();
};

// Shows how a valid log turns into a proposal without writing anything. 0101 takes II1XTO, its
// special call, over IQ1XTO/P because that contact is confirmed, so two file contacts point at it.
// 0103 keeps its older confirmed contact. 0104 is already credited and does not appear. 0106's
// only record has an invalid date.
void TestFinestre::proposta()
{
    Banco b;
    QVERIFY(b.avviato);
    ImportaAdif *w = b.importa();
    QVERIFY(w);
    // Without a file there is no proposal, so importing is not possible yet.
    QVERIFY(!bottone(w, "cmdimporta")->isEnabled());
    b.scegli(w, b.scriviFile("log.adi", LOG));
    // A readable log raises no message box; everything is shown in the grid and the summary.
    QVERIFY(b.m.mostrati.isEmpty());
    // The dates come out as dd/MM/yyyy and the times as hh.mm. The locator jn44cv is shown
    // upper-case. The time 140000 of IT9/IQ1XAT becomes 14.00.
    QCOMPARE(
        righeGriglia(griglia(w)),
        (QStringList{
            "0101|Sezione di 0101|II1XTO|01/04/2023|10.00|CW|40m|599|599||Confermato|"
            "Nuovo collegamento (2 collegamenti nel file)",
            "0102|Sezione di 0102|IQ1XCN|01/05/2023|12.00|CW|40m||||Confermato|"
            "Collegamento già registrato: da lavorato a confermato",
            "0103|Sezione di 0103|IQ1YCN|01/06/2023|13.00|FT8|20m||||Confermato|"
            "Invariata: c'è già il collegamento del 02/02/2022",
            "0105|Sezione di 0105|IT9/IQ1XAT|01/07/2023|14.00|FT4|20m|||JN44CV|Confermato|Nuovo collegamento",
        }));
    QCOMPARE(w->findChild<QLabel *>("lblriepilogo")->text(),
             QStringLiteral(
                 "7 contatti letti, 5 abbinati a 4 sezioni; 2 nominativi senza sezione. 1 record non "
                 "validi saltati: riga 10 (IQ1XNO): data non valida (QSO_DATE 20231345). Con «Importa» "
                 "saranno aggiornate 3 sezioni. Collegamenti da conservare: 5 nuovi, 3 nuove conferme."));
    QVERIFY(bottone(w, "cmdimporta")->isEnabled());
    // Available because there are unmatched calls and a skipped record to save.
    QVERIFY(bottone(w, "cmdsalvanonabbinati")->isEnabled());
    // Nothing is written before the confirmation.
    QCOMPARE(colonna(b.filedb(), "SELECT sestatus FROM Tarvoni ORDER BY secodice"),
             (QStringList{"N", "L", "C", "A", "N", "N"}));
}

// Checks that a confirmed import writes the proposal, reports it and leaves a backup of the
// archive as it was before.
void TestFinestre::importa()
{
    Banco b;
    QVERIFY(b.avviato);
    // Snapshot taken before the window opens, to compare with the backup later.
    const QStringList prima = colonna(b.filedb(), CONTATTI);
    ImportaAdif *w = b.importa();
    b.scegli(w, b.scriviFile("log.adi", LOG));
    bottone(w, "cmdimporta")->click();

    // Exactly one message box: the report. Nothing is asked first.
    QCOMPARE(b.m.mostrati.size(), 1);
    // The report names the backup with native separators, so the expected text is built the same
    // way.
    const QString backup = QDir::toNativeSeparators(b.pd.file(BACKUP));
    QCOMPARE(
        b.m.mostrati[0].testo,
        QStringLiteral("Importazione completata.\n\n"
                       "Contatti letti: 7\n"
                       "Abbinati a una sezione: 5\n"
                       "Sezioni aggiornate: 3\n"
                       "    nuovi collegamenti: 2\n"
                       "    collegamenti sostituiti: 0\n"
                       "    conferme: 1\n"
                       "Nominativi senza sezione: 2\n"
                       "Collegamenti conservati: 5 nuovi, 3 nuove conferme\n"
                       "Record non validi saltati: 1\n"
                       "    riga 10 (IQ1XNO): data non valida (QSO_DATE 20231345)\n"
                       "\nL'elenco dei nominativi senza sezione e dei record non validi si può salvare con "
                       "«Salva non abbinati».\n"
                       "\nCopia di sicurezza dell'archivio com'era prima: ") +
            backup);
    QCOMPARE(b.m.mostrati[0].stile, int(msg::InformazioneOk));
    QCOMPARE(b.m.mostrati[0].titolo, QStringLiteral("Importa ADIF"));

    // 40m is stored as 7.0 and 20m as 14.0. 0102 goes from L to C and keeps its date and reports.
    // 0101 keeps its locator JN35UB, because II1XTO's record carries none. 0105 takes JN44CV from
    // the file.
    QCOMPARE(colonna(b.filedb(), CONTATTI), (QStringList{
                                                "0101|2023-04-01|10.00|CW|7.0|599|599|JN35UB|C",
                                                "0102|2023-05-01|12.00|CW|7.0|599|579|JN34SJ|C",
                                                "0103|2022-02-02|08.00|||||JN34VJ|C",
                                                "0104|2021-01-01|09.00|||||JN44HV|A",
                                                "0105|2023-07-01|14.00|FT4|14.0|||JN44CV|C",
                                                "0106|||||||JN45HK|N",
                                            }));
    // The backup holds the records as they were, and opens.
    QCOMPARE(colonna(b.pd.file(BACKUP), CONTATTI), prima);
    // The grid now shows the records as written: nothing is left to import.
    QVERIFY(!bottone(w, "cmdimporta")->isEnabled());
    // Column 11 holds the outcome. After writing, the proposal is rebuilt against the new records.
    QVERIFY(
        griglia(w)->item(0, 11)->text().startsWith(QStringLiteral("Invariata: collegamento già registrato")));

    // A second import in the same second gets a backup of its own.
    esegui(b.filedb(), "UPDATE Tarvoni SET sedata = NULL, sestatus = 'N' WHERE secodice = '0105'");
    b.scegli(w, b.scriviFile("log.adi", LOG));
    bottone(w, "cmdimporta")->click();
    // The fixed clock gives both runs the same second, so the second backup takes the "-2" suffix
    // instead of overwriting the first.
    QVERIFY(QFile::exists(b.pd.file("Tarvoni-20240302-101112-2.bak")));
    // The second backup shows the state just before the second import: 0105 without a date.
    QCOMPARE(colonna(b.pd.file("Tarvoni-20240302-101112-2.bak"),
                     "SELECT ifnull(sedata, '') FROM Tarvoni WHERE "
                     "secodice = '0105'"),
             QStringList{""});
}

// Each row names the checkbox to click (empty: none) and the grid's code|status|outcome per row. A
// click toggles the box from its default, and the row name says what the toggled state means.
void TestFinestre::opzioni_data()
{
    QTest::addColumn<QString>("casella");
    QTest::addColumn<QStringList>("esiti");  // code|status|what happens, row by row

    QTest::newRow("tutte le conferme")
        << QString()
        << QStringList{"0101|Confermato|Nuovo collegamento (2 collegamenti nel file)",
                       "0102|Confermato|Collegamento già registrato: da lavorato a "
                       "confermato",
                       "0103|Confermato|Invariata: c'è già il collegamento del "
                       "02/02/2022",
                       "0105|Confermato|Nuovo collegamento"};
    // LoTW is the only confirmation of 0102, so with LoTW off it stays worked and the record is
    // left as it is.
    QTest::newRow("senza LoTW") << "chklotw"
                                << QStringList{
                                       "0101|Confermato|Nuovo collegamento (2 collegamenti nel file)",
                                       "0102|Lavorato|Invariata: collegamento già registrato",
                                       "0103|Confermato|Invariata: c'è già il collegamento del 02/02/2022",
                                       "0105|Confermato|Nuovo collegamento"};
    // With paper cards off, 0101's contact is still chosen but loses the confirmation its QSL_RCVD
    // gave.
    QTest::newRow("senza cartacea: il primo collegamento")
        << "chkcartacea"
        << QStringList{"0101|Lavorato|Nuovo collegamento (2 "
                       "collegamenti nel file)",
                       "0102|Confermato|Collegamento già "
                       "registrato: da lavorato a confermato",
                       "0103|Confermato|Invariata: c'è già il "
                       "collegamento del 02/02/2022",
                       "0105|Confermato|Nuovo collegamento"};
    QTest::newRow("senza eQSL") << "chkeqsl"
                                << QStringList{
                                       "0101|Confermato|Nuovo collegamento (2 collegamenti nel file)",
                                       "0102|Confermato|Collegamento già registrato: da lavorato a "
                                       "confermato",
                                       "0103|Confermato|Invariata: c'è già il collegamento del 02/02/2022",
                                       "0105|Lavorato|Nuovo collegamento"};
    // The eQSL of 0105 has no APP_EQSL_AG: under "solo eQSL AG" it confirms nothing.
    QTest::newRow("solo eQSL AG") << "chkeqslag"
                                  << QStringList{
                                         "0101|Confermato|Nuovo collegamento (2 collegamenti nel file)",
                                         "0102|Confermato|Collegamento già registrato: da lavorato a "
                                         "confermato",
                                         "0103|Confermato|Invariata: c'è già il collegamento del 02/02/2022",
                                         "0105|Lavorato|Nuovo collegamento"};
    // With replacing on, the stored contacts of 0102 and 0103 give way to the file's, even though
    // 0103 was already confirmed.
    QTest::newRow("sostituisci") << "chksostituisci"
                                 << QStringList{
                                        "0101|Confermato|Nuovo collegamento (2 collegamenti nel file)",
                                        "0102|Confermato|Sostituisce il collegamento del 01/05/2023",
                                        "0103|Confermato|Sostituisce il collegamento del 02/02/2022",
                                        "0105|Confermato|Nuovo collegamento"};
}

// Each option changes the proposal at once, and the import writes what the grid shows.
void TestFinestre::opzioni()
{
    QFETCH(QString, casella);
    QFETCH(QStringList, esiti);
    Banco b;
    QVERIFY(b.avviato);
    ImportaAdif *w = b.importa();
    b.scegli(w, b.scriviFile("log.adi", LOG));
    // The empty row leaves every option at its default.
    if (!casella.isEmpty()) {
        auto *c = w->findChild<QCheckBox *>(casella);
        QVERIFY(c);
        // The click lands near the left edge, on the box itself, at half its height.
        QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(6, c->height() / 2));
    }
    // "solo eQSL AG" is the one choice that lasts: it is in Tarvoni.ini, and the next window
    // starts with it.
    const QString ini = b.pd.file(QStringLiteral("Tarvoni.ini"));
    // The stored value is "1" only in the AG row, so none of the other options is written to
    // Tarvoni.ini.
    QCOMPARE(profilo::leggi(ini, "Conferme", "eQSL_soloAG", "0", 8).testo,
             casella == u"chkeqslag" ? QStringLiteral("1") : QStringLiteral("0"));
    // Reduces each grid row to code, status and outcome (indices 0, 10 and 11), in the same shape
    // as the expected list.
    QStringList letti;
    for (const QString &r : righeGriglia(griglia(w))) {
        const QStringList c = r.split(u'|');
        letti << c[0] + u'|' + c[10] + u'|' + c[11];
    }
    QCOMPARE(letti, esiti);

    bottone(w, "cmdimporta")->click();
    // Turns each expected grid status into the letter to be written, e.g. "0102|Lavorato|..."
    // gives "0102=L".
    QStringList stati;
    for (const QString &r : esiti)
        stati << r.section(u'|', 0, 0) + u'=' +
                     (r.section(u'|', 1, 1) == u"Confermato" ? QStringLiteral("C") : QStringLiteral("L"));
    QCOMPARE(colonna(b.filedb(), "SELECT secodice || '=' || sestatus FROM Tarvoni WHERE secodice IN "
                                 "('0101', '0102', '0103', '0105') ORDER BY secodice"),
             stati);
    // Only for the lasting option: a new window, opened after this one closes, must start with the
    // box checked.
    if (casella == u"chkeqslag") {
        w->close();
        ImportaAdif *altra = b.importa();
        QVERIFY(altra->findChild<QCheckBox *>("chkeqslag")->isChecked());
    }
}

// A failure on one row, half-way through, leaves every record as it was.
void TestFinestre::tuttoONiente()
{
    // Shows that the import runs as one transaction: a failure on one record undoes the records
    // written before it.
    Banco b;
    QVERIFY(b.avviato);
    const QStringList prima = colonna(b.filedb(), CONTATTI);
    ImportaAdif *w = b.importa();
    b.scegli(w, b.scriviFile("log.adi", LOG));
    // The trigger aborts any update of 0105's record. Since 0101 and 0102 are also updated,
    // earlier writes would have to be undone for the archive to stay as it was.
    esegui(b.filedb(), "CREATE TRIGGER guasto BEFORE UPDATE ON Tarvoni WHEN old.secodice = '0105' "
                       "BEGIN SELECT RAISE(ABORT, 'guasto simulato'); END");
    bottone(w, "cmdimporta")->click();
    // A single message gives both the failing record and the reason passed up from SQLite.
    QCOMPARE(b.m.mostrati.size(), 1);
    QCOMPARE(b.m.mostrati[0].testo,
             QStringLiteral("Importazione non riuscita (sezione 0105: il valore viola una regola della "
                            "tabella: guasto simulato (errore 19)).\n\nL'archivio non è stato modificato: "
                            "nessun collegamento è stato importato."));
    // Proves the rollback: all the contact fields match the snapshot.
    QCOMPARE(colonna(b.filedb(), CONTATTI), prima);
    // The proposal stays, ready for a new attempt once the fault is gone.
    QVERIFY(bottone(w, "cmdimporta")->isEnabled());
    // With the trigger gone, the same proposal goes through: 0101, 0102 and 0105 become C, while
    // 0104 and 0106 are untouched.
    esegui(b.filedb(), "DROP TRIGGER guasto");
    bottone(w, "cmdimporta")->click();
    QCOMPARE(colonna(b.filedb(), "SELECT sestatus FROM Tarvoni ORDER BY secodice"),
             (QStringList{"C", "C", "C", "A", "C", "N"}));
}

// A record changed in another window after the file was read: the proposal is made again
// and shown, nothing is written.
void TestFinestre::sezioniCambiate()
{
    // The window compares the records it read with the archive before writing. Here the comparison
    // finds a change, so it rebuilds the proposal and writes nothing.
    Banco b;
    QVERIFY(b.avviato);
    ImportaAdif *w = b.importa();
    b.scegli(w, b.scriviFile("log.adi", LOG));
    // Runs after the proposal is made, so the window is holding an out-of-date view of 0105.
    esegui(b.filedb(), "UPDATE Tarvoni SET sedata = '2020-01-01', sestatus = 'L' WHERE secodice = '0105'");
    bottone(w, "cmdimporta")->click();
    QCOMPARE(b.m.mostrati.size(), 1);
    QCOMPARE(b.m.mostrati[0].testo,
             QStringLiteral("Le sezioni sono cambiate dopo la lettura del file: la proposta "
                            "è stata aggiornata. Controllarla e confermare di nuovo con "
                            "«Importa»."));
    // Only the outside change is present: 0105 is L, and nothing else moved.
    QCOMPARE(colonna(b.filedb(), "SELECT sestatus FROM Tarvoni ORDER BY secodice"),
             (QStringList{"N", "L", "C", "A", "L", "N"}));
    // The record now holds an unconfirmed contact; the file's is confirmed by eQSL.
    QCOMPARE(griglia(w)->item(3, 11)->text(),
             QStringLiteral("Sostituisce il collegamento non confermato del 01/01/2020 con uno confermato"));
    // With nothing written, no backup was taken either.
    QVERIFY(!QFile::exists(b.pd.file(BACKUP)));
}

// Three files that are not importable: plain text, an XML file without the ADX element, and an
// ADIF header with no records. Each row gives the message expected.
void TestFinestre::nonAdif_data()
{
    QTest::addColumn<QString>("nome");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("testo");
    QTest::newRow("testo")
        << "note.txt" << QByteArray("Lista dei QSO da fare\nIQ1XTO\n")
        << "Il file note.txt non è un file ADIF.\n\nIl file non contiene collegamenti ADIF: non "
           "vi si trova né il marcatore <EOH> né il marcatore <EOR>.";
    QTest::newRow("XML")
        << "mappa.adx" << QByteArray("<?xml version=\"1.0\"?><gpx/>")
        << "Il file mappa.adx non è un file ADIF.\n\nIl file XML non è un file ADIF (.adx): manca "
           "l'elemento ADX.";
    QTest::newRow("solo intestazione") << "vuoto.adi" << QByteArray("Nessun QSO\n<ADIF_VER:5>3.1.4 <EOH>\n")
                                       << "Il file vuoto.adi non contiene collegamenti da importare.";
}

// Shows that choosing a file the window cannot use clears the earlier proposal.
void TestFinestre::nonAdif()
{
    QFETCH(QString, nome);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, testo);
    Banco b;
    QVERIFY(b.avviato);
    ImportaAdif *w = b.importa();
    // A valid log is loaded first, so that the bad file has a proposal to wipe.
    b.scegli(w, b.scriviFile("log.adi", LOG));
    QCOMPARE(griglia(w)->rowCount(), 4);
    b.scegli(w, b.scriviFile(nome, bytes));
    QCOMPARE(b.m.mostrati.size(), 1);
    QCOMPARE(b.m.mostrati[0].testo, testo);
    QCOMPARE(b.m.mostrati[0].titolo, QStringLiteral("Importa ADIF"));
    // The earlier proposal is gone with the file that made it.
    QCOMPARE(griglia(w)->rowCount(), 0);
    // Cleared along with the grid, so the old proposal can no longer be imported.
    QVERIFY(!bottone(w, "cmdimporta")->isEnabled());
}

// Checks the list of unmatched calls and skipped records that the window saves to a text file.
void TestFinestre::salvaNonAbbinati()
{
    Banco b;
    QVERIFY(b.avviato);
    ImportaAdif *w = b.importa();
    const QString log = b.scriviFile("log.adi", LOG);
    b.scegli(w, log);
    QString proposto;
    const QString file = b.cartella.filePath("senza.txt");
    // Replaces the save dialog: it records the name the window proposes and answers with a fixed
    // path.
    w->salvafile = [&](QWidget *, const QString &p) {
        proposto = p;
        return file;
    };
    bottone(w, "cmdsalvanonabbinati")->click();
    // The proposal is made from the log's name, in the same folder: "log.adi" gives
    // "log-senza-sezione.txt".
    QCOMPARE(proposto, b.cartella.filePath("log-senza-sezione.txt"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The calls come out sorted, DL1XYZ/P before IK1ABC, although the log has them the other way
    // round. A blank line and a heading come before the skipped records.
    QCOMPARE(f.readAll(), QByteArray("DL1XYZ/P\nIK1ABC\n\nRecord non validi, non importati:\n"
                                     "riga 10 (IQ1XNO): data non valida (QSO_DATE 20231345)\n"));
    QCOMPARE(b.m.mostrati.last().testo,
             QStringLiteral("2 nominativi senza sezione e 1 record non validi salvati in %1.")
                 .arg(QDir::toNativeSeparators(file)));
    QCOMPARE(b.m.mostrati.last().stile, int(msg::InformazioneOk));
}

// Exports an archive that holds no kept contacts, so only the section records are written.
void TestFinestre::esporta()
{
    Banco b;
    QVERIFY(b.avviato);
    // Opened through the menu's slot, as the user would open it. The window is then found by its
    // registered name.
    b.a.menu->U_esportaadif_Click();
    auto *w = qobject_cast<EsportaAdif *>(b.a.menu->finestra(QStringLiteral("U_esportaadif")));
    QVERIFY(w);
    // Only 0102 (L), 0103 (C) and 0104 (A) have a contact; the three N sections are not counted.
    QCOMPARE(
        w->findChild<QLabel *>("lblconteggio")->text(),
        QStringLiteral("Collegamenti da esportare: 3 (0 conservati dalle importazioni, 3 dalle schede delle "
                       "sezioni). Sezioni lavorate 1, confermate 1, accreditate 1."));
    // A fixed UTC clock makes CREATED_TIMESTAMP come out as 20240302 101112.
    w->adesso = [] { return QDateTime(QDate(2024, 3, 2), QTime(10, 11, 12), QTimeZone::utc()); };
    const QString file = b.cartella.filePath("uscita");
    // The dialog answers without an extension, and the window adds ".adi".
    w->salvafile = [&](QWidget *, const QString &) { return file; };
    bottone(w, "cmdesporta")->click();
    QCOMPARE(b.m.mostrati.size(), 1);
    QCOMPARE(
        b.m.mostrati[0].testo,
        QStringLiteral(
            "Esportati 3 collegamenti nel file %1.\n\n0 dalle importazioni, con il nominativo collegato e "
            "le conferme per tipo; 3 dalle schede delle sezioni, con il nominativo della sezione.")
            .arg(QDir::toNativeSeparators(file + ".adi")));
    QCOMPARE(b.m.mostrati[0].stile, int(msg::InformazioneOk));
    QFile f(file + ".adi");
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray testo = f.readAll();
    // The comparison starts at <ADIF_VER, skipping any text before it. 0102's 7.0 is written as
    // BAND 40m with no FREQ. C and A add QSL_RCVD:Y, while L adds no confirmation.
    QCOMPARE(
        testo.mid(testo.indexOf("<ADIF_VER")),
        QByteArray("<ADIF_VER:5>3.1.8\n<PROGRAMID:7>Tarvoni\n<CREATED_TIMESTAMP:15>20240302 101112\n<EOH>\n\n"
                   "<CALL:6>IQ1XCN <QSO_DATE:8>20230501 <TIME_ON:4>1200 <MODE:2>CW <BAND:3>40m "
                   "<RST_SENT:3>599 <RST_RCVD:3>579 <GRIDSQUARE:6>JN34SJ <APP_TARVONI_STATUS:1>L <EOR>\n"
                   "<CALL:6>IQ1YCN <QSO_DATE:8>20220202 <TIME_ON:4>0800 <GRIDSQUARE:6>JN34VJ "
                   "<QSL_RCVD:1>Y <APP_TARVONI_STATUS:1>C <EOR>\n"
                   "<CALL:6>IQ1XAL <QSO_DATE:8>20210101 <TIME_ON:4>0900 <GRIDSQUARE:6>JN44HV "
                   "<QSL_RCVD:1>Y <APP_TARVONI_STATUS:1>A <EOR>\n"));

    f.close();

    // The same name typed without extension: the dialog checked "uscita", not "uscita.adi",
    // so the window asks before replacing it.
    b.scriviFile("uscita.adi", "da tenere");
    b.m.pulisci();
    // The scripted answer to the overwrite question is No.
    b.m.risposte = {msg::No};
    bottone(w, "cmdesporta")->click();
    QCOMPARE(b.m.mostrati.size(), 1);
    QCOMPARE(b.m.mostrati[0].testo, QStringLiteral("Il file %1 esiste già.\n\nSostituirlo?")
                                        .arg(QDir::toNativeSeparators(file + ".adi")));
    QCOMPARE(b.m.mostrati[0].stile, int(msg::DomandaSiNo));
    // After the No, the existing file still holds its own bytes.
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("da tenere"));
}

// A named pipe or a device chosen as the log is refused before it is opened: the pipe
// would wait for a writer and freeze the window, the device would never end.
void TestFinestre::nonNormale_data()
{
    // "pipe" means the named pipe made by the test. Any other value is a path used as it is.
    QTest::addColumn<QString>("scelto");  // "pipe": one made by the test
    QTest::addColumn<QString>("genere");
    QTest::newRow("pipe con nome") << "pipe"
                                   << "è una pipe con nome";
    QTest::newRow("dispositivo") << "/dev/zero"
                                 << "è un dispositivo";
}

void TestFinestre::nonNormale()
{
    QFETCH(QString, scelto);
    QFETCH(QString, genere);
    // Skips the device row where the device file does not exist.
    if (scelto.startsWith(u'/') && !QFile::exists(scelto))
        QSKIP("not on this system");
    Banco b;
    QVERIFY(b.avviato);
    // The pipe is made in both rows, so the check below also shows that choosing a device leaves
    // the pipe alone.
    PipeConGuardia pipe(b.cartella.filePath("log.adi"));
    QVERIFY(pipe.creata());
    const QString file = scelto == u"pipe" ? b.cartella.filePath("log.adi") : scelto;
    ImportaAdif *w = b.importa();
    b.scegli(w, file);
    // Fails if anything opened the pipe, which would mean the window read it before refusing it.
    QVERIFY2(!pipe.sbloccata(), "the pipe was opened");
    QCOMPARE(b.m.mostrati.size(), 1);
    QCOMPARE(b.m.mostrati[0].testo,
             QStringLiteral("Il file %1 non è un file normale (%2): si possono leggere solo file normali.")
                 .arg(QDir::toNativeSeparators(file), genere));
    // Nothing is proposed from a refused file.
    QCOMPARE(griglia(w)->rowCount(), 0);
}

// Round trip: one archive's worked records are exported, then imported into a fresh archive with
// the same sections not worked. The contact fields must come back equal, except for the rewrites
// listed below.
void TestFinestre::andataERitorno()
{
    // Worked records of every shape the record form can leave: list frequencies inside
    // and outside their band, exact frequencies, free modes, negative reports, no reports,
    // a special call only, a lower-case status, a record without a time.
    QList<Riga> lavorate = {
        riga("0201", "IQ1XAO", "L",
             {{"sedata", "2023-01-02"},
              {"seora", "07.05"},
              {"semodo", "SSB"},
              {"sefrequenza", 10.0},
              {"serst_dato", 59},
              {"serst_ricevuto", 57},
              {"sewwlocator", ""}}),
        riga("0202", "IQ2XMI", "C",
             {{"sedata", "2023-02-03"},
              {"seora", "23.59"},
              {"semodo", "FT8"},
              {"sefrequenza", 14.074},
              {"serst_dato", -10},
              {"serst_ricevuto", -3},
              {"sewwlocator", "JN45OL"}}),
        riga("0203", "IQ2XBG", "A",
             {{"sedata", "2023-03-04"},
              {"seora", "00.00"},
              {"semodo", "PACKET"},
              {"sefrequenza", 430.0},
              {"serst_dato", QVariant()},
              {"serst_ricevuto", QVariant()},
              {"sewwlocator", "JN45UQ"}}),
        riga("0204", "", "C",
             {{"sespecial", "II2XBS"},
              {"sedata", "2023-04-05"},
              {"seora", "12.30"},
              {"semodo", "PSK31"},
              {"sefrequenza", 1200.0},
              {"serst_dato", 599},
              {"serst_ricevuto", 599},
              {"sewwlocator", "JN55CM"}}),
        riga("0205", "IQ2XCO", "L",
             {{"sedata", "2023-05-06"},
              {"seora", ""},
              {"semodo", "USB"},
              {"sefrequenza", 18.0},
              {"serst_dato", 55},
              {"serst_ricevuto", 44},
              {"sewwlocator", "JN45NT"}}),
        riga("0206", "IQ2XVA", "L",
             {{"sedata", "2023-06-07"},
              {"seora", "18.45"},
              {"semodo", "SAT"},
              {"sefrequenza", 144.0},
              {"serst_dato", 59},
              {"serst_ricevuto", 59},
              {"sewwlocator", "JN45JT"}}),
        riga("0207", "IQ2XPV", "A",
             {{"sedata", "2023-07-08"},
              {"seora", "11.11"},
              {"semodo", "PROVA 2"},
              {"sefrequenza", 12.5},
              {"serst_dato", 5},
              {"serst_ricevuto", 5},
              {"sewwlocator", "JN45NE"}}),
        riga("0208", "IQ2XCR", "N", {{"sewwlocator", "JN55AD"}}),
    };
    // Source bench, with its own program directory.
    Banco da(lavorate);
    QVERIFY(da.avviato);
    da.a.menu->U_esportaadif_Click();
    auto *e = qobject_cast<EsportaAdif *>(da.a.menu->finestra(QStringLiteral("U_esportaadif")));
    QVERIFY(e);
    const QString file = da.cartella.filePath("tarvoni.adi");
    e->salvafile = [&](QWidget *, const QString &) { return file; };
    // The export dialog is replaced with a fixed file, which the second bench reads.
    bottone(e, "cmdesporta")->click();
    QCOMPARE(da.m.mostrati.size(), 1);
    // The section entered by hand with only a special call says which call was written.
    QVERIFY2(da.m.mostrati[0].testo.endsWith(
                 QStringLiteral("\n\nSezioni con nominativo speciale:\n    sezione 0204: scritto II2XBS, il "
                                "nominativo speciale (la sezione non ha altro nominativo)")),
             qPrintable(da.m.mostrati[0].testo));

    // The same sections, not worked, in another program directory.
    QList<Riga> vuote;
    // Keeps code, call, special call and locator, and drops every contact field.
    for (const Riga &r : lavorate) {
        // 0202 has no locator yet: the import takes the file's.
        const QVariant locatore = r["secodice"].toString() == u"0202" ? QVariant() : r["sewwlocator"];
        vuote << riga(r["secodice"].toString(), r["secall"].toString(), "N",
                      {{"sespecial", r.value("sespecial")}, {"sewwlocator", locatore}});
    }
    // A second bench, so the import writes into a separate archive.
    Banco a(vuote);
    QVERIFY(a.avviato);
    ImportaAdif *w = a.importa();
    a.scegli(w, file);
    // Seven rows: 0208 is N, so it was never exported.
    QCOMPARE(griglia(w)->rowCount(), 7);
    bottone(w, "cmdimporta")->click();
    QCOMPARE(a.m.mostrati.size(), 1);
    QVERIFY2(a.m.mostrati[0].testo.startsWith("Importazione completata."), qPrintable(a.m.mostrati[0].testo));

    // The expected result is the source's own contact fields.
    QStringList attese = colonna(da.filedb(), CONTATTI);
    // A status letter stored in lower case comes back as the upper-case letter, so the expectation
    // is raised the same way.
    attese.replaceInStrings(QStringLiteral("|c"), QStringLiteral("|C"));
    // 12.5 MHz lies in no band: no frequency outside its band is written or read.
    attese.replaceInStrings(QStringLiteral("|PROVA 2|12.5|"), QStringLiteral("|PROVA 2|0.0|"));
    // Everything else, negative reports and missing times included, must read back unchanged.
    QCOMPARE(colonna(a.filedb(), CONTATTI), attese);
}

// The road of the contacts: a log, then a LoTW report and an eQSL inbox of the same
// contacts; each contact is kept once, with its confirmations by kind; the window lists
// them; the export writes them with the call worked, and reads back as the same.
void TestFinestre::conservati()
{
    // Follows the kept contacts across three files. Each contact is stored once, and confirmations
    // are added to it by kind.
    Banco b;
    QVERIFY(b.avviato);
    ImportaAdif *w = b.importa();
    b.scegli(w, b.scriviFile("log.adi", LOG));
    QVERIFY(w->findChild<QLabel *>("lblriepilogo")
                ->text()
                .endsWith(QStringLiteral("Collegamenti da conservare: 5 nuovi, 3 nuove conferme.")));
    bottone(w, "cmdimporta")->click();
    // Fields: code, call, date, time, band, frequency, mode, submode, sent and received reports,
    // locator, and confirmations as "kind date". The 14.250 of IQ1XTO/P is kept as 14.25 with band
    // 20m. "QSL -" is a paper card without a date.
    const QStringList dopoIlLog = {
        "0101|IQ1XTO/P|2023-03-01|09.30|20m|14.25|SSB||59|57||",
        "0101|II1XTO|2023-04-01|10.00|40m||CW||599|599||QSL -",
        "0102|IQ1XCN|2023-05-01|12.00|40m||CW|||||LOTW -",
        "0103|IQ1YCN|2023-06-01|13.00|20m|14.074|FT8|||||",
        "0105|IT9/IQ1XAT|2023-07-01|14.00|20m||MFSK|FT4|||JN44CV|EQSL -",
    };
    QCOMPARE(colonna(b.filedb(), CONSERVATI), dopoIlLog);

    // The same log again keeps nothing new.
    b.m.pulisci();
    // A repeat of the same log finds nothing to import, so the button stays off.
    b.scegli(w, b.scriviFile("log.adi", LOG));
    QVERIFY(!bottone(w, "cmdimporta")->isEnabled());

    // LoTW confirms two of them (one logged a minute apart); nothing else changes.
    const QByteArray lotw = "ARRL Logbook of the World Status Report\n<PROGRAMID:4>LoTW\n<eoh>\n"
                            "<CALL:6>IQ1YCN<BAND:3>20M<FREQ:8>14.07400<MODE:3>FT8<QSO_DATE:8>20230601"
                            "<TIME_ON:6>130000<QSL_RCVD:1>Y<QSLRDATE:8>20240301<eor>\n"
                            "<CALL:8>IQ1XTO/P<BAND:3>20M<MODE:3>SSB<QSO_DATE:8>20230301<TIME_ON:6>093100"
                            "<QSL_RCVD:1>Y<QSLRDATE:8>20240302<eor>\n<APP_LoTW_EOF>\n";
    // Tags here have no blanks between them, and the file ends with <APP_LoTW_EOF>.
    b.scegli(w, b.scriviFile("lotwreport.adi", lotw));
    // The label names the kind of file that was recognised.
    QVERIFY(w->findChild<QLabel *>("lblfile")->text().endsWith(QStringLiteral(" (rapporto LoTW)")));
    QVERIFY(w->findChild<QLabel *>("lblriepilogo")
                ->text()
                .endsWith(QStringLiteral("Collegamenti da conservare: 0 nuovi, 2 nuove conferme.")));
    bottone(w, "cmdimporta")->click();
    // IQ1XTO/P was logged at 09:30 and LoTW has 09:31, yet they are matched. Rows 0 and 3 had no
    // confirmation, so the LoTW ones (with QSLRDATE) are simply appended.
    QStringList dopoLotw = dopoIlLog;
    dopoLotw[0] += QStringLiteral("LOTW 2024-03-02");
    dopoLotw[3] += QStringLiteral("LOTW 2024-03-01");
    QCOMPARE(colonna(b.filedb(), CONSERVATI), dopoLotw);

    // The eQSL inbox: one contact already confirmed by eQSL, one new with a section.
    b.scegli(w, b.scriviFile("inbox.adi", fixture("eqsl-inbox.adi")));
    // Recognised as an eQSL inbox.
    QVERIFY(w->findChild<QLabel *>("lblfile")->text().endsWith(QStringLiteral(" (eQSL ricevute)")));
    QCOMPARE(righeGriglia(griglia(w)).last(),
             QStringLiteral("0106|Sezione di 0106|IQ1XNO|10/09/2023|08.15|SSB|40m||57||Confermato|Nuovo "
                            "collegamento"));
    bottone(w, "cmdimporta")->click();
    QStringList dopoEqsl = dopoLotw;
    // 0106 takes its first kept contact, and its record becomes C.
    dopoEqsl << "0106|IQ1XNO|2023-09-10|08.15|40m||SSB|||57||EQSL -";
    QCOMPARE(colonna(b.filedb(), CONSERVATI), dopoEqsl);
    QCOMPARE(colonna(b.filedb(), "SELECT sestatus FROM Tarvoni ORDER BY secodice"),
             (QStringList{"C", "C", "C", "A", "C", "C"}));

    // The window of the kept contacts: all of them, filtered by code or call, the
    // record's contact marked.
    b.a.menu->G_collegamenti_Click();
    // The window of kept contacts.
    auto *c = qobject_cast<Collegamenti *>(b.a.menu->finestra(QStringLiteral("G_collegamenti")));
    QVERIFY(c);
    auto *vista = c->findChild<QTableView *>("dbgcollegamenti");
    // All six kept contacts are shown with no filter.
    QCOMPARE(vista->model()->rowCount(), 6);
    // Reads the displayed text of a cell through the model.
    const auto testo = [vista](int r, int k) { return vista->model()->index(r, k).data().toString(); };
    QStringList segnati;
    // Column 12 says "sì" for the contact that the section's own record holds. 0103's record holds
    // its 2022 contact, which is not kept, so IQ1YCN is unmarked, and so is IQ1XTO/P.
    for (int r = 0; r < 6; ++r)
        if (testo(r, 12) == u"sì")
            segnati << testo(r, 2);
    // Sorted, so the check does not depend on the view's row order.
    segnati.sort();
    QCOMPARE(segnati, (QStringList{"II1XTO", "IQ1XCN", "IQ1XNO", "IT9/IQ1XAT"}));
    // Filtering by code: "0101" keeps its two contacts.
    QTest::keyClicks(c->findChild<QLineEdit *>("txtfiltro"), "0101");
    QCOMPARE(vista->model()->rowCount(), 2);
    c->findChild<QLineEdit *>("txtfiltro")->clear();
    // "xno" matches IQ1XNO, so the filter ignores case.
    QTest::keyClicks(c->findChild<QLineEdit *>("txtfiltro"), "xno");
    QCOMPARE(vista->model()->rowCount(), 1);
    QCOMPARE(testo(0, 11), QStringLiteral("eQSL"));
    QCOMPARE(c->findChild<QLabel *>("lblconteggio")->text(),
             QStringLiteral("6 collegamenti conservati, 1 mostrati."));

    // The export: one record per kept contact with the call worked and the confirmations by
    // kind; the credited section without a kept contact from its record, claiming no card.
    b.m.pulisci();
    // Export of the whole archive. 8 records = 6 kept contacts plus the hand-entered contacts of
    // 0103 (2022) and 0104, neither of them kept.
    b.a.menu->U_esportaadif_Click();
    auto *e = qobject_cast<EsportaAdif *>(b.a.menu->finestra(QStringLiteral("U_esportaadif")));
    const QString file = b.cartella.filePath("tutto.adi");
    e->salvafile = [&](QWidget *, const QString &) { return file; };
    bottone(e, "cmdesporta")->click();
    QCOMPARE(b.m.mostrati.size(), 1);
    QVERIFY2(b.m.mostrati[0].testo.startsWith(QStringLiteral("Esportati 8 collegamenti nel file")),
             qPrintable(b.m.mostrati[0].testo));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray uscita = f.readAll();
    // This contact is not the one in 0101's record, so it carries its LoTW fields but no
    // APP_TARVONI_STATUS.
    QVERIFY(uscita.contains(
        "<CALL:8>IQ1XTO/P <QSO_DATE:8>20230301 <TIME_ON:4>0930 <MODE:3>SSB <FREQ:5>14.25 "
        "<BAND:3>20m <RST_SENT:2>59 <RST_RCVD:2>57 <LOTW_QSL_RCVD:1>Y <LOTW_QSLRDATE:8>20240302 "
        "<EOR>"));
    // II1XTO is 0101's record contact, so it also carries the section's status.
    QVERIFY(uscita.contains("<CALL:6>II1XTO <QSO_DATE:8>20230401 <TIME_ON:4>1000 <MODE:2>CW <BAND:3>40m "
                            "<RST_SENT:3>599 <RST_RCVD:3>599 <QSL_RCVD:1>Y <APP_TARVONI_STATUS:1>C <EOR>"));
    QVERIFY(uscita.contains(
        "<CALL:10>IT9/IQ1XAT <QSO_DATE:8>20230701 <TIME_ON:4>1400 <MODE:4>MFSK <SUBMODE:3>FT4 "
        "<BAND:3>20m <GRIDSQUARE:6>JN44CV <EQSL_QSL_RCVD:1>Y <APP_TARVONI_STATUS:1>C <EOR>"));
    // Credited by hand, without a kept contact: a card, as C and A mean.
    QVERIFY(uscita.contains("<CALL:6>IQ1XAL <QSO_DATE:8>20210101 <TIME_ON:4>0900 <GRIDSQUARE:6>JN44HV "
                            "<QSL_RCVD:1>Y <APP_TARVONI_STATUS:1>A <EOR>"));

    // Read into the same sections, not worked: the same contacts and confirmations.
    QList<Riga> vuote;
    // Empty copies of the six sections, keeping calls, special calls and locators.
    for (const Riga &r : sezioni())
        vuote << riga(r["secodice"].toString(), r["secall"].toString(), "N",
                      {{"sespecial", r.value("sespecial")}, {"sewwlocator", r.value("sewwlocator")}});
    Banco a(vuote);
    QVERIFY(a.avviato);
    ImportaAdif *wa = a.importa();
    a.scegli(wa, file);
    bottone(wa, "cmdimporta")->click();
    // Beyond what was kept before, the two hand-entered contacts now become kept ones, each with
    // the card that its C or A status means.
    QStringList attese = dopoEqsl;
    // The records of the sections whose contact was entered by hand are contacts too, kept now,
    // each with the card that its confirmed (or credited) status means.
    attese << QStringLiteral("0103|IQ1YCN|2022-02-02|08.00|||||||JN34VJ|QSL -")
           << QStringLiteral("0104|IQ1XAL|2021-01-01|09.00|||||||JN44HV|QSL -");
    QStringList lette = colonna(a.filedb(), CONSERVATI);
    // Both lists are sorted, since the order of the kept contacts follows the export, not the
    // first archive.
    std::sort(attese.begin(), attese.end());
    std::sort(lette.begin(), lette.end());
    QCOMPARE(lette, attese);
    QCOMPARE(colonna(a.filedb(), "SELECT sestatus FROM Tarvoni ORDER BY secodice"),
             (QStringList{"C", "C", "C", "A", "C", "C"}));
}

// Damaged and unusable records: the good fields are kept, every bad record is named by
// line, call and reason, and goes into the list of "Salva non abbinati".
void TestFinestre::fileDiGuasti()
{
    // Damaged records in a sample log: a damaged field is dropped and the rest of its record is
    // kept, while records that cannot be used are skipped and named.
    Banco b;
    QVERIFY(b.avviato);
    ImportaAdif *w = b.importa();
    const QString log = b.scriviFile("guasti.adi", fixture("tag-danneggiato.adi"));
    b.scegli(w, log);
    // The RST_SENT read from the damaged record shows as "+00".
    QCOMPARE(righeGriglia(griglia(w)),
             (QStringList{
                 "0105|Sezione di 0105|IQ1XAT|01/07/2023|14.00|SSB|20m|+00|59||Lavorato|Nuovo collegamento",
                 "0106|Sezione di 0106|IQ1XNO|01/08/2023|09.00|CW|40m||||Lavorato|Nuovo collegamento"}));
    QCOMPARE(w->findChild<QLabel *>("lblriepilogo")->text(),
             QStringLiteral(
                 "2 contatti letti, 2 abbinati a 2 sezioni; 0 nominativi senza sezione. 1 record con un "
                 "campo danneggiato, letti senza quel campo: riga 3 (IQ1XAT): marcatore non valido "
                 "<COMMENT: 12>. 2 record non validi saltati: riga 6 (IQ1XCN): record senza <EOR> alla "
                 "fine del file; riga 5 (senza nominativo): manca il nominativo (CALL). Con «Importa» "
                 "saranno aggiornate 2 sezioni. Collegamenti da conservare: 2 nuovi, 0 nuove conferme."));
    const QString file = b.cartella.filePath("scarti.txt");
    w->salvafile = [&](QWidget *, const QString &) { return file; };
    // With no unmatched calls, the saved text starts straight at the blank line before the skipped
    // records.
    bottone(w, "cmdsalvanonabbinati")->click();
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("\nRecord non validi, non importati:\n"
                                     "riga 6 (IQ1XCN): record senza <EOR> alla fine del file\n"
                                     "riga 5 (senza nominativo): manca il nominativo (CALL)\n"));

    // An empty LoTW answer says so.
    b.m.pulisci();
    // A LoTW report with no confirmations gives a message and an empty grid, not a "no ADIF"
    // error.
    b.scegli(w, b.scriviFile("lotw.adi", fixture("lotw-vuoto.adi")));
    QCOMPARE(b.m.mostrati.size(), 1);
    QCOMPARE(b.m.mostrati[0].testo, QStringLiteral("lotw.adi: nessuna nuova conferma nel rapporto LoTW."));
    QCOMPARE(griglia(w)->rowCount(), 0);

    // 61 contacts whose tags lost their '<' and whose records have no <EOR>: the loss is told
    // in contacts, not as one record skipped.
    b.m.pulisci();
    // Records written without '<' or <EOR>: the window counts the CALL and QSO_DATE fields to tell
    // how many contacts were lost.
    b.scegli(w, b.scriviFile("senza-eor.adi", fixture("senza-eor.adi")));
    const QString persi = QStringLiteral(
        "Il file sembra contenere 61 collegamenti (campi CALL e QSO_DATE): 61 non si sono potuti "
        "leggere, perché scritti in una forma che il formato ADIF non prevede (marcatori senza "
        "«<» o «>», record senza <EOR>).");
    QCOMPARE(b.m.mostrati.size(), 1);
    QCOMPARE(b.m.mostrati[0].testo,
             QStringLiteral("Il file senza-eor.adi non contiene collegamenti da importare.\n\n") + persi);
    QCOMPARE(
        w->findChild<QLabel *>("lblriepilogo")->text(),
        QStringLiteral("0 contatti letti, 0 abbinati a 0 sezioni; 0 nominativi senza sezione. 1 record non "
                       "validi saltati: riga 4 (IQ1XTO): record senza <EOR> alla fine del file. ") +
            persi + QStringLiteral(" Nessuna sezione da aggiornare."));
}

// 0102's record holds an unconfirmed contact of 1 May; LoTW confirms another one, of 10
// June: the import proposes the confirmed one for the record, says so, and keeps the
// record's contact among the kept ones rather than losing it.
void TestFinestre::confermatoUnAltroGiorno()
{
    // One LoTW record confirms IQ1XCN on a day other than the one in 0102's record.
    Banco b;
    QVERIFY(b.avviato);
    ImportaAdif *w = b.importa();
    b.scegli(w, b.scriviFile("lotw.adi", "ARRL Logbook of the World Status Report\n<PROGRAMID:4>LoTW\n<EOH>\n"
                                         "<CALL:6>IQ1XCN <BAND:3>40M <MODE:2>CW <QSO_DATE:8>20230610 "
                                         "<TIME_ON:6>101500 <QSL_RCVD:1>Y <QSLRDATE:8>20230701 <EOR>\n"));
    // The contact from the report takes the record's place. It has no reports and no locator of
    // its own.
    QCOMPARE(righeGriglia(griglia(w)),
             QStringList{"0102|Sezione di 0102|IQ1XCN|10/06/2023|10.15|CW|40m||||Confermato|Sostituisce il "
                         "collegamento non confermato del 01/05/2023 con uno confermato"});
    QVERIFY2(
        w->findChild<QLabel *>("lblriepilogo")
            ->text()
            .contains(QStringLiteral("1 sezioni lavorate prendono un collegamento confermato al posto di "
                                     "quello registrato, non confermato (che resta tra i collegamenti "
                                     "conservati).")),
        qPrintable(w->findChild<QLabel *>("lblriepilogo")->text()));
    bottone(w, "cmdimporta")->click();
    // Row 1 is 0102: new date and time, 7.0 from the 40M band, reports cleared, and the record's
    // locator JN34SJ kept.
    QCOMPARE(colonna(b.filedb(), CONTATTI).value(1),
             QStringLiteral("0102|2023-06-10|10.15|CW|7.0|||JN34SJ|C"));
    // Ordered by coid: the confirmed contact was stored first, then the record's earlier contact
    // with its reports and locator.
    QCOMPARE(colonna(b.filedb(), CONSERVATI),
             (QStringList{"0102|IQ1XCN|2023-06-10|10.15|40m||CW|||||LOTW 2023-07-01",
                          "0102|IQ1XCN|2023-05-01|12.00|40m||CW||599|579|JN34SJ|"}));
}

// Creates the application object that the windows need and runs every private slot as a test.
QTEST_MAIN(TestFinestre)
#include "test_importaesporta.moc"
