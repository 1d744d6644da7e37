#pragma once
// The user's Access archive turned into this program's, in place: read in the child,
// converted, written under a temporary name in one transaction, the Jet file kept beside
// under another name, and only then the new archive renamed over the old one. A kill at any
// point leaves either the Jet file where it was or the complete new archive, never half.

#include "jet/figlio.h"

#include <QString>

namespace jet {

struct EsitoConversione
{
    QString errore;     // Italian, with "Nulla è stato cambiato."; empty on success
    QString riepilogo;  // what was converted
};

// filedb: the Jet archive, which becomes the new archive; originale: where the Jet file is
// kept (a file already there must hold the same bytes).
EsitoConversione convertiArchivio(const Lettore &lettore, const QString &filedb, const QString &originale);

}  // namespace jet
