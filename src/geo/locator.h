#pragma once
// Maidenhead locator to the centre of its sub-square, and the great-circle distance
// (QRB) in whole kilometres on a circumference of 40009 km.

#include <QString>

#include <optional>

namespace geo {

// The six components of a converted locator, in degrees.
struct Componenti
{
    double longcampo = 0;
    double latcampo = 0;
    double longquadrato = 0;
    double latquadrato = 0;
    double longsottoquadrato = 0;
    double latsottoquadrato = 0;

    double longitudine() const { return (longcampo + longquadrato) + longsottoquadrato; }
    double latitudine() const { return (latcampo + latquadrato) + latsottoquadrato; }
};

inline constexpr double kPigreco = 3.14159265358979323846;  // 4 * atn(1)
inline constexpr double kGradiRadianti = kPigreco / 180.0;
inline constexpr double kKmRadiante = 40009.0 / (kPigreco + kPigreco);

// Converts the first six characters of a locator (upper-cased first). A text shorter
// than six characters cannot be converted: the result is empty. Nothing is validated:
// letters count by their Windows-1252 code (a character outside that code page counts as
// '?', 63, and each UTF-16 unit is one character), a non-digit in the 3rd or 4th place as 0.
std::optional<Componenti> locatorgradi(const QString &locator);

// The centre of the square that a four-character locator names (AA00 to RR99, any letter
// case): field and square as locatorgradi gives them, and half a square (1 degree of
// longitude, 0.5 of latitude) in place of the sub-square. Nothing for any other text.
std::optional<Componenti> centroQuadrato(const QString &locator);

// The intermediate values of the distance, kept for inspection.
struct Qrb
{
    double t1 = 0, t2 = 0, t3 = 0;  // the three products
    double x = 0;                   // cosine of the central angle (clamped into [-1, 1])
    double a = 0;                   // central angle in radians
    int km = 0;                     // distance, rounded to the nearest km (halves up)
};

// Distance from the own station (radians) to the centre of the converted locator. The
// products are summed as 15-digit decimals; coinciding centres are 0 km apart, antipodal
// ones 20005 km. Non-finite coordinates, which no locator gives, yield NaN and 0 km.
Qrb calcolaqrb(double latstazione, double longstazione, const Componenti &altro);

}  // namespace geo
