#pragma once
// Checks of a database file before it is trusted: a backup copy, a compacted file, the
// archive itself before a backup is taken of it.

#include "store/sicurezza/impronta.h"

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
// With the same definitions it first compares the digests of every table's and index's
// stored entries, read straight from the files (store::improntaDi), which is several times
// faster; the values are compared one by one only when the digests differ.
QString confrontaContenuto(sqlite3 *originale, sqlite3 *copia, const QString &nomeCopia,
                           bool stesseDefinizioni = true);

// The digest of every table and index of an open database (store::improntaAlberi), read
// through the connection's own file handle.
Impronta improntaDi(sqlite3 *db, bool contaPagine);

// Checks file, which should hold exactly what originale holds (a compacted copy), given
// originale's digest. When file has the same schema, the same digest for every table and
// index, and every one of its pages in use once or free, that is the proof, at a fraction
// of the cost of the engine's own check. Otherwise integrity_check, the row count and
// confrontaContenuto decide. righe: the rows of Tarvoni in file.
Verifica verificaCopiaFedele(sqlite3 *originale, const Impronta &improntaOriginale, const QString &file);

// Opens a database file read-only for a check; nullptr with the reason in errore.
// immutabile: the file is held by another connection of this process that keeps every
// writer out, so it cannot change while read, and no lock is asked for (it would wait on
// our own).
sqlite3 *apriInLettura(const QString &file, QString *errore, bool immutabile = false);

}  // namespace store
