/*
 * Runs a backup and compaction of the database file as one ordered sequence of steps held in a
 * Corsa object. It follows a symbolic link, closes the workspace, clears what a killed run left
 * and takes the file exclusively. It then links or copies the file to a temporary backup, compacts
 * into a temporary file, renames that over the database, renames the backup over filebackup and
 * reopens. Every file and engine action goes through an Operazioni table, whose predefinite
 * version binds the helpers here to std::filesystem, QStorageInfo and the store classes. A quick
 * check of the taken file runs on a std::async thread, and its answer is awaited before any
 * rename.
 */
#include "maintenance/compattazione.h"

#include "store/engine/engine.h"
#include "store/sicurezza/archivioesclusivo.h"
#include "store/sicurezza/copiasicura.h"
#include "store/sicurezza/errori.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <filesystem>
#include <future>
#include <optional>
#include <system_error>

namespace compattazione {

namespace {

std::filesystem::path percorso(const QString &file)
{
    // The conversion goes through UTF-16, so names with non-ASCII characters reach std::filesystem
    // unchanged.
    return std::filesystem::path(file.toStdU16String());
}

QString nome(const QString &file)
{
    return QFileInfo(file).fileName();
}

QString motivoDelMotore(const store::EngineError &e)
{
    return QStringLiteral("errore %1 del motore di database: %2").arg(e.number()).arg(e.message());
}

QString megabyte(qint64 byte)
{
    // Bytes become megabytes with one decimal and a comma as separator: 1572864 bytes gives 1,5.
    return QString::number(double(byte) / 1048576.0, 'f', 1).replace(u'.', u',');
}

QString collegaFile(const QString &da, const QString &a)
{
    std::error_code ec;
    // The error_code overloads turn failures into text, following the Operazioni rule that an
    // empty result means success. The folder is synced only after a link was actually made.
    std::filesystem::create_hard_link(percorso(da), percorso(a), ec);
    if (ec)
        return QStringLiteral("impossibile collegare %1 a %2: %3")
            .arg(nome(a), nome(da), store::testoErroreSistema(ec));
    store::sincronizzaCartella(a);
    return {};
}

QString rimuoviFile(const QString &file)
{
    std::error_code ec;
    // std::filesystem::remove reports no error when the file is absent, so a missing file counts
    // as success.
    std::filesystem::remove(percorso(file), ec);
    if (ec)
        return QStringLiteral("impossibile eliminare %1: %2").arg(nome(file), store::testoErroreSistema(ec));
    return {};
}

QString sostituisciFile(const QString &da, const QString &a)
{
    std::error_code ec;
    // std::filesystem::rename replaces an existing target file, which sostituisci relies on to put
    // da over a in one step.
    std::filesystem::rename(percorso(da), percorso(a), ec);
    if (ec)
        return QStringLiteral("impossibile sostituire %1 con %2: %3")
            .arg(nome(a), nome(da), store::testoErroreSistema(ec));
    store::sincronizzaCartella(a);
    return {};
}

QString compattaFile(store::ArchivioEsclusivo &archivio, const QString &destinazione)
{
    try {
        archivio.compattaIn(destinazione);
    } catch (const store::EngineError &e) {
        return motivoDelMotore(e);
    }
    // The compacted file takes the place of the database: give it the same permissions.
    std::error_code ec;
    // Permissions are copied only when the database's status can be read; a failure of
    // permissions() is not reported, and the destination is synced either way.
    const auto permessi = std::filesystem::status(percorso(archivio.file()), ec).permissions();
    if (!ec)
        std::filesystem::permissions(percorso(destinazione), permessi, ec);
    store::sincronizza(destinazione);
    return {};
}

// The newest backup beside filebackup (Tarvoni.OLD or a dated .bak) that passes a quick
// check, with its date; empty when there is none.
QString copiaIntegraPiuRecente(const QString &filebackup)
{
    // The candidates are the backup's own name and every .bak file in its folder, sorted newest
    // modification first. The first one that verificaFile passes is returned as its name followed
    // by its date in dd/MM/yyyy HH:mm.
    QFileInfoList candidati = QDir(QFileInfo(filebackup).absolutePath())
                                  .entryInfoList({nome(filebackup), QStringLiteral("*.bak")}, QDir::Files);
    std::sort(candidati.begin(), candidati.end(),
              [](const QFileInfo &a, const QFileInfo &b) { return a.lastModified() > b.lastModified(); });
    for (const QFileInfo &c : candidati)
        if (store::verificaFile(c.absoluteFilePath(), false).errore.isEmpty())
            return QStringLiteral("%1 (%2)").arg(
                c.fileName(), c.lastModified().toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    return {};
}

// One run of esegui: the files it works on and what it holds from one step to the next.
// Each step returns an outcome only when the run ends there.
class Corsa
{
public:
    // References to the caller's arguments stay valid because esegui builds the Corsa as a
    // temporary for the call alone. archivio and copiaSicurezza are bare file names for the
    // messages, and intatto is the text shared by failures that changed nothing.
    Corsa(store::Workspace &ws, std::shared_ptr<store::Database> &db, const QString &filedb,
          const QString &filebackup, const Operazioni &op,
          const std::function<void(Passo, Stato)> &avanzamento)
        : ws(ws)
        , db(db)
        , filedb(filedb)
        , filebackup(filebackup)
        , op(op)
        , avanzamento(avanzamento)
        , archivio(nome(filedb))
        , copiaSicurezza(nome(filebackup))
        , backupTmp(fileTemporaneo(filebackup))
        , intatto(QStringLiteral("L'archivio %1 non è stato modificato ed è di nuovo aperto: nessun dato "
                                 "è andato perso.")
                      .arg(archivio))
    {}

    // The steps run in a fixed order, and each one uses state set by the earlier ones: reale and
    // compattoTmp come from seguiCollegamento, preso and the check from prendiArchivio. The first
    // step that returns an Esito ends the run.
    Esito esegui()
    {
        segnala(Passo::Backup, Stato::InCorso);
        if (auto fine = seguiCollegamento())
            return *fine;
        if (auto fine = chiudiArchivio())
            return *fine;
        if (auto fine = prendiArchivio())
            return *fine;
        if (auto fine = faiBackup())
            return *fine;
        if (auto fine = compatta())
            return *fine;
        if (auto fine = backupAlSuoPosto())
            return *fine;
        return apriCompattato();
    }

private:
    void segnala(Passo passo, Stato stato) const
    {
        if (avanzamento)
            avanzamento(passo, stato);
    }

    // A failure before any file was touched, with the database as it stands.
    Esito nonEseguito(const QString &errore) const
    {
        Esito esito;
        // The database counts as open only if db still holds an open one, since a failing
        // ws.Close() may or may not have closed it.
        esito.databaseAperto = db && db->isOpen();
        esito.errore = errore;
        return esito;
    }

    // Opens the untouched (or restored) database again after a failed step.
    Esito riapri(const QString &causa, const QString &rassicurazione)
    {
        Esito esito;
        try {
            // filedb is opened by its own name, not reale, so a symbolic link is used just as
            // before the run.
            db = op.apri(ws, filedb);
            esito.databaseAperto = true;
            esito.errore = causa + QStringLiteral(".\n\n") + rassicurazione;
        } catch (const store::EngineError &e) {
            esito.errore =
                causa + QStringLiteral(".\n\nAttenzione: l'archivio %1 non si riapre (%2). I dati non sono "
                                       "andati persi: chiudere il programma e riavviarlo.")
                            .arg(archivio, motivoDelMotore(e));
        }
        return esito;
    }

    // A symbolic link is followed: the file it names is the one compacted and replaced.
    std::optional<Esito> seguiCollegamento()
    {
        // Without a link, reale is the absolute path of filedb. With one, canonicalFilePath
        // resolves the link and is empty when the target does not exist, which the check below
        // refuses.
        reale = QFileInfo(filedb).absoluteFilePath();
        if (QFileInfo(filedb).isSymLink()) {
            reale = QFileInfo(filedb).canonicalFilePath();
            if (reale.isEmpty() || !QFileInfo(reale).isFile()) {
                segnala(Passo::Backup, Stato::Fallito);
                return nonEseguito(
                    QStringLiteral("Backup e compattazione non eseguiti: %1 è un collegamento a %2, "
                                   "che non è un file.\n\nNessun file è stato modificato.")
                        .arg(archivio, QFileInfo(filedb).symLinkTarget()));
            }
        }
        // compattoTmp is placed beside the real file, so that the later rename over reale stays
        // within one folder.
        compattoTmp = fileTemporaneo(reale);
        return std::nullopt;
    }

    std::optional<Esito> chiudiArchivio()
    {
        try {
            // Closing the workspace closes db and every cursor. No file has been touched yet, so a
            // failure only reports.
            ws.Close();
        } catch (const store::EngineError &e) {
            segnala(Passo::Backup, Stato::Fallito);
            return nonEseguito(
                QStringLiteral("Backup non riuscito: impossibile chiudere l'archivio (%1).\n\nNessun file è "
                               "stato modificato.")
                    .arg(motivoDelMotore(e)));
        }
        return std::nullopt;
    }

    // What a killed run left goes, then the file is taken for this program alone and its
    // check starts.
    std::optional<Esito> prendiArchivio()
    {
        QString errore;
        // The leftovers are both temporary files and their accessory files. Once one removal
        // fails, later ones are skipped, and that error ends the run before the file is taken.
        for (const QString &avanzo : QStringList{backupTmp, compattoTmp} + store::fileAccessori(backupTmp) +
                                         store::fileAccessori(compattoTmp))
            if (errore.isEmpty())
                errore = op.rimuovi(avanzo);
        if (!errore.isEmpty()) {
            segnala(Passo::Backup, Stato::Fallito);
            return riapri(QStringLiteral("Backup non riuscito: ") + errore, intatto);
        }
        try {
            // op.blocca throws store::EngineError when the file cannot be taken.
            preso = op.blocca(reale);
        } catch (const store::EngineError &e) {
            segnala(Passo::Backup, Stato::Fallito);
            // This number is the case that the message describes as another program using the
            // archive; any other failure shows the engine's own text.
            if (e.number() == 1000 + 5)
                return riapri(
                    QStringLiteral("Backup e compattazione non eseguiti: un altro programma sta usando "
                                   "l'archivio %1 (errore 5). Chiudere l'altro programma e riprovare")
                        .arg(archivio),
                    intatto);
            return riapri(QStringLiteral("Backup non riuscito: ") + e.message(), intatto);
        }
        // The check starts only once preso holds the file, because it reads through it. dimensione
        // is the size used by every disk-space check that follows.
        avviaVerifica();
        dimensione = preso->dimensione();
        return std::nullopt;
    }

    // A damaged file is named as such, and nothing is overwritten. The quick check runs on
    // a connection of its own beside the backup and the compaction, which write only
    // temporary files until its answer is known.
    void avviaVerifica()
    {
        // op is captured by reference and the taken archive by raw pointer. That pointer stays
        // valid because preso is declared before controllo and rilascia waits on the future before
        // resetting preso.
        controllo = std::async(std::launch::async, [&op = op, archivioPreso = preso.get()] {
            return op.verificaArchivio(*archivioPreso);
        });
    }

    bool archivioIntegro()
    {
        // A future's get() may run only once, so the first answer is kept in originale and reused
        // by confrontaCompattato for the row count.
        if (!originale)
            originale = controllo.get();
        return originale->errore.isEmpty();
    }

    // Lets the file go before anything opens it again; never while the check reads it.
    void rilascia()
    {
        // valid() turns false once get() has run; either way the check has finished before preso
        // is destroyed.
        if (controllo.valid())
            controllo.wait();
        preso.reset();
    }

    void scartaTemporanei()
    {
        for (const QString &f : QStringList{backupTmp, compattoTmp} + store::fileAccessori(compattoTmp))
            op.rimuovi(f);
    }

    // This runs when the check found damage: the temporaries are dropped, both steps show failure,
    // and the message names the newest backup that passes a check, if there is one.
    Esito danneggiato()
    {
        rilascia();
        scartaTemporanei();
        segnala(Passo::Backup, Stato::Fallito);
        segnala(Passo::Compattazione, Stato::Fallito);
        const QString buona = copiaIntegraPiuRecente(filebackup);
        return riapri(
            QStringLiteral("L'archivio %1 è danneggiato: backup e compattazione non sono stati eseguiti e "
                           "nessun file è stato sovrascritto")
                .arg(archivio),
            buona.isEmpty()
                ? QStringLiteral("Non c'è nessuna copia di sicurezza integra.")
                : QStringLiteral("La copia di sicurezza integra più recente è %1: chiudere il programma e "
                                 "copiarla su %2 per riprendere il lavoro da quel punto.")
                      .arg(buona, archivio));
    }

    // Room for one more file as large as the database (the compacted one is not larger);
    // another for the backup when it has to be a copy.
    QString spazio(const QString &file, qint64 serve) const
    {
        // A negative answer means the free space is unknown, and the step goes on. For example,
        // serve 104857600 with libero 52428800 gives "servono 100,0 MB ... ce ne sono 50,0".
        const qint64 libero = op.spazioLibero(QFileInfo(file).absolutePath());
        if (libero >= 0 && libero < serve)
            return QStringLiteral("spazio esaurito sul disco (servono %1 MB per %2, ce ne sono %3)")
                .arg(megabyte(serve), nome(file), megabyte(libero));
        return {};
    }

    // The backup: a link to the file's bytes, or a copy checked byte for byte.
    std::optional<Esito> faiBackup()
    {
        // A hard link is tried first. If it fails, any partial backupTmp is removed, space for
        // dimensione bytes is checked, and a compared copy is made.
        QString errore = op.collega(reale, backupTmp);
        if (!errore.isEmpty()) {
            op.rimuovi(backupTmp);
            errore = spazio(backupTmp, dimensione);
            if (errore.isEmpty())
                errore = op.copia(*preso, backupTmp);
        }
        if (!errore.isEmpty()) {
            // Damage found by the check takes precedence over the backup's own error.
            if (!archivioIntegro())
                return danneggiato();
            rilascia();
            op.rimuovi(backupTmp);
            segnala(Passo::Backup, Stato::Fallito);
            return riapri(QStringLiteral("Backup non riuscito: ") + errore, intatto);
        }
        segnala(Passo::Backup, Stato::Eseguito);
        return std::nullopt;
    }

    // Compaction into a temporary file, moved over the database once checked.
    std::optional<Esito> compatta()
    {
        segnala(Passo::Compattazione, Stato::InCorso);
        // Room for one file of dimensione bytes is required before compacting.
        QString errore = spazio(compattoTmp, dimensione);
        if (errore.isEmpty())
            errore = op.compatta(*preso, compattoTmp);
        // A damaged file is told as such, whatever else failed because of it.
        if (!archivioIntegro())
            return danneggiato();
        // Comparison runs only on a sound original: confrontaCompattato reads originale, which
        // archivioIntegro has just filled.
        if (errore.isEmpty())
            errore = confrontaCompattato();
        // After this rename succeeds, the database name holds the compacted data, and the old
        // bytes live on only under backupTmp.
        if (errore.isEmpty())
            errore = op.sostituisci(compattoTmp, reale);
        if (!errore.isEmpty()) {
            // The lock is let go before riapri opens the file again.
            rilascia();
            // The link still shares the database file: kept, it would follow later saves.
            scartaTemporanei();
            segnala(Passo::Backup, Stato::Fallito);
            segnala(Passo::Compattazione, Stato::Fallito);
            return riapri(QStringLiteral("Compattazione non riuscita: ") + errore,
                          intatto +
                              QStringLiteral(" Il backup appena fatto è stato scartato e %1 non è stato "
                                             "cambiato.")
                                  .arg(copiaSicurezza));
        }
        return std::nullopt;
    }

    QString confrontaCompattato()
    {
        const Verifica compatto = op.verificaCompattato(*preso, compattoTmp);
        if (!compatto.errore.isEmpty())
            return QStringLiteral("il file compattato non ha superato il controllo: ") + compatto.errore;
        // Equal row counts are required: a compacted file with a different count than the original
        // fails the step before any rename.
        if (compatto.righe != originale->righe)
            return QStringLiteral("il file compattato ha %1 righe invece di %2")
                .arg(compatto.righe)
                .arg(originale->righe);
        return {};
    }

    // The old file, now under the temporary name alone, becomes the backup.
    std::optional<Esito> backupAlSuoPosto()
    {
        // backupTmp replaces filebackup. The lock is released whatever the result, and only the
        // compacted file's accessory files are left to remove.
        const QString errore = op.sostituisci(backupTmp, filebackup);
        rilascia();
        for (const QString &f : store::fileAccessori(compattoTmp))
            op.rimuovi(f);
        if (!errore.isEmpty()) {
            segnala(Passo::Backup, Stato::Fallito);
            // The compaction has already succeeded here, so its box reads Eseguito even though the
            // run fails.
            segnala(Passo::Compattazione, Stato::Eseguito);
            return riapri(
                QStringLiteral("Compattazione eseguita, ma il backup non ha preso il posto di %1: %2")
                    .arg(copiaSicurezza, errore),
                QStringLiteral("L'archivio %1 è compattato ed è di nuovo aperto. L'archivio com'era "
                               "prima è in %2: copiarlo altrove prima della prossima compattazione, "
                               "che lo eliminerebbe.")
                    .arg(archivio, nome(backupTmp)));
        }
        return std::nullopt;
    }

    // The compacted database in use.
    Esito apriCompattato()
    {
        try {
            // If the compacted file does not open, rimettiBackup restores the database from
            // filebackup.
            db = op.apri(ws, filedb);
        } catch (const store::EngineError &e) {
            return rimettiBackup(
                QStringLiteral("L'archivio compattato non si riapre (%1)").arg(motivoDelMotore(e)));
        }
        segnala(Passo::Compattazione, Stato::Eseguito);
        Esito esito;
        esito.riuscito = true;
        esito.databaseAperto = true;
        return esito;
    }

    // Puts the database back as it was, from the checked backup.
    Esito rimettiBackup(const QString &causa)
    {
        // The restore copies filebackup into compattoTmp and renames it over reale, so the
        // database name is replaced in one step. Each action runs only if the one before
        // succeeded.
        QString ripristino = op.rimuovi(compattoTmp);
        if (ripristino.isEmpty())
            ripristino = op.ripristina(filebackup, compattoTmp);
        if (ripristino.isEmpty())
            ripristino = op.sostituisci(compattoTmp, reale);
        segnala(Passo::Compattazione, Stato::Fallito);
        // When any restore action failed, the database is not reopened and databaseAperto stays
        // false; the message tells the user to copy the backup by hand.
        if (!ripristino.isEmpty()) {
            op.rimuovi(compattoTmp);
            Esito esito;
            esito.errore =
                causa + QStringLiteral(", e la copia di sicurezza non può essere rimessa al suo posto "
                                       "(%1).\n\nI dati sono al sicuro in %2: chiudere il programma, "
                                       "copiare %2 su %3 e riavviare.")
                            .arg(ripristino, copiaSicurezza, archivio);
            return esito;
        }
        return riapri(causa,
                      QStringLiteral("L'archivio %1 è stato rimesso com'era prima, dalla copia di sicurezza "
                                     "%2, ed è di nuovo aperto: nessun dato è andato perso.")
                          .arg(archivio, copiaSicurezza));
    }

    store::Workspace &ws;
    std::shared_ptr<store::Database> &db;
    const QString &filedb;
    const QString &filebackup;
    const Operazioni &op;
    const std::function<void(Passo, Stato)> &avanzamento;
    const QString archivio;
    const QString copiaSicurezza;
    const QString backupTmp;
    const QString intatto;
    // reale stays empty until seguiCollegamento fills it.
    QString reale;        // the database file, a symbolic link followed
    QString compattoTmp;  // beside reale
    qint64 dimensione = 0;
    // Declared before the check so that it outlives it: the check reads the taken file.
    std::unique_ptr<store::ArchivioEsclusivo> preso;
    std::future<Verifica> controllo;
    // Empty until archivioIntegro first reads the check's answer.
    std::optional<Verifica> originale;
};

}  // namespace

Operazioni Operazioni::predefinite()
{
    Operazioni op;
    // Each step is bound to an ArchivioEsclusivo method, a file helper above or store::copiaFile.
    // spazioLibero returns -1 when QStorageInfo finds the folder invalid.
    op.blocca = [](const QString &file) { return std::make_unique<store::ArchivioEsclusivo>(file); };
    op.verificaArchivio = [](store::ArchivioEsclusivo &a) { return a.verifica(); };
    op.collega = collegaFile;
    op.copia = [](store::ArchivioEsclusivo &a, const QString &destinazione) {
        return a.copiaIn(destinazione);
    };
    op.ripristina = store::copiaFile;
    op.rimuovi = rimuoviFile;
    op.sostituisci = sostituisciFile;
    op.compatta = compattaFile;
    op.verificaCompattato = [](store::ArchivioEsclusivo &a, const QString &file) {
        return a.confronta(file);
    };
    op.spazioLibero = [](const QString &cartella) {
        const QStorageInfo s(cartella);
        return s.isValid() ? s.bytesAvailable() : qint64(-1);
    };
    op.apri = [](store::Workspace &ws, const QString &file) { return ws.OpenDatabase(file); };
    return op;
}

QString fileTemporaneo(const QString &file)
{
    return store::fileTemporaneo(file);
}

Esito esegui(store::Workspace &ws, std::shared_ptr<store::Database> &db, const QString &filedb,
             const QString &filebackup, const Operazioni &op,
             const std::function<void(Passo, Stato)> &avanzamento)
{
    // A temporary Corsa holds the run's state, and the result of its esegui is returned.
    return Corsa(ws, db, filedb, filebackup, op, avanzamento).esegui();
}

}  // namespace compattazione
