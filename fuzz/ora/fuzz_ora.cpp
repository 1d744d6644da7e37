// The time of a contact as the record form normalises it: any text gives either nothing
// or a time hh.mm of at most 24 hours and 59 minutes, and a normalised time stays itself.

#include "editor/ora.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    for (const QString &text : fuzz::texts(data, size)) {
        const auto ora = normalizzaOra(text);
        if (!ora)
            continue;
        const QString &t = *ora;
        const bool forma = t.size() == 5 && t[2] == u'.' && t[0].isDigit() && t[1].isDigit() &&
                           t[3].isDigit() && t[4].isDigit() && t[0].unicode() < 128 && t[4].unicode() < 128;
        if (!forma)
            fuzz::fail("the time is not hh.mm", fuzz::printable(text) + QStringLiteral(" -> ") + fuzz::printable(t));
        if (t.left(2).toInt() > 24 || t.right(2).toInt() > 59)
            fuzz::fail("the time is out of range", fuzz::printable(t));
        if (normalizzaOra(t) != ora)
            fuzz::fail("a normalised time changes again", fuzz::printable(t));
    }
    return 0;
}
