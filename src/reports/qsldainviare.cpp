/*
 * Reads the sections, the stored contacts and the cards sent from the main archive, derives from
 * them the queue of cards to send and the reminders, and shows both, with the history of sent
 * cards, in three grids through the models. The rows of each grid are the rows of m_coda,
 * m_solleciti or the grouped history, so a row number picks the item in that list until the next
 * aggiorna rebuilds them. Every user change becomes a store::ScritturaCartoline that goes through
 * scrivi, which rechecks the sections, writes through the import service and then reloads
 * everything. Label printing gathers its settings in DialogoEtichette, which stores them in the
 * ini file, builds one label per chosen row and draws them to a preview, the default printer or a
 * PDF. After a successful print it asks whether to mark the cards as sent.
 */
#include "reports/qsldainviare.h"

#include "app/messageservice.h"
#include "app/profilo.h"
#include "app/sessione.h"
#include "app/stazione.h"
#include "app/testovisibile.h"
#include "finestre/attesa.h"
#include "finestre/cartelle.h"
#include "finestre/scala.h"
#include "finestre/tasti.h"
#include "registro/conservazione.h"
#include "registro/importazione.h"
#include "reports/reportcontrol.h"
#include "store/tabelle/cartoline.h"
#include "ui_qsldainviare.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Title of every message box the window shows.
const QString TITOLO = QStringLiteral("QSL da inviare e solleciti");
// Ini section that holds both the reminder months and the label settings read and written here.
const QString SEZIONE_INI = QStringLiteral("Cartoline");
// Ten years: a reminder later than that would come too late to be of use.
constexpr int MESI_MASSIMI = 120;

// Roads offered, in this order, both in the history filter and in each queue row's list.
const QString VIE[] = {store::VIA_BUREAU, store::VIA_DIRETTA, store::VIA_MANAGER};

using reports::dataUtente;

// A selection as a question names it: up to ten codes, then how many more. A long
// selection listed whole would make the question taller than the screen.
QString inBreve(const QStringList &codici, const QString &una, const QString &tante)
{
    // Example: 13 codes give the first ten joined, altre = 3 and " e altre 3 sezioni"; 11 codes
    // give " e un'altra sezione"; ten or fewer make altre zero or negative and nothing is added.
    constexpr int NOMINATI = 10;
    QString t = testoVisibile(codici.mid(0, NOMINATI).join(QStringLiteral(", ")));
    const qsizetype altre = codici.size() - NOMINATI;
    if (altre == 1)
        t += QStringLiteral(" e un'altra ") + una;
    else if (altre > 1)
        t += QStringLiteral(" e altre %1 %2").arg(altre).arg(tante);
    return t;
}

// Sets up the three grids the same way: whole rows are chosen, several at once for righeScelte,
// nothing is edited, and row height is the font height plus 10 pixels.
void prepara(QTableView *t, QAbstractItemModel *modello, const QFontMetrics &fm)
{
    t->setModel(modello);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::ExtendedSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->verticalHeader()->setVisible(false);
    t->verticalHeader()->setDefaultSectionSize(fm.height() + 10);
    t->horizontalHeader()->setStretchLastSection(true);
}

// The print settings the user picks for the labels, as they were picked last time
// (Tarvoni.ini [Cartoline]): the same sheet, its next label and the same printer.
class DialogoEtichette : public QDialog
{
public:
    // Widgets start at 3 × 7 labels of 63.5 × 38.1 mm. formatoScelto then copies in the first
    // preset, and rileggi applies the saved choices. Setting the combo in rileggi fires
    // formatoScelto again, so a saved custom size is written to the spin boxes after they are
    // enabled, not overwritten.
    DialogoEtichette(bool qsoPossibili, const QString &fileini, QWidget *parent)
        : QDialog(parent)
        , m_formati(reports::formatiEtichette())
        , m_fileini(fileini)
    {
        setWindowTitle(QStringLiteral("Stampa etichette QSL"));
        auto *forma = new QFormLayout;
        m_formato = new QComboBox(this);
        m_formato->setObjectName(QStringLiteral("cboformato"));
        for (const reports::FormatoEtichette &f : std::as_const(m_formati))
            m_formato->addItem(f.nome);
        // The custom item sits at index m_formati.size(), just after the presets, which is what
        // personalizzato() tests.
        m_formato->addItem(QStringLiteral("Personalizzato"));
        forma->addRow(QStringLiteral("&Foglio:"), m_formato);
        // Columns 1–6 and rows 1–20, used only by the custom sheet.
        m_colonne = numero(QStringLiteral("spncolonne"), 1, 6, 3);
        m_righe = numero(QStringLiteral("spnrighe"), 1, 20, 7);
        // Sizes in mm, from 10 up to the A4 width and height.
        m_larghezza = misura(QStringLiteral("spnlarghezza"), 63.5, 210);
        m_altezza = misura(QStringLiteral("spnaltezza"), 38.1, 297);
        auto *personale = new QHBoxLayout;
        personale->addWidget(m_colonne);
        personale->addWidget(new QLabel(QStringLiteral("×"), this));
        personale->addWidget(m_righe);
        personale->addWidget(new QLabel(QStringLiteral("etichette di"), this));
        personale->addWidget(m_larghezza);
        personale->addWidget(new QLabel(QStringLiteral("×"), this));
        personale->addWidget(m_altezza);
        personale->addWidget(new QLabel(QStringLiteral("mm"), this));
        forma->addRow(QStringLiteral("Misure:"), personale);
        // The maximum of 21 is replaced by limiti with the chosen sheet's label count.
        m_prima = numero(QStringLiteral("spnprima"), 1, 21, 1);
        forma->addRow(QStringLiteral("&Prima etichetta libera:"), m_prima);
        m_indirizzo = new QRadioButton(QStringLiteral("&Indirizzo"), this);
        m_indirizzo->setObjectName(QStringLiteral("optindirizzo"));
        m_qso = new QRadioButton(QStringLiteral("&QSO (fino a quattro per sezione)"), this);
        m_qso->setObjectName(QStringLiteral("optqso"));
        // When disabled, the address kind stays checked and rileggi does not switch to QSO.
        m_qso->setEnabled(qsoPossibili);
        // Two choices side by side in one dialog: each needs its own group.
        auto *tipi = new QButtonGroup(this);
        tipi->addButton(m_indirizzo);
        tipi->addButton(m_qso);
        m_indirizzo->setChecked(true);
        auto *tipo = new QHBoxLayout;
        tipo->addWidget(m_indirizzo);
        tipo->addWidget(m_qso);
        forma->addRow(QStringLiteral("Etichette:"), tipo);
        m_anteprima = new QRadioButton(QStringLiteral("&Anteprima"), this);
        m_anteprima->setObjectName(QStringLiteral("optanteprima"));
        m_stampante = new QRadioButton(QStringLiteral("S&tampante"), this);
        m_stampante->setObjectName(QStringLiteral("optstampante"));
        m_pdf = new QRadioButton(QStringLiteral("File P&DF"), this);
        m_pdf->setObjectName(QStringLiteral("optpdf"));
        auto *destinazioni = new QButtonGroup(this);
        for (QRadioButton *b : {m_anteprima, m_stampante, m_pdf})
            destinazioni->addButton(b);
        m_anteprima->setChecked(true);
        auto *dest = new QHBoxLayout;
        dest->addWidget(m_anteprima);
        dest->addWidget(m_stampante);
        dest->addWidget(m_pdf);
        forma->addRow(QStringLiteral("Destinazione:"), dest);
        auto *bottoni = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        bottoni->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Stampa"));
        bottoni->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annulla"));
        connect(bottoni, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(bottoni, &QDialogButtonBox::rejected, this, &QDialog::reject);
        auto *tutto = new QVBoxLayout(this);
        tutto->addLayout(forma);
        tutto->addWidget(bottoni);
        // The custom sheet's label count depends on columns and rows, so changing either
        // recomputes the first label's limit.
        connect(m_formato, &QComboBox::currentIndexChanged, this, [this] { formatoScelto(); });
        for (QSpinBox *s : {m_colonne, m_righe})
            connect(s, &QSpinBox::valueChanged, this, [this] { limiti(); });
        formatoScelto();
        rileggi();
    }

    // What the user chose, for next time; false when Tarvoni.ini cannot be written.
    bool ricorda() const
    {
        // A preset is saved by its grid, such as "3x7", the same text rileggi compares against the
        // presets.
        const QString foglio = personalizzato()
                                   ? QStringLiteral("personalizzato")
                                   : QStringLiteral("%1x%2").arg(formato().colonne).arg(formato().righe);
        const QString misure = QStringLiteral("%1 %2 %3 %4")
                                   .arg(m_colonne->value())
                                   .arg(m_righe->value())
                                   .arg(QString::number(m_larghezza->value(), 'f', 1),
                                        QString::number(m_altezza->value(), 'f', 1));
        const QString destinazione = m_pdf->isChecked()         ? QStringLiteral("pdf")
                                     : m_stampante->isChecked() ? QStringLiteral("stampante")
                                                                : QStringLiteral("anteprima");
        const QString tipo = m_qso->isChecked() ? QStringLiteral("qso") : QStringLiteral("indirizzo");
        // The write is placed before `&& scritto`, so one failed key does not stop the keys after
        // it from being written.
        bool scritto = true;
        for (const auto &[chiave, valore] :
             {std::pair{"foglio", foglio}, std::pair{"misure", misure},
              std::pair{"prima", QString::number(m_prima->value())}, std::pair{"destinazione", destinazione},
              std::pair{"etichette", tipo}})
            scritto = profilo::scrivi(m_fileini, SEZIONE_INI, QString::fromLatin1(chiave), valore) && scritto;
        return scritto;
    }

    // Collects the sheet (built by formato() for the custom one), the first free label, the kind
    // and the destination for stampaEtichette.
    QslDaInviare::Stampa scelta() const
    {
        QslDaInviare::Stampa s;
        s.formato = formato();
        s.prima = m_prima->value();
        s.tipo = m_qso->isChecked() ? reports::Etichetta::Tipo::Qso : reports::Etichetta::Tipo::Indirizzo;
        s.destinazione = m_pdf->isChecked()         ? QslDaInviare::Destinazione::Pdf
                         : m_stampante->isChecked() ? QslDaInviare::Destinazione::Stampante
                                                    : QslDaInviare::Destinazione::Anteprima;
        return s;
    }

private:
    QSpinBox *numero(const QString &nome, int da, int a, int valore)
    {
        auto *s = new QSpinBox(this);
        s->setObjectName(nome);
        s->setRange(da, a);
        s->setValue(valore);
        return s;
    }
    QDoubleSpinBox *misura(const QString &nome, double valore, double massimo)
    {
        auto *s = new QDoubleSpinBox(this);
        s->setObjectName(nome);
        s->setDecimals(1);
        s->setRange(10, massimo);
        s->setValue(valore);
        return s;
    }
    // Any index at or past the presets' count means the custom item.
    bool personalizzato() const { return m_formato->currentIndex() >= m_formati.size(); }
    // A preset comes straight from the list. A custom sheet places labels with no gap between them
    // and centres the block on an A4 page.
    reports::FormatoEtichette formato() const
    {
        if (!personalizzato())
            return m_formati.value(m_formato->currentIndex());
        reports::FormatoEtichette f;
        f.nome = QStringLiteral("Personalizzato");
        f.colonne = m_colonne->value();
        f.righe = m_righe->value();
        f.larghezza = m_larghezza->value();
        f.altezza = m_altezza->value();
        // Labels side by side, the sheet's spare room shared as margins.
        f.passoOrizzontale = f.larghezza;
        f.passoVerticale = f.altezza;
        // Example: 3 columns of 63.5 mm take 190.5 mm, so (210 − 190.5)/2 = 9.75 mm left; 7 rows
        // of 38.1 mm take 266.7 mm, so 15.15 mm top. A block wider or taller than the page gets a
        // margin of 0.
        f.margineSinistro = std::max(0.0, (210.0 - f.colonne * f.larghezza) / 2);
        f.margineSuperiore = std::max(0.0, (297.0 - f.righe * f.altezza) / 2);
        return f;
    }
    // The size fields are editable only for the custom sheet. A preset's sizes are copied into
    // them so they show it, and switching to custom later starts from those values.
    void formatoScelto()
    {
        const bool mio = personalizzato();
        for (QWidget *w : std::initializer_list<QWidget *>{m_colonne, m_righe, m_larghezza, m_altezza})
            w->setEnabled(mio);
        if (!mio) {
            const reports::FormatoEtichette f = formato();
            m_colonne->setValue(f.colonne);
            m_righe->setValue(f.righe);
            m_larghezza->setValue(f.larghezza);
            m_altezza->setValue(f.altezza);
        }
        limiti();
    }
    // Caps the first free label at the sheet's label count (at least 1); lowering the maximum also
    // brings the current value back into range.
    void limiti() { m_prima->setMaximum(std::max(1, formato().perFoglio())); }
    // Trimmed and lowercased, so the saved values match whatever their case in the file.
    QString letto(const char *chiave) const
    {
        return profilo::leggi(m_fileini, SEZIONE_INI, QString::fromLatin1(chiave), QString(), 64)
            .testo.trimmed()
            .toLower();
    }
    // A value that is not one of the choices leaves the choice as it is.
    void rileggi()
    {
        // Without an ini path the dialog keeps its defaults.
        if (m_fileini.isEmpty())
            return;
        const QString foglio = letto("foglio");
        const QStringList misure = letto("misure").split(u' ', Qt::SkipEmptyParts);
        if (foglio == u"personalizzato") {
            // The sizes are taken only when all four fields are present. A field that is not a
            // number reads as 0, which setValue raises to the spin box's minimum.
            m_formato->setCurrentIndex(int(m_formati.size()));
            if (misure.size() == 4) {
                m_colonne->setValue(misure[0].toInt());
                m_righe->setValue(misure[1].toInt());
                m_larghezza->setValue(misure[2].toDouble());
                m_altezza->setValue(misure[3].toDouble());
            }
        } else {
            // A grid that matches no preset leaves the current preset selected.
            for (qsizetype i = 0; i < m_formati.size(); ++i)
                if (foglio == QStringLiteral("%1x%2").arg(m_formati[i].colonne).arg(m_formati[i].righe))
                    m_formato->setCurrentIndex(int(i));
        }
        // This runs after the sheet is chosen, so the saved first label is checked against that
        // sheet's own limit.
        bool ok = false;
        const int prima = letto("prima").toInt(&ok);
        if (ok && prima >= m_prima->minimum() && prima <= m_prima->maximum())
            m_prima->setValue(prima);
        const QString destinazione = letto("destinazione");
        if (destinazione == u"pdf")
            m_pdf->setChecked(true);
        else if (destinazione == u"stampante")
            m_stampante->setChecked(true);
        // QSO labels are restored only when this dialog allows them.
        if (letto("etichette") == u"qso" && m_qso->isEnabled())
            m_qso->setChecked(true);
    }

    QList<reports::FormatoEtichette> m_formati;
    QString m_fileini;
    QComboBox *m_formato;
    QSpinBox *m_colonne, *m_righe, *m_prima;
    QDoubleSpinBox *m_larghezza, *m_altezza;
    QRadioButton *m_indirizzo, *m_qso, *m_anteprima, *m_stampante, *m_pdf;
};

}  // namespace

// The clock and the PDF file prompt are held as callables set here. oggi() falls back to today's
// date when the clock is empty. The reminder months are read from the ini before the grids are
// filled, because the reminder list depends on them.
QslDaInviare::QslDaInviare(Sessione &sessione, Stazione &stazione, MessageService &messages, QWidget *parent)
    : QWidget(parent)
    , orologio([] { return QDate::currentDate(); })
    , m_sessione(sessione)
    , m_stazione(stazione)
    , m_messages(messages)
    , ui(new Ui::QslDaInviare)
    , m_modelloCoda(new reports::ModelloCoda(this))
    , m_modelloSolleciti(new reports::ModelloSolleciti(this))
    , m_modelloInviate(new reports::ModelloInviate(this))
{
    ui->setupUi(this);
    setWindowIcon(QIcon(m_sessione.fileIcona()));
    chiediFilePdf = [this](const QString &proposto) {
        return finestre::salvaFile(m_sessione, m_messages, finestre::DOCUMENTI, this,
                                   QStringLiteral("Salva le etichette in PDF"), proposto,
                                   QStringLiteral("PDF (*.pdf)"), QStringLiteral(".pdf"));
    };
    const profilo::Lettura letti =
        profilo::leggi(m_stazione.fileini, SEZIONE_INI, QStringLiteral("solleciti"), QString(), 16);
    const QString valore = letti.testo.trimmed();
    bool ok = false;
    const int mesi = valore.toInt(&ok);
    // Accepts 1 to 120 months that were read whole. A value cut short at the 16-character read, or
    // out of range, keeps m_mesi as it was and is shown in the warning with a trailing ellipsis.
    if (ok && !letti.troppoLungo() && mesi >= 1 && mesi <= MESI_MASSIMI)
        m_mesi = mesi;
    else if (!valore.isEmpty())
        // A value that is no number of months is told as the window opens, not taken quietly
        // for another; an empty one is no value and leaves the usual months.
        avvisa(QStringLiteral("Il valore di solleciti nella sezione [%1] di Tarvoni.ini («%2») non è un "
                              "numero di mesi da 1 a %3: si usano %4 mesi, correggerlo.")
                   .arg(SEZIONE_INI, letti.troppoLungo() ? valore + QStringLiteral("…") : valore,
                        QString::number(MESI_MASSIMI), QString::number(m_mesi)),
               msg::EsclamativoOk);
    const QFontMetrics fm = fontMetrics();
    // Each grid is tied to its model before aggiorna fills them.
    prepara(ui->dbgdainviare, m_modelloCoda, fm);
    prepara(ui->dbgsolleciti, m_modelloSolleciti, fm);
    prepara(ui->dbginviate, m_modelloInviate, fm);
    ui->lblsolleciti->setText(
        QStringLiteral(
            "QSL inviate da più di %1 mesi e non ancora confermate (il numero di mesi si cambia in "
            "Tarvoni.ini, sezione [Cartoline], chiave solleciti).")
            .arg(m_mesi));
    // "tutte" carries empty data, which the history model treats as any road.
    ui->cbovia->addItem(QStringLiteral("tutte"), QString());
    for (const QString &v : VIE)
        ui->cbovia->addItem(registro::testoVia(v), v);
    connect(ui->cmdaggiungi, &QPushButton::clicked, this, &QslDaInviare::cmdaggiungi_Click);
    connect(ui->txtaggiungi, &QLineEdit::returnPressed, this, &QslDaInviare::cmdaggiungi_Click);
    connect(ui->cmdtogli, &QPushButton::clicked, this, &QslDaInviare::cmdtogli_Click);
    connect(ui->cmdsegna, &QPushButton::clicked, this, &QslDaInviare::cmdsegna_Click);
    connect(ui->cmdreinvia, &QPushButton::clicked, this, &QslDaInviare::cmdreinvia_Click);
    connect(ui->cmdetichette, &QPushButton::clicked, this, &QslDaInviare::cmdetichette_Click);
    connect(ui->txtfiltro, &QLineEdit::textChanged, this, &QslDaInviare::txtfiltro_Change);
    // Both the text filter and the road filter rebuild only the history.
    connect(ui->cbovia, &QComboBox::currentIndexChanged, this, &QslDaInviare::txtfiltro_Change);
    connect(ui->cmdesci, &QPushButton::clicked, this, &QslDaInviare::cmdesci_Click);
    for (QTableView *t : {ui->dbgdainviare, ui->dbgsolleciti, ui->dbginviate})
        finestre::tabEsceDallaGriglia(t);
    // The labels button is off on the history tab, because etichetteScelte reads the reminder grid
    // or else the queue grid, and would take the queue's selection there.
    connect(ui->tabcartoline, &QTabWidget::currentChanged, this, [this](int) {
        ui->cmdetichette->setEnabled(ui->tabcartoline->currentWidget() != ui->tabinviate);
    });
    // Width is at least 120 times the width of an "x" in the window's font.
    resize(std::max(width(), fm.horizontalAdvance(QLatin1Char('x')) * 120), height());
    setMinimumSize(minimumSizeHint());
    aggiorna();
}

QslDaInviare::~QslDaInviare()
{
    delete ui;
}

// Only a show requested by the program reloads the lists. A show coming from the window system,
// such as a restore, does not.
void QslDaInviare::showEvent(QShowEvent *event)
{
    // Brought to the front after an import or another window: show the archive as it is.
    if (!event->spontaneous()) {
        m_servizio.reset();  // a new backup before the first write of this opening
        aggiorna();
    }
    QWidget::showEvent(event);
}

// Every date written or asked about goes through here, so one clock serves the questions and the
// writes.
QDate QslDaInviare::oggi() const
{
    return orologio ? orologio() : QDate::currentDate();
}

void QslDaInviare::avvisa(const QString &testo, int stile)
{
    m_messages.mostra(testo, stile, TITOLO, this);
}

// The lists are cleared first, so a closed archive or a failed read leaves empty lists rather than
// old ones. The three reads run in order and stop at the first error, and an error clears all
// three so they are never mixed. The queue and reminders are derived even when empty.
void QslDaInviare::aggiorna()
{
    m_sezioni.clear();
    m_conservati.clear();
    m_cartoline = {};
    if (m_sessione.databaseAperto()) {
        QString errore;
        m_sezioni = store::leggiSezioniCartoline(*m_sessione.dbprincipale, &errore);
        if (errore.isEmpty())
            m_conservati = store::leggiCollegamenti(*m_sessione.dbprincipale, &errore);
        if (errore.isEmpty())
            m_cartoline = store::leggiCartoline(*m_sessione.dbprincipale, &errore);
        if (!errore.isEmpty()) {
            m_sezioni.clear();
            m_conservati.clear();
            m_cartoline = {};
            avvisa(QStringLiteral("Impossibile leggere le sezioni e le QSL inviate (%1).").arg(errore),
                   msg::EsclamativoOk);
        }
    }
    m_coda = registro::daInviare(m_sezioni, m_cartoline, m_conservati);
    m_solleciti = registro::solleciti(m_sezioni, m_conservati, m_cartoline.invii, oggi(), m_mesi);
    mostraDaInviare();
    mostraSolleciti();
    mostraInviate();
}

// The model is filled first so each row's index exists for setIndexWidget. Each row gets its own
// road list, whose selection is the stored road if offered, else the proposed road, else the first
// entry. For example, a stored manager road on a section that no longer names a manager falls back
// to the proposed road.
void QslDaInviare::mostraDaInviare()
{
    m_modelloCoda->imposta(m_coda);
    QTableView *t = ui->dbgdainviare;
    for (int r = 0; r < m_coda.size(); ++r) {
        const registro::DaInviare &d = m_coda[r];
        const store::Sezione &s = d.sezione;
        auto *via = new QComboBox(t);
        via->setObjectName(QStringLiteral("cbovia_%1").arg(r));
        // Chosen with the mouse: Tab leaves the grid rather than walk its rows' lists.
        via->setFocusPolicy(Qt::ClickFocus);
        // The road through the manager only for a section that names one.
        for (const QString &v : VIE)
            if (v != store::VIA_MANAGER || !s.qslmanager.trimmed().isEmpty())
                via->addItem(registro::testoVia(v), v);
        const int scelta = via->findData(d.via);
        via->setCurrentIndex(scelta >= 0 ? scelta : std::max(0, via->findData(registro::viaProposta(s))));
        // activated fires only on a user choice, so filling the list here writes nothing. The row
        // number captured stays valid until the next aggiorna rebuilds the rows.
        connect(via, &QComboBox::activated, this, [this, r, via] { viaCambiata(r, via); });
        t->setIndexWidget(m_modelloCoda->index(r, reports::ModelloCoda::Via), via);
    }
    t->resizeColumnsToContents();
    // Also counts reminders, so m_solleciti must already be derived, as aggiorna does before
    // calling this.
    ui->lblconteggio->setText(QStringLiteral("%1 da inviare, %2 solleciti, %3 inviate")
                                  .arg(m_coda.size())
                                  .arg(m_solleciti.size())
                                  .arg(registro::perContatto(m_cartoline.invii).size()));
}

// Reads the road shown in the row's list. Without a list it uses the stored road, and an
// out-of-range row gives an empty string.
QString QslDaInviare::viaScelta(int r) const
{
    if (const auto *scelta = qobject_cast<const QComboBox *>(
            ui->dbgdainviare->indexWidget(m_modelloCoda->index(r, reports::ModelloCoda::Via))))
        return scelta->currentData().toString();
    return r >= 0 && r < m_coda.size() ? m_coda[r].via : QString();
}

// Each reminder is paired with the call its card went to, as worked out by callDellaCartolina.
void QslDaInviare::mostraSolleciti()
{
    QList<reports::ModelloSolleciti::Riga> righe;
    for (const registro::Sollecito &x : std::as_const(m_solleciti))
        righe.append({x, callDellaCartolina(x.sezione, x.cartolina)});
    m_modelloSolleciti->imposta(righe, oggi());
    ui->dbgsolleciti->resizeColumnsToContents();
}

// History grouped by contact, filtered by the trimmed text and by the road data of the filter
// list.
void QslDaInviare::mostraInviate()
{
    m_modelloInviate->imposta(registro::perContatto(m_cartoline.invii), m_sezioni, m_conservati,
                              ui->txtfiltro->text().trimmed(), ui->cbovia->currentData().toString());
    ui->dbginviate->resizeColumnsToContents();
}

void QslDaInviare::txtfiltro_Change()
{
    mostraInviate();
}

// selectedRows lists rows in selection order. Sorting puts them in table order for the question
// and the labels.
QList<int> QslDaInviare::righeScelte(const QTableView *t) const
{
    QList<int> righe;
    for (const QModelIndex &i : t->selectionModel()->selectedRows())
        righe << i.row();
    std::sort(righe.begin(), righe.end());
    return righe;
}

// Every write goes through here. The import service is kept while the session's main archive stays
// the same; the weak pointer notices a different archive and makes a new service. ricontrolla runs
// before the write. A successful write, or sections that changed, reloads all lists, so row
// numbers taken earlier are stale afterwards. `nessuno` is the message that says what did not
// happen.
bool QslDaInviare::scrivi(const store::ScritturaCartoline &scrittura, const QString &nessuno)
{
    if (!m_sessione.databaseAperto()) {
        avvisa(QStringLiteral("L'archivio non è aperto: %1.").arg(nessuno), msg::EsclamativoOk);
        return false;
    }
    if (!m_servizio || m_servizioDi.lock() != m_sessione.dbprincipale) {
        m_servizio = std::make_unique<registro::ServizioImportazione>(
            *m_sessione.dbprincipale, m_sessione.dirprogramma,
            registro::ServizioImportazione::Copia::PrimaScrittura);
        m_servizioDi = m_sessione.dbprincipale;
    }
    registro::ServizioImportazione &servizio = *m_servizio;
    // Shows a wait cursor while the service is busy.
    servizio.occupato = [](bool si) {
        if (si)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::restoreOverrideCursor();
    };
    // The sections must still be there: a section deleted in the record form since the
    // list was read takes no card.
    const auto ricontrolla = [&] {
        QString errore;
        const QList<store::Sezione> ora = store::leggiSezioniCartoline(*m_sessione.dbprincipale, &errore);
        if (!errore.isEmpty()) {
            avvisa(QStringLiteral("Impossibile leggere le sezioni (%1): %2.").arg(errore, nessuno),
                   msg::EsclamativoOk);
            return registro::ServizioImportazione::Ricontrollo::Fallito;
        }
        QSet<QString> codici;
        for (const store::Sezione &s : ora)
            codici.insert(registro::chiaveCodice(s.codice));
        for (const store::Invio &i : scrittura.invii)
            if (!codici.contains(registro::chiaveCodice(i.codice)))
                return registro::ServizioImportazione::Ricontrollo::Cambiata;
        for (const store::InCoda &c : scrittura.inCoda)
            if (!codici.contains(registro::chiaveCodice(c.codice)))
                return registro::ServizioImportazione::Ricontrollo::Cambiata;
        return registro::ServizioImportazione::Ricontrollo::Uguale;
    };
    const auto esito = servizio.scrivi(
        ricontrolla, [&] { return store::scriviCartoline(*m_sessione.dbprincipale, scrittura); },
        QDateTime::currentDateTime());
    switch (esito.tipo) {
    case registro::ServizioImportazione::Esito::Scritta:
        aggiorna();
        return true;
    // No message here: a failed recheck has already shown its own.
    case registro::ServizioImportazione::Esito::Fallito:
        return false;
    case registro::ServizioImportazione::Esito::Cambiata:
        aggiorna();
        avvisa(QStringLiteral("Le sezioni dell'archivio sono cambiate: l'elenco è stato aggiornato. "
                              "Controllarlo e ripetere."),
               msg::EsclamativoOk);
        return false;
    case registro::ServizioImportazione::Esito::CopiaNonRiuscita:
        avvisa(esito.messaggio(nessuno), msg::EsclamativoOk);
        return false;
    case registro::ServizioImportazione::Esito::ScritturaNonRiuscita:
        // The first letter of `nessuno` is lowercased to fit mid-sentence: "La via scelta…"
        // becomes "la via scelta…".
        avvisa(QStringLiteral("Scrittura non riuscita (%1).\n\nL'archivio non è stato modificato: %2.")
                   .arg(esito.errore, nessuno.isEmpty() ? nessuno : nessuno.at(0).toLower() + nessuno.mid(1)),
               msg::EsclamativoOk);
        return false;
    }
    // Reached only for a result not handled above.
    return false;
}

// Nothing is written when the row is out of range or the road has not changed.
void QslDaInviare::viaCambiata(int riga, QComboBox *scelta)
{
    if (riga < 0 || riga >= m_coda.size())
        return;
    const QString via = scelta->currentData().toString();
    if (via == m_coda[riga].via)
        return;
    // Kept in the queue's table, so that the road chosen is still there next time.
    store::ScritturaCartoline s;
    // The third field of the queue entry is left empty here, while cmdaggiungi_Click fills it with
    // the time of the addition.
    s.inCoda.append({m_coda[riga].sezione.codice.trimmed(), via, QString()});
    // The code is copied before scrivi because the reload replaces m_coda and may move the row.
    // The row is then found again by code.
    const QString codice = m_coda[riga].sezione.codice.trimmed();
    if (!scrivi(s, QStringLiteral("La via scelta non è stata registrata")))
        return;
    for (int r = 0; r < m_coda.size(); ++r)
        if (m_coda[r].sezione.codice.trimmed() == codice)
            ui->dbgdainviare->selectRow(r);
}

// An empty or unknown code is reported and the focus goes back to the field. A section already in
// the queue is just selected. A new entry gets the proposed road and the current time, and is then
// selected after the reload.
void QslDaInviare::cmdaggiungi_Click()
{
    const QString codice = ui->txtaggiungi->text().trimmed();
    if (codice.isEmpty()) {
        avvisa(QStringLiteral("Scrivere il codice della sezione da aggiungere."), msg::EsclamativoOk);
        ui->txtaggiungi->setFocus();
        return;
    }
    const auto s = std::find_if(m_sezioni.cbegin(), m_sezioni.cend(), [&](const store::Sezione &x) {
        return registro::chiaveCodice(x.codice) == registro::chiaveCodice(codice);
    });
    if (s == m_sezioni.cend()) {
        avvisa(QStringLiteral("Nessuna sezione ha il codice %1.").arg(codice), msg::EsclamativoOk);
        ui->txtaggiungi->selectAll();
        ui->txtaggiungi->setFocus();
        return;
    }
    for (int r = 0; r < m_coda.size(); ++r)
        if (registro::chiaveCodice(m_coda[r].sezione.codice) == registro::chiaveCodice(codice)) {
            ui->dbgdainviare->selectRow(r);
            ui->txtaggiungi->clear();
            return;
        }
    store::ScritturaCartoline scrittura;
    scrittura.inCoda.append(
        {s->codice.trimmed(), registro::viaProposta(*s), QDateTime::currentDateTime().toString(Qt::ISODate)});
    if (!scrivi(scrittura, QStringLiteral("La sezione non è stata aggiunta")))
        return;
    ui->txtaggiungi->clear();
    for (int r = 0; r < m_coda.size(); ++r)
        if (registro::chiaveCodice(m_coda[r].sezione.codice) == registro::chiaveCodice(codice))
            ui->dbgdainviare->selectRow(r);
}

// Only rows the user added are removed. Worked sections stay in the queue until their card is
// marked as sent, and the user is told which ones. When every chosen row is of that kind, nothing
// is written.
void QslDaInviare::cmdtogli_Click()
{
    const QList<int> righe = righeScelte(ui->dbgdainviare);
    if (righe.isEmpty()) {
        avvisa(QStringLiteral("Scegliere le sezioni da togliere dalla coda."), msg::EsclamativoOk);
        return;
    }
    store::ScritturaCartoline scrittura;
    QStringList restano;
    for (int r : righe) {
        const registro::DaInviare &d = m_coda[r];
        if (d.aggiunta)
            scrittura.fuoriCoda << d.sezione.codice.trimmed();
        else
            restano << d.sezione.codice.trimmed();
    }
    // On a failed write the explanation about the rows that stay is not shown.
    if (!scrittura.vuota() && !scrivi(scrittura, QStringLiteral("Nessuna sezione è stata tolta")))
        return;
    if (!restano.isEmpty())
        avvisa(
            QStringLiteral("Le sezioni lavorate senza QSL inviata restano da inviare finché la loro QSL non "
                           "è segnata come inviata: %1.")
                .arg(restano.join(QStringLiteral(", "))),
            msg::InformazioneOk);
}

// `domanda` holds %1 for the count, %2 for the date and %3 for the codes. arg(count) fills %1,
// then the two-argument arg fills the lowest placeholders left, %2 and %3. Each row takes the road
// shown in its list, and the day is read once so the question and the write agree.
void QslDaInviare::segnaScelte(const QString &domanda)
{
    const QList<int> righe = righeScelte(ui->dbgdainviare);
    if (righe.isEmpty())
        return;
    QList<registro::DaInviare> scelte;
    QStringList codici;
    for (int r : righe) {
        registro::DaInviare d = m_coda[r];
        d.via = viaScelta(r);
        scelte << d;
        codici << d.sezione.codice.trimmed();
    }
    const QDate giorno = oggi();
    if (m_messages.mostra(domanda.arg(scelte.size())
                              .arg(dataUtente(giorno),
                                   inBreve(codici, QStringLiteral("sezione"), QStringLiteral("sezioni"))),
                          msg::DomandaSiNo, TITOLO, this) != msg::Si)
        return;
    scrivi(registro::segnaInviate(scelte, giorno, QDateTime::currentDateTime()),
           QStringLiteral("Nessuna QSL è stata segnata come inviata"));
}

// Checked here because segnaScelte returns silently when nothing is chosen.
void QslDaInviare::cmdsegna_Click()
{
    if (righeScelte(ui->dbgdainviare).isEmpty()) {
        avvisa(QStringLiteral("Scegliere le sezioni di cui la QSL è stata inviata."), msg::EsclamativoOk);
        return;
    }
    segnaScelte(QStringLiteral("Segnare come inviate oggi (%2) le QSL di %1 sezioni?\n\n%3"));
}

// The same confirm-then-write flow as segnaScelte, over the chosen reminders' cards. Here %1 is
// the date, %2 the count and %3 the codes.
void QslDaInviare::cmdreinvia_Click()
{
    const QList<int> righe = righeScelte(ui->dbgsolleciti);
    if (righe.isEmpty()) {
        avvisa(QStringLiteral("Scegliere le QSL da inviare di nuovo."), msg::EsclamativoOk);
        return;
    }
    QList<registro::CartolinaContatto> scelte;
    QStringList codici;
    for (int r : righe) {
        scelte << m_solleciti[r].cartolina;
        codici << m_solleciti[r].sezione.codice.trimmed();
    }
    const QDate giorno = oggi();
    if (m_messages.mostra(QStringLiteral("Segnare come inviate di nuovo oggi (%1) %2 QSL?\n\n%3")
                              .arg(dataUtente(giorno))
                              .arg(scelte.size())
                              .arg(inBreve(codici, QStringLiteral("QSL"), QStringLiteral("QSL"))),
                          msg::DomandaSiNo, TITOLO, this) != msg::Si)
        return;
    scrivi(registro::inviaDiNuovo(scelte, giorno, QDateTime::currentDateTime()),
           QStringLiteral("Nessuna QSL è stata segnata come inviata di nuovo"));
}

// Looks for the stored contact of section s at the given date (its first 10 characters) and time.
// `indice` receives its position, or a negative value when there is none. If nothing is stored and
// the date and time are the section's own, the contact is built from the section. Otherwise a bare
// contact holds only the code, the call and the date and time.
store::Collegamento QslDaInviare::contattoDi(const store::Sezione &s, const QString &data, const QString &ora,
                                             int *indice) const
{
    store::Sezione quale = s;
    quale.data = data.trimmed().left(10);
    quale.ora = ora.trimmed();
    const int i = adif::collegamentoDellaScheda(m_conservati, quale);
    if (indice)
        *indice = i;
    if (i >= 0)
        return m_conservati[i];
    if (s.data.trimmed().left(10) == quale.data && s.ora.trimmed() == quale.ora)
        return adif::collegamentoDaScheda(s, QString(), QDateTime());
    store::Collegamento k;
    k.codice = s.codice.trimmed();
    k.call = s.nominativo().toUpper();
    k.data = quale.data;
    k.ora = quale.ora;
    return k;
}

// Priority: the card's own call, then the call of the stored contact, then the section's
// nominativo, always uppercased.
QString QslDaInviare::callDellaCartolina(const store::Sezione &s, const registro::CartolinaContatto &c) const
{
    if (!c.call.trimmed().isEmpty())
        return c.call.trimmed().toUpper();
    const QString sentito = contattoDi(s, c.dataQso, c.oraQso).call.trimmed().toUpper();
    return sentito.isEmpty() ? s.nominativo().toUpper() : sentito;
}

// The manager is used only for the manager road and only when the section names one.
reports::Etichetta QslDaInviare::etichetta(reports::Etichetta::Tipo tipo, const store::Sezione &s,
                                           const QString &call, const QString &via, const QString &dataQso,
                                           const QString &oraQso) const
{
    reports::Etichetta e;
    e.tipo = tipo;
    e.sezione = s.codice.trimmed();
    e.call = call;
    // Through the manager only when the section names one.
    if (via == store::VIA_MANAGER)
        e.manager = s.qslmanager.trimmed().toUpper();
    if (tipo == reports::Etichetta::Tipo::Indirizzo) {
        if (!e.manager.isEmpty()) {
            // The envelope goes to the manager: to the address of the section that is the
            // manager's station when the list has it, else through the bureau.
            e.nome = e.manager;
            e.indirizzo = QStringLiteral("via bureau");
            for (const store::Sezione &m : m_sezioni) {
                if (m.call.trimmed().compare(e.manager, Qt::CaseInsensitive) != 0 &&
                    m.special.trimmed().compare(e.manager, Qt::CaseInsensitive) != 0)
                    continue;
                const registro::IndirizzoPostale indirizzo = registro::indirizzoPostale(m);
                if (!indirizzo.via.isEmpty() && !indirizzo.capCitta.isEmpty()) {
                    e.indirizzo = indirizzo.via;
                    e.capCitta = indirizzo.capCitta;
                    break;
                }
            }
            return e;
        }
        // Names are kept as "Vercelli" or as "Sezione di Vercelli": the association once.
        const QString nome = s.nome.trimmed();
        // Example: "Vercelli" gives "Sezione A.R.I. di Vercelli", while "Sezione di Vercelli"
        // gives "A.R.I. Sezione di Vercelli".
        e.nome = nome.startsWith(QStringLiteral("Sezione"), Qt::CaseInsensitive)
                     ? QStringLiteral("A.R.I. ") + nome
                     : QStringLiteral("Sezione A.R.I. di ") + nome;
        const registro::IndirizzoPostale indirizzo = registro::indirizzoPostale(s);
        e.indirizzo = indirizzo.via;
        e.capCitta = indirizzo.capCitta;
        return e;
    }
    // The time's dots become colons ("10.15" becomes "10:15"), and the submode is shown instead of
    // the mode when it is present.
    const auto riga = [](const store::Collegamento &k) {
        return reports::RigaQso{dataUtente(k.data), QString(k.ora).replace(u'.', u':'), k.banda,
                                k.sottomodo.isEmpty() ? k.modo : k.sottomodo, k.rstDato};
    };
    // The card's own contact first, then the section's other contacts with the same call:
    // a card confirms only what was worked with the call it goes to.
    int primo = -1;
    // The card's own contact is added only when its date part is a valid ISO date. primo receives
    // its stored index so the loop below does not list it twice, and stays -1 when it was built
    // rather than found.
    if (QDate::fromString(dataQso.left(10), Qt::ISODate).isValid())
        e.qso << riga(contattoDi(s, dataQso, oraQso, &primo));
    for (int i = 0; i < m_conservati.size(); ++i) {
        const store::Collegamento &k = m_conservati[i];
        if (i != primo && registro::chiaveCodice(k.codice) == registro::chiaveCodice(s.codice) &&
            k.call.trimmed().compare(call, Qt::CaseInsensitive) == 0)
            e.qso << riga(k);
    }
    return e;
}

// Rows come from the reminder grid on the reminders tab, otherwise from the queue grid. A reminder
// uses its card's road, call and contact; a queue row uses the road shown in its list and the
// section's own date and time.
QList<reports::Etichetta> QslDaInviare::etichetteScelte(reports::Etichetta::Tipo tipo) const
{
    const bool solleciti = ui->tabcartoline->currentWidget() == ui->tabsolleciti;
    const QList<int> righe = righeScelte(solleciti ? ui->dbgsolleciti : ui->dbgdainviare);
    QList<reports::Etichetta> etichette;
    for (int r : righe) {
        if (solleciti) {
            const registro::Sollecito &x = m_solleciti[r];
            etichette << etichetta(tipo, x.sezione, callDellaCartolina(x.sezione, x.cartolina),
                                   x.cartolina.via(), x.cartolina.dataQso, x.cartolina.oraQso);
            continue;
        }
        const registro::DaInviare &d = m_coda[r];
        etichette << etichetta(tipo, d.sezione, d.call, viaScelta(r), d.sezione.data, d.sezione.ora);
    }
    return etichette;
}

// Returns true only when the labels were drawn. Too-long text is reported but still counts as a
// success. disegna is shared by the three destinations and reports through esito and rifiutato,
// which are captured by reference.
bool QslDaInviare::stampaEtichette(const Stampa &stampa)
{
    const QList<reports::Etichetta> etichette = etichetteScelte(stampa.tipo);
    if (etichette.isEmpty()) {
        avvisa(QStringLiteral("Scegliere le righe di cui stampare le etichette."), msg::EsclamativoOk);
        return false;
    }
    const QString formatoErrato = reports::controllaFormato(stampa.formato);
    if (!formatoErrato.isEmpty()) {
        avvisa(QStringLiteral("Il foglio di etichette scelto non si può stampare: %1").arg(formatoErrato),
               msg::EsclamativoOk);
        return false;
    }
    reports::EsitoEtichette esito;
    bool rifiutato = false;
    const auto disegna = [&](QPrinter *p) {
        // A PDF chosen in the preview's print dialog: never onto the program's files.
        if (const QString rifiuto = reports::rifiutoStampaSuFile(m_sessione, *p); !rifiuto.isEmpty()) {
            avvisa(rifiuto, msg::EsclamativoOk);
            rifiutato = true;
            return;
        }
        esito = reports::disegnaEtichette(p, stampa.formato, stampa.prima, etichette);
    };
    switch (stampa.destinazione) {
    case Destinazione::Anteprima: {
        // The preview calls disegna each time it asks for pages, and exec blocks until it closes.
        QPrinter printer(QPrinter::HighResolution);
        QPrintPreviewDialog dialogo(&printer, this);
        dialogo.setWindowTitle(QStringLiteral("Anteprima di stampa - Etichette QSL"));
        if (const QScreen *s = screen())
            dialogo.resize(s->availableGeometry().size() * 0.85);
        connect(&dialogo, &QPrintPreviewDialog::paintRequested, &dialogo, disegna);
        dialogo.exec();
        break;
    }
    case Destinazione::Stampante: {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull()) {
            avvisa(
                QStringLiteral("Nessuna stampante predefinita disponibile. Sceglierne una nelle impostazioni "
                               "del sistema oppure usare l'anteprima."),
                msg::EsclamativoOk);
            return false;
        }
        QPrinter printer(info, QPrinter::HighResolution);
        disegna(&printer);
        break;
    }
    case Destinazione::Pdf: {
        // Example: the call "IK1ABC/P" becomes "IK1ABC-P" in the proposed name, since a slash
        // cannot appear in a file name.
        QString call = m_stazione.stazcall.trimmed().toUpper();
        call.replace(u'/', u'-');
        const QString proposto =
            QDir(m_sessione.dirprogramma)
                .filePath(QStringLiteral("Etichette QSL %1 %2.pdf").arg(call, oggi().toString(Qt::ISODate)));
        // A name typed without its extension is asked about like any other existing file.
        const QString file = conEstensione(chiediFilePdf ? chiediFilePdf(proposto) : proposto,
                                           QStringLiteral(".pdf"), m_sessione, m_messages, TITOLO, this);
        // An empty name means the user cancelled, and nothing is printed.
        if (file.isEmpty())
            return false;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        disegna(&printer);
        break;
    }
    }
    // A refused output file has already been reported inside disegna.
    if (rifiutato)
        return false;
    if (!esito.errore.isEmpty()) {
        avvisa(QStringLiteral("La stampa delle etichette non è riuscita: %1.").arg(esito.errore),
               msg::EsclamativoOk);
        return false;
    }
    if (!esito.avvisi.isEmpty())
        avvisa(QStringLiteral(
                   "Alcune etichette non contengono tutto il testo, tagliato perché non ci stava:\n\n%1")
                   .arg(esito.avvisi.join(u'\n')),
               msg::EsclamativoOk);
    return true;
}

// The selection is checked before the dialog opens. After a successful print the user is asked to
// mark the cards: reminders through cmdreinvia_Click and its own question, queue rows through
// segnaScelte with a question that says the labels were printed. A failed or refused print marks
// nothing.
void QslDaInviare::cmdetichette_Click()
{
    const bool solleciti = ui->tabcartoline->currentWidget() == ui->tabsolleciti;
    if (righeScelte(solleciti ? ui->dbgsolleciti : ui->dbgdainviare).isEmpty()) {
        avvisa(QStringLiteral("Scegliere le righe di cui stampare le etichette."), msg::EsclamativoOk);
        return;
    }
    DialogoEtichette dialogo(true, m_stazione.fileini, this);
    if (dialogo.exec() != QDialog::Accepted)
        return;
    dialogo.ricorda();
    if (!stampaEtichette(dialogo.scelta()))
        return;
    if (solleciti)
        cmdreinvia_Click();
    else
        segnaScelte(QStringLiteral("Le etichette sono state stampate. Segnare come inviate oggi (%2) le QSL "
                                   "di %1 sezioni?\n\n%3"));
}

// Closes the window and brings the session's menu back.
void QslDaInviare::cmdesci_Click()
{
    close();
    m_sessione.mostraMenu();
}
