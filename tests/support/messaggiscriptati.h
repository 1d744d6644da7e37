#pragma once
// A message service for tests: records every box (text, style, title: 0, 4, 16, 36, 48,
// 64 or 276, as the real one knows them) and answers from a script. Without a scripted answer it answers OK
// (1), or No (7) for a question.

#include "app/messageservice.h"

#include <QList>
#include <QString>

#include <functional>

struct MessaggioMostrato
{
    QString testo;
    int stile = 0;
    QString titolo;  // as the box shows it: an empty title becomes the application title
};

class MessaggiScriptati : public MessageService
{
public:
    int mostra(const QString &testo, int stile, const QString &titolo, QWidget * = nullptr) override
    {
        mostrati.append({testo, stile, titolo.isEmpty() ? msg::TITOLO_APPLICAZIONE : titolo});
        if (durante)
            durante(mostrati.last());
        if (!risposte.isEmpty())
            return risposte.takeFirst();
        return (stile & 0x0F) == 4 ? msg::No : msg::Ok;
    }
    void beep() override { ++beeps; }

    void pulisci()
    {
        mostrati.clear();
        risposte.clear();
        beeps = 0;
    }

    QList<MessaggioMostrato> mostrati;
    QList<int> risposte;  // answers for the next boxes, in order
    int beeps = 0;
    // Runs while a box is "shown" (for example to look at the windows behind it).
    std::function<void(const MessaggioMostrato &)> durante;
};
