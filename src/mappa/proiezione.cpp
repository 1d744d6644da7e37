/*
 * Mercator both ways in degrees: x keeps the longitude, and y is the negated Mercator ordinate
 * turned back into degrees.
 */
#include "mappa/proiezione.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mappa {

namespace {
constexpr double kGradi = 180.0 / std::numbers::pi;
}

QPointF proietta(double longitudine, double latitudine)
{
    const double lat = std::clamp(latitudine, -LATITUDINE_MASSIMA, LATITUDINE_MASSIMA) / kGradi;
    return {longitudine, -std::log(std::tan(std::numbers::pi / 4 + lat / 2)) * kGradi};
}

QPointF inversa(const QPointF &punto)
{
    // Undoes proietta's y; a latitude that was clamped to 85 comes back as 85.
    const double lat = 2 * std::atan(std::exp(-punto.y() / kGradi)) - std::numbers::pi / 2;
    return {punto.x(), lat * kGradi};
}

}  // namespace mappa
