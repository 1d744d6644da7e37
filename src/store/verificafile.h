#pragma once
// Checks of a database file before it is trusted: a backup copy, a compacted file, the
// archive itself before a backup is taken of it.

#include <QString>

struct sqlite3;

namespace store {

struct Verifica
{
    QString errore;    // empty when the file is sound; else the reason, in Italian
    qint64 righe = 0;  // rows of the table Tarvoni
};

// Opens the file read-only and runs SQLite's integrity_check (completa) or quick_check,
// then counts the rows of Tarvoni.
Verifica verificaFile(const QString &file, bool completa);

// The same on a connection already open (main database); nome names the file in the text.
Verifica verificaConnessione(sqlite3 *db, bool completa, const QString &nome);

// Compares the contents of two open databases: the same schema entries (with the same
// definitions unless stesseDefinizioni is false, where only the names must match) and in
// every table the same rows, rowid and every value alike in type and bytes, in rowid
// order. Empty when they are the same; else what differs, in Italian, naming nomeCopia.
QString confrontaContenuto(sqlite3 *originale, sqlite3 *copia, const QString &nomeCopia,
                           bool stesseDefinizioni = true);

// Opens a database file read-only for a check; nullptr with the reason in errore.
sqlite3 *apriInLettura(const QString &file, QString *errore);

}  // namespace store
