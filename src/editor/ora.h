#pragma once
// The time of a contact as the record form writes it: two digits of hours, a point, two
// digits of minutes.

#include <QString>

#include <optional>

// Keeps the digits of a typed time, takes the last four (padded with zeros on the left)
// as hhmm and gives "hh.mm"; nothing when the minutes pass 59 or the hours pass 24.
std::optional<QString> normalizzaOra(const QString &ora);
