#pragma once
// The window Accredita: credits, in one command, every contact that was confirmed when
// the window opened (status C becomes A).

#include <QWidget>

#include <memory>

class Sessione;
class MessageService;
namespace store {
class Recordset;
}
namespace Ui {
class Accredita;
}

class Accredita : public QWidget
{
    Q_OBJECT

public:
    Accredita(Sessione &sessione, MessageService &messages, QWidget *parent = nullptr);
    ~Accredita() override;

public slots:
    void cmdaccredita_Click();
    void cmdesci_Click();

private:
    void Form_Load();

    Sessione &m_sessione;
    MessageService &m_messages;
    Ui::Accredita *ui;
    // The confirmed records as they were at load: the command walks these rows, never a
    // cursor that another window opened later.
    std::shared_ptr<store::Recordset> m_confermate;
};
