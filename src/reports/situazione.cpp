/*
 * Shows section records from the archive in a read-only grid, after the user picks a view and an
 * order. cmdvedi_Click opens a cursor for the key that chiave() builds from those choices, hands
 * it to the grid model and swaps the option frames for the grid. aggiorna reruns the same query in
 * place. Before each read, leggiCartoline fills the delegate's set of section codes whose card is
 * out, and the delegate on the status column uses that set to show "L (inviata)".
 */
#include "reports/situazione.h"

#include "app/messageservice.h"
#include "app/sessione.h"
#include "app/testovisibile.h"
#include "finestre/scala.h"
#include "registro/cartoline.h"
#include "store/engine/recordsetmodel.h"
#include "store/tabelle/cartoline.h"
#include "store/tabelle/tarvoni.h"
#include "ui_situazione.h"

#include <QHeaderView>
#include <QStyledItemDelegate>

namespace {

// The status column of a worked section whose QSL card is out reads "L (inviata)"; the
// rows themselves stay as the table holds them.
class StatoConCartolina : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Keys made by registro::chiaveCodice; leggiCartoline refills them before each read.
    QSet<QString> codici;
    // Runs the same initStyleOption the view uses, so callers get the status text exactly as it is
    // drawn.
    QString mostrato(const QModelIndex &index) const
    {
        QStyleOptionViewItem o;
        initStyleOption(&o, index);
        return o.text;
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Column 2 is secodice and column 3 is sestatus, in the column order the model is built
        // with below. The letter is trimmed and upper-cased, so " l" also matches.
        const QString codice = index.siblingAtColumn(2).data(Qt::EditRole).toString();
        if (option->text.trimmed().toUpper() == u"L" && codici.contains(registro::chiaveCodice(codice)))
            option->text = QStringLiteral("L (inviata)");
    }
};

}  // namespace

situazione::situazione(Sessione &sessione, MessageService &messages, QWidget *parent)
    : QWidget(parent)
    , m_sessione(sessione)
    , m_messages(messages)
    , ui(new Ui::situazione)
{
    ui->setupUi(this);
    app::adattaAlloSchermo(this);
    setWindowIcon(QIcon(m_sessione.fileIcona()));
    // The order of these columns fixes indexes 2 and 3, which the delegate and
    // setItemDelegateForColumn(3) rely on.
    dtctarvoni = new store::RecordsetModel(nullptr,
                                           {{QStringLiteral("secall"), QStringLiteral("Call")},
                                            {QStringLiteral("senome"), QStringLiteral("Nome")},
                                            {QStringLiteral("secodice"), QStringLiteral("Cod. tarv.")},
                                            {QStringLiteral("sestatus"), QStringLiteral("Status")}},
                                           false, this);
    dtctarvoni->setObjectName(QStringLiteral("dtctarvoni"));
    dtctarvoni->setDisplayText(testoVisibile);
    ui->dbgtarvoni->setModel(dtctarvoni);
    // Parented to the grid, which owns it. leggiCartoline and statoMostrato cast column 3's
    // delegate back to this type.
    auto *stato = new StatoConCartolina(ui->dbgtarvoni);
    stato->setObjectName(QStringLiteral("statoconcartolina"));
    ui->dbgtarvoni->setItemDelegateForColumn(3, stato);
    ui->dbgtarvoni->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // Rows as the description draws them, taller where the font is larger.
    ui->dbgtarvoni->verticalHeader()->setDefaultSectionSize(qMax(20, fontMetrics().height() + 4));
    connect(ui->cmdvedi, &QPushButton::clicked, this, &situazione::cmdvedi_Click);
    connect(ui->cmdesci, &QPushButton::clicked, this, &situazione::cmdesci_Click);
    // The grid takes what the window gains; the rest keeps its place in the middle.
    new app::Crescita(this, {{ui->dbgtarvoni, app::Crescita::Allarga},
                             {ui->lbldbgtarvoni, app::Crescita::SoloLarghezza},
                             {ui->frvisualizza, app::Crescita::Centra},
                             {ui->frmordine, app::Crescita::Centra},
                             {ui->cmdvedi, app::Crescita::InBassoCentrato},
                             {ui->cmdesci, app::Crescita::InBassoCentrato}});
    // Starts on the choice: frames shown, all records, ordered by call.
    Form_Load();
}

situazione::~situazione()
{
    delete ui;
}

void situazione::Form_Load()
{
    mostraGriglia(false);
    ui->opttutto->setChecked(true);
    ui->optcall->setChecked(true);
}

void situazione::mostraGriglia(bool griglia)
{
    ui->frvisualizza->setVisible(!griglia);
    ui->frmordine->setVisible(!griglia);
    ui->lbldbgtarvoni->setVisible(griglia);
    ui->dbgtarvoni->setVisible(griglia);
}

QString situazione::chiave() const
{
    // For example, ordering by section code with "mancanti" chosen gives "SM". When no other view
    // button is checked the view letter is 'T'.
    const QChar ordine = ui->optcall->isChecked() ? u'C' : u'S';
    QChar vista = u'T';
    if (ui->optlavorate->isChecked())
        vista = u'L';
    else if (ui->optconferme->isChecked())
        vista = u'C';
    else if (ui->optaccrediti->isChecked())
        vista = u'A';
    else if (ui->optmancanti->isChecked())
        vista = u'M';
    return QString(ordine) + vista;
}

void situazione::leggiCartoline()
{
    auto *stato = static_cast<StatoConCartolina *>(ui->dbgtarvoni->itemDelegateForColumn(3));
    stato->codici.clear();
    if (!m_sessione.databaseAperto())
        return;
    // Only a note beside L: a table that cannot be read leaves the statuses as they are.
    QString errore;
    stato->codici =
        registro::sezioniConCartolina(store::leggiCartoline(*m_sessione.dbprincipale, &errore).invii);
}

QString situazione::statoMostrato(int riga) const
{
    return static_cast<StatoConCartolina *>(ui->dbgtarvoni->itemDelegateForColumn(3))
        ->mostrato(dtctarvoni->index(riga, 3));
}

void situazione::cmdvedi_Click()
{
    ui->frvisualizza->hide();
    ui->frmordine->hide();
    leggiCartoline();
    try {
        // m_rs is replaced only if the cursor opens. On failure it is reset and the model emptied,
        // so no half-read list stays behind.
        m_rs = m_sessione.apriCursore(store::query(store::suffissoSituazione(chiave())));
        dtctarvoni->setRecordset(m_rs);
    } catch (const store::EngineError &e) {
        // Back to the choice, so that the user can try again once the cause is gone.
        m_rs.reset();
        dtctarvoni->setRecordset(nullptr);
        mostraGriglia(false);
        m_messages.mostra(QStringLiteral("Impossibile leggere l'elenco dei collegamenti (errore %1: %2).")
                              .arg(e.number())
                              .arg(e.message()),
                          msg::EsclamativoOk, windowTitle(), this);
        return;
    }
    mostraGriglia(true);
}

void situazione::aggiorna()
{
    // Does nothing when no list is on screen: no cursor opened yet, or the grid hidden.
    if (!m_rs || ui->dbgtarvoni->isHidden())
        return;
    // The current cell is restored, with its row clamped to the new count: row 40 of a list that
    // now has 30 rows becomes row 29.
    const QModelIndex prima = ui->dbgtarvoni->currentIndex();
    leggiCartoline();
    try {
        // The cursor is opened before the model is touched, so on failure the model keeps its
        // earlier cursor.
        m_rs = m_sessione.apriCursore(store::query(store::suffissoSituazione(chiave())));
    } catch (const store::EngineError &) {
        // The rows shown stay; the next "Vedi" tells what is wrong.
        return;
    }
    dtctarvoni->setRecordset(m_rs);
    if (prima.isValid() && dtctarvoni->rowCount() > 0)
        ui->dbgtarvoni->setCurrentIndex(
            dtctarvoni->index(qMin(prima.row(), dtctarvoni->rowCount() - 1), prima.column()));
}

void situazione::cmdesci_Click()
{
    // Showing the choice again means the window, if reopened, starts from it.
    mostraGriglia(false);
    close();
    m_sessione.mostraMenu();
}
