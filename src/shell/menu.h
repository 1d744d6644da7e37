#pragma once
// The main window: the program's shell. Its menu opens every other window (modeless,
// one of each), the help and the About window; closing it ends the program.

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <map>

class Avvio;
namespace diretta {
class CentroDiretta;
}
namespace Ui {
class Menu;
}

class Menu : public QMainWindow
{
    Q_OBJECT

public:
    explicit Menu(Avvio &avvio, QWidget *parent = nullptr);
    ~Menu() override;

    void impostaEtichette(const QString &versione, const QString &inUso);
    // The entries that open a window, in the menu's order.
    static QStringList voci();
    // The window opened by a menu entry (by the entry's objectName), if open.
    QWidget *finestra(const QString &voce) const;
    QString fileAiuto() const { return m_fileAiuto; }
    // The record form, opened (or brought forward) on a section code.
    void apriScheda(const QString &codice);
    Avvio &avvio() const { return m_avvio; }
    // Ties the live centre to the windows: the record form's section being modified holds
    // the QSOs for it, and what the centre writes shows in every window of sections.
    void collegaDiretta(diretta::CentroDiretta &centro);
    // The archive changed beneath the open windows: those that show sections show it.
    void mostraArchivioCambiato();

public slots:
    void G_Tarvoni_Click();
    void G_situazione_Click();
    void G_mappa_Click();
    void G_progressi_Click();
    void G_segnalazioni_Click();
    void G_attivita_Click();
    void U_importaascolti_Click();
    void G_qsl_Click();
    void S_log_Click();
    void s_accrediti_Click();
    void U_compatta_Click();
    void U_accredita_Click();
    void U_importaadif_Click();
    void U_esportaadif_Click();
    void G_collegamenti_Click();
    void U_importasezioni_Click();
    void U_importaaccess_Click();
    void U_esportasezioni_Click();
    void U_scaricalotw_Click();
    void U_scaricaeqsl_Click();
    void I_stazione_Click();
    void I_manuale_Click();
    void I_autore_Click();
    void Mnu_esci_Click();
    // Unload mode 0: the user closed the window; any other: closed by code or the system.
    void Form_QueryUnload(int unloadMode);

protected:
    void closeEvent(QCloseEvent *event) override;
    // F1 in any window of the program opens the help.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Form_Load();
    void chiudiProgramma();
    // Shows the window of a menu entry, creating it only when it is not open.
    void apri(const char *voce);
    // The window of a menu entry, created (hidden) when it is not open.
    QWidget *crea(const char *voce);
    // F1: the guide at the chapter of the window the key came from, usable also over a
    // modal dialog.
    void aiutoDa(QWidget *origine);

    Avvio &m_avvio;
    Ui::Menu *ui;
    QString m_fileAiuto;
    int m_comandoAiuto = 0;
    std::map<QString, QPointer<QWidget>> m_finestre;
    bool m_chiusuraDaCodice = false;
};
