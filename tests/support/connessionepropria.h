#pragma once
// SQL straight on a database file, bypassing the program, on a connection of its own:
// named apart from every other, closed and removed before the helper returns.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <atomic>

inline QString nomeConnessionePropria()
{
    static std::atomic<int> n{0};
    return QStringLiteral("propria-%1").arg(n++);
}

// Opens file on a connection of its own (opzioni: the driver's connect options) and runs
// lavoro(QSqlDatabase &) on it. Returns what lavoro returns (an empty text, or what
// failed), or why the file did not open.
template <typename Lavoro>
QString suConnessionePropria(const QString &file, const QString &opzioni, Lavoro &&lavoro)
{
    // Declared first, so that it runs after db is gone, also when lavoro throws.
    struct Rimozione
    {
        QString nome;
        ~Rimozione() { QSqlDatabase::removeDatabase(nome); }
    } rimozione{nomeConnessionePropria()};
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), rimozione.nome);
    db.setDatabaseName(file);
    db.setConnectOptions(opzioni);
    if (!db.open())
        return db.lastError().text();
    const QString errore = lavoro(db);
    db.close();
    return errore;
}

// Runs statements in order, stopping at the first that fails. Returns an empty text, why
// the file did not open, or the statement that failed and why.
inline QString eseguiSulFile(const QString &file, const QStringList &istruzioni)
{
    return suConnessionePropria(file, QString(), [&](QSqlDatabase &db) -> QString {
        QSqlQuery q(db);
        for (const QString &s : istruzioni)
            if (!q.exec(s))
                return s + QStringLiteral(": ") + q.lastError().text();
        return {};
    });
}
