// The leading number of a text, as the record form saves frequencies and reports: any
// text gives a finite number, and a number shown by the program reads back as itself.

#include "fuzzsupport.h"
#include "store/engine/localeformat.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    for (const QString &text : fuzz::texts(data, size)) {
        for (const QLocale &locale : fuzz::locales()) {
            const double value = store::leadingNumber(text, locale);
            const fuzz::Described what = fuzz::describe(text, locale);
            if (!std::isfinite(value))
                fuzz::fail("the leading number is not finite", what);
            // Whatever follows a complete text cannot change its leading number.
            if (store::leadingNumber(text + QStringLiteral(" x"), locale) != value)
                fuzz::fail("text after the number changed it", what);
            const QString shown = store::formatUserNumber(value, locale);
            const double again = store::leadingNumber(shown, locale);
            if (again != value)
                fuzz::fail("a number shown by the program does not read back as itself",
                           what + QStringLiteral(": %1 shown as %2 read as %3")
                                      .arg(value, 0, 'g', 17)
                                      .arg(fuzz::printable(shown))
                                      .arg(again, 0, 'g', 17));
        }
    }
    return 0;
}
