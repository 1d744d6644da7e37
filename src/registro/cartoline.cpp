/*
 * Applies the rules for the QSL cards sent. It groups sent-card records (store::Invio) by contact,
 * decides which sections wait in the send queue and which cards call for a reminder, and reads and
 * writes ADIF's QSL_SENT fields. A contact is matched by its code after chiaveCodice, its trimmed
 * date, and a time within a minute (adif::oreVicine). perContatto builds the CartolinaContatto
 * groups that solleciti and cartolinaDi consume. segnaInviate, inviaDiNuovo and cartolineImportate
 * only build store::ScritturaCartoline values for the caller to write.
 */
#include "registro/cartoline.h"

#include "registro/conservazione.h"

#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>
#include <tuple>

namespace registro {

namespace {

// Times "12:30" and "12:31" match, but "12:30" and "12:32" do not; a time that minutiDelGiorno
// cannot read must equal the other as trimmed text.
bool stessoContatto(const QString &codiceA, const QString &dataA, const QString &oraA, const QString &codiceB,
                    const QString &dataB, const QString &oraB)
{
    return chiaveCodice(codiceA) == chiaveCodice(codiceB) && dataA.trimmed() == dataB.trimmed() &&
           adif::oreVicine(oraA, oraB);
}

// Gives a null QDate for text that is not an ISO date, empty text included; callers test isValid
// to skip undated cards.
QDate giorno(const QString &iso)
{
    return QDate::fromString(iso.trimmed(), Qt::ISODate);
}

bool si(QStringView v)
{
    // Only a lone "Y" in either case counts, after trimming; "YES" is no.
    return v.trimmed().compare(u"Y", Qt::CaseInsensitive) == 0;
}

// QSL_VIA is free text ("BURO", "direct", "IK1ZZ"): a manager only when it is a call.
bool pareUnNominativo(QStringView v)
{
    // Only ASCII letters, digits and '/' are allowed, and at least one letter and one digit are
    // needed, so an empty value is false.
    bool lettera = false, cifra = false;
    for (QChar c : v.trimmed()) {
        if (c.isLetter() && c.unicode() < 0x80)
            lettera = true;
        else if (c.isDigit() && c.unicode() < 0x80)
            cifra = true;
        else if (c != u'/')
            return false;
    }
    return lettera && cifra;
}

}  // namespace

QString chiaveCodice(const QString &codice)
{
    // Every comparison of section codes here goes through this key, so "ab1" and " AB1" are the
    // same section.
    return codice.trimmed().toCaseFolded();
}

QString recapito(const store::Sezione &s)
{
    const QString r = s.recapito.trimmed();
    // A non-blank recapito wins over indirizzo, even when indirizzo is also set.
    return r.isEmpty() ? s.indirizzo.trimmed() : r;
}

IndirizzoPostale indirizzoPostale(const store::Sezione &s)
{
    IndirizzoPostale i;
    i.via = recapito(s);
    // Only a recapito may carry its own postcode and town. The pattern needs a comma, five digits,
    // whitespace, then at least one non-space character up to the end. "Via Roma 1, 00100 Roma"
    // gives via "Via Roma 1" and capCitta "00100 Roma". capturedStart() is where the whole match
    // begins, at the comma.
    if (!s.recapito.trimmed().isEmpty()) {
        static const QRegularExpression cap(QStringLiteral(",\\s*(\\d{5}\\s+\\S.*)$"));
        const QRegularExpressionMatch m = cap.match(i.via);
        if (m.hasMatch()) {
            i.capCitta = m.captured(1).trimmed();
            i.via = i.via.left(m.capturedStart()).trimmed();
            return i;
        }
    }
    // The outer trimmed() drops the joining space when cap or town is blank. The province is
    // added, upper-cased, only when something precedes it: cap "12084", town "Mondovì", province
    // "cn" give "12084 Mondovì (CN)".
    i.capCitta = (s.cap.trimmed() + u' ' + s.citta.trimmed()).trimmed();
    if (!s.provincia.trimmed().isEmpty() && !i.capCitta.isEmpty())
        i.capCitta += QStringLiteral(" (%1)").arg(s.provincia.trimmed().toUpper());
    return i;
}

QString viaProposta(const store::Sezione &s)
{
    if (!s.qslmanager.trimmed().isEmpty())
        return store::VIA_MANAGER;
    const IndirizzoPostale i = indirizzoPostale(s);
    // Direct needs both parts of the address; a street without a postcode and town falls back to
    // the bureau.
    if (!i.via.isEmpty() && !i.capCitta.isEmpty())
        return store::VIA_DIRETTA;
    return store::VIA_BUREAU;
}

QString testoVia(const QString &via)
{
    if (via == store::VIA_BUREAU)
        return QStringLiteral("bureau");
    if (via == store::VIA_DIRETTA)
        return QStringLiteral("diretta");
    if (via == store::VIA_MANAGER)
        return QStringLiteral("via manager");
    // An empty result marks a road code this program does not know; daInviare relies on this to
    // reject a queued road.
    return QString();
}

QDate CartolinaContatto::primo() const
{
    // Relies on invii being sorted by date sent, as perContatto leaves them, and skips entries
    // whose date does not parse.
    for (const store::Invio &i : invii)
        if (giorno(i.data).isValid())
            return giorno(i.data);
    return {};
}

QDate CartolinaContatto::ultimo() const
{
    // Scans from the end for the latest date that parses.
    for (auto it = invii.crbegin(); it != invii.crend(); ++it)
        if (giorno(it->data).isValid())
            return giorno(it->data);
    return {};
}

QString CartolinaContatto::via() const
{
    // A card with no road does not hide the road of an earlier card.
    for (auto it = invii.crbegin(); it != invii.crend(); ++it)
        if (!it->via.isEmpty())
            return it->via;
    return QString();
}

// Groups by folded code, trimmed date and trimmed time. Here the time must match exactly, unlike
// stessoContatto. posto maps each key to the group's index in lista. Within a group, the last
// non-empty call in input order wins.
QList<CartolinaContatto> perContatto(const QList<store::Invio> &invii)
{
    QList<CartolinaContatto> lista;
    QMap<std::tuple<QString, QString, QString>, qsizetype> posto;
    for (const store::Invio &i : invii) {
        const auto chiave = std::make_tuple(chiaveCodice(i.codice), i.dataQso.trimmed(), i.oraQso.trimmed());
        auto it = posto.find(chiave);
        if (it == posto.end()) {
            CartolinaContatto c;
            c.codice = i.codice.trimmed();
            c.dataQso = i.dataQso.trimmed();
            c.oraQso = i.oraQso.trimmed();
            it = posto.insert(chiave, lista.size());
            lista.append(c);
        }
        // The reference is taken afresh each time, after any append, so it never points into
        // storage that the append moved.
        CartolinaContatto &c = lista[it.value()];
        if (!i.call.isEmpty())
            c.call = i.call;
        c.invii.append(i);
    }
    // Sorts the ISO date text; an empty date sorts first. stable_sort keeps input order among
    // cards sent on the same day.
    for (CartolinaContatto &c : lista)
        std::stable_sort(c.invii.begin(), c.invii.end(),
                         [](const store::Invio &a, const store::Invio &b) { return a.data < b.data; });
    std::stable_sort(lista.begin(), lista.end(), [](const CartolinaContatto &a, const CartolinaContatto &b) {
        return std::make_tuple(chiaveCodice(a.codice), a.dataQso, a.oraQso) <
               std::make_tuple(chiaveCodice(b.codice), b.dataQso, b.oraQso);
    });
    return lista;
}

QSet<QString> sezioniConCartolina(const QList<store::Invio> &invii)
{
    QSet<QString> codici;
    // Any card counts, whatever its contact, so one card takes its whole section out of the
    // worked-and-unsent set.
    for (const store::Invio &i : invii)
        codici.insert(chiaveCodice(i.codice));
    return codici;
}

QString callDellaScheda(const store::Sezione &s, const QList<store::Collegamento> &conservati)
{
    // The call heard on the kept contact that matches the section's record wins, upper-cased. When
    // there is none, or its call is blank, the section's nominativo is used.
    const int i = adif::collegamentoDellaScheda(conservati, s);
    const QString sentito = i >= 0 ? conservati[i].call.trimmed().toUpper() : QString();
    return sentito.isEmpty() ? s.nominativo().toUpper() : sentito;
}

QList<DaInviare> daInviare(const QList<store::Sezione> &sezioni, const store::Cartoline &cartoline,
                           const QList<store::Collegamento> &conservati)
{
    const QSet<QString> inviate = sezioniConCartolina(cartoline.invii);
    QHash<QString, QString> coda;  // code -> road chosen
    // A code queued twice keeps the road of its later entry, since QHash::insert replaces.
    for (const store::InCoda &c : cartoline.coda)
        coda.insert(chiaveCodice(c.codice), c.via);
    QList<DaInviare> lista;
    QSet<QString> fatte;
    for (const store::Sezione &s : sezioni) {
        const QString codice = chiaveCodice(s.codice);
        // Blank codes are skipped. fatte keeps one row per code, taken from the first section in
        // sezioni order, which is also the order of the result.
        if (codice.isEmpty() || fatte.contains(codice))
            continue;
        // Worked means state L and no card at all for the code. A queued section that is also
        // worked is not marked aggiunta.
        const bool lavorata = s.stato.trimmed().toUpper() == u"L" && !inviate.contains(codice);
        const auto it = coda.constFind(codice);
        if (!lavorata && it == coda.constEnd())
            continue;
        fatte.insert(codice);
        DaInviare d;
        d.sezione = s;
        d.aggiunta = !lavorata;
        d.call = callDellaScheda(s, conservati);
        // A queued road that testoVia does not recognise is replaced by the proposal.
        d.via = it != coda.constEnd() && !testoVia(it.value()).isEmpty() ? it.value() : viaProposta(s);
        lista.append(d);
    }
    return lista;
}

Conferma conferma(const store::Sezione *s, const QList<store::Collegamento> &conservati,
                  const CartolinaContatto &c)
{
    Conferma k;
    // A null s is allowed; then only kept confirmations can confirm.
    if (s && adif::rango(s->stato.trimmed().toUpper()) >= 2)
        k.confermata = true;
    for (const store::Collegamento &col : conservati) {
        if (!stessoContatto(col.codice, col.data, col.ora, c.codice, c.dataQso, c.oraQso))
            continue;
        // Every confirmation kept for the matching contact confirms. The first QSL date in
        // conservati order is the one kept. Any type other than QSL or LoTW is listed as eQSL, and
        // each name appears once.
        for (const store::ConfermaConservata &f : col.conferme) {
            k.confermata = true;
            if (f.tipo == store::CONFERMA_QSL) {
                if (k.cartolina.isEmpty())
                    k.cartolina = f.data;
            } else {
                const QString tipo =
                    f.tipo == store::CONFERMA_LOTW ? QStringLiteral("LoTW") : QStringLiteral("eQSL");
                if (!k.altre.contains(tipo))
                    k.altre << tipo;
            }
        }
    }
    return k;
}

bool daSollecitare(const QDate &inviata, const QDate &oggi, int mesi)
{
    // A card of unknown date came from a file: it is not recent, so it is recalled.
    if (!inviata.isValid())
        return true;
    // Strictly after: with mesi 6, a card sent on the 10th of a month is recalled from the 11th of
    // the sixth month after. addMonths clamps to the month's last day.
    return oggi > inviata.addMonths(mesi);
}

QString attesa(const QDate &da, const QDate &oggi)
{
    if (!da.isValid() || !oggi.isValid())
        return QString();
    // Counts calendar months, then drops one when adding them overshoots oggi. From the 20th of
    // month M to the 5th of M+3 gives 3, which overshoots, so 2. The days are then counted from
    // the 20th of M+2, giving "2 mesi e N giorni".
    int mesi = (oggi.year() - da.year()) * 12 + oggi.month() - da.month();
    if (da.addMonths(mesi) > oggi)
        --mesi;
    const qint64 giorni = da.addMonths(std::max(mesi, 0)).daysTo(oggi);
    const auto parte = [](qint64 n, const char *uno, const char *molti) {
        return n == 1 ? QStringLiteral("1 %1").arg(QLatin1String(uno))
                      : QStringLiteral("%1 %2").arg(n).arg(QLatin1String(molti));
    };
    // Under a month only days are shown ("0 giorni" on the same day); a whole number of months
    // drops the days part.
    if (mesi <= 0)
        return parte(giorni, "giorno", "giorni");
    if (giorni == 0)
        return parte(mesi, "mese", "mesi");
    return parte(mesi, "mese", "mesi") + QStringLiteral(" e ") + parte(giorni, "giorno", "giorni");
}

QList<Sollecito> solleciti(const QList<store::Sezione> &sezioni, const QList<store::Collegamento> &conservati,
                           const QList<store::Invio> &invii, const QDate &oggi, int mesi)
{
    QHash<QString, const store::Sezione *> perCodice;
    // When codes repeat, the first section wins. The pointers point into sezioni and are used only
    // while this call runs.
    for (const store::Sezione &s : sezioni)
        if (!perCodice.contains(chiaveCodice(s.codice)))
            perCodice.insert(chiaveCodice(s.codice), &s);
    QList<Sollecito> lista;
    for (const CartolinaContatto &c : perContatto(invii)) {
        const store::Sezione *s = perCodice.value(chiaveCodice(c.codice));
        if (!s)
            continue;  // the section is no longer in the table
        // An undated last card is always old enough (see daSollecitare).
        if (conferma(s, conservati, c).confermata || !daSollecitare(c.ultimo(), oggi, mesi))
            continue;
        Sollecito x;
        x.sezione = *s;
        x.cartolina = c;
        // The age counts from the first dated card, while the recall rule looks at the last one.
        x.giorni = c.primo().isValid() ? int(c.primo().daysTo(oggi)) : -1;
        lista.append(x);
    }
    return lista;
}

store::ScritturaCartoline segnaInviate(const QList<DaInviare> &scelte, const QDate &oggi,
                                       const QDateTime &adesso)
{
    store::ScritturaCartoline s;
    for (const DaInviare &d : scelte) {
        store::Invio i;
        i.codice = d.sezione.codice.trimmed();
        // A blank call falls back to the section's own nominativo, upper-cased.
        i.call = d.call.isEmpty() ? d.sezione.nominativo().toUpper() : d.call;
        // Only the contact that the record holds as a date (a record never worked has none).
        if (giorno(d.sezione.data).isValid()) {
            i.dataQso = d.sezione.data.trimmed().left(10);
            i.oraQso = d.sezione.ora.trimmed();
        }
        i.data = oggi.toString(Qt::ISODate);
        i.via = d.via;
        i.registrato = adesso.toString(Qt::ISODate);
        s.invii.append(i);
        // Each code is listed in fuoriCoda so that the store takes the section out of the queue.
        s.fuoriCoda.append(i.codice);
    }
    return s;
}

store::ScritturaCartoline inviaDiNuovo(const QList<CartolinaContatto> &scelte, const QDate &oggi,
                                       const QDateTime &adesso)
{
    store::ScritturaCartoline s;
    for (const CartolinaContatto &c : scelte) {
        store::Invio i;
        // Copies the contact's key and call as grouped, with the road of its last card. fuoriCoda
        // stays empty, so the queue is not touched.
        i.codice = c.codice;
        i.dataQso = c.dataQso;
        i.oraQso = c.oraQso;
        i.call = c.call;
        i.data = oggi.toString(Qt::ISODate);
        i.via = c.via();
        i.registrato = adesso.toString(Qt::ISODate);
        s.invii.append(i);
    }
    return s;
}

std::optional<InvioLetto> invioLetto(const adif::Record &r, adif::Origine origine)
{
    if (origine != adif::Origine::Log || !si(r.valore(u"QSL_SENT")))
        return std::nullopt;
    InvioLetto i;
    // QSLSDATE is ADIF's name; QSL_SDATE is how this program wrote it before.
    const QString data = r.contiene(u"QSLSDATE") ? r.valore(u"QSLSDATE") : r.valore(u"QSL_SDATE");
    // A missing or malformed date leaves data null; the card still counts as sent.
    i.data = QDate::fromString(data.trimmed(), QStringLiteral("yyyyMMdd"));
    const QString via = r.valore(u"QSL_SENT_VIA").trimmed().toUpper();
    // A QSL_SENT_VIA this code does not recognise leaves via empty; only an empty one lets QSL_VIA
    // decide.
    if (via == store::VIA_BUREAU || via == store::VIA_DIRETTA || via == store::VIA_MANAGER)
        i.via = via;
    else if (via.isEmpty() && pareUnNominativo(r.valore(u"QSL_VIA")))
        i.via = store::VIA_MANAGER;  // a manager named, no other road: the card went through it
    return i;
}

void scriviInvio(adif::Record &r, const CartolinaContatto &c)
{
    // Fields are only appended; fields already in r are left as they are.
    if (c.invii.isEmpty())
        return;
    r.campi.append({QStringLiteral("QSL_SENT"), QStringLiteral("Y")});
    const QDate d = c.ultimo();
    if (d.isValid())
        r.campi.append({QStringLiteral("QSLSDATE"), d.toString(QStringLiteral("yyyyMMdd"))});
    // M is for reading only in ADIF 3: a card through the manager names him in QSL_VIA
    // (the caller knows him), and how it reached him is not known.
    const QString via = c.via();
    if (via == store::VIA_BUREAU || via == store::VIA_DIRETTA)
        r.campi.append({QStringLiteral("QSL_SENT_VIA"), via});
}

const CartolinaContatto *cartolinaDi(const QList<CartolinaContatto> &cartoline, const QString &codice,
                                     const QString &data, const QString &ora)
{
    // Returns the first matching group, a pointer into cartoline that is valid while that list is
    // unchanged.
    for (const CartolinaContatto &c : cartoline)
        if (stessoContatto(c.codice, c.dataQso, c.oraQso, codice, data, ora))
            return &c;
    return nullptr;
}

store::ScritturaCartoline cartolineImportate(const QList<store::Invio> &esistenti,
                                             const QList<adif::Contatto> &contatti,
                                             const QList<QString> &codici, const QString &file,
                                             const QDateTime &quando)
{
    store::ScritturaCartoline s;
    QList<store::Invio> visti = esistenti;
    // contatti and codici are parallel lists, walked up to the shorter one. A contact with a blank
    // code was not matched to a section, so it is skipped.
    for (int k = 0; k < contatti.size() && k < codici.size(); ++k) {
        const adif::Contatto &c = contatti[k];
        if (!c.cartolinaInviata || codici[k].trimmed().isEmpty())
            continue;
        store::Invio i;
        i.codice = codici[k].trimmed();
        i.dataQso = c.data.isValid() ? c.data.toString(Qt::ISODate) : QString();
        i.oraQso = c.ora;
        i.call = c.call;
        i.data = c.dataInvio.isValid() ? c.dataInvio.toString(Qt::ISODate) : QString();
        i.via = c.viaInvio;
        i.origine = file;
        i.registrato = quando.toString(Qt::ISODate);
        bool gia = false;
        // visti also gains this import's cards, so the file's own repeats are dropped. An undated
        // card is dropped when the contact has any card. A dated card is dropped only when a card
        // of that same date exists.
        for (const store::Invio &v : std::as_const(visti))
            if (stessoContatto(v.codice, v.dataQso, v.oraQso, i.codice, i.dataQso, i.oraQso) &&
                (i.data.isEmpty() || v.data == i.data)) {
                gia = true;
                break;
            }
        if (gia)
            continue;
        visti.append(i);
        s.invii.append(i);
    }
    return s;
}

}  // namespace registro
