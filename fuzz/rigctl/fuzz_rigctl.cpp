// Replies of rigctld as they come off the socket: any bytes give a reply, a protocol
// error or a wait for more. The reader decides within its limit (the bytes after it
// change nothing), a reply read is written back as the same reply, a reply is not
// complete before its last byte, and no byte that comes later cures an error.

#include "diretta/rigctl.h"
#include "fuzzsupport.h"

#include <QByteArray>

#include <algorithm>

namespace r = diretta::rigctl;

namespace {

QString descrivi(QByteArrayView dati)
{
    return fuzz::printable(QString::fromLatin1(dati.first(std::min<qsizetype>(dati.size(), 2000))));
}

bool uguali(const r::Lettura &a, const r::Lettura &b)
{
    return a.esito == b.esito && a.risposta == b.risposta && a.usati == b.usati && a.errore == b.errore;
}

bool stampabile(const QByteArray &riga)
{
    return std::all_of(riga.begin(), riga.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
}

void controllaCompleta(const r::Lettura &l, QByteArrayView dati)
{
    const r::Risposta &risposta = l.risposta;
    if (l.usati < 1 || l.usati > dati.size() || l.usati > r::RISPOSTA_MASSIMA || dati[l.usati - 1] != '\n')
        fuzz::fail("a reply ends with a line end, within the bytes and the limit", descrivi(dati));
    if (risposta.codice > 0)
        fuzz::fail("RPRT is zero or negative", descrivi(dati));
    if (risposta.righe.size() > r::RIGHE_MASSIME - 2 ||
        (risposta.comando.isEmpty() && !risposta.righe.isEmpty()))
        fuzz::fail("a reply has at most its lines, values only after a header", descrivi(dati));
    for (const QByteArray &riga : risposta.righe) {
        if (riga.isEmpty() || riga.size() > r::RIGA_MASSIMA || !stampabile(riga) || riga.startsWith("RPRT "))
            fuzz::fail("a value line is printable, within the limit and no RPRT", descrivi(dati));
    }
    if (!stampabile(risposta.comando) || !stampabile(risposta.argomenti))
        fuzz::fail("the header is printable", descrivi(dati));

    // Nothing after the reply is looked at, and no shorter piece is a reply.
    if (!uguali(r::leggiRisposta(dati.first(l.usati)), l))
        fuzz::fail("the bytes after a reply change nothing", descrivi(dati));
    const qsizetype taglio = (uchar(dati[0]) * 131 + uchar(dati[l.usati / 2])) % l.usati;
    if (r::leggiRisposta(dati.first(taglio)).esito != r::Esito::Incompleta)
        fuzz::fail("a reply cut short waits for more", descrivi(dati));

    // Written back: the same reply, no longer than it came, and written the same again.
    const QByteArray scritta = r::scriviRisposta(risposta);
    const r::Lettura riletta = r::leggiRisposta(scritta);
    if (riletta.esito != r::Esito::Completa || riletta.risposta != risposta ||
        riletta.usati != scritta.size())
        fuzz::fail("a reply written back reads as itself",
                   descrivi(dati) + QStringLiteral(" -> ") + descrivi(scritta));
    if (scritta.size() > l.usati || r::scriviRisposta(riletta.risposta) != scritta)
        fuzz::fail("the written form is the shortest and stable", descrivi(dati));
    // As rigctld writes it ("\n" ends), the bytes are the written form, but for a
    // header that echoes nothing after its colon and a space.
    QByteArray normale = dati.first(l.usati).toByteArray().replace("\r\n", "\n");
    if (normale != scritta) {
        const qsizetype dopo = risposta.comando.size() + 1;
        if (!risposta.argomenti.isEmpty() || normale != scritta.first(dopo) + ' ' + scritta.sliced(dopo))
            fuzz::fail("a reply read is the bytes it came in",
                       descrivi(dati) + QStringLiteral(" -> ") + descrivi(scritta));
    }

    // The values a client takes from it are within their bounds.
    if (const std::optional<quint64> hz = r::frequenza(risposta);
        hz && (*hz == 0 || *hz > 1'000'000'000'000ULL))
        fuzz::fail("a frequency is above 0 and at most 1 THz", descrivi(dati));
    if (const std::optional<QString> m = r::modo(risposta); m && !r::nomeModoValido(*m))
        fuzz::fail("a mode read is a mode rigctld takes", descrivi(dati));
    QStringList modi = r::modiElencati(risposta);
    if (modi.size() > 64 || modi.removeDuplicates() != 0 ||
        !std::all_of(modi.cbegin(), modi.cend(), [](const QString &m) { return r::nomeModoValido(m); }))
        fuzz::fail("a list of modes holds at most 64 distinct valid modes", descrivi(dati));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray dati(reinterpret_cast<const char *>(data), qsizetype(size));
    const r::Lettura l = r::leggiRisposta(dati);

    // Decided within the limit: what lies beyond it changes nothing.
    if (dati.size() > r::RISPOSTA_MASSIMA && !uguali(r::leggiRisposta(dati.first(r::RISPOSTA_MASSIMA)), l))
        fuzz::fail("nothing past the limit is read", descrivi(dati));

    switch (l.esito) {
    case r::Esito::Completa:
        controllaCompleta(l, dati);
        break;
    case r::Esito::Incompleta: {
        if (dati.size() >= r::RISPOSTA_MASSIMA)
            fuzz::fail("no wait for more past the limit", descrivi(dati));
        // More bytes complete it later or break it, never earlier than they came.
        const r::Lettura dopo = r::leggiRisposta(dati + "\nRPRT 0\n");
        if (dopo.esito == r::Esito::Incompleta ||
            (dopo.esito == r::Esito::Completa && dopo.usati <= dati.size()))
            fuzz::fail("a reply waiting is decided by the bytes still to come", descrivi(dati));
        break;
    }
    case r::Esito::Errata: {
        if (l.errore.isEmpty())
            fuzz::fail("an error is told", descrivi(dati));
        const r::Lettura dopo = r::leggiRisposta(dati + "\nRPRT 0\n");
        if (dopo.esito != r::Esito::Errata || dopo.errore != l.errore)
            fuzz::fail("no byte that comes later cures an error", descrivi(dati));
        break;
    }
    }
    return 0;
}
