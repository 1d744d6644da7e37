/*
 * Reads an Access archive's table through the given reader, converts it, shows a preview and, on
 * «Importa», replaces the section table with the converted rows. leggiFile keeps the file path and
 * its conversion in m_file and m_conversione, which are the state cmdimporta_Click relies on.
 * azzera empties both and disables «Importa», so the button is enabled only after a successful
 * read. At import time the file is read again inside the import service's check step and compared
 * with what was shown; a difference leads back to a fresh preview instead of a write. The file
 * dialog and the clock are std::function members, so they can be replaced.
 */
#include "maintenance/importaaccess.h"

#include "app/messageservice.h"
#include "app/sessione.h"
#include "app/testovisibile.h"
#include "finestre/attesa.h"
#include "finestre/cartelle.h"
#include "registro/importazione.h"
#include "store/tabelle/sezioninuove.h"
#include "ui_importaaccess.h"

#include <QDir>
#include <QIcon>

namespace {

const QString TITOLO = QStringLiteral("Importa archivio Access");

// Reads and converts one archive while the wait cursor object lives, until return. A read error
// comes back in a Conversione with only errore set, so callers test errore alone.
jet::Conversione leggi(const jet::Lettore &lettore, const QString &file)
{
    const Attesa cursore;
    const jet::TabellaJet tabella = jet::leggiTabella(lettore, file);
    if (!tabella.errore.isEmpty()) {
        jet::Conversione c;
        c.errore = tabella.errore;
        return c;
    }
    return jet::converti(tabella);
}

// Two conversions count as the same when the error text, the section columns and the section rows
// all match; the preview is not part of the comparison.
bool stesse(const jet::Conversione &a, const jet::Conversione &b)
{
    return a.errore == b.errore && a.sezioni.colonne == b.sezioni.colonne &&
           a.sezioni.righe == b.sezioni.righe;
}

}  // namespace

ImportaAccess::ImportaAccess(Sessione &sessione, MessageService &messages, const jet::Lettore &lettore,
                             QWidget *parent)
    : QWidget(parent)
    , m_sessione(sessione)
    , m_messages(messages)
    , m_lettore(lettore)
    , ui(new Ui::ImportaAccess)
{
    ui->setupUi(this);
    setWindowIcon(QIcon(m_sessione.fileIcona()));
    sceglifile = [this](QWidget *w) {
        return finestre::apriFile(m_sessione, "access", w, QStringLiteral("Scegli l'archivio Access"),
                                  QDir::homePath(),
                                  QStringLiteral("Archivi Access (*.mdb *.MDB);;Tutti i file (*)"));
    };
    adesso = [] { return QDateTime::currentDateTime(); };
    connect(ui->cmdscegli, &QPushButton::clicked, this, &ImportaAccess::cmdscegli_Click);
    connect(ui->cmdimporta, &QPushButton::clicked, this, &ImportaAccess::cmdimporta_Click);
    connect(ui->cmdesci, &QPushButton::clicked, this, &ImportaAccess::cmdesci_Click);
}

ImportaAccess::~ImportaAccess()
{
    delete ui;
}

// Clears file and conversion together, so an empty m_file means that nothing is loaded, which is
// what cmdimporta_Click checks.
void ImportaAccess::azzera()
{
    m_file.clear();
    m_conversione = {};
    ui->lblfile->setText(QStringLiteral("Scegliere l'archivio Access (.mdb) con la tabella Tarvoni."));
    ui->lstanteprima->clear();
    ui->cmdimporta->setEnabled(false);
}

bool ImportaAccess::leggiFile(const QString &file)
{
    // Cleared before reading, so a failed read leaves no earlier file or preview behind and leaves
    // «Importa» disabled.
    azzera();
    jet::Conversione c = leggi(m_lettore, file);
    if (!c.errore.isEmpty()) {
        m_messages.mostra(c.errore, msg::EsclamativoOk, TITOLO, this);
        return false;
    }
    m_file = file;
    m_conversione = std::move(c);
    ui->lblfile->setText(testoVisibile(QDir::toNativeSeparators(file)));
    for (const QString &riga : m_conversione.anteprima.righeAnteprima())
        ui->lstanteprima->addItem(testoVisibile(riga));
    ui->cmdimporta->setEnabled(true);
    return true;
}

void ImportaAccess::cmdscegli_Click()
{
    const QString file = sceglifile(this);
    if (!file.isEmpty())
        leggiFile(file);
}

void ImportaAccess::cmdimporta_Click()
{
    // Does nothing without a loaded, error-free conversion or without an open main database.
    if (m_file.isEmpty() || !m_conversione.errore.isEmpty() || !m_sessione.dbprincipale)
        return;
    // Copy of what the user saw, needed because the recheck below overwrites m_conversione with
    // the fresh read.
    const jet::Conversione mostrata = m_conversione;
    registro::ServizioImportazione servizio(*m_sessione.dbprincipale, m_sessione.dirprogramma);
    servizio.occupato = attesa;
    // scrivi gets the recheck, the write step and the time from adesso. The write step uses
    // m_conversione as reloaded by the recheck, so it writes the fresh read that matched the shown
    // one.
    const auto esito = servizio.scrivi(
        [&] {
            // The file is read again: what is written is what was shown.
            m_conversione = leggi(m_lettore, m_file);
            if (!m_conversione.errore.isEmpty()) {
                m_messages.mostra(m_conversione.errore, msg::EsclamativoOk, TITOLO, this);
                return registro::ServizioImportazione::Ricontrollo::Fallito;
            }
            return stesse(m_conversione, mostrata) ? registro::ServizioImportazione::Ricontrollo::Uguale
                                                   : registro::ServizioImportazione::Ricontrollo::Cambiata;
        },
        [&] { return store::sostituisciSezioni(*m_sessione.dbprincipale, m_conversione.sezioni); }, adesso());
    switch (esito.tipo) {
    case registro::ServizioImportazione::Esito::Fallito:
        // After a failure the window is emptied, and the file must be chosen again.
        azzera();
        return;
    case registro::ServizioImportazione::Esito::Cambiata: {
        // Copied first because leggiFile calls azzera, which clears m_file; passing m_file itself
        // by reference would read an empty path.
        const QString file = m_file;
        leggiFile(file);
        m_messages.mostra(QStringLiteral("L'archivio Access è cambiato dopo la lettura: l'anteprima è stata "
                                         "aggiornata. Controllarla e confermare di nuovo con «Importa»."),
                          msg::EsclamativoOk, TITOLO, this);
        return;
    }
    case registro::ServizioImportazione::Esito::CopiaNonRiuscita:
    case registro::ServizioImportazione::Esito::ScritturaNonRiuscita:
        m_messages.mostra(esito.messaggio(QStringLiteral("Nessuna sezione è stata importata")),
                          msg::EsclamativoOk, TITOLO, this);
        return;
    case registro::ServizioImportazione::Esito::Scritta:
        break;
    }
    // The success message ends with the written conversion's summary and the line that
    // esito.rigaCopia gives.
    m_messages.mostra(
        QStringLiteral("Le sezioni dell'archivio sono state sostituite con quelle dell'archivio "
                       "Access.\n\n") +
            m_conversione.anteprima.riepilogo() + u'\n' + esito.rigaCopia(),
        msg::InformazioneOk, TITOLO, this);
}

// Closes the window, then shows the session's menu.
void ImportaAccess::cmdesci_Click()
{
    close();
    m_sessione.mostraMenu();
}
