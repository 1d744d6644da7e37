#include "adif/esportaadif.h"

#include "adif/contatti.h"
#include "app/messageservice.h"
#include "app/sessione.h"
#include "ui_esportaadif.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>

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
    setWindowIcon(QIcon(m_sessione.fileIcona()));
    QFont f = ui->lbltitolo->font();
    f.setPointSizeF(16);
    ui->lbltitolo->setFont(f);
    salvafile = [](QWidget *w, const QString &proposto) {
        return QFileDialog::getSaveFileName(w, QStringLiteral("Esporta in un file ADIF"), proposto,
                                            QStringLiteral("File ADIF (*.adi)"));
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

void EsportaAdif::conta()
{
    int senzaCall = 0;
    QString errore;
    const QList<adif::Esportato> lista =
        m_sessione.databaseAperto() ? store::leggiLavorate(*m_sessione.dbprincipale, &senzaCall, &errore)
                                    : QList<adif::Esportato>();
    int stati[4] = {0, 0, 0, 0};
    for (const adif::Esportato &e : lista)
        ++stati[adif::rango(e.stato)];
    ui->lblconteggio->setText(
        QStringLiteral("Sezioni da esportare: %1 (lavorate %2, confermate %3, accreditate %4).")
            .arg(lista.size())
            .arg(stati[1])
            .arg(stati[2])
            .arg(stati[3]));
}

void EsportaAdif::cmdesporta_Click()
{
    int senzaCall = 0;
    QString errore;
    if (!m_sessione.databaseAperto())
        errore = QStringLiteral("l'archivio non è aperto");
    const QList<adif::Esportato> lista =
        errore.isEmpty() ? store::leggiLavorate(*m_sessione.dbprincipale, &senzaCall, &errore)
                         : QList<adif::Esportato>();
    conta();
    if (!errore.isEmpty()) {
        m_messages.mostra(QStringLiteral("Impossibile leggere le sezioni dall'archivio (%1).").arg(errore),
                          msg::EsclamativoOk, TITOLO, this);
        return;
    }
    if (lista.isEmpty()) {
        m_messages.mostra(QStringLiteral("Nessuna sezione lavorata da esportare."), msg::EsclamativoOk,
                          TITOLO, this);
        return;
    }
    const QDateTime quando = adesso();
    QString file = salvafile(
        this, QDir::home().filePath(
                  QStringLiteral("Tarvoni-%1.adi").arg(quando.toString(QStringLiteral("yyyyMMdd")))));
    if (file.isEmpty())
        return;
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".adi");
    const QByteArray testo = adif::fileEsportato(lista, quando);
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(testo) != testo.size() || !f.commit()) {
        m_messages.mostra(QStringLiteral("Impossibile scrivere il file %1: %2")
                              .arg(QDir::toNativeSeparators(file), f.errorString()),
                          msg::EsclamativoOk, TITOLO, this);
        return;
    }
    QString esito = QStringLiteral("Esportati %1 collegamenti nel file %2.")
                        .arg(lista.size())
                        .arg(QDir::toNativeSeparators(file));
    if (senzaCall > 0)
        esito += QStringLiteral("\n\n%1 sezioni lavorate senza nominativo non sono state esportate.")
                     .arg(senzaCall);
    m_messages.mostra(esito, msg::InformazioneOk, TITOLO, this);
}

void EsportaAdif::cmdesci_Click()
{
    close();
    m_sessione.mostraMenu();
}
