/*
 * Runs the child reader on a Jet file and turns its framed output into a TabellaJet, or into an
 * Italian refusal that always ends with the note that nothing was changed. The file's header is
 * checked first, so a missing file, a file that is not Access or one with a password never starts
 * a process. The child's stdout is gathered under a deadline and a byte limit, and passing either
 * one kills it. The bytes are then decoded frame by frame: one 'C' frame with name/type pairs, 'R'
 * frames with one field per column, and a closing 'F' frame whose counts must match the rows
 * received.
 */
#include "jet/figlio.h"

#include "jet/intestazione.h"
#include "jet/lettore.h"
#include "jet/trama.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace jet {

namespace {

const QString NULLA_CAMBIATO = QStringLiteral("\nNulla è stato cambiato.");

// Maps the code of an 'E' frame to its message. A code outside Rifiuto falls past the switch to
// the generic message with the number, e.g. code 9 gives "... fallita (codice 9)". The table list
// is used only for SenzaTabella, where an empty list is shown as "nessuna".
QString rifiuto(int codice, const QStringList &tabelle)
{
    switch (static_cast<Rifiuto>(codice)) {
    case Rifiuto::Apertura:
        return QStringLiteral("Il file non si apre come archivio Access: è danneggiato o di un formato che "
                              "non si può leggere.");
    case Rifiuto::Catalogo:
        return QStringLiteral("L'elenco delle tabelle dell'archivio Access non si può leggere: il file è "
                              "danneggiato.");
    case Rifiuto::SenzaTabella:
        return QStringLiteral("L'archivio Access non contiene la tabella Tarvoni. Tabelle trovate: %1.")
            .arg(tabelle.isEmpty() ? QStringLiteral("nessuna") : tabelle.join(QStringLiteral(", ")));
    case Rifiuto::Tagliato:
        return QStringLiteral(
            "L'archivio Access è più corto di quanto dichiara: è stato tagliato o copiato a metà "
            "(il file è danneggiato).");
    case Rifiuto::Tabella:
        return QStringLiteral("La tabella Tarvoni dell'archivio Access è danneggiata e non si può leggere.");
    }
    return QStringLiteral("La lettura dell'archivio Access è fallita (codice %1).").arg(codice);
}

// Every refusal from the parent goes through here, so the text ends with NULLA_CAMBIATO and the
// table lists stay empty.
TabellaJet fallita(const QString &testo)
{
    TabellaJet t;
    t.errore = testo + NULLA_CAMBIATO;
    return t;
}

}  // namespace

Lettore Lettore::delProgramma()
{
    return delProgramma(QCoreApplication::applicationFilePath());
}

// Only the flag is stored here; leggiTabella appends the absolute path of the file after it, so
// the child is started as "<eseguibile> --leggi-jet <path>".
Lettore Lettore::delProgramma(const QString &eseguibile)
{
    Lettore l;
    l.programma = eseguibile;
    l.argomenti = {QStringLiteral("--leggi-jet")};
    return l;
}

TabellaJet leggiTabella(const Lettore &lettore, const QString &file)
{
    const QFileInfo info(file);
    if (!info.isFile())
        return fallita(
            QStringLiteral("Il file %1 non esiste o non è un file.").arg(QDir::toNativeSeparators(file)));
    // Only Altro is refused here; Jet3, Jet4 and Ace files all go on to the child.
    const Intestazione intestazione = esaminaFile(file);
    if (intestazione.formato == Intestazione::Altro)
        return fallita(QStringLiteral("Il file %1 non è un archivio Access (Jet 3 o Jet 4).")
                           .arg(QDir::toNativeSeparators(file)));
    if (intestazione.password)
        return fallita(QStringLiteral("L'archivio Access è protetto da una password. Aprirlo con Access, "
                                      "togliere la password del database e riprovare."));

    QProcess p;
    p.setProgram(lettore.programma);
    // The program and its arguments are passed directly, with no shell, and the path is absolute,
    // so the child's working directory has no effect on the file it opens.
    p.setArguments(lettore.argomenti + QStringList{info.absoluteFilePath()});
    // Only stdout is read, so only frames reach dati. Stdin comes from the null device, so the
    // child can never wait for input.
    p.setStandardErrorFile(QProcess::nullDevice());
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QIODevice::ReadOnly);
    if (!p.waitForStarted(10000))
        return fallita(
            QStringLiteral("Impossibile avviare la lettura dell'archivio Access (%1).").arg(p.errorString()));

    QByteArray dati;
    const QDeadlineTimer scadenza(lettore.scadenzaMs);
    bool scaduta = false, troppi = false;
    // Each pass waits at most 200 ms, or less when less time is left, so an expired deadline is
    // noticed even when the child writes nothing. The byte limit is checked after every read, so
    // memory grows at most one read past limiteByte.
    while (p.state() != QProcess::NotRunning) {
        if (scadenza.hasExpired()) {
            scaduta = true;
            break;
        }
        p.waitForReadyRead(int(qMin<qint64>(scadenza.remainingTime(), 200)));
        dati += p.readAllStandardOutput();
        if (dati.size() > lettore.limiteByte) {
            troppi = true;
            break;
        }
    }
    if (scaduta || troppi) {
        // The child is killed and then waited for, so the process has ended before QProcess goes
        // out of scope.
        p.kill();
        p.waitForFinished(5000);
        // The default of 120000 ms is shown, with format 'g' and 3 digits, as 120 seconds.
        if (scaduta)
            return fallita(
                QStringLiteral("La lettura dell'archivio Access non è finita entro %L1 secondi ed è "
                               "stata fermata: il file è probabilmente danneggiato.")
                    .arg(lettore.scadenzaMs / 1000.0, 0, 'g', 3));
        // limiteByte >> 20 gives whole megabytes, so the default 1 << 30 is shown as 1024 MB.
        return fallita(
            QStringLiteral("L'archivio Access dà più dati di quanti se ne possano leggere (oltre %1 MB): "
                           "il file è probabilmente danneggiato.")
                .arg(lettore.limiteByte >> 20));
    }
    // The loop can stop on NotRunning before the last output has been read, so what is left is
    // taken here and checked against the limit again.
    dati += p.readAllStandardOutput();
    if (dati.size() > lettore.limiteByte)
        return fallita(
            QStringLiteral("L'archivio Access dà più dati di quanti se ne possano leggere (oltre %1 MB): "
                           "il file è probabilmente danneggiato.")
                .arg(lettore.limiteByte >> 20));
    if (p.exitStatus() == QProcess::CrashExit)
        return fallita(QStringLiteral("La lettura dell'archivio Access si è interrotta di colpo: il file è "
                                      "probabilmente danneggiato."));

    TabellaJet t;
    Decodificatore d(dati);
    bool finita = false;
    qint64 dichiarate = -1, mandate = -1;
    while (auto trama = d.prossima()) {
        switch (trama->tipo) {
        case Tipo::Colonne:
            // Fields come in name/type pairs. A second 'C' frame is refused because rows are
            // checked against the first one.
            if (trama->campi.size() % 2 != 0 || !t.colonne.isEmpty())
                return fallita(
                    QStringLiteral("La lettura dell'archivio Access è incompleta: il file è danneggiato."));
            for (qsizetype i = 0; i < trama->campi.size(); i += 2)
                t.colonne.append({QString::fromUtf8(trama->campi[i]), trama->campi[i + 1].toInt()});
            break;
        case Tipo::Riga:
            if (trama->campi.size() != t.colonne.size())
                return fallita(
                    QStringLiteral("La lettura dell'archivio Access è incompleta: il file è danneggiato."));
            t.righe.append(trama->campi);
            break;
        case Tipo::Tabelle:
            for (const QByteArray &n : trama->campi)
                t.tabelle.append(QString::fromUtf8(n));
            break;
        // An 'E' frame wins over the child's exit code, which is 1 after a refusal. The tables
        // from an earlier 'T' frame are kept so that SenzaTabella can list them.
        case Tipo::Errore: {
            TabellaJet r;
            r.tabelle = t.tabelle;
            // A missing code field reads as 0, which is not a Rifiuto, so it gives the generic
            // message.
            r.errore = rifiuto(trama->campi.value(0).toInt(), t.tabelle) + NULLA_CAMBIATO;
            return r;
        }
        case Tipo::Fine:
            finita = true;
            mandate = trama->campi.value(0).toLongLong();
            dichiarate = trama->campi.value(1).toLongLong();
            break;
        }
    }
    // Covers a frame cut short, output with no 'F' frame, a non-zero exit without an 'E' frame,
    // and an 'F' frame whose sent count differs from the 'R' frames received.
    if (d.guasto() || !finita || p.exitCode() != 0 || mandate != t.righe.size())
        return fallita(
            QStringLiteral("La lettura dell'archivio Access è incompleta: il file è danneggiato."));
    // dichiarate is the count the table itself declares, so a table that says 12 rows but yields
    // 10 gets its own message.
    if (dichiarate != t.righe.size())
        return fallita(
            QStringLiteral("La tabella Tarvoni dell'archivio Access dichiara %1 righe ma se ne leggono "
                           "%2: il file è danneggiato.")
                .arg(dichiarate)
                .arg(t.righe.size()));
    return t;
}

}  // namespace jet
