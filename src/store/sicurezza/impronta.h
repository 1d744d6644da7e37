#pragma once
// A fast proof that a compacted file holds what the original held. Every b-tree of a
// database (each table and each index) is walked in key order straight from the file, and
// its entries' stored bytes — the rowid and the record of a table row, the whole key of an
// index entry — are folded, in order, into a 128-bit digest. VACUUM copies each record as
// it is stored, so two files with the same digest for every tree hold the same entries in
// the same order, whatever the shape of the trees around them.
//
// The pages are read through SQLite's own handle of the file: opening and closing the file
// anywhere else in this process would drop the locks that SQLite holds on it.
//
// Anything the walk cannot read as a well-formed b-tree — a page of the wrong kind, a cell
// outside its page, a page reached twice, an overflow chain too short — makes the digest
// unreadable: it proves nothing either way, and the caller then asks SQLite.

#include <QHash>
#include <QString>

struct sqlite3_file;

namespace store {

struct ImprontaAlbero
{
    qint64 voci = 0;
    quint64 a = 0, b = 0;
    friend bool operator==(const ImprontaAlbero &, const ImprontaAlbero &) = default;
};

struct Impronta
{
    bool leggibile = false;                 // every tree was walked to its end
    bool pagineContate = false;             // see contaPagine
    QHash<QString, ImprontaAlbero> alberi;  // by the key given with its root page
};

// The digest of the trees whose root pages are given (by a key of the caller's, such as
// "table Tarvoni"). With contaPagine the file is also walked through its schema tree and its
// free list, and pagineContate tells whether every page was reached exactly once: then no
// page is lost, shared by two trees or both free and in use (part of what quick_check
// establishes).
Impronta improntaAlberi(sqlite3_file *file, const QHash<QString, unsigned> &radici, bool contaPagine);

}  // namespace store
