#pragma once
// A section's detail in the window Attivita: the last times it was heard (newest first) and
// a map of the year by band and UTC hour, the darker the more often heard.

#include <QDateTime>
#include <QDialog>

class MessageService;
namespace store {
class Database;
}
namespace Ui {
class DettaglioAttivita;
}

class DettaglioAttivita : public QDialog
{
    Q_OBJECT

public:
    static constexpr int ULTIMI = 200;

    DettaglioAttivita(store::Database &db, MessageService &messages, const QString &codice,
                      const QString &nome, const QDateTime &adesso, QWidget *parent = nullptr);
    ~DettaglioAttivita() override;

public slots:
    void cmdchiudi_Click();

private:
    Ui::DettaglioAttivita *ui;
};
