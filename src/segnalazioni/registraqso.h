#pragma once
// "Registra QSO": the contact just made, logged in one step. The call as heard (II1XTO,
// IQ1XBI/P), the time UTC now, the frequency and mode of the radio when one is connected
// (else of the row chosen), the reports by mode; Invio writes it through the centre, as a
// QSO from WSJT-X is written: the section goes from N to L with the contact in its record,
// or the contact is kept beside a record that holds one; nothing is lost while the record
// form modifies that section.

#include "diretta/centro.h"

#include <QDateTime>
#include <QDialog>
#include <QPointer>

#include <functional>

class MessageService;
namespace Ui {
class RegistraQso;
}

class RegistraQso : public QDialog
{
    Q_OBJECT

public:
    RegistraQso(diretta::CentroDiretta *centro, MessageService &messages, QWidget *parent = nullptr);
    ~RegistraQso() override;

    // The clock (UTC); tests replace it before prepara.
    std::function<QDateTime()> adesso = [] { return QDateTime::currentDateTimeUtc(); };

    // Fills the boxes: the call (of the row chosen, or of a section's record), its frequency
    // (kHz, 0: none) and mode; the radio's frequency and mode win when it is connected; the
    // date and time are now.
    void prepara(const QString &call, double kHz, const QString &modo);

signals:
    // Written (or kept and waiting for the record form): what happened, for a status line.
    void registrato(const QString &esito);

public slots:
    void cmdregistra_Click();
    void cmdannulla_Click();

private:
    void mostraSezione();
    void mostraBanda();
    void modoScelto();

    QPointer<diretta::CentroDiretta> m_centro;
    MessageService &m_messages;
    Ui::RegistraQso *ui;
};
