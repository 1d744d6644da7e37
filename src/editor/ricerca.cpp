/*
 * Runs the search dialog: the record form loads the field names with caricaCampi, shows the dialog
 * with mostra, and reads the public search state once exec returns. Every change to the field
 * list, the operator list, the value or the find-kind buttons calls regolaRicerca, which enables
 * "&Ricerca" only when a field, an operator and a non-empty value are all present. OK stores the
 * operator and the value. Cancel, Esc and the close box all empty the field list and zero its
 * count.
 */
#include "editor/ricerca.h"

#include "ui_ricerca.h"

#include <QButtonGroup>
#include <QScreen>

// Example: "Nome stazione" gives "[Nome stazione]"; "[Nome stazione]" and "Call" come back
// unchanged.
QString campoquadre(const QString &campo)
{
    if (campo.contains(u' ') && !campo.startsWith(u'['))
        return u'[' + campo + u']';
    return campo;
}

Ricerca::Ricerca(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , ui(new Ui::Ricerca)
{
    ui->setupUi(this);
    // With a fixed size constraint the layout sets the size, so the user cannot resize the dialog.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // Each operator goes into the search state as written, except "Trova", which cmdOK_Click turns
    // into LIKE.
    ui->lstespressione->addItems({QStringLiteral("="), QStringLiteral(">"), QStringLiteral("<"),
                                  QStringLiteral(">="), QStringLiteral("<="), QStringLiteral("<>"),
                                  QStringLiteral("Trova")});

    // The ids 0 to 3 given to the buttons are the values that optFindType_Click stores in
    // tiporicerca.
    optFindType = new QButtonGroup(this);
    optFindType->setObjectName(QStringLiteral("optFindType"));
    optFindType->addButton(ui->optFindType_0, 0);
    optFindType->addButton(ui->optFindType_1, 1);
    optFindType->addButton(ui->optFindType_2, 2);
    optFindType->addButton(ui->optFindType_3, 3);

    // A click runs the rule also on the entry already chosen (after "Codice non trovato"
    // the dialog comes back disabled with the previous choices); the keyboard moves the
    // selection.
    connect(ui->lstcampiRK, &QListWidget::itemSelectionChanged, this, &Ricerca::lstcampiRK_Click);
    connect(ui->lstcampiRK, &QListWidget::itemClicked, this, &Ricerca::lstcampiRK_Click);
    connect(ui->lstespressione, &QListWidget::itemSelectionChanged, this, &Ricerca::lstespressione_Click);
    connect(ui->lstespressione, &QListWidget::itemClicked, this, &Ricerca::lstespressione_Click);
    connect(ui->txtvalricerca, &QLineEdit::textChanged, this, &Ricerca::txtvalricerca_Change);
    connect(optFindType, &QButtonGroup::idClicked, this, &Ricerca::optFindType_Click);
    connect(ui->cmdOK, &QPushButton::clicked, this, &Ricerca::cmdOK_Click);
    connect(ui->cmdannulla, &QPushButton::clicked, this, &Ricerca::cmdannulla_Click);
}

Ricerca::~Ricerca()
{
    delete ui;
}

void Ricerca::azzeraricerca()
{
    campiricerca = 0;
    ui->lstcampiRK->clear();
    ui->txtvalricerca->clear();
}

void Ricerca::caricaCampi(const QStringList &nomi)
{
    ui->lstcampiRK->addItems(nomi);
    campiricerca = int(nomi.size());
}

int Ricerca::campoScelto() const
{
    const QList<QListWidgetItem *> scelti = ui->lstcampiRK->selectedItems();
    return scelti.isEmpty() ? -1 : ui->lstcampiRK->row(scelti.first());
}

void Ricerca::mostra()
{
    ui->cmdOK->setEnabled(false);
    adjustSize();
    // The dialog is centred on the parent's screen when there is a parent, otherwise on its own
    // screen. adjustSize runs first so that rect() has the final size.
    if (const QScreen *s = parentWidget() ? parentWidget()->screen() : screen())
        move(s->availableGeometry().center() - rect().center());
    // exec blocks until cmdOK_Click or cmdannulla_Click calls done().
    exec();
}

namespace {
QString testoScelto(const QListWidget *lista)
{
    const QList<QListWidgetItem *> scelti = lista->selectedItems();
    return scelti.isEmpty() ? QString() : scelti.first()->text();
}
}  // namespace

void Ricerca::regolaRicerca()
{
    ui->cmdOK->setEnabled(!testoScelto(ui->lstcampiRK).isEmpty() &&
                          !testoScelto(ui->lstespressione).isEmpty() && !ui->txtvalricerca->text().isEmpty());
}

void Ricerca::lstcampiRK_Click()
{
    regolaRicerca();
}

void Ricerca::lstespressione_Click()
{
    regolaRicerca();
}

void Ricerca::txtvalricerca_Change()
{
    regolaRicerca();
}

void Ricerca::optFindType_Click(int index)
{
    // The kind is stored on the click itself, so a later cancel does not undo it.
    tiporicerca = index;
    regolaRicerca();
}

void Ricerca::cmdOK_Click()
{
    ricercaannullata = false;
    const QString operatore = testoScelto(ui->lstespressione);
    operatorericerca = operatore == QLatin1String("Trova") ? QStringLiteral("LIKE") : operatore;
    valorericerca = ui->txtvalricerca->text();
    QDialog::done(Accepted);
}

void Ricerca::cmdannulla_Click()
{
    ricercaannullata = true;
    // A zero count makes the next search load the field names again.
    ui->lstcampiRK->clear();
    campiricerca = 0;
    QDialog::done(Rejected);
}

void Ricerca::reject()
{
    cmdannulla_Click();
}
