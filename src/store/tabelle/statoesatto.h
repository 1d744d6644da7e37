#pragma once
// Archives made before the status letter was compared exactly declare sestatus with
// COLLATE NOCASE, so "sestatus = 'C'" also matched 'c'. This brings such an archive to
// the exact comparison, once, changing nothing else.

#include <QString>

namespace store {

struct EsitoStatoEsatto
{
    bool cambiato = false;  // the archive was brought to the exact comparison now
    QString errore;         // empty on success; else the reason in Italian (nothing changed)
};

// On the closed archive filedb: when sestatus compares without regard to case, writes a
// checked backup under filebackup (store::copiaDiSicurezza), then in one transaction
// rewrites only the column's declaration (its collation) in the schema and rebuilds the
// indexes on sestatus, if any. Before committing, the archive must pass integrity_check,
// declare sestatus with the exact comparison, and hold the same tables and rows as the
// backup, every value alike byte for byte (store::confrontaContenuto); else it rolls back.
// An archive already exact is left alone, with no backup.
EsitoStatoEsatto rendiStatoEsatto(const QString &filedb, const QString &filebackup);

// The collation that the archive's sestatus column compares with ("BINARY", "NOCASE");
// empty when the file or the column cannot be read.
QString collazioneStato(const QString &filedb);

}  // namespace store
