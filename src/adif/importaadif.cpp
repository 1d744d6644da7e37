#include "adif/importaadif.h"

#include "adif/abbinamento.h"
#include "adif/conservazione.h"
#include "app/messageservice.h"
#include "app/scala.h"
#include "app/sessione.h"
#include "store/errori.h"
#include "store/localeformat.h"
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

QString rapporto(int n)
{
    return n == 0 ? QString() : QString::number(n);
}

QString banda(double mhz)
{
    if (mhz <= 0)
        return QString();
    const QString b = adif::bandaDaFrequenza(mhz);
    return b.isEmpty() ? store::formatUserNumber(mhz) + QStringLiteral(" MHz") : b;
}

// A record named for the user: where it is in the file, whose it is, what is wrong.
QString guasto(const adif::Guasto &g)
{
    return QStringLiteral("riga %1 (%2): %3")
        .arg(g.riga)
        .arg(g.call.isEmpty() ? QStringLiteral("senza nominativo") : g.call.toUpper(), g.motivo);
}

// The first few of a list, and how many more.
QString primi(const QStringList &lista, int quanti = 3)
{
    QString t = lista.mid(0, quanti).join(QStringLiteral("; "));
    if (lista.size() > quanti)
        t += QStringLiteral("; e altri %1").arg(lista.size() - quanti);
    return t;
}

// A wait cursor for as long as the object lives.
struct Attesa
{
    Attesa() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Attesa() { QApplication::restoreOverrideCursor(); }
};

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
    sceglifile = [](QWidget *w) {
        return QFileDialog::getOpenFileName(
            w, QStringLiteral("Scegli il file ADIF"), QDir::homePath(),
            QStringLiteral("File ADIF (*.adi *.adif *.adx);;Tutti i file (*)"));
    };
    salvafile = [](QWidget *w, const QString &proposto) {
        return QFileDialog::getSaveFileName(w, QStringLiteral("Salva i nominativi senza sezione"), proposto,
                                            QStringLiteral("File di testo (*.txt);;Tutti i file (*)"));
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
    for (QCheckBox *c : {ui->chkcartacea, ui->chklotw, ui->chkeqsl, ui->chksostituisci})
        connect(c, &QCheckBox::toggled, this, &ImportaAdif::opzioni_Click);
}

ImportaAdif::~ImportaAdif()
{
    delete ui;
}

adif::Opzioni ImportaAdif::opzioni() const
{
    adif::Opzioni o;
    o.conferme = (ui->chkcartacea->isChecked() ? adif::ConfermaCartacea : 0u) |
                 (ui->chklotw->isChecked() ? adif::ConfermaLotw : 0u) |
                 (ui->chkeqsl->isChecked() ? adif::ConfermaEqsl : 0u);
    o.sostituisci = ui->chksostituisci->isChecked();
    return o;
}

void ImportaAdif::azzera()
{
    m_file.clear();
    m_contatti.clear();
    m_nonValidi = 0;
    m_inutilizzabili.clear();
    m_danneggiati.clear();
    m_abbinamento = {};
    m_scrittura = {};
    ui->lblfile->setText(QStringLiteral("Nessun file letto."));
    mostraProposta();
}

void ImportaAdif::cmdscegli_Click()
{
    const QString file = sceglifile(this);
    if (file.isEmpty())
        return;
    if (!leggiFile(file))
        azzera();
}

void ImportaAdif::proponi()
{
    m_abbinamento = adif::abbina(m_sezioni, m_contatti, opzioni());
    const QString nome = QFileInfo(m_file).fileName();
    const QDateTime quando = adesso();
    QList<store::Collegamento> arrivati;
    for (int c = 0; c < m_contatti.size(); ++c) {
        const int s = m_abbinamento.sezioneDi.value(c, -1);
        if (s >= 0)
            arrivati.append(adif::collegamento(m_contatti[c], m_sezioni[s].codice.trimmed(), nome, quando));
    }
    m_scrittura = adif::daConservare(m_conservati, arrivati);
}

bool ImportaAdif::leggiFile(const QString &file)
{
    const QString nome = QFileInfo(file).fileName();
    QFile f(file);
    if (f.size() > adif::DIMENSIONE_MASSIMA) {
        m_messages.mostra(QStringLiteral("Il file %1 è troppo grande (%2 MB): un file ADIF di collegamenti "
                                         "non supera i %3 MB.")
                              .arg(nome)
                              .arg(f.size() / (1024 * 1024))
                              .arg(adif::DIMENSIONE_MASSIMA / (1024 * 1024)),
                          msg::EsclamativoOk, TITOLO, this);
        return false;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        m_messages.mostra(QStringLiteral("Impossibile leggere il file %1: %2")
                              .arg(QDir::toNativeSeparators(file), f.errorString()),
                          msg::EsclamativoOk, TITOLO, this);
        return false;
    }
    return leggiDati(f.readAll(), nome, file);
}

bool ImportaAdif::leggiDati(const QByteArray &bytes, const QString &nome, const QString &percorso)
{
    emit datiSostituiti();
    adif::Lettura lettura;
    {
        Attesa attesa;
        lettura = adif::leggi(bytes);
    }
    if (!lettura.adif) {
        m_messages.mostra(QStringLiteral("Il file %1 non è un file ADIF.\n\n%2").arg(nome, lettura.errore),
                          msg::EsclamativoOk, TITOLO, this);
        azzera();
        return false;
    }
    const adif::Origine origine = adif::origine(lettura);
    m_contatti.clear();
    m_contatti.reserve(lettura.record.size());
    m_inutilizzabili.clear();
    m_danneggiati.clear();
    for (const adif::Guasto &g : lettura.scartati)
        m_inutilizzabili << guasto(g);
    for (const adif::Guasto &g : lettura.danneggiati)
        m_danneggiati << guasto(g);
    for (int i = 0; i < lettura.record.size(); ++i) {
        QString errore;
        if (auto c = adif::contatto(lettura.record[i], origine, &errore)) {
            c->indice = i;
            m_contatti.append(std::move(*c));
        } else {
            adif::Guasto g;
            g.riga = lettura.righe.value(i);
            g.call = lettura.record[i].valore(u"CALL");
            g.motivo = errore;
            m_inutilizzabili << guasto(g);
        }
    }
    m_nonValidi = int(m_inutilizzabili.size());
    m_file = percorso.isEmpty() ? nome : percorso;
    ui->lblfile->setText(QDir::toNativeSeparators(m_file) +
                         (origine == adif::Origine::Lotw   ? QStringLiteral(" (rapporto LoTW)")
                          : origine == adif::Origine::Eqsl ? QStringLiteral(" (eQSL ricevute)")
                                                           : QString()));
    // The window shows this file before any word about it.
    if (caricaSezioni()) {
        proponi();
        mostraProposta();
    }
    if (origine == adif::Origine::Lotw && lettura.record.isEmpty()) {
        m_messages.mostra(QStringLiteral("%1: nessuna nuova conferma nel rapporto LoTW.").arg(nome),
                          msg::EsclamativoOk, TITOLO, this);
    } else if (m_contatti.isEmpty()) {
        m_messages.mostra(QStringLiteral("Il file %1 non contiene collegamenti da importare.").arg(nome),
                          msg::EsclamativoOk, TITOLO, this);
    }
    return true;
}

bool ImportaAdif::caricaSezioni()
{
    QString errore;
    if (!m_sessione.databaseAperto())
        errore = store::ARCHIVIO_NON_APERTO;
    else
        m_sezioni = store::leggiSezioni(*m_sessione.dbprincipale, &errore);
    if (errore.isEmpty())
        m_conservati = store::leggiCollegamenti(*m_sessione.dbprincipale, &errore);
    if (errore.isEmpty())
        return true;
    m_sezioni.clear();
    m_conservati.clear();
    m_abbinamento = {};
    m_scrittura = {};
    mostraProposta();
    m_messages.mostra(QStringLiteral("Impossibile leggere le sezioni dall'archivio (%1).").arg(errore),
                      msg::EsclamativoOk, TITOLO, this);
    return false;
}

void ImportaAdif::opzioni_Click()
{
    if (m_file.isEmpty())
        return;
    proponi();
    mostraProposta();
}

void ImportaAdif::mostraProposta()
{
    QTableWidget *g = ui->dbgproposta;
    g->setRowCount(0);
    g->setRowCount(int(m_abbinamento.proposte.size()));
    const QColor lasciata = palette().color(QPalette::Disabled, QPalette::Text);
    for (int r = 0; r < m_abbinamento.proposte.size(); ++r) {
        const adif::Proposta &p = m_abbinamento.proposte[r];
        const adif::Sezione &s = m_sezioni.at(p.sezione);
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
            auto *item = new QTableWidgetItem(celle[k]);
            if (!p.scrive())
                item->setForeground(lasciata);
            if (k == Esito)
                item->setToolTip(celle[k]);
            g->setItem(r, k, item);
        }
    }
    g->resizeColumnsToContents();

    const adif::Abbinamento &a = m_abbinamento;
    QString riepilogo;
    if (!m_file.isEmpty()) {
        riepilogo =
            QStringLiteral("%1 contatti letti, %2 abbinati a %3 sezioni; %4 nominativi senza sezione.")
                .arg(m_contatti.size())
                .arg(a.abbinati)
                .arg(a.proposte.size())
                .arg(a.nonAbbinati.size());
        if (!m_danneggiati.isEmpty())
            riepilogo += QStringLiteral(" %1 record con un campo danneggiato, letti senza quel campo: %2.")
                             .arg(m_danneggiati.size())
                             .arg(primi(m_danneggiati));
        if (m_nonValidi > 0)
            riepilogo += QStringLiteral(" %1 record non validi saltati: %2.")
                             .arg(m_nonValidi)
                             .arg(primi(m_inutilizzabili));
        riepilogo += a.daScrivere() > 0
                         ? QStringLiteral(" Con «Importa» saranno aggiornate %1 sezioni.").arg(a.daScrivere())
                         : QStringLiteral(" Nessuna sezione da aggiornare.");
        if (!m_scrittura.vuota())
            riepilogo += QStringLiteral(" Collegamenti da conservare: %1 nuovi, %2 nuove conferme.")
                             .arg(m_scrittura.nuovi.size())
                             .arg(adif::confermeNuove(m_scrittura));
    }
    ui->lblriepilogo->setText(riepilogo);
    ui->cmdimporta->setEnabled(a.daScrivere() > 0 || !m_scrittura.vuota());
    ui->cmdsalvanonabbinati->setEnabled(!a.nonAbbinati.isEmpty() || !m_inutilizzabili.isEmpty());
}

void ImportaAdif::cmdimporta_Click()
{
    if (m_abbinamento.daScrivere() == 0 && m_scrittura.vuota()) {
        m_messages.mostra(QStringLiteral("Nessuna sezione da aggiornare."), msg::EsclamativoOk, TITOLO, this);
        return;
    }
    // The records may have changed in another window since the file was read: what is
    // written must be what the grid shows.
    const QList<adif::Proposta> mostrate = m_abbinamento.proposte;
    const int nuoviMostrati = int(m_scrittura.nuovi.size()),
              confermeMostrate = adif::confermeNuove(m_scrittura);
    if (!caricaSezioni())
        return;
    proponi();
    if (m_abbinamento.proposte != mostrate || m_scrittura.nuovi.size() != nuoviMostrati ||
        adif::confermeNuove(m_scrittura) != confermeMostrate) {
        mostraProposta();
        m_messages.mostra(
            QStringLiteral("Le sezioni sono cambiate dopo la lettura del file: la proposta è "
                           "stata aggiornata. Controllarla e confermare di nuovo con «Importa»."),
            msg::EsclamativoOk, TITOLO, this);
        return;
    }

    store::Copia copia;
    QString errore;
    {
        Attesa attesa;
        copia = store::copiaDiSicurezza(*m_sessione.dbprincipale, m_sessione.dirprogramma, adesso());
        if (copia.errore.isEmpty())
            errore = store::scriviImportazione(*m_sessione.dbprincipale,
                                               adif::aggiornamenti(m_sezioni, m_abbinamento), m_scrittura);
    }
    if (!copia.errore.isEmpty()) {
        m_messages.mostra(
            QStringLiteral("Impossibile fare la copia di sicurezza dell'archivio in %1 (%2).\n\n"
                           "Nessun collegamento è stato importato.")
                .arg(QDir::toNativeSeparators(copia.file), copia.errore),
            msg::EsclamativoOk, TITOLO, this);
        return;
    }
    if (!errore.isEmpty()) {
        m_messages.mostra(QStringLiteral("Importazione non riuscita (%1).\n\nL'archivio non è stato "
                                         "modificato: nessun collegamento è stato importato.")
                              .arg(errore),
                          msg::EsclamativoOk, TITOLO, this);
        return;
    }
    emit importazioneScritta();

    const adif::Abbinamento fatto = m_abbinamento;
    const store::ScritturaCollegamenti conservati = m_scrittura;
    const auto quante = [&fatto](adif::Azione azione) {
        return std::count_if(fatto.proposte.begin(), fatto.proposte.end(),
                             [azione](const adif::Proposta &p) { return p.azione == azione; });
    };
    QString testo = QStringLiteral("Importazione completata.\n\n"
                                   "Contatti letti: %1\n"
                                   "Abbinati a una sezione: %2\n"
                                   "Sezioni aggiornate: %3\n"
                                   "    nuovi collegamenti: %4\n"
                                   "    collegamenti sostituiti: %5\n"
                                   "    conferme: %6\n"
                                   "Nominativi senza sezione: %7\n"
                                   "Collegamenti conservati: %8 nuovi, %9 nuove conferme\n")
                        .arg(m_contatti.size())
                        .arg(fatto.abbinati)
                        .arg(fatto.daScrivere())
                        .arg(quante(adif::Azione::Nuovo))
                        .arg(quante(adif::Azione::Sostituzione))
                        .arg(fatto.conferme())
                        .arg(fatto.nonAbbinati.size())
                        .arg(conservati.nuovi.size())
                        .arg(adif::confermeNuove(conservati));
    if (!m_danneggiati.isEmpty())
        testo += QStringLiteral("Record importati senza un campo danneggiato: %1\n    %2\n")
                     .arg(m_danneggiati.size())
                     .arg(primi(m_danneggiati, 10).replace(QStringLiteral("; "), QStringLiteral("\n    ")));
    if (m_nonValidi > 0)
        testo +=
            QStringLiteral("Record non validi saltati: %1\n    %2\n")
                .arg(m_nonValidi)
                .arg(primi(m_inutilizzabili, 10).replace(QStringLiteral("; "), QStringLiteral("\n    ")));
    if (!fatto.nonAbbinati.isEmpty() || m_nonValidi > 0)
        testo +=
            QStringLiteral("\nL'elenco dei nominativi senza sezione e dei record non validi si può salvare "
                           "con «Salva non abbinati».\n");
    testo += QStringLiteral("\nCopia di sicurezza dell'archivio com'era prima: %1")
                 .arg(QDir::toNativeSeparators(copia.file));

    // What the grid shows now: the records as written.
    if (caricaSezioni()) {
        proponi();
        mostraProposta();
    }
    m_messages.mostra(testo, msg::InformazioneOk, TITOLO, this);
}

void ImportaAdif::cmdsalvanonabbinati_Click()
{
    if (m_abbinamento.nonAbbinati.isEmpty() && m_inutilizzabili.isEmpty())
        return;
    const QFileInfo letto(m_file);
    const QString proposto =
        letto.absoluteDir().filePath(letto.completeBaseName() + QStringLiteral("-senza-sezione.txt"));
    const QString file = salvafile(this, proposto);
    if (file.isEmpty())
        return;
    QString righe;
    for (const QString &call : m_abbinamento.nonAbbinati)
        righe += call + u'\n';
    if (!m_inutilizzabili.isEmpty()) {
        righe += QStringLiteral("\nRecord non validi, non importati:\n");
        for (const QString &r : m_inutilizzabili)
            righe += r + u'\n';
    }
    if (!scriviOAvvisa(file, righe.toUtf8(), m_messages, TITOLO, this))
        return;
    m_messages.mostra(QStringLiteral("%1 nominativi senza sezione e %2 record non validi salvati in %3.")
                          .arg(m_abbinamento.nonAbbinati.size())
                          .arg(m_inutilizzabili.size())
                          .arg(QDir::toNativeSeparators(file)),
                      msg::InformazioneOk, TITOLO, this);
}

void ImportaAdif::cmdesci_Click()
{
    close();
    m_sessione.mostraMenu();
}
