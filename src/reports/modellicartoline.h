#pragma once
// The lists of the window QslDaInviare as models: the queue of cards to send, the
// reminders and the history of the cards sent. Each holds the rows it shows and says what
// each column reads; the window keeps the choices, the roads' lists and the writes.

#include "registro/cartoline.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QList>
#include <QStringList>

namespace reports {

// Rows of text under fixed headings, read only; row r is row r of the list it was set from.
class TabellaCartoline : public QAbstractTableModel
{
public:
    explicit TabellaCartoline(const QStringList &intestazioni, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

protected:
    void mostra(QList<QStringList> celle);

private:
    QStringList m_intestazioni;
    QList<QStringList> m_celle;
};

// Worked sections without a card and those the user added, with the call worked and the road.
class ModelloCoda : public TabellaCartoline
{
public:
    enum Colonna { Codice, Nome, Call, Stato, Qso, Via, Indirizzo, Manager };
    explicit ModelloCoda(QObject *parent = nullptr);
    void imposta(const QList<registro::DaInviare> &coda);
};

// Cards sent long ago and not yet confirmed, with the call each went to and the wait.
class ModelloSolleciti : public TabellaCartoline
{
public:
    enum Colonna { Codice, Nome, Call, Qso, Inviata, Reinviata, Via, Attesa };
    struct Riga
    {
        registro::Sollecito sollecito;
        QString call;
    };
    explicit ModelloSolleciti(QObject *parent = nullptr);
    void imposta(const QList<Riga> &righe, const QDate &oggi);
};

// The history of the cards sent, by contact, with the confirmation that came back; only
// the cards whose code or call holds `filtro` and that went (once at least) by `via`
// (empty: any).
class ModelloInviate : public TabellaCartoline
{
public:
    enum Colonna { Codice, Nome, Call, Qso, Inviata, Reinviata, Vie, Ricevuta };
    explicit ModelloInviate(QObject *parent = nullptr);
    void imposta(const QList<registro::CartolinaContatto> &cartoline, const QList<store::Sezione> &sezioni,
                 const QList<store::Collegamento> &conservati, const QString &filtro, const QString &via);
};

// A date as the user reads it (ISO text in, the user's short format out); text that is no
// date stays as it is.
QString dataUtente(const QString &iso);
QString dataUtente(const QDate &d);
// A contact's date and time for the lists: "05/01/2026 10.15".
QString dataOraQso(const QString &data, const QString &ora);

}  // namespace reports
