#pragma once
// The window Attivita ("Attività delle sezioni"): for each section what was heard of it on
// the air (the table Ascolti): when last, how often in 7, 30 and 365 days, the band and mode
// most heard and the UTC hours it is usually heard, drawn as 24 bars in the row. Filtered by
// status (N by default) and by a call or code typed, sortable by any column; a double click
// opens the section's record, "Dettaglio" the last times heard and the band by hour map.

#include <QDateTime>
#include <QWidget>

#include <functional>

class Sessione;
class MessageService;
class QModelIndex;
class QStandardItemModel;
namespace segnalazioni {
class FiltroAttivita;
}
namespace Ui {
class Attivita;
}

class Attivita : public QWidget
{
    Q_OBJECT

public:
    Attivita(Sessione &sessione, MessageService &messages, QWidget *parent = nullptr);
    ~Attivita() override;

    // Reads the sections and what was heard again.
    void aggiorna();
    // The clock (UTC); tests replace it.
    std::function<QDateTime()> adesso = [] { return QDateTime::currentDateTimeUtc(); };
    // The save dialog of the export; tests replace it.
    std::function<QString(QWidget *parent, const QString &proposto)> salvafile;

    // The columns of the list.
    enum Colonna {
        ColCodice,
        ColNome,
        ColCall,
        ColStato,
        ColOre,  // the strip, near the left: the window's narrowest view still shows it
        ColUltimo,
        ColBanda,
        ColModo,
        ColFonte,
        Col7,
        Col30,
        Col365,
        ColBandaFrequente,
        ColModoFrequente,
        COLONNE
    };
    // The 24 counts by UTC hour of a row of ColOre (a QList<int>).
    static constexpr int RUOLO_ORE = Qt::UserRole + 2;

signals:
    // The user asked for the record form of a section (double click on its row).
    void apriScheda(const QString &codice);

public slots:
    void optfiltro_Click();
    void txtcerca_Change();
    void dbgattivita_DblClick(const QModelIndex &indice);
    void cmddettaglio_Click();
    void cmdesporta_Click();
    void cmdesci_Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void conta();
    void larghezze();
    QString codiceScelto() const;

    Sessione &m_sessione;
    MessageService &m_messages;
    Ui::Attivita *ui;
    QStandardItemModel *m_modello;
    segnalazioni::FiltroAttivita *m_filtro;
};
