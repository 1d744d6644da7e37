#include "app/testovisibile.h"

namespace {

bool daTogliere(char32_t c)
{
    if (c == u'\t' || c == u'\n' || c == u'\r')
        return false;
    const QChar::Category k = QChar::category(c);
    return k == QChar::Other_Format || k == QChar::Other_Control;
}

}  // namespace

bool haControlli(QStringView testo)
{
    for (const char32_t c : testo.toUcs4())
        if (daTogliere(c))
            return true;
    return false;
}

QString testoVisibile(QStringView testo)
{
    if (!haControlli(testo))
        return testo.toString();
    QString fuori;
    fuori.reserve(testo.size());
    for (const char32_t c : testo.toUcs4())
        if (!daTogliere(c))
            fuori.append(QString::fromUcs4(&c, 1));
    return fuori;
}
