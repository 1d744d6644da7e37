#include "segnalazioni/segnalazioni.h"

#include "app/sessione.h"
#include "app/stazione.h"
#include "app/testovisibile.h"
#include "diretta/centro.h"
#include "finestre/scala.h"
#include "segnalazioni/impostazioni.h"
#include "segnalazioni/modello.h"
#include "ui_segnalazioni.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>

using segnalazioni::FiltroSegnalazioni;
using segnalazioni::ModelloSegnalazioni;

namespace {

// The text as wide as the label may be, elided past it; the whole text as tooltip then.
void limitato(QLabel *l, const QString &testo)
{
    constexpr qsizetype MASSIMO = 300;
    QString visibile = testoVisibile(testo);
    const QString intero = visibile.left(4 * MASSIMO);
    if (visibile.size() > MASSIMO)
        visibile = visibile.left(MASSIMO) + u'…';
    if (!l->wordWrap())
        visibile = l->fontMetrics().elidedText(visibile, Qt::ElideRight, l->maximumWidth());
    l->setText(visibile);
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
    ui->dbgsegnalazioni->verticalHeader()->setVisible(false);
    ui->dbgsegnalazioni->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);

    // Widths from the font, not from the rows: a row arrives every few seconds.
    const QFontMetrics fm(ui->dbgsegnalazioni->font());
    QHeaderView *intestazione = ui->dbgsegnalazioni->horizontalHeader();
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
    };
    for (const auto &[colonna, campione] : larghezze)
        intestazione->resizeSection(colonna, qMax(fm.horizontalAdvance(QLatin1String(campione)) + 16,
                                                  intestazione->sectionSizeHint(colonna)));
    // The comment as wide as a comment of the program's own, heading whole: a column that
    // stretches gets nothing where the others fill the grid.
    intestazione->resizeSection(
        ModelloSegnalazioni::Commento,
        qMax(fm.horizontalAdvance(QStringLiteral("QSO registrato: sezione 0000 lavorata")) + 16,
             intestazione->sectionSizeHint(ModelloSegnalazioni::Commento)));
    intestazione->setMinimumSectionSize(fm.horizontalAdvance(QStringLiteral("00:00")));
    // As wide as the columns, with room for a comment, as far as the screen allows: a larger
    // font makes every column wider.
    int colonne = intestazione->sectionSize(ModelloSegnalazioni::Commento);
    for (const auto &[colonna, campione] : larghezze)
        colonne += intestazione->sectionSize(colonna);
    const QMargins margini = layout()->contentsMargins();
    int voluta = margini.left() + margini.right() + colonne + 2 * ui->dbgsegnalazioni->frameWidth() +
                 ui->dbgsegnalazioni->verticalScrollBar()->sizeHint().width();
    if (const QScreen *s = screen())
        voluta = qMin(voluta, s->availableGeometry().width() * 9 / 10);
    if (voluta > width())
        resize(voluta, height());

    ui->txtcall->setPlaceholderText(m_stazione.stazcall);
    // A port has five digits: the node's name takes the room.
    ui->txtporta->setMaximumWidth(ui->txtporta->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) +
                                  16);

    connect(ui->cmbfiltro, &QComboBox::currentIndexChanged, this, &Segnalazioni::cmbfiltro_Click);
    connect(ui->chkpausa, &QCheckBox::clicked, this, &Segnalazioni::chkpausa_Click);
    connect(ui->dbgsegnalazioni, &QTableView::activated, this, &Segnalazioni::dbgsegnalazioni_DblClick);
    connect(ui->txthost, &QLineEdit::editingFinished, this, &Segnalazioni::txthost_LostFocus);
    connect(ui->txtporta, &QLineEdit::editingFinished, this, &Segnalazioni::txtporta_LostFocus);
    connect(ui->txtcall, &QLineEdit::editingFinished, this, &Segnalazioni::txtcall_LostFocus);
    connect(ui->chkavvio, &QCheckBox::clicked, this, &Segnalazioni::chkavvio_Click);
    connect(ui->cmdconnetti, &QPushButton::clicked, this, &Segnalazioni::cmdconnetti_Click);
    connect(ui->cmddisconnetti, &QPushButton::clicked, this, &Segnalazioni::cmddisconnetti_Click);
    connect(ui->chkregistra, &QCheckBox::clicked, this, &Segnalazioni::chkregistra_Click);
    connect(ui->chklavorate, &QCheckBox::clicked, this, &Segnalazioni::chklavorate_Click);
    connect(ui->cmdesci, &QPushButton::clicked, this, &Segnalazioni::cmdesci_Click);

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
    for (QLabel *l : {ui->lblconteggio, ui->lblcluster, ui->lblwsjtx, ui->lblstato})
        l->setMaximumWidth(massimo);

    impostaCentro(centro);
}

Segnalazioni::~Segnalazioni()
{
    // Destroying the window takes the focus from its boxes: nothing may be written now.
    m_inChiusura = true;
    for (QObject *campo : {ui->txthost, ui->txtporta, ui->txtcall})
        disconnect(campo, nullptr, this, nullptr);
    delete ui;
}

void Segnalazioni::impostaCentro(diretta::CentroDiretta *centro)
{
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
                       << connect(centro, &QObject::destroyed, this, [this] {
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
    const bool attivo = !m_centro.isNull();
    for (QWidget *w : {static_cast<QWidget *>(ui->frcluster), static_cast<QWidget *>(ui->frwsjtx)})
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
    ui->cmddisconnetti->setEnabled(m_centro->statoCluster().tipo != diretta::StatoFonte::Spenta);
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
    mostraMessaggio(mancati.size() == 1
                        ? QStringLiteral("Avviso arrivato a finestra chiusa: %1").arg(mancati.last())
                        : QStringLiteral("%1 avvisi arrivati a finestra chiusa; l'ultimo: %2")
                              .arg(mancati.size())
                              .arg(mancati.last()));
    ui->lblstato->setToolTip(testoVisibile(mancati.join(u'\n')).left(20000));
}

void Segnalazioni::conta()
{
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
    const Scelta prima = scelta();
    m_filtro->impostaScelta(FiltroSegnalazioni::Scelta(qBound(0, ui->cmbfiltro->currentIndex(), 3)));
    scegli(prima);
    conta();
}

void Segnalazioni::chkpausa_Click()
{
    const Scelta prima = scelta();
    m_modello->fermaScorrimento(ui->chkpausa->isChecked());
    scegli(prima);
    conta();
}

Segnalazioni::Scelta Segnalazioni::scelta() const
{
    const QModelIndex attuale = ui->dbgsegnalazioni->currentIndex();
    const QModelIndex i = m_filtro->mapToSource(attuale);
    return i.isValid() ? Scelta{m_modello->riga(i.row()).id, attuale.column()} : Scelta{};
}

void Segnalazioni::scegli(const Scelta &scelta)
{
    if (scelta.id <= 0)
        return;
    for (int r = 0; r < m_modello->rowCount(); ++r) {
        if (m_modello->riga(r).id != scelta.id)
            continue;
        const QModelIndex i = m_filtro->mapFromSource(m_modello->index(r, scelta.colonna));
        if (i.isValid())
            ui->dbgsegnalazioni->setCurrentIndex(i);
        return;
    }
}

void Segnalazioni::dbgsegnalazioni_DblClick(const QModelIndex &indice)
{
    // A decode of WSJT-X is answered there, as a double click in its own window would: the
    // user is about to call the station.
    const qint64 id = indice.data(ModelloSegnalazioni::RUOLO_ID).toLongLong();
    if (const diretta::Segnalazione *s = m_centro ? m_centro->riga(id) : nullptr; s && s->decode) {
        QString esito;
        m_centro->rispondi(id, &esito);
        mostraMessaggio(esito);
        return;
    }
    const QString codice = indice.data(ModelloSegnalazioni::RUOLO_CODICE).toString();
    if (!codice.isEmpty())
        emit apriScheda(codice);
}

void Segnalazioni::cambia(const std::function<void(diretta::Impostazioni &)> &modifica)
{
    if (!m_centro || m_inChiusura)
        return;
    const diretta::Impostazioni prima = m_centro->impostazioni();
    diretta::Impostazioni dopo = prima;
    modifica(dopo);
    if (!segnalazioni::scriviImpostazioni(m_stazione.fileini, prima, dopo))
        mostraMessaggio(
            QStringLiteral("Impossibile scrivere le impostazioni in %1: valgono fino alla chiusura "
                           "del programma.")
                .arg(QFileInfo(m_stazione.fileini).fileName()));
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
    const QString testo = ui->txtporta->text().trimmed();
    quint16 porta = diretta::Impostazioni().porta;
    if (!testo.isEmpty()) {
        bool ok = false;
        const uint p = testo.toUInt(&ok);
        if (!ok || p < 1 || p > 65535) {
            mostraMessaggio(
                QStringLiteral("Porta del cluster non valida: «%1». Serve un numero da 1 a 65535.")
                    .arg(testo));
            ui->txtporta->setText(QString::number(m_centro->impostazioni().porta));
            return;
        }
        porta = quint16(p);
    }
    ui->txtporta->setText(QString::number(porta));
    cambia([&](diretta::Impostazioni &i) { i.porta = porta; });
}

void Segnalazioni::txtcall_LostFocus()
{
    const QString call = ui->txtcall->text().trimmed().toUpper();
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
    txtporta_LostFocus();
    txtcall_LostFocus();
    m_centro->connettiCluster();
}

void Segnalazioni::cmddisconnetti_Click()
{
    if (m_centro)
        m_centro->disconnettiCluster();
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
