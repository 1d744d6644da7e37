/*
 * Maps each registry field, by its CampoRegistro index, to its column name and to its member of
 * Sezione through two parallel tables, so the registry can be read and written whole in enum
 * order.
 */
#include "store/tabelle/sezione.h"

namespace store {

namespace {

// Kept in the same order as CampoRegistro and CAMPI: index k names the column of the member that
// CAMPI[k] reaches.
const char *const COLONNE[CAMPI_REGISTRO] = {
    "senome",       "seindirizzo", "secap",     "secittà",     "seprovincia",  "serecapito",
    "senomededica", "secall",      "sespecial", "sewwlocator", "seqslmanager",
};

constexpr QString Sezione::*CAMPI[CAMPI_REGISTRO] = {
    &Sezione::nome,      &Sezione::indirizzo, &Sezione::cap,        &Sezione::citta,
    &Sezione::provincia, &Sezione::recapito,  &Sezione::dedica,     &Sezione::call,
    &Sezione::special,   &Sezione::locatore,  &Sezione::qslmanager,
};

}  // namespace

QString colonnaRegistro(int campo)
{
    return campo >= 0 && campo < CAMPI_REGISTRO ? QString::fromUtf8(COLONNE[campo]) : QString();
}

QString &Sezione::campo(int k)
{
    Q_ASSERT(k >= 0 && k < CAMPI_REGISTRO);
    return this->*CAMPI[k];
}

std::array<QString, CAMPI_REGISTRO> Sezione::registro() const
{
    std::array<QString, CAMPI_REGISTRO> valori;
    for (int k = 0; k < CAMPI_REGISTRO; ++k)
        valori[k] = campo(k);
    return valori;
}

void Sezione::impostaRegistro(const std::array<QString, CAMPI_REGISTRO> &valori)
{
    for (int k = 0; k < CAMPI_REGISTRO; ++k)
        campo(k) = valori[k];
}

QString Sezione::nominativo() const
{
    const QString c = call.trimmed();
    // A call made only of spaces counts as missing: with call "  " and special " ABC " the result
    // is "ABC".
    return c.isEmpty() ? special.trimmed() : c;
}

}  // namespace store
