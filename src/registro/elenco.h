#pragma once
// A list of sections read from a CSV file, matched to the section table. Qt Core only:
// the window reads the file and the table, this decides, the window shows and writes.
//
// The key is the section code (trimmed, compared without regard to case). A new code
// makes a new section with status N; for a code already in the table the file changes
// only the registry fields it has a value for. The contact and the status are never
// touched, and sections that the file does not list are never deleted.

#include "registro/csv.h"
#include "store/tabelle/elenco.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>

namespace sezioni {

// What a column of the file fills: the code, a registry field (store::CampoRegistro + 1),
// or nothing.
inline constexpr int NESSUNO = -1;
inline constexpr int CODICE = 0;
inline constexpr int CAMPI = 1 + store::CAMPI_REGISTRO;

// A list longer than this is not a list of sections.
inline constexpr int RIGHE_MASSIME = 5000;

// The caption of a field ("Codice", "Nome", ... "QSL manager").
QString nomeCampo(int campo);
// The field a header names, in any case, with or without accents and punctuation
// ("Cod.", "CITTÀ", "qsl manager", "secall"); NESSUNO when none.
int campoDaIntestazione(const QString &intestazione);
// The field of every column of a header; a field named twice goes to its first column.
QList<int> mappa(const QStringList &intestazione);
// The longest text that a field takes.
int lunghezzaMassima(int campo);
// A Maidenhead locator of six characters (AA00AA to RR99XX) or of four (a square, AA00 to RR99).
bool locatoreValido(const QString &locatore);

enum class Esito { Nuova, Aggiornata, Invariata, Rifiutata };

struct Riga
{
    int linea = 0;                                      // line of the file
    QString codice;                                     // trimmed, as in the file
    std::array<QString, store::CAMPI_REGISTRO> valori;  // the record as it would be written
    QList<int> cambiati;                                // registry fields that change
    Esito esito = Esito::Rifiutata;
    QString motivo;      // for a refused row
    int esistente = -1;  // index in the table's list of the section updated
};

struct Confronto
{
    QString errore;       // the file cannot be imported at all (no code column, too many rows)
    QList<Riga> righe;    // every data row with something in it, in file order
    QStringList assenti;  // codes of the table that the file does not list
    int conta(Esito e) const;
    QList<store::Sezione> nuove() const;
    QList<store::ModificaRegistro> modifiche(const QList<store::Sezione> &registro) const;
};

// tabella: the file, header first; colonne: the field of each column (mappa, or the user's).
Confronto confronta(const csv::Tabella &tabella, const QList<int> &colonne,
                    const QList<store::Sezione> &registro);

// The text of the outcome column.
QString descrizione(const Riga &r);

// The whole table as a CSV file (UTF-8 with BOM, ';', Italian headers, dates in the
// locale's short format with a four-digit year, numbers with its decimal separator).
QByteArray esportaCsv(const QStringList &colonne, const QList<QVariantList> &righe,
                      const QLocale &locale = QLocale());

}  // namespace sezioni
