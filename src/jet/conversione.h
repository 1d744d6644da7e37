#pragma once
// Table Tarvoni of the old Access archive as rows of the section table: its columns found
// by name without regard to letter case, each value turned into what the column holds
// (Text and Memo as text, Date/Time as the ISO date, numbers as numbers, Yes/No as a
// flag, Null as Null), the columns beyond the described ones kept as text; and what the
// user is shown before and after.

#include "jet/figlio.h"
#include "store/tabelle/sezioninuove.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace jet {

struct Anteprima
{
    qsizetype righe = 0;
    QMap<QString, qsizetype> stati;  // N, L, C, A, and "" for any other or none
    QStringList trovate;             // the described columns the file has
    QStringList mancanti;            // the described columns it lacks
    QStringList extra;               // its columns beyond those
    qsizetype orePerse = 0;          // dates whose time of day is not kept
    QStringList nonConvertite;       // columns whose values are not taken (OLE objects)
    // The preview as lines for the user, and the summary of a conversion.
    QStringList righeAnteprima() const;
    QString riepilogo() const;
};

struct Conversione
{
    QString errore;  // a refusal: nothing can be taken
    store::SezioniNuove sezioni;
    Anteprima anteprima;
};

Conversione converti(const TabellaJet &tabella);

// The schema of a new archive (data/Tarvoni.sql).
QString schemaArchivio();

}  // namespace jet
