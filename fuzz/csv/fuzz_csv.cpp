// CSV files as spreadsheets write them, read as a list of sections: the reader's own
// properties (csv::proprietaRotte: a second reading agrees, what it reads is written and
// read back the same), then the file matched to a small section table by its own header:
// every row has an outcome, a row that would be written has a code, no text longer than
// its field and a locator that converts, and nothing but refused rows carries a reason.

#include "fuzzsupport.h"
#include "registro/csv.h"
#include "registro/elenco.h"

namespace {

const QList<store::Sezione> &registro()
{
    static const QList<store::Sezione> r = [] {
        QList<store::Sezione> l;
        const char *codici[] = {"0101", "0102", "0102", "A1"};
        for (const char *c : codici) {
            store::Sezione s;
            s.rowid = l.size() + 1;
            s.codice = QString::fromLatin1(c);
            s.campo(store::RegNome) = QStringLiteral("Sezione ") + s.codice;
            s.campo(store::RegCall) = QStringLiteral("IQ1XTO");
            l << s;
        }
        return l;
    }();
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const fuzz::Described what([&bytes] { return fuzz::printable(QString::fromLatin1(bytes.left(400))); });
    const QString broken = csv::proprietaRotte(bytes);
    if (!broken.isEmpty())
        fuzz::fail("the CSV reader breaks one of its own properties", what + QStringLiteral(": ") + broken);

    const csv::Tabella t = csv::leggi(bytes);
    if (!t.errore.isEmpty() || t.righe.isEmpty())
        return 0;
    const QList<int> colonne = sezioni::mappa(t.righe.first());
    const sezioni::Confronto c = sezioni::confronta(t, colonne, registro());
    if (!c.errore.isEmpty())
        return 0;
    for (const sezioni::Riga &r : c.righe) {
        const bool scrive = r.esito == sezioni::Esito::Nuova || r.esito == sezioni::Esito::Aggiornata;
        if ((r.esito == sezioni::Esito::Rifiutata) == r.motivo.isEmpty())
            fuzz::fail("a refused row without a reason, or a reason on a row that is not refused", what);
        if (!scrive)
            continue;
        if (r.codice.isEmpty() || r.codice != r.codice.trimmed() || r.codice.size() > 15)
            fuzz::fail("a row written without a clean code", what);
        for (int f = 0; f < store::CAMPI_REGISTRO; ++f) {
            if (r.valori[f].size() > sezioni::lunghezzaMassima(f + 1) &&
                (r.esito == sezioni::Esito::Nuova || r.cambiati.contains(f)))
                fuzz::fail("a text longer than its field would be written", what);
        }
        const QString &locatore = r.valori[store::RegLocatore];
        if (r.esito == sezioni::Esito::Nuova && !locatore.isEmpty() && !sezioni::locatoreValido(locatore))
            fuzz::fail("a locator that does not convert would be written", what);
        if ((r.esito == sezioni::Esito::Aggiornata) == r.cambiati.isEmpty())
            fuzz::fail("an update that changes nothing, or a change not called an update", what);
        if ((r.esito == sezioni::Esito::Nuova) != (r.esistente < 0))
            fuzz::fail("a new section that already exists, or an update of none", what);
    }
    return 0;
}
