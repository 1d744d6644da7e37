#pragma once
// Profile (INI) files as the program has always kept them: 8-bit Windows-1252 text,
// section and key names matched without regard to letter case, values trimmed.

#include <QString>

namespace profilo {

struct Lettura
{
    QString testo;            // what was delivered: the value, or the default, cut to capacity - 1
    int conteggio = 0;        // the number of characters delivered
    qsizetype lunghezza = 0;  // the characters of the value in the file (or of the default)
    // The value did not fit the capacity: what was delivered is only its start, and a
    // caller that must not use a cut value says so, naming the key.
    bool troppoLungo() const { return lunghezza > conteggio; }
};

// Reads key in section of file. A missing file, section or key delivers the default.
Lettura leggi(const QString &file, const QString &sezione, const QString &chiave, const QString &predefinito,
              int capacita);

// Replaces the value of key in section, keeping every other line, comment and the
// order of keys; creates the key, the section and the file when absent. The file is
// written through a temporary file and a rename, so a crash never leaves half a file;
// where the folder takes no temporary file, the file is written in place.
// Returns false when the file cannot be written (read-only file or folder, full disk).
bool scrivi(const QString &file, const QString &sezione, const QString &chiave, const QString &valore);

// Windows-1252 <-> text.
QString decodifica(const QByteArray &bytes);
QByteArray codifica(const QString &testo);

}  // namespace profilo
