#include "app/messaggi.h"

void Messaggi::messaggio(QWidget *parent)
{
    const int stile = stilemessaggio.trimmed().toInt();
    rispostamessaggio = static_cast<qint16>(servizio.mostra(testomessaggio, stile, titolomessaggio, parent));
}

void Messaggi::chiedi(const QString &testo)
{
    testomessaggio = testo;
    rispostamessaggio =
        static_cast<qint16>(servizio.mostra(testomessaggio, stilemessaggio.toInt(), titolomessaggio));
}
