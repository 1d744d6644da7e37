#pragma once
// The parent's side of the reading: runs the child reader on a Jet file (never through a
// shell), takes its frames with a limit on the bytes and a deadline, kills it when either
// is passed, and tells every way it can end in Italian.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace jet {

struct Lettore
{
    QString programma;      // the executable to start
    QStringList argomenti;  // before the file's path
    int scadenzaMs = 120000;
    qint64 limiteByte = qint64(1) << 30;
    // This program started with --leggi-jet.
    static Lettore delProgramma();
    static Lettore delProgramma(const QString &eseguibile);
};

struct ColonnaJet
{
    QString nome;
    int tipo = 0;  // libmdb's column type (MDB_TEXT, MDB_DATETIME, ...)
};

struct TabellaJet
{
    QString errore;       // why nothing can be taken from the file; empty on success
    QStringList tabelle;  // the tables found, when there is no table Tarvoni
    QList<ColonnaJet> colonne;
    QList<QList<QByteArray>> righe;  // one field per column, Null as a null QByteArray
};

// Reads table Tarvoni of file: the header first (not Jet, password), then the child.
TabellaJet leggiTabella(const Lettore &lettore, const QString &file);

}  // namespace jet
