#pragma once
// The window QslDaInviare: the QSL cards to send (worked sections without a card, and those
// the user adds, each with its road), the reminders (cards sent long ago and still not
// confirmed) and the history of the cards sent. It prints address or QSO labels for the
// chosen rows and, once the user says so, marks their cards as sent today.

#include "registro/cartoline.h"
#include "registro/importazione.h"
#include "reports/etichette.h"
#include "reports/modellicartoline.h"

#include <QWidget>

#include <functional>
#include <memory>

class Sessione;
class Stazione;
class MessageService;
class QComboBox;
namespace Ui {
class QslDaInviare;
}

class QslDaInviare : public QWidget
{
    Q_OBJECT

public:
    QslDaInviare(Sessione &sessione, Stazione &stazione, MessageService &messages, QWidget *parent = nullptr);
    ~QslDaInviare() override;

    // The day it is; a test moves it.
    registro::Orologio orologio;
    // The PDF file to write the labels into, proposed as "Etichette QSL <call> <date>.pdf";
    // empty when the user gives none. A test answers it.
    std::function<QString(const QString &proposto)> chiediFilePdf;

    // Reads the sections and the cards again.
    void aggiorna();
    // The months after which a card is recalled (Tarvoni.ini [Cartoline] solleciti).
    int mesiSollecito() const { return m_mesi; }

    // How the labels are printed.
    enum class Destinazione { Anteprima, Stampante, Pdf };
    struct Stampa
    {
        reports::FormatoEtichette formato;
        int prima = 1;
        reports::Etichetta::Tipo tipo = reports::Etichetta::Tipo::Indirizzo;
        Destinazione destinazione = Destinazione::Anteprima;
    };
    // Prints the labels of the rows chosen in the tab shown; true when they were drawn.
    bool stampaEtichette(const Stampa &stampa);
    // The labels of the rows chosen in the tab shown.
    QList<reports::Etichetta> etichetteScelte(reports::Etichetta::Tipo tipo) const;

public slots:
    void cmdaggiungi_Click();
    void cmdtogli_Click();
    void cmdsegna_Click();
    void cmdreinvia_Click();
    void cmdetichette_Click();
    void txtfiltro_Change();
    void cmdesci_Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void mostraDaInviare();
    void mostraSolleciti();
    void mostraInviate();
    QList<int> righeScelte(const class QTableView *t) const;
    // The road chosen in the queue's row r.
    QString viaScelta(int r) const;
    // The contact of a section at that date and time: as kept (the call heard, band and
    // reports), else as the section's record holds it; *indice is its place among the kept
    // contacts, -1 when not kept.
    store::Collegamento contattoDi(const store::Sezione &s, const QString &data, const QString &ora,
                                   int *indice = nullptr) const;
    // The call a card went (or goes) to: the one it was written with, else the call heard.
    QString callDellaCartolina(const store::Sezione &s, const registro::CartolinaContatto &c) const;
    reports::Etichetta etichetta(reports::Etichetta::Tipo tipo, const store::Sezione &s, const QString &call,
                                 const QString &via, const QString &dataQso, const QString &oraQso) const;
    void viaCambiata(int riga, QComboBox *scelta);
    // Writes through the import service (checked backup, one transaction); false when not written.
    bool scrivi(const store::ScritturaCartoline &scrittura, const QString &nessuno);
    void avvisa(const QString &testo, int stile);
    QDate oggi() const;
    // Marks the cards of the queue's chosen rows as sent today, after asking.
    void segnaScelte(const QString &domanda);

    Sessione &m_sessione;
    Stazione &m_stazione;
    MessageService &m_messages;
    Ui::QslDaInviare *ui;
    int m_mesi = registro::MESI_SOLLECITO;
    QList<store::Sezione> m_sezioni;
    QList<store::Collegamento> m_conservati;
    store::Cartoline m_cartoline;
    QList<registro::DaInviare> m_coda;
    QList<registro::Sollecito> m_solleciti;
    reports::ModelloCoda *m_modelloCoda;
    reports::ModelloSolleciti *m_modelloSolleciti;
    reports::ModelloInviate *m_modelloInviate;
    // One checked backup for each opening of the window and archive, not one per click (a
    // road chosen for twenty rows would leave twenty copies of the archive).
    std::unique_ptr<registro::ServizioImportazione> m_servizio;
    std::weak_ptr<store::Database> m_servizioDi;
};
