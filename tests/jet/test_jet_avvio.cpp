// The Access archive as the user meets it: the start-up question on a Tarvoni.mdb in the
// Access format, and Utilità > Importa archivio Access..., answered and clicked as a user would.

#include "jet/figlio.h"
#include "maintenance/importaaccess.h"
#include "shell/avvio.h"
#include "shell/menu.h"
#include "support/messaggiscriptati.h"
#include "support/programdir.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>

namespace {

// Paths come from TARVONI_SOURCE_DIR, which is fixed at build time. The test therefore reads the
// Access samples from the source tree wherever it runs, using the samples this test shares with
// the reader's own tests.
QString condivisi(const char *nome)
{
    return QStringLiteral(TARVONI_SOURCE_DIR "/../shared/jet/") + QLatin1String(nome);
}

// Same scheme as condivisi, for the Access fixtures that belong to these tests; the name is
// appended as Latin-1.
QString dati(const char *nome)
{
    return QStringLiteral(TARVONI_SOURCE_DIR "/tests/jet/data/") + QLatin1String(nome);
}

// Reads the whole file, or returns an empty array when the file cannot be opened. Two missing
// files therefore compare equal, so a test that needs a file to be absent checks QFile::exists as
// well.
QByteArray bytesDi(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The Jet reader is located from the program's executable, named at build time. Each start-up
// object gets its own reader through lettoreJet before avvia.
jet::Lettore lettore()
{
    return jet::Lettore::delProgramma(QStringLiteral(TARVONI_ESEGUIBILE));
}

// Rows are ordered by secodice so that lists compare in a fixed order. The column name goes
// between double quotes unescaped, so only plain column names may be passed.
QStringList colonnaDi(const QString &file, const QString &nome)
{
    return colonna(file, QStringLiteral("SELECT \"%1\" FROM Tarvoni ORDER BY secodice").arg(nome));
}

}  // namespace

class TestJetAvvio : public QObject
{
    Q_OBJECT

private slots:
    void avvioSi();
    void avvioNo();
    void avvioRifiuto();
    void importaDalMenu();
    void importaDalMenuRifiuto();
};

// Answering yes converts the archive in place. Exactly two messages appear, the yes/no question
// and then the outcome. The original bytes move unchanged to Tarvoni-jet.mdb, the converted
// archive holds the fixture's five rows, and start-up ends with the menu shown and the session's
// database open.
void TestJetAvvio::avvioSi()
{
    ProgramDir pd;
    pd.iniStandard();
    QVERIFY(QFile::copy(dati("tarvoni-jet4.mdb"), pd.file("Tarvoni.mdb")));
    MessaggiScriptati m;
    // Scripted answers are used in order, one per question; here the conversion is the only
    // question.
    m.risposte = {msg::Si};
    Avvio a(m);
    // Set before avvia, since start-up is where the Access format is met.
    a.lettoreJet = lettore();
    QVERIFY(a.avvia(pd.path()));
    QCOMPARE(m.mostrati.size(), 2);
    QCOMPARE(m.mostrati[0].testo,
             QStringLiteral("Tarvoni.mdb è un archivio in formato Access (Jet 3 o Jet 4). "
                            "Convertirlo nel formato di Tarvoni? L'originale resta in "
                            "Tarvoni-jet.mdb."));
    QCOMPARE(m.mostrati[0].stile, int(msg::DomandaSiNo));
    QCOMPARE(m.mostrati[1].stile, int(msg::InformazioneOk));
    QVERIFY(m.mostrati[1].testo.startsWith(QStringLiteral("L'archivio è stato convertito")));
    QVERIFY(a.menu && a.menu->isVisible());
    QVERIFY(a.sessione.dbprincipale && a.sessione.dbprincipale->isOpen());
    QCOMPARE(bytesDi(pd.file("Tarvoni-jet.mdb")), bytesDi(dati("tarvoni-jet4.mdb")));
    QCOMPARE(colonnaDi(pd.file("Tarvoni.mdb"), "secodice").size(), 5);
    // data() yields the raw window pointer. Deleting a null pointer does nothing, so the same line
    // also serves when start-up ended without a menu.
    delete a.menu.data();
}

// Answering no keeps the earlier behaviour: start-up fails with the usual open error as the second
// message.
void TestJetAvvio::avvioNo()
{
    ProgramDir pd;
    pd.iniStandard();
    QVERIFY(QFile::copy(dati("tarvoni-jet4.mdb"), pd.file("Tarvoni.mdb")));
    MessaggiScriptati m;
    m.risposte = {msg::No};
    Avvio a(m);
    a.lettoreJet = lettore();
    QVERIFY(!a.avvia(pd.path()));
    // As before: the open fails and the program ends; nothing changed.
    QCOMPARE(m.mostrati.size(), 2);
    QVERIFY(m.mostrati[1].testo.startsWith(QStringLiteral("Impossibile aprire il database. \r\nERR. ")));
    QCOMPARE(m.mostrati[1].titolo, QStringLiteral(" Apertura file D.B."));
    // Neither the archive's bytes nor its name change, and no renamed copy is made.
    QCOMPARE(bytesDi(pd.file("Tarvoni.mdb")), bytesDi(dati("tarvoni-jet4.mdb")));
    QVERIFY(!QFile::exists(pd.file("Tarvoni-jet.mdb")));
    delete a.menu.data();
}

// A password-protected Access file is refused even after the yes. A stop message names the
// password, and the file stays byte for byte as it was copied.
void TestJetAvvio::avvioRifiuto()
{
    ProgramDir pd;
    pd.iniStandard();
    QVERIFY(QFile::copy(condivisi("password-V2000_with-password.mdb"), pd.file("Tarvoni.mdb")));
    MessaggiScriptati m;
    m.risposte = {msg::Si};
    Avvio a(m);
    a.lettoreJet = lettore();
    QVERIFY(!a.avvia(pd.path()));
    QCOMPARE(m.mostrati.size(), 2);
    QCOMPARE(m.mostrati[1].stile, int(msg::StopOk));
    QVERIFY(m.mostrati[1].testo.contains(QStringLiteral("protetto da una password")));
    QCOMPARE(bytesDi(pd.file("Tarvoni.mdb")), bytesDi(condivisi("password-V2000_with-password.mdb")));
    delete a.menu.data();
}

namespace {

// A program directory with an archive of two sections and a table of another feature, and
// the window of the menu entry open on it.
struct Banco
{
    ProgramDir pd;
    MessaggiScriptati m;
    std::unique_ptr<Avvio> a;
    ImportaAccess *finestra = nullptr;

    // The order matters. The archive gets its two sections and the Cartoline table before start-up
    // opens it; then the menu entry is clicked and its window looked up. If start-up fails, the
    // constructor returns early, finestra stays null, and each test checks it before use.
    Banco()
    {
        pd.iniStandard();
        // X01 is confirmed and X02 has no status; these are the codes the backup must still hold
        // after an import.
        pd.creaDatabase({{{"secodice", "X01"}, {"senome", "Vecchia"}, {"sestatus", "C"}},
                         {{"secodice", "X02"}, {"senome", "Altra"}}});
        // The extra table stands for another feature's data, which the import must carry over
        // untouched.
        suConnessionePropria(pd.file("Tarvoni.mdb"), QString(), [](QSqlDatabase &db) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("CREATE TABLE Cartoline (call TEXT)"));
            q.exec(QStringLiteral("INSERT INTO Cartoline VALUES ('IQ1AA')"));
            return QString();
        });
        a = std::make_unique<Avvio>(m);
        a->lettoreJet = lettore();
        if (!a->avvia(pd.path()))
            return;
        a->menu->U_importaaccess_Click();
        finestra = qobject_cast<ImportaAccess *>(a->menu->finestra(QStringLiteral("U_importaaccess")));
    }
    // The menu window is deleted by hand here; the Avvio and the program directory go with the
    // members after this body runs.
    ~Banco() { delete a->menu.data(); }

    void scegli(const QString &file)
    {
        // Replaces the file dialog with a function that returns the given path. Clicking the
        // chooser button then drives the preview with no dialog on screen.
        finestra->sceglifile = [file](QWidget *) { return file; };
        QTest::mouseClick(finestra->findChild<QPushButton *>("cmdscegli"), Qt::LeftButton);
    }
    QStringList anteprima() const
    {
        QStringList righe;
        // Reads the preview lines in display order, so tests can compare them by position.
        auto *l = finestra->findChild<QListWidget *>("lstanteprima");
        for (int i = 0; i < l->count(); ++i)
            righe << l->item(i)->text();
        return righe;
    }
};

}  // namespace

void TestJetAvvio::importaDalMenu()
{
    // Read before anything runs, to prove at the end that the source file is never written.
    const QByteArray access = bytesDi(dati("tarvoni-jet4.mdb"));
    Banco b;
    QVERIFY(b.finestra && b.finestra->isVisible());
    auto *importa = b.finestra->findChild<QPushButton *>("cmdimporta");
    QVERIFY(!importa->isEnabled());
    b.scegli(dati("tarvoni-jet4.mdb"));
    QVERIFY(b.m.mostrati.isEmpty());
    // The fixture's five rows are one for each status N, L, C and A plus one with none, so each
    // count in the tally reads 1.
    QCOMPARE(b.anteprima().mid(0, 3),
             (QStringList{"Righe: 5",
                          "Non lavorate (N): 1, lavorate (L): 1, confermate (C): 1, accreditate (A): 1",
                          "Senza una situazione N, L, C o A: 1"}));
    QVERIFY(b.anteprima().contains("Colonne mancanti: nessuna"));
    // senote is not a Tarvoni column. It is kept as text, and its first value in code order is
    // checked after the import.
    QVERIFY(b.anteprima().contains("Colonne in più (tenute come testo): senote"));
    QVERIFY(importa->isEnabled());

    QTest::mouseClick(importa, Qt::LeftButton);
    QCOMPARE(b.m.mostrati.size(), 1);
    QCOMPARE(b.m.mostrati[0].stile, int(msg::InformazioneOk));
    QVERIFY2(b.m.mostrati[0].testo.contains("Copia di sicurezza dell'archivio com'era prima:"),
             qPrintable(b.m.mostrati[0].testo));
    const QString filedb = b.pd.file("Tarvoni.mdb");
    QCOMPARE(colonnaDi(filedb, "secodice"), (QStringList{"A01", "B02", "C03", "D04", "E05"}));
    QCOMPARE(colonnaDi(filedb, "senote").first(), QStringLiteral("Cartolina chiesta via bureau."));
    QCOMPARE(colonna(filedb, "SELECT call FROM Cartoline"), QStringList{"IQ1AA"});
    // The backup holds the archive as it was.
    const QStringList copie = QDir(b.pd.path()).entryList({"Tarvoni-*.bak"}, QDir::Files);
    QCOMPARE(copie.size(), 1);
    QCOMPARE(colonnaDi(b.pd.file(copie.first()), "secodice"), (QStringList{"X01", "X02"}));
    // The Access file is not touched.
    QCOMPARE(bytesDi(dati("tarvoni-jet4.mdb")), access);
}

// An Access file without a Tarvoni table produces one warning listing the tables found. The
// preview stays empty and the import button disabled, while the archive and the absence of a
// backup stay as they were.
void TestJetAvvio::importaDalMenuRifiuto()
{
    Banco b;
    QVERIFY(b.finestra);
    b.scegli(condivisi("V2000-test.mdb"));
    QCOMPARE(b.m.mostrati.size(), 1);
    QCOMPARE(b.m.mostrati[0].stile, int(msg::EsclamativoOk));
    QCOMPARE(b.m.mostrati[0].titolo, QStringLiteral("Importa archivio Access"));
    QCOMPARE(b.m.mostrati[0].testo,
             QStringLiteral("L'archivio Access non contiene la tabella Tarvoni. Tabelle "
                            "trovate: Table1, Table2, Table3, Table4.\nNulla è stato "
                            "cambiato."));
    QVERIFY(b.anteprima().isEmpty());
    QVERIFY(!b.finestra->findChild<QPushButton *>("cmdimporta")->isEnabled());
    QCOMPARE(colonnaDi(b.pd.file("Tarvoni.mdb"), "secodice"), (QStringList{"X01", "X02"}));
    QVERIFY(QDir(b.pd.path()).entryList({"Tarvoni-*.bak"}, QDir::Files).isEmpty());
}

QTEST_MAIN(TestJetAvvio)
#include "test_jet_avvio.moc"
