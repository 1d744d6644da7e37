#pragma once
// The award application window: counts the records by status, decides from the
// thresholds whether the award (50 confirmed) or an advancement (50 credited and 25
// confirmed) may be applied for, and prints the application through accredito.rpt.

#include "reports/reportcontrol.h"
#include "store/engine/engine.h"

#include <QWidget>

#include <memory>

class Sessione;
class Stazione;
class MessageService;
class QRadioButton;

namespace Ui {
class staccrediti;
}

class staccrediti : public QWidget
{
    Q_OBJECT

public:
    staccrediti(Sessione &sessione, Stazione &stazione, MessageService &messages, QWidget *parent = nullptr);
    ~staccrediti() override;

    // The report control; a test may put a recording one in its place.
    std::unique_ptr<ReportControl> crprint;

private slots:
    void cmdstampa_Click();
    void cmdfine_Click();

private:
    void Form_Load();
    void conta();
    void avviso(const QString &testo);

    Sessione &m_sessione;
    Stazione &m_stazione;
    MessageService &m_messages;
    std::unique_ptr<Ui::staccrediti> ui;
    std::shared_ptr<store::Recordset> m_rs;  // this window's own handle on the cursor it opened
    bool flagrichiesta = false;
    // Plain int: a 16-bit count would wrap past 32767 records.
    int m_lavorate = 0;
    int m_confermate = 0;
    int m_accreditate = 0;
    int m_mancanti = 0;
};
