/*
 * Imports listens from a file in slices run from the event loop. importa checks that the archive
 * is open, then builds the import with the days to keep from the settings and opens the file. It
 * then starts continua on a zero timer. Each continua works for about TURNO_MS, moves the bar, and
 * schedules itself again: first the reading (0 to 900, by bytes read), then the writing (900 to
 * 1000, by rows written out of rows taken). A non-null m_importazione marks a run under way.
 * Annulla and closing only set a flag that the next continua acts on, and finisci ends the run.
 */
#include "segnalazioni/importaascolti.h"

#include "app/messageservice.h"
#include "app/sessione.h"
#include "app/stazione.h"
#include "app/testovisibile.h"
#include "diretta/importaascolti.h"
#include "finestre/cartelle.h"
#include "segnalazioni/impostazioni.h"
#include "store/sicurezza/errori.h"
#include "ui_importaascolti.h"

#include <QCloseEvent>
#include <QDir>
#include <QTimer>

namespace {
const QString TITOLO = QStringLiteral("Importa ascolti");
// Each turn reads or writes for about this long, then lets the window have its events.
constexpr qint64 TURNO_MS = 30;
}  // namespace

ImportaAscolti::ImportaAscolti(Sessione &sessione, const Stazione &stazione, MessageService &messages,
                               QWidget *parent)
    : QWidget(parent)
    , m_sessione(sessione)
    , m_stazione(stazione)
    , m_messages(messages)
    , ui(new Ui::ImportaAscolti)
{
    ui->setupUi(this);
    setWindowIcon(QIcon(m_sessione.fileIcona()));
    // The default starts the file dialog in the user's home folder.
    aprifile = [this](QWidget *w) {
        return finestre::apriFile(
            m_sessione, finestre::TESTO, w, QStringLiteral("Scegli il file degli ascolti"), QDir::homePath(),
            QStringLiteral("ALL.TXT di WSJT-X o CSV del Reverse Beacon Network (*.txt *.TXT "
                           "*.csv *.CSV);;Tutti i file (*)"));
    };
    connect(ui->cmdscegli, &QPushButton::clicked, this, &ImportaAscolti::cmdscegli_Click);
    connect(ui->cmdannulla, &QPushButton::clicked, this, &ImportaAscolti::cmdannulla_Click);
    connect(ui->cmdesci, &QPushButton::clicked, this, &ImportaAscolti::cmdesci_Click);
}

ImportaAscolti::~ImportaAscolti()
{
    delete ui;
}

void ImportaAscolti::cmdscegli_Click()
{
    // A second file is not taken while one is still being imported.
    if (inCorso())
        return;
    const QString file = aprifile(this);
    // An empty name means the dialog was cancelled.
    if (!file.isEmpty())
        importa(file);
}

void ImportaAscolti::importa(const QString &file)
{
    if (!m_sessione.databaseAperto()) {
        m_messages.mostra(
            QStringLiteral("L'archivio non è aperto: gli ascolti non si possono importare ora."),
            msg::EsclamativoOk, TITOLO, this);
        return;
    }
    // No error pointer is passed, so unusable settings silently fall back to their defaults here.
    const diretta::Impostazioni imp = segnalazioni::leggiImpostazioni(m_stazione.fileini);
    m_importazione =
        std::make_unique<diretta::ImportazioneAscolti>(*m_sessione.dbprincipale, imp.giorniAscolti);
    const QString errore = m_importazione->apri(file);
    if (!errore.isEmpty()) {
        // The open failed: dropping the object leaves inCorso false again.
        m_importazione.reset();
        m_messages.mostra(errore, msg::EsclamativoOk, TITOLO, this);
        return;
    }
    ui->lblfile->setText(testoVisibile(QDir::toNativeSeparators(file)));
    ui->txtriepilogo->clear();
    // The bar has 1000 steps: 900 for reading and 100 for writing.
    ui->prgavanzamento->setRange(0, 1000);
    ui->prgavanzamento->setValue(0);
    ui->cmdannulla->setEnabled(true);
    ui->cmdscegli->setEnabled(false);
    m_annullato = false;
    m_scrittura = false;
    // The first slice runs once the current event returns, so the window can redraw first.
    QTimer::singleShot(0, this, &ImportaAscolti::continua);
}

void ImportaAscolti::continua()
{
    // Run ended: a turn still queued after finisci finds nothing and stops.
    if (!m_importazione)
        return;
    // Cancelling is seen only at the start of a turn; the step under way finishes first.
    if (m_annullato) {
        finisci(QStringLiteral("Importazione annullata: %1 ascolti di dieci minuti già scritti restano.")
                    .arg(m_importazione->riepilogo().scritte));
        return;
    }
    QElapsedTimer turno;
    turno.start();
    if (!m_scrittura) {
        bool ancora = true;
        // The timer starts at zero, so each turn takes at least one step.
        while (ancora && turno.elapsed() < TURNO_MS)
            ancora = m_importazione->passo();
        // Clamping the size to at least 1 avoids dividing by zero, and bytes read are capped at
        // the size. Reading 2.5 MB of a 5 MB file gives 450.
        const qint64 dimensione = std::max<qint64>(1, m_importazione->dimensione());
        ui->prgavanzamento->setValue(int(900 * std::min(m_importazione->letti(), dimensione) / dimensione));
        if (!ancora) {
            if (!m_importazione->errore().isEmpty()) {
                finisci(m_importazione->errore());
                return;
            }
            // Reading ended without error: the next turn starts writing.
            m_scrittura = true;
        }
    } else {
        bool ancora = true;
        while (ancora && turno.elapsed() < TURNO_MS)
            ancora = m_importazione->scriviPasso(2000);
        const qint64 prese = std::max<qint64>(1, m_importazione->riepilogo().prese);
        ui->prgavanzamento->setValue(900 +
                                     int(100 * std::min(m_importazione->riepilogo().scritte, prese) / prese));
        if (!ancora) {
            // Writing is over; the esito is the import's error, empty on success.
            finisci(m_importazione->errore());
            return;
        }
    }
    QTimer::singleShot(0, this, &ImportaAscolti::continua);
}

void ImportaAscolti::finisci(const QString &esito)
{
    // Moved out so inCorso is false from here on; the import is destroyed when this returns.
    const auto importazione = std::move(m_importazione);
    ui->cmdannulla->setEnabled(false);
    ui->cmdscegli->setEnabled(true);
    QString testo = importazione->riepilogo().testo();
    if (!esito.isEmpty())
        testo = esito + u'\n' + testo;
    else
        ui->prgavanzamento->setValue(ui->prgavanzamento->maximum());
    ui->txtriepilogo->setPlainText(testo);
    // Only a run that wrote rows tells other windows to read again.
    if (importazione->riepilogo().scritte > 0)
        emit ascoltiImportati();
}

void ImportaAscolti::cmdannulla_Click()
{
    m_annullato = true;
}

void ImportaAscolti::cmdesci_Click()
{
    close();
    // Back to the menu once the window is closed.
    m_sessione.mostraMenu();
}

void ImportaAscolti::closeEvent(QCloseEvent *event)
{
    // Closing stops a reading under way, as Annulla does; what was written stays.
    if (inCorso()) {
        m_annullato = true;
        // Called directly instead of waiting for the queued turn, so the cancel and the summary
        // happen before the window closes.
        continua();
    }
    QWidget::closeEvent(event);
}
