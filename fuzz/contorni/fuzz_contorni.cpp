// The outline file of the section map: any bytes give either lines of at least two points
// on the globe, or a reason and no line; never both, never neither.

#include "fuzzsupport.h"
#include "mappa/contorni.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray testo(reinterpret_cast<const char *>(data), qsizetype(size));
    const mappa::Contorni c = mappa::leggiContorni(testo);
    if (!c.errore.isEmpty() && !c.linee.isEmpty())
        fuzz::fail("lines and a reason together", c.errore);
    for (const mappa::Linea &l : c.linee) {
        if (l.punti.size() < 2)
            fuzz::fail("a line of fewer than two points", QString::number(l.punti.size()));
        for (const QPointF &p : l.punti)
            if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || std::abs(p.x()) > 180 ||
                std::abs(p.y()) > 90)
                fuzz::fail("a point off the globe", QString::number(p.x()) + u',' + QString::number(p.y()));
    }
    return 0;
}
