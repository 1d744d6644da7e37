#pragma once
// What Tarvoni.ini keeps for the confirmation services, in its section [Conferme]: the
// address, the user name, the own call (LoTW) or QTH nickname (eQSL) and the "since"
// value of the next download. Never the password.

#include "conferme/richieste.h"

#include <QDateTime>
#include <QString>

namespace conferme {

inline const QString SEZIONE_INI = QStringLiteral("Conferme");

// The key of one value: "LoTW_utente", "eQSL_dal"...
QString chiaveIni(Servizio servizio, const char *nome);

// Where the next download starts when nothing was downloaded yet.
QDateTime dalPredefinito();

struct Impostazioni
{
    QString indirizzo;  // the official one when Tarvoni.ini names none
    QString utente;
    QString proprio;  // own call (LoTW) or QTH nickname (eQSL)
    QDateTime dal;    // UTC; dalPredefinito() when missing or unreadable
    QString errore;   // a value too long to be read whole, naming its key; empty when none

    static Impostazioni leggi(const QString &fileini, Servizio servizio);
};

// The longest value of a key that is read whole.
inline constexpr int LUNGHEZZA_MASSIMA = 255;

// The name of the own value's key: "nominativo" for LoTW, "qth" for eQSL.
const char *nomeProprio(Servizio servizio);

}  // namespace conferme
