/*
 * Matches the contacts of a log file to the award sections by call, then proposes one outcome per
 * section that has any match. abbina() indexes the sections by call and special call, assigns each
 * contact to the sections it matches, and picks one contact for each section. With the recorded
 * status it then decides whether the record gets a new contact, a replacement, a confirmation or
 * stays as it is. aggiornamenti() turns the proposals that write into store updates, and
 * descrizione() words a proposal for the user.
 */
#include "registro/abbinamento.h"

#include "registro/diploma.h"
#include "store/engine/localeformat.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace adif {

namespace {

// Earlier date first, a contact without a date last; then time, then file order.
bool primaDi(const Contatto &a, const Contatto &b)
{
    // A dated contact sorts before an undated one whatever else they hold, so undated contacts are
    // only chosen when nothing else is available.
    if (a.data.isValid() != b.data.isValid())
        return a.data.isValid();
    if (a.data != b.data)
        return a.data < b.data;
    if (a.ora != b.ora)
        return a.ora < b.ora;
    return a.indice < b.indice;
}

QString massimo(const QString &attuale, const QString &nuovo)
{
    // Only a strictly higher rank replaces the current status, so an equal rank keeps the record's
    // own value, normalised.
    return rango(nuovo) > rango(attuale) ? nuovo : attuale.trimmed().toUpper();
}

bool stessiDati(const Contatto &c, const Sezione &s)
{
    // Compares the section's stored text against the contact after trimming, and upper-casing the
    // mode; an unparsable section date and an undated contact both give an invalid QDate and count
    // as equal.
    return c.data == QDate::fromString(s.data.trimmed(), Qt::ISODate) && c.ora == s.ora.trimmed() &&
           c.modo == s.modo.trimmed().toUpper() && c.frequenza == s.frequenza && c.rstDato == s.rstDato &&
           c.rstRicevuto == s.rstRicevuto;
}

QString dataSezione(const Sezione &s)
{
    const QDate d = QDate::fromString(s.data.trimmed(), Qt::ISODate);
    // An unparsable date is shown as stored rather than dropped.
    return d.isValid() ? store::formatUserDate(d) : s.data.trimmed();
}

}  // namespace

bool Proposta::operator==(const Proposta &o) const
{
    const Contatto &a = contatto, &b = o.contatto;
    // Equality covers the proposal fields and only the listed contact fields.
    return sezione == o.sezione && azione == o.azione && stato == o.stato && nelFile == o.nelFile &&
           perConferma == o.perConferma && locatore == o.locatore && a.call == b.call && a.data == b.data &&
           a.ora == b.ora && a.modo == b.modo && a.frequenza == b.frequenza && a.rstDato == b.rstDato &&
           a.rstRicevuto == b.rstRicevuto && a.indice == b.indice;
}

int Abbinamento::daScrivere() const
{
    return int(std::count_if(proposte.begin(), proposte.end(), [](const Proposta &p) { return p.scrive(); }));
}

int Abbinamento::perConferma() const
{
    return int(
        std::count_if(proposte.begin(), proposte.end(), [](const Proposta &p) { return p.perConferma; }));
}

int Abbinamento::conferme() const
{
    return int(std::count_if(proposte.begin(), proposte.end(),
                             [](const Proposta &p) { return p.azione == Azione::Conferma; }));
}

Abbinamento abbina(const QList<Sezione> &sezioni, const QList<Contatto> &contatti, const Opzioni &opzioni)
{
    Abbinamento esito;
    esito.contatti = int(contatti.size());

    // Both the call and the special call index the same section, so a contact under either finds
    // it; blank calls are not indexed.
    IndiceCall perCall;
    perCall.reserve(sezioni.size() * 2);
    for (int i = 0; i < sezioni.size(); ++i)
        for (const QString &call : {sezioni[i].call, sezioni[i].special})
            if (!call.trimmed().isEmpty())
                perCall.aggiungi(call, i);

    QList<QList<int>> trovati(sezioni.size());
    QSet<QString> nonAbbinati;
    // Unmatched contacts keep -1; a contact matching several sections records only the first,
    // while every matched section still receives it in trovati.
    esito.sezioneDi.fill(-1, contatti.size());
    for (int c = 0; c < contatti.size(); ++c) {
        const QList<int> *trovate = perCall.trova(contatti[c].call);
        if (!trovate) {
            nonAbbinati.insert(contatti[c].call);
            continue;
        }
        ++esito.abbinati;
        esito.sezioneDi[c] = trovate->first();
        for (int s : *trovate)
            trovati[s].append(c);
    }
    // The set removes repeated calls before sorting, so each unmatched call is listed once.
    esito.nonAbbinati = QStringList(nonAbbinati.begin(), nonAbbinati.end());
    esito.nonAbbinati.sort();

    const auto stato = [&](int c) { return statoContatto(contatti[c], opzioni.conferme); };
    // The earliest confirmed contact, else the earliest.
    const auto scelto = [&](const QList<int> &lista) {
        int migliore = -1;
        for (int c : lista) {
            // The first contact seeds the choice; comparing it with itself changes nothing because
            // primaDi of equal contacts is false.
            if (migliore < 0)
                migliore = c;
            const bool confermato = rango(stato(c)) >= 2, confermatoMigliore = rango(stato(migliore)) >= 2;
            if ((confermato && !confermatoMigliore) ||
                (confermato == confermatoMigliore && primaDi(contatti[c], contatti[migliore])))
                migliore = c;
        }
        return migliore;
    };

    for (int i = 0; i < sezioni.size(); ++i) {
        if (trovati[i].isEmpty())
            continue;
        const Sezione &s = sezioni[i];
        const QString attuale = s.stato.trimmed().toUpper();
        const bool registrato = !s.data.trimmed().isEmpty();
        const QDate dataRegistrata = QDate::fromString(s.data.trimmed(), Qt::ISODate);
        Proposta p;
        p.sezione = i;
        p.nelFile = int(trovati[i].size());

        int c = -1;
        // Without the replace option a recorded section keeps its contact unless the file brings a
        // better status for it.
        if (registrato && !opzioni.sostituisci) {
            // The same contact (same date) may bring a confirmation; another one is left alone.
            for (int k : trovati[i]) {
                // Only contacts on the recorded date count as the same contact; an unparsable
                // recorded date matches none of them.
                if (!dataRegistrata.isValid() || contatti[k].data != dataRegistrata)
                    continue;
                if (c < 0 || rango(stato(k)) > rango(stato(c)) ||
                    (rango(stato(k)) == rango(stato(c)) && primaDi(contatti[k], contatti[c])))
                    c = k;
            }
            if (c >= 0) {
                p.stato = massimo(attuale, stato(c));
                // Conferma means the rank rose and only the status is written; an equal or lower
                // rank leaves the record unchanged.
                p.azione = rango(p.stato) > rango(attuale) ? Azione::Conferma : Azione::GiaRegistrato;
            } else {
                c = scelto(trovati[i]);
                p.stato = attuale;
                p.azione = Azione::AltroCollegamento;
            }
            // A section is confirmed by any of its contacts: when the record holds one that
            // stays unconfirmed and the file brings another that is confirmed (a special
            // call, another day), the record takes the confirmed one. A confirmed record
            // keeps its contact.
            const int migliore = scelto(trovati[i]);
            // Example: the record is unconfirmed on date D, and the file has an unconfirmed
            // contact on D and a confirmed one on another day. The loop above gives GiaRegistrato;
            // here the confirmed one wins and the action becomes Sostituzione with perConferma.
            if (rango(p.stato) < 2 && rango(attuale) < 2 && rango(stato(migliore)) >= 2) {
                c = migliore;
                p.stato = massimo(attuale, stato(c));
                p.azione = Azione::Sostituzione;
                p.perConferma = true;
            }
        } else {
            c = scelto(trovati[i]);
            p.stato = massimo(attuale, stato(c));
            if (!registrato)
                p.azione = Azione::Nuovo;
            else if (stessiDati(contatti[c], s))
                p.azione = rango(p.stato) > rango(attuale) ? Azione::Conferma : Azione::GiaRegistrato;
            else
                p.azione = Azione::Sostituzione;
        }
        p.contatto = contatti[c];
        // The contact's locator is offered only for a write and only when the section has none, so
        // an existing locator is never overwritten.
        if (p.scrive() && s.locatore.trimmed().isEmpty())
            p.locatore = p.contatto.locatore;
        esito.proposte.append(p);
    }
    return esito;
}

QList<store::Aggiornamento> aggiornamenti(const QList<Sezione> &sezioni, const Abbinamento &abbinamento)
{
    QList<store::Aggiornamento> lista;
    for (const Proposta &p : abbinamento.proposte) {
        // Unchanged sections produce no update.
        if (!p.scrive())
            continue;
        const Sezione &s = sezioni.at(p.sezione);
        const Contatto &c = p.contatto;
        store::Aggiornamento a;
        a.rowid = s.rowid;
        a.codice = s.codice;
        // A confirmation writes only the status, though the contact's fields are still filled in.
        a.soloStato = p.azione == Azione::Conferma;
        a.data = c.data.isValid() ? QVariant(c.data.toString(Qt::ISODate)) : QVariant();
        a.ora = c.ora;
        a.modo = c.modo;
        a.frequenza = c.frequenza;
        // An empty report (WSJT-X before the exchange, a log without one) is Null, not 0:
        // "+00" and "0" are reports.
        a.rstDato = c.rstDatoTesto.isEmpty() ? QVariant() : QVariant(c.rstDato);
        a.rstRicevuto = c.rstRicevutoTesto.isEmpty() ? QVariant() : QVariant(c.rstRicevuto);
        a.stato = p.stato;
        a.locatore = p.locatore;
        lista.append(a);
    }
    return lista;
}

QString nomeStato(const QString &stato)
{
    return diploma::nomeStato(stato.trimmed().toUpper());
}

QString descrizione(const Proposta &p, const Sezione &s)
{
    QString t;
    switch (p.azione) {
    case Azione::Nuovo:
        t = QStringLiteral("Nuovo collegamento");
        break;
    case Azione::Sostituzione:
        t = p.perConferma
                ? QStringLiteral("Sostituisce il collegamento non confermato del %1 con uno confermato")
                      .arg(dataSezione(s))
                : QStringLiteral("Sostituisce il collegamento del %1").arg(dataSezione(s));
        break;
    case Azione::Conferma:
        // Shows the recorded status and the proposed one by name, in lower case.
        t = QStringLiteral("Collegamento già registrato: da %1 a %2")
                .arg(nomeStato(s.stato).toLower(), nomeStato(p.stato).toLower());
        break;
    case Azione::GiaRegistrato:
        t = QStringLiteral("Invariata: collegamento già registrato");
        break;
    case Azione::AltroCollegamento:
        t = QStringLiteral("Invariata: c'è già il collegamento del %1").arg(dataSezione(s));
        break;
    }
    // The count tells the user how many contacts of the file matched this section, of which one
    // was chosen.
    if (p.nelFile > 1)
        t += QStringLiteral(" (%1 collegamenti nel file)").arg(p.nelFile);
    return t;
}

}  // namespace adif
