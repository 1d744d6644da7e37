#pragma once
// The window ImportaAscolti (Utilità > Importa ascolti...): the heard history the user
// already has, from WSJT-X's ALL.TXT or the Reverse Beacon Network's daily CSV files, read
// a slice at a time with a progress bar and Annulla, and a summary of what was taken and
// what was refused (by line number).

#include <QElapsedTimer>
#include <QWidget>

#include <functional>
#include <memory>

class Sessione;
class Stazione;
class MessageService;
namespace diretta {
class ImportazioneAscolti;
}
namespace Ui {
class ImportaAscolti;
}

class ImportaAscolti : public QWidget
{
    Q_OBJECT

public:
    ImportaAscolti(Sessione &sessione, const Stazione &stazione, MessageService &messages,
                   QWidget *parent = nullptr);
    ~ImportaAscolti() override;

    // The open dialog; tests replace it.
    std::function<QString(QWidget *parent)> aprifile;
    // Reads and writes the file chosen, a slice per turn of the event loop.
    void importa(const QString &file);
    bool inCorso() const { return m_importazione != nullptr; }

signals:
    // Rows were written: the windows that show what was heard read again.
    void ascoltiImportati();

public slots:
    void cmdscegli_Click();
    void cmdannulla_Click();
    void cmdesci_Click();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void continua();
    void finisci(const QString &esito);

    Sessione &m_sessione;
    const Stazione &m_stazione;
    MessageService &m_messages;
    Ui::ImportaAscolti *ui;
    std::unique_ptr<diretta::ImportazioneAscolti> m_importazione;
    bool m_annullato = false;
    bool m_scrittura = false;  // reading done: writing
};
