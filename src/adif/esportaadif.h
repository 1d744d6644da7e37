#pragma once
// The window EsportaAdif: writes the worked section records (L, C, A) to an ADIF 3.1.8
// file that the import reads back to the same data.

#include <QDateTime>
#include <QWidget>

#include <functional>

class Sessione;
class MessageService;
namespace Ui {
class EsportaAdif;
}

class EsportaAdif : public QWidget
{
    Q_OBJECT

public:
    EsportaAdif(Sessione &sessione, MessageService &messages, QWidget *parent = nullptr);
    ~EsportaAdif() override;

    // The file dialog and the clock; tests replace them.
    std::function<QString(QWidget *parent, const QString &proposto)> salvafile;
    std::function<QDateTime()> adesso;

public slots:
    void cmdesporta_Click();
    void cmdesci_Click();

private:
    void conta();

    Sessione &m_sessione;
    MessageService &m_messages;
    Ui::EsportaAdif *ui;
};
