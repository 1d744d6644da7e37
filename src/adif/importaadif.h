#pragma once
// The window ImportaAdif: reads an ADIF file (.adi or .adx), matches its contacts to the
// section records and shows what the import would do; one command writes it all (after a
// backup copy of the database), or nothing.

#include "adif/abbinamento.h"

#include <QDateTime>
#include <QWidget>

#include <functional>

class Sessione;
class MessageService;
namespace Ui {
class ImportaAdif;
}

class ImportaAdif : public QWidget
{
    Q_OBJECT

public:
    ImportaAdif(Sessione &sessione, MessageService &messages, QWidget *parent = nullptr);
    ~ImportaAdif() override;

    // The file dialogs and the clock; tests replace them.
    std::function<QString(QWidget *parent)> sceglifile;
    std::function<QString(QWidget *parent, const QString &proposto)> salvafile;
    std::function<QDateTime()> adesso;

public slots:
    void cmdscegli_Click();
    void cmdimporta_Click();
    void cmdsalvanonabbinati_Click();
    void cmdesci_Click();
    void opzioni_Click();

private:
    bool leggiFile(const QString &file);
    bool caricaSezioni();
    adif::Opzioni opzioni() const;
    void mostraProposta();
    void azzera();

    Sessione &m_sessione;
    MessageService &m_messages;
    Ui::ImportaAdif *ui;
    QString m_file;
    QList<adif::Contatto> m_contatti;
    int m_nonValidi = 0;
    QString m_primoErrore;
    QList<adif::Sezione> m_sezioni;
    adif::Abbinamento m_abbinamento;
};
