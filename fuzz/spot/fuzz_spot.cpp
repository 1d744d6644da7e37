// Cluster lines as they come off the socket: any bytes give a spot or nothing. A spot is
// in range, on the band of its frequency, at a valid UTC time, from a line of at most
// RIGA_MASSIMA bytes; a line end after it or a bell before it changes nothing, and the
// pieces the bytes arrive in change no line.

#include "diretta/spot.h"
#include "fuzzsupport.h"

#include <QByteArray>

#include <cstdlib>

namespace {

QString descrivi(QByteArrayView riga)
{
    return fuzz::printable(QString::fromLatin1(riga));
}

void controllaSpot(const diretta::Spot &s, QByteArrayView riga)
{
    if (!(s.kHz >= diretta::KHZ_MINIMO && s.kHz <= diretta::KHZ_MASSIMO))
        fuzz::fail("the frequency of a spot is within 1800 kHz and 10 GHz", descrivi(riga));
    if (s.call.isEmpty() || s.spotter.isEmpty())
        fuzz::fail("a spot has a call and a spotter", descrivi(riga));
    if (!s.quando.isValid() || s.quando.timeSpec() != Qt::UTC)
        fuzz::fail("a spot has a valid UTC time", descrivi(riga));
    if (s.banda != diretta::bandaDaKHz(s.kHz))
        fuzz::fail("the band is the frequency's", descrivi(riga));
    const QString daCommento = diretta::modoDaCommento(s.commento);
    if (s.modo != (daCommento.isEmpty() ? diretta::modoDaFrequenza(s.kHz) : daCommento))
        fuzz::fail("the mode is the comment's, else the band plan's", descrivi(riga));
    if (s.commento != s.commento.trimmed())
        fuzz::fail("the comment is trimmed", descrivi(riga));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray riga(reinterpret_cast<const char *>(data), qsizetype(size));
    static const QDate oggi(2024, 3, 12);

    const std::optional<diretta::Spot> s = diretta::leggiRiga(riga, oggi);
    if (s) {
        controllaSpot(*s, riga);
        QByteArray senzaFine = riga;
        while (senzaFine.endsWith('\n') || senzaFine.endsWith('\r'))
            senzaFine.chop(1);
        if (senzaFine.size() > diretta::RIGA_MASSIMA)
            fuzz::fail("a line over the limit gives no spot", descrivi(riga));

        diretta::Recenti recenti;
        recenti.ripetuto(*s);
        if (!recenti.ripetuto(*s))
            fuzz::fail("the same spot again is a repeat", descrivi(riga));

        const QDateTime adesso(oggi, QTime(0, 30), Qt::UTC);
        const std::optional<diretta::Spot> t = diretta::leggiRiga(riga, adesso);
        if (!t || t->call != s->call || std::abs(t->quando.secsTo(s->quando)) % 86400 != 0)
            fuzz::fail("the present time moves a spot by whole days at most", descrivi(riga));
    }
    if (diretta::leggiRiga(riga + "\r\n", oggi) != s)
        fuzz::fail("a line end changes nothing", descrivi(riga));
    if (riga.size() < diretta::RIGA_MASSIMA && diretta::leggiRiga("\a" + riga, oggi) != s)
        fuzz::fail("a bell before the line changes nothing", descrivi(riga));

    // The same bytes in one piece and in two give the same lines.
    diretta::Righe intera, divisa;
    const QList<QByteArray> righe = intera.aggiungi(riga);
    const qsizetype taglio = size ? data[0] % (riga.size() + 1) : 0;
    QList<QByteArray> aPezzi = divisa.aggiungi(QByteArrayView(riga).first(taglio));
    aPezzi += divisa.aggiungi(QByteArrayView(riga).sliced(taglio));
    if (righe != aPezzi || intera.parziale() != divisa.parziale())
        fuzz::fail("the pieces the bytes come in change no line", descrivi(riga));
    for (const QByteArray &r : righe) {
        if (r.isEmpty() || r.size() > diretta::RIGA_MASSIMA || r.contains('\n') || r.contains('\r'))
            fuzz::fail("a line is not empty, within the limit and without a line end", descrivi(riga));
    }
    if (intera.parziale().size() > diretta::RIGA_MASSIMA)
        fuzz::fail("no more than a line's limit is held", descrivi(riga));
    return 0;
}
