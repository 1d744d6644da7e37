#include "geo/locator.h"

#include <QtGlobal>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <string>

namespace geo {

namespace {

// Unicode code points of the bytes 0x80-0x9F of Windows-1252. The five bytes the code page
// leaves undefined keep the C1 control of the same value, as Windows itself maps them.
constexpr std::array<char16_t, 32> kCp1252Alti = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The byte of a UTF-16 unit in Windows-1252, or -1 when the code page lacks it.
int byteCp1252(char16_t u)
{
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    for (int i = 0; i < int(kCp1252Alti.size()); ++i) {
        if (kCp1252Alti[i] == u)
            return 0x80 + i;
    }
    return -1;
}

// code(c) of the upper-cased character. The 8-bit text knows only its own upper-case
// letters: when the upper case of a character is not in the code page (as with the
// micro sign) the character keeps its own code; one the code page lacks altogether
// (a surrogate half included) becomes '?', as the conversion to 8 bits renders it.
int codice(QChar c)
{
    const int maiuscolo = byteCp1252(c.toUpper().unicode());
    if (maiuscolo >= 0)
        return maiuscolo;
    const int proprio = byteCp1252(c.unicode());
    return proprio >= 0 ? proprio : '?';
}

int cifra(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') ? int(u - u'0') : 0;
}

// A number as the platform's variant decimal holds it after converting a double: at most
// 15 significant digits and at most 28 digits after the point. valore = mantissa / 10^scala.
struct Decimale
{
    qint64 mantissa = 0;
    int scala = 0;
};

constexpr int kScalaMassima = 28;

constexpr qint64 potenza10(int n)
{
    qint64 p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

// Reads the digits and the point of a text written by std::to_chars; the exponent, if
// any, is handed back separately.
Decimale leggiCifre(const char *inizio, const char *fine, int *esponente)
{
    Decimale d;
    bool negativo = false;
    bool dopoPunto = false;
    *esponente = 0;
    for (const char *p = inizio; p < fine; ++p) {
        if (*p == '-') {
            negativo = true;
        } else if (*p == '.') {
            dopoPunto = true;
        } else if (*p == 'e') {
            std::from_chars(p[1] == '+' ? p + 2 : p + 1, fine, *esponente);
            break;
        } else {
            d.mantissa = d.mantissa * 10 + (*p - '0');
            if (dopoPunto)
                ++d.scala;
        }
    }
    if (negativo)
        d.mantissa = -d.mantissa;
    return d;
}

// Rounds a finite double below 1e15 to the decimal the variant conversion keeps:
// 15 significant digits, never more than 28 after the point. std::to_chars rounds the
// exact binary value correctly (an exact tie goes to the even digit) and does not depend
// on the C locale, which Qt sets from the environment.
Decimale decimale15(double v)
{
    if (v == 0)
        return {};
    std::array<char, 64> testo;
    const auto scrivi = [&](std::chars_format formato, int cifre) {
        const auto scritto = std::to_chars(testo.data(), testo.data() + testo.size(), v, formato, cifre);
        Q_ASSERT(scritto.ec == std::errc());
        return scritto.ptr;
    };
    int esponente = 0;
    Decimale d = leggiCifre(testo.data(), scrivi(std::chars_format::scientific, 14), &esponente);
    d.scala -= esponente;
    // Below 1e-14 the limit on the scale, not the significant digits, decides.
    if (d.scala > kScalaMassima)
        d = leggiCifre(testo.data(), scrivi(std::chars_format::fixed, kScalaMassima), &esponente);
    return d;
}

// Exact sum of decimals of magnitude below 10, as a double rounded to nearest. The terms are
// brought to the scale 28 and held as alto * 10^14 + basso, which no term can overflow.
double sommaDecimale(std::initializer_list<Decimale> termini)
{
    constexpr qint64 kMezzo = potenza10(14);
    qint64 alto = 0;
    qint64 basso = 0;
    for (const Decimale &t : termini) {
        const int mancanti = kScalaMassima - t.scala;  // t * 10^28 = mantissa * 10^mancanti
        if (mancanti >= 14) {
            alto += t.mantissa * potenza10(mancanti - 14);
        } else {
            const qint64 divisore = potenza10(14 - mancanti);
            alto += t.mantissa / divisore;
            basso += (t.mantissa % divisore) * potenza10(mancanti);
        }
    }
    alto += basso / kMezzo;
    basso %= kMezzo;
    if (alto > 0 && basso < 0) {
        alto -= 1;
        basso += kMezzo;
    } else if (alto < 0 && basso > 0) {
        alto += 1;
        basso -= kMezzo;
    }
    std::string testo = (alto < 0 || basso < 0) ? "-" : "";
    testo += std::to_string(std::abs(alto));
    const std::string basse = std::to_string(std::abs(basso));
    testo += std::string(14 - basse.size(), '0') + basse + "e-28";
    double x = 0;
    std::from_chars(testo.data(), testo.data() + testo.size(), x);
    return x;
}

// floor(a * k + 0.5) for non-negative decimals with at most 15 digits each, computed on the
// exact product. (The variant decimal rounds a product to 28 places first; that could only
// matter for a fraction within 1e-28 of one half.)
int arrotondaProdotto(Decimale a, Decimale k)
{
    constexpr qint64 kBase = 100000000;  // four limbs of 8 digits hold any 32-digit product
    const qint64 aAlto = a.mantissa / kBase, aBasso = a.mantissa % kBase;
    const qint64 kAlto = k.mantissa / kBase, kBasso = k.mantissa % kBase;
    std::array<qint64, 4> arti = {aBasso * kBasso, aAlto * kBasso + aBasso * kAlto, aAlto * kAlto, 0};
    for (int i = 0; i < 3; ++i) {
        arti[i + 1] += arti[i] / kBase;
        arti[i] %= kBase;
    }
    std::array<char, 32> cifre;  // most significant first
    for (int i = 0; i < 4; ++i) {
        qint64 arto = arti[3 - i];
        for (int j = 7; j >= 0; --j) {
            cifre[i * 8 + j] = char('0' + arto % 10);
            arto /= 10;
        }
    }
    const int cifreIntere = int(cifre.size()) - (a.scala + k.scala);
    if (cifreIntere < 0)
        return 0;  // below 0.1
    int intero = 0;
    for (int i = 0; i < cifreIntere; ++i)
        intero = intero * 10 + (cifre[i] - '0');
    const bool mezzo = cifreIntere < int(cifre.size()) && cifre[cifreIntere] >= '5';
    return intero + (mezzo ? 1 : 0);
}

}  // namespace

std::optional<Componenti> locatorgradi(const QString &locator)
{
    if (locator.size() < 6)
        return std::nullopt;
    const QChar *c = locator.constData();
    Componenti g;
    // Field edges in 16-bit integers: with codes 0-255 they stay within -1480..3620.
    g.longcampo = qint16((codice(c[0]) - 65) * 20 - 180);
    g.longquadrato = double(cifra(c[2])) + double(cifra(c[2]));
    g.longsottoquadrato = double(codice(c[4]) - 65) / 12.0 + 1.0 / 24.0;
    g.latcampo = qint16((codice(c[1]) - 65) * 10 - 90);
    g.latquadrato = cifra(c[3]);
    g.latsottoquadrato = double(codice(c[5]) - 65) / 24.0 + 1.0 / 48.0;
    return g;
}

std::optional<Componenti> centroQuadrato(const QString &locator)
{
    const QString l = locator.toUpper();
    const auto tra = [](QChar c, char da, char a) { return c >= QLatin1Char(da) && c <= QLatin1Char(a); };
    if (l.size() != 4 || !tra(l[0], 'A', 'R') || !tra(l[1], 'A', 'R') || !tra(l[2], '0', '9') ||
        !tra(l[3], '0', '9'))
        return std::nullopt;
    Componenti g;
    g.longcampo = (l[0].unicode() - u'A') * 20 - 180;
    g.latcampo = (l[1].unicode() - u'A') * 10 - 90;
    g.longquadrato = 2.0 * (l[2].unicode() - u'0');
    g.latquadrato = l[3].unicode() - u'0';
    g.longsottoquadrato = 1.0;
    g.latsottoquadrato = 0.5;
    return g;
}

Qrb calcolaqrb(double latstazione, double longstazione, const Componenti &altro)
{
    const double lambda2 = altro.longitudine() * kGradiRadianti;
    const double phi2 = altro.latitudine() * kGradiRadianti;
    const double lambda1 = longstazione;
    const double phi1 = latstazione;

    Qrb q;
    q.t1 = std::cos(lambda1) * std::cos(phi1) * std::cos(phi2) * std::cos(lambda2);
    q.t2 = std::sin(lambda1) * std::cos(phi1) * std::cos(phi2) * std::sin(lambda2);
    q.t3 = std::sin(phi2) * std::sin(phi1);
    if (!std::isfinite(q.t1) || !std::isfinite(q.t2) || !std::isfinite(q.t3)) {
        // No locator gives such coordinates: there is no distance to show.
        q.x = q.a = std::numeric_limits<double>::quiet_NaN();
        return q;
    }

    // The products are summed as 15-digit decimals, not as doubles: a distance close to a half
    // kilometre then rounds the same way as in earlier versions.
    q.x = sommaDecimale({decimale15(q.t1), decimale15(q.t2), decimale15(q.t3)});

    // Coinciding or antipodal centres leave the sum up to about 1.2e-15 off 1 or -1, while two
    // distinct locator centres never come closer to either end than 1.4e-13 (neighbouring
    // sub-squares by a pole): within 1e-14 the sum is taken as the end itself. This also keeps
    // the square root below away from negative numbers.
    constexpr double kMargine = 1e-14;
    if (q.x >= 1.0 - kMargine)
        q.x = 1.0;
    else if (q.x <= -1.0 + kMargine)
        q.x = -1.0;

    // The arctangent form of the arccosine divides by zero at both ends: the same point is
    // 0 km away, the antipode half of the circumference, 20004.5 km, which rounds up.
    if (q.x == 1.0) {
        q.a = 0;
        q.km = 0;
        return q;
    }
    if (q.x == -1.0) {
        q.a = kPigreco;
        q.km = 20005;
        return q;
    }
    q.a = (std::atan(1.0) + std::atan(1.0)) + std::atan(-q.x / std::sqrt(-q.x * q.x + 1.0));

    static const Decimale kmRadiante = decimale15(kKmRadiante);  // 6367.63011816364
    q.km = qint16(arrotondaProdotto(decimale15(q.a), kmRadiante));
    return q;
}

}  // namespace geo
