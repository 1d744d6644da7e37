#pragma once
// The alerts of the live spots, on the desktop: a notification through the freedesktop
// Notifications service of the session bus. Where there is no bus, no such service, or it
// answers with an error, the alert goes to the tray's balloon (where there is a tray) and
// to nonConsegnato, which the window shows in its status line. The sound, when chosen, is
// the message service's beep.
//
// Calls and modes come from the air: the body is escaped for a service that reads markup
// in it, and the balloon shows the text as it is.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class MessageService;
class QSystemTrayIcon;

namespace segnalazioni {

inline const QString SERVIZIO_NOTIFICHE = QStringLiteral("org.freedesktop.Notifications");
inline const QString PERCORSO_NOTIFICHE = QStringLiteral("/org/freedesktop/Notifications");
inline const QString NOME_APPLICAZIONE = QStringLiteral("Tarvoni");

class Avvisi : public QObject
{
    Q_OBJECT

public:
    // icona: the program's icon file, shown beside the notification.
    Avvisi(MessageService &messages, const QString &icona, QObject *parent = nullptr);
    ~Avvisi() override;

    // The desktop's bus (the session bus unless a test gives one of its own).
    void impostaBus(const QDBusConnection &bus);
    bool suono = false;

    void mostra(const QString &titolo, const QString &testo);

    // The alerts no desktop took while nobody heard nonConsegnato (the window closed),
    // oldest first, each "hh:mm UTC titolo: testo"; the window takes them when it opens.
    static constexpr int MANCATI_MASSIMI = 100;
    QStringList prendiMancati() { return std::exchange(m_mancati, {}); }

signals:
    // No desktop took the alert.
    void nonConsegnato(const QString &titolo, const QString &testo);

private:
    void notifica(const QString &titolo, const QString &testo);
    void ripiego(const QString &titolo, const QString &testo);

    MessageService &m_messages;
    QString m_icona;
    std::optional<QDBusConnection> m_bus;  // the session bus, reached at the first alert
    std::optional<bool> m_markup;          // whether the service reads markup in the body
    QSystemTrayIcon *m_vassoio = nullptr;
    QStringList m_mancati;
};

}  // namespace segnalazioni
