#pragma once
// A started program over a temporary program directory, for the tests of the maintenance
// windows, the status browser and the station editor.

#include "shell/avvio.h"
#include "shell/menu.h"
#include "support/messaggiscriptati.h"
#include "support/programdir.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTest>

#include <stdexcept>

using Riga = QMap<QString, QVariant>;

// One section record: code, name, call and status (a null status stays Null).
inline Riga riga(const QString &codice, const QString &call, const QVariant &status,
                 const QString &nome = QString())
{
    Riga r{{QStringLiteral("secodice"), codice},
           {QStringLiteral("senome"), nome.isEmpty() ? QStringLiteral("Sezione ") + codice : nome},
           {QStringLiteral("secall"), call}};
    r.insert(QStringLiteral("sestatus"), status);
    return r;
}

// Runs statements on a database file through a connection of its own; a failure ends the
// test with its reason.
inline void eseguiSql(const QString &file, const QStringList &istruzioni)
{
    const QString errore = eseguiSulFile(file, istruzioni);
    if (!errore.isEmpty())
        throw std::runtime_error(errore.toStdString());
}

inline QByteArray bytesDi(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The rows of a grid, each as its cells joined by '|'.
inline QStringList righeDi(const QAbstractItemModel *m)
{
    QStringList righe;
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList celle;
        for (int c = 0; c < m->columnCount(); ++c)
            celle << m->index(r, c).data().toString();
        righe << celle.join(u'|');
    }
    return righe;
}

struct Ambiente
{
    explicit Ambiente(const QList<Riga> &righe = {})
    {
        pd.iniStandard();
        pd.creaDatabase(righe);
        a.terminaProgramma = [] {};
    }
    ~Ambiente() { delete a.menu.data(); }

    bool avvia() { return a.avvia(pd.path()); }
    QString filedb() const { return pd.file(QStringLiteral("Tarvoni.mdb")); }

    // Opens a window through its menu entry, as the user does.
    template <class W> W *apri(void (Menu::*voce)(), const char *nomeVoce)
    {
        (a.menu->*voce)();
        return qobject_cast<W *>(a.menu->finestra(QString::fromLatin1(nomeVoce)));
    }

    // Status letter of every record, by section code.
    QStringList stati() const
    {
        return colonna(filedb(),
                       QStringLiteral("SELECT secodice || '=' || ifnull(sestatus, '<null>') FROM Tarvoni "
                                      "ORDER BY secodice"));
    }

    ProgramDir pd;
    MessaggiScriptati m;
    Avvio a{m};
};

// Every row of the table, all columns, in code order: what "no row lost" compares.
inline QStringList contenuto(const QString &file)
{
    QStringList righe;
    interrogaFile(
        file, QStringLiteral("SELECT * FROM Tarvoni ORDER BY secodice, rowid"), [&](QSqlQuery &q, bool ok) {
            while (ok && q.next()) {
                QStringList celle;
                for (int c = 0; c < q.record().count(); ++c)
                    celle << (q.value(c).isNull() ? QStringLiteral("<null>") : q.value(c).toString());
                righe << celle.join(u'|');
            }
        });
    return righe;
}

inline QString integrita(const QString &file)
{
    const QStringList r = colonna(file, QStringLiteral("PRAGMA integrity_check"));
    return r.isEmpty() ? QStringLiteral("<non leggibile>") : r.join(u'\n');
}
