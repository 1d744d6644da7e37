#pragma once
// The list of sections as a file holds it: the registry fields of every record (who the
// section is, never its contact or status), and the writing of a list: new sections with
// status N, and registry fields of existing ones, in one transaction. The whole table for
// the export. Every statement is fixed text with bound values.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>

namespace store {

class Database;

// The registry fields, in the order the list shows them, after the code.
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

struct SezioneRegistro
{
    qint64 rowid = 0;
    QString codice;
    std::array<QString, CAMPI_REGISTRO> campi;  // Null reads as empty
};

// Every section record, in code order. errore: empty on success.
QList<SezioneRegistro> leggiRegistro(Database &db, QString *errore);

struct ModificaRegistro
{
    qint64 rowid = 0;
    QString codice;                     // the code the record must still have
    QList<QPair<int, QString>> valori;  // registry field, new value
};
// Adds the new sections (status N; an empty field is written as Null, an empty name as
// empty text) and changes the registry fields of the others: all or nothing. Returns the
// reason of a failure, or an empty text.
QString scriviRegistro(Database &db, const QList<SezioneRegistro> &nuove,
                       const QList<ModificaRegistro> &modifiche);

// The whole table Tarvoni in code order, columns in table order. errore: empty on success.
QList<QVariantList> leggiTabella(Database &db, QStringList *colonne, QString *errore);

}  // namespace store
