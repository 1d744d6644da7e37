#pragma once
// The station info editor: shows the own station values and writes all eight of them
// back to Tarvoni.ini and into the station values of Avvio.

#include <QWidget>

class Avvio;
namespace Ui {
class Xsetup;
}

class Xsetup : public QWidget
{
    Q_OBJECT

public:
    explicit Xsetup(Avvio &avvio, QWidget *parent = nullptr);
    ~Xsetup() override;

public slots:
    void cmdmodify_Click();
    void cmdesci_Click();

private:
    void Form_Load();

    Avvio &m_avvio;
    Ui::Xsetup *ui;
};
