/*
 * The download window for LoTW or eQSL confirmations reads the saved settings, offers a password
 * kept in the keyring, builds the request and hands it to the downloader, then classifies what
 * comes back and passes a whole report to the import callback. A state set only through imposta
 * (Inattivo, Scarica, ScaricaFile, Importazione) enables the controls and drives eQSL's second
 * step: the page answered in Scarica names a file that is then fetched in ScaricaFile. Credentials
 * are stored in or removed from the keyring only after the service has accepted them, and the next
 * "since" value reaches the station file only after the import reports it was written.
 */
#include "conferme/scaricaconferme.h"

#include "app/messageservice.h"
#include "app/profilo.h"
#include "app/sessione.h"
#include "app/stazione.h"
#include "conferme/risposte.h"
#include "ui_scaricaconferme.h"

#include <QCloseEvent>
#include <QIcon>

using namespace conferme;

const QString ScaricaConferme::TITOLO = QStringLiteral("Scarica conferme");

namespace {

const char *const NESSUN_PORTACHIAVI = "Nessun portachiavi di sistema: la password va inserita ogni volta.";

}  // namespace

ScaricaConferme::ScaricaConferme(Servizio servizio, Sessione &sessione, Stazione &stazione,
                                 MessageService &messages, QWidget *parent, Portachiavi *portachiavi)
    : QWidget(parent)
    , adesso([] { return QDateTime::currentDateTimeUtc(); })
    , m_servizio(servizio)
    , m_sessione(sessione)
    , m_stazione(stazione)
    , m_messages(messages)
    , ui(new Ui::ScaricaConferme)
    , m_portachiaviProprio(portachiavi ? nullptr : new PortachiaviSistema)
    , m_portachiavi(portachiavi ? portachiavi : m_portachiaviProprio.get())
{
    ui->setupUi(this);
    setWindowIcon(QIcon(m_sessione.fileIcona()));
    connect(ui->cmdscarica, &QPushButton::clicked, this, &ScaricaConferme::cmdscarica_Click);
    connect(ui->cmdannulla, &QPushButton::clicked, this, &ScaricaConferme::cmdannulla_Click);
    connect(ui->cmdesci, &QPushButton::clicked, this, &ScaricaConferme::cmdesci_Click);
    connect(ui->txtutente, &QLineEdit::editingFinished, this, &ScaricaConferme::txtutente_LostFocus);
    connect(&m_scaricatore, &Scaricatore::finito, this, &ScaricaConferme::ricevuto);
    connect(&m_scaricatore, &Scaricatore::progresso, this, [this](qint64 ricevuti, qint64 totale) {
        // The size is known only when totale is positive; the bar then counts in thousandths, so
        // 300 kB of 1200 kB sets 250 of 1000. Otherwise it stays busy as imposta left it and only
        // the kB line moves.
        if (totale > 0) {
            ui->pbprogresso->setRange(0, 1000);
            ui->pbprogresso->setValue(int(ricevuti * 1000 / totale));
        }
        ui->lblstato->setText(QStringLiteral("Ricevuti %1 kB...").arg(ricevuti / 1024));
    });
    Form_Load();
}

ScaricaConferme::~ScaricaConferme()
{
    // The user name box may still have the focus: its focus-out comes during destruction.
    ui->txtutente->disconnect(this);
    // Both disconnections happen before ui is deleted, so no slot can run against a freed form.
    m_scaricatore.disconnect(this);
    delete ui;
}

void ScaricaConferme::Form_Load()
{
    const QString nome = nomeServizio(m_servizio);
    setWindowTitle(TITOLO + u' ' + nome);
    // Settings are read once, here; address, errore and dal then stay as read, and only a saved
    // import moves dal forward.
    m_impostazioni = Impostazioni::leggi(m_stazione.fileini, m_servizio);
    ui->txtutente->setText(m_impostazioni.utente);
    ui->txtproprio->setText(m_impostazioni.proprio);
    if (m_servizio == Servizio::LoTW) {
        ui->lblproprio->setText(QStringLiteral("Proprio &nominativo (facoltativo)"));
        ui->dtdal->setDisplayFormat(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    } else {
        ui->lblproprio->setText(QStringLiteral("Nickname &QTH (facoltativo)"));
        ui->dtdal->setDisplayFormat(QStringLiteral("dd/MM/yyyy HH:mm"));
    }
    ui->dtdal->setDateTime(m_impostazioni.dal);
    ui->lblportachiavi->hide();
    imposta(Stato::Inattivo);
    leggiPassword(m_impostazioni.utente);
}

QString ScaricaConferme::testo(const char *modello) const
{
    // The template's %1 takes the service name, so "Collegamento a %1..." becomes "Collegamento a
    // LoTW..."; later arg calls fill %2.
    return QString::fromUtf8(modello).arg(nomeServizio(m_servizio));
}

void ScaricaConferme::avviso(const QString &testo)
{
    m_messages.mostra(testo, msg::EsclamativoOk, TITOLO, this);
}

void ScaricaConferme::imposta(Stato stato)
{
    m_stato = stato;
    const bool inattivo = stato == Stato::Inattivo;
    const bool scarica = stato == Stato::Scarica || stato == Stato::ScaricaFile;
    for (QWidget *w : {static_cast<QWidget *>(ui->txtutente), static_cast<QWidget *>(ui->txtpassword),
                       static_cast<QWidget *>(ui->dtdal), static_cast<QWidget *>(ui->txtproprio),
                       static_cast<QWidget *>(ui->cmdscarica)})
        w->setEnabled(inattivo);
    // The remember box is usable only while idle and while the keyring has not been found missing.
    ui->chkricorda->setEnabled(inattivo && m_portachiaviDisponibile);
    ui->cmdannulla->setEnabled(scarica);
    if (scarica) {
        ui->pbprogresso->setRange(0, 0);  // busy until the size is known
    } else {
        ui->pbprogresso->setRange(0, 1);
        ui->pbprogresso->setValue(0);
    }
    // Returning to Inattivo drops the credentials held for a download, so they live only from a
    // started download to its outcome.
    if (inattivo) {
        m_utente.clear();
        m_password.clear();
    }
}

// --- the keyring ---

QString ScaricaConferme::chiavePortachiavi(const QString &utente) const
{
    // The user name is upper-cased, so "ab1cd" and "AB1CD" share the entry "LoTW:AB1CD".
    return nomeServizio(m_servizio) + u':' + utente.toUpper();
}

void ScaricaConferme::leggiPassword(const QString &utente)
{
    // m_utenteCercato records the name last looked up, m_utenteLetto the name whose kept password
    // filled the box; txtutente_LostFocus compares against both.
    m_utenteLetto.clear();
    m_utenteCercato = utente;
    // Once found missing, the keyring is not asked again for the rest of this window's life.
    if (!m_portachiaviDisponibile)
        return;
    if (utente.isEmpty()) {
        // No password to look for yet, but the answer tells whether there is a keyring at
        // all: the note shows as the window opens, not after the first download.
        m_portachiavi->leggi(chiavePortachiavi(utente), this,
                             [this](Portachiavi::Esito esito, const QString &) {
                                 if (esito == Portachiavi::Esito::NessunPortachiavi)
                                     senzaPortachiavi();
                             });
        return;
    }
    m_portachiavi->leggi(
        chiavePortachiavi(utente), this, [this, utente](Portachiavi::Esito esito, const QString &password) {
            // The user name changed meanwhile: the answer is no longer wanted.
            if (ui->txtutente->text().trimmed() != utente)
                return;
            if (esito == Portachiavi::Esito::NessunPortachiavi) {
                senzaPortachiavi();
            } else if (esito == Portachiavi::Esito::Ok && ui->txtpassword->text().isEmpty()) {
                ui->txtpassword->setText(password);
                ui->chkricorda->setChecked(true);
                m_utenteLetto = utente;
            }
        });
}

void ScaricaConferme::senzaPortachiavi()
{
    // Turns the remember option off for good in this window and tells the user why.
    m_portachiaviDisponibile = false;
    ui->chkricorda->setChecked(false);
    ui->chkricorda->setEnabled(false);
    ui->lblportachiavi->setText(QString::fromUtf8(NESSUN_PORTACHIAVI));
    ui->lblportachiavi->show();
}

void ScaricaConferme::txtutente_LostFocus()
{
    const QString utente = ui->txtutente->text().trimmed();
    // Leaving the box with the same name, or without editing, starts no new lookup.
    if (utente == m_utenteCercato)
        return;
    if (!m_utenteLetto.isEmpty()) {
        // The kept password belongs to the other user name.
        ui->txtpassword->clear();
        ui->chkricorda->setChecked(false);
    }
    leggiPassword(utente);
}

void ScaricaConferme::credenzialiAccettate()
{
    if (!m_portachiaviDisponibile)
        return;
    // Uses m_utente, the name the accepted download was made with, not what the box holds now.
    const QString chiave = chiavePortachiavi(m_utente);
    auto esito = [this](Portachiavi::Esito e) {
        if (e == Portachiavi::Esito::NessunPortachiavi) {
            senzaPortachiavi();
        } else if (e == Portachiavi::Esito::Errore) {
            ui->lblportachiavi->setText(QStringLiteral("Il portachiavi di sistema ha negato l'accesso: "
                                                       "la password non è stata ricordata né dimenticata."));
            ui->lblportachiavi->show();
        }
    };
    // Ticked, the password is stored and the name marked as read, so leaving the box later neither
    // reloads nor clears it; unticked, any entry kept under that name is deleted.
    if (ui->chkricorda->isChecked()) {
        m_portachiavi->scrivi(chiave, m_password, this, esito);
        m_utenteLetto = m_utenteCercato = m_utente;
    } else {
        m_portachiavi->cancella(chiave, this, esito);
    }
    // Not needed any more by this download.
    m_password.clear();
}

// --- the download ---

void ScaricaConferme::cmdscarica_Click()
{
    // A click while downloading or importing is ignored.
    if (m_stato != Stato::Inattivo)
        return;
    // A value refused at load blocks every download until the window is reopened, since settings
    // are read only in Form_Load.
    if (!m_impostazioni.errore.isEmpty()) {
        avviso(m_impostazioni.errore);
        return;
    }
    const QString utente = ui->txtutente->text().trimmed();
    const QString password = ui->txtpassword->text().trimmed();
    if (utente.isEmpty() || password.isEmpty()) {
        avviso(testo("Inserire il nome utente e la password di %1."));
        return;
    }
    const QString proprio = ui->txtproprio->text().trimmed();
    // Kept for next time (a file that refuses them only costs typing them again); the
    // password never goes to Tarvoni.ini.
    profilo::scrivi(m_stazione.fileini, SEZIONE_INI, chiaveIni(m_servizio, "utente"), utente);
    profilo::scrivi(m_stazione.fileini, SEZIONE_INI, chiaveIni(m_servizio, nomeProprio(m_servizio)), proprio);

    const QDateTime dal = ui->dtdal->dateTime().toUTC();
    const QUrl url = m_servizio == Servizio::LoTW
                         ? richiestaLotw(m_impostazioni.indirizzo, utente, password, dal, proprio)
                         : richiestaEqsl(m_impostazioni.indirizzo, utente, password, dal, proprio);
    if (!indirizzoSicuro(url)) {
        avviso(testo("L'indirizzo di %1 in Tarvoni.ini non inizia con https://: collegamento rifiutato."));
        return;
    }
    // m_inizio is taken just before the request; fileEqsl uses it for the next eQSL "since" value.
    m_inizio = adesso();
    // When scarica refuses, nothing changes here: the state stays Inattivo and no credentials are
    // held.
    if (!m_scaricatore.scarica(url))
        return;
    imposta(Stato::Scarica);
    // Held only while the download runs, for credenzialiAccettate to store or delete once the
    // answer is known.
    m_utente = utente;
    m_password = password;
    ui->lblstato->setText(testo("Collegamento a %1..."));
}

void ScaricaConferme::cmdannulla_Click()
{
    m_scaricatore.annulla();
}

void ScaricaConferme::cmdesci_Click()
{
    close();
    // After closing, the main window is brought forward through the session.
    m_sessione.mostraMenu();
}

void ScaricaConferme::closeEvent(QCloseEvent *event)
{
    // Closing cancels any running download before it is accepted.
    m_scaricatore.annulla();
    event->accept();
}

void ScaricaConferme::fallito(const QString &accaduto, const QString &messaggio)
{
    // Every failure goes back to Inattivo first, which drops the held credentials and re-enables
    // the form.
    imposta(Stato::Inattivo);
    // Before the box: the line is what stays once the box is closed.
    ui->lblstato->setText(accaduto + QStringLiteral(": nessun dato importato."));
    if (!messaggio.isEmpty())
        avviso(messaggio);
}

void ScaricaConferme::ricevuto(const Scaricatore::Risultato &r)
{
    using E = Scaricatore::Esito;
    switch (r.esito) {
    case E::Ok:
        break;
    case E::Annullato:
        // A cancel shows only the status line; an empty messaggio means no message box.
        fallito(QStringLiteral("Scaricamento annullato"), QString());
        return;
    case E::TempoScaduto:
        fallito(
            testo("%1 non mandava più dati, scaricamento interrotto"),
            testo("%1 non ha mandato dati per 30 secondi: scaricamento interrotto. Riprovare più tardi."));
        return;
    case E::NessunaRete:
        fallito(testo("%1 non raggiungibile"),
                testo("Impossibile raggiungere %1: controllare la connessione a Internet."));
        return;
    case E::Certificato:
        fallito(testo("Certificato di %1 non valido, collegamento rifiutato"),
                testo("Il certificato del sito di %1 non è valido: collegamento rifiutato."));
        return;
    case E::Occupato:
        fallito(testo("%1 occupato"), testo("%1 è occupato (troppe richieste): riprovare più tardi."));
        return;
    case E::ErroreHttp:
        // testo fills %1 with the service name and leaves %2 for the HTTP status, giving for
        // example "Errore HTTP 503 da eQSL".
        fallito(testo("Errore HTTP %2 da %1").arg(r.statoHttp),
                testo("%1 ha risposto con un errore (HTTP %2): nessun dato importato.").arg(r.statoHttp));
        return;
    case E::TempoTotale: {
        const int ms = m_scaricatore.durataMassima;
        // A durataMassima of 300000 ms divides by 60000 and reads "5 minuti"; 90000 does not and
        // reads "90 secondi".
        const QString durata = ms % 60000 == 0 ? QStringLiteral("%1 minuti").arg(ms / 60000)
                                               : QStringLiteral("%1 secondi").arg(ms / 1000);
        fallito(
            QStringLiteral("Scaricamento interrotto dopo %1").arg(durata),
            testo("%1 non ha finito di mandare i dati in %2: scaricamento interrotto. Riprovare più tardi.")
                .arg(durata));
        return;
    }
    case E::TroppoGrande: {
        // Whole megabytes: a limit of 50*1024*1024 bytes reads 50.
        const qint64 mb = m_scaricatore.dimensioneMassima / (1024 * 1024);
        fallito(testo("Risposta di %1 oltre i %2 MB, scaricamento interrotto").arg(mb),
                testo("La risposta di %1 supera i %2 MB: scaricamento interrotto, nessun dato importato.")
                    .arg(mb));
        return;
    }
    case E::RedirezioneInsicura:
        fallito(testo("%1 rimandava a un indirizzo non protetto, collegamento rifiutato"),
                testo("%1 ha rimandato a un indirizzo non protetto (http://): collegamento rifiutato."));
        return;
    case E::TroppeRedirezioni:
        fallito(testo("%1 rimandava senza fine, scaricamento interrotto"),
                testo("%1 rimanda da un indirizzo all'altro senza fine: scaricamento interrotto."));
        return;
    case E::Interrotta:
        fallito(testo("Collegamento con %1 interrotto"),
                testo("Il collegamento con %1 si è interrotto prima della fine dei dati: riprovare."));
        return;
    }
    // Only an Ok result gets here; for eQSL the state tells the page (Scarica) from the file that
    // page named (ScaricaFile).
    if (m_servizio == Servizio::LoTW)
        rispostaLotw(r.dati);
    else if (m_stato == Stato::Scarica)
        paginaEqsl(r.dati);
    else
        fileEqsl(r.dati);
}

void ScaricaConferme::rispostaLotw(const QByteArray &dati)
{
    const RispostaLotw r = classificaLotw(dati);
    switch (r.tipo) {
    case RispostaLotw::Rapporto:
        // Credentials are settled before the count is looked at, so a whole but empty report still
        // confirms the password.
        credenzialiAccettate();
        if (r.conferme == 0)
            nessunaConferma();
        else
            consegna(dati, r.conferme, r.ultimaQsl);
        return;
    case RispostaLotw::CredenzialiErrate:
        fallito(testo("Credenziali rifiutate da %1"), testo("Nome utente o password di %1 errati."));
        return;
    case RispostaLotw::LimiteRichieste:
        fallito(testo("%1 occupato"), testo("%1 è occupato (troppe richieste): riprovare più tardi."));
        return;
    case RispostaLotw::Incompleta:
        fallito(testo("Risposta di %1 incompleta"),
                testo("Il collegamento con %1 si è interrotto prima della fine dei dati: riprovare."));
        return;
    case RispostaLotw::Sconosciuta:
        fallito(testo("Risposta di %1 non riconosciuta"),
                testo("La risposta di %1 non è stata riconosciuta: nessun dato importato."));
        return;
    }
}

void ScaricaConferme::paginaEqsl(const QByteArray &dati)
{
    const PaginaEqsl p = classificaEqsl(dati);
    switch (p.tipo) {
    case PaginaEqsl::FileCostruito: {
        credenzialiAccettate();
        // Against the address without its query, so that the password never follows.
        QUrl base(m_impostazioni.indirizzo);
        base.setQuery(QString());
        // A relative link such as "x/abc.adi" is resolved against the service address; an absolute
        // one replaces it.
        const QUrl file = base.resolved(QUrl(p.collegamento));
        // The file is the same download as its page: one deadline for both.
        if (m_scaricatore.prosegui(file)) {
            imposta(Stato::ScaricaFile);
            ui->lblstato->setText(testo("Scaricamento del file di %1..."));
            return;
        }
        // Reached when prosegui refuses the file's address; the credentials were already settled
        // above.
        fallito(testo("File di %1 su un indirizzo non protetto, scaricamento rifiutato"),
                testo("Il file preparato da %1 non è su un indirizzo https://: scaricamento rifiutato."));
        return;
    }
    case PaginaEqsl::NessunaConferma:
        credenzialiAccettate();
        nessunaConferma();
        return;
    case PaginaEqsl::CredenzialiErrate:
        fallito(testo("Credenziali rifiutate da %1"), testo("Nome utente o password di %1 errati."));
        return;
    case PaginaEqsl::MancaQth:
        fallito(testo("%1 chiede il nickname QTH"),
                testo("%1 chiede il nickname QTH: scriverlo nella casella «Nickname QTH» e riprovare."));
        return;
    case PaginaEqsl::Sconosciuta:
        fallito(testo("Risposta di %1 non riconosciuta"),
                testo("La risposta di %1 non è stata riconosciuta: nessun dato importato."));
        return;
    }
}

void ScaricaConferme::fileEqsl(const QByteArray &dati)
{
    // -1 means the answer is no ADIF file; 0 is a valid file with no records.
    const int n = confermeEqsl(dati);
    if (n < 0) {
        fallito(testo("Risposta di %1 non riconosciuta"),
                testo("La risposta di %1 non è stata riconosciuta: nessun dato importato."));
        return;
    }
    if (n == 0) {
        nessunaConferma();
        return;
    }
    // eQSL names no last confirmation: the next download starts a day before this one
    // began, so that neither a PC clock that runs ahead nor a card recorded while the file
    // was built is ever skipped (a day downloaded twice changes nothing).
    consegna(dati, n, m_inizio.toUTC().addDays(-1));
}

void ScaricaConferme::nessunaConferma()
{
    // Back to idle with only the status line; dal is not moved when nothing new came.
    imposta(Stato::Inattivo);
    ui->lblstato->setText(testo("Nessuna nuova conferma su %1."));
}

void ScaricaConferme::consegna(const QByteArray &dati, int conferme, const QDateTime &prossimoDal)
{
    // Importazione leaves every control disabled, Annulla included, until importazioneConclusa
    // returns to Inattivo.
    imposta(Stato::Importazione);
    ui->lblstato->setText(QStringLiteral("Scaricate %1 conferme: importazione in corso.").arg(conferme));
    // Without an import callback the result counts as not written, so dal is not advanced.
    if (!importa) {
        importazioneConclusa(false, false, prossimoDal);
        return;
    }
    // The import may end after this window was closed: the value is saved all the same.
    auto eseguito = std::make_shared<bool>(false);
    QPointer<ScaricaConferme> finestra(this);
    const QString fileini = m_stazione.fileini;
    const QString chiave = chiaveIni(m_servizio, "dal");
    const QString valore = prossimoDal.isValid() ? testoDal(m_servizio, prossimoDal) : QString();
    importa(dati, nomeServizio(m_servizio),
            [eseguito, finestra, fileini, chiave, valore, prossimoDal](bool scritto) {
                if (*eseguito)
                    return;
                *eseguito = true;
                // The "since" value is written only when the import was written and a valid next
                // date exists; a LoTW report without APP_LoTW_LASTQSL gives an invalid one, so
                // nothing is saved.
                const bool salvato =
                    scritto && !valore.isEmpty() && profilo::scrivi(fileini, SEZIONE_INI, chiave, valore);
                // The QPointer is null once the window is destroyed; then only the station file is
                // updated.
                if (finestra)
                    finestra->importazioneConclusa(scritto, salvato, prossimoDal);
            });
}

void ScaricaConferme::importazioneConclusa(bool scritto, bool salvato, const QDateTime &prossimoDal)
{
    imposta(Stato::Inattivo);
    if (!scritto) {
        ui->lblstato->setText(QStringLiteral(
            "Importazione non scritta: il prossimo scaricamento ripartirà dalla stessa data."));
        return;
    }
    // Only a saved value moves m_impostazioni.dal and the date box forward, so what the box shows
    // matches the station file.
    if (salvato) {
        m_impostazioni.dal = prossimoDal;
        ui->dtdal->setDateTime(prossimoDal);
        ui->lblstato->setText(
            QStringLiteral("Importazione scritta: il prossimo scaricamento partirà dal %1 (UTC).")
                .arg(prossimoDal.toString(ui->dtdal->displayFormat())));
    } else if (prossimoDal.isValid()) {
        avviso(QStringLiteral("Impossibile aggiornare Tarvoni.ini: il prossimo scaricamento ripartirà dalla "
                              "stessa data (le conferme già importate non cambieranno)."));
        ui->lblstato->setText(QStringLiteral("Importazione scritta."));
    } else {
        ui->lblstato->setText(QStringLiteral("Importazione scritta."));
    }
}
