#pragma once
// The section table Tarvoni: its name, fields and every query text,
// exactly as the windows use them (blanks included).

#include <QString>
#include <QStringList>

namespace store {

inline const QString TABELLA = QStringLiteral("Tarvoni");
inline const QString SELECT_DA = QStringLiteral("select * from ");

// Suffixes joined to SELECT_DA + TABELLA.
inline const QString ORDINE_CODICE = QStringLiteral(" ORDER BY secodice ASC");
inline const QString CONFERMATE_PER_CALL = QStringLiteral(" WHERE sestatus = 'C' ORDER BY secall ASC");

// The status browser's ten suffixes, by key: order letter (C call, S code) followed by
// the view letter (T all, L, C, A, M missing). Returns an empty text for an unknown key.
QString suffissoSituazione(const QString &chiave);

// The whole query text for a suffix: "select * from Tarvoni" + suffix.
inline QString query(const QString &suffisso)
{
    return SELECT_DA + TABELLA + suffisso;
}

// The 21 fields of the table, in table order.
QStringList campiTarvoni();

}  // namespace store
