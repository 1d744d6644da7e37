#pragma once
// The texts through which a window or a template chooses and orders the printed
// records, read by strict parsers:
//  - selection: comparisons of fields ({tarvoni.campo}) with constants or other fields
//    (= <> < > <= >=), IsNull({tarvoni.campo}), joined by and, or, not and parentheses;
//    constants are 'text' (a doubled quote inside), "text", numbers (1, -2.5) and dates
//    (#2005-02-01# or Date(2005,2,1));
//  - sort entry: '+' (ascending) or '-' (descending) and one field reference;
//  - formula entry: nome = 'valore'.
// Field references are checked against the table's columns; the result is SQL made
// only of those column names (double-quoted) and '?' placeholders, with the constants
// as values to bind. No text given here ever becomes SQL.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace store {

struct SqlCondition
{
    QString sql;          // empty: no condition
    QVariantList values;  // for the '?' placeholders, in order
};

struct SortKey
{
    QString column;  // as the table spells it
    bool descending = false;
};

struct FormulaEntry
{
    QString name;
    QString value;
};

// table: the table the references must name (compared without regard to case);
// columns: its columns. On failure *error holds an Italian sentence with the reason.
std::optional<SqlCondition> parseSelection(const QString &text, const QString &table,
                                           const QStringList &columns, QString *error = nullptr);
std::optional<SortKey> parseSortEntry(const QString &text, const QString &table, const QStringList &columns,
                                      QString *error = nullptr);
// The value is the text between the first and the last quote, taken as it stands, so
// a value with a quote of its own (O'NEIL) still arrives whole.
std::optional<FormulaEntry> parseFormulaEntry(const QString &text, QString *error = nullptr);

}  // namespace store
