/*
 * Turns SQLite result codes, Qt Sql errors and system error numbers into Italian sentences that
 * end with the number. testoErroreSqlite picks its text first by a few extended codes, then by the
 * primary code, and shows the primary number; the overload with an archive text puts that text
 * before the number. The QSqlError overload of testoErrore turns a constraint failure with a text
 * of its own into the trigger case. The connection overload asks the sqlite3 handle for its
 * extended code only when Qt kept no number. spiegaErrore works on text alone.
 */
#include "store/sicurezza/errori.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>

#include <sqlite3.h>

#include <cerrno>

namespace store {

QString testoErroreSqlite(int codice)
{
    // The primary code is the low byte of an extended one: SQLITE_IOERR_NOMEM is 10 | (12 << 8),
    // and masking it gives 10, SQLITE_IOERR.
    const int primario = codice & 0xff;
    QString testo;
    // Extended codes that tell the user something the primary one does not.
    switch (codice) {
    case SQLITE_READONLY_DBMOVED:
        testo = QStringLiteral("l'archivio è stato spostato o sostituito mentre era aperto");
        break;
    case SQLITE_READONLY_DIRECTORY:
    case SQLITE_CANTOPEN_ISDIR:
        testo = QStringLiteral(
            "la cartella dell'archivio non si può scrivere o il nome è quello di una cartella");
        break;
    case SQLITE_IOERR_NOMEM:
        testo = QStringLiteral("memoria esaurita");
        break;
    default:
        break;
    }
    if (testo.isEmpty()) {
        switch (primario) {
        case SQLITE_OK:
            testo = QStringLiteral("nessun errore");
            break;
        case SQLITE_ERROR:
            testo = QStringLiteral("istruzione non eseguibile sull'archivio");
            break;
        case SQLITE_INTERNAL:
            testo = QStringLiteral("errore interno del motore di database");
            break;
        case SQLITE_PERM:
            testo = QStringLiteral("accesso all'archivio negato");
            break;
        case SQLITE_ABORT:
            testo = QStringLiteral("operazione interrotta");
            break;
        case SQLITE_BUSY:
            testo = QStringLiteral("l'archivio è in uso da un altro programma");
            break;
        case SQLITE_LOCKED:
            testo = QStringLiteral("l'archivio è impegnato da un'altra operazione in corso");
            break;
        case SQLITE_NOMEM:
            testo = QStringLiteral("memoria esaurita");
            break;
        case SQLITE_READONLY:
            testo = QStringLiteral("l'archivio è in sola lettura");
            break;
        case SQLITE_INTERRUPT:
            testo = QStringLiteral("operazione interrotta");
            break;
        case SQLITE_IOERR:
            testo = QStringLiteral("errore di lettura o scrittura sul disco");
            break;
        case SQLITE_CORRUPT:
            testo = QStringLiteral("l'archivio è danneggiato");
            break;
        case SQLITE_NOTFOUND:
            testo = QStringLiteral("operazione sconosciuta al motore di database");
            break;
        case SQLITE_FULL:
            testo = QStringLiteral("spazio esaurito sul disco");
            break;
        case SQLITE_CANTOPEN:
            testo = QStringLiteral("impossibile aprire il file dell'archivio");
            break;
        case SQLITE_PROTOCOL:
            testo = QStringLiteral("conflitto di blocchi con un altro programma");
            break;
        case SQLITE_SCHEMA:
            testo = QStringLiteral("la struttura dell'archivio è cambiata nel frattempo");
            break;
        case SQLITE_TOOBIG:
            testo = QStringLiteral("valore troppo grande");
            break;
        case SQLITE_CONSTRAINT:
            testo = QStringLiteral("il valore viola una regola della tabella");
            break;
        case SQLITE_MISMATCH:
            testo = QStringLiteral("tipo di dato non adatto al campo");
            break;
        case SQLITE_MISUSE:
            testo = QStringLiteral("uso scorretto del motore di database");
            break;
        case SQLITE_NOLFS:
            testo = QStringLiteral("il sistema non gestisce file così grandi");
            break;
        case SQLITE_AUTH:
            testo = QStringLiteral("operazione non autorizzata");
            break;
        case SQLITE_RANGE:
            testo = QStringLiteral("parametro fuori intervallo");
            break;
        case SQLITE_NOTADB:
            testo = QStringLiteral("il file non è un archivio di database");
            break;
        // Codes outside the table, including ones newer than it, get a generic sentence rather
        // than an empty one.
        default:
            testo = QStringLiteral("errore del motore di database");
            break;
        }
    }
    // The number is always the primary code, so SQLITE_IOERR_NOMEM reads "memoria esaurita (errore
    // 10)", not its extended value.
    return QStringLiteral("%1 (errore %2)").arg(testo).arg(primario);
}

QString testoErroreSqlite(int codice, const QString &testoDellArchivio)
{
    QString testo = testoErroreSqlite(codice);
    // The base sentence always ends with " (errore N)", so the archive text lands just before it,
    // e.g. "il valore viola una regola della tabella: <text> (errore 19)" for
    // SQLITE_CONSTRAINT_TRIGGER.
    const qsizetype numero = testo.lastIndexOf(QStringLiteral(" (errore "));
    return testo.insert(numero, QStringLiteral(": ") + testoDellArchivio);
}

QString testoErrore(const QSqlError &errore)
{
    bool numero = false;
    const int codice = errore.nativeErrorCode().toInt(&numero);
    // An empty or non-numeric native code gives the SQLITE_ERROR sentence, "(errore 1)".
    if (!numero)
        return testoErroreSqlite(SQLITE_ERROR);
    const QString testoArchivio = errore.databaseText();
    // SQLite's own constraint texts all say "constraint failed"; any other is a RAISE.
    if ((codice & 0xff) == SQLITE_CONSTRAINT && !testoArchivio.isEmpty() &&
        !testoArchivio.contains(QLatin1String("constraint failed")))
        return testoErroreSqlite(SQLITE_CONSTRAINT_TRIGGER, testoArchivio);
    // Every other failure keeps the code the driver gave, with no archive text added.
    return testoErroreSqlite(codice);
}

QString testoErrore(const QSqlDatabase &connessione)
{
    // A numeric code kept by Qt wins; the handle is asked only when there is none.
    const QSqlError errore = connessione.lastError();
    bool numero = false;
    errore.nativeErrorCode().toInt(&numero);
    if (numero)
        return testoErrore(errore);
    // The driver's handle is a QVariant holding a sqlite3 pointer; checking its type name first
    // keeps the cast to the SQLite driver, and a null pointer of a closed connection is skipped.
    const QVariant handle = connessione.driver() ? connessione.driver()->handle() : QVariant();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        if (sqlite3 *db = *static_cast<sqlite3 *const *>(handle.constData())) {
            const int codice = sqlite3_extended_errcode(db);
            // SQLITE_ROW and SQLITE_DONE are step results, not failures, so like SQLITE_OK they
            // fall through.
            if (codice != SQLITE_OK && codice != SQLITE_ROW && codice != SQLITE_DONE)
                return testoErroreSqlite(codice);
        }
    // Reached with no numeric code, so this yields the SQLITE_ERROR sentence.
    return testoErrore(errore);
}

QString testoErroreSistema(int numero)
{
    QString testo;
    switch (numero) {
    // A full disk and an exceeded quota, where the system has one, read the same, and with the
    // same words as SQLITE_FULL, so the user sees one message whichever layer noticed.
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        testo = QStringLiteral("spazio esaurito sul disco");
        break;
    case EACCES:
    case EPERM:
        testo = QStringLiteral("accesso negato (cartella o file in sola lettura)");
        break;
    case EROFS:
        testo = QStringLiteral("il disco è in sola lettura");
        break;
    case ENOENT:
        testo = QStringLiteral("file non trovato");
        break;
    case EEXIST:
        testo = QStringLiteral("il file esiste già");
        break;
    case EISDIR:
        testo = QStringLiteral("il nome è quello di una cartella, non di un file");
        break;
    case ENOTDIR:
        testo = QStringLiteral("una parte del percorso non è una cartella");
        break;
    case EIO:
        testo = QStringLiteral("errore di lettura o scrittura sul disco");
        break;
    case EXDEV:
        testo = QStringLiteral("i due file stanno su dischi diversi");
        break;
    case EMLINK:
        testo = QStringLiteral("troppi collegamenti allo stesso file");
        break;
    case ELOOP:
        testo = QStringLiteral("troppi collegamenti simbolici uno dentro l'altro");
        break;
    case ENAMETOOLONG:
        testo = QStringLiteral("nome di file troppo lungo");
        break;
    case EBUSY:
    case ETXTBSY:
        testo = QStringLiteral("il file è in uso");
        break;
    case EFBIG:
        testo = QStringLiteral("file troppo grande");
        break;
    case ENOMEM:
        testo = QStringLiteral("memoria esaurita");
        break;
    case EMFILE:
    case ENFILE:
        testo = QStringLiteral("troppi file aperti");
        break;
    // Where EOPNOTSUPP has the same value as ENOTSUP, a second label would be a duplicate case;
    // the guard adds it only when they differ.
    case ENOTSUP:
#if defined(EOPNOTSUPP) && EOPNOTSUPP != ENOTSUP
    case EOPNOTSUPP:
#endif
        testo = QStringLiteral("operazione non consentita da questo disco");
        break;
    default:
        testo = QStringLiteral("errore di sistema");
        break;
    }
    // The number is the raw errno value, which differs between systems for the same cause.
    return QStringLiteral("%1 (errore di sistema %2)").arg(testo).arg(numero);
}

QString testoErroreSistema(const std::error_code &ec)
{
    // Only the value is read, so ec is taken as an errno number whatever its category.
    return testoErroreSistema(ec.value());
}

QString spiegaErrore(const QString &errore)
{
    // Case-insensitive substring match: "database is locked" gets the in-use sentence in front; a
    // text matching both kinds is told as in use, and any other text comes back unchanged.
    if (errore.contains(QLatin1StringView("locked"), Qt::CaseInsensitive) ||
        errore.contains(QLatin1StringView("busy"), Qt::CaseInsensitive))
        return QStringLiteral("l'archivio è in uso da un altro programma: %1").arg(errore);
    if (errore.contains(QLatin1StringView("readonly"), Qt::CaseInsensitive) ||
        errore.contains(QLatin1StringView("read-only"), Qt::CaseInsensitive))
        return QStringLiteral("l'archivio è in sola lettura: %1").arg(errore);
    return errore;
}

}  // namespace store
