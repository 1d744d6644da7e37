/*
 * Reads the section records for an import and writes its changes. leggiSezioni runs one
 * forward-only query through leggi. scriviImportazione opens a transaction on the archive's
 * connection and applies the record updates through aggiorna, then the kept contacts, then the
 * cards; it commits only when all three report no error and rolls back otherwise. versione
 * combines SQLite's data_version with this connection's total changes.
 */
#include "store/tabelle/sezioni.h"

#include "store/engine/enginepriv.h"
#include "store/sicurezza/copiasicura.h"
#include "store/sicurezza/errori.h"
#include "store/sicurezza/verificafile.h"
#include "store/tabelle/cartolinepriv.h"
#include "store/tabelle/conservatipriv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

namespace store {

namespace {

int intero(const QVariant &v)
{
    const double d = v.toDouble();
    return d > -1e9 && d < 1e9 ? int(d) : 0;
}

// A forward-only reading of the open database; false, with the reason, when it fails.
bool leggi(Database &db, QSqlQuery *q, const QString &sql, QString *errore)
{
    // Cleared first because a failure of connessioneAperta is seen only as a non-empty errore, and
    // a leftover message would read as one.
    errore->clear();
    *q = QSqlQuery(detail::connessioneAperta(db, errore));
    if (!errore->isEmpty())
        return false;
    q->setForwardOnly(true);
    if (q->exec(sql))
        return true;
    *errore = testoErrore(q->lastError());
    return false;
}

}  // namespace

QList<Sezione> leggiSezioni(Database &archivio, QString *errore)
{
    QList<Sezione> sezioni;
    QSqlQuery q;
    // Sorted by code and then rowid, so records sharing a code keep a fixed order.
    if (!leggi(
            archivio, &q,
            QStringLiteral("SELECT rowid, secodice, senome, secall, sespecial, sewwlocator, sedata, seora, "
                           "semodo, sefrequenza, serst_dato, serst_ricevuto, sestatus FROM Tarvoni "
                           "ORDER BY secodice, rowid"),
            errore))
        return {};
    while (q.next()) {
        Sezione s;
        s.rowid = q.value(0).toLongLong();
        s.codice = detail::testoONullo(q.value(1));
        s.nome = detail::testoONullo(q.value(2));
        s.call = detail::testoONullo(q.value(3));
        s.special = detail::testoONullo(q.value(4));
        s.locatore = detail::testoONullo(q.value(5));
        s.data = detail::testoONullo(q.value(6));
        s.ora = detail::testoONullo(q.value(7));
        s.modo = detail::testoONullo(q.value(8));
        s.frequenza = q.value(9).toDouble();
        // The reports go through intero, so an out-of-range or non-numeric stored value reads as 0
        // instead of overflowing int.
        s.rstDato = intero(q.value(10));
        s.rstRicevuto = intero(q.value(11));
        s.stato = detail::testoONullo(q.value(12));
        sezioni.append(s);
    }
    // A step error ends the loop early, and the rows read so far are still returned, with the
    // reason in *errore.
    if (q.lastError().isValid())
        *errore = testoErrore(q.lastError());
    else
        errore->clear();
    return sezioni;
}

namespace {

// The updates of the section records, inside the caller's transaction.
QString aggiorna(QSqlDatabase &conn, const QList<Aggiornamento> &aggiornamenti)
{
    QString errore;
    // Both statements are prepared once and reused for every change; soloStato picks which one
    // runs.
    QSqlQuery contatto(conn), stato(conn);
    const bool pronte =
        contatto.prepare(QStringLiteral(
            "UPDATE Tarvoni SET sedata = :data, seora = :ora, semodo = :modo, sefrequenza = :freq, "
            "serst_dato = :dato, serst_ricevuto = :ricevuto, sestatus = :stato, "
            "sewwlocator = COALESCE(:locatore, sewwlocator) WHERE rowid = :rowid")) &&
        stato.prepare(QStringLiteral("UPDATE Tarvoni SET sestatus = :stato, "
                                     "sewwlocator = COALESCE(:locatore, sewwlocator) WHERE rowid = :rowid"));
    // The && above skips preparing stato when contatto fails, so the error comes from contatto
    // when it has one, else from stato.
    if (!pronte)
        errore = testoErrore((contatto.lastError().isValid() ? contatto : stato).lastError());
    for (const Aggiornamento &a : aggiornamenti) {
        // After the first failure the remaining changes are skipped, and the caller rolls the
        // whole transaction back.
        if (!errore.isEmpty())
            break;
        QSqlQuery &q = a.soloStato ? stato : contatto;
        if (!a.soloStato) {
            q.bindValue(QStringLiteral(":data"), a.data);
            // A null time or mode is stored as empty text, not Null.
            q.bindValue(QStringLiteral(":ora"), a.ora.isNull() ? QStringLiteral("") : a.ora);
            q.bindValue(QStringLiteral(":modo"), a.modo.isNull() ? QStringLiteral("") : a.modo);
            q.bindValue(QStringLiteral(":freq"), a.frequenza);
            q.bindValue(QStringLiteral(":dato"), a.rstDato);
            q.bindValue(QStringLiteral(":ricevuto"), a.rstRicevuto);
        }
        q.bindValue(QStringLiteral(":stato"), a.stato);
        // An empty locator binds Null, which COALESCE turns back into the stored value, so no
        // locator is ever cleared here.
        q.bindValue(QStringLiteral(":locatore"), a.locatore.isEmpty() ? QVariant() : QVariant(a.locatore));
        q.bindValue(QStringLiteral(":rowid"), a.rowid);
        if (!q.exec())
            errore = QStringLiteral("sezione %1: %2").arg(a.codice, testoErrore(q.lastError()));
        else if (q.numRowsAffected() != 1)
            errore = QStringLiteral("sezione %1: il record non esiste più").arg(a.codice);
    }
    // Both statements are released before the caller commits or rolls back.
    contatto.finish();
    stato.finish();
    return errore;
}

}  // namespace

QString scriviAggiornamenti(Database &archivio, const QList<Aggiornamento> &aggiornamenti)
{
    // The updates alone: empty kept contacts and the default empty cards, in the same single
    // transaction.
    return scriviImportazione(archivio, aggiornamenti, {});
}

qint64 versione(Database &archivio)
{
    QString errore;
    QSqlDatabase db = detail::connessioneAperta(archivio, &errore);
    if (!errore.isEmpty())
        return -1;
    // data_version moves with the commits of other connections, total_changes with ours.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA data_version")) || !q.next())
        return -1;
    const qint64 altri = q.value(0).toLongLong();
    q.finish();
    const QVariant h = db.driver()->handle();
    // The driver handle carries the connection's sqlite3 pointer, which total_changes needs.
    sqlite3 *s = h.isValid() ? *static_cast<sqlite3 *const *>(h.constData()) : nullptr;
    // data_version fills the upper 32 bits and total_changes the lower ones: data_version 3 with 5
    // changes gives 3·2^32 + 5 = 12884901893. Without a handle only the upper part is returned.
    return s ? (altri << 32) + sqlite3_total_changes(s) : altri << 32;
}

QString scriviImportazione(Database &archivio, const QList<Aggiornamento> &aggiornamenti,
                           const ScritturaCollegamenti &collegamenti, const ScritturaCartoline &cartoline)
{
    QString errore;
    QSqlDatabase conn = detail::connessioneAperta(archivio, &errore);
    if (!errore.isEmpty())
        return errore;
    // A transaction that cannot begin returns before anything is written.
    if (!conn.transaction())
        return testoErrore(conn.lastError());
    errore = aggiorna(conn, aggiornamenti);
    if (errore.isEmpty())
        errore = detail::scriviCollegamenti(conn, collegamenti);
    if (errore.isEmpty())
        errore = detail::scriviCartoline(conn, cartoline);
    // A failed commit is treated like any other failure and rolled back.
    if (errore.isEmpty() && !conn.commit())
        errore = testoErrore(conn);
    if (!errore.isEmpty())
        conn.rollback();
    return errore;
}

}  // namespace store
