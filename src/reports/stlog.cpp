#include "reports/stlog.h"

#include "startup/avvio.h"
#include "ui_stlog.h"

stlog::stlog(Avvio &avvio, QWidget *parent)
    : QWidget(parent)
    , crprint(std::make_unique<ReportControl>(avvio, this))
    , m_avvio(avvio)
    , ui(std::make_unique<Ui::stlog>())
{
    ui->setupUi(this);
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
    crprint->setReportFileName(m_avvio.dirprogramma + QStringLiteral("log.rpt"));
    crprint->setFormulas(0, QStringLiteral("logcall = '") + m_avvio.stazcall + u'\'');

    QString selezione;
    if (ui->optlavorati->isChecked())
        selezione = QStringLiteral("{tarvoni.sestatus}= 'L'");
    else if (ui->optconfermati->isChecked())
        selezione = QStringLiteral("{tarvoni.sestatus} = 'C'");
    else if (ui->optaccreditati->isChecked())
        selezione = QStringLiteral("{tarvoni.sestatus} = 'A'");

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
    m_avvio.mostraMenu();
}
