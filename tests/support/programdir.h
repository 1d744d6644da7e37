#pragma once
// A temporary program directory for tests: the shipped files of data/, a Tarvoni.ini
// and a database made from the schema with the rows a test asks for.

#include "support/connessionepropria.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <stdexcept>

class ProgramDir
{
public:
    ProgramDir() { dir.setAutoRemove(true); }

    // The directory, ending in '/'.
    QString path() const { return dir.path() + u'/'; }
    QString file(const QString &name) const { return path() + name; }

    static QString dataDir() { return QStringLiteral(TARVONI_SOURCE_DIR "/data/"); }

    // Copies a shipped file of data/ (Tarvoni.ini, log.rpt, Tarvoni.hlp...).
    void copiaDaData(const QString &name) const
    {
        QFile::remove(file(name));
        if (!QFile::copy(dataDir() + name, file(name)))
            throw std::runtime_error("cannot copy " + name.toStdString());
    }

    // Writes Tarvoni.ini from raw bytes (Windows-1252).
    void scriviIni(const QByteArray &bytes) const
    {
        QFile f(file(QStringLiteral("Tarvoni.ini")));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            throw std::runtime_error("cannot write Tarvoni.ini");
    }

    // A good station file.
    void iniStandard() const
    {
        scriviIni("[INI_utente]\r\nINI_call=iz0xyz\r\nINI_nome=Mario Prova\r\nINI_wwlocator=JN45AA\r\n"
                  "INI_via=Via Roma 1\r\nINI_citt\xe0=Milano\r\nINI_cap=20100\r\nINI_provincia=MI\r\n"
                  "INI_email=iz0xyz@esempio.invalid\r\n");
    }

    // Creates Tarvoni.mdb from the schema and inserts the given rows (column -> value).
    void creaDatabase(const QList<QMap<QString, QVariant>> &righe = {}) const
    {
        const QString errore =
            suConnessionePropria(file(QStringLiteral("Tarvoni.mdb")), QString(), [&](QSqlDatabase &db) {
                QFile f(dataDir() + QStringLiteral("Tarvoni.sql"));
                f.open(QIODevice::ReadOnly);
                QStringList righeSchema;
                for (const QString &r : QString::fromUtf8(f.readAll()).split(u'\n'))
                    if (!r.trimmed().startsWith(QStringLiteral("--")))
                        righeSchema << r;
                QSqlQuery q(db);
                for (const QString &s : righeSchema.join(u'\n').split(u';'))
                    if (!s.trimmed().isEmpty() && !q.exec(s))
                        return q.lastError().text();
                for (const auto &riga : righe) {
                    QStringList colonne, segnaposti;
                    for (auto it = riga.begin(); it != riga.end(); ++it) {
                        colonne << u'"' + it.key() + u'"';
                        segnaposti << u':' + QString::number(segnaposti.size());
                    }
                    q.prepare(QStringLiteral("INSERT INTO Tarvoni (%1) VALUES (%2)")
                                  .arg(colonne.join(u','), segnaposti.join(u',')));
                    int i = 0;
                    for (auto it = riga.begin(); it != riga.end(); ++it)
                        q.bindValue(i++, it.value());
                    if (!q.exec())
                        return q.lastError().text();
                }
                return QString();
            });
        if (!errore.isEmpty())
            throw std::runtime_error("cannot create the database: " + errore.toStdString());
    }

    QTemporaryDir dir;
};

// Runs one query straight on the file, on a read-only connection of its own; leggi gets
// the query once it has run (false when the query failed), and is not called when the
// file does not open.
template <typename Lettura> void interrogaFile(const QString &dbFile, const QString &sql, Lettura leggi)
{
    suConnessionePropria(dbFile, QStringLiteral("QSQLITE_OPEN_READONLY"), [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        const bool ok = q.exec(sql);
        leggi(q, ok);
        return QString();
    });
}

// Reads one value of the table straight from the file, bypassing the program.
inline QVariant leggiDalFile(const QString &dbFile, const QString &sql)
{
    QVariant v;
    interrogaFile(dbFile, sql, [&](QSqlQuery &q, bool ok) {
        if (ok && q.next())
            v = q.value(0);
    });
    return v;
}

// The values of one column for every row of a query, as texts ("<null>" for Null).
inline QStringList colonna(const QString &file, const QString &sql)
{
    QStringList valori;
    interrogaFile(file, sql, [&](QSqlQuery &q, bool ok) {
        while (ok && q.next())
            valori << (q.value(0).isNull() ? QStringLiteral("<null>") : q.value(0).toString());
    });
    return valori;
}
