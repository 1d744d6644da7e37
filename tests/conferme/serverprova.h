#pragma once
// A local HTTPS server on 127.0.0.1 (a free port) that plays a confirmation service for
// the tests: it keeps every request line and answers as the test scripts it. Its
// certificate is made for the test run by openssl, in a temporary folder, and trusted
// only by the downloads of the test that add it.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

struct CertificatoProva
{
    QSslCertificate certificato{QByteArray()};
    QSslKey chiave;

    // A self-signed certificate for 127.0.0.1, valid two days.
    static CertificatoProva crea()
    {
        QTemporaryDir dir;
        QProcess openssl;
        openssl.setWorkingDirectory(dir.path());
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                       "-keyout", "chiave.pem", "-out", "certificato.pem", "-days", "2", "-subj",
                       "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        openssl.waitForFinished(30000);
        CertificatoProva c;
        QFile fc(dir.filePath("certificato.pem")), fk(dir.filePath("chiave.pem"));
        if (fc.open(QIODevice::ReadOnly))
            c.certificato = QSslCertificate(fc.readAll(), QSsl::Pem);
        if (fk.open(QIODevice::ReadOnly))
            c.chiave = QSslKey(fk.readAll(), QSsl::Ec, QSsl::Pem);
        return c;
    }
};

class ServerProva : public QTcpServer
{
public:
    struct Risposta
    {
        enum Modo {
            Normale,     // the whole answer, then the connection closes
            Silenzio,    // never a byte
            Interrompi,  // the headers and half the body, then the connection closes
            Lento,       // the body in eight pieces, one every `passo` ms
            Goccia,      // the headers, then one byte of the body every `passo` ms, never the end
        };
        Modo modo = Normale;
        int stato = 200;
        QByteArray corpo;
        int passo = 0;
        QByteArray intestazioni = {};  // more header lines, each ending in CRLF ("Location: ...\r\n")
        bool senzaLunghezza = false;   // no Content-Length: the body ends when the connection closes
    };

    explicit ServerProva(const CertificatoProva &certificato)
        : m_certificato(certificato)
    {
        listen(QHostAddress::LocalHost, 0);
    }

    // The address of a path on this server.
    QString indirizzo(const QString &percorso) const
    {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(serverPort()).arg(percorso);
    }

    // What to answer to a request line ("GET /path?query HTTP/1.1").
    std::function<Risposta(const QByteArray &riga)> rispondi;
    QList<QByteArray> richieste;

protected:
    void incomingConnection(qintptr descrittore) override
    {
        auto *s = new QSslSocket(this);
        if (!s->setSocketDescriptor(descrittore)) {
            delete s;
            return;
        }
        s->setLocalCertificate(m_certificato.certificato);
        s->setPrivateKey(m_certificato.chiave);
        s->setPeerVerifyMode(QSslSocket::VerifyNone);
        auto ricevuto = std::make_shared<QByteArray>();
        connect(s, &QSslSocket::readyRead, s, [this, s, ricevuto] {
            *ricevuto += s->readAll();
            const qsizetype fine = ricevuto->indexOf("\r\n\r\n");
            if (fine < 0)
                return;
            const QByteArray riga = ricevuto->left(ricevuto->indexOf("\r\n"));
            ricevuto->clear();
            richieste << riga;
            rispondiA(s, rispondi ? rispondi(riga) : Risposta{Risposta::Normale, 404, "?"});
        });
        connect(s, &QSslSocket::disconnected, s, &QObject::deleteLater);
        s->startServerEncryption();
    }

private:
    static QByteArray intestazione(const Risposta &r, qsizetype lunghezza)
    {
        return QByteArray("HTTP/1.1 ") + QByteArray::number(r.stato) +
               " Risposta\r\nContent-Type: text/html\r\n" + r.intestazioni +
               (r.senzaLunghezza ? QByteArray()
                                 : "Content-Length: " + QByteArray::number(lunghezza) + "\r\n") +
               "Connection: close\r\n\r\n";
    }

    void rispondiA(QSslSocket *s, const Risposta &r)
    {
        switch (r.modo) {
        case Risposta::Silenzio:
            return;
        case Risposta::Normale:
            s->write(intestazione(r, r.corpo.size()) + r.corpo);
            s->disconnectFromHost();
            return;
        case Risposta::Interrompi:
            s->write(intestazione(r, r.corpo.size()) + r.corpo.left(r.corpo.size() / 2));
            s->disconnectFromHost();
            return;
        case Risposta::Goccia: {
            s->write(intestazione(r, 100000));
            auto *goccia = new QTimer(s);
            connect(goccia, &QTimer::timeout, s, [s] { s->write("x"); });
            goccia->start(r.passo);
            return;
        }
        case Risposta::Lento: {
            s->write(intestazione(r, r.corpo.size()));
            const qsizetype pezzo = (r.corpo.size() + 7) / 8;
            for (int i = 0; i < 8; ++i)
                QTimer::singleShot(r.passo * (i + 1), s, [s, r, pezzo, i] {
                    s->write(r.corpo.mid(i * pezzo, pezzo));
                    if (i == 7)
                        s->disconnectFromHost();
                });
            return;
        }
        }
    }

    CertificatoProva m_certificato;
};
