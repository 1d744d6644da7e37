#pragma once
// The window COMPATTA: backs the database file up into Tarvoni.OLD and compacts it, in
// one command, through compattazione::esegui.

#include "maintenance/compattazione.h"

#include <QStringList>
#include <QWidget>

class Sessione;
class MessageService;
namespace Ui {
class COMPATTA;
}

class COMPATTA : public QWidget
{
    Q_OBJECT

public:
    COMPATTA(Sessione &sessione, MessageService &messages, QWidget *parent = nullptr);
    ~COMPATTA() override;

    // The file and engine operations of a run; tests replace single ones.
    compattazione::Operazioni operazioni = compattazione::Operazioni::predefinite();

public slots:
    void cmdconferma_Click();
    void cmdfine_Click();

private:
    void Form_Load();
    void mostraStato(compattazione::Passo passo, compattazione::Stato stato);

    Sessione &m_sessione;
    MessageService &m_messages;
    Ui::COMPATTA *ui;
};
