// The profile-file functions: reading as the station file has always been read, and
// writing that keeps everything else and never leaves half a file.

#include "app/profilo.h"
#include "support/senzaprivilegi.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Reads the whole file as bytes; a file that cannot be opened gives an empty array.
QByteArray leggiBytes(const QString &f)
{
    QFile file(f);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}
// Writes raw bytes so each test sets line endings and encoding exactly; the QFile closes at the
// end of scope, so the file is complete on return. A failed open records the failure and returns
// from this helper only.
void scriviBytes(const QString &f, const QByteArray &b)
{
    QFile file(f);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(b);
}
}  // namespace

// Tests profilo::leggi and profilo::scrivi on files in a QTemporaryDir, checking the exact bytes
// left on disk.
class TestProfilo : public QObject
{
    Q_OBJECT

private slots:
    void lettura_data();
    void lettura();
    void taglioAllaCapacita();
    void fileMancante();
    void scritturaSostituisceSulPosto();
    void scritturaCreaChiaveSezioneFile_data();
    void scritturaCreaChiaveSezioneFile();
    void scritturaRifiutata();
    void scritturaSulPostoSenzaFileTemporaneo();
    void andataRitornoWindows1252();
};

// In every row conteggio is the length of the returned text: 6 for iz0abc, 15 for the default
// Manca parametro, 5 for Forlì. Values lose surrounding spaces, section and key names match
// without regard to case, and an empty value returns empty text with 0, not the default.
void TestProfilo::lettura_data()
{
    QTest::addColumn<QByteArray>("contenuto");
    QTest::addColumn<QString>("sezione");
    QTest::addColumn<QString>("chiave");
    QTest::addColumn<QString>("atteso");
    QTest::addColumn<int>("conteggio");

    // The single bytes in INI_citt and Forl are Windows-1252, so the accented key and value are
    // found only if the file is decoded that way.
    const QByteArray base = "; commento\r\n[INI_utente]\r\nINI_call=  iz0abc  \r\nINI_WWLocator=jn45aa\r\n"
                            "INI_vuota=\r\nINI_citt\xe0=Forl\xec\r\n[Altra]\r\nINI_call=NO\r\n";
    QTest::newRow("valore tolto dagli spazi") << base << "INI_utente"
                                              << "INI_call"
                                              << "iz0abc" << 6;
    QTest::newRow("nome chiave senza maiuscole") << base << "INI_utente"
                                                 << "INI_wwlocator"
                                                 << "jn45aa" << 6;
    QTest::newRow("nome sezione senza maiuscole") << base << "ini_UTENTE"
                                                  << "ini_CALL"
                                                  << "iz0abc" << 6;
    QTest::newRow("chiave vuota") << base << "INI_utente"
                                  << "INI_vuota"
                                  << "" << 0;
    QTest::newRow("chiave assente") << base << "INI_utente"
                                    << "INI_nome"
                                    << "Manca parametro" << 15;
    QTest::newRow("sezione assente") << base << "Nessuna"
                                     << "INI_call"
                                     << "Manca parametro" << 15;
    QTest::newRow("chiave accentata")
        << base << "INI_utente" << QString::fromUtf8("INI_città") << QString::fromUtf8("Forlì") << 5;
    // Lines ending in LF alone are read like CRLF lines.
    QTest::newRow("righe con solo LF") << QByteArray("[INI_utente]\nINI_call=IK1AAA\n") << "INI_utente"
                                       << "INI_call"
                                       << "IK1AAA" << 6;
    QTest::newRow("altra sezione non letta") << QByteArray("[Altra]\r\nINI_call=NO\r\n") << "INI_utente"
                                             << "INI_call"
                                             << "Manca parametro" << 15;
}

void TestProfilo::lettura()
{
    QFETCH(QByteArray, contenuto);
    QFETCH(QString, sezione);
    QFETCH(QString, chiave);
    QFETCH(QString, atteso);
    QFETCH(int, conteggio);
    QTemporaryDir dir;
    const QString f = dir.filePath("Tarvoni.ini");
    scriviBytes(f, contenuto);
    const auto r = profilo::leggi(f, sezione, chiave, QStringLiteral("Manca parametro"), 256);
    QCOMPARE(r.testo, atteso);
    QCOMPARE(r.conteggio, conteggio);
}

// A capacity of 256 leaves room for 255 characters: a 300-character value comes back cut to 255,
// and conteggio says 255.
void TestProfilo::taglioAllaCapacita()
{
    QTemporaryDir dir;
    const QString f = dir.filePath("Tarvoni.ini");
    scriviBytes(f, "[INI_utente]\r\nINI_nome=" + QByteArray(300, 'x') + "\r\n");
    const auto r = profilo::leggi(f, "INI_utente", "INI_nome", "Manca parametro", 256);
    QCOMPARE(r.conteggio, 255);
    QCOMPARE(r.testo, QString(255, u'x'));
}

// A missing file is not an error: the default comes back with its length, 15.
void TestProfilo::fileMancante()
{
    QTemporaryDir dir;
    const auto r =
        profilo::leggi(dir.filePath("nessuno.ini"), "INI_utente", "INI_call", "Manca parametro", 256);
    QCOMPARE(r.testo, QStringLiteral("Manca parametro"));
    QCOMPARE(r.conteggio, 15);
}

// Replacing a value rewrites only its line: comments, the blank line and the other section stay
// byte for byte, and the key takes the spelling passed, INI_Call for INI_call.
void TestProfilo::scritturaSostituisceSulPosto()
{
    QTemporaryDir dir;
    const QString f = dir.filePath("Tarvoni.ini");
    scriviBytes(f, "; stazione\r\n[INI_utente]\r\nINI_call=IZ0OLD\r\n; "
                   "nota\r\nINI_nome=Mario\r\n\r\n[Altro]\r\nx=1\r\n");
    QVERIFY(profilo::scrivi(f, "INI_utente", "INI_Call", "IZ0NEW"));
    QCOMPARE(leggiBytes(f), QByteArray("; stazione\r\n[INI_utente]\r\nINI_Call=IZ0NEW\r\n; "
                                       "nota\r\nINI_nome=Mario\r\n\r\n[Altro]\r\nx=1\r\n"));
    // A key new to the section goes after its last key, before the next section.
    QVERIFY(profilo::scrivi(f, "ini_utente", "INI_email", "a@b.invalid"));
    QCOMPARE(leggiBytes(f),
             QByteArray("; stazione\r\n[INI_utente]\r\nINI_Call=IZ0NEW\r\n; nota\r\nINI_nome=Mario\r\n"
                        "INI_email=a@b.invalid\r\n\r\n[Altro]\r\nx=1\r\n"));
}

// Each row writes INI_cap=00100 into a different start: a new file gets CRLF lines, a missing
// section is appended after a blank line, a missing key follows the section's last key, and a file
// with LF lines keeps LF while its old value is replaced.
void TestProfilo::scritturaCreaChiaveSezioneFile_data()
{
    QTest::addColumn<QByteArray>("prima");  // empty: no file at all
    QTest::addColumn<QByteArray>("dopo");
    QTest::newRow("file mancante") << QByteArray() << QByteArray("[INI_utente]\r\nINI_cap=00100\r\n");
    QTest::newRow("sezione mancante")
        << QByteArray("[Altro]\r\nx=1\r\n")
        << QByteArray("[Altro]\r\nx=1\r\n\r\n[INI_utente]\r\nINI_cap=00100\r\n");
    QTest::newRow("chiave mancante") << QByteArray("[INI_utente]\r\nINI_via=Roma\r\n")
                                     << QByteArray("[INI_utente]\r\nINI_via=Roma\r\nINI_cap=00100\r\n");
    QTest::newRow("a capo LF mantenuto")
        << QByteArray("[INI_utente]\nINI_cap=1\n") << QByteArray("[INI_utente]\nINI_cap=00100\n");
}

void TestProfilo::scritturaCreaChiaveSezioneFile()
{
    QFETCH(QByteArray, prima);
    QFETCH(QByteArray, dopo);
    QTemporaryDir dir;
    const QString f = dir.filePath("Tarvoni.ini");
    // An empty prima leaves no file, so scrivi must create it.
    if (!prima.isEmpty())
        scriviBytes(f, prima);
    QVERIFY(profilo::scrivi(f, "INI_utente", "INI_cap", "00100"));
    QCOMPARE(leggiBytes(f), dopo);
    // Reading back with an empty default shows the value landed where leggi looks for it.
    QCOMPARE(profilo::leggi(f, "INI_utente", "INI_cap", "", 256).testo, QStringLiteral("00100"));
}

// With the file made read-only, scrivi reports failure and the bytes on disk are untouched.
void TestProfilo::scritturaRifiutata()
{
    QTemporaryDir dir;
    const QString f = dir.filePath("Tarvoni.ini");
    scriviBytes(f, "[INI_utente]\r\nINI_call=IZ0OLD\r\n");
    QFile::setPermissions(f, QFile::ReadOwner);
    QVERIFY(!profilo::scrivi(f, "INI_utente", "INI_call", "IZ0NEW"));
    QCOMPARE(leggiBytes(f), QByteArray("[INI_utente]\r\nINI_call=IZ0OLD\r\n"));
}

void TestProfilo::scritturaSulPostoSenzaFileTemporaneo()
{
    // A folder that takes no new file, holding a writable station file.
    QTemporaryDir dir;
    const QString f = dir.filePath("Tarvoni.ini");
    scriviBytes(f, "[INI_utente]\r\nINI_call=IZ0OLD\r\n");
    // The folder keeps read and search rights but loses write, so no new file can be created
    // beside Tarvoni.ini while the file itself stays writable.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    bool scritto = false;
    {
        SenzaPrivilegi utente;
        // Before skipping, write permission is given back so QTemporaryDir can delete the folder's
        // contents.
        if (!utente.ok()) {
            QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QSKIP("i permessi dei file non si possono far valere qui");
        }
        // Proves the setup: a new file in the folder cannot be opened, so scrivi can only succeed
        // by rewriting the existing file in place.
        QVERIFY(!QFile(dir.filePath("prova")).open(QIODevice::WriteOnly));
        scritto = profilo::scrivi(f, "INI_utente", "INI_call", "IZ0NEW");
    }
    // Permissions come back before the checks, since a failing QVERIFY returns at once and would
    // leave the folder undeletable.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(scritto);
    QCOMPARE(leggiBytes(f), QByteArray("[INI_utente]\r\nINI_call=IZ0NEW\r\n"));
}

void TestProfilo::andataRitornoWindows1252()
{
    QTemporaryDir dir;
    const QString f = dir.filePath("Tarvoni.ini");
    const QString citta = QString::fromUtf8("Città – «Sant'Agata» €");
    // The file does not exist yet, so section and key are created; each non-ASCII character is
    // stored as one Windows-1252 byte, the dash, guillemets and euro sign included.
    QVERIFY(profilo::scrivi(f, "INI_utente", QString::fromUtf8("INI_città"), citta));
    QCOMPARE(leggiBytes(f),
             QByteArray("[INI_utente]\r\nINI_citt\xe0=Citt\xe0 \x96 \xabSant'Agata\xbb \x80\r\n"));
    // Reading back with the key in upper case, accented letter included, returns the original
    // text, so the round trip loses nothing.
    QCOMPARE(profilo::leggi(f, "INI_utente", QString::fromUtf8("INI_CITTÀ"), "", 256).testo, citta);
}

QTEST_GUILESS_MAIN(TestProfilo)
#include "test_profilo.moc"
