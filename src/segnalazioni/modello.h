#pragma once
// The live list as the window shows it: a table over the centre's rows, newest first, and
// the filter of the four choices. The table keeps a copy of the rows, kept in step with
// the centre's signals; while the scrolling is stopped the copy stays as it is, and
// catches up on the centre when it starts again, so no row is lost.

#include "diretta/centro.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QSet>
#include <QTimer>

#include <deque>

namespace segnalazioni {

class ModelloSegnalazioni : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Colonna {
        Ora,
        Fonte,
        Nominativo,
        Sezione,
        Nome,
        Stato,
        KHz,
        Banda,
        Modo,
        SpotterSnr,
        Commento,
        Km,
        Gradi,
        Ascolti  // how often the section was heard in 30 days
    };
    static constexpr int COLONNE = Ascolti + 1;
    // The section's code and status letter of a row, whatever the column (for the filter
    // and the double-click).
    static constexpr int RUOLO_CODICE = Qt::UserRole;
    static constexpr int RUOLO_STATO = Qt::UserRole + 1;
    static constexpr int RUOLO_ID = Qt::UserRole + 2;  // the row's id in the centre

    explicit ModelloSegnalazioni(QObject *parent = nullptr);

    // The centre to follow (none: an empty list).
    void impostaCentro(diretta::CentroDiretta *centro);

    // Stopped: rows that arrive wait in the centre; started again: the list catches up.
    void fermaScorrimento(bool fermo);
    bool fermo() const { return m_fermo; }
    // Rows added to the centre since the list stopped.
    int inAttesa() const { return m_inAttesa; }
    // Rows added, dropped and changed reach the view together at most this often (a burst
    // of spots would otherwise lay the table out once a spot); 0: at once.
    void impostaRaccolta(int millisecondi);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const diretta::Segnalazione &riga(int r) const { return m_righe[size_t(r)]; }

signals:
    void inAttesaCambiato(int quante);

private:
    void aggiunta();
    void aggiornata(int riga);
    void tolte(int quante);
    void ricopia();
    void cambiate();
    void raccogli();

    QPointer<diretta::CentroDiretta> m_centro;
    QList<QMetaObject::Connection> m_collegamenti;
    std::deque<diretta::Segnalazione> m_righe;
    bool m_fermo = false;
    int m_inAttesa = 0;
    QTimer m_raccolta;
    int m_nuove = 0;  // rows on top of the centre's that the view does not hold yet
    QSet<qint64> m_aggiornate;  // ids of rows changed since the view was told
};

class FiltroSegnalazioni : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    // In the order of the window's list.
    enum Scelta { DaLavorare, DaLavorareODaConfermare, TutteLeSezioni, TutteLeSegnalazioni };

    explicit FiltroSegnalazioni(QObject *parent = nullptr);
    void impostaScelta(Scelta scelta);
    Scelta scelta() const { return m_scelta; }

protected:
    bool filterAcceptsRow(int riga, const QModelIndex &genitore) const override;

private:
    Scelta m_scelta = DaLavorare;
};

}  // namespace segnalazioni
