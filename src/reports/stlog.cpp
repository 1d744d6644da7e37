/*
 * The window builds its form, scales it to the screen, wires its two buttons and presets the
 * options through Form_Load. A print fills the report control in one pass: the template log.rpt, a
 * formula with the station's call, a status selection, one sort field and the destination, and
 * only then calls setAction(1). The exit button closes the window and shows the session's menu
 * again.
 */
#include "reports/stlog.h"

#include "app/messageservice.h"
#include "app/sessione.h"
#include "app/stazione.h"
#include "finestre/scala.h"
#include "ui_stlog.h"

stlog::stlog(Sessione &sessione, Stazione &stazione, MessageService &messages, QWidget *parent)
    : QWidget(parent)
    , crprint(std::make_unique<ReportControl>(sessione, stazione, messages, this))
    , m_sessione(sessione)
    , m_stazione(stazione)
    , m_messages(messages)
    , ui(std::make_unique<Ui::stlog>())
{
    ui->setupUi(this);
    app::adattaAlloSchermo(this);
    setWindowIcon(QIcon(m_sessione.fileIcona()));
    connect(ui->cmdstampa, &QPushButton::clicked, this, &stlog::cmdstampa_Click);
    connect(ui->cmdfine, &QPushButton::clicked, this, &stlog::cmdfine_Click);
    Form_Load();
}

stlog::~stlog() = default;

void stlog::Form_Load()
{
    ui->opttutti->setChecked(true);
    ui->optcall->setChecked(true);
    // The preview is the default destination, whatever the layout marks.
    ui->optvideo->setChecked(true);
}

void stlog::cmdstampa_Click()
{
    crprint->setReportFileName(m_sessione.dirprogramma + QStringLiteral("log.rpt"));
    // The call is wrapped in single quotes inside the formula text, so it reaches the report as a
    // quoted string.
    crprint->setFormulas(0, QStringLiteral("logcall = '") + m_stazione.stazcall + u'\'');

    // When "all" is chosen, none of the three status options matches and the selection formula
    // passed on stays empty.
    QString selezione;
    if (ui->optlavorati->isChecked())
        selezione = QStringLiteral("{tarvoni.sestatus}= 'L'");
    else if (ui->optconfermati->isChecked())
        selezione = QStringLiteral("{tarvoni.sestatus} = 'C'");
    else if (ui->optaccreditati->isChecked())
        selezione = QStringLiteral("{tarvoni.sestatus} = 'A'");

    // Call first, then date; any other choice falls through to sorting by the record code.
    if (ui->optcall->isChecked())
        crprint->setSortFields(0, QStringLiteral("+{tarvoni.secall}"));
    else if (ui->optdata->isChecked())
        crprint->setSortFields(0, QStringLiteral("+{tarvoni.sedata}"));
    else
        crprint->setSortFields(0, QStringLiteral("+{tarvoni.secodice}"));

    crprint->setDestination(ui->optvideo->isChecked() ? ReportControl::Anteprima : ReportControl::Stampante);
    crprint->setSelectionFormula(selezione);
    crprint->setAction(1);
}

void stlog::cmdfine_Click()
{
    close();
    m_sessione.mostraMenu();
}
