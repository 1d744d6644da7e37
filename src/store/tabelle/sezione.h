#pragma once
// One row of the table Tarvoni: who the section is (its registry) and the contact that its
// record holds. Every reader of section rows gives this one struct and fills the columns
// its query reads (said beside the reader); the others stay empty.

#include <QDate>
#include <QString>

#include <array>

namespace store {

// The registry fields, in the order the section list shows them, after the code.
enum CampoRegistro {
    RegNome,
    RegIndirizzo,
    RegCap,
    RegCitta,
    RegProvincia,
    RegRecapito,
    RegDedica,
    RegCall,
    RegSpeciale,
    RegLocatore,
    RegQslManager,
    CAMPI_REGISTRO
};
// The column of each registry field (senome, seindirizzo, ...).
QString colonnaRegistro(int campo);

struct Sezione
{
    qint64 rowid = 0;
    QString codice;
    // The registry: Null reads as empty.
    QString nome, indirizzo, cap, citta, provincia, recapito, dedica, call, special, locatore, qslmanager;
    // The contact.
    QString data;  // sedata as stored: ISO yyyy-MM-dd, other text, or empty
    QString ora, modo;
    double frequenza = 0;
    int rstDato = 0, rstRicevuto = 0;
    QString stato;

    // A registry field by its CampoRegistro.
    QString &campo(int k);
    const QString &campo(int k) const { return const_cast<Sezione *>(this)->campo(k); }
    // The whole registry, in CampoRegistro order.
    std::array<QString, CAMPI_REGISTRO> registro() const;
    void impostaRegistro(const std::array<QString, CAMPI_REGISTRO> &valori);
    // The call the section is worked under: secall, else its special call (trimmed).
    QString nominativo() const;
    // sedata as a date; invalid when empty or not a date.
    QDate giorno() const { return QDate::fromString(data.left(10), Qt::ISODate); }
};

}  // namespace store
