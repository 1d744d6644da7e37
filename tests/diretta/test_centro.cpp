// The live centre over a real archive: spots from a local cluster and datagrams built as
// WSJT-X writes them become rows for the sections they name; WSJT-X is answered with
// highlights; a logged QSO is written once, through the import service, and waits while
// the record form holds its section.
#include "diretta/centro.h"
#include "registro/diploma.h"
#include "store/engine/engine.h"
#include "support/connessionepropria.h"
#include "support/programdir.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkDatagram>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimeZone>
#include <QUdpSocket>

#include <cmath>

using namespace diretta;

namespace {

// Cuneo (IQ1XCN, JN34SJ) not worked; Torino (IQ1XTO, special II1XTO) worked; Genova (IQ1XGE)
// confirmed.
const QList<QMap<QString, QVariant>> SEZIONI = {
    {{"secodice", "0101"},
     {"senome", "Sezione di Torino"},
     {"secall", "IQ1XTO"},
     {"sespecial", "II1XTO"},
     {"sewwlocator", "JN35UB"},
     {"sestatus", "L"},
     {"sedata", "2024-03-01"},
     {"seora", "10.00"}},
    {{"secodice", "0102"},
     {"senome", "Sezione di Cuneo"},
     {"secall", "IQ1XCN"},
     {"sewwlocator", "JN34SJ"},
     {"sestatus", "N"}},
    {{"secodice", "0201"},
     {"senome", "Sezione di Genova"},
     {"secall", "IQ1XGE"},
     {"sewwlocator", "JN44LK"},
     {"sestatus", "C"},
     {"sedata", "2024-01-05"}},
};

const QDateTime ADESSO(QDate(2024, 6, 1), QTime(14, 30), QTimeZone::utc());

struct Banco
{
    ProgramDir dir;
    store::Workspace ws;
    std::shared_ptr<store::Database> db;
    std::unique_ptr<CentroDiretta> centro;
    QDateTime ora = ADESSO;

    explicit Banco(Impostazioni imp = {})
    {
        dir.creaDatabase(SEZIONI);
        db = ws.OpenDatabase(dir.file(QStringLiteral("Tarvoni.mdb")));
        centro = std::make_unique<CentroDiretta>(*db, dir.path());
        centro->adesso = [this] { return ora; };
        const double r = M_PI / 180;
        // JN45AA: the own station.
        centro->impostaStazione(QStringLiteral("IZ0XYZ"), std::make_pair(45.0 * r, 8.0 * r));
        imp.portaWsjtx = 0;  // any free port
        centro->impostaImpostazioni(imp);
    }
    QVariant valore(const QString &sql) const
    {
        QVariant v;
        suConnessionePropria(dir.file(QStringLiteral("Tarvoni.mdb")), QString(), [&](QSqlDatabase &c) {
            QSqlQuery q(c);
            if (q.exec(sql) && q.next())
                v = q.value(0);
            return QString();
        });
        return v;
    }
    int backup() const { return int(QDir(dir.path()).entryList({QStringLiteral("Tarvoni-*.bak")}).size()); }
};

QByteArray datagramma(wsjtx::Messaggio m, quint32 schema = 2)
{
    wsjtx::Datagramma d;
    d.schema = schema;
    d.id = QStringLiteral("WSJT-X");
    d.messaggio = std::move(m);
    return wsjtx::scrivi(d);
}

wsjtx::Decode decode(const QString &testo, qint32 snr = -10)
{
    wsjtx::Decode d;
    d.time = QTime(14, 29, 45);
    d.snr = snr;
    d.deltaFrequency = 1500;
    d.mode = QStringLiteral("~");
    d.message = testo;
    return d;
}

wsjtx::Status status(quint64 hz, const QString &modo)
{
    wsjtx::Status s;
    s.dialFrequency = hz;
    s.mode = modo;
    return s;
}

const char *ADIF_CUNEO = "<adif_ver:5>3.1.0 <programid:6>WSJT-X <EOH>\n"
                         "<call:6>IQ1XCN <gridsquare:4>JN34 <mode:3>FT8 <rst_sent:3>-07 <rst_rcvd:3>-12 "
                         "<qso_date:8>20240601 <time_on:6>142800 <qso_date_off:8>20240601 "
                         "<time_off:6>142945 <band:3>20m <freq:9>14.075500 <EOR>";

wsjtx::QsoLogged qsoCuneo()
{
    wsjtx::QsoLogged q;
    q.dateTimeOff = QDateTime(QDate(2024, 6, 1), QTime(14, 29, 45), QTimeZone::utc());
    q.dateTimeOn = QDateTime(QDate(2024, 6, 1), QTime(14, 28), QTimeZone::utc());
    q.dxCall = QStringLiteral("IQ1XCN");
    q.dxGrid = QStringLiteral("JN34");
    q.txFrequency = 14074000;
    q.mode = QStringLiteral("FT8");
    q.reportSent = QStringLiteral("-07");
    q.reportReceived = QStringLiteral("-12");
    return q;
}

// A "WSJT-X" on its own port: sends to the centre, reads what comes back.
struct WsjtxFinto
{
    QUdpSocket socket;
    quint16 verso;
    explicit WsjtxFinto(quint16 porta)
        : verso(porta)
    {
        socket.bind(QHostAddress::LocalHost, 0);
    }
    void invia(const QByteArray &d) { socket.writeDatagram(d, QHostAddress::LocalHost, verso); }
    QList<wsjtx::HighlightCallsign> evidenziati(int attesaMs = 2000)
    {
        QList<wsjtx::HighlightCallsign> h;
        (void)QTest::qWaitFor([&] { return socket.hasPendingDatagrams(); }, attesaMs);
        while (socket.hasPendingDatagrams()) {
            QByteArray b(int(socket.pendingDatagramSize()), '\0');
            socket.readDatagram(b.data(), b.size());
            if (const auto d = wsjtx::leggi(b))
                if (const auto *x = std::get_if<wsjtx::HighlightCallsign>(&d->messaggio))
                    h << *x;
        }
        return h;
    }
};

}  // namespace

class TestCentro : public QObject
{
    Q_OBJECT

private slots:
    void decodeDiUnaSezione_data();
    void decodeDiUnaSezione();
    void qsoRegistratoUnaVolta_data();
    void qsoRegistratoUnaVolta();
    void schedaInModifica();
    void datagrammiGuasti();
    void clusterLocale();
    void avvisiUnaVoltaLOra();
    void righeMassime();

    void dallAriaSoloIlContatto_data();
    void dallAriaSoloIlContatto();
    void attesaSopravviveAlKill();
    void dateFuoriMisura_data();
    void dateFuoriMisura();
    void mittentiEModiLimitati();
    void avvisoPerOgniModo();
    void multicastNonGruppo_data();
    void multicastNonGruppo();
    void copieDellAriaTenute();
    void perditeNellaRigaDiStato();
    void dopoIlQso();
    void fuoriSede_data();
    void fuoriSede();
    void rispostaAWsjtx();
};

void TestCentro::decodeDiUnaSezione_data()
{
    QTest::addColumn<QString>("messaggio");
    QTest::addColumn<quint32>("schema");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("codice");
    QTest::addColumn<QString>("stato");
    QTest::addColumn<bool>("evidenziato");

    QTest::newRow("CQ, schema 2") << "CQ IQ1XCN JN34" << 2u << "IQ1XCN"
                                  << "0102"
                                  << "N" << true;
    QTest::newRow("CQ POTA, schema 3") << "CQ POTA IQ1XCN JN34" << 3u << "IQ1XCN"
                                       << "0102"
                                       << "N" << true;
    QTest::newRow("risposta a un altro") << "IK1ABC IQ1XCN R-07" << 2u << "IQ1XCN"
                                         << "0102"
                                         << "N" << true;
    QTest::newRow("nominativo tra parentesi") << "<IQ1XCN> IK1ABC RR73" << 2u << "IQ1XCN"
                                              << "0102"
                                              << "N" << true;
    QTest::newRow("portatile") << "CQ IQ1XCN/P JN34" << 2u << "IQ1XCN/P"
                               << "0102"
                               << "N" << true;
    QTest::newRow("nominativo speciale, lavorata") << "CQ II1XTO JN35" << 3u << "II1XTO"
                                                   << "0101"
                                                   << "L" << true;
    QTest::newRow("confermata: nessun colore") << "CQ IQ1XGE JN44" << 2u << "IQ1XGE"
                                               << "0201"
                                               << "C" << false;
}

void TestCentro::decodeDiUnaSezione()
{
    QFETCH(QString, messaggio);
    QFETCH(quint32, schema);
    QFETCH(QString, call);
    QFETCH(QString, codice);
    QFETCH(QString, stato);
    QFETCH(bool, evidenziato);

    Banco b;
    b.centro->avvia();
    QVERIFY(b.centro->ascoltoWsjtx().attivo());
    WsjtxFinto w(b.centro->ascoltoWsjtx().porta());
    QSignalSpy righe(b.centro.get(), &CentroDiretta::rigaAggiunta);
    w.invia(datagramma(status(14074000, QStringLiteral("FT8")), schema));
    w.invia(datagramma(decode(messaggio), schema));
    QVERIFY(righe.wait(2000));

    QCOMPARE(b.centro->righe().size(), size_t(1));
    const Segnalazione &r = b.centro->righe().front();
    QCOMPARE(r.fonte, Fonte::Wsjtx);
    QCOMPARE(r.call, call);
    QCOMPARE(r.codice, codice);
    QCOMPARE(r.stato, stato);
    QCOMPARE(r.kHz, 14075.5);
    QCOMPARE(r.banda, QStringLiteral("20m"));
    QCOMPARE(r.modo, QStringLiteral("FT8"));
    QCOMPARE(r.spotterOSnr, QStringLiteral("-10 dB"));
    QCOMPARE(r.quando, QDateTime(QDate(2024, 6, 1), QTime(14, 29, 45), QTimeZone::utc()));
    QVERIFY(r.km > 0 && r.gradi >= 0 && r.gradi < 360);

    const auto h = w.evidenziati(evidenziato ? 2000 : 300);
    if (!evidenziato) {
        QVERIFY(h.isEmpty());
        return;
    }
    QCOMPARE(h.size(), 1);
    QCOMPARE(h[0].call, call);
    QCOMPARE(h[0].background, std::optional<wsjtx::Rgb>(diploma::coloreStato(stato)));
    // Closing the window clears what was highlighted.
    b.centro->cancellaEvidenziati();
    const auto tolti = w.evidenziati();
    QCOMPARE(tolti.size(), 1);
    QCOMPARE(tolti[0].call, call);
    QVERIFY(!tolti[0].background && !tolti[0].foreground);
}

void TestCentro::qsoRegistratoUnaVolta_data()
{
    QTest::addColumn<bool>("adifPrima");
    QTest::newRow("QSO Logged, poi Logged ADIF") << false;
    QTest::newRow("Logged ADIF, poi QSO Logged") << true;
}

void TestCentro::qsoRegistratoUnaVolta()
{
    QFETCH(bool, adifPrima);
    Banco b;
    b.centro->avvia();
    WsjtxFinto w(b.centro->ascoltoWsjtx().porta());
    QSignalSpy scritto(b.centro.get(), &CentroDiretta::archivioCambiato);
    const QByteArray qso = datagramma(qsoCuneo()),
                     adif = datagramma(wsjtx::LoggedAdif{QString::fromLatin1(ADIF_CUNEO)});
    w.invia(adifPrima ? adif : qso);
    w.invia(adifPrima ? qso : adif);
    QVERIFY(scritto.wait(3000));
    QTest::qWait(300);  // the second of the pair, had it been counted
    QCOMPARE(scritto.size(), 1);

    QCOMPARE(b.valore("SELECT sestatus FROM Tarvoni WHERE secodice = '0102'").toString(),
             QStringLiteral("L"));
    QCOMPARE(b.valore("SELECT sedata FROM Tarvoni WHERE secodice = '0102'").toString(),
             QStringLiteral("2024-06-01"));
    QCOMPARE(b.valore("SELECT seora FROM Tarvoni WHERE secodice = '0102'").toString(),
             QStringLiteral("14.28"));
    QCOMPARE(b.valore("SELECT count(*) FROM Collegamenti WHERE cocodice = '0102'").toInt(), 1);
    QCOMPARE(b.backup(), 1);
    QCOMPARE(b.centro->righe().front().commento, QStringLiteral("QSO registrato: sezione 0102 lavorata"));

    // The same QSO logged again, later in the run: nothing new, and no second backup.
    b.ora = b.ora.addSecs(3600);
    w.invia(qso);
    QTest::qWait(500);
    QCOMPARE(b.valore("SELECT count(*) FROM Collegamenti").toInt(), 1);
    QCOMPARE(b.backup(), 1);

    // A contact with a section that holds another one is kept, its record left alone.
    wsjtx::QsoLogged torino = qsoCuneo();
    torino.dxCall = QStringLiteral("IQ1XTO");
    w.invia(datagramma(torino));
    QVERIFY(scritto.wait(3000));
    QCOMPARE(b.valore("SELECT sedata FROM Tarvoni WHERE secodice = '0101'").toString(),
             QStringLiteral("2024-03-01"));
    QCOMPARE(b.valore("SELECT count(*) FROM Collegamenti WHERE cocodice = '0101'").toInt(), 1);
    QCOMPARE(b.backup(), 1);

    // A call of no section is not stored.
    wsjtx::QsoLogged altro = qsoCuneo();
    altro.dxCall = QStringLiteral("DL1ABC");
    w.invia(datagramma(altro));
    QTest::qWait(500);
    QCOMPARE(b.valore("SELECT count(*) FROM Collegamenti").toInt(), 2);
}

void TestCentro::schedaInModifica()
{
    Banco b;
    QString inModifica = QStringLiteral("0102");
    b.centro->sezioneInModifica = [&](const QString &codice) { return codice == inModifica; };
    b.centro->avvia();
    WsjtxFinto w(b.centro->ascoltoWsjtx().porta());
    QSignalSpy righe(b.centro.get(), &CentroDiretta::rigaAggiunta);
    w.invia(datagramma(qsoCuneo()));
    QVERIFY(righe.wait(2000));
    QCOMPARE(b.centro->inAttesa(), 1);
    QCOMPARE(b.centro->righe().front().commento,
             QStringLiteral("QSO in attesa: la scheda della sezione 0102 è in modifica"));
    QCOMPARE(b.valore("SELECT sestatus FROM Tarvoni WHERE secodice = '0102'").toString(),
             QStringLiteral("N"));
    // Already kept, so that nothing is lost if the program ends now.
    QCOMPARE(b.valore("SELECT count(*) FROM Collegamenti WHERE cocodice = '0102'").toInt(), 1);
    QCOMPARE(b.centro->descriviInAttesa(), QStringList{"IQ1XCN (sezione 0102)"});

    // Still held: it keeps waiting, and is not kept twice.
    b.centro->riprovaInAttesa();
    QCOMPARE(b.centro->inAttesa(), 1);
    QCOMPARE(b.valore("SELECT count(*) FROM Collegamenti").toInt(), 1);
    // The form was saved or left: it is written.
    inModifica.clear();
    b.centro->riprovaInAttesa();
    QCOMPARE(b.centro->inAttesa(), 0);
    QCOMPARE(b.valore("SELECT sestatus FROM Tarvoni WHERE secodice = '0102'").toString(),
             QStringLiteral("L"));
    QCOMPARE(b.valore("SELECT count(*) FROM Collegamenti").toInt(), 1);

    // At the program's end the record takes it, whatever the form holds.
    Banco fine;
    fine.centro->sezioneInModifica = [](const QString &) { return true; };
    fine.centro->avvia();
    WsjtxFinto w3(fine.centro->ascoltoWsjtx().porta());
    QSignalSpy righe3(fine.centro.get(), &CentroDiretta::rigaAggiunta);
    w3.invia(datagramma(qsoCuneo()));
    QVERIFY(righe3.wait(2000));
    fine.centro->scriviInAttesa();
    QCOMPARE(fine.centro->inAttesa(), 0);
    QCOMPARE(fine.valore("SELECT sestatus FROM Tarvoni WHERE secodice = '0102'").toString(),
             QStringLiteral("L"));
    QVERIFY(fine.centro->sezioneInModifica);  // the form's question stays for later QSOs

    // The box off: nothing is written.
    Banco spento([] {
        Impostazioni i;
        i.registraWsjtx = false;
        return i;
    }());
    spento.centro->avvia();
    WsjtxFinto w2(spento.centro->ascoltoWsjtx().porta());
    w2.invia(datagramma(qsoCuneo()));
    QTest::qWait(500);
    QCOMPARE(spento.valore("SELECT sestatus FROM Tarvoni WHERE secodice = '0102'").toString(),
             QStringLiteral("N"));
}

void TestCentro::datagrammiGuasti()
{
    Banco b;
    b.centro->avvia();
    WsjtxFinto w(b.centro->ascoltoWsjtx().porta());
    const QByteArray buono = datagramma(decode(QStringLiteral("CQ IQ1XCN JN34")));
    QByteArray ignoto = datagramma(wsjtx::Close{});
    ignoto[11] = 99;                        // an unknown message type
    w.invia(buono.left(buono.size() - 5));  // cut short
    w.invia(ignoto);
    w.invia(QByteArray(65000, 'x'));  // about the largest a UDP datagram can be
    QByteArray lunghezza = buono;
    lunghezza[12] = char(0x7f);  // the id's length runs past the end
    w.invia(lunghezza);
    QTest::qWait(500);
    QCOMPARE(b.centro->righe().size(), size_t(0));
    // And the listener still works.
    QSignalSpy righe(b.centro.get(), &CentroDiretta::rigaAggiunta);
    w.invia(buono);
    QVERIFY(righe.wait(2000));
}

void TestCentro::clusterLocale()
{
    QTcpServer nodo;
    QVERIFY(nodo.listen(QHostAddress::LocalHost));
    Impostazioni imp;
    imp.host = QStringLiteral("127.0.0.1");
    imp.porta = nodo.serverPort();
    Banco b(imp);
    b.centro->clienteCluster().orologio = [] { return ADESSO; };
    b.centro->connettiCluster();
    QVERIFY(nodo.waitForNewConnection(3000));
    QTcpSocket *s = nodo.nextPendingConnection();
    s->write("Benvenuti sul nodo di prova\r\nlogin: ");
    QVERIFY(QTest::qWaitFor([&] { return s->bytesAvailable() || s->waitForReadyRead(50); }, 3000));
    QCOMPARE(s->readAll(), QByteArray("IZ0XYZ\r\n"));
    QCOMPARE(b.centro->statoCluster().tipo, StatoFonte::Connessa);

    QSignalSpy righe(b.centro.get(), &CentroDiretta::rigaAggiunta);
    s->write(
        "\x07\x1b[1mDX de IK1ABC:     14025.0  IQ1XCN       CQ CQ                          1423Z\x1b[0m\r\n"
        "una riga qualsiasi\r\n" +
        QByteArray(600, 'A') + "\r\n" +
        "14026.0  IQ1XCN      1-Jun-2024 1425Z  ancora qui                  <IK2XYZ>\r\n"
        "DX de IK1ABC    7074.0  IQ1XTO       FT8 -12 dB                     1426Z\r\n");
    QVERIFY(QTest::qWaitFor([&] { return righe.size() >= 2; }, 3000));
    QTest::qWait(200);
    QCOMPARE(b.centro->righe().size(), size_t(2));  // the listing line updated the first row
    const Segnalazione &cn = b.centro->righe().back();
    QCOMPARE(cn.fonte, Fonte::Cluster);
    QCOMPARE(cn.codice, QStringLiteral("0102"));
    QCOMPARE(cn.kHz, 14026.0);
    QCOMPARE(cn.spotterOSnr, QStringLiteral("IK2XYZ"));
    QCOMPARE(cn.modo, QStringLiteral("CW"));
    // JN45AA to JN34SJ: the distance and heading of those locators' centres.
    QVERIFY2(cn.km > 40 && cn.km < 120, qPrintable(QString::number(cn.km)));
    QVERIFY2(cn.gradi > 200 && cn.gradi < 270, qPrintable(QString::number(cn.gradi)));
    QCOMPARE(b.centro->righe().front().codice, QStringLiteral("0101"));

    // The node drops the line: the client says it will try again.
    s->disconnectFromHost();
    QVERIFY(
        QTest::qWaitFor([&] { return b.centro->statoCluster().tipo == StatoFonte::Riconnessione; }, 3000));
    QVERIFY(b.centro->statoCluster().testo.startsWith(QStringLiteral("riconnessione tra 10 s")));
    b.centro->disconnettiCluster();
    QCOMPARE(b.centro->statoCluster().tipo, StatoFonte::Spenta);
}

void TestCentro::avvisiUnaVoltaLOra()
{
    Banco b;
    QSignalSpy avvisi(b.centro.get(), &CentroDiretta::avviso);
    Spot s;
    s.quando = ADESSO;
    s.kHz = 14025;
    s.banda = QStringLiteral("20m");
    s.modo = QStringLiteral("CW");
    s.call = QStringLiteral("IQ1XCN");
    s.spotter = QStringLiteral("IK1ABC");
    b.centro->spotArrivato(s);
    QCOMPARE(avvisi.size(), 1);
    QCOMPARE(avvisi[0][0].toString(), QStringLiteral("Sezione 0102 da lavorare in aria"));
    QCOMPARE(avvisi[0][1].toString(),
             QStringLiteral("IQ1XCN (Sezione di Cuneo) su 14025.0 kHz CW, dal cluster"));

    b.ora = ADESSO.addSecs(20 * 60);
    s.quando = b.ora;
    b.centro->spotArrivato(s);  // same section, band and mode within the hour
    QCOMPARE(avvisi.size(), 1);
    s.banda = QStringLiteral("40m");
    s.kHz = 7025;
    b.centro->spotArrivato(s);  // another band
    QCOMPARE(avvisi.size(), 2);
    b.ora = ADESSO.addSecs(61 * 60);
    s.quando = b.ora;
    s.banda = QStringLiteral("20m");
    s.kHz = 14025;
    b.centro->spotArrivato(s);  // the hour is over
    QCOMPARE(avvisi.size(), 3);

    // Worked sections alert only when the user asked for them; confirmed ones never.
    s.call = QStringLiteral("IQ1XTO");
    b.centro->spotArrivato(s);
    s.call = QStringLiteral("IQ1XGE");
    b.centro->spotArrivato(s);
    QCOMPARE(avvisi.size(), 3);
    Impostazioni i = b.centro->impostazioni();
    i.avvisaLavorate = true;
    b.centro->impostaImpostazioni(i);
    s.call = QStringLiteral("IQ1XTO");
    s.banda = QStringLiteral("15m");
    b.centro->spotArrivato(s);
    QCOMPARE(avvisi.size(), 4);
    QCOMPARE(avvisi[3][0].toString(), QStringLiteral("Sezione 0101 da confermare in aria"));
}

void TestCentro::righeMassime()
{
    Banco b;
    QSignalSpy tolte(b.centro.get(), &CentroDiretta::righeTolte);
    Spot s;
    s.quando = ADESSO;
    s.kHz = 14025;
    s.banda = QStringLiteral("20m");
    for (int i = 0; i < CentroDiretta::RIGHE_MASSIME + 5; ++i) {
        s.call = QStringLiteral("DL%1AB").arg(i);
        b.centro->spotArrivato(s);
    }
    QCOMPARE(b.centro->righe().size(), size_t(CentroDiretta::RIGHE_MASSIME));
    QCOMPARE(b.centro->righe().front().call, QStringLiteral("DL%1AB").arg(CentroDiretta::RIGHE_MASSIME + 4));
    QCOMPARE(b.centro->righe().back().call, QStringLiteral("DL5AB"));
    QCOMPARE(tolte.size(), 5);
    // A call whose row is gone comes back as a new row, not an update of a lost one.
    s.call = QStringLiteral("DL0AB");
    b.centro->spotArrivato(s);
    QCOMPARE(b.centro->righe().front().call, QStringLiteral("DL0AB"));
}

// A program on the network says a QSO was made, and nothing more: whatever its ADIF adds
// about status, confirmations or cards, the record goes at most from N to L, and the rest
// only among the kept contacts.
void TestCentro::dallAriaSoloIlContatto_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("campi");  // ADIF fields added to the record
    QTest::addColumn<QString>("codice");
    QTest::addColumn<QString>("stato");  // of the section afterwards
    QTest::addColumn<bool>("solaAdif");  // the Logged ADIF alone, without its QSO Logged twin

    const QString tutto = "<APP_TARVONI_STATUS:1>A <QSL_RCVD:1>Y <QSLRDATE:8>20240602 <LOTW_QSL_RCVD:1>Y "
                          "<LOTWQSLRDATE:8>20240602 <EQSL_QSL_RCVD:1>Y <APP_EQSL_AG:1>Y <QSL_SENT:1>Y "
                          "<QSLSDATE:8>20240601 <QSL_SENT_VIA:1>B";
    QTest::newRow("N, lo stato A") << "IQ1XCN" << "<APP_TARVONI_STATUS:1>A" << "0102" << "L" << true;
    QTest::newRow("N, tutto") << "IQ1XCN" << tutto << "0102" << "L" << true;
    QTest::newRow("L, tutto") << "IQ1XTO" << tutto << "0101" << "L" << true;
    QTest::newRow("N, conferma LoTW") << "IQ1XCN" << "<LOTW_QSL_RCVD:1>Y" << "0102" << "L" << true;
    QTest::newRow("N, con la coppia") << "IQ1XCN" << tutto << "0102" << "L" << false;
}

void TestCentro::dallAriaSoloIlContatto()
{
    QFETCH(QString, call);
    QFETCH(QString, campi);
    QFETCH(QString, codice);
    QFETCH(QString, stato);
    QFETCH(bool, solaAdif);
    Banco b;
    b.centro->avvia();
    WsjtxFinto w(b.centro->ascoltoWsjtx().porta());
    QSignalSpy righe(b.centro.get(), &CentroDiretta::rigaAggiunta);
    QString adif = QString::fromLatin1(ADIF_CUNEO);
    adif.replace("<call:6>IQ1XCN", QStringLiteral("<call:%1>%2").arg(call.size()).arg(call));
    adif.replace("<EOR>", campi + " <EOR>");
    if (!solaAdif) {
        wsjtx::QsoLogged q = qsoCuneo();
        q.dxCall = call;
        w.invia(datagramma(q));
    }
    w.invia(datagramma(wsjtx::LoggedAdif{adif}));
    QVERIFY(righe.wait(3000));
    QTest::qWait(300);
    QCOMPARE(b.valore("SELECT sestatus FROM Tarvoni WHERE secodice = '" + codice + "'").toString(), stato);
    QCOMPARE(b.valore("SELECT count(*) FROM Collegamenti WHERE cocodice = '" + codice + "'").toInt(), 1);
    QCOMPARE(b.valore("SELECT count(*) FROM Conferme").toInt(), 0);
    QCOMPARE(b.valore("SELECT count(*) FROM Cartoline").toInt(), 0);
    // The other sections are left alone.
    QCOMPARE(b.valore("SELECT group_concat(secodice || sestatus, ',') FROM (SELECT * FROM Tarvoni "
                      "WHERE secodice <> '" + codice + "' ORDER BY secodice)").toString(),
             codice == "0102" ? QStringLiteral("0101L,0201C") : QStringLiteral("0102N,0201C"));
}

// A QSO that waits for the record form is kept at once: a kill -9 of the program then
// loses nothing (the child process is this test itself, see main).
void TestCentro::attesaSopravviveAlKill()
{
#ifndef Q_OS_UNIX
    QSKIP("kill -9 is for Unix");
#else
    ProgramDir dir;
    dir.creaDatabase(SEZIONI);
    QProcess figlio;
    figlio.start(QCoreApplication::applicationFilePath(), {"--attesa", dir.file("Tarvoni.mdb")});
    QVERIFY(figlio.waitForStarted());
    QVERIFY(QTest::qWaitFor([&] { return figlio.canReadLine() || figlio.waitForReadyRead(50); }, 10000));
    const quint16 porta = quint16(figlio.readLine().trimmed().toUInt());
    QVERIFY(porta > 0);
    WsjtxFinto w(porta);
    w.invia(datagramma(qsoCuneo()));
    QVERIFY(QTest::qWaitFor([&] { return figlio.canReadLine() || figlio.waitForReadyRead(50); }, 10000));
    QCOMPARE(figlio.readLine().trimmed(), QByteArray("in attesa 1"));
    figlio.kill();  // SIGKILL: no exit handler runs
    QVERIFY(figlio.waitForFinished(5000));
    QCOMPARE(figlio.exitStatus(), QProcess::CrashExit);
    QString integrita;
    suConnessionePropria(dir.file("Tarvoni.mdb"), QString(), [&](QSqlDatabase &c) {
        QSqlQuery q(c);
        if (q.exec("PRAGMA integrity_check") && q.next())
            integrita = q.value(0).toString();
        return QString();
    });
    QCOMPARE(integrita, QStringLiteral("ok"));
    QVariant kept, stato;
    suConnessionePropria(dir.file("Tarvoni.mdb"), QString(), [&](QSqlDatabase &c) {
        QSqlQuery q(c);
        if (q.exec("SELECT count(*) FROM Collegamenti WHERE cocodice = '0102' AND cocall = 'IQ1XCN'") && q.next())
            kept = q.value(0);
        if (q.exec("SELECT sestatus FROM Tarvoni WHERE secodice = '0102'") && q.next())
            stato = q.value(0);
        return QString();
    });
    QCOMPARE(kept.toInt(), 1);
    QCOMPARE(stato.toString(), QStringLiteral("N"));  // the form held the record
#endif
}

void TestCentro::dateFuoriMisura_data()
{
    QTest::addColumn<QString>("data");  // QSO_DATE; the clock says 2024-06-01 14:30 UTC
    QTest::addColumn<bool>("scritto");
    QTest::newRow("1900") << "19000101" << false;
    QTest::newRow("1944") << "19441231" << false;
    QTest::newRow("1945") << "19450101" << true;
    QTest::newRow("domani") << "20240602" << true;  // another time zone's today
    QTest::newRow("dopodomani") << "20240603" << false;
    QTest::newRow("2200") << "22000101" << false;
}

void TestCentro::dateFuoriMisura()
{
    QFETCH(QString, data);
    QFETCH(bool, scritto);
    Banco b;
    b.centro->avvia();
    WsjtxFinto w(b.centro->ascoltoWsjtx().porta());
    QSignalSpy fallita(b.centro.get(), &CentroDiretta::registrazioneFallita);
    QSignalSpy cambiato(b.centro.get(), &CentroDiretta::archivioCambiato);
    QString adif = QString::fromLatin1(ADIF_CUNEO);
    adif.replace("20240601", data);
    w.invia(datagramma(wsjtx::LoggedAdif{adif}));
    QVERIFY(QTest::qWaitFor([&] { return !fallita.isEmpty() || !cambiato.isEmpty(); }, 3000));
    QCOMPARE(cambiato.size(), int(scritto));
    QCOMPARE(b.valore("SELECT count(*) FROM Collegamenti").toInt(), int(scritto));
    if (!scritto)
        QCOMPARE(fallita.at(0).at(0).toString(),
                 QStringLiteral("Collegamento con IQ1XCN non registrato: la data %1 non è plausibile (prima "
                                "del 1945 o nel futuro).")
                     .arg(QDate::fromString(data, "yyyyMMdd").toString("dd/MM/yyyy")));
}

// A peer that invents a name for every message, or a mode of any length, makes the program
// keep no more than a few instances of what it says.
void TestCentro::mittentiEModiLimitati()
{
    Banco b;
    b.centro->avvia();
    WsjtxFinto w(b.centro->ascoltoWsjtx().porta());
    const auto inviaDa = [&](const QString &id, wsjtx::Messaggio m) {
        wsjtx::Datagramma d;
        d.id = id;
        d.messaggio = std::move(m);
        w.invia(wsjtx::scrivi(d));
    };
    QSignalSpy righe(b.centro.get(), &CentroDiretta::rigaAggiunta);
    QSignalSpy aggiornate(b.centro.get(), &CentroDiretta::rigaAggiornata);
    // The first instance tells its frequency; then more instances than are kept.
    inviaDa("primo", status(14074000, "FT8"));
    for (int i = 0; i < CentroDiretta::MITTENTI_MASSIMI; ++i)
        inviaDa(QStringLiteral("altro %1").arg(i), status(7074000, "FT8"));
    inviaDa("ultimo", status(7074000, "FT4"));
    inviaDa("ultimo", decode("CQ IQ1XCN JN34"));
    QVERIFY(righe.wait(3000));
    QCOMPARE(b.centro->righe().front().banda, QStringLiteral("40m"));
    QCOMPARE(b.centro->righe().front().modo, QStringLiteral("FT4"));
    inviaDa("primo", decode("CQ IQ1XTO JN35"));  // forgotten: no frequency, no band
    QVERIFY(righe.wait(3000));
    QCOMPARE(b.centro->righe().front().call, QStringLiteral("IQ1XTO"));
    QCOMPARE(b.centro->righe().front().banda, QString());

    // A mode longer than any real one is not taken: the last one told stays.
    inviaDa("ultimo", status(7074000, QString(17, u'X')));
    inviaDa("ultimo", decode("CQ IQ1XCN JN34"));
    QVERIFY(aggiornate.wait(3000));  // its row of a moment ago
    const Segnalazione &cn = b.centro->righe().at(size_t(aggiornate.last().at(0).toInt()));
    QCOMPARE(cn.call, QStringLiteral("IQ1XCN"));
    QCOMPARE(cn.modo, QStringLiteral("FT4"));
    // An instance with a name longer than any real one, and a message longer than any
    // decode, are not read.
    const int prima = int(b.centro->righe().size());
    inviaDa(QString(CentroDiretta::ID_MASSIMO + 1, u'W'), decode("CQ IQ1XGE JN44"));
    inviaDa("ultimo", decode("CQ IQ1XGE JN44 " + QString(CentroDiretta::MESSAGGIO_MASSIMO, u'Z')));
    QTest::qWait(400);
    QCOMPARE(int(b.centro->righe().size()), prima);
}

// An alert once per section, band and mode: the same section on the same band in a second
// mode is news; the same mode written in other letters is not.
void TestCentro::avvisoPerOgniModo()
{
    Banco b;
    b.centro->avvia();
    WsjtxFinto w(b.centro->ascoltoWsjtx().porta());
    QSignalSpy avvisi(b.centro.get(), &CentroDiretta::avviso);
    const auto ascolta = [&](const QString &modo) {
        w.invia(datagramma(status(14074000, modo)));
        w.invia(datagramma(decode("CQ IQ1XCN JN34")));
        QTest::qWait(200);
    };
    ascolta("FT8");
    QCOMPARE(avvisi.size(), 1);
    ascolta("ft8 ");
    QCOMPARE(avvisi.size(), 1);
    ascolta("FT4");
    QCOMPARE(avvisi.size(), 2);
    QVERIFY(avvisi[1][1].toString().contains(" FT4, da WSJT-X"));
    ascolta("FT8");
    QCOMPARE(avvisi.size(), 2);
}

void TestCentro::multicastNonGruppo_data()
{
    QTest::addColumn<QString>("multicast");
    for (const char *a : {"0.0.0.0", "::", "255.255.255.255", "127.0.0.1"})
        QTest::newRow(a) << a;
}

void TestCentro::multicastNonGruppo()
{
    QFETCH(QString, multicast);
    Impostazioni i;
    i.multicastWsjtx = multicast;
    Banco b(i);
    b.centro->avvia();
    QCOMPARE(b.centro->statoWsjtx().tipo, StatoFonte::Rifiutata);
    QCOMPARE(b.centro->statoWsjtx().testo,
             QStringLiteral("rifiutato (multicast=%1 nella sezione [WSJTX] di Tarvoni.ini non è un indirizzo di "
                            "gruppo multicast)")
                 .arg(multicast));
    QVERIFY(!b.centro->ascoltoWsjtx().attivo());
}

// Each run that logs from the air backs up once; only the newest few of those stay, and
// the backups of imports and the user's own files are never touched.
void TestCentro::copieDellAriaTenute()
{
    Impostazioni imp;
    imp.copieWsjtx = 2;
    imp.portaWsjtx = 0;  // a free port: another test may hold the usual one
    Banco b(imp);
    const QStringList altri{"Tarvoni-20240101-000000.bak", "Tarvoni-aria-mia.bak", "Tarvoni.OLD"};
    for (const QString &f : altri) {
        QFile x(b.dir.file(f));
        QVERIFY(x.open(QIODevice::WriteOnly));
    }
    const QStringList chiamate{"IQ1XCN", "IQ1XTO", "IQ1XGE", "IQ1XCN"};
    for (int run = 0; run < chiamate.size(); ++run) {
        auto centro = std::make_unique<CentroDiretta>(*b.db, b.dir.path());
        const QDateTime ora = ADESSO.addSecs(run * 3600);
        centro->adesso = [ora] { return ora; };
        centro->impostaImpostazioni(imp);
        centro->avvia();
        WsjtxFinto w(centro->ascoltoWsjtx().porta());
        QSignalSpy cambiato(centro.get(), &CentroDiretta::archivioCambiato);
        wsjtx::QsoLogged q = qsoCuneo();
        q.dxCall = chiamate[run];
        q.dateTimeOn = q.dateTimeOff = ora.addSecs(-60 * (run + 1) * 37);
        w.invia(datagramma(q));
        QVERIFY(cambiato.wait(3000));
    }
    QStringList aria = QDir(b.dir.path()).entryList({"Tarvoni-aria-2*.bak"}, QDir::Files, QDir::Name);
    QCOMPARE(aria.size(), 2);
    // The newest run's (the names carry the local time).
    QVERIFY2(aria.last().contains(ADESSO.addSecs(3 * 3600).toLocalTime().toString("yyyyMMdd-HHmm")),
             qPrintable(aria.join(' ')));
    for (const QString &f : altri)
        QVERIFY2(QFileInfo::exists(b.dir.file(f)), qPrintable(f));
}

// What the system drops in a burst is told beside the listener's state.
void TestCentro::perditeNellaRigaDiStato()
{
#ifndef Q_OS_LINUX
    QSKIP("the system does not tell its drops here");
#else
    Banco b;
    b.centro->avvia();
    const QString prima = b.centro->statoWsjtx().testo;
    WsjtxFinto w(b.centro->ascoltoWsjtx().porta());
    QByteArray battito = datagramma(wsjtx::Heartbeat{3, "2.6.1", "a1b2c3"}) + QByteArray(32 * 1024, '\0');
    for (int i = 0; i < 1500; ++i)
        w.invia(battito);
    QTRY_VERIFY(b.centro->statoWsjtx().testo.contains(QStringLiteral(" messaggi persi: troppi in una volta")));
    QVERIFY(b.centro->statoWsjtx().testo.startsWith(prima + QStringLiteral(" - ")));
#endif
}

// A QSO just logged: every row of its section takes the new status, WSJT-X paints the call
// in it at once, and a QSO with a call of no section is told.
void TestCentro::dopoIlQso()
{
    Banco b;
    b.centro->avvia();
    WsjtxFinto w(b.centro->ascoltoWsjtx().porta());
    w.invia(datagramma(status(14074000, "FT8")));
    w.invia(datagramma(decode("CQ IQ1XCN JN34")));
    const auto colori = w.evidenziati();
    QCOMPARE(colori.size(), 1);
    QCOMPARE(colori[0].background, std::optional<wsjtx::Rgb>(diploma::coloreStato("N")));
    Spot s;
    s.quando = ADESSO;
    s.kHz = 7025;
    s.banda = QStringLiteral("40m");
    s.modo = QStringLiteral("CW");
    s.call = QStringLiteral("IQ1XCN");
    b.centro->spotArrivato(s);

    QSignalSpy scritto(b.centro.get(), &CentroDiretta::archivioCambiato);
    w.invia(datagramma(qsoCuneo()));
    QVERIFY(scritto.wait(3000));
    const auto dopo = w.evidenziati();
    QVERIFY(!dopo.isEmpty());
    QCOMPARE(dopo.last().call, QStringLiteral("IQ1XCN"));
    QCOMPARE(dopo.last().background, std::optional<wsjtx::Rgb>(diploma::coloreStato("L")));
    int righe = 0;
    for (const Segnalazione &r : b.centro->righe())
        if (r.codice == "0102") {
            ++righe;
            QCOMPARE(r.stato, QStringLiteral("L"));
        }
    QCOMPARE(righe, 2);  // the decode's on 20 m (the QSO's updates it) and the spot's on 40 m

    QSignalSpy detto(b.centro.get(), &CentroDiretta::registrazioneFallita);
    wsjtx::QsoLogged altro = qsoCuneo();
    altro.dxCall = QStringLiteral("DL1ABC");
    w.invia(datagramma(altro));
    QVERIFY(detto.wait(3000));
    QCOMPARE(detto.at(0).at(0).toString(), QStringLiteral("QSO con DL1ABC: nessuna sezione con questo nominativo"));
}

void TestCentro::fuoriSede_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<bool>("fuori");
    QTest::newRow("a casa") << "IQ1XCN" << false;
    QTest::newRow("QRP") << "IQ1XCN/QRP" << false;
    QTest::newRow("altro paese") << "EA8/IQ1XCN" << true;
    QTest::newRow("altra regione") << "IT9/IQ1XCN" << true;
    QTest::newRow("portatile") << "IQ1XCN/P" << false;
    QTest::newRow("altra zona") << "IQ1XCN/8" << true;
    QTest::newRow("marittimo mobile") << "IQ1XCN/MM" << true;
}

// The section's call heard away from home is marked, and no distance is given from a
// locator where the station is not.
void TestCentro::fuoriSede()
{
    QFETCH(QString, call);
    QFETCH(bool, fuori);
    Banco b;
    Spot s;
    s.quando = ADESSO;
    s.kHz = 14025;
    s.banda = QStringLiteral("20m");
    s.modo = QStringLiteral("CW");
    s.call = call;
    b.centro->spotArrivato(s);
    const Segnalazione &r = b.centro->righe().front();
    QCOMPARE(r.codice, QStringLiteral("0102"));
    QCOMPARE(r.fuoriSede, fuori);
    QCOMPARE(r.km < 0, fuori);
    QCOMPARE(r.gradi < 0, fuori);
}

// A decode answered: WSJT-X gets a Reply with the decode's own fields, back at the port it
// sent from; its Status with the call says it took it, its silence makes the user check its
// "Accept UDP requests".
void TestCentro::rispostaAWsjtx()
{
    Banco b;
    b.centro->attesaRispostaMs = 300;
    b.centro->avvia();
    WsjtxFinto w(b.centro->ascoltoWsjtx().porta());
    QSignalSpy notizie(b.centro.get(), &CentroDiretta::notizia);
    w.invia(datagramma(status(14074000, "FT8")));
    wsjtx::Decode d = decode("CQ IQ1XCN JN34", -7);
    d.deltaTime = 0.3;
    d.lowConfidence = true;
    w.invia(datagramma(d));
    (void)w.evidenziati();  // the highlight of the decode
    QCOMPARE(b.centro->righe().size(), size_t(1));
    const qint64 id = b.centro->righe().front().id;
    QString esito;
    QVERIFY2(b.centro->rispondi(id, &esito), qPrintable(esito));
    QCOMPARE(esito, QStringLiteral("Risposta a IQ1XCN inviata a WSJT-X (CQ IQ1XCN JN34)"));
    QVERIFY(QTest::qWaitFor([&] { return w.socket.hasPendingDatagrams(); }, 2000));
    const auto r = wsjtx::leggi(w.socket.receiveDatagram().data());
    QVERIFY(r);
    QCOMPARE(r->id, QStringLiteral("WSJT-X"));
    QCOMPARE(r->messaggio, wsjtx::Messaggio(wsjtx::Reply{d.time, -7, 0.3, 1500, "~", "CQ IQ1XCN JN34", true, 0}));

    wsjtx::Status chiama = status(14074000, "FT8");
    chiama.dxCall = QStringLiteral("IQ1XCN");
    w.invia(datagramma(chiama));
    QVERIFY(notizie.wait(2000));
    QCOMPARE(notizie.at(0).at(0).toString(), QStringLiteral("WSJT-X chiama IQ1XCN"));
    QTest::qWait(500);
    QCOMPARE(notizie.size(), 1);  // nothing more once taken

    // Not taken: WSJT-X's status names no call.
    QVERIFY(b.centro->rispondi(id, &esito));
    w.invia(datagramma(status(14074000, "FT8")));
    QVERIFY(notizie.wait(2000));
    QCOMPARE(notizie.at(1).at(0).toString(),
             QStringLiteral("WSJT-X non ha risposto a IQ1XCN: attivare «Accept UDP requests» in File > Settings > "
                            "Reporting di WSJT-X."));

    // A spot of the cluster is no decode.
    Spot s;
    s.quando = ADESSO;
    s.kHz = 7025;
    s.banda = QStringLiteral("40m");
    s.call = QStringLiteral("IQ1XTO");
    b.centro->spotArrivato(s);
    QVERIFY(!b.centro->rispondi(b.centro->righe().front().id, &esito));
    QCOMPARE(esito, QStringLiteral("La riga non è una decodifica di WSJT-X: non c'è nulla a cui rispondere."));
}

// The child of attesaSopravviveAlKill: a centre whose every section is held by the form.
// It says its port, then "in attesa N" once the QSO waits; then it waits to be killed.
static int figlioInAttesa(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    store::Workspace ws;
    auto db = ws.OpenDatabase(QString::fromLocal8Bit(argv[2]));
    CentroDiretta centro(*db, QFileInfo(QString::fromLocal8Bit(argv[2])).absolutePath() + u'/');
    centro.adesso = [] { return ADESSO; };
    centro.sezioneInModifica = [](const QString &) { return true; };
    Impostazioni imp;
    imp.portaWsjtx = 0;
    centro.impostaImpostazioni(imp);
    centro.avvia();
    QObject::connect(&centro, &CentroDiretta::rigaAggiunta, [&] {
        printf("in attesa %d\n", int(centro.inAttesa()));
        fflush(stdout);
    });
    printf("%u\n", unsigned(centro.ascoltoWsjtx().porta()));
    fflush(stdout);
    return app.exec();
}

int main(int argc, char **argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--attesa") == 0)
        return figlioInAttesa(argc, argv);
    QCoreApplication app(argc, argv);
    TestCentro t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}
#include "test_centro.moc"
