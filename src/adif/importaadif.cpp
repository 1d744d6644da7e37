/*
 * Runs an ADIF import in stages. leggiFile checks the file and reads at most
 * adif::DIMENSIONE_MASSIMA bytes; leggiDati parses them into m_letti; caricaSezioni loads the
 * archive into m_archivio; proponi builds m_proposta from these, the option boxes and the clock;
 * and mostraProposta fills the grid and the summary. An empty m_file means no file is loaded, and
 * option changes rebuild the proposal only when one is. cmdimporta_Click writes through
 * registro::ServizioImportazione, with a recheck that rebuilds the proposal from a fresh archive
 * and compares it with the one on screen.
 */
#include "adif/importaadif.h"

#include "app/messageservice.h"
#include "app/profilo.h"
#include "app/sessione.h"
#include "app/testovisibile.h"
#include "finestre/attesa.h"
#include "finestre/cartelle.h"
#include "finestre/scala.h"
#include "registro/conservazione.h"
#include "store/engine/localeformat.h"
#include "store/sicurezza/errori.h"
#include "store/sicurezza/filenormale.h"
#include "store/sicurezza/letturalimitata.h"
#include "store/tabelle/sezioni.h"
#include "ui_importaadif.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>

#include <algorithm>

namespace {

const QString TITOLO = QStringLiteral("Importa ADIF");
// In Tarvoni.ini, beside the confirmation services' own values: 1 counts an eQSL only
// when eQSL guarantees its sender.
const QString SEZIONE_CONFERME = QStringLiteral("Conferme");
const QString CHIAVE_EQSL_AG = QStringLiteral("eQSL_soloAG");

// The columns of the proposal grid.
enum Colonna {
    Codice,
    Nome,
    Call,
    Data,
    Ora,
    Modo,
    Banda,
    RstDato,
    RstRicevuto,
    Locatore,
    Stato,
    Esito,
    Colonne
};

// A report of 0 shows as an empty cell; any other value shows as a plain number.
QString rapporto(int n)
{
    return n == 0 ? QString() : QString::number(n);
}

// A frequency of zero or less gives an empty cell. A frequency that bandaDaFrequenza maps to no
// band is shown as a formatted number followed by " MHz".
QString banda(double mhz)
{
    if (mhz <= 0)
        return QString();
    const QString b = adif::bandaDaFrequenza(mhz);
    return b.isEmpty() ? store::formatUserNumber(mhz) + QStringLiteral(" MHz") : b;
}

using registro::primi;

}  // namespace

ImportaAdif::ImportaAdif(Sessione &sessione, MessageService &messages, QWidget *parent)
    : QWidget(parent)
    , m_sessione(sessione)
    , m_messages(messages)
    , ui(new Ui::ImportaAdif)
{
    ui->setupUi(this);
    app::adattaAlloSchermo(this);
    setWindowIcon(QIcon(m_sessione.fileIcona()));
    // By default the dialog opens in the home folder and offers the .adi, .adif and .adx filters,
    // plus one for all files.
    sceglifile = [this](QWidget *w) {
        return finestre::apriFile(m_sessione, finestre::ADIF, w, QStringLiteral("Scegli il file ADIF"),
                                  QDir::homePath(),
                                  QStringLiteral("File ADIF (*.adi *.adif *.adx);;Tutti i file (*)"));
    };
    // The default save dialog gets an empty default suffix; cmdsalvanonabbinati_Click keeps
    // whatever name the user typed.
    salvafile = [this](QWidget *w, const QString &proposto) {
        return finestre::salvaFile(m_sessione, m_messages, finestre::TESTO, w,
                                   QStringLiteral("Salva i nominativi senza sezione"), proposto,
                                   QStringLiteral("File di testo (*.txt);;Tutti i file (*)"), QString());
    };
    adesso = [] { return QDateTime::currentDateTime(); };

    ui->dbgproposta->setColumnCount(Colonne);
    ui->dbgproposta->setHorizontalHeaderLabels(
        {QStringLiteral("Codice"), QStringLiteral("Sezione"), QStringLiteral("Call"), QStringLiteral("Data"),
         QStringLiteral("Ora"), QStringLiteral("Modo"), QStringLiteral("Banda"), QStringLiteral("RST dato"),
         QStringLiteral("RST ricev."), QStringLiteral("Locatore"), QStringLiteral("Stato"),
         QStringLiteral("Esito")});
    ui->dbgproposta->verticalHeader()->setVisible(false);
    // Compact rows: a log reaches a hundred sections and more.
    ui->dbgproposta->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    ui->dbgproposta->horizontalHeader()->setStretchLastSection(true);

    connect(ui->cmdscegli, &QPushButton::clicked, this, &ImportaAdif::cmdscegli_Click);
    connect(ui->cmdimporta, &QPushButton::clicked, this, &ImportaAdif::cmdimporta_Click);
    connect(ui->cmdsalvanonabbinati, &QPushButton::clicked, this, &ImportaAdif::cmdsalvanonabbinati_Click);
    connect(ui->cmdesci, &QPushButton::clicked, this, &ImportaAdif::cmdesci_Click);
    // The box starts checked only when the stored value, once trimmed, is exactly "1"; a missing
    // key falls back to "0".
    ui->chkeqslag->setChecked(
        profilo::leggi(fileIni(), SEZIONE_CONFERME, CHIAVE_EQSL_AG, QStringLiteral("0"), 8).testo.trimmed() ==
        u"1");
    // The AG box is usable only while the eQSL box is checked, and the connection at the end of
    // the constructor keeps the two in step.
    ui->chkeqslag->setEnabled(ui->chkeqsl->isChecked());
    // Toggling any of the five boxes rebuilds the proposal, the AG box included.
    for (QCheckBox *c : {ui->chkcartacea, ui->chklotw, ui->chkeqsl, ui->chksostituisci, ui->chkeqslag})
        connect(c, &QCheckBox::toggled, this, &ImportaAdif::opzioni_Click);
    // clicked fires only on user action and not on the setChecked above, so the value loaded from
    // the ini file is not written straight back.
    connect(ui->chkeqslag, &QCheckBox::clicked, this, &ImportaAdif::chkeqslag_Click);
    connect(ui->chkeqsl, &QCheckBox::toggled, ui->chkeqslag, &QWidget::setEnabled);
}

QString ImportaAdif::fileIni() const
{
    return m_sessione.dirprogramma + QStringLiteral("Tarvoni.ini");
}

// The rule lasts: the next import, and the next start, count eQSL the same way.
void ImportaAdif::chkeqslag_Click()
{
    // If saving fails, the choice still counts for this window, because opzioni reads the box
    // itself.
    if (!profilo::scrivi(fileIni(), SEZIONE_CONFERME, CHIAVE_EQSL_AG,
                         ui->chkeqslag->isChecked() ? QStringLiteral("1") : QStringLiteral("0")))
        m_messages.mostra(
            QStringLiteral("Impossibile salvare la scelta «solo eQSL AG» nel file %1: vale solo "
                           "fino alla chiusura della finestra.")
                .arg(QDir::toNativeSeparators(fileIni())),
            msg::EsclamativoOk, TITOLO, this);
}

ImportaAdif::~ImportaAdif()
{
    delete ui;
}

adif::Opzioni ImportaAdif::opzioni() const
{
    // Each checked box adds its flag. SoloEqslAg follows its box's checked state whether or not
    // that box is enabled.
    adif::Opzioni o;
    o.conferme = (ui->chkcartacea->isChecked() ? adif::ConfermaCartacea : 0u) |
                 (ui->chklotw->isChecked() ? adif::ConfermaLotw : 0u) |
                 (ui->chkeqsl->isChecked() ? adif::ConfermaEqsl : 0u) |
                 (ui->chkeqslag->isChecked() ? adif::SoloEqslAg : 0u);
    o.sostituisci = ui->chksostituisci->isChecked();
    return o;
}

// Forgets the file, the contacts read and the proposal, then redraws an empty grid; m_archivio is
// kept.
void ImportaAdif::azzera()
{
    m_file.clear();
    m_letti = {};
    m_proposta = {};
    ui->lblfile->setText(QStringLiteral("Nessun file letto."));
    mostraProposta();
}

void ImportaAdif::cmdscegli_Click()
{
    const QString file = sceglifile(this);
    if (file.isEmpty())
        return;
    // A refused or unreadable file also clears what an earlier file had loaded.
    if (!leggiFile(file))
        azzera();
}

void ImportaAdif::proponi()
{
    // Uses m_archivio as the last caricaSezioni left it, so the proposal and the archive must come
    // from the same load.
    m_proposta = registro::proponi(m_archivio, m_letti.contatti, opzioni(), m_file, adesso());
}

bool ImportaAdif::leggiFile(const QString &file)
{
    // Before opening it: opening a named pipe would wait for a writer.
    if (const QString rifiuto = store::fileNonNormale(file); !rifiuto.isEmpty()) {
        m_messages.mostra(rifiuto, msg::EsclamativoOk, TITOLO, this);
        return false;
    }
    const QString nome = QFileInfo(file).fileName();
    QFile f(file);
    // Shows the limit in whole MB, by integer division of the byte limit, and returns false so
    // each caller can return its result directly.
    const auto troppoGrande = [&](const QString &quanto) {
        m_messages.mostra(QStringLiteral("Il file %1 è troppo grande%2: un file ADIF di collegamenti "
                                         "non supera i %3 MB.")
                              .arg(nome, quanto)
                              .arg(adif::DIMENSIONE_MASSIMA / (1024 * 1024)),
                          msg::EsclamativoOk, TITOLO, this);
        return false;
    };
    // An unopened QFile reports the size from the file system, so an oversized regular file is
    // turned away before any read.
    if (f.size() > adif::DIMENSIONE_MASSIMA)
        return troppoGrande(QStringLiteral(" (%1 MB)").arg(f.size() / (1024 * 1024)));
    if (!f.open(QIODevice::ReadOnly)) {
        m_messages.mostra(QStringLiteral("Impossibile leggere il file %1: %2")
                              .arg(QDir::toNativeSeparators(file), f.errorString()),
                          msg::EsclamativoOk, TITOLO, this);
        return false;
    }
    // A pipe or a device reports no size: the read itself stops past the limit.
    const QByteArray bytes = store::leggiAlPiu(f, adif::DIMENSIONE_MASSIMA);
    // A result longer than the limit counts as too big.
    if (bytes.size() > adif::DIMENSIONE_MASSIMA)
        return troppoGrande(QString());
    return leggiDati(bytes, nome, file);
}

bool ImportaAdif::leggiDati(const QByteArray &bytes, const QString &nome, const QString &percorso)
{
    // Sent before parsing, even when the bytes turn out not to be ADIF.
    emit datiSostituiti();
    adif::Lettura lettura;
    {
        // The Attesa object exists only for the duration of the parse, before any message is
        // shown.
        Attesa attesa;
        lettura = adif::leggi(bytes);
    }
    // When the bytes are not ADIF, the parser's error is shown and everything read before is
    // cleared.
    if (!lettura.adif) {
        m_messages.mostra(QStringLiteral("Il file %1 non è un file ADIF.\n\n%2").arg(nome, lettura.errore),
                          msg::EsclamativoOk, TITOLO, this);
        azzera();
        return false;
    }
    m_letti = registro::contattiLetti(lettura);
    const adif::Origine origine = m_letti.origine;
    // The path is preferred, and the name is used for downloaded data. Either way m_file is now
    // non-empty, so the option boxes rebuild the proposal from here on.
    m_file = percorso.isEmpty() ? nome : percorso;
    ui->lblfile->setText(QDir::toNativeSeparators(m_file) +
                         (origine == adif::Origine::Lotw   ? QStringLiteral(" (rapporto LoTW)")
                          : origine == adif::Origine::Eqsl ? QStringLiteral(" (eQSL ricevute)")
                          : origine == adif::Origine::SchedeLotw
                              ? QStringLiteral(" (QSL cartacee verificate da LoTW)")
                              : QString()));
    // The window shows this file before any word about it.
    if (caricaSezioni()) {
        proponi();
        mostraProposta();
    }
    // A LoTW report with no records gets its own message. Otherwise, a file with no contacts is
    // reported, with the sentence about unread records when there is one.
    if (origine == adif::Origine::Lotw && lettura.record.isEmpty()) {
        m_messages.mostra(QStringLiteral("%1: nessuna nuova conferma nel rapporto LoTW.").arg(nome),
                          msg::EsclamativoOk, TITOLO, this);
    } else if (m_letti.contatti.isEmpty()) {
        m_messages.mostra(
            !m_letti.fraseNonLetti().isEmpty()
                ? QStringLiteral("Il file %1 non contiene collegamenti da importare.\n\n%2")
                      .arg(nome, m_letti.fraseNonLetti())
                : QStringLiteral("Il file %1 non contiene collegamenti da importare.").arg(nome),
            msg::EsclamativoOk, TITOLO, this);
    }
    // True even when the archive failed to load; caricaSezioni has already warned about that.
    return true;
}

bool ImportaAdif::caricaSezioni()
{
    QString errore;
    // A closed database counts as an error, and only an error-free read keeps the new archive.
    if (!m_sessione.databaseAperto())
        errore = store::ARCHIVIO_NON_APERTO;
    else
        m_archivio = registro::leggiArchivio(*m_sessione.dbprincipale, &errore);
    if (errore.isEmpty())
        return true;
    // On failure, the archive and the proposal are dropped and the empty grid is drawn before the
    // message box opens.
    m_archivio = {};
    m_proposta = {};
    mostraProposta();
    m_messages.mostra(
        QStringLiteral("Impossibile leggere le sezioni dall'archivio (%1).").arg(store::spiegaErrore(errore)),
        msg::EsclamativoOk, TITOLO, this);
    return false;
}

void ImportaAdif::opzioni_Click()
{
    // Without a loaded file there are no contacts to propose.
    if (m_file.isEmpty())
        return;
    proponi();
    mostraProposta();
}

void ImportaAdif::mostraProposta()
{
    QTableWidget *g = ui->dbgproposta;
    // Setting the row count to zero first deletes every old item, so no cell survives from the
    // previous proposal.
    g->setRowCount(0);
    g->setRowCount(int(m_proposta.abbinamento.proposte.size()));
    const QColor lasciata = palette().color(QPalette::Disabled, QPalette::Text);
    for (int r = 0; r < m_proposta.abbinamento.proposte.size(); ++r) {
        const adif::Proposta &p = m_proposta.abbinamento.proposte[r];
        // p.sezione indexes the sections of the archive the proposal was built from; at() requires
        // it to be in range.
        const adif::Sezione &s = m_archivio.sezioni.at(p.sezione);
        const adif::Contatto &c = p.contatto;
        const QStringList celle = {
            s.codice,
            s.nome,
            c.call,
            c.data.isValid() ? store::formatUserDate(c.data) : QString(),
            c.ora,
            c.modo,
            banda(c.frequenza),
            c.rstDatoTesto.isEmpty() ? rapporto(c.rstDato) : c.rstDatoTesto,
            c.rstRicevutoTesto.isEmpty() ? rapporto(c.rstRicevuto) : c.rstRicevutoTesto,
            c.locatore,
            adif::nomeStato(p.stato),
            adif::descrizione(p, s),
        };
        for (int k = 0; k < Colonne; ++k) {
            auto *item = new QTableWidgetItem(testoVisibile(celle[k]));
            // Proposals that will not be written are greyed out with the palette's disabled text
            // colour.
            if (!p.scrive())
                item->setForeground(lasciata);
            // The result column can be cut off, so its full text is repeated in the tooltip.
            if (k == Esito)
                item->setToolTip(item->text());
            g->setItem(r, k, item);
        }
    }
    g->resizeColumnsToContents();

    const adif::Abbinamento &a = m_proposta.abbinamento;
    QString riepilogo;
    // With no file loaded, the summary stays empty.
    if (!m_file.isEmpty()) {
        riepilogo =
            QStringLiteral("%1 contatti letti, %2 abbinati a %3 sezioni; %4 nominativi senza sezione.")
                .arg(m_letti.contatti.size())
                .arg(a.abbinati)
                .arg(a.proposte.size())
                .arg(a.nonAbbinati.size());
        if (!m_letti.danneggiati.isEmpty())
            riepilogo += QStringLiteral(" %1 record con un campo danneggiato, letti senza quel campo: %2.")
                             .arg(m_letti.danneggiati.size())
                             .arg(primi(m_letti.danneggiati));
        if (!m_letti.inutilizzabili.isEmpty())
            riepilogo += QStringLiteral(" %1 record non validi saltati: %2.")
                             .arg(m_letti.inutilizzabili.size())
                             .arg(primi(m_letti.inutilizzabili));
        if (const QString persi = m_letti.fraseNonLetti(); !persi.isEmpty())
            riepilogo += u' ' + persi;
        if (a.perConferma() > 0)
            riepilogo +=
                QStringLiteral(" %1 sezioni lavorate prendono un collegamento confermato al posto di "
                               "quello registrato, non confermato (che resta tra i collegamenti "
                               "conservati).")
                    .arg(a.perConferma());
        riepilogo += a.daScrivere() > 0
                         ? QStringLiteral(" Con «Importa» saranno aggiornate %1 sezioni.").arg(a.daScrivere())
                         : QStringLiteral(" Nessuna sezione da aggiornare.");
        if (!m_proposta.scrittura.vuota())
            riepilogo += QStringLiteral(" Collegamenti da conservare: %1 nuovi, %2 nuove conferme.")
                             .arg(m_proposta.scrittura.nuovi.size())
                             .arg(adif::confermeNuove(m_proposta.scrittura));
    }
    ui->lblriepilogo->setText(riepilogo);
    // Import is enabled only when the proposal writes something. Saving is enabled when there are
    // calls without a section or invalid records.
    ui->cmdimporta->setEnabled(m_proposta.scrive());
    ui->cmdsalvanonabbinati->setEnabled(!a.nonAbbinati.isEmpty() || !m_letti.inutilizzabili.isEmpty());
}

void ImportaAdif::cmdimporta_Click()
{
    // Repeats the button's condition.
    if (!m_proposta.scrive()) {
        m_messages.mostra(QStringLiteral("Nessuna sezione da aggiornare."), msg::EsclamativoOk, TITOLO, this);
        return;
    }
    // A copy of what the user saw, to compare against the proposal rebuilt in the recheck.
    const registro::PropostaContatti mostrata = m_proposta;
    registro::ServizioImportazione servizio(*m_sessione.dbprincipale, m_sessione.dirprogramma);
    servizio.occupato = attesa;
    // The first lambda reloads the archive, rebuilds m_proposta and reports Fallito, Uguale or
    // Cambiata. The second writes m_proposta against m_archivio as that recheck left them.
    const auto esito = servizio.scrivi(
        [&] {
            if (!caricaSezioni())
                return registro::ServizioImportazione::Ricontrollo::Fallito;
            proponi();
            return m_proposta.stessa(mostrata) ? registro::ServizioImportazione::Ricontrollo::Uguale
                                               : registro::ServizioImportazione::Ricontrollo::Cambiata;
        },
        [&] { return registro::scriviProposta(*m_sessione.dbprincipale, m_archivio, m_proposta); }, adesso());
    switch (esito.tipo) {
    // No message is shown here.
    case registro::ServizioImportazione::Esito::Fallito:
        return;
    // m_proposta already holds the rebuilt proposal, so the grid shows it and the user must
    // confirm it again.
    case registro::ServizioImportazione::Esito::Cambiata:
        mostraProposta();
        m_messages.mostra(
            QStringLiteral("Le sezioni sono cambiate dopo la lettura del file: la proposta è "
                           "stata aggiornata. Controllarla e confermare di nuovo con «Importa»."),
            msg::EsclamativoOk, TITOLO, this);
        return;
    case registro::ServizioImportazione::Esito::CopiaNonRiuscita:
    case registro::ServizioImportazione::Esito::ScritturaNonRiuscita:
        m_messages.mostra(esito.messaggio(QStringLiteral("Nessun collegamento è stato importato")),
                          msg::EsclamativoOk, TITOLO, this);
        return;
    case registro::ServizioImportazione::Esito::Scritta:
        break;
    }
    emit importazioneScritta();

    // The summary is built before the grid reloads, so it describes the proposal that was written;
    // the backup-copy line is added after it.
    const QString testo = registro::riepilogoContatti(m_proposta, int(m_letti.contatti.size()),
                                                      m_letti.danneggiati, m_letti.inutilizzabili) +
                          esito.rigaCopia();
    // What the grid shows now: the records as written.
    if (caricaSezioni()) {
        proponi();
        mostraProposta();
    }
    m_messages.mostra(testo, msg::InformazioneOk, TITOLO, this);
}

void ImportaAdif::cmdsalvanonabbinati_Click()
{
    if (m_proposta.abbinamento.nonAbbinati.isEmpty() && m_letti.inutilizzabili.isEmpty())
        return;
    // The proposed name sits beside the file that was read: "log.adi" becomes
    // "log-senza-sezione.txt". If m_file is only a name, QFileInfo resolves it against the current
    // directory.
    const QFileInfo letto(m_file);
    const QString proposto =
        letto.absoluteDir().filePath(letto.completeBaseName() + QStringLiteral("-senza-sezione.txt"));
    // Saved as named: the filter offers any file.
    const QString file =
        conEstensione(salvafile(this, proposto), QString(), m_sessione, m_messages, TITOLO, this);
    if (file.isEmpty())
        return;
    // One call per line, followed, after a blank line and a heading, by the invalid records one
    // per line. The file is written in UTF-8.
    QString righe;
    for (const QString &call : m_proposta.abbinamento.nonAbbinati)
        righe += call + u'\n';
    if (!m_letti.inutilizzabili.isEmpty()) {
        righe += QStringLiteral("\nRecord non validi, non importati:\n");
        for (const QString &r : m_letti.inutilizzabili)
            righe += r + u'\n';
    }
    if (!scriviOAvvisa(file, righe.toUtf8(), m_messages, TITOLO, this))
        return;
    m_messages.mostra(QStringLiteral("%1 nominativi senza sezione e %2 record non validi salvati in %3.")
                          .arg(m_proposta.abbinamento.nonAbbinati.size())
                          .arg(m_letti.inutilizzabili.size())
                          .arg(QDir::toNativeSeparators(file)),
                      msg::InformazioneOk, TITOLO, this);
}

void ImportaAdif::cmdesci_Click()
{
    // The window closes before the session shows its menu again.
    close();
    m_sessione.mostraMenu();
}
