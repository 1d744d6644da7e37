// The two readers of heard history on any line: a line of WSJT-X's ALL.TXT and a line of a
// Reverse Beacon Network CSV file (under its archive's header and under a header made of the
// input's own first line) give a heard line or a reason, never both. What they give is in
// range: a UTC time from 2000 to a day after the clock, a frequency on its band or none, a
// mode of a few letters, calls that are not empty. The shape found from the first bytes is
// the one whose reader takes that first line.

#include "diretta/lettoriascolti.h"
#include "diretta/spot.h"
#include "fuzzsupport.h"

#include <QByteArray>
#include <QTimeZone>

namespace {

QString descrivi(QByteArrayView riga)
{
    return fuzz::printable(QString::fromLatin1(riga));
}

void controlla(const std::optional<diretta::ascolti::Riga> &r, const QString &motivo, const QDateTime &adesso,
               QByteArrayView riga)
{
    if (!r) {
        if (motivo.isEmpty())
            fuzz::fail("a line refused says why", descrivi(riga));
        return;
    }
    if (riga.size() > diretta::ascolti::RIGA_MASSIMA)
        fuzz::fail("a line over the limit is refused", descrivi(riga));
    if (riga.contains('\0') || riga.contains('\n'))
        fuzz::fail("a line with NUL or a line end is refused", descrivi(riga));
    if (!r->quando.isValid() || r->quando.date().year() < diretta::ascolti::PRIMO_ANNO ||
        r->quando > adesso.addDays(1))
        fuzz::fail("the time is from 2000 to a day after the clock", descrivi(riga));
    if (!(r->kHz == 0 || (r->kHz > 0 && r->kHz <= 10e6)))
        fuzz::fail("the frequency is none or a real one", descrivi(riga));
    if (r->banda != (r->kHz > 0 ? diretta::bandaDaKHz(r->kHz) : QString()))
        fuzz::fail("the band is the frequency's", descrivi(riga));
    if (r->modo.size() > 8)
        fuzz::fail("a mode is a few letters", descrivi(riga));
    for (const QString &c : r->calls)
        if (c.trimmed().isEmpty())
            fuzz::fail("no call is empty", descrivi(riga));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    static const QDateTime adesso(QDate(2024, 6, 1), QTime(14, 30), QTimeZone::utc());

    QString motivo;
    const auto tutta = diretta::ascolti::rigaAllTxt(bytes, adesso, &motivo);
    controlla(tutta, motivo, adesso, bytes);

    static const auto archivio = diretta::ascolti::ColonneRbn::daIntestazione(
        "callsign,de_pfx,de_cont,freq,band,dx,dx_pfx,dx_cont,mode,db,date,speed,tx_mode");
    motivo.clear();
    controlla(archivio->riga(bytes, adesso, &motivo), motivo, adesso, bytes);

    // The first line as a header, the rest as lines under it.
    const qsizetype fine = bytes.indexOf('\n');
    if (fine >= 0) {
        const QByteArrayView prima = QByteArrayView(bytes).first(fine);
        if (const auto colonne = diretta::ascolti::ColonneRbn::daIntestazione(prima)) {
            for (const QByteArray &r : bytes.mid(fine + 1).split('\n')) {
                motivo.clear();
                controlla(colonne->riga(r, adesso, &motivo), motivo, adesso, r);
            }
        }
    }

    // Recognised as ALL.TXT only when its first line is one; as RBN only with a header.
    const diretta::ascolti::Formato f = diretta::ascolti::riconosci(bytes);
    if (f == diretta::ascolti::Formato::Rbn && !bytes.contains(','))
        fuzz::fail("an RBN file names its columns with commas", descrivi(bytes));
    if (f == diretta::ascolti::Formato::AllTxt && !bytes.contains("Rx") && !bytes.contains("Tx"))
        fuzz::fail("an ALL.TXT line says Rx or Tx", descrivi(bytes));
    return 0;
}
