/*
 * The diploma request window. On load it counts the section records by status and decides whether
 * a diploma or an advancement can be requested, recording the outcome in flagrichiesta. Printing
 * is refused while that flag is false. Otherwise the report control is given accredito.rpt, two
 * formulas and a destination, and setting the action to 1 produces the report.
 */
#include "reports/staccrediti.h"

#include "app/messageservice.h"
#include "app/sessione.h"
#include "app/stazione.h"
#include "finestre/scala.h"
#include "registro/diploma.h"
#include "store/tabelle/tarvoni.h"
#include "ui_staccrediti.h"

namespace {

const QString TITOLO_RICHIESTA = QStringLiteral("Richiesta Diploma delle Tarvoni");

// An exclusive radio button cannot be unchecked by itself.
void deseleziona(QRadioButton *b)
{
    // With exclusivity off, setChecked(false) takes effect; it is switched back on so the group
    // behaves normally again.
    b->setAutoExclusive(false);
    b->setChecked(false);
    b->setAutoExclusive(true);
}

}  // namespace

staccrediti::staccrediti(Sessione &sessione, Stazione &stazione, MessageService &messages, QWidget *parent)
    : QWidget(parent)
    , crprint(std::make_unique<ReportControl>(sessione, stazione, messages, this))
    , m_sessione(sessione)
    , m_stazione(stazione)
    , m_messages(messages)
    , ui(std::make_unique<Ui::staccrediti>())
{
    ui->setupUi(this);
    app::adattaAlloSchermo(this);
    setWindowIcon(QIcon(m_sessione.fileIcona()));
    connect(ui->cmdstampa, &QPushButton::clicked, this, &staccrediti::cmdstampa_Click);
    connect(ui->cmdfine, &QPushButton::clicked, this, &staccrediti::cmdfine_Click);
    Form_Load();
}

staccrediti::~staccrediti() = default;

void staccrediti::avviso(const QString &testo)
{
    // The message fields are set before messaggio is called.
    m_messages.testomessaggio = testo;
    m_messages.stilemessaggio = QStringLiteral("48");
    m_messages.titolomessaggio = TITOLO_RICHIESTA;
    m_messages.messaggio(this);
}

void staccrediti::Form_Load()
{
    // Starting state: no request option checked, preview chosen, both options enabled, and a
    // request allowed until the counts say otherwise.
    deseleziona(ui->optdiploma);
    ui->optvideo->setChecked(true);
    ui->optdiploma->setEnabled(true);
    ui->Optavanzamento->setEnabled(true);
    flagrichiesta = true;

    try {
        conta();
    } catch (const store::EngineError &e) {
        // Counts that could not be made allow no application, and half-made ones are not
        // shown as if they were the archive's.
        flagrichiesta = false;
        for (QLineEdit *box : {ui->txtlavorati, ui->txtconfermati, ui->txtaccreditati, ui->txtmancanti})
            box->clear();
        avviso(QStringLiteral("Impossibile contare i collegamenti: errore %1 dell'archivio.\n%2")
                   .arg(e.number())
                   .arg(e.message()));
        ui->optdiploma->setEnabled(false);
        ui->Optavanzamento->setEnabled(false);
        return;
    }

    // The confirmed and credited counts alone decide which option is checked, or whether the
    // request is refused and both options disabled.
    switch (diploma::richiestaPossibile(m_confermate, m_accreditate)) {
    case diploma::Richiesta::Diploma:
        ui->optdiploma->setChecked(true);
        break;
    case diploma::Richiesta::Avanzamento:
        ui->Optavanzamento->setChecked(true);
        break;
    case diploma::Richiesta::Nessuna:
        flagrichiesta = false;
        avviso(QStringLiteral(
            "Spiacente non hai conferme sufficienti per il conseguimento/avanzamento del diploma"));
        ui->optdiploma->setEnabled(false);
        ui->Optavanzamento->setEnabled(false);
    }
}

void staccrediti::conta()
{
    // An empty cursor leaves every count at 0 and every box as it was.
    m_rs = m_sessione.apriCursore(store::query(store::ORDINE_CODICE));
    if (m_rs->RecordCount() == 0)
        return;
    // A box is written only when its count grows: a count that stays 0 leaves it empty.
    m_rs->MoveFirst();
    while (!m_rs->eof()) {
        const QVariant stato = m_rs->value(QStringLiteral("sestatus"));
        // A null status becomes empty text. Like any letter other than the three below, it is
        // counted as missing.
        const QString lettera = stato.isNull() ? QString() : stato.toString();
        if (lettera == diploma::STATO_LAVORATO)
            ui->txtlavorati->setText(QString::number(++m_lavorate));
        else if (lettera == diploma::STATO_CONFERMATO)
            ui->txtconfermati->setText(QString::number(++m_confermate));
        else if (lettera == diploma::STATO_ACCREDITATO)
            ui->txtaccreditati->setText(QString::number(++m_accreditate));
        else
            ui->txtmancanti->setText(QString::number(++m_mancanti));
        m_rs->MoveNext();
    }
}

void staccrediti::cmdstampa_Click()
{
    if (!flagrichiesta) {
        avviso(QStringLiteral(
            "Ti confermo che non hai conferme sufficienti per il conseguimento/avanzamento del "
            "diploma"));
        return;
    }
    // Formula entries are "name = 'value'" texts; the call sign is put between the quotes as it
    // is.
    crprint->setReportFileName(m_sessione.dirprogramma + QStringLiteral("accredito.rpt"));
    crprint->setFormulas(0, QStringLiteral("callrich = '") + m_stazione.stazcall + u'\'');
    crprint->setFormulas(1, ui->optdiploma->isChecked() ? QStringLiteral("tipodiploma = 'Diploma'")
                                                        : QStringLiteral("tipodiploma = 'Avanzamento'"));
    // Only preview or printer is offered here; the PDF destination is never chosen.
    crprint->setDestination(ui->optvideo->isChecked() ? ReportControl::Anteprima : ReportControl::Stampante);
    // An empty selection clears any earlier one. The action is set last because action 1 produces
    // the report at once with the settings given so far.
    crprint->setSelectionFormula(QString());
    crprint->setAction(1);
}

void staccrediti::cmdfine_Click()
{
    // Closes this window and brings the menu back.
    close();
    m_sessione.mostraMenu();
}
