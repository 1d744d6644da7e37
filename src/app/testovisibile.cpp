/*
 * Strips invisible format and control characters from text meant for display, walking it code
 * point by code point so that a surrogate pair is judged as one character. testoVisibile first
 * asks haControlli and returns the text unchanged when nothing is to go; otherwise it copies the
 * UTF-16 units of each kept code point.
 */
#include "app/testovisibile.h"

namespace {

bool daTogliere(char32_t c)
{
    // Tab, line feed and carriage return are Other_Control too, but they stay.
    if (c == u'\t' || c == u'\n' || c == u'\r')
        return false;
    const QChar::Category k = QChar::category(c);
    return k == QChar::Other_Format || k == QChar::Other_Control;
}

// Calls f(code point, position, length in UTF-16 units) for each code point; a lone
// surrogate is passed as itself.
template<typename F>
void perOgni(QStringView t, F f)
{
    for (qsizetype i = 0; i < t.size();) {
        const QChar c = t[i];
        if (c.isHighSurrogate() && i + 1 < t.size() && t[i + 1].isLowSurrogate()) {
            f(QChar::surrogateToUcs4(c, t[i + 1]), i, 2);
            i += 2;
        } else {
            f(char32_t(c.unicode()), i, 1);
            ++i;
        }
    }
}

}  // namespace

bool haControlli(QStringView testo)
{
    bool trovato = false;
    perOgni(testo, [&](char32_t c, qsizetype, int) { trovato = trovato || daTogliere(c); });
    return trovato;
}

QString testoVisibile(QStringView testo)
{
    if (!haControlli(testo))
        return testo.toString();
    QString fuori;
    fuori.reserve(testo.size());
    perOgni(testo, [&](char32_t c, qsizetype i, int n) {
        if (!daTogliere(c))
            fuori.append(testo.mid(i, n));
    });
    return fuori;
}
