#include "store/tabelle/righestampa.h"

#include "store/engine/enginepriv.h"
#include "store/sicurezza/errori.h"
#include "store/tabelle/tarvoni.h"

#include <QSqlError>
#include <QSqlQuery>

namespace store {

namespace {

// Doubles each double quote and wraps the result in double quotes: a column named a"b becomes
// "a""b", so the name cannot end the identifier early.
QString virgolettato(const QString &column)
{
    QString q = column;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

}  // namespace

QStringList colonneStampa(Database &db, QString *errore)
{
    if (!db.isOpen()) {
        *errore = STAMPA_SENZA_ARCHIVIO;
        return {};
    }
    QStringList colonne;
    try {
        colonne = db.columns(TABELLA);
    } catch (const EngineError &e) {
        *errore = QStringLiteral("Lettura dell'archivio non riuscita (errore %1): %2")
                      .arg(e.number())
                      .arg(e.message());
        return {};
    }
    // An empty column list, or a connection found closed, puts a reason in *errore but still
    // returns what was read, so callers test *errore and not the list.
    if (colonne.isEmpty() || !detail::Interno::connessione(db).isOpen())
        *errore = QStringLiteral("L'archivio non contiene la tabella %1.").arg(TABELLA);
    return colonne;
}

std::optional<RigheStampa> leggiRigheStampa(Database &db, const QList<SqlCondition> &condizioni,
                                            const QList<SortKey> &ordine, QString *errore)
{
    RigheStampa r;
    r.colonne = colonneStampa(db, errore);
    // Any reason from colonneStampa stops the read before a query is built.
    if (!errore->isEmpty())
        return std::nullopt;
    const QSqlDatabase conn = detail::Interno::connessione(db);

    QHash<QString, QString> tipi;
    {
        QSqlQuery info(conn);
        if (info.exec(QStringLiteral("PRAGMA table_info(%1)").arg(virgolettato(TABELLA))))
            while (info.next())
                tipi.insert(info.value(1).toString(), info.value(2).toString());
    }
    QStringList scelte;
    for (const QString &c : std::as_const(r.colonne)) {
        scelte << virgolettato(c);
        r.tipi << tipi.value(c);
    }
    QString sql =
        QStringLiteral("SELECT %1 FROM %2").arg(scelte.join(QStringLiteral(", ")), virgolettato(TABELLA));
    QStringList dove;
    QVariantList parametri;
    for (const SqlCondition &c : condizioni) {
        if (c.sql.isEmpty())
            continue;
        dove << u'(' + c.sql + u')';
        // Values are appended in condition order so they match the ? placeholders of the joined
        // WHERE text.
        parametri << c.values;
    }
    if (!dove.isEmpty())
        sql += QStringLiteral(" WHERE ") + dove.join(QStringLiteral(" AND "));
    QStringList chiavi;
    for (const SortKey &k : ordine)
        chiavi << virgolettato(k.column) + (k.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
    chiavi << QStringLiteral("rowid");  // equal keys keep the table's order
    sql += QStringLiteral(" ORDER BY ") + chiavi.join(QStringLiteral(", "));

    QSqlQuery q(conn);
    q.setForwardOnly(true);
    bool ok = q.prepare(sql);
    for (const QVariant &p : std::as_const(parametri))
        q.addBindValue(p);
    ok = ok && q.exec();
    if (!ok) {
        *errore = QStringLiteral("Lettura dell'archivio non riuscita: %1").arg(testoErrore(q.lastError()));
        return std::nullopt;
    }
    // Each row takes one value per column, read by position in the SELECT list, which follows
    // r.colonne.
    const int n = int(r.colonne.size());
    while (q.next()) {
        QVariantList riga;
        riga.reserve(n);
        for (int k = 0; k < n; ++k)
            riga << q.value(k);
        r.righe.push_back(std::move(riga));
    }
    // An error while stepping ends the loop just like the last row, and lastError tells the two
    // apart.
    if (q.lastError().isValid()) {
        *errore = QStringLiteral("Lettura dell'archivio non riuscita: %1").arg(testoErrore(q.lastError()));
        return std::nullopt;
    }
    q.finish();
    return r;
}

}  // namespace store
