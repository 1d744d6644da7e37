#pragma once
// The help viewer: opens the user guide Tarvoni.hlp (HTML) at its contents, or at the
// chapter of the window from which F1 called it.

#include <QPointer>
#include <QWidget>

class MessageService;
class Sessione;
class QTextBrowser;

class Aiuto : public QWidget
{
    Q_OBJECT

public:
    Aiuto(Sessione &sessione, MessageService &messages, const QString &file, QWidget *parent = nullptr);
    QTextBrowser *browser() const { return m_browser; }
    // Shows the chapter with this anchor at the top (the contents for an empty one).
    void capitolo(const QString &ancora);
    // The window that "&Esci" brings back (the main window when none, or when it is gone).
    void ritornaA(QWidget *finestra) { m_ritorno = finestra; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    Sessione &m_sessione;
    MessageService &m_messages;
    QString m_file;
    QTextBrowser *m_browser;
    bool m_caricato = false;
    QPointer<QWidget> m_ritorno;
};
