#pragma once
// A check of a database file that the program does not hold open: a backup copy or a
// compacted file, before it is trusted.

#include <QString>

namespace store {

struct Verifica
{
    QString errore;    // empty when the file is sound; else the reason, in Italian
    qint64 righe = 0;  // rows of the table Tarvoni
};

// Opens the file read-only and runs SQLite's integrity_check (completa) or quick_check,
// then counts the rows of Tarvoni.
Verifica verificaFile(const QString &file, bool completa);

}  // namespace store
