#pragma once
// What the windows share while the program runs: the program directory, the database
// (workspace, open database, the shared cursor and its query text), the own station's
// coordinates for the distances, and the open windows that hold a cursor.

#include "store/engine/engine.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QObject;

class Sessione
{
public:
    Sessione();
    ~Sessione();
    Sessione(const Sessione &) = delete;
    Sessione &operator=(const Sessione &) = delete;

    // --- program paths (dirprogramma always ends in a separator) ---
    QString dirprogramma;
    QString filedb;
    // The program's icon, beside the executable.
    QString fileIcona() const { return dirprogramma + QStringLiteral("Tarvoni.png"); }

    // --- geometry ---
    double pigreco = 0;
    double gradiradianti = 0;
    double kmradiante = 0;
    double latstazione = 0;           // radians
    double longstazione = 0;          // radians
    bool coordinatestazione = false;  // false when the own locator could not be converted
    // components of the last converted locator, and the last distance
    double longcampo = 0, latcampo = 0, longquadrato = 0, latquadrato = 0, longsottoquadrato = 0,
           latsottoquadrato = 0;
    qint16 qrbkm = 0;

    void costanti();
    // Converts a locator into the six components; false when it cannot be converted
    // (shorter than six characters), leaving the components as they were.
    bool locatorgradi(const QString &locator);
    // The own coordinates from the own locator; false (and no coordinates) when it
    // cannot be converted.
    bool impostaStazione(const QString &locator);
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
    // True when dbprincipale is open.
    bool databaseAperto() const;

    // --- windows ---
    // A window that keeps a cursor over the database while it is open; ordine places it
    // among the others in what titoliFinestreConCursore lists.
    void registraFinestraConCursore(QObject *finestra, int ordine);
    // The titles of those windows that are still open, in quotes, in their order.
    QStringList titoliFinestreConCursore() const;

    // What lives as long as the archive is open (the live spots write into it) is told
    // before a window closes the archive for a while, and once it is open again. The
    // program's shell sets them.
    std::function<void()> primaDellaChiusura;
    std::function<void()> dopoLaRiapertura;
    void archivioInChiusura() const;
    void archivioRiaperto() const;

    // Brings the main window to the front (every window does it when it closes); the
    // program's shell sets what it does.
    std::function<void()> mostraPrincipale;
    void mostraMenu() const;

private:
    std::vector<std::pair<int, QPointer<QObject>>> m_finestreConCursore;
};
