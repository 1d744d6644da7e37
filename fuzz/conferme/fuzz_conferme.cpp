// The answers of the confirmation services, as they come from the network: any bytes are
// classified without a crash; a report is recognised only when the program's ADIF reader
// reads the answer as ADIF, with as many confirmations as records read; its last
// confirmation is a UTC time that reads back the same, and a built eQSL file always comes
// with a link to an .adi file.

#include "conferme/risposte.h"
#include "fuzzsupport.h"
#include "registro/adif.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray dati(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString testo = QString::fromLatin1(dati);

    const conferme::RispostaLotw r = conferme::classificaLotw(dati);
    const adif::Lettura lettura = adif::leggi(dati);
    const bool rapporto =
        r.tipo == conferme::RispostaLotw::Rapporto || r.tipo == conferme::RispostaLotw::Incompleta;
    if (rapporto != lettura.adif)
        fuzz::fail("a LoTW report is what the ADIF reader reads as ADIF", fuzz::describe(testo));
    if (rapporto && r.conferme != lettura.record.size())
        fuzz::fail("the records counted are the records read", fuzz::describe(testo));
    if (conferme::confermeEqsl(dati) != (lettura.adif ? lettura.record.size() : -1))
        fuzz::fail("an eQSL file counts the records read", fuzz::describe(testo));
    if (r.ultimaQsl.isValid() &&
        (r.ultimaQsl.timeSpec() != Qt::UTC ||
         QDateTime::fromString(r.ultimaQsl.toString("yyyy-MM-dd HH:mm:ss"), "yyyy-MM-dd HH:mm:ss")
                 .toString("yyyy-MM-dd HH:mm:ss") != r.ultimaQsl.toString("yyyy-MM-dd HH:mm:ss")))
        fuzz::fail("the last confirmation is a UTC time that reads back the same", fuzz::describe(testo));

    const conferme::PaginaEqsl p = conferme::classificaEqsl(dati);
    if ((p.tipo == conferme::PaginaEqsl::FileCostruito) != !p.collegamento.isEmpty())
        fuzz::fail("a link comes with a built file, and only then", fuzz::describe(testo));
    if (!p.collegamento.isEmpty() && !p.collegamento.endsWith(QLatin1String(".adi"), Qt::CaseInsensitive))
        fuzz::fail("the link is an .adi file", fuzz::describe(testo));
    return 0;
}
