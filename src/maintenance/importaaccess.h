#pragma once
// The window ImportaAccess: reads the table Tarvoni of an Access archive chosen anywhere
// (through the child reader), shows what it holds, and with «Importa» puts its rows in
// place of the section table, after a checked backup; the kept contacts and the cards stay.

#include "jet/conversione.h"
#include "jet/figlio.h"

#include <QDateTime>
#include <QWidget>

#include <functional>

class Sessione;
class MessageService;
namespace Ui {
class ImportaAccess;
}

class ImportaAccess : public QWidget
{
    Q_OBJECT

public:
    ImportaAccess(Sessione &sessione, MessageService &messages, const jet::Lettore &lettore,
                  QWidget *parent = nullptr);
    ~ImportaAccess() override;

    // The file dialog and the clock; tests replace them.
    std::function<QString(QWidget *parent)> sceglifile;
    std::function<QDateTime()> adesso;

    // Reads the archive and shows its preview; false, told, when it cannot be taken.
    bool leggiFile(const QString &file);

public slots:
    void cmdscegli_Click();
    void cmdimporta_Click();
    void cmdesci_Click();

private:
    void azzera();

    Sessione &m_sessione;
    MessageService &m_messages;
    jet::Lettore m_lettore;
    Ui::ImportaAccess *ui;
    QString m_file;
    jet::Conversione m_conversione;
};
