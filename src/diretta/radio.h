#pragma once
// The user's radio, through Hamlib's rigctld over TCP (the daemon WSJT-X and the other
// loggers share): its frequency and mode read every half second, a spot tuned on request.
//
// Nothing here ever waits: a radio switched off answers nothing, and a window that
// waited for it would freeze. Every request has a deadline; one request is outstanding
// at a time, so replies can never pile up or be taken for another's; a tune goes before
// the next poll, frequency first and mode second.
//
// Optionally the program starts rigctld itself (Hamlib model, serial device, baud) and
// stops it at the end.

#include "diretta/rigctl.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <optional>

namespace diretta {

struct ImpostazioniRadio
{
    QString host = QStringLiteral("127.0.0.1");
    quint16 porta = 4532;
    int intervallo = 500;       // ms between polls
    int scadenza = 2000;        // ms for each reply (and for the connection)
    int intervalloMuto = 5000;  // ms between polls while the radio answers nothing
    // rigctld started by the program: the Hamlib model (0: a rigctld already running, at
    // host and porta), the serial device (empty: none, as for the dummy radio) and the
    // baud rate (0: the model's own). Ours listens on 127.0.0.1 only, at porta.
    int modello = 0;
    QString dispositivo;
    int velocita = 0;
};

// A radio model as `rigctl -l` lists it, for a choice in the settings.
struct ModelloRadio
{
    int numero = 0;     // what rigctld's -m takes
    QString marca;      // "Yaesu"
    QString nome;       // "FT-991"
    QString versione;   // of the Hamlib backend
    QString stabilita;  // "Stable", "Beta", "Alpha", "Untested"
    bool operator==(const ModelloRadio &) const = default;
};

class Radio : public QObject
{
    Q_OBJECT

public:
    enum class Tipo {
        Spenta,       // not started, or stopped by disconnetti()
        Connessione,  // connecting to rigctld (and starting it), no frequency read yet
        Connessa,     // the radio answers
        NonRisponde,  // rigctld is there, the radio answers nothing: polled slowly
        Rifiutata,    // rigctld refused, dropped or broke the protocol: retried later
    };
    Q_ENUM(Tipo)

    struct Stato
    {
        Tipo tipo = Tipo::Spenta;
        QString testo;  // in Italian, for the window's status line
    };

    explicit Radio(QObject *parent = nullptr);
    ~Radio() override;

    // Read by connetti(): a change takes effect at the next one.
    ImpostazioniRadio impostazioni;

    // Starts (rigctld first, when a model is set) and keeps connecting until
    // disconnetti(). False, and nothing starts, for settings that cannot work (empty
    // host, port 0, intervals under 10 ms, a device holding a control character); the
    // reason is in stato().testo. A running connection is closed first.
    bool connetti();
    // Closes the connection, stops retrying and stops our rigctld (terminate, then kill
    // if it has not ended within attesaTermine ms).
    void disconnetti();

    Stato stato() const { return m_stato; }
    // The last frequency (Hz, 0 before the first) and mode read ("USB", empty when the
    // radio cannot tell it), as read: formatting belongs to the window.
    quint64 frequenza() const { return m_hz; }
    QString modo() const { return m_modo; }
    // The modes the radio lists ("+M ?"), asked once per connection; empty when unknown.
    QStringList modiRadio() const { return m_modiRadio; }

    // Tunes to hz, then sets the mode as Hamlib names it ("usb" is USB; passband 0: the
    // radio's normal one; an empty mode leaves the mode alone). PKTUSB or PKTLSB refused
    // by the radio is retried as USB or LSB. Every call ends in exactly one sintonizzata():
    // at once when not connected or for a mode rigctld could not take; a later call
    // waiting behind a tune replaces an earlier one still waiting.
    void sintonizza(quint64 hz, const QString &modo);

    // The waits before reconnecting after a refused or dropped connection: the first,
    // the second, then the last for every further attempt. A poll answered starts them
    // over. Tests shorten them.
    QList<int> attese = {5'000, 15'000, 30'000};
    // While our own rigctld starts, a refused connection is tried again this soon, for
    // at most attesaAvvio ms, before the waits above apply.
    int riprovaAvvio = 200;
    int attesaAvvio = 5'000;
    // The time our rigctld has to end after terminate() before it is killed.
    int attesaTermine = 2'000;
    // The program started as rigctld (tests point it elsewhere).
    QString programmaRigctld = QStringLiteral("rigctld");

signals:
    void statoCambiato();
    // A poll read a frequency or mode different from the last (the first one included).
    void frequenzaCambiata(quint64 hz, const QString &modo);
    // The end of a sintonizza(): "Radio sintonizzata su 14025,0 kHz CW", or why not.
    void sintonizzata(bool ok, const QString &testo);

private:
    enum class Comando { LeggiFrequenza, LeggiModo, ElencaModi, ImpostaFrequenza, ImpostaModo };
    struct Richiesta
    {
        Comando comando;
        QByteArray testo;  // without the leading '+' and the line end
    };
    struct Sintonia
    {
        quint64 hz = 0;
        QString modo;
        bool ripiego = false;  // PKTUSB refused, USB tried
    };

    void avviaRigctld();
    void apriConnessione();
    void connesso();
    void leggiDati();
    void inviaProssima();
    void scaduta();
    void rispostaLetta(const Richiesta &richiesta, const rigctl::Risposta &r);
    void pollFatto(quint64 hz, const QString &modo);
    void poll();
    bool pollInCorso() const;
    void togliPoll();
    void iniziaSintonia();
    void fineSintonia(bool ok, const QString &testo);
    void fallisciSintonie(const QString &motivo);
    void interrotta(const QString &motivo);
    void erroreProtocollo(const QString &motivo);
    void muta(const QString &motivo, bool chiudi);
    void chiudiSocket();
    // The connection closed and everything of it forgotten: queue, request, bytes, timers.
    void azzera();
    // The wait before the next connection, the attempts counted.
    int prossimaAttesa();
    void fermaRigctld();
    void rigctldFinito(const QString &testo);
    void riprovaTra(int ms, const QString &testo);
    void cambiaStato(Tipo tipo, const QString &testo);

    // Children all, so that the radio can be moved to a thread of its own.
    QTcpSocket m_socket;
    QTimer m_poll;      // the next poll
    QTimer m_scadenza;  // of the connection or of the request outstanding
    QTimer m_riprova;   // the next connection
    QProcess *m_rigctld = nullptr;
    QByteArray m_erroriRigctld;  // the tail of our rigctld's stderr
    QElapsedTimer m_avvioRigctld;

    bool m_attivo = false;     // between connetti() and disconnetti()
    bool m_tentativo = false;  // a connection is open or being opened: its end is handled once
    bool m_connessa = false;   // this connection was made
    bool m_muto = false;       // the radio answers nothing: slow polls
    int m_tentativi = 0;       // failed connections since the last poll answered
    QString m_host;            // where this connection goes
    quint16 m_porta = 0;

    QByteArray m_ricevuti;
    QList<Richiesta> m_coda;
    std::optional<Richiesta> m_inCorso;
    quint64 m_hzLetti = 0;               // of the poll under way
    std::optional<Sintonia> m_sintonia;  // being sent
    std::optional<Sintonia> m_prossima;  // waiting behind it

    quint64 m_hz = 0;
    QString m_modo;
    bool m_letta = false;  // a poll has been answered since connetti()
    QStringList m_modiRadio;
    Stato m_stato;
};

// The mode to tune a spot to. CW stays CW; phone (SSB, USB, LSB, PHONE) is USB from
// 10 MHz up and on 60 m (5.3 to 5.4 MHz), LSB below; AM and FM stay; the digital modes
// (FT8, FT4, RTTY, PSK, ...) are PKTUSB when the radio lists it, or when its list is
// unknown (sintonizza falls back to USB), else USB. Empty for a mode it does not know:
// the radio's mode is left alone.
QString modoPerSpot(const QString &modoSpot, double kHz, const QStringList &modiRadio);

// The radio's mode as a log writes it: USB and LSB are SSB, reversed CW is CW, reversed
// RTTY is RTTY, AM and FM stay (WFM is FM); a data mode (PKTUSB...) says nothing of the
// digital mode used, and gives empty text, as does an unknown one.
QString modoPerRegistro(const QString &modoRadio);

// The frequency as the tune messages write it: kHz with a decimal comma, one decimal at
// least ("14025,0", "7074,25").
QString testoKHz(quint64 hz);

// The models in the output of `rigctl -l`, read by its header's columns; lines that do
// not fit are left out. At most 5000 models from at most 1 MB.
QList<ModelloRadio> leggiModelli(QByteArrayView uscita);

// Runs `rigctl -l` without waiting for it and hands the models (or, empty, the reason in
// Italian) to fatto, within 10 s, in contesto's thread; nothing when contesto is gone.
void elencaModelli(QObject *contesto,
                   std::function<void(const QList<ModelloRadio> &modelli, const QString &errore)> fatto,
                   const QString &programma = QStringLiteral("rigctl"));

}  // namespace diretta
