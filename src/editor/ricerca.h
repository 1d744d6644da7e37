#pragma once
// The search dialog of the record form: a field, an operator, a value and the kind of
// find. It stays loaded, hidden, between searches and keeps the user's choices, so that
// "Cerca prossimo" can be repeated at once. The search itself runs in the form
// (Tarvoni::cmdcerca_Click); the dialog only collects the choices into the search state.

#include <QDialog>
#include <QString>
#include <QStringList>

class QButtonGroup;
namespace Ui {
class Ricerca;
}

// A field name as a criterion writes it: between square brackets when it holds a blank
// (unless it already begins with one), unchanged otherwise.
QString campoquadre(const QString &campo);

class Ricerca : public QDialog
{
    Q_OBJECT

public:
    explicit Ricerca(QWidget *parent = nullptr);
    ~Ricerca() override;

    // --- search state, shared with the record form ---
    int campiricerca = 0;  // names loaded into lstcampiRK; 0: load them at the next search
    bool ricercaannullata = false;
    bool nontrovato = false;
    int tiporicerca = 0;  // 0 first, 1 next, 2 previous, 3 last
    QString operatorericerca;
    QString valorericerca;
    QString criterioricerca;

    // Forgets the field list and the value (the record form's load).
    void azzeraricerca();
    // Fills the field list with the cursor's field names and counts them.
    void caricaCampi(const QStringList &nomi);
    // Index of the selected field name, -1 when none is selected.
    int campoScelto() const;
    // Shows the dialog modally, centred on the screen, with "&Ricerca" disabled until
    // the user makes a choice; returns once an answer has hidden it.
    void mostra();

public slots:
    void lstcampiRK_Click();
    void lstespressione_Click();
    void txtvalricerca_Change();
    void optFindType_Click(int index);
    void cmdOK_Click();
    void cmdannulla_Click();
    // Esc and the close box of the frame end the search like "&Abbandona".
    void reject() override;

private:
    void regolaRicerca();

    Ui::Ricerca *ui;
    QButtonGroup *optFindType;
};
