#pragma once
// The import's and the export's work on the database: reading the section records,
// the backup copy before writing, writing the proposals in one transaction, reading the
// worked records. Every statement is fixed text with bound values. Failures come back
// as Italian texts for the user; nothing here shows a window.

#include "adif/abbinamento.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace adif {

// Every section record, in code order. errore: empty on success.
QList<Sezione> leggiSezioni(const QSqlDatabase &db, QString *errore);

struct Copia
{
    QString file;    // the copy, when made
    QString errore;  // empty when the copy is made and opens with every row
};
// A consistent copy of the open database (VACUUM INTO) in cartella, named
// Tarvoni-AAAAMMGG-hhmmss.bak after quando (with -2, -3... when the name is taken), then
// opened on its own and checked: it passes quick_check and holds as many rows.
Copia copiaDiSicurezza(const QSqlDatabase &db, const QString &cartella, const QDateTime &quando);

// Writes the proposals that write, all in one transaction: all or nothing. Returns the
// reason of a failure (nothing written), or an empty text.
QString scrivi(const QSqlDatabase &db, const QList<Sezione> &sezioni, const Abbinamento &abbinamento);

// The worked records (L, C, A) in code order, as the export writes them; senzaCall: how
// many of them were left out for having neither call nor special call.
QList<Esportato> leggiLavorate(const QSqlDatabase &db, int *senzaCall, QString *errore);

}  // namespace adif
