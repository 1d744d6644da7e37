#pragma once
// The window of the live spots: the spots of the DX cluster and the decodes of WSJT-X that
// name a section, newest first, with the section's status, distance and heading; a filter,
// a stop to the scrolling, the state of each source and the settings of the cluster. The
// centre behind it lives as long as the archive is open, the window or not: closing the
// window only clears the highlights set in WSJT-X.

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class Sessione;
class Stazione;
class QLineEdit;
class QModelIndex;
namespace diretta {
class CentroDiretta;
struct Impostazioni;
struct ModelloRadio;
}  // namespace diretta
namespace segnalazioni {
class ModelloSegnalazioni;
class FiltroSegnalazioni;
}  // namespace segnalazioni
namespace Ui {
class Segnalazioni;
}

class Segnalazioni : public QWidget
{
    Q_OBJECT

public:
    // centro may be none (the archive is not open): the list stays empty.
    Segnalazioni(diretta::CentroDiretta *centro, Sessione &sessione, const Stazione &stazione,
                 QWidget *parent = nullptr);
    ~Segnalazioni() override;

    // The centre to show and steer: a new one once the archive is open again after a
    // compaction.
    void impostaCentro(diretta::CentroDiretta *centro);
    diretta::CentroDiretta *centro() const { return m_centro; }
    // A line of the status line: a QSO not written, an alert that no desktop took.
    void mostraMessaggio(const QString &testo);
    // How often rows added reach the table (ModelloSegnalazioni::impostaRaccolta).
    void impostaRaccolta(int millisecondi);
    // The alerts that came while the window was closed and no desktop showed them.
    void mostraMancati(const QStringList &mancati);

signals:
    // The user asked for the record form on a section (double-click on its row).
    void apriScheda(const QString &codice);
    // The user asked to log a QSO, from this row (an id of the centre; 0: none chosen).
    void registraQso(qint64 riga);

public slots:
    void cmbfiltro_Click();
    void chkpausa_Click();
    void dbgsegnalazioni_DblClick(const QModelIndex &indice);
    void txthost_LostFocus();
    void txtporta_LostFocus();
    void txtcall_LostFocus();
    void chkavvio_Click();
    void cmdconnetti_Click();
    void cmddisconnetti_Click();
    void chkregistra_Click();
    void chklavorate_Click();
    void txtradiohost_LostFocus();
    void txtradioporta_LostFocus();
    void cboradiomodello_Click();
    void txtradiodispositivo_LostFocus();
    void txtradiovelocita_LostFocus();
    void chkradioavvio_Click();
    void cmdradioconnetti_Click();
    void cmdradiodisconnetti_Click();
    void cmdregistra_Click();
    void cmdesci_Click();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void mostraFonti();
    void mostraRadio();
    void riempiModelli(const QList<diretta::ModelloRadio> &modelli);
    // A whole number typed in a box, within its range; nothing (and the box back to what
    // holds) with a message naming what it is for.
    std::optional<int> numero(QLineEdit *casella, const QString &cosa, int minimo, int massimo, int attuale);
    void riempiControlli();
    void conta();
    // The settings changed as modifica says: written to Tarvoni.ini and handed to the centre.
    void cambia(const std::function<void(diretta::Impostazioni &)> &modifica);
    // The row the user chose, by the centre's id, and its column: kept across a filter
    // change and the catching up after a stop.
    struct Scelta
    {
        qint64 id = 0;
        int colonna = 0;
    };
    Scelta scelta() const;
    void scegli(const Scelta &scelta);

    Sessione &m_sessione;
    const Stazione &m_stazione;
    Ui::Segnalazioni *ui;
    segnalazioni::ModelloSegnalazioni *m_modello;
    segnalazioni::FiltroSegnalazioni *m_filtro;
    QPointer<diretta::CentroDiretta> m_centro;
    QList<QMetaObject::Connection> m_collegamenti;
    bool m_inChiusura = false;
};
