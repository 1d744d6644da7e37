#pragma once
// Module Avvio: the program's shared state (paths, station values, geometry values,
// database objects, the shared cursor, the message values) and the start-up entry.
// main() creates one Avvio; every window receives it. There are no other mutable globals.

#include "geo/locator.h"
#include "startup/messageservice.h"
#include "store/engine.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class Menu;
class QWidget;

// Fallbacks for keys present with an empty value in Tarvoni.ini.
inline const QString LOCATORE_PREDEFINITO = QStringLiteral("JN61FV");  // Roma
inline const QString EMAIL_PREDEFINITA = QStringLiteral("nessuno@esempio.invalid");

class Avvio
{
public:
    // messages: the message box service (a test passes its scripted double).
    explicit Avvio(MessageService &messages);
    ~Avvio();
    Avvio(const Avvio &) = delete;
    Avvio &operator=(const Avvio &) = delete;

    // --- program paths (dirprogramma always ends in a separator) ---
    QString dirprogramma;
    QString fileini;
    QString filedb;

    // --- station values ---
    QString stazcall, staznome, stazwwlocator, stazvia, stazcitta, stazcap, stazprovincia, stazemail;

    // --- geometry ---
    double pigreco = 0;
    double gradiradianti = 0;
    double kmradiante = 0;
    double latstazione = 0;   // radians
    double longstazione = 0;  // radians
    bool coordinatestazione = false;  // false when the own locator could not be converted
    // components of the last converted locator, and the last distance
    double longcampo = 0, latcampo = 0, longquadrato = 0, latquadrato = 0, longsottoquadrato = 0,
           latsottoquadrato = 0;
    qint16 qrbkm = 0;

    // Converts a locator into the six components; false when it cannot be converted
    // (shorter than six characters), leaving the components as they were.
    bool locatorgradi(const QString &locator);
    // Distance from the own station to the last converted locator, into qrbkm.
    void calcolaqrb();
    // The text a distance box shows for a locator: "0" for an empty locator, the whole
    // number of km, or empty text when either locator cannot be converted.
    QString testoQrb(const QString &locator);

    // --- database objects ---
    std::unique_ptr<store::Workspace> wsprincipale;
    std::shared_ptr<store::Database> dbprincipale;
    std::shared_ptr<store::Recordset> rscorrente;  // the shared cursor
    QString sqlcorrente;                           // its query text
    // Stores the query text in sqlcorrente, opens it as a dynaset on dbprincipale and
    // publishes it as rscorrente; returns the cursor for the caller's own handle.
    // Throws store::EngineError (also when the database is not open).
    std::shared_ptr<store::Recordset> apriCursore(const QString &sql);

    // --- messages ---
    QString testomessaggio;
    QString stilemessaggio;
    QString titolomessaggio;
    qint16 rispostamessaggio = 0;
    // Shows testomessaggio with the style in stilemessaggio and title titolomessaggio,
    // keeping the answer in rispostamessaggio.
    void messaggio(QWidget *parent = nullptr);
    MessageService &messages;

    // --- windows ---
    QPointer<Menu> menu;  // the main window, created by start-up
    // Brings the main window to the front (every window does it when it closes).
    void mostraMenu();

    // --- start-up ---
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
    struct Private;
    std::unique_ptr<Private> d;
};
