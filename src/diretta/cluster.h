#pragma once
// The connection to a DX cluster node over telnet (plain TCP): log in with the station's
// call, read the lines, hand on the spots. A node that drops or refuses the connection is
// tried again, ever more slowly, until the user says "Disconnetti".
//
// What the node sends is shown as text and never kept beyond one line: a line longer
// than RIGA_MASSIMA is dropped, however long it goes on without a line end.

#include "diretta/spot.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

#include <functional>

namespace diretta {

class ClienteCluster : public QObject
{
    Q_OBJECT

public:
    enum class Stato {
        Spento,         // "spento": not started, or stopped by ferma()
        Connessione,    // "connessione a host:porta"
        Connesso,       // "connesso"
        Riconnessione,  // "riconnessione tra N s"
        Rifiutato,      // "rifiutato (motivo)", just before Riconnessione
    };
    Q_ENUM(Stato)

    explicit ClienteCluster(QObject *parent = nullptr);
    ~ClienteCluster() override;

    // Connects, and keeps connecting, to the node. False (and nothing starts) for an
    // empty host, port 0, or a call that is empty or holds spaces or control characters
    // (it is sent as a line). A running connection is closed first.
    bool avvia(const QString &host, quint16 porta, const QString &call);
    // "Disconnetti": closes the connection and stops retrying.
    void ferma();

    // A command of the user (SH/DX, SET/DXGRID, ...) as one line; false when not
    // connected or when the text holds a line end or another control character.
    bool invia(const QString &comando);

    Stato stato() const { return m_stato; }
    QString testoStato() const { return m_testoStato; }
    // While Riconnessione: the wait before the next attempt, in ms.
    int prossimaAttesa() const { return m_prossimaAttesa; }

    // The waits after a dropped or refused connection: the first, the second, then the
    // last for every further attempt. A connection that brings a spot starts them over.
    // Tests shorten them.
    QList<int> attese = {10'000, 30'000, 60'000};
    // A connection not made within this time counts as refused ("nessuna risposta").
    int attesaConnessione = 30'000;
    // The password, asked only when a node prompts "password:" (the program reads it
    // from the system keyring). Never written anywhere but to the node.
    std::function<QString()> password;
    // The present time in UTC, for the day of the live spot lines, which give only the
    // hour. Tests fix it.
    std::function<QDateTime()> orologio = [] { return QDateTime::currentDateTimeUtc(); };

signals:
    void spot(const diretta::Spot &spot);
    // Every other line the node sends (banners, talk, announcements, answers to
    // commands), as text to show; empty lines are left out.
    void riga(const QString &testo);
    void statoCambiato(diretta::ClienteCluster::Stato stato, const QString &testo);

private:
    void connetti();
    void interrotta(const QString &motivo);
    void leggiDati();
    void rigaCompleta(const QByteArray &byte);
    bool rispondiInvito(const QByteArray &byte);
    void scriviRiga(const QString &testo);
    void cambiaStato(Stato stato, const QString &testo);
    QString testoRiconnessione(int millisecondi) const;

    QTcpSocket m_socket;
    QTimer m_riprova;
    QTimer m_conteggio;
    QString m_motivo;  // why the last attempt ended
    QTimer m_scadenza;
    QString m_host;
    quint16 m_porta = 0;
    QString m_call;
    bool m_attivo = false;     // between avvia() and ferma()
    bool m_tentativo = false;  // an attempt is open: its end is handled once
    bool m_connesso = false;   // this attempt got connected
    int m_tentativi = 0;       // failed attempts since the last good connection
    int m_prossimaAttesa = 0;

    // Per connection: the lines being read, and which prompts were answered.
    Righe m_righe;
    bool m_callInviato = false;
    bool m_passwordInviata = false;

    Stato m_stato = Stato::Spento;
    QString m_testoStato = QStringLiteral("spento");
};

}  // namespace diretta
