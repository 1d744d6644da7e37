/*
 * Moves data between the Tarvoni table and the ADIF import and export through Qt SQL. leggiSezioni
 * reads the section records with their rowids. scrivi later updates rows by those rowids, reaching
 * them through each proposal's index into that same list, so it needs the list the pairing was
 * built from. copiaDiSicurezza snapshots the database with VACUUM INTO and checks the copy's row
 * count. leggiLavorate reads the worked rows for the export.
 */
#include "adif/archivio.h"

#include "store/verificafile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>


namespace adif {

namespace {

// Keeps SQL NULL as a null QString, so callers can tell it apart with isNull.
QString testoOVuoto(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString();
}

int intero(const QVariant &v)
{
    const double d = v.toDouble();
    return d > -1e9 && d < 1e9 ? int(d) : 0;
}

}  // namespace

QList<Sezione> leggiSezioni(const QSqlDatabase &db, QString *errore)
{
    QList<Sezione> sezioni;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Rows with equal codes come back in rowid order, so the order is stable between reads.
    if (!q.exec(
            QStringLiteral("SELECT rowid, secodice, senome, secall, sespecial, sewwlocator, sedata, seora, "
                           "semodo, sefrequenza, serst_dato, serst_ricevuto, sestatus FROM Tarvoni "
                           "ORDER BY secodice, rowid"))) {
        *errore = q.lastError().text();
        return {};
    }
    while (q.next()) {
        Sezione s;
        s.rowid = q.value(0).toLongLong();
        s.codice = testoOVuoto(q.value(1));
        s.nome = testoOVuoto(q.value(2));
        s.call = testoOVuoto(q.value(3));
        s.special = testoOVuoto(q.value(4));
        s.locatore = testoOVuoto(q.value(5));
        s.data = testoOVuoto(q.value(6));
        s.ora = testoOVuoto(q.value(7));
        s.modo = testoOVuoto(q.value(8));
        s.frequenza = q.value(9).toDouble();
        s.rstDato = intero(q.value(10));
        s.rstRicevuto = intero(q.value(11));
        s.stato = testoOVuoto(q.value(12));
        sezioni.append(s);
    }
    // An error during iteration still returns the rows already read, together with the error text.
    if (q.lastError().isValid())
        *errore = q.lastError().text();
    else
        errore->clear();
    return sezioni;
}

Copia copiaDiSicurezza(const QSqlDatabase &db, const QString &cartella, const QDateTime &quando)
{
    Copia c;
    const QString base = QDir(cartella).filePath(
        QStringLiteral("Tarvoni-%1").arg(quando.toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    c.file = base + QStringLiteral(".bak");
    // If the name is taken, the loop tries base-2.bak, then base-3.bak, and so on, until a name is
    // free.
    for (int n = 2; QFileInfo::exists(c.file); ++n)
        c.file = base + QStringLiteral("-%1.bak").arg(n);

    // The live row count is taken just before the copy, to be compared with the copy's own count
    // afterwards; -1 marks a failed count.
    qint64 righe = -1;
    {
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("SELECT count(*) FROM Tarvoni")) && q.next())
            righe = q.value(0).toLongLong();
        // Releases the count's result before the same query object is reused for VACUUM.
        q.finish();
        // VACUUM INTO writes a consistent copy through the open connection, whatever the
        // state of the file on disk.
        q.prepare(QStringLiteral("VACUUM INTO :file"));
        // VACUUM INTO takes an expression, so the path is bound as a value rather than spliced
        // into the SQL.
        q.bindValue(QStringLiteral(":file"), QDir::toNativeSeparators(c.file));
        if (!q.exec()) {
            c.errore = q.lastError().text();
            q.finish();
            // Removes any partial file left by a failed VACUUM.
            QFile::remove(c.file);
            return c;
        }
        q.finish();
    }
    const store::Verifica v = store::verificaFile(c.file, false);
    if (!v.errore.isEmpty())
        c.errore = v.errore;
    else if (v.righe != righe)
        c.errore = QStringLiteral("la copia ha %1 righe invece di %2").arg(v.righe).arg(righe);
    return c;
}

QString scrivi(const QSqlDatabase &db, const QList<Sezione> &sezioni, const Abbinamento &abbinamento)
{
    QSqlDatabase conn = db;
    if (!conn.transaction())
        return conn.lastError().text();
    QString errore;
    {
        QSqlQuery contatto(conn), stato(conn);
        // Both statements are prepared once and reused for every proposal. Because of COALESCE, a
        // null locator keeps the stored one, and an empty proposed locator is bound as null, so it
        // never clears the field.
        const bool pronte =
            contatto.prepare(QStringLiteral(
                "UPDATE Tarvoni SET sedata = :data, seora = :ora, semodo = :modo, sefrequenza = :freq, "
                "serst_dato = :dato, serst_ricevuto = :ricevuto, sestatus = :stato, "
                "sewwlocator = COALESCE(:locatore, sewwlocator) WHERE rowid = :rowid")) &&
            stato.prepare(
                QStringLiteral("UPDATE Tarvoni SET sestatus = :stato, "
                               "sewwlocator = COALESCE(:locatore, sewwlocator) WHERE rowid = :rowid"));
        if (!pronte)
            errore = (contatto.lastError().isValid() ? contatto : stato).lastError().text();
        for (const Proposta &p : abbinamento.proposte) {
            if (!errore.isEmpty())
                break;
            if (!p.scrive())
                continue;
            const Sezione &s = sezioni.at(p.sezione);
            const Contatto &c = p.contatto;
            // A confirmation only sets the status and locator; the other actions also overwrite
            // the contact fields.
            QSqlQuery &q = p.azione == Azione::Conferma ? stato : contatto;
            if (p.azione != Azione::Conferma) {
                q.bindValue(QStringLiteral(":data"),
                            c.data.isValid() ? QVariant(c.data.toString(Qt::ISODate)) : QVariant());
                // A null time or mode is written as empty text, while an invalid date is written
                // as NULL.
                q.bindValue(QStringLiteral(":ora"), c.ora.isNull() ? QStringLiteral("") : c.ora);
                q.bindValue(QStringLiteral(":modo"), c.modo.isNull() ? QStringLiteral("") : c.modo);
                q.bindValue(QStringLiteral(":freq"), c.frequenza);
                q.bindValue(QStringLiteral(":dato"), c.rstDato);
                q.bindValue(QStringLiteral(":ricevuto"), c.rstRicevuto);
            }
            q.bindValue(QStringLiteral(":stato"), p.stato);
            q.bindValue(QStringLiteral(":locatore"),
                        p.locatore.isEmpty() ? QVariant() : QVariant(p.locatore));
            q.bindValue(QStringLiteral(":rowid"), s.rowid);
            // No affected row means the record went away after it was read; that error rolls back
            // everything.
            if (!q.exec())
                errore = QStringLiteral("sezione %1: %2").arg(s.codice, q.lastError().text());
            else if (q.numRowsAffected() != 1)
                errore = QStringLiteral("sezione %1: il record non esiste più").arg(s.codice);
        }
        contatto.finish();
        stato.finish();
    }
    if (errore.isEmpty() && !conn.commit())
        errore = conn.lastError().text();
    // Rolls back after any failure, including a failed commit.
    if (!errore.isEmpty())
        conn.rollback();
    return errore;
}

QList<Esportato> leggiLavorate(const QSqlDatabase &db, int *senzaCall, QString *errore)
{
    QList<Esportato> lista;
    *senzaCall = 0;
    errore->clear();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT secall, sespecial, sedata, seora, semodo, sefrequenza, serst_dato, "
                               "serst_ricevuto, sewwlocator, sestatus FROM Tarvoni "
                               "WHERE sestatus IN ('L', 'C', 'A') ORDER BY secodice, rowid"))) {
        *errore = q.lastError().text();
        return {};
    }
    while (q.next()) {
        Esportato e;
        // Falls back to the special call. If both are blank after trimming, for example "  " and
        // NULL, the row is only counted in senzaCall.
        e.call = testoOVuoto(q.value(0)).trimmed();
        if (e.call.isEmpty())
            e.call = testoOVuoto(q.value(1)).trimmed();
        if (e.call.isEmpty()) {
            ++*senzaCall;
            continue;
        }
        e.data = testoOVuoto(q.value(2));
        e.ora = testoOVuoto(q.value(3));
        e.modo = testoOVuoto(q.value(4));
        e.frequenza = q.value(5).toDouble();
        e.rstDato = intero(q.value(6));
        e.rstRicevuto = intero(q.value(7));
        e.locatore = testoOVuoto(q.value(8));
        // The status is returned trimmed and in upper case.
        e.stato = testoOVuoto(q.value(9)).trimmed().toUpper();
        lista.append(e);
    }
    if (q.lastError().isValid())
        *errore = q.lastError().text();
    return lista;
}

}  // namespace adif
