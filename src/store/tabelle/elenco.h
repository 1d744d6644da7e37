#pragma once
// The list of sections as a file holds it: the registry fields of every record (who the
// section is, never its contact or status), and the writing of a list: new sections with
// status N, and registry fields of existing ones, in one transaction. The whole table for
// the export. Every statement is fixed text with bound values.

#include "store/tabelle/sezione.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace store {

class Database;

// Every section record, in code order. errore: empty on success.
// Reads rowid, codice and the registry.
QList<Sezione> leggiRegistro(Database &db, QString *errore);

struct ModificaRegistro
{
    qint64 rowid = 0;
    QString codice;                     // the code the record must still have
    QList<QPair<int, QString>> valori;  // registry field, new value
};
// Adds the new sections (status N; an empty field is written as Null, an empty name as
// empty text) and changes the registry fields of the others: all or nothing. Returns the
// reason of a failure, or an empty text.
QString scriviRegistro(Database &db, const QList<Sezione> &nuove, const QList<ModificaRegistro> &modifiche);

// The whole table Tarvoni in code order, columns in table order. errore: empty on success.
QList<QVariantList> leggiTabella(Database &db, QStringList *colonne, QString *errore);

}  // namespace store
