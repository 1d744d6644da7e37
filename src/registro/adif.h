#pragma once
// ADIF files as records of named fields: the reader of .adi and .adx files and the writer
// of .adi text. Qt Core only; the reader is a pure function of the bytes, safe on any input.
//
// Reading .adi:
//  - tags are case-insensitive; text outside tags is ignored;
//  - the header is whatever comes before an <EOH> that precedes the first <EOR>; a file
//    without <EOH> has no header (this covers "a file starting with '<' has no header"
//    and the many writers whose header starts with a tag anyway);
//  - <NAME:LEN[:TYPE]> takes LEN characters. Some writers count UTF-8 bytes instead: when
//    the value holds non-ASCII text and what follows LEN characters (after blanks) is not
//    a tag or the end, but what follows LEN bytes is, the bytes are taken;
//  - a value that is not followed by a tag or the end, but holds the start of a field tag
//    <NAME:digits> of any name (or <EOR>, <EOH>), ran over it (a miscounted length, or
//    lengths counted with CRLF in a file stored with LF): it is cut before that tag, which
//    is read on, the cut value loses its surrounding blanks, and the record is named in
//    danneggiati;
//  - a value is what its length takes, blanks and line breaks included (Record::valore
//    gives it without surrounding blanks); the data type of <NAME:LEN:TYPE> is kept;
//  - the bytes are UTF-8, or Windows-1252 when they are not valid UTF-8;
//  - a broken tag, or a length running past the end, loses that field only: the record
//    keeps its other fields and is named in danneggiati; a record left with no field, or
//    without <EOR> at the end of the file, is skipped and named in scartati;
//  - a file with neither <EOH> nor <EOR> whose fields say it is a LoTW answer
//    (PROGRAMID LoTW, or the <APP_LoTW_EOF> marker) is an empty LoTW report: its fields
//    are the header, and it has no records.
// Reading .adx: the XML form; APP fields become APP_<PROGRAMID>_<FIELDNAME>. A file whose
// XML breaks half-way keeps the records before the break and counts one skipped record.

#include <QByteArray>
#include <QList>
#include <QString>

namespace adif {

// Larger files are refused rather than read (a real log is a few tens of MB at most).
inline constexpr qsizetype DIMENSIONE_MASSIMA = qsizetype(128) * 1024 * 1024;

struct Campo
{
    QString nome;       // upper case
    QString valore;     // as written, blanks and line breaks included
    QString tipo = {};  // the data type of <NAME:LEN:TYPE> as written (E, D, ...); empty when none
    bool operator==(const Campo &) const = default;
};

struct Record
{
    QList<Campo> campi;
    // The value of the first field of that name (upper case), without surrounding blanks;
    // empty when there is none.
    QString valore(QStringView nome) const;
    bool contiene(QStringView nome) const;
    bool operator==(const Record &) const = default;
};

enum class Formato { Adi, Adx };
enum class Codifica { Utf8, Windows1252 };

// A record that lost a field (danneggiati) or was skipped whole (scartati).
struct Guasto
{
    int riga = 0;     // line of the file where the record begins (from 1)
    QString call;     // its CALL, when it has one
    QString motivo;   // in Italian
    int record = -1;  // index in Lettura::record of a record kept; -1 for one skipped
    bool operator==(const Guasto &) const = default;
};

struct Lettura
{
    bool adif = false;  // false: not an ADIF file, errore says why
    QString errore;
    Formato formato = Formato::Adi;
    Codifica codifica = Codifica::Utf8;
    QString banner;  // the text before the header's first tag, trimmed (.adi only)
    Record intestazione;
    QList<Record> record;
    QList<int> righe;  // the line where each record begins
    QList<Guasto> danneggiati;
    QList<Guasto> scartati;
    int malformati = 0;       // records skipped (scartati.size())
    bool fineLotw = false;    // the <APP_LoTW_EOF> marker was read: a LoTW report arrived whole
    int lunghezzeInByte = 0;  // field lengths read as UTF-8 bytes
    // What looks like a contact in the text of an .adi file, read or not (see apparenti).
    int apparenti = 0;
};

Lettura leggi(const QByteArray &bytes);

// How many contacts a text seems to hold, however badly written: between two end markers
// (<EOR> or <EOH>, also written without '<'), as many as it has both CALL and QSO_DATE
// tags with a length, with or without their '<' and '>'. A sound file gives one per
// record; a file whose tags lost their brackets or whose records lost <EOR> gives what
// was meant.
int apparenti(QStringView testo);

// Number of characters (code points) of a text, as .adi lengths count them.
qsizetype caratteri(QStringView testo);

// .adi text in UTF-8: the banner (its '<' and '>' written as '(' and ')'), the header
// fields, <EOH>, then one line per record ending in <EOR>; without banner and header
// fields (and with records) no header at all. Lengths count characters; each field keeps
// its data type.
QByteArray scriviAdi(const QString &banner, const Record &intestazione, const QList<Record> &record);

// A field name as .adi accepts it: printable ASCII without blanks and , : < > { }.
bool nomeValido(QStringView nome);

// Checks the reader on any bytes: what it reads, written again by scriviAdi, reads back
// the same (banner, header, records with their types and blanks); a second reading gives
// the same result; the counts are consistent. Returns the first broken property, or an
// empty text. This is the fuzzing entry.
QString proprietaRotte(const QByteArray &bytes);

}  // namespace adif
