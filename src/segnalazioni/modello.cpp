/*
 * Turns the centre's rows into a Qt table and a filter over it. ModelloSegnalazioni keeps its own
 * deque of rows and follows the centre through three signals. Additions and removals are only
 * counted, and the ids of changed rows are gathered. raccogli then brings the copy level in one
 * batch of remove, insert and dataChanged; it runs from a single-shot timer, or at once when the
 * interval is 0. While scrolling is stopped the signals only count waiting rows, and a restart
 * replaces the whole copy with a model reset. FiltroSegnalazioni reads only the code and status
 * roles, so the column it looks at does not matter.
 */
#include "segnalazioni/modello.h"

#include "app/testovisibile.h"
#include "registro/diploma.h"

#include <QBrush>
#include <QColor>
#include <QLocale>

namespace segnalazioni {

namespace {

// Empty for zero or negative, meaning no frequency. Otherwise one decimal in the default locale
// with no thousands grouping, so 144174 shows as 144174,0 or 144174.0 depending on the locale,
// never with a group separator.
QString testoKHz(double kHz)
{
    if (kHz <= 0)
        return QString();
    QLocale l;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l.toString(kHz, 'f', 1);
}

}  // namespace

ModelloSegnalazioni::ModelloSegnalazioni(QObject *parent)
    : QAbstractTableModel(parent)
    , m_raccolta(this)
{
    // Single shot: the first change of a burst starts it, and later ones find it active and do not
    // push it back, so a steady stream still reaches the view about every 100 ms.
    m_raccolta.setSingleShot(true);
    m_raccolta.setInterval(100);
    connect(&m_raccolta, &QTimer::timeout, this, &ModelloSegnalazioni::raccogli);
}

void ModelloSegnalazioni::impostaRaccolta(int millisecondi)
{
    // Negative values count as 0. With 0, cambiate applies each change on the spot, and whatever
    // was waiting for the timer is applied now rather than left pending.
    m_raccolta.setInterval(std::max(0, millisecondi));
    if (millisecondi <= 0)
        raccogli();
}

void ModelloSegnalazioni::impostaCentro(diretta::CentroDiretta *centro)
{
    // Links to the previous centre are cut first, so rows of two centres never mix in the copy.
    for (const auto &c : std::as_const(m_collegamenti))
        disconnect(c);
    m_collegamenti.clear();
    m_centro = centro;
    if (centro) {
        m_collegamenti << connect(centro, &diretta::CentroDiretta::rigaAggiunta, this,
                                  &ModelloSegnalazioni::aggiunta)
                       << connect(centro, &diretta::CentroDiretta::rigaAggiornata, this,
                                  &ModelloSegnalazioni::aggiornata)
                       << connect(centro, &diretta::CentroDiretta::righeTolte, this,
                                  &ModelloSegnalazioni::tolte)
                       << connect(centro, &QObject::destroyed, this, [this] {
                              // Gone with the archive (compaction, program end): nothing to show.
                              m_centro = nullptr;
                              ricopia();
                          });
    }
    // Always a full copy: the new centre's rows, or none when centre is null.
    ricopia();
}

void ModelloSegnalazioni::ricopia()
{
    // A pending batch was counted against the old copy. Stopping the timer and clearing the counts
    // keeps raccogli from applying it to the fresh one.
    m_raccolta.stop();
    m_nuove = 0;
    m_aggiornate.clear();
    beginResetModel();
    m_righe.clear();
    if (m_centro)
        m_righe = m_centro->righe();
    endResetModel();
    // The full copy holds everything the centre has, so nothing is waiting any longer; the signal
    // goes out only when the count actually changes.
    if (m_inAttesa != 0) {
        m_inAttesa = 0;
        emit inAttesaCambiato(0);
    }
}

void ModelloSegnalazioni::fermaScorrimento(bool fermo)
{
    if (fermo == m_fermo)
        return;
    // raccogli runs while m_fermo is still false. If the flag were set first, raccogli would
    // discard the pending batch instead of applying it.
    if (fermo)
        raccogli();  // what came before the stop is shown
    m_raccolta.stop();
    m_fermo = fermo;
    // Signals were ignored while stopped, so the copy cannot be patched. It is replaced whole,
    // which also sets the waiting count back to 0.
    if (!fermo)
        ricopia();
}

void ModelloSegnalazioni::aggiunta()
{
    // Stopped: the row stays only in the centre, and the count feeds the window's status line.
    if (m_fermo) {
        emit inAttesaCambiato(++m_inAttesa);
        return;
    }
    ++m_nuove;
    cambiate();
}

void ModelloSegnalazioni::aggiornata(int riga)
{
    // The index is read now, against the centre's current rows. The id is kept instead of the
    // index, because later additions shift every index before raccogli runs.
    if (m_fermo || !m_centro || riga < 0 || size_t(riga) >= m_centro->righe().size())
        return;
    m_aggiornate.insert(m_centro->righe()[size_t(riga)].id);
    cambiate();
}

void ModelloSegnalazioni::tolte(int quante)
{
    // Removals need no record: raccogli works them out from the centre's size.
    if (m_fermo || quante <= 0)
        return;
    cambiate();
}

void ModelloSegnalazioni::cambiate()
{
    // Interval 0 means no batching; otherwise only an idle timer is started.
    if (m_raccolta.interval() == 0)
        raccogli();
    else if (!m_raccolta.isActive())
        m_raccolta.start();
}

void ModelloSegnalazioni::raccogli()
{
    // With nothing to apply to, the pending counts are dropped so they cannot later be applied to
    // a different copy.
    if (m_fermo || !m_centro) {
        m_nuove = 0;
        m_aggiornate.clear();
        return;
    }
    // The centre adds on top and drops from the bottom: of the view's rows, the top ones
    // are still there.
    const std::deque<diretta::Segnalazione> &centro = m_centro->righe();
    const int tutte = int(centro.size());
    // Example: the view holds 5 rows, and since then 3 were added and 2 dropped, so the centre
    // holds 6. nuove is 3 and restano is min(5, 6 - 3) = 3, so view rows 3-4 leave and the three
    // new ones enter on top. If more were added than the centre keeps, nuove is capped at its size
    // and restano falls to 0.
    const int nuove = std::min(m_nuove, tutte);
    const int restano = std::min(int(m_righe.size()), tutte - nuove);
    m_nuove = 0;
    if (restano < int(m_righe.size())) {
        beginRemoveRows(QModelIndex(), restano, int(m_righe.size()) - 1);
        m_righe.resize(size_t(restano));
        endRemoveRows();
    }
    if (nuove > 0) {
        beginInsertRows(QModelIndex(), 0, nuove - 1);
        // Pushed from the oldest new row up, so centre[0] ends on top as it is in the centre.
        for (int i = nuove - 1; i >= 0; --i)
            m_righe.push_front(centro[size_t(i)]);
        endInsertRows();
    }
    // Rows changed: ids grow by one a row, newest on top, in the centre as in the view.
    if (!m_aggiornate.isEmpty() && !m_righe.empty() && tutte > 0) {
        const qint64 cimaVista = m_righe.front().id, cimaCentro = centro.front().id;
        int primo = int(m_righe.size()), ultimo = -1;
        for (const qint64 id : std::as_const(m_aggiornate)) {
            // The distance from each list's top id gives the row's position in that list. Example:
            // view top 120, centre top 122, id 117 gives v = 3 and c = 5. A row that has left
            // either list, or whose id there differs, is skipped.
            const qint64 v = cimaVista - id, c = cimaCentro - id;
            if (v < 0 || v >= qint64(m_righe.size()) || c < 0 || c >= tutte || centro[size_t(c)].id != id)
                continue;
            m_righe[size_t(v)] = centro[size_t(c)];
            primo = std::min(primo, int(v));
            ultimo = std::max(ultimo, int(v));
        }
        // One dataChanged covers all columns from the first to the last changed row, rather than
        // one signal per row.
        if (ultimo >= 0)
            emit dataChanged(index(primo, 0), index(ultimo, COLONNE - 1));
    }
    m_aggiornate.clear();
}

int ModelloSegnalazioni::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_righe.size());
}

int ModelloSegnalazioni::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : COLONNE;
}

QVariant ModelloSegnalazioni::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= m_righe.size())
        return {};
    const diretta::Segnalazione &s = m_righe[size_t(index.row())];
    // The custom roles answer for any column, so the filter can read them at column 0 and the
    // window at the current cell.
    if (role == RUOLO_CODICE)
        return s.codice;
    if (role == RUOLO_STATO)
        return s.stato;
    if (role == RUOLO_ID)
        return s.id;
    // Only the status column is coloured, and only when the row has a status: the background takes
    // the status colour, with white text over it.
    if (index.column() == Stato && !s.stato.isEmpty()) {
        if (role == Qt::BackgroundRole)
            return QBrush(QColor::fromRgba(diploma::coloreStato(s.stato)));
        if (role == Qt::ForegroundRole)
            return QBrush(Qt::white);
    }
    if (role == Qt::TextAlignmentRole) {
        switch (index.column()) {
        case KHz:
        case Km:
        case Gradi:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        }
    }
    if (role == Qt::ToolTipRole) {
        // A cell too narrow for its text shows it elided; the whole text is here.
        if (index.column() == Commento || index.column() == Nome)
            return data(index, Qt::DisplayRole).toString().left(2000);
        return {};
    }
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case Ora:
        // Shown in UTC whatever the time zone of the stored timestamp.
        return s.quando.toUTC().toString(QStringLiteral("hh:mm"));
    case Fonte:
        // Any source other than Cluster and Utente is shown as WSJT-X.
        return s.fonte == diretta::Fonte::Cluster ? QStringLiteral("Cluster")
               : s.fonte == diretta::Fonte::Utente ? QStringLiteral("Utente")
                                                    : QStringLiteral("WSJT-X");
    case Nominativo:
        return testoVisibile(s.call);
    case Sezione:
        return s.codice;
    case Nome:
        return s.fuoriSede ? testoVisibile(s.nome) + QStringLiteral(" (fuori sede)") : testoVisibile(s.nome);
    case Stato:
        return s.stato.isEmpty() ? QString() : diploma::nomeStato(s.stato);
    case KHz:
        return testoKHz(s.kHz);
    case Banda:
        return testoVisibile(s.banda);
    case Modo:
        return testoVisibile(s.modo);
    case SpotterSnr:
        return testoVisibile(s.spotterOSnr);
    case Commento:
        return testoVisibile(s.commento);
    case Km:
        // A negative distance or bearing means unknown and leaves the cell blank; 0 is shown as 0.
        return s.km < 0 ? QString() : QString::number(s.km);
    case Gradi:
        return s.gradi < 0 ? QString() : QString::number(s.gradi);
    case Ascolti:
        // A negative count leaves the cell blank; 1 takes the singular wording.
        return s.volte30 < 0    ? QString()
               : s.volte30 == 1 ? QStringLiteral("sentita 1 volta in 30 giorni")
                                : QStringLiteral("sentita %1 volte in 30 giorni").arg(s.volte30);
    }
    return {};
}

QVariant ModelloSegnalazioni::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // One title for each Colonna, in the enum's order. Other orientations and roles go to the base
    // class.
    static const char *const titoli[COLONNE] = {"Ora",      "Fonte", "Nominativo", "Sezione", "Nome",
                                                "Stato",    "kHz",   "Banda",      "Modo",    "Spotter/SNR",
                                                "Commento", "km",    "Gradi",      "Ascolti"};
    // A section outside the columns gets an invalid QVariant.
    return section >= 0 && section < COLONNE ? QString::fromLatin1(titoli[section]) : QVariant();
}

FiltroSegnalazioni::FiltroSegnalazioni(QObject *parent)
    : QSortFilterProxyModel(parent)
{}

void FiltroSegnalazioni::impostaScelta(Scelta scelta)
{
    // Choosing the same option again does not re-filter the whole list.
    if (scelta == m_scelta)
        return;
    m_scelta = scelta;
    invalidateFilter();
}

bool FiltroSegnalazioni::filterAcceptsRow(int riga, const QModelIndex &genitore) const
{
    // All spots: even rows without a section are shown.
    if (m_scelta == TutteLeSegnalazioni)
        return true;
    const QModelIndex i = sourceModel()->index(riga, 0, genitore);
    // The other three choices show only rows matched to a section.
    if (i.data(ModelloSegnalazioni::RUOLO_CODICE).toString().isEmpty())
        return false;
    const QString stato = i.data(ModelloSegnalazioni::RUOLO_STATO).toString();
    switch (m_scelta) {
    case DaLavorare:
        return stato == diploma::STATO_NONLAVORATO;
    case DaLavorareODaConfermare:
        return stato == diploma::STATO_NONLAVORATO || stato == diploma::STATO_LAVORATO;
    // TutteLeSezioni: any row with a section code.
    default:
        return true;
    }
}

}  // namespace segnalazioni
