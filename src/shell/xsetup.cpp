#include "shell/xsetup.h"

#include "app/messageservice.h"
#include "app/sessione.h"
#include "app/stazione.h"
#include "ui_xsetup.h"

#include <QFileInfo>

Xsetup::Xsetup(Sessione &sessione, Stazione &stazione, MessageService &messages, QWidget *parent)
    : QWidget(parent)
    , m_sessione(sessione)
    , m_stazione(stazione)
    , m_messages(messages)
    , ui(new Ui::Xsetup)
{
    ui->setupUi(this);
    setWindowIcon(QIcon(m_sessione.fileIcona()));
    connect(ui->cmdmodify, &QPushButton::clicked, this, &Xsetup::cmdmodify_Click);
    connect(ui->cmdesci, &QPushButton::clicked, this, &Xsetup::cmdesci_Click);
    Form_Load();
}

Xsetup::~Xsetup()
{
    delete ui;
}

void Xsetup::Form_Load()
{
    ui->txtcall->setText(m_stazione.stazcall.toUpper());
    ui->txtwwloc->setText(m_stazione.stazwwlocator.toUpper());
    ui->txtnome->setText(m_stazione.staznome);
    ui->txtvia->setText(m_stazione.stazvia);
    ui->txtcitta->setText(m_stazione.stazcitta);
    ui->txtcap->setText(m_stazione.stazcap);
    ui->txtprovincia->setText(m_stazione.stazprovincia);
    ui->txtemail->setText(m_stazione.stazemail);
}

void Xsetup::cmdmodify_Click()
{
    const bool scritto = m_stazione.scrivi(
        {ui->txtcall->text(), ui->txtwwloc->text().toUpper(), ui->txtnome->text(), ui->txtvia->text(),
         ui->txtcap->text(), ui->txtcitta->text(), ui->txtprovincia->text(), ui->txtemail->text()});
    // Without this the user would find the old station data at the next start.
    if (!scritto)
        m_messages.mostra(QStringLiteral("Impossibile salvare i dati della stazione nel file %1: il file non "
                                         "può essere scritto (file o cartella in sola lettura, oppure disco "
                                         "pieno).\n\nI nuovi dati valgono fino alla chiusura del programma; "
                                         "al prossimo avvio saranno letti quelli del file.")
                              .arg(QFileInfo(m_stazione.fileini).fileName()),
                          msg::EsclamativoOk, QStringLiteral("Info Stazione"), this);
}

void Xsetup::cmdesci_Click()
{
    close();
    m_sessione.mostraMenu();
}
