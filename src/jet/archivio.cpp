/*
 * Replaces a Jet archive with the converted one. The table is read and converted before any file
 * is touched; the new archive is then written under a temporary name, and a verified copy of the
 * Jet file is kept. Only after that is the new file renamed over the old one. On each failure the
 * run removes the new archive it wrote and reports that the Jet file is unchanged.
 */
#include "jet/archivio.h"

#include "jet/conversione.h"
#include "store/sicurezza/copiasicura.h"
#include "store/tabelle/sezioninuove.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace jet {

namespace {

QString nome(const QString &file)
{
    return QFileInfo(file).fileName();
}

// The Jet file kept under originale, its bytes checked; empty on success.
QString conservaOriginale(const QString &filedb, const QString &originale)
{
    QFile jet(filedb);
    if (!jet.open(QIODevice::ReadOnly))
        return QStringLiteral("%1 non si rilegge").arg(nome(filedb));
    const auto leggiJet = [&jet](char *buffer, qint64 n, qint64 offset) {
        return jet.seek(offset) && jet.read(buffer, n) == n;
    };
    // An existing file under originale is accepted only when its bytes equal the Jet file, as a
    // copy left by an earlier run would. Any other file there is left in place and the conversion
    // fails.
    if (QFileInfo::exists(originale)) {
        if (store::stessiByte(originale, jet.size(), leggiJet).isEmpty())
            return {};
        return QStringLiteral("esiste già %1, diverso da %2: spostarlo altrove e riprovare")
            .arg(nome(originale), nome(filedb));
    }
    // The copy is made under a temporary name and checked byte by byte before it is renamed, so
    // originale only ever appears as a complete, checked copy. On any failure the temporary file
    // is removed.
    const QString temporaneo = store::fileTemporaneo(originale);
    QFile::remove(temporaneo);
    QString errore = store::copiaFile(filedb, temporaneo);
    if (errore.isEmpty())
        errore = store::stessiByte(temporaneo, jet.size(), leggiJet);
    if (errore.isEmpty() && !QFile::rename(temporaneo, originale))
        errore = QStringLiteral("impossibile creare %1").arg(nome(originale));
    if (!errore.isEmpty())
        QFile::remove(temporaneo);
    return errore;
}

}  // namespace

EsitoConversione convertiArchivio(const Lettore &lettore, const QString &filedb, const QString &originale)
{
    EsitoConversione esito;
    const TabellaJet tabella = leggiTabella(lettore, filedb);
    // Errors from reading and from converting are returned as they stand, since no file has been
    // written yet.
    if (!tabella.errore.isEmpty()) {
        esito.errore = tabella.errore;
        return esito;
    }
    const Conversione c = converti(tabella);
    if (!c.errore.isEmpty()) {
        esito.errore = c.errore;
        return esito;
    }
    const auto fallita = [&](const QString &motivo) {
        esito.errore =
            QStringLiteral("La conversione dell'archivio Access non è riuscita: %1.\nNulla è stato "
                           "cambiato: %2 è com'era.")
                .arg(motivo, nome(filedb));
        return esito;
    };
    // What a run killed half-way left under the temporary name goes first.
    const QString nuovo = filedb + QStringLiteral(".conversione");
    // A leftover from an earlier run is removed before anything else. If that removal fails,
    // nothing has changed yet.
    if (const QString e = store::rimuoviConAccessori(nuovo); !e.isEmpty())
        return fallita(e);
    if (const QString e = store::scriviArchivioNuovo(nuovo, schemaArchivio(), c.sezioni); !e.isEmpty())
        return fallita(e);
    // If keeping the Jet file fails, the new archive is removed and filedb is untouched. If only
    // the final rename fails, the kept copy stays where it is.
    if (const QString e = conservaOriginale(filedb, originale); !e.isEmpty()) {
        store::rimuoviConAccessori(nuovo);
        return fallita(e);
    }
    store::sincronizzaCartella(originale);
    // rename() replaces the Jet file in one step: there is no moment without an archive.
    if (std::rename(QFile::encodeName(nuovo).constData(), QFile::encodeName(filedb).constData()) != 0) {
        store::rimuoviConAccessori(nuovo);
        return fallita(QStringLiteral("impossibile sostituire %1").arg(nome(filedb)));
    }
    store::sincronizzaCartella(filedb);
    esito.riepilogo = c.anteprima.riepilogo();
    return esito;
}

}  // namespace jet
