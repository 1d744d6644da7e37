#include "mappa/progressi.h"

#include "app/messageservice.h"
#include "app/sessione.h"
#include "finestre/cartelle.h"
#include "mappa/andamento.h"
#include "registro/diploma.h"
#include "store/engine/engine.h"
#include "ui_progressi.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHorizontalBarSeries>
#include <QLineSeries>
#include <QValueAxis>

#include <algorithm>

using namespace mappa;

namespace {

const QString kTitolo = QStringLiteral("Progressi del diploma");

qreal istante(const QDate &d)
{
    return qreal(d.startOfDay().toMSecsSinceEpoch());
}

QPen tratteggio(const QColor &c)
{
    QPen p(c, 1.6, Qt::DashLine);
    return p;
}

// A count axis from 0 to a round top a little above the highest value, with ticks on
// round numbers.
void assiConteggi(QValueAxis *asse, int massimo)
{
    const int passo = massimo <= 20 ? 2 : massimo <= 50 ? 5 : massimo <= 120 ? 10 : massimo <= 300 ? 25 : 50;
    const int cima = (int(massimo * 1.05) / passo + 1) * passo;
    asse->setLabelFormat(QStringLiteral("%d"));
    asse->setRange(0, cima);
    asse->setTickType(QValueAxis::TicksDynamic);
    asse->setTickAnchor(0);
    asse->setTickInterval(passo);
}

QChart *graficoNelTempo(const QList<store::Sezione> &sezioni, QString *nota)
{
    int senzaData = 0;
    // The kept contacts' QSL dates go in here, as Confermata (and Accreditata) events.
    const QList<Evento> eventi = eventiDaSezioni(sezioni, {}, &senzaData);
    const auto serie = andamento(eventi);

    auto *chart = new QChart;
    chart->setTitle(QStringLiteral("Sezioni nel tempo"));
    chart->legend()->setAlignment(Qt::AlignBottom);
    // Five entries, two of them long: a smaller type keeps them whole, a tooltip tells them anyway.
    QFont piccolo = chart->legend()->font();
    piccolo.setPointSizeF(piccolo.pointSizeF() * 0.85);
    chart->legend()->setFont(piccolo);
    chart->legend()->setShowToolTips(true);
    QDate primo, ultimo;
    int massimo = 0;
    for (const auto &s : serie)
        if (!s.isEmpty()) {
            primo = primo.isValid() ? std::min(primo, s.first().data) : s.first().data;
            ultimo = ultimo.isValid() ? std::max(ultimo, s.last().data) : s.last().data;
            massimo = std::max(massimo, s.last().conteggio);
        }
    const int soglia1 = diploma::CONFERMATE_PER_DIPLOMA;
    const int soglia2 = diploma::ACCREDITATE_PER_AVANZAMENTO + diploma::CONFERMATE_PER_AVANZAMENTO;

    auto *asseX = new QDateTimeAxis;
    asseX->setFormat(QStringLiteral("MM/yyyy"));
    asseX->setTickCount(7);
    auto *asseY = new QValueAxis;
    assiConteggi(asseY, std::max(massimo, soglia2));
    asseY->setTitleText(QStringLiteral("Sezioni"));
    chart->addAxis(asseX, Qt::AlignBottom);
    chart->addAxis(asseY, Qt::AlignLeft);

    if (!primo.isValid()) {
        chart->setTitle(QStringLiteral("Sezioni nel tempo: nessuna sezione lavorata con una data"));
        primo = ultimo = QDate::currentDate();
    }
    // A single day still gets a stretch of time around it.
    const QDate inizio = primo == ultimo ? primo.addDays(-15) : primo;
    const QDate fine = primo == ultimo ? ultimo.addDays(15) : ultimo;
    asseX->setRange(inizio.startOfDay(), fine.startOfDay());
    // A short stretch of time needs its days, or every label reads the same month.
    if (inizio.daysTo(fine) < 240) {
        asseX->setFormat(QStringLiteral("dd/MM/yyyy"));
        asseX->setTickCount(5);
    }

    const QString nomi[TIPI] = {QStringLiteral("Lavorate"), QStringLiteral("Confermate"),
                                QStringLiteral("Accreditate")};
    const Stato colori[TIPI] = {Lavorato, Confermato, Accreditato};
    for (int t = 0; t < TIPI; ++t) {
        auto *linea = new QLineSeries;
        linea->setName(nomi[t]);
        linea->setPen(QPen(colore(colori[t]), 2.2));
        // Steps: the count holds until the next date.
        int prima = 0;
        linea->append(istante(inizio), 0);
        for (const Gradino &g : serie[t]) {
            linea->append(istante(g.data), prima);
            linea->append(istante(g.data), g.conteggio);
            prima = g.conteggio;
        }
        linea->append(istante(fine), prima);
        chart->addSeries(linea);
        linea->attachAxis(asseX);
        linea->attachAxis(asseY);
    }
    const auto orizzontale = [&](int valore, const QString &nome, const QColor &c) {
        auto *linea = new QLineSeries;
        linea->setName(nome);
        linea->setPen(tratteggio(c));
        linea->append(istante(inizio), valore);
        linea->append(istante(fine), valore);
        chart->addSeries(linea);
        linea->attachAxis(asseX);
        linea->attachAxis(asseY);
    };
    orizzontale(soglia1, QStringLiteral("Diploma: %1 confermate").arg(soglia1), QColor(0x8A, 0x1C, 0x1C));
    orizzontale(soglia2,
                QStringLiteral("Avanzamento: %1 accreditate + %2 confermate")
                    .arg(diploma::ACCREDITATE_PER_AVANZAMENTO)
                    .arg(diploma::CONFERMATE_PER_AVANZAMENTO),
                QColor(0x5A, 0x2A, 0x8A));

    QStringList note;
    if (senzaData == 1)
        note << QStringLiteral("1 sezione lavorata senza una data valida non compare nel grafico nel tempo.");
    else if (senzaData > 1)
        note << QStringLiteral(
                    "%1 sezioni lavorate senza una data valida non compaiono nel grafico nel tempo.")
                    .arg(senzaData);
    note << QStringLiteral("Conferme e accrediti sono datati al giorno del collegamento.");
    *nota = note.join(u' ');
    return chart;
}

QChart *graficoPerRegione(const QList<store::Sezione> &sezioni)
{
    const QList<ConteggioRegione> conteggi = perRegione(sezioni);
    auto *chart = new QChart;
    chart->setTitle(QStringLiteral("Sezioni per regione"));
    chart->legend()->setAlignment(Qt::AlignBottom);
    auto *serie = new QHorizontalBarSeries;
    auto *totale = new QBarSet(QStringLiteral("Sezioni"));
    auto *lavorate = new QBarSet(QStringLiteral("Lavorate"));
    auto *confermate = new QBarSet(QStringLiteral("Confermate"));
    auto *accreditate = new QBarSet(QStringLiteral("Accreditate"));
    totale->setColor(QColor(0xC8, 0xC8, 0xC8));
    lavorate->setColor(colore(Lavorato));
    confermate->setColor(colore(Confermato));
    accreditate->setColor(colore(Accreditato));
    QStringList categorie;
    int massimo = 0;
    // Horizontal bars grow upwards: the last category stands on top, so the north is last.
    for (auto it = conteggi.crbegin(); it != conteggi.crend(); ++it) {
        categorie << it->regione;
        *totale << it->sezioni;
        *lavorate << it->lavorate;
        *confermate << it->confermate;
        *accreditate << it->accreditate;
        massimo = std::max(massimo, it->sezioni);
    }
    serie->append({totale, lavorate, confermate, accreditate});
    serie->setBarWidth(0.85);
    chart->addSeries(serie);
    auto *asseRegioni = new QBarCategoryAxis;
    asseRegioni->append(categorie);
    auto *asseConteggi = new QValueAxis;
    assiConteggi(asseConteggi, massimo);
    chart->addAxis(asseRegioni, Qt::AlignLeft);
    chart->addAxis(asseConteggi, Qt::AlignBottom);
    serie->attachAxis(asseRegioni);
    serie->attachAxis(asseConteggi);
    return chart;
}

void sostituisci(QChartView *vista, QChart *nuovo)
{
    QChart *vecchio = vista->chart();
    vista->setChart(nuovo);  // the view lets go of the old chart without deleting it
    delete vecchio;
}

}  // namespace

Progressi::Progressi(Sessione &sessione, MessageService &messages, QWidget *parent)
    : QWidget(parent)
    , m_sessione(sessione)
    , m_messages(messages)
    , ui(new Ui::Progressi)
{
    ui->setupUi(this);
    setWindowIcon(QIcon(m_sessione.fileIcona()));
    ui->graficotempo->setRenderHint(QPainter::Antialiasing);
    ui->graficoregioni->setRenderHint(QPainter::Antialiasing);
    connect(ui->cmdpng, &QPushButton::clicked, this, &Progressi::cmdpng_Click);
    connect(ui->cmdfine, &QPushButton::clicked, this, &Progressi::cmdfine_Click);
    aggiorna();
}

Progressi::~Progressi()
{
    delete ui;
}

QChart *Progressi::graficoTempo() const
{
    return ui->graficotempo->chart();
}

QChart *Progressi::graficoRegioni() const
{
    return ui->graficoregioni->chart();
}

bool Progressi::aggiorna()
{
    QList<store::Sezione> sezioni;
    try {
        sezioni = leggiSezioni(m_sessione);
    } catch (const store::EngineError &e) {
        ui->lblnote->setText(QStringLiteral("Archivio non leggibile: %1").arg(e.message()));
        return false;
    }
    QString nota;
    sostituisci(ui->graficotempo, graficoNelTempo(sezioni, &nota));
    sostituisci(ui->graficoregioni, graficoPerRegione(sezioni));
    ui->lblnote->setText(nota);
    return true;
}

bool Progressi::esportaPng(const QString &file)
{
    if (!ui->frgrafici->grab().save(file, "PNG")) {
        m_messages.mostra(
            QStringLiteral("Impossibile scrivere il file %1.").arg(QDir::toNativeSeparators(file)),
            msg::EsclamativoOk, kTitolo, this);
        return false;
    }
    return true;
}

void Progressi::cmdpng_Click()
{
    QString file = finestre::salvaFile(
        m_sessione, finestre::IMMAGINI, this, QStringLiteral("Esporta i progressi in PNG"),
        m_sessione.dirprogramma + QStringLiteral("progressi.png"), QStringLiteral("Immagini PNG (*.png)"));
    if (file.isEmpty())
        return;
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".png");
    esportaPng(file);
}

void Progressi::cmdfine_Click()
{
    close();
    m_sessione.mostraMenu();
}

void Progressi::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        aggiorna();
    QWidget::changeEvent(event);
}
