#pragma once
// The station info editor: shows the own station values and writes all eight of them
// back to Tarvoni.ini and into the station values.

#include <QWidget>

class MessageService;
class Sessione;
class Stazione;
namespace Ui {
class Xsetup;
}

class Xsetup : public QWidget
{
    Q_OBJECT

public:
    Xsetup(Sessione &sessione, Stazione &stazione, MessageService &messages, QWidget *parent = nullptr);
    ~Xsetup() override;

public slots:
    void cmdmodify_Click();
    void cmdesci_Click();

private:
    void Form_Load();

    Sessione &m_sessione;
    Stazione &m_stazione;
    MessageService &m_messages;
    Ui::Xsetup *ui;
};
