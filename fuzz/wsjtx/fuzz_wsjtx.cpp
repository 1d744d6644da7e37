// WSJT-X datagrams from the network: any bytes read as a message or as nothing, never
// beyond their end. What was read writes a datagram that reads again and writes the same
// bytes; the calls of a decode are words of its text; the contact of a logged QSO pairs
// only with the other kind of message. The bytes as ADIF text give fields from the text.

#include "diretta/registrati.h"
#include "diretta/wsjtx.h"
#include "fuzzsupport.h"

#include <QByteArray>

namespace w = diretta::wsjtx;

namespace {

QString descrivi(const QByteArray &dati)
{
    return QString::fromLatin1(dati.toHex(' '));
}

void controllaChiamate(const QString &testo, const QByteArray &dati)
{
    const QStringList parole = testo.split(u' ', Qt::SkipEmptyParts);
    for (const QString &c : w::chiamateNominate(testo)) {
        if (c.isEmpty() || c.contains(u'<') || c.contains(u'>'))
            fuzz::fail("a call is a word without brackets", descrivi(dati));
        if (!parole.contains(c) && !parole.contains(u'<' + c + u'>'))
            fuzz::fail("a call is a word of the message", descrivi(dati));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray dati(reinterpret_cast<const char *>(data), qsizetype(size));

    if (const std::optional<w::Datagramma> d = w::leggi(dati)) {
        if (d->schema < w::SCHEMA_MINIMO || d->schema > w::SCHEMA_MASSIMO)
            fuzz::fail("a datagram read is of a schema read", descrivi(dati));
        const QByteArray scritto = w::scrivi(*d);
        const std::optional<w::Datagramma> di_nuovo = w::leggi(scritto);
        if (!di_nuovo)
            fuzz::fail("what was read writes a datagram that reads", descrivi(dati));
        if (w::scrivi(*di_nuovo) != scritto)
            fuzz::fail("what was read, written and read again writes the same bytes", descrivi(dati));
        if (w::tipo(di_nuovo->messaggio) != w::tipo(d->messaggio) || di_nuovo->id != d->id)
            fuzz::fail("the type and the id read back", descrivi(dati));

        if (const auto *decode = std::get_if<w::Decode>(&d->messaggio))
            controllaChiamate(decode->message, dati);
        if (const std::optional<diretta::QsoRegistrato> qso = diretta::qsoRegistrato(d->messaggio)) {
            diretta::CoppieRegistrate coppie;
            if (qso->call.isEmpty() || coppie.secondo(d->id, *qso) || coppie.secondo(d->id, *qso))
                fuzz::fail("a logged QSO has a call and never pairs with its own kind", descrivi(dati));
            diretta::QsoRegistrato altro = *qso;
            altro.daAdif = !altro.daAdif;
            const bool tempo = qso->inizio.isValid() || qso->fine.isValid();
            if (coppie.secondo(d->id, altro) != tempo)
                fuzz::fail("the other kind of message of the same QSO is the second of a pair",
                           descrivi(dati));
        }
    }

    const QString testo = QString::fromUtf8(dati);
    controllaChiamate(testo, dati);
    // Any text as a Logged ADIF message: its QSO, when it has one, has a call.
    if (const auto qso = diretta::qsoRegistrato(w::LoggedAdif{testo}))
        if (qso->call.isEmpty() || !qso->daAdif)
            fuzz::fail("a logged ADIF text gives a QSO with a call", descrivi(dati));
    return 0;
}
