#include "diretta/cluster.h"

#include "diretta/rete.h"

#include <algorithm>

namespace diretta {

namespace {

// A text that goes out as one line: no line end or other control character may slip
// in and make a second command.
bool unaRiga(const QString &testo)
{
    return std::none_of(testo.cbegin(), testo.cend(),
                        [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// The prompts, as nodes write them: "login:", "Please enter your call:", "Enter your
// callsign:". Often without a line end, the node waiting on the same line.
bool invitoCall(const QString &minuscolo)
{
    return minuscolo.endsWith(QLatin1String("login:")) ||
           minuscolo.contains(QLatin1String("enter your call"));
}

bool invitoPassword(const QString &minuscolo)
{
    return minuscolo.endsWith(QLatin1String("password:"));
}

}  // namespace

ClienteCluster::ClienteCluster(QObject *parent)
    : QObject(parent)
    , m_socket(this)
{
    m_riprova.setSingleShot(true);
    m_scadenza.setSingleShot(true);
    connect(&m_riprova, &QTimer::timeout, this, [this] {
        m_conteggio.stop();
        connetti();
    });
    // The seconds left before the next attempt, counted down where the user sees them.
    m_conteggio.setInterval(1000);
    connect(&m_conteggio, &QTimer::timeout, this, [this] {
        if (m_riprova.isActive() && m_stato == Stato::Riconnessione)
            cambiaStato(Stato::Riconnessione, testoRiconnessione(m_riprova.remainingTime()));
        else
            m_conteggio.stop();
    });
    connect(&m_scadenza, &QTimer::timeout, this, [this] {
        if (!m_tentativo)
            return;
        // The abort's own signals are not the end of this attempt: its end is the silence.
        m_tentativo = false;
        m_socket.abort();
        m_tentativo = true;
        interrotta(QStringLiteral("nessuna risposta"));
    });
    connect(&m_socket, &QTcpSocket::connected, this, [this] {
        m_scadenza.stop();
        m_connesso = true;
        // A node can stay silent for long stretches: keep-alive tells a dead link from a
        // quiet one, so the retry starts.
        m_socket.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
        cambiaStato(Stato::Connesso, QStringLiteral("connesso"));
    });
    connect(&m_socket, &QTcpSocket::readyRead, this, &ClienteCluster::leggiDati);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError errore) {
        interrotta(m_connesso ? QString() : motivoRete(errore, m_socket.errorString(), QStringLiteral("nodo non trovato")));
    });
    connect(&m_socket, &QTcpSocket::disconnected, this, [this] { interrotta(QString()); });
}

ClienteCluster::~ClienteCluster()
{
    // No signal from a half-destroyed owner.
    m_attivo = false;
    m_tentativo = false;
    m_socket.disconnect(this);
    m_socket.abort();
}

bool ClienteCluster::avvia(const QString &host, quint16 porta, const QString &call)
{
    const QString c = call.trimmed();
    if (host.trimmed().isEmpty() || porta == 0 || c.isEmpty() || c.contains(u' ') || !unaRiga(c))
        return false;
    if (m_attivo)
        ferma();
    m_host = host.trimmed();
    m_porta = porta;
    m_call = c;
    m_attivo = true;
    m_tentativi = 0;
    connetti();
    return true;
}

void ClienteCluster::ferma()
{
    const bool eraAttivo = m_attivo || m_stato != Stato::Spento;
    m_attivo = false;
    m_tentativo = false;
    m_riprova.stop();
    m_scadenza.stop();
    m_conteggio.stop();
    m_socket.abort();
    m_righe.svuota();
    if (eraAttivo)
        cambiaStato(Stato::Spento, QStringLiteral("spento"));
}

bool ClienteCluster::invia(const QString &comando)
{
    if (m_socket.state() != QAbstractSocket::ConnectedState || !unaRiga(comando))
        return false;
    scriviRiga(comando);
    return true;
}

void ClienteCluster::connetti()
{
    if (!m_attivo)
        return;
    m_socket.abort();
    m_righe.svuota();
    m_callInviato = false;
    m_passwordInviata = false;
    m_connesso = false;
    m_tentativo = true;
    cambiaStato(Stato::Connessione, QStringLiteral("connessione a %1:%2").arg(m_host).arg(m_porta));
    m_scadenza.start(attesaConnessione);
    m_socket.connectToHost(m_host, m_porta);
}

void ClienteCluster::interrotta(const QString &motivo)
{
    // An error and a disconnection come for the same end: one is enough.
    if (!m_tentativo || !m_attivo)
        return;
    m_tentativo = false;
    m_scadenza.stop();
    if (!m_connesso) {
        cambiaStato(Stato::Rifiutato, QStringLiteral("rifiutato (%1)").arg(motivo));
        // The window may have said "Disconnetti" on hearing it.
        if (!m_attivo)
            return;
    }
    if (attese.isEmpty())
        attese = {10'000};
    m_prossimaAttesa = attese.at(std::min<qsizetype>(m_tentativi, attese.size() - 1));
    ++m_tentativi;
    m_motivo = !motivo.isEmpty() ? motivo
               : m_connesso     ? QStringLiteral("il nodo ha chiuso la connessione")
                                : QStringLiteral("connessione non riuscita");
    cambiaStato(Stato::Riconnessione, testoRiconnessione(m_prossimaAttesa));
    m_riprova.start(m_prossimaAttesa);
    m_conteggio.start();
}

QString ClienteCluster::testoRiconnessione(int millisecondi) const
{
    return QStringLiteral("riconnessione tra %1 s (%2)").arg((std::max(0, millisecondi) + 999) / 1000).arg(m_motivo);
}

void ClienteCluster::leggiDati()
{
    for (const QByteArray &r : m_righe.aggiungi(m_socket.readAll()))
        rigaCompleta(r);
    // A prompt waits without a line end; once answered, its line is over.
    if (!m_righe.parziale().isEmpty() && rispondiInvito(m_righe.parziale())) {
        emit riga(testoRiga(m_righe.parziale()).trimmed());
        m_righe.chiudiParziale();
    }
}

void ClienteCluster::rigaCompleta(const QByteArray &byte)
{
    if (byte.isEmpty())
        return;
    const QDateTime adesso = orologio ? orologio() : QDateTime::currentDateTimeUtc();
    if (const std::optional<Spot> s = leggiRiga(byte, adesso)) {
        // The node serves spots: the next failure starts the waits over.
        m_tentativi = 0;
        emit spot(*s);
        return;
    }
    rispondiInvito(byte);
    const QString testo = testoRiga(byte).trimmed();
    if (!testo.isEmpty())
        emit riga(testo);
}

bool ClienteCluster::rispondiInvito(const QByteArray &byte)
{
    if (m_callInviato && m_passwordInviata)
        return false;
    const QString minuscolo = testoRiga(byte).trimmed().toLower();
    if (!m_callInviato && invitoCall(minuscolo)) {
        m_callInviato = true;
        scriviRiga(m_call);
        return true;
    }
    if (!m_passwordInviata && invitoPassword(minuscolo)) {
        m_passwordInviata = true;
        const QString p = password ? password() : QString();
        if (!p.isEmpty() && unaRiga(p))
            scriviRiga(p);
        return true;
    }
    return false;
}

void ClienteCluster::scriviRiga(const QString &testo)
{
    m_socket.write(testo.toUtf8() + "\r\n");
}

void ClienteCluster::cambiaStato(Stato stato, const QString &testo)
{
    m_stato = stato;
    m_testoStato = testo;
    emit statoCambiato(stato, testo);
}

}  // namespace diretta
