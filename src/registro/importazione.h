#pragma once
// The one way the archive takes contacts and sections from outside: the ADIF import (and
// the downloads it receives), the section list and the contacts logged live all write
// through here. What is written is decided again on the records as they are now and
// compared with what the user was shown; a checked backup comes first; everything goes in
// one transaction; each failure is told in the same Italian words. Qt Core only: the
// windows show, this decides and writes.

#include "registro/abbinamento.h"
#include "registro/adif.h"
#include "registro/contatti.h"
#include "store/tabelle/cartoline.h"
#include "store/tabelle/conservati.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace store {
class Database;
}

namespace registro {

// The contacts of an ADIF reading, and the records that did not give one.
struct ContattiLetti
{
    adif::Origine origine = adif::Origine::Log;
    QList<adif::Contatto> contatti;  // indice: the record's position in the reading
    QStringList inutilizzabili;      // records not imported: line, call, reason
    QStringList danneggiati;         // records imported with a field lost or cut
    int apparenti = 0;               // contacts the text seems to hold (adif::apparenti)
    int nonLetti = 0;                // of those, how many no record with a call gave
    int scartati = 0;                // records skipped whole, each named in inutilizzabili
    // The Italian sentence on the contacts that could not be read; empty when the records
    // named as skipped already tell them all.
    QString fraseNonLetti() const;
};
ContattiLetti contattiLetti(const adif::Lettura &lettura);

// A record named for the user: where it is in the file, whose it is, what is wrong.
QString descriviGuasto(const adif::Guasto &g);
// The first few of a list, and how many more.
QString primi(const QStringList &lista, int quanti = 3);

// The sections and the kept contacts that an import of contacts is decided on.
struct Archivio
{
    QList<adif::Sezione> sezioni;
    QList<store::Collegamento> conservati;
    QList<store::Invio> cartoline;  // the cards sent
};
// errore: empty on success.
Archivio leggiArchivio(store::Database &db, QString *errore);

// What an import of contacts would do: the proposals for the records and what it adds to
// the kept contacts (file names the source in them).
struct PropostaContatti
{
    adif::Abbinamento abbinamento;
    store::ScritturaCollegamenti scrittura;
    store::ScritturaCartoline cartoline;  // the cards that the file says were sent
    bool scrive() const { return abbinamento.daScrivere() > 0 || !scrittura.vuota() || !cartoline.vuota(); }
    // The same for the user: the same proposals, as many new contacts and confirmations.
    bool stessa(const PropostaContatti &altra) const;
};
PropostaContatti proponi(const Archivio &archivio, const QList<adif::Contatto> &contatti,
                         const adif::Opzioni &opzioni, const QString &file, const QDateTime &quando);
// Writes a proposal in one transaction: the reason of a failure, or an empty text.
QString scriviProposta(store::Database &db, const Archivio &archivio, const PropostaContatti &proposta);

// The summary of an import of contacts that was written.
QString riepilogoContatti(const PropostaContatti &fatta, int contattiLetti, const QStringList &danneggiati,
                          const QStringList &inutilizzabili);

class ServizioImportazione
{
public:
    // Windows back up before each import; live logging before its first write of a run.
    enum class Copia { OgniScrittura, PrimaScrittura };
    ServizioImportazione(store::Database &db, const QString &cartella, Copia copia = Copia::OgniScrittura);

    enum class Ricontrollo {
        Uguale,    // decided again, the same as was shown
        Cambiata,  // decided again, different: nothing is written, the caller shows the new one
        Fallito,   // the records could not be read again (the caller has said why)
    };
    struct Esito
    {
        enum Tipo { Scritta, Cambiata, Fallito, CopiaNonRiuscita, ScritturaNonRiuscita };
        Tipo tipo = Fallito;
        QString copia;   // the backup made before this write; empty when none was made now
        QString errore;  // the failure, with what it means for the user
        bool scritta() const { return tipo == Scritta; }
        // The message of a failed backup or write; nessuno says what was not written
        // ("Nessun collegamento è stato importato").
        QString messaggio(const QString &nessuno) const;
        // The last line of a summary: where the archive as it was is kept.
        QString rigaCopia() const;
    };

    // Called with true before the backup and the write, false after them (a wait cursor).
    std::function<void(bool)> occupato;
    // The name the backups begin with; with copieTenute > 0, only that many of them stay
    // (the newest), so that a program that logs every day does not fill the disk. The
    // backups of other prefixes are never touched.
    QString prefissoCopie = QStringLiteral("Tarvoni-");
    int copieTenute = 0;

    Esito scrivi(const std::function<Ricontrollo()> &ricontrolla, const std::function<QString()> &scrittura,
                 const QDateTime &quando);

private:
    store::Database &m_db;
    QString m_cartella;
    Copia m_copia;
    QString m_copiaFatta;
};

}  // namespace registro
