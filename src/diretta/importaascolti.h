#pragma once
// The import of heard history (Utilità > Importa ascolti...): an ALL.TXT of WSJT-X or a CSV
// of the Reverse Beacon Network, recognised from its first line, read a slice at a time so
// that the window keeps its events and may stop it. Only lines that name a section's call
// (the call key of the contacts' import) become rows of Ascolti, merged by ten minutes;
// the rest are counted, and refused lines are told by number.

#include "diretta/centro.h"
#include "diretta/lettoriascolti.h"
#include "store/tabelle/ascolti.h"

#include <QFile>
#include <QHash>
#include <QList>

namespace store {
class Database;
}

namespace diretta {

class ImportazioneAscolti
{
public:
    // Refused lines are told by number up to this many.
    static constexpr int NUMERI_MASSIMI = 20;
    static constexpr qint64 BLOCCO = 256 * 1024;

    struct Riepilogo
    {
        ascolti::Formato formato = ascolti::Formato::Sconosciuto;
        qint64 righe = 0;               // lines read (empty ones not counted)
        qint64 prese = 0;               // naming a section: kept
        qint64 altre = 0;               // of no section's call, or the user's own transmissions
        qint64 vecchie = 0;             // heard before the days kept
        qint64 rifiutate = 0;           // not lines of the file's shape
        QList<qint64> numeriRifiutate;  // the first NUMERI_MASSIMI, from 1
        QString primoMotivo;            // why the first was refused
        qint64 scritte = 0;             // rows of the table written (ten minutes on a band in a mode)
        QString testo() const;          // the summary for the user, in Italian
    };

    // giorni: what is heard is kept so long; older lines are counted, not kept.
    ImportazioneAscolti(store::Database &db, int giorni = 730);

    // Opens the file and tells its shape; empty, or why it cannot be read.
    QString apri(const QString &file);
    // Reads at most BLOCCO bytes more; false at the end of the file (or on a failure,
    // with errore()).
    bool passo();
    // The rows merged so far written, at most `quante` per call, each call a transaction of
    // its own; false once all are written (or on a failure).
    bool scriviPasso(int quante = 5000);

    qint64 letti() const { return m_letti; }
    qint64 dimensione() const { return m_dimensione; }
    const Riepilogo &riepilogo() const { return m_riepilogo; }
    QString errore() const { return m_errore; }
    // The clock (UTC); tests replace it.
    QDateTime adesso = QDateTime::currentDateTimeUtc();

    // One line, without its end (the tests and the fuzz target call it).
    void riga(QByteArrayView riga);

private:
    void rifiuta(const QString &motivo);
    void troppoLunga();  // a line longer than any real one, skipped to its end

    store::Database &m_db;
    int m_giorni;
    IndiceSezioni m_indice;
    QFile m_file;
    qint64 m_letti = 0, m_dimensione = 0;
    qint64 m_numero = 0;   // the line being read, from 1
    QByteArray m_resto;    // the start of a line not ended yet
    bool m_lunga = false;  // inside a line too long: skipped to its end
    std::optional<ascolti::ColonneRbn> m_rbn;
    bool m_intestazione = false;  // the RBN header was read
    QHash<QString, qsizetype> m_posto;
    QList<store::Ascolto> m_righe;
    qsizetype m_scritte = 0;
    Riepilogo m_riepilogo;
    QString m_errore;
};

}  // namespace diretta
