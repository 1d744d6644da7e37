/*
 * Supplies the fixed text pieces for the table Tarvoni. One function maps the status browser's
 * two-letter keys to the suffix that is joined after "select * from Tarvoni". The other lists the
 * table's field names in table order. Both build their results from literals alone: no database is
 * touched, and the output never depends on earlier calls.
 */
#include "store/tabelle/tarvoni.h"

#include <QHash>

namespace store {

// Keys pair an order letter with a view letter; e.g. "SC" gives " WHERE sestatus = 'C'ORDER BY
// secodice ASC", and query() turns it into the full select. The table is a function-local static,
// built once on the first call; C++ guarantees that this first initialisation is thread-safe.
QString suffissoSituazione(const QString &chiave)
{
    // Exact to the blank: the filtered texts by call begin with two blanks and the
    // filtered texts by code have none before ORDER; the engine opens them as written.
    static const QHash<QString, QString> suffissi = {
        {QStringLiteral("CT"), QStringLiteral(" ORDER BY secall ASC")},
        {QStringLiteral("CL"), QStringLiteral("  WHERE sestatus = 'L' ORDER BY secall ASC")},
        {QStringLiteral("CC"), QStringLiteral("  WHERE sestatus = 'C' ORDER BY secall ASC")},
        {QStringLiteral("CA"), QStringLiteral("  WHERE sestatus = 'A' ORDER BY secall ASC")},
        {QStringLiteral("CM"), QStringLiteral("  WHERE sestatus = 'N' ORDER BY secall ASC")},
        {QStringLiteral("ST"), QStringLiteral(" ORDER BY secodice ASC")},
        {QStringLiteral("SL"), QStringLiteral(" WHERE sestatus = 'L'ORDER BY secodice ASC")},
        {QStringLiteral("SC"), QStringLiteral(" WHERE sestatus = 'C'ORDER BY secodice ASC")},
        {QStringLiteral("SA"), QStringLiteral(" WHERE sestatus = 'A'ORDER BY secodice ASC")},
        {QStringLiteral("SM"), QStringLiteral(" WHERE sestatus = 'N'ORDER BY secodice ASC")},
    };
    // QHash::value returns an empty QString for a key not in the table, e.g. "XX" or a lower-case
    // "ct". query() of that empty suffix is the bare, unfiltered, unordered select.
    return suffissi.value(chiave);
}

QStringList campiTarvoni()
{
    // Three names per line, seven lines: 21 names. "secittà" is non-ASCII, so the source must be
    // read as UTF-8 for the name to match the column.
    return {
        QStringLiteral("secodice"),    QStringLiteral("senome"),       QStringLiteral("seindirizzo"),
        QStringLiteral("secap"),       QStringLiteral("secittà"),      QStringLiteral("seprovincia"),
        QStringLiteral("serecapito"),  QStringLiteral("senomededica"), QStringLiteral("secall"),
        QStringLiteral("sespecial"),   QStringLiteral("seqslmanager"), QStringLiteral("sewwlocator"),
        QStringLiteral("sedata"),      QStringLiteral("seora"),        QStringLiteral("semodo"),
        QStringLiteral("sefrequenza"), QStringLiteral("serst_dato"),   QStringLiteral("serst_ricevuto"),
        QStringLiteral("sestatus"),    QStringLiteral("seflaghf"),     QStringLiteral("seflagvhf"),
    };
}

}  // namespace store
