#pragma once
// A database file made from the shipped schema, with the rows a test asks for.

#include "support/connessionepropria.h"

#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantMap>

namespace fixture {

inline QString schemaPath()
{
    return QStringLiteral(TARVONI_SOURCE_DIR "/data/Tarvoni.sql");
}

// Runs a function on a connection of its own to path, removed afterwards.
template <typename F> QString withConnection(const QString &path, F &&f)
{
    return suConnessionePropria(path, QString(), [&](QSqlDatabase &db) -> QString {
        // The fixture's own writes need no flush to disk.
        QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous = OFF"));
        return f(db);
    });
}

// Inserts rows (column name -> value; a QDate goes in as ISO text) in one transaction.
// Returns an empty text, or what failed.
inline QString insertRows(const QString &path, const QList<QVariantMap> &rows)
{
    return withConnection(path, [&](QSqlDatabase &db) -> QString {
        db.transaction();
        for (const QVariantMap &row : rows) {
            QStringList names, marks;
            for (auto it = row.begin(); it != row.end(); ++it) {
                names.append(u'"' + it.key() + u'"');
                marks.append(QStringLiteral(":p%1").arg(marks.size()));
            }
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT INTO Tarvoni (%1) VALUES (%2)")
                          .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
            int i = 0;
            for (auto it = row.begin(); it != row.end(); ++it, ++i) {
                const QVariant v = it.value().typeId() == QMetaType::QDate
                                       ? QVariant(it.value().toDate().toString(Qt::ISODate))
                                       : it.value();
                q.bindValue(QStringLiteral(":p%1").arg(i), v);
            }
            if (!q.exec()) {
                db.rollback();
                return q.lastError().text();
            }
        }
        db.commit();
        return QString();
    });
}

// Creates the database file from the schema, then inserts rows.
inline QString createDatabase(const QString &path, const QList<QVariantMap> &rows = {})
{
    QFile schema(schemaPath());
    if (!schema.open(QIODevice::ReadOnly))
        return QStringLiteral("schema not readable: ") + schemaPath();
    // Comments may hold ';', so they go before the text is cut into statements.
    QString text = QString::fromUtf8(schema.readAll());
    text.remove(QRegularExpression(QStringLiteral("--[^\n]*")));
    const QString error = withConnection(path, [&](QSqlDatabase &db) -> QString {
        for (const QString &statement : text.split(u';')) {
            if (statement.trimmed().isEmpty())
                continue;
            QSqlQuery q(db);
            if (!q.exec(statement))
                return q.lastError().text();
        }
        return QString();
    });
    if (!error.isEmpty() || rows.isEmpty())
        return error;
    return insertRows(path, rows);
}

// One value read straight from the file, bypassing the engine.
inline QVariant readValue(const QString &path, const QString &sql)
{
    QVariant value;
    withConnection(path, [&](QSqlDatabase &db) -> QString {
        QSqlQuery q(db);
        if (q.exec(sql) && q.next())
            value = q.value(0);
        return QString();
    });
    return value;
}

}  // namespace fixture
