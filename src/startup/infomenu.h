#pragma once
// The About window: the credits and the call of the station using the program.

#include <QWidget>

class Avvio;
class QLabel;
class QPushButton;

class infomenu : public QWidget
{
    Q_OBJECT

public:
    explicit infomenu(Avvio &avvio, QWidget *parent = nullptr);
    QString chiamata() const;

public slots:
    void cmdesci_Click();

private:
    void Form_Load();
    Avvio &m_avvio;
    QLabel *infolicenza;
    QPushButton *cmdesci;
};
