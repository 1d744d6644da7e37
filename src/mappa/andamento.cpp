/*
 * Turns section records into dated events and cumulative per-kind counts for the progress chart,
 * and tallies sections per region. The output of eventiDaSezioni is the input of andamento, while
 * perRegione works on the records directly; both read a section's status through statoDi.
 */
#include "mappa/andamento.h"

#include "mappa/regioni.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>

namespace mappa {

QList<Evento> eventiDaSezioni(const QList<store::Sezione> &sezioni, const QList<Evento> &conferme,
                              int *senzaData)
{
    // For each code and kind, the earliest valid date among conferme; these dates override the
    // record's own.
    QHash<QPair<QString, int>, QDate> altrove;
    for (const Evento &e : conferme)
        if (e.data.isValid()) {
            QDate &d = altrove[{e.codice, int(e.tipo)}];
            if (!d.isValid() || e.data < d)
                d = e.data;
        }

    QList<Evento> eventi;
    int senza = 0;
    for (const store::Sezione &s : sezioni) {
        const Stato stato = statoDi(s.stato);
        if (stato == NonLavorato)
            continue;
        const auto aggiungi = [&](Tipo tipo) {
            // The record's date, s.giorno(), is the fallback when conferme has no date for this
            // code and kind.
            const QDate d = altrove.value({s.codice, int(tipo)}, s.giorno());
            if (d.isValid())
                eventi.append({s.codice, d, tipo});
            return d.isValid();
        };
        bool datata = aggiungi(Tipo::Lavorata);
        // aggiungi stands left of &&, so each event is still added after an earlier one lacked a
        // date. For example, a credited section with an invalid record date and a conferme date
        // only for Confermata gives one event and counts as undated.
        if (stato == Confermato || stato == Accreditato)
            datata = aggiungi(Tipo::Confermata) && datata;
        if (stato == Accreditato)
            datata = aggiungi(Tipo::Accreditata) && datata;
        if (!datata)
            ++senza;
    }
    if (senzaData)
        *senzaData = senza;
    return eventi;
}

std::array<QList<Gradino>, TIPI> andamento(const QList<Evento> &eventi)
{
    std::array<QList<Gradino>, TIPI> serie;
    for (int t = 0; t < TIPI; ++t) {
        QHash<QString, QDate> prima;  // earliest date of each section
        for (const Evento &e : eventi)
            if (int(e.tipo) == t && e.data.isValid()) {
                QDate &d = prima[e.codice];
                if (!d.isValid() || e.data < d)
                    d = e.data;
            }
        // QMap keeps dates sorted, and the running sum makes one step per date. Earliest dates A 1
        // Mar, B 1 Mar and C 5 Mar give the steps (1 Mar, 2) and (5 Mar, 3).
        QMap<QDate, int> perData;
        for (auto it = prima.cbegin(); it != prima.cend(); ++it)
            ++perData[it.value()];
        int totale = 0;
        for (auto it = perData.cbegin(); it != perData.cend(); ++it) {
            totale += it.value();
            serie[t].append({it.key(), totale});
        }
    }
    return serie;
}

QList<ConteggioRegione> perRegione(const QList<store::Sezione> &sezioni)
{
    QHash<QString, ConteggioRegione> conteggi;
    for (const store::Sezione &s : sezioni) {
        QString regione = regioneDi(s.provincia);
        if (regione.isEmpty())
            regione = PROVINCIA_SCONOSCIUTA;
        ConteggioRegione &c = conteggi[regione];
        c.regione = regione;
        ++c.sezioni;
        const Stato stato = statoDi(s.stato);
        c.lavorate += stato != NonLavorato;
        c.confermate += stato == Confermato || stato == Accreditato;
        c.accreditate += stato == Accreditato;
    }
    QList<ConteggioRegione> elenco;
    // Follows the order of regioni(), skipping regions with no sections; the unknown-province
    // bucket goes last.
    for (const QString &r : regioni())
        if (conteggi.contains(r))
            elenco.append(conteggi.value(r));
    if (conteggi.contains(PROVINCIA_SCONOSCIUTA))
        elenco.append(conteggi.value(PROVINCIA_SCONOSCIUTA));
    return elenco;
}

}  // namespace mappa
