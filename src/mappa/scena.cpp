/*
 * Turns the section table into what the map and the progress charts draw. leggiSezioni reads every
 * record through a session cursor, then lifts each status and records first confirmation days from
 * the kept contacts. componiScena counts that list by status and gives each section with a usable
 * locator a projected Punto, with distance and azimuth when the own station is known. piuVicine
 * filters and orders those points, and its pointers lead into the Scena's list.
 */
#include "mappa/scena.h"

#include "app/sessione.h"
#include "geo/azimut.h"
#include "geo/locator.h"
#include "mappa/proiezione.h"
#include "registro/conservazione.h"
#include "registro/diploma.h"
#include "store/engine/engine.h"
#include "store/tabelle/conservati.h"
#include "store/tabelle/tarvoni.h"

#include <algorithm>

namespace mappa {

namespace {

QString testo(const store::Recordset &rs, const QString &campo)
{
    const QVariant v = rs.value(campo);
    return v.isNull() ? QString() : v.toString();
}

QDate dataDi(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    // Other values are read by their first ten characters as an ISO date, so text with a time
    // after it still parses.
    return QDate::fromString(v.toString().left(10), Qt::ISODate);
}

bool lettera(QChar c, char ultima)
{
    return c >= u'A' && c <= QChar(ultima);
}

// The components of a usable locator: six characters (its sub-square), or four (the
// centre of its square, as a list of sections may give no more).
std::optional<geo::Componenti> componenti(const QString &locator)
{
    const QString l = locator.trimmed().left(6).toUpper();
    if (l.size() == 4)
        return geo::centroQuadrato(l);
    // QChar::isDigit also accepts digits of other scripts, so the bound against '9' keeps only 0
    // to 9.
    if (l.size() < 6 || !lettera(l[0], 'R') || !lettera(l[1], 'R') || !l[2].isDigit() || l[2] > u'9' ||
        !l[3].isDigit() || l[3] > u'9' || !lettera(l[4], 'X') || !lettera(l[5], 'X'))
        return std::nullopt;
    return geo::locatorgradi(l);
}

}  // namespace

QList<store::Sezione> leggiSezioni(Sessione &sessione, QHash<QString, QDate> *dateConferma)
{
    QList<store::Sezione> sezioni;
    auto rs = sessione.apriCursore(store::query(store::ORDINE_CODICE));
    for (; !rs->eof(); rs->MoveNext()) {
        store::Sezione s;
        s.codice = testo(*rs, QStringLiteral("secodice"));
        s.nome = testo(*rs, QStringLiteral("senome"));
        s.call = testo(*rs, QStringLiteral("secall"));
        s.provincia = testo(*rs, QStringLiteral("seprovincia")).trimmed().toUpper();
        s.locatore = testo(*rs, QStringLiteral("sewwlocator"));
        s.stato = testo(*rs, QStringLiteral("sestatus"));
        s.data = dataDi(rs->value(QStringLiteral("sedata"))).toString(Qt::ISODate);
        sezioni.append(s);
    }
    // A section is confirmed by any of its contacts, the record's or another kept one.
    QString errore;
    const auto conferme = adif::confermeSezioni(store::leggiCollegamenti(*sessione.dbprincipale, &errore));
    // A failure reading the contacts is raised as the same exception the cursor throws, so callers
    // handle one kind of error.
    if (!errore.isEmpty())
        throw store::EngineError(store::errCannotOpen, errore);
    for (store::Sezione &s : sezioni) {
        const auto it = conferme.constFind(adif::chiaveSezione(s.codice));
        if (it == conferme.constEnd())
            continue;
        s.stato = adif::statoContato(s.stato, &it.value());
        if (dateConferma && it->data.isValid())
            dateConferma->insert(s.codice, it->data);
    }
    return sezioni;
}

bool Scena::cartolinaInviata(const store::Sezione &s) const
{
    // Both sides are normalised the way conCartolina is filled, so a code that differs only in
    // case or blanks still matches.
    return s.stato.trimmed().toUpper() == u"L" && conCartolina.contains(s.codice.trimmed().toCaseFolded());
}

Stato statoDi(const QString &l)
{
    if (l == diploma::STATO_LAVORATO)
        return Lavorato;
    if (l == diploma::STATO_CONFERMATO)
        return Confermato;
    if (l == diploma::STATO_ACCREDITATO)
        return Accreditato;
    return NonLavorato;
}

QColor colore(Stato stato)
{
    // Indexed by the Stato value, so this order must follow the enum, from NonLavorato at 0 to
    // Accreditato at 3.
    static const QString lettere[STATI] = {diploma::STATO_NONLAVORATO, diploma::STATO_LAVORATO,
                                           diploma::STATO_CONFERMATO, diploma::STATO_ACCREDITATO};
    return QColor::fromRgba(diploma::coloreStato(lettere[stato]));
}

std::optional<QPointF> centroLocatore(const QString &locator)
{
    const auto g = componenti(locator);
    if (!g)
        return std::nullopt;
    return QPointF(g->longitudine(), g->latitudine());
}

const Punto *Scena::punto(const QString &codice) const
{
    // Returns the first point with that exact code, as a pointer into punti.
    for (const Punto &p : punti)
        if (sezioni[p.sezione].codice == codice)
            return &p;
    return nullptr;
}

Scena componiScena(const QList<store::Sezione> &sezioni, bool coordinatestazione, double latstazione,
                   double longstazione)
{
    Scena s;
    s.sezioni = sezioni;
    if (coordinatestazione) {
        // The inputs are radians. Dividing by geo::kGradiRadianti gives degrees for the
        // projection, and multiplying by it below returns to radians for azimut.
        s.stazione = QPointF(longstazione / geo::kGradiRadianti, latstazione / geo::kGradiRadianti);
        s.stazioneProiettata = proietta(s.stazione->x(), s.stazione->y());
    }
    for (int i = 0; i < sezioni.size(); ++i) {
        const store::Sezione &sezione = sezioni[i];
        const Stato stato = statoDi(sezione.stato);
        // Every section is counted here, before the locator check, so the legend totals include
        // sections without a point.
        ++s.conteggi[stato];
        // The trimmed text is what the record form would convert after the user fixes it;
        // a locator with blanks around it still names its square.
        const auto centro = centroLocatore(sezione.locatore);
        if (!centro) {
            s.senzaLocatore.append(i);
            continue;
        }
        Punto p;
        p.sezione = i;
        p.stato = stato;
        p.lonlat = *centro;
        p.pos = proietta(centro->x(), centro->y());
        if (coordinatestazione) {
            // Read again for calcolaqrb, which takes the components. It is never empty here, since
            // centroLocatore succeeded on the same text.
            const auto g = componenti(sezione.locatore);
            p.km = geo::calcolaqrb(latstazione, longstazione, *g).km;
            p.azimut = geo::azimut(latstazione, longstazione, centro->y() * geo::kGradiRadianti,
                                   centro->x() * geo::kGradiRadianti);
        }
        s.punti.append(p);
    }
    return s;
}

QList<const Punto *> piuVicine(const Scena &scena, bool ancheNonConfermate)
{
    QList<const Punto *> vicine;
    // p.km is set only when the scene was built with a station, so without one the list is empty.
    for (const Punto &p : scena.punti)
        if (p.km && (p.stato == NonLavorato || (ancheNonConfermate && p.stato == Lavorato)))
            vicine.append(&p);
    // Equal distances fall back to code order: two sections both 120 km away come out by ascending
    // code.
    std::stable_sort(vicine.begin(), vicine.end(), [&](const Punto *a, const Punto *b) {
        if (*a->km != *b->km)
            return *a->km < *b->km;
        return scena.sezioni[a->sezione].codice < scena.sezioni[b->sezione].codice;
    });
    return vicine;
}

}  // namespace mappa
