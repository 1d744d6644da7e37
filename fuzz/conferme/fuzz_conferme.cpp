// The answers of the confirmation services, as they come from the network: any bytes are
// classified without a crash; a report is recognised only with its ADIF header, its last
// confirmation is a UTC time that reads back the same, and a built eQSL file always comes
// with a link to an .adi file.

#include "conferme/risposte.h"
#include "fuzzsupport.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray dati(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString testo = QString::fromLatin1(dati);

    const conferme::RispostaLotw r = conferme::classificaLotw(dati);
    const bool adif = dati.toLower().contains("<eoh>");
    const bool rapporto =
        r.tipo == conferme::RispostaLotw::Rapporto || r.tipo == conferme::RispostaLotw::Incompleta;
    if (rapporto != adif)
        fuzz::fail("a LoTW report is recognised by its ADIF header alone", fuzz::describe(testo));
    if (r.conferme < 0 || r.conferme > dati.toLower().count("<eor>"))
        fuzz::fail("the records counted are records of the answer", fuzz::describe(testo));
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
