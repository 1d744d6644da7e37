/*
 * Maps the socket error of a failed TCP connection to a short Italian cause. Refusal, timeout and
 * an unreachable network get fixed words, host-not-found and peer close get the caller's words,
 * and anything else gets Qt's text.
 */
#include "diretta/rete.h"

namespace diretta {

QString motivoRete(QAbstractSocket::SocketError errore, const QString &testo, const QString &nonTrovato,
                   const QString &chiuso)
{
    switch (errore) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("connessione rifiutata");
    case QAbstractSocket::RemoteHostClosedError:
        return chiuso.isEmpty() ? testo : chiuso;
    case QAbstractSocket::HostNotFoundError:
        return nonTrovato;
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral("nessuna risposta");
    case QAbstractSocket::NetworkError:
        return QStringLiteral("rete non raggiungibile");
    default:
        return testo;
    }
}

}  // namespace diretta
