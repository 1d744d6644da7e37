#pragma once
// What comes from the air, tied to the sections: the spots of the DX cluster and the
// decodes of WSJT-X become rows for the sections they name, with status, distance and
// heading; WSJT-X is answered with highlights of the calls still needed; a QSO that WSJT-X
// logs is written into the archive through the one import service; alerts are decided
// here. It lives from program start to its end, whether the window is open or not, so that
// a QSO logged while the window is closed is never lost. Qt Core only: the window shows.
//
// Nothing received becomes SQL, a path or a command: calls are looked up in a hash, the
// contact goes through the ADIF reader and the import service's bound statements.

#include "diretta/ascolti.h"
#include "diretta/ascolto.h"
#include "diretta/cluster.h"
#include "diretta/radio.h"
#include "diretta/registrati.h"
#include "diretta/spot.h"
#include "registro/adif.h"
#include "registro/contatti.h"
#include "registro/importazione.h"
#include "store/tabelle/sezione.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <utility>

namespace store {
class Database;
}

namespace diretta {

// What Tarvoni.ini keeps for the live spots ([Cluster], [WSJTX], [Segnalazioni]).
struct Impostazioni
{
    QString host;  // none built in: the user names a node
    quint16 porta = 7300;
    QString call;  // the login; the station's call when empty
    bool clusterAllAvvio = false;

    QString indirizzoWsjtx = QStringLiteral("127.0.0.1");  // loopback unless the user chose
    quint16 portaWsjtx = wsjtx::PORTA_PREDEFINITA;
    QString multicastWsjtx;     // a group the user set WSJT-X to, else empty
    QString interfacciaWsjtx;   // where the group is joined; empty: the loopback interface
    bool registraWsjtx = true;
    int copieWsjtx = 10;        // backups made before logging from the air that are kept

    ImpostazioniRadio radio;      // rigctld: where, how often, and whether the program starts it
    bool radioAllAvvio = false;   // connect to the radio at program start

    int oreAvvisi = 1;            // an alert once per section, band and mode in this time
    bool avvisaLavorate = false;  // alerts also for worked sections not confirmed (L)
    bool suono = false;           // a sound with each alert

    int giorniAscolti = 730;  // what was heard is kept this many days ([Ascolti] giorni)
};

// The award's sections as the air names them: one lookup per call, whatever the number
// of sections, through the contact model's call key (portable and prefixed forms).
class IndiceSezioni
{
public:
    void ricostruisci(const QList<store::Sezione> &sezioni);
    // The section a call belongs to; nothing for the others.
    const store::Sezione *trova(QStringView call) const;
    // The section with that code; nothing when none.
    const store::Sezione *perCodice(const QString &codice) const;
    qsizetype size() const { return m_sezioni.size(); }

private:
    QList<store::Sezione> m_sezioni;
    adif::IndiceCall m_perCall;
    QHash<QString, int> m_perCodice;
};

enum class Fonte { Cluster, Wsjtx, Utente };  // Utente: a QSO the user logged here

struct Segnalazione
{
    qint64 id = 0;     // grows with each row added
    QDateTime quando;  // UTC: the spot's time, or the decode's arrival
    Fonte fonte = Fonte::Cluster;
    QString call;          // as spotted or decoded
    QString codice, nome;  // the section, empty for a call of no section
    QString stato;         // N, L, C, A; empty for a call of no section
    double kHz = 0;
    QString banda, modo;
    QString spotterOSnr;      // the spotter (cluster) or the SNR in dB (WSJT-X)
    QString commento;         // the spot's comment, the decoded message, or what happened to a QSO
    int km = -1, gradi = -1;  // from the station to the section; -1 when a locator is missing
    int volte30 = -1;         // times the section was heard in 30 days, this one included; -1: not told
    int silenzio = -1;        // days the section was last heard before, when SILENZIO_GIORNI or more
    bool fuoriSede = false;   // the call says it is away from home (EA8/IQ1XAO, IQ1XAO/8): no distance
    // A decode of WSJT-X: the decode as it came and who sent it, to answer it (Reply).
    std::optional<wsjtx::Decode> decode;
    Mittente mittente;
    bool operator==(const Segnalazione &) const = default;
};

// The state of one source as the status line shows it.
struct StatoFonte
{
    enum Tipo { Spenta, Connessa, Riconnessione, Rifiutata };
    Tipo tipo = Spenta;
    QString testo = QStringLiteral("spento");
};

class CentroDiretta : public QObject
{
    Q_OBJECT

public:
    static constexpr int RIGHE_MASSIME = 2000;
    static constexpr qint64 RIPETIZIONE_S = 10 * 60;  // the same (call, band) again: its row
    // What a peer may make the program keep: a few instances of WSJT-X, each named in a few
    // characters, a mode as long as a real one, a decoded message as long as a real one.
    static constexpr int MITTENTI_MASSIMI = 16;
    static constexpr qsizetype ID_MASSIMO = 64;
    static constexpr qsizetype MODO_MASSIMO = 16;
    static constexpr qsizetype MESSAGGIO_MASSIMO = 80;
    // A QSO's date is believed from this year to one day ahead of the clock.
    static constexpr int PRIMO_ANNO = 1945;
    // An alert says so when the section had not been heard for this long.
    static constexpr int SILENZIO_GIORNI = 90;

    // A QSO that waits for the record form of its section: already kept among the contacts,
    // it goes into the record once the form is left.
    struct Attesa
    {
        adif::Record record;
        QString origine;
        QString call, codice;
    };

    // db and cartella: the archive and the program folder (for the backups); latstazione and
    // longstazione: the own coordinates in radians, unless the station has no locator.
    CentroDiretta(store::Database &db, const QString &cartella, QObject *parent = nullptr);
    ~CentroDiretta() override;

    void impostaStazione(const QString &call, std::optional<std::pair<double, double>> coordinate);
    void impostaImpostazioni(const Impostazioni &i);
    const Impostazioni &impostazioni() const { return m_impostazioni; }

    // Starts listening to WSJT-X (and the cluster, when set to start with the program).
    void avvia();
    void connettiCluster();
    void disconnettiCluster();
    // The radio with the settings held now (avvia connects it when they say so).
    void connettiRadio();
    void disconnettiRadio();
    void fermaWsjtx();
    // Removes what was heard before the days the settings keep (avvia does it); the number
    // of rows removed, -1 on failure.
    qint64 tagliaAscolti();
    RegistroAscolti &ascolti() { return m_ascolti; }

    const StatoFonte &statoCluster() const { return m_statoCluster; }
    const StatoFonte &statoWsjtx() const { return m_statoWsjtx; }

    // Newest first.
    const std::deque<Segnalazione> &righe() const { return m_righe; }

    // True while the record form is modifying the section with that code: a QSO for it
    // waits, and is written when the form is saved or left (riprovaInAttesa).
    std::function<bool(const QString &codice)> sezioneInModifica;
    // The clock (UTC); tests replace it.
    std::function<QDateTime()> adesso = [] { return QDateTime::currentDateTimeUtc(); };

    // What logging a QSO did: written (or kept and waiting for the record form), or why not.
    struct EsitoQso
    {
        bool riuscito = false;
        QString testo;
    };
    // The origin of the QSOs the user logs here.
    inline static const QString ORIGINE_UTENTE = QStringLiteral("Registra QSO");
    // A QSO the user logged in one step: written as a QSO from WSJT-X is (N to L with the
    // contact in the record, or a kept contact; waiting while the record form holds the
    // section), whatever the WSJT-X box says.
    EsitoQso registraQso(const adif::Record &record);

    // The section a call belongs to (its call or special call, portable forms included);
    // nothing for the others.
    const store::Sezione *sezioneDi(const QString &call);

    // The row with that id, if it is still kept.
    const Segnalazione *riga(qint64 id) const;
    // Answers the decode of that row in the WSJT-X that sent it, as if the user had
    // double-clicked it there. False, with the reason in *esito, when the row is no decode
    // or the message could not be sent; true with what was done. Whether WSJT-X took it is
    // told later (notizia): its Status then names the call as DX call.
    bool rispondi(qint64 id, QString *esito);
    // How long WSJT-X has to show the call after a Reply before the user is told to let it
    // accept requests.
    int attesaRispostaMs = 4000;

    // Writes the QSOs that waited for the record form into their records, unless the form
    // still holds them.
    void riprovaInAttesa();
    // The same, whatever the form holds (the program is closing: the form's changes go).
    void scriviInAttesa();
    // "IQ1XTO (sezione 0101)" for each QSO waiting.
    QStringList descriviInAttesa() const;
    // The waiting QSOs handed to the centre that follows this one (the archive reopened).
    QList<Attesa> prendiInAttesa() { return std::exchange(m_inAttesa, {}); }
    void riprendiInAttesa(const QList<Attesa> &attesa) { m_inAttesa += attesa; }
    // Clears the highlights set in WSJT-X (the window closed).
    void cancellaEvidenziati();
    qsizetype inAttesa() const { return m_inAttesa.size(); }

    AscoltoWsjtx &ascoltoWsjtx() { return m_wsjtx; }
    ClienteCluster &clienteCluster() { return m_cluster; }
    Radio &radio() { return m_radio; }

    // The spot or decode as if it had arrived (the benchmark and the tests feed it so).
    void spotArrivato(const Spot &spot);
    void datagrammaArrivato(const wsjtx::Datagramma &d, const Mittente &mittente);

signals:
    void rigaAggiunta();            // a row at the top
    void rigaAggiornata(int riga);  // the row at that position changed
    void righeTolte(int quante);    // the oldest rows dropped from the bottom
    void statoCambiato();           // of a source
    // A section needed was heard: once per section, band and mode in the alerts' time.
    void avviso(const QString &titolo, const QString &testo);
    // A QSO from WSJT-X was written into the archive: the windows show it.
    void archivioCambiato();
    // A QSO could not be written (the text says why, in Italian).
    void registrazioneFallita(const QString &testo);
    // Something for the status line (what WSJT-X did with a Reply).
    void notizia(const QString &testo);

private:
    void aggiorna();  // the section index, when the table changed
    void aggiungi(Segnalazione s);
    void decodifica(const wsjtx::Decode &d, const Mittente &mittente);
    // mittente: the WSJT-X that logged it (its colours change at once), if any.
    void registra(const adif::Record &record, const QString &origine, const Mittente *mittente = nullptr);
    void evidenziaStato(const Mittente &mittente, const QString &call, const QString &stato);
    void rinfrescaStati();
    // soloConservato: only among the kept contacts, the record left as it is.
    bool scrivi(const adif::Contatto &c, const store::Sezione &s, QString *esito, bool soloConservato = false);
    void ricordaMittente(const QString &chi, quint64 dialHz, const QString &modo);
    void aggiornaStatoWsjtx();
    void aggiungiQso(const adif::Contatto &c, const store::Sezione &sezione, const QString &commento,
                     const QString &origine);
    EsitoQso scriviQso(const adif::Record &record, const QString &origine, const Mittente *mittente);
    void valuta(const Segnalazione &s);
    void completa(Segnalazione &s, const store::Sezione &sezione) const;
    // Keeps a spot or decode of a section among what was heard, and tells the row how often.
    void ascolta(Segnalazione &s);

    store::Database &m_db;
    RegistroAscolti m_ascolti;
    std::optional<QHash<QString, store::AscoltiRecenti>> m_recenti;  // read at the first heard
    QHash<QString, qint64> m_slotContato;  // "code|band|mode" -> the ten minutes counted last
    bool m_versioneAlPasso = false;        // the index was up to date before the heard rows were written
    registro::ServizioImportazione m_servizio;
    Impostazioni m_impostazioni;
    QString m_callStazione;
    std::optional<std::pair<double, double>> m_coordinate;

    ClienteCluster m_cluster;
    AscoltoWsjtx m_wsjtx;
    Radio m_radio;
    StatoFonte m_statoCluster, m_statoWsjtx;

    IndiceSezioni m_indice;
    qint64 m_versione = -1;
    QElapsedTimer m_ultimoControllo;

    std::deque<Segnalazione> m_righe;
    qint64 m_prossimoId = 1;
    QHash<QString, qint64> m_rigaDi;       // "CALL|band" -> id of its row
    QHash<QString, QDateTime> m_avvisati;  // "code|band|mode" -> last alert

    // WSJT-X's dial frequency and mode, per sender.
    struct StatoMittente
    {
        quint64 dialHz = 0;
        QString modo;
    };
    QHash<QString, StatoMittente> m_mittenti;
    QStringList m_ordineMittenti;  // the senders of m_mittenti, oldest first
    CoppieRegistrate m_coppie;
    QList<Attesa> m_inAttesa;  // QSOs waiting for the record form
    QHash<QString, Mittente> m_mittenteDi;  // call of a waiting QSO -> the WSJT-X that logged it
    QString m_testoWsjtx;      // the listener's state, before any loss is told
    // The Reply sent last, until WSJT-X shows its call or the wait is over.
    struct Risposta
    {
        QString chi, call;
        quint64 numero = 0;
    };
    std::optional<Risposta> m_risposta;
    quint64 m_risposte = 0;
};

}  // namespace diretta
