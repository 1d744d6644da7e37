// The radio client against Hamlib's own rigctld with its dummy radio (rigctl, Hamlib's
// client, reads back what we tuned), and against a rigctld of our own making that answers
// late, never, or wrongly. The reply reader, the mode of a spot and the model list as
// tables.
#include "diretta/radio.h"
#include "diretta/rigctl.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

using namespace diretta;
using Tipo = Radio::Tipo;

// Registers ModelloRadio with Qt's meta-type system, which QTest::addColumn<ModelloRadio> and
// QFETCH in the model-list test need before a row can hold the type.
Q_DECLARE_METATYPE(diretta::ModelloRadio)

namespace QTest {
// Lets QCOMPARE print a ModelloRadio when a comparison fails, as its five fields separated by
// bars, for example "1035 | Yaesu | FT-991 | 20220525.0 | Stable"; the char buffer comes from
// QTest's QString overload, which QTest frees after printing.
template <> char *toString(const ModelloRadio &m)
{
    return toString(
        QStringLiteral("%1 | %2 | %3 | %4 | %5").arg(m.numero).arg(m.marca, m.nome, m.versione, m.stabilita));
}
}  // namespace QTest

namespace {

// Asks the system for a free port by listening on port 0 and reading back the port it was given;
// the server closes when `s` goes out of scope, so the port is released for rigctld to bind.
quint16 portaLibera()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// True when something on localhost accepts a TCP connection on `porta` within 500 ms. Used both to
// wait for rigctld to come up and to confirm it has gone away.
bool ascolta(quint16 porta)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, porta);
    return s.waitForConnected(500);
}

// Both programs must be on PATH: rigctld serves the dummy radio, and rigctl reads it back
// independently. Tests that need them skip when either is missing.
bool hamlib()
{
    return !QStandardPaths::findExecutable(QStringLiteral("rigctld")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("rigctl")).isEmpty();
}

// Hamlib's dummy radio behind a real rigctld on 127.0.0.1.
class Rigctld
{
public:
    // Only stores the port; nothing runs until avvia().
    explicit Rigctld(quint16 porta)
        : m_porta(porta)
    {}
    // Killing in the destructor stops a rigctld left running when a QVERIFY returns early from a
    // test, so it cannot hold the port into the next test.
    ~Rigctld() { ferma(); }

    // waitForStarted only means the process was launched, not that it listens. The loop therefore
    // probes the port up to 100 times, 50 ms apart, which gives about 5 s. QTest::qWait keeps the
    // event loop running between probes.
    bool avvia()
    {
        m_processo.start(QStringLiteral("rigctld"),
                         {QStringLiteral("-m"), QStringLiteral("1"), QStringLiteral("-T"),
                          QStringLiteral("127.0.0.1"), QStringLiteral("-t"), QString::number(m_porta)});
        if (!m_processo.waitForStarted(5000))
            return false;
        for (int i = 0; i < 100; ++i) {
            if (ascolta(m_porta))
                return true;
            QTest::qWait(50);
        }
        return false;
    }
    // Kills only a running process, then waits up to 5 s for it to exit so its port is released
    // before the caller goes on.
    void ferma()
    {
        if (m_processo.state() != QProcess::NotRunning) {
            m_processo.kill();
            m_processo.waitForFinished(5000);
        }
    }

private:
    quint16 m_porta;
    QProcess m_processo;
};

// rigctl, Hamlib's own client, through the same rigctld: a reading that is not ours.
QString conRigctl(quint16 porta, const QStringList &comandi)
{
    // Runs rigctl against host:port with `comandi` appended as its command-line arguments. Its
    // trimmed stdout is for "f" the frequency alone, and for "m" the mode on the first line
    // followed by the passband, which is why callers take section 0.
    QProcess p;
    p.start(QStringLiteral("rigctl"),
            QStringList{QStringLiteral("-m"), QStringLiteral("2"), QStringLiteral("-r"),
                        QStringLiteral("127.0.0.1:%1").arg(porta)} +
                comandi);
    // Up to 15 s, because a command rigctl cannot finish would otherwise hang the test for as long
    // as rigctl waits.
    p.waitForFinished(15000);
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

// One line straight to rigctld, as any client may write it; the reply up to its RPRT.
// (rigctl cannot switch the dummy radio back on: it asks for the frequency first, in the
// plain protocol, and waits a minute for the answer that never comes.)
QByteArray aRigctld(quint16 porta, const QByteArray &comando)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, porta);
    // An empty result means the connection failed; the callers compare against a full expected
    // reply, so this shows up as a mismatch.
    if (!s.waitForConnected(2000))
        return {};
    // rigctld reads one command per line, so the newline ends the command.
    s.write(comando + '\n');
    QByteArray risposta;
    // Finding "RPRT" is not enough, since the RPRT line may arrive split across reads. The loop
    // reads on until the buffer also ends in a newline, or until 5 s pass with nothing new. For
    // "+\set_powerstat 0" the full reply is "set_powerstat: 0\nRPRT 0\n".
    while (!(risposta.contains("RPRT") && risposta.endsWith('\n')) && s.waitForReadyRead(5000))
        risposta += s.readAll();
    return risposta;
}

// A rigctld of our own: it answers as the dummy radio would, unless `altera` gives
// another answer for a command (an empty one: none at all), after `ritardo` ms. It notes
// the commands, the connections and any command that came while the one before it was
// still unanswered.
class FintoRigctld : public QTcpServer
{
public:
    // Listens on a free localhost port, which tests read with serverPort(). The clock starts here,
    // so `arrivi` are milliseconds since the fake was built.
    FintoRigctld()
    {
        orologio.start();
        listen(QHostAddress::LocalHost, 0);
    }

    // The fake radio's frequency in Hz; "+f" reports it and "+F" overwrites it.
    quint64 hz = 14'074'000;
    QByteArray modo = "USB";
    // Mode names are separated by single spaces. comeDummy adds a trailing space before the
    // newline, as the parser tests expect of rigctld's list.
    QByteArray elencoModi = "AM CW USB LSB FM";  // empty: "+M ?" refused
    QList<QByteArray> rifiutati;                 // modes answered with RPRT -1
    // Returning std::nullopt keeps comeDummy's answer, and returning an empty array sends nothing
    // at all. comeDummy still runs first, so "+F" and "+M" change the fake's state even when the
    // reply is replaced.
    std::function<std::optional<QByteArray>(const QByteArray &comando)> altera;
    // Delay in ms before each reply is written. Even 0 defers the write to the event loop through
    // QTimer::singleShot.
    int ritardo = 0;
    bool chiudiSubito = false;  // every connection closed as soon as it is made
    bool senzaFine = false;     // the first command answered by a line without end

    // Every command line received, in arrival order and without its newline, across all
    // connections.
    QList<QByteArray> comandi;
    QList<qint64> arrivi;  // ms, of each connection
    int connessioni = 0;
    // Sockets that have disconnected, whichever side closed them.
    int chiuse = 0;
    // Set for good once any command arrives on a connection whose previous command is still
    // unanswered.
    bool sovrapposti = false;
    // Bytes queued by scriviSenzaFine so far, showing how far the client kept reading.
    qint64 scritti = 0;
    // 256 MiB cap, so the endless line stops even if a client never drops it.
    static constexpr qint64 LIMITE_SENZA_FINE = 256LL << 20;
    QElapsedTimer orologio;

    // Builds the extended-format reply that rigctld gives for each command: a header "name:" with
    // the echoed arguments, the value lines, then "RPRT code". "+M ?" is matched before the "+M "
    // prefix so it is not taken as setting a mode named "?". For "+M PKTUSB 0" the first word,
    // PKTUSB, is the mode: if it is in `rifiutati` the reply carries RPRT -1 and `modo` stays as
    // it was. Any other command gets RPRT -4 with no header.
    QByteArray comeDummy(const QByteArray &c)
    {
        if (c == "+f")
            return "get_freq:\nFrequency: " + QByteArray::number(hz) + "\nRPRT 0\n";
        if (c == "+m")
            return "get_mode:\nMode: " + modo + "\nPassband: 2400\nRPRT 0\n";
        if (c == "+M ?")
            return elencoModi.isEmpty() ? "set_mode: ?\nRPRT -11\n"
                                        : "set_mode: ?\n" + elencoModi + " \nRPRT 0\n";
        if (c.startsWith("+F ")) {
            // The text after "+F " goes through toULongLong, so "+F 14025000" stores 14025000;
            // text that does not parse stores 0.
            hz = c.mid(3).toULongLong();
            return "set_freq: " + c.mid(3) + "\nRPRT 0\n";
        }
        if (c.startsWith("+M ")) {
            const QByteArray m = c.mid(3).split(' ').front();
            if (rifiutati.contains(m))
                return "set_mode: " + c.mid(3) + "\nRPRT -1\n";
            modo = m;
            return "set_mode: " + c.mid(3) + "\nRPRT 0\n";
        }
        return "RPRT -4\n";
    }

protected:
    // Each socket is parented to the server, so the attese test can find the open ones with
    // findChildren and close them from this side.
    void incomingConnection(qintptr descrittore) override
    {
        auto *s = new QTcpSocket(this);
        s->setSocketDescriptor(descrittore);
        ++connessioni;
        arrivi << orologio.elapsed();
        // deleteLater rather than delete, because the socket is still emitting the signal this
        // slot runs from.
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
            ++chiuse;
            s->deleteLater();
        });
        // Closing before any read makes the client see a connection that is accepted and then
        // closed at once.
        if (chiudiSubito) {
            s->disconnectFromHost();
            return;
        }
        // The buffer and the pending flag belong to one connection. They live in shared_ptrs
        // because the readyRead lambda, and each reply timer, hold copies that must see the same
        // state across calls.
        auto ricevuti = std::make_shared<QByteArray>();
        auto inAttesa = std::make_shared<bool>(false);
        connect(s, &QTcpSocket::readyRead, this, [this, s, ricevuti, inAttesa] {
            *ricevuti += s->readAll();
            // Takes every complete line out of the buffer, so several commands in one read are
            // each handled, and a command split across reads waits for its newline.
            for (qsizetype fine; (fine = ricevuti->indexOf('\n')) >= 0;) {
                const QByteArray c = ricevuti->left(fine);
                ricevuti->remove(0, fine + 1);
                comandi << c;
                // `inAttesa` is true from a command's arrival until its reply is written. A second
                // command in that window means the client sent before it was answered.
                if (*inAttesa)
                    sovrapposti = true;
                *inAttesa = true;
                // The first command gets an endless line instead of a reply, and the rest of the
                // buffer is left unread.
                if (senzaFine) {
                    scriviSenzaFine(s);
                    return;
                }
                QByteArray r = comeDummy(c);
                if (altera) {
                    if (const std::optional<QByteArray> a = altera(c))
                        r = *a;
                }
                // With no reply, `inAttesa` stays true for this connection. Any further command on
                // it then sets `sovrapposti`, which is how the silence tests show the client never
                // asks again on a connection that went quiet.
                if (r.isEmpty())
                    continue;
                // Using the socket as the timer's context drops the write if the socket is deleted
                // first. The flag is cleared just before writing, so a command that crosses the
                // reply is not counted as an overlap.
                QTimer::singleShot(ritardo, s, [s, r, inAttesa] {
                    *inAttesa = false;
                    s->write(r);
                });
            }
        });
    }

private:
    // Sends 64 KiB blocks of 'A' with no newline, so no line ever ends. Refilling on each
    // bytesWritten keeps at most about four blocks (256 KiB) queued. Writing stops once the socket
    // leaves the connected state or `scritti` reaches the cap. A client that drops the line at 512
    // bytes closes while `scritti` is still only a few blocks.
    void scriviSenzaFine(QTcpSocket *s)
    {
        const QByteArray blocco(64 * 1024, 'A');
        const auto scrivi = [this, s, blocco] {
            while (s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() < 4 * blocco.size() &&
                   scritti < LIMITE_SENZA_FINE) {
                s->write(blocco);
                scritti += blocco.size();
            }
        };
        connect(s, &QTcpSocket::bytesWritten, s, scrivi);
        scrivi();
    }
};

// The longest gap between the ticks of a 10 ms timer: a client that waited for the
// radio would stop the event loop for its whole deadline.
class Battito
{
public:
    // Each tick measures the time since the previous one. If the event loop is held for 1000 ms,
    // the next tick sees about 1000 and `massimo` keeps it. The timer only fires while the loop
    // runs, which the QTRY macros and qWait do.
    Battito()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // restart() returns the elapsed time and restarts the clock in one step, so no time
            // between ticks is lost.
            massimo = std::max(massimo, m_orologio.restart());
            ++battiti;
        });
        m_orologio.start();
        m_timer.start();
    }
    qint64 massimo = 0;
    int battiti = 0;

private:
    QTimer m_timer;
    QElapsedTimer m_orologio;
};

// Short values for the timing fields, so connecting, polling and retrying all happen within the
// default five-second QTRY limit.
ImpostazioniRadio veloci(quint16 porta)
{
    ImpostazioniRadio i;
    i.porta = porta;
    i.intervallo = 50;
    i.scadenza = 1000;
    i.intervalloMuto = 200;
    return i;
}

// A radio connected to our own rigctld, its first poll read.
void connettiAlFinto(Radio &r, FintoRigctld &finto, int scadenza = 1000)
{
    // Three short retry waits of 100 ms, so a connection the fake drops is retried quickly.
    r.impostazioni = veloci(finto.serverPort());
    r.impostazioni.scadenza = scadenza;
    r.attese = {100, 100, 100};
    QVERIFY(r.connetti());
    // Connessa only after the first poll has been answered, so later commands the tests record
    // start from an established connection.
    QTRY_COMPARE(r.stato().tipo, Tipo::Connessa);
}

// Widths 6, 23, 24, 16 and 12 put each field under its header column, with two spaces after the
// number. rigaModello(1, "Hamlib", ...) starts with "     1  Hamlib" and pads the maker to 23
// characters. A field longer than its width is not cut, so it pushes every later column right,
// which the "riga che sborda" row relies on.
QByteArray rigaModello(int numero, const char *marca, const char *nome, const char *versione,
                       const char *stato, const char *macro = "")
{
    // As rigctl -l prints each row.
    return QString::asprintf("%6d  %-23s%-24s%-16s%-12s%s\n", numero, marca, nome, versione, stato, macro)
        .toUtf8();
}

// Each column name starts at the same offset as the field rigaModello prints under it.
const QByteArray INTESTAZIONE_MODELLI =
    " Rig #  Mfg                    Model                   Version         Status      Macro\n";

}  // namespace

// Parser tests on plain data come first, then tests against a real rigctld (skipped without
// Hamlib), then tests against FintoRigctld, which always run.
class TestRadio : public QObject
{
    Q_OBJECT

private slots:
    void risposta_data();
    void risposta();
    void valori_data();
    void valori();
    void modoPerSpot_data();
    void modoPerSpot();
    void testoKHz_data();
    void testoKHz();
    void modelli_data();
    void modelli();
    void elencoModelliVero();

    void dummyLettoESintonizzato();
    void dummySpento();
    void dummyRiavviato();
    void rigctldNostro();
    void rigctldFallito_data();
    void rigctldFallito();

    void sintonia_data();
    void sintonia();
    void unaRichiestaPerVolta();
    void silenzio();
    void silenzioDuranteSintonia();
    void protocollo_data();
    void protocollo();
    void rigaSenzaFine();
    void attese();
    void impostazioniNonValide_data();
    void impostazioniNonValide();
};

// `usati` is the count of bytes taken by a complete reply, and `errore` is checked only for rows
// whose outcome is Errata.
void TestRadio::risposta_data()
{
    QTest::addColumn<QByteArray>("dati");
    QTest::addColumn<int>("esito");
    QTest::addColumn<QByteArray>("comando");
    QTest::addColumn<QByteArray>("argomenti");
    QTest::addColumn<QList<QByteArray>>("righe");
    QTest::addColumn<int>("codice");
    QTest::addColumn<int>("usati");
    QTest::addColumn<QString>("errore");

    // The enum is stored as int because the column is int; risposta() casts the result the same
    // way before comparing.
    const int completa = int(rigctl::Esito::Completa), incompleta = int(rigctl::Esito::Incompleta),
              errata = int(rigctl::Esito::Errata);
    const QByteArray freq = "get_freq:\nFrequency: 14074000\nRPRT 0\n";
    // Only the RPRT line closes a reply, so `usati` covers all of it.
    QTest::newRow("frequenza") << freq << completa << QByteArray("get_freq") << QByteArray()
                               << QList<QByteArray>{"Frequency: 14074000"} << 0 << int(freq.size())
                               << QString();
    // 45 = "get_mode:\n" (10) + "Mode: PKTUSB\n" (13) + "Passband: 3000\n" (15) + "RPRT 0\n" (7).
    QTest::newRow("modo") << QByteArray("get_mode:\nMode: PKTUSB\nPassband: 3000\nRPRT 0\n") << completa
                          << QByteArray("get_mode") << QByteArray()
                          << QList<QByteArray>{"Mode: PKTUSB", "Passband: 3000"} << 0 << 45 << QString();
    // Text after "name: " in the header becomes `argomenti`. 26 = "set_freq: 14025000\n" (19) +
    // "RPRT 0\n" (7).
    QTest::newRow("impostazione") << QByteArray("set_freq: 14025000\nRPRT 0\n") << completa
                                  << QByteArray("set_freq") << QByteArray("14025000") << QList<QByteArray>{}
                                  << 0 << 26 << QString();
    QTest::newRow("rifiutata") << QByteArray("set_mode: FOO 0\nRPRT -1\n") << completa
                               << QByteArray("set_mode") << QByteArray("FOO 0") << QList<QByteArray>{} << -1
                               << 24 << QString();
    // A bare RPRT line is a whole reply with an empty command name; 9 bytes.
    QTest::newRow("solo RPRT") << QByteArray("RPRT -11\n") << completa << QByteArray() << QByteArray()
                               << QList<QByteArray>{} << -11 << 9 << QString();
    // A header and RPRT with no value lines is complete; the value tests read it as having no
    // frequency.
    QTest::newRow("radio spenta") << QByteArray("get_freq:\nRPRT 0\n") << completa << QByteArray("get_freq")
                                  << QByteArray() << QList<QByteArray>{} << 0 << 17 << QString();
    // Carriage returns are dropped from the lines but still counted: 39 = 11 + 20 + 8 bytes.
    QTest::newRow("CR LF") << QByteArray("get_freq:\r\nFrequency: 7074000\r\nRPRT 0\r\n") << completa
                           << QByteArray("get_freq") << QByteArray()
                           << QList<QByteArray>{"Frequency: 7074000"} << 0 << 39 << QString();
    // The start of a following reply is left in the buffer; `usati` stops at the first reply's
    // end.
    QTest::newRow("la prossima dopo")
        << freq + "get_mode:\n"
        << completa << QByteArray("get_freq") << QByteArray() << QList<QByteArray>{"Frequency: 14074000"} << 0
        << int(freq.size()) << QString();
    // The trailing space stays part of the line; 56 bytes.
    QTest::newRow("elenco dei modi") << QByteArray(
                                            "set_mode: ?\nAM CW USB LSB RTTY FM WFM CWR RTTYR \nRPRT 0\n")
                                     << completa << QByteArray("set_mode") << QByteArray("?")
                                     << QList<QByteArray>{"AM CW USB LSB RTTY FM WFM CWR RTTYR "} << 0 << 56
                                     << QString();
    // A 512-byte value line is still accepted: 530 = 10 + 513 + 7.
    QTest::newRow("riga al limite") << "get_info:\n" + QByteArray(512, 'x') + "\nRPRT 0\n"
                                    << completa << QByteArray("get_info") << QByteArray()
                                    << QList<QByteArray>{QByteArray(512, 'x')} << 0 << 530 << QString();
    // Header, six value lines and RPRT make 8 lines, which is accepted; with seven value lines the
    // "troppe righe" row fails. 26 = 7 + 6×2 + 7.
    QTest::newRow("righe al limite") << QByteArray("get_x:\na\nb\nc\nd\ne\nf\nRPRT 0\n") << completa
                                     << QByteArray("get_x") << QByteArray()
                                     << QList<QByteArray>{"a", "b", "c", "d", "e", "f"} << 0 << 26
                                     << QString();

    // Data that ends before the RPRT line's newline is Incompleta, meaning wait for more. A final
    // "\r" may still be followed by "\n", so it is not yet an error. Row names are percent-encoded
    // so that newlines and CRs show in test output.
    for (const char *parziale : {"", "get_freq:", "get_freq:\nFrequency: 140",
                                 "get_freq:\nFrequency: 14074000\nRPRT 0", "get_freq:\r", "RPRT -1\r"})
        QTest::newRow(("incompleta: " + QByteArray(parziale).toPercentEncoding()).constData())
            << QByteArray(parziale) << incompleta << QByteArray() << QByteArray() << QList<QByteArray>{} << 0
            << 0 << QString();
    // 512 bytes without a newline can still become a valid line, so this waits; one more byte is
    // Errata. The limit is therefore enforced before the line ends.
    QTest::newRow("incompleta: riga lunga ancora al limite")
        << "get_info:\n" + QByteArray(512, 'x') << incompleta << QByteArray() << QByteArray()
        << QList<QByteArray>{} << 0 << 0 << QString();

    // Error rows leave the parsed-reply columns at empty or zero, since risposta() does not read
    // them for Errata.
    const auto sbagliata = [&](const char *nome, const QByteArray &dati, const QString &errore) {
        QTest::newRow(nome) << dati << errata << QByteArray() << QByteArray() << QList<QByteArray>{} << 0 << 0
                            << errore;
    };
    sbagliata("riga troppo lunga, senza fine", "get_info:\n" + QByteArray(513, 'x'),
              QStringLiteral("riga più lunga di 512 byte"));
    // 100,000 bytes with no newline at all fail at the same 512-byte limit rather than being held
    // until a newline comes.
    sbagliata("riga senza fine oltre ogni limite", QByteArray(100'000, 'A'),
              QStringLiteral("riga più lunga di 512 byte"));
    sbagliata("troppe righe", QByteArray("get_x:\na\nb\nc\nd\ne\nf\ng\nRPRT 0\n"),
              QStringLiteral("nessun RPRT entro 8 righe"));
    // sizeof minus 1 drops the literal's terminator. The length-taking QByteArray constructor
    // keeps the embedded NUL, where a const char* constructor would stop at it.
    static const char nul[] = "get_freq:\nFreq\0uency: 1\nRPRT 0\n";
    sbagliata("NUL", QByteArray(nul, sizeof nul - 1), QStringLiteral("carattere non valido (0x00)"));
    // The first byte of the UTF-8 encoding of è is 0xc3, and that is the byte named in the error.
    sbagliata("UTF-8", QByteArray("get_info:\nRadio \xc3\xa8\nRPRT 0\n"),
              QStringLiteral("carattere non valido (0xc3)"));
    sbagliata("tabulazione", QByteArray("get_freq:\nFrequency:\t1\nRPRT 0\n"),
              QStringLiteral("carattere non valido (0x09)"));
    sbagliata("CR da solo", QByteArray("get_freq:\rFrequency"),
              QStringLiteral("ritorno a capo senza fine riga"));
    // The header must be a non-empty word with no spaces, ending in a colon that is followed by
    // the end of the line or by a space and arguments.
    sbagliata("intestazione senza due punti", QByteArray("Frequency 14074000\nRPRT 0\n"),
              QStringLiteral("intestazione della risposta non valida"));
    sbagliata("intestazione con spazio", QByteArray("get freq:\nRPRT 0\n"),
              QStringLiteral("intestazione della risposta non valida"));
    sbagliata("intestazione vuota", QByteArray(":\nRPRT 0\n"),
              QStringLiteral("intestazione della risposta non valida"));
    sbagliata("intestazione incollata", QByteArray("get_freq:x\nRPRT 0\n"),
              QStringLiteral("intestazione della risposta non valida"));
    // An empty line inside a reply is an error, not a separator.
    sbagliata("riga vuota", QByteArray("get_freq:\n\nRPRT 0\n"),
              QStringLiteral("riga vuota dentro la risposta"));
    // These rows reject an RPRT line with no code, a non-numeric code, a positive code, "-0", a
    // leading zero, a six-digit code, a trailing space and a doubled space; the valid rows above
    // accept codes such as 0, -1 and -11.
    for (const char *rprt : {"RPRT\n", "RPRT x\n", "RPRT 1\n", "RPRT -0\n", "RPRT 007\n", "RPRT -123456\n",
                             "RPRT 0 \n", "RPRT  0\n"})
        sbagliata(QByteArray(rprt).toPercentEncoding().constData(), QByteArray("get_freq:\n") + rprt,
                  QStringLiteral("riga RPRT non valida"));
}

// The outcome is always compared, the error text only for Errata, and the parsed fields only for
// Completa.
void TestRadio::risposta()
{
    QFETCH(QByteArray, dati);
    QFETCH(int, esito);
    const rigctl::Lettura l = rigctl::leggiRisposta(dati);
    QCOMPARE(int(l.esito), esito);
    if (l.esito == rigctl::Esito::Errata) {
        QFETCH(QString, errore);
        QCOMPARE(l.errore, errore);
    }
    if (l.esito != rigctl::Esito::Completa)
        return;
    QFETCH(QByteArray, comando);
    QFETCH(QByteArray, argomenti);
    QFETCH(QList<QByteArray>, righe);
    QFETCH(int, codice);
    QFETCH(int, usati);
    QCOMPARE(l.risposta.comando, comando);
    QCOMPARE(l.risposta.argomenti, argomenti);
    QCOMPARE(l.risposta.righe, righe);
    QCOMPARE(l.risposta.codice, codice);
    QCOMPARE(l.usati, qsizetype(usati));
    // Written back as rigctld writes it, it reads as the same reply.
    const QByteArray scritta = rigctl::scriviRisposta(l.risposta);
    QCOMPARE(scritta, dati.left(usati).replace("\r\n", "\n"));
    QCOMPARE(rigctl::leggiRisposta(scritta).risposta, l.risposta);
}

// A `hz` of 0 stands for both "no value" and zero, because valori() compares with value_or(0); the
// same holds for the empty mode and the empty list.
void TestRadio::valori_data()
{
    QTest::addColumn<QByteArray>("dati");
    QTest::addColumn<quint64>("hz");
    QTest::addColumn<QString>("modo");
    QTest::addColumn<QStringList>("modi");

    const auto f = [](const char *valore) {
        return "get_freq:\nFrequency: " + QByteArray(valore) + "\nRPRT 0\n";
    };
    const auto m = [](const char *valore) {
        return "get_mode:\nMode: " + QByteArray(valore) + "\nPassband: 2400\nRPRT 0\n";
    };
    QTest::newRow("frequenza") << f("14074000") << quint64(14'074'000) << QString() << QStringList();
    // Zeros after a decimal point are accepted and dropped. "7074000." and "7.074e6" are rejected,
    // as is anything above 1,000,000,000,000 Hz.
    QTest::newRow("con decimali") << f("7074000.000000") << quint64(7'074'000) << QString() << QStringList();
    QTest::newRow("10 GHz") << f("10368100000") << quint64(10'368'100'000) << QString() << QStringList();
    QTest::newRow("1 THz") << f("1000000000000") << quint64(1'000'000'000'000) << QString() << QStringList();
    QTest::newRow("oltre") << f("1000000000001") << quint64(0) << QString() << QStringList();
    QTest::newRow("zero") << f("0") << quint64(0) << QString() << QStringList();
    QTest::newRow("negativa") << f("-7074000") << quint64(0) << QString() << QStringList();
    QTest::newRow("esponente") << f("7.074e6") << quint64(0) << QString() << QStringList();
    QTest::newRow("punto senza decimali") << f("7074000.") << quint64(0) << QString() << QStringList();
    QTest::newRow("trenta cifre") << f("999999999999999999999999999999") << quint64(0) << QString()
                                  << QStringList();
    QTest::newRow("spenta") << QByteArray("get_freq:\nRPRT 0\n") << quint64(0) << QString() << QStringList();
    // The frequency is still read when RPRT carries an error code.
    QTest::newRow("errore con valore") << QByteArray("get_freq:\nFrequency: 7074000\nRPRT -5\n")
                                       << quint64(7'074'000) << QString() << QStringList();
    // Accepted modes are upper-case and may contain a hyphen. Lower case, a space, or 17
    // characters yield no mode.
    QTest::newRow("modo") << m("PKTUSB") << quint64(0) << QStringLiteral("PKTUSB") << QStringList();
    QTest::newRow("modo con trattino")
        << m("D-STAR") << quint64(0) << QStringLiteral("D-STAR") << QStringList();
    QTest::newRow("modo minuscolo") << m("usb") << quint64(0) << QString() << QStringList();
    QTest::newRow("modo lungo") << m("ABCDEFGHIJKLMNOPQ") << quint64(0) << QString() << QStringList();
    QTest::newRow("modo con spazio") << m("USB 2") << quint64(0) << QString() << QStringList();
    // The list is split on single spaces and the trailing space is ignored. One bad word discards
    // the whole list, and only a "set_mode" header with "?" counts as a list.
    QTest::newRow("elenco dei modi")
        << QByteArray("set_mode: ?\nAM CW USB LSB RTTY FM WFM CWR RTTYR \nRPRT 0\n") << quint64(0)
        << QString() << QStringList{"AM", "CW", "USB", "LSB", "RTTY", "FM", "WFM", "CWR", "RTTYR"};
    QTest::newRow("elenco rifiutato")
        << QByteArray("set_mode: ?\nRPRT -11\n") << quint64(0) << QString() << QStringList();
    QTest::newRow("elenco storto") << QByteArray("set_mode: ?\nAM cw USB\nRPRT 0\n") << quint64(0)
                                   << QString() << QStringList();
    QTest::newRow("elenco di un altro comando")
        << QByteArray("get_mode: ?\nAM CW\nRPRT 0\n") << quint64(0) << QString() << QStringList();
}

// Each row runs all three extractors on the same reply, so each must yield nothing for replies to
// other commands; for example, the frequency of a mode reply is none.
void TestRadio::valori()
{
    QFETCH(QByteArray, dati);
    QFETCH(quint64, hz);
    QFETCH(QString, modo);
    QFETCH(QStringList, modi);
    const rigctl::Lettura l = rigctl::leggiRisposta(dati);
    QCOMPARE(l.esito, rigctl::Esito::Completa);
    QCOMPARE(rigctl::frequenza(l.risposta).value_or(0), hz);
    QCOMPARE(rigctl::modo(l.risposta).value_or(QString()), modo);
    QCOMPARE(rigctl::modiElencati(l.risposta), modi);
}

// `modiRadio` is the radio's mode list; empty means unknown.
void TestRadio::modoPerSpot_data()
{
    QTest::addColumn<QString>("spot");
    QTest::addColumn<double>("kHz");
    QTest::addColumn<QStringList>("modiRadio");
    QTest::addColumn<QString>("atteso");

    const QStringList conDati = {"AM", "CW", "USB", "LSB", "FM", "PKTLSB", "PKTUSB"};
    const QStringList senzaDati = {"AM", "CW", "USB", "LSB", "RTTY", "FM", "WFM", "CWR", "RTTYR"};
    QTest::newRow("CW") << "CW" << 14025.0 << conDati << "CW";
    QTest::newRow("CW, minuscolo") << "cw" << 7025.0 << QStringList() << "CW";
    // SSB gives LSB below 10,000 kHz and USB from 10,000 kHz up (9999.9 gives LSB), except the 60
    // m row, where 5357 kHz gives USB.
    QTest::newRow("SSB 20 m") << "SSB" << 14200.0 << conDati << "USB";
    QTest::newRow("SSB 40 m") << "SSB" << 7100.0 << conDati << "LSB";
    QTest::newRow("SSB 80 m") << "SSB" << 3700.0 << conDati << "LSB";
    QTest::newRow("SSB 160 m") << "SSB" << 1845.0 << conDati << "LSB";
    QTest::newRow("SSB 60 m") << "SSB" << 5357.0 << conDati << "USB";
    QTest::newRow("SSB a 10 MHz") << "SSB" << 10000.0 << conDati << "USB";
    QTest::newRow("SSB appena sotto") << "SSB" << 9999.9 << conDati << "LSB";
    QTest::newRow("SSB 2 m") << "SSB" << 144300.0 << conDati << "USB";
    QTest::newRow("PHONE") << "PHONE" << 3650.0 << conDati << "LSB";
    QTest::newRow("USB chiesto") << "USB" << 7100.0 << conDati << "USB";
    QTest::newRow("AM") << "AM" << 7100.0 << conDati << "AM";
    QTest::newRow("FM") << "FM" << 145500.0 << conDati << "FM";
    // Digital modes go to PKTUSB when the radio lists it or its list is unknown, otherwise to USB.
    // Below 10 MHz too they never take LSB.
    QTest::newRow("FT8 con PKTUSB") << "FT8" << 14074.0 << conDati << "PKTUSB";
    QTest::newRow("FT8 40 m, mai LSB") << "FT8" << 7074.0 << conDati << "PKTUSB";
    QTest::newRow("FT8 senza PKTUSB") << "FT8" << 7074.0 << senzaDati << "USB";
    QTest::newRow("FT8, modi ignoti") << "FT8" << 7074.0 << QStringList() << "PKTUSB";
    QTest::newRow("FT4") << "FT4" << 3575.0 << senzaDati << "USB";
    QTest::newRow("RTTY") << "RTTY" << 14080.0 << conDati << "PKTUSB";
    QTest::newRow("PSK31") << "PSK31" << 14070.0 << conDati << "PKTUSB";
    QTest::newRow("PSK125") << "PSK125" << 14070.0 << senzaDati << "USB";
    QTest::newRow("JS8") << "JS8" << 7078.0 << conDati << "PKTUSB";
    // SSTV follows the SSB band rule, not the data-mode rule.
    QTest::newRow("SSTV") << "SSTV" << 3735.0 << conDati << "LSB";
    // An unknown or empty spot mode gives an empty string, which sintonizza treats as "frequency
    // only" in the sintonia rows.
    QTest::newRow("sconosciuto") << "SAT" << 145900.0 << conDati << "";
    QTest::newRow("vuoto") << "" << 14025.0 << conDati << "";
}

void TestRadio::modoPerSpot()
{
    QFETCH(QString, spot);
    QFETCH(double, kHz);
    QFETCH(QStringList, modiRadio);
    QFETCH(QString, atteso);
    QCOMPARE(diretta::modoPerSpot(spot, kHz, modiRadio), atteso);
}

// The decimal separator is a comma, and trailing zeros go down to one decimal: 7,074,250 Hz is
// "7074,25", and 14,025,000 Hz is "14025,0". No thousands grouping is added, even at 10 GHz.
void TestRadio::testoKHz_data()
{
    QTest::addColumn<quint64>("hz");
    QTest::addColumn<QString>("testo");
    QTest::newRow("kHz tondi") << quint64(14'025'000) << "14025,0";
    QTest::newRow("centinaia di Hz") << quint64(7'074'100) << "7074,1";
    QTest::newRow("decine di Hz") << quint64(7'074'250) << "7074,25";
    QTest::newRow("Hz") << quint64(1'838'001) << "1838,001";
    QTest::newRow("sotto il kHz") << quint64(500) << "0,5";
    QTest::newRow("10 GHz") << quint64(10'368'100'000) << "10368100,0";
}

void TestRadio::testoKHz()
{
    QFETCH(quint64, hz);
    QFETCH(QString, testo);
    QCOMPARE(diretta::testoKHz(hz), testo);
}

// Only the count and the last model are checked for each row.
void TestRadio::modelli_data()
{
    QTest::addColumn<QByteArray>("uscita");
    QTest::addColumn<int>("quanti");
    QTest::addColumn<ModelloRadio>("ultimo");

    const QByteArray dummy = rigaModello(1, "Hamlib", "Dummy", "20221128.0", "Stable", "RIG_MODEL_DUMMY");
    QTest::newRow("Hamlib 4") << INTESTAZIONE_MODELLI + dummy +
                                     rigaModello(1035, "Yaesu", "FT-991", "20220525.0", "Stable",
                                                 "RIG_MODEL_FT991")
                              << 2 << ModelloRadio{1035, "Yaesu", "FT-991", "20220525.0", "Stable"};
    // A maker's name as wide as its column, a model's name with spaces.
    QTest::newRow("colonne piene") << INTESTAZIONE_MODELLI +
                                          rigaModello(25003, "Coding Technologies", "Digital World Traveller",
                                                      "20200112.0", "Alpha", "X") +
                                          rigaModello(23003, "DTTS Microwave Society", "DttSP IPC",
                                                      "20200319.0", "Beta", "RIG_MODEL_DTTSP")
                                   << 2
                                   << ModelloRadio{23003, "DTTS Microwave Society", "DttSP IPC", "20200319.0",
                                                   "Beta"};
    QTest::newRow("senza Macro")
        << QByteArray(" Rig #  Mfg                    Model                   Version         Status\n"
                      "     1  Hamlib                 Dummy                   0.5             Beta\n")
        << 1 << ModelloRadio{1, "Hamlib", "Dummy", "0.5", "Beta"};
    // Lines before the header are skipped, and CR LF endings are accepted.
    QTest::newRow("avvisi prima, CR LF")
        << "rig_list: avviso\r\n" + QByteArray(INTESTAZIONE_MODELLI).replace("\n", "\r\n") + dummy << 1
        << ModelloRadio{1, "Hamlib", "Dummy", "20221128.0", "Stable"};
    // A name wider than its column shifts the later fields, and the row is dropped rather than
    // misread.
    QTest::newRow("riga che sborda") << INTESTAZIONE_MODELLI + dummy +
                                            rigaModello(9, "Nessuno",
                                                        "Un nome troppo lungo per la sua colonna", "1.0",
                                                        "Beta")
                                     << 1 << ModelloRadio{1, "Hamlib", "Dummy", "20221128.0", "Stable"};
    // A row with an escape byte in a name is dropped.
    QTest::newRow("caratteri di controllo")
        << INTESTAZIONE_MODELLI + dummy + rigaModello(2, "Hamlib", "NET\x1b[2Jrigctl", "1.0", "Stable") << 1
        << ModelloRadio{1, "Hamlib", "Dummy", "20221128.0", "Stable"};
    // A negative model number is dropped, so the duplicated row does not count.
    QTest::newRow("numero non valido")
        << INTESTAZIONE_MODELLI + dummy + QByteArray(dummy).replace("     1", "    -1") << 1
        << ModelloRadio{1, "Hamlib", "Dummy", "20221128.0", "Stable"};
    // Without the header line no rows are taken, even valid ones.
    QTest::newRow("senza intestazione") << dummy << 0 << ModelloRadio{};
    QTest::newRow("vuota") << QByteArray() << 0 << ModelloRadio{};
}

// `ultimo` is compared only when rows are expected, since an empty list has no last element.
void TestRadio::modelli()
{
    QFETCH(QByteArray, uscita);
    QFETCH(int, quanti);
    QFETCH(ModelloRadio, ultimo);
    const QList<ModelloRadio> m = leggiModelli(uscita);
    QCOMPARE(m.size(), quanti);
    if (quanti > 0)
        QCOMPARE(m.last(), ultimo);
}

// The expected count is the number of stdout lines whose first non-blank character is a digit,
// which is what each model row of rigctl -l starts with.
void TestRadio::elencoModelliVero()
{
    if (!hamlib())
        QSKIP("rigctl non installato (pacchetto libhamlib-utils)");
    QProcess p;
    p.start(QStringLiteral("rigctl"), {QStringLiteral("-l")});
    QVERIFY(p.waitForFinished(10000));
    int righe = 0;
    for (const QByteArray &r : p.readAllStandardOutput().split('\n'))
        righe += !r.trimmed().isEmpty() && r.trimmed().front() >= '0' && r.trimmed().front() <= '9';

    QList<ModelloRadio> modelli;
    // The sentinel tells "callback not yet called" apart from an empty error text, which means
    // success.
    QString errore = QStringLiteral("(nessuna risposta)");
    QObject contesto;
    // The result arrives later through the callback, so the test spins the event loop with QTRY
    // until the sentinel changes.
    elencaModelli(&contesto, [&](const QList<ModelloRadio> &m, const QString &e) {
        modelli = m;
        errore = e;
    });
    QTRY_VERIFY_WITH_TIMEOUT(errore != u"(nessuna risposta)", 10000);
    QCOMPARE(errore, QString());
    QCOMPARE(modelli.size(), righe);
    const auto dummy =
        std::find_if(modelli.cbegin(), modelli.cend(), [](const ModelloRadio &m) { return m.numero == 1; });
    QVERIFY(dummy != modelli.cend());
    QCOMPARE(dummy->marca, QStringLiteral("Hamlib"));
    QCOMPARE(dummy->nome, QStringLiteral("Dummy"));

    errore = QStringLiteral("(nessuna risposta)");
    // A program path that cannot be started must also reach the callback, with an empty list and
    // an error that names the path.
    elencaModelli(
        &contesto,
        [&](const QList<ModelloRadio> &m, const QString &e) {
            modelli = m;
            errore = e;
        },
        QStringLiteral("/nonexistent/rigctl"));
    QTRY_VERIFY(errore != u"(nessuna risposta)");
    QVERIFY(modelli.isEmpty());
    QVERIFY2(errore.startsWith(u"impossibile avviare /nonexistent/rigctl ("), qPrintable(errore));
}

// The radio must report the dummy's starting frequency and mode, tune to each spot, and follow a
// change made by another client.
void TestRadio::dummyLettoESintonizzato()
{
    if (!hamlib())
        QSKIP("rigctld non installato (pacchetto libhamlib-utils)");
    const quint16 porta = portaLibera();
    Rigctld rigctld(porta);
    QVERIFY(rigctld.avvia());

    Radio r;
    // frequenzaCambiata carries frequency and mode, and sintonizzata carries success and text.
    QSignalSpy letture(&r, &Radio::frequenzaCambiata);
    QSignalSpy sintonie(&r, &Radio::sintonizzata);
    r.impostazioni = veloci(porta);
    QVERIFY(r.connetti());
    QTRY_COMPARE(r.stato().tipo, Tipo::Connessa);
    QCOMPARE(r.stato().testo, QStringLiteral("radio connessa (rigctld su 127.0.0.1:%1)").arg(porta));
    // The dummy radio starts on 145 MHz FM.
    QCOMPARE(letture.size(), 1);
    QCOMPARE(letture.at(0), (QVariantList{quint64(145'000'000), QStringLiteral("FM")}));
    QCOMPARE(r.modiRadio(), (QStringList{"AM", "CW", "USB", "LSB", "RTTY", "FM", "WFM", "CWR", "RTTYR"}));

    // A spot as the window would tune it, then read back by Hamlib's own client and by
    // our poll. The dummy radio has no data mode: FT8 goes to USB.
    struct Caso
    {
        quint64 hz;
        QString modo;
        QString testo;
    };
    // Each case's mode comes from modoPerSpot with the dummy's own mode list, so the FT8 case goes
    // to USB, as the radio would choose it.
    const Caso casi[] = {
        {14'025'000, diretta::modoPerSpot("CW", 14025, r.modiRadio()),
         "Radio sintonizzata su 14025,0 kHz CW"},
        {7'074'000, diretta::modoPerSpot("FT8", 7074, r.modiRadio()), "Radio sintonizzata su 7074,0 kHz USB"},
        {3'650'500, diretta::modoPerSpot("SSB", 3650.5, r.modiRadio()),
         "Radio sintonizzata su 3650,5 kHz LSB"},
        {5'357'000, diretta::modoPerSpot("SSB", 5357, r.modiRadio()), "Radio sintonizzata su 5357,0 kHz USB"},
    };
    for (const Caso &c : casi) {
        // Cleared so each case waits for its own single sintonizzata.
        sintonie.clear();
        r.sintonizza(c.hz, c.modo);
        QTRY_COMPARE(sintonie.size(), 1);
        QCOMPARE(sintonie.at(0), (QVariantList{true, c.testo}));
        // rigctl reads through the same rigctld, so this confirms what the radio was set to,
        // independently of Radio's own poll.
        QCOMPARE(conRigctl(porta, {QStringLiteral("f")}), QString::number(c.hz));
        QCOMPARE(conRigctl(porta, {QStringLiteral("m")}).section(u'\n', 0, 0), c.modo);
        // QTRY, because the frequency updates only once the next poll is answered.
        QTRY_COMPARE(r.frequenza(), c.hz);
        QCOMPARE(r.modo(), c.modo);
        QCOMPARE(letture.last(), (QVariantList{c.hz, c.modo}));
    }

    // The frequency alone: the mode stays.
    sintonie.clear();
    // An empty mode sends only the frequency, so the mode stays USB, left by the 5357 kHz case.
    r.sintonizza(14'074'000, QString());
    QTRY_COMPARE(sintonie.size(), 1);
    QCOMPARE(sintonie.at(0), (QVariantList{true, QStringLiteral("Radio sintonizzata su 14074,0 kHz")}));
    QTRY_COMPARE(r.frequenza(), quint64(14'074'000));
    QCOMPARE(r.modo(), QStringLiteral("USB"));

    // Turned by another program (or the knob): the poll follows.
    conRigctl(porta, {QStringLiteral("F"), QStringLiteral("21074000"), QStringLiteral("M"),
                      QStringLiteral("PKTUSB"), QStringLiteral("0")});
    // The change is noticed only through polling, so the reading comes within the QTRY wait.
    QTRY_COMPARE(letture.last(), (QVariantList{quint64(21'074'000), QStringLiteral("PKTUSB")}));
    const qsizetype n = letture.size();
    // 300 ms at a 50 ms interval is several polls with no change, and none of them may emit.
    QTest::qWait(300);
    QCOMPARE(letture.size(), n);  // nothing new when nothing changed

    // disconnetti() takes effect at once: the state is checked without waiting.
    r.disconnetti();
    QCOMPARE(r.stato().tipo, Tipo::Spenta);
    QCOMPARE(r.stato().testo, QStringLiteral("radio scollegata"));
}

void TestRadio::dummySpento()
{
    if (!hamlib())
        QSKIP("rigctld non installato (pacchetto libhamlib-utils)");
    const quint16 porta = portaLibera();
    Rigctld rigctld(porta);
    QVERIFY(rigctld.avvia());

    Radio r;
    QSignalSpy sintonie(&r, &Radio::sintonizzata);
    r.impostazioni = veloci(porta);
    QVERIFY(r.connetti());
    QTRY_COMPARE(r.stato().tipo, Tipo::Connessa);

    // Started before the power-off, so it spans the whole time the radio goes unanswered.
    Battito battito;
    // Sent over a raw socket; with the power off, the dummy stops answering the radio's polls.
    QCOMPARE(aRigctld(porta, "+\\set_powerstat 0"), QByteArray("set_powerstat: 0\nRPRT 0\n"));
    QTRY_COMPARE(r.stato().tipo, Tipo::NonRisponde);
    QCOMPARE(r.stato().testo, QStringLiteral("la radio non risponde"));
    // Three retry intervals pass while the state stays NonRisponde.
    QTest::qWait(3 * r.impostazioni.intervalloMuto);
    QCOMPARE(r.stato().tipo, Tipo::NonRisponde);
    QVERIFY2(battito.massimo < r.impostazioni.scadenza, qPrintable(QString::number(battito.massimo)));
    QVERIFY(battito.battiti > 0);

    // With the radio not answering, sintonizza fails at once: the signal is already there when
    // checked, without QTRY.
    r.sintonizza(7'074'000, QStringLiteral("USB"));
    QCOMPARE(sintonie.size(), 1);
    QCOMPARE(sintonie.at(0),
             (QVariantList{
                 false, QStringLiteral("Radio non sintonizzata su 7074,0 kHz USB: la radio non risponde")}));

    // The dummy answers again, and the radio reconnects on its own and reads the dummy's
    // frequency.
    QCOMPARE(aRigctld(porta, "+\\set_powerstat 1"), QByteArray("set_powerstat: 1\nRPRT 0\n"));
    QTRY_COMPARE(r.stato().tipo, Tipo::Connessa);
    QCOMPARE(r.frequenza(), quint64(145'000'000));
}

void TestRadio::dummyRiavviato()
{
    if (!hamlib())
        QSKIP("rigctld non installato (pacchetto libhamlib-utils)");
    const quint16 porta = portaLibera();
    // Held by unique_ptr so the test can destroy this rigctld, which kills it, and later start a
    // new one on the same port.
    auto rigctld = std::make_unique<Rigctld>(porta);
    QVERIFY(rigctld->avvia());

    Radio r;
    QSignalSpy letture(&r, &Radio::frequenzaCambiata);
    QSignalSpy sintonie(&r, &Radio::sintonizzata);
    r.impostazioni = veloci(porta);
    // Three retry waits; the first, 100 ms, shows as "1 s" in the state text.
    r.attese = {100, 200, 400};
    QVERIFY(r.connetti());
    QTRY_COMPARE(r.stato().tipo, Tipo::Connessa);
    r.sintonizza(14'025'000, QStringLiteral("CW"));
    QTRY_COMPARE(r.frequenza(), quint64(14'025'000));

    rigctld.reset();
    // Losing rigctld gives Rifiutata, with host:port at the start of the text and the next wait at
    // the end.
    QTRY_COMPARE(r.stato().tipo, Tipo::Rifiutata);
    QVERIFY2(r.stato().testo.startsWith(QStringLiteral("rigctld su 127.0.0.1:%1: ").arg(porta)),
             qPrintable(r.stato().testo));
    QVERIFY2(r.stato().testo.endsWith(u"; nuovo tentativo tra 1 s"), qPrintable(r.stato().testo));
    sintonie.clear();
    // While refused, a tune fails at once, with no request sent.
    r.sintonizza(7'074'000, QStringLiteral("USB"));
    QCOMPARE(sintonie.size(), 1);
    QCOMPARE(sintonie.at(0).at(0), QVariant(false));

    // A new rigctld, a new dummy radio on 145 MHz: read through the new connection.
    rigctld = std::make_unique<Rigctld>(porta);
    QVERIFY(rigctld->avvia());
    QTRY_COMPARE(r.stato().tipo, Tipo::Connessa);
    QTRY_COMPARE(letture.last(), (QVariantList{quint64(145'000'000), QStringLiteral("FM")}));
}

// With a model set, the Radio starts its own rigctld, reads it, tunes it, and stops it on
// disconnetti() and when destroyed.
void TestRadio::rigctldNostro()
{
    if (!hamlib())
        QSKIP("rigctld non installato (pacchetto libhamlib-utils)");
    const quint16 porta = portaLibera();
    ImpostazioniRadio i = veloci(porta);
    i.host = QStringLiteral("radio.example.invalid");  // ours listens on 127.0.0.1 whatever the host
    // A non-zero model is what makes connetti() start a rigctld, as the state text on the next
    // lines shows.
    i.modello = 1;

    Radio r;
    QSignalSpy sintonie(&r, &Radio::sintonizzata);
    r.impostazioni = i;
    QVERIFY(r.connetti());
    QCOMPARE(r.stato().tipo, Tipo::Connessione);
    QCOMPARE(r.stato().testo, QStringLiteral("avvio di rigctld (modello 1)"));
    // Up to 10 s, since the rigctld must first start and then be polled.
    QTRY_COMPARE_WITH_TIMEOUT(r.stato().tipo, Tipo::Connessa, 10000);
    QCOMPARE(r.frequenza(), quint64(145'000'000));
    r.sintonizza(7'074'000, QStringLiteral("LSB"));
    QTRY_COMPARE(sintonie.size(), 1);
    QCOMPARE(sintonie.at(0), (QVariantList{true, QStringLiteral("Radio sintonizzata su 7074,0 kHz LSB")}));
    // rigctl checks the started rigctld independently of Radio.
    QCOMPARE(conRigctl(porta, {QStringLiteral("f")}), QStringLiteral("7074000"));

    // disconnetti() stops it without waiting for it.
    r.disconnetti();
    // QTRY, because disconnetti() does not wait for the process to stop.
    QTRY_VERIFY(!ascolta(porta));

    // The end of the radio is the end of its rigctld.
    auto altra = std::make_unique<Radio>();
    altra->impostazioni = i;
    QVERIFY(altra->connetti());
    QTRY_COMPARE_WITH_TIMEOUT(altra->stato().tipo, Tipo::Connessa, 10000);
    // The port is checked at once, with no QTRY, so destroying the Radio must already have stopped
    // its rigctld.
    altra.reset();
    QVERIFY(!ascolta(porta));
}

void TestRadio::rigctldFallito_data()
{
    // Model 3073 is only passed through; the script checks it reaches rigctld unchanged.
    QTest::addColumn<QString>("programma");  // "finto": a script that notes its arguments
    QTest::addColumn<int>("modello");
    QTest::addColumn<QString>("testo");

    // The text shows the exit code, the last non-empty line of stderr (the script ends with an
    // empty one) and the 60 s wait set in rigctldFallito.
    QTest::newRow("argomenti, codice e ultima riga")
        << "finto" << 3073
        << "rigctld si è fermato (codice 3): porta occupata: ultima riga; nuovo tentativo tra 60 s";
    QTest::newRow("programma mancante")
        << "/nonexistent/rigctld" << 1 << "impossibile avviare /nonexistent/rigctld (";
    QTest::newRow("modello sconosciuto")
        << "rigctld" << 999999
        << "rigctld si è fermato (codice 2): Please check with --list option.; "
           "nuovo tentativo tra 60 s";
}

// The "finto" rows replace the program with a shell script that writes its arguments to a file,
// prints to stderr and exits with 3.
void TestRadio::rigctldFallito()
{
    QFETCH(QString, programma);
    QFETCH(int, modello);
    QFETCH(QString, testo);
    if (programma == u"rigctld" && !hamlib())
        QSKIP("rigctld non installato (pacchetto libhamlib-utils)");
    QTemporaryDir cartella;
    QVERIFY(cartella.isValid());
    const QString argomenti = cartella.filePath(QStringLiteral("argomenti"));
    if (programma == u"finto") {
        programma = cartella.filePath(QStringLiteral("rigctld"));
        QFile script(programma);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // printf writes each argument on its own line, so the file shows exactly how the arguments
        // were split.
        script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + argomenti.toUtf8() +
                     "'\necho 'prima riga' >&2\necho 'porta occupata: ultima riga' >&2\necho >&2\nexit 3\n");
        script.close();
        // Owner-only permissions, including execute, so the script can be started as a program.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    Radio r;
    // The program to start is set per Radio, which lets the test give a script or a missing path.
    r.programmaRigctld = programma;
    // A single 60 s wait, so no second start happens during the test.
    r.attese = {60'000};
    r.impostazioni = veloci(portaLibera());
    r.impostazioni.modello = modello;
    // Passed as one argument each: no shell ever reads them.
    r.impostazioni.dispositivo = QStringLiteral("/dev/ttyUSB0; touch '%1'").arg(cartella.filePath("shell"));
    r.impostazioni.velocita = 38400;
    QVERIFY(r.connetti());
    QTRY_COMPARE(r.stato().tipo, Tipo::Rifiutata);
    QVERIFY2(r.stato().testo.startsWith(testo), qPrintable(r.stato().testo));
    QVERIFY(!QFile::exists(cartella.filePath("shell")));
    // Only the script writes this file, so the real and missing programs skip the argument check.
    if (QFile::exists(argomenti)) {
        QFile f(argomenti);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll().split('\n'),
                 (QList<QByteArray>{"-m", "3073", "-T", "127.0.0.1", "-t",
                                    QByteArray::number(r.impostazioni.porta), "-r",
                                    r.impostazioni.dispositivo.toUtf8(), "-s", "38400", ""}));
    }
}

// `rifiutati` are modes the fake answers with RPRT -1, and `comandi` is the exact sequence
// expected from the tune.
void TestRadio::sintonia_data()
{
    QTest::addColumn<QString>("modo");
    QTest::addColumn<QList<QByteArray>>("rifiutati");
    QTest::addColumn<bool>("frequenzaRifiutata");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("testo");
    QTest::addColumn<QList<QByteArray>>("comandi");

    const QByteArray f = "+F 14025000";
    QTest::newRow("CW") << "CW" << QList<QByteArray>{} << false << true
                        << "Radio sintonizzata su 14025,0 kHz CW" << QList<QByteArray>{f, "+M CW 0"};
    // A refused PKT mode is retried once as its plain sideband, and the text names the mode
    // actually taken.
    QTest::newRow("PKTUSB ripiega su USB")
        << "PKTUSB" << QList<QByteArray>{"PKTUSB"} << false << true << "Radio sintonizzata su 14025,0 kHz USB"
        << QList<QByteArray>{f, "+M PKTUSB 0", "+M USB 0"};
    QTest::newRow("PKTLSB ripiega su LSB")
        << "PKTLSB" << QList<QByteArray>{"PKTLSB"} << false << true << "Radio sintonizzata su 14025,0 kHz LSB"
        << QList<QByteArray>{f, "+M PKTLSB 0", "+M LSB 0"};
    // When the fallback is refused too, the frequency still counts as tuned. The result is false
    // and names the fallback mode with the radio's code.
    QTest::newRow("nessun modo preso")
        << "PKTUSB" << QList<QByteArray>{"PKTUSB", "USB"} << false << false
        << "Radio sintonizzata su 14025,0 kHz ma non in USB: parametro non valido "
           "(RPRT -1)"
        << QList<QByteArray>{f, "+M PKTUSB 0", "+M USB 0"};
    QTest::newRow("CW rifiutato, nessun ripiego")
        << "CW" << QList<QByteArray>{"CW"} << false << false
        << "Radio sintonizzata su 14025,0 kHz ma non in CW: parametro non valido (RPRT -1)"
        << QList<QByteArray>{f, "+M CW 0"};
    QTest::newRow("minuscolo") << "cw" << QList<QByteArray>{} << false << true
                               << "Radio sintonizzata su 14025,0 kHz CW" << QList<QByteArray>{f, "+M CW 0"};
    // An empty mode sends only "+F".
    QTest::newRow("solo frequenza") << "" << QList<QByteArray>{} << false << true
                                    << "Radio sintonizzata su 14025,0 kHz" << QList<QByteArray>{f};
    // After a refused frequency no mode command is sent, and the text reports the RPRT -9 code.
    QTest::newRow("frequenza rifiutata, modo non chiesto")
        << "CW" << QList<QByteArray>{} << true << false
        << "Radio non sintonizzata su 14025,0 kHz CW: comando rifiutato dalla radio (RPRT -9)"
        << QList<QByteArray>{f};
}

// The 5 ms reply delay keeps each reply asynchronous, as from a real rigctld.
void TestRadio::sintonia()
{
    QFETCH(QString, modo);
    QFETCH(QList<QByteArray>, rifiutati);
    QFETCH(bool, frequenzaRifiutata);
    QFETCH(bool, ok);
    QFETCH(QString, testo);
    QFETCH(QList<QByteArray>, comandi);

    FintoRigctld finto;
    finto.ritardo = 5;
    finto.rifiutati = rifiutati;
    if (frequenzaRifiutata) {
        finto.altera = [](const QByteArray &c) -> std::optional<QByteArray> {
            if (c.startsWith("+F "))
                return "set_freq: " + c.mid(3) + "\nRPRT -9\n";
            return std::nullopt;
        };
    }
    Radio r;
    QSignalSpy sintonie(&r, &Radio::sintonizzata);
    connettiAlFinto(r, finto);

    // Cleared after connecting so positions count from the tune.
    finto.comandi.clear();
    r.sintonizza(14'025'000, modo);
    QTRY_COMPARE(sintonie.size(), 1);
    QCOMPARE(sintonie.at(0), (QVariantList{ok, testo}));
    // Before the next poll: at most the request already in flight went first. Then a
    // poll at once, to show where the radio is now.
    const qsizetype i = finto.comandi.indexOf(comandi.front());
    QVERIFY2(i >= 0 && i <= 1, finto.comandi.join(' ').constData());
    QTRY_VERIFY(finto.comandi.size() >= i + comandi.size() + 2);
    QCOMPARE(finto.comandi.mid(i, comandi.size() + 2), (comandi + QList<QByteArray>{"+f", "+m"}));
    QVERIFY(!finto.sovrapposti);
}

// With 30 ms replies, later tunes arrive while the first is still in flight.
void TestRadio::unaRichiestaPerVolta()
{
    FintoRigctld finto;
    finto.ritardo = 30;
    Radio r;
    QSignalSpy sintonie(&r, &Radio::sintonizzata);
    connettiAlFinto(r, finto);

    // Three spots clicked in a row: the second, still waiting, gives way to the third.
    finto.comandi.clear();
    r.sintonizza(14'025'000, QStringLiteral("CW"));
    r.sintonizza(7'074'000, QStringLiteral("USB"));
    r.sintonizza(21'074'000, QStringLiteral("USB"));
    // The displaced middle tune is reported at once, before any reply arrives.
    QCOMPARE(sintonie.size(), 1);
    QCOMPARE(sintonie.at(0),
             (QVariantList{
                 false, QStringLiteral(
                            "Radio non sintonizzata su 7074,0 kHz USB: sostituita da una nuova richiesta")}));
    QTRY_COMPARE(sintonie.size(), 3);
    QCOMPARE(sintonie.at(1), (QVariantList{true, QStringLiteral("Radio sintonizzata su 14025,0 kHz CW")}));
    QCOMPARE(sintonie.at(2), (QVariantList{true, QStringLiteral("Radio sintonizzata su 21074,0 kHz USB")}));
    const qsizetype primo = finto.comandi.indexOf("+F 14025000");
    QVERIFY(primo >= 0 && primo <= 1);
    // The first tune completes, then the third; the middle one's frequency is never sent.
    QCOMPARE(finto.comandi.mid(primo, 4),
             (QList<QByteArray>{"+F 14025000", "+M CW 0", "+F 21074000", "+M USB 0"}));
    QVERIFY(!finto.comandi.contains("+F 7074000"));
    QTRY_COMPARE(r.frequenza(), quint64(21'074'000));

    // Polls go on, one request at a time, replies 30 ms late.
    const qsizetype n = finto.comandi.size();
    // Six more commands, all sent one at a time without overlap.
    QTRY_VERIFY(finto.comandi.size() >= n + 6);
    QVERIFY(!finto.sovrapposti);

    // disconnetti() ends a tune under way, and says so.
    sintonie.clear();
    r.sintonizza(14'074'000, QStringLiteral("USB"));
    // Called while the tune is still pending, so the tune is reported failed at once.
    r.disconnetti();
    QCOMPARE(sintonie.size(), 1);
    QCOMPARE(
        sintonie.at(0),
        (QVariantList{false, QStringLiteral("Radio non sintonizzata su 14074,0 kHz USB: radio scollegata")}));
}

void TestRadio::silenzio()
{
    FintoRigctld finto;
    // Every connection is accepted but no command is ever answered.
    finto.altera = [](const QByteArray &) { return std::optional<QByteArray>(QByteArray()); };
    Radio r;
    QList<Radio::Stato> stati;
    // Records each state change in order, to count how often Connessione appears.
    connect(&r, &Radio::statoCambiato, this, [&] { stati << r.stato(); });
    QSignalSpy sintonie(&r, &Radio::sintonizzata);
    r.impostazioni = veloci(finto.serverPort());
    // A 300 ms deadline and 400 ms retries, so the drop and two retries happen within the QTRY
    // waits.
    r.impostazioni.scadenza = 300;
    r.impostazioni.intervalloMuto = 400;

    Battito battito;
    QVERIFY(r.connetti());
    QTRY_COMPARE(r.stato().tipo, Tipo::NonRisponde);
    QCOMPARE(r.stato().testo, QStringLiteral("la radio non risponde"));
    // The late reply cannot be taken for another: that connection is dropped, and the
    // radio is asked again later on a new one, while the state stays as it is.
    QTRY_COMPARE(finto.chiuse, 1);
    QTRY_COMPARE(finto.connessioni, 2);
    QTRY_COMPARE(finto.connessioni, 3);
    QCOMPARE(stati.last().tipo, Tipo::NonRisponde);
    QCOMPARE(std::count_if(stati.cbegin(), stati.cend(),
                           [](const Radio::Stato &s) { return s.tipo == Tipo::Connessione; }),
             1);
    // No overlap: because unanswered commands leave `inAttesa` set, this shows no second command
    // went out on a silent connection.
    QVERIFY(!finto.sovrapposti);
    // Waiting for a reply never held the event loop as long as the deadline.
    QVERIFY2(battito.massimo < r.impostazioni.scadenza, qPrintable(QString::number(battito.massimo)));

    r.sintonizza(14'025'000, QStringLiteral("CW"));
    QCOMPARE(sintonie.size(), 1);
    QCOMPARE(sintonie.at(0),
             (QVariantList{
                 false, QStringLiteral("Radio non sintonizzata su 14025,0 kHz CW: la radio non risponde")}));

    // Switched on again.
    finto.altera = nullptr;
    QTRY_COMPARE(r.stato().tipo, Tipo::Connessa);
    QCOMPARE(r.frequenza(), quint64(14'074'000));
}

// Only "+F" goes unanswered, and only after connecting, so the first poll succeeds.
void TestRadio::silenzioDuranteSintonia()
{
    FintoRigctld finto;
    Radio r;
    QSignalSpy sintonie(&r, &Radio::sintonizzata);
    // A 300 ms deadline makes the unanswered frequency time out quickly.
    connettiAlFinto(r, finto, 300);
    finto.altera = [](const QByteArray &c) -> std::optional<QByteArray> {
        if (c.startsWith("+F "))
            return QByteArray();
        return std::nullopt;
    };
    r.sintonizza(14'025'000, QStringLiteral("CW"));
    QTRY_COMPARE(sintonie.size(), 1);
    QCOMPARE(sintonie.at(0),
             (QVariantList{
                 false, QStringLiteral("Radio non sintonizzata su 14025,0 kHz CW: la radio non risponde")}));
    QCOMPARE(r.stato().tipo, Tipo::NonRisponde);
    // The mode command is never sent after the frequency went unanswered.
    QVERIFY(!finto.comandi.contains("+M CW 0"));
    // Polls are still answered: the radio is back.
    QTRY_COMPARE(r.stato().tipo, Tipo::Connessa);
    QVERIFY(!finto.sovrapposti);
}

// Each row replaces the reply to one command; `motivo` is expected inside the Rifiutata text. The
// "+M ?" rows rely on the client requesting the mode list while connecting.
void TestRadio::protocollo_data()
{
    QTest::addColumn<QByteArray>("comando");  // whose reply is replaced
    QTest::addColumn<QByteArray>("risposta");
    QTest::addColumn<QString>("motivo");

    // A second RPRT after a complete reply is extra data, and it is rejected.
    QTest::newRow("dati oltre la risposta")
        << QByteArray("+f") << QByteArray("get_freq:\nFrequency: 14074000\nRPRT 0\nRPRT 0\n")
        << "dati oltre la risposta";
    // A well-formed reply to the wrong command is rejected, naming the command it answered.
    QTest::newRow("un'altra risposta")
        << QByteArray("+M ?") << QByteArray("get_freq:\nFrequency: 1\nRPRT 0\n")
        << "risposta a un altro comando (get_freq)";
    QTest::newRow("testo qualunque") << QByteArray("+M ?") << QByteArray("Benvenuto sul server\n")
                                     << "intestazione della risposta non valida";
    QTest::newRow("byte di controllo")
        << QByteArray("+m") << QByteArray("get_mode:\nMode: \x01\x02\nRPRT 0\n")
        << "carattere non valido (0x01)";
    QTest::newRow("troppe righe") << QByteArray("+f") << "get_freq:\n" + QByteArray("X: 1\n").repeated(10)
                                  << "nessun RPRT entro 8 righe";
    QTest::newRow("frequenza") << QByteArray("+f") << QByteArray("get_freq:\nFrequency: 14.074 MHz\nRPRT 0\n")
                               << "frequenza non valida";
    QTest::newRow("modo") << QByteArray("+m") << QByteArray("get_mode:\nMode: usb\nPassband: 0\nRPRT 0\n")
                          << "modo non valido";
    QTest::newRow("RPRT") << QByteArray("+f") << QByteArray("get_freq:\nRPRT ok\n") << "riga RPRT non valida";
}

// One 100 ms retry wait, which the text shows as "1 s".
void TestRadio::protocollo()
{
    QFETCH(QByteArray, comando);
    QFETCH(QByteArray, risposta);
    QFETCH(QString, motivo);

    FintoRigctld finto;
    finto.altera = [comando, risposta](const QByteArray &c) -> std::optional<QByteArray> {
        if (c == comando)
            return risposta;
        return std::nullopt;
    };
    Radio r;
    r.impostazioni = veloci(finto.serverPort());
    r.attese = {100};
    QVERIFY(r.connetti());
    QTRY_COMPARE(r.stato().tipo, Tipo::Rifiutata);
    QCOMPARE(r.stato().testo,
             QStringLiteral("risposta non valida da rigctld (%1); nuovo tentativo tra 1 s").arg(motivo));
    // The bad connection is closed and a new one opened, without overlapping commands.
    QTRY_VERIFY(finto.chiuse >= 1);
    QTRY_VERIFY(finto.connessioni >= 2);
    QVERIFY(!finto.sovrapposti);
}

// The fake answers the first command with an endless line; the radio must reject it at 512 bytes
// and close.
void TestRadio::rigaSenzaFine()
{
    FintoRigctld finto;
    finto.senzaFine = true;
    Radio r;
    r.impostazioni = veloci(finto.serverPort());
    // A single 60 s wait, so one connection is tested.
    r.attese = {60'000};
    QVERIFY(r.connetti());
    QTRY_COMPARE(r.stato().tipo, Tipo::Rifiutata);
    QCOMPARE(r.stato().testo,
             QStringLiteral(
                 "risposta non valida da rigctld (riga più lunga di 512 byte); nuovo tentativo tra 60 s"));
    // Dropped at the limit, not read on to the end: a client that buffered the line
    // would still be reading it.
    QTRY_COMPARE(finto.chiuse, 1);
    // The writer stopped far below the cap, because the client closed.
    QVERIFY2(finto.scritti < FintoRigctld::LIMITE_SENZA_FINE, qPrintable(QString::number(finto.scritti)));
}

// Every connection closes at once, so each retry wait shows in turn. The texts show waits rounded
// up to whole seconds: 100 ms as "1 s", 1100 as "2 s", 2100 as "3 s".
void TestRadio::attese()
{
    FintoRigctld finto;
    finto.chiudiSubito = true;
    Radio r;
    QStringList testi;
    connect(&r, &Radio::statoCambiato, this, [&] {
        if (r.stato().tipo == Tipo::Rifiutata)
            testi << r.stato().testo;
    });
    r.impostazioni = veloci(finto.serverPort());
    r.attese = {100, 1100, 2100};
    QVERIFY(r.connetti());
    // Four connections are the first plus three retries. 100 + 1100 + 2100 = 3300 ms fits within 8
    // s.
    QTRY_COMPARE_WITH_TIMEOUT(finto.connessioni, 4, 8000);
    const QString chiusa =
        QStringLiteral("rigctld su 127.0.0.1:%1: rigctld ha chiuso la connessione; nuovo tentativo tra ")
            .arg(finto.serverPort());
    QCOMPARE(testi.mid(0, 3), (QStringList{chiusa + "1 s", chiusa + "2 s", chiusa + "3 s"}));
    // Never sooner than asked (a coarse timer may fire a little early).
    for (int i = 1; i < 4; ++i) {
        // Gaps between connections must be at least 90% of each wait; for 1100 ms, at least 990
        // ms.
        const qint64 attesa = finto.arrivi.at(i) - finto.arrivi.at(i - 1);
        QVERIFY2(attesa >= r.attese.at(i - 1) * 9 / 10, qPrintable(QString::number(attesa)));
    }

    // A poll answered starts the waits over.
    finto.chiudiSubito = false;
    QTRY_COMPARE_WITH_TIMEOUT(r.stato().tipo, Tipo::Connessa, 5000);
    testi.clear();
    // Set before closing, so the reconnection is closed as well and produces a Rifiutata text.
    finto.chiudiSubito = true;
    // Found as children because incomingConnection parents each socket to the server.
    const auto aperte = finto.findChildren<QTcpSocket *>();
    for (QTcpSocket *s : aperte)
        s->disconnectFromHost();
    QTRY_VERIFY(!testi.isEmpty());
    // After a poll was answered, the waits start over at the first, "1 s", not at the next.
    QCOMPARE(testi.front(), chiusa + "1 s");
}

void TestRadio::impostazioniNonValide_data()
{
    QTest::addColumn<QString>("campo");
    QTest::addColumn<QString>("motivo");
    QTest::newRow("host") << "host"
                          << "manca l'indirizzo di rigctld";
    QTest::newRow("porta") << "porta"
                           << "manca la porta di rigctld";
    // `intervallo` and `scadenza` share one message; a host of spaces counts as missing.
    QTest::newRow("intervallo") << "intervallo"
                                << "intervalli di meno di 10 ms";
    QTest::newRow("scadenza") << "scadenza"
                              << "intervalli di meno di 10 ms";
    QTest::newRow("dispositivo") << "dispositivo"
                                 << "caratteri di controllo nell'indirizzo o nel dispositivo";
    QTest::newRow("velocità") << "velocita"
                              << "modello o velocità negativi";
}

// Each row spoils one field of otherwise valid settings.
void TestRadio::impostazioniNonValide()
{
    QFETCH(QString, campo);
    QFETCH(QString, motivo);
    FintoRigctld finto;
    Radio r;
    r.impostazioni = veloci(finto.serverPort());
    if (campo == u"host")
        r.impostazioni.host = QStringLiteral("  ");
    else if (campo == u"porta")
        r.impostazioni.porta = 0;
    else if (campo == u"intervallo")
        r.impostazioni.intervallo = 0;
    else if (campo == u"scadenza")
        r.impostazioni.scadenza = -1;
    else if (campo == u"dispositivo")
        r.impostazioni.dispositivo = QStringLiteral("/dev/ttyUSB0\n-v");
    else
        r.impostazioni.velocita = -9600;
    // connetti() refuses at once, sets Spenta with the reason, and opens no connection. The 100 ms
    // wait gives any attempt time to show up in the fake's count.
    QVERIFY(!r.connetti());
    QCOMPARE(r.stato().tipo, Tipo::Spenta);
    QCOMPARE(r.stato().testo, QStringLiteral("impostazioni della radio non valide: %1").arg(motivo));
    QTest::qWait(100);
    QCOMPARE(finto.connessioni, 0);
}

// Builds a main with a QCoreApplication and no GUI. The .moc include is needed because TestRadio
// is a Q_OBJECT declared in this .cpp.
QTEST_GUILESS_MAIN(TestRadio)
#include "test_radio.moc"
