#pragma once
// The one table that turns the engine's result codes and the system's error numbers into
// Italian sentences for the user. Each sentence keeps the number, so that a report over
// the telephone still says which failure it was; no English text of SQLite or of the
// system reaches a window.

#include <QString>

class QSqlError;
class QSqlDatabase;

#include <system_error>

namespace store {

// How long a start or a save waits for a database that another program holds busy.
inline constexpr int ATTESA_OCCUPATO_MS = 3000;

// "l'archivio è in uso da un altro programma (errore 5)": the sentence of an SQLite result
// code, primary or extended; the number shown is the primary code.
QString testoErroreSqlite(int codice);
// The same with a text that the archive itself gave (a trigger's RAISE), kept as written.
QString testoErroreSqlite(int codice, const QString &testoDellArchivio);

// The sentence of a failed Qt Sql statement: its SQLite code's, with the text of a
// trigger's RAISE kept (the driver gives the primary code only).
QString testoErrore(const QSqlError &errore);

// The sentence of the last failure on a connection. Qt's driver keeps no code for a failed
// COMMIT ("errore 1" whatever the cause): the code is then asked of SQLite itself, so that
// a database held by a reader or a full disk is told as such.
QString testoErrore(const QSqlDatabase &connessione);

// "spazio esaurito sul disco (errore di sistema 28)": the sentence of a system error number.
QString testoErroreSistema(int numero);
QString testoErroreSistema(const std::error_code &ec);

// The reason given when a reading or a writing finds no open archive.
inline const QString ARCHIVIO_NON_APERTO = QStringLiteral("l'archivio non è aperto");

// What start-up tells once when the archive cannot be written.
inline const QString MESSAGGIO_SOLA_LETTURA =
    QStringLiteral("L'archivio è in sola lettura: le modifiche non potranno essere salvate");

// An engine failure text with what it means for the user in front, for the two that a
// user can mend: the database held by another program, or read-only.
QString spiegaErrore(const QString &errore);

}  // namespace store
