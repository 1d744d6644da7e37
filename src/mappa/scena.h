#pragma once
// What the section map shows, apart from how it is drawn: the sections read from the
// table, a point for each one with a usable locator (at the centre of its locator,
// coloured by status), the own station, the sections left without a point, the counts
// by status and the missing sections nearest to the own station.

#include "store/tabelle/sezione.h"

#include <QColor>
#include <QDate>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QSet>
#include <QString>

#include <array>
#include <optional>

class Sessione;

namespace mappa {

// Every section record in code order, through a cursor of the session (which throws
// store::EngineError when the database cannot be read): codice, nome, call, provincia
// (trimmed, upper case), locatore, stato as the award counts it (the record's letter,
// raised to C when a kept contact of the section is confirmed: adif::statoContato), and
// data (ISO, empty when not a date). dateConferma, when given, receives by code the day
// each section was first confirmed, where its kept contacts tell it.
QList<store::Sezione> leggiSezioni(Sessione &sessione, QHash<QString, QDate> *dateConferma = nullptr);

// The four statuses in the legend's order; the index of a status letter (anything but
// L, C and A is a section not worked).
enum Stato : int { NonLavorato = 0, Lavorato = 1, Confermato = 2, Accreditato = 3 };
inline constexpr int STATI = 4;
Stato statoDi(const QString &lettera);
QColor colore(Stato stato);

// A locator is usable when its first six characters, upper-cased, are a Maidenhead
// locator (two letters A-R, two digits, two letters A-X), or when it has four characters
// naming a square (AA00 to RR99); the longitude and latitude of the centre of its
// sub-square, or of its square, in degrees.
std::optional<QPointF> centroLocatore(const QString &locator);

struct Punto
{
    int sezione = 0;  // index in Scena::sezioni
    Stato stato = NonLavorato;
    QPointF lonlat;                // degrees
    QPointF pos;                   // projected
    std::optional<int> km;         // from the own station, as the record form shows it
    std::optional<double> azimut;  // degrees, from the own station
};

struct Scena
{
    QList<store::Sezione> sezioni;
    QList<Punto> punti;                 // one per section with a usable locator, in code order
    QList<int> senzaLocatore;           // indexes of the others
    std::array<int, STATI> conteggi{};  // every section, by status
    std::optional<QPointF> stazione;    // own station, longitude and latitude
    std::optional<QPointF> stazioneProiettata;
    // By code: the day a confirmed section was first confirmed, where known (leggiSezioni).
    QHash<QString, QDate> dateConferma;
    QSet<QString> conCartolina;  // codes (trimmed, case-folded) of the sections with a QSL card out
    QSet<QString> sentite;       // codes (trimmed, upper case) of the sections heard in the last 7 days
    // True when the section is worked and its QSL card is out.
    bool cartolinaInviata(const store::Sezione &s) const;

    // The point of a section code, if it has one.
    const Punto *punto(const QString &codice) const;
};

// latstazione and longstazione in radians; no own station when coordinatestazione is false.
Scena componiScena(const QList<store::Sezione> &sezioni, bool coordinatestazione, double latstazione,
                   double longstazione);

// The sections with a point and a distance that are not worked (and, with
// ancheNonConfermate, worked but not confirmed), nearest first (by km, then by code).
QList<const Punto *> piuVicine(const Scena &scena, bool ancheNonConfermate);

}  // namespace mappa
