#pragma once
// The map's projection: Mercator, in degrees of longitude, so that shapes keep their
// look at every latitude and the locator grid stays a grid of straight lines. The y axis
// points down, as on the screen.

#include <QPointF>

namespace mappa {

// Latitudes beyond this are drawn at it (Mercator grows without bound at the poles).
inline constexpr double LATITUDINE_MASSIMA = 85.0;

QPointF proietta(double longitudine, double latitudine);
// The inverse: x is the longitude, y the latitude.
QPointF inversa(const QPointF &punto);

}  // namespace mappa
