#pragma once
// The requests to the two confirmation services. Every value is percent-encoded on its
// own (a '+', '&' or ';' in a password would otherwise change the query) and the blanks
// that come with a pasted value are removed.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

namespace conferme {

enum class Servizio { LoTW, eQSL };

// "LoTW" or "eQSL", as the user knows them.
QString nomeServizio(Servizio servizio);

// The official addresses, used when Tarvoni.ini names none.
inline const QString INDIRIZZO_LOTW = QStringLiteral("https://lotw.arrl.org/lotwuser/lotwreport.adi");
inline const QString INDIRIZZO_EQSL = QStringLiteral("https://www.eqsl.cc/qslcard/DownloadInBox.cfm");

// One value as it goes into a query: UTF-8, every byte but letters, digits and "-._~"
// as %XX (QUrlQuery would leave '+' alone, which the server reads as a blank).
QByteArray codifica(const QString &valore);

// True for an https:// address with a host: the passwords travel in the query.
bool indirizzoSicuro(const QUrl &url);

// The "since" values as each service writes them (UTC): LoTW "yyyy-MM-dd HH:mm:ss",
// eQSL "yyyyMMddHHmm". leggiDal gives an invalid QDateTime for anything else.
QString testoDal(Servizio servizio, const QDateTime &dal);
QDateTime leggiDal(Servizio servizio, const QString &testo);

// The LoTW report of confirmations received since dal; nominativo (the own call, upper-
// cased) only when given.
QUrl richiestaLotw(const QString &indirizzo, const QString &utente, const QString &password,
                   const QDateTime &dal, const QString &nominativo);
// The eQSL inbox request; qth (the QTH nickname) only when given.
QUrl richiestaEqsl(const QString &indirizzo, const QString &utente, const QString &password,
                   const QDateTime &dal, const QString &qth);

}  // namespace conferme
