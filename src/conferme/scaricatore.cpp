#include "conferme/scaricatore.h"

#include "conferme/richieste.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

#include <algorithm>

namespace conferme {

Scaricatore::Scaricatore(QObject *parent)
    : QObject(parent)
{
    m_attesa.setSingleShot(true);
    connect(&m_attesa, &QTimer::timeout, this, [this] {
        m_scaduto = true;
        if (m_risposta)
            m_risposta->abort();
    });
    // A server that sends a byte now and then never lets the wait for data run out.
    m_scadenza.setSingleShot(true);
    connect(&m_scadenza, &QTimer::timeout, this, [this] {
        m_fuoriTempo = true;
        if (m_risposta)
            m_risposta->abort();
    });
}

void Scaricatore::controllaDimensione(qint64 quanti)
{
    if (quanti <= dimensioneMassima || m_troppoGrande)
        return;
    m_troppoGrande = true;
    m_dati.clear();
    if (m_risposta)
        m_risposta->abort();
}

Scaricatore::~Scaricatore()
{
    if (m_risposta) {
        // No signal of a half-destroyed owner.
        m_risposta->disconnect(this);
        m_risposta->abort();
        delete m_risposta.data();
    }
}

bool Scaricatore::scarica(const QUrl &url)
{
    if (!richiedi(url, durataMassima))
        return false;
    m_inizio.start();
    return true;
}

bool Scaricatore::prosegui(const QUrl &url)
{
    if (!m_inizio.isValid())
        return scarica(url);
    // Past the deadline already: the request starts and ends at once, told as the deadline.
    return richiedi(url, int(std::max<qint64>(0, durataMassima - m_inizio.elapsed())));
}

bool Scaricatore::richiedi(const QUrl &url, int restante)
{
    if (inCorso() || !indirizzoSicuro(url))
        return false;
    QNetworkRequest richiesta(url);
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!certificatiProva.isEmpty())
        ssl.addCaCertificates(certificatiProva);
    richiesta.setSslConfiguration(ssl);
    richiesta.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                           QNetworkRequest::NoLessSafeRedirectPolicy);
    richiesta.setMaximumRedirectsAllowed(REDIREZIONI_MASSIME);
    // Qt's own check of a compressed answer ends it as a damaged one; the limit on the data
    // below ends it as what it is, an answer too big.
    richiesta.setDecompressedSafetyCheckThreshold(-1);
    richiesta.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Tarvoni"));

    m_dati.clear();
    m_scaduto = m_annullato = m_erroriSsl = m_fuoriTempo = m_troppoGrande = false;
    m_risposta = m_rete.get(richiesta);
    m_attesa.start(attesaMassima);
    m_scadenza.start(restante);
    // A length announced past the limit ends the download before its data.
    connect(m_risposta, &QNetworkReply::metaDataChanged, this, [this] {
        if (m_risposta)
            controllaDimensione(m_risposta->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
    // Each hop of a redirect is an answer: the wait for data starts again.
    connect(m_risposta, &QNetworkReply::redirected, this, [this] { m_attesa.start(attesaMassima); });
    connect(m_risposta, &QNetworkReply::readyRead, this, [this] {
        if (m_troppoGrande)
            return;
        // Never more than the limit in memory, however much the server sends.
        m_dati += m_risposta->read(dimensioneMassima + 1 - m_dati.size());
        controllaDimensione(m_dati.size());
        if (m_risposta)  // not ended just now by the limit
            m_attesa.start(attesaMassima);
    });
    connect(m_risposta, &QNetworkReply::downloadProgress, this, [this](qint64 ricevuti, qint64 totale) {
        m_attesa.start(attesaMassima);
        emit progresso(ricevuti, totale);
    });
    // Only noted, to name the failure: the errors are not ignored, so the request fails.
    connect(m_risposta, &QNetworkReply::sslErrors, this, [this] { m_erroriSsl = true; });
    connect(m_risposta, &QNetworkReply::finished, this, &Scaricatore::concludi);
    return true;
}

void Scaricatore::annulla()
{
    if (!m_risposta)
        return;
    m_annullato = true;
    m_risposta->abort();
}

void Scaricatore::concludi()
{
    QNetworkReply *risposta = m_risposta.data();
    if (!risposta)
        return;
    m_attesa.stop();
    m_scadenza.stop();
    m_risposta = nullptr;
    // An answer ended from inside its own signal (data past the limit) still reports its
    // progress afterwards: nothing of it may reach the window once the ending is told.
    risposta->disconnect(this);
    risposta->deleteLater();

    Risultato r;
    r.statoHttp = risposta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError errore = risposta->error();
    if (m_troppoGrande) {
        r.esito = Esito::TroppoGrande;
    } else if (m_fuoriTempo) {
        r.esito = Esito::TempoTotale;
    } else if (m_scaduto) {
        r.esito = Esito::TempoScaduto;
    } else if (m_annullato) {
        r.esito = Esito::Annullato;
    } else if (r.statoHttp == 429 || r.statoHttp == 503) {
        r.esito = Esito::Occupato;
    } else if (m_erroriSsl || errore == QNetworkReply::SslHandshakeFailedError) {
        r.esito = Esito::Certificato;
    } else if (errore == QNetworkReply::InsecureRedirectError) {
        r.esito = Esito::RedirezioneInsicura;
    } else if (errore == QNetworkReply::TooManyRedirectsError) {
        r.esito = Esito::TroppeRedirezioni;
    } else if (errore == QNetworkReply::NoError) {
        r.esito = r.statoHttp >= 200 && r.statoHttp < 300 ? Esito::Ok : Esito::ErroreHttp;
        if (r.esito == Esito::Ok) {
            m_dati += risposta->read(dimensioneMassima + 1 - m_dati.size());
            if (m_dati.size() > dimensioneMassima)
                r.esito = Esito::TroppoGrande;
            else
                r.dati = m_dati;
        }
    } else if (r.statoHttp >= 400) {
        r.esito = Esito::ErroreHttp;
    } else {
        switch (errore) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TimeoutError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyTimeoutError:
            r.esito = Esito::NessunaRete;
            break;
        default:
            r.esito = Esito::Interrotta;
            break;
        }
    }
    m_dati.clear();
    emit finito(r);
}

}  // namespace conferme
