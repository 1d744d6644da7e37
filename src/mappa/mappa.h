#pragma once
// The map of the sections: a point per section at the centre of its locator, coloured by
// status, the own station, the locator grid; beside it the missing sections nearest to
// the own station, with distance and beam heading. The window reads the table again each
// time it comes to the front, so it shows what the other windows have written.

#include <QWidget>

#include <functional>

class Sessione;
class MessageService;
class VistaMappa;
namespace Ui {
class Mappa;
}

class Mappa : public QWidget
{
    Q_OBJECT

public:
    Mappa(Sessione &sessione, MessageService &messages, QWidget *parent = nullptr);
    ~Mappa() override;

    // The save dialog (parent, caption, proposed file, filter) when set; tests set it, the
    // program leaves it empty for the dialog that remembers its folder.
    std::function<QString(QWidget *, const QString &, const QString &, const QString &)> salvafile;

    VistaMappa *vista() const;
    // Reads the sections again; false (and the reason below the map) when it cannot.
    bool aggiorna();
    // Write the map as shown; false after telling the user why not.
    bool esportaPng(const QString &file);
    bool esportaPdf(const QString &file);

signals:
    // The user asked for the record form on a section (double-click on the map or the list).
    void apriScheda(const QString &codice);

public slots:
    void cmdadatta_Click();
    void cmdpng_Click();
    void cmdpdf_Click();
    void cmdfine_Click();
    void cmdsenzalocatore_Click();
    void chkgriglia_Click();
    void chksentite_Click();
    void chknonconfermate_Click();
    void lstvicine_Click();

protected:
    void changeEvent(QEvent *event) override;

private:
    void riempiVicine();
    void erroreFile(const QString &file);
    QString chiediFile(const QString &titolo, const QString &nome, const QString &filtro,
                       const QString &suffisso);

    Sessione &m_sessione;
    MessageService &m_messages;
    Ui::Mappa *ui;
    QString m_contorniErrore;
};
