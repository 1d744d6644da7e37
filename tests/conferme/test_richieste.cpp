// The requests as they leave (every value encoded on its own) and the answers as they are
// recognised.
#include "conferme/richieste.h"
#include "conferme/risposte.h"

#include <QTest>

using namespace conferme;

// Tests the URL builders, the parsing and formatting of the since date, the https check, and the
// classifiers of LoTW reports and eQSL pages.
class TestRichieste : public QObject
{
    Q_OBJECT

private slots:
    void richiesta_data();
    void richiesta();
    void dal_data();
    void dal();
    void indirizzo_data();
    void indirizzo();
    void lotw_data();
    void lotw();
    void eqsl_data();
    void eqsl();
};

// A fixed UTC instant with distinct fields (month 3, day 5, hour 7, minute 8, second 9), so each
// one shows in the expected encoded text.
static const QDateTime DAL(QDate(2024, 3, 5), QTime(7, 8, 9), Qt::UTC);

// servizio 0 builds with richiestaLotw, 1 with richiestaEqsl; proprio is the own call for LoTW and
// the QTH nickname for eQSL.
void TestRichieste::richiesta_data()
{
    QTest::addColumn<int>("servizio");
    QTest::addColumn<QString>("utente");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("proprio");
    QTest::addColumn<QByteArray>("atteso");

    const QByteArray lotw = "https://lotw.arrl.org/lotwuser/lotwreport.adi?";
    // LoTW takes the date with seconds; its space and colons are percent-encoded, giving
    // 2024-03-05%2007%3A08%3A09, and no qso_owncall appears when proprio is empty.
    QTest::newRow("lotw semplice") << 0 << "iz0xyz"
                                   << "segreta"
                                   << ""
                                   << lotw + "login=iz0xyz&password=segreta&qso_query=1&qso_qsl=yes"
                                             "&qso_qslsince=2024-03-05%2007%3A08%3A09";
    // Whitespace around user and password is dropped while the inner space stays as %20; +, &, ;
    // and = are encoded so they are not read as separators, è becomes its UTF-8 bytes, and the own
    // call is upper-cased, with / as %2F, and goes last.
    QTest::newRow("lotw caratteri speciali, spazi incollati, nominativo")
        << 0 << " iz0xyz\t" << QString::fromUtf8("  a+b&c;d=è %x\n") << "iz0xyz/p"
        << lotw + "login=iz0xyz&password=a%2Bb%26c%3Bd%3D%C3%A8%20%25x&qso_query=1&qso_qsl=yes"
                  "&qso_qslsince=2024-03-05%2007%3A08%3A09&qso_owncall=IZ0XYZ%2FP";
    const QByteArray eqsl = "https://www.eqsl.cc/qslcard/DownloadInBox.cfm?";
    // eQSL takes the date to the minute only: 07:08:09 becomes 0708, seconds dropped.
    QTest::newRow("eqsl semplice") << 1 << "IZ0XYZ"
                                   << "segreta"
                                   << "" << eqsl + "UserName=IZ0XYZ&Password=segreta&RcvdSince=202403050708";
    // QTHNickname sits before RcvdSince; # and ? in the password are encoded so they cannot start
    // a fragment or a query.
    QTest::newRow("eqsl caratteri speciali e nickname")
        << 1 << "IZ0XYZ" << QString::fromUtf8("+&;ò#?") << QString::fromUtf8("Casa Città")
        << eqsl + "UserName=IZ0XYZ&Password=%2B%26%3B%C3%B2%23%3F&QTHNickname=Casa%20Citt%C3%A0"
                  "&RcvdSince=202403050708";
}

void TestRichieste::richiesta()
{
    QFETCH(int, servizio);
    QFETCH(QString, utente);
    QFETCH(QString, password);
    QFETCH(QString, proprio);
    QFETCH(QByteArray, atteso);
    const QUrl url = servizio == 0 ? richiestaLotw(INDIRIZZO_LOTW, utente, password, DAL, proprio)
                                   : richiestaEqsl(INDIRIZZO_EQSL, utente, password, DAL, proprio);
    QCOMPARE(url.toEncoded(), atteso);
    // What the network layer sends: the same bytes.
    QCOMPARE(url.toEncoded(QUrl::FullyEncoded), atteso);
}

// LoTW dates read only as yyyy-MM-dd HH:mm:ss and eQSL only as yyyyMMddHHmm; the other service's
// format, month 13 or empty text give an invalid QDateTime.
void TestRichieste::dal_data()
{
    QTest::addColumn<int>("servizio");
    QTest::addColumn<QString>("testo");
    QTest::addColumn<QDateTime>("atteso");
    QTest::newRow("lotw") << 0 << "2024-03-05 07:08:09" << DAL;
    QTest::newRow("eqsl") << 1 << "202403050708" << QDateTime(QDate(2024, 3, 5), QTime(7, 8), Qt::UTC);
    QTest::newRow("lotw nel formato di eqsl") << 0 << "202403050708" << QDateTime();
    QTest::newRow("eqsl data impossibile") << 1 << "202413050708" << QDateTime();
    QTest::newRow("vuoto") << 0 << "" << QDateTime();
}

void TestRichieste::dal()
{
    QFETCH(int, servizio);
    QFETCH(QString, testo);
    QFETCH(QDateTime, atteso);
    const Servizio s = servizio == 0 ? Servizio::LoTW : Servizio::eQSL;
    const QDateTime letto = leggiDal(s, testo);
    QCOMPARE(letto, atteso);
    // A valid result must be UTC and must format back to the very text it came from.
    if (atteso.isValid()) {
        QCOMPARE(letto.timeSpec(), Qt::UTC);
        QCOMPARE(testoDal(s, letto), testo);
    }
}

// Only https with a host is safe: plain http, ftp, file and an empty host are all refused.
void TestRichieste::indirizzo_data()
{
    QTest::addColumn<QString>("indirizzo");
    QTest::addColumn<bool>("sicuro");
    QTest::newRow("https") << INDIRIZZO_LOTW << true;
    QTest::newRow("http") << "http://lotw.arrl.org/lotwuser/lotwreport.adi" << false;
    QTest::newRow("ftp") << "ftp://www.eqsl.cc/x" << false;
    QTest::newRow("senza host") << "https:///x" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
}

void TestRichieste::indirizzo()
{
    QFETCH(QString, indirizzo);
    QFETCH(bool, sicuro);
    QCOMPARE(indirizzoSicuro(QUrl(indirizzo)), sicuro);
    // A request on an address that is not https:// is not safe either.
    QCOMPARE(indirizzoSicuro(richiestaLotw(indirizzo, "a", "b", DAL, "")), sicuro);
}

// conferme counts the records; ultima is APP_LoTW_LASTQSL formatted back, empty when missing or
// unreadable.
void TestRichieste::lotw_data()
{
    QTest::addColumn<QByteArray>("risposta");
    QTest::addColumn<int>("tipo");
    QTest::addColumn<int>("conferme");
    QTest::addColumn<QString>("ultima");

    const QByteArray testa = "ARRL Logbook of the World Status Report\n<PROGRAMID:4>LoTW\n"
                             "<APP_LoTW_LASTQSL:19>2024-06-01 10:20:30\n<APP_LoTW_NUMREC:1>2\n<eoh>\n";
    const QByteArray record = "<CALL:6>IQ1AA <BAND:3>20M <MODE:2>CW <QSO_DATE:8>20240101 <TIME_ON:6>101500 "
                              "<QSL_RCVD:1>Y <QSLRDATE:8>20240601 <APP_LoTW_QSLRDATE:10>2024-06-01\n<eor>\n";
    // A report that ends with the APP_LoTW_EOF marker is complete.
    QTest::newRow("rapporto") << testa + record + record + "<APP_LoTW_EOF>\n"
                              << int(RispostaLotw::Rapporto) << 2 << "2024-06-01 10:20:30";
    QTest::newRow("rapporto vuoto, senza ultima conferma")
        << QByteArray(
               "ARRL Logbook of the World Status Report\n<APP_LoTW_NUMREC:1>0\n<eoh>\n<APP_LoTW_EOF>\n")
        << int(RispostaLotw::Rapporto) << 0 << "";
    // Tags match without regard to case, a type after the length (:D) is accepted, and the one EOR
    // counts with no NUMREC field present.
    QTest::newRow("marche in minuscolo, campo con tipo")
        << QByteArray("<app_lotw_lastqsl:19:D>2023-12-31 23:59:59<EOH><call:5>IQ1AB<EOR><app_lotw_eof>")
        << int(RispostaLotw::Rapporto) << 1 << "2023-12-31 23:59:59";
    // An unreadable last-QSL date leaves ultimaQsl invalid, but the report is still a Rapporto.
    QTest::newRow("ultima conferma illeggibile")
        << QByteArray("<APP_LoTW_LASTQSL:10>ieri sera <EOH><APP_LoTW_EOF>") << int(RispostaLotw::Rapporto)
        << 0 << "";
    // Without the end marker the answer is Incompleta, yet the record and date read so far are
    // still returned.
    QTest::newRow("troncato") << testa + record << int(RispostaLotw::Incompleta) << 1
                              << "2024-06-01 10:20:30";
    // HTML pages are told apart by their text; a page with none of the known messages, or no bytes
    // at all, is Sconosciuta.
    QTest::newRow("password errata") << QByteArray(
                                            "<html><head><title>Logbook of the World</title></head><body>"
                                            "<B>Username/password incorrect</B></body></html>")
                                     << int(RispostaLotw::CredenzialiErrate) << 0 << "";
    QTest::newRow("limite di richieste")
        << QByteArray(
               "<html><body><h2>Page Request Limit!</h2>Please wait before trying again.</body></html>")
        << int(RispostaLotw::LimiteRichieste) << 0 << "";
    QTest::newRow("pagina qualunque")
        << QByteArray("<html><body>Logbook of the World is down for maintenance</body></html>")
        << int(RispostaLotw::Sconosciuta) << 0 << "";
    QTest::newRow("niente") << QByteArray() << int(RispostaLotw::Sconosciuta) << 0 << "";
}

void TestRichieste::lotw()
{
    QFETCH(QByteArray, risposta);
    QFETCH(int, tipo);
    QFETCH(int, conferme);
    QFETCH(QString, ultima);
    const RispostaLotw r = classificaLotw(risposta);
    QCOMPARE(int(r.tipo), tipo);
    QCOMPARE(r.conferme, conferme);
    // An invalid date compares as empty text; a valid one must be UTC.
    QCOMPARE(r.ultimaQsl.isValid() ? r.ultimaQsl.toString("yyyy-MM-dd HH:mm:ss") : QString(), ultima);
    if (r.ultimaQsl.isValid())
        QCOMPARE(r.ultimaQsl.timeSpec(), Qt::UTC);
}

// collegamento is the href of the .adi file, kept as written, relative or absolute.
void TestRichieste::eqsl_data()
{
    QTest::addColumn<QByteArray>("pagina");
    QTest::addColumn<int>("tipo");
    QTest::addColumn<QString>("collegamento");

    // Of the two links, the .adi one is taken, not the .txt.
    QTest::newRow("file costruito")
        << QByteArray("<HTML><BODY>Your ADIF log file has been built and may be downloaded.<BR>"
                      "<LI><A HREF=\"../downloadedfiles/IZ0XYZ_12345.adi\">.ADI file</A>"
                      "<LI><A HREF=\"../downloadedfiles/IZ0XYZ_12345.txt\">.TXT file</A></BODY></HTML>")
        << int(PaginaEqsl::FileCostruito) << "../downloadedfiles/IZ0XYZ_12345.adi";
    // Single quotes and lower-case text are recognised too.
    QTest::newRow("file costruito, apici semplici")
        << QByteArray("your adif log file has been built <a href='/downloadedfiles/x.adi'>x</a>")
        << int(PaginaEqsl::FileCostruito) << "/downloadedfiles/x.adi";
    // The built message with no link is Sconosciuta, not FileCostruito.
    QTest::newRow("file costruito senza collegamento")
        << QByteArray("Your ADIF log file has been built") << int(PaginaEqsl::Sconosciuta) << "";
    QTest::newRow("nessuna conferma")
        << QByteArray("<HTML>You have no log entries matching your request</HTML>")
        << int(PaginaEqsl::NessunaConferma) << "";
    QTest::newRow("password errata")
        << QByteArray("<HTML><BODY>Error: No such Username/Password found</BODY></HTML>")
        << int(PaginaEqsl::CredenzialiErrate) << "";
    // An unknown callsign counts as wrong credentials, like a wrong password.
    QTest::newRow("nominativo sconosciuto")
        << QByteArray("<HTML><BODY>Error: No such Callsign found</BODY></HTML>")
        << int(PaginaEqsl::CredenzialiErrate) << "";
    // Several accounts for one login call for a QTH nickname, so the page is MancaQth.
    QTest::newRow("nickname QTH richiesto")
        << QByteArray(
               "<HTML><BODY>Error: Multiple accounts match; please specify a QTHNickname</BODY></HTML>")
        << int(PaginaEqsl::MancaQth) << "";
    QTest::newRow("pagina qualunque")
        << QByteArray("<HTML>Server too busy</HTML>") << int(PaginaEqsl::Sconosciuta) << "";
}

void TestRichieste::eqsl()
{
    QFETCH(QByteArray, pagina);
    QFETCH(int, tipo);
    QFETCH(QString, collegamento);
    const PaginaEqsl p = classificaEqsl(pagina);
    QCOMPARE(int(p.tipo), tipo);
    QCOMPARE(p.collegamento, collegamento);
}

QTEST_GUILESS_MAIN(TestRichieste)
#include "test_richieste.moc"
