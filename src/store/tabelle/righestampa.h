#pragma once
// The rows a printout lists: every column of the section table, chosen by the
// conditions of the window and of the template (all must hold), in the order of the
// sort keys and then of the table. Conditions and keys come from the strict parsers of
// store/formula.h: column names and bound values only.

#include "store/engine/formula.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

namespace store {

class Database;

// Why a printout cannot read its data when no archive is open.
inline const QString STAMPA_SENZA_ARCHIVIO =
    QStringLiteral("L'archivio non è aperto: non si possono leggere i dati da stampare.");

struct RigheStampa
{
    QStringList colonne;  // in table order
    QStringList tipi;     // the declared type of each column
    std::vector<QVariantList> righe;
};

// The columns of the section table; empty, with the reason in *errore, when the table
// cannot be read.
QStringList colonneStampa(Database &db, QString *errore);

// The rows; nothing, with the reason in *errore, when the reading fails.
std::optional<RigheStampa> leggiRigheStampa(Database &db, const QList<SqlCondition> &condizioni,
                                            const QList<SortKey> &ordine, QString *errore);

}  // namespace store
