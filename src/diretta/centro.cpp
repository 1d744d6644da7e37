/*
 * Matches what is heard on the air to award sections and turns it into rows, alerts and QSO
 * records. Cluster spots and WSJT-X datagrams (through AscoltoWsjtx) become Segnalazione rows,
 * kept newest first in m_righe. Each row's call is looked up in an IndiceSezioni, which is rebuilt
 * from the archive only when store::versione changes, and at most every CONTROLLO_MS. Logged QSOs
 * are written through m_servizio; the write then sets m_versione to -1 so the next aggiorna()
 * reloads the statuses, and the status colour is sent back to WSJT-X. A QSO for a section whose
 * form is open is kept and queued in m_inAttesa until riprovaInAttesa() or scriviInAttesa() runs.
 */
#include "diretta/centro.h"

#include "geo/azimut.h"
#include "geo/locator.h"
#include "registro/contatti.h"
#include "registro/diploma.h"
#include "store/sicurezza/copiasicura.h"
#include "store/tabelle/ascolti.h"
#include "store/tabelle/sezioni.h"

#include <QLocale>
#include <QTimer>
#include <QTimeZone>

#include <cmath>

namespace diretta {

namespace {

// The section index is read again at most this often, and only when the archive changed.
constexpr qint64 CONTROLLO_MS = 500;

// The call is upper-cased but the band is not, so "iq1xao" on "20m" gives "IQ1XAO|20m", while a
// band written "20M" would be a different key.
QString chiaveRiga(const QString &call, const QString &banda)
{
    return call.toUpper() + u'|' + banda;
}

// A QSO Logged message as an ADIF record, for a peer that sends no Logged ADIF.
adif::Record recordDa(const wsjtx::QsoLogged &q)
{
    // Only fields that are non-blank after trimming are added, so an empty report or grid leaves
    // no empty ADIF field behind.
    adif::Record r;
    const auto metti = [&r](const char *nome, const QString &valore) {
        if (!valore.trimmed().isEmpty())
            r.campi.append({QString::fromLatin1(nome), valore.trimmed()});
    };
    // The start time falls back to the end time; if both are invalid, QSO_DATE and TIME_ON are
    // left out altogether.
    const QDateTime inizio = (q.dateTimeOn.isValid() ? q.dateTimeOn : q.dateTimeOff).toUTC();
    metti("CALL", q.dxCall);
    metti("GRIDSQUARE", q.dxGrid);
    if (inizio.isValid()) {
        metti("QSO_DATE", inizio.toString(QStringLiteral("yyyyMMdd")));
        metti("TIME_ON", inizio.toString(QStringLiteral("HHmmss")));
    }
    // The frequency is divided by 1e6 and given six decimals, e.g. 14074000 becomes "14.074000";
    // zero or negative leaves FREQ out.
    if (q.txFrequency > 0)
        metti("FREQ", QString::number(double(q.txFrequency) / 1e6, 'f', 6));
    metti("MODE", q.mode);
    metti("RST_SENT", q.reportSent);
    metti("RST_RCVD", q.reportReceived);
    metti("PROP_MODE", q.propagationMode);
    return r;
}

// The section's station heard away from its home: behind another country's or area's
// prefix (EA8/IQ1XAO, IT9/IQ1XAO), in another call area (IQ1XAO/8), at sea or in the air
// (/MM, /AM): its locator is not where the station is. Portable and mobile (/P, /M) stay
// near home as a rule, and a power mark (/QRP) says nothing of the place.
bool fuoriSede(const QString &call, const store::Sezione &sezione)
{
    // Empty pieces are skipped, so "IQ1XAO//P" splits like "IQ1XAO/P", and a bare call, with one
    // piece, is never away.
    const QStringList parti = call.trimmed().toUpper().split(u'/', Qt::SkipEmptyParts);
    if (parti.size() < 2)
        return false;
    const QString proprio = sezione.call.trimmed().toUpper(), speciale = sezione.special.trimmed().toUpper();
    // Looks for the first piece equal to the section's call or special call. Pieces are never
    // empty, so a blank special call matches nothing.
    qsizetype dove = -1;
    for (qsizetype i = 0; i < parti.size() && dove < 0; ++i)
        if (parti[i] == proprio || parti[i] == speciale)
            dove = i;
    if (dove < 0)
        return false;
    // For "EA8/IQ1XAO" the pieces are ["EA8","IQ1XAO"] and the call sits at index 1, behind a
    // prefix.
    if (dove > 0)
        return true;  // a prefix
    // The call comes first: every later piece must be P, M or QRP to stay at home. "IQ1XAO/P/QRP"
    // gives false; "IQ1XAO/8" and "IQ1XAO/MM" give true.
    static const QStringList vicini{QStringLiteral("P"), QStringLiteral("M"), QStringLiteral("QRP")};
    for (qsizetype i = dove + 1; i < parti.size(); ++i)
        if (!vicini.contains(parti[i]))
            return true;
    return false;
}

// One instance of WSJT-X: its address, its port and its name (the id its messages carry).
QString chiaveMittente(const Mittente &m)
{
    return m.indirizzo.toString() + u':' + QString::number(m.porta) + u'|' + m.id;
}

}  // namespace

// Pointers handed out by perCodice() and trova() point into m_sezioni, so they become invalid when
// this reassigns it.
void IndiceSezioni::ricostruisci(const QList<store::Sezione> &sezioni)
{
    m_sezioni = sezioni;
    m_perCall.clear();
    m_perCodice.clear();
    // A code held by two sections maps to the later one, since insert replaces the earlier index.
    for (int i = 0; i < sezioni.size(); ++i)
        m_perCodice.insert(sezioni[i].codice.trimmed().toUpper(), i);
    m_perCall.reserve(sezioni.size() * 2);
    // The first section in code order keeps a call that two share, as the import does.
    for (int i = 0; i < sezioni.size(); ++i)
        for (const QString &c : {sezioni[i].call, sezioni[i].special})
            if (!c.trimmed().isEmpty())
                m_perCall.aggiungi(c, i);
}

// The code is normalised as in ricostruisci(); it returns null when no section has it.
const store::Sezione *IndiceSezioni::perCodice(const QString &codice) const
{
    const auto it = m_perCodice.constFind(codice.trimmed().toUpper());
    return it == m_perCodice.constEnd() ? nullptr : &m_sezioni[it.value()];
}

// When several sections share a call, the first index stored for it wins.
const store::Sezione *IndiceSezioni::trova(QStringView call) const
{
    const QList<int> *trovate = m_perCall.trova(call);
    return trovate ? &m_sezioni[trovate->first()] : nullptr;
}

// m_servizio writes the QSOs; the hooks set on m_ascolti below keep the index current across
// writes of heard rows.
CentroDiretta::CentroDiretta(store::Database &db, const QString &cartella, QObject *parent)
    : QObject(parent)
    , m_db(db)
    , m_ascolti(db)
    , m_servizio(db, cartella, registro::ServizioImportazione::Copia::PrimaScrittura)
{
    // Every run that logs from the air makes one backup: only the newest few stay.
    m_servizio.prefissoCopie = store::PREFISSO_COPIE_ARIA;
    // Taken from the settings at construction; impostaImpostazioni() raises it to at least 1.
    m_servizio.copieTenute = m_impostazioni.copieWsjtx;
    connect(&m_cluster, &ClienteCluster::spot, this, &CentroDiretta::spotArrivato);
    // Both Connessione and Riconnessione show as Riconnessione; each change replaces the text and
    // notifies the view.
    connect(&m_cluster, &ClienteCluster::statoCambiato, this,
            [this](ClienteCluster::Stato stato, const QString &testo) {
                m_statoCluster.testo = testo;
                switch (stato) {
                case ClienteCluster::Stato::Spento:
                    m_statoCluster.tipo = StatoFonte::Spenta;
                    break;
                case ClienteCluster::Stato::Connesso:
                    m_statoCluster.tipo = StatoFonte::Connessa;
                    break;
                case ClienteCluster::Stato::Rifiutato:
                    m_statoCluster.tipo = StatoFonte::Rifiutata;
                    break;
                case ClienteCluster::Stato::Connessione:
                case ClienteCluster::Stato::Riconnessione:
                    m_statoCluster.tipo = StatoFonte::Riconnessione;
                    break;
                }
                emit statoCambiato();
            });
    connect(&m_wsjtx, &AscoltoWsjtx::ricevuto, this, &CentroDiretta::datagrammaArrivato);
    connect(&m_wsjtx, &AscoltoWsjtx::perdite, this, &CentroDiretta::aggiornaStatoWsjtx);
    // Writing the heard rows changes the archive's version, not the sections: the index
    // read before stays good.
    m_ascolti.primaDiScrivere = [this] {
        // True only when the index is loaded and still matches the archive just before the heard
        // rows are written.
        m_versioneAlPasso = m_versione >= 0 && m_versione == store::versione(m_db);
    };
    // When the index was current, its version moves with the write, so aggiorna() does not reload
    // sections for a write that left them unchanged; a stale index keeps its old version and is
    // still reloaded.
    m_ascolti.dopoAverScritto = [this] {
        if (m_versioneAlPasso)
            m_versione = store::versione(m_db);
    };
}

CentroDiretta::~CentroDiretta() = default;

void CentroDiretta::impostaStazione(const QString &call, std::optional<std::pair<double, double>> coordinate)
{
    // Stored upper-cased so that decodifica() can skip the station's own call; without coordinates
    // completa() gives no distance or bearing.
    m_callStazione = call.trimmed().toUpper();
    m_coordinate = coordinate;
}

void CentroDiretta::impostaImpostazioni(const Impostazioni &i)
{
    m_impostazioni = i;
    // At least one backup is always kept, even with a setting of zero or less.
    m_servizio.copieTenute = std::max(1, i.copieWsjtx);
}

void CentroDiretta::avvia()
{
    // Old heard rows are trimmed on every start.
    tagliaAscolti();
    const QString gruppo = m_impostazioni.multicastWsjtx.trimmed();
    const QHostAddress unicast(m_impostazioni.indirizzoWsjtx.trimmed());
    const QHostAddress multicast(gruppo);
    // The unicast address must parse even when a group is used, because it is the second
    // destination the listener accepts.
    if (unicast.isNull()) {
        m_statoWsjtx = {StatoFonte::Rifiutata, QStringLiteral("rifiutato (indirizzo non valido: %1)")
                                                   .arg(m_impostazioni.indirizzoWsjtx)};
    } else if (!gruppo.isEmpty() && !multicast.isMulticast()) {
        // 0.0.0.0 or a host's address here would listen to the whole network.
        m_statoWsjtx = {StatoFonte::Rifiutata,
                        QStringLiteral("rifiutato (multicast=%1 nella sezione [WSJTX] di Tarvoni.ini non è un "
                                       "indirizzo di gruppo multicast)")
                            .arg(gruppo)};
    } else if (m_wsjtx.avvia(gruppo.isEmpty() ? unicast : multicast, m_impostazioni.portaWsjtx,
                             m_impostazioni.interfacciaWsjtx, unicast)) {
        m_statoWsjtx = {StatoFonte::Connessa,
                        gruppo.isEmpty() ? QStringLiteral("in ascolto su %1:%2").arg(unicast.toString()).arg(m_wsjtx.porta())
                                         : QStringLiteral("in ascolto sul gruppo %1:%2")
                                               .arg(multicast.toString())
                                               .arg(m_wsjtx.porta())};
    } else {
        m_statoWsjtx = {StatoFonte::Rifiutata, QStringLiteral("rifiutato (%1)").arg(m_wsjtx.errore())};
    }
    // The text without loss counts is kept apart, so aggiornaStatoWsjtx() replaces the suffix
    // instead of stacking one on the last.
    m_testoWsjtx = m_statoWsjtx.testo;
    emit statoCambiato();
    // Cluster and radio start according to their own settings, whatever happened to WSJT-X.
    if (m_impostazioni.clusterAllAvvio)
        connettiCluster();
    if (m_impostazioni.radioAllAvvio)
        connettiRadio();
}

qint64 CentroDiretta::tagliaAscolti()
{
    QString errore;
    // Keeps at least one day: a setting of 0 or less trims everything older than 24 hours. The
    // error text is dropped.
    const int giorni = std::max(1, m_impostazioni.giorniAscolti);
    return store::tagliaAscolti(m_db, adesso().addDays(-giorni), &errore);
}

void CentroDiretta::ascolta(Segnalazione &s)
{
    // Only rows matched to a section, not entered by the user, with a valid time, are counted and
    // stored.
    if (s.codice.isEmpty() || s.fonte == Fonte::Utente || !s.quando.isValid())
        return;
    // The recent summary is read once, then kept in memory and updated here with each report.
    if (!m_recenti) {
        QString errore;
        m_recenti = store::leggiRecenti(m_db, adesso(), &errore);
    }
    const QString codice = s.codice.toUpper();
    // operator[] creates an entry for a code not yet in the summary.
    store::AscoltiRecenti &r = (*m_recenti)[codice];
    const qint64 slot = store::slotDi(s.quando);
    // A section never heard is no news: an archive that heard nothing yet would say it of all.
    if (r.ultimoSlot >= 0 && slot - r.ultimoSlot >= SILENZIO_GIORNI * store::SLOT_AL_GIORNO)
        s.silenzio = int((slot - r.ultimoSlot) / store::SLOT_AL_GIORNO);
    // A time is ten minutes on a band in a mode, as the table counts it.
    const QString chiave = codice + u'|' + s.banda.toLower() + u'|' + s.modo.toUpper();
    // Counts each code, band and mode once per ten-minute slot: two spots of a section on 20m FT8
    // in the same slot add one, and a third on 40m adds another.
    if (m_slotContato.value(chiave, -1) != slot) {
        // Past 20000 keys the map is emptied, so a slot already counted may be counted once more.
        if (m_slotContato.size() > 20000)
            m_slotContato.clear();
        m_slotContato.insert(chiave, slot);
        ++r.volte30;
    }
    // The maximum keeps a late, older report from moving the last heard time back.
    r.ultimoSlot = std::max(r.ultimoSlot, slot);
    s.volte30 = r.volte30;
    store::Ascolto a;
    a.codice = codice;
    a.call = s.call;
    a.quando = s.quando.toUTC();
    a.kHz = s.kHz;
    a.banda = s.banda;
    a.modo = s.modo;
    // Anything that is not a cluster spot is stored as WSJT-X, since user rows are left out above.
    a.fonte = s.fonte == Fonte::Cluster ? store::FONTE_CLUSTER : store::FONTE_WSJTX;
    a.spotterOSnr = s.spotterOSnr;
    m_ascolti.aggiungi(a);
}

void CentroDiretta::connettiRadio()
{
    m_radio.impostazioni = m_impostazioni.radio;
    m_radio.connetti();
}

void CentroDiretta::disconnettiRadio()
{
    m_radio.disconnetti();
}

void CentroDiretta::aggiornaStatoWsjtx()
{
    // Only a listening source shows losses; a refused or stopped one keeps its own text.
    if (m_statoWsjtx.tipo != StatoFonte::Connessa)
        return;
    const quint64 persi = m_wsjtx.persi();
    // persi() is the total since the listener started, so e.g. 3 gives the base text followed by
    // "- 3 messaggi persi".
    m_statoWsjtx.testo = persi == 0 ? m_testoWsjtx
                         : persi == 1
                             ? m_testoWsjtx + QStringLiteral(" - 1 messaggio perso: troppi in una volta")
                             : m_testoWsjtx +
                                   QStringLiteral(" - %1 messaggi persi: troppi in una volta").arg(persi);
    emit statoCambiato();
}

void CentroDiretta::connettiCluster()
{
    // An empty node leaves the cluster off, with a visible reason, and does not start it.
    const QString host = m_impostazioni.host.trimmed();
    if (host.isEmpty()) {
        m_statoCluster = {StatoFonte::Spenta, QStringLiteral("spento (nessun nodo indicato)")};
        emit statoCambiato();
        return;
    }
    // The station's call is used when the settings name none for the cluster.
    const QString call =
        m_impostazioni.call.trimmed().isEmpty() ? m_callStazione : m_impostazioni.call.trimmed();
    // On success the status follows later through the cluster's statoCambiato signal.
    if (!m_cluster.avvia(host, m_impostazioni.porta, call)) {
        m_statoCluster = {StatoFonte::Rifiutata,
                          QStringLiteral("rifiutato (nodo, porta o nominativo non validi)")};
        emit statoCambiato();
    }
}

void CentroDiretta::disconnettiCluster()
{
    m_cluster.ferma();
}

void CentroDiretta::fermaWsjtx()
{
    m_wsjtx.ferma();
    // The default state replaces the old text, and the base text follows it.
    m_statoWsjtx = {};
    m_testoWsjtx = m_statoWsjtx.testo;
    emit statoCambiato();
}

void CentroDiretta::cancellaEvidenziati()
{
    m_wsjtx.cancellaEvidenziati();
}

void CentroDiretta::aggiorna()
{
    // Once an index is loaded, the version is read at most every 500 ms; m_versione of -1 skips
    // this wait.
    if (m_versione >= 0 && m_ultimoControllo.isValid() && m_ultimoControllo.elapsed() < CONTROLLO_MS)
        return;
    m_ultimoControllo.start();
    const qint64 v = store::versione(m_db);
    // A negative version never counts as current, so it reloads on every check.
    if (v == m_versione && v >= 0)
        return;
    QString errore;
    const QList<store::Sezione> sezioni = store::leggiSezioni(m_db, &errore);
    // The old index and its version are kept, so the next check past the wait tries again.
    if (!errore.isEmpty())
        return;  // the last index serves until the archive reads again
    m_indice.ricostruisci(sezioni);
    m_versione = v;
    // Rows already shown take the statuses just read.
    rinfrescaStati();
}

void CentroDiretta::rinfrescaStati()
{
    // Every row of a section shows the status the archive holds now, even rows of before.
    for (size_t i = 0; i < m_righe.size(); ++i) {
        // Rows without a section are skipped, and a section that vanished leaves its rows as they
        // were.
        Segnalazione &r = m_righe[i];
        if (r.codice.isEmpty())
            continue;
        const store::Sezione *sezione = m_indice.perCodice(r.codice);
        QString stato = sezione ? sezione->stato.trimmed().toUpper() : QString();
        // A blank status shows as not worked, as in completa().
        if (sezione && stato.isEmpty())
            stato = diploma::STATO_NONLAVORATO;
        if (!sezione || stato == r.stato)
            continue;
        r.stato = stato;
        // The index signalled is the position in m_righe, 0 being the newest row.
        emit rigaAggiornata(int(i));
    }
}

void CentroDiretta::completa(Segnalazione &s, const store::Sezione &sezione) const
{
    // Code, name and status come from the section, with a blank status shown as not worked.
    s.codice = sezione.codice.trimmed();
    s.nome = sezione.nome.trimmed();
    s.stato = sezione.stato.trimmed().toUpper();
    if (s.stato.isEmpty())
        s.stato = diploma::STATO_NONLAVORATO;
    s.fuoriSede = fuoriSede(s.call, sezione);
    // Distance and bearing are given only with the station's coordinates, and never for a station
    // heard away from home, whose locator is elsewhere.
    if (!m_coordinate || s.fuoriSede)
        return;
    const auto g = geo::locatorgradi(sezione.locatore.trimmed());
    // A locator shorter than four characters gives no distance, even if it parses.
    if (!g || sezione.locatore.trimmed().size() < 4)
        return;
    const geo::Qrb q = geo::calcolaqrb(m_coordinate->first, m_coordinate->second, *g);
    if (!std::isfinite(q.a))
        return;
    s.km = q.km;
    // The locator's degrees are turned into radians for azimut().
    const double r = geo::kPigreco / 180;
    // Rounded, then taken modulo 360, so 359.6 becomes 360 and shows as 0.
    s.gradi = int(std::lround(geo::azimut(m_coordinate->first, m_coordinate->second, g->latitudine() * r,
                                          g->longitudine() * r))) %
              360;
}

void CentroDiretta::spotArrivato(const Spot &spot)
{
    // The index is refreshed first, so a section added in the archive matches at once.
    aggiorna();
    Segnalazione s;
    // A spot without a valid time is dated now.
    s.quando = spot.quando.isValid() ? spot.quando : adesso();
    s.fonte = Fonte::Cluster;
    s.call = spot.call;
    s.kHz = spot.kHz;
    s.banda = spot.banda;
    s.modo = spot.modo;
    s.spotterOSnr = spot.spotter;
    s.commento = spot.commento;
    // Every spot becomes a row; only one matched to a section gets its data and is stored as
    // heard.
    if (const store::Sezione *sezione = m_indice.trova(spot.call)) {
        completa(s, *sezione);
        ascolta(s);
    }
    aggiungi(std::move(s));
}

void CentroDiretta::ricordaMittente(const QString &chi, quint64 dialHz, const QString &modo)
{
    // A name is added to the order only the first time; updates keep its place, so the oldest
    // first-seen name is dropped when MITTENTI_MASSIMI is reached.
    if (!m_mittenti.contains(chi)) {
        // A peer that invents a new name with every message replaces its own oldest.
        while (m_ordineMittenti.size() >= MITTENTI_MASSIMI)
            m_mittenti.remove(m_ordineMittenti.takeFirst());
        m_ordineMittenti.append(chi);
    }
    m_mittenti.insert(chi, {dialHz, modo});
}

void CentroDiretta::datagrammaArrivato(const wsjtx::Datagramma &d, const Mittente &mittente)
{
    // An over-long id drops the whole datagram, before it can enter m_mittenti.
    if (d.id.size() > ID_MASSIMO)
        return;  // no instance of WSJT-X is named so
    const QString chi = chiaveMittente(mittente);
    // Status feeds the dial frequency and mode used by decodifica(); an over-long mode is not
    // remembered.
    if (const auto *st = std::get_if<wsjtx::Status>(&d.messaggio)) {
        if (st->mode.size() <= MODO_MASSIMO)
            ricordaMittente(chi, st->dialFrequency, st->mode.trimmed().toUpper());
        // A Status from the instance replied to, whose DX call is now the one in the reply,
        // confirms it, and the reset keeps the timer of rispondi() silent.
        if (m_risposta && m_risposta->chi == chi &&
            adif::chiaveCall(st->dxCall) == adif::chiaveCall(m_risposta->call) && !st->dxCall.trimmed().isEmpty()) {
            emit notizia(QStringLiteral("WSJT-X chiama %1").arg(m_risposta->call));
            m_risposta.reset();
        }
    } else if (const auto *dec = std::get_if<wsjtx::Decode>(&d.messaggio)) {
        // Decodes with over-long text are ignored.
        if (dec->message.size() <= MESSAGGIO_MASSIMO)
            decodifica(*dec, mittente);
    } else if (const auto *q = std::get_if<wsjtx::QsoLogged>(&d.messaggio)) {
        // Written only when qsoRegistrato() gives a QSO and m_coppie.secondo() is false for this
        // instance; the ADIF branch below uses the same gate.
        const auto qso = qsoRegistrato(d.messaggio);
        if (qso && !m_coppie.secondo(chi, *qso))
            registra(recordDa(*q), QStringLiteral("WSJT-X"), &mittente);
    } else if (const auto *a = std::get_if<wsjtx::LoggedAdif>(&d.messaggio)) {
        const auto qso = qsoRegistrato(d.messaggio);
        if (qso && !m_coppie.secondo(chi, *qso)) {
            // Only the first record of the ADIF text is written.
            const adif::Lettura l = adif::leggi(a->adif.toUtf8());
            if (l.adif && !l.record.isEmpty())
                registra(l.record.first(), QStringLiteral("WSJT-X"), &mittente);
        }
    } else if (std::holds_alternative<wsjtx::Close>(d.messaggio)) {
        // Close forgets the instance's dial and mode, and frees its place in the order.
        m_mittenti.remove(chi);
        m_ordineMittenti.removeOne(chi);
    }
}

void CentroDiretta::decodifica(const wsjtx::Decode &d, const Mittente &mittente)
{
    aggiorna();
    const QString chi = chiaveMittente(mittente);
    // Before any Status from this instance, dialHz is 0 and mode is empty, so the rows get no
    // frequency or band.
    const StatoMittente st = m_mittenti.value(chi);
    for (const QString &call : wsjtx::chiamateNominate(d.message)) {
        const store::Sezione *sezione = m_indice.trova(call);
        // Calls of no section, and the station's own call, are skipped.
        if (!sezione || adif::chiaveCall(call) == adif::chiaveCall(m_callStazione))
            continue;
        Segnalazione s;
        const QDateTime ora = adesso();
        // A decode from a recording carries the recording's time: it was heard now.
        s.quando = d.time.isValid() && !d.offAir ? QDateTime(ora.date(), d.time, QTimeZone::utc()) : ora;
        // The period's time of day is put on today's date; more than 60 s ahead means it was
        // yesterday's: at 00:00:10 a decode of 23:59:45 goes back a day.
        if (s.quando > ora.addSecs(60))
            s.quando = s.quando.addDays(-1);  // a period of just before midnight
        s.fonte = Fonte::Wsjtx;
        s.call = call;
        if (st.dialHz > 0) {
            // The dial plus the audio offset, in kHz: 14074000 + 1500 Hz gives 14075.5.
            s.kHz = double(st.dialHz + d.deltaFrequency) / 1000.0;
            s.banda = bandaDaKHz(s.kHz);
        }
        s.modo = st.modo;
        s.spotterOSnr = QStringLiteral("%1 dB").arg(d.snr);
        s.commento = d.message;
        s.decode = d;
        s.mittente = mittente;
        completa(s, *sezione);
        ascolta(s);
        // Still needed or not yet confirmed: WSJT-X shows the call in the status colour.
        if (s.stato == diploma::STATO_NONLAVORATO || s.stato == diploma::STATO_LAVORATO)
            evidenziaStato(mittente, call, s.stato);
        aggiungi(std::move(s));
    }
}

void CentroDiretta::evidenziaStato(const Mittente &mittente, const QString &call, const QString &stato)
{
    // Not worked, worked or blank (taken as not worked) get the status colour behind white text;
    // any other status clears the call.
    if (stato == diploma::STATO_NONLAVORATO || stato == diploma::STATO_LAVORATO || stato.isEmpty()) {
        // Opaque white in QColor::rgba() form.
        const wsjtx::Rgb testo = 0xFFFFFFFF;
        m_wsjtx.evidenzia(mittente, call, diploma::coloreStato(stato.isEmpty() ? diploma::STATO_NONLAVORATO : stato),
                          testo);
    } else {
        // Confirmed: no longer needed, the colour goes.
        m_wsjtx.evidenzia(mittente, call, std::nullopt, std::nullopt);
    }
}

void CentroDiretta::aggiungi(Segnalazione s)
{
    const QString chiave = chiaveRiga(s.call, s.banda);
    // Finds the last row of the same call and band, whose position follows from its id: with
    // m_prossimoId 10, id 7 sits at position 2.
    if (const auto it = m_rigaDi.constFind(chiave); it != m_rigaDi.constEnd()) {
        const qint64 posizione = m_prossimoId - 1 - it.value();
        // The bounds check catches a row already trimmed from the back.
        if (posizione >= 0 && posizione < qint64(m_righe.size())) {
            Segnalazione &vecchia = m_righe[size_t(posizione)];
            // Within RIPETIZIONE_S either way, the new report replaces the old row in place,
            // keeping its id and position.
            if (vecchia.quando.secsTo(s.quando) <= RIPETIZIONE_S &&
                s.quando.secsTo(vecchia.quando) <= RIPETIZIONE_S) {
                s.id = vecchia.id;
                vecchia = s;
                emit rigaAggiornata(int(posizione));
                valuta(vecchia);
                return;
            }
        }
    }
    // Otherwise a new row with the next id goes in front, and the key now points to it.
    s.id = m_prossimoId++;
    m_rigaDi.insert(chiave, s.id);
    m_righe.push_front(s);
    emit rigaAggiunta();
    // The oldest rows are dropped from the back; a key is removed only if it still points to the
    // row dropped, not to a newer one.
    if (m_righe.size() > size_t(RIGHE_MASSIME)) {
        const int togliere = int(m_righe.size()) - RIGHE_MASSIME;
        for (int i = 0; i < togliere; ++i) {
            const Segnalazione &ultima = m_righe.back();
            const QString k = chiaveRiga(ultima.call, ultima.banda);
            if (m_rigaDi.value(k) == ultima.id)
                m_rigaDi.remove(k);
            m_righe.pop_back();
        }
        emit righeTolte(togliere);
    }
    // An alert is weighed for each row added or replaced.
    valuta(m_righe.front());
}

void CentroDiretta::valuta(const Segnalazione &s)
{
    if (s.codice.isEmpty() || s.fonte == Fonte::Utente)  // the user's own QSO is no news
        return;
    // Worked sections alert only when avvisaLavorate is set; other statuses never alert.
    const bool lavorata = s.stato == diploma::STATO_LAVORATO;
    if (s.stato != diploma::STATO_NONLAVORATO && !(lavorata && m_impostazioni.avvisaLavorate))
        return;
    const QString chiave = s.codice + u'|' + s.banda + u'|' + s.modo;
    const QDateTime ora = adesso();
    const auto it = m_avvisati.constFind(chiave);
    // One alert per code, band and mode within oreAvvisi hours, at least one.
    if (it != m_avvisati.constEnd() &&
        it.value().secsTo(ora) < qint64(std::max(1, m_impostazioni.oreAvvisi)) * 3600)
        return;
    const qint64 finestra = qint64(std::max(1, m_impostazioni.oreAvvisi)) * 3600;
    // Expired entries are pruned only once the map reaches 4096.
    if (m_avvisati.size() >= 4096)  // only those still inside their time matter
        m_avvisati.removeIf([&](const auto &x) { return x.value().secsTo(ora) >= finestra; });
    m_avvisati.insert(chiave, ora);
    const QString titolo = lavorata ? QStringLiteral("Sezione %1 da confermare in aria").arg(s.codice)
                                    : QStringLiteral("Sezione %1 da lavorare in aria").arg(s.codice);
    QString testo = QStringLiteral("%1 (%2)").arg(s.call, s.nome);
    if (s.kHz > 0) {
        // The default locale without grouping, so 14075.5 shows as "14075.5" or "14075,5", by its
        // decimal mark.
        QLocale locale;  // as the list shows it
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        testo += QStringLiteral(" su %1 kHz").arg(locale.toString(s.kHz, 'f', 1));
    }
    if (!s.modo.isEmpty())
        testo += u' ' + s.modo;
    testo += s.fonte == Fonte::Cluster ? QStringLiteral(", dal cluster") : QStringLiteral(", da WSJT-X");
    // silenzio stays negative unless ascolta() found a long silence.
    if (s.silenzio >= 0)
        testo += QStringLiteral(" - non sentita da %1 giorni").arg(s.silenzio);
    emit avviso(titolo, testo);
}

void CentroDiretta::registra(const adif::Record &record, const QString &origine, const Mittente *mittente)
{
    // With registraWsjtx off, QSOs from the network are ignored silently.
    if (!m_impostazioni.registraWsjtx)
        return;
    const EsitoQso esito = scriviQso(record, origine, mittente);
    if (!esito.riuscito)
        emit registrazioneFallita(esito.testo);
}

// The user's own QSOs take the same path, with no sender to highlight.
CentroDiretta::EsitoQso CentroDiretta::registraQso(const adif::Record &record)
{
    return scriviQso(record, ORIGINE_UTENTE, nullptr);
}

CentroDiretta::EsitoQso CentroDiretta::scriviQso(const adif::Record &record, const QString &origine,
                                                 const Mittente *mittente)
{
    QString errore;
    // The record is read as the log's import does; a failure returns the parser's error.
    const auto letto = adif::contatto(record, adif::Origine::Log, &errore);
    if (!letto)
        return {false, QStringLiteral("Collegamento di %1 non registrato (%2): %3")
                           .arg(origine, record.valore(u"CALL"), errore)};
    // A program on the network may say a QSO was made; what the user's records hold beyond
    // it (status, confirmations, cards) it cannot know. The user's own QSO says no more.
    const adif::Contatto contatto = adif::soloCollegamento(*letto);
    const QDate oggi = adesso().toUTC().date();
    // The year must not be before PRIMO_ANNO, and the date no later than tomorrow in UTC; an
    // invalid date skips this check.
    if (contatto.data.isValid() && (contatto.data.year() < PRIMO_ANNO || contatto.data > oggi.addDays(1)))
        return {false, QStringLiteral("Collegamento con %1 non registrato: la data %2 non è plausibile (prima del "
                                      "%3 o nel futuro).")
                           .arg(contatto.call, contatto.data.toString(QStringLiteral("dd/MM/yyyy")))
                           .arg(PRIMO_ANNO)};
    // Refreshed first, so that a section just added is found.
    aggiorna();
    const store::Sezione *trovata = m_indice.trova(contatto.call);
    if (!trovata)  // not stored; the user still hears of it
        return {false, QStringLiteral("QSO con %1: nessuna sezione con questo nominativo").arg(contatto.call)};
    // Copied, because the aggiorna() after the write rebuilds the index and leaves the pointer
    // dangling.
    const store::Sezione sezione = *trovata;  // the index is read again after the write
    const QString codice = sezione.codice.trimmed();
    // With the section's form open, the QSO is written only as kept and queued, so that saving the
    // form does not overwrite it.
    if (sezioneInModifica && sezioneInModifica(codice)) {
        // Kept at once, so that neither an exit nor a crash loses it; the record takes it
        // when the form lets it go.
        QString esito;
        const bool conservato = scrivi(contatto, sezione, &esito, true);
        // The untouched record is queued; the sender is remembered by upper-cased call, because
        // the retry passes none.
        m_inAttesa.append({record, origine, contatto.call, codice});
        if (mittente)
            m_mittenteDi.insert(contatto.call.toUpper(), *mittente);
        const QString attesa = QStringLiteral("QSO in attesa: la scheda della sezione %1 è in modifica").arg(codice);
        aggiungiQso(contatto, sezione, attesa, origine);
        if (!conservato)
            return {false, esito};
        // Reported as success even though only kept; the queue still holds it.
        return {true, attesa};
    }
    QString esito;
    if (!scrivi(contatto, sezione, &esito))
        return {false, esito};
    // Forces the next aggiorna() to read the version and the sections at once.
    m_versione = -1;  // the index reads the new status
    m_ultimoControllo.invalidate();
    aggiorna();
    // The row shows the status just written, and so does WSJT-X at once.
    const store::Sezione *nuova = m_indice.trova(contatto.call);
    aggiungiQso(contatto, nuova ? *nuova : sezione, esito, origine);
    // The sender given, or else the one remembered; a default Mittente has a null address, so no
    // highlight is sent.
    const Mittente chi = mittente ? *mittente : m_mittenteDi.value(contatto.call.toUpper());
    m_mittenteDi.remove(contatto.call.toUpper());
    // WSJT-X gets the new status colour, or the call is cleared once confirmed.
    if (!chi.indirizzo.isNull() && nuova)
        evidenziaStato(chi, contatto.call, nuova->stato.trimmed().toUpper());
    emit archivioCambiato();
    return {true, esito};
}

void CentroDiretta::aggiungiQso(const adif::Contatto &c, const store::Sezione &sezione,
                                const QString &commento, const QString &origine)
{
    Segnalazione s;
    s.quando = adesso();
    // Anything that is not the user's own is marked as WSJT-X, cluster origins included.
    s.fonte = origine == ORIGINE_UTENTE ? Fonte::Utente : Fonte::Wsjtx;
    s.call = c.call;
    s.modo = c.modo;
    s.banda = c.banda;
    // The contact's frequenza is multiplied by 1000 into the row's kHz field.
    s.kHz = c.frequenza * 1000;
    s.commento = commento;
    completa(s, sezione);
    aggiungi(std::move(s));
}

bool CentroDiretta::scrivi(const adif::Contatto &c, const store::Sezione &s, QString *esito, bool soloConservato)
{
    QString errore;
    // An unreadable archive writes nothing and fails.
    registro::Archivio archivio = registro::leggiArchivio(m_db, &errore);
    if (!errore.isEmpty()) {
        *esito = QStringLiteral("Collegamento con %1 non registrato: impossibile leggere le sezioni "
                                "dall'archivio (%2).")
                     .arg(c.call, errore);
        return false;
    }
    adif::Opzioni opzioni;  // the ADIF import's rules: a held contact is never replaced
    registro::PropostaContatti proposta =
        registro::proponi(archivio, {c}, opzioni, QStringLiteral("WSJT-X"), adesso().toLocalTime());
    // With soloConservato the match's proposals are emptied before checking whether anything
    // remains to write.
    if (soloConservato)
        proposta.abbinamento.proposte.clear();
    // Nothing to write counts as success: the QSO is already held.
    if (!proposta.scrive()) {
        *esito = QStringLiteral("QSO già registrato per la sezione %1").arg(s.codice.trimmed());
        return true;
    }
    // Written through the service, which also makes the backup; the recheck always reports the
    // archive unchanged.
    const auto r = m_servizio.scrivi([] { return registro::ServizioImportazione::Ricontrollo::Uguale; },
                                     [&] { return registro::scriviProposta(m_db, archivio, proposta); },
                                     adesso().toLocalTime());
    if (!r.scritta()) {
        *esito = QStringLiteral("Collegamento con %1 non registrato. %2")
                     .arg(c.call, r.messaggio(QStringLiteral("Nessun collegamento è stato registrato")));
        return false;
    }
    const adif::Proposta *p = nullptr;
    // The last proposal that writes decides the message: a new one means the section is now
    // worked.
    for (const adif::Proposta &x : proposta.abbinamento.proposte)
        if (x.scrive())
            p = &x;
    *esito = p && p->azione == adif::Azione::Nuovo
                 ? QStringLiteral("QSO registrato: sezione %1 lavorata").arg(s.codice.trimmed())
                 : QStringLiteral("QSO conservato per la sezione %1").arg(s.codice.trimmed());
    return true;
}

const store::Sezione *CentroDiretta::sezioneDi(const QString &call)
{
    // The pointer is valid only until the index is next rebuilt.
    aggiorna();
    return m_indice.trova(call.trimmed());
}

const Segnalazione *CentroDiretta::riga(qint64 id) const
{
    // Ids grow by one with each row added, newest first.
    const qint64 posizione = m_prossimoId - 1 - id;
    // The id check rejects an id whose position is out of range or belongs to another row.
    if (posizione < 0 || posizione >= qint64(m_righe.size()) || m_righe[size_t(posizione)].id != id)
        return nullptr;
    return &m_righe[size_t(posizione)];
}

bool CentroDiretta::rispondi(qint64 id, QString *esito)
{
    const Segnalazione *s = riga(id);
    // Only decoded rows carry a Decode and a sender to reply to.
    if (!s || !s->decode) {
        *esito = QStringLiteral("La riga non è una decodifica di WSJT-X: non c'è nulla a cui rispondere.");
        return false;
    }
    const wsjtx::Decode &d = *s->decode;
    // The Reply repeats the decode's fields; the last value is 0.
    const wsjtx::Reply r{d.time, d.snr, d.deltaTime, d.deltaFrequency, d.mode, d.message, d.lowConfidence, 0};
    if (!m_wsjtx.rispondi(s->mittente, r)) {
        *esito = QStringLiteral("Impossibile rispondere a %1 in WSJT-X: l'ascolto di WSJT-X è spento.").arg(s->call);
        return false;
    }
    const QString chi = chiaveMittente(s->mittente);
    // Only one reply is tracked; a newer one replaces it, and the number tells the older timer it
    // was overtaken.
    const quint64 numero = ++m_risposte;
    m_risposta = Risposta{chi, s->call, numero};
    // WSJT-X shows the call in its next Status when it took the request; it says nothing
    // when its "Accept UDP requests" is off.
    QTimer::singleShot(attesaRispostaMs, this, [this, numero] {
        // Already confirmed by a Status, or replaced by a later reply: nothing to say.
        if (!m_risposta || m_risposta->numero != numero)
            return;
        const QString call = m_risposta->call;
        m_risposta.reset();
        emit notizia(QStringLiteral("WSJT-X non ha risposto a %1: attivare «Accept UDP requests» in File > "
                                    "Settings > Reporting di WSJT-X.")
                         .arg(call));
    });
    *esito = QStringLiteral("Risposta a %1 inviata a WSJT-X (%2)").arg(s->call, d.message);
    return true;
}

void CentroDiretta::riprovaInAttesa()
{
    // The form was saved or left: what it wrote shows in the rows too.
    m_versione = -1;
    m_ultimoControllo.invalidate();
    aggiorna();
    // The queue is taken whole, so items queued again during the retry land in a fresh list.
    const QList<Attesa> attesa = std::exchange(m_inAttesa, {});
    for (const Attesa &a : attesa) {
        // No sender is passed; scriviQso() takes the one remembered when the QSO was queued.
        const EsitoQso esito = scriviQso(a.record, a.origine, nullptr);
        if (!esito.riuscito)
            emit registrazioneFallita(esito.testo);
    }
}

void CentroDiretta::scriviInAttesa()
{
    // With no section counted as in edit, every queued QSO is written outright; the check is
    // restored afterwards.
    const auto inModifica = std::exchange(sezioneInModifica, nullptr);
    riprovaInAttesa();
    sezioneInModifica = inModifica;
}

QStringList CentroDiretta::descriviInAttesa() const
{
    QStringList d;
    // One line per queued QSO, in the order queued.
    for (const Attesa &a : m_inAttesa)
        d << QStringLiteral("%1 (sezione %2)").arg(a.call, a.codice);
    return d;
}

}  // namespace diretta
