#pragma once
// One download over HTTPS at a time: the certificate is always checked (an SSL error
// is never ignored), a request that sends no data for 30 seconds ends as a timeout, told
// apart from the user's "Annulla", and nothing here ever shows or keeps the address (it
// holds a password). A download also ends past 5 minutes in all (every request of one
// download counted together), past 64 MB of data (after decompression), on a redirect to
// http:// and on redirects without end, each told apart.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QTimer>
#include <QUrl>

class QNetworkReply;

namespace conferme {

class Scaricatore : public QObject
{
    Q_OBJECT

public:
    enum class Esito {
        Ok,            // HTTP 2xx, with its data
        Annullato,     // the user's "Annulla"
        TempoScaduto,  // no data for attesaMassima
        NessunaRete,   // host not found, connection refused, no network
        Certificato,   // the server's certificate was refused
        Interrotta,    // the connection dropped before the end
        Occupato,      // HTTP 429 or 503
        ErroreHttp,    // any other HTTP error status
        TempoTotale,   // still sending after durataMassima
        TroppoGrande,  // more than dimensioneMassima bytes, or a compressed answer that swells past Qt's
                       // check
        RedirezioneInsicura,  // sent on to an address that is not https://
        TroppeRedirezioni,    // sent on and on
    };
    struct Risultato
    {
        Esito esito = Esito::Ok;
        QByteArray dati;
        int statoHttp = 0;
    };

    static constexpr int ATTESA_MASSIMA_MS = 30000;
    static constexpr int DURATA_MASSIMA_MS = 5 * 60 * 1000;
    static constexpr qint64 DIMENSIONE_MASSIMA = qint64(64) * 1024 * 1024;
    static constexpr int REDIREZIONI_MASSIME = 10;

    explicit Scaricatore(QObject *parent = nullptr);
    ~Scaricatore() override;

    // Starts a GET, and with it a download and its deadline; finito follows, once. Returns
    // false (and starts nothing) for an address that is not https:// or while another
    // request runs.
    bool scarica(const QUrl &url);
    // The next request of the same download (eQSL's file after its page): the deadline
    // runs on from the start of the first.
    bool prosegui(const QUrl &url);
    void annulla();
    bool inCorso() const { return !m_risposta.isNull(); }

    // Tests shorten the wait, the deadline and the limit.
    int attesaMassima = ATTESA_MASSIMA_MS;
    int durataMassima = DURATA_MASSIMA_MS;
    qint64 dimensioneMassima = DIMENSIONE_MASSIMA;
    // Tests only: the certificate of their own local server, added to the authorities
    // that a request trusts. The program never sets it.
    QList<QSslCertificate> certificatiProva;

signals:
    void progresso(qint64 ricevuti, qint64 totale);
    void finito(const conferme::Scaricatore::Risultato &risultato);

private:
    bool richiedi(const QUrl &url, int restante);
    void concludi();

    QNetworkAccessManager m_rete;
    QPointer<QNetworkReply> m_risposta;
    void controllaDimensione(qint64 quanti);

    QTimer m_attesa;
    QTimer m_scadenza;
    QElapsedTimer m_inizio;  // of the download's first request
    QByteArray m_dati;
    bool m_scaduto = false;
    bool m_fuoriTempo = false;
    bool m_troppoGrande = false;
    bool m_annullato = false;
    bool m_erroriSsl = false;
};

}  // namespace conferme
