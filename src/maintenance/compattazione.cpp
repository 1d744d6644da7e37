#include "maintenance/compattazione.h"

#include "store/engine.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace compattazione {

namespace {

std::filesystem::path percorso(const QString &file)
{
    return std::filesystem::path(file.toStdU16String());
}

QString nome(const QString &file)
{
    return QFileInfo(file).fileName();
}

QString motivoDiSistema(const std::error_code &ec)
{
    if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
        ec == std::errc::read_only_file_system)
        return QStringLiteral("accesso negato (cartella o file in sola lettura)");
    if (ec == std::errc::no_space_on_device)
        return QStringLiteral("spazio esaurito sul disco");
    if (ec == std::errc::no_such_file_or_directory)
        return QStringLiteral("file non trovato");
    if (ec == std::errc::file_exists)
        return QStringLiteral("il file esiste già");
    return QString::fromLocal8Bit(ec.message());
}

QString motivoDelMotore(const store::EngineError &e)
{
    return QStringLiteral("errore %1 del motore di database: %2").arg(e.number()).arg(e.message());
}

// Pushes a file's (or a folder's) data to the disk, so that a rename that follows never
// exposes an empty file after a power cut. Best effort: the caller goes on either way.
void sincronizza(const QString &file)
{
#ifdef Q_OS_WIN
    QFile f(file);
    if (f.open(QIODevice::ReadWrite))
        _commit(f.handle());
#else
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

void sincronizzaCartella(const QString &file)
{
#ifndef Q_OS_WIN
    sincronizza(QFileInfo(file).absolutePath());
#else
    Q_UNUSED(file);
#endif
}

QString copiaFile(const QString &da, const QString &a)
{
    std::error_code ec;
    if (!std::filesystem::copy_file(percorso(da), percorso(a), std::filesystem::copy_options::none, ec))
        return QStringLiteral("impossibile copiare %1 in %2: %3").arg(nome(da), nome(a), motivoDiSistema(ec));
    sincronizza(a);
    return {};
}

QString rimuoviFile(const QString &file)
{
    std::error_code ec;
    std::filesystem::remove(percorso(file), ec);
    if (ec)
        return QStringLiteral("impossibile eliminare %1: %2").arg(nome(file), motivoDiSistema(ec));
    return {};
}

QString sostituisciFile(const QString &da, const QString &a)
{
    std::error_code ec;
    std::filesystem::rename(percorso(da), percorso(a), ec);
    if (ec)
        return QStringLiteral("impossibile sostituire %1 con %2: %3")
            .arg(nome(a), nome(da), motivoDiSistema(ec));
    sincronizzaCartella(a);
    return {};
}

QString compattaFile(const QString &sorgente, const QString &destinazione)
{
    try {
        store::CompactDatabase(sorgente, destinazione);
    } catch (const store::EngineError &e) {
        return motivoDelMotore(e);
    }
    // The compacted file takes the place of the database: give it the same permissions.
    std::error_code ec;
    const auto permessi = std::filesystem::status(percorso(sorgente), ec).permissions();
    if (!ec)
        std::filesystem::permissions(percorso(destinazione), permessi, ec);
    sincronizza(destinazione);
    return {};
}

}  // namespace

Operazioni Operazioni::predefinite()
{
    Operazioni op;
    op.copia = copiaFile;
    op.rimuovi = rimuoviFile;
    op.sostituisci = sostituisciFile;
    op.compatta = compattaFile;
    op.verificaCompleta = [](const QString &file) { return store::verificaFile(file, true); };
    op.verificaRapida = [](const QString &file) { return store::verificaFile(file, false); };
    op.apri = [](store::Workspace &ws, const QString &file) { return ws.OpenDatabase(file); };
    return op;
}

QString fileTemporaneo(const QString &file)
{
    return file + QStringLiteral(".tmp");
}

Esito esegui(store::Workspace &ws, std::shared_ptr<store::Database> &db, const QString &filedb,
             const QString &filebackup, const Operazioni &op,
             const std::function<void(Passo, Stato)> &avanzamento)
{
    const auto segnala = [&](Passo passo, Stato stato) {
        if (avanzamento)
            avanzamento(passo, stato);
    };
    const QString archivio = nome(filedb);
    const QString copiaSicurezza = nome(filebackup);
    const QString backupTmp = fileTemporaneo(filebackup);
    const QString compattoTmp = fileTemporaneo(filedb);

    // Opens the untouched (or restored) database again after a failed step.
    const auto riapri = [&](const QString &causa, const QString &rassicurazione) {
        Esito esito;
        try {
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
    };

    segnala(Passo::Backup, Stato::InCorso);
    try {
        ws.Close();
    } catch (const store::EngineError &e) {
        segnala(Passo::Backup, Stato::Fallito);
        Esito esito;
        esito.databaseAperto = db && db->isOpen();
        esito.errore =
            QStringLiteral("Backup non riuscito: impossibile chiudere l'archivio (%1).\n\nNessun file è "
                           "stato modificato.")
                .arg(motivoDelMotore(e));
        return esito;
    }

    // --- backup: a checked copy takes the place of the previous one
    const QString intatto =
        QStringLiteral("L'archivio %1 non è stato modificato ed è di nuovo aperto: nessun dato "
                       "è andato perso.")
            .arg(archivio);
    Verifica backup;
    QString errore = op.rimuovi(backupTmp);
    if (errore.isEmpty())
        errore = op.copia(filedb, backupTmp);
    if (errore.isEmpty()) {
        backup = op.verificaCompleta(backupTmp);
        if (!backup.errore.isEmpty())
            errore = QStringLiteral("la copia non ha superato il controllo: ") + backup.errore;
    }
    if (errore.isEmpty())
        errore = op.sostituisci(backupTmp, filebackup);
    if (!errore.isEmpty()) {
        op.rimuovi(backupTmp);
        segnala(Passo::Backup, Stato::Fallito);
        return riapri(QStringLiteral("Backup non riuscito: ") + errore, intatto);
    }
    segnala(Passo::Backup, Stato::Eseguito);

    // --- compaction into a temporary file, moved over the database once checked
    segnala(Passo::Compattazione, Stato::InCorso);
    errore = op.rimuovi(compattoTmp);
    if (errore.isEmpty())
        errore = op.compatta(filebackup, compattoTmp);
    if (errore.isEmpty()) {
        const Verifica compatto = op.verificaRapida(compattoTmp);
        if (!compatto.errore.isEmpty())
            errore = QStringLiteral("il file compattato non ha superato il controllo: ") + compatto.errore;
        else if (compatto.righe != backup.righe)
            errore = QStringLiteral("il file compattato ha %1 righe invece di %2")
                         .arg(compatto.righe)
                         .arg(backup.righe);
    }
    if (errore.isEmpty())
        errore = op.sostituisci(compattoTmp, filedb);
    if (!errore.isEmpty()) {
        op.rimuovi(compattoTmp);
        segnala(Passo::Compattazione, Stato::Fallito);
        return riapri(QStringLiteral("Compattazione non riuscita: ") + errore,
                      intatto + QStringLiteral(" La copia di sicurezza è in %1.").arg(copiaSicurezza));
    }

    // --- the compacted database in use
    try {
        db = op.apri(ws, filedb);
    } catch (const store::EngineError &e) {
        // Put the database back as it was, from the checked backup.
        const QString causa =
            QStringLiteral("L'archivio compattato non si riapre (%1)").arg(motivoDelMotore(e));
        QString ripristino = op.rimuovi(compattoTmp);
        if (ripristino.isEmpty())
            ripristino = op.copia(filebackup, compattoTmp);
        if (ripristino.isEmpty())
            ripristino = op.sostituisci(compattoTmp, filedb);
        segnala(Passo::Compattazione, Stato::Fallito);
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
    segnala(Passo::Compattazione, Stato::Eseguito);
    Esito esito;
    esito.riuscito = true;
    esito.databaseAperto = true;
    return esito;
}

}  // namespace compattazione
