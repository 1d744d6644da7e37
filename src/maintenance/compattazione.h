#pragma once

#include "store/verificafile.h"
// Backup and compaction of the database file, without any window: the window COMPATTA
// and the benchmark run this same code.
//
// The database file is never the only copy at risk and never missing:
//  1. the file is copied to Tarvoni.OLD.tmp, the copy is checked (it opens, passes
//     PRAGMA integrity_check) and only then renamed over Tarvoni.OLD;
//  2. Tarvoni.OLD is compacted into Tarvoni.mdb.tmp, the result is checked (quick_check,
//     same number of rows) and only then renamed over Tarvoni.mdb, in one atomic step;
//  3. Tarvoni.mdb is opened again.
// Tarvoni.mdb stays in place the whole time, so a run killed at any moment leaves it
// whole (either as it was or compacted); leftover .tmp files are removed by the next run.
// When a step fails the original is put back and opened again.

#include <QString>

#include <functional>
#include <memory>

namespace store {
class Database;
class Workspace;
}  // namespace store

namespace compattazione {

enum class Passo { Backup, Compattazione };
enum class Stato { InCorso, Eseguito, Fallito };

// What a check found in a database file.
using Verifica = store::Verifica;

// The file and engine operations of a run. Tests replace single ones to make a step
// fail. Every text result is empty on success, else the reason, in Italian.
struct Operazioni
{
    std::function<QString(const QString &da, const QString &a)> copia;  // a does not exist
    std::function<QString(const QString &file)> rimuovi;                // no error when absent
    // Puts da in the place of a in one atomic step (a may exist), keeping a's permissions.
    std::function<QString(const QString &da, const QString &a)> sostituisci;
    std::function<QString(const QString &sorgente, const QString &destinazione)> compatta;
    // Thorough check (for the backup copy) and quick check (for the compacted file).
    std::function<Verifica(const QString &file)> verificaCompleta;
    std::function<Verifica(const QString &file)> verificaRapida;
    // Opens the database file through the workspace; throws store::EngineError.
    std::function<std::shared_ptr<store::Database>(store::Workspace &ws, const QString &file)> apri;

    static Operazioni predefinite();
};

struct Esito
{
    bool riuscito = false;
    bool databaseAperto = false;  // db holds an open database
    QString errore;               // what the user is told when the run failed
};

QString fileTemporaneo(const QString &file);  // file + ".tmp"

// Closes the workspace ws (and with it db and every cursor), backs filedb up into
// filebackup, compacts it and opens it again into db. avanzamento hears each step.
Esito esegui(store::Workspace &ws, std::shared_ptr<store::Database> &db, const QString &filedb,
             const QString &filebackup, const Operazioni &op = Operazioni::predefinite(),
             const std::function<void(Passo, Stato)> &avanzamento = {});

}  // namespace compattazione
