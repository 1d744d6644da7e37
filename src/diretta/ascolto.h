#pragma once
// Listens for WSJT-X (or JTDX) on UDP, where it sends what it decodes, its status and
// the QSOs it logs, and answers it: the calls of sections still needed are highlighted
// in its Band Activity window.
//
// WSJT-X sends from a port of its own and reads the answers there, so every message is
// handed on with its sender, and a highlight goes back to the sender it is for.

#include "diretta/wsjtx.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QList>
#include <QObject>
#include <QString>
#include <QUdpSocket>

#include <deque>
#include <optional>

class QNetworkDatagram;

namespace diretta {

// Who sent a message: the address and port to answer, WSJT-X's id for the instance, and
// the schema it writes (the answer uses the same).
struct Mittente
{
    QHostAddress indirizzo;
    quint16 porta = 0;
    QString id;
    quint32 schema = wsjtx::SCHEMA_MINIMO;
    bool operator==(const Mittente &) const = default;
};

class AscoltoWsjtx : public QObject
{
    Q_OBJECT

public:
    // WSJT-X keeps every highlight it is given; the oldest of ours is cleared beyond this.
    static constexpr int MASSIMO_EVIDENZIATI = 100;

    explicit AscoltoWsjtx(QObject *parent = nullptr);
    // Clears the highlights it set.
    ~AscoltoWsjtx() override;

    // Messages read but not yet handed on wait here; beyond this many, or this many bytes,
    // they are lost, and counted.
    static constexpr qsizetype CODA_MASSIMA = 20000;
    static constexpr qint64 CODA_BYTE_MASSIMI = 32 * 1024 * 1024;
    static constexpr int LETTURE_PER_GIRO = 2000;
    // The receive buffer asked of the system (it may give less): a burst of QSOs logged at
    // once must not overflow it while the archive is written.
    static constexpr int BUFFER_RICEZIONE = 4 * 1024 * 1024;

    // Binds to the address and port (port 0: any free one, for tests). A multicast group
    // address is joined instead, on the interface named (the loopback interface when none
    // is), on a port shared with the other programs that listen to the same group; then only
    // datagrams sent to the group, or to `unicast`, are read: a datagram sent to this
    // computer's network address from another host is not. False, with errore() saying
    // why, when the port is taken or the group cannot be joined. A running listener is
    // stopped first.
    bool avvia(const QHostAddress &indirizzo = QHostAddress(QHostAddress::LocalHost),
               quint16 porta = wsjtx::PORTA_PREDEFINITA, const QString &interfaccia = QString(),
               const QHostAddress &unicast = QHostAddress(QHostAddress::LocalHost));
    // Clears the highlights it set, then closes.
    void ferma();

    bool attivo() const { return m_socket.state() == QAbstractSocket::BoundState; }
    // Datagrams lost since the listener started: dropped by the system because its buffer
    // was full (where the system tells), or beyond CODA_MASSIMA.
    quint64 persi() const { return m_persiSistema + m_persiCoda; }
    quint16 porta() const { return m_socket.localPort(); }
    QString errore() const { return m_errore; }

    // Highlights the call in the sender's decodes (colours as QColor::rgba() gives them);
    // with neither colour it clears the call's highlight. False when not listening or the
    // datagram could not be sent.
    bool evidenzia(const Mittente &a, const QString &call, std::optional<wsjtx::Rgb> sfondo,
                   std::optional<wsjtx::Rgb> testo, bool soloUltimo = false);
    // Sends the sender a Reply to one of its decodes. False when not listening or the datagram
    // could not be sent.
    bool rispondi(const Mittente &a, const wsjtx::Reply &risposta);
    // Clears every highlight this listener set, in every sender.
    void cancellaEvidenziati();
    qsizetype evidenziati() const { return m_evidenziati.size(); }

signals:
    // Every message read, with its sender; broken datagrams and unknown types are left
    // out silently.
    void ricevuto(const diretta::wsjtx::Datagramma &datagramma, const diretta::Mittente &mittente);
    // More datagrams were lost (the total since the start).
    void perdite(quint64 totale);

private:
    void leggiDatagrammi();
    void consegna();
    void contaPersiSistema();
    bool accettato(const QNetworkDatagram &d) const;
    bool invia(const Mittente &a, const wsjtx::Messaggio &m);

    struct Evidenziato
    {
        Mittente a;
        QString call;
    };

    QUdpSocket m_socket;
    QHostAddress m_gruppo;  // the multicast group joined, if any
    QNetworkInterface m_interfaccia;
    QHostAddress m_unicast;  // with a group: the other destination read
    struct InCoda
    {
        wsjtx::Datagramma datagramma;
        Mittente mittente;
        qint64 byte = 0;
    };
    std::deque<InCoda> m_coda;
    qint64 m_byteInCoda = 0;
    bool m_consegnaPrevista = false;
    quint64 m_persiSistema = 0, m_persiCoda = 0;
    QString m_errore;
    QList<Evidenziato> m_evidenziati;  // oldest first
};

}  // namespace diretta
