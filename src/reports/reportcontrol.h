#pragma once
// The report control of the printing windows (their crprint). A window gives it the
// settings — report file, formula entries, sort entries, selection formula,
// destination — and setting the action to 1 produces the report at once: the template
// file is read, the records it asks for are read from the open database, and the
// result goes to a preview window (destination 0, modal until closed), to the default
// printer (1) or to a PDF file (2, with the file name given by setPrintFileName).
// Every failure is told to the user in a message box; nothing is thrown.

#include "reports/composition.h"
#include "reports/reporttemplate.h"

#include <QMap>
#include <QString>
#include <QVariant>

#include <optional>

namespace store {
struct RigheStampa;
}

namespace reports {
// The three parts of a report, each usable alone: the template file read and parsed;
// (the rows, from store/righestampa.h;) the texts composed from the template, the
// values of its formulas and the rows. Nothing, with the reason in *error, on failure.
std::optional<ReportTemplate> leggiModello(const QString &fileModello, QString *error);
// conferme: the kinds (adif::Conferma) that confirm each section among the kept
// contacts, by adif::chiaveSezione. They give each record its field conferma (how it was
// confirmed) and the general values that word the confirmations of the rows listed.
std::optional<Composition> componiTesto(const ReportTemplate &modello, const QHash<QString, QString> &valori,
                                        const store::RigheStampa &righe, const QString &fileModello,
                                        QString *error, const QHash<QString, unsigned> &conferme = {});
// How a record was confirmed, as a row of a printout says it ("QSL", "LoTW", "eQSL", or
// several joined by ", "): the kinds of its kept contacts; a confirmed or credited record
// without any is a card, the meaning of its letter; empty for a record not confirmed.
QString confermaDellaRiga(const QString &stato, unsigned tipi);
// The general values that word the confirmations of the rows listed (kinds: the union of
// theirs): confermati ("dalla cartolina QSL" when all are cards), possesso ("le relative
// cartoline QSL sono in mio possesso" when all are cards) and altreconferme (not empty
// when some are not cards, so that a template shows the kind of each row).
QHash<QString, QString> frasiConferme(unsigned tipi);
}  // namespace reports

class Sessione;
class Stazione;
class MessageService;
class QPrinter;
class QWidget;

namespace reports {
// A printer that writes to a file (a PDF, also one chosen in the print dialog of a
// preview) may not write onto a file of the program (app/fileprogramma.h): the message
// that refuses it, or empty text.
QString rifiutoStampaSuFile(const Sessione &sessione, const QPrinter &printer);
}  // namespace reports

class ReportControl
{
public:
    // The settings, by the numbers by which the windows address them.
    enum Impostazione : int {
        ReportFileName = 3,
        SelectionFormula = 13,
        Action = 17,
        Destination = 24,
        Formulas = 29,         // indexed from 0
        SortFields = 30,       // indexed from 0
        PrintFileName = 1001,  // the PDF of destination 2 (no window uses it)
    };
    enum Destinazione : int { Anteprima = 0, Stampante = 1, FilePdf = 2 };

    // window: the parent of the preview and of the message boxes.
    ReportControl(Sessione &sessione, Stazione &stazione, MessageService &messages, QWidget *window);
    virtual ~ReportControl();
    ReportControl(const ReportControl &) = delete;
    ReportControl &operator=(const ReportControl &) = delete;

    void setReportFileName(const QString &path) { imposta(ReportFileName, 0, path); }
    void setFormulas(int index, const QString &text) { imposta(Formulas, index, text); }
    void setSortFields(int index, const QString &text) { imposta(SortFields, index, text); }
    void setSelectionFormula(const QString &text) { imposta(SelectionFormula, 0, text); }
    void setDestination(int destination) { imposta(Destination, 0, destination); }
    void setPrintFileName(const QString &path) { imposta(PrintFileName, 0, path); }
    // 1 produces the report; other values do nothing.
    void setAction(int action) { imposta(Action, 0, action); }

    QString reportFileName() const { return m_fileModello; }
    QString formulas(int index) const { return m_formule.value(index); }
    QString sortFields(int index) const { return m_ordinamenti.value(index); }
    QString selectionFormula() const { return m_selezione; }
    int destination() const { return m_destinazione; }
    QString printFileName() const { return m_fileStampa; }

    // The report that the current settings give, or nothing with the reason (a sentence
    // for the user) in *error.
    std::optional<reports::Composition> componi(QString *error = nullptr) const;

    // The last run: the message shown (empty when it went well) and the pages produced.
    QString ultimoErrore() const { return m_ultimoErrore; }
    int ultimePagine() const { return m_ultimePagine; }

protected:
    // Every setting passes through here, in the order given; Action 1 calls esegui().
    virtual void imposta(int impostazione, int indice, const QVariant &valore);
    // Produces the report to the destination.
    virtual void esegui();
    void avvisa(const QString &testo);

    Sessione &m_sessione;
    Stazione &m_stazione;
    MessageService &m_messages;
    QWidget *m_window;

private:
    void anteprima(const reports::Composition &c);
    void stampante(const reports::Composition &c);
    void filePdf(const reports::Composition &c);

    QString m_fileModello;
    QMap<int, QString> m_formule;
    QMap<int, QString> m_ordinamenti;
    QString m_selezione;
    int m_destinazione = Anteprima;
    QString m_fileStampa;
    QString m_ultimoErrore;
    int m_ultimePagine = 0;
};
