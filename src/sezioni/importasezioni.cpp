/*
 * Reads a CSV list of sections, lets the user tie each file column to an archive field, previews
 * what an import would do to each row against the sections already in the archive, and writes the
 * new and changed ones. A chosen file passes a regular-file check and the size limit; leggi then
 * parses it, keeps its bytes, name and table, maps the columns, loads the archive records into
 * m_registro and builds m_confronto, from which both grids, the summary and the Importa button are
 * drawn. A new encoding or a new field for a column recomputes m_confronto, and any failure goes
 * through azzera, which empties the state and the grids. Import rereads the archive and writes
 * only if the comparison still matches what the user was shown.
 */
#include "sezioni/importasezioni.h"

#include "app/messageservice.h"
#include "app/sessione.h"
#include "app/testovisibile.h"
#include "finestre/attesa.h"
#include "finestre/cartelle.h"
#include "registro/importazione.h"
#include "store/sicurezza/errori.h"
#include "store/sicurezza/filenormale.h"
#include "store/sicurezza/letturalimitata.h"
#include "store/tabelle/sezioni.h"
#include "ui_importasezioni.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QScrollBar>

namespace {

const QString TITOLO = QStringLiteral("Importa elenco sezioni");

// What the user compares before and after a new reading of the table.
bool stesse(const sezioni::Confronto &a, const sezioni::Confronto &b)
{
    if (a.righe.size() != b.righe.size() || a.assenti != b.assenti)
        return false;
    for (qsizetype i = 0; i < a.righe.size(); ++i)
        if (a.righe[i].esito != b.righe[i].esito || a.righe[i].valori != b.righe[i].valori ||
            a.righe[i].cambiati != b.righe[i].cambiati)
            return false;
    return true;
}

// Joins the first quanti codes; for example 45 codes with quanti at 40 give the first 40 followed
// by " e altre 5".
QString codici(const QStringList &lista, int quanti)
{
    QString t = lista.mid(0, quanti).join(QStringLiteral(", "));
    if (lista.size() > quanti)
        t += QStringLiteral(" e altre %1").arg(lista.size() - quanti);
    return t;
}

// A cell as the grids show it: on one line, its line breaks as ⏎, cut to a few hundred
// characters, without the invisible characters that would turn it around (testoVisibile).
// A quoted field may hold a whole file; its row is refused as too long anyway, and laying
// out millions of lines would freeze the window.
QString inUnaRiga(const QString &v)
{
    // The length is checked before each append, so a cut text is 300 characters plus the ellipsis,
    // while a text of exactly 300 characters ends the loop whole and without it.
    constexpr qsizetype MASSIMO = 300;
    QString out;
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (out.size() >= MASSIMO)
            return testoVisibile(out) + u'…';
        const QChar c = v[i];
        if (c == u'\r' || c == u'\n') {
            // A CRLF pair becomes a single ⏎, so "a\r\nb" shows as a⏎b; a lone \r or \n also gives
            // one ⏎ each.
            if (c == u'\r' && i + 1 < v.size() && v[i + 1] == u'\n')
                ++i;
            out += u'⏎';
        } else {
            out += c;
        }
    }
    return testoVisibile(out);
}

}  // namespace

ImportaSezioni::ImportaSezioni(Sessione &sessione, MessageService &messages, QWidget *parent)
    : QWidget(parent)
    , m_sessione(sessione)
    , m_messages(messages)
    , ui(new Ui::ImportaSezioni)
{
    ui->setupUi(this);
    setWindowIcon(QIcon(m_sessione.fileIcona()));
    // The file dialog and the clock are members, so they can be replaced before a file is chosen
    // or an import is written.
    sceglifile = [this](QWidget *w) {
        return finestre::apriFile(m_sessione, finestre::CSV, w,
                                  QStringLiteral("Scegli l'elenco delle sezioni"), QDir::homePath(),
                                  QStringLiteral("File CSV (*.csv *.txt);;Tutti i file (*)"));
    };
    adesso = [] { return QDateTime::currentDateTime(); };

    ui->dbgcolonne->setColumnCount(3);
    ui->dbgcolonne->setHorizontalHeaderLabels({QStringLiteral("Colonna del file"),
                                               QStringLiteral("Primo valore"),
                                               QStringLiteral("Campo dell'archivio")});
    ui->dbgcolonne->verticalHeader()->setVisible(false);
    ui->dbgcolonne->horizontalHeader()->setStretchLastSection(true);
    // The outcome beside the code: a refused row says why without a scroll.
    QStringList titoli = {QStringLiteral("Riga"), sezioni::nomeCampo(sezioni::CODICE),
                          QStringLiteral("Esito")};
    // The remaining fields follow the three fixed columns, in the order of their numbers.
    for (int f = 1; f < sezioni::CAMPI; ++f)
        titoli << sezioni::nomeCampo(f);
    ui->dbganteprima->setColumnCount(int(titoli.size()));
    ui->dbganteprima->setHorizontalHeaderLabels(titoli);
    ui->dbganteprima->verticalHeader()->setVisible(false);
    // Rows get a fixed height from the font, so a cell never grows to fit its text.
    ui->dbganteprima->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    ui->dbganteprima->horizontalHeader()->setStretchLastSection(true);

    ui->cbocodifica->addItem(csv::nomeCodifica(csv::Codifica::Utf8), int(csv::Codifica::Utf8));
    ui->cbocodifica->addItem(csv::nomeCodifica(csv::Codifica::Windows1252), int(csv::Codifica::Windows1252));
    // No entry is selected until a file has been read; azzera returns the box to this blank state.
    ui->cbocodifica->setCurrentIndex(-1);
    // activated is emitted only on a choice by the user, not on the setCurrentIndex calls in leggi
    // and azzera, so setting the box from code never rereads the file.
    connect(ui->cbocodifica, &QComboBox::activated, this,
            [this](int) { cambiaCodifica(csv::Codifica(ui->cbocodifica->currentData().toInt())); });

    connect(ui->cmdscegli, &QPushButton::clicked, this, &ImportaSezioni::cmdscegli_Click);
    connect(ui->cmdimporta, &QPushButton::clicked, this, &ImportaSezioni::cmdimporta_Click);
    connect(ui->cmdesci, &QPushButton::clicked, this, &ImportaSezioni::cmdesci_Click);
}

ImportaSezioni::~ImportaSezioni()
{
    delete ui;
}

void ImportaSezioni::azzera()
{
    // Returns to the no-file state: an empty m_nome leaves the summary blank in mostraAnteprima,
    // and the empty comparison keeps Importa disabled.
    m_nome.clear();
    m_bytes.clear();
    m_mostrato.clear();
    m_tabella = {};
    ui->cbocodifica->setCurrentIndex(-1);
    ui->cbocodifica->setEnabled(false);
    m_colonne.clear();
    m_confronto = {};
    ui->lblfile->setText(QStringLiteral("Nessun file letto."));
    mostraColonne();
    mostraAnteprima();
    daCapo();
}

void ImportaSezioni::daCapo()
{
    // A new file is read from its beginning, wherever the previous one was scrolled to.
    for (QTableWidget *g : {ui->dbgcolonne, ui->dbganteprima}) {
        g->setCurrentCell(-1, -1);
        g->horizontalScrollBar()->setValue(0);
        g->verticalScrollBar()->setValue(0);
    }
}

void ImportaSezioni::cmdscegli_Click()
{
    const QString file = sceglifile(this);
    if (file.isEmpty())
        return;
    // Before opening it: opening a named pipe would wait for a writer.
    if (const QString rifiuto = store::fileNonNormale(file); !rifiuto.isEmpty()) {
        m_messages.mostra(rifiuto, msg::EsclamativoOk, TITOLO, this);
        azzera();
        return;
    }
    const QString nome = QFileInfo(file).fileName();
    QFile f(file);
    // Shared by the two size checks; quanto is the size text, left empty when the size becomes
    // known only through the read.
    const auto troppoGrande = [&](const QString &quanto) {
        m_messages.mostra(QStringLiteral("Il file %1 è troppo grande%2: un elenco di sezioni non supera i "
                                         "%3 MB.")
                              .arg(nome, quanto)
                              .arg(csv::DIMENSIONE_MASSIMA / (1024 * 1024)),
                          msg::EsclamativoOk, TITOLO, this);
        azzera();
    };
    // The MB figures in the message come from integer division, so sizes are rounded down.
    if (f.size() > csv::DIMENSIONE_MASSIMA) {
        troppoGrande(QStringLiteral(" (%1 MB)").arg(f.size() / (1024 * 1024)));
        return;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        m_messages.mostra(QStringLiteral("Impossibile leggere il file %1: %2")
                              .arg(QDir::toNativeSeparators(file), f.errorString()),
                          msg::EsclamativoOk, TITOLO, this);
        azzera();
        return;
    }
    // A pipe or a device reports no size: the read itself stops past the limit.
    const QByteArray bytes = store::leggiAlPiu(f, csv::DIMENSIONE_MASSIMA);
    // Only a result larger than DIMENSIONE_MASSIMA is refused; a file of exactly that size passes
    // on to the parse.
    if (bytes.size() > csv::DIMENSIONE_MASSIMA) {
        troppoGrande(QString());
        return;
    }
    // The native path is only displayed; the bare file name is used in messages and in the
    // same-file test of leggi.
    leggi(bytes, nome, QDir::toNativeSeparators(file), std::nullopt);
}

// For data that does not come from a file: the name is used both in messages and as the displayed
// text, and no encoding is forced.
bool ImportaSezioni::leggiDati(const QByteArray &bytes, const QString &nome)
{
    return leggi(bytes, nome, nome, std::nullopt);
}

void ImportaSezioni::cambiaCodifica(csv::Codifica codifica)
{
    // Nothing is reread without kept bytes or when the choice matches the current encoding; a file
    // with a UTF-8 mark already shows as UTF-8 in the box, so choosing UTF-8 for it changes
    // nothing.
    if (m_bytes.isEmpty() || codifica == m_tabella.codifica ||
        (codifica == csv::Codifica::Utf8 && m_tabella.codifica == csv::Codifica::Utf8Bom))
        return;
    // The kept bytes are parsed again with the chosen encoding passed explicitly, which also lets
    // leggi keep the user's column choices.
    leggi(QByteArray(m_bytes), m_nome, QString(m_mostrato), codifica);
}

bool ImportaSezioni::leggi(const QByteArray &bytes, const QString &nome, const QString &mostrato,
                           std::optional<csv::Codifica> codifica)
{
    csv::Tabella t;
    {
        // The parse runs inside Attesa's scope, which ends before any message box opens.
        Attesa attesa;
        t = csv::leggi(bytes, QChar(), codifica);
    }
    QString errore = t.errore;
    // Spreadsheets leave rows of bare separators: they hold no section.
    int piene = 0;
    // Starts at 1 to skip the header and stops at the first row with a non-blank cell, so piene is
    // only 0 or 1; a header followed only by rows like ";;;" gives 0 and is refused. This refusal
    // also ensures that righe.first() exists further down.
    for (qsizetype i = 1; i < t.righe.size() && piene == 0; ++i)
        for (const QString &v : t.righe[i])
            if (!v.trimmed().isEmpty()) {
                ++piene;
                break;
            }
    if (errore.isEmpty() && piene == 0)
        errore = QStringLiteral("Il file contiene solo la riga dei nomi delle colonne: nessuna sezione.");
    // The header is not counted: RIGHE_MASSIME data rows pass, and one more is refused.
    if (errore.isEmpty() && t.righe.size() - 1 > sezioni::RIGHE_MASSIME)
        errore =
            QStringLiteral("Il file ha %1 righe: un elenco di sezioni ne ha qualche centinaio (al massimo "
                           "%2). Controllare di aver scelto il file giusto.")
                .arg(t.righe.size() - 1)
                .arg(sezioni::RIGHE_MASSIME);
    if (!errore.isEmpty()) {
        m_messages.mostra(QStringLiteral("Il file %1 non si può importare.\n\n%2").arg(nome, errore),
                          msg::EsclamativoOk, TITOLO, this);
        azzera();
        return false;
    }
    // Read again in another encoding, the same columns keep the user's choices.
    const bool stessoFile = codifica && nome == m_nome && !m_tabella.righe.isEmpty() &&
                            m_tabella.righe.first().size() == t.righe.first().size();
    m_nome = nome;
    m_bytes = bytes;
    m_mostrato = mostrato;
    m_tabella = t;
    if (!stessoFile)
        m_colonne = sezioni::mappa(t.righe.first());
    ui->lblfile->setText(
        QStringLiteral("%1 (%2, separatore %3)")
            .arg(mostrato, csv::nomeCodifica(t.codifica), csv::nomeSeparatore(t.separatore)));
    // UTF-16 has its mark: no other encoding to choose.
    ui->cbocodifica->setEnabled(t.codifica != csv::Codifica::Utf16);
    // Both UTF-8 with a mark and plain UTF-8 select the UTF-8 entry, only Windows1252 selects its
    // own, and UTF-16 leaves the box blank.
    ui->cbocodifica->setCurrentIndex(
        t.codifica == csv::Codifica::Utf16
            ? -1
            : ui->cbocodifica->findData(int(t.codifica == csv::Codifica::Windows1252
                                                ? csv::Codifica::Windows1252
                                                : csv::Codifica::Utf8)));
    // A failed archive read also discards the file just parsed, so the grids never compare it
    // against records that were not loaded.
    if (!caricaRegistro()) {
        azzera();
        return false;
    }
    m_confronto = sezioni::confronta(m_tabella, m_colonne, m_registro);
    mostraColonne();
    mostraAnteprima();
    daCapo();
    return true;
}

bool ImportaSezioni::caricaRegistro()
{
    QString errore;
    if (!m_sessione.databaseAperto())
        errore = store::ARCHIVIO_NON_APERTO;
    else
        m_registro = store::leggiRegistro(*m_sessione.dbprincipale, &errore);
    if (errore.isEmpty())
        return true;
    m_registro.clear();
    m_messages.mostra(
        QStringLiteral("Impossibile leggere le sezioni dall'archivio (%1).").arg(store::spiegaErrore(errore)),
        msg::EsclamativoOk, TITOLO, this);
    return false;
}

// Indexes outside the mapping are ignored. If column 2 holds field 5 and the user gives field 5 to
// column 0, column 2 drops to NESSUNO and column 0 takes field 5; choosing NESSUNO clears only
// that column.
void ImportaSezioni::assegnaColonna(int colonna, int campo)
{
    if (colonna < 0 || colonna >= m_colonne.size())
        return;
    // A field goes to one column: the one it came from gives it up.
    if (campo != sezioni::NESSUNO)
        for (int &c : m_colonne)
            if (c == campo)
                c = sezioni::NESSUNO;
    m_colonne[colonna] = campo;
    m_confronto = sezioni::confronta(m_tabella, m_colonne, m_registro);
    mostraColonne();
    mostraAnteprima();
}

void ImportaSezioni::mostraColonne()
{
    QTableWidget *g = ui->dbgcolonne;
    // Clearing the rows first removes the previous items and combo boxes before the new ones are
    // set, and setCellWidget hands each new combo to the table.
    g->setRowCount(0);
    if (m_tabella.righe.isEmpty())
        return;
    const QStringList &testa = m_tabella.righe.first();
    g->setRowCount(int(testa.size()));
    for (int c = 0; c < testa.size(); ++c) {
        g->setItem(c, 0, new QTableWidgetItem(inUnaRiga(testa[c])));
        // The first value is an empty cell when the first data row is shorter than the header.
        g->setItem(c, 1, new QTableWidgetItem(inUnaRiga(m_tabella.righe.value(1).value(c))));
        auto *scelta = new QComboBox(g);
        scelta->setObjectName(QStringLiteral("cbocampo%1").arg(c));
        scelta->addItem(QStringLiteral("(non importare)"), sezioni::NESSUNO);
        for (int f = 0; f < sezioni::CAMPI; ++f)
            scelta->addItem(sezioni::nomeCampo(f), f);
        // A column with no field, or one beyond m_colonne, shows "(non importare)".
        scelta->setCurrentIndex(scelta->findData(m_colonne.value(c, sezioni::NESSUNO)));
        connect(scelta, &QComboBox::activated, this,
                [this, c, scelta](int) { assegnaColonna(c, scelta->currentData().toInt()); });
        g->setCellWidget(c, 2, scelta);
    }
    g->resizeColumnsToContents();
}

void ImportaSezioni::mostraAnteprima()
{
    QTableWidget *g = ui->dbganteprima;
    g->setRowCount(0);
    const sezioni::Confronto &k = m_confronto;
    g->setRowCount(int(k.righe.size()));
    // Refused and unchanged rows are drawn in the disabled text colour, which leaves the rows that
    // would be written standing out.
    const QColor spenta = palette().color(QPalette::Disabled, QPalette::Text);
    for (int r = 0; r < k.righe.size(); ++r) {
        const sezioni::Riga &riga = k.righe[r];
        QStringList celle = {QString::number(riga.linea), riga.codice, sezioni::descrizione(riga)};
        for (const QString &v : riga.valori)
            celle << v;
        for (int c = 0; c < celle.size(); ++c) {
            auto *item = new QTableWidgetItem(inUnaRiga(celle[c]));
            if (riga.esito == sezioni::Esito::Rifiutata || riga.esito == sezioni::Esito::Invariata)
                item->setForeground(spenta);
            // Cells from the fourth on are the values, so value index c-3 is looked up in
            // cambiati; for example c equal to 5 is bold when value 2 changed. For a new section
            // the code cell is bold as well.
            if ((c >= 3 && riga.cambiati.contains(c - 3)) ||
                (riga.esito == sezioni::Esito::Nuova && c == 1)) {
                QFont f = item->font();
                f.setBold(true);
                item->setFont(f);
            }
            if (c == 2)
                item->setToolTip(testoVisibile(celle[c]));
            g->setItem(r, c, item);
        }
    }
    g->resizeColumnsToContents();

    QString riepilogo;
    // With no file read, the summary stays empty.
    if (!m_nome.isEmpty()) {
        if (!k.errore.isEmpty()) {
            riepilogo = k.errore;
        } else {
            const int nuove = k.conta(sezioni::Esito::Nuova),
                      aggiornate = k.conta(sezioni::Esito::Aggiornata);
            riepilogo =
                QStringLiteral("%1 righe: %2 nuove sezioni, %3 aggiornate, %4 invariate, %5 rifiutate.")
                    .arg(k.righe.size())
                    .arg(nuove)
                    .arg(aggiornate)
                    .arg(k.conta(sezioni::Esito::Invariata))
                    .arg(k.conta(sezioni::Esito::Rifiutata));
            if (!k.assenti.isEmpty())
                riepilogo +=
                    QStringLiteral(" Sezioni dell'archivio che il file non elenca (restano come sono): "
                                   "%1 (%2).")
                        .arg(k.assenti.size())
                        .arg(codici(k.assenti, 40));
            riepilogo +=
                nuove + aggiornate > 0
                    ? QStringLiteral(" Nulla è ancora scritto: «Importa» scrive le nuove e aggiornate.")
                    : QStringLiteral(" Nulla da importare.");
        }
    }
    ui->lblriepilogo->setText(riepilogo);
    ui->lblriepilogo->setToolTip(k.assenti.isEmpty() ? QString()
                                                     : testoVisibile(k.assenti.join(QStringLiteral(", "))));
    // Importa is enabled only when the comparison has no error and at least one new or updated
    // section to write.
    ui->cmdimporta->setEnabled(k.errore.isEmpty() &&
                               k.conta(sezioni::Esito::Nuova) + k.conta(sezioni::Esito::Aggiornata) > 0);
}

void ImportaSezioni::cmdimporta_Click()
{
    if (m_confronto.conta(sezioni::Esito::Nuova) + m_confronto.conta(sezioni::Esito::Aggiornata) == 0)
        return;
    // A copy of what the user saw, for the reread inside scrivi to be compared against.
    const sezioni::Confronto mostrato = m_confronto;
    registro::ServizioImportazione servizio(*m_sessione.dbprincipale, m_sessione.dirprogramma);
    servizio.occupato = attesa;
    // The first function rereads the archive and recomputes m_confronto, answering Uguale only
    // when stesse finds it equal to the copy above; the second writes m_confronto's new records
    // and its changes against m_registro. The outcome type chooses the message below.
    const auto esito = servizio.scrivi(
        [&] {
            if (!caricaRegistro())
                return registro::ServizioImportazione::Ricontrollo::Fallito;
            m_confronto = sezioni::confronta(m_tabella, m_colonne, m_registro);
            return stesse(m_confronto, mostrato) ? registro::ServizioImportazione::Ricontrollo::Uguale
                                                 : registro::ServizioImportazione::Ricontrollo::Cambiata;
        },
        [&] {
            return store::scriviRegistro(*m_sessione.dbprincipale, m_confronto.nuove(),
                                         m_confronto.modifiche(m_registro));
        },
        adesso());
    switch (esito.tipo) {
    case registro::ServizioImportazione::Esito::Fallito:
        return;
    // m_confronto already holds the comparison from the reread, so redrawing the grid is enough to
    // show the user what changed.
    case registro::ServizioImportazione::Esito::Cambiata:
        mostraAnteprima();
        m_messages.mostra(
            QStringLiteral("Le sezioni dell'archivio sono cambiate dopo la lettura del file: "
                           "l'anteprima è stata aggiornata. Controllarla e confermare di nuovo con "
                           "«Importa»."),
            msg::EsclamativoOk, TITOLO, this);
        return;
    case registro::ServizioImportazione::Esito::CopiaNonRiuscita:
    case registro::ServizioImportazione::Esito::ScritturaNonRiuscita:
        m_messages.mostra(esito.messaggio(QStringLiteral("Nessuna sezione è stata importata")),
                          msg::EsclamativoOk, TITOLO, this);
        return;
    case registro::ServizioImportazione::Esito::Scritta:
        break;
    }
    // Copied before the reread below replaces m_confronto, so the counts in the message are those
    // of the write.
    const sezioni::Confronto fatto = m_confronto;
    QString testo = QStringLiteral("Importazione dell'elenco completata.\n\n"
                                   "Nuove sezioni (stato N): %1\n"
                                   "Sezioni aggiornate: %2\n"
                                   "Sezioni invariate: %3\n"
                                   "Righe rifiutate: %4\n")
                        .arg(fatto.conta(sezioni::Esito::Nuova))
                        .arg(fatto.conta(sezioni::Esito::Aggiornata))
                        .arg(fatto.conta(sezioni::Esito::Invariata))
                        .arg(fatto.conta(sezioni::Esito::Rifiutata));
    if (!fatto.assenti.isEmpty())
        testo +=
            QStringLiteral("Sezioni dell'archivio che il file non elenca, lasciate come sono: %1\n    %2\n")
                .arg(fatto.assenti.size())
                .arg(fatto.assenti.join(QStringLiteral(", ")));
    testo += esito.rigaCopia();
    // What the grid shows now: the records as written.
    if (caricaRegistro()) {
        m_confronto = sezioni::confronta(m_tabella, m_colonne, m_registro);
        mostraAnteprima();
    }
    m_messages.mostra(testo, msg::InformazioneOk, TITOLO, this);
}

void ImportaSezioni::cmdesci_Click()
{
    // As in the export window, this window closes first and the session menu is shown after it.
    close();
    m_sessione.mostraMenu();
}
