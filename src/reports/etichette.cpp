#include "reports/etichette.h"

#include "app/testovisibile.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPen>
#include <QPrinter>

#include <algorithm>
#include <cmath>

namespace reports {

namespace {

constexpr double A4_LARGO = 210.0;
constexpr double A4_ALTO = 297.0;
// Text keeps this far from a label's edges, so that a sheet fed slightly askew does not
// cut it and nothing ever reaches the next label.
constexpr double MARGINE_INTERNO = 2.5;
// And this far from the paper's edges, where most printers cannot print (sheets whose
// labels reach the edge).
constexpr double MARGINE_PAGINA = 4.0;
// Below this a label holds no useful line of text.
constexpr double MINIMO_LARGO = 20.0;
constexpr double MINIMO_ALTO = 12.0;
// Typed measures are rounded to hundredths of a millimetre.
constexpr double TOLLERANZA = 0.01;
// The smallest text still read without a lens.
constexpr double CORPO_MINIMO = 6.0;
constexpr double PASSO_CORPO = 0.25;
constexpr int QSO_PER_ETICHETTA = 4;

QString numero(double mm)
{
    return QLocale(QLocale::Italian, QLocale::Italy)
        .toString(std::round(mm * 100) / 100, 'g', QLocale::FloatingPointShortest);
}

FormatoEtichette foglio(int colonne, int righe, double largo, double alto, double spazioColonne)
{
    FormatoEtichette f;
    f.nome = QStringLiteral("%1×%2 (%3×%4 mm)").arg(colonne).arg(righe).arg(numero(largo), numero(alto));
    f.colonne = colonne;
    f.righe = righe;
    f.larghezza = largo;
    f.altezza = alto;
    f.passoOrizzontale = largo + spazioColonne;
    f.passoVerticale = alto;
    // The sheets are cut symmetrically: what the labels leave is shared by both edges.
    f.margineSinistro = (A4_LARGO - (largo + (colonne - 1) * f.passoOrizzontale)) / 2;
    f.margineSuperiore = (A4_ALTO - alto * righe) / 2;
    return f;
}

QFont carattere(double corpo, bool grassetto)
{
    // One font on every machine that has it, so that a sheet looks the same everywhere.
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(corpo);
    f.setBold(grassetto);
    return f;
}

// One line of text on a label: its largest size, and what the warning says when it is cut.
struct Voce
{
    Voce(const QString &t, double c, bool g, const QString &cosa)
        : testo(t)
        , corpo(c)
        , grassetto(g)
        , taglio(cosa)
    {}
    QString testo;
    double corpo = 10;
    bool grassetto = false;
    QString taglio;
    bool centrata = false;
    double spazioSopra = 0;  // mm before the line
    bool aCapo = false;      // may go on two lines before it shrinks
};

// The contacts of a QSO label: the first row is the header.
struct Tabella
{
    QList<QStringList> righe;
    double corpo = 7.5;
    double spazioSopra = 0;
    QString taglio;
};

class Disegno
{
public:
    explicit Disegno(QPagedPaintDevice *device)
        : dev(device)
        , pxX(device->logicalDpiX() / 25.4)
        , pxY(device->logicalDpiY() / 25.4)
    {}

    bool inizia() { return painter.begin(dev); }
    void finisci() { painter.end(); }
    QRectF inPunti(const QRectF &mm) const
    {
        return QRectF(mm.x() * pxX, mm.y() * pxY, mm.width() * pxX, mm.height() * pxY);
    }

    // Lays out and draws the lines and the table (placed after `primaDellaTabella` lines)
    // inside `mm`; returns the cut parts.
    QStringList componi(const QRectF &mm, QList<Voce> voci, const Tabella *tabella, int primaDellaTabella);
    void contorno(const QRectF &mm, const QString &numero);

private:
    double larghezza(const QString &t, double corpo, bool grassetto) const
    {
        return QFontMetricsF(carattere(corpo, grassetto), dev).horizontalAdvance(t);
    }
    double interlinea(double corpo, bool grassetto) const
    {
        return QFontMetricsF(carattere(corpo, grassetto), dev).lineSpacing();
    }
    // The largest size from `corpo` down, in steps, to the minimum at which `entra` holds:
    // the one way every text of a label is fitted.
    template <class Entra> static double riduci(double corpo, Entra entra)
    {
        while (corpo > CORPO_MINIMO && !entra(corpo))
            corpo = std::max(CORPO_MINIMO, corpo - PASSO_CORPO);
        return corpo;
    }
    double adatta(const QString &t, double corpo, bool grassetto, double spazio) const
    {
        return riduci(corpo, [&](double c) { return larghezza(t, c, grassetto) <= spazio; });
    }
    // A line too wide for `spazio` at its size as two, broken at the space that leaves the
    // longer half shortest; as it is when it fits or has no space.
    QList<Voce> aCapo(const Voce &v, double spazio) const;
    QList<double> colonne(const Tabella &t, double corpo) const
    {
        QList<double> l;
        for (qsizetype r = 0; r < t.righe.size(); ++r)
            for (qsizetype c = 0; c < t.righe[r].size(); ++c) {
                if (l.size() <= c)
                    l.append(0);
                l[c] = std::max(l[c], larghezza(t.righe[r][c], corpo, r == 0));
            }
        return l;
    }
    double spazioColonne() const { return gapColonne * pxX; }
    double larghezzaTabella(const QList<double> &l) const
    {
        double w = 0;
        for (double c : l)
            w += c;
        return w + spazioColonne() * std::max<qsizetype>(0, l.size() - 1);
    }
    double altezzaTabella(const Tabella &t, double corpo) const
    {
        if (t.righe.isEmpty())
            return 0;
        return t.spazioSopra * pxY + interlinea(corpo, true) + filetto() +
               (t.righe.size() - 1) * interlinea(corpo, false);
    }
    double filetto() const { return 0.6 * pxY; }

    QPagedPaintDevice *dev;
    double pxX;
    double pxY;
    double gapColonne = 1.5;  // mm between the columns of the contacts
    QPainter painter;
};

QList<Voce> Disegno::aCapo(const Voce &v, double spazio) const
{
    if (!v.aCapo || larghezza(v.testo, v.corpo, v.grassetto) <= spazio)
        return {v};
    qsizetype migliore = -1;
    double piuLunga = 0;
    for (qsizetype i = v.testo.indexOf(u' '); i > 0; i = v.testo.indexOf(u' ', i + 1)) {
        if (v.testo.left(i).trimmed().isEmpty() || v.testo.mid(i + 1).trimmed().isEmpty())
            continue;
        const double w = std::max(larghezza(v.testo.left(i).trimmed(), v.corpo, v.grassetto),
                                  larghezza(v.testo.mid(i + 1).trimmed(), v.corpo, v.grassetto));
        if (migliore < 0 || w < piuLunga) {
            migliore = i;
            piuLunga = w;
        }
    }
    if (migliore < 0)
        return {v};
    Voce prima = v, seconda = v;
    prima.testo = v.testo.left(migliore).trimmed();
    seconda.testo = v.testo.mid(migliore + 1).trimmed();
    seconda.spazioSopra = 0;
    return {prima, seconda};
}

QStringList Disegno::componi(const QRectF &mm, QList<Voce> voci, const Tabella *tabella,
                             int primaDellaTabella)
{
    const QRectF testo =
        mm.adjusted(MARGINE_INTERNO, MARGINE_INTERNO, -MARGINE_INTERNO, -MARGINE_INTERNO)
            .intersected(QRectF(MARGINE_PAGINA, MARGINE_PAGINA, A4_LARGO - 2 * MARGINE_PAGINA,
                                A4_ALTO - 2 * MARGINE_PAGINA));
    const QRectF interno = inPunti(testo);
    const double spazio = interno.width();
    QStringList tagli;

    // A line too long goes on two before anything shrinks.
    QList<Voce> righe;
    for (qsizetype i = 0; i < voci.size(); ++i) {
        const QList<Voce> parti = aCapo(voci[i], spazio);
        if (i < primaDellaTabella)
            primaDellaTabella += int(parti.size()) - 1;
        righe << parti;
    }
    voci = righe;

    // First the height: every size goes down in step until the whole fits (or all are at
    // the minimum); then each line on its own down to where its width fits.
    double maggiore = tabella ? tabella->corpo : 0;
    for (const Voce &v : voci)
        maggiore = std::max(maggiore, v.corpo);
    auto scala = [](double corpo, double k) { return std::max(CORPO_MINIMO, corpo * k); };
    auto altezza = [&](double k) {
        double h = 0;
        for (const Voce &v : voci)
            h += v.spazioSopra * pxY + interlinea(scala(v.corpo, k), v.grassetto);
        if (tabella)
            h += altezzaTabella(*tabella, scala(tabella->corpo, k));
        return h;
    };
    double k = 1;
    while (altezza(k) > interno.height() && maggiore * k > CORPO_MINIMO)
        k -= 0.02;
    for (Voce &v : voci)
        v.corpo = adatta(v.testo, scala(v.corpo, k), v.grassetto, spazio);

    double corpoTabella = 0;
    QList<double> larghezze;
    if (tabella) {
        corpoTabella = riduci(scala(tabella->corpo, k),
                              [&](double c) { return larghezzaTabella(colonne(*tabella, c)) <= spazio; });
        larghezze = colonne(*tabella, corpoTabella);
        // Narrower gaps before any cell is cut.
        gapColonne = 1.5;
        if (larghezzaTabella(larghezze) > spazio)
            gapColonne = 0.8;
        // Still too wide at the smallest size: the widest columns give up the excess,
        // the narrow ones (time, report) stay whole.
        const double disponibile = spazio - spazioColonne() * std::max<qsizetype>(0, larghezze.size() - 1);
        if (larghezzaTabella(larghezze) > spazio && disponibile > 0) {
            QList<double> ordinate = larghezze;
            std::sort(ordinate.begin(), ordinate.end());
            double tetto = 0;
            double usato = 0;
            for (qsizetype i = 0; i < ordinate.size(); ++i) {
                const double resto = (disponibile - usato) / double(ordinate.size() - i);
                if (ordinate[i] >= resto) {
                    tetto = resto;
                    break;
                }
                usato += ordinate[i];
            }
            for (double &c : larghezze)
                c = std::min(c, tetto);
        }
    }

    double totale = 0;
    for (const Voce &v : voci)
        totale += v.spazioSopra * pxY + interlinea(v.corpo, v.grassetto);
    if (tabella)
        totale += altezzaTabella(*tabella, corpoTabella);
    double y = interno.top() + std::max(0.0, (interno.height() - totale) / 2);
    const double fondo = interno.bottom() + 0.01 * pxY;

    painter.save();
    painter.setClipRect(interno);
    painter.setPen(Qt::black);
    auto scrivi = [&](const Voce &v) {
        const QFont f = carattere(v.corpo, v.grassetto);
        const QFontMetricsF fm(f, dev);
        y += v.spazioSopra * pxY;
        if (y + fm.height() > fondo) {
            if (!v.taglio.isEmpty() && !tagli.contains(v.taglio))
                tagli << v.taglio;
            return;
        }
        QString testo = v.testo;
        if (fm.horizontalAdvance(testo) > spazio) {
            testo = fm.elidedText(testo, Qt::ElideRight, spazio);
            if (!tagli.contains(v.taglio))
                tagli << v.taglio;
        }
        const double x =
            v.centrata ? interno.left() + (spazio - fm.horizontalAdvance(testo)) / 2 : interno.left();
        painter.setFont(f);
        painter.drawText(QPointF(x, y + fm.ascent()), testo);
        y += fm.lineSpacing();
    };
    for (int i = 0; i < primaDellaTabella && i < voci.size(); ++i)
        scrivi(voci[i]);
    if (tabella && !tabella->righe.isEmpty()) {
        y += tabella->spazioSopra * pxY;
        bool troncata = false;
        for (qsizetype r = 0; r < tabella->righe.size(); ++r) {
            const QFont f = carattere(corpoTabella, r == 0);
            const QFontMetricsF fm(f, dev);
            if (y + fm.height() > fondo) {
                troncata = true;
                break;
            }
            painter.setFont(f);
            double x = interno.left();
            for (qsizetype c = 0; c < tabella->righe[r].size() && c < larghezze.size(); ++c) {
                QString testo = tabella->righe[r][c];
                if (fm.horizontalAdvance(testo) > larghezze[c] + 0.01) {
                    testo = fm.elidedText(testo, Qt::ElideRight, larghezze[c]);
                    troncata = true;
                }
                painter.drawText(QPointF(x, y + fm.ascent()), testo);
                x += larghezze[c] + spazioColonne();
            }
            y += fm.lineSpacing();
            if (r == 0) {
                // A thin rule under the header.
                const double yf = y + filetto() / 2;
                painter.setPen(QPen(Qt::black, 0.15 * pxY));
                painter.drawLine(QPointF(interno.left(), yf),
                                 QPointF(interno.left() + std::min(spazio, larghezzaTabella(larghezze)), yf));
                painter.setPen(Qt::black);
                y += filetto();
            }
        }
        if (troncata)
            tagli << tabella->taglio;
    }
    for (qsizetype i = primaDellaTabella; i < voci.size(); ++i)
        scrivi(voci[i]);
    painter.restore();
    return tagli;
}

void Disegno::contorno(const QRectF &mm, const QString &numero)
{
    painter.save();
    painter.setPen(QPen(Qt::black, 0.2 * pxX));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(inPunti(mm));
    painter.setClipRect(inPunti(mm));
    painter.setFont(carattere(14, false));
    painter.drawText(inPunti(mm), Qt::AlignCenter, numero);
    painter.restore();
}

bool preparaA4(QPagedPaintDevice *device)
{
    // On a printer the page's coordinates start at the paper's corner, where the sheet's
    // measures start, whatever margins the printer keeps.
    if (auto *printer = dynamic_cast<QPrinter *>(device))
        printer->setFullPage(true);
    const QPageLayout a4(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                         QPageLayout::Millimeter);
    if (device->setPageLayout(a4))
        return true;
    // A printer that cannot print to the edge keeps its own margins; the labels still
    // stand where the sheet has them.
    return device->setPageSize(a4.pageSize()) && device->setPageOrientation(QPageLayout::Portrait);
}

QString elenco(const QStringList &parti)
{
    return parti.join(QStringLiteral(", "));
}

// What a label prints of text from outside: without the invisible characters that would
// turn it around (a right-to-left override in a section's name).
Etichetta visibile(Etichetta e)
{
    for (QString *t : {&e.sezione, &e.nome, &e.indirizzo, &e.capCitta, &e.call, &e.manager})
        *t = testoVisibile(*t);
    for (RigaQso &r : e.qso)
        for (QString *t : {&r.data, &r.ora, &r.banda, &r.modo, &r.rst})
            *t = testoVisibile(*t);
    return e;
}

}  // namespace

QList<FormatoEtichette> formatiEtichette()
{
    // 21 to a sheet: 2.54 mm between the columns (pitch 66.04 mm), rows touching.
    // 14 to a sheet: 2.5 mm between the columns (pitch 101.6 mm), rows touching.
    // 24 to a sheet: edge to edge across, rows touching, half a millimetre above and below.
    return {foglio(3, 7, 63.5, 38.1, 2.54), foglio(2, 7, 99.1, 38.1, 2.5), foglio(3, 8, 70, 37, 0)};
}

QString controllaFormato(const FormatoEtichette &f)
{
    if (f.colonne < 1 || f.righe < 1)
        return QStringLiteral("Il foglio deve avere almeno una colonna e una riga di etichette.");
    for (double v : {f.larghezza, f.altezza, f.margineSinistro, f.margineSuperiore, f.passoOrizzontale,
                     f.passoVerticale})
        if (!std::isfinite(v))
            return QStringLiteral("Le misure del foglio di etichette non sono valide.");
    if (f.larghezza < MINIMO_LARGO - TOLLERANZA || f.altezza < MINIMO_ALTO - TOLLERANZA)
        return QStringLiteral("Le etichette sono troppo piccole: servono almeno %1×%2 mm.")
            .arg(numero(MINIMO_LARGO), numero(MINIMO_ALTO));
    if (f.margineSinistro < -TOLLERANZA || f.margineSuperiore < -TOLLERANZA)
        return QStringLiteral("I margini del foglio non possono essere negativi.");
    if (f.colonne > 1 && f.passoOrizzontale < f.larghezza - TOLLERANZA)
        return QStringLiteral("Le etichette si sovrappongono: il passo orizzontale (%1 mm) è minore della "
                              "larghezza (%2 mm).")
            .arg(numero(f.passoOrizzontale), numero(f.larghezza));
    if (f.righe > 1 && f.passoVerticale < f.altezza - TOLLERANZA)
        return QStringLiteral(
                   "Le etichette si sovrappongono: il passo verticale (%1 mm) è minore dell'altezza "
                   "(%2 mm).")
            .arg(numero(f.passoVerticale), numero(f.altezza));
    const double destra = f.margineSinistro + (f.colonne - 1) * f.passoOrizzontale + f.larghezza;
    if (destra > A4_LARGO + TOLLERANZA)
        return QStringLiteral("Le etichette escono dal foglio A4: arrivano a %1 mm dal bordo sinistro, il "
                              "foglio è largo %2 mm.")
            .arg(numero(destra), numero(A4_LARGO));
    const double sotto = f.margineSuperiore + (f.righe - 1) * f.passoVerticale + f.altezza;
    if (sotto > A4_ALTO + TOLLERANZA)
        return QStringLiteral("Le etichette escono dal foglio A4: arrivano a %1 mm dal bordo superiore, il "
                              "foglio è alto %2 mm.")
            .arg(numero(sotto), numero(A4_ALTO));
    return {};
}

QRectF rettangoloEtichetta(const FormatoEtichette &f, int posizione)
{
    const int i = posizione - 1;
    const int colonne = std::max(1, f.colonne);
    return QRectF(f.margineSinistro + (i % colonne) * f.passoOrizzontale,
                  f.margineSuperiore + (i / colonne) * f.passoVerticale, f.larghezza, f.altezza);
}

EsitoEtichette disegnaEtichette(QPagedPaintDevice *device, const FormatoEtichette &formato, int prima,
                                const QList<Etichetta> &etichette)
{
    EsitoEtichette esito;
    if (!device) {
        esito.errore = QStringLiteral("Nessuna stampante o file su cui stampare le etichette.");
        return esito;
    }
    esito.errore = controllaFormato(formato);
    if (!esito.errore.isEmpty())
        return esito;
    if (prima < 1 || prima > formato.perFoglio()) {
        esito.errore =
            QStringLiteral("L'etichetta da cui iniziare deve essere tra 1 e %1.").arg(formato.perFoglio());
        return esito;
    }
    if (etichette.isEmpty())
        return esito;
    if (!preparaA4(device)) {
        esito.errore = QStringLiteral("La stampante non accetta il foglio A4.");
        return esito;
    }
    Disegno disegno(device);
    if (!disegno.inizia()) {
        esito.errore = QStringLiteral("Impossibile iniziare la stampa delle etichette.");
        return esito;
    }
    esito.pagine = 1;
    int posizione = prima;
    for (qsizetype i = 0; i < etichette.size(); ++i) {
        if (posizione > formato.perFoglio()) {
            device->newPage();
            ++esito.pagine;
            posizione = 1;
        }
        const Etichetta e = visibile(etichette[i]);
        // The warning names the label by its place on the sheet, as the user counts it.
        const int numero = posizione;
        const QRectF posto = rettangoloEtichetta(formato, posizione++);
        QStringList tagli;
        if (e.tipo == Etichetta::Tipo::Indirizzo) {
            QList<Voce> voci;
            if (!e.nome.isEmpty())
                voci << Voce{e.nome, 12, true, QStringLiteral("nome troncato")};
            if (!e.indirizzo.isEmpty())
                voci << Voce{e.indirizzo, 11, false, QStringLiteral("indirizzo troncato")};
            if (!e.capCitta.isEmpty())
                voci << Voce{e.capCitta, 11, false, QStringLiteral("CAP e città troncati")};
            for (Voce &v : voci)
                v.aCapo = true;
            tagli = disegno.componi(posto, voci, nullptr, int(voci.size()));
        } else {
            QList<Voce> voci;
            voci << Voce{QStringLiteral("A: ") + e.call, 12, true, QStringLiteral("nominativo troncato")};
            if (!e.manager.isEmpty())
                voci << Voce{QStringLiteral("via ") + e.manager, 9, false,
                             QStringLiteral("manager troncato")};
            const int primaDellaTabella = int(voci.size());
            Tabella tabella;
            tabella.spazioSopra = 1;
            tabella.taglio = QStringLiteral("contatti troncati");
            if (!e.qso.isEmpty()) {
                tabella.righe << QStringList{QStringLiteral("Data"), QStringLiteral("UTC"),
                                             QStringLiteral("Banda"), QStringLiteral("Modo"),
                                             QStringLiteral("RST")};
                for (qsizetype q = 0; q < e.qso.size() && q < QSO_PER_ETICHETTA; ++q) {
                    const RigaQso &r = e.qso[q];
                    tabella.righe << QStringList{r.data, r.ora, r.banda, r.modo, r.rst};
                }
            }
            Voce saluto{QStringLiteral("TNX QSO PSE QSL"), 9, true, QStringLiteral("saluto troncato")};
            saluto.spazioSopra = 1;
            voci << saluto;
            tagli = disegno.componi(posto, voci, &tabella, primaDellaTabella);
            const qsizetype oltre = e.qso.size() - QSO_PER_ETICHETTA;
            if (oltre == 1)
                tagli << QStringLiteral("1 contatto oltre i primi %1 non stampato").arg(QSO_PER_ETICHETTA);
            else if (oltre > 1)
                tagli << QStringLiteral("%1 contatti oltre i primi %2 non stampati")
                             .arg(oltre)
                             .arg(QSO_PER_ETICHETTA);
        }
        if (!tagli.isEmpty()) {
            QString chi = esito.pagine > 1
                              ? QStringLiteral("Foglio %1, etichetta %2").arg(esito.pagine).arg(numero)
                              : QStringLiteral("Etichetta %1").arg(numero);
            if (!e.sezione.isEmpty())
                chi += QStringLiteral(" (sezione %1)").arg(e.sezione);
            esito.avvisi << chi + QStringLiteral(": ") + elenco(tagli);
        }
    }
    disegno.finisci();
    return esito;
}

EsitoEtichette disegnaFoglioProva(QPagedPaintDevice *device, const FormatoEtichette &formato)
{
    EsitoEtichette esito;
    if (!device) {
        esito.errore = QStringLiteral("Nessuna stampante o file su cui stampare le etichette.");
        return esito;
    }
    esito.errore = controllaFormato(formato);
    if (!esito.errore.isEmpty())
        return esito;
    if (!preparaA4(device)) {
        esito.errore = QStringLiteral("La stampante non accetta il foglio A4.");
        return esito;
    }
    Disegno disegno(device);
    if (!disegno.inizia()) {
        esito.errore = QStringLiteral("Impossibile iniziare la stampa delle etichette.");
        return esito;
    }
    for (int n = 1; n <= formato.perFoglio(); ++n)
        disegno.contorno(rettangoloEtichetta(formato, n), QString::number(n));
    disegno.finisci();
    esito.pagine = 1;
    return esito;
}

}  // namespace reports
