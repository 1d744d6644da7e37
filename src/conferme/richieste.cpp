/*
 * Builds the request addresses of the two confirmation services and converts the "since" value to
 * and from each service's text format. Each request collects key/value pairs in a fixed order,
 * percent-encodes every value with codifica, joins the pairs with '=' and '&', and sets the result
 * as the query of the trimmed address.
 */
#include "conferme/richieste.h"

#include <utility>
#include <vector>

namespace conferme {

namespace {

const char *const FORMATO_LOTW = "yyyy-MM-dd HH:mm:ss";
const char *const FORMATO_EQSL = "yyyyMMddHHmm";

QUrl componi(const QString &indirizzo, const std::vector<std::pair<const char *, QString>> &valori)
{
    QByteArray query;
    for (const auto &[chiave, valore] : valori) {
        if (!query.isEmpty())
            query += '&';
        query += chiave;
        query += '=';
        // Only values are encoded; keys are fixed ASCII literals and go in as they are. A password
        // "a+b&c" becomes "a%2Bb%26c", so neither character can split or alter the query.
        query += codifica(valore);
    }
    QUrl url(indirizzo.trimmed(), QUrl::StrictMode);
    // The query is already encoded: taken as it is, each %XX stays as written.
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

}  // namespace

QString nomeServizio(Servizio servizio)
{
    return servizio == Servizio::LoTW ? QStringLiteral("LoTW") : QStringLiteral("eQSL");
}

QByteArray codifica(const QString &valore)
{
    return QUrl::toPercentEncoding(valore);
}

bool indirizzoSicuro(const QUrl &url)
{
    // An invalid address, an http one, or one without a host is refused before any request
    // carrying a password is sent.
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

QString testoDal(Servizio servizio, const QDateTime &dal)
{
    // Converted to UTC first, so a local 14:00 in a zone two hours ahead of UTC is written as
    // 12:00.
    return dal.toUTC().toString(QLatin1String(servizio == Servizio::LoTW ? FORMATO_LOTW : FORMATO_EQSL));
}

QDateTime leggiDal(Servizio servizio, const QString &testo)
{
    QDateTime dal = QDateTime::fromString(
        testo.trimmed(), QLatin1String(servizio == Servizio::LoTW ? FORMATO_LOTW : FORMATO_EQSL));
    if (!dal.isValid())
        return {};
    // fromString yields a local time; setTimeSpec relabels the same clock fields as UTC without
    // shifting them, matching how testoDal wrote them.
    dal.setTimeSpec(Qt::UTC);
    return dal;
}

QUrl richiestaLotw(const QString &indirizzo, const QString &utente, const QString &password,
                   const QDateTime &dal, const QString &nominativo)
{
    std::vector<std::pair<const char *, QString>> valori{
        {"login", utente.trimmed()},
        {"password", password.trimmed()},
        {"qso_query", QStringLiteral("1")},
        {"qso_qsl", QStringLiteral("yes")},
        {"qso_qslsince", testoDal(Servizio::LoTW, dal)},
    };
    if (!nominativo.trimmed().isEmpty())
        valori.emplace_back("qso_owncall", nominativo.trimmed().toUpper());
    return componi(indirizzo, valori);
}

QUrl richiestaEqsl(const QString &indirizzo, const QString &utente, const QString &password,
                   const QDateTime &dal, const QString &qth)
{
    std::vector<std::pair<const char *, QString>> valori{
        {"UserName", utente.trimmed()},
        {"Password", password.trimmed()},
    };
    if (!qth.trimmed().isEmpty())
        valori.emplace_back("QTHNickname", qth.trimmed());
    valori.emplace_back("RcvdSince", testoDal(Servizio::eQSL, dal));
    return componi(indirizzo, valori);
}

}  // namespace conferme
