#pragma once
// Dates and numbers as the user writes them, under the user's regional settings
// (QLocale() unless a locale is given).

#include <QDate>
#include <QLocale>
#include <QString>

#include <optional>

namespace store {

// A date typed by the user: day, month and year in the locale's order, separated by
// '/', '-', '.' or a blank; one- or two-digit day and month; a two- or four-digit year,
// two-digit years falling in 1930..2029. Anything else (a time alone included) is no date.
std::optional<QDate> parseUserDate(const QString &text, const QLocale &locale = QLocale());

// The locale's short date format with a four-digit year (Italian: 01/02/2005).
QString formatUserDate(const QDate &date, const QLocale &locale = QLocale());

// The leading number of a text, in the locale's decimal notation and also with a point
// ("3,5" and "3.5" both give 3.5 under Italian settings); characters after it are
// ignored; an empty or non-numeric text gives 0.
double leadingNumber(const QString &text, const QLocale &locale = QLocale());

// A number as the form shows it: no exponent, no group separators, the locale's
// decimal separator, no trailing zeros (1.8 -> "1,8", 14 -> "14").
QString formatUserNumber(double value, const QLocale &locale = QLocale());

}  // namespace store
