#pragma once
// The frames in which the child reader hands a table over its pipe: a kind byte, the
// length of the body (4 bytes, little-endian), the body. A body is a list of fields, each
// its length (4 bytes) and its bytes; a length of FFFFFFFF is a Null, with no bytes.
//
//   'C' the columns: name (UTF-8) and Jet type (decimal), for each column
//   'R' a row: one field per column, as text (see lettore.h)
//   'T' the tables the file holds, when it has no table Tarvoni
//   'E' the reader's refusal: a code (decimal) and a detail
//   'F' the end: rows sent, rows the table says it has (decimal)

#include <QByteArray>
#include <QList>

#include <optional>

namespace jet {

enum class Tipo : char { Colonne = 'C', Riga = 'R', Tabelle = 'T', Errore = 'E', Fine = 'F' };

struct Trama
{
    Tipo tipo = Tipo::Fine;
    QList<QByteArray> campi;  // a Null field is a null QByteArray
};

QByteArray codifica(Tipo tipo, const QList<QByteArray> &campi);

// Reads the frames of a complete output one after the other.
class Decodificatore
{
public:
    explicit Decodificatore(const QByteArray &dati)
        : m_dati(dati)
    {}
    // The next frame; nullopt at the end of the data or at a frame that is cut or
    // malformed (guasto() tells which).
    std::optional<Trama> prossima();
    bool guasto() const { return m_guasto; }

private:
    QByteArray m_dati;
    qsizetype m_pos = 0;
    bool m_guasto = false;
};

}  // namespace jet
