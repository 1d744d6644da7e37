// The files of the program that no save may replace: by name in the program directory
// (any letter case), by identity through symbolic and hard links, the open archive
// wherever it lies; and the names that are fine.

#include "app/fileprogramma.h"
#include "app/istanza.h"
#include "app/messageservice.h"
#include "app/sessione.h"
#include "support/messaggiscriptati.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// Builds one temporary tree in initTestCase and shares it across every data-driven slot, so the
// slots only read it; each row names its path with the short codes that percorso turns into real
// paths.
class TestFileProgramma : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void nomi_data();
    void nomi();
    void messaggio();
    void conEstensione_data();
    void conEstensione();

private:
    // "P:" the program directory, "A:" another folder; EXE the running executable, RISERVA
    // the lock of the program directory in the runtime folder.
    QString percorso(const QString &scelto) const;

    // Owns the temporary root; every file and link made below lives under it and goes when the
    // test object is destroyed.
    QTemporaryDir m_radice;
    // The two folder paths end with '/', so a plain name appended to them, as in m_programma +
    // "Tarvoni.mdb", lands inside the folder.
    QString m_programma, m_altrove, m_archivio;
};

void TestFileProgramma::initTestCase()
{
    // An invalid root would leave path() unusable and every later path meaningless, so the run
    // stops here.
    QVERIFY(m_radice.isValid());
    QDir radice(m_radice.path());
    QVERIFY(radice.mkpath("programma/sub"));
    QVERIFY(radice.mkpath("altrove"));
    m_programma = radice.filePath("programma") + u'/';
    m_altrove = radice.filePath("altrove") + u'/';
    // Tarvoni with no extension stands as the program itself, and sub/Tarvoni.mdb gives a program
    // name one folder too deep, which the rows below expect to be accepted.
    for (const char *nome : {"Tarvoni.mdb", "Tarvoni.ini", "Tarvoni.OLD", "Tarvoni-20240302-101112.bak",
                             "log.rpt", "accredito.rpt", "Tarvoni.hlp", "contorni.mappa", "Tarvoni.png",
                             "emblema.jpg", "Tarvoni", "sub/Tarvoni.mdb"}) {
        QFile f(m_programma + QString::fromLatin1(nome));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("dati del programma");
    }
    // The archive open may lie outside the program directory.
    m_archivio = m_altrove + "registro.sqlite";
    {
        QFile f(m_archivio);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // On Unix QFile::link makes a symbolic link; a save to collegamento.csv would write through to
    // the program's archive.
    QVERIFY(QFile::link(m_programma + "Tarvoni.mdb", m_altrove + "collegamento.csv"));
    // A link to a name of the program not there yet: writing through it would make it.
    QVERIFY(QFile::link(m_programma + "Tarvoni.lck", m_altrove + "ponte.pdf"));
    // A link to the whole program directory, so the program folder can be reached under another
    // path, as row scorciatoia/tarvoni.OLD does with other letter case too.
    QVERIFY(QFile::link(m_programma, m_altrove + "scorciatoia"));
    // POSIX link makes a hard link returning 0 on success: copia.csv and Tarvoni.ini become one
    // file under two names, with no link for a path check to follow.
    QCOMPARE(::link(QFile::encodeName(m_programma + "Tarvoni.ini").constData(),
                    QFile::encodeName(m_altrove + "copia.csv").constData()),
             0);
}

// EXE and RISERVA are matched whole; any other code loses its first two characters, and anything
// not starting with "P:" goes to the other folder.
QString TestFileProgramma::percorso(const QString &scelto) const
{
    if (scelto == u"EXE")
        return QCoreApplication::applicationFilePath();
    if (scelto == u"RISERVA")
        return IstanzaUnica::fileRiserva(m_programma);
    if (scelto.startsWith(u"P:"))
        return m_programma + scelto.mid(2);
    return m_altrove + scelto.mid(2);
}

void TestFileProgramma::nomi_data()
{
    QTest::addColumn<QString>("scelto");
    QTest::addColumn<QString>("cosa");  // empty: a name that is fine
    const QString archivio = QStringLiteral("l'archivio delle sezioni");
    const QString blocco = QStringLiteral("il blocco contro una seconda copia del programma");
    const QString copia = QStringLiteral("una copia di sicurezza dell'archivio");
    const QString modello = QStringLiteral("un modello di stampa");

    // Rows such as the journal, Tarvoni.lck and the dated copy with another infix name files never
    // created here, so these verdicts come from the name alone.
    QTest::newRow("archivio") << "P:Tarvoni.mdb" << archivio;
    QTest::newRow("archivio in altre lettere") << "P:tarvoni.MDB" << archivio;
    QTest::newRow("giornale dell'archivio") << "P:Tarvoni.mdb-journal"
                                            << "un file di lavoro dell'archivio";
    QTest::newRow("impostazioni") << "P:Tarvoni.ini"
                                  << "le impostazioni del programma";
    QTest::newRow("impostazioni in maiuscole") << "P:TARVONI.INI"
                                               << "le impostazioni del programma";
    QTest::newRow("copia della compattazione") << "P:Tarvoni.OLD"
                                               << "la copia di sicurezza della compattazione";
    QTest::newRow("copia datata") << "P:Tarvoni-20240302-101112.bak" << copia;
    QTest::newRow("copia d'altro genere, non ancora fatta") << "P:Tarvoni-aria-20250101-000000.bak" << copia;
    QTest::newRow("vecchio archivio di Access") << "P:tarvoni-JET.mdb"
                                                << "il vecchio archivio in formato Access";
    QTest::newRow("blocco") << "P:Tarvoni.lck" << blocco;
    // The lock's name in the runtime folder comes from IstanzaUnica::fileRiserva for this program
    // directory, the same source the program uses.
    QTest::newRow("blocco nella cartella di riserva") << "RISERVA" << blocco;
    QTest::newRow("modello del log") << "P:log.rpt" << modello;
    QTest::newRow("modello della domanda") << "P:accredito.rpt" << modello;
    QTest::newRow("guida") << "P:Tarvoni.hlp"
                           << "la guida";
    QTest::newRow("contorni") << "P:contorni.mappa"
                              << "i contorni della mappa";
    QTest::newRow("icona") << "P:Tarvoni.png"
                           << "l'icona del programma";
    // Only emblema.jpg is created; the @2x variant is still expected to be refused.
    QTest::newRow("emblema") << "P:emblema@2x.jpg"
                             << "l'emblema";
    QTest::newRow("programma") << "P:Tarvoni"
                               << "il programma";
    // EXE resolves to the running test binary, which lies outside the program directory.
    QTest::newRow("eseguibile in esecuzione") << "EXE"
                                              << "il programma";
    QTest::newRow("archivio aperto fuori dalla cartella") << "A:registro.sqlite" << archivio;
    QTest::newRow("suo giornale") << "A:registro.sqlite-wal"
                                  << "un file di lavoro dell'archivio";
    QTest::newRow("collegamento simbolico all'archivio") << "A:collegamento.csv" << archivio;
    QTest::newRow("collegamento a un nome che non c'è ancora") << "A:ponte.pdf" << blocco;
    QTest::newRow("collegamento fisico") << "A:copia.csv"
                                         << "le impostazioni del programma";
    QTest::newRow("cartella raggiunta da un collegamento") << "A:scorciatoia/tarvoni.OLD"
                                                           << "la copia di sicurezza della compattazione";

    // From here on the expected text is empty: same names in the wrong folder, a longer extension,
    // or new names, all of which a save may use.
    QTest::newRow("sottocartella con un nome del programma") << "P:sub/Tarvoni.mdb" << QString();
    QTest::newRow("nome del programma in un'altra cartella") << "A:Tarvoni.ini" << QString();
    QTest::newRow("altra estensione") << "P:Tarvoni.mdb.csv" << QString();
    QTest::newRow("nome nuovo nella cartella del programma") << "P:sezioni-20240302.csv" << QString();
    QTest::newRow("nome nuovo altrove") << "A:etichette.pdf" << QString();
}

void TestFileProgramma::nomi()
{
    QFETCH(QString, scelto);
    QFETCH(QString, cosa);
    // The same path is checked three ways, and they must agree: the text of what the file is,
    // vuoto(), and whether rifiutoSalvataggio gives a message.
    const FileDelProgramma f = fileProtetto(m_programma, m_archivio, percorso(scelto));
    QCOMPARE(f.cosa, cosa);
    QCOMPARE(f.vuoto(), cosa.isEmpty());
    QCOMPARE(rifiutoSalvataggio(m_programma, m_archivio, percorso(scelto)).isEmpty(), cosa.isEmpty());
}

void TestFileProgramma::messaggio()
{
    // The message shows the path in native separators; for Tarvoni.ini nothing follows the
    // description because the path was given directly.
    QCOMPARE(rifiutoSalvataggio(m_programma, m_archivio, m_programma + "Tarvoni.ini"),
             QStringLiteral("Il file %1 è un file di Tarvoni (le impostazioni del programma) e non si può "
                            "sostituire: scegliere un altro nome.")
                 .arg(QDir::toNativeSeparators(m_programma + "Tarvoni.ini")));
    // Through a link: the file it leads to is named too.
    QCOMPARE(rifiutoSalvataggio(m_programma, m_archivio, m_altrove + "collegamento.csv"),
             QStringLiteral("Il file %1 è un file di Tarvoni (l'archivio delle sezioni: %2) e non si può "
                            "sostituire: scegliere un altro nome.")
                 .arg(QDir::toNativeSeparators(m_altrove + "collegamento.csv"),
                      QDir::toNativeSeparators(QFileInfo(m_programma + "Tarvoni.mdb").canonicalFilePath())));
}

// The name typed becomes a file of the program once the save adds its extension: refused
// with the message before the question about replacing, and nothing is returned to write.
void TestFileProgramma::conEstensione_data()
{
    // scritto uses the codes of percorso; suffisso is the extension the save adds, empty when it
    // adds none.
    QTest::addColumn<QString>("scritto");
    QTest::addColumn<QString>("suffisso");
    QTest::addColumn<QString>("cosa");  // empty: the name with its extension comes back
    // Tarvoni alone is the program, but with .png added it becomes the icon, so the check has to
    // see the completed name.
    QTest::newRow("l'icona, scritto senza estensione") << "P:Tarvoni"
                                                       << ".png"
                                                       << "l'icona del programma";
    QTest::newRow("il programma, salvato come scritto") << "P:Tarvoni" << QString() << "il programma";
    // Tarvoni.mdb already has a suffix, so .pdf is not appended and the name stays the archive.
    QTest::newRow("l'archivio con la sua estensione") << "P:Tarvoni.mdb"
                                                      << ".pdf"
                                                      << "l'archivio delle sezioni";
    // mappa becomes mappa.png, which is fine, so that full name is expected back with no message.
    QTest::newRow("un nome libero") << "P:mappa"
                                    << ".png" << QString();
}

void TestFileProgramma::conEstensione()
{
    QFETCH(QString, scritto);
    QFETCH(QString, suffisso);
    QFETCH(QString, cosa);
    // The session carries the program directory and Tarvoni.mdb as the open archive, which
    // conEstensione reads instead of taking the paths as arguments.
    Sessione sessione;
    sessione.dirprogramma = m_programma;
    sessione.filedb = m_programma + "Tarvoni.mdb";
    // Records every message shown, so the test can count them and read text, style and title.
    MessaggiScriptati m;
    const QString file = percorso(scritto);
    // Mirrors the appending rule: "Tarvoni" has an empty suffix and becomes "Tarvoni.png", while
    // "Tarvoni.mdb" has suffix "mdb" and stays as is.
    const QString completo = QFileInfo(file).suffix().isEmpty() ? file + suffisso : file;
    // Qualified with :: because inside this class the unqualified name would find the slot of the
    // same name.
    const QString scelto = ::conEstensione(file, suffisso, sessione, m, QStringLiteral("Esporta"), nullptr);
    if (cosa.isEmpty()) {
        QCOMPARE(scelto, completo);
        QCOMPARE(m.mostrati.size(), 0);
        return;
    }
    // A refusal returns an empty name and shows exactly one message, naming the completed path,
    // not the one typed.
    QCOMPARE(scelto, QString());
    QCOMPARE(m.mostrati.size(), 1);
    QCOMPARE(m.mostrati[0].testo,
             QStringLiteral("Il file %1 è un file di Tarvoni (%2) e non si può sostituire: "
                            "scegliere un altro nome.")
                 .arg(QDir::toNativeSeparators(completo), cosa));
    QCOMPARE(m.mostrati[0].stile, int(msg::EsclamativoOk));
    QCOMPARE(m.mostrati[0].titolo, QStringLiteral("Esporta"));
}

// Runs with a QCoreApplication and no GUI, which applicationFilePath in percorso needs to give the
// executable's path.
QTEST_GUILESS_MAIN(TestFileProgramma)
#include "test_fileprogramma.moc"
