#pragma once
// The window ImportaAdif: reads an ADIF file (.adi or .adx), matches its contacts to the
// section records and shows what the import would do; one command writes it all (after a
// backup copy of the database), or nothing.

#include "registro/importazione.h"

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

    // Reads the bytes of an ADIF file (chosen here, or downloaded) and shows the proposal;
    // nome names it in the messages, percorso (when a file) in the window. False when they
    // are no ADIF file (the user is told, the proposal emptied).
    bool leggiDati(const QByteArray &bytes, const QString &nome, const QString &percorso = QString());

signals:
    // The data last read were written into the archive.
    void importazioneScritta();
    // A new reading began: the data read before are no longer the ones shown.
    void datiSostituiti();

public slots:
    void cmdscegli_Click();
    void cmdimporta_Click();
    void cmdsalvanonabbinati_Click();
    void cmdesci_Click();
    void opzioni_Click();
    void chkeqslag_Click();

private:
    bool leggiFile(const QString &file);
    QString fileIni() const;
    bool caricaSezioni();
    void proponi();
    adif::Opzioni opzioni() const;
    void mostraProposta();
    void azzera();

    Sessione &m_sessione;
    MessageService &m_messages;
    Ui::ImportaAdif *ui;
    QString m_file;
    registro::ContattiLetti m_letti;
    registro::Archivio m_archivio;
    registro::PropostaContatti m_proposta;
};
