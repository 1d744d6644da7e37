/*
 * Runs an editing form over the section records of one archive cursor. Form_Load opens the cursor
 * in code order and hands it to the grid model, and rivedi copies the current record into the
 * boxes and locks them. The insert and modify buttons set flaginsert or flagmodify and enable
 * confirm. cmdconferma_Click then writes the boxes back through AddNew or Edit, Collect and
 * Update, and reloads. The leave handlers of the call, date and locator boxes run from the event
 * filter, and after a mouse move they wait for the click to end so their message does not swallow
 * it. A shared search dialog drives the Find calls, and m_inChiusura keeps the button, focus and
 * filter handlers quiet while the form is destroyed.
 */
#include "editor/tarvoni.h"

#include "app/messageservice.h"
#include "app/sessione.h"
#include "app/testovisibile.h"
#include "editor/ora.h"
#include "editor/ricerca.h"
#include "registro/diploma.h"
#include "store/engine/criterion.h"
#include "store/engine/engine.h"
#include "store/engine/localeformat.h"
#include "store/engine/recordsetmodel.h"
#include "store/tabelle/tarvoni.h"
#include "ui_tarvoni.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QShortcut>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollBar>

namespace {

const QString TITOLO_DATA = QStringLiteral("Gestione Diploma delle Tarvoni");
const QString TITOLO_TARVONI = QStringLiteral("Gestione Tarvoni");
// The list button's own text is its state: cmdlista_Click reads a label equal to FINE_LISTA as
// "grid shown", so the two labels must stay different.
const QString FINE_LISTA = QStringLiteral("Fine lista");
const QString LISTA = QStringLiteral("&Lista");

// What a box shows for a field value: Null as empty text, dates in the user's short
// format, numbers with the user's decimal separator, anything else as its text.
QString testoValore(const QVariant &valore)
{
    // Null is checked before the type switch, so a Null number or date shows an empty box rather
    // than 0 or a formatted default.
    if (valore.isNull())
        return QString();
    switch (valore.typeId()) {
    case QMetaType::QDate:
        return store::formatUserDate(valore.toDate());
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return store::formatUserNumber(valore.toDouble());
    default:
        return valore.toString();
    }
}

// The engine keeps empty text as empty text only when it is not a null string.
QString testoNonNullo(const QString &testo)
{
    // QLineEdit text that was never set can be a null string, which is empty yet isNull; it is
    // turned into a non-null empty string here.
    return testo.isNull() ? QStringLiteral("") : testo;
}

}  // namespace

Tarvoni::Tarvoni(Sessione &sessione, MessageService &messages, QWidget *parent)
    : QWidget(parent)
    , m_sessione(sessione)
    , m_messages(messages)
    , ui(new Ui::Tarvoni)
{
    // setupUi must come first: every later step reaches the widgets through ui.
    ui->setupUi(this);
    setWindowIcon(QIcon(m_sessione.fileIcona()));

    // The hidden grid keeps its place, so the fields and the buttons do not move when it
    // comes and goes.
    QSizePolicy politica = ui->frlista->sizePolicy();
    politica.setRetainSizeWhenHidden(true);
    ui->frlista->setSizePolicy(politica);

    // The model gets its columns as (field name, header) pairs in grid order; this list fixes
    // columnCount, which the width table below is indexed by. The recordset is handed over later
    // through setRecordset, in Form_Load and after an insert.
    dtctarvoni = new store::RecordsetModel(nullptr,
                                           {{QStringLiteral("secall"), QStringLiteral("Call")},
                                            {QStringLiteral("secodice"), QStringLiteral("Cod. Tarv.")},
                                            {QStringLiteral("senome"), QStringLiteral("Nome")},
                                            {QStringLiteral("seindirizzo"), QStringLiteral("Indirizzo")},
                                            {QStringLiteral("secap"), QStringLiteral("CAP")},
                                            {QStringLiteral("secittà"), QStringLiteral("Città")},
                                            {QStringLiteral("seprovincia"), QStringLiteral("Prov.")},
                                            {QStringLiteral("seflaghf"), QStringLiteral("HF")},
                                            {QStringLiteral("seflagvhf"), QStringLiteral("VHF")}},
                                           true, this);
    dtctarvoni->setObjectName(QStringLiteral("dtctarvoni"));
    // The QSO with the section just made, logged in one step (the program's "Registra QSO").
    for (const QKeySequence &tasti : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)})
        connect(new QShortcut(tasti, this), &QShortcut::activated, this,
                [this] { emit registraQso(ui->txtsecall->text().trimmed()); });
    dtctarvoni->setDisplayText(testoVisibile);
    // A cell the engine refuses is reported once the edit is over, not from inside it.
    connect(
        dtctarvoni, &store::RecordsetModel::engineError, this,
        [this](int, const QString &motivo) {
            // With a queued connection the form may already be closing by the time this runs; the
            // flag keeps a message from appearing then.
            if (!m_inChiusura)
                mostraErrore(QStringLiteral("Il valore non è stato scritto."), motivo);
        },
        Qt::QueuedConnection);
    ui->dblista->setModel(dtctarvoni);
    // Each row is the font height plus 6 pixels.
    ui->dblista->verticalHeader()->setDefaultSectionSize(ui->dblista->fontMetrics().height() + 6);
    // Name and address take what the short columns leave.
    QHeaderView *colonne = ui->dblista->horizontalHeader();
    const int carattere = ui->dblista->fontMetrics().averageCharWidth();
    // One entry per model column, in the same order, counted in average characters; 0 marks a
    // stretching column. Adding a column to the model needs an entry here, because the loop reads
    // larghezze[c] for every column.
    const int larghezze[] = {10, 7, 0, 0, 7, 14, 5, 5, 5};
    for (int c = 0; c < dtctarvoni->columnCount(); ++c) {
        if (larghezze[c] == 0)
            colonne->setSectionResizeMode(c, QHeaderView::Stretch);
        else
            colonne->resizeSection(c, qMax(larghezze[c] * carattere + 12, colonne->sectionSizeHint(c)));
    }
    connect(ui->dblista->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &attuale) {
                // m_allineamento is set while allineaGriglia moves the grid, so that move is not
                // sent back to the cursor. Only a row the user picks moves the recordset's current
                // row.
                if (!m_allineamento && attuale.isValid())
                    dtctarvoni->setCurrentRow(attuale.row());
            });

    // These six boxes are the ones whose focus and keys eventFilter handles: leave handlers, list
    // offers and the time keys.
    for (QWidget *campo :
         {static_cast<QWidget *>(ui->txtsecall), static_cast<QWidget *>(ui->txtsedata),
          static_cast<QWidget *>(ui->txtseora), static_cast<QWidget *>(ui->txtsemodo),
          static_cast<QWidget *>(ui->txtsefrequenza), static_cast<QWidget *>(ui->txtsewwlocator)})
        campo->installEventFilter(this);

    // collega wraps each clicked signal so the handler is skipped once m_inChiusura is set.
    collega(ui->cmdinsert, &Tarvoni::cmdinsert_Click);
    collega(ui->cmdmodify, &Tarvoni::cmdmodify_Click);
    collega(ui->cmddelete, &Tarvoni::cmddelete_Click);
    collega(ui->cmdpreced, &Tarvoni::cmdpreced_Click);
    collega(ui->cmdnext, &Tarvoni::cmdnext_Click);
    collega(ui->cmdlista, &Tarvoni::cmdlista_Click);
    collega(ui->cmdcerca, &Tarvoni::cmdcerca_Click);
    collega(ui->cmdannulla, &Tarvoni::cmdannulla_Click);
    collega(ui->cmdconferma, &Tarvoni::cmdconferma_Click);
    collega(ui->cmdfine, &Tarvoni::cmdfine_Click);
    // A click or Enter on an entry chooses it.
    connect(ui->lstmodo, &QListWidget::itemClicked, this, &Tarvoni::lstModo_Click);
    connect(ui->lstmodo, &QListWidget::itemActivated, this, &Tarvoni::lstModo_Click);
    connect(ui->lstfreq, &QListWidget::itemClicked, this, &Tarvoni::lstfreq_Click);
    connect(ui->lstfreq, &QListWidget::itemActivated, this, &Tarvoni::lstfreq_Click);
    // focusChanged is application-wide: fuocoCambiato hides the lists and clears the
    // date-rejection flag on every focus move.
    connect(qApp, &QApplication::focusChanged, this, &Tarvoni::fuocoCambiato);

    // The search dialog lives as long as the program: a form opened again takes over the
    // one the previous form left with the main window, with the user's choices.
    if (parentWidget())
        m_ricerca = parentWidget()->findChild<Ricerca *>(QString(), Qt::FindDirectChildrenOnly);
    // setParent resets the window flags, so the dialog's own flags are passed back to keep it a
    // separate window.
    if (m_ricerca)
        m_ricerca->setParent(this, m_ricerca->windowFlags());
    else
        m_ricerca = new Ricerca(this);

    // Form_Load runs last because it needs m_ricerca (azzeraricerca) and the grid model.
    Form_Load();
}

Tarvoni::~Tarvoni()
{
    // Destroying the window moves the focus out of its boxes: no handler may run now.
    m_inChiusura = true;
    // Disconnected first, so focus moves during teardown do not reach fuocoCambiato while ui is
    // being torn down.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    // The application-wide filter is installed only while a leave handler waits, so it is removed
    // only in that state.
    if (m_uscitaInAttesa || m_pressione)
        qApp->removeEventFilter(this);
    for (QObject *campo :
         {static_cast<QObject *>(ui->txtsecall), static_cast<QObject *>(ui->txtsedata),
          static_cast<QObject *>(ui->txtseora), static_cast<QObject *>(ui->txtsemodo),
          static_cast<QObject *>(ui->txtsefrequenza), static_cast<QObject *>(ui->txtsewwlocator)})
        campo->removeEventFilter(this);
    // Handed back hidden to the parent, as a direct child, which is where the next form's
    // findChild looks for it.
    if (m_ricerca && parentWidget()) {
        m_ricerca->hide();
        m_ricerca->setParent(parentWidget(), m_ricerca->windowFlags());
    }
    delete ui;
}

void Tarvoni::collega(QAbstractButton *pulsante, void (Tarvoni::*gestore)())
{
    connect(pulsante, &QAbstractButton::clicked, this, [this, gestore] {
        // The member pointer is called on this only while the form is not closing.
        if (!m_inChiusura)
            (this->*gestore)();
    });
}

// ---------------------------------------------------------------- load and display

void Tarvoni::Form_Load()
{
    // Confirm stays disabled until insert or modify enables it.
    ui->cmdconferma->setEnabled(false);
    try {
        // If opening fails, m_rs is reset; conteggio then returns 0 and rivedi clears the boxes
        // instead of reading fields.
        m_rs = m_sessione.apriCursore(store::query(store::ORDINE_CODICE));
    } catch (const store::EngineError &e) {
        m_rs.reset();
        mostraErrore(QStringLiteral("Impossibile leggere l'archivio delle sezioni."), e.message());
    }
    dtctarvoni->setRecordset(m_rs);
    ui->frlista->hide();
    m_ricerca->azzeraricerca();
    rivedi();
    flaginsert = false;
    flagmodify = false;

    // Cleared before filling, so a repeated call does not double the entries.
    ui->lstmodo->clear();
    ui->lstmodo->addItems(diploma::MODI);
    ui->lstfreq->clear();
    for (const diploma::Banda &b : diploma::BANDE)
        ui->lstfreq->addItem(store::formatUserNumber(b.valore));
    ui->lstmodo->hide();
    ui->lstfreq->hide();
}

Ricerca *Tarvoni::ricerca() const
{
    return m_ricerca.data();
}

int Tarvoni::conteggio() const
{
    // Every caller treats a count below 1 as an empty table, which is what a missing or closed
    // cursor gives here.
    if (!m_rs)
        return 0;
    try {
        return m_rs->RecordCount();
    } catch (const store::EngineError &) {
        return 0;  // the cursor was closed (compaction): nothing left to show
    }
}

void Tarvoni::rivedi()
{
    // Every box except the call box: the call box stays editable in browse mode, because
    // txtsecall_LostFocus uses it to find a record by prefix.
    QLineEdit *const bloccati[] = {
        ui->txtsedata,       ui->txtseora,       ui->txtsemodo,
        ui->txtsefrequenza,  ui->txtserst_dato,  ui->txtserst_ricevuto,
        ui->txtsecodice,     ui->txtsenome,      ui->txtseindirizzo,
        ui->txtsecap,        ui->txtsecittà,     ui->txtseprovincia,
        ui->txtseqslmanager, ui->txtserecapito,  ui->txtsenomededica,
        ui->txtsespecial,    ui->txtsewwlocator, ui->txtqrb,
    };
    // An empty table clears the boxes and returns before the lock and grid steps.
    if (conteggio() < 1) {
        ui->txtsecall->clear();
        for (QLineEdit *campo : bloccati)
            campo->clear();
        return;
    }
    try {
        // Each box paired with its field name. char16_t literals keep "secittà" intact through
        // QString::fromUtf16.
        const std::pair<QLineEdit *, const char16_t *> campi[] = {
            {ui->txtsecall, u"secall"},
            {ui->txtsedata, u"sedata"},
            {ui->txtseora, u"seora"},
            {ui->txtsemodo, u"semodo"},
            {ui->txtsefrequenza, u"sefrequenza"},
            {ui->txtserst_dato, u"serst_dato"},
            {ui->txtserst_ricevuto, u"serst_ricevuto"},
            {ui->txtsecodice, u"secodice"},
            {ui->txtsenome, u"senome"},
            {ui->txtseindirizzo, u"seindirizzo"},
            {ui->txtsecap, u"secap"},
            {ui->txtsecittà, u"secittà"},
            {ui->txtseprovincia, u"seprovincia"},
            {ui->txtseqslmanager, u"seqslmanager"},
            {ui->txtserecapito, u"serecapito"},
            {ui->txtsenomededica, u"senomededica"},
            {ui->txtsespecial, u"sespecial"},
            {ui->txtsewwlocator, u"sewwlocator"},
        };
        for (const auto &[campo, nome] : campi)
            campo->setText(testoValore(m_rs->Fields(QString::fromUtf16(nome)).Value));
        // The locator is shown upper-case before the distance is computed from it.
        ui->txtsewwlocator->setText(ui->txtsewwlocator->text().toUpper());
        // A locator that cannot be converted leaves the distance empty.
        ui->txtqrb->setText(m_sessione.testoQrb(ui->txtsewwlocator->text()));

        const QVariant stato = m_rs->Fields(QStringLiteral("sestatus")).Value;
        // A Null status, or any letter other than the three known ones, selects the "non lavorato"
        // option.
        const QString lettera = stato.isNull() ? QString() : stato.toString();
        if (lettera == diploma::STATO_LAVORATO)
            ui->optlavorato->setChecked(true);
        else if (lettera == diploma::STATO_CONFERMATO)
            ui->optconfermato->setChecked(true);
        else if (lettera == diploma::STATO_ACCREDITATO)
            ui->optaccreditato->setChecked(true);
        else
            ui->optnonlavorato->setChecked(true);
    } catch (const store::EngineError &e) {
        mostraErrore(QStringLiteral("Impossibile leggere il record."), e.message());
    }
    // The lock also runs after a read error, so the form stays in browse state.
    for (QLineEdit *campo : bloccati)
        campo->setReadOnly(true);
    allineaGriglia();
}

void Tarvoni::sblocca()
{
    // Of the boxes rivedi locks, txtsecodice and txtqrb are the two left read-only here.
    for (QLineEdit *campo : {ui->txtsedata, ui->txtseora, ui->txtsemodo, ui->txtsefrequenza,
                             ui->txtserst_dato, ui->txtserst_ricevuto, ui->txtsenome, ui->txtseindirizzo,
                             ui->txtsecap, ui->txtsecittà, ui->txtseprovincia, ui->txtserecapito,
                             ui->txtsenomededica, ui->txtseqslmanager, ui->txtsespecial, ui->txtsewwlocator})
        campo->setReadOnly(false);
}

// The grid follows the form's current record while it is shown.
void Tarvoni::allineaGriglia()
{
    // isVisibleTo(this) checks only whether the grid frame is shown, so this also works while the
    // window itself is not visible.
    if (!m_rs || !ui->frlista->isVisibleTo(this))
        return;
    int riga = -1;
    try {
        riga = m_rs->AbsolutePosition();
    } catch (const store::EngineError &) {
        return;
    }
    m_allineamento = true;
    // A negative position (no current record) clears the selection. qMax keeps column 0 when the
    // grid has no valid current index (column -1).
    if (riga >= 0)
        ui->dblista->setCurrentIndex(dtctarvoni->index(riga, qMax(0, ui->dblista->currentIndex().column())));
    else
        ui->dblista->clearSelection();
    m_allineamento = false;
}

void Tarvoni::mostraErrore(const QString &testo, const QString &motivo)
{
    // The reason goes on a second line under the text.
    m_messages.mostra(testo + QStringLiteral("\r\n") + motivo, msg::EsclamativoOk, TITOLO_TARVONI, this);
}

// ---------------------------------------------------------------- focus and keys

void Tarvoni::prendiFuoco(QAbstractButton *pulsante)
{
    // Each button handler calls this first, so a box's leave handler runs before the command acts.
    QWidget *prima = focusWidget();
    if (prima == pulsante)
        return;
    // Cleared so that a FocusOut delivered during setFocus can be recognised: eventFilter sets
    // m_ultimoLasciato when one arrives.
    m_ultimoLasciato = nullptr;
    pulsante->setFocus(Qt::OtherFocusReason);
    // In a window that is not active Qt moves the focus without telling the box that
    // lost it: its leave handler runs from here then.
    if (prima && m_ultimoLasciato != prima && focusWidget() != prima)
        esciDa(prima);
}

bool Tarvoni::eventFilter(QObject *watched, QEvent *event)
{
    // While closing, events pass straight through without any handler.
    if (m_inChiusura)
        return QWidget::eventFilter(watched, event);
    // While a leave handler waits for the end of the click that moved the focus, every
    // event of the application passes here first.
    if (m_uscitaInAttesa && watched->isWidgetType()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // The first press is cloned and swallowed (return true). A second press before any
            // release ends the wait without replaying the first.
            if (!m_pressione) {
                // Kept back: the control acts on it after the handler, message included.
                m_pressione.reset(static_cast<QMouseEvent *>(event)->clone());
                m_premuto = static_cast<QWidget *>(watched);
                return true;
            }
            concludiUscita(false);  // the release of the first press never came
            break;
        case QEvent::MouseButtonRelease:
            // The release concludes with the replay: esciDa runs, the held press is sent, then
            // this release goes on to the control and completes the click.
            concludiUscita(true);
            break;
        case QEvent::KeyPress:
            // A key press also ends the wait, and still replays any held press.
            concludiUscita(true);
            break;
        default:
            break;
        }
    }
    switch (event->type()) {
    case QEvent::FocusOut:
    case QEvent::FocusIn: {
        // Switching to another window, or a context menu, is no move between controls.
        const Qt::FocusReason motivo = static_cast<QFocusEvent *>(event)->reason();
        if (motivo == Qt::ActiveWindowFocusReason || motivo == Qt::PopupFocusReason)
            break;
        if (event->type() == QEvent::FocusOut) {
            // Recorded for prendiFuoco, which uses it to tell whether a FocusOut was delivered.
            m_ultimoLasciato = watched;
            // Only a mouse move away from the call, date or locator box waits for the click to
            // end; Tab and other moves run the leave handler at once.
            if (motivo == Qt::MouseFocusReason &&
                (watched == ui->txtsecall || watched == ui->txtsedata || watched == ui->txtsewwlocator))
                rimandaUscita(watched);
            else
                esciDa(watched);
        } else if (!m_senzaGotFocus && !m_uscitaInAttesa) {
            // (with a leave handler waiting, the press that brought the focus here offers
            // the list once it is delivered)
            if (watched == ui->txtsemodo)
                txtsemodo_GotFocus();
            else if (watched == ui->txtsefrequenza)
                txtsefrequenza_GotFocus();
        }
        break;
    }
    case QEvent::MouseButtonPress:
        // A click on the mode or band box offers its list also when the box already has
        // the focus (after a choice the focus comes back to the box).
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            if (watched == ui->txtsemodo)
                txtsemodo_GotFocus();
            else if (watched == ui->txtsefrequenza)
                txtsefrequenza_GotFocus();
        }
        break;
    case QEvent::KeyPress:
        if (watched == ui->txtseora) {
            const auto *tasto = static_cast<QKeyEvent *>(event);
            // Enter and Space confirm the time; they do not reach the box.
            if (tasto->key() == Qt::Key_Return || tasto->key() == Qt::Key_Enter) {
                // 13 and 32 are the Enter and Space codes txtseora_KeyPress acts on; returning
                // true keeps them out of the box.
                txtseora_KeyPress(13);
                return true;
            }
            if (tasto->text() == QLatin1String(" ")) {
                txtseora_KeyPress(32);
                return true;
            }
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void Tarvoni::rimandaUscita(QObject *campo)
{
    // Only one leave handler can wait at a time: an earlier one is finished first, without
    // replaying its press.
    if (m_uscitaInAttesa)
        concludiUscita(false);
    m_uscitaInAttesa = campo;
    // From here eventFilter also sees every event of the application, until concludiUscita removes
    // it.
    qApp->installEventFilter(this);
}

void Tarvoni::concludiUscita(bool ripetiPressione)
{
    // The state is copied and cleared before esciDa. Its message box runs its own event loop,
    // which re-enters eventFilter, and with the state already cleared that re-entry cannot
    // conclude the same exit twice. QPointer guards the box and the control, in case either is
    // destroyed meanwhile.
    QPointer<QObject> campo = m_uscitaInAttesa;
    std::unique_ptr<QMouseEvent> pressione = std::move(m_pressione);
    QPointer<QWidget> premuto = m_premuto;
    m_uscitaInAttesa = nullptr;
    m_premuto = nullptr;
    qApp->removeEventFilter(this);
    if (campo)
        esciDa(campo);
    // The message has been answered: now the control gets its press, and the release
    // that follows completes the click.
    if (ripetiPressione && pressione && premuto && !m_inChiusura)
        QApplication::sendEvent(premuto, pressione.get());
}

void Tarvoni::esciDa(QObject *campo)
{
    if (m_inChiusura)
        return;
    // Only the call, date and locator boxes have leave handlers; any other object is ignored.
    if (campo == ui->txtsecall)
        txtsecall_LostFocus();
    else if (campo == ui->txtsedata)
        txtsedata_LostFocus();
    else if (campo == ui->txtsewwlocator)
        txtsewwlocator_LostFocus();
}

// ---------------------------------------------------------------- navigation

void Tarvoni::cmdnext_Click()
{
    prendiFuoco(ui->cmdnext);
    // With an empty table the move is skipped, but the focus has already been taken.
    if (conteggio() <= 0)
        return;
    try {
        // Past the end the cursor goes back to the last record. Example: on record 3 of 3, Next
        // leaves record 3 shown.
        m_rs->MoveNext();
        if (m_rs->eof())
            m_rs->MoveLast();
    } catch (const store::EngineError &e) {
        mostraErrore(QStringLiteral("Impossibile passare al record successivo."), e.message());
    }
    rivedi();
}

void Tarvoni::cmdpreced_Click()
{
    prendiFuoco(ui->cmdpreced);
    if (conteggio() <= 0)
        return;
    try {
        // The same at the start: Previous on the first record stays on the first.
        m_rs->MovePrevious();
        if (m_rs->bof())
            m_rs->MoveFirst();
    } catch (const store::EngineError &e) {
        mostraErrore(QStringLiteral("Impossibile passare al record precedente."), e.message());
    }
    rivedi();
}

void Tarvoni::cmdlista_Click()
{
    prendiFuoco(ui->cmdlista);
    // FINE_LISTA on the button means the grid is shown, so this branch shows it and the other
    // hides it.
    if (ui->cmdlista->text() != FINE_LISTA) {
        ui->cmdlista->setText(FINE_LISTA);
        // Refreshed before showing, so the grid includes changes made while it was hidden.
        dtctarvoni->refresh();
        ui->frlista->show();
        allineaGriglia();
        ui->cmdlista->setFocus(Qt::OtherFocusReason);
    } else {
        ui->cmdlista->setText(LISTA);
        ui->frlista->hide();
        // On hiding, the boxes are reloaded from the cursor, which the grid may have moved.
        rivedi();
    }
}

void Tarvoni::cmdannulla_Click()
{
    prendiFuoco(ui->cmdannulla);
    // Read before the flags are cleared, because modificaFinita is emitted only when an insert or
    // modify was under way.
    const bool inModifica = flaginsert || flagmodify;
    flaginsert = false;
    flagmodify = false;
    ui->cmdconferma->setEnabled(false);
    chiudiListe();
    // rivedi reloads the stored record; the cursor was never put in Edit, so what was typed is
    // simply dropped.
    rivedi();
    if (inModifica)
        emit modificaFinita();
}

void Tarvoni::cmdfine_Click()
{
    prendiFuoco(ui->cmdfine);
    // When no visible return window exists, the menu is shown instead after closing.
    const bool daAltraFinestra = m_ritorno && m_ritorno->isVisible();
    close();
    if (!daAltraFinestra)
        m_sessione.mostraMenu();
}

void Tarvoni::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // Back where the user came from, whether by "&Fine" or by the frame.
    if (event->isAccepted() && m_ritorno && m_ritorno->isVisible()) {
        m_ritorno->raise();
        m_ritorno->activateWindow();
    }
}

// ---------------------------------------------------------------- contact fields

void Tarvoni::mostraLista(QListWidget *lista, QLineEdit *campo)
{
    // Dropped under its box, over the fields below it.
    const QPoint angolo = campo->mapTo(this, QPoint(0, campo->height()));
    // Width: the widest entry plus both frames, the scroll bar and 6 pixels, but never narrower
    // than the box. The height is fixed at 121 pixels.
    const int larghezza = lista->sizeHintForColumn(0) + 2 * lista->frameWidth() +
                          lista->verticalScrollBar()->sizeHint().width() + 6;
    lista->setGeometry(angolo.x(), angolo.y(), qMax(campo->width(), larghezza), 121);
    lista->raise();
    lista->show();
}

void Tarvoni::nascondiLista(QListWidget *lista, QLineEdit *campo)
{
    // The focus goes back to the box whose value was chosen (not offering the list again)
    // rather than wandering to the first control of the tab order.
    if (lista->hasFocus()) {
        m_senzaGotFocus = true;
        campo->setFocus(Qt::OtherFocusReason);
        m_senzaGotFocus = false;
    }
    lista->hide();
}

void Tarvoni::chiudiListe()
{
    nascondiLista(ui->lstmodo, ui->txtsemodo);
    nascondiLista(ui->lstfreq, ui->txtsefrequenza);
}

void Tarvoni::fuocoCambiato(QWidget *prima, QWidget *dopo)
{
    if (m_inChiusura)
        return;
    // The rejection flag survives only the move from the date box to the confirm button, so
    // cmdconferma_Click does not repeat the message txtsedata_LostFocus has just shown.
    if (!(prima == ui->txtsedata && dopo == ui->cmdconferma))
        m_dataRifiutata = false;
    // A list offers values for its own box: the user has gone elsewhere.
    if (ui->lstmodo->isVisible() && dopo != ui->txtsemodo && !ui->lstmodo->isAncestorOf(dopo) &&
        dopo != ui->lstmodo)
        ui->lstmodo->hide();
    if (ui->lstfreq->isVisible() && dopo != ui->txtsefrequenza && !ui->lstfreq->isAncestorOf(dopo) &&
        dopo != ui->lstfreq)
        ui->lstfreq->hide();
}

void Tarvoni::mousePressEvent(QMouseEvent *event)
{
    // A click on the form's background closes any open list before the normal handling.
    if (!m_inChiusura)
        chiudiListe();
    QWidget::mousePressEvent(event);
}

void Tarvoni::txtsemodo_GotFocus()
{
    // A list is offered only while a record is being written.
    if (flaginsert || flagmodify)
        mostraLista(ui->lstmodo, ui->txtsemodo);
}

void Tarvoni::txtsefrequenza_GotFocus()
{
    if (flaginsert || flagmodify)
        mostraLista(ui->lstfreq, ui->txtsefrequenza);
}

void Tarvoni::lstModo_Click()
{
    const QListWidgetItem *voce = ui->lstmodo->currentItem();
    // Only a record being written takes a value from the list.
    if (!voce || !ui->lstmodo->isVisible() || !(flaginsert || flagmodify))
        return;
    ui->txtsemodo->setText(voce->text());
    // The same value from rapportoPerModo fills both report boxes.
    const QString rapporto = diploma::rapportoPerModo(ui->txtsemodo->text());
    ui->txtserst_dato->setText(rapporto);
    ui->txtserst_ricevuto->setText(rapporto);
    nascondiLista(ui->lstmodo, ui->txtsemodo);
}

void Tarvoni::lstfreq_Click()
{
    const QListWidgetItem *voce = ui->lstfreq->currentItem();
    if (!voce || !ui->lstfreq->isVisible() || !(flaginsert || flagmodify))
        return;
    ui->txtsefrequenza->setText(voce->text());
    nascondiLista(ui->lstfreq, ui->txtsefrequenza);
}

void Tarvoni::txtsedata_LostFocus()
{
    // A date that parses is rewritten in the user's short format. Otherwise a message is shown,
    // and m_dataRifiutata records that it was shown.
    if (const auto data = store::parseUserDate(ui->txtsedata->text())) {
        ui->txtsedata->setText(store::formatUserDate(*data));
        return;
    }
    m_messages.stilemessaggio = QStringLiteral("48");
    m_messages.titolomessaggio = TITOLO_DATA;
    m_messages.testomessaggio = QStringLiteral("Data non corretta");
    m_messages.messaggio(this);
    m_dataRifiutata = true;
}

bool Tarvoni::dataAccettabile() const
{
    const QString testo = ui->txtsedata->text().trimmed();
    // An empty box is acceptable; any other text must parse as a user date.
    return testo.isEmpty() || store::parseUserDate(testo).has_value();
}

void Tarvoni::txtseora_KeyPress(int keyAscii)
{
    // Only the Enter and Space codes act on the time.
    if (keyAscii != 13 && keyAscii != 32)
        return;
    // A time that does not normalise is reported by modifica_ora and leaves the box empty.
    ui->txtseora->setText(modifica_ora(ui->txtseora->text()));
    // Entering a time turns "non lavorato" into "lavorato".
    if (ui->optnonlavorato->isChecked())
        ui->optlavorato->setChecked(true);
}

QString Tarvoni::modifica_ora(const QString &ora)
{
    if (const auto normalizzata = normalizzaOra(ora))
        return *normalizzata;
    m_messages.testomessaggio = QStringLiteral("Orario errato");
    m_messages.stilemessaggio = QStringLiteral("48");
    m_messages.titolomessaggio = TITOLO_TARVONI;
    m_messages.messaggio(this);
    return QString();
}

void Tarvoni::txtsecall_LostFocus()
{
    // Only in browse mode: while writing, the call box is data, not a search.
    if (conteggio() <= 0 || flaginsert || flagmodify)
        return;
    try {
        // The position is saved so a failed search leaves the form on the same record.
        const QByteArray posizione = m_rs->Bookmark();
        // The typed text is a literal prefix: its quotes, '*' and '?' belong to the call.
        QString prefisso = store::likeLiteral(ui->txtsecall->text());
        prefisso.replace(u'\'', QStringLiteral("''"));
        // Example: for a prefix with no special characters, such as IK2, the criterion is secall
        // LIKE 'IK2*', and the cursor goes to the first call starting with IK2.
        m_rs->FindFirst(QStringLiteral("secall LIKE '") + prefisso + QStringLiteral("*'"));
        if (m_rs->NoMatch()) {
            m_messages.mostra(QStringLiteral("Call non trovato"), msg::OkSolo, QString(), this);
            m_rs->setBookmark(posizione);
        }
    } catch (const store::EngineError &e) {
        mostraErrore(QStringLiteral("Ricerca del call non riuscita."), e.message());
    }
    rivedi();
}

bool Tarvoni::mostraSezione(const QString &codice)
{
    // Returns false without searching while the table is empty or a record is being written; on a
    // miss the cursor goes back to where it was.
    if (conteggio() <= 0 || flaginsert || flagmodify)
        return false;
    bool trovata = false;
    try {
        const QByteArray posizione = m_rs->Bookmark();
        QString valore = codice;
        // Quotes in the code are doubled so that the value stays inside the quoted literal.
        m_rs->FindFirst(QStringLiteral("secodice = '") + valore.replace(u'\'', QStringLiteral("''")) + u'\'');
        trovata = !m_rs->NoMatch();
        if (!trovata)
            m_rs->setBookmark(posizione);
    } catch (const store::EngineError &e) {
        mostraErrore(QStringLiteral("Ricerca della sezione non riuscita."), e.message());
    }
    rivedi();
    return trovata;
}

QString Tarvoni::codiceInModifica() const
{
    // Empty unless an insert or modify is under way.
    return flaginsert || flagmodify ? ui->txtsecodice->text().trimmed() : QString();
}

void Tarvoni::aggiorna()
{
    if (flaginsert || flagmodify)
        return;
    // A call being typed (box focused and modified) survives the reload. setText clears the
    // modified flag, so the flag is set again.
    const bool cercando = ui->txtsecall->hasFocus() && ui->txtsecall->isModified();
    const QString scritto = ui->txtsecall->text();
    rivedi();
    if (cercando) {
        ui->txtsecall->setText(scritto);
        ui->txtsecall->setModified(true);
    }
}

void Tarvoni::txtsewwlocator_LostFocus()
{
    // Only the distance uses the upper-case locator; the box keeps the text as typed until rivedi.
    ui->txtqrb->setText(m_sessione.testoQrb(ui->txtsewwlocator->text().toUpper()));
}

// ---------------------------------------------------------------- save, insert, delete

void Tarvoni::cmdmodify_Click()
{
    prendiFuoco(ui->cmdmodify);
    ui->cmdconferma->setEnabled(true);
    flagmodify = true;
    sblocca();
    // A record with no contact yet, and a radio connected: the contact being made now.
    const std::optional<Radio> r = radio ? radio() : std::nullopt;
    if (!r || !ui->txtsedata->text().trimmed().isEmpty() || !ui->txtseora->text().trimmed().isEmpty())
        return;
    const QDateTime ora = orologio().toUTC();
    ui->txtsedata->setText(store::formatUserDate(ora.date()));
    // Example: UTC 14:05 on orologio gives "14.05". Frequency and mode are filled only where their
    // boxes are empty and the radio has a value.
    ui->txtseora->setText(ora.toString(QStringLiteral("hh.mm")));
    if (ui->txtsefrequenza->text().trimmed().isEmpty() && r->mhz > 0)
        ui->txtsefrequenza->setText(store::formatUserNumber(r->mhz));
    if (ui->txtsemodo->text().trimmed().isEmpty() && !r->modo.isEmpty())
        ui->txtsemodo->setText(r->modo);
}

void Tarvoni::cmdinsert_Click()
{
    prendiFuoco(ui->cmdinsert);
    ui->cmdconferma->setEnabled(true);
    flaginsert = true;
    m_messages.rispostamessaggio = static_cast<qint16>(m_messages.mostra(
        QStringLiteral("Duplico le informazioni"), msg::SiNo, QStringLiteral("Inserimento"), this));
    // With Sì, the shown record's values stay as the start of the new record. Otherwise the
    // identity boxes are cleared, while date, time, mode, frequency and both reports are kept
    // either way.
    if (m_messages.rispostamessaggio == msg::Si)
        return;
    for (QLineEdit *campo : {ui->txtsecodice, ui->txtsenome, ui->txtseindirizzo, ui->txtsecap, ui->txtsecittà,
                             ui->txtseprovincia, ui->txtserecapito, ui->txtsenomededica, ui->txtseqslmanager,
                             ui->txtsecall, ui->txtsespecial, ui->txtsewwlocator, ui->txtqrb})
        campo->clear();
}

void Tarvoni::cmdconferma_Click()
{
    prendiFuoco(ui->cmdconferma);
    // Modify needs a current record; insert works on an empty table but still needs an open
    // cursor.
    if (!m_rs || (!flaginsert && conteggio() < 1))
        return;  // nothing to modify in an empty table
    // A date that is no date never reaches the archive (an empty box leaves no date).
    if (!dataAccettabile()) {
        // The message is shown only if the leave handler has not just shown it; the focus then
        // goes back to the date box for correction.
        if (!m_dataRifiutata)
            txtsedata_LostFocus();
        m_dataRifiutata = false;
        ui->txtsedata->setFocus(Qt::OtherFocusReason);
        ui->txtsedata->selectAll();
        return;
    }
    m_dataRifiutata = false;
    // Disabled while writing; the failure path enables it again.
    ui->cmdconferma->setEnabled(false);
    chiudiListe();
    try {
        if (flaginsert)
            m_rs->AddNew();
        else
            m_rs->Edit();
        auto testo = [](const QLineEdit *campo) { return QVariant(testoNonNullo(campo->text())); };
        auto maiuscolo = [](const QLineEdit *campo) {
            return QVariant(testoNonNullo(campo->text().toUpper()));
        };
        // An empty box leaves no number (a log shows nothing there, not 0).
        auto numero = [](const QLineEdit *campo) {
            // Otherwise the value store::leadingNumber reads from the box, so an empty RST box
            // stores Null instead of 0.
            return campo->text().trimmed().isEmpty() ? QVariant()
                                                     : QVariant(store::leadingNumber(campo->text()));
        };
        // Call, mode, locator, province, QSL manager and special are stored upper-case; the other
        // text fields are stored as typed.
        m_rs->Collect(QStringLiteral("secall"), maiuscolo(ui->txtsecall));
        m_rs->Collect(QStringLiteral("sedata"), testo(ui->txtsedata));
        m_rs->Collect(QStringLiteral("seora"), testo(ui->txtseora));
        m_rs->Collect(QStringLiteral("sefrequenza"), numero(ui->txtsefrequenza));
        m_rs->Collect(QStringLiteral("semodo"), maiuscolo(ui->txtsemodo));
        m_rs->Collect(QStringLiteral("serst_dato"), numero(ui->txtserst_dato));
        m_rs->Collect(QStringLiteral("serst_ricevuto"), numero(ui->txtserst_ricevuto));
        m_rs->Collect(QStringLiteral("secodice"), testo(ui->txtsecodice));
        m_rs->Collect(QStringLiteral("senome"), testo(ui->txtsenome));
        m_rs->Collect(QStringLiteral("seindirizzo"), testo(ui->txtseindirizzo));
        m_rs->Collect(QStringLiteral("sewwlocator"), maiuscolo(ui->txtsewwlocator));
        m_rs->Collect(QStringLiteral("secap"), testo(ui->txtsecap));
        m_rs->Collect(QStringLiteral("secittà"), testo(ui->txtsecittà));
        m_rs->Collect(QStringLiteral("seprovincia"), maiuscolo(ui->txtseprovincia));
        m_rs->Collect(QStringLiteral("seqslmanager"), maiuscolo(ui->txtseqslmanager));
        m_rs->Collect(QStringLiteral("serecapito"), testo(ui->txtserecapito));
        m_rs->Collect(QStringLiteral("senomededica"), testo(ui->txtsenomededica));
        m_rs->Collect(QStringLiteral("sespecial"), maiuscolo(ui->txtsespecial));

        // The three checked letters are written here; with "non lavorato" checked, this chain
        // writes no status.
        if (ui->optlavorato->isChecked())
            m_rs->Collect(QStringLiteral("sestatus"), diploma::STATO_LAVORATO);
        else if (ui->optconfermato->isChecked())
            m_rs->Collect(QStringLiteral("sestatus"), diploma::STATO_CONFERMATO);
        else if (ui->optaccreditato->isChecked())
            m_rs->Collect(QStringLiteral("sestatus"), diploma::STATO_ACCREDITATO);
        if (ui->optnonlavorato->isChecked()) {
            // A contact with its date and time is worked, whatever the option says.
            auto pieno = [this](const QString &nome) {
                // Reads the edit buffer just filled by Collect, so the test sees the typed date
                // and time.
                const QVariant v = m_rs->Fields(nome).Value;
                return !v.isNull() && !testoValore(v).isEmpty();
            };
            if (pieno(QStringLiteral("sedata")) && pieno(QStringLiteral("seora")))
                m_rs->Collect(QStringLiteral("sestatus"), diploma::STATO_LAVORATO);
        }
        m_rs->Update();
    } catch (const store::EngineError &e) {
        // Nothing is written and nothing typed is lost: the mode stays, ready to try again.
        try {
            // Cancelled only if still editing. A second failure is swallowed, so the message shows
            // the first error.
            if (m_rs->editing())
                m_rs->CancelUpdate();
        } catch (const store::EngineError &) {
        }
        ui->cmdconferma->setEnabled(true);
        mostraErrore(QStringLiteral("Il record non è stato salvato."), e.message());
        return;
    }

    // After a modify the grid and boxes are refreshed. After an insert the cursor is reopened, so
    // the new record takes its place in code order.
    if (!flaginsert) {
        dtctarvoni->refresh();
        rivedi();
    } else {
        try {
            m_rs = m_sessione.apriCursore(store::query(store::ORDINE_CODICE));
        } catch (const store::EngineError &e) {
            mostraErrore(QStringLiteral("Impossibile rileggere l'archivio delle sezioni."), e.message());
        }
        dtctarvoni->setRecordset(m_rs);
        rivedi();
    }
    flaginsert = false;
    flagmodify = false;
    // The form goes back to browse mode, with the focus in the call box.
    ui->txtsecall->setFocus(Qt::OtherFocusReason);
    emit modificaFinita();
}

void Tarvoni::cmddelete_Click()
{
    prendiFuoco(ui->cmddelete);
    m_messages.stilemessaggio = QStringLiteral("36");
    m_messages.titolomessaggio = QStringLiteral("Cancellazione");
    m_messages.testomessaggio = QStringLiteral("Confermi cancellazione");
    // The style is passed as the integer parsed from stilemessaggio.
    m_messages.rispostamessaggio = static_cast<qint16>(m_messages.mostra(
        m_messages.testomessaggio, m_messages.stilemessaggio.toInt(), m_messages.titolomessaggio, this));
    // Nothing is deleted unless the table has a record and the answer is Sì.
    if (conteggio() < 1 || m_messages.rispostamessaggio != msg::Si)
        return;
    try {
        m_rs->Delete();
        // After the delete the cursor moves on. Example: deleting record 3 of 3 hits the end, so
        // MovePrevious shows the new last record, 2.
        m_rs->MoveNext();
        if (m_rs->eof() && m_rs->RecordCount() > 0)
            m_rs->MovePrevious();
    } catch (const store::EngineError &e) {
        mostraErrore(QStringLiteral("Il record non è stato cancellato."), e.message());
    }
    // The grid is refreshed even after a failed delete, so it matches the cursor.
    dtctarvoni->refresh();
    rivedi();
}

// ---------------------------------------------------------------- search

void Tarvoni::cmdcerca_Click()
{
    prendiFuoco(ui->cmdcerca);
    // The search needs a record whose bookmark it can come back to.
    if (conteggio() < 1 || !m_ricerca)
        return;  // no record, no position to come back to
    Ricerca &r = *m_ricerca;
    QByteArray posizione;
    try {
        posizione = m_rs->Bookmark();
    } catch (const store::EngineError &) {
    }
    // Goes back to the last saved bookmark; an empty bookmark, from a failed read, is left alone.
    auto ritorna = [&] {
        try {
            if (!posizione.isEmpty())
                m_rs->setBookmark(posizione);
        } catch (const store::EngineError &) {
        }
    };
    // The dialog opens again after each miss, until a match or a cancel ends the loop.
    for (;;) {
        r.ricercaannullata = false;
        r.nontrovato = true;
        // Field names are loaded into the dialog only while it reports none.
        if (r.campiricerca == 0) {
            QStringList nomi;
            try {
                for (int i = 0; i < m_rs->fieldCount(); ++i)
                    nomi.append(m_rs->Fields(i).Name);
            } catch (const store::EngineError &) {
            }
            r.caricaCampi(nomi);
        }
        r.mostra();
        // The form may have closed, or the cursor gone, while the dialog was open.
        if (m_inChiusura || !m_rs)
            return;
        if (!r.ricercaannullata) {
            try {
                const store::Field campo = m_rs->Fields(r.campoScelto());
                // The bookmark is taken again before each Find, so a miss returns to where this
                // attempt started.
                posizione = m_rs->Bookmark();
                QString valore = r.valorericerca;
                if (campo.Type == store::dbText || campo.Type == store::dbMemo)
                    valore = u'\'' + valore.replace(u'\'', QStringLiteral("''")) + u'\'';
                // Field, operator and value joined by spaces. Example: operator = and value 12 on
                // a numeric field give campoquadre(name) + " = 12".
                r.criterioricerca = campoquadre(campo.Name) + u' ' + r.operatorericerca + u' ' + valore;
                // 0 finds the first match, 1 the next, 2 the previous, and any other value the
                // last.
                switch (r.tiporicerca) {
                case 0:
                    m_rs->FindFirst(r.criterioricerca);
                    break;
                case 1:
                    m_rs->FindNext(r.criterioricerca);
                    break;
                case 2:
                    m_rs->FindPrevious(r.criterioricerca);
                    break;
                default:
                    m_rs->FindLast(r.criterioricerca);
                    break;
                }
                r.nontrovato = m_rs->NoMatch();
            } catch (const store::EngineError &) {
                // A criterion the engine refuses (text for a number) finds nothing.
                r.nontrovato = true;
            }
        }
        // A cancel restores the starting position and redisplays it.
        if (r.ricercaannullata) {
            ritorna();
            rivedi();
            return;
        }
        if (!r.nontrovato) {
            rivedi();
            return;
        }
        // On a miss: beep, message, back to the position, then the dialog again.
        m_messages.beep();
        m_messages.mostra(QStringLiteral("Codice non trovato"), msg::EsclamativoOk, QString(), this);
        ritorna();
    }
}
