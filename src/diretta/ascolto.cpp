#include "diretta/ascolto.h"

#include <QNetworkDatagram>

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

bool AscoltoWsjtx::avvia(const QHostAddress &indirizzo, quint16 porta)
{
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        ferma();
    m_errore.clear();
    m_gruppo.clear();
    if (indirizzo.isMulticast()) {
        const QHostAddress tutti = indirizzo.protocol() == QAbstractSocket::IPv6Protocol
                                       ? QHostAddress(QHostAddress::AnyIPv6)
                                       : QHostAddress(QHostAddress::AnyIPv4);
        if (!m_socket.bind(tutti, porta, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
            m_errore = motivo(m_socket, porta);
            return false;
        }
        if (!m_socket.joinMulticastGroup(indirizzo)) {
            m_errore = QStringLiteral("impossibile unirsi al gruppo %1 (%2)")
                           .arg(indirizzo.toString(), m_socket.errorString());
            m_socket.close();
            return false;
        }
        m_gruppo = indirizzo;
        return true;
    }
    if (!m_socket.bind(indirizzo, porta)) {
        m_errore = motivo(m_socket, porta);
        return false;
    }
    return true;
}

void AscoltoWsjtx::ferma()
{
    cancellaEvidenziati();
    if (!m_gruppo.isNull())
        m_socket.leaveMulticastGroup(m_gruppo);
    m_gruppo.clear();
    m_socket.close();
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
    if (!invia(a, {call, sfondo, testo, soloUltimo}))
        return false;
    if (gia >= 0)
        m_evidenziati.removeAt(gia);
    if (cancella)
        return true;
    m_evidenziati.append({a, call});
    // WSJT-X never forgets a highlight by itself: past the limit ours lose the oldest.
    while (m_evidenziati.size() > MASSIMO_EVIDENZIATI) {
        const Evidenziato vecchio = m_evidenziati.takeFirst();
        invia(vecchio.a, {vecchio.call, std::nullopt, std::nullopt, false});
    }
    return true;
}

void AscoltoWsjtx::cancellaEvidenziati()
{
    const QList<Evidenziato> tutti = std::exchange(m_evidenziati, {});
    if (!attivo())
        return;
    for (const Evidenziato &e : tutti)
        invia(e.a, {e.call, std::nullopt, std::nullopt, false});
}

bool AscoltoWsjtx::invia(const Mittente &a, const wsjtx::HighlightCallsign &h)
{
    if (a.indirizzo.isNull() || a.porta == 0)
        return false;
    const wsjtx::Datagramma d{qBound(wsjtx::SCHEMA_MINIMO, a.schema, wsjtx::SCHEMA_MASSIMO), a.id, h};
    const QByteArray dati = wsjtx::scrivi(d);
    return m_socket.writeDatagram(dati, a.indirizzo, a.porta) == dati.size();
}

void AscoltoWsjtx::leggiDatagrammi()
{
    while (m_socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagramma = m_socket.receiveDatagram(wsjtx::DATAGRAMMA_MASSIMO + 1);
        std::optional<wsjtx::Datagramma> d = wsjtx::leggi(datagramma.data());
        if (!d)
            continue;
        const Mittente mittente{datagramma.senderAddress(), quint16(datagramma.senderPort()), d->id,
                                d->schema};
        emit ricevuto(*d, mittente);
    }
}

}  // namespace diretta
