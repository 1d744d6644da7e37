#pragma once
// A save of the program (an export, a printout to PDF, a picture) never writes onto a file
// of the program: the archive, its settings, its backups, the lock of the running copy,
// the templates, the guide, the map outline, the executable and what ships beside it. A
// name chosen in a dialog is checked here, after its extension is added.
//
// A file that exists is compared by identity (device and inode), so a symbolic or hard
// link to the archive is caught; a name not there yet by its path, links followed and its
// folder made canonical. In the program directory names are compared regardless of case:
// where the file system ignores case, "tarvoni.MDB" is the archive.

#include <QString>

class Sessione;

struct FileDelProgramma
{
    QString file;  // the program's file that would be replaced; empty when none
    QString cosa;  // what it is, as a message names it: "l'archivio delle sezioni"
    bool vuoto() const { return file.isEmpty(); }
};

// Which file of the program writing scelto would replace. dirprogramma: the program
// directory; filedb: the archive open (it may lie elsewhere).
FileDelProgramma fileProtetto(const QString &dirprogramma, const QString &filedb, const QString &scelto);

// The message that refuses writing scelto, or empty text when it is no file of the program.
QString rifiutoSalvataggio(const QString &dirprogramma, const QString &filedb, const QString &scelto);
QString rifiutoSalvataggio(const Sessione &sessione, const QString &scelto);
