#pragma once
// The beam heading: the initial direction of the great circle from one point to another,
// in degrees clockwise from true north.

namespace geo {

// Heading from point 1 to point 2 (latitudes and longitudes in radians, positive north
// and east), in degrees within [0, 360). The same point gives 0; from a pole every
// direction is the one along the meridian of point 2 as the formula takes it.
double azimut(double lat1, double long1, double lat2, double long2);

}  // namespace geo
