#pragma once
// The About window: the credits and the call of the station using the program.

#include <QWidget>

class Sessione;
class Stazione;
class QLabel;
class QPushButton;

class infomenu : public QWidget
{
    Q_OBJECT

public:
    infomenu(Sessione &sessione, Stazione &stazione, QWidget *parent = nullptr);
    QString chiamata() const;

public slots:
    void cmdesci_Click();

private:
    void Form_Load();
    Sessione &m_sessione;
    Stazione &m_stazione;
    QLabel *infolicenza;
    QPushButton *cmdesci;
};
