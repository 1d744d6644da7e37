/*
 * Shows and saves the station's data. Form_Load fills the eight boxes from the Stazione. The save
 * button hands them to Stazione::scrivi and warns when the file could not be written. Esci closes
 * the window and shows the menu again. The constructor sizes the boxes from the window's font
 * before loading them.
 */
#include "shell/xsetup.h"

#include "app/messageservice.h"
#include "app/sessione.h"
#include "app/stazione.h"
#include "ui_xsetup.h"

#include <QFileInfo>
#include <QFontMetrics>

#include <utility>

Xsetup::Xsetup(Sessione &sessione, Stazione &stazione, MessageService &messages, QWidget *parent)
    : QWidget(parent)
    , m_sessione(sessione)
    , m_stazione(stazione)
    , m_messages(messages)
    , ui(new Ui::Xsetup)
{
    ui->setupUi(this);
    setWindowIcon(QIcon(m_sessione.fileIcona()));
    // Each box is as wide as what it usually holds, in the window's font: codes by their
    // widest letters, names by the average one. What is left of a row stays empty.
    const QFontMetrics fm(font());
    const int largo = fm.horizontalAdvance(QLatin1Char('M'));
    const int medio = fm.averageCharWidth();
    const std::pair<QLineEdit *, int> larghezze[] = {
        {ui->txtcall, 10 * largo},     {ui->txtwwloc, 7 * largo},  {ui->txtcap, 5 * largo},
        {ui->txtprovincia, 3 * largo}, {ui->txtnome, 60 * medio},  {ui->txtvia, 50 * medio},
        {ui->txtcitta, 40 * medio},    {ui->txtemail, 40 * medio},
    };
    // Each box gets one 'M' more than its content width; with 'M' 12 px wide, the call box is 10 ×
    // 12 + 12 = 132 px.
    for (const auto &[campo, larghezza] : larghezze)
        campo->setFixedWidth(larghezza + largo);
    // Column 8 takes all the spare width, so the fixed-width boxes keep their size when the window
    // widens.
    ui->campi->setColumnStretch(8, 1);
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
    // Call and locator are shown upper-case, whatever case the file holds.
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
    // Only the locator is upper-cased on save; the call goes as typed. Here the postcode comes
    // before the city, unlike in Form_Load.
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
    // The window closes before the menu is shown again, as in the About window.
    close();
    m_sessione.mostraMenu();
}
