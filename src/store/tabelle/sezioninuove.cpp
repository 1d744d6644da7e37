/*
 * Fills the section table as a whole, either in a new archive file or in place of every row of the
 * open archive. Both paths open one transaction and hand the rows to scriviRighe. It adds the
 * missing extra columns, inserts the rows through one prepared statement and checks the row count;
 * any error rolls the transaction back. The new-file path first runs the schema's statements on
 * its own uniquely named connection, and removes the file on failure.
 */
#include "store/tabelle/sezioninuove.h"

#include "store/engine/enginepriv.h"
#include "store/sicurezza/copiasicura.h"
#include "store/sicurezza/errori.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

namespace store {

namespace {

// Lines whose trimmed text starts with -- are dropped, the rest are split at each semicolon, and
// blank pieces are discarded. For example, "CREATE TABLE a(x);\n-- note\nCREATE INDEX i ON a(x);"
// yields two statements.
QStringList istruzioni(const QString &schema)
{
    QStringList righe;
    for (const QString &r : schema.split(u'\n'))
        if (!r.trimmed().startsWith(QStringLiteral("--")))
            righe.append(r);
    QStringList out;
    for (const QString &i : righe.join(u'\n').split(u';'))
        if (!i.trimmed().isEmpty())
            out.append(i);
    return out;
}

// Adds the extra columns the table lacks (names compared as SQLite does, without regard
// to case), then inserts every row; inside the caller's transaction.
QString scriviRighe(QSqlDatabase &conn, const SezioniNuove &sezioni)
{
    QSqlQuery q(conn);
    // The column names are read once, before any ALTER, and compared without regard to case: an
    // existing SeNome stops senome from being added.
    const QSqlRecord tabella = conn.record(QStringLiteral("Tarvoni"));
    for (const QString &c : sezioni.extra) {
        bool presente = false;
        for (int i = 0; i < tabella.count(); ++i)
            presente = presente || tabella.fieldName(i).compare(c, Qt::CaseInsensitive) == 0;
        if (presente)
            continue;
        // Added columns are TEXT with NOCASE collation, their names quoted through
        // quoteIdentifier.
        if (!q.exec(QStringLiteral("ALTER TABLE Tarvoni ADD COLUMN %1 TEXT COLLATE NOCASE")
                        .arg(detail::quoteIdentifier(c))))
            return testoErrore(q.lastError());
    }
    QStringList nomi, segnaposti;
    for (qsizetype i = 0; i < sezioni.colonne.size(); ++i) {
        nomi << detail::quoteIdentifier(sezioni.colonne[i]);
        // The placeholders :v0, :v1, ... are bound by position below, the i-th to colonne[i].
        segnaposti << QStringLiteral(":v%1").arg(i);
    }
    if (!q.prepare(QStringLiteral("INSERT INTO Tarvoni (%1) VALUES (%2)")
                       .arg(nomi.join(u','), segnaposti.join(u','))))
        return testoErrore(q.lastError());
    for (const QVariantList &riga : sezioni.righe) {
        for (qsizetype i = 0; i < sezioni.colonne.size(); ++i)
            q.bindValue(int(i), i < riga.size() ? riga[i] : QVariant());
        if (!q.exec())
            return testoErrore(q.lastError());
    }
    q.finish();
    if (!q.exec(QStringLiteral("SELECT count(*) FROM Tarvoni")) || !q.next())
        return testoErrore(q.lastError());
    const qint64 scritte = q.value(0).toLongLong();
    q.finish();
    // The count covers the whole table, so it equals the rows written only because the table is
    // empty before the inserts: a new file, or after the DELETE in sostituisciSezioni.
    if (scritte != sezioni.righe.size())
        return QStringLiteral("nella tabella ci sono %1 righe invece di %2")
            .arg(scritte)
            .arg(sezioni.righe.size());
    return {};
}

}  // namespace

QString scriviArchivioNuovo(const QString &file, const QString &schema, const SezioniNuove &sezioni)
{
    if (QFile::exists(file))
        return QStringLiteral("il file %1 esiste già").arg(file);
    // A unique connection name keeps this connection apart from the archive's and from any other
    // open at the same time.
    const QString nome = QStringLiteral("sezioninuove-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString errore;
    {
        // Scoped so that every QSqlDatabase and QSqlQuery on this connection is gone before
        // removeDatabase, which expects no live handle to it.
        QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nome);
        conn.setDatabaseName(file);
        if (!conn.open()) {
            errore = testoErrore(conn.lastError());
        } else {
            QSqlQuery q(conn);
            if (!conn.transaction())
                errore = testoErrore(conn.lastError());
            // After a failure the remaining statements are still iterated but not run.
            for (const QString &i : istruzioni(schema)) {
                if (errore.isEmpty() && !q.exec(i))
                    errore = testoErrore(q.lastError());
            }
            q.finish();
            if (errore.isEmpty())
                errore = scriviRighe(conn, sezioni);
            if (errore.isEmpty() && !conn.commit())
                errore = testoErrore(conn);
            if (!errore.isEmpty())
                conn.rollback();
            conn.close();
        }
    }
    QSqlDatabase::removeDatabase(nome);
    if (!errore.isEmpty()) {
        // On any failure the file is removed through rimuoviConAccessori, so nothing is left at
        // file.
        rimuoviConAccessori(file);
        return errore;
    }
    // sincronizza runs only after success, with the connection already closed.
    sincronizza(file);
    return {};
}

QString sostituisciSezioni(Database &archivio, const SezioniNuove &sezioni)
{
    QString errore;
    QSqlDatabase conn = detail::connessioneAperta(archivio, &errore);
    if (!errore.isEmpty())
        return errore;
    if (!conn.transaction())
        return testoErrore(conn.lastError());
    {
        QSqlQuery q(conn);
        // The delete and the inserts share one transaction, so a failure keeps the old rows.
        if (!q.exec(QStringLiteral("DELETE FROM Tarvoni")))
            errore = testoErrore(q.lastError());
    }
    if (errore.isEmpty())
        errore = scriviRighe(conn, sezioni);
    if (errore.isEmpty() && !conn.commit())
        errore = testoErrore(conn);
    if (!errore.isEmpty())
        conn.rollback();
    return errore;
}

}  // namespace store
