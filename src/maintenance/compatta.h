#pragma once
// The window COMPATTA: backs the database file up into Tarvoni.OLD and compacts it, in
// one command, through compattazione::esegui.

#include "maintenance/compattazione.h"

#include <QStringList>
#include <QWidget>

class Avvio;
namespace Ui {
class COMPATTA;
}

class COMPATTA : public QWidget
{
    Q_OBJECT

public:
    explicit COMPATTA(Avvio &avvio, QWidget *parent = nullptr);
    ~COMPATTA() override;

    // The file and engine operations of a run; tests replace single ones.
    compattazione::Operazioni operazioni = compattazione::Operazioni::predefinite();

    // The titles of the open windows that hold cursors over the database.
    QStringList finestreConCursori() const;

public slots:
    void cmdconferma_Click();
    void cmdfine_Click();

private:
    void Form_Load();
    void mostraStato(compattazione::Passo passo, compattazione::Stato stato);

    Avvio &m_avvio;
    Ui::COMPATTA *ui;
};
