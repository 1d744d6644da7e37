#pragma once
// One download over HTTPS at a time: the certificate is always checked (an SSL error
// is never ignored), a request that sends no data for 30 seconds ends as a timeout, told
// apart from the user's "Annulla", and nothing here ever shows or keeps the address (it
// holds a password).

#include <QByteArray>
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
    };
    struct Risultato
    {
        Esito esito = Esito::Ok;
        QByteArray dati;
        int statoHttp = 0;
    };

    static constexpr int ATTESA_MASSIMA_MS = 30000;

    explicit Scaricatore(QObject *parent = nullptr);
    ~Scaricatore() override;

    // Starts a GET; finito follows, once. Returns false (and starts nothing) for an
    // address that is not https:// or while another download runs.
    bool scarica(const QUrl &url);
    void annulla();
    bool inCorso() const { return !m_risposta.isNull(); }

    // Tests shorten the wait.
    int attesaMassima = ATTESA_MASSIMA_MS;
    // Tests only: the certificate of their own local server, added to the authorities
    // that a request trusts. The program never sets it.
    QList<QSslCertificate> certificatiProva;

signals:
    void progresso(qint64 ricevuti, qint64 totale);
    void finito(const conferme::Scaricatore::Risultato &risultato);

private:
    void concludi();

    QNetworkAccessManager m_rete;
    QPointer<QNetworkReply> m_risposta;
    QTimer m_attesa;
    QByteArray m_dati;
    bool m_scaduto = false;
    bool m_annullato = false;
    bool m_erroriSsl = false;
};

}  // namespace conferme
