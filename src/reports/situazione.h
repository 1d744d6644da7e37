#pragma once
// The status browser: lists the section records, all of them or those of one status,
// by call or by section code, in a read-only grid.

#include <QWidget>

#include <memory>

class Sessione;
class MessageService;
namespace store {
class Recordset;
class RecordsetModel;
}  // namespace store
namespace Ui {
class situazione;
}

class situazione : public QWidget
{
    Q_OBJECT

public:
    situazione(Sessione &sessione, MessageService &messages, QWidget *parent = nullptr);
    ~situazione() override;

    // The two-letter key of the chosen options: order letter (C, S) and view letter.
    QString chiave() const;
    // The archive changed beneath the window (a QSO logged from the air): the list shown,
    // if any, is read again with the same choices, on the same row.
    void aggiorna();
    // The status that row shows: the letter, "L (inviata)" for a worked section whose QSL
    // card is out.
    QString statoMostrato(int riga) const;

public slots:
    void cmdvedi_Click();
    void cmdesci_Click();

private:
    void Form_Load();
    void mostraGriglia(bool griglia);
    void leggiCartoline();

    Sessione &m_sessione;
    MessageService &m_messages;
    Ui::situazione *ui;
    // The data control of the grid, holding the cursor that this window opened: the grid
    // keeps showing it when another window replaces the shared cursor.
    store::RecordsetModel *dtctarvoni = nullptr;
    std::shared_ptr<store::Recordset> m_rs;
};
