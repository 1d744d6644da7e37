/*
 * Keeps the contacts read from imported files without duplicates, and exports the sections with
 * their kept contacts to ADIF. collegamento and collegamentoDaScheda build kept contacts.
 * daConservare matches each arrival against the existing contacts and the earlier arrivals, and
 * returns new contacts plus confirmations to add to existing ones. Within one source a match needs
 * the same shown mode and at most 2 minutes; across sources it needs the same mode group and at
 * most 30 minutes. confermeSezioni and statoContato derive a section's confirmation. esportazione
 * writes the ADIF records and adds the QSL_SENT fields from registro's card rules.
 */
#include "registro/conservazione.h"

#include "registro/cartoline.h"

#include <QHash>
#include <QLocale>
#include <QSet>

#include <climits>
#include <cstdlib>
#include <utility>

namespace adif {

namespace {

QString iso(const QDate &d)
{
    // A null date is stored as empty text.
    return d.isValid() ? d.toString(Qt::ISODate) : QString();
}

QString modoMostrato(const store::Collegamento &k)
{
    return modoDaAdif(k.modo, k.sottomodo);
}

// Mode groups as the confirmation services match them (a log's FT4 is LoTW's DATA); a
// mode that ADIF does not know is a group of its own.
QString gruppoModo(const store::Collegamento &k)
{
    // CW is a group of its own, voice modes are PHONE and picture modes are IMAGE. Any other mode
    // that modoPerAdif knows, except SAT, is DATA, so two such modes match across sources.
    static const QSet<QString> fonia = {
        QStringLiteral("SSB"),          QStringLiteral("AM"),     QStringLiteral("FM"),
        QStringLiteral("DIGITALVOICE"), QStringLiteral("C4FM"),   QStringLiteral("DMR"),
        QStringLiteral("DSTAR"),        QStringLiteral("FREEDV"), QStringLiteral("M17"),
    };
    static const QSet<QString> immagini = {QStringLiteral("SSTV"), QStringLiteral("FAX"),
                                           QStringLiteral("ATV")};
    const QString m = modoMostrato(k);
    if (m == u"CW")
        return m;
    if (fonia.contains(m))
        return QStringLiteral("PHONE");
    if (immagini.contains(m))
        return QStringLiteral("IMAGE");
    if (m != u"SAT" && modoPerAdif(m))
        return QStringLiteral("DATA");
    return m;
}

// Minutes between two contacts, across midnight too; 0 for the same date and time text
// when either has no time, -1 when they cannot be the same moment.
qint64 distanza(const store::Collegamento &a, const store::Collegamento &b)
{
    // Crosses midnight through the day difference: 23:50 on one day and 00:10 on the next give
    // 1440 + 10 − 1430 = 20 minutes.
    const QDate da = QDate::fromString(a.data, Qt::ISODate), db = QDate::fromString(b.data, Qt::ISODate);
    const int ma = minutiDelGiorno(a.ora), mb = minutiDelGiorno(b.ora);
    if (!da.isValid() || !db.isValid() || ma < 0 || mb < 0)
        return a.data == b.data && a.ora.trimmed() == b.ora.trimmed() ? 0 : -1;
    return std::abs(da.daysTo(db) * 1440 + mb - ma);
}

// Sources disagree on the time by up to half an hour (the log's start, the other
// station's end); one source writes a contact twice at most a couple of minutes apart
// (a record edited, a QSO logged again).
constexpr qint64 TRA_FONTI = 30;
constexpr qint64 NELLA_FONTE = 2;

bool momentiVicini(const store::Collegamento &a, const store::Collegamento &b, qint64 minuti)
{
    const qint64 d = distanza(a, b);
    // A -1 from distanza never counts as near.
    return d >= 0 && d <= minuti;
}

// The kept contacts are looked up by call key: the candidates are few.
QString chiave(const store::Collegamento &k)
{
    // daConservare compares only the contacts that share this call key.
    return chiaveCall(k.call);
}

bool haConferma(const QList<store::ConfermaConservata> &lista, const QString &tipo)
{
    for (const store::ConfermaConservata &c : lista)
        if (c.tipo == tipo)
            return true;
    return false;
}

QString dataAdif(const QString &isoData)
{
    const QDate d = QDate::fromString(isoData, Qt::ISODate);
    // Turns ISO text into ADIF's yyyyMMdd, or empty when the text is not a date.
    return d.isValid() ? d.toString(QStringLiteral("yyyyMMdd")) : QString();
}

}  // namespace

store::Collegamento collegamento(const Contatto &c, const QString &codice, const QString &file,
                                 const QDateTime &quando)
{
    store::Collegamento k;
    k.codice = codice;
    k.call = c.call;
    k.data = iso(c.data);
    k.ora = c.ora;
    k.banda = c.banda;
    k.frequenza = c.frequenzaEsatta;
    k.modo = c.modoAdif;
    k.sottomodo = c.sottomodoAdif;
    k.rstDato = c.rstDatoTesto;
    k.rstRicevuto = c.rstRicevutoTesto;
    k.locatore = c.locatore;
    k.file = file;
    k.importato = quando.toString(Qt::ISODate);
    // Each confirmation bit set in c.conferme adds one kept confirmation, in the order QSL, LoTW,
    // eQSL; a null date is stored as empty.
    const auto aggiungi = [&](unsigned tipo, const QString &nome, const QDate &data) {
        if (c.conferme & tipo)
            k.conferme.append({nome, iso(data), file, k.importato});
    };
    aggiungi(ConfermaCartacea, store::CONFERMA_QSL, c.dataCartacea);
    aggiungi(ConfermaLotw, store::CONFERMA_LOTW, c.dataLotw);
    aggiungi(ConfermaEqsl, store::CONFERMA_EQSL, c.dataEqsl);
    return k;
}

int minutiDelGiorno(const QString &ora)
{
    // Needs exactly five characters after trimming. The first two are hours and the last two
    // minutes, and the middle character is not checked: "14:05" gives 845, while "1405" gives -1.
    const QString t = ora.trimmed();
    if (t.size() != 5)
        return -1;
    bool h = false, m = false;
    const int ore = t.left(2).toInt(&h), min = t.mid(3).toInt(&m);
    return h && m ? ore * 60 + min : -1;
}

bool oreVicine(const QString &a, const QString &b)
{
    const int x = minutiDelGiorno(a), y = minutiDelGiorno(b);
    // Unreadable times must match as trimmed text. Readable ones may differ by one minute, within
    // the same day's count.
    if (x < 0 || y < 0)
        return a.trimmed() == b.trimmed();
    return std::abs(x - y) <= 1;
}

bool stessoCollegamento(const store::Collegamento &a, const store::Collegamento &b)
{
    // Across sources: same call key, band equal ignoring case, same mode group, and at most
    // TRA_FONTI minutes apart.
    return chiaveCall(a.call) == chiaveCall(b.call) && a.banda.compare(b.banda, Qt::CaseInsensitive) == 0 &&
           gruppoModo(a) == gruppoModo(b) && momentiVicini(a, b, TRA_FONTI);
}

bool stessoNellaFonte(const store::Collegamento &a, const store::Collegamento &b)
{
    // Within one source: same call key and band, and the same shown mode rather than its group, at
    // most NELLA_FONTE minutes apart.
    return chiaveCall(a.call) == chiaveCall(b.call) && a.banda.compare(b.banda, Qt::CaseInsensitive) == 0 &&
           modoMostrato(a) == modoMostrato(b) && momentiVicini(a, b, NELLA_FONTE);
}

store::ScritturaCollegamenti daConservare(const QList<store::Collegamento> &esistenti,
                                          const QList<store::Collegamento> &arrivati)
{
    store::ScritturaCollegamenti s;
    // A negative index is a new contact (-1 - i).
    QHash<QString, QList<int>> indice;
    // Existing contacts are indexed by call key. New ones join the same lists as they are found,
    // so later arrivals in this batch can match them.
    for (int i = 0; i < esistenti.size(); ++i)
        indice[chiave(esistenti[i])].append(i);
    QHash<int, QSet<QString>> aggiunte;  // kinds added to an existing contact
    for (const store::Collegamento &a : arrivati) {
        // operator[] creates an empty list for a call not seen before, and the list grows below
        // when the arrival is new.
        QList<int> &candidati = indice[chiave(a)];
        // INT_MIN is the "none" mark, because both non-negative and negative values are real
        // candidates.
        int trovato = INT_MIN;
        std::pair<bool, qint64> migliore;  // another mode, minutes apart: the least wins
        for (int c : candidati) {
            const store::Collegamento &k = c >= 0 ? esistenti[c] : s.nuovi[-1 - c];
            // A contact new in this batch always counts as the same source; an existing one counts
            // only when it names the same non-empty file.
            const bool stessaFonte = c < 0 || (!k.file.isEmpty() && k.file == a.file);
            if (!(stessaFonte ? stessoNellaFonte(k, a) : stessoCollegamento(k, a)))
                continue;
            const std::pair<bool, qint64> quanto{modoMostrato(k) != modoMostrato(a), distanza(k, a)};
            // The pairs compare in order, so a candidate in the same mode beats one in another
            // mode, however close. (false, 20) beats (true, 1); among equals the closer one wins,
            // and a tie keeps the first.
            if (trovato == INT_MIN || quanto < migliore) {
                trovato = c;
                migliore = quanto;
            }
        }
        if (trovato == INT_MIN) {
            candidati.append(-1 - int(s.nuovi.size()));
            s.nuovi.append(a);
            continue;
        }
        // A contact new in this batch gains only the types it lacks. An existing contact gains a
        // type it lacks only once per run, tracked in aggiunte, and is recorded by id in
        // s.conferme.
        for (const store::ConfermaConservata &k : a.conferme) {
            if (trovato < 0) {
                store::Collegamento &nuovo = s.nuovi[-1 - trovato];
                if (!haConferma(nuovo.conferme, k.tipo))
                    nuovo.conferme.append(k);
            } else if (!haConferma(esistenti[trovato].conferme, k.tipo) &&
                       !aggiunte[trovato].contains(k.tipo)) {
                aggiunte[trovato].insert(k.tipo);
                s.conferme.append({esistenti[trovato].id, k});
            }
        }
    }
    return s;
}

int confermeNuove(const store::ScritturaCollegamenti &s)
{
    // Adds the confirmations given to existing contacts to all those carried by the new ones.
    int n = int(s.conferme.size());
    for (const store::Collegamento &k : s.nuovi)
        n += int(k.conferme.size());
    return n;
}

int collegamentoDellaScheda(const QList<store::Collegamento> &kept, const store::Sezione &s)
{
    const QString data = s.data.trimmed();
    // A section record without a date matches no kept contact.
    if (data.isEmpty())
        return -1;
    for (int i = 0; i < kept.size(); ++i) {
        const store::Collegamento &k = kept[i];
        // Code matched ignoring case and surrounding spaces. The stored date must equal the
        // section's trimmed date exactly, and the time may be off by one minute; the first match
        // is returned.
        if (k.codice.trimmed().compare(s.codice.trimmed(), Qt::CaseInsensitive) == 0 && k.data == data &&
            oreVicine(k.ora, s.ora))
            return i;
    }
    return -1;
}

store::Collegamento collegamentoDaScheda(const store::Sezione &s, const QString &file,
                                         const QDateTime &quando)
{
    store::Collegamento k;
    k.codice = s.codice.trimmed();
    k.call = s.nominativo().toUpper();
    k.data = s.data.trimmed();
    k.ora = s.ora.trimmed();
    k.banda = bandaDaFrequenza(s.frequenza);
    const QString modo = s.modo.trimmed().toUpper();
    // A known mode takes its ADIF mode and submode, keeping the section's own text when the
    // mapping gives no mode; an unknown mode is kept as written.
    if (const auto m = modoPerAdif(modo)) {
        k.modo = m->mode.isEmpty() ? modo : m->mode;
        k.sottomodo = m->submode;
    } else {
        k.modo = modo;
    }
    // An RST of 0 means none and is left empty. The locator is cut to six characters.
    k.rstDato = s.rstDato != 0 ? QString::number(s.rstDato) : QString();
    k.rstRicevuto = s.rstRicevuto != 0 ? QString::number(s.rstRicevuto) : QString();
    k.locatore = s.locatore.trimmed().toUpper().left(6);
    k.file = file;
    k.importato = quando.toString(Qt::ISODate);
    return k;
}

Record recordConservato(const store::Collegamento &k, const QString &stato)
{
    Record r;
    // metti skips empty values, so the record never holds an empty field.
    const auto metti = [&r](const QString &nome, const QString &valore) {
        if (!valore.isEmpty())
            r.campi.append({nome, valore});
    };
    metti(QStringLiteral("CALL"), k.call.trimmed().toUpper());
    metti(QStringLiteral("QSO_DATE"), dataAdif(k.data));
    QString ora = k.ora;
    // TIME_ON is written only when removing dots leaves four characters: "14.05" gives "1405".
    metti(QStringLiteral("TIME_ON"), ora.remove(u'.').size() == 4 ? ora : QString());
    const QString modo = k.modo.trimmed().toUpper();
    // A mode ADIF knows goes out as is. A mode this program maps is written as ADIF mode, submode
    // and propagation, plus CAMPO_MODO when mapping back would not give the same text. Any other
    // mode goes only in CAMPO_MODO.
    if (modoAdifNoto(modo)) {
        metti(QStringLiteral("MODE"), modo);
        metti(QStringLiteral("SUBMODE"), k.sottomodo.trimmed().toUpper());
    } else if (const auto m = modoPerAdif(modo)) {
        metti(QStringLiteral("MODE"), m->mode);
        metti(QStringLiteral("SUBMODE"), m->submode);
        metti(QStringLiteral("PROP_MODE"), m->propMode);
        if (modoDaAdif(m->mode, m->submode, m->propMode) != modo)
            metti(CAMPO_MODO, modo);
    } else {
        metti(CAMPO_MODO, modo);
    }
    // FREQ is written only when positive and in the same band as the stored BAND, in the shortest
    // form that reads back the same.
    if (k.frequenza > 0 && bandaAdif(k.frequenza).compare(k.banda, Qt::CaseInsensitive) == 0)
        metti(QStringLiteral("FREQ"), QString::number(k.frequenza, 'f', QLocale::FloatingPointShortest));
    metti(QStringLiteral("BAND"), k.banda.toLower());
    metti(QStringLiteral("RST_SENT"), k.rstDato);
    metti(QStringLiteral("RST_RCVD"), k.rstRicevuto);
    metti(QStringLiteral("GRIDSQUARE"), k.locatore);
    for (const store::ConfermaConservata &c : k.conferme) {
        if (c.tipo == store::CONFERMA_QSL) {
            metti(QStringLiteral("QSL_RCVD"), QStringLiteral("Y"));
            metti(QStringLiteral("QSLRDATE"), dataAdif(c.data));
        } else if (c.tipo == store::CONFERMA_LOTW) {
            metti(QStringLiteral("LOTW_QSL_RCVD"), QStringLiteral("Y"));
            metti(QStringLiteral("LOTW_QSLRDATE"), dataAdif(c.data));
        } else if (c.tipo == store::CONFERMA_EQSL) {
            metti(QStringLiteral("EQSL_QSL_RCVD"), QStringLiteral("Y"));
            metti(QStringLiteral("EQSL_QSLRDATE"), dataAdif(c.data));
        }
    }
    // The contact that a confirmed record shows, with no confirmation kept: confirmed by
    // hand, so by a card.
    if (k.conferme.isEmpty() && rango(stato) >= 2)
        metti(QStringLiteral("QSL_RCVD"), QStringLiteral("Y"));
    // An empty state leaves CAMPO_STATO out; esportazione passes an empty one for every kept
    // contact that is not the one the record shows.
    metti(CAMPO_STATO, stato.trimmed().toUpper());
    return r;
}

QString chiaveSezione(const QString &codice)
{
    // The same key as registro::chiaveCodice.
    return codice.trimmed().toCaseFolded();
}

QHash<QString, ConfermeSezione> confermeSezioni(const QList<store::Collegamento> &conservati)
{
    QHash<QString, ConfermeSezione> perSezione;
    for (const store::Collegamento &k : conservati) {
        for (const store::ConfermaConservata &c : k.conferme) {
            // Types other than the three known are skipped, so a section with only those gets no
            // entry.
            const unsigned tipo = c.tipo == store::CONFERMA_QSL    ? ConfermaCartacea
                                  : c.tipo == store::CONFERMA_LOTW ? ConfermaLotw
                                  : c.tipo == store::CONFERMA_EQSL ? ConfermaEqsl
                                                                   : 0u;
            if (!tipo)
                continue;
            ConfermeSezione &x = perSezione[chiaveSezione(k.codice)];
            x.tipi |= tipo;
            QDate d = QDate::fromString(c.data, Qt::ISODate);
            if (!d.isValid())
                d = QDate::fromString(k.data, Qt::ISODate);  // no date given: the contact's day
            // Keeps the earliest date per section, taken from either the confirmation or the
            // contact.
            if (d.isValid() && (!x.data.isValid() || d < x.data))
                x.data = d;
        }
    }
    return perSezione;
}

QString statoContato(const QString &statoScheda, const ConfermeSezione *conferme)
{
    const QString stato = statoScheda.trimmed().toUpper();
    // Any known confirmation raises a rank below 2 to "C"; otherwise the state is returned
    // untouched, not normalised.
    if (rango(stato) < 2 && conferme && conferme->tipi)
        return QStringLiteral("C");
    return statoScheda;
}

Esportazione esportazione(const QList<store::Sezione> &sezioni, const QList<store::Collegamento> &conservati,
                          const QList<store::Invio> &cartoline)
{
    Esportazione e;
    const QList<registro::CartolinaContatto> inviate = registro::perContatto(cartoline);
    // Takes the record by value. It appends the QSL_SENT fields of the card contact that matches
    // on code, date and a time within a minute, and QSL_VIA with the section's manager when the
    // last card went through one.
    const auto conCartolina = [&inviate](Record r, const store::Sezione &s, const QString &data,
                                         const QString &ora) {
        if (const registro::CartolinaContatto *c = registro::cartolinaDi(inviate, s.codice, data, ora)) {
            registro::scriviInvio(r, *c);
            if (c->via() == store::VIA_MANAGER && !s.qslmanager.trimmed().isEmpty())
                r.campi.append({QStringLiteral("QSL_VIA"), s.qslmanager.trimmed().toUpper()});
        }
        return r;
    };
    QHash<QString, QList<int>> perSezione;
    for (int i = 0; i < conservati.size(); ++i)
        perSezione[conservati[i].codice.trimmed().toCaseFolded()].append(i);
    QSet<QString> fatte;
    for (const store::Sezione &s : sezioni) {
        const QString codice = s.codice.trimmed().toCaseFolded();
        const QString stato = s.stato.trimmed().toUpper();
        // Only sections of rank 1 or more are counted in stati and can write their own record.
        const bool lavorata = rango(stato) >= 1;
        if (lavorata)
            ++e.stati[rango(stato)];
        // Sections that share a code share their kept contacts: write those once.
        QList<store::Collegamento> kept;
        // For a later section with the same code, kept stays empty, so mostrato is -1 and that
        // section writes its own record if worked.
        if (!fatte.contains(codice)) {
            for (int i : perSezione.value(codice))
                kept.append(conservati[i]);
        }
        fatte.insert(codice);
        const int mostrato = lavorata ? collegamentoDellaScheda(kept, s) : -1;
        for (int i = 0; i < kept.size(); ++i) {
            // Only the kept contact that the record shows carries the section's state.
            e.record.append(conCartolina(recordConservato(kept[i], i == mostrato ? stato : QString()), s,
                                         kept[i].data, kept[i].ora));
            ++e.conservati;
        }
        // The section's own record is written only when it is worked and none of its kept contacts
        // matches it; without a call it is only counted.
        if (!lavorata || mostrato >= 0)
            continue;
        const QString call = s.nominativo(), special = s.special.trimmed();
        if (call.isEmpty()) {
            ++e.senzaCall;
            continue;
        }
        Esportato x = s;
        x.stato = stato;
        // The date is cut to ten characters to look up the card, matching how segnaInviate stored
        // dataQso.
        e.record.append(conCartolina(recordEsportato(x), s, s.data.trimmed().left(10), s.ora));
        ++e.daScheda;
        // A section with a special call gets a note: one wording when the written call is the
        // special itself, the other when it differs.
        if (!special.isEmpty()) {
            e.speciali.append(
                call == special
                    ? QStringLiteral(
                          "sezione %1: scritto %2, il nominativo speciale (la sezione non ha altro "
                          "nominativo)")
                          .arg(s.codice.trimmed(), call.toUpper())
                    : QStringLiteral("sezione %1: scritto %2, non il nominativo speciale %3")
                          .arg(s.codice.trimmed(), call.toUpper(), special.toUpper()));
        }
    }
    return e;
}

}  // namespace adif
