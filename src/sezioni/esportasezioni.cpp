/*
 * Shows how many sections the archive holds and, on a click, writes all of them to a CSV file
 * whose proposed name carries the day's date. Both conta and cmdesporta_Click read the whole table
 * through store::leggiTabella, which also fills the column names and an error text. The export
 * stops with a message, before any dialog opens, if no archive is open or the read fails. The file
 * dialog and the clock are reached only through the salvafile and adesso members set in the
 * constructor, so they can be replaced before a click.
 */
#include "sezioni/esportasezioni.h"

#include "app/messageservice.h"
#include "app/sessione.h"
#include "finestre/cartelle.h"
#include "registro/elenco.h"
#include "store/sicurezza/errori.h"
#include "store/tabelle/elenco.h"
#include "ui_esportasezioni.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {
const QString TITOLO = QStringLiteral("Esporta elenco sezioni");
}  // namespace

EsportaSezioni::EsportaSezioni(Sessione &sessione, MessageService &messages, QWidget *parent)
    : QWidget(parent)
    , m_sessione(sessione)
    , m_messages(messages)
    , ui(new Ui::EsportaSezioni)
{
    ui->setupUi(this);
    setWindowIcon(QIcon(m_sessione.fileIcona()));
    QFont f = ui->lbltitolo->font();
    f.setPointSizeF(16);
    ui->lbltitolo->setFont(f);
    // The default dialog proposes a .csv name and filters on CSV files; assigning another function
    // to salvafile after construction takes its place.
    salvafile = [this](QWidget *w, const QString &proposto) {
        return finestre::salvaFile(m_sessione, m_messages, finestre::CSV, w,
                                   QStringLiteral("Esporta l'elenco delle sezioni"), proposto,
                                   QStringLiteral("File CSV (*.csv)"), QStringLiteral(".csv"));
    };
    adesso = [] { return QDateTime::currentDateTime(); };
    connect(ui->cmdesporta, &QPushButton::clicked, this, &EsportaSezioni::cmdesporta_Click);
    connect(ui->cmdesci, &QPushButton::clicked, this, &EsportaSezioni::cmdesci_Click);
    conta();
}

EsportaSezioni::~EsportaSezioni()
{
    delete ui;
}

void EsportaSezioni::conta()
{
    QString errore;
    QStringList colonne;
    // With no archive open the count shows 0 and nothing is read; the error text of a read is not
    // shown here.
    const qsizetype n = m_sessione.databaseAperto()
                            ? store::leggiTabella(*m_sessione.dbprincipale, &colonne, &errore).size()
                            : 0;
    ui->lblconteggio->setText(QStringLiteral("Sezioni nell'archivio: %1.").arg(n));
}

void EsportaSezioni::cmdesporta_Click()
{
    QString errore;
    QStringList colonne;
    if (!m_sessione.databaseAperto())
        errore = store::ARCHIVIO_NON_APERTO;
    // The table is read only when no error is set yet, so a closed archive is never dereferenced
    // through dbprincipale.
    const QList<QVariantList> righe = errore.isEmpty()
                                          ? store::leggiTabella(*m_sessione.dbprincipale, &colonne, &errore)
                                          : QList<QVariantList>();
    if (!errore.isEmpty()) {
        m_messages.mostra(QStringLiteral("Impossibile leggere le sezioni dall'archivio (%1).").arg(errore),
                          msg::EsclamativoOk, TITOLO, this);
        return;
    }
    const QDateTime quando = adesso();
    // The proposed file sits in the home folder and is named sezioni- followed by the date as
    // yyyyMMdd.
    QString file = salvafile(
        this, QDir::home().filePath(
                  QStringLiteral("sezioni-%1.csv").arg(quando.toString(QStringLiteral("yyyyMMdd")))));
    // An empty name after the extension step ends the export with nothing written.
    file = conEstensione(file, QStringLiteral(".csv"), m_sessione, m_messages, TITOLO, this);
    if (file.isEmpty())
        return;
    const QByteArray testo = sezioni::esportaCsv(colonne, righe);
    // On a failed write the method returns at once, so the count of exported sections is shown
    // only after a successful write.
    if (!scriviOAvvisa(file, testo, m_messages, TITOLO, this))
        return;
    m_messages.mostra(QStringLiteral("Esportate %1 sezioni nel file %2.")
                          .arg(righe.size())
                          .arg(QDir::toNativeSeparators(file)),
                      msg::InformazioneOk, TITOLO, this);
}

void EsportaSezioni::cmdesci_Click()
{
    // The window closes first and the session menu is shown after it.
    close();
    m_sessione.mostraMenu();
}
