#pragma once
// The award's progress over time and by region, apart from how it is drawn.
//
// The time chart is made from a list of events: a section worked, confirmed or credited
// on a date. Today the section records give them (the contact date for all three, as the
// record keeps no other); confirmation dates known from elsewhere (the kept contacts'
// QSL dates) come in as `conferme` and take the place of the contact date.

#include "mappa/scena.h"

#include <QDate>
#include <QList>
#include <QString>

#include <array>

namespace mappa {

enum class Tipo : int { Lavorata = 0, Confermata = 1, Accreditata = 2 };
inline constexpr int TIPI = 3;

struct Evento
{
    QString codice;
    QDate data;
    Tipo tipo = Tipo::Lavorata;
};

// A worked section (L, C, A) gives a Lavorata event; a confirmed one (C, A) also a
// Confermata; a credited one (A) also an Accreditata, all on the contact date. An event of
// `conferme` for the same section and kind replaces the one of the record. Sections with
// a status but no valid date give no event and are counted in *senzaData.
QList<Evento> eventiDaSezioni(const QList<store::Sezione> &sezioni, const QList<Evento> &conferme,
                              int *senzaData);

// One step of a cumulative count: from this date on, so many sections.
struct Gradino
{
    QDate data;
    int conteggio = 0;
};

// For each kind, the cumulative count of distinct sections by date: a section counts once,
// from its earliest event of that kind. Steps in date order, one per date.
std::array<QList<Gradino>, TIPI> andamento(const QList<Evento> &eventi);

struct ConteggioRegione
{
    QString regione;  // "Provincia sconosciuta" for codes outside the table
    int sezioni = 0, lavorate = 0, confermate = 0, accreditate = 0;
};
inline const QString PROVINCIA_SCONOSCIUTA = QStringLiteral("Provincia sconosciuta");

// The counts of every region that has sections, in the table's order (north to south),
// then the sections whose province code has no region.
QList<ConteggioRegione> perRegione(const QList<store::Sezione> &sezioni);

}  // namespace mappa
