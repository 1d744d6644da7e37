#pragma once
// Backup files that can be trusted: each is written under a temporary name (its name
// followed by ".tmp"), checked, and only then renamed into place in one atomic step, so a
// run killed half-way never leaves a broken file under a backup's name. What such a run
// leaves under the temporary name is removed by the next run.

#include <QString>
#include <QStringList>

#include <functional>

class QSqlDatabase;
class QDateTime;
struct sqlite3;

namespace store {

class Database;

QString fileTemporaneo(const QString &file);  // file + ".tmp"

// The files SQLite may keep beside a database file: -journal, -wal, -shm.
QStringList fileAccessori(const QString &file);

// Removes file and its -journal, -wal and -shm, when present. Empty, or the reason
// (Italian) why one of them could not be removed.
QString rimuoviConAccessori(const QString &file);

// Removes what an interrupted write left in cartella: every file whose name matches
// modello (wildcards as in "Tarvoni-*.bak") followed by ".tmp", with its accessories.
QString rimuoviTemporanei(const QString &cartella, const QString &modello);

// Writes a new file a (which must not exist) of dimensione bytes with a loop of our own,
// taking the bytes from leggi(buffer, bytes, offset), then pushes it to the disk. A full
// disk is told as "spazio esaurito sul disco", never as a generic input/output error.
QString scriviFile(const QString &a, qint64 dimensione,
                   const std::function<bool(char *buffer, qint64 bytes, qint64 offset)> &leggi);

// Copies the file da into a new file a with scriviFile.
QString copiaFile(const QString &da, const QString &a);

// Compares two byte sources of the same size; empty when every byte is the same.
QString stessiByte(const QString &file, qint64 dimensione,
                   const std::function<bool(char *buffer, qint64 bytes, qint64 offset)> &leggiOriginale);

// Pushes a file's data (or a folder's entries) to the disk, so that a rename that follows
// never shows an empty file after a power cut. Best effort.
void sincronizza(const QString &file);
void sincronizzaCartella(const QString &file);

// A backup of the open database db under destinazione: SQLite's online backup copies
// its pages, as one snapshot, to destinazione.tmp; the copy must pass quick_check and
// hold the same tables and rows as db (store::confrontaContenuto); then it is renamed
// over destinazione. A stale destinazione.tmp is removed first. Empty on success, else
// the reason in Italian; on failure destinazione is untouched and no temporary is left.
QString copiaDiSicurezza(const QSqlDatabase &db, const QString &destinazione);
QString copiaDiSicurezza(sqlite3 *db, const QString &destinazione);

// The checked backup an import makes before it writes:
struct Copia
{
    QString file;    // the copy, when made
    QString errore;  // empty when the copy is made and opens with every row
};
// A consistent copy of the open database (VACUUM INTO) in cartella, named
// <prefisso>AAAAMMGG-hhmmss.bak after quando (with -2, -3... when the name is taken), then
// opened on its own and checked: it passes quick_check and holds as many rows.
inline const QString PREFISSO_COPIE = QStringLiteral("Tarvoni-");
// The copies made before writing what comes from the air: kept to a number (potaCopie).
inline const QString PREFISSO_COPIE_ARIA = QStringLiteral("Tarvoni-aria-");
Copia copiaDiSicurezza(Database &db, const QString &cartella, const QDateTime &quando,
                       const QString &prefisso = PREFISSO_COPIE);

// Removes all but the newest `tenute` copies named <prefisso>AAAAMMGG-hhmmss[-n].bak in
// cartella (newest by the time in the name). Other files, those of other prefixes
// included, are never touched. The names of the copies removed; errore names any that
// could not be.
QStringList potaCopie(const QString &cartella, const QString &prefisso, int tenute, QString *errore = nullptr);

}  // namespace store
