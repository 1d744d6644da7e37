/*
 * Reads the device a mebibyte at a time until it ends or holds limite + 1 bytes, so an endless
 * source stops one byte past the limit.
 */
#include "store/sicurezza/letturalimitata.h"

#include <QIODevice>

#include <algorithm>

namespace store {

QByteArray leggiAlPiu(QIODevice &f, qsizetype limite)
{
    QByteArray out;
    constexpr qsizetype PEZZO = 1024 * 1024;
    while (out.size() <= limite) {
        const QByteArray pezzo = f.read(std::min(PEZZO, limite + 1 - out.size()));
        if (pezzo.isEmpty())
            break;
        out += pezzo;
    }
    return out;
}

}  // namespace store
