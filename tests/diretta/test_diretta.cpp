// The readers of what comes from the air: cluster lines as nodes send them, a local node
// that logs in, drops and refuses, WSJT-X datagrams written field by field as its
// protocol description lays them out, and a UDP round trip with highlights sent back.
#include "diretta/ascolto.h"
#include "diretta/cluster.h"
#include "diretta/registrati.h"
#include "diretta/spot.h"
#include "diretta/wsjtx.h"

#include <QDataStream>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

#include <functional>
#include <memory>

using namespace diretta;
namespace w = diretta::wsjtx;

// Registered with Qt's meta-type system so that QTest data columns, QFETCH and QSignalSpy's
// QVariant arguments can hold these two types.
Q_DECLARE_METATYPE(diretta::wsjtx::Datagramma)
Q_DECLARE_METATYPE(std::optional<diretta::Spot>)

namespace QTest {
// QCOMPARE prints a Datagramma with this when a check fails. It shows the message type, the
// schema, the sender id and the bytes the program's own writer gives for it, in hex, so a mismatch
// points to the differing field.
template <> char *toString(const w::Datagramma &d)
{
    return toString(QStringLiteral("tipo %1, schema %2, id %3: %4")
                        .arg(int(w::tipo(d.messaggio)))
                        .arg(d.schema)
                        .arg(d.id, QString::fromLatin1(w::scrivi(d).toHex(' '))));
}
}  // namespace QTest

namespace {

// The day given to leggiRiga for lines that carry only HHMMZ, so every expected spot in riga_data
// falls on 2024-03-12.
const QDate OGGI(2024, 3, 12);

// A colour as QColor::rgba() gives it (QRgb and qRgb() belong to Qt Gui).
constexpr w::Rgb rgb(int r, int g, int b, int a = 255)
{
    // Packs alpha into the top byte, then red, green and blue. For example, rgb(255, 0, 0) gives
    // 0xffff0000 and rgb(0, 128, 255, 200) gives 0xc80080ff.
    return w::Rgb(a) << 24 | w::Rgb(r) << 16 | w::Rgb(g) << 8 | w::Rgb(b);
}

QDateTime utc(int anno, int mese, int giorno, int ora, int minuto, int secondo = 0)
{
    // Expected times are built in UTC so that they match the parsed ones. riga() also checks the
    // time spec on its own, because QDateTime equality compares only the instant.
    return QDateTime(QDate(anno, mese, giorno), QTime(ora, minuto, secondo), Qt::UTC);
}

Spot spot(const QDateTime &quando, const QString &spotter, double kHz, const QString &call,
          const QString &commento, const QString &locatore, const QString &banda, const QString &modo)
{
    // Aggregate order: time, spotter, kHz, call, comment, locator, band, mode. Each test row lists
    // its expected spot in this order.
    return Spot{quando, spotter, kHz, call, commento, locatore, banda, modo};
}

// A datagram as WSJT-X streams it, written here field by field from its protocol
// description, apart from the program's own writer.
class Flusso
{
public:
    // Writes the common header: magic value, schema, message type and sender id, each through
    // QDataStream. The id is a QByteArray, so it goes out as a quint32 length followed by the
    // bytes. The magic can be overridden so that datagrammaScartato_data can build a header the
    // reader must reject.
    Flusso(quint32 schema, quint32 tipo, const QByteArray &id = "WSJT-X", quint32 magia = 0xadbccbda)
        : m_out(&m_dati, QIODevice::WriteOnly)
    {
        // Schema 2 and below use the Qt 5.2 stream version and later schemas use 5.4. For the
        // integers, doubles, bools and byte arrays written here, both versions give the same
        // bytes.
        m_out.setVersion(schema <= 2 ? QDataStream::Qt_5_2 : QDataStream::Qt_5_4);
        m_out << magia << schema << tipo << id;
    }

    // Forwards any value straight to QDataStream. Arrays are excluded so that a string literal
    // picks the const char* overload below and is not matched as a char array.
    template <typename T>
    requires(!std::is_array_v<T>) Flusso &operator<<(const T &v)
    {
        m_out << v;
        return *this;
    }
    Flusso &operator<<(const char *testo)
    {
        // Going through QByteArray writes a quint32 length and the bytes with no terminating zero,
        // which is how the protocol's UTF-8 texts are laid out. "" gives length 0, while a null
        // QByteArray gives the null length that the "testi nulli e vuoti" row relies on.
        m_out << QByteArray(testo);
        return *this;
    }
    // QDateTime in UTC: Julian day, ms since midnight, 1 for UTC.
    Flusso &dataOra(const QDateTime &t)
    {
        // The time of day goes out in milliseconds: 14:23:00 becomes 51780000. The trailing 1 is
        // the only time spec these rows write for a date-time the reader accepts. The "data con
        // fuso per nome" row writes a 3 and expects rejection.
        m_out << qint64(t.date().toJulianDay()) << quint32(t.time().msecsSinceStartOfDay()) << quint8(1);
        return *this;
    }
    // QColor: model (1 RGB), alpha, red, green, blue, pad; no colour is model 0 with alpha
    // 0xffff.
    Flusso &colore(std::optional<w::Rgb> c)
    {
        // An absent colour is written as model 0, alpha 0xffff and four zero words, the bytes the
        // reader expects for "no colour".
        if (!c) {
            m_out << qint8(0) << quint16(0xffff) << quint16(0) << quint16(0) << quint16(0) << quint16(0);
            return *this;
        }
        m_out << qint8(1);
        // Each 8-bit channel is widened to 16 bits by multiplying by 257, in the order alpha, red,
        // green, blue. For example, 0xff becomes 0xffff and 128 becomes 0x8080.
        for (int spostamento : {24, 16, 8, 0})
            m_out << quint16((*c >> spostamento & 0xff) * 257);
        m_out << quint16(0);
        return *this;
    }
    // Returns a copy of the buffer the stream has written into so far. It can be called after any
    // number of fields.
    QByteArray dati() const { return m_dati; }

private:
    // Must stay declared before m_out, because the stream is built pointing at this buffer and
    // members are constructed in declaration order.
    QByteArray m_dati;
    QDataStream m_out;
};

// Test columns typed QByteArray reject a bare string literal, so rows wrap their text here.
// QByteArray(const char*) stops at the first NUL, which is why the "byte qualsiasi" row builds its
// bytes with an explicit length instead.
QByteArray byte(const char *testo)
{
    return QByteArray(testo);
}

// The ADIF text WSJT-X sends with a logged QSO.
QString adifWsjtx(const QString &call, const QString &data, const QString &inizio, const QString &fine)
{
    // %1 takes the call's length, then the multi-argument arg fills %2 to %5 in order with the
    // call, the date (used for both qso_date and qso_date_off), the start and the end. A
    // six-letter call gives "<call:6>".
    return QStringLiteral("\n<adif_ver:5>3.1.0\n<programid:6>WSJT-X\n<EOH>\n<call:%1>%2 <gridsquare:4>JN45 "
                          "<mode:3>FT8 <rst_sent:3>-10 <rst_rcvd:3>-12 <qso_date:8>%3 <time_on:6>%4 "
                          "<qso_date_off:8>%3 <time_off:6>%5 <band:3>20m <freq:9>14.075123 "
                          "<station_callsign:6>IQ1XCN <my_gridsquare:4>JN34 <EOR>")
        .arg(call.size())
        .arg(call, data, inizio, fine);
}

// A DX cluster node on 127.0.0.1 for the tests: it keeps what each client sends, greets
// a new connection with the bytes the test gives, and sends or hangs up on command.
class NodoProva : public QTcpServer
{
public:
    // Port 0 lets the system choose and serverPort() reports the result. A fixed port is passed
    // only to come up on one that portaLibera found unused.
    explicit NodoProva(quint16 porta = 0) { listen(QHostAddress::LocalHost, porta); }

    // Written to each new client as soon as it connects, before anything else; empty means no
    // greeting.
    QByteArray saluto;
    // Every accepted socket, in arrival order. Its size counts connection attempts in
    // clusterRiconnessione.
    QList<QTcpSocket *> connessioni;
    QByteArray ricevuti;  // everything every client sent, in order

    // Null until a client has connected. invia and chiudi dereference it, so tests call them only
    // after waiting for a connection.
    QTcpSocket *ultima() const { return connessioni.isEmpty() ? nullptr : connessioni.last(); }
    void invia(const QByteArray &dati)
    {
        ultima()->write(dati);
        ultima()->flush();
    }
    void chiudi() { ultima()->close(); }

protected:
    void incomingConnection(qintptr descrittore) override
    {
        // Parented to the server, so every client socket is freed with the node at the end of the
        // test.
        auto *s = new QTcpSocket(this);
        s->setSocketDescriptor(descrittore);
        connessioni.append(s);
        // All clients append to the one buffer, so tests compare the whole byte sequence the
        // client under test has sent, such as the call followed by CR LF.
        connect(s, &QTcpSocket::readyRead, this, [this, s] { ricevuti += s->readAll(); });
        if (!saluto.isEmpty())
            s->write(saluto);
    }
};

// A port of 127.0.0.1 where nothing listens.
quint16 portaLibera()
{
    // The listener closes when s goes out of scope on return, so a connection to the returned port
    // is refused until a NodoProva is opened on it.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

}  // namespace

// Qt Test runs each private slot in turn. A slot with a matching _data function runs once per row
// that function adds.
class TestDiretta : public QObject
{
    Q_OBJECT

private slots:
    void riga_data();
    void riga();
    void rigaDopoMezzanotte_data();
    void rigaDopoMezzanotte();
    void banda_data();
    void banda();
    void modo_data();
    void modo();
    void recenti_data();
    void recenti();
    void righe_data();
    void righe();

    void clusterAccesso_data();
    void clusterAccesso();
    void clusterSpot();
    void clusterPassword();
    void clusterRiconnessione();
    void clusterRifiutato();
    void clusterFermaAlRifiuto();
    void clusterContoAllaRovescia();

    void datagramma_data();
    void datagramma();
    void datagrammaScartato_data();
    void datagrammaScartato();
    void chiamate_data();
    void chiamate();
    void coppie_data();
    void coppie();

    void udpEvidenzia();
    void udpPortaOccupata();
    void udpLimiteEvidenziati();
    void udpMulticast();
    void udpRaffica();
};

// ---------------------------------------------------------------- spot lines

void TestDiretta::riga_data()
{
    // Each row holds a raw line as a node sends it, and either the spot expected from it or an
    // empty optional for a line that must not become a spot.
    QTest::addColumn<QByteArray>("riga");
    QTest::addColumn<std::optional<Spot>>("atteso");

    const QDateTime t1423 = utc(2024, 3, 12, 14, 23);
    // The basic form: spotter before the colon, frequency in kHz, call, comment, and a time at the
    // end. The time is dated with OGGI. 14025 kHz gives 20m, and with no mode word in the comment
    // the mode comes from the frequency, here CW.
    QTest::newRow("DX de")
        << byte("DX de IK1ABC:     14025.0  IQ1XCN       CQ CQ                          1423Z")
        << std::optional(spot(t1423, "IK1ABC", 14025, "IQ1XCN", "CQ CQ", "", "20m", "CW"));
    // Without the colon after the spotter the line still parses. The comment's FT8 sets the mode,
    // and 7074 kHz gives 40m.
    QTest::newRow("senza due punti")
        << byte("DX de IK1ABC     7074.0  IQ1XCN       FT8 -12 dB 1500 Hz             1423Z")
        << std::optional(spot(t1423, "IK1ABC", 7074, "IQ1XCN", "FT8 -12 dB 1500 Hz", "", "40m", "FT8"));
    // An empty comment is allowed. 0001Z becomes 00:01, and 3525 kHz gives 80m with CW from the
    // frequency plan.
    QTest::newRow("commento vuoto")
        << byte("DX de W3LPL:      3525.0  DL1ABC                                      0001Z")
        << std::optional(spot(utc(2024, 3, 12, 0, 1), "W3LPL", 3525, "DL1ABC", "", "", "80m", "CW"));
    // A locator after the time is taken out of the comment into the locator field. 14200 kHz falls
    // in the 20m phone segment, hence SSB.
    QTest::newRow("locatore")
        << byte("DX de IK1ABC:    14200.0  IQ1XCN       59 Torino                      1423Z JN45")
        << std::optional(spot(t1423, "IK1ABC", 14200, "IQ1XCN", "59 Torino", "JN45", "20m", "SSB"));
    // A parenthesised six-character locator is kept without the parentheses. 144300 kHz gives 2m
    // and SSB.
    QTest::newRow("locatore fra parentesi")
        << byte("DX de IK1ABC:   144300.0  IQ1XCN       tnx qso                        1423Z (JN45ab)")
        << std::optional(spot(t1423, "IK1ABC", 144300, "IQ1XCN", "tnx qso", "JN45ab", "2m", "SSB"));
    // The leading bell, the ANSI colour sequences and the trailing CR LF are all stripped, so the
    // comment ends before the escape that follows it.
    QTest::newRow("BEL, ANSI, CR LF")
        << byte("\a\x1b[1;33mDX de IK1ABC:    14200.0  IQ1XCN       59 in Torino\x1b[0m  1423Z\r\n")
        << std::optional(spot(t1423, "IK1ABC", 14200, "IQ1XCN", "59 in Torino", "", "20m", "SSB"));
    // Stray CRs inside the line act as separators, not line ends.
    QTest::newRow("CR in mezzo") << byte("DX de IK1ABC:  14025.0\r  IQ1XCN  cq\r  1423Z\r")
                                 << std::optional(
                                        spot(t1423, "IK1ABC", 14025, "IQ1XCN", "cq", "", "20m", "CW"));
    // A spotter suffix such as "-#" is kept as part of the spotter.
    QTest::newRow("skimmer")
        << byte("DX de DK9IP-#:    14025.1  IQ1XCN       CW 23 dB 25 WPM CQ             1423Z")
        << std::optional(spot(t1423, "DK9IP-#", 14025.1, "IQ1XCN", "CW 23 dB 25 WPM CQ", "", "20m", "CW"));
    // A mode word in the comment wins over the frequency. 14074 kHz alone would give FT8, as
    // modo_data shows, but "usb" gives SSB.
    QTest::newRow("modo del commento prima del piano")
        << byte("DX de IK1ABC:    14074.0  IQ1XCN       usb                            1423Z")
        << std::optional(spot(t1423, "IK1ABC", 14074, "IQ1XCN", "usb", "", "20m", "SSB"));
    // Only the last HHMMZ on the line is the spot time. An earlier one stays in the comment.
    QTest::newRow("l'ultima ora della riga")
        << byte("DX de IK1ABC:    14025.0  IQ1XCN       qrt 1400Z                      1423Z")
        << std::optional(spot(t1423, "IK1ABC", 14025, "IQ1XCN", "qrt 1400Z", "", "20m", "CW"));
    // A byte that is not valid UTF-8 is decoded as Windows-1252, so the lone 0xe8 reads as "è".
    QTest::newRow("commento Windows-1252")
        << byte("DX de IK1ABC:    14025.0  IQ1XCN       \xe8 qui                          1423Z")
        << std::optional(spot(t1423, "IK1ABC", 14025, "IQ1XCN", QString::fromUtf8("è qui"), "", "20m", "CW"));
    // The same letter sent as valid UTF-8 decodes to the same comment, so both encodings of one
    // text compare equal.
    QTest::newRow("commento UTF-8") << byte("DX de IK1ABC:    14025.0  IQ1XCN       \xc3\xa8 qui 1423Z")
                                    << std::optional(spot(t1423, "IK1ABC", 14025, "IQ1XCN",
                                                          QString::fromUtf8("è qui"), "", "20m", "CW"));
    // 1800 kHz is the lowest accepted frequency, in 160m. No mode word and no mode segment leaves
    // the mode empty.
    QTest::newRow("1800 kHz") << byte("DX de IK1ABC:     1800.0  IQ1XCN  1423Z")
                              << std::optional(spot(t1423, "IK1ABC", 1800, "IQ1XCN", "", "", "160m", ""));
    // 10000000 kHz is the highest accepted frequency, giving 3cm. Angle brackets inside a DX-de
    // comment stay in the comment.
    QTest::newRow("10 GHz") << byte("DX de IK1ABC: 10000000.0  IQ1XCN  JN45<TR>JN61  1423Z")
                            << std::optional(
                                   spot(t1423, "IK1ABC", 10000000, "IQ1XCN", "JN45<TR>JN61", "", "3cm", ""));

    // The listing form that answers SH/DX puts frequency first, then call, date as d-Mon-yyyy,
    // time, comment, and the spotter in angle brackets at the end. The date comes from the line,
    // not from OGGI.
    QTest::newRow("elenco SH/DX")
        << byte("14045.6  K5UV         6-Dec-2023 1359Z  nice sig                       <W1AW>")
        << std::optional(
               spot(utc(2023, 12, 6, 13, 59), "W1AW", 14045.6, "K5UV", "nice sig", "", "20m", "CW"));
    // Leading escape sequences and spaces are skipped, and a listing with no comment still parses.
    QTest::newRow("elenco senza commento, con ANSI")
        << byte("\x1b[0m   7074.0  IQ1XCN      12-Mar-2024 0805Z <IK1ABC-#>\r\n")
        << std::optional(spot(utc(2024, 3, 12, 8, 5), "IK1ABC-#", 7074, "IQ1XCN", "", "", "40m", "FT8"));
    // Only the last bracketed word is the spotter. The earlier "<ES>" stays in the comment, and
    // the locator after the spotter fills the locator field. 50313 kHz gives 6m and FT8.
    QTest::newRow("elenco con < nel commento")
        << byte("50313.0  IQ1XCN      12-Mar-2024 0805Z  JN45 <ES> JN61 <IK1ABC> JN45")
        << std::optional(spot(utc(2024, 3, 12, 8, 5), "IK1ABC", 50313, "IQ1XCN", "JN45 <ES> JN61", "JN45",
                              "6m", "FT8"));

    // The limit counts the bytes as received, line end aside.
    QByteArray lunga = "DX de IK1ABC:    14025.0  IQ1XCN  cq";
    const QByteArray coda = "  1423Z";
    // lunga is 36 bytes and coda is 7, so the spaces between them make the line exactly
    // RIGA_MASSIMA bytes long, which is still accepted.
    QByteArray esatta = lunga + QByteArray(RIGA_MASSIMA - lunga.size() - coda.size(), ' ') + coda;
    QTest::newRow("512 byte") << esatta
                              << std::optional(spot(t1423, "IK1ABC", 14025, "IQ1XCN", "cq", "", "20m", "CW"));
    // The CR LF after a line of exactly RIGA_MASSIMA bytes does not count toward the limit.
    QTest::newRow("512 byte e CR LF")
        << esatta + "\r\n"
        << std::optional(spot(t1423, "IK1ABC", 14025, "IQ1XCN", "cq", "", "20m", "CW"));
    // One byte over the limit and the whole line is refused, even though it ends in a valid time.
    QTest::newRow("513 byte") << QByteArray(lunga +
                                            QByteArray(RIGA_MASSIMA + 1 - lunga.size() - coda.size(), ' ') +
                                            coda)
                              << std::optional<Spot>();

    const std::optional<Spot> niente;
    // The remaining rows must give no spot. 1799.9 and 10368100 kHz lie just outside the accepted
    // range, 2460Z has no valid minute, and a call with no digit is refused.
    QTest::newRow("sotto 1800 kHz") << byte("DX de IK1ABC:     1799.9  IQ1XCN  cq  1423Z") << niente;
    QTest::newRow("oltre 10 GHz") << byte("DX de IK1ABC: 10368100.0  IQ1XCN  cq  1423Z") << niente;
    QTest::newRow("ora 2460") << byte("DX de IK1ABC:    14025.0  IQ1XCN  cq  2460Z") << niente;
    QTest::newRow("senza ora") << byte("DX de IK1ABC:    14025.0  IQ1XCN  cq") << niente;
    QTest::newRow("call senza cifre") << byte("DX de IK1ABC:    14025.0  TEST  cq  1423Z") << niente;
    // Listing lines with an impossible date or an unknown month abbreviation are refused, not
    // moved to another day.
    QTest::newRow("elenco 31 febbraio") << byte("14025.0  IQ1XCN  31-Feb-2024 1423Z  cq  <IK1ABC>") << niente;
    QTest::newRow("elenco mese sconosciuto")
        << byte("14025.0  IQ1XCN  12-Foo-2024 1423Z  cq  <IK1ABC>") << niente;
    // Other node output must not be taken for spots, including lines with "de" in them that are
    // not "DX de" lines: greeting, login prompt, announcement, WWV report, talk and node prompt.
    QTest::newRow("benvenuto") << byte("Hello Marco, this is IK1XYZ-6 in Torino, Italy") << niente;
    QTest::newRow("invito") << byte("login: ") << niente;
    QTest::newRow("annuncio") << byte("To ALL de IK1ABC: contest this weekend <IK1ABC>") << niente;
    QTest::newRow("WWV") << byte("WWV de W0MU <18>:   SFI=150, A=5, K=1, No Storms -> No Storms") << niente;
    QTest::newRow("talk") << byte("IK1ABC de IQ1XCN: 14025.0 grazie 1423Z") << niente;
    QTest::newRow("prompt del nodo") << byte("IQ1XCN de IK1XYZ-6 12-Mar-2024 1423Z dxspider >") << niente;
    QTest::newRow("vuota") << byte("") << niente;
    // Explicit length 12, because the bytes contain a NUL that a plain QByteArray(const char*)
    // would stop at.
    QTest::newRow("byte qualsiasi") << QByteArray("\xff\xfe\x00\x01DX de \x80\x9f", 12) << niente;
}

// Compares field by field so that a failure names the field that differs.
void TestDiretta::riga()
{
    QFETCH(QByteArray, riga);
    QFETCH(std::optional<Spot>, atteso);

    const std::optional<Spot> letto = leggiRiga(riga, OGGI);
    QCOMPARE(letto.has_value(), atteso.has_value());
    if (!atteso)
        return;
    QCOMPARE(letto->quando, atteso->quando);
    // Checked apart from the value, since QDateTime equality alone would accept the same instant
    // in local time.
    QCOMPARE(letto->quando.timeSpec(), Qt::UTC);
    QCOMPARE(letto->spotter, atteso->spotter);
    QCOMPARE(letto->kHz, atteso->kHz);
    QCOMPARE(letto->call, atteso->call);
    QCOMPARE(letto->commento, atteso->commento);
    QCOMPARE(letto->locatore, atteso->locatore);
    QCOMPARE(letto->banda, atteso->banda);
    QCOMPARE(letto->modo, atteso->modo);
}

// "adesso" is the reading time passed instead of a fixed day. It decides which date a bare HHMMZ
// belongs to.
void TestDiretta::rigaDopoMezzanotte_data()
{
    QTest::addColumn<QDateTime>("adesso");
    QTest::addColumn<QByteArray>("riga");
    QTest::addColumn<QDateTime>("quando");

    const QByteArray dx2359 = "DX de IK1ABC:    14025.0  IQ1XCN  cq  2359Z";
    // A 2359Z spot read at 00:01 on the 13th is dated the 12th, because on the 13th it would lie
    // almost a day in the future.
    QTest::newRow("2359Z letto alle 0001") << utc(2024, 3, 13, 0, 1) << dx2359 << utc(2024, 3, 12, 23, 59);
    // Read in the same minute, it stays on the same day.
    QTest::newRow("2359Z letto alle 2359") << utc(2024, 3, 12, 23, 59) << dx2359 << utc(2024, 3, 12, 23, 59);
    // A node's clock a little ahead is still today.
    QTest::newRow("0045Z letto alle 0001")
        << utc(2024, 3, 13, 0, 1) << byte("DX de IK1ABC:    14025.0  IQ1XCN  cq  0045Z")
        << utc(2024, 3, 13, 0, 45);
    // A listing line keeps its own date whatever the reading time is.
    QTest::newRow("l'elenco porta la sua data")
        << utc(2024, 3, 12, 0, 1) << byte("14025.0  IQ1XCN  12-Mar-2024 2359Z  cq  <IK1ABC>")
        << utc(2024, 3, 12, 23, 59);
}

void TestDiretta::rigaDopoMezzanotte()
{
    QFETCH(QDateTime, adesso);
    QFETCH(QByteArray, riga);
    QFETCH(QDateTime, quando);

    const std::optional<Spot> s = leggiRiga(riga, adesso);
    QVERIFY(s);
    QCOMPARE(s->quando, quando);
}

// Each row is a frequency in kHz and the band name expected for it, empty outside every band.
void TestDiretta::banda_data()
{
    QTest::addColumn<double>("kHz");
    QTest::addColumn<QString>("banda");

    // Both edges belong to the band.
    QTest::newRow("160m basso") << 1800.0 << "160m";
    // Both edges are inclusive: 2000.0 kHz is still 160m, while 2000.1 falls between bands and
    // gives "".
    QTest::newRow("160m alto") << 2000.0 << "160m";
    QTest::newRow("fra 160m e 80m") << 2000.1 << "";
    QTest::newRow("60m") << 5357.0 << "60m";
    QTest::newRow("30m alto") << 10150.0 << "30m";
    QTest::newRow("10m alto") << 29700.0 << "10m";
    // 54000 kHz is the top of 6m; half a kHz more gives 5m.
    QTest::newRow("54 MHz al 6m") << 54000.0 << "6m";
    QTest::newRow("oltre 54 MHz al 5m") << 54000.5 << "5m";
    QTest::newRow("2m") << 144174.0 << "2m";
    QTest::newRow("70cm") << 432100.0 << "70cm";
    QTest::newRow("23cm") << 1296200.0 << "23cm";
    QTest::newRow("13cm") << 2320000.0 << "13cm";
    // 11000 kHz lies between 30m and 20m, so it has no band.
    QTest::newRow("fuori banda") << 11000.0 << "";
}

void TestDiretta::banda()
{
    QFETCH(double, kHz);
    QFETCH(QString, banda);
    QCOMPARE(bandaDaKHz(kHz), banda);
}

// Each row is a comment, a frequency and the expected mode. The mode comes from the comment if it
// names one, otherwise from the frequency.
void TestDiretta::modo_data()
{
    QTest::addColumn<QString>("commento");
    QTest::addColumn<double>("kHz");
    QTest::addColumn<QString>("modo");

    QTest::newRow("FT8 nel commento") << "FT8 -12 dB 1500 Hz" << 14025.0 << "FT8";
    QTest::newRow("cw minuscolo") << "cw 22 dB 18 WPM" << 14200.0 << "CW";
    QTest::newRow("LSB") << "tnx LSB" << 3525.0 << "SSB";
    // When a comment names several modes, the first one wins: "ft4/ft8" gives FT4.
    QTest::newRow("il primo nominato") << "ft4/ft8" << 14025.0 << "FT4";
    QTest::newRow("psk31") << "psk31 cq" << 14070.0 << "PSK31";
    QTest::newRow("AM maiuscolo") << "AM 29.0" << 29000.0 << "AM";
    // Lowercase "am" is an English word here and is ignored, so 7150 kHz falls back to SSB.
    // Uppercase AM counts.
    QTest::newRow("am minuscolo e' una parola") << "i am qrv" << 7150.0 << "SSB";
    // With no comment, frequencies near an FT8 dial give FT8, up to 2.5 kHz above it (14074 and
    // 14076.5). When FT4 is closer, as at 14078.5, FT4 wins. Equal distance, at 14077, prefers
    // FT8.
    QTest::newRow("dial FT8") << "" << 14074.0 << "FT8";
    QTest::newRow("FT8 a 2.5 kHz") << "" << 14076.5 << "FT8";
    QTest::newRow("FT4 il piu' vicino") << "" << 14078.5 << "FT4";
    QTest::newRow("a pari distanza FT8") << "" << 14077.0 << "FT8";
    // A digital dial wins over the segment it lies in: FT8 inside the 40m phone segment and inside
    // 160m CW.
    QTest::newRow("FT8 dentro la fonia dei 40m") << "" << 7075.5 << "FT8";
    QTest::newRow("FT8 dentro il CW dei 160m") << "" << 1837.5 << "FT8";
    QTest::newRow("FT4 40m") << "" << 7047.5 << "FT4";
    QTest::newRow("segmento CW") << "" << 10120.0 << "CW";
    // 14070.5 kHz lies past the CW segment but outside the FT8 window, so no mode is given. 145500
    // kHz FM also gives "".
    QTest::newRow("fra CW e FT8") << "" << 14070.5 << "";
    QTest::newRow("fonia 20m") << "" << 14200.0 << "SSB";
    QTest::newRow("fonia 12m") << "" << 24950.0 << "SSB";
    QTest::newRow("2m FM") << "" << 145500.0 << "";
}

// Tries the comment first and falls back to the frequency only when the comment names no mode.
// This is the order the riga rows expect from leggiRiga.
void TestDiretta::modo()
{
    QFETCH(QString, commento);
    QFETCH(double, kHz);
    QFETCH(QString, modo);
    const QString daCommento = modoDaCommento(commento);
    QCOMPARE(daCommento.isEmpty() ? modoDaFrequenza(kHz) : daCommento, modo);
}

// Each step is call, band, seconds after 14:00 and whether ripetuto must report a repeat. The rows
// show that the window is 600 s, inclusive, counted from the latest sighting of that call on that
// band. In "una serie" the steps at 500, 1000 and 1500 s all repeat, each within 600 s of the one
// before. Calls compare case-insensitively.
void TestDiretta::recenti_data()
{
    // Each step: call, band, seconds after 14:00, and whether it repeats an earlier one.
    QTest::addColumn<QString>("passi");

    QTest::newRow("stessa banda entro 10 minuti") << "IQ1XCN 20m 0 no; IQ1XCN 20m 300 si; IQ1XCN 20m 600 si";
    QTest::newRow("10 minuti esatti, poi uno di piu'")
        << "IQ1XCN 20m 0 no; IQ1XCN 20m 600 si; IQ1XCN 20m 1201 no";
    QTest::newRow("un'altra banda") << "IQ1XCN 20m 0 no; IQ1XCN 40m 60 no; IQ1XCN 20m 120 si";
    QTest::newRow("maiuscole e minuscole") << "IQ1XCN 20m 0 no; iq1xcn 20m 60 si";
    QTest::newRow("una serie resta una riga")
        << "IQ1XCN 20m 0 no; IQ1XCN 20m 500 si; IQ1XCN 20m 1000 si; IQ1XCN 20m 1500 si";
    // Out-of-order times keep the latest one. After 900, the step at 600 repeats (300 s apart),
    // but the step at 0 is 900 s before the kept 900 and is new.
    QTest::newRow("l'elenco, dal piu' recente") << "IQ1XCN 20m 900 no; IQ1XCN 20m 600 si; IQ1XCN 20m 0 no";
}

// One Recenti is shared by all steps of a row, so each answer depends on the steps before it.
void TestDiretta::recenti()
{
    QFETCH(QString, passi);
    Recenti r;
    for (const QString &passo : passi.split(u';')) {
        // SkipEmptyParts drops the blank left after each ';', so p[0] to p[3] are always the four
        // fields.
        const QStringList p = passo.split(u' ', Qt::SkipEmptyParts);
        const QDateTime quando = utc(2024, 3, 12, 14, 0).addSecs(p[2].toInt());
        QVERIFY2(r.ripetuto(p[0], p[1], quando) == (p[3] == "si"), qPrintable(passo));
    }
}

// Pieces are fed to one Righe in order. The complete lines returned are compared, and so is the
// unfinished tail kept as parziale.
void TestDiretta::righe_data()
{
    QTest::addColumn<QList<QByteArray>>("pezzi");
    QTest::addColumn<QList<QByteArray>>("righe");
    QTest::addColumn<QByteArray>("parziale");

    // CR LF, a lone LF and a lone CR each end a line. "d" has no line end yet and stays partial.
    QTest::newRow("CR LF, LF, CR") << QList<QByteArray>{"a\r\nb\nc\rd"} << QList<QByteArray>{"a", "b", "c"}
                                   << QByteArray("d");
    // A CR at the end of one piece and an LF at the start of the next make one line end, not an
    // extra empty line.
    QTest::newRow("CR LF diviso fra due pezzi")
        << QList<QByteArray>{"a\r", "\nb\n"} << QList<QByteArray>{"a", "b"} << QByteArray();
    QTest::newRow("512 byte") << QList<QByteArray>{QByteArray(512, 'a') + "\n"}
                              << QList<QByteArray>{QByteArray(512, 'a')} << QByteArray();
    // A reader that kept going after 512 bytes, or kept only the tail, would give a spot.
    QTest::newRow("513 byte in tre pezzi")
        << QList<QByteArray>{QByteArray(200, 'x'), QByteArray(200, 'x'),
                             QByteArray(90, 'x') + "DX de IK1ABC: 7025.0 IQ1ZZZ 1423Z\r\nok"}
        << QList<QByteArray>{} << QByteArray("ok");
    // Over-long input without a line end is thrown away until the next line end arrives. The line
    // after it, "ok", then comes out normally.
    QTest::newRow("513 byte senza fine, poi una riga")
        << QList<QByteArray>{QByteArray(513, 'x'), QByteArray(4000, 'x'), "\nok\n"} << QList<QByteArray>{"ok"}
        << QByteArray();
}

void TestDiretta::righe()
{
    QFETCH(QList<QByteArray>, pezzi);
    QFETCH(QList<QByteArray>, righe);
    QFETCH(QByteArray, parziale);

    Righe r;
    QList<QByteArray> lette;
    for (const QByteArray &p : pezzi) {
        lette += r.aggiungi(p);
        // Checked after every piece: the tail held in memory never exceeds RIGA_MASSIMA, however
        // much arrives without a line end.
        QVERIFY(r.parziale().size() <= RIGA_MASSIMA);
    }
    QCOMPARE(lette, righe);
    QCOMPARE(r.parziale(), parziale);
}

// ---------------------------------------------------------------- cluster

void TestDiretta::clusterAccesso_data()
{
    // Each row is the greeting a node sends. It must be recognised as a login prompt with or
    // without a line end, after escape codes and in any letter case.
    QTest::addColumn<QByteArray>("saluto");

    QTest::newRow("login: senza a capo") << byte("Hello, this is IK1XYZ-6 in Torino\r\n\r\nlogin: ");
    QTest::newRow("Login: con a capo") << byte("\x1b[2J\aWelcome\r\nLogin:\r\n");
    QTest::newRow("Please enter your call") << byte("AR-Cluster node\r\nPlease enter your call: ");
    QTest::newRow("maiuscole") << byte("PLEASE ENTER YOUR CALL:");
}

// The client must answer the prompt with the call and CR LF, nothing more, and then report
// Connesso.
void TestDiretta::clusterAccesso()
{
    QFETCH(QByteArray, saluto);
    NodoProva nodo;
    nodo.saluto = saluto;
    ClienteCluster cliente;
    QSignalSpy stati(&cliente, &ClienteCluster::statoCambiato);
    QVERIFY(cliente.avvia("127.0.0.1", nodo.serverPort(), "IQ1XCN"));

    QTRY_COMPARE(nodo.ricevuti, QByteArray("IQ1XCN\r\n"));
    QCOMPARE(cliente.stato(), ClienteCluster::Stato::Connesso);
    QCOMPARE(cliente.testoStato(), "connesso");
    // A quiet node must not look alive when the link is gone.
    auto *socket = cliente.findChild<QTcpSocket *>();
    QVERIFY(socket);
    // Keep-alive is expected on the client's socket, found as a child of the client object.
    QCOMPARE(socket->socketOption(QAbstractSocket::KeepAliveOption).toInt(), 1);

    cliente.ferma();
    QCOMPARE(cliente.stato(), ClienteCluster::Stato::Spento);
    // The second argument of statoCambiato carries the status text shown to the user.
    QCOMPARE(stati.last().at(1).toString(), "spento");
    // avvia refuses a call that holds CR LF, which would reach the node as two lines, and refuses
    // an empty call.
    QVERIFY(!cliente.avvia("127.0.0.1", nodo.serverPort(), "IQ1XCN\r\nSH/DX"));
    QVERIFY(!cliente.avvia("127.0.0.1", nodo.serverPort(), ""));
}

void TestDiretta::clusterSpot()
{
    NodoProva nodo;
    nodo.saluto = "Hello, this is IK1XYZ-6\r\nlogin: ";
    ClienteCluster cliente;
    // A fixed clock dates the bare 1423Z spot on 2024-03-12, whatever the real time.
    cliente.orologio = [] { return utc(2024, 3, 12, 14, 30); };
    QSignalSpy spot(&cliente, &ClienteCluster::spot);
    QSignalSpy righe(&cliente, &ClienteCluster::riga);
    QVERIFY(cliente.avvia("127.0.0.1", nodo.serverPort(), "IQ1XCN"));
    QTRY_COMPARE(nodo.ricevuti, QByteArray("IQ1XCN\r\n"));

    // A prompt, a coloured spot, a listing line and a cut-off DX line with no call or time. The
    // last is passed on as a line, not as a spot.
    nodo.invia(
        "IQ1XCN de IK1XYZ-6 12-Mar-2024 1430Z dxspider >\r\n"
        "\a\x1b[1;33mDX de IK1ABC:     14025.0  IQ1KKK       CQ                             1423Z\x1b[0m\r\n"
        "14045.6  K5UV         6-Dec-2023 1359Z  nice sig                       <W1AW>\r\n"
        "DX de IK1ABC:     14025.0\r\n");
    // An over-long line, in two pieces: a reader that kept only its tail would find a
    // spot in it.
    nodo.invia(QByteArray(600, 'x'));
    // The waits let each write arrive as its own read, so the client sees the over-long line and
    // the split call in separate pieces.
    QTest::qWait(50);
    // This piece completes the over-long line: the 600 'x' plus the first spot's text, so that
    // spot is dropped. It then starts a spot whose call, split across pieces, must join as the
    // third spot.
    nodo.invia("DX de IK1ABC:  7025.0  IQ1ZZZ  cq  1423Z\r\nDX de IK1ABC:  7030.0  IQ1Y");
    QTest::qWait(50);
    nodo.invia("YY  cq  1424Z\n");

    QTRY_COMPARE(spot.size(), 3);
    const auto call = [&](int i) { return spot.at(i).at(0).value<Spot>().call; };
    QCOMPARE(call(0), "IQ1KKK");
    QCOMPARE(spot.at(0).at(0).value<Spot>().quando, utc(2024, 3, 12, 14, 23));
    QCOMPARE(call(1), "K5UV");
    QCOMPARE(call(2), "IQ1YYY");

    // Non-spot lines come out trimmed, including the "login:" prompt that had no line end. The
    // three spots and the over-long line do not appear.
    QStringList testi;
    for (const auto &r : righe)
        testi << r.at(0).toString();
    QCOMPARE(testi, QStringList({"Hello, this is IK1XYZ-6",
                                 "login:", "IQ1XCN de IK1XYZ-6 12-Mar-2024 1430Z dxspider >",
                                 "DX de IK1ABC:     14025.0"}));

    // invia adds CR LF itself and refuses text holding a line break, like avvia does.
    QVERIFY(cliente.invia("SH/DX 5"));
    QVERIFY(!cliente.invia("SH/DX\r\nBYE"));
    QTRY_VERIFY(nodo.ricevuti.endsWith("SH/DX 5\r\n"));
}

void TestDiretta::clusterPassword()
{
    NodoProva nodo;
    nodo.saluto = "login: ";
    ClienteCluster cliente;
    int chieste = 0;
    // The password callback counts its calls so the test can check it is asked exactly once, and
    // only after a password prompt.
    cliente.password = [&chieste] {
        ++chieste;
        return QStringLiteral("segreta");
    };
    QSignalSpy stati(&cliente, &ClienteCluster::statoCambiato);
    QSignalSpy righe(&cliente, &ClienteCluster::riga);
    QVERIFY(cliente.avvia("127.0.0.1", nodo.serverPort(), "IQ1XCN"));
    QTRY_COMPARE(nodo.ricevuti, QByteArray("IQ1XCN\r\n"));
    // The login prompt alone must not ask for the password.
    QCOMPARE(chieste, 0);

    nodo.invia("\r\npassword: ");
    QTRY_COMPARE(nodo.ricevuti, QByteArray("IQ1XCN\r\nsegreta\r\n"));
    nodo.invia("\r\nHello IQ1XCN\r\n");
    QTRY_COMPARE(righe.size(), 3);
    QCOMPARE(chieste, 1);
    // The password must appear in no status text and no line passed on.
    for (const auto &s : stati)
        QVERIFY(!s.last().toString().contains("segreta"));
    for (const auto &r : righe)
        QVERIFY(!r.last().toString().contains("segreta"));
}

void TestDiretta::clusterRiconnessione()
{
    NodoProva nodo;
    ClienteCluster cliente;
    // Waits in milliseconds, kept short so that four drops run quickly. The status text still
    // rounds each one up to whole seconds, so 40 ms shows as "1 s".
    cliente.attese = {40, 80, 120};
    cliente.orologio = [] { return utc(2024, 3, 12, 14, 30); };
    QSignalSpy stati(&cliente, &ClienteCluster::statoCambiato);
    QVERIFY(cliente.avvia("127.0.0.1", nodo.serverPort(), "IQ1XCN"));

    // Each drop waits longer, up to the last wait, which repeats. The spy's wait returns
    // at the signal itself, before the retry's timer can run.
    auto ultimoStato = [&] { return stati.last().at(0).value<ClienteCluster::Stato>(); };
    QList<int> attese;
    // Each drop is made only once the client is connected again. prossimaAttesa then steps through
    // the list and stays on its last value: 40, 80, 120, 120.
    for (int caduta = 1; caduta <= 4; ++caduta) {
        QTRY_COMPARE(nodo.connessioni.size(), caduta);
        QTRY_COMPARE(cliente.stato(), ClienteCluster::Stato::Connesso);
        stati.clear();
        nodo.chiudi();
        QVERIFY(stati.wait());
        // A drop after a connection is no refusal.
        QCOMPARE(stati.size(), 1);
        QCOMPARE(ultimoStato(), ClienteCluster::Stato::Riconnessione);
        QCOMPARE(stati.last().at(1).toString(), "riconnessione tra 1 s (il nodo ha chiuso la connessione)");
        attese << cliente.prossimaAttesa();
    }
    QCOMPARE(attese, QList<int>({40, 80, 120, 120}));

    // A connection that brings a spot starts the waits over.
    QTRY_COMPARE(nodo.connessioni.size(), 5);
    QTRY_COMPARE(cliente.stato(), ClienteCluster::Stato::Connesso);
    QSignalSpy spot(&cliente, &ClienteCluster::spot);
    nodo.invia("DX de IK1ABC:  7025.0  IQ1ZZZ  cq  1423Z\r\n");
    QTRY_COMPARE(spot.size(), 1);
    stati.clear();
    nodo.chiudi();
    QVERIFY(stati.wait());
    QCOMPARE(ultimoStato(), ClienteCluster::Stato::Riconnessione);
    QCOMPARE(cliente.prossimaAttesa(), 40);

    // "Disconnetti" during the wait: no attempt follows.
    cliente.ferma();
    QCOMPARE(cliente.stato(), ClienteCluster::Stato::Spento);
    QCOMPARE(cliente.testoStato(), "spento");
    // 300 ms is well past the 40 ms wait, so a retry would already have made a sixth connection.
    QTest::qWait(300);
    QCOMPARE(nodo.connessioni.size(), 5);
    QCOMPARE(cliente.stato(), ClienteCluster::Stato::Spento);
}

void TestDiretta::clusterRifiutato()
{
    // Nothing listens on this port, so each attempt is refused until the node below opens on it.
    const quint16 porta = portaLibera();
    ClienteCluster cliente;
    cliente.attese = {100};
    QSignalSpy stati(&cliente, &ClienteCluster::statoCambiato);
    QVERIFY(cliente.avvia("127.0.0.1", porta, "IQ1XCN"));
    QTRY_VERIFY(stati.size() >= 3);
    QStringList testi;
    for (const auto &s : stati.mid(0, 3))
        testi << s.at(1).toString();
    // The first three status texts: connecting to host:port, the refusal with its reason, then the
    // wait, where 100 ms shows as "1 s".
    QCOMPARE(testi, QStringList({QStringLiteral("connessione a 127.0.0.1:%1").arg(porta),
                                 "rifiutato (connessione rifiutata)",
                                 "riconnessione tra 1 s (connessione rifiutata)"}));

    // The node comes up: the next attempt gets in.
    NodoProva nodo(porta);
    QVERIFY(nodo.isListening());
    QTRY_COMPARE(cliente.stato(), ClienteCluster::Stato::Connesso);
    QCOMPARE(nodo.connessioni.size(), 1);
}

void TestDiretta::clusterContoAllaRovescia()
{
    // The wait before the next attempt counts down, with the reason beside it.
    const quint16 porta = portaLibera();
    ClienteCluster cliente;
    // 2100 ms rounds up to 3 s for the first text. The countdown then shows 2 s or 1 s as the
    // seconds pass.
    cliente.attese = {2100};
    QSignalSpy stati(&cliente, &ClienteCluster::statoCambiato);
    QVERIFY(cliente.avvia("127.0.0.1", porta, "IQ1XCN"));
    const auto testi = [&] {
        QStringList t;
        for (const auto &x : stati)
            t << x.at(1).toString();
        return t;
    };
    QTRY_VERIFY(testi().contains("riconnessione tra 3 s (connessione rifiutata)"));
    // A tick a second: a busy machine may run one late and skip a number, never stop.
    QTRY_VERIFY(testi().contains("riconnessione tra 2 s (connessione rifiutata)") ||
                testi().contains("riconnessione tra 1 s (connessione rifiutata)"));
    cliente.ferma();
    // The number of status signals so far. Any growth over the next 1200 ms would be a tick after
    // ferma.
    const qsizetype n = stati.size();
    QTest::qWait(1200);
    QCOMPARE(stati.size(), n);  // no count after Disconnetti
}

void TestDiretta::clusterFermaAlRifiuto()
{
    // The window may say "Disconnetti" on hearing of a refusal: no retry follows it.
    const quint16 porta = portaLibera();
    ClienteCluster cliente;
    cliente.attese = {20};
    QSignalSpy stati(&cliente, &ClienteCluster::statoCambiato);
    // ferma is called from inside the Rifiutato signal, so the client must not schedule a retry
    // after the slot returns. The slot takes only the first signal argument.
    connect(&cliente, &ClienteCluster::statoCambiato, &cliente, [&cliente](ClienteCluster::Stato s) {
        if (s == ClienteCluster::Stato::Rifiutato)
            cliente.ferma();
    });
    QVERIFY(cliente.avvia("127.0.0.1", porta, "IQ1XCN"));
    QTRY_COMPARE(cliente.stato(), ClienteCluster::Stato::Spento);
    // Longer than the 20 ms wait, so a retry would have added texts before the list is read.
    QTest::qWait(100);
    QStringList testi;
    for (const auto &s : stati)
        testi << s.at(1).toString();
    // Exactly three texts, ending in "spento", with no reconnection message.
    QCOMPARE(testi, QStringList({QStringLiteral("connessione a 127.0.0.1:%1").arg(porta),
                                 "rifiutato (connessione rifiutata)", "spento"}));
}

// ---------------------------------------------------------------- WSJT-X datagrams

void TestDiretta::datagramma_data()
{
    // Each row holds datagram bytes written by Flusso and the message w::leggi must return for
    // them.
    QTest::addColumn<QByteArray>("dati");
    QTest::addColumn<w::Datagramma>("atteso");
    // Whether the datagram has every field the program writes: then the writer must give
    // these very bytes.
    QTest::addColumn<bool>("intero");

    const QTime ora(14, 23, 15);
    const QDateTime fine = utc(2024, 3, 12, 14, 24, 15);
    const QDateTime inizio = utc(2024, 3, 12, 14, 23);
    // Every row below is built once for schema 2 and once for schema 3, with the schema appended
    // to its name.
    for (quint32 schema : {2u, 3u}) {
        const QByteArray s = " schema " + QByteArray::number(schema);
        // Returns the new row so the caller can chain its columns.
        auto riga = [&](const char *nome) -> QTestData & { return QTest::newRow((nome + s).constData()); };

        // Heartbeat: maximum schema, version, revision.
        riga("heartbeat") << (Flusso(schema, 0) << quint32(3) << "2.6.1"
                                                << "a1b2c3")
                                 .dati()
                          << w::Datagramma{schema, "WSJT-X", w::Heartbeat{3, "2.6.1", "a1b2c3"}} << true;
        // A bare header must still read, with maximum schema 2 and empty texts. It is not
        // complete, because the writer would add the missing fields.
        riga("heartbeat di un client vecchio")
            << Flusso(schema, 0).dati() << w::Datagramma{schema, "WSJT-X", w::Heartbeat{2, {}, {}}} << false;

        // The positional initializer follows the order of the fields written in the row below.
        w::Status st{14074000, "FT8", "IK1ABC", "-10",      "FT8",  true,      false,
                     true,     1500,  1200,     "IQ1XCN",   "JN34", "JN45",    false,
                     "",       false, 0,        0xffffffff, 15,     "Default", "IK1ABC IQ1XCN JN34"};
        riga("status") << (Flusso(schema, 1)
                           << quint64(14074000) << "FT8"
                           << "IK1ABC"
                           << "-10"
                           << "FT8" << true << false << true << quint32(1500) << quint32(1200) << "IQ1XCN"
                           << "JN34"
                           << "JN45" << false << "" << false << quint8(0) << quint32(0xffffffff)
                           << quint32(15) << "Default"
                           << "IK1ABC IQ1XCN JN34")
                              .dati()
                       << w::Datagramma{schema, "WSJT-X", st} << true;
        // A Status ending after the Tx DF field reads with the later fields set to the values
        // given here.
        w::Status corto{7074000, "FT8", "",    "", "FT8", false, false,      false,      1000, 1000, {},
                        {},      {},    false, {}, false, 0,     0xffffffff, 0xffffffff, {},   {}};
        riga("status di JTDX, fino a Tx DF") << (Flusso(schema, 1, "JTDX") << quint64(7074000) << "FT8"
                                                                           << ""
                                                                           << ""
                                                                           << "FT8" << false << false << false
                                                                           << quint32(1000) << quint32(1000))
                                                    .dati()
                                             << w::Datagramma{schema, "JTDX", corto} << false;

        // Decode fields in order: new, time of day in ms, SNR, ΔT as a double, ΔF, mode, message,
        // low confidence, off air.
        w::Decode dec{true, ora, -12, 0.2, 1234, "~", "CQ IQ1XCN JN34", false, false};
        riga("decode") << (Flusso(schema, 2) << true << quint32(ora.msecsSinceStartOfDay()) << qint32(-12)
                                             << 0.2 << quint32(1234) << "~"
                                             << "CQ IQ1XCN JN34" << false << false)
                              .dati()
                       << w::Datagramma{schema, "WSJT-X", dec} << true;
        // Without the last two flags the decode still reads, with both set to false.
        w::Decode vecchio{false, ora, 3, -1.5, 800, "~", "IK1ABC IQ1XCN R-07", false, false};
        riga("decode senza i campi recenti")
            << (Flusso(schema, 2) << false << quint32(ora.msecsSinceStartOfDay()) << qint32(3) << -1.5
                                  << quint32(800) << "~"
                                  << "IK1ABC IQ1XCN R-07")
                   .dati()
            << w::Datagramma{schema, "WSJT-X", vecchio} << false;

        // Clear and Close carry nothing after the header.
        riga("clear") << Flusso(schema, 3).dati() << w::Datagramma{schema, "WSJT-X", w::Clear{}} << true;
        riga("close") << Flusso(schema, 6).dati() << w::Datagramma{schema, "WSJT-X", w::Close{}} << true;

        // The end time comes first and the start time follows the name, each written by dataOra.
        w::QsoLogged qso{fine,    "IK1ABC", "JN45", 14075123, "FT8",  "-10", "-12", "5", "",
                         "Mario", inizio,   "",     "IQ1XCN", "JN34", "",    "",    ""};
        Flusso q(schema, 5);
        q.dataOra(fine) << "IK1ABC"
                        << "JN45" << quint64(14075123) << "FT8"
                        << "-10"
                        << "-12"
                        << "5"
                        << ""
                        << "Mario";
        q.dataOra(inizio) << ""
                          << "IQ1XCN"
                          << "JN34"
                          << ""
                          << ""
                          << "";
        riga("qso logged") << q.dati() << w::Datagramma{schema, "WSJT-X", qso} << true;
        // Newer versions write satellite fields after the propagation mode.
        Flusso nuovo(schema, 5);
        nuovo.dataOra(fine) << "IK1ABC"
                            << "JN45" << quint64(14075123) << "FT8"
                            << "-10"
                            << "-12"
                            << "5"
                            << ""
                            << "Mario";
        nuovo.dataOra(inizio) << ""
                              << "IQ1XCN"
                              << "JN34"
                              << ""
                              << ""
                              << ""
                              << "AO-7"
                              << "B"
                              << "145.9";
        riga("qso logged con campi ignoti in coda")
            << nuovo.dati() << w::Datagramma{schema, "WSJT-X", qso} << false;
        // A QSO Logged ending after the name leaves the start time and the later texts empty.
        w::QsoLogged breve{fine,    "IK1ABC", "JN45", 14075123, "FT8", "-10", "-12", "5", "",
                           "Mario", {},       {},     {},       {},    {},    {},    {}};
        Flusso b(schema, 5);
        b.dataOra(fine) << "IK1ABC"
                        << "JN45" << quint64(14075123) << "FT8"
                        << "-10"
                        << "-12"
                        << "5"
                        << ""
                        << "Mario";
        riga("qso logged fino al nome") << b.dati() << w::Datagramma{schema, "WSJT-X", breve} << false;

        const QString adif = adifWsjtx("IK1ABC", "20240312", "142300", "142415");
        // The ADIF text goes out as one UTF-8 text field.
        riga("logged adif") << (Flusso(schema, 12) << adif.toUtf8()).dati()
                            << w::Datagramma{schema, "WSJT-X", w::LoggedAdif{adif}} << true;

        // Highlight fields: call, background colour, foreground colour, and a flag for the last
        // occurrence only.
        riga("highlight")
            << ((Flusso(schema, 13) << "IQ1XCN").colore(rgb(255, 0, 0)).colore(rgb(255, 255, 255)) << false)
                   .dati()
            << w::Datagramma{schema, "WSJT-X",
                             w::HighlightCallsign{"IQ1XCN", rgb(255, 0, 0), rgb(255, 255, 255), false}}
            << true;
        // Alpha 200 must survive the 16-bit round trip, and an absent foreground reads as nullopt.
        riga("highlight: solo l'ultimo, senza testo")
            << ((Flusso(schema, 13) << "IQ1XCN").colore(rgb(0, 128, 255, 200)).colore({}) << true).dati()
            << w::Datagramma{schema, "WSJT-X",
                             w::HighlightCallsign{"IQ1XCN", rgb(0, 128, 255, 200), {}, true}}
            << true;
        // Both colours absent is how a highlight is cleared; udpEvidenzia expects these bytes.
        riga("highlight cancellato")
            << ((Flusso(schema, 13) << "IQ1XCN").colore({}).colore({}) << false).dati()
            << w::Datagramma{schema, "WSJT-X", w::HighlightCallsign{"IQ1XCN", {}, {}, false}} << true;
        // The Reply WSJT-X reads: the decode's time (ms of the day), SNR, ΔT as a double, ΔF,
        // mode, message, low confidence, keyboard modifiers.
        riga("reply")
            << (Flusso(schema, 4) << quint32(ora.msecsSinceStartOfDay()) << qint32(-12) << 0.2 << quint32(1234)
                                  << "~"
                                  << "CQ IQ1XCN JN34" << true << quint8(0))
                   .dati()
            << w::Datagramma{schema, "WSJT-X", w::Reply{ora, -12, 0.2, 1234, "~", "CQ IQ1XCN JN34", true, 0}}
            << true;
    }

    // A null text (0xffffffff) and an empty one are both empty, and each writes back as
    // it came.
    QTest::newRow("testi nulli e vuoti")
        << (Flusso(3, 0) << quint32(3) << QByteArray() << "").dati()
        << w::Datagramma{3, "WSJT-X", w::Heartbeat{3, QString(), QStringLiteral("")}} << true;
    // 60000 bytes of text are still accepted; the 70000-byte row in datagrammaScartato_data is
    // not.
    QTest::newRow("un po' meno di 64 KB")
        << (Flusso(3, 12) << QByteArray(60000, 'a')).dati()
        << w::Datagramma{3, "WSJT-X", w::LoggedAdif{QString(60000, u'a')}} << true;
    // Both the sender id and the message text are decoded as UTF-8.
    QTest::newRow("testo UTF-8") << (Flusso(3, 2, "WSJT-X \xc3\xa8")
                                     << true << quint32(0) << qint32(0) << 0.0 << quint32(0) << "~"
                                     << "CQ \xc3\xa8" << false << false)
                                        .dati()
                                 << w::Datagramma{3, QString::fromUtf8("WSJT-X è"),
                                                  w::Decode{true, QTime(0, 0), 0, 0, 0, "~",
                                                            QString::fromUtf8("CQ è"), false, false}}
                                 << true;
}

// Reads each row and compares it. For complete rows it also checks that the writer gives back the
// exact bytes, compared as hex so a failure shows where they differ.
void TestDiretta::datagramma()
{
    QFETCH(QByteArray, dati);
    QFETCH(w::Datagramma, atteso);
    QFETCH(bool, intero);

    const std::optional<w::Datagramma> letto = w::leggi(dati);
    QVERIFY(letto);
    QCOMPARE(*letto, atteso);
    if (intero)
        QCOMPARE(w::scrivi(atteso).toHex(' '), dati.toHex(' '));
    // Whatever was read writes and reads back the same.
    QCOMPARE(w::leggi(w::scrivi(*letto)), letto);
}

void TestDiretta::datagrammaScartato_data()
{
    QTest::addColumn<QByteArray>("dati");

    // A valid schema-3 decode that the first rows cut at different points.
    const QByteArray decode =
        (Flusso(3, 2) << true << quint32(0) << qint32(-12) << 0.2 << quint32(1234) << "~"
                      << "CQ IQ1XCN JN34" << false << false)
            .dati();
    QTest::newRow("vuoto") << QByteArray();
    // Magic, schema and type take 12 bytes and the id's length 4 more, so 15 bytes end inside that
    // length.
    QTest::newRow("15 byte") << decode.left(15);
    // 18 bytes end two bytes into the six-byte id.
    QTest::newRow("troncato nell'id") << decode.left(18);
    // Dropping the last 4 bytes removes both trailing flags and two bytes of the message. A field
    // cut in the middle makes the whole datagram fail, even where absent trailing fields would be
    // allowed.
    QTest::newRow("troncato nel messaggio") << decode.left(decode.size() - 4);
    QTest::newRow("magia sbagliata") << (Flusso(3, 2, "WSJT-X", 0xadbccbdb) << true).dati();
    // Schemas 1 and 4 lie outside the two this reader accepts, 2 and 3.
    QTest::newRow("schema 1") << Flusso(1, 6).dati();
    QTest::newRow("schema 4") << Flusso(4, 6).dati();
    QTest::newRow("tipo sconosciuto") << Flusso(3, 99).dati();
    // A Reply cut after its first field.
    QTest::newRow("Reply, che il programma non legge") << (Flusso(3, 4) << quint32(0)).dati();

    // A text length of 1000 with only 10 bytes after it.
    QTest::newRow("lunghezza di un testo oltre la fine")
        << (Flusso(3, 12) << quint32(1000)).dati() + QByteArray(10, 'a');
    // A length just below the null marker, far beyond the data.
    QTest::newRow("lunghezza di un testo enorme")
        << (Flusso(3, 12) << quint32(0xfffffffe)).dati() + QByteArray(10, 'a');
    QTest::newRow("lunghezza dell'id oltre la fine")
        << (Flusso(3, 6, QByteArray()).dati().left(12) + QByteArray("\x00\x00\x10\x00WSJT-X", 10));
    // The later fields of a Status may be absent, but one that starts must be whole.
    const QByteArray status =
        (Flusso(3, 1) << quint64(7074000) << "FT8"
                      << ""
                      << ""
                      << "FT8" << false << false << false << quint32(1000) << quint32(1000) << "IQ1XCN")
            .dati();
    // Cuts 3 bytes off the final text field, so a later field starts but does not finish.
    QTest::newRow("campo recente a meta'") << status.left(status.size() - 3);
    QTest::newRow("oltre 64 KB") << (Flusso(3, 12) << QByteArray(70000, 'a')).dati();

    Flusso zona(3, 5);
    // A date-time whose time-spec byte is 3 followed by a zone name, not the UTC form that dataOra
    // writes.
    zona << qint64(QDate(2024, 3, 12).toJulianDay()) << quint32(0) << quint8(3) << "Europe/Rome";
    QTest::newRow("data con fuso per nome") << zona.dati();
    Flusso hsv(3, 13);
    // A colour with model byte 2 instead of 0 or 1.
    hsv << "IQ1XCN" << qint8(2) << quint16(0xffff) << quint16(0) << quint16(0) << quint16(0) << quint16(0);
    QTest::newRow("colore HSV") << (hsv.colore({}) << false).dati();
}

void TestDiretta::datagrammaScartato()
{
    QFETCH(QByteArray, dati);
    QCOMPARE(w::leggi(dati), std::nullopt);
}

void TestDiretta::chiamate_data()
{
    // Each row is a decoded message and the calls it names, in order of appearance and without
    // duplicates.
    QTest::addColumn<QString>("messaggio");
    QTest::addColumn<QStringList>("chiamate");

    QTest::newRow("CQ") << "CQ IQ1XCN JN34" << QStringList{"IQ1XCN"};
    // Words between CQ and the call, such as POTA, DX or a number, are not calls, and neither is
    // the trailing locator.
    QTest::newRow("CQ POTA") << "CQ POTA IQ1XCN JN34" << QStringList{"IQ1XCN"};
    QTest::newRow("CQ DX senza locatore") << "CQ DX IQ1XCN" << QStringList{"IQ1XCN"};
    QTest::newRow("CQ con frequenza") << "CQ 145 IQ1XCN JN34" << QStringList{"IQ1XCN"};
    QTest::newRow("rapporto") << "IK1ABC IQ1XCN R-07" << QStringList{"IK1ABC", "IQ1XCN"};
    // A call in angle brackets is kept without them, while "<...>" names no call and is dropped.
    QTest::newRow("call fra parentesi") << "<IQ1XCN> IK1ABC RR73" << QStringList{"IQ1XCN", "IK1ABC"};
    QTest::newRow("call sconosciuto") << "IK1ABC <...> RR73" << QStringList{"IK1ABC"};
    // Portable suffixes and country prefixes stay part of the call, and a prefix may start with a
    // digit.
    QTest::newRow("portatile") << "IQ1XCN/P IK1ABC -12" << QStringList{"IQ1XCN/P", "IK1ABC"};
    QTest::newRow("prefisso") << "I/HB9ABC IK1ABC 73" << QStringList{"I/HB9ABC", "IK1ABC"};
    QTest::newRow("prefisso e portatile") << "CQ EA8/IK1ABC/P IL18" << QStringList{"EA8/IK1ABC/P"};
    QTest::newRow("prefisso con cifra iniziale") << "CQ 3DA0RU KG53" << QStringList{"3DA0RU"};
    // Report, serial number and six-character locator are skipped.
    QTest::newRow("locatore di sei lettere")
        << "IK1ABC IQ1XCN R 570123 JN45AB" << QStringList{"IK1ABC", "IQ1XCN"};
    QTest::newRow("ripetuto") << "IK1ABC IK1ABC RRR" << QStringList{"IK1ABC"};
    QTest::newRow("testo libero") << "TNX 73 GL" << QStringList{};
    QTest::newRow("vuoto") << "" << QStringList{};
}

void TestDiretta::chiamate()
{
    QFETCH(QString, messaggio);
    QFETCH(QStringList, chiamate);
    QCOMPARE(w::chiamateNominate(messaggio), chiamate);
}

// Each message is type 5 (QSO Logged) or 12 (Logged ADIF), sender id, call and start time HHMM,
// then whether CoppieRegistrate must call it the second half of a pair.
void TestDiretta::coppie_data()
{
    // Each message: type (5 or 12), sender, call, start HHMM; then whether it is the
    // second of a pair.
    QTest::addColumn<QString>("messaggi");

    QTest::newRow("5 poi 12") << "5 WSJT-X IK1ABC 1423 no; 12 WSJT-X IK1ABC 1423 si";
    QTest::newRow("12 poi 5") << "12 WSJT-X IK1ABC 1423 no; 5 WSJT-X IK1ABC 1423 si";
    // A pair needs the same sender and call, with the call compared case-insensitively, and starts
    // at most a minute apart. Two minutes apart is no pair.
    QTest::newRow("entro un minuto") << "5 WSJT-X IK1ABC 1423 no; 12 WSJT-X ik1abc 1424 si";
    QTest::newRow("due minuti dopo") << "5 WSJT-X IK1ABC 1423 no; 12 WSJT-X IK1ABC 1425 no";
    // Two messages of the same type never pair, nor do messages from different senders.
    QTest::newRow("due QSO Logged") << "5 WSJT-X IK1ABC 1423 no; 5 WSJT-X IK1ABC 1423 no";
    QTest::newRow("un altro call") << "5 WSJT-X IK1ABC 1423 no; 12 WSJT-X IK1ABD 1423 no";
    QTest::newRow("un'altra istanza") << "5 WSJT-X IK1ABC 1423 no; 12 WSJT-X-2 IK1ABC 1423 no";
    // Once a pair completes, the next QSO Logged starts a new one rather than pairing again with
    // the earlier ADIF.
    QTest::newRow("due QSO di fila con lo stesso") << "5 WSJT-X IK1ABC 1423 no; 12 WSJT-X IK1ABC 1423 si; 5 "
                                                      "WSJT-X IK1ABC 1424 no; 12 WSJT-X IK1ABC 1424 si";
    // Pairs from two senders may interleave, and each is matched within its own sender.
    QTest::newRow("coppie intrecciate")
        << "5 WSJT-X IK1ABC 1423 no; 5 JTDX IK1ABC 1423 no; 12 JTDX IK1ABC 1423 si; 12 WSJT-X IK1ABC 1423 si";
}

void TestDiretta::coppie()
{
    QFETCH(QString, messaggi);
    // One CoppieRegistrate is shared by all messages of a row, so each answer depends on the
    // messages before it.
    CoppieRegistrate coppie;
    for (const QString &m : messaggi.split(u';')) {
        const QStringList p = m.split(u' ', Qt::SkipEmptyParts);
        const QDateTime inizio = utc(2024, 3, 12, p[3].left(2).toInt(), p[3].right(2).toInt());
        // Every QSO lasts 75 s, so a start of 14:23:00 ends at 14:24:15, written as "142415" in
        // the ADIF form.
        const QDateTime fine = inizio.addSecs(75);
        w::Messaggio messaggio;
        // Type 5 sets only the call and the two times. Anything else becomes ADIF text built from
        // the same values.
        if (p[0] == "5") {
            w::QsoLogged q;
            q.dxCall = p[2];
            q.dateTimeOn = inizio;
            q.dateTimeOff = fine;
            messaggio = q;
        } else {
            messaggio = w::LoggedAdif{adifWsjtx(p[2], inizio.toString("yyyyMMdd"), inizio.toString("HHmmss"),
                                                fine.toString("HHmmss"))};
        }
        // Both forms must give the same call, start and end before they are paired.
        const std::optional<QsoRegistrato> qso = qsoRegistrato(messaggio);
        QVERIFY(qso);
        QCOMPARE(qso->call, p[2]);
        QCOMPARE(qso->inizio, inizio);
        QCOMPARE(qso->fine, fine);
        QVERIFY2(coppie.secondo(p[1], *qso) == (p[4] == "si"), qPrintable(m));
    }
}

// ---------------------------------------------------------------- UDP

void TestDiretta::udpPortaOccupata()
{
    // Another program already reads the port: the listener says so in Italian, and never
    // shares the port with it (the datagrams would go to one of the two at random).
    QUdpSocket altro;
    // Port 0 lets the system pick a free port, which this socket then holds for the rest of the
    // test.
    QVERIFY(altro.bind(QHostAddress::LocalHost, 0));
    AscoltoWsjtx ascolto;
    QVERIFY(!ascolto.avvia(QHostAddress::LocalHost, altro.localPort()));
    // The error names the port number in Italian, and the listener stays inactive.
    QCOMPARE(ascolto.errore(), QStringLiteral("la porta %1 è già usata da un altro programma").arg(altro.localPort()));
    QVERIFY(!ascolto.attivo());
}

void TestDiretta::udpEvidenzia()
{
    // Owned through unique_ptr so that the listener can be destroyed in the middle of the test, to
    // check what it sends on the way out.
    auto proprio = std::make_unique<AscoltoWsjtx>();
    AscoltoWsjtx &ascolto = *proprio;
    QVERIFY2(ascolto.avvia(QHostAddress::LocalHost, 0), qPrintable(ascolto.errore()));
    QSignalSpy ricevuti(&ascolto, &AscoltoWsjtx::ricevuto);

    // WSJT-X sends from a port of its own and reads the answers there.
    QUdpSocket wsjtx;
    QVERIFY(wsjtx.bind(QHostAddress::LocalHost, 0));
    const QTime ora(14, 23, 15);
    // A datagram that is not a valid message is dropped without a ricevuto signal, so the spy
    // below sees only the decode.
    wsjtx.writeDatagram("not a datagram of WSJT-X", QHostAddress::LocalHost, ascolto.porta());
    wsjtx.writeDatagram((Flusso(2, 2) << true << quint32(ora.msecsSinceStartOfDay()) << qint32(-12) << 0.2
                                      << quint32(1234) << "~"
                                      << "CQ IQ1XCN JN34" << false << false)
                            .dati(),
                        QHostAddress::LocalHost, ascolto.porta());
    QTRY_COMPARE(ricevuti.size(), 1);
    const auto d = ricevuti.at(0).at(0).value<w::Datagramma>();
    // The sender carries address, source port, id and schema. The reply is addressed and encoded
    // from these.
    const auto mittente = ricevuti.at(0).at(1).value<Mittente>();
    QCOMPARE(d, (w::Datagramma{2, "WSJT-X",
                               w::Decode{true, ora, -12, 0.2, 1234, "~", "CQ IQ1XCN JN34", false, false}}));
    QCOMPARE(mittente.indirizzo, QHostAddress(QHostAddress::LocalHost));
    QCOMPARE(mittente.porta, wsjtx.localPort());
    QCOMPARE(mittente.id, "WSJT-X");
    QCOMPARE(mittente.schema, 2u);

    // The answer goes back in the schema the sender writes.
    QVERIFY(ascolto.evidenzia(mittente, "IQ1XCN", rgb(255, 0, 0), rgb(255, 255, 255)));
    QCOMPARE(ascolto.evidenziati(), 1);
    QTRY_VERIFY(wsjtx.hasPendingDatagrams());
    const QByteArray atteso =
        ((Flusso(2, 13) << "IQ1XCN").colore(rgb(255, 0, 0)).colore(rgb(255, 255, 255)) << false).dati();
    QCOMPARE(wsjtx.receiveDatagram().data().toHex(' '), atteso.toHex(' '));

    // Clearing sends each highlighted call again with both colours absent and brings the count to
    // zero.
    ascolto.cancellaEvidenziati();
    QCOMPARE(ascolto.evidenziati(), 0);
    QTRY_VERIFY(wsjtx.hasPendingDatagrams());
    const QByteArray cancella = ((Flusso(2, 13) << "IQ1XCN").colore({}).colore({}) << false).dati();
    QCOMPARE(wsjtx.receiveDatagram().data().toHex(' '), cancella.toHex(' '));

    // The program closing clears them too.
    QVERIFY(ascolto.evidenzia(mittente, "IQ1XCN", rgb(255, 0, 0), std::nullopt));
    QTRY_VERIFY(wsjtx.hasPendingDatagrams());
    wsjtx.receiveDatagram();
    // Destroying the listener must send the clearing datagram for the call still highlighted.
    proprio.reset();
    QTRY_VERIFY(wsjtx.hasPendingDatagrams());
    QCOMPARE(wsjtx.receiveDatagram().data().toHex(' '), cancella.toHex(' '));
}

void TestDiretta::udpLimiteEvidenziati()
{
    AscoltoWsjtx ascolto;
    QVERIFY(ascolto.avvia(QHostAddress::LocalHost, 0));
    QUdpSocket wsjtx;
    QVERIFY(wsjtx.bind(QHostAddress::LocalHost, 0));
    // A sender written by hand, with schema 3, since no datagram is received in this test.
    const Mittente a{QHostAddress(QHostAddress::LocalHost), wsjtx.localPort(), "WSJT-X", 3};

    // What WSJT-X is told, in order: each call with its colour, or cleared.
    QStringList detto;
    // Reads every waiting datagram, which must each be a highlight, and notes the call with " via"
    // when the background is absent, meaning cleared. Inside QTRY the comma expression calls it on
    // every poll.
    auto leggiTutto = [&] {
        while (wsjtx.hasPendingDatagrams()) {
            const auto d = w::leggi(wsjtx.receiveDatagram().data());
            QVERIFY(d);
            const auto &h = std::get<w::HighlightCallsign>(d->messaggio);
            detto << h.call + (h.background ? "" : " via");
        }
    };

    // Fills every place. The repeat for one call then takes no new place but still sends a
    // datagram, so MASSIMO_EVIDENZIATI + 1 arrive.
    for (int i = 0; i < AscoltoWsjtx::MASSIMO_EVIDENZIATI; ++i)
        QVERIFY(ascolto.evidenzia(a, QStringLiteral("IQ%1XCN").arg(i), rgb(255, 0, 0), std::nullopt));
    // Again for one already highlighted: no new place taken.
    QVERIFY(ascolto.evidenzia(a, "IQ5XCN", rgb(0, 255, 0), std::nullopt));
    QCOMPARE(ascolto.evidenziati(), AscoltoWsjtx::MASSIMO_EVIDENZIATI);
    QTRY_COMPARE((leggiTutto(), detto.size()), AscoltoWsjtx::MASSIMO_EVIDENZIATI + 1);

    // One more: the oldest goes.
    detto.clear();
    // Over the limit, the new call is sent first, then the oldest, the one numbered 0, is cleared.
    QVERIFY(ascolto.evidenzia(a, "IK1ABC", rgb(255, 0, 0), std::nullopt));
    QTRY_COMPARE((leggiTutto(), detto), QStringList({"IK1ABC", "IQ0XCN via"}));
    QCOMPARE(ascolto.evidenziati(), AscoltoWsjtx::MASSIMO_EVIDENZIATI);

    // Clearing one by hand frees its place.
    detto.clear();
    // Both colours absent clears this call and frees its place, leaving one fewer.
    QVERIFY(ascolto.evidenzia(a, "IQ5XCN", std::nullopt, std::nullopt));
    QCOMPARE(ascolto.evidenziati(), AscoltoWsjtx::MASSIMO_EVIDENZIATI - 1);
    QTRY_COMPARE((leggiTutto(), detto), QStringList({"IQ5XCN via"}));

    detto.clear();
    // ferma clears every call still highlighted. The two cleared earlier are not sent again, and
    // the newest is.
    ascolto.ferma();
    QCOMPARE(ascolto.evidenziati(), 0);
    QTRY_COMPARE((leggiTutto(), detto.size()), AscoltoWsjtx::MASSIMO_EVIDENZIATI - 1);
    QVERIFY(std::all_of(detto.cbegin(), detto.cend(), [](const QString &s) { return s.endsWith(" via"); }));
    QVERIFY(!detto.contains("IQ0XCN via") && !detto.contains("IQ5XCN via") && detto.contains("IK1ABC via"));
}

void TestDiretta::udpMulticast()
{
    // WSJT-X may send to a group that several programs listen to; the group is joined on the
    // loopback interface, where WSJT-X on this computer sends it.
    QUdpSocket libera;
    // Binding and closing at once finds a port that is probably free for the group listener.
    libera.bind(QHostAddress::AnyIPv4, 0);
    const quint16 porta = libera.localPort();
    libera.close();
    const QHostAddress gruppo("239.255.0.1");
    AscoltoWsjtx ascolto;
    // The test is skipped, not failed, where the system cannot join the group.
    if (!ascolto.avvia(gruppo, porta))
        QSKIP(qPrintable("no multicast on this machine: " + ascolto.errore()));
    QSignalSpy ricevuti(&ascolto, &AscoltoWsjtx::ricevuto);

    // Sending through the loopback interface with multicast loopback on lets the datagram reach a
    // listener on this computer.
    QNetworkInterface lo;
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces())
        if (i.type() == QNetworkInterface::Loopback)
            lo = i;
    QUdpSocket wsjtx;
    QVERIFY(wsjtx.bind(QHostAddress::AnyIPv4, 0));
    wsjtx.setSocketOption(QAbstractSocket::MulticastLoopbackOption, 1);
    wsjtx.setMulticastInterface(lo);
    const QByteArray battito = (Flusso(3, 0) << quint32(3) << "2.6.1"
                                             << "a1b2c3")
                                   .dati();
    // A short write means there is no route for the group, so the test is skipped.
    if (wsjtx.writeDatagram(battito, gruppo, porta) != battito.size())
        QSKIP(qPrintable("no multicast route on this machine: " + wsjtx.errorString()));
    QTRY_COMPARE(ricevuti.size(), 1);
    const auto mittente = ricevuti.at(0).at(1).value<Mittente>();
    // The source port is recorded, so the answer below goes straight to the sender, not to the
    // group.
    QCOMPARE(mittente.porta, wsjtx.localPort());
    QCOMPARE(ricevuti.at(0).at(0).value<w::Datagramma>(),
             (w::Datagramma{3, "WSJT-X", w::Heartbeat{3, "2.6.1", "a1b2c3"}}));

    // The answer goes straight to the sender.
    QVERIFY(ascolto.evidenzia(mittente, "IQ1XCN", rgb(255, 0, 0), std::nullopt));
    QTRY_VERIFY(wsjtx.hasPendingDatagrams());
    const auto h = w::leggi(wsjtx.receiveDatagram().data());
    QVERIFY(h);
    QCOMPARE(h->messaggio, w::Messaggio(w::HighlightCallsign{"IQ1XCN", rgb(255, 0, 0), std::nullopt, false}));

    // The socket takes the port on every address, but what is sent to this computer's other
    // addresses (127.0.0.2 stands for the network card here) is not read; what is sent to the
    // loopback address still is.
    QUdpSocket altroHost;
    QVERIFY(altroHost.bind(QHostAddress::AnyIPv4, 0));
    altroHost.writeDatagram(battito, QHostAddress("127.0.0.2"), porta);
    QTest::qWait(300);
    QCOMPARE(ricevuti.size(), 1);
    altroHost.writeDatagram(battito, QHostAddress::LocalHost, porta);
    QTRY_COMPARE(ricevuti.size(), 2);

    // A named interface that does not exist is told.
    AscoltoWsjtx altrove;
    QVERIFY(!altrove.avvia(gruppo, porta, "nessuna0"));
    QCOMPARE(altrove.errore(), QStringLiteral("interfaccia di rete nessuna0 non trovata"));
}

void TestDiretta::udpRaffica()
{
    // A burst larger than the system's buffer while the program is busy: what the system
    // drops is counted, so that every datagram sent is either read or told as lost.
    AscoltoWsjtx ascolto;
    QVERIFY2(ascolto.avvia(QHostAddress::LocalHost, 0), qPrintable(ascolto.errore()));
    QSignalSpy ricevuti(&ascolto, &AscoltoWsjtx::ricevuto);
    QSignalSpy perdite(&ascolto, &AscoltoWsjtx::perdite);
    QUdpSocket wsjtx;
    QVERIFY(wsjtx.bind(QHostAddress::LocalHost, 0));
    // A heartbeat carried in 32 KB (newer versions add fields: the rest is allowed).
    const QByteArray battito = (Flusso(3, 0) << quint32(3) << "2.6.1"
                                             << "a1b2c3")
                                   .dati() +
                               QByteArray(32 * 1024, '\0');
    constexpr int INVIATI = 1500;  // 48 MB: more than any buffer the system gives
    // Sent in a tight loop with no event loop running, so the listener cannot read until all 1500
    // are out and the system's buffer overflows.
    for (int i = 0; i < INVIATI; ++i)
        QCOMPARE(wsjtx.writeDatagram(battito, QHostAddress::LocalHost, ascolto.porta()), battito.size());
#ifdef Q_OS_LINUX
    // On Linux every datagram must be either received or counted in persi within 10 s, and some
    // must have been dropped.
    QTRY_COMPARE_WITH_TIMEOUT(quint64(ricevuti.size()) + ascolto.persi(), quint64(INVIATI), 10000);
    QVERIFY(ascolto.persi() > 0);
    QVERIFY(!perdite.isEmpty());
    // The last perdite signal carries the running total, equal to persi().
    QCOMPARE(perdite.last().at(0).toULongLong(), ascolto.persi());
#else
    QSKIP("the system does not tell its drops here");
#endif
}

// Runs the tests with a QCoreApplication and no GUI. The .moc include follows because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestDiretta)
#include "test_diretta.moc"
