/*
 * The live-spots window. It places ModelloSegnalazioni behind FiltroSegnalazioni in the grid,
 * sizes the columns and the window from the font, and shows the state of the cluster, WSJT-X and
 * radio from the centre's signals. When a settings box is left or a check box clicked, the change
 * goes through cambia. cambia writes only the changed keys to the station's ini file, then gives
 * the new settings to the centre. Actions on a row leave as signals: apriScheda carries the
 * section code and registraQso the row id. When the filter or the pause changes, the current cell
 * is found again by row id.
 */
#include "segnalazioni/segnalazioni.h"

#include "app/sessione.h"
#include "app/stazione.h"
#include "app/testovisibile.h"
#include "diretta/centro.h"
#include "finestre/scala.h"
#include "finestre/tasti.h"
#include "segnalazioni/delegato.h"
#include "segnalazioni/impostazioni.h"
#include "segnalazioni/modello.h"
#include "ui_segnalazioni.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>

#include <cmath>

using segnalazioni::FiltroSegnalazioni;
using segnalazioni::ModelloSegnalazioni;

namespace {

// The text as wide as the label may be, elided past it; the whole text as tooltip then.
void limitato(QLabel *l, const QString &testo)
{
    constexpr qsizetype MASSIMO = 300;
    QString visibile = testoVisibile(testo);
    // The tooltip holds at most 1200 characters and the label at most 300 plus an ellipsis. A
    // 500-character text shows 300 characters and … in the label, with all 500 in the tooltip.
    const QString intero = visibile.left(4 * MASSIMO);
    if (visibile.size() > MASSIMO)
        visibile = visibile.left(MASSIMO) + u'…';
    // A single-line label is also elided to its maximum width, which the constructor sets for
    // every label passed here.
    if (!l->wordWrap())
        visibile = l->fontMetrics().elidedText(visibile, Qt::ElideRight, l->maximumWidth());
    l->setText(visibile);
    // No tooltip when nothing was cut.
    l->setToolTip(visibile == intero ? QString() : intero);
}

}  // namespace

Segnalazioni::Segnalazioni(diretta::CentroDiretta *centro, Sessione &sessione, const Stazione &stazione,
                           QWidget *parent)
    : QWidget(parent)
    , m_sessione(sessione)
    , m_stazione(stazione)
    , ui(new Ui::Segnalazioni)
    , m_modello(new ModelloSegnalazioni(this))
    , m_filtro(new FiltroSegnalazioni(this))
{
    ui->setupUi(this);
    app::adattaAlloSchermo(this);
    setWindowIcon(QIcon(m_sessione.fileIcona()));
    m_filtro->setSourceModel(m_modello);
    ui->dbgsegnalazioni->setModel(m_filtro);
    ui->dbgsegnalazioni->setItemDelegate(new segnalazioni::DelegatoSegnalazioni(ui->dbgsegnalazioni));
    ui->dbgsegnalazioni->verticalHeader()->setVisible(false);
    // One row height for all rows, from the font plus a margin.
    ui->dbgsegnalazioni->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);

    // Widths from the font, not from the rows: a row arrives every few seconds.
    const QFontMetrics fm(ui->dbgsegnalazioni->font());
    QHeaderView *intestazione = ui->dbgsegnalazioni->horizontalHeader();
    // Interactive: the user can drag the widths. No column stretches, so the grid may scroll
    // sideways.
    intestazione->setSectionResizeMode(QHeaderView::Interactive);
    intestazione->setStretchLastSection(false);
    const std::pair<int, const char *> larghezze[] = {
        {ModelloSegnalazioni::Ora, "00:00"},
        {ModelloSegnalazioni::Fonte, "WSJT-X"},
        {ModelloSegnalazioni::Nominativo, "IQ0XXX/P"},
        {ModelloSegnalazioni::Sezione, "Sezione"},
        {ModelloSegnalazioni::Nome, "Sezione di Reggio Emilia"},
        {ModelloSegnalazioni::Stato, "Non lavorato"},
        {ModelloSegnalazioni::KHz, "144174,0"},
        {ModelloSegnalazioni::Banda, "Banda"},
        {ModelloSegnalazioni::Modo, "MFSK"},
        {ModelloSegnalazioni::SpotterSnr, "Spotter/SNR"},
        {ModelloSegnalazioni::Km, "20000"},
        {ModelloSegnalazioni::Gradi, "Gradi"},
        {ModelloSegnalazioni::Ascolti, "sentita 99 volte in 30 giorni"},
    };
    // Each column is as wide as its sample text plus 16 pixels, but never narrower than its header
    // needs.
    for (const auto &[colonna, campione] : larghezze)
        intestazione->resizeSection(colonna, qMax(fm.horizontalAdvance(QLatin1String(campione)) + 16,
                                                  intestazione->sectionSizeHint(colonna)));
    // The comment as wide as a comment of the program's own, heading whole: a column that
    // stretches gets nothing where the others fill the grid.
    intestazione->resizeSection(
        ModelloSegnalazioni::Commento,
        qMax(fm.horizontalAdvance(QStringLiteral("QSO registrato: sezione 0000 lavorata")) + 16,
             intestazione->sectionSizeHint(ModelloSegnalazioni::Commento)));
    // No column can be dragged narrower than a time.
    intestazione->setMinimumSectionSize(fm.horizontalAdvance(QStringLiteral("00:00")));
    // As wide as the columns, with room for a comment, as far as the screen allows: a larger
    // font makes every column wider.
    int colonne = intestazione->sectionSize(ModelloSegnalazioni::Commento);
    for (const auto &[colonna, campione] : larghezze)
        colonne += intestazione->sectionSize(colonna);
    // Example: columns adding up to 1500 pixels, plus margins, frame and scroll bar, are capped at
    // 1440 on a screen 1600 wide. The window only grows here, never shrinks.
    const QMargins margini = layout()->contentsMargins();
    int voluta = margini.left() + margini.right() + colonne + 2 * ui->dbgsegnalazioni->frameWidth() +
                 ui->dbgsegnalazioni->verticalScrollBar()->sizeHint().width();
    if (const QScreen *s = screen())
        voluta = qMin(voluta, s->availableGeometry().width() * 9 / 10);
    if (voluta > width())
        resize(voluta, height());

    // The station's own call appears as a hint while the box is empty.
    ui->txtcall->setPlaceholderText(m_stazione.stazcall);
    // A port has five digits: the node's name takes the room.
    ui->txtporta->setMaximumWidth(ui->txtporta->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) +
                                  16);

    connect(ui->cmbfiltro, &QComboBox::currentIndexChanged, this, &Segnalazioni::cmbfiltro_Click);
    connect(ui->chkpausa, &QCheckBox::clicked, this, &Segnalazioni::chkpausa_Click);
    connect(ui->dbgsegnalazioni, &QTableView::activated, this, &Segnalazioni::dbgsegnalazioni_DblClick);
    finestre::tabEsceDallaGriglia(ui->dbgsegnalazioni);
    // editingFinished, clicked and activated fire only on user action, so riempiControlli filling
    // these boxes writes nothing back.
    connect(ui->txthost, &QLineEdit::editingFinished, this, &Segnalazioni::txthost_LostFocus);
    connect(ui->txtporta, &QLineEdit::editingFinished, this, &Segnalazioni::txtporta_LostFocus);
    connect(ui->txtcall, &QLineEdit::editingFinished, this, &Segnalazioni::txtcall_LostFocus);
    connect(ui->chkavvio, &QCheckBox::clicked, this, &Segnalazioni::chkavvio_Click);
    connect(ui->cmdconnetti, &QPushButton::clicked, this, &Segnalazioni::cmdconnetti_Click);
    connect(ui->cmddisconnetti, &QPushButton::clicked, this, &Segnalazioni::cmddisconnetti_Click);
    connect(ui->chkregistra, &QCheckBox::clicked, this, &Segnalazioni::chkregistra_Click);
    connect(ui->chklavorate, &QCheckBox::clicked, this, &Segnalazioni::chklavorate_Click);
    connect(ui->cmdesci, &QPushButton::clicked, this, &Segnalazioni::cmdesci_Click);
    connect(ui->txtradiohost, &QLineEdit::editingFinished, this, &Segnalazioni::txtradiohost_LostFocus);
    connect(ui->txtradioporta, &QLineEdit::editingFinished, this, &Segnalazioni::txtradioporta_LostFocus);
    connect(ui->cboradiomodello, &QComboBox::activated, this, &Segnalazioni::cboradiomodello_Click);
    connect(ui->txtradiodispositivo, &QLineEdit::editingFinished, this,
            &Segnalazioni::txtradiodispositivo_LostFocus);
    connect(ui->txtradiovelocita, &QLineEdit::editingFinished, this, &Segnalazioni::txtradiovelocita_LostFocus);
    connect(ui->chkradioavvio, &QCheckBox::clicked, this, &Segnalazioni::chkradioavvio_Click);
    connect(ui->cmdradioconnetti, &QPushButton::clicked, this, &Segnalazioni::cmdradioconnetti_Click);
    connect(ui->cmdradiodisconnetti, &QPushButton::clicked, this, &Segnalazioni::cmdradiodisconnetti_Click);
    connect(ui->cmdregistra, &QPushButton::clicked, this, &Segnalazioni::cmdregistra_Click);
    // Ctrl+Invio on a row, or its context menu: the QSO with that station, logged now.
    for (const QKeySequence &tasti :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        // Both Return keys work, and only while the grid has focus.
        auto *scorciatoia = new QShortcut(tasti, ui->dbgsegnalazioni);
        scorciatoia->setContext(Qt::WidgetShortcut);
        connect(scorciatoia, &QShortcut::activated, this, &Segnalazioni::cmdregistra_Click);
    }
    auto *registra = new QAction(QStringLiteral("Registra QSO..."), ui->dbgsegnalazioni);
    registra->setObjectName(QStringLiteral("mnuregistra"));
    connect(registra, &QAction::triggered, this, &Segnalazioni::cmdregistra_Click);
    ui->dbgsegnalazioni->addAction(registra);
    // The grid's context menu shows the actions added to it.
    ui->dbgsegnalazioni->setContextMenuPolicy(Qt::ActionsContextMenu);
    ui->txtradioporta->setMaximumWidth(ui->txtporta->maximumWidth());
    ui->txtradiodispositivo->setMinimumWidth(
        ui->txtradiodispositivo->fontMetrics().horizontalAdvance(QStringLiteral("/dev/ttyUSB0")) + 16);
    ui->txtradiovelocita->setMaximumWidth(
        ui->txtradiovelocita->fontMetrics().horizontalAdvance(QStringLiteral("000000000")) + 16);
    // Item 0, with data 0, stays first; riempiModelli never removes it.
    ui->cboradiomodello->addItem(QStringLiteral("rigctld già avviato"), 0);
    // The models Hamlib knows, read without waiting: the list fills when rigctl answers.
    // The program holds the process: a window closed at once does not take it down mid-run.
    diretta::elencaModelli(QCoreApplication::instance(),
                           [finestra = QPointer<Segnalazioni>(this)](const QList<diretta::ModelloRadio> &modelli,
                                                                     const QString &) {
                               // The answer can arrive after this window is gone; the QPointer is
                               // then null and the list is dropped.
                               if (finestra)
                                   finestra->riempiModelli(modelli);
                           });

    // The count follows every change the filter reports, including a re-filter.
    connect(m_filtro, &QAbstractItemModel::rowsInserted, this, &Segnalazioni::conta);
    connect(m_filtro, &QAbstractItemModel::rowsRemoved, this, &Segnalazioni::conta);
    connect(m_filtro, &QAbstractItemModel::modelReset, this, &Segnalazioni::conta);
    connect(m_filtro, &QAbstractItemModel::layoutChanged, this, &Segnalazioni::conta);
    connect(m_modello, &ModelloSegnalazioni::inAttesaCambiato, this, &Segnalazioni::conta);
    // The oldest row leaves the list while the filter hides it: the filter tells nothing, the
    // list does.
    connect(m_modello, &QAbstractItemModel::rowsInserted, this, &Segnalazioni::conta);
    connect(m_modello, &QAbstractItemModel::rowsRemoved, this, &Segnalazioni::conta);
    connect(m_modello, &QAbstractItemModel::modelReset, this, &Segnalazioni::conta);

    // What a peer or a node sends may be a line of any length: the labels never widen the
    // window past the screen for it (the text is elided, whole in the tooltip).
    const int massimo = screen() ? screen()->availableGeometry().width() * 2 / 3 : 800;
    // Capped at two thirds of the screen, or at 800 pixels when the window has no screen yet.
    for (QLabel *l : {ui->lblconteggio, ui->lblcluster, ui->lblwsjtx, ui->lblradio, ui->lblstato})
        l->setMaximumWidth(massimo);

    // Done last, once the models and labels exist, because impostaCentro fills them.
    impostaCentro(centro);
}

Segnalazioni::~Segnalazioni()
{
    // Destroying the window takes the focus from its boxes: nothing may be written now.
    m_inChiusura = true;
    // The boxes' editingFinished links are cut, so focus lost during teardown does not reach their
    // handlers.
    for (QObject *campo : {ui->txthost, ui->txtporta, ui->txtcall, ui->txtradiohost, ui->txtradioporta,
                           ui->txtradiodispositivo, ui->txtradiovelocita})
        disconnect(campo, nullptr, this, nullptr);
    delete ui;
}

void Segnalazioni::impostaCentro(diretta::CentroDiretta *centro)
{
    // The old centre's links are cut first, so its signals stop reaching this window.
    for (const auto &c : std::as_const(m_collegamenti))
        disconnect(c);
    m_collegamenti.clear();
    m_centro = centro;
    m_modello->impostaCentro(centro);
    if (centro) {
        m_collegamenti << connect(centro, &diretta::CentroDiretta::statoCambiato, this,
                                  &Segnalazioni::mostraFonti)
                       << connect(centro, &diretta::CentroDiretta::registrazioneFallita, this,
                                  &Segnalazioni::mostraMessaggio)
                       << connect(centro, &diretta::CentroDiretta::notizia, this, &Segnalazioni::mostraMessaggio)
                       << connect(&centro->radio(), &diretta::Radio::statoCambiato, this, &Segnalazioni::mostraRadio)
                       << connect(&centro->radio(), &diretta::Radio::frequenzaCambiata, this,
                                  &Segnalazioni::mostraRadio)
                       << connect(&centro->radio(), &diretta::Radio::sintonizzata, this,
                                  [this](bool, const QString &testo) { mostraMessaggio(testo); })
                       << connect(centro, &QObject::destroyed, this, [this] {
                              // The window stays open with no centre: mostraFonti shows the
                              // sources as off and disables the controls through riempiControlli.
                              m_centro = nullptr;
                              mostraFonti();
                          });
    }
    riempiControlli();
    mostraFonti();
    conta();
}

void Segnalazioni::riempiControlli()
{
    // Without a centre the frames and the register button are disabled, and the boxes keep what
    // they showed.
    const bool attivo = !m_centro.isNull();
    for (QWidget *w : {static_cast<QWidget *>(ui->frcluster), static_cast<QWidget *>(ui->frwsjtx),
                       static_cast<QWidget *>(ui->frradio), static_cast<QWidget *>(ui->cmdregistra)})
        w->setEnabled(attivo);
    if (!attivo)
        return;
    const diretta::Impostazioni &i = m_centro->impostazioni();
    ui->txthost->setText(i.host);
    ui->txtporta->setText(QString::number(i.porta));
    ui->txtcall->setText(i.call);
    ui->chkavvio->setChecked(i.clusterAllAvvio);
    ui->chkregistra->setChecked(i.registraWsjtx);
    ui->chklavorate->setChecked(i.avvisaLavorate);
    ui->txtradiohost->setText(i.radio.host);
    ui->txtradioporta->setText(QString::number(i.radio.porta));
    ui->txtradiodispositivo->setText(i.radio.dispositivo);
    // A speed of 0 or less shows as an empty box.
    ui->txtradiovelocita->setText(i.radio.velocita > 0 ? QString::number(i.radio.velocita) : QString());
    ui->chkradioavvio->setChecked(i.radioAllAvvio);
    // A model not in the list is added as modello N, so the stored choice is shown and kept even
    // before the Hamlib list arrives.
    int m = ui->cboradiomodello->findData(i.radio.modello);
    if (m < 0) {
        ui->cboradiomodello->addItem(QStringLiteral("modello %1").arg(i.radio.modello), i.radio.modello);
        m = ui->cboradiomodello->count() - 1;
    }
    ui->cboradiomodello->setCurrentIndex(m);
}

void Segnalazioni::mostraFonti()
{
    if (!m_centro) {
        ui->lblcluster->setText(QStringLiteral("Cluster: spento"));
        ui->lblwsjtx->setText(QStringLiteral("WSJT-X: spento"));
        riempiControlli();
        return;
    }
    limitato(ui->lblcluster, QStringLiteral("Cluster: ") + m_centro->statoCluster().testo);
    limitato(ui->lblwsjtx, QStringLiteral("WSJT-X: ") + m_centro->statoWsjtx().testo);
    // Disconnect stays enabled in every cluster state except off.
    ui->cmddisconnetti->setEnabled(m_centro->statoCluster().tipo != diretta::StatoFonte::Spenta);
    mostraRadio();
}

void Segnalazioni::mostraRadio()
{
    if (!m_centro) {
        ui->lblradio->setText(QStringLiteral("Radio scollegata"));
        return;
    }
    const diretta::Radio &r = m_centro->radio();
    const diretta::Radio::Stato st = r.stato();
    QString testo;
    if (st.tipo == diretta::Radio::Tipo::Connessa && r.frequenza() > 0) {
        // Trimmed so an empty mode leaves no trailing space.
        testo = QStringLiteral("Radio: %1 kHz %2").arg(diretta::testoKHz(r.frequenza()), r.modo()).trimmed();
    } else {
        // The client's words are a sentence of their own ("la radio non risponde").
        testo = st.testo.isEmpty() ? QStringLiteral("radio scollegata") : st.testo;
        // The text is never empty here, so its first letter can always be capitalised.
        testo[0] = testo[0].toUpper();
    }
    limitato(ui->lblradio, testo);
    // Disconnect stays enabled in every radio state except off.
    ui->cmdradiodisconnetti->setEnabled(st.tipo != diretta::Radio::Tipo::Spenta);
}

void Segnalazioni::riempiModelli(const QList<diretta::ModelloRadio> &modelli)
{
    // The current model is kept by number across the rebuild.
    const int scelto = ui->cboradiomodello->currentData().toInt();
    // No change signals while the list is emptied and refilled, so the passing selections are not
    // taken as the user's.
    QSignalBlocker blocco(ui->cboradiomodello);
    // Removes every item except item 0.
    while (ui->cboradiomodello->count() > 1)
        ui->cboradiomodello->removeItem(1);
    for (const diretta::ModelloRadio &m : modelli)
        ui->cboradiomodello->addItem(QStringLiteral("%1 %2 (%3)").arg(m.marca, m.nome).arg(m.numero), m.numero);
    int i = ui->cboradiomodello->findData(scelto);
    // A model missing from the new list is appended as modello N, as riempiControlli does.
    if (i < 0) {
        ui->cboradiomodello->addItem(QStringLiteral("modello %1").arg(scelto), scelto);
        i = ui->cboradiomodello->count() - 1;
    }
    ui->cboradiomodello->setCurrentIndex(i);
}


void Segnalazioni::mostraMessaggio(const QString &testo)
{
    limitato(ui->lblstato, testo);
}

void Segnalazioni::impostaRaccolta(int millisecondi)
{
    m_modello->impostaRaccolta(millisecondi);
}

void Segnalazioni::mostraMancati(const QStringList &mancati)
{
    if (mancati.isEmpty())
        return;
    // One notice is shown whole; several show the count and the last one.
    mostraMessaggio(mancati.size() == 1
                        ? QStringLiteral("Avviso arrivato a finestra chiusa: %1").arg(mancati.last())
                        : QStringLiteral("%1 avvisi arrivati a finestra chiusa; l'ultimo: %2")
                              .arg(mancati.size())
                              .arg(mancati.last()));
    // Set after mostraMessaggio, so this tooltip replaces the label's own. It lists every missed
    // notice, one per line, cut at 20000 characters.
    ui->lblstato->setToolTip(testoVisibile(mancati.join(u'\n')).left(20000));
}

void Segnalazioni::conta()
{
    // Example: 12 of 40 rows shown while paused with 3 waiting gives Segnalazioni mostrate: 12 di
    // 40 (scorrimento fermo: 3 nuove in attesa).
    QString testo = QStringLiteral("Segnalazioni mostrate: %1 di %2")
                        .arg(m_filtro->rowCount())
                        .arg(m_modello->rowCount());
    if (m_modello->fermo())
        testo += m_modello->inAttesa() == 1
                     ? QStringLiteral(" (scorrimento fermo: 1 nuova in attesa)")
                     : QStringLiteral(" (scorrimento fermo: %1 nuove in attesa)").arg(m_modello->inAttesa());
    limitato(ui->lblconteggio, testo);
}

void Segnalazioni::cmbfiltro_Click()
{
    // The current cell is taken by row id before re-filtering and found again afterwards, since
    // rows move or vanish in the proxy.
    const Scelta prima = scelta();
    // Clamped to the four choices, so an empty combo's -1 gives DaLavorare.
    m_filtro->impostaScelta(FiltroSegnalazioni::Scelta(qBound(0, ui->cmbfiltro->currentIndex(), 3)));
    scegli(prima);
    conta();
}

void Segnalazioni::chkpausa_Click()
{
    const Scelta prima = scelta();
    // Restarting resets the model, which loses the current cell, so it is found again by id.
    m_modello->fermaScorrimento(ui->chkpausa->isChecked());
    scegli(prima);
    conta();
}

Segnalazioni::Scelta Segnalazioni::scelta() const
{
    const QModelIndex attuale = ui->dbgsegnalazioni->currentIndex();
    const QModelIndex i = m_filtro->mapToSource(attuale);
    // The id and column of the current cell, or an empty Scelta when no cell is current.
    return i.isValid() ? Scelta{m_modello->riga(i.row()).id, attuale.column()} : Scelta{};
}

void Segnalazioni::scegli(const Scelta &scelta)
{
    // No row was chosen before, so there is nothing to restore.
    if (scelta.id <= 0)
        return;
    // Linear search by id. If the row is now hidden by the filter or gone from the list, the
    // current cell stays where the view left it.
    for (int r = 0; r < m_modello->rowCount(); ++r) {
        if (m_modello->riga(r).id != scelta.id)
            continue;
        const QModelIndex i = m_filtro->mapFromSource(m_modello->index(r, scelta.colonna));
        if (i.isValid())
            ui->dbgsegnalazioni->setCurrentIndex(i);
        return;
    }
}

// activated comes from a double click or from Return, as the platform decides.
void Segnalazioni::dbgsegnalazioni_DblClick(const QModelIndex &indice)
{
    // A decode of WSJT-X is answered there, as a double click in its own window would: the
    // user is about to call the station.
    const qint64 id = indice.data(ModelloSegnalazioni::RUOLO_ID).toLongLong();
    // A decode is answered in WSJT-X and handling stops here: no tuning and no record form.
    if (const diretta::Segnalazione *s = m_centro ? m_centro->riga(id) : nullptr; s && s->decode) {
        QString esito;
        m_centro->rispondi(id, &esito);
        mostraMessaggio(esito);
        return;
    }
    // A spot: the radio goes there first (when one is connected), then the record form opens.
    if (const diretta::Segnalazione *s = m_centro ? m_centro->riga(id) : nullptr;
        s && s->kHz > 0 && m_centro->radio().stato().tipo == diretta::Radio::Tipo::Connessa) {
        diretta::Radio &radio = m_centro->radio();
        // kHz is converted to Hz and rounded: 14025.5 kHz tunes to 14025500 Hz. The mode comes
        // from the spot's mode, its frequency and the modes the radio offers.
        radio.sintonizza(quint64(std::llround(s->kHz * 1000)),
                         diretta::modoPerSpot(s->modo, s->kHz, radio.modiRadio()));
    }
    const QString codice = indice.data(ModelloSegnalazioni::RUOLO_CODICE).toString();
    // A row with no section code opens nothing.
    if (!codice.isEmpty())
        emit apriScheda(codice);
}

void Segnalazioni::cambia(const std::function<void(diretta::Impostazioni &)> &modifica)
{
    // Ignored with no centre, or while the window is being destroyed.
    if (!m_centro || m_inChiusura)
        return;
    // scriviImpostazioni compares before and after, so only the key the lambda changed is
    // rewritten in the file.
    const diretta::Impostazioni prima = m_centro->impostazioni();
    diretta::Impostazioni dopo = prima;
    modifica(dopo);
    if (!segnalazioni::scriviImpostazioni(m_stazione.fileini, prima, dopo))
        mostraMessaggio(
            QStringLiteral("Impossibile scrivere le impostazioni in %1: valgono fino alla chiusura "
                           "del programma.")
                .arg(QFileInfo(m_stazione.fileini).fileName()));
    // Applied even when writing the file failed, so the change holds for this run.
    m_centro->impostaImpostazioni(dopo);
}

void Segnalazioni::txthost_LostFocus()
{
    const QString host = ui->txthost->text().trimmed();
    cambia([&](diretta::Impostazioni &i) { i.host = host; });
}

void Segnalazioni::txtporta_LostFocus()
{
    if (!m_centro || m_inChiusura)
        return;
    // An empty box gives 0, and with it the default port. Text that is not a number or is out of
    // range makes numero explain why and put back the current port.
    const auto n =
        numero(ui->txtporta, QStringLiteral("Porta del cluster"), 1, 65535, m_centro->impostazioni().porta);
    if (!n)
        return;
    const quint16 porta = *n > 0 ? quint16(*n) : diretta::Impostazioni().porta;
    ui->txtporta->setText(QString::number(porta));
    cambia([&](diretta::Impostazioni &i) { i.porta = porta; });
}

void Segnalazioni::txtcall_LostFocus()
{
    const QString call = ui->txtcall->text().trimmed().toUpper();
    // The box shows the upper-cased call exactly as stored.
    ui->txtcall->setText(call);
    cambia([&](diretta::Impostazioni &i) { i.call = call; });
}

void Segnalazioni::chkavvio_Click()
{
    const bool avvio = ui->chkavvio->isChecked();
    cambia([&](diretta::Impostazioni &i) { i.clusterAllAvvio = avvio; });
}

void Segnalazioni::cmdconnetti_Click()
{
    if (!m_centro)
        return;
    // An access key leaves the focus in the box the user typed in: its value counts too.
    txthost_LostFocus();
    // Applied one after another, so connettiCluster reads the host, port and call as typed.
    txtporta_LostFocus();
    txtcall_LostFocus();
    m_centro->connettiCluster();
}

void Segnalazioni::cmddisconnetti_Click()
{
    if (m_centro)
        m_centro->disconnettiCluster();
}

std::optional<int> Segnalazioni::numero(QLineEdit *casella, const QString &cosa, int minimo, int massimo,
                                        int attuale)
{
    const QString testo = casella->text().trimmed();
    // Empty text is accepted and returns 0; anything else must be an integer from minimo to
    // massimo. Example with 1-65535: 70000 or abc shows a message and puts back the current value,
    // or a blank when that is 0 or less.
    bool ok = testo.isEmpty();
    const int n = testo.isEmpty() ? 0 : testo.toInt(&ok);
    if (!ok || (!testo.isEmpty() && (n < minimo || n > massimo))) {
        mostraMessaggio(QStringLiteral("%1 non valida: «%2». Serve un numero da %3 a %4.")
                            .arg(cosa, testo)
                            .arg(minimo)
                            .arg(massimo));
        casella->setText(attuale > 0 ? QString::number(attuale) : QString());
        return std::nullopt;
    }
    return n;
}

void Segnalazioni::txtradiohost_LostFocus()
{
    if (!m_centro || m_inChiusura)
        return;
    QString host = ui->txtradiohost->text().trimmed();
    if (host.isEmpty())
        host = diretta::ImpostazioniRadio().host;
    ui->txtradiohost->setText(host);
    cambia([&](diretta::Impostazioni &i) { i.radio.host = host; });
}

void Segnalazioni::txtradioporta_LostFocus()
{
    if (!m_centro || m_inChiusura)
        return;
    const auto n = numero(ui->txtradioporta, QStringLiteral("Porta della radio"), 1, 65535,
                          m_centro->impostazioni().radio.porta);
    if (!n)
        return;
    // An empty box gives the default radio port; the box then shows the port stored.
    const quint16 porta = *n > 0 ? quint16(*n) : diretta::ImpostazioniRadio().porta;
    ui->txtradioporta->setText(QString::number(porta));
    cambia([&](diretta::Impostazioni &i) { i.radio.porta = porta; });
}

void Segnalazioni::cboradiomodello_Click()
{
    const int modello = ui->cboradiomodello->currentData().toInt();
    cambia([&](diretta::Impostazioni &i) { i.radio.modello = modello; });
}

void Segnalazioni::txtradiodispositivo_LostFocus()
{
    const QString dispositivo = ui->txtradiodispositivo->text().trimmed();
    cambia([&](diretta::Impostazioni &i) { i.radio.dispositivo = dispositivo; });
}

void Segnalazioni::txtradiovelocita_LostFocus()
{
    if (!m_centro || m_inChiusura)
        return;
    const auto n = numero(ui->txtradiovelocita, QStringLiteral("Velocità della porta della radio"), 300,
                          10000000, m_centro->impostazioni().radio.velocita);
    // An empty box stores 0, which riempiControlli shows as empty again.
    if (n)
        cambia([&](diretta::Impostazioni &i) { i.radio.velocita = *n; });
}

void Segnalazioni::chkradioavvio_Click()
{
    const bool avvio = ui->chkradioavvio->isChecked();
    cambia([&](diretta::Impostazioni &i) { i.radioAllAvvio = avvio; });
}

void Segnalazioni::cmdradioconnetti_Click()
{
    if (!m_centro)
        return;
    // An access key leaves the focus in the box the user typed in: its value counts too.
    txtradiohost_LostFocus();
    txtradioporta_LostFocus();
    txtradiodispositivo_LostFocus();
    txtradiovelocita_LostFocus();
    // The label is refreshed right away, without waiting for the radio's signals.
    m_centro->connettiRadio();
    mostraRadio();
}

void Segnalazioni::cmdradiodisconnetti_Click()
{
    if (m_centro)
        m_centro->disconnettiRadio();
    mostraRadio();
}

void Segnalazioni::cmdregistra_Click()
{
    const QModelIndex scelta = ui->dbgsegnalazioni->currentIndex();
    // 0 is sent when no cell is current.
    emit registraQso(scelta.isValid() ? scelta.data(ModelloSegnalazioni::RUOLO_ID).toLongLong() : 0);
}

void Segnalazioni::chkregistra_Click()
{
    const bool registra = ui->chkregistra->isChecked();
    cambia([&](diretta::Impostazioni &i) { i.registraWsjtx = registra; });
}

void Segnalazioni::chklavorate_Click()
{
    const bool lavorate = ui->chklavorate->isChecked();
    cambia([&](diretta::Impostazioni &i) { i.avvisaLavorate = lavorate; });
}

void Segnalazioni::cmdesci_Click()
{
    // The window closes first, then the session's menu is shown.
    close();
    m_sessione.mostraMenu();
}

void Segnalazioni::closeEvent(QCloseEvent *event)
{
    // WSJT-X keeps a highlight until told otherwise: nobody looks at them now.
    if (m_centro)
        m_centro->cancellaEvidenziati();
    QWidget::closeEvent(event);
}
