#pragma once
// Where the passwords of the services are kept: the system keyring, and nowhere else.
// Without a keyring nothing is stored: the window asks the password each time. Tests
// use a fake.

#include <QObject>
#include <QString>

#include <functional>

namespace conferme {

class Portachiavi
{
public:
    enum class Esito {
        Ok,
        NonTrovata,         // no password kept under that key
        NessunPortachiavi,  // the system has no keyring (or none that answers)
        Errore,             // access refused
    };
    using Letta = std::function<void(Esito esito, const QString &password)>;
    using Fatto = std::function<void(Esito esito)>;

    virtual ~Portachiavi() = default;
    // Each answers later, through its callback, only while contesto lives.
    virtual void leggi(const QString &chiave, QObject *contesto, Letta letta) = 0;
    virtual void scrivi(const QString &chiave, const QString &password, QObject *contesto, Fatto fatto) = 0;
    virtual void cancella(const QString &chiave, QObject *contesto, Fatto fatto) = 0;
};

// The system keyring through QtKeychain (Secret Service or KWallet here, the Keychain
// on macOS, the Credential Manager on Windows), with its plain-file fallback off.
class PortachiaviSistema : public Portachiavi
{
public:
    void leggi(const QString &chiave, QObject *contesto, Letta letta) override;
    void scrivi(const QString &chiave, const QString &password, QObject *contesto, Fatto fatto) override;
    void cancella(const QString &chiave, QObject *contesto, Fatto fatto) override;
};

// The name under which the program's passwords are kept.
inline const QString SERVIZIO_PORTACHIAVI = QStringLiteral("Tarvoni");

}  // namespace conferme
