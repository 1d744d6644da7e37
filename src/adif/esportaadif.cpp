/*
 * Counts and writes the ADIF export. daEsportare reads the sections with their cards, the kept
 * contacts and the card submissions from the open database, and passes them to adif::esportazione.
 * Any read error stops it early, with an empty result and the message in errore. conta shows the
 * counts from a fresh reading, both at construction and on every export attempt. cmdesporta_Click
 * asks for a file through salvafile, forces the .adi extension, builds the text with the time from
 * adesso, writes it and reports where the records came from.
 */
#include "adif/esportaadif.h"

#include "app/messageservice.h"
#include "app/sessione.h"
#include "finestre/cartelle.h"
#include "finestre/scala.h"
#include "registro/conservazione.h"
#include "store/sicurezza/errori.h"
#include "store/tabelle/cartoline.h"
#include "ui_esportaadif.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {
const QString TITOLO = QStringLiteral("Esporta ADIF");
}  // namespace

EsportaAdif::EsportaAdif(Sessione &sessione, MessageService &messages, QWidget *parent)
    : QWidget(parent)
    , m_sessione(sessione)
    , m_messages(messages)
    , ui(new Ui::EsportaAdif)
{
    ui->setupUi(this);
    app::adattaAlloSchermo(this);
    // The description takes the lines its font needs; what stands below it moves down.
    const int inPiu =
        ui->lbldescrizione->heightForWidth(ui->lbldescrizione->width()) - ui->lbldescrizione->height();
    if (inPiu > 0) {
        ui->lbldescrizione->resize(ui->lbldescrizione->width(), ui->lbldescrizione->height() + inPiu);
        for (QWidget *w : {static_cast<QWidget *>(ui->lblconteggio), static_cast<QWidget *>(ui->cmdesporta),
                           static_cast<QWidget *>(ui->cmdesci)})
            w->move(w->x(), w->y() + inPiu);
        resize(width(), height() + inPiu);
    }
    setWindowIcon(QIcon(m_sessione.fileIcona()));
    QFont f = ui->lbltitolo->font();
    f.setPointSizeF(16);
    ui->lbltitolo->setFont(f);
    // By default the save dialog offers only the ADIF filter, with the proposed path filled in,
    // and the ".adi" extension is passed along.
    salvafile = [this](QWidget *w, const QString &proposto) {
        return finestre::salvaFile(m_sessione, m_messages, finestre::ADIF, w,
                                   QStringLiteral("Esporta in un file ADIF"), proposto,
                                   QStringLiteral("File ADIF (*.adi)"), QStringLiteral(".adi"));
    };
    adesso = [] { return QDateTime::currentDateTime(); };
    connect(ui->cmdesporta, &QPushButton::clicked, this, &EsportaAdif::cmdesporta_Click);
    connect(ui->cmdesci, &QPushButton::clicked, this, &EsportaAdif::cmdesci_Click);
    conta();
}

EsportaAdif::~EsportaAdif()
{
    delete ui;
}

namespace {

// What the export writes: the worked sections and the kept contacts. errore: empty on success.
adif::Esportazione daEsportare(Sessione &sessione, QString *errore)
{
    // errore must point to a QString, since every branch writes to it or reads it. A closed
    // database yields ARCHIVIO_NON_APERTO and an empty result.
    if (!sessione.databaseAperto()) {
        *errore = store::ARCHIVIO_NON_APERTO;
        return {};
    }
    // With the registry: a card through the manager names him.
    const QList<store::Sezione> sezioni = store::leggiSezioniCartoline(*sessione.dbprincipale, errore);
    // Each read is checked before the next one starts, so the first failure is the one reported.
    if (!errore->isEmpty())
        return {};
    const QList<store::Collegamento> conservati = store::leggiCollegamenti(*sessione.dbprincipale, errore);
    if (!errore->isEmpty())
        return {};
    // Only the submissions (invii) of the card reading take part in the export.
    const QList<store::Invio> cartoline = store::leggiCartoline(*sessione.dbprincipale, errore).invii;
    if (!errore->isEmpty())
        return {};
    return adif::esportazione(sezioni, conservati, cartoline);
}

}  // namespace

void EsportaAdif::conta()
{
    QString errore;
    const adif::Esportazione e = daEsportare(m_sessione, &errore);
    ui->lblconteggio->setText(
        QStringLiteral(
            "Collegamenti da esportare: %1 (%2 conservati dalle importazioni, %3 dalle schede delle "
            "sezioni). Sezioni lavorate %4, confermate %5, accreditate %6.")
            .arg(e.record.size())
            .arg(e.conservati)
            .arg(e.daScheda)
            .arg(e.stati[1])
            .arg(e.stati[2])
            .arg(e.stati[3]));
}

void EsportaAdif::cmdesporta_Click()
{
    QString errore;
    // The database is read again at the moment of export so the file matches its current content;
    // conta then refreshes the label from yet another reading.
    const adif::Esportazione e = daEsportare(m_sessione, &errore);
    conta();
    if (!errore.isEmpty()) {
        m_messages.mostra(QStringLiteral("Impossibile leggere le sezioni dall'archivio (%1).").arg(errore),
                          msg::EsclamativoOk, TITOLO, this);
        return;
    }
    // With nothing to write, the user is told and no dialog opens.
    if (e.record.isEmpty()) {
        m_messages.mostra(QStringLiteral("Nessuna sezione lavorata da esportare."), msg::EsclamativoOk,
                          TITOLO, this);
        return;
    }
    // One instant serves both the proposed name (Tarvoni-yyyyMMdd.adi in the home folder) and the
    // file's contents, so the two agree.
    const QDateTime quando = adesso();
    QString file = salvafile(
        this, QDir::home().filePath(
                  QStringLiteral("Tarvoni-%1.adi").arg(quando.toString(QStringLiteral("yyyyMMdd")))));
    file = conEstensione(file, QStringLiteral(".adi"), m_sessione, m_messages, TITOLO, this);
    // An empty path ends the export without writing anything.
    if (file.isEmpty())
        return;
    const QByteArray testo = adif::fileEsportato(e.record, quando);
    // If the write fails, no success message follows.
    if (!scriviOAvvisa(file, testo, m_messages, TITOLO, this))
        return;
    QString esito = QStringLiteral("Esportati %1 collegamenti nel file %2.")
                        .arg(e.record.size())
                        .arg(QDir::toNativeSeparators(file));
    // The breakdown by source is added only when at least one record came from either source.
    if (e.conservati > 0 || e.daScheda > 0)
        esito +=
            QStringLiteral("\n\n%1 dalle importazioni, con il nominativo collegato e le conferme per tipo; "
                           "%2 dalle schede delle sezioni, con il nominativo della sezione.")
                .arg(e.conservati)
                .arg(e.daScheda);
    if (!e.speciali.isEmpty())
        esito += QStringLiteral("\n\nSezioni con nominativo speciale:\n    ") +
                 e.speciali.join(QStringLiteral("\n    "));
    // Sections worked without a call are counted but left out of the file.
    if (e.senzaCall > 0)
        esito += QStringLiteral("\n\n%1 sezioni lavorate senza nominativo non sono state esportate.")
                     .arg(e.senzaCall);
    m_messages.mostra(esito, msg::InformazioneOk, TITOLO, this);
}

void EsportaAdif::cmdesci_Click()
{
    // The window closes before the session shows its menu again.
    close();
    m_sessione.mostraMenu();
}
