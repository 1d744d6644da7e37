/*
 * Reads and writes the two card tables, Cartoline for cards sent and CodaCartoline for the queue
 * of sections waiting for a card. The readers query each table only when it exists, so a missing
 * table reads as an empty list, and they keep apart "no table" from a failed check through errore.
 * The public scriviCartoline opens a transaction and hands the connection to
 * detail::scriviCartoline. That function creates the schema, inserts cards, removes sections from
 * the queue and then adds or updates queued ones, in that order. Any failure comes back as text
 * and rolls the whole write back.
 */
#include "store/tabelle/cartoline.h"

#include "store/engine/enginepriv.h"
#include "store/sicurezza/errori.h"
#include "store/tabelle/cartolinepriv.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace store {

namespace {

// Empty text rather than Null in the columns of the unique index: SQLite holds Nulls
// apart, so the same card read twice from a file would be kept twice.
const char *const SCHEMA[] = {
    "CREATE TABLE IF NOT EXISTS Cartoline ("
    " caid INTEGER PRIMARY KEY,"
    " cacodice TEXT NOT NULL COLLATE NOCASE,"
    " cadataqso TEXT NOT NULL DEFAULT '',"
    " caoraqso TEXT NOT NULL DEFAULT '',"
    " cacall TEXT,"
    " cadata TEXT NOT NULL DEFAULT '',"
    " cavia TEXT NOT NULL DEFAULT '',"
    " caorigine TEXT,"
    " caregistrata TEXT)",
    "CREATE UNIQUE INDEX IF NOT EXISTS Cartoline_invio ON Cartoline (cacodice, cadataqso, caoraqso, cadata)",
    "CREATE TABLE IF NOT EXISTS CodaCartoline ("
    " cqcodice TEXT PRIMARY KEY COLLATE NOCASE,"
    " cqvia TEXT NOT NULL DEFAULT '',"
    " cqaggiunta TEXT)",
};

}  // namespace

Cartoline leggiCartoline(Database &archivio, QString *errore)
{
    // Cleared first so that every later isEmpty test sees only this call's failures;
    // connessioneAperta and esisteTabella report through the same text.
    errore->clear();
    QSqlDatabase db = detail::connessioneAperta(archivio, errore);
    if (!errore->isEmpty())
        return {};
    Cartoline c;
    // A false result means either no table or a failed check; the test after the block tells them
    // apart by errore.
    if (detail::esisteTabella(db, QStringLiteral("Cartoline"), errore)) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral(
                "SELECT caid, cacodice, cadataqso, caoraqso, cacall, cadata, cavia, caorigine, "
                "caregistrata FROM Cartoline ORDER BY cacodice, cadataqso, caoraqso, "
                "cadata, caid"))) {
            *errore = testoErrore(q.lastError());
            return {};
        }
        // The braced list fills Invio in field order (id, codice, dataQso, oraQso, call, data,
        // via, origine, registrato), which is the SELECT's column order, so the two must change
        // together.
        while (q.next())
            c.invii.append({q.value(0).toLongLong(), detail::testoONullo(q.value(1)),
                            detail::testoONullo(q.value(2)), detail::testoONullo(q.value(3)),
                            detail::testoONullo(q.value(4)), detail::testoONullo(q.value(5)),
                            detail::testoONullo(q.value(6)), detail::testoONullo(q.value(7)),
                            detail::testoONullo(q.value(8))});
        // next() returns false both at the end and on a failure; only lastError separates a
        // complete read from a cut one.
        if (q.lastError().isValid()) {
            *errore = testoErrore(q.lastError());
            return {};
        }
    }
    // Reached with an error when esisteTabella failed rather than finding no table, and then
    // nothing read so far is returned.
    if (!errore->isEmpty())
        return {};
    if (detail::esisteTabella(db, QStringLiteral("CodaCartoline"), errore)) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(
                QStringLiteral("SELECT cqcodice, cqvia, cqaggiunta FROM CodaCartoline ORDER BY cqcodice"))) {
            *errore = testoErrore(q.lastError());
            return {};
        }
        while (q.next())
            c.coda.append({detail::testoONullo(q.value(0)), detail::testoONullo(q.value(1)),
                           detail::testoONullo(q.value(2))});
        if (q.lastError().isValid()) {
            *errore = testoErrore(q.lastError());
            return {};
        }
    }
    if (!errore->isEmpty())
        return {};
    return c;
}

QList<Sezione> leggiSezioniCartoline(Database &archivio, QString *errore)
{
    errore->clear();
    QSqlDatabase db = detail::connessioneAperta(archivio, errore);
    if (!errore->isEmpty())
        return {};
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Tarvoni is read without an existence check. The registry fields come from column 2 onward by
    // campo(k), and the contact columns follow at fixed positions 13 to 19, so the SELECT list and
    // these indices must move together.
    if (!q.exec(
            QStringLiteral("SELECT rowid, secodice, senome, seindirizzo, secap, \"secittà\", seprovincia, "
                           "serecapito, senomededica, secall, sespecial, sewwlocator, seqslmanager, sedata, "
                           "seora, semodo, sefrequenza, sestatus, serst_dato, serst_ricevuto FROM Tarvoni "
                           "ORDER BY secodice, rowid"))) {
        *errore = testoErrore(q.lastError());
        return {};
    }
    QList<Sezione> lista;
    while (q.next()) {
        Sezione s;
        s.rowid = q.value(0).toLongLong();
        s.codice = detail::testoONullo(q.value(1));
        for (int k = 0; k < CAMPI_REGISTRO; ++k)
            s.campo(k) = detail::testoONullo(q.value(2 + k));
        s.data = detail::testoONullo(q.value(13));
        s.ora = detail::testoONullo(q.value(14));
        s.modo = detail::testoONullo(q.value(15));
        // A Null frequency or report reads as 0 through QVariant's conversions.
        s.frequenza = q.value(16).toDouble();
        s.stato = detail::testoONullo(q.value(17));
        s.rstDato = q.value(18).toInt();
        s.rstRicevuto = q.value(19).toInt();
        lista.append(s);
    }
    if (q.lastError().isValid()) {
        *errore = testoErrore(q.lastError());
        return {};
    }
    return lista;
}

QString detail::scriviCartoline(QSqlDatabase &conn, const ScritturaCartoline &scrittura)
{
    // An empty write returns before the schema step, so a no-op never creates the tables.
    if (scrittura.vuota())
        return QString();
    QSqlQuery q(conn);
    // Every statement uses IF NOT EXISTS, so running them on each write leaves an existing schema
    // as it is.
    for (const char *s : SCHEMA)
        if (!q.exec(QString::fromLatin1(s)))
            return testoErrore(q.lastError());
    QSqlQuery invio(conn), coda(conn), fuori(conn);
    // OR IGNORE with the unique index on section, contact date, contact time and date sent drops a
    // card already recorded, for example the same file imported twice, without failing the
    // transaction.
    if (!invio.prepare(QStringLiteral(
            "INSERT OR IGNORE INTO Cartoline (cacodice, cadataqso, caoraqso, cacall, cadata, cavia, "
            "caorigine, "
            "caregistrata) VALUES (:codice, :dataqso, :oraqso, :call, :data, :via, :origine, :registrata)")))
        return testoErrore(invio.lastError());
    // On a section already queued only the road changes and cqaggiunta keeps its first time:
    // queued at T1 by B, then again at T2 by D, the row holds D and T1.
    if (!coda.prepare(
            QStringLiteral("INSERT INTO CodaCartoline (cqcodice, cqvia, cqaggiunta) VALUES (:codice, "
                           ":via, :aggiunta) ON CONFLICT (cqcodice) DO UPDATE SET cqvia = :via")))
        return testoErrore(coda.lastError());
    if (!fuori.prepare(QStringLiteral("DELETE FROM CodaCartoline WHERE cqcodice = :codice")))
        return testoErrore(fuori.lastError());
    for (const Invio &i : scrittura.invii) {
        // The code is trimmed so that " A1" and "A1" hit the same unique key; the NOCASE collation
        // already ignores case.
        invio.bindValue(QStringLiteral(":codice"), i.codice.trimmed());
        // A null QString would bind as SQL Null, which the NOT NULL columns reject, and their
        // DEFAULT applies only when a column is left out of the INSERT.
        invio.bindValue(QStringLiteral(":dataqso"), i.dataQso.isNull() ? QStringLiteral("") : i.dataQso);
        invio.bindValue(QStringLiteral(":oraqso"), i.oraQso.isNull() ? QStringLiteral("") : i.oraQso);
        invio.bindValue(QStringLiteral(":call"), detail::nulloSeVuoto(i.call));
        invio.bindValue(QStringLiteral(":data"), i.data.isNull() ? QStringLiteral("") : i.data);
        invio.bindValue(QStringLiteral(":via"), i.via.isNull() ? QStringLiteral("") : i.via);
        invio.bindValue(QStringLiteral(":origine"), detail::nulloSeVuoto(i.origine));
        invio.bindValue(QStringLiteral(":registrata"), i.registrato);
        if (!invio.exec())
            return QStringLiteral("cartolina della sezione %1: %2")
                .arg(i.codice, testoErrore(invio.lastError()));
    }
    // Removals run before additions, so a code both in fuoriCoda and in inCoda ends up in the
    // queue.
    for (const QString &codice : scrittura.fuoriCoda) {
        fuori.bindValue(QStringLiteral(":codice"), codice.trimmed());
        if (!fuori.exec())
            return QStringLiteral("sezione %1: %2").arg(codice, testoErrore(fuori.lastError()));
    }
    for (const InCoda &c : scrittura.inCoda) {
        coda.bindValue(QStringLiteral(":codice"), c.codice.trimmed());
        coda.bindValue(QStringLiteral(":via"), c.via.isNull() ? QStringLiteral("") : c.via);
        coda.bindValue(QStringLiteral(":aggiunta"), c.aggiunta);
        if (!coda.exec())
            return QStringLiteral("sezione %1: %2").arg(c.codice, testoErrore(coda.lastError()));
    }
    // Releases the prepared statements before the caller commits.
    invio.finish();
    coda.finish();
    fuori.finish();
    return QString();
}

QString scriviCartoline(Database &archivio, const ScritturaCartoline &scrittura)
{
    QString errore;
    QSqlDatabase conn = detail::connessioneAperta(archivio, &errore);
    if (!errore.isEmpty())
        return errore;
    if (!conn.transaction())
        return testoErrore(conn.lastError());
    errore = detail::scriviCartoline(conn, scrittura);
    // Commit is tried only when every statement succeeded, and a failed commit is rolled back just
    // like a failed statement.
    if (errore.isEmpty() && !conn.commit())
        errore = testoErrore(conn.lastError());
    if (!errore.isEmpty())
        conn.rollback();
    return errore;
}

}  // namespace store
