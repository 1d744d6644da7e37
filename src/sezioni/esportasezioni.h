#pragma once
// The window EsportaSezioni: writes the whole section table to a CSV file that the
// spreadsheets open as it is and ImportaSezioni reads back without a change.

#include <QDateTime>
#include <QWidget>

#include <functional>

class Sessione;
class MessageService;
namespace Ui {
class EsportaSezioni;
}

class EsportaSezioni : public QWidget
{
    Q_OBJECT

public:
    EsportaSezioni(Sessione &sessione, MessageService &messages, QWidget *parent = nullptr);
    ~EsportaSezioni() override;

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
    Ui::EsportaSezioni *ui;
};
