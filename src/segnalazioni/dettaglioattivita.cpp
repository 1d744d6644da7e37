/*
 * Fills the detail dialog in its constructor from two reads of the archive: the section's last
 * ULTIMI listens, and for each band the counts of the 24 UTC hours. The second read runs only if
 * the first gave no error. An error shows one message, and the dialog still opens with whatever
 * was read. The first table has one row per listen. The second is a map with bands in order of
 * frequency and hours across, each cell shaded against the busiest cell of the whole map.
 */
#include "segnalazioni/dettaglioattivita.h"

#include "app/messageservice.h"
#include "app/testovisibile.h"
#include "registro/contatti.h"
#include "store/engine/localeformat.h"
#include "store/tabelle/ascolti.h"
#include "ui_dettaglioattivita.h"

#include <QHeaderView>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

DettaglioAttivita::DettaglioAttivita(store::Database &db, MessageService &messages, const QString &codice,
                                     const QString &nome, const QDateTime &adesso, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::DettaglioAttivita)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Attività della sezione %1").arg(codice));
    ui->lblsezione->setText(testoVisibile(QStringLiteral("Sezione %1 - %2").arg(codice, nome)));
    connect(ui->cmdchiudi, &QPushButton::clicked, this, &DettaglioAttivita::cmdchiudi_Click);

    QString errore;
    const QList<store::Ascolto> ultimi = store::ultimiAscolti(db, codice, ULTIMI, &errore);
    // With an error already set, the map is left empty, so at most one message is shown.
    const QMap<QString, std::array<int, 24>> mappa = errore.isEmpty()
                                                         ? store::bandeOre(db, codice, adesso, &errore)
                                                         : QMap<QString, std::array<int, 24>>();
    if (!errore.isEmpty())
        messages.mostra(QStringLiteral("Impossibile leggere gli ascolti dall'archivio (%1).").arg(errore),
                        msg::EsclamativoOk, windowTitle(), parent);

    QTableWidget *g = ui->dbgultimi;
    g->setColumnCount(8);
    g->setHorizontalHeaderLabels({QStringLiteral("Data e ora"), QStringLiteral("Call"),
                                  QStringLiteral("Banda"), QStringLiteral("kHz"), QStringLiteral("Modo"),
                                  QStringLiteral("Fonte"), QStringLiteral("Spotter / SNR"),
                                  QStringLiteral("Volte")});
    g->verticalHeader()->setVisible(false);
    g->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    g->setRowCount(int(ultimi.size()));
    for (int r = 0; r < ultimi.size(); ++r) {
        const store::Ascolto &a = ultimi[r];
        // The time is shown in UTC; an invalid time leaves the cell empty.
        const QDateTime u = a.quando.toUTC();
        const QStringList celle = {
            u.isValid() ? store::formatUserDate(u.date()) + u' ' + u.time().toString(QStringLiteral("HH:mm"))
                        : QString(),
            a.call,
            a.banda,
            a.kHz > 0 ? store::formatUserNumber(a.kHz) : QString(),
            a.modo,
            a.fonte,
            a.spotterOSnr,
            QString::number(a.volte),
        };
        for (int c = 0; c < celle.size(); ++c)
            g->setItem(r, c, new QTableWidgetItem(testoVisibile(celle[c])));
    }
    g->resizeColumnsToContents();
    g->horizontalHeader()->setStretchLastSection(true);

    // Bands in the order of frequency, the hours across.
    QStringList bande = mappa.keys();
    std::sort(bande.begin(), bande.end(), [](const QString &a, const QString &b) {
        // Bands are ordered by the frequency that adif::frequenzaDaBanda gives for each name.
        return adif::frequenzaDaBanda(a) < adif::frequenzaDaBanda(b);
    });
    int massimo = 0;
    // massimo is the highest count of any band in any hour; each array has 24 entries, so
    // max_element always finds one.
    for (const auto &ore : mappa)
        massimo = std::max(massimo, *std::max_element(ore.cbegin(), ore.cend()));
    QTableWidget *m = ui->dbgmappa;
    m->setColumnCount(24);
    m->setRowCount(int(bande.size()));
    QStringList ore;
    for (int h = 0; h < 24; ++h)
        ore << QStringLiteral("%1").arg(h, 2, 10, QChar(u'0'));
    m->setHorizontalHeaderLabels(ore);
    QStringList nomi;
    for (const QString &b : bande)
        nomi << (b.isEmpty() ? QStringLiteral("?") : b);
    m->setVerticalHeaderLabels(nomi);
    for (int r = 0; r < bande.size(); ++r) {
        const std::array<int, 24> &conti = mappa[bande[r]];
        for (int h = 0; h < 24; ++h) {
            const int n = conti[size_t(h)];
            auto *item = new QTableWidgetItem(n ? QString::number(n) : QString());
            item->setTextAlignment(Qt::AlignCenter);
            if (n > 0) {
                // From a pale to a strong green; the text stays readable on both.
                const int forza = 40 + 180 * n / std::max(1, massimo);
                // Saturation rises with forza while brightness falls by a third of it: forza 220
                // gives brightness 182.
                item->setBackground(QColor::fromHsv(120, forza, 255 - forza / 3));
                item->setForeground(forza > 150 ? Qt::white : Qt::black);
            }
            m->setItem(r, h, item);
        }
    }
    m->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Never larger than the screen it opens on, frame included.
    if (const QScreen *schermo = parent ? parent->screen() : screen())
        resize(size().boundedTo(schermo->availableGeometry().size() * 9 / 10));
}

DettaglioAttivita::~DettaglioAttivita()
{
    delete ui;
}

void DettaglioAttivita::cmdchiudi_Click()
{
    // Closes the dialog with the Accepted result.
    accept();
}
