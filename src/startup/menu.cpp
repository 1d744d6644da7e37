/*
 * The main window. It loads the icon and the emblem from the program directory, connects each menu
 * action to its slot, and opens each child window through apri, keyed by the action's name. An
 * existing window is reused while it is alive; a new one is created after it has been closed.
 * Entries whose window headers are absent from the build are disabled, and their slots do nothing.
 * Closing through the Exit entry, or by the user from the window frame, hides the window, closes
 * the shared database and calls Avvio's terminaProgramma.
 */
#include "startup/menu.h"

#include "startup/aiuto.h"
#include "startup/avvio.h"
#include "startup/infomenu.h"
#include "ui_menu.h"

#include <QCloseEvent>
#include <QPixmap>
#include <QScreen>

// Windows that are not part of this build yet leave their menu entries disabled.
#if __has_include("editor/tarvoni.h")
#include "editor/tarvoni.h"
#define HA_TARVONI 1
#endif
#if __has_include("reports/situazione.h")
#include "reports/situazione.h"
#define HA_SITUAZIONE 1
#endif
#if __has_include("reports/stlog.h")
#include "reports/stlog.h"
#define HA_STLOG 1
#endif
#if __has_include("reports/staccrediti.h")
#include "reports/staccrediti.h"
#define HA_STACCREDITI 1
#endif
#if __has_include("maintenance/compatta.h")
#include "maintenance/compatta.h"
#define HA_COMPATTA 1
#endif
#if __has_include("maintenance/accredita.h")
#include "maintenance/accredita.h"
#define HA_ACCREDITA 1
#endif
#if __has_include("adif/importaadif.h")
#include "adif/importaadif.h"
#define HA_IMPORTAADIF 1
#endif
#if __has_include("adif/esportaadif.h")
#include "adif/esportaadif.h"
#define HA_ESPORTAADIF 1
#endif
#if __has_include("startup/xsetup.h")
#include "startup/xsetup.h"
#define HA_XSETUP 1
#endif

namespace {
// Returns a factory rather than a widget, so apri builds the window only when none is open under
// that name. avvio is captured by reference and parent by value, so the Avvio must outlive every
// later call.
template <class W> std::function<QWidget *()> crea(Avvio &avvio, QWidget *parent)
{
    return [&avvio, parent] { return new W(avvio, parent); };
}
}  // namespace

Menu::Menu(Avvio &avvio, QWidget *parent)
    : QMainWindow(parent)
    , m_avvio(avvio)
    , ui(new Ui::Menu)
{
    ui->setupUi(this);
    // A missing emblema.jpg gives a null pixmap, which skips the scaling and is set as it is.
    setWindowIcon(QIcon(m_avvio.dirprogramma + QStringLiteral("Tarvoni.png")));
    QPixmap emblema(m_avvio.dirprogramma + QStringLiteral("emblema.jpg"));
    // The box's contents area as laid out by setupUi. For example, a 400×300 picture in a 200×200
    // box becomes 200×150, because the aspect ratio is kept.
    const QSize spazio = ui->Picture1->contentsRect().size();
    // The shipped picture fits the box as it is; only a replaced, larger one is scaled.
    if (!emblema.isNull() && (emblema.width() > spazio.width() || emblema.height() > spazio.height()))
        emblema = emblema.scaled(spazio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    ui->Picture1->setPixmap(emblema);

    connect(ui->G_Tarvoni, &QAction::triggered, this, &Menu::G_Tarvoni_Click);
    connect(ui->G_situazione, &QAction::triggered, this, &Menu::G_situazione_Click);
    connect(ui->S_log, &QAction::triggered, this, &Menu::S_log_Click);
    connect(ui->s_accrediti, &QAction::triggered, this, &Menu::s_accrediti_Click);
    connect(ui->U_compatta, &QAction::triggered, this, &Menu::U_compatta_Click);
    connect(ui->U_accredita, &QAction::triggered, this, &Menu::U_accredita_Click);
    connect(ui->U_importaadif, &QAction::triggered, this, &Menu::U_importaadif_Click);
    connect(ui->U_esportaadif, &QAction::triggered, this, &Menu::U_esportaadif_Click);
    connect(ui->I_stazione, &QAction::triggered, this, &Menu::I_stazione_Click);
    connect(ui->I_manuale, &QAction::triggered, this, &Menu::I_manuale_Click);
    connect(ui->I_autore, &QAction::triggered, this, &Menu::I_autore_Click);
    connect(ui->Mnu_esci, &QAction::triggered, this, &Menu::Mnu_esci_Click);

#ifndef HA_TARVONI
    ui->G_Tarvoni->setEnabled(false);
#endif
#ifndef HA_SITUAZIONE
    ui->G_situazione->setEnabled(false);
#endif
#ifndef HA_STLOG
    ui->S_log->setEnabled(false);
#endif
#ifndef HA_STACCREDITI
    ui->s_accrediti->setEnabled(false);
#endif
#ifndef HA_COMPATTA
    ui->U_compatta->setEnabled(false);
#endif
#ifndef HA_ACCREDITA
    ui->U_accredita->setEnabled(false);
#endif
#ifndef HA_XSETUP
    ui->I_stazione->setEnabled(false);
#endif
#ifndef HA_IMPORTAADIF
    ui->U_importaadif->setEnabled(false);
#endif
#ifndef HA_ESPORTAADIF
    ui->U_esportaadif->setEnabled(false);
#endif

    // Form_Load must run before any help click, because it sets the help file path. Centring puts
    // the window's centre on the centre of the available screen area; with no screen, the window
    // stays where it is.
    Form_Load();
    if (const QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
}

// Entries whose window has already been closed hold a null QPointer, and deleting null does
// nothing.
Menu::~Menu()
{
    // Windows opened from the menu go with it, without their own closing handlers.
    for (auto &[voce, w] : m_finestre)
        delete w.data();
    delete ui;
}

void Menu::Form_Load()
{
    // I_manuale_Click reads this path when it creates the help window.
    m_fileAiuto = m_avvio.dirprogramma + QStringLiteral("Tarvoni.hlp");
    m_comandoAiuto = 3;  // open at the contents
}

void Menu::impostaEtichette(const QString &versione, const QString &inUso)
{
    ui->versione->setText(versione);
    ui->lblinuso->setText(inUso);
}

// Returns null both when nothing was ever opened under the name and when the window opened under
// it has since been deleted.
QWidget *Menu::finestra(const QString &voce) const
{
    const auto it = m_finestre.find(voce);
    return it == m_finestre.end() ? nullptr : it->second.data();
}

void Menu::apri(const QString &voce, const std::function<QWidget *()> &crea)
{
    // operator[] adds an empty entry on first use. A null pointer, whether new or left by a closed
    // window, makes apri call crea again.
    QPointer<QWidget> &w = m_finestre[voce];
    if (!w) {
        w = crea();
        // The Qt::Window flag makes the child, despite having a parent, a top-level window of its
        // own. WA_DeleteOnClose deletes it on close, which nulls the entry, so the next click
        // builds a fresh window; only a new window is centred.
        w->setWindowFlag(Qt::Window, true);
        w->setAttribute(Qt::WA_DeleteOnClose, true);
        if (const QScreen *s = screen())
            w->move(s->availableGeometry().center() - w->rect().center());
    }
    // A window that is already open is also brought forward and activated.
    w->show();
    w->raise();
    w->activateWindow();
}

void Menu::G_Tarvoni_Click()
{
#ifdef HA_TARVONI
    apri(QStringLiteral("G_Tarvoni"), crea<Tarvoni>(m_avvio, this));
#endif
}

void Menu::G_situazione_Click()
{
#ifdef HA_SITUAZIONE
    apri(QStringLiteral("G_situazione"), crea<situazione>(m_avvio, this));
#endif
}

void Menu::S_log_Click()
{
#ifdef HA_STLOG
    apri(QStringLiteral("S_log"), crea<stlog>(m_avvio, this));
#endif
}

void Menu::s_accrediti_Click()
{
#ifdef HA_STACCREDITI
    apri(QStringLiteral("s_accrediti"), crea<staccrediti>(m_avvio, this));
#endif
}

void Menu::U_compatta_Click()
{
#ifdef HA_COMPATTA
    apri(QStringLiteral("U_compatta"), crea<COMPATTA>(m_avvio, this));
#endif
}

void Menu::U_accredita_Click()
{
#ifdef HA_ACCREDITA
    apri(QStringLiteral("U_accredita"), crea<Accredita>(m_avvio, this));
#endif
}

void Menu::U_importaadif_Click()
{
#ifdef HA_IMPORTAADIF
    apri(QStringLiteral("U_importaadif"), crea<ImportaAdif>(m_avvio, this));
#endif
}

void Menu::U_esportaadif_Click()
{
#ifdef HA_ESPORTAADIF
    apri(QStringLiteral("U_esportaadif"), crea<EsportaAdif>(m_avvio, this));
#endif
}

void Menu::I_stazione_Click()
{
#ifdef HA_XSETUP
    apri(QStringLiteral("I_stazione"), crea<Xsetup>(m_avvio, this));
#endif
}

void Menu::I_manuale_Click()
{
    // Has a lambda of its own because Aiuto also takes the help file path, which crea does not
    // pass; m_fileAiuto is read when the lambda runs.
    apri(QStringLiteral("I_manuale"), [this] { return new Aiuto(m_avvio, m_fileAiuto, this); });
}

void Menu::I_autore_Click() { apri(QStringLiteral("I_autore"), crea<infomenu>(m_avvio, this)); }

void Menu::Mnu_esci_Click()
{
    // The flag is set first, so a close event that arrives later is not taken for a close by the
    // user from the frame.
    m_chiusuraDaCodice = true;
    chiudiProgramma();
}

void Menu::closeEvent(QCloseEvent *event)
{
    // A close that the user starts from the window frame arrives as a spontaneous event.
    Form_QueryUnload(!m_chiusuraDaCodice && event->spontaneous() ? 0 : 1);
    // The event is accepted in every case. For a close that is not from the user's frame,
    // Form_QueryUnload returns at once, so nothing else happens.
    event->accept();
}

void Menu::Form_QueryUnload(int unloadMode)
{
    // Only mode 0, a close by the user from the frame, ends the program here.
    if (unloadMode != 0)
        return;
    chiudiProgramma();
}

void Menu::chiudiProgramma()
{
    // The window is hidden first, then the database is closed, then terminaProgramma runs; by
    // default it ends the event loop with code 0.
    hide();
    if (m_avvio.dbprincipale)
        m_avvio.dbprincipale->Close();
    m_avvio.terminaProgramma();
}
