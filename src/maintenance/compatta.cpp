/*
 * Drives one backup-and-compaction run from a window. The confirm button refuses while any other
 * window holds a cursor, makes sure the session has a workspace, and tells the session the archive
 * is closing. It then hands the work to compattazione::esegui with the public operazioni table.
 * Progress comes back through mostraStato, which fills and shows the backup or the compaction box.
 * The outcome decides whether the session hears that the archive reopened, and whether the final
 * box or an error message appears.
 */
#include "maintenance/compatta.h"

#include "app/messageservice.h"
#include "app/sessione.h"
#include "finestre/scala.h"
#include "ui_compatta.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace {
const QString TITOLO = QStringLiteral("Compatta DB");
const QString STILE_AVANZAMENTO = QStringLiteral("color: #008000; font-weight: bold;");
const QString STILE_FALLITO = QStringLiteral("color: #c00000; font-weight: bold;");
}  // namespace

COMPATTA::COMPATTA(Sessione &sessione, MessageService &messages, QWidget *parent)
    : QWidget(parent)
    , m_sessione(sessione)
    , m_messages(messages)
    , ui(new Ui::COMPATTA)
{
    ui->setupUi(this);
    app::adattaAlloSchermo(this);
    setWindowIcon(QIcon(m_sessione.fileIcona()));
    setAutoFillBackground(true);
    // A grey background; setAutoFillBackground is needed for the palette's Window colour to be
    // painted.
    QPalette grigio = palette();
    grigio.setColor(QPalette::Window, QColor(0xc0, 0xc0, 0xc0));
    setPalette(grigio);
    connect(ui->cmdconferma, &QPushButton::clicked, this, &COMPATTA::cmdconferma_Click);
    connect(ui->cmdfine, &QPushButton::clicked, this, &COMPATTA::cmdfine_Click);
    Form_Load();
}

COMPATTA::~COMPATTA()
{
    delete ui;
}

void COMPATTA::Form_Load()
{
    // The three status boxes stay hidden until a run reports them.
    ui->txtbackup->hide();
    ui->txtcompact->hide();
    ui->txtfinelavoro->hide();
}

void COMPATTA::mostraStato(compattazione::Passo passo, compattazione::Stato stato)
{
    // Any step other than Backup, which here is Compattazione, goes to the compaction box.
    QLineEdit *box = passo == compattazione::Passo::Backup ? ui->txtbackup : ui->txtcompact;
    switch (stato) {
    case compattazione::Stato::InCorso:
        box->setText(QStringLiteral("In corso"));
        box->setStyleSheet(STILE_AVANZAMENTO);
        break;
    case compattazione::Stato::Eseguito:
        box->setText(QStringLiteral("Eseguito"));
        box->setStyleSheet(STILE_AVANZAMENTO);
        break;
    case compattazione::Stato::Fallito:
        box->setText(QStringLiteral("Non riuscito"));
        box->setStyleSheet(STILE_FALLITO);
        break;
    }
    box->show();
    // Let the progress show. User input waits: nothing may reach the closed database.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void COMPATTA::cmdconferma_Click()
{
    // Windows holding cursors would be left with closed ones: they must be closed first.
    const QStringList aperte = m_sessione.titoliFinestreConCursore();
    // The titles are joined into the message, with the singular or plural wording chosen by how
    // many windows are open.
    if (!aperte.isEmpty()) {
        m_messages.mostra(
            QStringLiteral("Prima del backup e della compattazione chiudere "
                           "%1 %2.\n\nL'archivio non è stato modificato.")
                .arg(aperte.size() == 1 ? QStringLiteral("la finestra") : QStringLiteral("le finestre"),
                     aperte.join(QStringLiteral(", "))),
            msg::EsclamativoOk, TITOLO, this);
        return;
    }
    // esegui closes and reopens through a workspace, so one is created when the session has none
    // yet.
    if (!m_sessione.wsprincipale)
        m_sessione.wsprincipale = std::make_unique<store::Workspace>();

    // A new run starts clean: nothing of an earlier run may read "Eseguito" meanwhile.
    ui->txtbackup->hide();
    ui->txtcompact->hide();
    ui->txtfinelavoro->hide();
    // The button is disabled for the length of the run and enabled again whatever the outcome.
    ui->cmdconferma->setEnabled(false);
    // The session hears of the closing before esegui closes the workspace. archivioRiaperto
    // follows only when the outcome says db is open, which can also happen after a failure.
    m_sessione.archivioInChiusura();
    const compattazione::Esito esito = compattazione::esegui(
        *m_sessione.wsprincipale, m_sessione.dbprincipale, m_sessione.filedb,
        m_sessione.dirprogramma + QStringLiteral("Tarvoni.OLD"), operazioni,
        [this](compattazione::Passo passo, compattazione::Stato stato) { mostraStato(passo, stato); });
    ui->cmdconferma->setEnabled(true);
    if (esito.databaseAperto)
        m_sessione.archivioRiaperto();

    if (esito.riuscito)
        ui->txtfinelavoro->show();
    else
        m_messages.mostra(esito.errore, msg::EsclamativoOk, TITOLO, this);
    // Focus moves to the exit button after either outcome.
    ui->cmdfine->setFocus();
}

void COMPATTA::cmdfine_Click()
{
    close();
    m_sessione.mostraMenu();
}
