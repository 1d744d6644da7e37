// The list of sections from a CSV file: the reader (encodings, separators, quoting), the
// header names, the merge rules, the windows ImportaSezioni and EsportaSezioni driven from
// the menu, the round trip export -> import, and the inputs that must leave the database
// as it was.

#include "finestre/cartelle.h"
#include "registro/csv.h"
#include "registro/elenco.h"
#include "sezioni/esportasezioni.h"
#include "sezioni/importasezioni.h"
#include "shell/avvio.h"
#include "shell/menu.h"
#include "support/bancoimportazione.h"
#include "support/messaggiscriptati.h"
#include "support/pipeconguardia.h"
#include "support/programdir.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Riga = QMap<QString, QVariant>;

// The backup name's digits repeat the date and time of ORA_IMPORT (2024-03-02 10:11:12 gives
// 20240302-101112). Because Banco is built with this fixed clock, importa can look for the backup
// under an exact name.
const QDateTime ORA_IMPORT(QDate(2024, 3, 2), QTime(10, 11, 12));
const QString BACKUP = QStringLiteral("Tarvoni-20240302-101112.bak");

// Yields an empty array when the file cannot be opened. A before/after comparison on a file that
// is missing both times therefore compares two empty arrays and passes.
QByteArray bytesDi(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Fixtures are read from the source tree, not the build folder. A missing one stops the whole run
// with qFatal rather than returning an empty array, which the reader would take for an empty file.
QByteArray fixture(const char *nome)
{
    QFile f(QStringLiteral(TARVONI_SOURCE_DIR "/tests/sezioni/dati/") + QString::fromLatin1(nome));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", nome);
    return f.readAll();
}

// Three sections: one worked, with a contact; one not worked; one whose code is there twice.
QList<Riga> sezioniDiProva()
{
    // Keys are column names of table Tarvoni, and columns left out stay unset, so TUTTO shows them
    // as empty. The first row's contact fields (sedata through sestatus "L") are the values
    // importa checks survive an import unchanged.
    return {
        {{"secodice", "0101"},
         {"senome", "Sezione di Torino"},
         {"seindirizzo", "Via Vecchia 9"},
         {"secall", "IQ1XTO"},
         {"sespecial", "II1XTO"},
         {"sewwlocator", "JN35UB"},
         {"sedata", "2023-05-01"},
         {"seora", "12.00"},
         {"semodo", "CW"},
         {"sefrequenza", 7.0},
         {"serst_dato", 599},
         {"serst_ricevuto", 579},
         {"sestatus", "L"}},
        {{"secodice", "0102"}, {"senome", "Sezione di Cuneo"}, {"secall", "IQ1XCN"}, {"sestatus", "N"}},
        {{"secodice", "0103"}, {"senome", "Sezione di Mondovì"}, {"sestatus", "N"}},
        {{"secodice", "0103"}, {"senome", "Copia della 0103"}, {"sestatus", "N"}},
    };
}

// Every field of every record, in code order.
const QString TUTTO = QStringLiteral(
    "SELECT secodice || '|' || senome || '|' || ifnull(seindirizzo, '') || '|' || ifnull(secap, '') || '|' "
    "|| "
    "ifnull(\"secittà\", '') || '|' || ifnull(seprovincia, '') || '|' || ifnull(serecapito, '') || '|' || "
    "ifnull(senomededica, '') || '|' || ifnull(secall, '') || '|' || ifnull(sespecial, '') || '|' || "
    "ifnull(sewwlocator, '') || '|' || ifnull(seqslmanager, '') || '|' || ifnull(sedata, '') || '|' || "
    "ifnull(seora, '') || '|' || ifnull(semodo, '') || '|' || ifnull(sefrequenza, '') || '|' || "
    "ifnull(serst_dato, '') || '|' || ifnull(serst_ricevuto, '') || '|' || ifnull(sestatus, '') "
    "FROM Tarvoni ORDER BY secodice, rowid");

// Flattens a read table into fields joined by '|' and rows joined by '/', so {{a,b},{c,d}} becomes
// "a|b/c|d". The expected strings of leggiCsv_data are written in this shape; none of their values
// contains '|' or '/'.
QString righe(const csv::Tabella &t)
{
    QStringList r;
    for (const QStringList &x : t.righe)
        r << x.join(u'|');
    return r.join(u'/');
}

// The import bench for these tests: the given records, the menu entry "U_importasezioni" that
// opens the window, and the fixed clock ORA_IMPORT. andataERitorno passes altered records; every
// other test uses the default three sections.
struct Banco : BancoImportazione<ImportaSezioni>
{
    explicit Banco(const QList<Riga> &righe = sezioniDiProva())
        : BancoImportazione(righe, "U_importasezioni", ORA_IMPORT)
    {}
};

// Reads the preview grid cell by cell. A cell without an item reads as an empty string, the same
// as an empty item. In the expected values the first three cells are the file line, the code and
// the outcome, then the fields.
QStringList anteprima(QWidget *w)
{
    auto *g = w->findChild<QTableWidget *>("dbganteprima");
    QStringList out;
    for (int r = 0; r < g->rowCount(); ++r) {
        QStringList celle;
        for (int c = 0; c < g->columnCount(); ++c)
            celle << (g->item(r, c) ? g->item(r, c)->text() : QString());
        out << celle.join(u'|');
    }
    return out;
}

// Each compared row becomes "code:description", and rows are joined by '/'. A row without a code
// therefore starts with the colon, as in ":Rifiutata: manca il codice".
QString esiti(const sezioni::Confronto &c)
{
    QStringList t;
    for (const sezioni::Riga &r : c.righe)
        t << QStringLiteral("%1:%2").arg(r.codice, sezioni::descrizione(r));
    return t.join(u'/');
}

}  // namespace

class TestSezioni : public QObject
{
    Q_OBJECT

private slots:
    // Every test runs under the Italian default locale, and cleanup resets it to C so that one
    // test's setting does not carry over into the next.
    void init() { QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy)); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // Each _data slot fills the rows of the slot with the same name without the suffix. QTest runs
    // that slot once per row, between init and cleanup.
    void leggiCsv_data();
    void leggiCsv();
    void csvRifiutati_data();
    void csvRifiutati();
    void formule_data();
    void formule();
    void intestazioni_data();
    void intestazioni();
    void confronto_data();
    void confronto();
    void importa();
    void colonnaCambiata();
    void anteprimaDaCapo();
    void cartellaRicordata();
    void andataERitorno();
    void fileSbagliati_data();
    void fileSbagliati();
    void sostituzione();
    void codificaScelta();
    void campoEnorme();
    void nonNormale_data();
    void nonNormale();
    void esportaSuFileDelProgramma_data();
    void esportaSuFileDelProgramma();
    void dialogoRestaAperto();
    void archivioOccupato();
    void lettoreAlCommit();
};

// Besides the encoding and separator names and the flattened rows, each row gives t.linee: the
// file line on which each row starts. Blank lines are skipped but still counted.
void TestSezioni::leggiCsv_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("codifica");
    QTest::addColumn<QString>("separatore");
    QTest::addColumn<QString>("attese");
    QTest::addColumn<QList<int>>("linee");

    QTest::newRow("foglio di calcolo, Windows-1252, punto e virgola")
        << fixture("elenco-windows1252.csv") << "Windows-1252"
        << "punto e virgola"
        << "Cod.|Sezione|Indirizzo|CAP|Città|Prov.|Recapito|Intitolazione|Nominativo|Speciale|Locator|QSL "
           "Manager|Note/"
           "0101|Sezione di Torino|Via delle Antenne 1|10121|Torino|to|Casella Postale 1; 10121 Torino|Radio "
           "Club "
           "Le Torri|iq1xto|II1XTO|JN35UB||/"
           "0150|Sezione di Forlì|Piazza Saffi 3|47121|Forlì|FC||Gruppo \"Onde "
           "Romagnole\"|IQ4XFO||JN64EF|IK4ABC|"
           "nuova/"
           "0160|Sezione di Ivrea|Via Jervis 2|10015|Ivrea|TO|||IQ1XIV||JN4||locatore sbagliato/"
           "|Senza codice|||||||IQ1ZZZ||||/"
           "||||||||||||"
        << QList<int>{1, 2, 3, 4, 5, 6};
    QTest::newRow("UTF-8 con BOM, virgola, a capo tra virgolette")
        << fixture("elenco-utf8-bom.csv") << "UTF-8 con BOM"
        << "virgola"
        << "codice|nome|recapito posta|call|locatore/"
           "0102|Sezione di Cuneo|Casella Postale 38\r\n12100 Cuneo|IQ1XCN|JN34SJ/"
           "0170|Sezione di Aosta|Via Chambéry 5,\r\n11100 Aosta|IQ1XAO|JN35NR"
        << QList<int>{1, 2, 4};
    QTest::newRow("tabulazione, righe vuote, a capo solo CR")
        << QByteArray("codice\tnome\r\r0101\tTorino\r\n\n0102\tCuneo") << "UTF-8"
        << "tabulazione"
        << "codice|nome/0101|Torino/0102|Cuneo" << QList<int>{1, 3, 5};
    // The length is given explicitly because the bytes contain NULs. Built from a char pointer
    // alone, the array would stop at the first NUL.
    QTest::newRow("UTF-16 di Excel")
        << QByteArray("\xff\xfe"
                      "c\0o\0d\0\t\0n\0o\0m\0e\0\r\0\n\0\x30\0\x31\0\t\0C\0i\0t\0t\0\xe0\0",
                      38)
        << "UTF-16"
        << "tabulazione"
        << "cod|nome/01|Città" << QList<int>{1, 2};
    // Found by fuzzing: a quote inside a header field opened a quoted stretch for the
    // separator count, and a file written back read with another separator.
    QTest::newRow("virgolette in mezzo a un campo dell'intestazione")
        << QByteArray("a\"b\tc\n1\t2,3\n") << "UTF-8"
        << "tabulazione"
        << "a\"b|c/1|2,3" << QList<int>{1, 2};
    // One stray byte in a UTF-8 file: the file stays UTF-8, the byte reads as U+FFFD.
    QTest::newRow("UTF-8 con un byte sbagliato")
        << QByteArray("codice;nome\n0101;Citt\xc3\xa0\n0102;Forl\xec\n0103;Mondov\xc3\xac\n") << "UTF-8"
        << "punto e virgola" << QStringLiteral("codice|nome/0101|Città/0102|Forl\uFFFD/0103|Mondovì")
        << QList<int>{1, 2, 3, 4};
    // The opposite of the previous row: here the expected encoding is Windows-1252. The one pair
    // of bytes shaped like UTF-8 reads as two characters, "Ã" and a no-break space.
    QTest::newRow("Windows-1252 con una sequenza che sembra UTF-8")
        << QByteArray("codice;nome\n0101;Citt\xe0\n0102;Forl\xec\n0103;\xc3\xa0\n") << "Windows-1252"
        << "punto e virgola" << QStringLiteral("codice|nome/0101|Città/0102|Forlì/0103|Ã\u00a0")
        << QList<int>{1, 2, 3, 4};
    // A quote inside a field ("x\"y") is kept as a literal character. A field that begins with a
    // quote is quoted, so the semicolon in "z;w" does not split it.
    QTest::newRow("virgolette in mezzo a un campo") << QByteArray("a;b\nx\"y;\"z;w\"\n") << "UTF-8"
                                                    << "punto e virgola"
                                                    << "a|b/x\"y|z;w" << QList<int>{1, 2};
}

void TestSezioni::leggiCsv()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, codifica);
    QFETCH(QString, separatore);
    QFETCH(QString, attese);
    QFETCH(QList<int>, linee);
    // Every row must read without error, and csv::proprietaRotte must also return an empty string
    // for the same bytes.
    const csv::Tabella t = csv::leggi(bytes);
    QCOMPARE(t.errore, QString());
    QCOMPARE(csv::nomeCodifica(t.codifica), codifica);
    QCOMPARE(csv::nomeSeparatore(t.separatore), separatore);
    QCOMPARE(righe(t), attese);
    QCOMPARE(t.linee, linee);
    QCOMPARE(csv::proprietaRotte(bytes), QString());
}

void TestSezioni::csvRifiutati_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("errore");
    // Whitespace and line breaks alone count as an empty file, the same as zero bytes.
    QTest::newRow("vuoto") << QByteArray() << "Il file è vuoto.";
    QTest::newRow("solo spazi e a capo") << QByteArray(" \r\n\r\n\t") << "Il file è vuoto.";
    // The length is explicit for the same NUL reason as the UTF-16 row above.
    QTest::newRow("binario")
        << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)
        << "Il file non è un file di testo: contiene dati binari. Un elenco di sezioni si "
           "salva dal foglio di calcolo come «CSV».";
    // Found by fuzzing: a lone surrogate read back as another character.
    QTest::newRow("UTF-16 con un surrogato solo") << QByteArray("\xff\xfe"
                                                                "a\0\x00\xd8"
                                                                "b\0",
                                                                8)
                                                  << "Il file non è un file di testo: contiene dati binari. "
                                                     "Un elenco di sezioni si salva dal foglio di "
                                                     "calcolo come «CSV».";
    QTest::newRow("virgolette non chiuse")
        << QByteArray("codice;nome\n0101;\"Torino\n0102;Cuneo\n")
        << "Il file è danneggiato: le virgolette aperte alla riga 2 non si chiudono più.";
    // 11 MiB of 'a' is just over the 10 MB limit, and the message reports the size as 11 MB.
    QTest::newRow("oltre 10 MB")
        << QByteArray(11 * 1024 * 1024, 'a')
        << "Il file è troppo grande per un elenco di sezioni (11 MB; al massimo 10 MB).";
}

void TestSezioni::csvRifiutati()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, errore);
    const csv::Tabella t = csv::leggi(bytes);
    QCOMPARE(t.errore, errore);
    // A refused file must leave no rows, so no part of it can reach a preview or an import.
    QVERIFY(t.righe.isEmpty());
}

// A cell that a spreadsheet would run as a formula is written behind an apostrophe, which
// the reader takes away again: the value reads back as it was.
void TestSezioni::formule_data()
{
    // Only the first character decides. "a=b-c" is written as it is, "-5" becomes "'-5", and "'=x"
    // gets a second apostrophe ("''=x") so that reading strips one and returns "'=x". "'ciao" is
    // not followed by a formula character, so it is written unchanged. Values with quotes, a tab
    // or a CR are also quoted.
    QTest::addColumn<QString>("valore");
    QTest::addColumn<QByteArray>("scritto");
    QTest::newRow("uguale") << "=HYPERLINK(\"http://x\")" << QByteArray("\"'=HYPERLINK(\"\"http://x\"\")\"");
    QTest::newRow("più") << "+39 011 1234" << QByteArray("'+39 011 1234");
    QTest::newRow("meno") << "-5" << QByteArray("'-5");
    QTest::newRow("chiocciola") << "@SOMMA(1)" << QByteArray("'@SOMMA(1)");
    QTest::newRow("tabulazione") << "\tx" << QByteArray("\"'\tx\"");
    QTest::newRow("ritorno a capo") << "\rx" << QByteArray("\"'\rx\"");
    QTest::newRow("apostrofo e uguale") << "'=x" << QByteArray("''=x");
    QTest::newRow("apostrofo e testo") << "'ciao" << QByteArray("'ciao");
    QTest::newRow("uguale in mezzo") << "a=b-c" << QByteArray("a=b-c");
}

void TestSezioni::formule()
{
    QFETCH(QString, valore);
    QFETCH(QByteArray, scritto);
    // A two-row table: a header, then the value under test beside "b". The expected bytes show the
    // writer's format: a UTF-8 BOM, ';' as separator and CRLF line ends.
    const QByteArray bytes =
        csv::scrivi({{QStringLiteral("nome"), QStringLiteral("b")}, {valore, QStringLiteral("b")}});
    QCOMPARE(bytes, QByteArray("\xef\xbb\xbfnome;b\r\n") + scritto + ";b\r\n");
    const csv::Tabella t = csv::leggi(bytes);
    QCOMPARE(t.errore, QString());
    // righe.value(1).value(0) is the value row's first field, after the apostrophe has been
    // removed.
    QCOMPARE(t.righe.value(1).value(0), valore);
    QCOMPARE(csv::proprietaRotte(bytes), QString());
}

void TestSezioni::intestazioni_data()
{
    QTest::addColumn<QString>("intestazione");
    QTest::addColumn<int>("campo");
    // Matching ignores case and surrounding spaces (" CODICE "), accents ("citta") and a trailing
    // period ("Prov."), and accepts the table's own column names ("secittà"). Registry fields are
    // numbered as 1 plus their store index, apart from the code.
    QTest::newRow("Cod.") << "Cod." << sezioni::CODICE;
    QTest::newRow("CODICE") << " CODICE " << sezioni::CODICE;
    QTest::newRow("Cod. tarvone") << "Cod. tarvone" << sezioni::CODICE;
    QTest::newRow("sezione") << "Sezione" << 1 + int(store::RegNome);
    QTest::newRow("CITTÀ") << "CITTÀ" << 1 + int(store::RegCitta);
    QTest::newRow("citta") << "citta" << 1 + int(store::RegCitta);
    QTest::newRow("Prov.") << "Prov." << 1 + int(store::RegProvincia);
    QTest::newRow("dedica") << "Dedica" << 1 + int(store::RegDedica);
    QTest::newRow("nominativo") << "Nominativo" << 1 + int(store::RegCall);
    QTest::newRow("call speciale") << "Call speciale" << 1 + int(store::RegSpeciale);
    QTest::newRow("locator") << "LOCATOR" << 1 + int(store::RegLocatore);
    QTest::newRow("QSL manager") << "qsl manager" << 1 + int(store::RegQslManager);
    QTest::newRow("colonna della tabella") << "secittà" << 1 + int(store::RegCitta);
    QTest::newRow("sconosciuta") << "Note" << sezioni::NESSUNO;
    // "Data" names a contact field, which an import never writes, so it maps to no field, the same
    // as an unknown or empty header.
    QTest::newRow("campo del collegamento") << "Data" << sezioni::NESSUNO;
    QTest::newRow("vuota") << "" << sezioni::NESSUNO;
}

void TestSezioni::intestazioni()
{
    QFETCH(QString, intestazione);
    QFETCH(int, campo);
    QCOMPARE(sezioni::campoDaIntestazione(intestazione), campo);
}

void TestSezioni::confronto_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("esiti");
    QTest::addColumn<QStringList>("assenti");

    // " 0102 " is trimmed, and "iq1xcn" equals the archive's "IQ1XCN", so 0102 is unchanged. An
    // empty locatore against an empty archive value is unchanged too. JN35UC against JN35UB
    // updates 0101. The assenti column lists archive codes the file never names.
    QTest::newRow("nuova, aggiornata, invariata")
        << QByteArray(
               "codice;nome;call;locatore\n0150;Nuova;iq4xfo;jn64ef\n0101;Sezione di Torino;IQ1XTO;JN35UC\n"
               " 0102 ;Sezione di Cuneo;iq1xcn;\n")
        << "0150:Nuova sezione/0101:Aggiornata: locatore/0102:Invariata" << QStringList{"0103", "a1"};
    // A list that gives only the square (four characters) is taken as it is.
    QTest::newRow("locatore di quattro caratteri")
        << QByteArray("codice;nome;locatore\n0150;Nuova;jn64\n0101;Sezione di Torino;JN35\n"
                      "0102;Sezione di Cuneo;JN34S\n")
        << "0150:Nuova sezione/0101:Aggiornata: locatore/"
           "0102:Rifiutata: locatore «JN34S» non convertibile (servono quattro o sei caratteri, come JN45 o "
           "JN45AB)"
        << QStringList{"0103", "a1"};
    // "A1" finds the archive's "a1" regardless of case. The empty nome leaves "Sezione A1" as it
    // is, so only indirizzo changes. 0103 is listed once among the absent codes although the
    // archive holds it twice.
    QTest::newRow("il codice senza badare alle maiuscole, i campi vuoti restano")
        << QByteArray("codice;nome;indirizzo\nA1;;Via Nuova 1\n") << "A1:Aggiornata: indirizzo"
        << QStringList{"0101", "0102", "0103"};
    QTest::newRow("righe rifiutate")
        << QByteArray("codice;nome;locatore;call\n"
                      ";Senza codice;;\n"
                      "0150;Uno;;\n"
                      "0150;Due;;\n"
                      "0103;Doppia;;\n"
                      "0160;Ivrea;JZ45AB;\n"
                      "0170;Lungo;;IQ1XAOXXXXXXXXXXXXXXX\n"
                      "0180;Troppi;;;campo in più\n"
                      "0123456789ABCDEF;Codice lungo;;\n")
        << ":Rifiutata: manca il codice/"
           "0150:Rifiutata: codice ripetuto nel file (righe 3, 4)/"
           "0150:Rifiutata: codice ripetuto nel file (righe 3, 4)/"
           "0103:Rifiutata: codice presente 2 volte nell'archivio: non si sa quale sezione aggiornare/"
           "0160:Rifiutata: locatore «JZ45AB» non convertibile (servono quattro o sei caratteri, come JN45 o "
           "JN45AB)/"
           "0170:Rifiutata: Call troppo lungo (21 caratteri, al massimo 20)/"
           "0180:Rifiutata: la riga ha 5 campi, l'intestazione 4/"
           "0123456789ABCDEF:Rifiutata: codice troppo lungo (16 caratteri, al massimo 15)"
        << QStringList{"0101", "0102", "a1"};
    // "0102;Cuneo" is shorter than the header; its missing call leaves the archive value alone, so
    // only nome changes. "0101;;IQ1XTO;;" has five fields yet is not refused like 0180 above: the
    // extra fields here are empty, where 0180's has content.
    QTest::newRow("righe corte e separatori in fondo")
        << QByteArray("codice;nome;call\n0102;Cuneo\n0101;;IQ1XTO;;\n")
        << "0102:Aggiornata: nome/0101:Invariata" << QStringList{"0103", "a1"};
}

void TestSezioni::confronto()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, esiti);
    QFETCH(QStringList, assenti);
    // An in-memory archive with no database, enough for sezioni::confronta. rowid follows
    // insertion order, 1 to 5.
    QList<store::Sezione> registro;
    const auto sezione = [&registro](const QString &codice, const QString &nome, const QString &call,
                                     const QString &locatore) {
        store::Sezione s;
        s.rowid = registro.size() + 1;
        s.codice = codice;
        s.campo(store::RegNome) = nome;
        s.campo(store::RegCall) = call;
        s.campo(store::RegLocatore) = locatore;
        registro << s;
    };
    sezione("0101", "Sezione di Torino", "IQ1XTO", "JN35UB");
    sezione("0102", "Sezione di Cuneo", "IQ1XCN", "");
    sezione("0103", "Mondovì", "", "");
    sezione("0103", "Copia", "", "");
    sezione("a1", "Sezione A1", "", "");
    const csv::Tabella t = csv::leggi(file);
    QCOMPARE(t.errore, QString());
    // The field map comes from the file's header row. confronta then checks each later row against
    // the archive list.
    const sezioni::Confronto c = sezioni::confronta(t, sezioni::mappa(t.righe.first()), registro);
    QCOMPARE(c.errore, QString());
    QCOMPARE(::esiti(c), esiti);
    QCOMPARE(c.assenti, assenti);
}

void TestSezioni::importa()
{
    Banco b;
    QVERIFY(b.avviato);
    // The state before the import is kept, to check that choosing a file and previewing it write
    // nothing, and later that the backup equals it.
    const QStringList prima = colonna(b.filedb(), TUTTO);
    ImportaSezioni *w = b.importa();
    QVERIFY(w);
    b.scegli(w, b.scriviFile("sezioni.csv", fixture("elenco-windows1252.csv")));
    // A file that reads without problems shows no message box.
    QCOMPARE(b.m.mostrati.size(), 0);
    QVERIFY(w->findChild<QLabel *>("lblfile")->text().endsWith("(Windows-1252, separatore punto e virgola)"));
    // "Note" is no field; every other column is recognised.
    auto *colonne = w->findChild<QTableWidget *>("dbgcolonne");
    // The fixture has thirteen header cells. Column 2 of the columns grid holds the combo box for
    // each one: "Cod." maps to Codice and the thirteenth, "Note", to "(non importare)".
    QCOMPARE(colonne->rowCount(), 13);
    QCOMPARE(qobject_cast<QComboBox *>(colonne->cellWidget(0, 2))->currentText(), QStringLiteral("Codice"));
    QCOMPARE(qobject_cast<QComboBox *>(colonne->cellWidget(12, 2))->currentText(),
             QStringLiteral("(non importare)"));
    QCOMPARE(
        anteprima(w),
        (QStringList{
            "2|0101|Aggiornata: indirizzo, cap, città, provincia, recapito posta, intitolazione|Sezione di "
            "Torino|Via delle Antenne 1|10121|Torino|TO|Casella Postale 1; 10121 Torino|Radio Club Le "
            "Torri|IQ1XTO|II1XTO|JN35UB|",
            "3|0150|Nuova sezione|Sezione di Forlì|Piazza Saffi 3|47121|Forlì|FC||Gruppo \"Onde "
            "Romagnole\"|IQ4XFO||JN64EF|IK4ABC",
            "4|0160|Rifiutata: locatore «JN4» non convertibile (servono quattro o sei caratteri, come JN45 o "
            "JN45AB)|Sezione "
            "di Ivrea|Via Jervis 2|10015|Ivrea|TO|||IQ1XIV||JN4|",
            "5||Rifiutata: manca il codice|Senza codice|||||||IQ1ZZZ|||",
        }));
    // 4 rows = 1 new + 1 updated + 0 unchanged + 2 refused. 0102 and 0103 are in the archive but
    // not in the file.
    QCOMPARE(w->findChild<QLabel *>("lblriepilogo")->text(),
             QStringLiteral("4 righe: 1 nuove sezioni, 1 aggiornate, 0 invariate, 2 rifiutate. Sezioni "
                            "dell'archivio che il file non elenca (restano come sono): 2 (0102, 0103). "
                            "Nulla è ancora scritto: «Importa» scrive le nuove e aggiornate."));
    // Nothing is written before "Importa".
    QCOMPARE(colonna(b.filedb(), TUTTO), prima);

    // Importa writes, then shows one information message with the same counts and the backup path.
    w->findChild<QPushButton *>("cmdimporta")->click();
    QCOMPARE(b.m.mostrati.size(), 1);
    QCOMPARE(b.m.mostrati[0].titolo, QStringLiteral("Importa elenco sezioni"));
    QCOMPARE(b.m.mostrati[0].stile, int(msg::InformazioneOk));
    QCOMPARE(b.m.mostrati[0].testo,
             QStringLiteral("Importazione dell'elenco completata.\n\n"
                            "Nuove sezioni (stato N): 1\n"
                            "Sezioni aggiornate: 1\n"
                            "Sezioni invariate: 0\n"
                            "Righe rifiutate: 2\n"
                            "Sezioni dell'archivio che il file non elenca, lasciate come sono: 2\n"
                            "    0102, 0103\n"
                            "\nCopia di sicurezza dell'archivio com'era prima: ") +
                 QDir::toNativeSeparators(b.pd.file(BACKUP)));
    // The registry fields change; the contact and the status never do.
    QCOMPARE(colonna(b.filedb(), TUTTO),
             (QStringList{
                 "0101|Sezione di Torino|Via delle Antenne 1|10121|Torino|TO|Casella Postale 1; 10121 "
                 "Torino|Radio Club Le Torri|IQ1XTO|II1XTO|JN35UB||2023-05-01|12.00|CW|7.0|599|579|L",
                 "0102|Sezione di Cuneo|||||||IQ1XCN||||||||||N",
                 "0103|Sezione di Mondovì|||||||||||||||||N",
                 "0103|Copia della 0103|||||||||||||||||N",
                 "0150|Sezione di Forlì|Piazza Saffi 3|47121|Forlì|FC||Gruppo \"Onde "
                 "Romagnole\"|IQ4XFO||JN64EF|IK4ABC|||||||N",
             }));
    // The backup holds the archive exactly as it was before the import.
    QCOMPARE(colonna(b.pd.file(BACKUP), TUTTO), prima);
    // The preview now shows the table as written: nothing left to import.
    QVERIFY(!w->findChild<QPushButton *>("cmdimporta")->isEnabled());
}

// The user sends a column to another field: the preview follows at once.
void TestSezioni::colonnaCambiata()
{
    Banco b;
    QVERIFY(b.avviato);
    ImportaSezioni *w = b.importa();
    // leggiDati takes the bytes and a display name directly, so no file dialog is involved.
    QVERIFY(w->leggiDati(fixture("elenco-utf8-bom.csv"), QStringLiteral("sezioni.csv")));
    QCOMPARE(anteprima(w).first().section(u'|', 2, 2),
             QStringLiteral("Aggiornata: recapito posta, locatore"));
    // Each assegnaColonna recomputes the outcomes at once. Dropping column 2 leaves 0102 updated
    // only in its locatore.
    w->assegnaColonna(2, sezioni::NESSUNO);  // "recapito posta" not imported
    QCOMPARE(anteprima(w).first().section(u'|', 2, 2), QStringLiteral("Aggiornata: locatore"));
    // With "nome" sent to the dedication, 0102's "Sezione di Cuneo" now differs from its empty
    // intitolazione.
    w->assegnaColonna(1, 1 + store::RegDedica);  // "nome" into the dedication
    QCOMPARE(anteprima(w).first().section(u'|', 2, 2), QStringLiteral("Aggiornata: intitolazione, locatore"));
    // Without a code column no row can be matched, so the summary asks for one instead of giving
    // counts.
    w->assegnaColonna(0, sezioni::NESSUNO);  // no code column: nothing can be imported
    QCOMPARE(
        w->findChild<QLabel *>("lblriepilogo")->text(),
        QStringLiteral("Nessuna colonna del file è il codice della sezione: scegliere quale colonna contiene "
                       "il codice."));
    QVERIFY(!w->findChild<QPushButton *>("cmdimporta")->isEnabled());
}

// The user scrolled the preview to its last columns and picks another file: it shows from
// its first column and first row again.
void TestSezioni::anteprimaDaCapo()
{
    Banco b;
    QVERIFY(b.avviato);
    ImportaSezioni *w = b.importa();
    QVERIFY(w);
    // At 640 pixels wide not all preview columns fit, so there is something to scroll. Waiting for
    // exposure is needed because visualRect and the scroll positions only have meaning for a shown
    // widget.
    w->resize(640, w->height());
    QVERIFY(QTest::qWaitForWindowExposed(w));
    b.scegli(w, b.scriviFile("primo.csv", fixture("elenco-windows1252.csv")));
    auto *g = w->findChild<QTableWidget *>("dbganteprima");
    // Clicking a cell makes it current, so End and then Ctrl+End move to the last column and the
    // last row and scroll the view there.
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(1, 1)).center());
    QTest::keyClick(g, Qt::Key_End);
    QTest::keyClick(g, Qt::Key_End, Qt::ControlModifier);
    QVERIFY(g->horizontalScrollBar()->value() > 0);
    QCOMPARE(g->columnViewportPosition(0) < 0, true);

    // The second file must bring both scroll bars back to 0, with column 0 and row 0 at the
    // viewport's origin.
    b.scegli(w, b.scriviFile("secondo.csv", fixture("elenco-utf8-bom.csv")));
    QCOMPARE(b.m.mostrati.size(), 0);
    QCOMPARE(g->horizontalScrollBar()->value(), 0);
    QCOMPARE(g->verticalScrollBar()->value(), 0);
    QCOMPARE(g->columnViewportPosition(0), 0);
    QCOMPARE(g->rowViewportPosition(0), 0);
}

// Answers the next file dialog as a user does: notes the folder it opened in and the name
// it proposes, types a path into its name box and presses Enter.
struct RispostaDialogo
{
    // The folder the dialog showed when found, as an absolute path.
    QString cartella;
    // The text in the dialog's name box before typing, or empty when the box was not found.
    QString proposto;
    // Set once the dialog has been seen. Callers check it first, so a dialog that never appeared
    // fails the test instead of passing silently.
    bool vista = false;

    // The click that opens a modal dialog does not return until the dialog closes, so the polling
    // timer does its work inside the dialog's own event loop. It deletes itself once it has found
    // a visible QFileDialog.
    void prepara(const QString &scritto)
    {
        vista = false;
        auto *attesa = new QTimer;
        attesa->setInterval(20);
        QObject::connect(attesa, &QTimer::timeout, attesa, [this, attesa, scritto] {
            auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!d || !d->isVisible())
                return;
            attesa->deleteLater();
            vista = true;
            cartella = d->directory().absolutePath();
            // "fileNameEdit" is the name box of Qt's own dialog. Without it there is nothing to
            // type into, so the dialog is rejected and the click returns.
            auto *nome = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            proposto = nome ? nome->text() : QString();
            if (!nome) {
                d->reject();
                return;
            }
            // As a user, who reads the dialog before typing: its folder is loaded meanwhile.
            QTest::qWait(150);
            // Ctrl+A selects the proposed name, so the typed path replaces it instead of being
            // added to it.
            QTest::keyClick(nome, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(nome, scritto);
            QTest::qWait(150);
            // The completion list that typing opens would take the Enter for itself.
            if (nome->completer() && nome->completer()->popup()->isVisible())
                QTest::keyClick(nome->completer()->popup(), Qt::Key_Escape);
            QTest::keyClick(nome, Qt::Key_Return);
            // If the dialog is still open after Enter, its name was not accepted; rejecting it
            // returns control to the test instead of waiting.
            if (d->isVisible())
                d->reject();
        });
        attesa->start();
    }
};

// File dialogs open in the folder where the user last chose a file of the same kind,
// remembered in Tarvoni.ini beside the program: the next import and the export of CSV
// lists start there, with the proposed name; another kind keeps its own.
void TestSezioni::cartellaRicordata()
{
    Banco b;
    QVERIFY(b.avviato);
    QTemporaryDir altrove;
    const QString elenco = QDir(altrove.path()).filePath(QStringLiteral("elenco.csv"));
    {
        QFile f(elenco);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(fixture("elenco-utf8-bom.csv"));
    }
    ImportaSezioni *w = b.importa();
    QVERIFY(w);
    RispostaDialogo r;
    r.prepara(elenco);
    QTest::mouseClick(w->findChild<QPushButton *>("cmdscegli"), Qt::LeftButton);
    QVERIFY(r.vista);
    // Nothing has been remembered yet, so the first dialog must not already open in the new
    // folder. This makes the later equality a sign of remembering.
    QVERIFY(r.cartella != QFileInfo(altrove.path()).absoluteFilePath());
    QVERIFY2(w->findChild<QLabel *>("lblfile")->text().contains(QStringLiteral("elenco.csv")),
             qPrintable(w->findChild<QLabel *>("lblfile")->text() + r.cartella + r.proposto));
    {
        // The choice is stored in Tarvoni.ini in the program directory, under a [Cartelle]
        // section.
        QFile ini(b.pd.file("Tarvoni.ini"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(ini.readAll().contains("[Cartelle]"));
    }

    // Again: the dialog opens where the list was.
    r.prepara(QString());
    QTest::mouseClick(w->findChild<QPushButton *>("cmdscegli"), Qt::LeftButton);
    QVERIFY(r.vista);
    QCOMPARE(r.cartella, QFileInfo(altrove.path()).absoluteFilePath());

    // The export of the list proposes its name in the same folder.
    b.a.menu->findChild<QAction *>("U_esportasezioni")->trigger();
    auto *e = qobject_cast<EsportaSezioni *>(b.a.menu->finestra("U_esportasezioni"));
    QVERIFY(e);
    const QString uscita = QDir(altrove.path()).filePath(QStringLiteral("uscita.csv"));
    r.prepara(uscita);
    QTest::mouseClick(e->findChild<QPushButton *>("cmdesporta"), Qt::LeftButton);
    QVERIFY(r.vista);
    QCOMPARE(r.cartella, QFileInfo(altrove.path()).absoluteFilePath());
    // The export proposes a name that starts with "sezioni-".
    QVERIFY2(r.proposto.startsWith(QStringLiteral("sezioni-")), qPrintable(r.proposto));
    QVERIFY(QFileInfo::exists(uscita));

    // Each kind of file has its own folder; a folder that is gone is forgotten.
    QCOMPARE(finestre::ultimaCartella(b.a.sessione, finestre::ADIF), QString());
    QCOMPARE(finestre::ultimaCartella(b.a.sessione, finestre::CSV),
             QFileInfo(altrove.path()).absoluteFilePath());
    QVERIFY(altrove.remove());
    QCOMPARE(finestre::ultimaCartella(b.a.sessione, finestre::CSV), QString());
}

// The whole table exported and imported again changes nothing.
void TestSezioni::andataERitorno()
{
    QList<Riga> r = sezioniDiProva();
    // Values with a semicolon, a line break and quotes, with characters that open a formula, and
    // with lowercase call and locator. The round trip therefore has to go through quoting and the
    // apostrophe on the way out and back.
    r[1]["serecapito"] = QStringLiteral("Casella Postale 38;\n12100 \"Cuneo\"");
    r[1]["sewwlocator"] = QStringLiteral("jn34sj");
    r[2]["secall"] = QStringLiteral("iq1ycn");
    r[1]["senomededica"] = QStringLiteral("=HYPERLINK(\"http://x\";\"Clic\")");
    r[1]["seindirizzo"] = QStringLiteral("-Via Roma 1");
    r[1]["secap"] = QStringLiteral("@1");
    Banco b(r);
    QVERIFY(b.avviato);
    const QStringList prima = colonna(b.filedb(), TUTTO);
    b.a.menu->U_esportasezioni_Click();
    auto *e = qobject_cast<EsportaSezioni *>(b.a.menu->finestra(QStringLiteral("U_esportasezioni")));
    QVERIFY(e);
    QCOMPARE(e->findChild<QLabel *>("lblconteggio")->text(), QStringLiteral("Sezioni nell'archivio: 4."));
    const QString file = b.cartella.filePath("elenco");
    // salvafile replaces the save dialog. It returns a name without extension, and the message
    // shows ".csv" added to it.
    e->salvafile = [&](QWidget *, const QString &) { return file; };
    e->findChild<QPushButton *>("cmdesporta")->click();
    QCOMPARE(b.m.mostrati.size(), 1);
    QCOMPARE(b.m.mostrati[0].testo,
             QStringLiteral("Esportate 4 sezioni nel file %1.").arg(QDir::toNativeSeparators(file + ".csv")));
    QCOMPARE(b.m.mostrati[0].stile, int(msg::InformazioneOk));
    QFile f(file + ".csv");
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray testo = f.readAll();
    // The export has 21 columns, including contact fields that the import ignores. The stored
    // 2023-05-01 is written as 01/05/2023 and the frequency 7.0 as 7.
    QVERIFY(testo.startsWith(
        "\xef\xbb\xbf"
        "Codice;Nome;Indirizzo;CAP;Città;Provincia;Recapito posta;Intitolazione;Call;Call "
        "speciale;QSL manager;Locatore;Data;Ora;Modo;Frequenza;RST dato;RST ricevuto;Stato;HF;"
        "VHF\r\n"
        "0101;Sezione di Torino;Via Vecchia 9;;;;;;IQ1XTO;II1XTO;;JN35UB;01/05/2023;12.00;CW;7;"
        "599;579;L;;\r\n"));
    // A spreadsheet opening the file runs no formula.
    QVERIFY(testo.contains("0102;Sezione di Cuneo;'-Via Roma 1;'@1;;;\"Casella Postale 38;\n12100 "
                           "\"\"Cuneo\"\"\";\"'=HYPERLINK(\"\"http://x\"\";\"\"Clic\"\")\";"));

    // Clears the recorded messages so that the import's counts start from zero.
    b.m.pulisci();
    ImportaSezioni *w = b.importa();
    b.scegli(w, file + ".csv");
    QCOMPARE(b.m.mostrati.size(), 0);
    // 0101 and 0102 read back unchanged. The two 0103 records, refused, make up the 2 refused
    // rows, so nothing is importable and the archive stays equal to prima.
    QCOMPARE(w->findChild<QLabel *>("lblriepilogo")->text(),
             QStringLiteral(
                 "4 righe: 0 nuove sezioni, 0 aggiornate, 2 invariate, 2 rifiutate. Nulla da importare."));
    QVERIFY(!w->findChild<QPushButton *>("cmdimporta")->isEnabled());
    QCOMPARE(colonna(b.filedb(), TUTTO), prima);
}

void TestSezioni::fileSbagliati_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("testo");
    QTest::newRow("vuoto") << QByteArray() << "Il file elenco.csv non si può importare.\n\nIl file è vuoto.";
    QTest::newRow("solo intestazione") << QByteArray("codice;nome\r\n;\r\n")
                                       << "Il file elenco.csv non si può importare.\n\nIl file contiene solo "
                                          "la riga dei nomi delle colonne: "
                                          "nessuna sezione.";
    // 10,000 short lines are far below the size limit, so the 5000-row limit is what refuses the
    // file.
    QByteArray molte("codice;nome\n");
    for (int i = 0; i < 10000; ++i)
        molte += QByteArray::number(i) + ";Sezione\n";
    QTest::newRow("10.000 righe")
        << molte
        << "Il file elenco.csv non si può importare.\n\nIl file ha 10000 righe: un elenco di sezioni ne ha "
           "qualche "
           "centinaio (al massimo 5000). Controllare di aver scelto il file giusto.";
    QTest::newRow("binario")
        << QByteArray("PK\x03\x04\x14\0\x06\0", 8)
        << "Il file elenco.csv non si può importare.\n\nIl file non è un file di testo: "
           "contiene dati binari. Un elenco di sezioni si salva dal foglio di calcolo come "
           "«CSV».";
    // Here the window's own wording, which names the file, takes the place of the reader's size
    // message seen in csvRifiutati.
    QTest::newRow("50 MB")
        << QByteArray(50 * 1024 * 1024, ';')
        << "Il file elenco.csv è troppo grande (50 MB): un elenco di sezioni non supera i 10 MB.";
}

void TestSezioni::fileSbagliati()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, testo);
    Banco b;
    QVERIFY(b.avviato);
    const QStringList prima = colonna(b.filedb(), TUTTO);
    ImportaSezioni *w = b.importa();
    // A good file is loaded first so that a preview exists, which the bad file must then clear.
    b.scegli(w, b.scriviFile("buono.csv", "codice;nome\n0150;Nuova\n"));
    QCOMPARE(anteprima(w).size(), 1);
    b.scegli(w, b.scriviFile("elenco.csv", bytes));
    QCOMPARE(b.m.mostrati.size(), 1);
    QCOMPARE(b.m.mostrati[0].testo, testo);
    // The earlier preview is gone with its file; nothing can be imported, nothing was written.
    QVERIFY(anteprima(w).isEmpty());
    QVERIFY(!w->findChild<QPushButton *>("cmdimporta")->isEnabled());
    QCOMPARE(colonna(b.filedb(), TUTTO), prima);
}

// A name typed without extension: the dialog checked that name, not the one with ".csv"
// added, so the window asks before replacing that file.
void TestSezioni::sostituzione()
{
    Banco b;
    QVERIFY(b.avviato);
    b.a.menu->U_esportasezioni_Click();
    auto *e = qobject_cast<EsportaSezioni *>(b.a.menu->finestra(QStringLiteral("U_esportasezioni")));
    QVERIFY(e);
    const QString file = b.scriviFile("elenco.csv", "da tenere\n");
    // The name without extension, once ".csv" is added, is the existing file, which is why the
    // window itself asks.
    e->salvafile = [&](QWidget *, const QString &) { return b.cartella.filePath("elenco"); };
    const QString domanda =
        QStringLiteral("Il file %1 esiste già.\n\nSostituirlo?").arg(QDir::toNativeSeparators(file));
    // risposte supplies the answers to the questions in order. No must leave the file's bytes
    // untouched.
    b.m.risposte = {msg::No};
    e->findChild<QPushButton *>("cmdesporta")->click();
    QCOMPARE(b.m.mostrati.size(), 1);
    QCOMPARE(b.m.mostrati[0].testo, domanda);
    QCOMPARE(b.m.mostrati[0].stile, int(msg::DomandaSiNo));
    QCOMPARE(b.m.mostrati[0].titolo, QStringLiteral("Esporta elenco sezioni"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("da tenere\n"));
    f.close();

    b.m.pulisci();
    b.m.risposte = {msg::Si};
    e->findChild<QPushButton *>("cmdesporta")->click();
    // With Sì, the question comes first, then the report, and the file now starts with the BOM and
    // the export header.
    QCOMPARE(b.m.mostrati.size(), 2);
    QCOMPARE(b.m.mostrati[0].testo, domanda);
    QCOMPARE(b.m.mostrati[1].testo,
             QStringLiteral("Esportate 4 sezioni nel file %1.").arg(QDir::toNativeSeparators(file)));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().startsWith("\xef\xbb\xbf"
                                   "Codice;"));
}

// A UTF-8 list with a stray byte reads as UTF-8, the row with the byte refused with its line;
// the encoding is shown and can be changed, and the file is read again at once.
void TestSezioni::codificaScelta()
{
    Banco b;
    QVERIFY(b.avviato);
    ImportaSezioni *w = b.importa();
    b.scegli(w, b.scriviFile("elenco.csv",
                             "codice;nome\n0150;Citt\xc3\xa0\n0151;Forl\xec\n0152;Mondov\xc3\xac\n"));
    QCOMPARE(b.m.mostrati.size(), 0);
    auto *codifica = w->findChild<QComboBox *>("cbocodifica");
    QVERIFY(codifica->isEnabled());
    QCOMPARE(codifica->currentText(), QStringLiteral("UTF-8"));
    QVERIFY(
        w->findChild<QLabel *>("lblfile")->text().endsWith("elenco.csv (UTF-8, separatore punto e virgola)"));
    QCOMPARE(anteprima(w).mid(0, 3),
             (QStringList{
                 "2|0150|Nuova sezione|Città||||||||||",
                 QStringLiteral("3|0151|Rifiutata: caratteri non leggibili come UTF-8 (la codifica del file "
                                "si può cambiare)|Forl\uFFFD||||||||||"),
                 "4|0152|Nuova sezione|Mondovì||||||||||"}));
    // The user chooses the other encoding with the keyboard: the file is read again.
    codifica->setFocus();
    // One step down from UTF-8 is Windows-1252. The file is read again at once: 0151 becomes
    // "Forlì" and is no longer refused, while 0150's two bytes now read as "CittÃ".
    QTest::keyClick(codifica, Qt::Key_Down);
    QCOMPARE(codifica->currentText(), QStringLiteral("Windows-1252"));
    QVERIFY(w->findChild<QLabel *>("lblfile")->text().endsWith(
        "elenco.csv (Windows-1252, separatore punto e virgola)"));
    QCOMPARE(anteprima(w).value(1), QStringLiteral("3|0151|Nuova sezione|Forlì||||||||||"));
    QCOMPARE(anteprima(w).value(0), QStringLiteral("2|0150|Nuova sezione|CittÃ||||||||||"));
    // Up returns to UTF-8 and the original reading.
    QTest::keyClick(codifica, Qt::Key_Up);
    QCOMPARE(anteprima(w).value(0), QStringLiteral("2|0150|Nuova sezione|Città||||||||||"));
}

// One quoted field with a million line breaks: the grids show it on one line, cut short,
// and its row is refused as too long; the rows after it are read with their lines.
void TestSezioni::campoEnorme()
{
    Banco b;
    QVERIFY(b.avviato);
    ImportaSezioni *w = b.importa();
    QByteArray enorme;
    for (int i = 0; i < 1000000; ++i)
        enorme += "a\n";
    b.scegli(w, b.scriviFile("elenco.csv", "codice;nome\n0150;\"" + enorme + "\"\n0151;Bra\n"));
    QCOMPARE(b.m.mostrati.size(), 0);
    const QStringList righe = anteprima(w);
    QCOMPARE(righe.size(), 2);
    const QString nome = righe[0].section(u'|', 3, 3);
    // 301 characters: a shortened text shown on one line, with line breaks as ⏎, followed by the
    // ellipsis.
    QCOMPARE(nome.size(), 301);
    QVERIFY(nome.startsWith(QStringLiteral("a⏎a⏎a⏎")));
    QVERIFY(nome.endsWith(u'…'));
    QVERIFY2(righe[0].startsWith(QStringLiteral("2|0150|Rifiutata: Nome troppo lungo (1999999 caratteri")),
             qPrintable(righe[0].left(200)));
    QCOMPARE(righe[1], QStringLiteral("1000003|0151|Nuova sezione|Bra||||||||||"));
    auto *colonne = w->findChild<QTableWidget *>("dbgcolonne");
    // The columns grid shows the same shortened value for the nome column.
    QCOMPARE(colonne->item(1, 1)->text(), nome);
}

// What is not a regular file is refused before it is opened: a named pipe would wait for a
// writer and freeze the window, a device would never end. A link to a regular file reads.
void TestSezioni::nonNormale_data()
{
    QTest::addColumn<QString>("scelto");  // made by the test in its folder; a path as it is
    QTest::addColumn<QString>("genere");  // empty: read
    QTest::newRow("pipe con nome") << "pipe"
                                   << "è una pipe con nome";
    QTest::newRow("collegamento a una pipe") << "collegamento-pipe"
                                             << "è una pipe con nome";
    QTest::newRow("dispositivo") << "/dev/zero"
                                 << "è un dispositivo";
    QTest::newRow("cartella") << "cartella"
                              << "è una cartella";
    QTest::newRow("socket") << "socket"
                            << "è un socket";
    QTest::newRow("collegamento a un file normale") << "collegamento-csv" << QString();
}

void TestSezioni::nonNormale()
{
    QFETCH(QString, scelto);
    QFETCH(QString, genere);
    // An absolute path such as /dev/zero is used as given, so the row is skipped where that path
    // does not exist.
    if (scelto.startsWith(u'/') && !QFile::exists(scelto))
        QSKIP("not on this system");
    Banco b;
    QVERIFY(b.avviato);
    const QDir dir(b.cartella.path());
    // The named pipe, and links to it and to a real CSV file, are made in the test folder. The
    // assertion on sbloccata below fails with "the pipe was opened".
    PipeConGuardia pipe(dir.filePath("elenco.pipe"));
    QVERIFY(pipe.creata());
    QVERIFY(QFile::link(dir.filePath("elenco.pipe"), dir.filePath("collegamento-pipe")));
    QVERIFY(QFile::link(b.scriviFile("elenco.csv", fixture("elenco-utf8-bom.csv")),
                        dir.filePath("collegamento-csv")));
    QVERIFY(dir.mkdir("cartella"));
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(sock >= 0);
    sockaddr_un indirizzo{};
    indirizzo.sun_family = AF_UNIX;
    const QByteArray nomeSocket = QFile::encodeName(dir.filePath("socket"));
    // The strict < leaves at least one zero byte after the copied path, since indirizzo is
    // zero-initialised.
    QVERIFY(size_t(nomeSocket.size()) < sizeof(indirizzo.sun_path));
    std::memcpy(indirizzo.sun_path, nomeSocket.constData(), size_t(nomeSocket.size()));
    // bind creates the socket file at that path. After close the file stays on disk, and the test
    // only chooses the path.
    QCOMPARE(::bind(sock, reinterpret_cast<sockaddr *>(&indirizzo), sizeof(indirizzo)), 0);

    // "pipe" maps to elenco.pipe. Other relative names already match what was made in the folder.
    const QString file =
        scelto.startsWith(u'/') ? scelto : dir.filePath(scelto == u"pipe" ? "elenco.pipe" : scelto);
    ImportaSezioni *w = b.importa();
    b.scegli(w, file);
    ::close(sock);
    QVERIFY2(!pipe.sbloccata(), "the pipe was opened");
    // An empty genere means the link to a regular file must read like the file itself: no message,
    // and a filled preview.
    if (genere.isEmpty()) {
        QCOMPARE(b.m.mostrati.size(), 0);
        QVERIFY(!anteprima(w).isEmpty());
        return;
    }
    QCOMPARE(b.m.mostrati.size(), 1);
    QCOMPARE(b.m.mostrati[0].testo,
             QStringLiteral("Il file %1 non è un file normale (%2): si possono leggere solo file normali.")
                 .arg(QDir::toNativeSeparators(file), genere));
    QCOMPARE(b.m.mostrati[0].stile, int(msg::EsclamativoOk));
    QVERIFY(anteprima(w).isEmpty());
}

// A save may never replace a file of the program: named as it is, in other letters, with
// the extension the export adds, or through a link, the archive keeps its bytes and the
// message names the file.
void TestSezioni::esportaSuFileDelProgramma_data()
{
    QTest::addColumn<QString>("scelto");  // in the program directory; "altrove/" a folder of the test
    QTest::addColumn<QString>("cosa");
    QTest::newRow("l'archivio") << "Tarvoni.mdb"
                                << "l'archivio delle sezioni";
    QTest::newRow("l'archivio in altre lettere") << "TARVONI.mdb"
                                                 << "l'archivio delle sezioni";
    QTest::newRow("un collegamento all'archivio") << "altrove/elenco.csv"
                                                  << "l'archivio delle sezioni";
    QTest::newRow("le impostazioni") << "Tarvoni.ini"
                                     << "le impostazioni del programma";
    QTest::newRow("un modello di stampa") << "log.rpt"
                                          << "un modello di stampa";
}

void TestSezioni::esportaSuFileDelProgramma()
{
    QFETCH(QString, scelto);
    QFETCH(QString, cosa);
    Banco b;
    QVERIFY(b.avviato);
    const QString archivio = b.filedb();
    // The link elenco.csv in the test folder points to the archive, so the "altrove/elenco.csv"
    // row reaches the archive only through it.
    QVERIFY(QFile::link(archivio, b.cartella.filePath("elenco.csv")));
    b.pd.copiaDaData(QStringLiteral("log.rpt"));
    const QString file =
        scelto.startsWith(u"altrove/") ? b.cartella.filePath(scelto.mid(8)) : b.pd.file(scelto);
    // The archive, the settings and the print template are read beforehand; each must keep exactly
    // these bytes.
    const QByteArray primaArchivio = bytesDi(archivio);
    const QByteArray primaIni = bytesDi(b.pd.file("Tarvoni.ini"));
    const QByteArray primaModello = bytesDi(b.pd.file("log.rpt"));

    b.a.menu->U_esportasezioni_Click();
    auto *e = qobject_cast<EsportaSezioni *>(b.a.menu->finestra(QStringLiteral("U_esportasezioni")));
    QVERIFY(e);
    e->salvafile = [&](QWidget *, const QString &) { return file; };
    e->findChild<QPushButton *>("cmdesporta")->click();
    QCOMPARE(b.m.mostrati.size(), 1);
    QVERIFY2(
        b.m.mostrati[0].testo.startsWith(
            QStringLiteral("Il file %1 è un file di Tarvoni (%2").arg(QDir::toNativeSeparators(file), cosa)),
        qPrintable(b.m.mostrati[0].testo));
    QVERIFY(b.m.mostrati[0].testo.endsWith(" e non si può sostituire: scegliere un altro nome."));
    QCOMPARE(b.m.mostrati[0].stile, int(msg::EsclamativoOk));
    QCOMPARE(bytesDi(archivio), primaArchivio);
    QCOMPARE(bytesDi(b.pd.file("Tarvoni.ini")), primaIni);
    QCOMPARE(bytesDi(b.pd.file("log.rpt")), primaModello);
    // No .csv file may appear in the program directory either, so the name with ".csv" added is
    // refused too.
    QCOMPARE(QDir(b.pd.path()).entryList({"*.csv"}, QDir::Files), QStringList());
}

// Qt's own save dialog: the archive's name typed in it is refused with the message and the
// dialog stays open, before its own question about replacing; another name then exports.
void TestSezioni::dialogoRestaAperto()
{
    Banco b;
    QVERIFY(b.avviato);
    const QByteArray primaArchivio = bytesDi(b.filedb());
    b.a.menu->U_esportasezioni_Click();
    auto *e = qobject_cast<EsportaSezioni *>(b.a.menu->finestra(QStringLiteral("U_esportasezioni")));
    QVERIFY(e);

    bool vista = false, apertoDopoIlRifiuto = false;
    QList<bool> dialogoSotto;  // for each message, whether the dialog was open beneath it
    QStringList domandeDiQt;
    // durante runs while each message is shown. It records whether the file dialog was still
    // visible beneath it: true for the refusal, false for the final report.
    b.m.durante = [&](const MessaggioMostrato &) {
        auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        dialogoSotto << (d && d->isVisible());
    };
    const QString altro = b.cartella.filePath(QStringLiteral("uscita"));
    QTimer sonda;
    sonda.setInterval(20);
    QObject::connect(&sonda, &QTimer::timeout, [&] {
        // A box of Qt's over the dialog: its question about replacing.
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            domandeDiQt << box->text();
            box->reject();
            return;
        }
        auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        // vista makes the typing run only once, although the timer keeps firing during the nested
        // waits.
        if (!d || !d->isVisible() || vista)
            return;
        vista = true;
        auto *nome = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!nome) {
            d->reject();
            return;
        }
        const auto scrivi = [&](const QString &testo) {
            QTest::keyClick(nome, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(nome, testo);
            QTest::qWait(150);
            if (nome->completer() && nome->completer()->popup()->isVisible())
                QTest::keyClick(nome->completer()->popup(), Qt::Key_Escape);
            QTest::keyClick(nome, Qt::Key_Return);
        };
        QTest::qWait(150);
        scrivi(b.filedb());
        // The dialog must still be open after the archive's name is refused; only then is the
        // other name typed.
        apertoDopoIlRifiuto = d->isVisible();
        if (!apertoDopoIlRifiuto)
            return;
        scrivi(altro);
        if (d->isVisible())
            d->reject();
    });
    sonda.start();
    // Closes any modal window after 20 seconds, so a dialog that is never answered ends the test
    // instead of blocking it.
    QTimer guardia;  // never hang the test
    guardia.setSingleShot(true);
    QObject::connect(&guardia, &QTimer::timeout, [] {
        if (QWidget *w = QApplication::activeModalWidget())
            w->close();
    });
    guardia.start(20000);
    QTest::mouseClick(e->findChild<QPushButton *>("cmdesporta"), Qt::LeftButton);
    sonda.stop();

    QVERIFY(vista);
    QCOMPARE(dialogoSotto, QList<bool>({true, false}));
    QVERIFY(apertoDopoIlRifiuto);
    QCOMPARE(domandeDiQt, QStringList());
    QCOMPARE(b.m.mostrati.size(), 2);
    QCOMPARE(b.m.mostrati[0].testo,
             QStringLiteral("Il file %1 è un file di Tarvoni (l'archivio delle sezioni) e non si può "
                            "sostituire: scegliere un altro nome.")
                 .arg(QDir::toNativeSeparators(b.filedb())));
    QCOMPARE(b.m.mostrati[0].titolo, QStringLiteral("Esporta l'elenco delle sezioni"));
    QCOMPARE(b.m.mostrati[1].testo, QStringLiteral("Esportate 4 sezioni nel file %1.")
                                        .arg(QDir::toNativeSeparators(altro + QStringLiteral(".csv"))));
    QCOMPARE(bytesDi(b.filedb()), primaArchivio);
}

// Another program holds the database: the import says so and writes nothing.
void TestSezioni::archivioOccupato()
{
    Banco b;
    QVERIFY(b.avviato);
    const QStringList prima = colonna(b.filedb(), TUTTO);
    ImportaSezioni *w = b.importa();
    b.scegli(w, b.scriviFile("elenco.csv", "codice;nome\n0150;Nuova\n0101;Torino\n"));
    {
        // A second connection with a busy timeout of 0. Its BEGIN IMMEDIATE takes SQLite's write
        // lock and holds it while Importa is clicked.
        QSqlDatabase altro = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("altro"));
        altro.setDatabaseName(b.filedb());
        altro.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        QVERIFY(altro.open());
        QSqlQuery q(altro);
        QVERIFY2(q.exec(QStringLiteral("BEGIN IMMEDIATE")), qPrintable(q.lastError().text()));
        w->findChild<QPushButton *>("cmdimporta")->click();
        QVERIFY(q.exec(QStringLiteral("ROLLBACK")));
        // The query is finished and the connection closed inside the block, so no handle is still
        // alive when removeDatabase drops the connection.
        q.finish();
        altro.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("altro"));
    QCOMPARE(b.m.mostrati.size(), 1);
    QVERIFY2(b.m.mostrati[0].testo.contains(QStringLiteral("l'archivio è in uso da un altro programma")),
             qPrintable(b.m.mostrati[0].testo));
    // The phrase is accepted with either capitalisation.
    QVERIFY2(b.m.mostrati[0].testo.contains(QStringLiteral("Nessuna sezione è stata importata")) ||
                 b.m.mostrati[0].testo.contains(QStringLiteral("nessuna sezione è stata importata")),
             qPrintable(b.m.mostrati[0].testo));
    QCOMPARE(colonna(b.filedb(), TUTTO), prima);
    // Once the other program lets go, the same preview imports.
    w->findChild<QPushButton *>("cmdimporta")->click();
    QCOMPARE(colonna(b.filedb(),
                     "SELECT secodice || '=' || senome FROM Tarvoni WHERE secodice IN ('0101', '0150') "
                     "ORDER BY secodice"),
             (QStringList{"0101=Torino", "0150=Nuova"}));
}

// Another program only reads, in a transaction: the write waits at its commit, then fails
// there. The message names the cause, not "istruzione non eseguibile".
void TestSezioni::lettoreAlCommit()
{
    Banco b;
    QVERIFY(b.avviato);
    const QStringList prima = colonna(b.filedb(), TUTTO);
    ImportaSezioni *w = b.importa();
    b.scegli(w, b.scriviFile("elenco.csv", "codice;nome\n0150;Nuova\n0101;Torino\n"));
    {
        QSqlDatabase altro = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("lettore"));
        altro.setDatabaseName(b.filedb());
        QVERIFY(altro.open());
        QSqlQuery q(altro);
        // A plain BEGIN followed by a SELECT leaves a read transaction open. The import can then
        // start writing, but cannot commit while it is held; the message reports SQLite's busy
        // code 5.
        QVERIFY(q.exec(QStringLiteral("BEGIN")));
        QVERIFY2(q.exec(QStringLiteral("SELECT count(*) FROM Tarvoni")) && q.next(),
                 qPrintable(q.lastError().text()));
        w->findChild<QPushButton *>("cmdimporta")->click();
        QVERIFY(q.exec(QStringLiteral("ROLLBACK")));
        q.finish();
        altro.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("lettore"));
    QCOMPARE(b.m.mostrati.size(), 1);
    QVERIFY2(b.m.mostrati[0].testo.contains(
                 QStringLiteral("l'archivio è in uso da un altro programma (errore 5)")),
             qPrintable(b.m.mostrati[0].testo));
    QCOMPARE(colonna(b.filedb(), TUTTO), prima);
}

// Creates the application object the windows and dialogs need, and runs each private slot in turn.
QTEST_MAIN(TestSezioni)
#include "test_sezioni.moc"
