#pragma once
// The start-up sequence and what it builds: the station values, the session (database,
// shared cursor, geometry), the message routine, the single-instance lock and the main
// window. main() creates one Avvio; each window receives only the parts it needs.

#include "app/messageservice.h"
#include "app/sessione.h"
#include "app/stazione.h"
#include "diretta/centro.h"
#include "jet/figlio.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class IstanzaUnica;
class Menu;
namespace segnalazioni {
class Avvisi;
}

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
    // A Tarvoni.mdb in the old Access format: the user is asked whether to convert it.
    // False when start-up is to end (a conversion that failed, told).
    bool convertiJet();

    // The reader of Access archives, run as a child process: this program with
    // --leggi-jet (a test names the built executable).
    jet::Lettore lettoreJet = jet::Lettore::delProgramma();

    // What comes from the air lives as long as the archive is open, whether its window is
    // open or not: the centre is made once the archive opens, stopped before it closes, and
    // made again when a compaction opens it again. Its alerts go to the desktop.
    std::unique_ptr<segnalazioni::Avvisi> avvisi;
    std::unique_ptr<diretta::CentroDiretta> centro;
    // Makes and starts the centre over the open archive with these settings; cluster: the
    // cluster is connected also when the settings do not ask for it at start.
    void avviaDiretta(const diretta::Impostazioni &impostazioni, bool cluster = false);
    void fermaDiretta();

    // Ends the program at once (the main window's "&Esci" and close box). Defaults to
    // QCoreApplication::exit(0); tests replace it.
    std::function<void()> terminaProgramma;

private:
    std::unique_ptr<IstanzaUnica> m_istanza;
    // The centre's settings, and whether the cluster was on, while the archive is closed
    // for a compaction.
    std::unique_ptr<diretta::Impostazioni> m_sospese;
    bool m_clusterSospeso = false;
    bool m_radioSospesa = false;                            // the radio was connected when the archive closed
    QList<diretta::CentroDiretta::Attesa> m_attesaSospesa;  // QSOs waiting for the form, across a compaction
};
