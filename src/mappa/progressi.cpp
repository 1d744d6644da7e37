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
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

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

QChart *graficoNelTempo(const QList<store::Sezione> &sezioni, const QHash<QString, QDate> &dateConferma,
                        QString *nota)
{
    int senzaData = 0;
    // A section is confirmed, and so no earlier credited, on the day of its first kept
    // confirmation; where none tells a date, eventiDaSezioni keeps the contact's day.
    QList<Evento> conferme;
    for (const store::Sezione &s : sezioni) {
        const Stato stato = statoDi(s.stato);
        const QDate d = dateConferma.value(s.codice);
        if (!d.isValid() || (stato != Confermato && stato != Accreditato))
            continue;
        conferme.append({s.codice, d, Tipo::Confermata});
        if (stato == Accreditato)
            conferme.append({s.codice, d, Tipo::Accreditata});
    }
    const QList<Evento> eventi = eventiDaSezioni(sezioni, conferme, &senzaData);
    const auto serie = andamento(eventi);

    auto *chart = new QChart;
    chart->setTitle(QStringLiteral("Sezioni nel tempo"));
    chart->legend()->setAlignment(Qt::AlignBottom);
    // Five entries, two of them long: a smaller type, the room for them whole (misuraGrafici),
    // a tooltip anyway.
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
    note << QStringLiteral(
        "Conferme e accrediti sono datati al giorno della prima conferma conservata (o, se "
        "non è nota, al giorno del collegamento).");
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
    // Names drawn whole: the view gets the room for them (misuraRegioni), and a name cut to
    // "..." would say nothing.
    asseRegioni->setTruncateLabels(false);
    chart->addAxis(asseRegioni, Qt::AlignLeft);
    chart->addAxis(asseConteggi, Qt::AlignBottom);
    serie->attachAxis(asseRegioni);
    serie->attachAxis(asseConteggi);
    return chart;
}

// Qt Charts gives the axis beside the chart and a legend beside it at most 40% of the
// chart's width, and cuts what does not fit: the width at which w fits in that share.
int perQuota(qreal w)
{
    return int(std::ceil(w * 5 / 2));
}

// The width a legend asks for its entries, side by side or one under the other: each a
// coloured mark, a gap and its name, with the legend's own margins; what Qt Charts says it
// needs if that is more.
qreal larghezzaLegenda(const QLegend *legenda, bool affiancate)
{
    const QFontMetrics fm(legenda->font());
    qreal somma = 0, massima = 0;
    for (const QLegendMarker *m : legenda->markers()) {
        const qreal voce = fm.horizontalAdvance(m->label()) + fm.height() + 12;
        somma += voce;
        massima = std::max(massima, voce);
    }
    const qreal propria = legenda->effectiveSizeHint(Qt::PreferredSize).width();
    return std::max(propria, (affiancate ? somma : massima) + 2 * fm.height());
}

// Room for every text of the two charts: the time chart as wide as its legend below it
// needs; the regions one above the other, each name whole beside its bars, with the
// legend's entries side by side below them and the title whole above.
void misuraGrafici(QChartView *tempo, QChartView *regioni)
{
    tempo->setMinimumWidth(int(std::ceil(larghezzaLegenda(tempo->chart()->legend(), true))) + 40);

    const QList<QAbstractAxis *> assi = regioni->chart()->axes(Qt::Vertical);
    auto *asse = assi.isEmpty() ? nullptr : qobject_cast<QBarCategoryAxis *>(assi.first());
    if (!asse)
        return;
    const QFontMetrics fm(asse->labelsFont());
    int nome = 0;
    const QStringList nomi = asse->categories();
    for (const QString &regione : nomi)
        nome = std::max(nome, fm.horizontalAdvance(regione));
    const QFontMetrics titolo(regioni->chart()->titleFont());
    const QFontMetrics legenda(regioni->chart()->legend()->font());
    const int larghezza = std::max({perQuota(nome + 24) + 40,
                                    int(std::ceil(larghezzaLegenda(regioni->chart()->legend(), true))) + 40,
                                    titolo.horizontalAdvance(regioni->chart()->title()) + 80});
    // Each row at least as tall as a name (drawn whole, they must not overlap). Around the
    // rows: the title, the count axis, the legend and the chart's margins.
    const int righe = int(asse->count()) * (fm.height() + 2);
    const int intorno = 2 * titolo.height() + 2 * fm.height() + 2 * legenda.height() + 80;
    regioni->setMinimumSize(larghezza, righe + intorno);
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
    QHash<QString, QDate> dateConferma;
    try {
        sezioni = leggiSezioni(m_sessione, &dateConferma);
    } catch (const store::EngineError &e) {
        ui->lblnote->setText(QStringLiteral("Archivio non leggibile: %1").arg(e.message()));
        return false;
    }
    QString nota;
    sostituisci(ui->graficotempo, graficoNelTempo(sezioni, dateConferma, &nota));
    sostituisci(ui->graficoregioni, graficoPerRegione(sezioni));
    misuraGrafici(ui->graficotempo, ui->graficoregioni);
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
    QString file = finestre::salvaFile(m_sessione, m_messages, finestre::IMMAGINI, this,
                                       QStringLiteral("Esporta i progressi in PNG"),
                                       m_sessione.dirprogramma + QStringLiteral("progressi.png"),
                                       QStringLiteral("Immagini PNG (*.png)"), QStringLiteral(".png"));
    file = conEstensione(file, QStringLiteral(".png"), m_sessione, m_messages, kTitolo, this);
    if (file.isEmpty())
        return;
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
