#pragma once
// The help viewer: opens the user guide Tarvoni.hlp (HTML) at its contents.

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

protected:
    void showEvent(QShowEvent *event) override;

private:
    Sessione &m_sessione;
    MessageService &m_messages;
    QString m_file;
    QTextBrowser *m_browser;
    bool m_caricato = false;
};
