#pragma once
// The log printout window: which records (all or one status), in which order, to the
// preview or the printer, through the template log.rpt.

#include "reports/reportcontrol.h"

#include <QWidget>

#include <memory>

class Sessione;
class Stazione;
class MessageService;

namespace Ui {
class stlog;
}

class stlog : public QWidget
{
    Q_OBJECT

public:
    stlog(Sessione &sessione, Stazione &stazione, MessageService &messages, QWidget *parent = nullptr);
    ~stlog() override;

    // The report control; a test may put a recording one in its place.
    std::unique_ptr<ReportControl> crprint;

private slots:
    void cmdstampa_Click();
    void cmdfine_Click();

private:
    void Form_Load();

    Sessione &m_sessione;
    Stazione &m_stazione;
    MessageService &m_messages;
    std::unique_ptr<Ui::stlog> ui;
};
