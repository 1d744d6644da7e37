// Locator conversion and distance: any text converts or not without harm, a well-formed
// locator lands at the centre of its sub-square, and every distance stays between 0 and
// half the circumference.

#include "fuzzsupport.h"
#include "geo/locator.h"

#include <cmath>
#include <cstring>

namespace {

bool sameComponents(const geo::Componenti &a, const geo::Componenti &b)
{
    return a.longcampo == b.longcampo && a.latcampo == b.latcampo && a.longquadrato == b.longquadrato &&
           a.latquadrato == b.latquadrato && a.longsottoquadrato == b.longsottoquadrato &&
           a.latsottoquadrato == b.latsottoquadrato;
}

// Field letters A-R, square digits, sub-square letters A-X, either case.
bool wellFormed(const QString &l)
{
    auto letter = [](QChar c, char last) {
        const QChar u = c.toUpper();
        return u >= u'A' && u.unicode() <= char16_t(last);
    };
    auto digit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    return l.size() >= 6 && letter(l[0], 'R') && letter(l[1], 'R') && digit(l[2]) && digit(l[3]) &&
           letter(l[4], 'X') && letter(l[5], 'X');
}

// The centre of the sub-square worked out from the characters, independently of the
// conversion: longitude in 20-degree fields, 2-degree squares and 5-minute sub-squares,
// latitude in 10, 1 and 2.5-minute steps.
void expectedCentre(const QString &l, double *longitude, double *latitude)
{
    auto index = [](QChar c) { return c.toUpper().unicode() - u'A'; };
    *longitude =
        -180.0 + 20.0 * index(l[0]) + 2.0 * (l[2].unicode() - u'0') + index(l[4]) / 12.0 + 1.0 / 24.0;
    *latitude = -90.0 + 10.0 * index(l[1]) + (l[3].unicode() - u'0') + index(l[5]) / 24.0 + 1.0 / 48.0;
}

geo::Qrb checkedDistance(double latitude, double longitude, const geo::Componenti &other,
                         const fuzz::Described &what)
{
    const geo::Qrb q = geo::calcolaqrb(latitude, longitude, other);
    if (!std::isfinite(latitude) || !std::isfinite(longitude)) {
        if (q.km != 0 || !std::isnan(q.a))
            fuzz::fail("a station off the map gave a distance", what);
        return q;
    }
    if (!(q.x >= -1.0 && q.x <= 1.0))
        fuzz::fail("cosine of the central angle out of [-1, 1]", what);
    if (!(q.a >= 0.0 && q.a <= geo::kPigreco))
        fuzz::fail("central angle out of [0, pi]", what);
    if (q.km < 0 || q.km > 20005)
        fuzz::fail("distance beyond half the circumference", what + QStringLiteral(" km=%1").arg(q.km));
    return q;
}

void checkLocator(const QString &text, const uint8_t *data, size_t size)
{
    const auto g = geo::locatorgradi(text);
    if (text.size() < 6) {
        if (g)
            fuzz::fail("a text shorter than six characters converted", fuzz::printable(text));
        return;
    }
    if (!g)
        fuzz::fail("a text of six characters or more did not convert", fuzz::printable(text));
    const fuzz::Described what = fuzz::describe(text);

    // Only the first six characters count.
    const auto head = geo::locatorgradi(text.left(6));
    if (!head || !sameComponents(*g, *head))
        fuzz::fail("characters after the sixth changed the conversion", what);

    if (wellFormed(text)) {
        double longitude = 0, latitude = 0;
        expectedCentre(text, &longitude, &latitude);
        if (std::abs(g->longitudine() - longitude) > 1e-9 || std::abs(g->latitudine() - latitude) > 1e-9)
            fuzz::fail("a well-formed locator is not at the centre of its sub-square",
                       what + QStringLiteral(" gave %1 %2, expected %3 %4")
                                  .arg(g->longitudine(), 0, 'g', 17)
                                  .arg(g->latitudine(), 0, 'g', 17)
                                  .arg(longitude, 0, 'g', 17)
                                  .arg(latitude, 0, 'g', 17));
    }

    // From its own centre a locator is 0 km away, whatever the characters.
    const double latitude = g->latitudine() * geo::kGradiRadianti;
    const double longitude = g->longitudine() * geo::kGradiRadianti;
    const geo::Qrb self = checkedDistance(latitude, longitude, *g, what);
    if (self.km != 0 || self.a != 0)
        fuzz::fail("a locator is not 0 km from itself", what + QStringLiteral(" km=%1").arg(self.km));

    // Between the first six characters and the next six, both ways round: the same
    // distance give or take the rounding of the last half kilometre.
    if (const auto other = geo::locatorgradi(text.mid(6))) {
        const geo::Qrb there = checkedDistance(latitude, longitude, *other, what);
        const geo::Qrb back = checkedDistance(other->latitudine() * geo::kGradiRadianti,
                                              other->longitudine() * geo::kGradiRadianti, *g, what);
        if (std::abs(there.km - back.km) > 1)
            fuzz::fail("the distance is not the same both ways",
                       what + QStringLiteral(" %1 km against %2 km").arg(there.km).arg(back.km));
    }

    // A station anywhere at all, as raw doubles (not-a-number and infinities included).
    if (size >= 16) {
        double station[2];
        std::memcpy(station, data + size - 16, 16);
        checkedDistance(station[0], station[1], *g, what);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    for (const QString &text : fuzz::texts(data, size))
        checkLocator(text, data, size);
    return 0;
}
