/*
 * Reads one service's confirmation settings from section [Conferme] of the station file, each
 * under a key made of the service name, an underscore and the value's name. Each value is trimmed;
 * one too long to be read whole comes back empty and names its key in errore. An empty address and
 * an unreadable "since" value fall back to their defaults.
 */
#include "conferme/impostazioni.h"

#include "app/profilo.h"

namespace conferme {

namespace {

// A value cut to its first characters is another value (an address, a user name): it is
// refused, and the first such key is named in errore.
QString valore(const QString &fileini, Servizio servizio, const char *nome, QString *errore)
{
    const QString chiave = chiaveIni(servizio, nome);
    const profilo::Lettura l = profilo::leggi(fileini, SEZIONE_INI, chiave, QString(), LUNGHEZZA_MASSIMA + 1);
    if (l.troppoLungo()) {
        // Only the first refused key is named; later ones still come back empty without changing
        // the message.
        if (errore->isEmpty())
            *errore =
                QStringLiteral("Il valore di %1 in Tarvoni.ini è troppo lungo (%2 caratteri, al massimo "
                               "%3): correggerlo.")
                    .arg(chiave)
                    .arg(l.lunghezza)
                    .arg(LUNGHEZZA_MASSIMA);
        return QString();
    }
    return l.testo.trimmed();
}

}  // namespace

QString chiaveIni(Servizio servizio, const char *nome)
{
    return nomeServizio(servizio) + u'_' + QLatin1String(nome);
}

QDateTime dalPredefinito()
{
    return QDateTime(QDate(1990, 1, 1), QTime(0, 0), Qt::UTC);
}

const char *nomeProprio(Servizio servizio)
{
    return servizio == Servizio::LoTW ? "nominativo" : "qth";
}

Impostazioni Impostazioni::leggi(const QString &fileini, Servizio servizio)
{
    Impostazioni i;
    i.indirizzo = valore(fileini, servizio, "indirizzo", &i.errore);
    // An address that is missing or was refused as too long takes the service's official one.
    if (i.indirizzo.isEmpty())
        i.indirizzo = servizio == Servizio::LoTW ? INDIRIZZO_LOTW : INDIRIZZO_EQSL;
    i.utente = valore(fileini, servizio, "utente", &i.errore);
    i.proprio = valore(fileini, servizio, nomeProprio(servizio), &i.errore);
    i.dal = leggiDal(servizio, valore(fileini, servizio, "dal", &i.errore));
    if (!i.dal.isValid())
        i.dal = dalPredefinito();
    return i;
}

}  // namespace conferme
