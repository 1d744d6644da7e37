/*
 * The station info window. Form_Load copies the eight station values from Avvio into the text
 * boxes, upper-casing the call and the locator. The modify button writes each box both into Avvio
 * and into section INI_utente of Tarvoni.ini. The exit button closes the window and brings the
 * main window forward.
 */
#include "startup/xsetup.h"

#include "startup/avvio.h"
#include "startup/profilo.h"
#include "ui_xsetup.h"

#include <QFileInfo>

// Form_Load runs after setupUi, because it fills boxes that setupUi creates.
Xsetup::Xsetup(Avvio &avvio, QWidget *parent)
    : QWidget(parent)
    , m_avvio(avvio)
    , ui(new Ui::Xsetup)
{
    ui->setupUi(this);
    setWindowIcon(QIcon(m_avvio.dirprogramma + QStringLiteral("Tarvoni.png")));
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
    ui->txtcall->setText(m_avvio.stazcall.toUpper());
    ui->txtwwloc->setText(m_avvio.stazwwlocator.toUpper());
    ui->txtnome->setText(m_avvio.staznome);
    ui->txtvia->setText(m_avvio.stazvia);
    ui->txtcitta->setText(m_avvio.stazcitta);
    ui->txtcap->setText(m_avvio.stazcap);
    ui->txtprovincia->setText(m_avvio.stazprovincia);
    ui->txtemail->setText(m_avvio.stazemail);
}

void Xsetup::cmdmodify_Click()
{
    struct Campo
    {
        QString valore;
        QString Avvio::*globale;
        const char *chiave;
    };
    // In this order; the key names differ in letter case from those start-up asks for,
    // which the profile functions treat as the same keys.
    const Campo campi[] = {
        {ui->txtcall->text(), &Avvio::stazcall, "INI_Call"},
        {ui->txtwwloc->text().toUpper(), &Avvio::stazwwlocator, "INI_WWLocator"},
        {ui->txtnome->text(), &Avvio::staznome, "INI_Nome"},
        {ui->txtvia->text(), &Avvio::stazvia, "INI_via"},
        {ui->txtcap->text(), &Avvio::stazcap, "INI_cap"},
        {ui->txtcitta->text(), &Avvio::stazcitta, "INI_città"},
        {ui->txtprovincia->text(), &Avvio::stazprovincia, "INI_provincia"},
        {ui->txtemail->text(), &Avvio::stazemail, "INI_email"},
    };
    bool scritto = true;
    // Each value goes into Avvio before its file write, and a failed write does not stop the loop.
    // So every key is tried, one warning covers all failures, and the values in memory change
    // anyway. Only the locator box is upper-cased here; the call is stored as typed.
    for (const Campo &c : campi) {
        m_avvio.*c.globale = c.valore;
        if (!profilo::scrivi(m_avvio.fileini, QStringLiteral("INI_utente"), QString::fromUtf8(c.chiave),
                             c.valore))
            scritto = false;
    }
    // Without this the user would find the old station data at the next start.
    if (!scritto)
        m_avvio.messages.mostra(
            QStringLiteral("Impossibile salvare i dati della stazione nel file %1: il file non "
                           "può essere scritto (file o cartella in sola lettura, oppure disco "
                           "pieno).\n\nI nuovi dati valgono fino alla chiusura del programma; "
                           "al prossimo avvio saranno letti quelli del file.")
                .arg(QFileInfo(m_avvio.fileini).fileName()),
            msg::EsclamativoOk, QStringLiteral("Info Stazione"), this);
}

void Xsetup::cmdesci_Click()
{
    // Closes first, then calls mostraMenu, which brings the main window forward through Avvio's
    // menu pointer.
    close();
    m_avvio.mostraMenu();
}
