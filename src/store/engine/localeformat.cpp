/*
 * Converts between the text a user types or reads and QDate or double values under a QLocale. Date
 * parsing splits the text into three parts and assigns them to day, month and year in the order
 * found in the locale's short date format, which dateOrder extracts. Date formatting reuses that
 * same format with the year forced to four digits. Numbers are read by scanning a leading decimal,
 * then re-parsing it in the C locale. They are written in the locale's notation without grouping.
 */
#include "store/engine/localeformat.h"

#include <cmath>

namespace store {

namespace {

// Only '0'..'9' count: other Unicode digits end a date part or a number.
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The order of day, month and year in the locale's short date format, as the letters
// 'd', 'M' and 'y'; quoted literal text in the format is skipped.
QString dateOrder(const QLocale &locale)
{
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    QString order;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == u'\'') {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        if ((c == u'd' || c == u'M' || c == u'y') && !order.contains(c))
            order.append(c);
    }
    // A format lacking one of the three letters falls back to day, month, year.
    if (order.size() != 3)
        order = QStringLiteral("dMy");
    return order;
}

}  // namespace

std::optional<QDate> parseUserDate(const QString &text, const QLocale &locale)
{
    const QStringView s = QStringView(text).trimmed();
    // Three parts: runs of digits, or of letters for a month name (as the locale's own
    // short format may write it, "1 Feb 2005" in the C locale).
    int values[3] = {0, 0, 0};
    int lengths[3] = {0, 0, 0};
    // names[k] stays empty for a digit part, which is how the second pass tells the two kinds
    // apart.
    QStringView names[3];
    QChar separator;
    int count = 0;
    qsizetype i = 0;
    for (;;) {
        const qsizetype start = i;
        int value = 0;
        if (i < s.size() && s[i].isLetter()) {
            while (i < s.size() && s[i].isLetter())
                ++i;
            names[count] = s.mid(start, i - start);
        } else {
            while (i < s.size() && isAsciiDigit(s[i])) {
                // A fifth digit ends the parse: no part, the year included, may be longer than
                // four digits.
                if (i - start == 4)
                    return std::nullopt;
                value = value * 10 + (s[i].unicode() - u'0');
                ++i;
            }
        }
        // An empty part, as in "1//2005" or after a trailing separator, is refused.
        if (i == start)
            return std::nullopt;
        values[count] = value;
        lengths[count] = int(i - start);
        ++count;
        if (i == s.size())
            break;
        // A third part followed by more text, as in "1/2/2005/7", is refused.
        if (count == 3)
            return std::nullopt;
        // One separator character, the same both times.
        const QChar c = s[i];
        if (c != u'/' && c != u'-' && c != u'.' && c != u' ')
            return std::nullopt;
        // count is 2 only at the second separator, which must repeat the first: "1/2-2005" fails.
        if (count == 2 && c != separator)
            return std::nullopt;
        separator = c;
        ++i;
    }
    if (count != 3)
        return std::nullopt;

    const QString order = dateOrder(locale);
    int day = 0, month = 0, year = 0;
    // With order "dMy", "1/2/05" arrives as values 1, 2, 5 with lengths 1, 1, 2 and gives 1
    // February 2005.
    for (int k = 0; k < 3; ++k) {
        if (!names[k].isEmpty()) {
            // A month name is allowed only where the locale puts the month.
            if (order[k] != u'M')
                return std::nullopt;
            // Four spellings per month are compared case-insensitively, after dropping a final
            // period from the locale's name, since a typed part holds only letters; the first
            // month that matches wins.
            for (int m = 1; m <= 12 && month == 0; ++m) {
                for (const QString &name :
                     {locale.monthName(m, QLocale::LongFormat), locale.monthName(m, QLocale::ShortFormat),
                      locale.standaloneMonthName(m, QLocale::LongFormat),
                      locale.standaloneMonthName(m, QLocale::ShortFormat)}) {
                    QStringView plain(name);
                    if (plain.endsWith(u'.'))
                        plain.chop(1);
                    if (!plain.isEmpty() && plain.compare(names[k], Qt::CaseInsensitive) == 0) {
                        month = m;
                        break;
                    }
                }
            }
            if (month == 0)
                return std::nullopt;
            continue;
        }
        switch (order[k].unicode()) {
        case u'd':
            if (lengths[k] > 2)
                return std::nullopt;
            day = values[k];
            break;
        case u'M':
            if (lengths[k] > 2)
                return std::nullopt;
            month = values[k];
            break;
        default:
            // Two-digit years pivot at 30: "29" gives 2029, "30" gives 1930; one- or three-digit
            // years are refused.
            if (lengths[k] == 2)
                year = values[k] < 30 ? 2000 + values[k] : 1900 + values[k];
            else if (lengths[k] == 4)
                year = values[k];
            else
                return std::nullopt;
            break;
        }
    }
    // QDate rejects days and months out of range, such as 31/02/2005 in day-month-year order.
    const QDate date(year, month, day);
    if (!date.isValid() || year < 1)
        return std::nullopt;
    return date;
}

QString formatUserDate(const QDate &date, const QLocale &locale)
{
    if (!date.isValid())
        return {};
    // The short format with any run of 'y' widened to four digits.
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    QString wide;
    bool quoted = false;
    // Quotes are copied and toggle literal mode, so a 'y' inside quoted text is left alone;
    // "dd/MM/yy" becomes "dd/MM/yyyy".
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == u'\'') {
            quoted = !quoted;
            wide.append(c);
            ++i;
            continue;
        }
        if (!quoted && c == u'y') {
            while (i < format.size() && format[i] == u'y')
                ++i;
            wide.append(QStringLiteral("yyyy"));
            continue;
        }
        wide.append(c);
        ++i;
    }
    return locale.toString(date, wide);
}

double leadingNumber(const QString &text, const QLocale &locale)
{
    const QString decimal = locale.decimalPoint();
    // A separator longer than one character cannot match a single QChar, so then only the point is
    // recognised.
    const QChar localeSeparator = decimal.size() == 1 ? decimal[0] : QChar(u'.');
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    QString number;
    // A '+' is consumed but not copied.
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        if (text[i] == u'-')
            number.append(u'-');
        ++i;
    }
    bool digits = false;
    while (i < text.size() && isAsciiDigit(text[i])) {
        number.append(text[i++]);
        digits = true;
    }
    // The first point or locale separator is taken as the decimal mark. A mark without digits
    // after it is dropped, so "7," gives 7, and ".5" gives 0.5.
    if (i < text.size() && (text[i] == u'.' || text[i] == localeSeparator)) {
        ++i;
        QString fraction;
        while (i < text.size() && isAsciiDigit(text[i]))
            fraction.append(text[i++]);
        if (!fraction.isEmpty()) {
            number.append(u'.').append(fraction);
            digits = true;
        }
    }
    // No digit at all, as in "", "-" or "abc", gives 0.
    if (!digits)
        return 0.0;
    bool ok = false;
    // The collected text always uses '.', so it is converted in the C locale whatever the user's
    // settings; Italian "3,5" was collected as "3.5".
    const double value = QLocale::c().toDouble(number, &ok);
    if (!ok || !std::isfinite(value))
        return 0.0;
    return value;
}

QString formatUserNumber(double value, const QLocale &locale)
{
    // -0.0 compares equal to 0.0, so this replaces it with positive zero.
    if (value == 0.0)
        value = 0.0;  // no "-0"
    QLocale plain = locale;
    // The copy takes OmitGroupSeparator without altering the caller's locale. 'f' with
    // FloatingPointShortest gives the fewest digits that read back to the same double, with no
    // exponent.
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
    return plain.toString(value, 'f', QLocale::FloatingPointShortest);
}

}  // namespace store
