#pragma once

#include "store/sicurezza/verificafile.h"
// Backup and compaction of the database file, without any window: the window COMPATTA
// and the benchmark run this same code.
//
// Nothing a run does can lose a change, whatever stops it:
//  1. The file is taken for this program alone through SQLite's locks (another program
//     holding it makes the run refuse, changing nothing); a WAL file is brought back to a
//     single file. A symbolic link Tarvoni.mdb is followed to the file it names.
//  2. A quick check proves the file sound; a damaged one is named as such and nothing is
//     overwritten. The check runs on a thread of its own while steps 3 and 4 write their
//     temporary files, which are dropped if it finds damage; nothing is renamed before its
//     answer.
//  3. The backup is a hard link of the file under Tarvoni.OLD.tmp: exactly its bytes, at no
//     cost. Where no link can be made, a copy read back and compared byte for byte.
//  4. The file is compacted into Tarvoni.mdb.tmp, which must pass quick_check and hold the
//     same tables, rows and index entries, byte for byte, before it is renamed over
//     Tarvoni.mdb in one atomic step: Tarvoni.mdb exists at every instant.
//  5. Only then Tarvoni.OLD.tmp is renamed over Tarvoni.OLD: until the old file has left the
//     name Tarvoni.mdb the link would follow later saves, so a failed run drops it and
//     keeps the previous Tarvoni.OLD.
//  6. The lock is let go and Tarvoni.mdb opened again; no file of ours stays beside it.
// Leftover temporary files of a killed run are removed by the next run.

#include <QString>

#include <functional>
#include <memory>

namespace store {
class ArchivioEsclusivo;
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
    // Takes the file for this program alone for the whole run; throws store::EngineError.
    std::function<std::unique_ptr<store::ArchivioEsclusivo>(const QString &file)> blocca;
    // Quick check of the taken file. It runs on a thread of its own beside collega, copia and
    // compatta, and must not use what they use.
    std::function<Verifica(store::ArchivioEsclusivo &archivio)> verificaArchivio;
    std::function<QString(const QString &da, const QString &a)> collega;  // hard link; a does not exist
    // Where no link can be made: a copy of the taken file, compared byte for byte.
    std::function<QString(store::ArchivioEsclusivo &archivio, const QString &a)> copia;
    std::function<QString(const QString &da, const QString &a)> ripristina;  // plain copy, a does not exist
    std::function<QString(const QString &file)> rimuovi;                     // no error when absent
    // Puts da in the place of a in one atomic step (a may exist).
    std::function<QString(const QString &da, const QString &a)> sostituisci;
    // Compacted copy of the taken file under destinazione, with the file's permissions.
    std::function<QString(store::ArchivioEsclusivo &archivio, const QString &destinazione)> compatta;
    // quick_check of the compacted file and its contents against the taken file's.
    std::function<Verifica(store::ArchivioEsclusivo &archivio, const QString &file)> verificaCompattato;
    std::function<qint64(const QString &cartella)> spazioLibero;  // bytes; negative when unknown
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
