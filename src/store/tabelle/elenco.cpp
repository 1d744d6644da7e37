/*
 * Reads and edits the Tarvoni section records. leggiRegistro returns each record's rowid, code and
 * registry fields in code order. scriviRegistro, in one transaction, inserts new sections and then
 * applies field edits, each matched by both rowid and code. leggiTabella returns every column that
 * campiTarvoni names, with one list of values per row. Any failure rolls back the whole write, and
 * a failure is reported as text.
 */
#include "store/tabelle/elenco.h"

#include "store/engine/enginepriv.h"
#include "store/sicurezza/errori.h"
#include "store/tabelle/tarvoni.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace store {

QList<Sezione> leggiRegistro(Database &archivio, QString *errore)
{
    errore->clear();
    QSqlDatabase db = detail::connessioneAperta(archivio, errore);
    if (!errore->isEmpty())
        return {};
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(
            QStringLiteral("SELECT rowid, secodice, senome, seindirizzo, secap, \"secittà\", seprovincia, "
                           "serecapito, senomededica, secall, sespecial, sewwlocator, seqslmanager "
                           "FROM Tarvoni ORDER BY secodice, rowid"))) {
        *errore = testoErrore(q.lastError());
        return {};
    }
    QList<Sezione> lista;
    while (q.next()) {
        Sezione s;
        s.rowid = q.value(0).toLongLong();
        s.codice = q.value(1).toString();
        for (int k = 0; k < CAMPI_REGISTRO; ++k)
            s.campo(k) = detail::testoONullo(q.value(2 + k));
        lista.append(s);
    }
    if (q.lastError().isValid()) {
        *errore = testoErrore(q.lastError());
        return {};
    }
    return lista;
}

QString scriviRegistro(Database &archivio, const QList<Sezione> &nuove,
                       const QList<ModificaRegistro> &modifiche)
{
    QString errore;
    QSqlDatabase conn = detail::connessioneAperta(archivio, &errore);
    if (!errore.isEmpty())
        return errore;
    if (!conn.transaction())
        return testoErrore(conn.lastError());
    {
        QSqlQuery inserisci(conn);
        // New records get status 'N'. The placeholders :c0 onward are bound below by field index
        // k, so this column list must follow the order of campo(k).
        if (!inserisci.prepare(QStringLiteral("INSERT INTO Tarvoni (secodice, senome, seindirizzo, secap, "
                                              "\"secittà\", seprovincia, serecapito, "
                                              "senomededica, secall, sespecial, sewwlocator, seqslmanager, "
                                              "sestatus) VALUES (:codice, :c0, :c1, "
                                              ":c2, :c3, :c4, :c5, :c6, :c7, :c8, :c9, :c10, 'N')")))
            errore = testoErrore(inserisci.lastError());
        // The test at the top of the loop skips every insert after a failed prepare and stops at
        // the first failed insert.
        for (const Sezione &s : nuove) {
            if (!errore.isEmpty())
                break;
            inserisci.bindValue(QStringLiteral(":codice"), s.codice);
            // Only the name is written as empty text when missing; every other field goes through
            // nulloSeVuoto.
            for (int k = 0; k < CAMPI_REGISTRO; ++k)
                inserisci.bindValue(QStringLiteral(":c%1").arg(k),
                                    k == RegNome
                                        ? QVariant(s.campo(k).isNull() ? QStringLiteral("") : s.campo(k))
                                        : detail::nulloSeVuoto(s.campo(k)));
            if (!inserisci.exec())
                errore = QStringLiteral("sezione %1: %2").arg(s.codice, testoErrore(inserisci.lastError()));
        }
        inserisci.finish();
        // One statement per field: the column names are ours, never the file's.
        QList<QSqlQuery> aggiorna;
        // One UPDATE per field, prepared once and indexed by field number. The column comes from
        // colonnaRegistro and is quoted, and only the value is bound.
        for (int k = 0; k < CAMPI_REGISTRO && errore.isEmpty(); ++k) {
            aggiorna.append(QSqlQuery(conn));
            if (!aggiorna[k].prepare(
                    QStringLiteral("UPDATE Tarvoni SET %1 = :valore WHERE rowid = :rowid AND "
                                   "secodice = :codice")
                        .arg(detail::quoteIdentifier(colonnaRegistro(k)))))
                errore = testoErrore(aggiorna[k].lastError());
        }
        for (const ModificaRegistro &m : modifiche) {
            // After a failed prepare aggiorna holds fewer statements than fields, and this break
            // keeps the loop below from indexing one that is missing.
            if (!errore.isEmpty())
                break;
            // Each pair names a field index, which selects the prepared UPDATE of that column, and
            // its new value.
            for (const auto &[campo, valore] : m.valori) {
                QSqlQuery &q = aggiorna[campo];
                q.bindValue(QStringLiteral(":valore"), valore);
                q.bindValue(QStringLiteral(":rowid"), m.rowid);
                // Matching both rowid and code means a record that was deleted, or whose rowid now
                // holds another section, changes no row.
                q.bindValue(QStringLiteral(":codice"), m.codice);
                if (!q.exec()) {
                    errore = QStringLiteral("sezione %1: %2").arg(m.codice, testoErrore(q.lastError()));
                    break;
                }
                // Anything but one row changed is treated as a vanished record, and the whole
                // write, inserts included, is rolled back.
                if (q.numRowsAffected() != 1) {
                    errore = QStringLiteral("sezione %1: il record non esiste più").arg(m.codice);
                    break;
                }
            }
        }
        for (QSqlQuery &q : aggiorna)
            q.finish();
    }
    if (errore.isEmpty() && !conn.commit())
        errore = testoErrore(conn);
    if (!errore.isEmpty())
        conn.rollback();
    return errore;
}

QList<QVariantList> leggiTabella(Database &archivio, QStringList *colonne, QString *errore)
{
    errore->clear();
    QSqlDatabase db = detail::connessioneAperta(archivio, errore);
    if (!errore->isEmpty())
        return {};
    *colonne = campiTarvoni();
    // The column names are quoted before they go into the SELECT text; colonne is already filled
    // even when the query then fails.
    QStringList citate;
    for (const QString &c : *colonne)
        citate << detail::quoteIdentifier(c);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT %1 FROM Tarvoni ORDER BY secodice, rowid").arg(citate.join(u',')))) {
        *errore = testoErrore(q.lastError());
        return {};
    }
    QList<QVariantList> righe;
    while (q.next()) {
        QVariantList r;
        // Each row holds one value per column, in the order of colonne.
        for (int k = 0; k < colonne->size(); ++k)
            r << q.value(k);
        righe << r;
    }
    if (q.lastError().isValid()) {
        *errore = testoErrore(q.lastError());
        return {};
    }
    return righe;
}

}  // namespace store
