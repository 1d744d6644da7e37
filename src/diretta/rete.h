#pragma once
// What the cluster's client and the radio's both tell of a TCP connection that failed.

#include <QAbstractSocket>
#include <QString>

namespace diretta {

// The cause in Italian for a status line; Qt's own text (testo) for the rare ones.
// nonTrovato names what was not found ("nodo non trovato"); chiuso, when not empty, is the
// peer closing the line, told as a cause.
QString motivoRete(QAbstractSocket::SocketError errore, const QString &testo, const QString &nonTrovato,
                   const QString &chiuso = QString());

}  // namespace diretta
