#pragma once
// The award's progress: the cumulative count of worked, confirmed and credited sections
// over time, with the thresholds of the application and of the advancement, and the same
// counts by region. The window reads the table again each time it comes to the front.

#include <QWidget>

class Sessione;
class MessageService;
class QChart;
namespace Ui {
class Progressi;
}

class Progressi : public QWidget
{
    Q_OBJECT

public:
    Progressi(Sessione &sessione, MessageService &messages, QWidget *parent = nullptr);
    ~Progressi() override;

    QChart *graficoTempo() const;
    QChart *graficoRegioni() const;
    bool aggiorna();
    // Writes both charts as shown; false after telling the user why not.
    bool esportaPng(const QString &file);

public slots:
    void cmdpng_Click();
    void cmdfine_Click();

protected:
    void changeEvent(QEvent *event) override;

private:
    Sessione &m_sessione;
    MessageService &m_messages;
    Ui::Progressi *ui;
};
