/*
 * Drives a radio through Hamlib's rigctld over TCP and offers helpers around it. connetti() checks
 * the settings, then either connects to a rigctld at the given host or, with a model number, first
 * starts one that listens on 127.0.0.1. Once connected, requests are taken from m_coda one at a
 * time; each is sent, and its reply is read and matched before the next one goes out. A timer
 * polls the frequency and then the mode, while sintonizza() puts a set-frequency and an optional
 * set-mode ahead of the poll and keeps one further tune waiting. Every failure goes through
 * azzera() and fallisciSintonie() to a retry whose waits grow through attese, and the flags
 * m_attivo, m_tentativo and m_connessa make late socket and process signals harmless.
 */
#include "diretta/radio.h"

#include "diretta/rete.h"

#include <QPointer>

#include <algorithm>
#include <memory>

namespace diretta {

namespace {

// What rigctld may keep of its stderr for the message of its end.
constexpr qsizetype CODA_ERRORI = 4096;
// At most 1 MiB of rigctl -l output is read; any more ends the listing with an error.
constexpr qsizetype USCITA_MODELLI = 1 << 20;
// The most models kept from one listing.
constexpr int MODELLI_MASSIMI = 5000;
// Ten seconds for rigctl -l to finish before the listing fails and the process is killed.
constexpr int ATTESA_MODELLI = 10'000;

// True when the text holds no character below 0x20 and no 0x7f; empty text passes.
bool senzaControlli(const QString &testo)
{
    return std::none_of(testo.cbegin(), testo.cend(),
                        [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// The last line that says something, as a message can show it.
QString ultimaRiga(const QByteArray &testo)
{
    // Scans the lines from the end, removing control characters and cutting to 300 characters.
    // Example: stderr "warning\nerror: no port\n\n" gives "error: no port".
    const QList<QByteArray> righe = testo.split('\n');
    for (auto r = righe.crbegin(); r != righe.crend(); ++r) {
        QString riga = QString::fromUtf8(*r).trimmed();
        riga.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
        if (!riga.isEmpty())
            return riga.left(300);
    }
    return {};
}

QString dove(const QString &host, quint16 porta)
{
    return QStringLiteral("%1:%2").arg(host).arg(porta);
}

QString kHzModo(quint64 hz, const QString &modo)
{
    // Example: 14074000 Hz with "USB" gives "14074,0 kHz USB".
    return modo.isEmpty() ? QStringLiteral("%1 kHz").arg(testoKHz(hz))
                          : QStringLiteral("%1 kHz %2").arg(testoKHz(hz), modo);
}

}  // namespace

Radio::Radio(QObject *parent)
    : QObject(parent)
    , m_socket(this)
    , m_poll(this)
    , m_scadenza(this)
    , m_riprova(this)
{
    m_stato.testo = QStringLiteral("radio scollegata");
    // A peer that writes without end is cut off at the longest reply, not buffered.
    m_socket.setReadBufferSize(rigctl::RISPOSTA_MASSIMA);
    // Both timers are single-shot: each reply timeout and each retry is started again by hand.
    m_scadenza.setSingleShot(true);
    m_riprova.setSingleShot(true);
    connect(&m_poll, &QTimer::timeout, this, &Radio::poll);
    connect(&m_scadenza, &QTimer::timeout, this, &Radio::scaduta);
    connect(&m_riprova, &QTimer::timeout, this, &Radio::apriConnessione);
    connect(&m_socket, &QTcpSocket::connected, this, &Radio::connesso);
    connect(&m_socket, &QTcpSocket::readyRead, this, &Radio::leggiDati);
    // Once connected, any socket error reads as rigctld closing the connection; before that,
    // motivoRete turns the error into the reason shown.
    connect(&m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError errore) {
        interrotta(m_connessa ? QStringLiteral("rigctld ha chiuso la connessione")
                              : motivoRete(errore, m_socket.errorString(), QStringLiteral("indirizzo non trovato"),
                                           QStringLiteral("rigctld ha chiuso la connessione")));
    });
    // errorOccurred and disconnected may both arrive for the same end; interrotta() acts only on
    // the first.
    connect(&m_socket, &QTcpSocket::disconnected, this,
            [this] { interrotta(QStringLiteral("rigctld ha chiuso la connessione")); });
}

Radio::~Radio()
{
    // No signal from a half-destroyed owner.
    m_attivo = false;
    m_tentativo = false;
    // With the flags cleared and the socket's connections cut, the abort reaches no handler.
    m_socket.disconnect(this);
    m_socket.abort();
    if (m_rigctld) {
        // The end of the program: rigctld gets its moment to close the serial port, and
        // this is the only wait there is.
        m_rigctld->disconnect(this);
        // This is the only blocking wait: terminate, up to attesaTermine ms for the exit, then
        // kill and one more second.
        if (m_rigctld->state() != QProcess::NotRunning) {
            m_rigctld->terminate();
            if (!m_rigctld->waitForFinished(attesaTermine)) {
                m_rigctld->kill();
                m_rigctld->waitForFinished(1000);
            }
        }
    }
}

bool Radio::connetti()
{
    const ImpostazioniRadio &i = impostazioni;
    QString errore;
    // A host is needed only with model 0, where an outside rigctld is used; with a model number
    // the host is replaced by 127.0.0.1.
    if (i.modello == 0 && i.host.trimmed().isEmpty())
        errore = QStringLiteral("manca l'indirizzo di rigctld");
    else if (i.porta == 0)
        errore = QStringLiteral("manca la porta di rigctld");
    else if (i.intervallo < 10 || i.scadenza < 10 || i.intervalloMuto < 10)
        errore = QStringLiteral("intervalli di meno di 10 ms");
    else if (i.modello < 0 || i.velocita < 0)
        errore = QStringLiteral("modello o velocità negativi");
    else if (!senzaControlli(i.dispositivo) || !senzaControlli(i.host))
        errore = QStringLiteral("caratteri di controllo nell'indirizzo o nel dispositivo");
    // Invalid settings stop any running connection, leave the state Spenta with the reason and
    // return false.
    if (!errore.isEmpty()) {
        if (m_attivo)
            disconnetti();
        cambiaStato(Tipo::Spenta, QStringLiteral("impostazioni della radio non valide: %1").arg(errore));
        return false;
    }
    if (m_attivo)
        disconnetti();
    m_attivo = true;
    // Each connetti() starts the backoff over and forgets the last reading, so the first good poll
    // always emits frequenzaCambiata.
    m_tentativi = 0;
    m_muto = false;
    m_letta = false;
    m_hz = 0;
    m_modo.clear();
    m_modiRadio.clear();
    // Our own rigctld listens on the loopback only: the radio is no one else's business.
    m_host = i.modello > 0 ? QStringLiteral("127.0.0.1") : i.host.trimmed();
    m_porta = i.porta;
    m_poll.setInterval(i.intervallo);
    // With a model number this starts rigctld first; without one it connects at once.
    apriConnessione();
    return true;
}

void Radio::disconnetti()
{
    // The state signal goes out only if something was running or shown, so a second disconnetti()
    // stays silent.
    const bool eraAttiva = m_attivo || m_stato.tipo != Tipo::Spenta;
    // m_attivo goes false first, so slots that hear fallisciSintonie's signals find the radio
    // stopped and no retry is scheduled.
    m_attivo = false;
    azzera();
    m_riprova.stop();
    m_muto = false;
    fermaRigctld();
    fallisciSintonie(QStringLiteral("radio scollegata"));
    if (eraAttiva)
        cambiaStato(Tipo::Spenta, QStringLiteral("radio scollegata"));
}

void Radio::sintonizza(quint64 hz, const QString &modo)
{
    const QString m = modo.trimmed().toUpper();
    // The accepted range is 1 Hz to 10^12 Hz; anything outside it is answered at once with a
    // failure.
    if (hz == 0 || hz > 1'000'000'000'000ULL) {
        emit sintonizzata(false, QStringLiteral("Radio non sintonizzata: frequenza non valida"));
        return;
    }
    // An empty mode means the frequency alone; any other mode must pass rigctl::nomeModoValido.
    if (!m.isEmpty() && !rigctl::nomeModoValido(m)) {
        emit sintonizzata(false, QStringLiteral("Radio non sintonizzata su %1 kHz: modo «%2» non valido")
                                     .arg(testoKHz(hz), m.left(32)));
        return;
    }
    // Outside Connessa, NonRisponde included, the request fails at once and is not queued.
    if (m_stato.tipo != Tipo::Connessa) {
        const QString perche = m_stato.tipo == Tipo::Spenta        ? QStringLiteral("radio scollegata")
                               : m_stato.tipo == Tipo::NonRisponde ? QStringLiteral("la radio non risponde")
                                                                   : QStringLiteral("radio non connessa");
        emit sintonizzata(false,
                          QStringLiteral("Radio non sintonizzata su %1: %2").arg(kHzModo(hz, m), perche));
        return;
    }
    // While a tune is in flight only one more is kept. Example: clicks on A, B and C send A, keep
    // B waiting, then C takes B's place and B is answered as failed.
    if (m_sintonia) {
        // A user who clicks spot after spot wants the last one: the one waiting gives way.
        if (m_prossima) {
            const Sintonia vecchia = *m_prossima;
            m_prossima = Sintonia{hz, m, false};
            emit sintonizzata(false, QStringLiteral("Radio non sintonizzata su %1: sostituita da una nuova "
                                                    "richiesta")
                                         .arg(kHzModo(vecchia.hz, vecchia.modo)));
        } else {
            m_prossima = Sintonia{hz, m, false};
        }
        return;
    }
    m_sintonia = Sintonia{hz, m, false};
    iniziaSintonia();
}

void Radio::avviaRigctld()
{
    // A previous process is cut from Radio's signals before a new one takes its place.
    if (m_rigctld) {
        m_rigctld->disconnect(this);
        m_rigctld->deleteLater();
        m_rigctld = nullptr;
    }
    const ImpostazioniRadio &i = impostazioni;
    QStringList argomenti = {QStringLiteral("-m"), QString::number(i.modello),
                             QStringLiteral("-T"), QStringLiteral("127.0.0.1"),
                             QStringLiteral("-t"), QString::number(i.porta)};
    if (!i.dispositivo.isEmpty())
        argomenti << QStringLiteral("-r") << i.dispositivo;
    if (i.velocita > 0)
        argomenti << QStringLiteral("-s") << QString::number(i.velocita);

    auto *p = new QProcess(this);
    m_rigctld = p;
    m_erroriRigctld.clear();
    p->setProgram(programmaRigctld);
    p->setArguments(argomenti);
    p->setStandardOutputFile(QProcess::nullDevice());
    // Only the last CODA_ERRORI bytes of stderr are kept, which is enough for the last line of the
    // exit message.
    connect(p, &QProcess::readyReadStandardError, this, [this, p] {
        m_erroriRigctld += p->readAllStandardError();
        if (m_erroriRigctld.size() > CODA_ERRORI)
            m_erroriRigctld = m_erroriRigctld.right(CODA_ERRORI);
    });
    connect(p, &QProcess::errorOccurred, this, [this, p](QProcess::ProcessError errore) {
        // Only a failure to start is handled here, and p != m_rigctld drops the signals of a
        // process already replaced.
        if (errore != QProcess::FailedToStart || p != m_rigctld)
            return;
        rigctldFinito(QStringLiteral("impossibile avviare %1 (%2): il programma sta nel pacchetto "
                                     "libhamlib-utils")
                          .arg(programmaRigctld, p->errorString()));
    });
    // The exit message names a crash or the exit code, followed by the last non-empty stderr line.
    connect(p, &QProcess::finished, this, [this, p](int codice, QProcess::ExitStatus modo) {
        if (p != m_rigctld)
            return;
        m_erroriRigctld += p->readAllStandardError();
        const QString riga = ultimaRiga(m_erroriRigctld.right(CODA_ERRORI));
        QString testo = modo == QProcess::CrashExit
                            ? QStringLiteral("rigctld si è interrotto")
                            : QStringLiteral("rigctld si è fermato (codice %1)").arg(codice);
        if (!riga.isEmpty())
            testo += QStringLiteral(": ") + riga;
        rigctldFinito(testo);
    });
    // m_avvioRigctld times the start-up window in which interrotta() takes a refused connection as
    // rigctld not listening yet.
    m_avvioRigctld.start();
    p->start();
}

void Radio::rigctldFinito(const QString &testo)
{
    if (m_rigctld) {
        m_rigctld->disconnect(this);
        m_rigctld->deleteLater();
        m_rigctld = nullptr;
    }
    // Invalidating the timer ends the start-up grace, so the next refusal counts as a real
    // failure.
    m_avvioRigctld.invalidate();
    if (!m_attivo)
        return;
    // Rifiutata, with the retry timer running and no attempt open, means the socket's failure
    // already scheduled a retry. That retry keeps its remaining time but shows the process's
    // message, and no further wait is counted.
    if (m_riprova.isActive() && !m_tentativo && m_stato.tipo == Tipo::Rifiutata) {
        // The connection dropped first and its retry is set: the process's end is the
        // better reason.
        riprovaTra(m_riprova.remainingTime(), testo);
        return;
    }
    azzera();
    m_muto = false;
    fallisciSintonie(testo);
    // A slot that heard the failed tunes may have called disconnetti().
    if (!m_attivo)
        return;
    const int attesa = prossimaAttesa();
    riprovaTra(attesa, testo);
}

void Radio::fermaRigctld()
{
    m_avvioRigctld.invalidate();
    if (!m_rigctld)
        return;
    // m_rigctld is cleared before the process is stopped, so nothing from it reaches
    // rigctldFinito, and the stop does not block.
    QProcess *p = m_rigctld;
    m_rigctld = nullptr;
    p->disconnect(this);
    if (p->state() == QProcess::NotRunning) {
        p->deleteLater();
        return;
    }
    // The process deletes itself when it exits; if terminate is not enough, the single-shot timer
    // parented to it kills it after attesaTermine ms.
    connect(p, &QProcess::finished, p, &QObject::deleteLater);
    QTimer::singleShot(attesaTermine, p, [p] { p->kill(); });
    p->terminate();
}

void Radio::apriConnessione()
{
    if (!m_attivo)
        return;
    // With a model number and no running rigctld, the process is started, and m_riprova runs this
    // function again after riprovaAvvio ms.
    if (impostazioni.modello > 0 && (!m_rigctld || m_rigctld->state() == QProcess::NotRunning)) {
        cambiaStato(Tipo::Connessione,
                    QStringLiteral("avvio di rigctld (modello %1)").arg(impostazioni.modello));
        avviaRigctld();
        // It listens a moment after it starts (longer when it opens a serial port).
        if (m_attivo && m_rigctld)
            m_riprova.start(riprovaAvvio);
        return;
    }
    // chiudiSocket clears m_tentativo before the abort, so the old socket's signals are ignored;
    // the new attempt is marked open only afterwards.
    chiudiSocket();
    m_ricevuti.clear();
    m_coda.clear();
    m_inCorso.reset();
    m_connessa = false;
    m_tentativo = true;
    // A silent radio stays "non risponde" while it is probed again.
    if (!m_muto)
        cambiaStato(Tipo::Connessione,
                    QStringLiteral("connessione a rigctld su %1").arg(dove(m_host, m_porta)));
    // Here m_scadenza bounds the connection itself; scaduta() tells the two timeouts apart by
    // m_connessa.
    m_scadenza.start(impostazioni.scadenza);
    m_socket.connectToHost(m_host, m_porta);
}

void Radio::connesso()
{
    // A connected signal from an attempt already given up is ignored.
    if (!m_tentativo)
        return;
    m_scadenza.stop();
    m_connessa = true;
    // A connection means rigctld is listening, so the start-up grace ends.
    m_avvioRigctld.invalidate();
    // One short request at a time, each awaited: nothing to gain from Nagle's delay.
    m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // The first requests are the list of the radio's modes, then the first poll, frequency before
    // mode.
    m_coda.append({Comando::ElencaModi, QByteArrayLiteral("M ?")});
    m_coda.append({Comando::LeggiFrequenza, QByteArrayLiteral("f")});
    m_coda.append({Comando::LeggiModo, QByteArrayLiteral("m")});
    // A radio that was silent keeps the slow interval until a poll succeeds.
    m_poll.start(m_muto ? impostazioni.intervalloMuto : impostazioni.intervallo);
    inviaProssima();
}

void Radio::inviaProssima()
{
    // At most one request is outstanding, and the next goes out only once the reply to the current
    // one has been read.
    if (m_inCorso || m_coda.isEmpty() || !m_tentativo || !m_connessa)
        return;
    m_inCorso = m_coda.takeFirst();
    m_ricevuti.clear();
    // The '+' prefix asks rigctld for its extended reply, whose header names the command. Example:
    // a poll sends "+f\n".
    m_socket.write('+' + m_inCorso->testo + '\n');
    // Each request has its own reply timeout.
    m_scadenza.start(impostazioni.scadenza);
}

void Radio::leggiDati()
{
    // Data arriving after an attempt ended is drained and dropped.
    if (!m_tentativo) {
        m_socket.readAll();
        return;
    }
    // No more than RISPOSTA_MASSIMA bytes are gathered in all; leggiRisposta decides whether they
    // make a full reply.
    const qsizetype spazio = rigctl::RISPOSTA_MASSIMA - m_ricevuti.size();
    if (spazio > 0)
        m_ricevuti += m_socket.read(spazio);
    // Bytes with no request outstanding break the one-at-a-time exchange and end the connection.
    if (!m_inCorso) {
        erroreProtocollo(QStringLiteral("dati non richiesti"));
        return;
    }
    const rigctl::Lettura l = rigctl::leggiRisposta(m_ricevuti);
    if (l.esito == rigctl::Esito::Incompleta)
        return;
    if (l.esito == rigctl::Esito::Errata) {
        erroreProtocollo(l.errore);
        return;
    }
    // One request outstanding: nothing may follow its reply.
    if (l.usati != m_ricevuti.size() || m_socket.bytesAvailable() > 0) {
        erroreProtocollo(QStringLiteral("dati oltre la risposta"));
        return;
    }
    // The timer is stopped and the request cleared before rispostaLetta, so that handler may queue
    // requests and inviaProssima can send the next one.
    m_scadenza.stop();
    m_ricevuti.clear();
    const Richiesta richiesta = *m_inCorso;
    m_inCorso.reset();
    rispostaLetta(richiesta, l.risposta);
    inviaProssima();
}

void Radio::rispostaLetta(const Richiesta &richiesta, const rigctl::Risposta &r)
{
    // The header rigctld puts on its extended reply to each request.
    const char *atteso = "";
    switch (richiesta.comando) {
    case Comando::LeggiFrequenza:
        atteso = "get_freq";
        break;
    case Comando::LeggiModo:
        atteso = "get_mode";
        break;
    case Comando::ImpostaFrequenza:
        atteso = "set_freq";
        break;
    // "M ?" is a set-mode command with a query argument, so its reply carries the set_mode header.
    case Comando::ElencaModi:
    case Comando::ImpostaModo:
        atteso = "set_mode";
        break;
    }
    // A bare "RPRT n" is an answer too (the header is rigctld's courtesy).
    if (!r.comando.isEmpty() && r.comando != atteso) {
        erroreProtocollo(
            QStringLiteral("risposta a un altro comando (%1)").arg(QString::fromLatin1(r.comando)));
        return;
    }
    switch (richiesta.comando) {
    case Comando::ElencaModi:
        m_modiRadio = rigctl::modiElencati(r);
        return;
    case Comando::LeggiFrequenza: {
        // A radio that answers with an error code is muted without closing: the connection stays
        // open and polling goes on at intervalloMuto.
        if (r.codice != 0) {
            muta(QStringLiteral("la radio non risponde: %1").arg(rigctl::testoErrore(r.codice)), false);
            return;
        }
        // The dummy radio switched off answers "RPRT 0" and no frequency.
        if (!rigctl::haValore(r, "Frequency")) {
            muta(QStringLiteral("la radio non risponde"), false);
            return;
        }
        const std::optional<quint64> hz = rigctl::frequenza(r);
        if (!hz) {
            erroreProtocollo(QStringLiteral("frequenza non valida"));
            return;
        }
        // The frequency is held until the mode's reply arrives, so that one poll reports both
        // together.
        m_hzLetti = *hz;
        return;
    }
    case Comando::LeggiModo: {
        // Some radios cannot tell their mode: the frequency alone is the poll.
        QString modo;
        if (r.codice == 0 && rigctl::haValore(r, "Mode")) {
            const std::optional<QString> m = rigctl::modo(r);
            if (!m) {
                erroreProtocollo(QStringLiteral("modo non valido"));
                return;
            }
            modo = *m;
        }
        // A mode error or a missing Mode still completes the poll, with an empty mode.
        pollFatto(m_hzLetti, modo);
        return;
    }
    case Comando::ImpostaFrequenza: {
        // A reply that arrives after the tune was failed elsewhere changes nothing.
        if (!m_sintonia)
            return;
        if (r.codice != 0) {
            // A failed frequency drops the queued mode change, so a mode is never set on the old
            // frequency.
            m_coda.removeIf([](const Richiesta &q) { return q.comando == Comando::ImpostaModo; });
            fineSintonia(false,
                         QStringLiteral("Radio non sintonizzata su %1: %2")
                             .arg(kHzModo(m_sintonia->hz, m_sintonia->modo), rigctl::testoErrore(r.codice)));
        } else if (m_sintonia->modo.isEmpty()) {
            fineSintonia(true, QStringLiteral("Radio sintonizzata su %1").arg(kHzModo(m_sintonia->hz, {})));
        }
        // With a mode requested, the tune finishes only on the set_mode reply.
        return;
    }
    case Comando::ImpostaModo: {
        if (!m_sintonia)
            return;
        Sintonia &s = *m_sintonia;
        if (r.codice == 0) {
            fineSintonia(true, QStringLiteral("Radio sintonizzata su %1").arg(kHzModo(s.hz, s.modo)));
        } else if (!s.ripiego && (s.modo == u"PKTUSB" || s.modo == u"PKTLSB")) {
            // Not every radio has a data mode: the plain sideband carries the same audio.
            s.ripiego = true;
            // Example: when PKTUSB is refused, the mode becomes USB through mid(3), ripiego
            // prevents a second fallback, and the retry goes to the head of the queue.
            s.modo = s.modo.mid(3);
            m_coda.prepend({Comando::ImpostaModo, "M " + s.modo.toLatin1() + " 0"});
        } else {
            fineSintonia(false, QStringLiteral("Radio sintonizzata su %1 kHz ma non in %2: %3")
                                    .arg(testoKHz(s.hz), s.modo, rigctl::testoErrore(r.codice)));
        }
        return;
    }
    }
}

void Radio::pollFatto(quint64 hz, const QString &modo)
{
    // A good poll starts the backoff over.
    m_tentativi = 0;
    if (m_muto) {
        m_muto = false;
        m_poll.start(impostazioni.intervallo);
    }
    // cambiaStato emits statoCambiato, and its slot may disconnect; hence the m_attivo check that
    // follows.
    cambiaStato(Tipo::Connessa, QStringLiteral("radio connessa (rigctld su %1)").arg(dove(m_host, m_porta)));
    if (!m_attivo)
        return;
    // frequenzaCambiata goes out on the first reading and on each change of frequency or mode, not
    // on every poll.
    if (!m_letta || hz != m_hz || modo != m_modo) {
        m_letta = true;
        m_hz = hz;
        m_modo = modo;
        emit frequenzaCambiata(hz, modo);
    }
}

void Radio::poll()
{
    // No poll is queued while a tune runs or while another poll is still queued or in flight, so
    // slow replies never pile up requests.
    if (!m_tentativo || !m_connessa || m_sintonia || pollInCorso())
        return;
    m_coda.append({Comando::LeggiFrequenza, QByteArrayLiteral("f")});
    m_coda.append({Comando::LeggiModo, QByteArrayLiteral("m")});
    inviaProssima();
}

bool Radio::pollInCorso() const
{
    const auto diPoll = [](const Richiesta &q) {
        return q.comando == Comando::LeggiFrequenza || q.comando == Comando::LeggiModo;
    };
    // True when a frequency or mode read is either in flight or still queued.
    return (m_inCorso && diPoll(*m_inCorso)) || std::any_of(m_coda.cbegin(), m_coda.cend(), diPoll);
}

void Radio::togliPoll()
{
    // Drops queued reads only; a read already sent still has its reply read.
    m_coda.removeIf([](const Richiesta &q) {
        return q.comando == Comando::LeggiFrequenza || q.comando == Comando::LeggiModo;
    });
}

void Radio::iniziaSintonia()
{
    // The tune goes before the poll: a poll begun keeps its reply in flight, the rest of
    // it is dropped so that it cannot pair the old frequency with the new mode.
    togliPoll();
    // The prepends run in reverse, the mode first and then the frequency ahead of it, so the queue
    // runs F and then M before anything else. Example for 14074000 Hz in PKTUSB: "F 14074000",
    // then "M PKTUSB 0".
    if (!m_sintonia->modo.isEmpty())
        m_coda.prepend({Comando::ImpostaModo, "M " + m_sintonia->modo.toLatin1() + " 0"});
    m_coda.prepend({Comando::ImpostaFrequenza, "F " + QByteArray::number(m_sintonia->hz)});
    inviaProssima();
}

void Radio::fineSintonia(bool ok, const QString &testo)
{
    // m_sintonia is cleared before the signal, so a slot may call sintonizza() again.
    m_sintonia.reset();
    emit sintonizzata(ok, testo);
    // A slot may have closed the connection on hearing it.
    if (!m_attivo || !m_tentativo) {
        fallisciSintonie(QStringLiteral("radio non connessa"));
        return;
    }
    if (m_prossima) {
        m_sintonia = m_prossima;
        m_prossima.reset();
        iniziaSintonia();
        return;
    }
    // Read back at once, so that the window shows where the radio is now.
    poll();
}

void Radio::fallisciSintonie(const QString &motivo)
{
    // Both tunes are copied and cleared first, so the signals go out with no tune pending and a
    // slot may start a new one.
    const std::optional<Sintonia> prima = m_sintonia, seconda = m_prossima;
    m_sintonia.reset();
    m_prossima.reset();
    // The tune's queued requests are dropped as well; polls stay in the queue.
    m_coda.removeIf([](const Richiesta &q) {
        return q.comando == Comando::ImpostaFrequenza || q.comando == Comando::ImpostaModo;
    });
    // One failure signal goes out for each tune lost, the one in flight first.
    for (const std::optional<Sintonia> &s : {prima, seconda}) {
        if (s)
            emit sintonizzata(
                false,
                QStringLiteral("Radio non sintonizzata su %1: %2").arg(kHzModo(s->hz, s->modo), motivo));
    }
}

void Radio::scaduta()
{
    if (!m_tentativo || !m_attivo)
        return;
    // Without m_connessa, the timeout belongs to the connection itself.
    if (!m_connessa) {
        // No answer to the connection itself: as good as refused.
        chiudiSocket();
        // chiudiSocket cleared m_tentativo; setting it again lets interrotta() past its guard so
        // that it schedules the retry.
        m_tentativo = true;
        interrotta(QStringLiteral("nessuna risposta"));
        return;
    }
    // Connected but the reply is late: see muta with chiudi true.
    muta(QStringLiteral("la radio non risponde"), true);
}

void Radio::muta(const QString &motivo, bool chiudi)
{
    // m_muto keeps the state NonRisponde through the next attempts, since apriConnessione does not
    // overwrite it, and makes the next connection poll at the slow interval.
    m_muto = true;
    togliPoll();
    // A frequency read before the silence is never paired with a later mode.
    m_hzLetti = 0;
    if (chiudi) {
        // A late reply would be taken for the next request's: a new connection starts
        // clean.
        azzera();
        // The next connection opens after intervalloMuto, and no failed attempt is counted.
        m_riprova.start(impostazioni.intervalloMuto);
    } else {
        // The connection stays open; only the polling slows down.
        m_poll.start(impostazioni.intervalloMuto);
    }
    cambiaStato(Tipo::NonRisponde, motivo);
    fallisciSintonie(QStringLiteral("la radio non risponde"));
}

void Radio::interrotta(const QString &motivo)
{
    // An error and a disconnection come for the same end: one is enough.
    if (!m_tentativo || !m_attivo)
        return;
    // Read before azzera(), which clears it.
    const bool eraConnessa = m_connessa;
    azzera();
    m_muto = false;
    fallisciSintonie(motivo);
    if (!m_attivo)
        return;
    // A refusal within attesaAvvio ms of starting rigctld here, while the process still runs,
    // means it is not listening yet. The attempt is retried after riprovaAvvio without counting a
    // failure.
    if (!eraConnessa && m_rigctld && m_rigctld->state() != QProcess::NotRunning && m_avvioRigctld.isValid() &&
        m_avvioRigctld.elapsed() < attesaAvvio) {
        cambiaStato(Tipo::Connessione,
                    QStringLiteral("avvio di rigctld (modello %1)").arg(impostazioni.modello));
        m_riprova.start(riprovaAvvio);
        return;
    }
    const int attesa = prossimaAttesa();
    // Example: with attese {10000, 30000, 60000}, the first failure shows "...; nuovo tentativo
    // tra 10 s".
    riprovaTra(attesa, QStringLiteral("rigctld su %1: %2").arg(dove(m_host, m_porta), motivo));
}

void Radio::erroreProtocollo(const QString &motivo)
{
    // Ignored once the attempt has ended.
    if (!m_tentativo)
        return;
    // A broken reply closes the connection, and the retry follows the normal backoff.
    azzera();
    m_muto = false;
    const QString testo = QStringLiteral("risposta non valida da rigctld (%1)").arg(motivo);
    fallisciSintonie(testo);
    if (!m_attivo)
        return;
    const int attesa = prossimaAttesa();
    riprovaTra(attesa, testo);
}

void Radio::azzera()
{
    // The socket is closed first, so no reply can arrive for the emptied queue.
    chiudiSocket();
    m_scadenza.stop();
    m_poll.stop();
    m_coda.clear();
    m_inCorso.reset();
    m_ricevuti.clear();
}

int Radio::prossimaAttesa()
{
    // Example with attese {a, b, c}: failures 1, 2, 3 and 4 wait a, b, c and c, and an empty list
    // always waits 5 s. Each call counts one more failure.
    const int attesa =
        attese.isEmpty() ? 5'000 : attese.at(std::min<qsizetype>(m_tentativi, attese.size() - 1));
    ++m_tentativi;
    return attesa;
}

void Radio::chiudiSocket()
{
    // The abort's own signals are not the end of an attempt.
    m_tentativo = false;
    m_connessa = false;
    m_socket.abort();
}

void Radio::riprovaTra(int ms, const QString &testo)
{
    // A negative time is taken as 0, and the seconds shown are rounded up: 1500 ms shows "2 s", 0
    // shows "0 s".
    ms = std::max(ms, 0);
    m_riprova.start(ms);
    cambiaStato(Tipo::Rifiutata,
                QStringLiteral("%1; nuovo tentativo tra %2 s").arg(testo).arg((ms + 999) / 1000));
}

void Radio::cambiaStato(Tipo tipo, const QString &testo)
{
    // No signal goes out when neither the type nor the text changed, so repeated good polls stay
    // silent.
    if (m_stato.tipo == tipo && m_stato.testo == testo)
        return;
    m_stato = {tipo, testo};
    emit statoCambiato();
}

QString modoPerSpot(const QString &modoSpot, double kHz, const QStringList &modiRadio)
{
    // Modes a radio has are passed on upper-cased, and a voice mode gets its sideband from the
    // frequency. Example: SSB at 7074 kHz gives LSB, at 5357 kHz USB, and at 14200 kHz USB.
    const QString m = modoSpot.trimmed().toUpper();
    if (m == u"CW" || m == u"AM" || m == u"FM" || m == u"USB" || m == u"LSB")
        return m;
    // Voice below 10 MHz is LSB, except on 60 m, where the allocations ask for USB. SSTV is
    // sent as sideband audio the same way.
    if (m == u"SSB" || m == u"PHONE" || m == u"SSTV")
        return kHz >= 10'000 || (kHz >= 5'300 && kHz <= 5'400) ? QStringLiteral("USB")
                                                               : QStringLiteral("LSB");
    static const QStringList digitali = {
        QStringLiteral("FT8"),  QStringLiteral("FT4"),    QStringLiteral("RTTY"),
        QStringLiteral("PSK"),  QStringLiteral("JT65"),   QStringLiteral("JT9"),
        QStringLiteral("JS8"),  QStringLiteral("MSK144"), QStringLiteral("Q65"),
        QStringLiteral("FST4"), QStringLiteral("WSPR"),   QStringLiteral("OLIVIA"),
        QStringLiteral("MFSK"), QStringLiteral("HELL"),   QStringLiteral("PACKET"),
        QStringLiteral("DATA"), QStringLiteral("DIGI"),   QStringLiteral("DIGITALVOICE")};
    // PSK names up to six characters long, such as PSK31, and BPSK names up to seven, such as
    // BPSK31, count as digital too.
    const bool digitale = digitali.contains(m) || (m.startsWith(u"PSK") && m.size() <= 6) ||
                          (m.startsWith(u"BPSK") && m.size() <= 7);
    // Anything not digital gives an empty mode. A digital mode gives PKTUSB when modiRadio is
    // empty or lists it, and USB otherwise: FT8 on a radio whose list lacks PKTUSB gives USB.
    if (!digitale)
        return {};
    // Digital audio always rides the upper sideband, through the data input when the
    // radio has one.
    return modiRadio.isEmpty() || modiRadio.contains(u"PKTUSB") ? QStringLiteral("PKTUSB")
                                                                : QStringLiteral("USB");
}

QString testoKHz(quint64 hz)
{
    // The remainder below 1000 Hz is padded to three digits, then its trailing zeros are stripped
    // down to one digit: 14074500 gives "14074,5", 7074000 "7074,0" and 7074123 "7074,123".
    QString decimali = QStringLiteral("%1").arg(hz % 1000, 3, 10, QLatin1Char('0'));
    while (decimali.size() > 1 && decimali.endsWith(u'0'))
        decimali.chop(1);
    return QStringLiteral("%1,%2").arg(hz / 1000).arg(decimali);
}

QList<ModelloRadio> leggiModelli(QByteArrayView uscita)
{
    // Only the first 1 MiB is looked at, and at most MODELLI_MASSIMI rows are kept.
    const QByteArrayView testo = uscita.first(std::min(uscita.size(), USCITA_MODELLI));
    QList<ModelloRadio> modelli;
    qsizetype colMarca = -1, colNome = -1, colVersione = -1, colStato = -1, colMacro = -1;
    qsizetype inizio = 0;
    while (inizio < testo.size() && modelli.size() < MODELLI_MASSIMI) {
        qsizetype fine = testo.indexOf('\n', inizio);
        if (fine < 0)
            fine = testo.size();
        QByteArrayView riga = testo.sliced(inizio, fine - inizio);
        inizio = fine + 1;
        if (riga.endsWith('\r'))
            riga.chop(1);
        // Lines over 512 bytes or with control characters are skipped, both before the header and
        // after it.
        if (riga.size() > 512 ||
            std::any_of(riga.begin(), riga.end(), [](char c) { return uchar(c) < 0x20 || c == 0x7f; }))
            continue;
        // Until a header is found, each line is only tried as one, and the column offsets are
        // taken from where its titles start.
        if (colMarca < 0) {
            // " Rig #  Mfg   Model   Version   Status   Macro": the columns of every row.
            colMarca = riga.indexOf("Mfg");
            colNome = riga.indexOf("Model");
            colVersione = riga.indexOf("Version");
            colStato = riga.indexOf("Status");
            colMacro = riga.indexOf("Macro");
            // A header needs "Rig #" and the titles Mfg, Model, Version and Status in that order,
            // with Macro optional after Status; otherwise the search goes on at the next line.
            if (!riga.contains("Rig #") || colMarca < 1 || colNome <= colMarca || colVersione <= colNome ||
                colStato <= colVersione || (colMacro >= 0 && colMacro <= colStato))
                colMarca = -1;
            continue;
        }
        // A row that overflows a column is not one this reader can split.
        const auto confine = [&riga](qsizetype col) { return col >= riga.size() || riga.at(col - 1) == ' '; };
        // confine(col) holds when the row ends at or before col, or when the byte just before col
        // is a space. Rows that do not reach the Version column are skipped too.
        if (riga.size() <= colVersione || !confine(colMarca) || !confine(colNome) || !confine(colVersione) ||
            !confine(colStato) || (colMacro >= 0 && !confine(colMacro)))
            continue;
        // Takes the bytes from da to a, or to the row's end when a is negative, cut at the row's
        // end and trimmed; a start past the end gives empty text.
        const auto campo = [&riga](qsizetype da, qsizetype a) {
            if (da >= riga.size())
                return QString();
            return QString::fromUtf8(riga.sliced(da, (a < 0 ? riga.size() : std::min(a, riga.size())) - da))
                .trimmed();
        };
        bool ok = false;
        // The rig number sits before the Mfg column; rows with no number from 1 to 999999, or with
        // no model name, are dropped.
        const int numero = campo(0, colMarca).toInt(&ok);
        ModelloRadio m{numero, campo(colMarca, colNome), campo(colNome, colVersione),
                       campo(colVersione, colStato), campo(colStato, colMacro)};
        if (!ok || numero <= 0 || numero > 999'999 || m.nome.isEmpty())
            continue;
        modelli.append(m);
    }
    return modelli;
}

void elencaModelli(QObject *contesto,
                   std::function<void(const QList<ModelloRadio> &modelli, const QString &errore)> fatto,
                   const QString &programma)
{
    // The process belongs to contesto and is destroyed with it; vivo tells fine whether contesto
    // still exists.
    auto *p = new QProcess(contesto);
    const QPointer<QObject> vivo(contesto);
    auto uscita = std::make_shared<QByteArray>();
    auto finito = std::make_shared<bool>(false);
    // fine reports only once: whichever comes first of overflow, failed start, exit or timeout
    // wins, and the later ones find *finito set.
    const auto fine = [p, fatto, finito, vivo](const QList<ModelloRadio> &modelli, const QString &errore) {
        // A context being destroyed takes the process with it, and hears nothing.
        if (*finito || !vivo)
            return;
        *finito = true;
        // The process's signals are cut; a running process is killed and deleted when it ends.
        p->disconnect();
        if (p->state() != QProcess::NotRunning) {
            QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
            p->kill();
        } else {
            p->deleteLater();
        }
        fatto(modelli, errore);
    };
    p->setProgram(programma);
    p->setArguments({QStringLiteral("-l")});
    p->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(p, &QProcess::readyReadStandardOutput, p, [p, uscita, fine, programma] {
        *uscita += p->readAllStandardOutput();
        // Output past 1 MiB ends the listing at once with an error.
        if (uscita->size() > USCITA_MODELLI)
            fine({}, QStringLiteral("%1 -l scrive più di 1 MB").arg(programma));
    });
    QObject::connect(p, &QProcess::errorOccurred, p, [p, fine, programma](QProcess::ProcessError errore) {
        // Other process errors are left to the finished handler or to the timer.
        if (errore == QProcess::FailedToStart)
            fine({},
                 QStringLiteral("impossibile avviare %1 (%2): il programma sta nel pacchetto libhamlib-utils")
                     .arg(programma, p->errorString()));
    });
    QObject::connect(
        p, &QProcess::finished, p, [p, uscita, fine, programma](int codice, QProcess::ExitStatus modo) {
            *uscita += p->readAllStandardOutput();
            const QList<ModelloRadio> modelli = leggiModelli(*uscita);
            // A crash or a non-zero exit fails the listing even when rows were parsed.
            if (modo != QProcess::NormalExit || codice != 0)
                fine({}, QStringLiteral("%1 -l si è fermato (codice %2)").arg(programma).arg(codice));
            else if (modelli.isEmpty())
                fine({}, QStringLiteral("%1 -l non ha elencato alcun modello").arg(programma));
            else
                fine(modelli, {});
        });
    // The timer is parented to p, so it goes away with the process; if it fires first, fine kills
    // the process.
    QTimer::singleShot(ATTESA_MODELLI, p, [fine, programma] {
        fine({}, QStringLiteral("%1 -l non ha finito entro %2 s").arg(programma).arg(ATTESA_MODELLI / 1000));
    });
    p->start();
}

QString modoPerRegistro(const QString &modoRadio)
{
    // Maps a radio's mode to the one a log uses: sidebands become SSB, the reversed CW and RTTY
    // take their plain names, and WFM becomes FM. Any other mode gives empty text.
    const QString m = modoRadio.trimmed().toUpper();
    if (m == QLatin1String("USB") || m == QLatin1String("LSB"))
        return QStringLiteral("SSB");
    if (m == QLatin1String("CW") || m == QLatin1String("CWR"))
        return QStringLiteral("CW");
    if (m == QLatin1String("RTTY") || m == QLatin1String("RTTYR"))
        return QStringLiteral("RTTY");
    if (m == QLatin1String("AM") || m == QLatin1String("FM"))
        return m;
    if (m == QLatin1String("WFM"))
        return QStringLiteral("FM");
    return QString();
}

}  // namespace diretta
