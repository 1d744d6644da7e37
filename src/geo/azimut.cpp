#include "geo/azimut.h"

#include <cmath>
#include <numbers>

namespace geo {

double azimut(double lat1, double long1, double lat2, double long2)
{
    const double dl = long2 - long1;
    const double y = std::sin(dl) * std::cos(lat2);
    const double x = std::cos(lat1) * std::sin(lat2) - std::sin(lat1) * std::cos(lat2) * std::cos(dl);
    if (!std::isfinite(x) || !std::isfinite(y) || (x == 0 && y == 0))
        return 0;
    // atan2 keeps its precision at any distance, where the arccosine forms lose it near
    // the point itself and near the antipode.
    double gradi = std::atan2(y, x) * 180.0 / std::numbers::pi;
    if (gradi < 0)
        gradi += 360.0;
    return gradi >= 360.0 ? 0.0 : gradi;
}

}  // namespace geo
