#include "diretta/ascolto.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QTimer>

#ifdef Q_OS_LINUX
#include <linux/sock_diag.h>
#include <sys/socket.h>
#include <sys/types.h>
#endif

namespace diretta {

namespace {

// The same instance of WSJT-X, whatever schema it now writes.
bool stessoMittente(const Mittente &a, const Mittente &b)
{
    return a.indirizzo == b.indirizzo && a.porta == b.porta && a.id == b.id;
}

}  // namespace

AscoltoWsjtx::AscoltoWsjtx(QObject *parent)
    : QObject(parent)
    , m_socket(this)
{
    connect(&m_socket, &QUdpSocket::readyRead, this, &AscoltoWsjtx::leggiDatagrammi);
}

AscoltoWsjtx::~AscoltoWsjtx()
{
    m_socket.disconnect(this);
    // WSJT-X would keep our colours after the program is gone.
    cancellaEvidenziati();
}

namespace {

// The user reads Italian; Qt's own text is kept for the rare causes not named here.
QString motivo(const QUdpSocket &socket, quint16 porta)
{
    switch (socket.error()) {
    case QAbstractSocket::AddressInUseError:
        return QStringLiteral("la porta %1 è già usata da un altro programma").arg(porta);
    case QAbstractSocket::SocketAccessError:
        return QStringLiteral("permesso negato per la porta %1").arg(porta);
    case QAbstractSocket::SocketAddressNotAvailableError:
        return QStringLiteral("indirizzo non presente su questo computer");
    default:
        return socket.errorString();
    }
}

}  // namespace

bool AscoltoWsjtx::avvia(const QHostAddress &indirizzo, quint16 porta, const QString &interfaccia,
                         const QHostAddress &unicast)
{
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        ferma();
    m_errore.clear();
    m_gruppo.clear();
    m_interfaccia = {};
    m_unicast.clear();
    m_persiSistema = m_persiCoda = 0;
    if (indirizzo.isMulticast()) {
        // Joined where WSJT-X on this computer sends, not on every network the computer is on.
        if (interfaccia.trimmed().isEmpty()) {
            for (const QNetworkInterface &i : QNetworkInterface::allInterfaces())
                if (i.type() == QNetworkInterface::Loopback && i.flags().testFlag(QNetworkInterface::IsUp)) {
                    m_interfaccia = i;
                    break;
                }
        } else {
            m_interfaccia = QNetworkInterface::interfaceFromName(interfaccia.trimmed());
        }
        if (!m_interfaccia.isValid()) {
            m_errore = interfaccia.trimmed().isEmpty()
                           ? QStringLiteral("interfaccia di loopback non trovata")
                           : QStringLiteral("interfaccia di rete %1 non trovata").arg(interfaccia.trimmed());
            return false;
        }
        // Bound to every address so that the answers can leave from this socket; what is read
        // is checked by its destination (accettato).
        const QHostAddress tutti = indirizzo.protocol() == QAbstractSocket::IPv6Protocol
                                       ? QHostAddress(QHostAddress::AnyIPv6)
                                       : QHostAddress(QHostAddress::AnyIPv4);
        if (!m_socket.bind(tutti, porta, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
            m_errore = motivo(m_socket, porta);
            return false;
        }
        if (!m_socket.joinMulticastGroup(indirizzo, m_interfaccia)) {
            m_errore = QStringLiteral("impossibile unirsi al gruppo %1 sull'interfaccia %2 (%3)")
                           .arg(indirizzo.toString(), m_interfaccia.name(), m_socket.errorString());
            m_socket.close();
            return false;
        }
        m_gruppo = indirizzo;
        m_unicast = unicast;
    } else if (!m_socket.bind(indirizzo, porta)) {
        m_errore = motivo(m_socket, porta);
        return false;
    }
    m_socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, BUFFER_RICEZIONE);
#ifdef Q_OS_LINUX
    const int fd = int(m_socket.socketDescriptor());
    // Past the system's limit for users only a privileged program gets more; no harm trying.
    if (m_socket.socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toInt() < BUFFER_RICEZIONE) {
        int voluto = BUFFER_RICEZIONE;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &voluto, sizeof voluto);
    }
#endif
    return true;
}

void AscoltoWsjtx::ferma()
{
    cancellaEvidenziati();
    if (!m_gruppo.isNull())
        m_socket.leaveMulticastGroup(m_gruppo, m_interfaccia);
    m_gruppo.clear();
    m_socket.close();
    m_coda.clear();
    m_byteInCoda = 0;
}

bool AscoltoWsjtx::evidenzia(const Mittente &a, const QString &call, std::optional<wsjtx::Rgb> sfondo,
                             std::optional<wsjtx::Rgb> testo, bool soloUltimo)
{
    if (!attivo() || call.trimmed().isEmpty())
        return false;
    const bool cancella = !sfondo && !testo;
    qsizetype gia = -1;
    for (qsizetype i = 0; i < m_evidenziati.size() && gia < 0; ++i) {
        if (stessoMittente(m_evidenziati.at(i).a, a) &&
            m_evidenziati.at(i).call.compare(call, Qt::CaseInsensitive) == 0)
            gia = i;
    }
    if (!invia(a, wsjtx::HighlightCallsign{call, sfondo, testo, soloUltimo}))
        return false;
    if (gia >= 0)
        m_evidenziati.removeAt(gia);
    if (cancella)
        return true;
    m_evidenziati.append({a, call});
    // WSJT-X never forgets a highlight by itself: past the limit ours lose the oldest.
    while (m_evidenziati.size() > MASSIMO_EVIDENZIATI) {
        const Evidenziato vecchio = m_evidenziati.takeFirst();
        invia(vecchio.a, wsjtx::HighlightCallsign{vecchio.call, std::nullopt, std::nullopt, false});
    }
    return true;
}

void AscoltoWsjtx::cancellaEvidenziati()
{
    const QList<Evidenziato> tutti = std::exchange(m_evidenziati, {});
    if (!attivo())
        return;
    for (const Evidenziato &e : tutti)
        invia(e.a, wsjtx::HighlightCallsign{e.call, std::nullopt, std::nullopt, false});
}

bool AscoltoWsjtx::rispondi(const Mittente &a, const wsjtx::Reply &risposta)
{
    return attivo() && invia(a, risposta);
}

bool AscoltoWsjtx::invia(const Mittente &a, const wsjtx::Messaggio &m)
{
    if (a.indirizzo.isNull() || a.porta == 0)
        return false;
    const wsjtx::Datagramma d{qBound(wsjtx::SCHEMA_MINIMO, a.schema, wsjtx::SCHEMA_MASSIMO), a.id, m};
    const QByteArray dati = wsjtx::scrivi(d);
    return m_socket.writeDatagram(dati, a.indirizzo, a.porta) == dati.size();
}

bool AscoltoWsjtx::accettato(const QNetworkDatagram &d) const
{
    if (m_gruppo.isNull())
        return true;  // bound to the one address asked for
    const QHostAddress verso = d.destinationAddress();
    if (verso.isNull())  // the system does not say: only this computer's own programs
        return d.senderAddress().isLoopback();
    return verso.isEqual(m_gruppo) || (!m_unicast.isNull() && verso.isEqual(m_unicast));
}

void AscoltoWsjtx::contaPersiSistema()
{
#if defined(Q_OS_LINUX) && defined(SO_MEMINFO)
    // The system's count of the datagrams it dropped for this socket because its buffer
    // was full (the same count SO_RXQ_OVFL would attach to the next datagram, read now).
    quint32 memoria[SK_MEMINFO_VARS] = {};
    socklen_t lunghezza = sizeof memoria;
    if (::getsockopt(int(m_socket.socketDescriptor()), SOL_SOCKET, SO_MEMINFO, memoria, &lunghezza) != 0 ||
        lunghezza < socklen_t(sizeof(quint32) * (SK_MEMINFO_DROPS + 1)))
        return;
    const quint64 totale = memoria[SK_MEMINFO_DROPS];
    if (totale > m_persiSistema) {
        m_persiSistema = totale;
        emit perdite(persi());
    }
#endif
}

void AscoltoWsjtx::leggiDatagrammi()
{
    // Read at once, handed on a few at a time: while the archive is written for one QSO the
    // next ones wait here, not in the system's buffer, which is small.
    // At most so many a turn: a flood never keeps the window from its events (what is left
    // makes the socket ready again at once).
    for (int letti = 0; letti < LETTURE_PER_GIRO && m_socket.hasPendingDatagrams(); ++letti) {
        const QNetworkDatagram datagramma = m_socket.receiveDatagram(wsjtx::DATAGRAMMA_MASSIMO + 1);
        if (!accettato(datagramma))
            continue;
        std::optional<wsjtx::Datagramma> d = wsjtx::leggi(datagramma.data());
        if (!d)
            continue;
        const qint64 byte = datagramma.data().size();
        if (qsizetype(m_coda.size()) >= CODA_MASSIMA || m_byteInCoda + byte > CODA_BYTE_MASSIMI) {
            ++m_persiCoda;
            emit perdite(persi());
            continue;
        }
        const Mittente mittente{datagramma.senderAddress(), quint16(datagramma.senderPort()), d->id,
                                d->schema};
        m_coda.push_back({std::move(*d), mittente, byte});
        m_byteInCoda += byte;
    }
    contaPersiSistema();
    if (!m_coda.empty() && !m_consegnaPrevista) {
        m_consegnaPrevista = true;
        QTimer::singleShot(0, this, &AscoltoWsjtx::consegna);
    }
}

void AscoltoWsjtx::consegna()
{
    m_consegnaPrevista = false;
    QElapsedTimer tempo;
    tempo.start();
    // A slice at a time, so that the socket is read again between slices.
    while (!m_coda.empty() && tempo.elapsed() < 20) {
        InCoda c = std::move(m_coda.front());
        m_coda.pop_front();
        m_byteInCoda -= c.byte;
        emit ricevuto(c.datagramma, c.mittente);
    }
    if (!m_coda.empty() && !m_consegnaPrevista) {
        m_consegnaPrevista = true;
        QTimer::singleShot(0, this, &AscoltoWsjtx::consegna);
    }
}

}  // namespace diretta
