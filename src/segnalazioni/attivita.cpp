/*
 * Lists every section with its listening activity. aggiorna reads the sections and their activity
 * from the main archive and fills a QStandardItemModel with one row per section, each cell holding
 * its display text and a sort key in ORDINE. A FiltroAttivita proxy sits between the model and the
 * table: it filters by status and by the searched text, and it sorts by ORDINE. StrisciaOre draws
 * the hours column from a list of 24 counts. Column widths come from every model row, while the
 * count label and the CSV export follow what the proxy shows.
 */
#include "segnalazioni/attivita.h"

#include "app/messageservice.h"
#include "app/sessione.h"
#include "app/testovisibile.h"
#include "finestre/cartelle.h"
#include "registro/csv.h"
#include "registro/diploma.h"
#include "segnalazioni/dettaglioattivita.h"
#include "store/engine/localeformat.h"
#include "store/sicurezza/errori.h"
#include "store/tabelle/ascolti.h"
#include "store/tabelle/sezioni.h"
#include "ui_attivita.h"

#include <QDir>
#include <QHeaderView>
#include <QPainter>
#include <QShowEvent>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyledItemDelegate>

namespace {

const QString TITOLO = QStringLiteral("Attività delle sezioni");
constexpr int ORDINE = Qt::UserRole;       // the sort key of a cell
// Only the first column carries this role; the filter searches it.
constexpr int RICERCA = Qt::UserRole + 1;  // code and calls, for the search

// The 24 hours as bars, the tallest the hour most heard.
class StrisciaOre : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // An invalid index draws the background and the selection without any text.
        QStyledItemDelegate::paint(p, option, QModelIndex());  // the background and selection only
        const QList<int> ore = index.data(Attivita::RUOLO_ORE).value<QList<int>>();
        // With no hours at all, massimo stays 0 and only the base is drawn.
        const int massimo = ore.isEmpty() ? 0 : *std::max_element(ore.cbegin(), ore.cend());
        const QRectF r = QRectF(option.rect).adjusted(2, 2, -2, -2);
        const qreal larghezza = r.width() / 24;
        p->save();
        p->setPen(Qt::NoPen);
        // A faint base shows the 24 places when nothing was heard; every sixth hour darker.
        for (int h = 0; h < 24; ++h) {
            const QRectF base(r.left() + h * larghezza, r.bottom() - 1, larghezza - 1, 1);
            p->fillRect(base, h % 6 == 0 ? option.palette.color(QPalette::Mid)
                                         : option.palette.color(QPalette::Midlight));
            if (massimo <= 0 || h >= ore.size() || ore[h] <= 0)
                continue;
            // Height scales to the most heard hour: with a drawable height of 20, ore[h] = 3 and
            // massimo = 12 give 5; a floor of 2 keeps a single hearing visible.
            const qreal altezza = std::max<qreal>(2, (r.height() - 1) * ore[h] / massimo);
            // Selected rows draw bars in the highlighted-text colour so they stand out on the
            // selection.
            p->fillRect(QRectF(r.left() + h * larghezza, r.bottom() - 1 - altezza, larghezza - 1, altezza),
                        option.state & QStyle::State_Selected
                            ? option.palette.color(QPalette::HighlightedText)
                            : QColor(0x2e, 0x7d, 0x32));
        }
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // Five pixels per hour plus 4 of margin, 124 in all, the same minimum larghezze gives this
        // column.
        return {24 * 5 + 4, option.fontMetrics.height() + 4};
    }
};

// An empty status counts as not worked, which is what the status filter compares against.
QString statoDi(const store::Sezione &s)
{
    const QString stato = s.stato.trimmed().toUpper();
    return stato.isEmpty() ? diploma::STATO_NONLAVORATO : stato;
}

// Shown in UTC, as the user's date format plus HH:mm; an invalid time gives an empty text.
QString quandoUtente(const QDateTime &q)
{
    if (!q.isValid())
        return QString();
    const QDateTime u = q.toUTC();
    return store::formatUserDate(u.date()) + u' ' + u.time().toString(QStringLiteral("HH:mm"));
}

QString oreInTesto(const std::array<int, 24> &ore)
{
    // "06-08, 20": the hours heard at least a quarter as often as the most heard one.
    const int massimo = *std::max_element(ore.cbegin(), ore.cend());
    if (massimo <= 0)
        return QString();
    QStringList tratti;
    int inizio = -1;
    // h runs to 24 so a run that reaches hour 23 is still closed. With the maximum 8, hours
    // counted 2 or more qualify, so 6, 7, 8 and 20 give "06-08, 20".
    for (int h = 0; h <= 24; ++h) {
        const bool sentita = h < 24 && ore[size_t(h)] * 4 >= massimo;
        if (sentita && inizio < 0)
            inizio = h;
        if (!sentita && inizio >= 0) {
            tratti << (h - 1 == inizio ? QStringLiteral("%1").arg(inizio, 2, 10, QChar(u'0'))
                                       : QStringLiteral("%1-%2")
                                             .arg(inizio, 2, 10, QChar(u'0'))
                                             .arg(h - 1, 2, 10, QChar(u'0')));
            inizio = -1;
        }
    }
    return tratti.join(QStringLiteral(", "));
}

}  // namespace

namespace segnalazioni {

// The status chosen and the text typed.
class FiltroAttivita : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    // The list starts with only not-worked sections, before any option is toggled.
    QStringList stati{diploma::STATO_NONLAVORATO};  // empty: all
    QString testo;

    // Re-runs only the row filter after stati or testo change.
    void cambia() { invalidateRowsFilter(); }

protected:
    bool filterAcceptsRow(int riga, const QModelIndex &padre) const override
    {
        const QAbstractItemModel *m = sourceModel();
        // Compares the status as displayed, which is statoDi's trimmed upper-case text.
        if (!stati.isEmpty() && !stati.contains(m->index(riga, Attivita::ColStato, padre).data().toString()))
            return false;
        // A case-insensitive substring of the code, the call, the special call and the last heard
        // call.
        return testo.isEmpty() || m->index(riga, Attivita::ColCodice, padre)
                                      .data(RICERCA)
                                      .toString()
                                      .contains(testo, Qt::CaseInsensitive);
    }
};

}  // namespace segnalazioni

Attivita::Attivita(Sessione &sessione, MessageService &messages, QWidget *parent)
    : QWidget(parent)
    , m_sessione(sessione)
    , m_messages(messages)
    , ui(new Ui::Attivita)
    , m_modello(new QStandardItemModel(this))
    , m_filtro(new segnalazioni::FiltroAttivita(this))
{
    ui->setupUi(this);
    setWindowIcon(QIcon(m_sessione.fileIcona()));
    m_modello->setHorizontalHeaderLabels(
        {QStringLiteral("Sezione"), QStringLiteral("Nome"), QStringLiteral("Call"), QStringLiteral("Stato"),
         QStringLiteral("Ore UTC (0-23)"), QStringLiteral("Ultimo ascolto (UTC)"), QStringLiteral("Banda"),
         QStringLiteral("Modo"), QStringLiteral("Fonte"), QStringLiteral("7 gg"), QStringLiteral("30 gg"),
         QStringLiteral("365 gg"), QStringLiteral("Banda più sentita"), QStringLiteral("Modo più sentito")});
    m_filtro->setSourceModel(m_modello);
    m_filtro->setSortRole(ORDINE);
    ui->dbgattivita->setModel(m_filtro);
    // The delegate is parented to the table, which deletes it.
    ui->dbgattivita->setItemDelegateForColumn(ColOre, new StrisciaOre(ui->dbgattivita));
    ui->dbgattivita->verticalHeader()->setVisible(false);
    ui->dbgattivita->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    ui->dbgattivita->horizontalHeader()->setStretchLastSection(true);
    // The export asks for its file name through salvafile, set here to the usual CSV save dialog.
    salvafile = [this](QWidget *w, const QString &proposto) {
        return finestre::salvaFile(m_sessione, m_messages, finestre::CSV, w,
                                   QStringLiteral("Esporta l'attività delle sezioni"), proposto,
                                   QStringLiteral("File CSV (*.csv)"), QStringLiteral(".csv"));
    };
    // Only the option turning on reacts, so each change of status runs the filter once.
    for (QRadioButton *o : {ui->optdalavorare, ui->optdaconfermare, ui->opttutte})
        connect(o, &QRadioButton::toggled, this, [this](bool acceso) {
            if (acceso)
                optfiltro_Click();
        });
    connect(ui->txtcerca, &QLineEdit::textChanged, this, &Attivita::txtcerca_Change);
    connect(ui->dbgattivita, &QTableView::doubleClicked, this, &Attivita::dbgattivita_DblClick);
    connect(ui->cmddettaglio, &QPushButton::clicked, this, &Attivita::cmddettaglio_Click);
    connect(ui->cmdesporta, &QPushButton::clicked, this, &Attivita::cmdesporta_Click);
    connect(ui->cmdesci, &QPushButton::clicked, this, &Attivita::cmdesci_Click);
    aggiorna();
}

Attivita::~Attivita()
{
    delete ui;
}

// A show not sent by the window system, as when the program shows the window again, reloads the
// list.
void Attivita::showEvent(QShowEvent *event)
{
    // Brought to the front again: what was heard meanwhile.
    if (!event->spontaneous())
        aggiorna();
    QWidget::showEvent(event);
}

void Attivita::aggiorna()
{
    // Rows are cleared first, so after a read failure the list is empty and conta reports zero.
    m_modello->removeRows(0, m_modello->rowCount());
    if (!m_sessione.databaseAperto()) {
        conta();
        return;
    }
    QString errore;
    const QDateTime ora = adesso();
    const QList<store::Sezione> sezioni = store::leggiSezioni(*m_sessione.dbprincipale, &errore);
    const QHash<QString, store::AttivitaSezione> attivita =
        errore.isEmpty() ? store::leggiAttivita(*m_sessione.dbprincipale, ora, &errore)
                         : QHash<QString, store::AttivitaSezione>();
    if (!errore.isEmpty()) {
        m_messages.mostra(
            QStringLiteral("Impossibile leggere le sezioni e gli ascolti dall'archivio (%1).").arg(errore),
            msg::EsclamativoOk, TITOLO, this);
        conta();
        return;
    }
    // Sorting pauses while rows are appended, so the proxy does not re-sort on each row.
    m_filtro->setDynamicSortFilter(false);
    for (const store::Sezione &s : sezioni) {
        // Activity is keyed by trimmed upper-case code; a section never heard gets a default
        // AttivitaSezione.
        const store::AttivitaSezione a = attivita.value(s.codice.trimmed().toUpper());
        const auto cella = [](const QString &testo, const QVariant &ordine = QVariant()) {
            auto *item = new QStandardItem(testoVisibile(testo));
            // Text cells sort case-folded; number cells pass their int, so 10 sorts after 9.
            item->setData(ordine.isValid() ? ordine : QVariant(testo.toCaseFolded()), ORDINE);
            return item;
        };
        const auto numero = [&cella](int n) {
            auto *item = cella(QString::number(n), n);
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            return item;
        };
        const store::Ascolto &u = a.ultimo;
        // Never heard sorts before the oldest.
        const QString ordineUltimo = u.quando.isValid() ? u.quando.toUTC().toString(Qt::ISODate) : QString();
        QList<int> ore(a.ore.cbegin(), a.ore.cend());
        int totale = 0;
        for (int o : ore)
            totale += o;
        // The hours column sorts by the total number of hearings.
        auto *striscia = cella(QString(), totale);
        striscia->setData(QVariant::fromValue(ore), RUOLO_ORE);
        striscia->setToolTip(totale ? QStringLiteral("Ore UTC: %1").arg(oreInTesto(a.ore)) : QString());
        striscia->setData(oreInTesto(a.ore), Qt::AccessibleTextRole);
        QList<QStandardItem *> riga = {
            cella(s.codice.trimmed()),
            cella(s.nome),
            cella(s.nominativo()),
            cella(statoDi(s)),
            striscia,
            cella(u.quando.isValid() ? quandoUtente(u.quando) : QStringLiteral("mai"), ordineUltimo),
            cella(u.banda),
            cella(u.modo),
            cella(u.fonte),
            numero(a.volte7),
            numero(a.volte30),
            numero(a.volte365),
            cella(a.bandaFrequente),
            cella(a.modoFrequente),
        };
        riga.first()->setData(
            QStringList{s.codice.trimmed(), s.call.trimmed(), s.special.trimmed(), u.call}.join(u' '),
            RICERCA);
        m_modello->appendRow(riga);
    }
    m_filtro->setDynamicSortFilter(true);
    larghezze();
    conta();
}

// Each column takes the widest of its header hint and every row's text plus margin. The name
// column is capped at forty average characters, but never below its header.
void Attivita::larghezze()
{
    // From every row, not only those the filter shows now: a choice of status or a search
    // never leaves a text cut. A name longer than forty characters is the one cut.
    const QFontMetrics fm(ui->dbgattivita->font());
    QHeaderView *h = ui->dbgattivita->horizontalHeader();
    const int margine = 2 * ui->dbgattivita->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 12;
    for (int c = 0; c < COLONNE; ++c) {
        int larghezza = h->sectionSizeHint(c);
        if (c == ColOre) {
            larghezza = std::max(larghezza, 24 * 5 + 4);
        } else {
            for (int r = 0; r < m_modello->rowCount(); ++r)
                larghezza =
                    std::max(larghezza, fm.horizontalAdvance(m_modello->item(r, c)->text()) + margine);
            if (c == ColNome)
                larghezza = std::min(larghezza, std::max(h->sectionSizeHint(c), fm.averageCharWidth() * 40));
        }
        ui->dbgattivita->setColumnWidth(c, larghezza);
    }
}

void Attivita::conta()
{
    // Counts the shown rows whose 365-day count, read from its numeric sort key, is above zero.
    int sentite = 0;
    for (int r = 0; r < m_filtro->rowCount(); ++r)
        if (m_filtro->index(r, Col365).data(ORDINE).toInt() > 0)
            ++sentite;
    ui->lblconteggio->setText(QStringLiteral("%1 sezioni mostrate, %2 sentite nell'ultimo anno.")
                                  .arg(m_filtro->rowCount())
                                  .arg(sentite));
}

void Attivita::optfiltro_Click()
{
    // "To confirm" shows sections not worked and worked; "all" clears the list, which the filter
    // treats as no status check.
    m_filtro->stati = ui->optdalavorare->isChecked() ? QStringList{diploma::STATO_NONLAVORATO}
                      : ui->optdaconfermare->isChecked()
                          ? QStringList{diploma::STATO_NONLAVORATO, diploma::STATO_LAVORATO}
                          : QStringList();
    m_filtro->cambia();
    conta();
}

void Attivita::txtcerca_Change()
{
    m_filtro->testo = ui->txtcerca->text().trimmed();
    m_filtro->cambia();
    conta();
}

QString Attivita::codiceScelto() const
{
    const QModelIndex i = ui->dbgattivita->currentIndex();
    // Maps the current proxy row to its displayed code; no current cell gives an empty code.
    return i.isValid() ? m_filtro->index(i.row(), ColCodice).data().toString() : QString();
}

void Attivita::dbgattivita_DblClick(const QModelIndex &indice)
{
    if (indice.isValid())
        emit apriScheda(m_filtro->index(indice.row(), ColCodice).data().toString());
}

void Attivita::cmddettaglio_Click()
{
    const QString codice = codiceScelto();
    if (codice.isEmpty()) {
        m_messages.mostra(QStringLiteral("Scegliere prima una sezione nell'elenco."), msg::EsclamativoOk,
                          TITOLO, this);
        return;
    }
    // With the archive closed, nothing opens and no message is shown.
    if (!m_sessione.databaseAperto())
        return;
    const QModelIndex i = ui->dbgattivita->currentIndex();
    // The name comes from the same proxy row as the code.
    DettaglioAttivita dettaglio(*m_sessione.dbprincipale, m_messages, codice,
                                m_filtro->index(i.row(), ColNome).data().toString(), adesso(), this);
    dettaglio.exec();
}

void Attivita::cmdesporta_Click()
{
    QList<QStringList> righe;
    QStringList testa;
    // The hours column is replaced by 24 columns, Ore 00 to Ore 23.
    for (int c = 0; c < COLONNE; ++c)
        if (c != ColOre)
            testa << m_modello->headerData(c, Qt::Horizontal).toString();
    for (int h = 0; h < 24; ++h)
        testa << QStringLiteral("Ore %1").arg(h, 2, 10, QChar(u'0'));
    righe << testa;
    // What the list shows, in its order.
    for (int r = 0; r < m_filtro->rowCount(); ++r) {
        QStringList celle;
        for (int c = 0; c < COLONNE; ++c)
            if (c != ColOre)
                celle << m_filtro->index(r, c).data().toString();
        const QList<int> ore = m_filtro->index(r, ColOre).data(RUOLO_ORE).value<QList<int>>();
        for (int h = 0; h < 24; ++h)
            celle << QString::number(ore.value(h));
        righe << celle;
    }
    QString file = salvafile(
        this, QDir::home().filePath(
                  QStringLiteral("attivita-%1.csv").arg(adesso().toString(QStringLiteral("yyyyMMdd")))));
    file = conEstensione(file, QStringLiteral(".csv"), m_sessione, m_messages, TITOLO, this);
    // An empty name means the save was cancelled, so nothing is written.
    if (file.isEmpty())
        return;
    if (!scriviOAvvisa(file, csv::scrivi(righe), m_messages, TITOLO, this))
        return;
    // righe.size() - 1 leaves out the header row.
    m_messages.mostra(QStringLiteral("Esportate %1 sezioni nel file %2.")
                          .arg(righe.size() - 1)
                          .arg(QDir::toNativeSeparators(file)),
                      msg::InformazioneOk, TITOLO, this);
}

void Attivita::cmdesci_Click()
{
    // Closes the window and shows the session's menu again.
    close();
    m_sessione.mostraMenu();
}
