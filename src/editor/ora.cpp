#include "editor/ora.h"

std::optional<QString> normalizzaOra(const QString &ora)
{
    // Digits only: blanks, points, colons and letters all fall away, so 9:30, 9.30 and
    // 930 give the same time.
    QString cifre;
    for (const QChar c : ora) {
        if (c >= u'0' && c <= u'9')
            cifre.append(c);
    }
    const QString t = (QStringLiteral("0000") + cifre).right(4);
    const int minuti = t.right(2).toInt();
    const int ore = t.left(2).toInt();
    if (minuti > 59 || ore > 24)
        return std::nullopt;
    return t.left(2) + u'.' + t.right(2);
}
