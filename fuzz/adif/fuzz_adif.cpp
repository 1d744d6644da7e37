// ADIF files, .adi and .adx, as other loggers write them: the reader's own properties
// (adif::proprietaRotte: a second reading agrees, what it reads is written and read back
// the same), then every record as a contact: a contact the reader accepts has a call, a
// real date or none, a time of day as hh.mm or none, a finite frequency, a short locator
// and a known status; and, exported as the program exports it, reads back as itself.

#include "fuzzsupport.h"
#include "registro/adif.h"
#include "registro/contatti.h"

#include <cmath>

namespace {

bool timeOfDay(const QString &ora)
{
    if (ora.isEmpty())
        return true;
    if (ora.size() != 5 || ora[2] != u'.')
        return false;
    bool okHours = false, okMinutes = false;
    const int hours = ora.left(2).toInt(&okHours);
    const int minutes = ora.mid(3).toInt(&okMinutes);
    return okHours && okMinutes && hours >= 0 && hours < 24 && minutes >= 0 && minutes < 60;
}

void checkContact(const adif::Record &r, adif::Origine origine, const fuzz::Described &what)
{
    QString why;
    const auto c = adif::contatto(r, origine, &why);
    if (!c) {
        if (why.isEmpty())
            fuzz::fail("a record refused as a contact without a reason", what);
        return;
    }
    if (c->call.isEmpty() || c->call != c->call.toUpper())
        fuzz::fail("a contact without a call, or not in upper case", what);
    if (!c->data.isNull() && !c->data.isValid())
        fuzz::fail("a contact with a date that is no date", what);
    if (!timeOfDay(c->ora))
        fuzz::fail("a contact with a time that is no time of day", what + QStringLiteral(": ") + c->ora);
    if (!std::isfinite(c->frequenza) || c->frequenza < 0)
        fuzz::fail("a contact with a frequency that is not a finite positive number", what);
    if (c->locatore.size() > 6 || c->locatore != c->locatore.toUpper())
        fuzz::fail("a locator longer than six characters, or not in upper case", what);
    if (!c->statoProprio.isEmpty() && c->statoProprio != u"L" && c->statoProprio != u"C" &&
        c->statoProprio != u"A")
        fuzz::fail("an own status letter that is not L, C or A", what);
    const QString stato = adif::statoContatto(*c, adif::TutteLeConferme);
    if (stato != u"L" && stato != u"C" && stato != u"A")
        fuzz::fail("a contact that brings no status", what);

    // The contact as the export writes it from the section table reads back the same.
    adif::Esportato e;
    e.call = c->call;
    e.data = c->data.isValid() ? c->data.toString(Qt::ISODate) : QString();
    e.ora = c->ora;
    e.modo = c->modo;
    e.frequenza = c->frequenza;
    e.rstDato = c->rstDato;
    e.rstRicevuto = c->rstRicevuto;
    e.locatore = c->locatore;
    e.stato = stato;
    const adif::Record written = adif::recordEsportato(e);
    const auto back = adif::contatto(written, adif::Origine::Log, &why);
    if (!back)
        fuzz::fail("an exported contact is refused on reading", what + QStringLiteral(": ") + why);
    const auto differs = [&](const char *field, const QString &was, const QString &is) {
        if (was != is)
            fuzz::fail("an exported contact does not read back as itself",
                       what +
                           QStringLiteral(": %1 was %2, is %3")
                               .arg(QString::fromLatin1(field), fuzz::printable(was), fuzz::printable(is)));
    };
    differs("call", c->call, back->call);
    differs("date", e.data, back->data.isValid() ? back->data.toString(Qt::ISODate) : QString());
    differs("time", c->ora, back->ora);
    differs("mode", c->modo, back->modo);
    differs("locator", c->locatore, back->locatore);
    differs("reports", QStringLiteral("%1/%2").arg(c->rstDato).arg(c->rstRicevuto),
            QStringLiteral("%1/%2").arg(back->rstDato).arg(back->rstRicevuto));
    differs("status", stato, back->statoProprio);
    if (std::abs(back->frequenza - c->frequenza) > 1e-9 * std::max(1.0, c->frequenza))
        differs("frequency", QString::number(c->frequenza, 'g', 17),
                QString::number(back->frequenza, 'g', 17));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const fuzz::Described what([&bytes] { return fuzz::printable(QString::fromLatin1(bytes.left(400))); });
    const QString broken = adif::proprietaRotte(bytes);
    if (!broken.isEmpty())
        fuzz::fail("the ADIF reader breaks one of its own properties", what + QStringLiteral(": ") + broken);

    const adif::Lettura lettura = adif::leggi(bytes);
    const adif::Origine origine = adif::origine(lettura);
    for (const adif::Record &r : lettura.record)
        checkContact(r, origine, what);
    return 0;
}
