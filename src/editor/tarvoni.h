#pragma once
// The record form: one section record at a time, in section-code order. Browsing shows
// the record locked (but the call box, which serves as the call look-up); "&Modifica"
// and "&Inserimento" open a writing mode that "&Conferma" or "&Annulla " ends. The form
// keeps its own handle on the cursor it opens, so a window that later replaces the
// shared cursor changes nothing here.

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class Sessione;
class MessageService;
class QAbstractButton;
class QLineEdit;
class QListWidget;
class QMouseEvent;
class Ricerca;
namespace store {
class Recordset;
class RecordsetModel;
}  // namespace store
namespace Ui {
class Tarvoni;
}

class Tarvoni : public QWidget
{
    Q_OBJECT

public:
    Tarvoni(Sessione &sessione, MessageService &messages, QWidget *parent = nullptr);
    ~Tarvoni() override;

    // --- edit state ---
    bool flaginsert = false;  // the next save adds a new record
    bool flagmodify = false;  // the editable boxes have been opened by "&Modifica"

    // Shows the current record of the form's cursor in the controls and locks them.
    void rivedi();
    // Opens the sixteen editable boxes.
    void sblocca();
    // The time as hh.mm, or empty text (after a message) when it is no time of day.
    QString modifica_ora(const QString &ora);

    std::shared_ptr<store::Recordset> cursore() const { return m_rs; }
    // Shows the first record of the form's cursor with this section code; false, with
    // nothing moved, while a record is being modified or inserted or when no record has it.
    bool mostraSezione(const QString &codice);
    Ricerca *ricerca() const;
    // The code of the section being modified or inserted; empty while browsing.
    QString codiceInModifica() const;
    // The archive changed beneath the form (a QSO logged from the air): the current record
    // shown again, unless it is being modified or inserted; a call being typed for the
    // look-up stays.
    void aggiorna();
    // The window that closing the form brings back (opened from the map); none: the main
    // window, as when the menu opens it.
    void ritornaA(QWidget *finestra) { m_ritorno = finestra; }

    // The radio as the program reads it, when one is connected: its frequency (MHz) and its
    // mode as the form writes it (empty when it says none). Set by the program; without it
    // the form knows no radio. On "&Modifica" of a record with no contact, the empty date,
    // time, frequency and mode boxes take now (UTC) and the radio's values.
    struct Radio
    {
        double mhz = 0;
        QString modo;
    };
    std::function<std::optional<Radio>()> radio;
    std::function<QDateTime()> orologio = [] { return QDateTime::currentDateTimeUtc(); };

signals:
    // A modification or insertion ended, saved or cancelled.
    void modificaFinita();
    // Ctrl+Invio: the user asks to log a QSO with the section shown (its call).
    void registraQso(const QString &call);

public slots:
    void cmdnext_Click();
    void cmdpreced_Click();
    void cmdlista_Click();
    void cmdannulla_Click();
    void cmdfine_Click();
    void cmdmodify_Click();
    void cmdinsert_Click();
    void cmdconferma_Click();
    void cmddelete_Click();
    void cmdcerca_Click();

    void txtsemodo_GotFocus();
    void txtsefrequenza_GotFocus();
    void lstModo_Click();
    void lstfreq_Click();
    void txtsedata_LostFocus();
    void txtseora_KeyPress(int keyAscii);
    void txtsecall_LostFocus();
    void txtsewwlocator_LostFocus();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // A click on the form's background closes an open choice list.
    void mousePressEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void Form_Load();
    // Every button takes the focus before it acts, however it was pressed, so that the
    // leave handler of the field the user was in has run first.
    void prendiFuoco(QAbstractButton *pulsante);
    void collega(QAbstractButton *pulsante, void (Tarvoni::*gestore)());
    void esciDa(QObject *campo);
    void mostraLista(QListWidget *lista, QLineEdit *campo);
    void nascondiLista(QListWidget *lista, QLineEdit *campo);
    // Closes both choice lists (the writing mode is over, or the user went elsewhere).
    void chiudiListe();
    // The focus moved: a list stays open only while its box or the list itself has it.
    void fuocoCambiato(QWidget *prima, QWidget *dopo);
    int conteggio() const;
    // The date box holds a date, or nothing.
    bool dataAccettabile() const;
    void mostraErrore(const QString &testo, const QString &motivo);
    void allineaGriglia();
    // A box left by a mouse press keeps its leave handler until the click is over: a
    // message shown inside the press would take the release away from the control.
    void rimandaUscita(QObject *campo);
    void concludiUscita(bool ripetiPressione);

    Sessione &m_sessione;
    MessageService &m_messages;
    Ui::Tarvoni *ui;
    std::shared_ptr<store::Recordset> m_rs;  // the form's own cursor
    store::RecordsetModel *dtctarvoni = nullptr;
    QPointer<Ricerca> m_ricerca;
    QPointer<QWidget> m_ritorno;
    QObject *m_ultimoLasciato = nullptr;
    QPointer<QObject> m_uscitaInAttesa;  // the box whose leave handler waits for the release
    QPointer<QWidget> m_premuto;         // the control pressed meanwhile, and its press
    std::unique_ptr<QMouseEvent> m_pressione;
    bool m_inChiusura = false;
    bool m_senzaGotFocus = false;
    bool m_allineamento = false;  // the form moves the grid: no echo back to the cursor
    // The date box was just left with a text that is no date, and the message said so:
    // "&Conferma" pressed right after does not say it twice.
    bool m_dataRifiutata = false;
};
