#pragma once
// The section table filled from elsewhere as a whole (the user's old Access archive): a new
// archive made from the schema, or every row of the open archive's table replaced. Columns
// beyond the described ones are added as text. All or nothing, the rows counted after the
// write. Failures come back as Italian texts; nothing here shows a window.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace store {

class Database;

struct SezioniNuove
{
    QStringList colonne;        // the columns of each row, in order: described and extra
    QStringList extra;          // those the table may not have: added as TEXT
    QList<QVariantList> righe;  // one value per column
};

// Writes a new archive file at file (which must not exist): the schema's statements, the
// extra columns, every row in one transaction, then the count checked and the file pushed
// to the disk. On failure nothing is left at file. Empty on success.
QString scriviArchivioNuovo(const QString &file, const QString &schema, const SezioniNuove &sezioni);

// Replaces every row of the section table of the open archive with these, in one
// transaction, adding the extra columns it lacks; the other tables (kept contacts, cards)
// are not touched. Empty on success; on failure nothing changed.
QString sostituisciSezioni(Database &db, const SezioniNuove &sezioni);

}  // namespace store
