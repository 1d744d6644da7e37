/*
 * Keeps the contacts of ADIF imports in Collegamenti and their confirmations in Conferme, each
 * confirmation tied to a contact's coid. leggiCollegamenti reads the contacts first and then
 * attaches the confirmations to them through a map from coid to list position, without a join.
 * detail::scriviCollegamenti runs inside the caller's transaction. It creates the schema, inserts
 * each new contact and then its confirmations under the id just assigned, and finally adds
 * confirmations to contacts already kept. The first error stops the write and its text is returned
 * for the caller to roll back.
 */
#include "store/tabelle/conservati.h"

#include "store/engine/enginepriv.h"
#include "store/sicurezza/errori.h"
#include "store/tabelle/conservatipriv.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace store {

namespace {

// NOCASE on code, call, band, mode and locator makes comparisons and both indexes ignore case. The
// composite primary key of Conferme allows one row per contact and kind.
const char *const SCHEMA[] = {
    "CREATE TABLE IF NOT EXISTS Collegamenti ("
    " coid INTEGER PRIMARY KEY,"
    " cocodice TEXT NOT NULL COLLATE NOCASE,"
    " cocall TEXT NOT NULL COLLATE NOCASE,"
    " codata DATE,"
    " coora TEXT,"
    " cobanda TEXT COLLATE NOCASE,"
    " cofrequenza REAL,"
    " comodo TEXT COLLATE NOCASE,"
    " cosottomodo TEXT COLLATE NOCASE,"
    " corst_dato TEXT,"
    " corst_ricevuto TEXT,"
    " colocatore TEXT COLLATE NOCASE,"
    " cofile TEXT,"
    " coimportato TEXT)",
    "CREATE INDEX IF NOT EXISTS Collegamenti_cocall ON Collegamenti (cocall, codata)",
    "CREATE INDEX IF NOT EXISTS Collegamenti_cocodice ON Collegamenti (cocodice)",
    "CREATE TABLE IF NOT EXISTS Conferme ("
    " cfcollegamento INTEGER NOT NULL REFERENCES Collegamenti (coid),"
    " cftipo TEXT NOT NULL,"
    " cfdata DATE,"
    " cffile TEXT,"
    " cfimportata TEXT,"
    " PRIMARY KEY (cfcollegamento, cftipo))",
};

}  // namespace

QList<Collegamento> leggiCollegamenti(Database &archivio, QString *errore)
{
    errore->clear();
    QSqlDatabase db = detail::connessioneAperta(archivio, errore);
    if (!errore->isEmpty())
        return {};
    // Returns an empty list both when the table is missing and when the check fails; errore says
    // which.
    if (!detail::esisteTabella(db, QStringLiteral("Collegamenti"), errore))
        return {};
    QList<Collegamento> lista;
    // Maps each coid to its index in lista, so each confirmation row finds its contact in one
    // lookup.
    QHash<qint64, qsizetype> posizione;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral(
                "SELECT coid, cocodice, cocall, codata, coora, cobanda, cofrequenza, comodo, cosottomodo, "
                "corst_dato, corst_ricevuto, colocatore, cofile, coimportato FROM Collegamenti "
                "ORDER BY cocodice, codata, coora, coid"))) {
            *errore = testoErrore(q.lastError());
            return {};
        }
        while (q.next()) {
            Collegamento c;
            c.id = q.value(0).toLongLong();
            c.codice = detail::testoONullo(q.value(1));
            c.call = detail::testoONullo(q.value(2));
            c.data = detail::testoONullo(q.value(3));
            c.ora = detail::testoONullo(q.value(4));
            c.banda = detail::testoONullo(q.value(5));
            c.frequenza = q.value(6).toDouble();
            c.modo = detail::testoONullo(q.value(7));
            c.sottomodo = detail::testoONullo(q.value(8));
            c.rstDato = detail::testoONullo(q.value(9));
            c.rstRicevuto = detail::testoONullo(q.value(10));
            c.locatore = detail::testoONullo(q.value(11));
            c.file = detail::testoONullo(q.value(12));
            c.importato = detail::testoONullo(q.value(13));
            // Stored before the append, so the value is the new element's index: the first
            // contact, say coid 17, maps to 0.
            posizione.insert(c.id, lista.size());
            lista.append(c);
        }
        if (q.lastError().isValid()) {
            *errore = testoErrore(q.lastError());
            return {};
        }
    }
    if (!detail::esisteTabella(db, QStringLiteral("Conferme"), errore))
        return errore->isEmpty() ? lista : QList<Collegamento>();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Sorting by contact, then date, then kind gives each contact's confirmations in date order,
    // and SQLite puts the undated ones, stored as Null, first.
    if (!q.exec(QStringLiteral("SELECT cfcollegamento, cftipo, cfdata, cffile, cfimportata FROM Conferme "
                               "ORDER BY cfcollegamento, cfdata, cftipo"))) {
        *errore = testoErrore(q.lastError());
        return {};
    }
    while (q.next()) {
        const auto it = posizione.constFind(q.value(0).toLongLong());
        // A confirmation whose coid matches no contact read above is skipped.
        if (it == posizione.constEnd())
            continue;
        lista[it.value()].conferme.append({detail::testoONullo(q.value(1)), detail::testoONullo(q.value(2)),
                                           detail::testoONullo(q.value(3)), detail::testoONullo(q.value(4))});
    }
    if (q.lastError().isValid()) {
        *errore = testoErrore(q.lastError());
        return {};
    }
    return lista;
}

QString detail::scriviCollegamenti(QSqlDatabase &conn, const ScritturaCollegamenti &scrittura)
{
    // An empty write returns before the schema step, so no tables are created for nothing.
    if (scrittura.vuota())
        return QString();
    QSqlQuery q(conn);
    for (const char *s : SCHEMA)
        if (!q.exec(QString::fromLatin1(s)))
            return testoErrore(q.lastError());
    QSqlQuery nuovo(conn), conferma(conn);
    if (!nuovo.prepare(QStringLiteral(
            "INSERT INTO Collegamenti (cocodice, cocall, codata, coora, cobanda, cofrequenza, comodo, "
            "cosottomodo, corst_dato, corst_ricevuto, colocatore, cofile, coimportato) VALUES (:codice, "
            ":call, :data, :ora, :banda, :freq, :modo, :sottomodo, :dato, :ricevuto, :locatore, :file, "
            ":importato)")))
        return testoErrore(nuovo.lastError());
    // With the primary key (contact, kind), OR IGNORE keeps the first confirmation of a kind and
    // drops later ones, with their date, without an error.
    if (!conferma.prepare(QStringLiteral(
            "INSERT OR IGNORE INTO Conferme (cfcollegamento, cftipo, cfdata, cffile, cfimportata) "
            "VALUES (:collegamento, :tipo, :data, :file, :importata)")))
        return testoErrore(conferma.lastError());
    // One binder shared by the new contacts and by the confirmations of contacts already kept.
    const auto scriviConferma = [&conferma](qint64 id, const ConfermaConservata &c) {
        conferma.bindValue(QStringLiteral(":collegamento"), id);
        conferma.bindValue(QStringLiteral(":tipo"), c.tipo);
        conferma.bindValue(QStringLiteral(":data"), detail::nulloSeVuoto(c.data));
        conferma.bindValue(QStringLiteral(":file"), c.file);
        conferma.bindValue(QStringLiteral(":importata"), c.importata);
        return conferma.exec() ? QString() : testoErrore(conferma.lastError());
    };
    for (const Collegamento &c : scrittura.nuovi) {
        nuovo.bindValue(QStringLiteral(":codice"), c.codice);
        nuovo.bindValue(QStringLiteral(":call"), c.call);
        nuovo.bindValue(QStringLiteral(":data"), detail::nulloSeVuoto(c.data));
        nuovo.bindValue(QStringLiteral(":ora"), detail::nulloSeVuoto(c.ora));
        nuovo.bindValue(QStringLiteral(":banda"), detail::nulloSeVuoto(c.banda));
        // A frequency of 0 or below is stored as Null, which reads back as 0.
        nuovo.bindValue(QStringLiteral(":freq"), c.frequenza > 0 ? QVariant(c.frequenza) : QVariant());
        nuovo.bindValue(QStringLiteral(":modo"), detail::nulloSeVuoto(c.modo));
        nuovo.bindValue(QStringLiteral(":sottomodo"), detail::nulloSeVuoto(c.sottomodo));
        nuovo.bindValue(QStringLiteral(":dato"), detail::nulloSeVuoto(c.rstDato));
        nuovo.bindValue(QStringLiteral(":ricevuto"), detail::nulloSeVuoto(c.rstRicevuto));
        nuovo.bindValue(QStringLiteral(":locatore"), detail::nulloSeVuoto(c.locatore));
        nuovo.bindValue(QStringLiteral(":file"), c.file);
        nuovo.bindValue(QStringLiteral(":importato"), c.importato);
        if (!nuovo.exec())
            return QStringLiteral("collegamento con %1: %2").arg(c.call, testoErrore(nuovo.lastError()));
        // The coid of the row just inserted, read before the next insert replaces it; its
        // confirmations are written under it.
        const qint64 id = nuovo.lastInsertId().toLongLong();
        for (const ConfermaConservata &k : c.conferme) {
            const QString errore = scriviConferma(id, k);
            if (!errore.isEmpty())
                return QStringLiteral("conferma del collegamento con %1: %2").arg(c.call, errore);
        }
    }
    // These errors come back without a prefix naming the call, unlike those of new contacts.
    for (const NuoveConferme &n : scrittura.conferme) {
        const QString errore = scriviConferma(n.collegamento, n.conferma);
        if (!errore.isEmpty())
            return errore;
    }
    return QString();
}

}  // namespace store
