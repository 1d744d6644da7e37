/*
 * Builds the help window: a text browser that holds the guide file read as UTF-8 HTML, and an
 * "&Esci" button. The file is loaded once, in the constructor. capitolo only scrolls when that
 * load worked. When it did not, showEvent shows a message and closes the window.
 */
#include "shell/aiuto.h"

#include "app/messageservice.h"
#include "app/sessione.h"

#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

Aiuto::Aiuto(Sessione &sessione, MessageService &messages, const QString &file, QWidget *parent)
    : QWidget(parent)
    , m_sessione(sessione)
    , m_messages(messages)
    , m_file(file)
{
    setObjectName(QStringLiteral("Aiuto"));
    setWindowTitle(QStringLiteral("Guida di Tarvoni"));
    setWindowIcon(QIcon(m_sessione.fileIcona()));
    resize(760, 560);
    auto *layout = new QVBoxLayout(this);
    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("testoaiuto"));
    m_browser->setOpenExternalLinks(false);
    auto *esci = new QPushButton(QStringLiteral("&Esci"), this);
    esci->setObjectName(QStringLiteral("cmdesci"));
    layout->addWidget(m_browser);
    layout->addWidget(esci, 0, Qt::AlignRight);
    // m_ritorno is a QPointer, so a window destroyed since ritornaA reads as null; that case and a
    // hidden window both fall back to the session's menu.
    connect(esci, &QPushButton::clicked, this, [this] {
        close();
        if (m_ritorno && m_ritorno->isVisible()) {
            m_ritorno->raise();
            m_ritorno->activateWindow();
        } else {
            m_sessione.mostraMenu();
        }
    });
    if (QFile::exists(m_file)) {
        // Relative images and links in the HTML resolve against the program directory.
        m_browser->setSearchPaths({m_sessione.dirprogramma});
        // The file is HTML whatever its extension.
        QFile f(m_file);
        if (f.open(QIODevice::ReadOnly)) {
            m_browser->setHtml(QString::fromUtf8(f.readAll()));
            // Stays false for a missing or unreadable file, which showEvent then reports.
            m_caricato = true;
        }
    }
}

void Aiuto::capitolo(const QString &ancora)
{
    if (!m_caricato)
        return;
    if (ancora.isEmpty())
        m_browser->verticalScrollBar()->setValue(0);
    else
        m_browser->scrollToAnchor(ancora);
}

void Aiuto::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_caricato)
        return;
    // Tell the user once the window is up, then close it: there is nothing to show.
    QTimer::singleShot(0, this, [this] {
        m_messages.mostra(QStringLiteral("Impossibile aprire la guida: il file %1 non esiste o non è "
                                         "leggibile.")
                              .arg(m_file),
                          msg::EsclamativoOk, QStringLiteral("Aiuto"), this);
        close();
    });
}
