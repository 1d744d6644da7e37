#pragma once
// The window Collegamenti: the contacts kept from the ADIF imports, sortable by any
// column, filtered as the user types a call or a section code; the contact that the
// section's record shows is marked.

#include <QWidget>

class Sessione;
class MessageService;
class QStandardItemModel;
class QSortFilterProxyModel;
namespace Ui {
class Collegamenti;
}

class Collegamenti : public QWidget
{
    Q_OBJECT

public:
    Collegamenti(Sessione &sessione, MessageService &messages, QWidget *parent = nullptr);
    ~Collegamenti() override;

    // Reads the kept contacts again.
    void aggiorna();

public slots:
    void txtfiltro_Change();
    void cmdesci_Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void conta();

    Sessione &m_sessione;
    MessageService &m_messages;
    Ui::Collegamenti *ui;
    QStandardItemModel *m_modello;
    QSortFilterProxyModel *m_filtro;
};
