#pragma once
// The database file taken for this program alone, through SQLite's own locks, for as long
// as the object lives: the compaction runs on it, so that no other program writes while
// the file is copied and replaced, and a program that holds the file makes us refuse
// rather than lose its change.

#include "store/sicurezza/verificafile.h"

#include <QString>

#include <memory>

namespace store {

class ArchivioEsclusivo
{
public:
    // Opens file and takes it: it waits up to ATTESA_OCCUPATO_MS for another program's
    // transaction, then throws EngineError 1005 (busy). A file in WAL mode is first brought
    // back to one file with a rollback journal; a WAL file that another program keeps open
    // cannot be, and is refused the same way. A file that may not be written is held with
    // a shared lock, which still keeps every other program from writing.
    explicit ArchivioEsclusivo(const QString &file);
    ~ArchivioEsclusivo();  // lets the file go
    ArchivioEsclusivo(const ArchivioEsclusivo &) = delete;
    ArchivioEsclusivo &operator=(const ArchivioEsclusivo &) = delete;

    QString file() const;
    qint64 dimensione() const;

    // quick_check and the rows of Tarvoni, on a connection of its own: it may run on
    // another thread while this object compacts or copies the file. A sound file's digest
    // (store::improntaDi) is kept for confronta.
    Verifica verifica();
    // A compacted copy (VACUUM INTO) under destinazione, which must not exist. Throws
    // EngineError.
    void compattaIn(const QString &destinazione);
    // A copy of the file's bytes under destinazione (which must not exist), read back and
    // compared byte for byte. The bytes are read through the connection's own handle:
    // opening and closing the file anywhere else in this process would drop its locks.
    QString copiaIn(const QString &destinazione);
    // Checks a compacted copy against this file (store::verificaCopiaFedele), with the
    // digest kept by verifica() or, without one, taken now.
    Verifica confronta(const QString &copia);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace store
