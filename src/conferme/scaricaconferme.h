#pragma once
// The window ScaricaConferme: downloads the confirmations of one service (LoTW or eQSL,
// chosen when the window is made) and hands them to the ADIF import, which shows its
// preview and writes them with its own rules. The "since" value of the next download is
// saved only once the import was written, so a failed import never skips a confirmation.

#include "conferme/impostazioni.h"
#include "conferme/portachiavi.h"
#include "conferme/richieste.h"
#include "conferme/scaricatore.h"

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <memory>

class Sessione;
class Stazione;
class MessageService;
namespace Ui {
class ScaricaConferme;
}

class ScaricaConferme : public QWidget
{
    Q_OBJECT

public:
    // portachiavi: the keyring (a test passes its fake); the system's when null.
    ScaricaConferme(conferme::Servizio servizio, Sessione &sessione, Stazione &stazione,
                    MessageService &messages, QWidget *parent = nullptr,
                    conferme::Portachiavi *portachiavi = nullptr);
    ~ScaricaConferme() override;

    // Set by the shell: opens the ADIF import over the downloaded bytes (origine:
    // "LoTW" or "eQSL") and calls fatto(true) once the import was written, fatto(false)
    // when it was closed or failed.
    std::function<void(const QByteArray &adif, const QString &origine,
                       std::function<void(bool scritto)> fatto)>
        importa;
    // The clock (UTC); tests replace it.
    std::function<QDateTime()> adesso;

    conferme::Servizio servizio() const { return m_servizio; }
    conferme::Scaricatore &scaricatore() { return m_scaricatore; }

    static const QString TITOLO;

public slots:
    void cmdscarica_Click();
    void cmdannulla_Click();
    void cmdesci_Click();
    void txtutente_LostFocus();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    enum class Stato { Inattivo, Scarica, ScaricaFile, Importazione };

    void Form_Load();
    void imposta(Stato stato);
    // A download that ended without data: the status line says what happened, then the box
    // (none when empty).
    void fallito(const QString &accaduto, const QString &messaggio);
    void ricevuto(const conferme::Scaricatore::Risultato &r);
    void rispostaLotw(const QByteArray &dati);
    void paginaEqsl(const QByteArray &dati);
    void fileEqsl(const QByteArray &dati);
    void consegna(const QByteArray &dati, int conferme, const QDateTime &prossimoDal);
    void importazioneConclusa(bool scritto, bool salvato, const QDateTime &prossimoDal);
    void nessunaConferma();
    void avviso(const QString &testo);
    QString testo(const char *modello) const;

    // The keyring: the password of a user name, kept or forgotten once the service took it.
    QString chiavePortachiavi(const QString &utente) const;
    void leggiPassword(const QString &utente);
    void credenzialiAccettate();
    void senzaPortachiavi();

    conferme::Servizio m_servizio;
    Sessione &m_sessione;
    Stazione &m_stazione;
    MessageService &m_messages;
    Ui::ScaricaConferme *ui;
    std::unique_ptr<conferme::Portachiavi> m_portachiaviProprio;
    conferme::Portachiavi *m_portachiavi;
    conferme::Impostazioni m_impostazioni;
    conferme::Scaricatore m_scaricatore;
    Stato m_stato = Stato::Inattivo;
    bool m_portachiaviDisponibile = true;
    QString m_utenteCercato;  // the user name last looked up in the keyring
    QString m_utenteLetto;    // the user whose kept password the box shows
    // Of the download under way only.
    QString m_utente, m_password;
    QDateTime m_inizio;
};
