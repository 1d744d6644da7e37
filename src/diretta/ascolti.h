#pragma once
// The writer of what is heard: spots and decodes of the sections' calls are merged in memory
// by section, band, mode and ten minutes, and written at most once every few seconds in one
// transaction, so that a busy cluster never makes the window wait on the disk. What waits
// is written when the writer goes (the archive is closing, or the program ends); a write
// that fails keeps its rows for the next turn, up to a bound.

#include "store/tabelle/ascolti.h"

#include <QHash>
#include <QObject>
#include <QTimer>

#include <functional>

namespace store {
class Database;
}

namespace diretta {

class RegistroAscolti : public QObject
{
    Q_OBJECT

public:
    static constexpr int INTERVALLO_MS = 5000;
    // Rows waiting beyond this (the archive refuses writes for long): the oldest go.
    static constexpr qsizetype MASSIMO_IN_ATTESA = 100000;

    explicit RegistroAscolti(store::Database &db, QObject *parent = nullptr);
    ~RegistroAscolti() override;

    // One spot or decode (volte 1), or several merged already.
    void aggiungi(const store::Ascolto &a);
    // Writes what waits now; empty, or why not (the rows stay).
    QString scrivi();
    qsizetype inAttesa() const { return m_attesa.size(); }
    QString ultimoErrore() const { return m_errore; }

    // Before and after each timed write (the centre keeps its view of the archive's version).
    std::function<void()> primaDiScrivere, dopoAverScritto;

private:
    store::Database &m_db;
    QTimer m_timer;
    QHash<QString, qsizetype> m_posto;  // key -> index in m_attesa
    QList<store::Ascolto> m_attesa;     // in arrival order of their first spot
    QString m_errore;
};

// The key of a row: section, band, mode and ten minutes.
QString chiaveAscolto(const store::Ascolto &a);

}  // namespace diretta
