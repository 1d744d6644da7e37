#pragma once
// The start-up sequence and what it builds: the station values, the session (database,
// shared cursor, geometry), the message routine, the single-instance lock and the main
// window. main() creates one Avvio; each window receives only the parts it needs.

#include "app/messageservice.h"
#include "app/sessione.h"
#include "app/stazione.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class IstanzaUnica;
class Menu;

class Avvio
{
public:
    // messages: the message box service (a test passes its scripted double).
    explicit Avvio(MessageService &messages);
    ~Avvio();
    Avvio(const Avvio &) = delete;
    Avvio &operator=(const Avvio &) = delete;

    MessageService &messages;
    Stazione stazione;
    Sessione sessione;
    QPointer<Menu> menu;  // the main window, created by start-up

    // The program's entry: previous copy, Tarvoni.ini, station values, constants,
    // labels, database. Returns true when the main window is shown and the event loop is
    // to run, false when start-up ended the program. programDir: the executable's
    // directory (QCoreApplication::applicationDirPath() in main).
    bool avvia(const QString &programDir);
    bool verificaini(const QString &programDir);
    void leggiini();
    void costanti();
    bool apridatabase();

    // Ends the program at once (the main window's "&Esci" and close box). Defaults to
    // QCoreApplication::exit(0); tests replace it.
    std::function<void()> terminaProgramma;

private:
    std::unique_ptr<IstanzaUnica> m_istanza;
};
