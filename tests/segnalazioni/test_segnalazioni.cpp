// The window of the live spots, from the program's entry: rows fed to the centre as the
// cluster and WSJT-X give them, the filter, the stop to the scrolling, the way to the record
// form, the state of the sources, the settings in Tarvoni.ini, the windows that show a QSO
// logged from the air, and the alerts on a desktop bus of the test's own.
#include "app/profilo.h"
#include "diretta/centro.h"
#include "diretta/wsjtx.h"
#include "maintenance/compatta.h"
#include "registro/diploma.h"
#include "segnalazioni/avvisi.h"
#include "segnalazioni/impostazioni.h"
#include "segnalazioni/registraqso.h"
#include "segnalazioni/segnalazioni.h"
#include "store/engine/localeformat.h"
#include "support/ambiente.h"

#include <hamlib/rig.h>
#include <hamlib/rotator.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkDatagram>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>
#include <QUrl>

#include <cmath>
#include <memory>
#include <numbers>

namespace w = diretta::wsjtx;

namespace {

const QString PROPRIO = QStringLiteral("JN45AA");  // the locator of ProgramDir::iniStandard

Riga sezione(const QString &codice, const QString &nome, const QString &call, const QString &stato,
             const QString &locatore, const QString &special = QString())
{
    Riga r = riga(codice, call, stato, nome);
    r.insert(QStringLiteral("sewwlocator"), locatore);
    if (!special.isEmpty())
        r.insert(QStringLiteral("sespecial"), special);
    return r;
}

// One section of each status, one without a locator, and one a record form can work on.
QList<Riga> elenco(const QString &nomeCuneo = QStringLiteral("Sezione di Cuneo"))
{
    return {
        sezione("0101", "Sezione di Torino", "IQ1XTO", "L", "JN35UB", "II1XTO"),
        sezione("0102", nomeCuneo, "IQ1XCN", "N", "JN34SJ"),
        sezione("0103", "Sezione di Alessandria", "IQ1XAL", "C", "JN44HV"),
        sezione("0104", "Sezione di Milano", "IQ2XMI", "A", "JN45NL"),
        sezione("0105", "Sezione di Lodi", "IQ2XLO", "N", ""),
        sezione("0106", "Sezione di Roma", "IQ0XRM", "N", "JN61FV"),
    };
}

// Distance (on the program's 40009 km circumference) and heading from the own station, as
// Hamlib measures them.
std::pair<QString, QString> qrbHamlib(const QString &locatore)
{
    double lon1 = 0, lat1 = 0, lon2 = 0, lat2 = 0, km = 0, azimut = 0;
    locator2longlat(&lon1, &lat1, PROPRIO.toLatin1().constData());
    locator2longlat(&lon2, &lat2, locatore.toLatin1().constData());
    qrb(lon1, lat1, lon2, lat2, &km, &azimut);
    const double angolo = km / (111.2 * 180.0 / std::numbers::pi);  // Hamlib's own km per degree
    return {QString::number(int(std::floor(angolo * 40009.0 / (2 * std::numbers::pi) + 0.5))),
            QString::number(std::lround(azimut) % 360)};
}

diretta::Spot spot(const QString &call, double kHz, const QString &banda, const QString &modo,
                   const QTime &ora, const QString &commento = QStringLiteral("CQ"))
{
    diretta::Spot s;
    s.quando = QDateTime(QDateTime::currentDateTimeUtc().date(), ora, Qt::UTC);
    s.spotter = QStringLiteral("IK1ABC");
    s.kHz = kHz;
    s.call = call;
    s.commento = commento;
    s.banda = banda;
    s.modo = modo;
    return s;
}

const diretta::Mittente WSJTX{QHostAddress(QHostAddress::LocalHost), 2238, QStringLiteral("WSJT-X"), 3};

w::Datagramma statoWsjtx(quint64 dialHz, const QString &modo)
{
    w::Status s;
    s.dialFrequency = dialHz;
    s.mode = modo;
    return {3, QStringLiteral("WSJT-X"), s};
}

w::Datagramma decodifica(const QTime &ora, int snr, quint32 df, const QString &messaggio)
{
    w::Decode d;
    d.time = ora;
    d.snr = snr;
    d.deltaFrequency = df;
    d.mode = QStringLiteral("~");
    d.message = messaggio;
    return {3, QStringLiteral("WSJT-X"), d};
}

w::Datagramma registrato(const QString &call, const QDateTime &inizio)
{
    w::QsoLogged q;
    q.dateTimeOn = inizio;
    q.dateTimeOff = inizio.addSecs(90);
    q.dxCall = call;
    q.txFrequency = 14074000;
    q.mode = QStringLiteral("FT8");
    q.reportSent = QStringLiteral("-10");
    q.reportReceived = QStringLiteral("-12");
    return {3, QStringLiteral("WSJT-X"), q};
}

// A UDP port nobody holds now.
quint16 portaLibera()
{
    QUdpSocket s;
    s.bind(QHostAddress::LocalHost, 0);
    return s.localPort();
}

// A DX cluster node on 127.0.0.1: it asks for the login and keeps what the client sends.
class Nodo : public QTcpServer
{
public:
    Nodo()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            ultima = nextPendingConnection();
            connect(ultima, &QTcpSocket::readyRead, this, [this] { ricevuti += ultima->readAll(); });
            ultima->write("login: ");
        });
    }
    void invia(const QByteArray &riga)
    {
        ultima->write(riga);
        ultima->flush();
    }
    QTcpSocket *ultima = nullptr;
    QByteArray ricevuti;
};

// A click on a check box's box.
void spunta(QCheckBox *c)
{
    QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(8, c->height() / 2));
}

// Text typed into a box that had something else, then Tab to the next control.
void scrivi(QLineEdit *e, const QString &testo)
{
    QTest::mouseClick(e, Qt::LeftButton);
    QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, testo);
    QTest::keyClick(e, Qt::Key_Tab);
}

// The program started over its own program directory, its alerts kept off the desktop of
// whoever runs the tests, and the window opened from the menu.
struct Banco
{
    explicit Banco(const QList<Riga> &righe = elenco())
        : amb(righe)
    {}

    QString fileini() const { return amb.pd.file(QStringLiteral("Tarvoni.ini")); }
    void impostaIni(const QString &sezione, const QString &chiave, const QString &valore) const
    {
        QVERIFY(profilo::scrivi(fileini(), sezione, chiave, valore));
    }
    QString ini(const QString &sezione, const QString &chiave) const
    {
        return profilo::leggi(fileini(), sezione, chiave, QStringLiteral("<assente>"), 256).testo;
    }

    bool avvia()
    {
        if (!amb.avvia() || !amb.a.centro || !amb.a.avvisi)
            return false;
        amb.a.avvisi->impostaBus(QDBusConnection(QStringLiteral("nessun bus")));
        return true;
    }
    bool apri()
    {
        if (!amb.a.menu && !avvia())
            return false;
        amb.a.menu->findChild<QAction *>(QStringLiteral("G_segnalazioni"))->trigger();
        w = qobject_cast<Segnalazioni *>(amb.a.menu->finestra(QStringLiteral("G_segnalazioni")));
        if (!w || !QTest::qWaitForWindowExposed(w))
            return false;
        // Rows reach the table at once, so that each step can read it (one test below keeps
        // the window's own pace).
        if (subito)
            w->impostaRaccolta(0);
        QApplication::setActiveWindow(w);
        return QTest::qWaitForWindowActive(w);
    }

    diretta::CentroDiretta &centro() const { return *amb.a.centro; }
    template <class T> T *c(const char *nome) const { return w->findChild<T *>(QString::fromLatin1(nome)); }
    QTableView *griglia() const { return c<QTableView>("dbgsegnalazioni"); }
    QStringList righe() const { return righeDi(griglia()->model()); }
    QStringList nominativi() const
    {
        QStringList calls;
        const QAbstractItemModel *m = griglia()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            calls << m->index(r, 2).data().toString();
        return calls;
    }
    // The filter's choice made with the keyboard, as the user does in the closed list.
    void scegliFiltro(int scelta) const
    {
        auto *cmb = c<QComboBox>("cmbfiltro");
        cmb->setFocus(Qt::TabFocusReason);
        QTest::keyClick(cmb, Qt::Key_Home);
        for (int i = 0; i < scelta; ++i)
            QTest::keyClick(cmb, Qt::Key_Down);
    }
    // As the mouse gives it: a click, then the second press that makes it double.
    void doppioClic(int riga) const
    {
        const QPoint p = griglia()->visualRect(griglia()->model()->index(riga, 2)).center();
        QTest::mouseClick(griglia()->viewport(), Qt::LeftButton, {}, p);
        QTest::mouseDClick(griglia()->viewport(), Qt::LeftButton, {}, p);
    }

    Ambiente amb;
    Segnalazioni *w = nullptr;
    bool subito = true;
};

// A bus of the test's own, apart from the desktop's, with nobody on it but whom the test puts.
class BusPrivato
{
public:
    BusPrivato()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            return;
        QFile conf(m_dir.filePath(QStringLiteral("bus.conf")));
        if (!conf.open(QIODevice::WriteOnly))
            return;
        conf.write(QStringLiteral(
                       "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                       "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                       "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                       .arg(m_dir.path())
                       .toUtf8());
        conf.close();
        m_demone.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + conf.fileName(), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        if (m_demone.waitForStarted() && m_demone.waitForReadyRead(10000))
            indirizzo = QString::fromUtf8(m_demone.readLine()).trimmed();
    }
    ~BusPrivato()
    {
        for (const QString &n : std::as_const(m_connessioni))
            QDBusConnection::disconnectFromBus(n);
        m_demone.kill();
        m_demone.waitForFinished();
    }
    QDBusConnection connessione(const QString &nome)
    {
        m_connessioni << nome;
        return QDBusConnection::connectToBus(indirizzo, nome);
    }

    QString indirizzo;  // empty when no bus could be started

private:
    QTemporaryDir m_dir;
    QProcess m_demone;
    QStringList m_connessioni;
};

}  // namespace

// The desktop's notification service, as the test plays it.
class ServizioNotifiche : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QStringList capacita;
    QList<QVariantList> ricevute;

public slots:
    QStringList GetCapabilities() { return capacita; }
    uint Notify(const QString &applicazione, uint sostituisce, const QString &icona, const QString &titolo,
                const QString &testo, const QStringList &azioni, const QVariantMap &suggerimenti,
                int scadenza)
    {
        ricevute << QVariantList{applicazione, sostituisce, icona,        titolo,
                                 testo,        azioni,      suggerimenti, scadenza};
        return uint(ricevute.size());
    }
};

class TestSegnalazioni : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
        rig_set_debug(RIG_DEBUG_NONE);
    }
    void cleanupTestCase() { QLocale::setDefault(QLocale::c()); }

    void righe_data();
    void righe();
    void filtro_data();
    void filtro();
    void pausaTieneFermaLaVista();
    void restaAlPassoDelCentro();
    void doppioClicApreLaScheda();
    void clusterDallaFinestra();
    void registrazioneFallitaNellaRigaDiStato();
    void impostazioniScritteERilette_data();
    void impostazioniScritteERilette();
    void impostazioniLetteAllAvvio();
    void valoriPredefiniti_data();
    void valoriPredefiniti();
    void nodoTroppoLungoAllAvvio();
    void qsoAggiornaLeFinestre_data();
    void qsoAggiornaLeFinestre();
    void avvisi_data();
    void avvisi();
    void chiusuraCancellaEvidenziati();
    void compattazioneRifaIlCentro();
    void conteggioQuandoEsceUnaRigaNascosta();
    void testiOstiliNonAllarganoNeGirano();
    void qsoInAttesaAllUscita();
    void doppioClicRispondeAWsjtx();
    void avvisiAFinestraChiusa();
    void righeRaccolteOgni100ms();
    void radioDallaFinestra();
    void registraQsoInUnPasso();
    void porteFuoriMisura_data();
    void porteFuoriMisura();
};

void TestSegnalazioni::righe_data()
{
    QTest::addColumn<bool>("daWsjtx");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("locatore");   // of the section, for the expected distance and heading
    QTest::addColumn<QStringList>("celle");  // Ora to Commento

    QTest::newRow("cluster, sezione da lavorare")
        << false << "IQ1XCN"
        << "JN34SJ"
        << QStringList{"14:23", "Cluster", "IQ1XCN", "0102", "Sezione di Cuneo", "Non lavorato", "14025,0",
                       "20m",   "CW",      "IK1ABC", "CQ"};
    QTest::newRow("cluster, nominativo speciale di una sezione lavorata")
        << false << "II1XTO"
        << "JN35UB"
        << QStringList{"14:23", "Cluster", "II1XTO", "0101", "Sezione di Torino", "Lavorato", "14025,0",
                       "20m",   "CW",      "IK1ABC", "CQ"};
    QTest::newRow("cluster, sezione senza locatore")
        << false << "IQ2XLO" << QString()
        << QStringList{"14:23", "Cluster", "IQ2XLO", "0105", "Sezione di Lodi", "Non lavorato", "14025,0",
                       "20m",   "CW",      "IK1ABC", "CQ"};
    QTest::newRow("cluster, nominativo di nessuna sezione")
        << false << "DL1ABC" << QString()
        << QStringList{"14:23", "Cluster", "DL1ABC", "", "", "", "14025,0", "20m", "CW", "IK1ABC", "CQ"};
    QTest::newRow("WSJT-X, sezione confermata")
        << true << "IQ1XAL"
        << "JN44HV"
        << QStringList{"12:30",   "WSJT-X", "IQ1XAL", "0103",   "Sezione di Alessandria", "Confermato",
                       "14075,2", "20m",    "FT8",    "-12 dB", "CQ IQ1XAL JN44"};
}

// A spot or a decode becomes a row with its section, status, distance and heading; the
// status cell has the status colour.
void TestSegnalazioni::righe()
{
    QFETCH(bool, daWsjtx);
    QFETCH(QString, call);
    QFETCH(QString, locatore);
    QFETCH(QStringList, celle);
    Banco b;
    QVERIFY(b.apri());
    b.scegliFiltro(3);
    QCOMPARE(b.c<QComboBox>("cmbfiltro")->currentText(), "Tutte le segnalazioni");
    if (daWsjtx) {
        b.centro().datagrammaArrivato(statoWsjtx(14074000, "FT8"), WSJTX);
        b.centro().datagrammaArrivato(decodifica(QTime(12, 30, 15), -12, 1234, "CQ " + call + " JN44"),
                                      WSJTX);
    } else {
        b.centro().spotArrivato(spot(call, 14025.0, "20m", "CW", QTime(14, 23)));
    }
    const auto [km, gradi] = locatore.isEmpty() ? std::pair<QString, QString>() : qrbHamlib(locatore);
    // A section's row says how often it was heard in 30 days: this once.
    const QString ascolti = celle[3].isEmpty() ? QString() : QStringLiteral("sentita 1 volta in 30 giorni");
    QCOMPARE(b.righe(), QStringList{(celle + QStringList{km, gradi, ascolti}).join(u'|')});
    const QModelIndex stato = b.griglia()->model()->index(0, 5);
    if (celle[5].isEmpty()) {
        QVERIFY(!stato.data(Qt::BackgroundRole).isValid());
    } else {
        QCOMPARE(stato.data(Qt::BackgroundRole).value<QBrush>().color().rgba(),
                 diploma::coloreStato(celle[5].left(1)));
    }
    QCOMPARE(b.c<QLabel>("lblconteggio")->text(), "Segnalazioni mostrate: 1 di 1");
}

void TestSegnalazioni::filtro_data()
{
    QTest::addColumn<int>("scelta");
    QTest::addColumn<QString>("testo");
    QTest::addColumn<QStringList>("mostrati");  // newest first
    QTest::newRow("da lavorare") << 0 << "Sezioni da lavorare (N)" << QStringList{"IQ2XLO", "IQ1XCN"};
    QTest::newRow("da lavorare o da confermare")
        << 1 << "Da lavorare o da confermare (N e L)" << QStringList{"IQ2XLO", "IQ1XTO", "IQ1XCN"};
    QTest::newRow("tutte le sezioni")
        << 2 << "Tutte le sezioni" << QStringList{"IQ2XLO", "IQ2XMI", "IQ1XAL", "IQ1XTO", "IQ1XCN"};
    QTest::newRow("tutte le segnalazioni")
        << 3 << "Tutte le segnalazioni"
        << QStringList{"IQ2XLO", "DL1ABC", "IQ2XMI", "IQ1XAL", "IQ1XTO", "IQ1XCN"};
}

// The four choices of the filter, the first being what the window opens with.
void TestSegnalazioni::filtro()
{
    QFETCH(int, scelta);
    QFETCH(QString, testo);
    QFETCH(QStringList, mostrati);
    Banco b;
    QVERIFY(b.apri());
    QCOMPARE(b.c<QComboBox>("cmbfiltro")->currentIndex(), 0);
    int minuto = 0;
    for (const char *call : {"IQ1XCN", "IQ1XTO", "IQ1XAL", "IQ2XMI", "DL1ABC", "IQ2XLO"})
        b.centro().spotArrivato(spot(call, 7012.0, "40m", "CW", QTime(9, minuto++)));
    b.scegliFiltro(scelta);
    QCOMPARE(b.c<QComboBox>("cmbfiltro")->currentText(), testo);
    QCOMPARE(b.nominativi(), mostrati);
    QCOMPARE(b.c<QLabel>("lblconteggio")->text(),
             QStringLiteral("Segnalazioni mostrate: %1 di 6").arg(mostrati.size()));
}

// While the scrolling is stopped, rows that arrive and rows that change leave the view as
// it is; started again, it shows them all, on the row the user had chosen.
void TestSegnalazioni::pausaTieneFermaLaVista()
{
    Banco b;
    QVERIFY(b.apri());
    b.scegliFiltro(3);
    for (int i = 0; i < 40; ++i)
        b.centro().spotArrivato(
            spot(QStringLiteral("DL%1ABC").arg(i), 14000.0 + i, "20m", "CW", QTime(8, i)));
    QTableView *g = b.griglia();
    g->setCurrentIndex(g->model()->index(10, 2));
    g->verticalScrollBar()->setValue(5);
    QApplication::processEvents();
    const QStringList prima = b.righe();
    const QModelIndex inAlto = g->indexAt(QPoint(2, 2));
    const QString scelta = g->currentIndex().data().toString();

    spunta(b.c<QCheckBox>("chkpausa"));
    QVERIFY(b.c<QCheckBox>("chkpausa")->isChecked());
    b.centro().spotArrivato(spot("IQ1XCN", 14025.0, "20m", "CW", QTime(9, 0)));
    b.centro().spotArrivato(spot("IQ1XTO", 14030.0, "20m", "CW", QTime(9, 1)));
    // The same call on the same band a minute later: its row changes in the centre.
    b.centro().spotArrivato(spot("DL39ABC", 14039.0, "20m", "CW", QTime(8, 40), "QRZ?"));
    QApplication::processEvents();
    QCOMPARE(b.righe(), prima);
    QCOMPARE(g->indexAt(QPoint(2, 2)), inAlto);
    QCOMPARE(g->currentIndex().data().toString(), scelta);
    QCOMPARE(b.c<QLabel>("lblconteggio")->text(),
             "Segnalazioni mostrate: 40 di 40 (scorrimento fermo: 2 nuove in attesa)");

    spunta(b.c<QCheckBox>("chkpausa"));
    QVERIFY(!b.c<QCheckBox>("chkpausa")->isChecked());
    QCOMPARE(b.nominativi().mid(0, 3), (QStringList{"IQ1XTO", "IQ1XCN", "DL39ABC"}));
    QCOMPARE(g->model()->index(2, 10).data().toString(), "QRZ?");
    QCOMPARE(g->model()->rowCount(), 42);
    QCOMPARE(g->currentIndex().data().toString(), scelta);
    QCOMPARE(b.c<QLabel>("lblconteggio")->text(), "Segnalazioni mostrate: 42 di 42");
}

// Running or stopped, the list ends as the centre is: rows added, changed and dropped at the
// centre's limit.
void TestSegnalazioni::restaAlPassoDelCentro()
{
    Banco b;
    QVERIFY(b.apri());
    b.scegliFiltro(3);
    const auto uguale = [&b] {
        const auto &righe = b.centro().righe();
        const QAbstractItemModel *m = b.griglia()->model();
        if (m->rowCount() != int(righe.size()))
            return false;
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, 2).data().toString() != righe[size_t(r)].call ||
                m->index(r, 10).data().toString() != righe[size_t(r)].commento)
                return false;
        return true;
    };
    const int oltre = diretta::CentroDiretta::RIGHE_MASSIME + 5;
    for (int giro = 0; giro < 2; ++giro) {
        const bool fermo = giro == 1;
        if (fermo)
            spunta(b.c<QCheckBox>("chkpausa"));
        for (int i = 0; i < oltre; ++i)
            b.centro().spotArrivato(spot(QStringLiteral("DL%1X%2").arg(giro).arg(i), 14000.0, "20m", "CW",
                                         QTime(10 + giro, 0).addSecs(i)));
        b.centro().spotArrivato(spot(QStringLiteral("DL%1X%2").arg(giro).arg(oltre - 3), 14000.0, "20m", "CW",
                                     QTime(10 + giro, 0).addSecs(oltre), "di nuovo"));
        if (fermo)
            spunta(b.c<QCheckBox>("chkpausa"));
        QVERIFY2(uguale(), fermo ? "fermo" : "in corsa");
        QCOMPARE(b.griglia()->model()->rowCount(), diretta::CentroDiretta::RIGHE_MASSIME);
        QCOMPARE(b.griglia()->model()->index(2, 10).data().toString(), "di nuovo");
    }
}

// A double-click on a row of a section opens the record form on it; a row of no section
// opens nothing.
void TestSegnalazioni::doppioClicApreLaScheda()
{
    Banco b;
    QVERIFY(b.apri());
    b.scegliFiltro(3);
    b.centro().spotArrivato(spot("IQ1XAL", 7012.0, "40m", "CW", QTime(9, 0)));
    b.centro().spotArrivato(spot("DL1ABC", 7013.0, "40m", "CW", QTime(9, 1)));
    QCOMPARE(b.nominativi(), (QStringList{"DL1ABC", "IQ1XAL"}));
    b.doppioClic(0);
    QVERIFY(!b.amb.a.menu->finestra("G_Tarvoni"));
    b.doppioClic(1);
    QWidget *scheda = b.amb.a.menu->finestra("G_Tarvoni");
    QVERIFY(scheda && scheda->isVisible());
    QCOMPARE(scheda->findChild<QLineEdit *>("txtsecodice")->text(), "0103");
    QCOMPARE(scheda->findChild<QLineEdit *>("txtsenome")->text(), "Sezione di Alessandria");
    QVERIFY(scheda->findChild<QRadioButton *>("optconfermato")->isChecked());
    QVERIFY(b.amb.m.mostrati.isEmpty());
}

// The cluster from the window: no node named, a node connected and spotting, disconnected.
void TestSegnalazioni::clusterDallaFinestra()
{
    Banco b;
    QVERIFY(b.apri());
    QCOMPARE(b.c<QLabel>("lblcluster")->text(), "Cluster: spento");
    QCOMPARE(b.c<QLineEdit>("txtcall")->placeholderText(), "IZ0XYZ");
    QVERIFY(!b.c<QPushButton>("cmddisconnetti")->isEnabled());
    QTest::mouseClick(b.c<QPushButton>("cmdconnetti"), Qt::LeftButton);
    QCOMPARE(b.c<QLabel>("lblcluster")->text(), "Cluster: spento (nessun nodo indicato)");

    Nodo nodo;
    scrivi(b.c<QLineEdit>("txthost"), "127.0.0.1");
    scrivi(b.c<QLineEdit>("txtporta"), QString::number(nodo.serverPort()));
    QTest::mouseClick(b.c<QPushButton>("cmdconnetti"), Qt::LeftButton);
    QTRY_COMPARE(b.c<QLabel>("lblcluster")->text(), "Cluster: connesso");
    QVERIFY(b.c<QPushButton>("cmddisconnetti")->isEnabled());
    QTRY_VERIFY(nodo.ricevuti.contains("IZ0XYZ"));
    nodo.invia("DX de IK1ABC:    14025.0  IQ1XCN       CQ CQ                          1423Z\r\n");
    QTRY_COMPARE(b.nominativi(), QStringList{"IQ1XCN"});
    QCOMPARE(b.righe().first().section(u'|', 0, 5),
             "14:23|Cluster|IQ1XCN|0102|Sezione di Cuneo|Non lavorato");

    QTest::mouseClick(b.c<QPushButton>("cmddisconnetti"), Qt::LeftButton);
    QCOMPARE(b.c<QLabel>("lblcluster")->text(), "Cluster: spento");
    QVERIFY(!b.c<QPushButton>("cmddisconnetti")->isEnabled());
}

// A QSO that WSJT-X logged and that cannot be written is told in the status line.
void TestSegnalazioni::registrazioneFallitaNellaRigaDiStato()
{
    Banco b;
    QVERIFY(b.apri());
    QSignalSpy fallita(&b.centro(), &diretta::CentroDiretta::registrazioneFallita);
    const w::LoggedAdif dataSbagliata{"\n<adif_ver:5>3.1.0\n<programid:6>WSJT-X\n<EOH>\n<call:6>IQ0XRM "
                                      "<qso_date:8>20241345 <time_on:6>180400 <mode:3>FT8 <EOR>"};
    b.centro().datagrammaArrivato({3, QStringLiteral("WSJT-X"), dataSbagliata}, WSJTX);
    QCOMPARE(fallita.size(), 1);
    QCOMPARE(b.c<QLabel>("lblstato")->text(),
             "Collegamento di WSJT-X non registrato (IQ0XRM): data non valida (QSO_DATE 20241345)");
    QCOMPARE(b.amb.stati().filter("0106").first(), "0106=N");
}

void TestSegnalazioni::impostazioniScritteERilette_data()
{
    QTest::addColumn<QString>("controllo");
    QTest::addColumn<QString>("scritto");  // typed in a box; empty: a click on a check box
    QTest::addColumn<QString>("sezione");
    QTest::addColumn<QString>("chiave");
    QTest::addColumn<QString>("valore");
    QTest::addColumn<QString>("mostrato");  // the box's text at the next start, or the check as 0/1
    QTest::newRow("nodo") << "txthost"
                          << " dx.esempio.invalid "
                          << "Cluster"
                          << "host"
                          << "dx.esempio.invalid"
                          << "dx.esempio.invalid";
    QTest::newRow("porta") << "txtporta"
                           << "8000"
                           << "Cluster"
                           << "porta"
                           << "8000"
                           << "8000";
    QTest::newRow("porta vuota") << "txtporta"
                                 << ""
                                 << "Cluster"
                                 << "porta"
                                 << "<assente>"
                                 << "7300";
    QTest::newRow("nominativo") << "txtcall"
                                << "iz0xyz/p"
                                << "Cluster"
                                << "call"
                                << "IZ0XYZ/P"
                                << "IZ0XYZ/P";
    QTest::newRow("connessione all'avvio") << "chkavvio"
                                           << ""
                                           << "Cluster"
                                           << "avvio"
                                           << "1"
                                           << "1";
    QTest::newRow("registrazione dei QSO") << "chkregistra"
                                           << ""
                                           << "WSJTX"
                                           << "registra"
                                           << "0"
                                           << "0";
    QTest::newRow("avvisi per le lavorate") << "chklavorate"
                                            << ""
                                            << "Segnalazioni"
                                            << "lavorate"
                                            << "1"
                                            << "1";
}

// What the user changes is in Tarvoni.ini at once, reaches the centre, and is there at the
// next start.
void TestSegnalazioni::impostazioniScritteERilette()
{
    QFETCH(QString, controllo);
    QFETCH(QString, scritto);
    QFETCH(QString, sezione);
    QFETCH(QString, chiave);
    QFETCH(QString, valore);
    QFETCH(QString, mostrato);
    ProgramDir pd;
    pd.iniStandard();
    pd.creaDatabase(elenco());
    const QString fileini = pd.file("Tarvoni.ini");
    const auto mostra = [&controllo](QWidget *w) {
        QWidget *c = w->findChild<QWidget *>(controllo);
        if (auto *e = qobject_cast<QLineEdit *>(c))
            return e->text();
        return QString::number(qobject_cast<QCheckBox *>(c)->isChecked());
    };
    QString prima;
    {
        MessaggiScriptati m;
        Avvio a(m);
        a.terminaProgramma = [] {};
        QVERIFY(a.avvia(pd.path()));
        a.menu->G_segnalazioni_Click();
        QWidget *w = a.menu->finestra("G_segnalazioni");
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QApplication::setActiveWindow(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
        prima = mostra(w);
        if (auto *e = w->findChild<QLineEdit *>(controllo))
            scrivi(e, scritto);
        else
            spunta(w->findChild<QCheckBox *>(controllo));
        QCOMPARE(profilo::leggi(fileini, sezione, chiave, "<assente>", 256).testo, valore);
        QCOMPARE(segnalazioni::leggiImpostazioni(fileini).host, a.centro->impostazioni().host);
        QCOMPARE(segnalazioni::leggiImpostazioni(fileini).porta, a.centro->impostazioni().porta);
        QCOMPARE(segnalazioni::leggiImpostazioni(fileini).call, a.centro->impostazioni().call);
        QCOMPARE(segnalazioni::leggiImpostazioni(fileini).clusterAllAvvio,
                 a.centro->impostazioni().clusterAllAvvio);
        QCOMPARE(segnalazioni::leggiImpostazioni(fileini).registraWsjtx,
                 a.centro->impostazioni().registraWsjtx);
        QCOMPARE(segnalazioni::leggiImpostazioni(fileini).avvisaLavorate,
                 a.centro->impostazioni().avvisaLavorate);
        // The other keys stay as they were: the station's first of all.
        QCOMPARE(profilo::leggi(fileini, "INI_utente", "INI_call", "", 256).testo, "iz0xyz");
        a.menu->findChild<QAction *>("Mnu_esci")->trigger();
        delete a.menu.data();
    }
    MessaggiScriptati m;
    Avvio a(m);
    a.terminaProgramma = [] {};
    QVERIFY(a.avvia(pd.path()));
    a.menu->G_segnalazioni_Click();
    QWidget *w = a.menu->finestra("G_segnalazioni");
    QVERIFY(w);
    QCOMPARE(mostra(w), mostrato);
    if (controllo != "txtporta" || !scritto.isEmpty())
        QVERIFY(mostra(w) != prima);
    delete a.menu.data();
}

// The settings reach the centre at start, with the window never opened: the cluster is
// connected, WSJT-X heard on the port chosen; the window then shows what came meanwhile.
void TestSegnalazioni::impostazioniLetteAllAvvio()
{
    Nodo nodo;
    const quint16 porta = portaLibera();
    Banco b;
    b.impostaIni("Cluster", "host", "127.0.0.1");
    b.impostaIni("Cluster", "porta", QString::number(nodo.serverPort()));
    b.impostaIni("Cluster", "call", "IZ0XYZ/P");
    b.impostaIni("Cluster", "avvio", "1");
    b.impostaIni("WSJTX", "porta", QString::number(porta));
    b.impostaIni("WSJTX", "registra", "0");
    b.impostaIni("Segnalazioni", "ore", "3");
    b.impostaIni("Segnalazioni", "lavorate", "1");
    b.impostaIni("Segnalazioni", "suono", "1");
    QVERIFY(b.avvia());
    const diretta::Impostazioni &i = b.centro().impostazioni();
    QCOMPARE(i.host, "127.0.0.1");
    QCOMPARE(i.porta, nodo.serverPort());
    QCOMPARE(i.call, "IZ0XYZ/P");
    QVERIFY(i.clusterAllAvvio);
    QCOMPARE(i.indirizzoWsjtx, "127.0.0.1");
    QCOMPARE(i.portaWsjtx, porta);
    QVERIFY(!i.registraWsjtx);
    QCOMPARE(i.oreAvvisi, 3);
    QVERIFY(i.avvisaLavorate);
    QVERIFY(b.amb.a.avvisi->suono);
    QTRY_VERIFY(nodo.ricevuti.contains("IZ0XYZ/P\r\n"));

    // WSJT-X sends to the port of Tarvoni.ini.
    QUdpSocket wsjtx;
    wsjtx.writeDatagram(w::scrivi(statoWsjtx(7074000, "FT8")), QHostAddress::LocalHost, porta);
    wsjtx.writeDatagram(w::scrivi(decodifica(QTime(7, 15), -3, 800, "CQ IQ1XCN JN34")),
                        QHostAddress::LocalHost, porta);
    QTRY_COMPARE(b.centro().righe().size(), size_t(1));

    QVERIFY(b.apri());
    QCOMPARE(b.c<QLabel>("lblcluster")->text(), "Cluster: connesso");
    QCOMPARE(b.c<QLabel>("lblwsjtx")->text(),
             QStringLiteral("WSJT-X: in ascolto su 127.0.0.1:%1").arg(porta));
    QCOMPARE(b.nominativi(), QStringList{"IQ1XCN"});
    QCOMPARE(b.righe().first().section(u'|', 0, 9),
             "07:15|WSJT-X|IQ1XCN|0102|Sezione di Cuneo|Non lavorato|7074,8|40m|FT8|-3 dB");
    QCOMPARE(b.c<QLineEdit>("txthost")->text(), "127.0.0.1");
    QCOMPARE(b.c<QLineEdit>("txtcall")->text(), "IZ0XYZ/P");
    QVERIFY(b.c<QCheckBox>("chkavvio")->isChecked());
    QVERIFY(!b.c<QCheckBox>("chkregistra")->isChecked());
    QVERIFY(b.c<QCheckBox>("chklavorate")->isChecked());
}

void TestSegnalazioni::valoriPredefiniti_data()
{
    QTest::addColumn<QByteArray>("ini");  // after the station's section
    QTest::addColumn<QString>(
        "atteso");  // host|porta|call|avvio|indirizzo|porta|multicast|registra|ore|lavorate|suono|copie
    QTest::addColumn<QStringList>("nominate");  // the keys the message names, in order
    QTest::newRow("nessuna sezione") << QByteArray() << "|7300||0|127.0.0.1|2237||1|1|0|0|10" << QStringList();
    QTest::newRow("chiavi vuote") << QByteArray(
                                         "[Cluster]\r\nhost=\r\nporta=\r\n[WSJTX]\r\nindirizzo=\r\nporta=\r\n"
                                         "registra=\r\n[Segnalazioni]\r\nore=\r\n")
                                  << "|7300||0|127.0.0.1|2237||1|1|0|0|10" << QStringList();
    // Each value out of measure keeps its default, and the user is told which and why.
    QTest::newRow("valori fuori misura")
        << QByteArray("[cluster]\r\nPORTA=70000\r\navvio=si\r\n[wsjtx]\r\nporta=0\r\nregistra=2\r\n"
                      "copie=-3\r\n[segnalazioni]\r\nore=0\r\nlavorate=x\r\n")
        << "|7300||0|127.0.0.1|2237||1|1|0|0|10"
        << QStringList{"porta [Cluster]",    "avvio [Cluster]", "porta [WSJTX]", "registra [WSJTX]",
                       "copie [WSJTX]", "ore [Segnalazioni]", "lavorate [Segnalazioni]"};
    QTest::newRow("porte negative o di testo")
        << QByteArray("[Cluster]\r\nporta=-1\r\n[WSJTX]\r\nporta=duemila\r\n")
        << "|7300||0|127.0.0.1|2237||1|1|0|0|10" << QStringList{"porta [Cluster]", "porta [WSJTX]"};
    // A group that is no group would listen to the whole network: refused, no group used.
    for (const char *indirizzo : {"0.0.0.0", "::", "255.255.255.255", "127.0.0.1", "gruppo"})
        QTest::addRow("multicast=%s", indirizzo)
            << "[WSJTX]\r\nmulticast=" + QByteArray(indirizzo) + "\r\n"
            << "|7300||0|127.0.0.1|2237||1|1|0|0|10" << QStringList{"multicast [WSJTX]"};
    QTest::newRow("tutto indicato")
        << QByteArray(
               "[Cluster]\r\nhost= dx.esempio.invalid \r\nporta=8000\r\ncall=iz0xyz/p\r\navvio=1\r\n"
               "[WSJTX]\r\nindirizzo=192.168.1.2\r\nporta=2238\r\nmulticast=239.255.0.1\r\nregistra=0\r\n"
               "copie=3\r\n[Segnalazioni]\r\nore=4\r\nlavorate=1\r\nsuono=1\r\n")
        << "dx.esempio.invalid|8000|IZ0XYZ/P|1|192.168.1.2|2238|239.255.0.1|0|4|1|1|3" << QStringList();
    // Cut to its first 255 characters the name would be another node: not used at all.
    QTest::newRow("nodo troppo lungo")
        << "[Cluster]\r\nhost=" + QByteArray(300, 'a') + ".esempio.invalid\r\nporta=8000\r\n"
        << "|8000||0|127.0.0.1|2237||1|1|0|0|10" << QStringList{"host [Cluster]"};
}

// What Tarvoni.ini lacks keeps its default; what it holds out of measure too, and is named.
void TestSegnalazioni::valoriPredefiniti()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, atteso);
    QFETCH(QStringList, nominate);
    ProgramDir pd;
    pd.scriviIni("[INI_utente]\r\nINI_call=IZ0XYZ\r\n" + ini);
    QString errore;
    const diretta::Impostazioni i = segnalazioni::leggiImpostazioni(pd.file("Tarvoni.ini"), &errore);
    QStringList dette;
    static const QRegularExpression chiave(QStringLiteral("Il valore di (\\w+) nella sezione (\\[\\w+\\])"));
    for (auto m = chiave.globalMatch(errore); m.hasNext();) {
        const auto x = m.next();
        dette << x.captured(1) + u' ' + x.captured(2);
    }
    QCOMPARE(dette, nominate);
    if (QTest::currentDataTag() == QLatin1String("nodo troppo lungo"))
        QCOMPARE(errore, QStringLiteral("Il valore di host nella sezione [Cluster] di Tarvoni.ini è "
                                        "troppo lungo (316 caratteri, al massimo 255): non è stato "
                                        "usato, correggerlo."));
    if (QTest::currentDataTag() == QLatin1String("porte negative o di testo"))
        QCOMPARE(errore, QStringLiteral("Il valore di porta nella sezione [Cluster] di Tarvoni.ini (-1) non è "
                                        "valido: deve essere un numero da 1 a 65535. Si usa 7300.\n\n"
                                        "Il valore di porta nella sezione [WSJTX] di Tarvoni.ini (duemila) non è "
                                        "valido: deve essere un numero da 1 a 65535. Si usa 2237."));
    const QStringList letto{i.host,
                            QString::number(i.porta),
                            i.call,
                            QString::number(i.clusterAllAvvio),
                            i.indirizzoWsjtx,
                            QString::number(i.portaWsjtx),
                            i.multicastWsjtx,
                            QString::number(i.registraWsjtx),
                            QString::number(i.oreAvvisi),
                            QString::number(i.avvisaLavorate),
                            QString::number(i.suono),
                            QString::number(i.copieWsjtx)};
    QCOMPARE(letto.join(u'|'), atteso);
}

// At start the user is told, and the centre does not go to a node cut from the name.
void TestSegnalazioni::nodoTroppoLungoAllAvvio()
{
    ProgramDir pd;
    pd.iniStandard();
    QFile f(pd.file("Tarvoni.ini"));
    QVERIFY(f.open(QIODevice::Append));
    f.write("[Cluster]\r\nhost=" + QByteArray(300, 'a') + ".esempio.invalid\r\navvio=1\r\n");
    f.close();
    pd.creaDatabase(elenco());
    MessaggiScriptati m;
    Avvio a(m);
    a.terminaProgramma = [] {};
    QVERIFY(a.avvia(pd.path()));
    QCOMPARE(m.mostrati.size(), 1);
    QCOMPARE(m.mostrati[0].testo,
             QStringLiteral("Il valore di host nella sezione [Cluster] di Tarvoni.ini è troppo lungo (316 "
                            "caratteri, al massimo 255): non è stato usato, correggerlo."));
    QCOMPARE(m.mostrati[0].stile, int(msg::EsclamativoOk));
    QCOMPARE(a.centro->impostazioni().host, QString());
    QCOMPARE(a.centro->statoCluster().tipo, diretta::StatoFonte::Spenta);
    a.menu->findChild<QAction *>("Mnu_esci")->trigger();
    delete a.menu.data();
}

void TestSegnalazioni::qsoAggiornaLeFinestre_data()
{
    QTest::addColumn<QString>("fine");  // how the form's modification ends; empty: not modifying
    QTest::newRow("scheda non in modifica") << "";
    QTest::newRow("modifica salvata") << "cmdconferma";
    QTest::newRow("modifica annullata") << "cmdannulla";
    QTest::newRow("scheda chiusa") << "cmdfine";
}

// A QSO that WSJT-X logs shows in the open record form and the status list without opening
// them again; while the form modifies that very section, the QSO waits for the form to be
// saved, cancelled or closed.
void TestSegnalazioni::qsoAggiornaLeFinestre()
{
    QFETCH(QString, fine);
    Banco b;
    QVERIFY(b.apri());
    b.amb.a.menu->G_situazione_Click();
    QWidget *sit = b.amb.a.menu->finestra("G_situazione");
    QTest::mouseClick(sit->findChild<QRadioButton *>("optmancanti"), Qt::LeftButton, {}, QPoint(8, 8));
    QTest::mouseClick(sit->findChild<QPushButton *>("cmdvedi"), Qt::LeftButton);
    const auto mancanti = [sit] {
        QStringList codici;
        const QAbstractItemModel *m = sit->findChild<QTableView *>("dbgtarvoni")->model();
        for (int r = 0; r < m->rowCount(); ++r)
            codici << m->index(r, 2).data().toString();
        codici.sort();
        return codici;
    };
    QCOMPARE(mancanti(), (QStringList{"0102", "0105", "0106"}));

    b.amb.a.menu->apriScheda("0106");
    QPointer<QWidget> scheda = b.amb.a.menu->finestra("G_Tarvoni");
    QVERIFY(scheda && QTest::qWaitForWindowExposed(scheda));
    const auto campo = [&scheda](const char *nome) { return scheda->findChild<QLineEdit *>(nome); };
    if (!fine.isEmpty()) {
        QTest::mouseClick(scheda->findChild<QPushButton *>("cmdmodify"), Qt::LeftButton);
        QApplication::setActiveWindow(scheda);
        QVERIFY(QTest::qWaitForWindowActive(scheda));
        scrivi(campo("txtsenome"), "Sezione di Roma Capitale");
    }

    const QDateTime inizio(QDate(2024, 3, 12), QTime(18, 4), Qt::UTC);
    b.centro().datagrammaArrivato(registrato("IQ0XRM", inizio), WSJTX);
    if (!fine.isEmpty()) {
        QCOMPARE(b.centro().inAttesa(), 1);
        QCOMPARE(b.amb.stati().filter("0106").first(), "0106=N");
        QCOMPARE(campo("txtsenome")->text(), "Sezione di Roma Capitale");
        QVERIFY(campo("txtsedata")->text().isEmpty());
        b.scegliFiltro(3);
        QCOMPARE(b.righe().first().section(u'|', 10, 10),
                 "QSO in attesa: la scheda della sezione 0106 è in modifica");
        // The form's own button, not the one of its search window (a child window of it).
        QPushButton *pulsante = nullptr;
        for (QPushButton *p : scheda->findChildren<QPushButton *>(fine))
            if (p->window() == scheda)
                pulsante = p;
        QVERIFY(pulsante);
        QTest::mouseClick(pulsante, Qt::LeftButton);
    }
    QTRY_COMPARE(b.amb.stati().filter("0106").first(), "0106=L");
    QCOMPARE(b.centro().inAttesa(), 0);
    QCOMPARE(mancanti(), (QStringList{"0102", "0105"}));
    if (fine == "cmdfine") {
        QTRY_VERIFY(!scheda);
        return;
    }
    QCOMPARE(campo("txtsecodice")->text(), "0106");
    QVERIFY(scheda->findChild<QRadioButton *>("optlavorato")->isChecked());
    QCOMPARE(campo("txtsedata")->text(), store::formatUserDate(inizio.date()));
    QCOMPARE(campo("txtsemodo")->text(), "FT8");
    QCOMPARE(campo("txtsenome")->text(),
             fine == "cmdconferma" ? "Sezione di Roma Capitale" : "Sezione di Roma");
    QVERIFY(b.amb.m.mostrati.isEmpty());
}

void TestSegnalazioni::avvisi_data()
{
    QTest::addColumn<QString>("bus");  // "desktop", "senza servizio", "nessuno"
    QTest::addColumn<QStringList>("capacita");
    QTest::addColumn<QString>("nome");  // of the section spotted
    QTest::addColumn<bool>("suono");
    QTest::addColumn<QString>("corpo");  // what the desktop receives; empty: nothing
    QTest::addColumn<QString>("riga");   // the window's status line

    const QString titolo = "Sezione 0102 da lavorare in aria";
    const QString testo = "IQ1XCN (Sezione di Cuneo) su 14025,0 kHz CW, dal cluster";
    QTest::newRow("desktop") << "desktop" << QStringList{"body"} << "Sezione di Cuneo" << false << testo
                             << "";
    QTest::newRow("desktop che legge il markup")
        << "desktop" << QStringList{"body", "body-markup"} << "Cuneo & <Langhe>" << true
        << "IQ1XCN (Cuneo &amp; &lt;Langhe&gt;) su 14025,0 kHz CW, dal cluster"
        << "";
    QTest::newRow("bus senza servizio di notifica")
        << "senza servizio" << QStringList() << "Sezione di Cuneo" << true << "" << titolo + ": " + testo;
    QTest::newRow("nessun bus") << "nessuno" << QStringList() << "Sezione di Cuneo" << false << ""
                                << titolo + ": " + testo;
}

// An alert is a desktop notification from "Tarvoni"; where no desktop takes it, the window's
// status line tells it. The sound, when chosen, goes with it.
void TestSegnalazioni::avvisi()
{
    QFETCH(QString, bus);
    QFETCH(QStringList, capacita);
    QFETCH(QString, nome);
    QFETCH(bool, suono);
    QFETCH(QString, corpo);
    QFETCH(QString, riga);
    BusPrivato privato;
    if (bus != "nessuno" && privato.indirizzo.isEmpty())
        QSKIP("dbus-daemon non disponibile: tools/setup.sh lo installa");
    ServizioNotifiche servizio;
    servizio.capacita = capacita;
    if (bus == "desktop") {
        QDBusConnection server = privato.connessione("servizio");
        QVERIFY(server.isConnected());
        QVERIFY(server.registerObject("/org/freedesktop/Notifications", &servizio,
                                      QDBusConnection::ExportAllSlots));
        QVERIFY(server.registerService("org.freedesktop.Notifications"));
    }
    Banco b(elenco(nome));
    b.impostaIni("Segnalazioni", "suono", suono ? "1" : "0");
    QVERIFY(b.apri());
    if (bus != "nessuno") {
        QDBusConnection programma = privato.connessione("programma");
        QVERIFY(programma.isConnected());
        b.amb.a.avvisi->impostaBus(programma);
    }

    b.centro().spotArrivato(spot("IQ1XCN", 14025.0, "20m", "CW", QTime(14, 23)));
    if (corpo.isEmpty()) {
        QTRY_COMPARE(b.c<QLabel>("lblstato")->text(), riga);
        QVERIFY(servizio.ricevute.isEmpty());
    } else {
        QTRY_COMPARE(servizio.ricevute.size(), 1);
        const QVariantList &n = servizio.ricevute.first();
        QCOMPARE(n[0].toString(), "Tarvoni");
        QCOMPARE(n[1].toUInt(), 0u);
        QCOMPARE(n[2].toString(), QUrl::fromLocalFile(b.amb.pd.file("Tarvoni.png")).toString());
        QCOMPARE(n[3].toString(), "Sezione 0102 da lavorare in aria");
        QCOMPARE(n[4].toString(), corpo);
        QCOMPARE(n[7].toInt(), -1);
        QCOMPARE(b.c<QLabel>("lblstato")->text(), riga);
    }
    QCOMPARE(b.amb.m.beeps, suono ? 1 : 0);
    // Once per section, band and mode in the alerts' time: the centre does not ask again.
    QSignalSpy altri(&b.centro(), &diretta::CentroDiretta::avviso);
    b.centro().spotArrivato(spot("IQ1XCN", 14026.0, "20m", "CW", QTime(14, 40)));
    QCOMPARE(altri.size(), 0);
    QCOMPARE(b.amb.m.beeps, suono ? 1 : 0);
}

// Closing the window clears the highlights set in WSJT-X; the centre keeps listening.
void TestSegnalazioni::chiusuraCancellaEvidenziati()
{
    Banco b;
    b.impostaIni("WSJTX", "porta", QString::number(portaLibera()));
    QVERIFY(b.apri());
    b.centro().datagrammaArrivato(statoWsjtx(14074000, "FT8"), WSJTX);
    b.centro().datagrammaArrivato(decodifica(QTime(12, 30, 15), -12, 1234, "CQ IQ1XCN JN34"), WSJTX);
    QCOMPARE(b.centro().ascoltoWsjtx().evidenziati(), 1);
    QTest::mouseClick(b.c<QPushButton>("cmdesci"), Qt::LeftButton);
    QTRY_VERIFY(!b.amb.a.menu->finestra("G_segnalazioni"));
    QCOMPARE(b.centro().ascoltoWsjtx().evidenziati(), 0);
    QVERIFY(b.centro().ascoltoWsjtx().attivo());
}

// The compaction closes the archive under the centre and opens another: the centre is made
// again over the new one with the same settings, the cluster connected again, the window
// showing it, and a QSO logged afterwards written into the compacted archive.
void TestSegnalazioni::compattazioneRifaIlCentro()
{
    Nodo nodo;
    Banco b;
    b.impostaIni("WSJTX", "porta", QString::number(portaLibera()));
    QVERIFY(b.apri());
    spunta(b.c<QCheckBox>("chklavorate"));
    scrivi(b.c<QLineEdit>("txthost"), "127.0.0.1");
    scrivi(b.c<QLineEdit>("txtporta"), QString::number(nodo.serverPort()));
    QTest::mouseClick(b.c<QPushButton>("cmdconnetti"), Qt::LeftButton);
    QTRY_COMPARE(b.c<QLabel>("lblcluster")->text(), "Cluster: connesso");
    QPointer<diretta::CentroDiretta> prima = b.amb.a.centro.get();

    auto *compatta = b.amb.apri<COMPATTA>(&Menu::U_compatta_Click, "U_compatta");
    QVERIFY(compatta);
    QTest::mouseClick(compatta->findChild<QPushButton *>("cmdconferma"), Qt::LeftButton);
    QVERIFY2(b.amb.m.mostrati.isEmpty(), qPrintable(b.amb.m.mostrati.value(0).testo));
    QVERIFY(compatta->findChild<QLabel *>("txtfinelavoro")->isVisible());

    QVERIFY(!prima);
    QVERIFY(b.amb.a.centro);
    QCOMPARE(b.w->centro(), b.amb.a.centro.get());
    QVERIFY(b.centro().impostazioni().avvisaLavorate);
    QCOMPARE(b.centro().impostazioni().porta, nodo.serverPort());
    QTRY_COMPARE(b.c<QLabel>("lblcluster")->text(), "Cluster: connesso");
    QVERIFY(b.c<QCheckBox>("chklavorate")->isChecked());

    b.centro().datagrammaArrivato(registrato("IQ0XRM", QDateTime(QDate(2024, 3, 12), QTime(18, 4), Qt::UTC)),
                                  WSJTX);
    QCOMPARE(b.amb.stati().filter("0106").first(), "0106=L");
    b.scegliFiltro(3);
    QCOMPARE(b.righe().first().section(u'|', 10, 10), "QSO registrato: sezione 0106 lavorata");
}

// The oldest row leaves the full list while the filter hides it: the count still follows.
void TestSegnalazioni::conteggioQuandoEsceUnaRigaNascosta()
{
    Banco b;
    QVERIFY(b.apri());
    const QDateTime t0(QDate(2024, 6, 1), QTime(8, 0), Qt::UTC);
    diretta::Spot s = spot("DL1ABC", 7012.0, "40m", "CW", QTime(8, 0));
    s.quando = t0;
    b.centro().spotArrivato(s);  // hidden: no section
    s.call = QStringLiteral("IQ1XCN");
    // A row each time: more than ten minutes apart.
    for (int i = 1; i <= diretta::CentroDiretta::RIGHE_MASSIME; ++i) {
        s.quando = t0.addSecs(i * 11 * 60);
        b.centro().spotArrivato(s);
    }
    QCOMPARE(b.griglia()->model()->rowCount(), diretta::CentroDiretta::RIGHE_MASSIME);
    QCOMPARE(b.c<QLabel>("lblconteggio")->text(), QStringLiteral("Segnalazioni mostrate: 2000 di 2000"));
}

// A peer may send text of any length or with characters that turn it around: the window
// keeps its width on the screen, and what it shows reads in order.
void TestSegnalazioni::testiOstiliNonAllarganoNeGirano()
{
    Banco b;
    QVERIFY(b.apri());
    const int larghezza = b.w->width();
    b.centro().spotArrivato(spot("IQ1XCN", 7012.0, "40m", "CW", QTime(9, 0),
                                 QStringLiteral("CQ \u202ERACSO\u202C de IQ1XCN") + QString(30000, u'Y')));
    b.w->mostraMessaggio(QStringLiteral("Avviso: ") + QString(30000, u'X'));
    QApplication::processEvents();
    QTest::qWait(50);
    QCOMPARE(b.w->width(), larghezza);
    QVERIFY(b.w->frameGeometry().width() <= b.w->screen()->availableGeometry().width());
    QVERIFY(b.c<QLabel>("lblstato")->text().size() < 1000);
    const QString commento = b.griglia()->model()->index(0, 10).data().toString();
    QVERIFY2(commento.startsWith(QStringLiteral("CQ RACSO de IQ1XCN")), qPrintable(commento.left(40)));
}

// The user leaves the program while a QSO waits for the form: it is told which, and the
// record takes it before the archive closes.
void TestSegnalazioni::qsoInAttesaAllUscita()
{
    Banco b;
    QVERIFY(b.apri());
    b.amb.a.menu->apriScheda("0106");
    QPointer<QWidget> scheda = b.amb.a.menu->finestra("G_Tarvoni");
    QVERIFY(scheda && QTest::qWaitForWindowExposed(scheda));
    QTest::mouseClick(scheda->findChild<QPushButton *>("cmdmodify"), Qt::LeftButton);
    b.centro().datagrammaArrivato(registrato("IQ0XRM", QDateTime(QDate(2024, 3, 12), QTime(18, 4), Qt::UTC)),
                                  WSJTX);
    QCOMPARE(b.centro().inAttesa(), 1);
    QCOMPARE(colonna(b.amb.filedb(), "SELECT cocall FROM Collegamenti"), QStringList{"IQ0XRM"});
    b.amb.a.menu->findChild<QAction *>("Mnu_esci")->trigger();
    QCOMPARE(b.amb.m.mostrati.size(), 1);
    QCOMPARE(b.amb.m.mostrati[0].testo,
             QStringLiteral("I QSO registrati da WSJT-X mentre la scheda della loro sezione era in modifica sono "
                            "stati scritti nelle schede prima della chiusura: IQ0XRM (sezione 0106)."));
    QCOMPARE(b.amb.stati().filter("0106").first(), "0106=L");
    QCOMPARE(colonna(b.amb.filedb(), "SELECT count(*) FROM Collegamenti"), QStringList{"1"});
}

// A double click on a decode answers it in the WSJT-X that sent it; the record form stays
// closed.
void TestSegnalazioni::doppioClicRispondeAWsjtx()
{
    Banco b;
    b.impostaIni("WSJTX", "porta", QString::number(portaLibera()));
    QVERIFY(b.apri());
    QVERIFY(b.centro().ascoltoWsjtx().attivo());
    b.scegliFiltro(3);
    QUdpSocket wsjtx;
    QVERIFY(wsjtx.bind(QHostAddress::LocalHost, 0));
    const diretta::Mittente da{QHostAddress(QHostAddress::LocalHost), wsjtx.localPort(), QStringLiteral("WSJT-X"),
                               3};
    b.centro().datagrammaArrivato(statoWsjtx(14074000, "FT8"), da);
    b.centro().datagrammaArrivato(decodifica(QTime(9, 0, 15), -10, 1500, "CQ IQ1XCN JN34"), da);
    QCOMPARE(b.nominativi(), QStringList{"IQ1XCN"});
    b.doppioClic(0);
    QVERIFY(!b.amb.a.menu->finestra("G_Tarvoni"));
    QCOMPARE(b.c<QLabel>("lblstato")->text(), "Risposta a IQ1XCN inviata a WSJT-X (CQ IQ1XCN JN34)");
    std::optional<w::Reply> risposta;
    QTRY_VERIFY([&] {
        while (wsjtx.hasPendingDatagrams())
            if (const auto d = w::leggi(wsjtx.receiveDatagram().data()))
                if (const auto *r = std::get_if<w::Reply>(&d->messaggio))
                    risposta = *r;
        return risposta.has_value();
    }());
    QCOMPARE(risposta->message, "CQ IQ1XCN JN34");
    QCOMPARE(risposta->time, QTime(9, 0, 15));
    QCOMPARE(risposta->deltaFrequency, 1500u);
}

// With no notification service, alerts that come while the window is closed are shown
// when it opens, not lost.
void TestSegnalazioni::avvisiAFinestraChiusa()
{
    Banco b;
    QVERIFY(b.avvia());  // the window is not opened
    b.amb.a.avvisi->impostaBus(QDBusConnection(QStringLiteral("nessun bus")));
    b.centro().spotArrivato(spot("IQ1XCN", 14025.0, "20m", "CW", QTime(14, 23)));
    b.centro().spotArrivato(spot("IQ0XRM", 7025.0, "40m", "CW", QTime(14, 24)));
    QVERIFY(b.apri());
    const QString riga = b.c<QLabel>("lblstato")->text();
    QVERIFY2(riga.startsWith("2 avvisi arrivati a finestra chiusa; l'ultimo: "), qPrintable(riga));
    QVERIFY(riga.contains("Sezione 0106 da lavorare in aria: IQ0XRM (Sezione di Roma)"));
    const QStringList tutti = b.c<QLabel>("lblstato")->toolTip().split(u'\n');
    QCOMPARE(tutti.size(), 2);
    QVERIFY(tutti[0].contains("Sezione 0102 da lavorare in aria: IQ1XCN (Sezione di Cuneo) su 14025,0 kHz CW"));
    // Shown once: reopened, the window has nothing old to tell.
    QVERIFY(b.w->close());
    QTRY_VERIFY(!b.amb.a.menu->finestra("G_segnalazioni"));
    QVERIFY(b.apri());
    QCOMPARE(b.c<QLabel>("lblstato")->text(), QString());
}

// A burst of spots reaches the table together, at most every 100 ms, not one row at a
// time; rows changed too, each on its own row.
void TestSegnalazioni::righeRaccolteOgni100ms()
{
    Banco b;
    b.subito = false;
    QVERIFY(b.apri());
    b.scegliFiltro(3);
    QAbstractItemModel *m = b.griglia()->model();
    QSignalSpy inserite(m, &QAbstractItemModel::rowsInserted);
    for (int i = 0; i < 50; ++i)
        b.centro().spotArrivato(spot(QStringLiteral("DL%1ABC").arg(i), 14000.0 + i, "20m", "CW", QTime(8, i)));
    QCOMPARE(m->rowCount(), 0);  // not yet
    QTRY_COMPARE(m->rowCount(), 50);
    QCOMPARE(inserite.size(), 1);
    QCOMPARE(b.nominativi().first(), "DL49ABC");
    QCOMPARE(b.nominativi().last(), "DL0ABC");
    QTRY_COMPARE(b.c<QLabel>("lblconteggio")->text(), QStringLiteral("Segnalazioni mostrate: 50 di 50"));

    // More than the list keeps, in one burst: the view ends as the centre, newest on top.
    for (int i = 0; i < diretta::CentroDiretta::RIGHE_MASSIME + 10; ++i)
        b.centro().spotArrivato(spot(QStringLiteral("EA%1AB").arg(i), 7000.0 + i % 300, "40m", "CW", QTime(9, i % 60)));
    QTRY_COMPARE(m->rowCount(), diretta::CentroDiretta::RIGHE_MASSIME);
    QCOMPARE(b.nominativi().first(), b.centro().righe().front().call);
    QCOMPARE(b.nominativi().last(), b.centro().righe().back().call);

    // A row changed while a new one waits for the table: the change lands on its own row.
    const diretta::Segnalazione x = b.centro().righe()[100];
    b.centro().spotArrivato(spot("IQ1XCN", 14025.0, "20m", "CW", QTime(9, 59)));
    diretta::Spot s = spot(x.call, x.kHz, x.banda, x.modo, QTime(9, 0), "ancora qui");
    s.quando = x.quando;
    b.centro().spotArrivato(s);
    QCOMPARE(m->index(100, 10).data().toString(), x.commento);  // told with the next batch
    QTRY_COMPARE(b.nominativi().first(), "IQ1XCN");
    QCOMPARE(m->index(101, 10).data().toString(), "ancora qui");
    QCOMPARE(b.nominativi().size(), diretta::CentroDiretta::RIGHE_MASSIME);
    for (int r = 0; r < m->rowCount(); ++r)
        QCOMPARE(m->index(r, 2).data().toString(), b.centro().righe()[size_t(r)].call);
}

// The radio from the window, against Hamlib's dummy radio behind the real rigctld: shown
// with its frequency and mode, tuned by a double click on a spot, the settings kept.
void TestSegnalazioni::radioDallaFinestra()
{
    if (QStandardPaths::findExecutable(QStringLiteral("rigctld")).isEmpty())
        QSKIP("rigctld non installato (pacchetto libhamlib-utils)");
    QTcpServer libero;
    QVERIFY(libero.listen(QHostAddress::LocalHost));
    const quint16 porta = libero.serverPort();
    libero.close();
    QProcess rigctld;
    rigctld.start(QStringLiteral("rigctld"),
                  {"-m", "1", "-T", "127.0.0.1", "-t", QString::number(porta)});
    QVERIFY(rigctld.waitForStarted());
    const auto fine = qScopeGuard([&] {
        rigctld.kill();
        rigctld.waitForFinished();
    });
    Banco b;
    QVERIFY(b.apri());
    QCOMPARE(b.c<QLabel>("lblradio")->text(), "Radio scollegata");
    scrivi(b.c<QLineEdit>("txtradioporta"), QString::number(porta));
    QCOMPARE(b.ini("Radio", "porta"), QString::number(porta));
    QTest::mouseClick(b.c<QPushButton>("cmdradioconnetti"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(b.c<QLabel>("lblradio")->text().contains(" kHz"), 10000);
    QVERIFY2(b.c<QLabel>("lblradio")->text().startsWith("Radio: "), qPrintable(b.c<QLabel>("lblradio")->text()));
    QCOMPARE(b.c<QLabel>("lblradio")->text(), QStringLiteral("Radio: %1 kHz %2")
                                                 .arg(diretta::testoKHz(b.centro().radio().frequenza()),
                                                      b.centro().radio().modo()));

    // A double click on a spot: the radio goes there, then the record form opens.
    b.scegliFiltro(3);
    b.centro().spotArrivato(spot("IQ1XAL", 14025.0, "20m", "CW", QTime(9, 0)));
    b.doppioClic(0);
    QTRY_COMPARE_WITH_TIMEOUT(b.c<QLabel>("lblstato")->text(), "Radio sintonizzata su 14025,0 kHz CW", 5000);
    QTRY_COMPARE_WITH_TIMEOUT(b.centro().radio().frequenza(), quint64(14025000), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(b.c<QLabel>("lblradio")->text(), "Radio: 14025,0 kHz CW", 5000);
    QVERIFY(b.amb.a.menu->finestra("G_Tarvoni"));

    // The archive closed and opened again (a compaction): the radio comes back connected.
    b.amb.a.sessione.archivioInChiusura();
    b.amb.a.sessione.archivioRiaperto();
    QVERIFY(b.w->centro());
    QTRY_VERIFY_WITH_TIMEOUT(b.c<QLabel>("lblradio")->text().contains(" kHz"), 10000);

    QTest::mouseClick(b.c<QPushButton>("cmdradiodisconnetti"), Qt::LeftButton);
    QTRY_COMPARE(b.c<QLabel>("lblradio")->text(), "Radio scollegata");
}

// "Registra QSO" as a user drives it: Ctrl+Invio on a spot of a section still needed fills
// the call, frequency, mode, reports and the time UTC; Invio writes it (N to L); from the
// record form the call as heard (the special call) is typed and the contact kept beside the
// record; a call left empty is refused with the dialog still open.
void TestSegnalazioni::registraQsoInUnPasso()
{
    Banco b;
    QVERIFY(b.apri());
    b.scegliFiltro(3);
    b.centro().spotArrivato(spot("IQ1XCN", 14025.0, "20m", "CW", QTime(9, 0)));
    b.griglia()->setFocus();
    b.griglia()->setCurrentIndex(b.griglia()->model()->index(0, 2));

    QStringList visto;
    bool mostrato = false;
    const QDateTime prima = QDateTime::currentDateTimeUtc();
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY(qobject_cast<RegistraQso *>(QApplication::activeModalWidget()));
        auto *d = qobject_cast<RegistraQso *>(QApplication::activeModalWidget());
        mostrato = true;
        for (const char *nome : {"txtcall", "txtfreq", "txtrstdato", "txtrstricevuto", "txtdata", "txtora"})
            visto << d->findChild<QLineEdit *>(nome)->text();
        visto << d->findChild<QComboBox *>("cbomodo")->currentText() << d->findChild<QLabel *>("lblsezione")->text()
              << d->findChild<QLabel *>("lblbanda")->text();
        QTest::keyClick(d->findChild<QLineEdit *>("txtcall"), Qt::Key_Return);
    });
    QTest::keyClick(b.griglia(), Qt::Key_Return, Qt::ControlModifier);
    QTRY_VERIFY(mostrato);
    QCOMPARE(visto.mid(0, 4), (QStringList{"IQ1XCN", "14,025", "599", "599"}));
    QCOMPARE(visto.mid(6), (QStringList{"CW", "0102 Sezione di Cuneo (Non lavorato)", "20m"}));
    const QDateTime scritta =
        QDateTime(store::parseUserDate(visto[4]).value_or(QDate()), QTime::fromString(visto[5], "hh.mm"), Qt::UTC);
    QVERIFY2(scritta.secsTo(prima) < 60 && prima.secsTo(scritta) < 120, qPrintable(visto[4] + ' ' + visto[5]));
    QTRY_COMPARE(b.amb.stati().filter("0102").first(), "0102=L");
    QCOMPARE(b.c<QLabel>("lblstato")->text(), "QSO registrato: sezione 0102 lavorata");
    QCOMPARE(colonna(b.amb.filedb(), "SELECT cocall || '|' || comodo || '|' || cofrequenza FROM Collegamenti"),
             QStringList{"IQ1XCN|CW|14.025"});

    // From the record form of Torino (worked): the special call as heard.
    b.amb.a.menu->apriScheda("0101");
    QWidget *scheda = b.amb.a.menu->finestra("G_Tarvoni");
    QVERIFY(scheda && QTest::qWaitForWindowExposed(scheda));
    QApplication::setActiveWindow(scheda);
    mostrato = false;
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY(qobject_cast<RegistraQso *>(QApplication::activeModalWidget()));
        auto *d = qobject_cast<RegistraQso *>(QApplication::activeModalWidget());
        mostrato = true;
        auto *call = d->findChild<QLineEdit *>("txtcall");
        visto = QStringList{call->text()};
        // Left empty: refused, the dialog stays.
        call->clear();
        QTest::keyClick(call, Qt::Key_Return);
        visto << QString::number(d->isVisible());
        QTest::keyClicks(call, "II1XTO");
        QTest::keyClicks(d->findChild<QLineEdit *>("txtfreq"), "7,074");
        d->findChild<QComboBox *>("cbomodo")->setCurrentText("FT8");
        QTest::keyClick(call, Qt::Key_Return);
    });
    QTest::keyClick(scheda, Qt::Key_Return, Qt::ControlModifier);
    QTRY_VERIFY(mostrato);
    QCOMPARE(visto, (QStringList{"IQ1XTO", "1"}));
    QCOMPARE(b.amb.m.mostrati.size(), 1);
    QCOMPARE(b.amb.m.mostrati[0].testo, "Scrivere il nominativo della stazione collegata.");
    QTRY_COMPARE(colonna(b.amb.filedb(), "SELECT count(*) FROM Collegamenti WHERE cocall = 'II1XTO'"),
                 QStringList{"1"});
    QCOMPARE(b.amb.stati().filter("0101").first(), "0101=L");  // its own contact stays
}

void TestSegnalazioni::porteFuoriMisura_data()
{
    QTest::addColumn<QString>("casella");
    QTest::addColumn<QString>("scritto");
    QTest::addColumn<QString>("messaggio");  // empty: taken
    QTest::addColumn<QString>("resta");      // the box afterwards
    QTest::newRow("cluster 70000") << "txtporta" << "70000"
                                   << "Porta del cluster non valida: «70000». Serve un numero da 1 a 65535." << "7300";
    QTest::newRow("cluster 0") << "txtporta" << "0"
                               << "Porta del cluster non valida: «0». Serve un numero da 1 a 65535." << "7300";
    QTest::newRow("cluster vuota") << "txtporta" << "" << "" << "7300";
    QTest::newRow("radio testo") << "txtradioporta" << "abc"
                                 << "Porta della radio non valida: «abc». Serve un numero da 1 a 65535." << "4532";
    QTest::newRow("radio 4533") << "txtradioporta" << "4533" << "" << "4533";
    QTest::newRow("baud 12") << "txtradiovelocita" << "12"
                             << "Velocità della porta della radio non valida: «12». Serve un numero da 300 a 10000000."
                             << "";
}

// A port or speed typed out of measure is refused in the status line and the box goes back
// to the value in force.
void TestSegnalazioni::porteFuoriMisura()
{
    QFETCH(QString, casella);
    QFETCH(QString, scritto);
    QFETCH(QString, messaggio);
    QFETCH(QString, resta);
    Banco b;
    QVERIFY(b.apri());
    scrivi(b.c<QLineEdit>(qPrintable(casella)), scritto);
    QCOMPARE(b.c<QLabel>("lblstato")->text(), messaggio);
    QCOMPARE(b.c<QLineEdit>(qPrintable(casella))->text(), resta);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestSegnalazioni t;
    return QTest::qExec(&t, argc, argv);
}
#include "test_segnalazioni.moc"
