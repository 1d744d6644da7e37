#include "conferme/impostazioni.h"

#include "app/profilo.h"

namespace conferme {

namespace {

QString valore(const QString &fileini, Servizio servizio, const char *nome)
{
    return profilo::leggi(fileini, SEZIONE_INI, chiaveIni(servizio, nome), QString(), 256).testo.trimmed();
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
    i.indirizzo = valore(fileini, servizio, "indirizzo");
    if (i.indirizzo.isEmpty())
        i.indirizzo = servizio == Servizio::LoTW ? INDIRIZZO_LOTW : INDIRIZZO_EQSL;
    i.utente = valore(fileini, servizio, "utente");
    i.proprio = valore(fileini, servizio, nomeProprio(servizio));
    i.dal = leggiDal(servizio, valore(fileini, servizio, "dal"));
    if (!i.dal.isValid())
        i.dal = dalPredefinito();
    return i;
}

}  // namespace conferme
