#pragma once
// The shared message routine: messaggio shows testomessaggio with the style held as text
// in stilemessaggio and the title titolomessaggio, and keeps the answer in
// rispostamessaggio. Everything goes through the message service, so tests answer it.

#include "app/messageservice.h"

#include <QString>

class QWidget;

class Messaggi
{
public:
    explicit Messaggi(MessageService &servizio)
        : servizio(servizio)
    {}

    QString testomessaggio;
    QString stilemessaggio;
    QString titolomessaggio;
    qint16 rispostamessaggio = 0;

    void messaggio(QWidget *parent = nullptr);
    // Shows a text with the style and title held now, keeping the answer (start-up's
    // questions about missing keys).
    void chiedi(const QString &testo);

    MessageService &servizio;
};
