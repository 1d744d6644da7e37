// Dates as the user types them: any text gives a real date or none, and a date read back
// from the way the program shows it is the same date.

#include "fuzzsupport.h"
#include "store/engine/localeformat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    for (const QString &text : fuzz::texts(data, size)) {
        for (const QLocale &locale : fuzz::locales()) {
            const auto date = store::parseUserDate(text, locale);
            if (!date)
                continue;
            const fuzz::Described what = fuzz::describe(text, locale);
            if (!date->isValid() || date->year() < 1 || date->year() > 9999)
                fuzz::fail("the parser gave an impossible date", what);
            const QString shown = store::formatUserDate(*date, locale);
            const auto again = store::parseUserDate(shown, locale);
            if (!again || *again != *date)
                fuzz::fail("a date shown by the program does not read back as itself",
                           what + QStringLiteral(": %1 shown as %2 read as %3")
                                      .arg(date->toString(Qt::ISODate), fuzz::printable(shown),
                                           again ? again->toString(Qt::ISODate) : QStringLiteral("nothing")));
        }
    }
    return 0;
}
