/*
 * Sends an alert as a desktop notification over the session bus, and falls back to the tray
 * balloon and the nonConsegnato signal when that fails. mostra reaches the bus at the first alert.
 * The first alert also asks the service for its capabilities, without waiting, to learn whether
 * the body is read as markup. The answer is kept in m_markup, so later alerts go straight to
 * notifica. An error in the query or in the Notify reply leads to ripiego. impostaBus swaps the
 * bus and forgets that answer, so the next alert asks again.
 */
#include "segnalazioni/avvisi.h"

#include "app/messageservice.h"

#include <QDBusMessage>
#include <QDateTime>
#include <QMetaMethod>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QIcon>
#include <QSystemTrayIcon>
#include <QTextDocument>
#include <QUrl>

namespace segnalazioni {

namespace {

QDBusMessage chiamata(const QString &metodo)
{
    // The same name serves as both service and interface.
    return QDBusMessage::createMethodCall(SERVIZIO_NOTIFICHE, PERCORSO_NOTIFICHE, SERVIZIO_NOTIFICHE, metodo);
}

}  // namespace

Avvisi::Avvisi(MessageService &messages, const QString &icona, QObject *parent)
    : QObject(parent)
    , m_messages(messages)
    , m_icona(icona)
{}

Avvisi::~Avvisi() = default;

void Avvisi::impostaBus(const QDBusConnection &bus)
{
    m_bus = bus;
    // A different bus may have a different service, so whether it reads markup must be learned
    // again.
    m_markup.reset();
}

void Avvisi::mostra(const QString &titolo, const QString &testo)
{
    if (suono)
        m_messages.beep();
    if (!m_bus)
        m_bus = QDBusConnection::sessionBus();
    // Without a bus connection no call is made; the alert goes straight to the fallback.
    if (!m_bus->isConnected()) {
        ripiego(titolo, testo);
        return;
    }
    if (m_markup) {
        notifica(titolo, testo);
        return;
    }
    // Asked once: whether the body must be escaped.
    auto *attesa =
        new QDBusPendingCallWatcher(m_bus->asyncCall(chiamata(QStringLiteral("GetCapabilities"))), this);
    // Title and text are captured by value because mostra returns before the reply comes. Alerts
    // sent before the first answer each start their own query.
    connect(attesa, &QDBusPendingCallWatcher::finished, this, [this, attesa, titolo, testo] {
        // The watcher is freed after this slot returns, not inside its own signal.
        attesa->deleteLater();
        const QDBusPendingReply<QStringList> risposta = *attesa;
        if (risposta.isError()) {
            ripiego(titolo, testo);
            return;
        }
        m_markup = risposta.value().contains(QStringLiteral("body-markup"));
        notifica(titolo, testo);
    });
}

void Avvisi::notifica(const QString &titolo, const QString &testo)
{
    QDBusMessage m = chiamata(QStringLiteral("Notify"));
    // The Notify arguments are: application name, id 0 (a new notification), icon as a file URL,
    // summary, body, no actions, no hints, and timeout -1 (the server's default).
    m << NOME_APPLICAZIONE << uint(0) << QUrl::fromLocalFile(m_icona).toString() << titolo
      << (m_markup.value_or(false) ? testo.toHtmlEscaped() : testo) << QStringList() << QVariantMap()
      << int(-1);
    auto *attesa = new QDBusPendingCallWatcher(m_bus->asyncCall(m), this);
    connect(attesa, &QDBusPendingCallWatcher::finished, this, [this, attesa, titolo, testo] {
        attesa->deleteLater();
        // The notification was refused, so the fallback shows it instead.
        if (attesa->isError())
            ripiego(titolo, testo);
    });
}

void Avvisi::ripiego(const QString &titolo, const QString &testo)
{
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        if (!m_vassoio) {
            m_vassoio = new QSystemTrayIcon(QIcon(m_icona), this);
            m_vassoio->setToolTip(NOME_APPLICAZIONE);
            m_vassoio->show();
        }
        // A balloon may read markup: the text goes as text, whatever it holds.
        m_vassoio->showMessage(titolo, Qt::mightBeRichText(testo) ? Qt::convertFromPlainText(testo) : testo);
    }
    // With the window closed nobody would show it: kept for when it opens.
    if (!isSignalConnected(QMetaMethod::fromSignal(&Avvisi::nonConsegnato))) {
        // Alerts are kept only while nothing listens. Past MANCATI_MASSIMI the oldest go first:
        // the 101st alert drops the first one.
        m_mancati.append(QStringLiteral("%1 UTC %2: %3")
                             .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("hh:mm")), titolo, testo));
        while (m_mancati.size() > MANCATI_MASSIMI)
            m_mancati.removeFirst();
    }
    // Emitted in every case; with no receiver it has no effect.
    emit nonConsegnato(titolo, testo);
}

}  // namespace segnalazioni
