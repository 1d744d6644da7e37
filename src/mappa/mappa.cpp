/*
 * Shows the section map. It builds a Scena from the section table plus optional card and
 * heard-station data, hands it to the VistaMappa child, and fills two lists beside it: sections
 * without a usable locator, and the nearest missing sections. aggiorna rebuilds the scene; it is
 * called by the constructor and each time the window becomes active. riempiVicine reads back the
 * scene the view holds, so it must run after impostaScena. Outlines are loaded once, and their
 * load error is kept and put in the status label at each refresh.
 */
#include "mappa/mappa.h"

#include "app/messageservice.h"
#include "app/sessione.h"
#include "app/testovisibile.h"
#include "finestre/cartelle.h"
#include "mappa/vistamappa.h"
#include "registro/cartoline.h"
#include "store/engine/engine.h"
#include "store/tabelle/ascolti.h"
#include "store/tabelle/cartoline.h"
#include "ui_mappa.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStyle>

using namespace mappa;

namespace {
const QString kTitolo = QStringLiteral("Mappa delle sezioni");
const QString kElenca = QStringLiteral("&Elenca le sezioni senza locatore");
const QString kNascondi = QStringLiteral("&Nascondi l'elenco");
}  // namespace

Mappa::Mappa(Sessione &sessione, MessageService &messages, QWidget *parent)
    : QWidget(parent)
    , m_sessione(sessione)
    , m_messages(messages)
    , ui(new Ui::Mappa)
{
    ui->setupUi(this);
    setWindowIcon(QIcon(m_sessione.fileIcona()));
    // Widths from the font, not from the rows: measuring every row at each layout would
    // cost more than the whole map.
    const QFontMetrics fm(ui->lstvicine->font());
    // Columns are interactive except column 1, which stretches while the last does not, so the
    // name takes any extra width and the others keep the widths set here.
    QHeaderView *intestazione = ui->lstvicine->header();
    intestazione->setStretchLastSection(false);
    intestazione->setSectionResizeMode(QHeaderView::Interactive);
    intestazione->setSectionResizeMode(1, QHeaderView::Stretch);
    // Each column as wide as its heading or its widest value, whichever is wider.
    const auto larghezza = [&](int colonna, const QString &campione) {
        // Sample text width plus 16 pixels, or the heading's size hint if that is larger.
        return qMax(fm.horizontalAdvance(campione) + 16, intestazione->sectionSizeHint(colonna));
    };
    intestazione->resizeSection(0, larghezza(0, QStringLiteral("Codice")));
    intestazione->resizeSection(2, larghezza(2, QStringLiteral("IQ0XXXX")));
    intestazione->resizeSection(3, larghezza(3, QStringLiteral("20000")));
    intestazione->resizeSection(4, larghezza(4, QStringLiteral("Gradi")));
    // The name takes the rest, and the list leaves it room for a long one.
    int fisse = larghezza(1, QStringLiteral("Sezione di Reggio Emilia"));
    for (int c : {0, 2, 3, 4})
        fisse += intestazione->sectionSize(c);
    ui->lstvicine->setMinimumWidth(qMax(ui->lstvicine->minimumWidth(),
                                        fisse + 2 * ui->lstvicine->frameWidth() +
                                            style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this)));
    ui->lstsenzalocatore->hide();

    // The file name is joined to dirprogramma with no separator added.
    const Contorni contorni = caricaContorni(m_sessione.dirprogramma + QStringLiteral("contorni.mappa"));
    // The message is kept for lblstato, which aggiorna sets on every refresh.
    if (!contorni.errore.isEmpty())
        m_contorniErrore =
            QStringLiteral("Contorni della mappa non disponibili (contorni.mappa: %1).").arg(contorni.errore);
    ui->vista->impostaContorni(contorni);

    connect(ui->cmdadatta, &QPushButton::clicked, this, &Mappa::cmdadatta_Click);
    connect(ui->cmdpng, &QPushButton::clicked, this, &Mappa::cmdpng_Click);
    connect(ui->cmdpdf, &QPushButton::clicked, this, &Mappa::cmdpdf_Click);
    connect(ui->cmdfine, &QPushButton::clicked, this, &Mappa::cmdfine_Click);
    connect(ui->cmdsenzalocatore, &QPushButton::clicked, this, &Mappa::cmdsenzalocatore_Click);
    connect(ui->chkgriglia, &QCheckBox::clicked, this, &Mappa::chkgriglia_Click);
    connect(ui->chksentite, &QCheckBox::clicked, this, &Mappa::chksentite_Click);
    connect(ui->chknonconfermate, &QCheckBox::clicked, this, &Mappa::chknonconfermate_Click);
    connect(ui->lstvicine, &QTreeWidget::itemSelectionChanged, this, &Mappa::lstvicine_Click);
    // Double-click opens the record form for the raw code held in column 0's user data, not the
    // displayed text.
    connect(ui->lstvicine, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { emit apriScheda(item->data(0, Qt::UserRole).toString()); });
    connect(ui->vista, &VistaMappa::sezioneScelta, this, &Mappa::apriScheda);
    aggiorna();
}

Mappa::~Mappa()
{
    delete ui;
}

VistaMappa *Mappa::vista() const
{
    return ui->vista;
}

bool Mappa::aggiorna()
{
    QList<store::Sezione> sezioni;
    QHash<QString, QDate> dateConferma;
    try {
        // leggiSezioni also fills dateConferma. An EngineError stops the refresh and leaves the
        // view's current scene in place.
        sezioni = leggiSezioni(m_sessione, &dateConferma);
    } catch (const store::EngineError &e) {
        ui->lblstato->setText(QStringLiteral("Archivio non leggibile: %1").arg(e.message()));
        return false;
    }
    Scena nuova =
        componiScena(sezioni, m_sessione.coordinatestazione, m_sessione.latstazione, m_sessione.longstazione);
    nuova.dateConferma = dateConferma;
    // The cards out only add a note: a table that cannot be read leaves the map as it is.
    QString errore;
    nuova.conCartolina =
        registro::sezioniConCartolina(store::leggiCartoline(*m_sessione.dbprincipale, &errore).invii);
    // What was heard only adds the rings: without it the map is the same.
    nuova.sentite =
        store::sezioniSentite(*m_sessione.dbprincipale, QDateTime::currentDateTimeUtc().addDays(-7), &errore);
    ui->vista->impostaScena(nuova);
    // Resets the status label to the outline error, which is empty when outlines loaded, replacing
    // any earlier unreadable-archive text.
    ui->lblstato->setText(m_contorniErrore);

    // Reads the view's own scene; senzaLocatore holds indexes into scena.sezioni.
    const Scena &scena = ui->vista->scena();
    ui->lblsenzalocatore->setText(QStringLiteral("Sezioni senza locatore utilizzabile: %1 di %2")
                                      .arg(scena.senzaLocatore.size())
                                      .arg(sezioni.size()));
    ui->cmdsenzalocatore->setEnabled(!scena.senzaLocatore.isEmpty());
    ui->lstsenzalocatore->clear();
    for (int i : scena.senzaLocatore) {
        const store::Sezione &s = scena.sezioni[i];
        QString riga = s.codice + u' ' + s.nome;
        if (!s.call.isEmpty())
            riga += QStringLiteral(" (") + s.call + u')';
        // Ends with "nessun locatore" when the locator is blank; otherwise it shows the raw
        // locator in quotes.
        riga +=
            QStringLiteral(" — ") + (s.locatore.trimmed().isEmpty() ? QStringLiteral("nessun locatore")
                                                                    : QStringLiteral("«%1»").arg(s.locatore));
        auto *item = new QListWidgetItem(testoVisibile(riga), ui->lstsenzalocatore);
        item->setData(Qt::UserRole, s.codice);
    }
    // With nothing to list, the list is hidden and the button text reset; otherwise visibility
    // stays as the user left it.
    if (scena.senzaLocatore.isEmpty()) {
        ui->lstsenzalocatore->hide();
        ui->cmdsenzalocatore->setText(kElenca);
    }
    riempiVicine();
    return true;
}

void Mappa::riempiVicine()
{
    // Remembers the selected code, so the selection survives the refill.
    const QString scelta = ui->lstvicine->currentItem()
                               ? ui->lstvicine->currentItem()->data(0, Qt::UserRole).toString()
                               : QString();
    const Scena &scena = ui->vista->scena();
    // Signals stay blocked until return, so clearing, refilling and the final setCurrentItem do
    // not call lstvicine_Click or move the view's highlight.
    QSignalBlocker blocco(ui->lstvicine);
    ui->lstvicine->clear();
    // Without the station's point there are no distances, so the list stays empty.
    if (!scena.stazione) {
        ui->lblvicine->setText(
            QStringLiteral("<b>Sezioni mancanti più vicine</b><br>Distanze non disponibili: il "
                           "locatore della propria stazione non è valido (Info &gt; Info stazione)."));
        return;
    }
    ui->lblvicine->setText(QStringLiteral("<b>Sezioni mancanti più vicine</b>"));
    QTreeWidgetItem *daScegliere = nullptr;
    // The checkbox state is passed to piuVicine and decides which sections it returns.
    for (const Punto *p : piuVicine(scena, ui->chknonconfermate->isChecked())) {
        const store::Sezione &s = scena.sezioni[p->sezione];
        // Shown without invisible characters; the code itself is kept to find the section.
        auto *item = new QTreeWidgetItem(ui->lstvicine, {testoVisibile(s.codice), testoVisibile(s.nome),
                                                         testoVisibile(s.call), QString::number(*p->km),
                                                         QString::number(qRound(*p->azimut) % 360)});
        item->setData(0, Qt::UserRole, s.codice);
        item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
        item->setForeground(0, colore(p->stato));
        // Sections with a card sent get the tooltip on every column.
        if (scena.cartolinaInviata(s))
            for (int c = 0; c < item->columnCount(); ++c)
                item->setToolTip(c, QStringLiteral("Lavorata, QSL inviata"));
        if (s.codice == scelta)
            daScegliere = item;
    }
    if (daScegliere)
        ui->lstvicine->setCurrentItem(daScegliere);
}

void Mappa::cmdadatta_Click()
{
    ui->vista->adatta();
}

void Mappa::chkgriglia_Click()
{
    ui->vista->impostaGriglia(ui->chkgriglia->isChecked());
}

void Mappa::chksentite_Click()
{
    ui->vista->impostaSentite(ui->chksentite->isChecked());
}

void Mappa::chknonconfermate_Click()
{
    riempiVicine();
}

void Mappa::lstvicine_Click()
{
    const QTreeWidgetItem *item = ui->lstvicine->currentItem();
    ui->vista->evidenzia(item ? item->data(0, Qt::UserRole).toString() : QString());
}

void Mappa::cmdsenzalocatore_Click()
{
    // Toggles: a hidden list is shown and the button offers to hide it, and the reverse.
    const bool mostra = ui->lstsenzalocatore->isHidden();
    ui->lstsenzalocatore->setVisible(mostra);
    ui->cmdsenzalocatore->setText(mostra ? kNascondi : kElenca);
}

void Mappa::cmdfine_Click()
{
    close();
    m_sessione.mostraMenu();
}

QString Mappa::chiediFile(const QString &titolo, const QString &nome, const QString &filtro,
                          const QString &suffisso)
{
    const QString proposto = m_sessione.dirprogramma + nome;
    // A set salvafile replaces finestre::salvaFile. The folder kind is IMMAGINI for ".png" and
    // DOCUMENTI for anything else.
    const QString scelto = salvafile
                               ? salvafile(this, titolo, proposto, filtro)
                               : finestre::salvaFile(m_sessione, m_messages,
                                                     suffisso == QLatin1String(".png") ? finestre::IMMAGINI
                                                                                       : finestre::DOCUMENTI,
                                                     this, titolo, proposto, filtro, suffisso);
    // An empty result makes the callers skip the export.
    return conEstensione(scelto, suffisso, m_sessione, m_messages, kTitolo, this);
}

void Mappa::cmdpng_Click()
{
    const QString file = chiediFile(QStringLiteral("Esporta la mappa in PNG"), QStringLiteral("mappa.png"),
                                    QStringLiteral("Immagini PNG (*.png)"), QStringLiteral(".png"));
    if (!file.isEmpty())
        esportaPng(file);
}

void Mappa::cmdpdf_Click()
{
    const QString file = chiediFile(QStringLiteral("Esporta la mappa in PDF"), QStringLiteral("mappa.pdf"),
                                    QStringLiteral("Documenti PDF (*.pdf)"), QStringLiteral(".pdf"));
    if (!file.isEmpty())
        esportaPdf(file);
}

void Mappa::erroreFile(const QString &file)
{
    m_messages.mostra(QStringLiteral("Impossibile scrivere il file %1.").arg(QDir::toNativeSeparators(file)),
                      msg::EsclamativoOk, kTitolo, this);
}

bool Mappa::esportaPng(const QString &file)
{
    // What the window shows, point for point.
    if (!ui->vista->grab().save(file, "PNG")) {
        erroreFile(file);
        return false;
    }
    return true;
}

bool Mappa::esportaPdf(const QString &file)
{
    // At 72 dpi the page matches the view in points, so an 800×600 view gives an 800×600 point
    // page with no margins.
    const QSizeF lato = ui->vista->size();
    bool scritto = false;
    {
        QPdfWriter pdf(file);
        pdf.setTitle(kTitolo);
        pdf.setCreator(QStringLiteral("Tarvoni"));
        pdf.setResolution(72);
        // One page the shape of the view, a point per pixel.
        pdf.setPageSize(QPageSize(lato, QPageSize::Point, QString(), QPageSize::ExactMatch));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter p;
        if (p.begin(&pdf)) {
            ui->vista->disegna(p, QRectF(QPointF(0, 0), lato));
            scritto = p.end();
        }
    }
    // Fails when painting could not begin or end, or when the file on disk is empty.
    if (!scritto || QFileInfo(file).size() == 0) {
        erroreFile(file);
        return false;
    }
    return true;
}

void Mappa::changeEvent(QEvent *event)
{
    // Back to the front: the record form or an import may have changed the sections.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        aggiorna();
    QWidget::changeEvent(event);
}
