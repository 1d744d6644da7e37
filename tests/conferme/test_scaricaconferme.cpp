// The downloads against a local HTTPS server that plays LoTW and eQSL: the request lines
// as sent, every failure with its message, the "since" value moved only by a written
// import, the keyring through a fake, and the two menu entries.
#include "adif/importaadif.h"
#include "app/profilo.h"
#include "app/sessione.h"
#include "app/stazione.h"
#include "conferme/scaricaconferme.h"
#include "portachiavifinto.h"
#include "serverprova.h"
#include "shell/avvio.h"
#include "shell/menu.h"
#include "support/messaggiscriptati.h"
#include "support/programdir.h"
#include "support/senzaprivilegi.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>

Q_DECLARE_METATYPE(ServerProva::Risposta)

using namespace conferme;
using Risposta = ServerProva::Risposta;

namespace {

// Every error box the window shows is expected to carry this title, as errori checks.
const QString TITOLO = QStringLiteral("Scarica conferme");
// The test ini points both services at these paths on the local server, and servizi tells the
// requests apart by them.
const QString PERCORSO_LOTW = QStringLiteral("/lotwuser/lotwreport.adi");
const QString PERCORSO_EQSL = QStringLiteral("/qslcard/DownloadInBox.cfm");

// A LoTW report with two records. Its APP_LoTW_LASTQSL header is what the tests expect to be
// stored as the LoTW "dal" value after a written import. The "senza fine del rapporto" error case
// cuts it just before the closing APP_LoTW_EOF marker. Its two calls also match the two sections
// created in consegnaVeraAllImportazione.
const QByteArray RAPPORTO = "ARRL Logbook of the World Status Report\n<PROGRAMID:4>LoTW\n"
                            "<APP_LoTW_LASTQSL:19>2024-06-01 10:20:30\n<APP_LoTW_NUMREC:1>2\n<eoh>\n"
                            "<CALL:6>IQ1AA <BAND:3>20M <MODE:2>CW <QSO_DATE:8>20240101 <QSL_RCVD:1>Y "
                            "<QSLRDATE:8>20240601\n<eor>\n"
                            "<CALL:6>IQ2BB <BAND:3>40M <MODE:3>SSB <QSO_DATE:8>20240102 <QSL_RCVD:1>Y "
                            "<QSLRDATE:8>20240530\n<eor>\n<APP_LoTW_EOF>\n";
// A well-formed report with no records, used where the download must end as "no new confirmations"
// rather than as an error.
const QByteArray RAPPORTO_VUOTO = "ARRL Logbook of the World Status Report\n<APP_LoTW_NUMREC:1>0\n<eoh>\n"
                                  "<APP_LoTW_EOF>\n";
// The relative link "../downloadedfiles/IZ0XYZ_1.adi", resolved against PERCORSO_EQSL
// ("/qslcard/DownloadInBox.cfm"), gives FILE_EQSL_PERCORSO. That is the path servizi answers with
// FILE_EQSL, so the second request only succeeds if the link is resolved by the usual URL rules.
const QByteArray PAGINA_EQSL = "<HTML><BODY>Your ADIF log file has been built and may be downloaded.<BR>"
                               "<A HREF=\"../downloadedfiles/IZ0XYZ_1.adi\">.ADI file</A></BODY></HTML>";
const QByteArray FILE_EQSL = "Received eQSLs for IZ0XYZ\n<PROGRAMID:4>eQSL<EOH>\n"
                             "<CALL:6>IQ3CC <QSO_DATE:8>20240301 <BAND:3>20M <MODE:3>FT8 <QSL_SENT:1>Y "
                             "<QSL_SENT_VIA:1>E<EOR>\n";
const QString FILE_EQSL_PERCORSO = QStringLiteral("/downloadedfiles/IZ0XYZ_1.adi");
// A fixed clock handed to the window through `adesso`, so that the stored eQSL value, derived from
// the moment the request began, is the same on every run.
const QDateTime ADESSO(QDate(2024, 6, 10), QTime(12, 34, 56), Qt::UTC);

// The "(assente)" default lets a test tell a key that was never written from one written empty.
QString valoreIni(const QString &fileini, const QString &chiave)
{
    return profilo::leggi(fileini, SEZIONE_INI, chiave, QStringLiteral("(assente)"), 256).testo;
}

// The open result is not checked: a file that cannot be read gives an empty array. The tests use
// it to search the raw ini bytes for passwords.
QByteArray contenuto(const QString &file)
{
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// A window over a temporary program directory whose Tarvoni.ini sends both services to
// the test's server; the shell's part (the import) is played by `esito`.
struct Banco
{
    // How the fake import answers. Scritta calls the callback with true at once, Fallita with
    // false. InSospeso keeps the callback in `inSospeso`, so the test decides later, possibly
    // after the window is gone.
    enum Importazione { Scritta, Fallita, InSospeso };

    // `altreRighe` is pasted into the [Conferme] section ahead of the two address lines, so each
    // of its lines must end in "\r\n". `fidato` decides whether the window's downloader trusts the
    // test certificate.
    Banco(Servizio s, ServerProva &server, const QByteArray &altreRighe = {}, bool fidato = true)
        : servizio(s)
        , server(server)
    {
        // The first of two equal keys counts: a test's own lines come first.
        pd.scriviIni("[INI_utente]\r\nINI_call=IZ0XYZ\r\n[Conferme]\r\n" + altreRighe +
                     "LoTW_indirizzo=" + server.indirizzo(PERCORSO_LOTW).toLatin1() +
                     "\r\neQSL_indirizzo=" + server.indirizzo(PERCORSO_EQSL).toLatin1() + "\r\n");
        // The window reads and writes its settings through this path, and dal() and valoreIni read
        // the same file back.
        stazione.fileini = pd.file("Tarvoni.ini");
        apri(fidato);
    }

    // Builds a fresh window each time, destroying the previous one through the unique_ptr. Tests
    // call it again after changing the fake keyring, so the new window reads it as it opens.
    void apri(bool fidato = true)
    {
        w = std::make_unique<ScaricaConferme>(servizio, sessione, stazione, messaggi, nullptr, &portachiavi);
        w->adesso = [] { return ADESSO; };
        // Without the test certificate the local server's self-signed certificate is refused,
        // which is how the certificate error cases are produced.
        if (fidato)
            w->scaricatore().certificatiProva << certificato();
        // The silence limit is cut to one second so that the "silenzio" cases end quickly.
        w->scaricatore().attesaMassima = 1000;
        // Each hand-over is recorded as (data, origin) in `consegnati`. `fatto` is either answered
        // here or kept, depending on `esito` at the moment of the call.
        w->importa = [this](const QByteArray &adif, const QString &origine, std::function<void(bool)> fatto) {
            consegnati << qMakePair(adif, origine);
            if (esito == InSospeso)
                inSospeso = fatto;
            else
                fatto(esito == Scritta);
        };
        w->show();
        // Waiting for zero milliseconds still runs the event loop once, letting a queued keyring
        // reply fill the fields before the test looks at them.
        QTest::qWait(0);  // the keyring answers later
        QCoreApplication::processEvents();
    }

    // Looks up a child widget by object name. The result is null if the name or the type does not
    // match.
    template <typename T> T *c(const char *nome) const { return w->findChild<T *>(nome); }

    // Types the credentials, clicks "Scarica" and waits for the window to be idle again.
    bool scarica(const QString &utente, const QString &password, const QString &proprio = QString())
    {
        // A null QString, as passed by `{}`, leaves the field as it is. An empty literal "" is not
        // null and would clear the field instead.
        if (!utente.isNull())
            c<QLineEdit>("txtutente")->setText(utente);
        if (!password.isNull())
            c<QLineEdit>("txtpassword")->setText(password);
        if (!proprio.isNull())
            c<QLineEdit>("txtproprio")->setText(proprio);
        QTest::mouseClick(c<QPushButton>("cmdscarica"), Qt::LeftButton);
        return attendi();
    }
    // Idle means the cancel button is off and either "Scarica" is usable again or an import is
    // still pending: with InSospeso the download button stays disabled until the import answers.
    // Returns false if that state does not come within 10 seconds.
    bool attendi()
    {
        return QTest::qWaitFor(
            [this] {
                return !c<QPushButton>("cmdannulla")->isEnabled() &&
                       (esito == InSospeso || c<QPushButton>("cmdscarica")->isEnabled());
            },
            10000);
    }
    QString stato() const { return c<QLabel>("lblstato")->text(); }
    // Reads the stored "since" value of this window's service, the key the tests write as LoTW_dal
    // or eQSL_dal.
    QString dal() const { return valoreIni(stazione.fileini, chiaveIni(servizio, "dal")); }

    Servizio servizio;
    // A reference, so the server must outlive the bench. Every test declares the server first, so
    // it is destroyed after the bench.
    ServerProva &server;
    // Made on first use: a certificate needs the TLS back end, which needs the application.
    static QSslCertificate &certificato()
    {
        // Starts as a null certificate and is replaced once in initTestCase. A function-local
        // static is built only on first call, after QTEST_MAIN has created the application.
        static QSslCertificate c{QByteArray()};
        return c;
    }
    ProgramDir pd;
    Sessione sessione;
    Stazione stazione;
    MessaggiScriptati messaggi;
    // The fake keyring passed to the window: `voci` holds the kept entries, `disponibile` and
    // `operazioni` are set and read by the keyring tests.
    PortachiaviFinto portachiavi;
    // Declared after the objects the window is given, so it is destroyed before them.
    std::unique_ptr<ScaricaConferme> w;
    Importazione esito = Scritta;
    // Every piece of data handed to the import, in order; its size shows how many imports were
    // requested.
    QList<QPair<QByteArray, QString>> consegnati;
    // Set only when `esito` is InSospeso; calling it plays the import window answering.
    std::function<void(bool)> inSospeso;
};

// Answers both services: LoTW with `lotw`, the eQSL page with `pagina` and its file with
// `file`.
std::function<Risposta(const QByteArray &)> servizi(Risposta lotw, Risposta pagina = {}, Risposta file = {})
{
    // Captures the three answers by value, so the returned function stays valid after the caller's
    // locals are gone. The '?' after the two service paths requires a query string. The space
    // after the file path matches only that exact path, as the request line continues with "
    // HTTP/1.1".
    return [=](const QByteArray &riga) {
        if (riga.startsWith("GET " + PERCORSO_LOTW.toLatin1() + '?'))
            return lotw;
        if (riga.startsWith("GET " + PERCORSO_EQSL.toLatin1() + '?'))
            return pagina;
        if (riga.startsWith("GET " + FILE_EQSL_PERCORSO.toLatin1() + ' '))
            return file;
        // Any other request, such as a wrongly resolved link, gets a 404, which a test then sees
        // as an error rather than as silence.
        return Risposta{Risposta::Normale, 404, "non trovato"};
    };
}

}  // namespace

class TestScaricaConferme : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void scaricatore_data();
    void scaricatore();
    void scaricatoreOstile_data();
    void scaricatoreOstile();
    void scadenzaDelloScaricamento();
    void lotwScaricaEImporta();
    void eqslScaricaEImporta();
    void dalSoloDopoImportazioneScritta_data();
    void dalSoloDopoImportazioneScritta();
    void dalNonScrivibile();
    void nessunaConferma_data();
    void nessunaConferma();
    void errori_data();
    void errori();
    void erroriOstili_data();
    void erroriOstili();
    void eqslPaginaEFileInUnaScadenza();
    void annullaNonETempoScaduto();
    void indirizzoNonSicuro();
    void indirizzoTroppoLungo();
    void passwordRicordata();
    void ricordaODimentica_data();
    void ricordaODimentica();
    void senzaPortachiavi_data();
    void senzaPortachiavi();
    void vociDelMenu();
    void consegnaVeraAllImportazione();

private:
    // One key and certificate for the whole run; every local server and every trust list is built
    // from it.
    CertificatoProva m_certificato;
};

void TestScaricaConferme::initTestCase()
{
    // Creating the certificate is slow, so it is done once here rather than in each test.
    m_certificato = CertificatoProva::crea();
    QVERIFY2(!m_certificato.certificato.isNull() && !m_certificato.chiave.isNull(),
             "openssl non ha creato il certificato di prova");
    // Copied into the bench's static so that every window built with `fidato` trusts it.
    Banco::certificato() = m_certificato.certificato;
}

// The downloader alone: each way a request can end.
void TestScaricaConferme::scaricatore_data()
{
    // `modo` carries a Risposta::Modo as an int, so that a plain int column can hold it.
    QTest::addColumn<int>("modo");
    QTest::addColumn<int>("stato");
    QTest::addColumn<bool>("fidato");
    QTest::addColumn<bool>("portaChiusa");
    QTest::addColumn<int>("esito");

    using E = Scaricatore::Esito;
    QTest::newRow("risposta intera") << int(Risposta::Normale) << 200 << true << false << int(E::Ok);
    // Slower in total than the wait, but never silent for that long.
    QTest::newRow("lenta ma continua") << int(Risposta::Lento) << 200 << true << false << int(E::Ok);
    // The server accepts but sends nothing, so the one-second wait runs out.
    QTest::newRow("silenzio") << int(Risposta::Silenzio) << 200 << true << false << int(E::TempoScaduto);
    QTest::newRow("connessione caduta")
        << int(Risposta::Interrompi) << 200 << true << false << int(E::Interrotta);
    // Both 503 and 429 are expected to count as "busy" rather than as a generic HTTP error.
    QTest::newRow("occupato 503") << int(Risposta::Normale) << 503 << true << false << int(E::Occupato);
    QTest::newRow("troppe richieste 429")
        << int(Risposta::Normale) << 429 << true << false << int(E::Occupato);
    QTest::newRow("errore 500") << int(Risposta::Normale) << 500 << true << false << int(E::ErroreHttp);
    QTest::newRow("certificato sconosciuto")
        << int(Risposta::Normale) << 200 << false << false << int(E::Certificato);
    // The port is closed before the request, so nothing listens there.
    QTest::newRow("nessuno in ascolto")
        << int(Risposta::Normale) << 200 << true << true << int(E::NessunaRete);
}

void TestScaricaConferme::scaricatore()
{
    QFETCH(int, modo);
    QFETCH(int, stato);
    QFETCH(bool, fidato);
    QFETCH(bool, portaChiusa);
    QFETCH(int, esito);

    ServerProva server(m_certificato);
    // Twenty copies make the body long enough for the slow mode to send it in several pieces.
    const QByteArray corpo = RAPPORTO.repeated(20);
    server.rispondi = [&](const QByteArray &) { return Risposta{Risposta::Modo(modo), stato, corpo, 250}; };
    const QUrl url(server.indirizzo(PERCORSO_LOTW) + "?login=a");
    // Closed after the address was taken, so the URL points at a port where no one listens.
    if (portaChiusa)
        server.close();

    Scaricatore s;
    s.attesaMassima = 1000;
    if (fidato)
        s.certificatiProva << m_certificato.certificato;
    std::optional<Scaricatore::Risultato> r;
    connect(&s, &Scaricatore::finito, this, [&](const Scaricatore::Risultato &x) { r = x; });
    QVERIFY(s.scarica(url));
    // A second start while the first is running is refused and must not disturb the first.
    QVERIFY(!s.scarica(url));  // one at a time
    QTRY_VERIFY_WITH_TIMEOUT(r.has_value(), 10000);
    QCOMPARE(int(r->esito), esito);
    // Data come only with Ok; on every other outcome `dati` is empty.
    QCOMPARE(r->dati, esito == int(Scaricatore::Esito::Ok) ? corpo : QByteArray());
    QVERIFY(!s.inCorso());
    // Never over plain HTTP.
    QVERIFY(!s.scarica(QUrl("http://127.0.0.1:1/x")));
}

// Servers that would keep a download going for ever or fill the memory: each ends, told as
// what it is. "@" in a header stands for the address asked.
void TestScaricaConferme::scaricatoreOstile_data()
{
    QTest::addColumn<Risposta>("risposta");
    QTest::addColumn<qint64>("dimensione");
    QTest::addColumn<int>("esito");
    using E = Scaricatore::Esito;
    // 64 MB is a limit no row except "troppo grande" comes near, so only the intended check can
    // end those downloads.
    const qint64 MB = 1024 * 1024;
    // Each byte keeps the one-second silence limit from running out, so only the three-second
    // total limit can end it.
    QTest::newRow("un byte ogni tanto")
        << Risposta{Risposta::Goccia, 200, {}, 200} << 64 * MB << int(E::TempoTotale);
    // A 3 MB body against a 2 MB limit.
    QTest::newRow("troppo grande") << Risposta{Risposta::Normale, 200, QByteArray(3 * MB, 'a')} << 2 * MB
                                   << int(E::TroppoGrande);
    QTest::newRow("rimanda a http://")
        << Risposta{Risposta::Normale, 302, {}, 0, "Location: http://127.0.0.1:1/lotwreport.adi\r\n"}
        << 64 * MB << int(E::RedirezioneInsicura);
    // "@" becomes the asked URL itself, so every redirect points back to the same place until the
    // redirect count runs out.
    QTest::newRow("rimanda a sé stesso")
        << Risposta{Risposta::Normale, 302, {}, 0, "Location: @\r\n"} << 64 * MB << int(E::TroppeRedirezioni);
    // 100 MB of zeros in a hundred kilobytes.
    QTest::newRow("bomba compressa") << Risposta{Risposta::Normale, 200,
                                                 qCompress(QByteArray(100 * MB, '\0'), 9).mid(4), 0,
                                                 "Content-Encoding: deflate\r\n"}
                                     << 64 * MB << int(E::TroppoGrande);
}

void TestScaricaConferme::scaricatoreOstile()
{
    QFETCH(Risposta, risposta);
    QFETCH(qint64, dimensione);
    QFETCH(int, esito);
    ServerProva server(m_certificato);
    const QUrl url(server.indirizzo(PERCORSO_LOTW));
    // Turns "@" into the real address only here, since the port is known once the server exists.
    risposta.intestazioni.replace("@", url.toEncoded());
    server.rispondi = [&](const QByteArray &) { return risposta; };
    Scaricatore s;
    s.attesaMassima = 1000;
    // The total limit of three seconds ends the slow-drip row.
    s.durataMassima = 3000;
    s.dimensioneMassima = dimensione;
    s.certificatiProva << m_certificato.certificato;
    std::optional<Scaricatore::Risultato> r;
    connect(&s, &Scaricatore::finito, this, [&](const Scaricatore::Risultato &x) { r = x; });
    QVERIFY(s.scarica(url));
    QTRY_VERIFY_WITH_TIMEOUT(r.has_value(), 20000);
    QCOMPARE(int(r->esito), esito);
    // Every hostile ending, even one cut partway through the data, leaves no data.
    QCOMPARE(r->dati, QByteArray());
    QVERIFY(!s.inCorso());
}

// One deadline for a whole download: the request that continues it (eQSL's file after its
// page) gets only what is left, a new download all of it. Each slow answer here takes
// about 1.6 seconds, under the deadline alone, not two together.
void TestScaricaConferme::scadenzaDelloScaricamento()
{
    ServerProva server(m_certificato);
    server.rispondi = [&](const QByteArray &) { return Risposta{Risposta::Lento, 200, RAPPORTO, 200}; };
    Scaricatore s;
    s.attesaMassima = 1000;
    // Worked through: the page takes about 1.6 s of the 2.5 s, leaving about 0.9 s. The file, also
    // about 1.6 s, therefore runs out with TempoTotale. The last fresh scarica gets the whole 2.5
    // s again and succeeds.
    s.durataMassima = 2500;
    s.certificatiProva << m_certificato.certificato;
    std::optional<Scaricatore::Risultato> r;
    connect(&s, &Scaricatore::finito, this, [&](const Scaricatore::Risultato &x) { r = x; });
    // Resets the last result, then starts with prosegui (continuing the same deadline) or scarica
    // (a new one), and waits for `finito`.
    const auto scarica = [&](bool prosegui, const QString &percorso) {
        r.reset();
        const QUrl url(server.indirizzo(percorso));
        return (prosegui ? s.prosegui(url) : s.scarica(url)) &&
               QTest::qWaitFor([&] { return r.has_value(); }, 20000);
    };
    QVERIFY(scarica(false, "/pagina"));
    QCOMPARE(int(r->esito), int(Scaricatore::Esito::Ok));
    QVERIFY(scarica(true, "/file"));
    QCOMPARE(int(r->esito), int(Scaricatore::Esito::TempoTotale));
    QCOMPARE(r->dati, QByteArray());
    QVERIFY(scarica(false, "/pagina"));
    QCOMPARE(int(r->esito), int(Scaricatore::Esito::Ok));
    QCOMPARE(r->dati, RAPPORTO);
    // All three requests reached the server: the timed-out file was really asked for, not refused
    // before sending.
    QCOMPARE(server.richieste.size(), 3);
}

void TestScaricaConferme::lotwScaricaEImporta()
{
    ServerProva server(m_certificato);
    server.rispondi = servizi({Risposta::Normale, 200, RAPPORTO});
    Banco b(Servizio::LoTW, server);
    // The title carries the service's name.
    QCOMPARE(b.w->windowTitle(), QStringLiteral("Scarica conferme LoTW"));
    // With no stored "since" value the date field starts at a fixed early default, and that value
    // also appears in the first query.
    QCOMPARE(b.c<QDateTimeEdit>("dtdal")->dateTime(), QDateTime(QDate(1990, 1, 1), QTime(0, 0), Qt::UTC));

    // A pasted password with blanks around it, and every character that a query mistakes.
    const QString password = QString::fromUtf8("  p+&;è=1 \n");
    // Worked through: the user " iz0xyz " is trimmed but keeps its case. The password loses its
    // surrounding blanks and newline, and its inner characters are percent-encoded: + as %2B, & as
    // %26, ; as %3B, è as its UTF-8 bytes %C3%A8, = as %3D. The own call goes up as uppercase
    // IZ0XYZ%2FP.
    QVERIFY(b.scarica(" iz0xyz ", password, "iz0xyz/p"));
    QCOMPARE(server.richieste,
             QList<QByteArray>{"GET /lotwuser/lotwreport.adi?login=iz0xyz&password=p%2B%26%3B%C3%A8%3D1"
                               "&qso_query=1&qso_qsl=yes&qso_qslsince=1990-01-01%2000%3A00%3A00"
                               "&qso_owncall=IZ0XYZ%2FP HTTP/1.1"});
    QCOMPARE(b.consegnati.size(), 1);
    QCOMPARE(b.consegnati[0].first, RAPPORTO);
    QCOMPARE(b.consegnati[0].second, QStringLiteral("LoTW"));
    QCOMPARE(b.messaggi.mostrati.size(), 0);
    // The stored value is the report's APP_LoTW_LASTQSL header.
    QCOMPARE(b.dal(), QStringLiteral("2024-06-01 10:20:30"));
    QCOMPARE(b.c<QDateTimeEdit>("dtdal")->dateTime(),
             QDateTime(QDate(2024, 6, 1), QTime(10, 20, 30), Qt::UTC));
    // The status line shows the same value as day/month/year with its time and "(UTC)".
    QCOMPARE(b.stato(), QStringLiteral("Importazione scritta: il prossimo scaricamento partirà dal "
                                       "01/06/2024 10:20:30 (UTC)."));
    QCOMPARE(valoreIni(b.stazione.fileini, "LoTW_utente"), QStringLiteral("iz0xyz"));
    // The own call is stored as typed, lowercase, even though the query sends it uppercase.
    QCOMPARE(valoreIni(b.stazione.fileini, "LoTW_nominativo"), QStringLiteral("iz0xyz/p"));
    const QByteArray ini = contenuto(b.stazione.fileini);
    // Neither the raw password nor its encoded form may reach the ini.
    QVERIFY(!ini.contains("p+&"));
    QVERIFY(!ini.contains("p%2B"));

    // The same period again: the next request starts at the last confirmation, the same
    // data goes to the import (whose rules leave the log as it is) and the value stays.
    QVERIFY(b.scarica({}, {}));
    QCOMPARE(server.richieste.size(), 2);
    // The stored value, with its space as %20 and colons as %3A, becomes the next query's start.
    QVERIFY(server.richieste[1].contains("&qso_qslsince=2024-06-01%2010%3A20%3A30&"));
    QCOMPARE(b.consegnati.size(), 2);
    QCOMPARE(b.consegnati[1].first, RAPPORTO);
    QCOMPARE(b.dal(), QStringLiteral("2024-06-01 10:20:30"));
    QCOMPARE(b.messaggi.mostrati.size(), 0);
}

void TestScaricaConferme::eqslScaricaEImporta()
{
    ServerProva server(m_certificato);
    server.rispondi = servizi({}, {Risposta::Normale, 200, PAGINA_EQSL}, {Risposta::Normale, 200, FILE_EQSL});
    // A preset eQSL value, which must appear unchanged in RcvdSince.
    Banco b(Servizio::eQSL, server, "eQSL_dal=202401020304\r\n");
    QCOMPARE(b.w->windowTitle(), QStringLiteral("Scarica conferme eQSL"));
    // The space in the QTH nickname goes up as %20, and the password characters are encoded as in
    // the LoTW case.
    QVERIFY(b.scarica("IZ0XYZ", QString::fromUtf8("+&;ù"), "Casa Mia"));
    QCOMPARE(server.richieste,
             (QList<QByteArray>{"GET /qslcard/DownloadInBox.cfm?UserName=IZ0XYZ&Password=%2B%26%3B%C3%B9"
                                "&QTHNickname=Casa%20Mia&RcvdSince=202401020304 HTTP/1.1",
                                // The built file, without the password.
                                "GET /downloadedfiles/IZ0XYZ_1.adi HTTP/1.1"}));
    QCOMPARE(b.consegnati.size(), 1);
    // The import receives the file the page linked to, not the page.
    QCOMPARE(b.consegnati[0].first, FILE_EQSL);
    QCOMPARE(b.consegnati[0].second, QStringLiteral("eQSL"));
    QCOMPARE(b.messaggi.mostrati.size(), 0);
    // A day before the request began.
    QCOMPARE(b.dal(), QStringLiteral("202406091234"));
    // The QTH nickname is stored for the next window.
    QCOMPARE(valoreIni(b.stazione.fileini, "eQSL_qth"), QStringLiteral("Casa Mia"));
    QVERIFY(!contenuto(b.stazione.fileini).contains(QString::fromUtf8("+&;ù").toUtf8()));
}

void TestScaricaConferme::dalSoloDopoImportazioneScritta_data()
{
    QTest::addColumn<int>("servizio");
    QTest::addColumn<int>("esito");
    // The window is destroyed while the import is pending, so the result must still reach the ini
    // with no window left.
    QTest::addColumn<bool>("chiudiPrima");  // the window is closed before the import ends
    QTest::addColumn<QString>("atteso");

    // A failed import keeps the preset value, whether or not the window was still open.
    QTest::newRow("lotw, importazione fallita") << 0 << int(Banco::Fallita) << false << "2023-01-01 00:00:00";
    QTest::newRow("eqsl, importazione fallita") << 1 << int(Banco::Fallita) << false << "202301010000";
    QTest::newRow("lotw, fallita a finestra chiusa")
        << 0 << int(Banco::Fallita) << true << "2023-01-01 00:00:00";
    // A written import moves the value even when it answers after the window was destroyed.
    QTest::newRow("lotw, scritta a finestra chiusa")
        << 0 << int(Banco::Scritta) << true << "2024-06-01 10:20:30";
    QTest::newRow("eqsl, scritta a finestra chiusa") << 1 << int(Banco::Scritta) << true << "202406091234";
}

void TestScaricaConferme::dalSoloDopoImportazioneScritta()
{
    QFETCH(int, servizio);
    QFETCH(int, esito);
    QFETCH(bool, chiudiPrima);
    QFETCH(QString, atteso);

    ServerProva server(m_certificato);
    server.rispondi = servizi({Risposta::Normale, 200, RAPPORTO}, {Risposta::Normale, 200, PAGINA_EQSL},
                              {Risposta::Normale, 200, FILE_EQSL});
    const Servizio s = servizio == 0 ? Servizio::LoTW : Servizio::eQSL;
    // Both keys are preset so each row has a known starting value to compare with.
    Banco b(s, server, "LoTW_dal=2023-01-01 00:00:00\r\neQSL_dal=202301010000\r\n");
    // The import answer is held back so the test can check the state while it is open.
    b.esito = Banco::InSospeso;
    QVERIFY(b.scarica("IZ0XYZ", "segreta"));
    QVERIFY(b.inSospeso);
    // Nothing moves while the import is open.
    QVERIFY(b.dal() != QStringLiteral("2024-06-01 10:20:30") && b.dal() != QStringLiteral("202406091234"));
    // While the import is open the user cannot start another download.
    QVERIFY(!b.c<QPushButton>("cmdscarica")->isEnabled());
    if (chiudiPrima)
        b.w.reset();
    // The callback kept by the fake import, called as the import window would.
    b.inSospeso(esito == Banco::Scritta);
    QCOMPARE(b.dal(), atteso);
    // No window is left to check.
    if (chiudiPrima)
        return;
    QVERIFY(b.c<QPushButton>("cmdscarica")->isEnabled());
    QCOMPARE(
        b.stato(),
        QStringLiteral("Importazione non scritta: il prossimo scaricamento ripartirà dalla stessa data."));
    // The next download asks the same period again.
    const int prima = server.richieste.size();
    b.esito = Banco::Scritta;
    QVERIFY(b.scarica({}, {}));
    QVERIFY(server.richieste.size() > prima);
    QVERIFY(server.richieste[prima].contains(s == Servizio::LoTW ? "qso_qslsince=2023-01-01%2000%3A00%3A00"
                                                                 : "RcvdSince=202301010000"));
}

// Written import, but Tarvoni.ini refuses the new value: the user is told, nothing pretends.
void TestScaricaConferme::dalNonScrivibile()
{
    ServerProva server(m_certificato);
    server.rispondi = servizi({Risposta::Normale, 200, RAPPORTO});
    Banco b(Servizio::LoTW, server, "LoTW_dal=2023-01-01 00:00:00\r\n");
    b.esito = Banco::InSospeso;
    QVERIFY(b.scarica("IZ0XYZ", "segreta"));
    QVERIFY(b.inSospeso);
    // The ini is made read-only and its directory not writable, so neither the file nor a
    // replacement beside it can be written.
    QFile::setPermissions(b.stazione.fileini, QFile::ReadOwner);
    QFile::setPermissions(b.pd.path(), QFile::ReadOwner | QFile::ExeOwner);
    {
        SenzaPrivilegi senza;
        // When file permissions do not restrict this user, as the skip message says, the test
        // cannot work. The directory is made writable again first so the temporary directory can
        // still be removed.
        if (!senza.ok()) {
            QFile::setPermissions(b.pd.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QSKIP("i permessi dei file non valgono per questo utente");
        }
        // The written import arrives while the ini cannot be changed.
        b.inSospeso(true);
    }
    // Write access is given back before reading, so the checks and the later cleanup are not
    // affected.
    QFile::setPermissions(b.pd.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(b.dal(), QStringLiteral("2023-01-01 00:00:00"));
    QCOMPARE(b.messaggi.mostrati.size(), 1);
    QCOMPARE(
        b.messaggi.mostrati[0].testo,
        QStringLiteral("Impossibile aggiornare Tarvoni.ini: il prossimo scaricamento ripartirà dalla stessa "
                       "data (le conferme già importate non cambieranno)."));
    // The status still reports the written import; only the box tells about the ini.
    QCOMPARE(b.stato(), QStringLiteral("Importazione scritta."));
}

void TestScaricaConferme::nessunaConferma_data()
{
    QTest::addColumn<int>("servizio");
    QTest::addColumn<QByteArray>("risposta");
    QTest::addColumn<QByteArray>("file");
    // Three empty results: a LoTW report with zero records, an eQSL page saying there are no
    // entries, and an eQSL file with a header and no records.
    QTest::newRow("lotw, rapporto vuoto") << 0 << RAPPORTO_VUOTO << QByteArray();
    QTest::newRow("eqsl, nessuna voce")
        << 1 << QByteArray("<HTML>You have no log entries</HTML>") << QByteArray();
    QTest::newRow("eqsl, file senza record") << 1 << PAGINA_EQSL << QByteArray("eQSL\n<EOH>\n");
}

// An empty result is not an error: no box, nothing to import, the value as it was.
void TestScaricaConferme::nessunaConferma()
{
    QFETCH(int, servizio);
    QFETCH(QByteArray, risposta);
    QFETCH(QByteArray, file);
    ServerProva server(m_certificato);
    // The same body serves LoTW and the eQSL page, so one column covers both services.
    server.rispondi = servizi({Risposta::Normale, 200, risposta}, {Risposta::Normale, 200, risposta},
                              {Risposta::Normale, 200, file});
    const Servizio s = servizio == 0 ? Servizio::LoTW : Servizio::eQSL;
    Banco b(s, server);
    QVERIFY(b.scarica("IZ0XYZ", "segreta"));
    QCOMPARE(b.messaggi.mostrati.size(), 0);
    QCOMPARE(b.consegnati.size(), 0);
    QCOMPARE(b.stato(), QStringLiteral("Nessuna nuova conferma su %1.").arg(nomeServizio(s)));
    // No key is written when nothing was imported.
    QCOMPARE(b.dal(), QStringLiteral("(assente)"));
}

void TestScaricaConferme::errori_data()
{
    QTest::addColumn<int>("servizio");
    QTest::addColumn<Risposta>("risposta");
    QTest::addColumn<Risposta>("file");
    QTest::addColumn<bool>("fidato");
    QTest::addColumn<bool>("portaChiusa");
    QTest::addColumn<QString>("messaggio");
    // Each row expects two texts: the box shown to the user and the shorter status line left in
    // the window.
    QTest::addColumn<QString>("stato");  // the status line left afterwards

    // A valid eQSL page, for rows where only the linked file goes wrong.
    const Risposta ok{Risposta::Normale, 200, PAGINA_EQSL};
    const QString credenziali = QStringLiteral("Nome utente o password di %1 errati.");
    const QString occupato = QStringLiteral("%1 è occupato (troppe richieste): riprovare più tardi.");
    const QString interrotto =
        QStringLiteral("Il collegamento con %1 si è interrotto prima della fine dei dati: riprovare.");
    const QString scaduto = QStringLiteral(
        "%1 non ha mandato dati per 30 secondi: scaricamento interrotto. Riprovare più tardi.");
    const QString sconosciuta =
        QStringLiteral("La risposta di %1 non è stata riconosciuta: nessun dato importato.");
    const QString rifiutate = QStringLiteral("Credenziali rifiutate da %1: nessun dato importato.");
    const QString statoOccupato = QStringLiteral("%1 occupato: nessun dato importato.");
    const QString nonRiconosciuta = QStringLiteral("Risposta di %1 non riconosciuta: nessun dato importato.");
    const QString statoScaduto =
        QStringLiteral("%1 non mandava più dati, scaricamento interrotto: nessun dato importato.");
    const QString caduto = QStringLiteral("Collegamento con %1 interrotto: nessun dato importato.");

    // Fills "%1" in both the box text and the status template with the service's name, so one
    // template serves LoTW and eQSL rows.
    auto riga = [&](const char *nome, int servizio, Risposta r, Risposta f, bool fidato, bool chiusa,
                    const QString &m, const QString &st) {
        const char *nomeServizio = servizio == 0 ? "LoTW" : "eQSL";
        QTest::newRow(nome) << servizio << r << f << fidato << chiusa << QString(m).arg(nomeServizio)
                            << QString(st).arg(nomeServizio);
    };
    riga("lotw password errata", 0,
         {Risposta::Normale, 200, "<html><body><b>Username/password incorrect</b></body></html>"}, {}, true,
         false, credenziali, rifiutate);
    riga("lotw limite di richieste", 0,
         {Risposta::Normale, 200, "<html><body><h2>Page Request Limit!</h2></body></html>"}, {}, true, false,
         occupato, statoOccupato);
    riga("lotw 503", 0, {Risposta::Normale, 503, "busy"}, {}, true, false, occupato, statoOccupato);
    riga("lotw 500", 0, {Risposta::Normale, 500, "errore"}, {}, true, false,
         QStringLiteral("%1 ha risposto con un errore (HTTP 500): nessun dato importato."),
         QStringLiteral("Errore HTTP 500 da %1: nessun dato importato."));
    // A report cut before its closing marker counts as interrupted, although the HTTP answer
    // itself ended normally.
    riga("lotw senza fine del rapporto", 0,
         {Risposta::Normale, 200, RAPPORTO.left(RAPPORTO.indexOf("<APP_LoTW_EOF>"))}, {}, true, false,
         interrotto, QStringLiteral("Risposta di %1 incompleta: nessun dato importato."));
    riga("lotw pagina sconosciuta", 0, {Risposta::Normale, 200, "<html>manutenzione</html>"}, {}, true, false,
         sconosciuta, nonRiconosciuta);
    riga("lotw silenzio", 0, {Risposta::Silenzio, 200, {}}, {}, true, false, scaduto, statoScaduto);
    riga("lotw connessione caduta", 0, {Risposta::Interrompi, 200, RAPPORTO}, {}, true, false, interrotto,
         caduto);
    // Built without trusting the test certificate.
    riga("lotw certificato rifiutato", 0, {Risposta::Normale, 200, RAPPORTO}, {}, false, false,
         QStringLiteral("Il certificato del sito di %1 non è valido: collegamento rifiutato."),
         QStringLiteral("Certificato di %1 non valido, collegamento rifiutato: nessun dato importato."));
    // The port is closed after the bench is built and before the download starts.
    riga("lotw nessuna rete", 0, {Risposta::Normale, 200, RAPPORTO}, {}, true, true,
         QStringLiteral("Impossibile raggiungere %1: controllare la connessione a Internet."),
         QStringLiteral("%1 non raggiungibile: nessun dato importato."));
    // Both eQSL texts, unknown user and unknown call, are treated as rejected credentials.
    riga("eqsl password errata", 1, {Risposta::Normale, 200, "Error: No such Username/Password found"}, {},
         true, false, credenziali, rifiutate);
    riga("eqsl nominativo sconosciuto", 1, {Risposta::Normale, 200, "Error: No such Callsign found"}, {},
         true, false, credenziali, rifiutate);
    riga("eqsl nickname QTH", 1, {Risposta::Normale, 200, "Error: please give a QTHNickname"}, {}, true,
         false,
         QString::fromUtf8("%1 chiede il nickname QTH: scriverlo nella casella «Nickname QTH» e riprovare."),
         QStringLiteral("%1 chiede il nickname QTH: nessun dato importato."));
    riga("eqsl file su http", 1,
         {Risposta::Normale, 200,
          "Your ADIF log file has been built <A HREF=\"http://127.0.0.1:1/downloadedfiles/x.adi\">x</A>"},
         {}, true, false,
         QStringLiteral("Il file preparato da %1 non è su un indirizzo https://: scaricamento rifiutato."),
         QStringLiteral(
             "File di %1 su un indirizzo non protetto, scaricamento rifiutato: nessun dato importato."));
    // A page that is fine followed by a file that is not ADIF is reported like an unrecognised
    // answer.
    riga("eqsl file non ADIF", 1, ok, {Risposta::Normale, 200, "<html>errore</html>"}, true, false,
         sconosciuta, nonRiconosciuta);
    riga("eqsl file silenzioso", 1, ok, {Risposta::Silenzio, 200, {}}, true, false, scaduto, statoScaduto);
    riga("eqsl file interrotto", 1, ok, {Risposta::Interrompi, 200, FILE_EQSL}, true, false, interrotto,
         caduto);
    riga("eqsl occupato", 1, {Risposta::Normale, 503, "busy"}, {}, true, false, occupato, statoOccupato);
}

void TestScaricaConferme::errori()
{
    QFETCH(int, servizio);
    QFETCH(Risposta, risposta);
    QFETCH(Risposta, file);
    QFETCH(bool, fidato);
    QFETCH(bool, portaChiusa);
    QFETCH(QString, messaggio);
    QFETCH(QString, stato);

    ServerProva server(m_certificato);
    server.rispondi = servizi(risposta, risposta, file);
    const Servizio s = servizio == 0 ? Servizio::LoTW : Servizio::eQSL;
    // Presets both values so each row can check the value stays as it was.
    Banco b(s, server, "LoTW_dal=2023-01-01 00:00:00\r\neQSL_dal=202301010000\r\n", fidato);
    if (portaChiusa)
        server.close();
    // Query characters in the password check that no encoded or raw form of it ends up in the ini.
    const QString password = QStringLiteral("pw+&;segreta");
    QVERIFY(b.scarica("IZ0XYZ", password));
    QCOMPARE(b.messaggi.mostrati.size(), 1);
    QCOMPARE(b.messaggi.mostrati[0].testo, messaggio);
    QCOMPARE(b.messaggi.mostrati[0].stile, int(msg::EsclamativoOk));
    QCOMPARE(b.messaggi.mostrati[0].titolo, TITOLO);
    QCOMPARE(b.stato(), stato);
    QCOMPARE(b.consegnati.size(), 0);
    QCOMPARE(b.dal(),
             s == Servizio::LoTW ? QStringLiteral("2023-01-01 00:00:00") : QStringLiteral("202301010000"));
    // "segreta" is part of the password, so it must not appear in the file.
    QVERIFY(!contenuto(b.stazione.fileini).contains("segreta"));
    // The window is usable again.
    QVERIFY(b.c<QPushButton>("cmdscarica")->isEnabled());
    // The password field is usable again after the error.
    QVERIFY(b.c<QLineEdit>("txtpassword")->isEnabled());
}

// The window tells each hostile answer as what it is, not as a dropped connection, and its
// status line says so, already while the box is shown and still once late signals of the
// ended answer came in.
void TestScaricaConferme::erroriOstili_data()
{
    QTest::addColumn<Risposta>("risposta");
    QTest::addColumn<QString>("messaggio");
    QTest::addColumn<QString>("stato");
    const qint64 MB = 1024 * 1024;
    const QString troppoGrande =
        QStringLiteral("La risposta di LoTW supera i 2 MB: scaricamento interrotto, nessun dato importato.");
    const QString statoTroppoGrande =
        QStringLiteral("Risposta di LoTW oltre i 2 MB, scaricamento interrotto: nessun dato importato.");
    // The texts name 2 seconds because erroriOstili sets the total limit to 2000 ms.
    QTest::newRow("un byte ogni tanto")
        << Risposta{Risposta::Goccia, 200, {}, 200}
        << "LoTW non ha finito di mandare i dati in 2 secondi: scaricamento interrotto. Riprovare più tardi."
        << "Scaricamento interrotto dopo 2 secondi: nessun dato importato.";
    // The 2 MB in the texts comes from the limit erroriOstili sets on the window's downloader.
    QTest::newRow("troppo grande") << Risposta{Risposta::Normale, 200, QByteArray(3 * MB, 'a')}
                                   << troppoGrande << statoTroppoGrande;
    // No length announced: the limit is passed in the middle of the data.
    QTest::newRow("troppo grande, a pezzi")
        << Risposta{Risposta::Lento, 200, QByteArray(3 * MB, 'a'), 100, {}, true} << troppoGrande
        << statoTroppoGrande;
    QTest::newRow("bomba compressa") << Risposta{Risposta::Normale, 200,
                                                 qCompress(QByteArray(100 * MB, '\0'), 9).mid(4), 0,
                                                 "Content-Encoding: deflate\r\n"}
                                     << troppoGrande << statoTroppoGrande;
    QTest::newRow("rimanda a http://")
        << Risposta{Risposta::Normale, 302, {}, 0, "Location: http://127.0.0.1:1/lotwreport.adi\r\n"}
        << "LoTW ha rimandato a un indirizzo non protetto (http://): collegamento rifiutato."
        << "LoTW rimandava a un indirizzo non protetto, collegamento rifiutato: nessun dato importato.";
    QTest::newRow("rimanda a sé stesso")
        << Risposta{Risposta::Normale, 302, {}, 0, "Location: @\r\n"}
        << "LoTW rimanda da un indirizzo all'altro senza fine: scaricamento interrotto."
        << "LoTW rimandava senza fine, scaricamento interrotto: nessun dato importato.";
}

void TestScaricaConferme::erroriOstili()
{
    QFETCH(Risposta, risposta);
    QFETCH(QString, messaggio);
    QFETCH(QString, stato);
    ServerProva server(m_certificato);
    // The address is plain ASCII, so its Latin-1 bytes are the same as the encoded URL used in
    // scaricatoreOstile.
    risposta.intestazioni.replace("@", server.indirizzo(PERCORSO_LOTW).toLatin1());
    server.rispondi = [&](const QByteArray &) { return risposta; };
    Banco b(Servizio::LoTW, server);
    b.w->scaricatore().durataMassima = 2000;
    b.w->scaricatore().dimensioneMassima = 2 * 1024 * 1024;
    QString durante;
    // The fake box calls `durante` while the box is showing, so the status line is captured at
    // that moment.
    b.messaggi.durante = [&](const MessaggioMostrato &) { durante = b.stato(); };
    QVERIFY(b.scarica("IZ0XYZ", QStringLiteral("segreta")));
    QCOMPARE(b.messaggi.mostrati.size(), 1);
    QCOMPARE(b.messaggi.mostrati[0].testo, messaggio);
    QCOMPARE(b.messaggi.mostrati[0].stile, int(msg::EsclamativoOk));
    // The status already named the cause before the box was dismissed.
    QCOMPARE(durante, stato);
    QTest::qWait(300);  // whatever the ended answer still had to say
    // Late signals from the ended answer must not replace the status with a plain "interrupted"
    // text.
    QCOMPARE(b.stato(), stato);
    QCOMPARE(b.consegnati.size(), 0);
}

// A slow page and then a slow file: each within the deadline, both together past it.
void TestScaricaConferme::eqslPaginaEFileInUnaScadenza()
{
    ServerProva server(m_certificato);
    server.rispondi =
        servizi({}, {Risposta::Lento, 200, PAGINA_EQSL, 250}, {Risposta::Lento, 200, FILE_EQSL, 250});
    Banco b(Servizio::eQSL, server);
    // Three seconds, which the expected texts name.
    b.w->scaricatore().durataMassima = 3000;
    QVERIFY(b.scarica("IZ0XYZ", QStringLiteral("segreta")));
    // The second request was sent; it ran out of the shared deadline rather than being refused.
    QCOMPARE(server.richieste.size(), 2);
    QCOMPARE(b.messaggi.mostrati.size(), 1);
    QCOMPARE(b.messaggi.mostrati[0].testo,
             QStringLiteral("eQSL non ha finito di mandare i dati in 3 secondi: scaricamento interrotto. "
                            "Riprovare più tardi."));
    QCOMPARE(b.stato(), QStringLiteral("Scaricamento interrotto dopo 3 secondi: nessun dato importato."));
    QCOMPARE(b.consegnati.size(), 0);
}

void TestScaricaConferme::annullaNonETempoScaduto()
{
    ServerProva server(m_certificato);
    // The server never answers, so only the cancel button can end the download before the wait
    // runs out.
    server.rispondi = servizi({Risposta::Silenzio, 200, {}});
    Banco b(Servizio::LoTW, server);
    // A five-second silence wait keeps a timeout from coming before the click.
    b.w->scaricatore().attesaMassima = 5000;
    b.c<QLineEdit>("txtutente")->setText("IZ0XYZ");
    b.c<QLineEdit>("txtpassword")->setText("segreta");
    QTest::mouseClick(b.c<QPushButton>("cmdscarica"), Qt::LeftButton);
    QVERIFY(b.c<QPushButton>("cmdannulla")->isEnabled());
    QVERIFY(!b.c<QPushButton>("cmdscarica")->isEnabled());
    // A maximum of zero makes the bar show activity without progress.
    QCOMPARE(b.c<QProgressBar>("pbprogresso")->maximum(), 0);  // busy
    // Waits until the request has really reached the server, so the click cancels a request in
    // flight.
    QTRY_COMPARE_WITH_TIMEOUT(server.richieste.size(), 1, 10000);
    QTest::mouseClick(b.c<QPushButton>("cmdannulla"), Qt::LeftButton);
    QVERIFY(b.attendi());
    QCOMPARE(b.messaggi.mostrati.size(), 0);
    // No box is shown, and the status says cancelled, not timed out.
    QCOMPARE(b.stato(), QStringLiteral("Scaricamento annullato: nessun dato importato."));
    QCOMPARE(b.consegnati.size(), 0);
    QCOMPARE(b.dal(), QStringLiteral("(assente)"));
}

void TestScaricaConferme::indirizzoNonSicuro()
{
    ServerProva server(m_certificato);
    server.rispondi = servizi({Risposta::Normale, 200, RAPPORTO});
    Banco b(Servizio::LoTW, server,
            "LoTW_indirizzo=" + server.indirizzo(PERCORSO_LOTW).replace("https:", "http:").toLatin1() +
                "\r\n");
    QVERIFY(b.scarica("IZ0XYZ", "segreta"));
    QCOMPARE(b.messaggi.mostrati.size(), 1);
    QCOMPARE(b.messaggi.mostrati[0].testo,
             QStringLiteral(
                 "L'indirizzo di LoTW in Tarvoni.ini non inizia con https://: collegamento rifiutato."));
    // Gives a stray request time to arrive before counting zero.
    QTest::qWait(100);
    QCOMPARE(server.richieste.size(), 0);
}

// A 10 KB address is not cut to its first 255 characters (another address): it is refused,
// naming its key, and nothing is asked of any server.
void TestScaricaConferme::indirizzoTroppoLungo()
{
    ServerProva server(m_certificato);
    server.rispondi = servizi({Risposta::Normale, 200, RAPPORTO});
    // Over 10 KB of value, far past the 255-character limit the message names.
    const QByteArray lungo = server.indirizzo(PERCORSO_LOTW).toLatin1() + "?x=" + QByteArray(10240, 'a');
    Banco b(Servizio::LoTW, server, "LoTW_indirizzo=" + lungo + "\r\n");
    QVERIFY(b.scarica("IZ0XYZ", "segreta"));
    QCOMPARE(b.messaggi.mostrati.size(), 1);
    QCOMPARE(b.messaggi.mostrati[0].testo,
             QStringLiteral("Il valore di LoTW_indirizzo in Tarvoni.ini è troppo lungo (%1 caratteri, al "
                            "massimo 255): correggerlo.")
                 .arg(lungo.size()));
    QCOMPARE(b.messaggi.mostrati[0].stile, int(msg::EsclamativoOk));
    QTest::qWait(100);
    QCOMPARE(server.richieste.size(), 0);
}

// A kept password fills the box and is used as it was kept.
void TestScaricaConferme::passwordRicordata()
{
    ServerProva server(m_certificato);
    server.rispondi = servizi({Risposta::Normale, 200, RAPPORTO});
    // The user is stored lowercase while the keyring entry below is keyed in uppercase, so the
    // test expects the lookup to ignore case.
    Banco b(Servizio::LoTW, server, "LoTW_utente=iz0xyz\r\n");
    b.portachiavi.voci["LoTW:IZ0XYZ"] = "kept+pw";
    // A new window, so it reads the entry just placed in the fake keyring.
    b.apri();
    QCOMPARE(b.c<QLineEdit>("txtutente")->text(), QStringLiteral("iz0xyz"));
    QCOMPARE(b.c<QLineEdit>("txtpassword")->text(), QStringLiteral("kept+pw"));
    QCOMPARE(b.c<QLineEdit>("txtpassword")->echoMode(), QLineEdit::Password);
    QVERIFY(b.c<QCheckBox>("chkricorda")->isChecked());
    QVERIFY(b.scarica({}, {}));
    // value(0) gives an empty array when no request came, so a missing request fails the check
    // instead of crashing.
    QVERIFY(server.richieste.value(0).contains("&password=kept%2Bpw&"));

    // Another user name: the kept password is not that user's.
    b.c<QLineEdit>("txtutente")->setText("IZ0ALT");
    // setText does not emit editingFinished, so the test emits it to play the user leaving the
    // field.
    emit b.c<QLineEdit>("txtutente")->editingFinished();
    QCoreApplication::processEvents();
    QCOMPARE(b.c<QLineEdit>("txtpassword")->text(), QString());
    QVERIFY(!b.c<QCheckBox>("chkricorda")->isChecked());
    // And back: that user's password is there again.
    b.c<QLineEdit>("txtutente")->setText("iz0xyz");
    emit b.c<QLineEdit>("txtutente")->editingFinished();
    // QTRY, because the keyring answers for the restored user arrive later.
    QTRY_COMPARE(b.c<QLineEdit>("txtpassword")->text(), QStringLiteral("kept+pw"));
    QVERIFY(b.c<QCheckBox>("chkricorda")->isChecked());
}

void TestScaricaConferme::ricordaODimentica_data()
{
    QTest::addColumn<bool>("ricorda");
    QTest::addColumn<bool>("accettata");
    QTest::addColumn<QString>("custodita");  // what the keyring holds afterwards
    // Checked and accepted: the typed password, trimmed of its blanks, replaces the old one.
    QTest::newRow("ricordata dopo l'accesso") << true << true << "nuova+pw";
    // Unchecked: the entry is removed, so the "(nessuna)" default comes back.
    QTest::newRow("dimenticata dopo l'accesso") << false << true << "(nessuna)";
    // Rejected credentials leave the keyring untouched even when the box is checked.
    QTest::newRow("password rifiutata: nulla cambia") << true << false << "vecchia";
}

void TestScaricaConferme::ricordaODimentica()
{
    QFETCH(bool, ricorda);
    QFETCH(bool, accettata);
    QFETCH(QString, custodita);
    ServerProva server(m_certificato);
    server.rispondi =
        servizi({Risposta::Normale, 200,
                 accettata ? RAPPORTO : QByteArray("<html>Username/password incorrect</html>")});
    Banco b(Servizio::LoTW, server);
    b.portachiavi.voci["LoTW:IZ0XYZ"] = "vecchia";
    b.c<QLineEdit>("txtutente")->setText("IZ0XYZ");
    b.c<QCheckBox>("chkricorda")->setChecked(ricorda);
    // The typed password has blanks around it; the expected kept value has none.
    QVERIFY(b.scarica({}, " nuova+pw "));
    // Lets the keyring write requested after the download take effect before the check.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    // The default tells a removed entry from one holding the old password.
    QCOMPARE(b.portachiavi.voci.value("LoTW:IZ0XYZ", "(nessuna)"), custodita);
    QVERIFY(!contenuto(b.stazione.fileini).contains("nuova"));
}

void TestScaricaConferme::senzaPortachiavi_data()
{
    QTest::addColumn<QByteArray>("righe");
    // A null value leaves the field as filled from LoTW_utente.
    QTest::addColumn<QString>("utente");  // typed before the download when none is kept
    QTest::newRow("nome utente ricordato") << QByteArray("LoTW_utente=IZ0XYZ\r\n") << QString();
    QTest::newRow("nessun nome utente") << QByteArray() << QStringLiteral("IZ0XYZ");
}

// Without a keyring the password is asked each time and kept nowhere; the window says so
// as it opens.
void TestScaricaConferme::senzaPortachiavi()
{
    QFETCH(QByteArray, righe);
    QFETCH(QString, utente);
    ServerProva server(m_certificato);
    server.rispondi = servizi({Risposta::Normale, 200, RAPPORTO});
    Banco b(Servizio::LoTW, server, righe);
    // Set before the new window opens, since the window learns at opening whether a keyring
    // exists.
    b.portachiavi.disponibile = false;
    b.apri();
    QVERIFY(!b.c<QCheckBox>("chkricorda")->isEnabled());
    QVERIFY(!b.c<QCheckBox>("chkricorda")->isChecked());
    QVERIFY(b.c<QLabel>("lblportachiavi")->isVisible());
    QCOMPARE(b.c<QLabel>("lblportachiavi")->text(),
             QStringLiteral("Nessun portachiavi di sistema: la password va inserita ogni volta."));
    QVERIFY(b.scarica(utente, "segreta"));
    QCOMPARE(b.consegnati.size(), 1);
    QVERIFY(!b.c<QCheckBox>("chkricorda")->isEnabled());
    // No write was ever asked of the keyring.
    QCOMPARE(b.portachiavi.operazioni.filter("scrivi").size(), 0);
    QVERIFY(!contenuto(b.stazione.fileini).contains("segreta"));
    // The next window asks again.
    b.apri();
    QCOMPARE(b.c<QLineEdit>("txtpassword")->text(), QString());
}

void TestScaricaConferme::vociDelMenu()
{
    ProgramDir pd;
    // A real start-up over a standard ini and a new database, so the menu entries and their
    // windows are the real ones.
    pd.iniStandard();
    pd.creaDatabase();
    MessaggiScriptati m;
    Avvio a(m);
    QVERIFY(a.avvia(pd.path()));
    // One row for each menu entry: its action name, the service the window must use, and its
    // title.
    const struct
    {
        const char *voce;
        Servizio servizio;
        const char *titolo;
    } casi[] = {{"U_scaricalotw", Servizio::LoTW, "Scarica conferme LoTW"},
                {"U_scaricaeqsl", Servizio::eQSL, "Scarica conferme eQSL"}};
    for (const auto &caso : casi) {
        // The actions are found by object name; a missing name gives a null pointer and the test
        // crashes.
        a.menu->findChild<QAction *>(caso.voce)->trigger();
        auto *w = qobject_cast<ScaricaConferme *>(a.menu->finestra(caso.voce));
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->servizio(), caso.servizio);
        QCOMPARE(w->windowTitle(), QString::fromLatin1(caso.titolo));
        // The data go to the ADIF import window; the download hears the answer only once
        // that import was written, or closed without writing.
        QVERIFY(w->importa);
        // -1 means "not answered yet", since the callback writes only 0 or 1.
        int scritto = -1;
        // A minimal ADIF body is enough to open the import window.
        w->importa("<EOH>", "LoTW", [&](bool s) { scritto = s; });
        auto *importa = qobject_cast<ImportaAdif *>(a.menu->finestra(QStringLiteral("U_importaadif")));
        QVERIFY(importa && importa->isVisible());
        // Opening the import window is not itself an answer.
        QCOMPARE(scritto, -1);
        if (caso.servizio == Servizio::LoTW) {
            // Destroying the import window without writing must answer false.
            delete importa;  // closed without writing
            QCOMPARE(scritto, 0);
        } else {
            // Plays a written import, which must answer true.
            emit importa->importazioneScritta();
            QCOMPARE(scritto, 1);
            // Later readings in the same window are no answer of this download.
            emit importa->datiSostituiti();
            QCOMPARE(scritto, 1);
            delete importa;
        }
    }
    // Destroyed here so no window from this start outlives the test.
    delete a.menu.data();
}

// The menu's own hand-over, with the real ADIF import window: a LoTW report whose calls
// match two worked sections is written by "Importa", and the download hears "written"; the
// same report again changes nothing, and closing the window answers "not written".
void TestScaricaConferme::consegnaVeraAllImportazione()
{
    ProgramDir pd;
    pd.iniStandard();
    // Two sections with status "L" whose calls match the two records of RAPPORTO.
    pd.creaDatabase(
        {{{"secodice", "0101"}, {"senome", "Sezione di Asti"}, {"secall", "IQ1AA"}, {"sestatus", "L"}},
         {{"secodice", "0201"}, {"senome", "Sezione di Milano"}, {"secall", "IQ2BB"}, {"sestatus", "L"}}});
    // The sections' status letters joined in code order, so one string shows both sections at
    // once.
    const QString stati = QStringLiteral("SELECT group_concat(sestatus, '') FROM "
                                         "(SELECT sestatus FROM Tarvoni ORDER BY secodice)");
    MessaggiScriptati m;
    Avvio a(m);
    QVERIFY(a.avvia(pd.path()));
    a.menu->findChild<QAction *>("U_scaricalotw")->trigger();
    auto *w = qobject_cast<ScaricaConferme *>(a.menu->finestra("U_scaricalotw"));
    QVERIFY(w && w->importa);

    int scritto = -1;
    // The real hand-over: the menu opens the ADIF import window with this report.
    w->importa(RAPPORTO, "LoTW", [&](bool s) { scritto = s; });
    // A QPointer becomes null when the window is deleted, which the later close relies on.
    QPointer<ImportaAdif> importa = qobject_cast<ImportaAdif *>(a.menu->finestra("U_importaadif"));
    QVERIFY(importa && importa->isVisible());
    QPushButton *cmd = importa->findChild<QPushButton *>("cmdimporta");
    QVERIFY(cmd && cmd->isEnabled());
    QCOMPARE(scritto, -1);
    cmd->click();
    // The click answers right away; no event has to be waited for.
    QCOMPARE(scritto, 1);
    // Both confirmations were written, so both sections change status from "L" to "C".
    QCOMPARE(leggiDalFile(pd.file("Tarvoni.mdb"), stati).toString(), QStringLiteral("CC"));

    int ancora = -1;
    // The same report handed over again: with nothing new to write, the import button stays
    // disabled.
    w->importa(RAPPORTO, "LoTW", [&](bool s) { ancora = s; });
    QVERIFY(importa && importa->isVisible());
    QVERIFY(!importa->findChild<QPushButton *>("cmdimporta")->isEnabled());
    importa->close();
    // Closing deletes the import window; only then does the pending download get its answer.
    QTRY_VERIFY(importa.isNull());
    QCOMPARE(ancora, 0);
    // The earlier callback is not called a second time.
    QCOMPARE(scritto, 1);
    // The second hand-over changed nothing in the database.
    QCOMPARE(leggiDalFile(pd.file("Tarvoni.mdb"), stati).toString(), QStringLiteral("CC"));
    delete a.menu.data();
}

// Creates the application object before any test runs, which the TLS back end and the widgets
// need.
QTEST_MAIN(TestScaricaConferme)
#include "test_scaricaconferme.moc"
