#pragma once
// The window ImportaSezioni: reads a list of sections from a CSV file, shows how its
// columns map to the table's fields (the user may change it) and what every row would
// do; "Importa" writes it all in one transaction, after a backup copy, or nothing.

#include "registro/elenco.h"

#include <QDateTime>
#include <QWidget>

#include <functional>

class Sessione;
class MessageService;
namespace Ui {
class ImportaSezioni;
}

class ImportaSezioni : public QWidget
{
    Q_OBJECT

public:
    ImportaSezioni(Sessione &sessione, MessageService &messages, QWidget *parent = nullptr);
    ~ImportaSezioni() override;

    // The file dialog and the clock; tests replace them.
    std::function<QString(QWidget *parent)> sceglifile;
    std::function<QDateTime()> adesso;

    // Reads the bytes of a CSV file and shows the mapping and the preview; nome names it.
    bool leggiDati(const QByteArray &bytes, const QString &nome);
    // Reads the same bytes again in another encoding (csv::Codifica::Utf8 or Windows1252),
    // as the user does with the list of encodings.
    void cambiaCodifica(csv::Codifica codifica);
    // Sends a column of the file to a field (sezioni::NESSUNO for none), as the user does
    // with the column's list.
    void assegnaColonna(int colonna, int campo);

public slots:
    void cmdscegli_Click();
    void cmdimporta_Click();
    void cmdesci_Click();

private:
    bool leggi(const QByteArray &bytes, const QString &nome, const QString &mostrato,
               std::optional<csv::Codifica> codifica);
    bool caricaRegistro();
    void mostraColonne();
    void mostraAnteprima();
    // Both tables back at their first row and column.
    void daCapo();
    void azzera();

    Sessione &m_sessione;
    MessageService &m_messages;
    Ui::ImportaSezioni *ui;
    QString m_nome;
    QByteArray m_bytes;  // the file as read, for a reading in another encoding
    QString m_mostrato;  // its name as the window shows it
    csv::Tabella m_tabella;
    QList<int> m_colonne;
    QList<store::Sezione> m_registro;
    sezioni::Confronto m_confronto;
};
