#pragma once
// CSV as spreadsheets write it: the separator (';', ',' or tab) found from the header
// line, RFC 4180 quoting (separators, quotes and line breaks inside quoted fields, ""
// for a quote), UTF-8 with or without BOM, UTF-16 with BOM, or Windows-1252 when the
// bytes are mostly not UTF-8. Qt Core only; the reader is a pure function of the bytes, safe
// on any input.
//
// A cell that a spreadsheet would take for a formula (starting with '=', '+', '-', '@', tab
// or CR) is written behind an apostrophe, and the reader takes exactly that apostrophe away
// again, so that what is exported reads back the same.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace csv {

// A list of sections is a few hundred lines: larger files are refused unread.
inline constexpr qsizetype DIMENSIONE_MASSIMA = qsizetype(10) * 1024 * 1024;

enum class Codifica { Utf8, Utf8Bom, Utf16, Windows1252 };

struct Tabella
{
    QString errore;  // empty when the file was read; else why not, in Italian
    Codifica codifica = Codifica::Utf8;
    QChar separatore = u';';
    QList<QStringList> righe;  // every record, header first; empty lines left out
    QList<int> linee;          // the line of the file where each record begins (from 1)
};

// separatore: the one to use; a null character to find it from the header line.
// codifica: the encoding to read with (Utf8 or Windows1252, as the user chooses it); none to
// find it. A UTF-8 file with a few stray bytes stays UTF-8: those bytes read as U+FFFD.
Tabella leggi(const QByteArray &bytes, QChar separatore = QChar(),
              std::optional<Codifica> codifica = std::nullopt);

// The character that stands for bytes that are not text in the chosen encoding.
inline constexpr char16_t ILLEGGIBILE = u'\uFFFD';

// UTF-8 with BOM, CRLF line ends; a field is quoted when it holds a quote, a line break
// or any of the three separators, so that it reads back the same whatever is detected.
QByteArray scrivi(const QList<QStringList> &righe, QChar separatore = u';');

// "UTF-8", "UTF-8 con BOM", "UTF-16", "Windows-1252".
QString nomeCodifica(Codifica c);
// "punto e virgola", "virgola", "tabulazione".
QString nomeSeparatore(QChar s);

// Checks the reader on any bytes: a second reading agrees, what it reads is written by
// scrivi and read back the same, lines are in order. Returns the first broken property,
// or an empty text. This is the fuzzing entry.
QString proprietaRotte(const QByteArray &bytes);

}  // namespace csv
