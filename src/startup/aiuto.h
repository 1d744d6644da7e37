#pragma once
// The help viewer: opens the user guide Tarvoni.hlp (HTML) at its contents.

#include <QWidget>

class Avvio;
class QTextBrowser;

class Aiuto : public QWidget
{
    Q_OBJECT

public:
    Aiuto(Avvio &avvio, const QString &file, QWidget *parent = nullptr);
    QTextBrowser *browser() const { return m_browser; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    Avvio &m_avvio;
    QString m_file;
    QTextBrowser *m_browser;
    bool m_caricato = false;
};
