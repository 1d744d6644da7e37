/*
 * Lists every contact kept by the ADIF imports in a sortable, filterable grid. aggiorna empties
 * the model, reads the sections and then the kept contacts from the open database, and groups the
 * contacts by trimmed, case-folded section code. adif::collegamentoDellaScheda then picks, for
 * each section, the contact its record shows, and that row is drawn in bold. The rows reach the
 * view through a QSortFilterProxyModel that sorts on the ORDINE data and filters column 0 on the
 * RICERCA text; conta reports the total against what is visible.
 */
#include "adif/collegamenti.h"

#include "app/messageservice.h"
#include "app/sessione.h"
#include "app/testovisibile.h"
#include "registro/conservazione.h"
#include "store/engine/localeformat.h"
#include "ui_collegamenti.h"

#include <QHash>
#include <QHeaderView>
#include <QSet>
#include <QShowEvent>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

namespace {

const QString TITOLO = QStringLiteral("Collegamenti importati");
constexpr int ORDINE = Qt::UserRole;       // the sort key of a cell
constexpr int RICERCA = Qt::UserRole + 1;  // code and call, for the filter

// Parses an ISO date for display in the user's format; text that does not parse comes back
// unchanged, so a malformed stored date still shows as written.
QString dataUtente(const QString &iso)
{
    const QDate d = QDate::fromString(iso, Qt::ISODate);
    return d.isValid() ? store::formatUserDate(d) : iso;
}

// Joins the confirmations as "type" or "type date", separated by a comma and a space; any tipo
// that is neither QSL nor LoTW is labelled eQSL, and no confirmations give an empty string.
QString conferme(const store::Collegamento &k)
{
    QStringList t;
    for (const store::ConfermaConservata &c : k.conferme) {
        const QString tipo = c.tipo == store::CONFERMA_QSL    ? QStringLiteral("QSL")
                             : c.tipo == store::CONFERMA_LOTW ? QStringLiteral("LoTW")
                                                              : QStringLiteral("eQSL");
        t << (c.data.isEmpty() ? tipo : tipo + u' ' + dataUtente(c.data));
    }
    return t.join(QStringLiteral(", "));
}

}  // namespace

Collegamenti::Collegamenti(Sessione &sessione, MessageService &messages, QWidget *parent)
    : QWidget(parent)
    , m_sessione(sessione)
    , m_messages(messages)
    , ui(new Ui::Collegamenti)
    , m_modello(new QStandardItemModel(this))
    , m_filtro(new QSortFilterProxyModel(this))
{
    ui->setupUi(this);
    setWindowIcon(QIcon(m_sessione.fileIcona()));
    m_modello->setHorizontalHeaderLabels(
        {QStringLiteral("Sezione"), QStringLiteral("Nome"), QStringLiteral("Call"), QStringLiteral("Data"),
         QStringLiteral("Ora"), QStringLiteral("Banda"), QStringLiteral("Freq."), QStringLiteral("Modo"),
         QStringLiteral("RST dato"), QStringLiteral("RST ricev."), QStringLiteral("Locatore"),
         QStringLiteral("Conferme"), QStringLiteral("Scheda"), QStringLiteral("File"),
         QStringLiteral("Importato")});
    m_filtro->setSourceModel(m_modello);
    m_filtro->setSortRole(ORDINE);
    m_filtro->setFilterRole(RICERCA);
    m_filtro->setFilterKeyColumn(0);
    m_filtro->setFilterCaseSensitivity(Qt::CaseInsensitive);
    ui->dbgcollegamenti->setModel(m_filtro);
    ui->dbgcollegamenti->verticalHeader()->setVisible(false);
    ui->dbgcollegamenti->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    ui->dbgcollegamenti->horizontalHeader()->setStretchLastSection(true);
    connect(ui->txtfiltro, &QLineEdit::textChanged, this, &Collegamenti::txtfiltro_Change);
    connect(ui->cmdesci, &QPushButton::clicked, this, &Collegamenti::cmdesci_Click);
    aggiorna();
}

Collegamenti::~Collegamenti()
{
    delete ui;
}

void Collegamenti::showEvent(QShowEvent *event)
{
    // Brought to the front after an import: show what the import kept.
    if (!event->spontaneous())
        aggiorna();
    QWidget::showEvent(event);
}

void Collegamenti::aggiorna()
{
    // Emptied first, so a closed database or a read error leaves an empty grid rather than the
    // rows of an earlier reading.
    m_modello->removeRows(0, m_modello->rowCount());
    if (!m_sessione.databaseAperto())
        return;
    QString errore;
    const QList<store::Sezione> sezioni = store::leggiSezioni(*m_sessione.dbprincipale, &errore);
    // Contacts are read only when the sections read cleanly, so errore carries the first failure
    // and no later read runs after it.
    const QList<store::Collegamento> kept = errore.isEmpty()
                                                ? store::leggiCollegamenti(*m_sessione.dbprincipale, &errore)
                                                : QList<store::Collegamento>();
    if (!errore.isEmpty()) {
        m_messages.mostra(
            QStringLiteral("Impossibile leggere i collegamenti dall'archivio (%1).").arg(errore),
            msg::EsclamativoOk, TITOLO, this);
        return;
    }
    // The pointers point into sezioni, which lives until the method returns. If two sections fold
    // to the same code, QHash::insert keeps the later one.
    QHash<QString, const store::Sezione *> perCodice;
    for (const store::Sezione &s : sezioni)
        perCodice.insert(s.codice.trimmed().toCaseFolded(), &s);
    QHash<QString, QList<int>> perSezione;
    // For each folded code, the indices into kept of its contacts, in kept order.
    for (int i = 0; i < kept.size(); ++i)
        perSezione[kept[i].codice.trimmed().toCaseFolded()].append(i);
    QSet<int> mostrati;
    // Contacts whose code matches no section are skipped here, so they are never marked.
    for (auto it = perSezione.cbegin(); it != perSezione.cend(); ++it) {
        const store::Sezione *s = perCodice.value(it.key());
        if (!s)
            continue;
        QList<store::Collegamento> suoi;
        for (int i : it.value())
            suoi << kept[i];
        // m is an index into suoi, which the loop maps back through it.value() to the index in
        // kept; a negative m marks no contact for that section.
        const int m = adif::collegamentoDellaScheda(suoi, *s);
        if (m >= 0)
            mostrati.insert(it.value()[m]);
    }

    // Sorting is paused while rows are appended one at a time and is turned back on once all are
    // in.
    m_filtro->setDynamicSortFilter(false);
    for (int i = 0; i < kept.size(); ++i) {
        const store::Collegamento &k = kept[i];
        const store::Sezione *s = perCodice.value(k.codice.trimmed().toCaseFolded());
        const bool scheda = mostrati.contains(i);
        // Each cell sorts on the given ordine value, or else on its case-folded text, so text
        // columns sort without regard to case.
        const auto cella = [scheda](const QString &testo, const QVariant &ordine = QVariant()) {
            auto *item = new QStandardItem(testoVisibile(testo));
            item->setData(ordine.isValid() ? ordine : QVariant(testo.toCaseFolded()), ORDINE);
            if (scheda) {
                QFont f = item->font();
                f.setBold(true);
                item->setFont(f);
            }
            return item;
        };
        QList<QStandardItem *> riga = {
            cella(k.codice),
            cella(s ? s->nome : QString()),
            cella(k.call),
            cella(dataUtente(k.data), k.data + u' ' + k.ora),
            cella(k.ora),
            cella(k.banda, k.frequenza > 0 ? k.frequenza : adif::frequenzaDaBanda(k.banda)),
            cella(k.frequenza > 0 ? store::formatUserNumber(k.frequenza) : QString(), k.frequenza),
            cella(k.sottomodo.isEmpty() ? k.modo : k.modo + u'/' + k.sottomodo),
            cella(k.rstDato),
            cella(k.rstRicevuto),
            cella(k.locatore),
            cella(conferme(k)),
            cella(scheda ? QStringLiteral("sì") : QString()),
            cella(k.file),
            cella(QString(k.importato).replace(u'T', u' ')),
        };
        // The search text sits only on the first column, which matches setFilterKeyColumn(0). The
        // fixed-string filter is a case-insensitive substring test, so part of a code, part of a
        // call or "code call" all match.
        riga.first()->setData(k.codice + u' ' + k.call, RICERCA);
        m_modello->appendRow(riga);
    }
    m_filtro->setDynamicSortFilter(true);
    ui->dbgcollegamenti->resizeColumnsToContents();
    conta();
}

void Collegamenti::conta()
{
    // The first number counts the model's rows and the second counts the proxy's rows, which are
    // those that pass the filter.
    ui->lblconteggio->setText(QStringLiteral("%1 collegamenti conservati, %2 mostrati.")
                                  .arg(m_modello->rowCount())
                                  .arg(m_filtro->rowCount()));
}

void Collegamenti::txtfiltro_Change()
{
    // The text is trimmed before filtering, and an empty string lets every row through. conta runs
    // afterwards so the count reflects the new filter.
    m_filtro->setFilterFixedString(ui->txtfiltro->text().trimmed());
    conta();
}

void Collegamenti::cmdesci_Click()
{
    // The window closes before the session shows its menu again.
    close();
    m_sessione.mostraMenu();
}
