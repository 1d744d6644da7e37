#include "mappa/vistamappa.h"

#include "app/testovisibile.h"
#include "mappa/proiezione.h"
#include "registro/diploma.h"
#include "store/engine/localeformat.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using namespace mappa;

namespace {

constexpr double kScalaMinima = 2;       // the whole world in a small window
constexpr double kScalaMassima = 20000;  // a sub-square fills the window
constexpr double kRaggio = 5;            // of a section's point, in pixels
constexpr double kPresa = 7;             // how near the pointer must be to a point
constexpr double kLarghezzaLegenda = 170;
// Drawn last, so on top: the sections still missing are the ones the map is for.
constexpr std::array<Stato, STATI> kOrdine = {Accreditato, Confermato, Lavorato, NonLavorato};

// What one repaint may spend on the outline, in pixels of length. kIntere: the lines (or
// their stretches near the view) that Qt strokes as polylines, counted whole, outside the
// view too; the shipped outline takes at most 17,000 at zooms up to 300 pixels a degree
// (Italy fills the window at about 90), and so is drawn there exactly as it always was.
// kInchiostro: everything inside the view; the shipped outline never takes more than
// 12,000. With every line slanted across the view a repaint stays under 50 ms
// (bench_mappa).
constexpr double kIntere = 20000;
constexpr double kInchiostro = 300000;
// Around the view, so that a line just outside still shows its edge.
constexpr double kMargineTratto = 4;

const QColor kSfondo(0xF4, 0xF7, 0xFA);
// The ring of a section to be worked that was heard lately: no status has this colour.
const QColor kSentita(0xB0, 0x00, 0xD0);

void disegnaAnello(QPainter &p, const QPointF &c)
{
    p.setPen(QPen(kSentita, 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, kRaggio + 3, kRaggio + 3);
}
const QColor kCosta(0x3A, 0x5A, 0x80);
const QColor kConfine(0x90, 0x90, 0x90);
const QColor kGriglia(0x9C, 0xB4, 0xCC);

QChar lettera(int n)
{
    return QChar(u'A' + n);
}

// The square (four characters) whose south-west corner is at lon, lat.
QString quadrato(double lon, double lat)
{
    const int x = int(std::floor((lon + 180) / 2));
    const int y = int(std::floor(lat + 90));
    return QString() + lettera(x / 10) + lettera(y / 10) + QChar(u'0' + x % 10) + QChar(u'0' + y % 10);
}

// The length of the part of l inside r (Liang-Barsky), and that part in *parte; -1 when no
// part of it is inside.
double lunghezzaDentro(const QLineF &l, const QRectF &r, QLineF *parte = nullptr)
{
    const double dx = l.dx(), dy = l.dy();
    double t0 = 0, t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {l.x1() - r.left(), r.right() - l.x1(), l.y1() - r.top(), r.bottom() - l.y1()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return -1;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    if (t0 > t1)
        return -1;
    if (parte)
        *parte = QLineF(l.pointAt(t0), l.pointAt(t1));
    return (t1 - t0) * l.length();
}

void disegnaPunto(QPainter &p, const QPointF &c, const QColor &colore)
{
    p.setPen(QPen(Qt::white, 1.2));
    p.setBrush(colore);
    p.drawEllipse(c, kRaggio, kRaggio);
}

void disegnaStazione(QPainter &p, const QPointF &c)
{
    const double r = 7;
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(Qt::white);
    p.drawEllipse(c, r, r);
    p.drawLine(c - QPointF(r + 4, 0), c + QPointF(r + 4, 0));
    p.drawLine(c - QPointF(0, r + 4), c + QPointF(0, r + 4));
}

}  // namespace

VistaMappa::VistaMappa(QWidget *parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    setMinimumSize(300, 250);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setCursor(Qt::OpenHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void VistaMappa::impostaScena(const Scena &scena)
{
    m_scena = scena;
    if (!m_evidenziata.isEmpty() && !m_scena.punto(m_evidenziata))
        m_evidenziata.clear();
    update();
}

void VistaMappa::impostaContorni(const Contorni &contorni)
{
    m_coste.clear();
    m_confini.clear();
    for (const Linea &l : contorni.linee) {
        Tratto t;
        t.punti.reserve(l.punti.size());
        for (const QPointF &q : l.punti)
            t.punti.append(proietta(q.x(), q.y()));
        t.limiti = t.punti.boundingRect();
        (l.confine ? m_confini : m_coste).append(t);
    }
    update();
}

void VistaMappa::disegnaTratti(QPainter &p, const QList<Tratto> &tratti, const QRectF &vista,
                               Spesa &spesa) const
{
    // Lines are put on the screen here, not through a transformed path: lines outside the
    // view are skipped and points closer than a pixel to the last one kept are dropped,
    // so a repaint strokes what can be seen and no more.
    //
    // That alone does not bound a repaint. Qt strokes a polyline that crosses or overlaps
    // itself in a time that grows much faster than its length, the parts outside the view
    // included (a line of 5,000 points zigzagging across the view: 23 s). So the lines are
    // stroked whole, as always, only while all of them together are short; otherwise
    // only their stretches near the view are stroked, each cut at the edge; a stretch
    // longer than what is left of that allowance is drawn as separate segments, which Qt
    // draws in a time proportional to their pixels; and the outline stops when the
    // repaint's ink is spent.
    const QRectF dentro = vista.adjusted(-kMargineTratto, -kMargineTratto, kMargineTratto, kMargineTratto);
    QList<QPolygonF> linee;
    double totale = 0;
    for (const Tratto &t : tratti) {
        const QRectF limiti(aSchermo(t.limiti.topLeft()), aSchermo(t.limiti.bottomRight()));
        if (!limiti.adjusted(-1, -1, 1, 1).intersects(vista))
            continue;
        QPolygonF schermo;
        const qsizetype n = t.punti.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QPointF s = aSchermo(t.punti[i]);
            if (i == 0 || i == n - 1 || (s - schermo.last()).manhattanLength() >= 1.0) {
                if (!schermo.isEmpty())
                    totale += QLineF(schermo.last(), s).length();
                schermo.append(s);
            }
        }
        linee.append(schermo);
    }
    if (totale <= spesa.intere && totale <= spesa.inchiostro) {
        for (const QPolygonF &schermo : linee)
            p.drawPolyline(schermo);
        spesa.intere -= totale;
        spesa.inchiostro -= totale;
        return;
    }

    QList<QLineF> segmenti;
    const auto separati = [&](const QPolygonF &tratto) {
        segmenti.clear();
        for (qsizetype i = 1; i < tratto.size() && spesa.inchiostro > 0; ++i) {
            QLineF l(tratto[i - 1], tratto[i]);
            const double d = lunghezzaDentro(l, dentro, &l);
            if (d < 0)
                continue;
            segmenti.append(l);
            spesa.inchiostro -= std::max(d, 1.0);
        }
        p.drawLines(segmenti);
    };
    QPolygonF tratto;
    double visibile = 0;
    QPointF uscita;  // where the stretch's last segment leaves the margin
    const auto chiudi = [&] {
        if (tratto.size() >= 2) {
            tratto.last() = uscita;
            double lunghezza = 0;
            for (qsizetype i = 1; i < tratto.size(); ++i)
                lunghezza += QLineF(tratto[i - 1], tratto[i]).length();
            if (lunghezza <= spesa.intere && visibile <= spesa.inchiostro) {
                p.drawPolyline(tratto);
                spesa.intere -= lunghezza;
                spesa.inchiostro -= visibile;
            } else {
                separati(tratto);
            }
        }
        tratto.clear();
        visibile = 0;
    };
    for (const QPolygonF &schermo : linee) {
        for (qsizetype i = 1; i < schermo.size() && spesa.inchiostro > 0; ++i) {
            QLineF parte;
            const double d = lunghezzaDentro(QLineF(schermo[i - 1], schermo[i]), dentro, &parte);
            if (d < 0) {
                chiudi();
                continue;
            }
            if (tratto.isEmpty())
                tratto.append(parte.p1());
            tratto.append(schermo[i]);
            uscita = parte.p2();
            visibile += d;
        }
        chiudi();
        if (spesa.inchiostro <= 0)
            return;
    }
}

void VistaMappa::impostaGriglia(bool visibile)
{
    m_griglia = visibile;
    update();
}

void VistaMappa::impostaSentite(bool visibili)
{
    m_sentite = visibili;
    update();
}

QPointF VistaMappa::aSchermo(const QPointF &q) const
{
    return q * m_scala + m_origine;
}

QPointF VistaMappa::daSchermo(const QPointF &s) const
{
    return (s - m_origine) / m_scala;
}

void VistaMappa::adatta()
{
    QRectF r;
    for (const Punto &p : m_scena.punti)
        r = r.isNull() ? QRectF(p.pos, QSizeF(0, 0)) : r.united(QRectF(p.pos, QSizeF(0, 0)));
    if (m_scena.stazioneProiettata) {
        const QRectF s(*m_scena.stazioneProiettata, QSizeF(0, 0));
        r = r.isNull() ? s : r.united(s);
    }
    if (r.isNull())  // nothing to show: Italy
        r = QRectF(proietta(6.5, 47.1), proietta(18.6, 36.0));
    // One point, or points on one line, still get a piece of land around them.
    const QPointF centro = r.center();
    r.setWidth(std::max(r.width(), 1.0));
    r.setHeight(std::max(r.height(), 1.0));
    r.moveCenter(centro);
    r = r.marginsAdded(QMarginsF(r.width() * 0.06, r.height() * 0.06, r.width() * 0.06, r.height() * 0.06));

    const QSizeF lato = size().isEmpty() ? QSizeF(600, 500) : QSizeF(size());
    // The legend stands in the top left corner: a wide enough view keeps the sections clear of it.
    const double legenda = lato.width() > 3 * kLarghezzaLegenda ? kLarghezzaLegenda : 0;
    const QRectF area(legenda, 0, lato.width() - legenda, lato.height());
    m_scala = std::clamp(std::min(area.width() / r.width(), area.height() / r.height()), kScalaMinima,
                         kScalaMassima);
    m_origine = area.center() - r.center() * m_scala;
    m_adattaAllaComparsa = size().isEmpty();
    update();
}

void VistaMappa::evidenzia(const QString &codice)
{
    m_evidenziata = codice;
    if (const Punto *p = m_scena.punto(codice)) {
        const QPointF s = aSchermo(p->pos);
        if (!QRectF(rect()).marginsRemoved(QMarginsF(20, 20, 20, 20)).contains(s))
            m_origine += QPointF(width() / 2.0, height() / 2.0) - s;
    }
    update();
}

void VistaMappa::ingrandisci(double fattore, const QPointF &centro)
{
    const double nuova = std::clamp(m_scala * fattore, kScalaMinima, kScalaMassima);
    const double f = nuova / m_scala;
    m_origine = centro - (centro - m_origine) * f;
    m_scala = nuova;
    update();
}

void VistaMappa::sposta(const QPointF &delta)
{
    m_origine += delta;
    update();
}

const Punto *VistaMappa::puntoIn(const QPointF &pos) const
{
    const Punto *migliore = nullptr;
    double distanza = kPresa * kPresa;
    for (const Punto &p : m_scena.punti) {
        const QPointF d = aSchermo(p.pos) - pos;
        const double q = d.x() * d.x() + d.y() * d.y();
        if (q <= distanza) {
            distanza = q;
            migliore = &p;
        }
    }
    return migliore;
}

QString VistaMappa::descrizione(const QPointF &pos) const
{
    const Punto *vicino = puntoIn(pos);
    if (!vicino)
        return {};
    QStringList parti;
    for (const Punto &p : m_scena.punti) {
        // Sections of one locator share a spot: all of them are told.
        if (p.pos != vicino->pos)
            continue;
        const store::Sezione &s = m_scena.sezioni[p.sezione];
        QStringList righe;
        righe << testoVisibile(s.codice) + u' ' + testoVisibile(s.nome);
        if (!s.call.isEmpty())
            righe << QStringLiteral("Call: ") + testoVisibile(s.call);
        QString stato = QStringLiteral("Stato: ") + diploma::nomeStato(s.stato);
        if (m_scena.cartolinaInviata(s))
            stato += QStringLiteral(" (QSL inviata)");
        // A confirmed section is dated by its confirmation; where no kept contact tells
        // that day (a card marked by hand), by its contact.
        QDate giorno = s.giorno();
        if (p.stato == Confermato || p.stato == Accreditato)
            giorno = m_scena.dateConferma.value(s.codice, giorno);
        if (giorno.isValid())
            stato += QStringLiteral(", ") + store::formatUserDate(giorno);
        righe << stato;
        if (p.km)
            righe << QStringLiteral("QRB: %1 km, %2°").arg(*p.km).arg(qRound(*p.azimut) % 360);
        righe << QStringLiteral("Locatore: ") + testoVisibile(s.locatore.trimmed().toUpper());
        parti << righe.join(u'\n');
    }
    return parti.join(QStringLiteral("\n\n"));
}

void VistaMappa::preparaSimboli()
{
    const qreal dpr = devicePixelRatioF();
    if (dpr == m_dprSimboli)
        return;
    m_dprSimboli = dpr;
    const int lato = int(std::ceil((2 * kRaggio + 3) * dpr));
    for (int s = 0; s < STATI; ++s) {
        QPixmap pm(lato, lato);
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        disegnaPunto(p, QPointF(lato / dpr / 2, lato / dpr / 2), colore(Stato(s)));
        m_simboli[s] = pm;
    }
}

void VistaMappa::disegnaGriglia(QPainter &p, const QRectF &area, double scala, const QPointF &origine) const
{
    const QPointF alto = inversa((area.topLeft() - origine) / scala);
    const QPointF basso = inversa((area.bottomRight() - origine) / scala);
    const double lonMin = std::max(-180.0, alto.x()), lonMax = std::min(180.0, basso.x());
    const double latMin = std::max(-LATITUDINE_MASSIMA, basso.y()),
                 latMax = std::min(LATITUDINE_MASSIMA, alto.y());
    if (lonMin >= lonMax || latMin >= latMax)
        return;
    const auto x = [&](double lon) { return lon * scala + origine.x(); };
    const auto y = [&](double lat) { return proietta(0, lat).y() * scala + origine.y(); };

    // Squares (2 by 1 degrees) only where they are wide enough to tell apart; fields always.
    const double latoQuadrato = 2 * scala;
    const bool quadrati = latoQuadrato >= 10;
    const double passoLon = quadrati ? 2 : 20, passoLat = quadrati ? 1 : 10;
    const double lon0 = std::floor((lonMin + 180) / passoLon) * passoLon - 180;
    const double lat0 = std::floor((latMin + 90) / passoLat) * passoLat - 90;
    for (double lon = lon0; lon <= lonMax; lon += passoLon) {
        const bool campo = std::fmod(lon + 180, 20) == 0;
        p.setPen(QPen(kGriglia, campo ? 1.4 : 0.6));
        p.drawLine(QPointF(x(lon), area.top()), QPointF(x(lon), area.bottom()));
    }
    for (double lat = lat0; lat <= latMax; lat += passoLat) {
        const bool campo = std::fmod(lat + 90, 10) == 0;
        p.setPen(QPen(kGriglia, campo ? 1.4 : 0.6));
        p.drawLine(QPointF(area.left(), y(lat)), QPointF(area.right(), y(lat)));
    }

    QFont f = p.font();
    p.setPen(kGriglia.darker(130));
    if (quadrati && latoQuadrato >= 34) {
        f.setPointSizeF(std::clamp(latoQuadrato / 9, 7.0, 11.0));
        p.setFont(f);
        for (double lon = lon0; lon <= lonMax; lon += 2)
            for (double lat = lat0; lat <= latMax; lat += 1)
                p.drawText(QPointF(x(lon) + 3, y(lat + 1) + f.pointSizeF() * 1.5), quadrato(lon, lat));
    } else {
        f.setPointSizeF(10);
        f.setBold(true);
        p.setFont(f);
        for (double lon = lon0; lon <= lonMax; lon += passoLon)
            for (double lat = lat0; lat <= latMax; lat += passoLat)
                if (std::fmod(lon + 180, 20) == 0 && std::fmod(lat + 90, 10) == 0)
                    p.drawText(QPointF(x(lon) + 4, y(lat + 10) + 16), quadrato(lon, lat).left(2));
    }
}

void VistaMappa::disegnaLegenda(QPainter &p, const QRectF &area) const
{
    QFont f = font();
    p.setFont(f);
    const QFontMetricsF fm(f);
    const double riga = std::max(fm.height(), 2 * kRaggio + 4) + 2;
    QStringList testi;
    for (int s = 0; s < STATI; ++s) {
        static const QString lettere[STATI] = {diploma::STATO_NONLAVORATO, diploma::STATO_LAVORATO,
                                               diploma::STATO_CONFERMATO, diploma::STATO_ACCREDITATO};
        testi << QStringLiteral("%1: %2").arg(diploma::nomeStato(lettere[s])).arg(m_scena.conteggi[s]);
    }
    testi << QStringLiteral("Propria stazione");
    int sentite = 0;
    if (m_sentite) {
        for (const Punto &q : m_scena.punti)
            sentite += q.stato == NonLavorato &&
                       m_scena.sentite.contains(m_scena.sezioni[q.sezione].codice.trimmed().toUpper());
        testi << QStringLiteral("Da lavorare, sentite in 7 giorni: %1").arg(sentite);
    }
    double larghezza = 0;
    for (const QString &t : testi)
        larghezza = std::max(larghezza, fm.horizontalAdvance(t));
    const QRectF box(area.left() + 8, area.top() + 8, larghezza + 3 * kRaggio + 22, riga * testi.size() + 8);
    p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
    p.setBrush(QColor(255, 255, 255, 225));
    p.drawRoundedRect(box, 4, 4);
    for (int i = 0; i < testi.size(); ++i) {
        const QPointF c(box.left() + 8 + kRaggio, box.top() + 4 + riga * (i + 0.5));
        if (i < STATI) {
            disegnaPunto(p, c, colore(Stato(i)));
        } else if (i > STATI) {
            disegnaPunto(p, c, colore(NonLavorato));
            disegnaAnello(p, c);
        } else {
            p.save();
            p.translate(c);
            p.scale(0.6, 0.6);
            disegnaStazione(p, QPointF(0, 0));
            p.restore();
        }
        p.setPen(Qt::black);
        p.drawText(QPointF(c.x() + kRaggio + 8, c.y() + fm.ascent() / 2 - 1), testi[i]);
    }
}

void VistaMappa::disegnaVista(QPainter &p, bool simboli) const
{
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF vista(0, 0, width(), height());
    p.fillRect(vista, kSfondo);
    if (m_griglia)
        disegnaGriglia(p, vista, m_scala, m_origine);
    p.setBrush(Qt::NoBrush);
    Spesa spesa{kInchiostro, kIntere};
    p.setPen(QPen(kCosta, 1.2));
    disegnaTratti(p, m_coste, vista, spesa);
    p.setPen(QPen(kConfine, 1.0, Qt::DashLine));
    disegnaTratti(p, m_confini, vista, spesa);

    const QRectF visibile = vista.adjusted(-kRaggio, -kRaggio, kRaggio, kRaggio);
    const double meta =
        m_simboli[0].isNull() ? 0 : m_simboli[0].width() / m_simboli[0].devicePixelRatio() / 2;
    for (Stato s : kOrdine) {
        for (const Punto &q : m_scena.punti) {
            if (q.stato != s)
                continue;
            const QPointF c = aSchermo(q.pos);
            if (!visibile.contains(c))
                continue;
            // The screen draws ready symbols, so thousands of points stay quick; an export
            // draws real circles, which a PDF keeps as shapes.
            if (simboli)
                p.drawPixmap(QPointF(std::round(c.x() - meta), std::round(c.y() - meta)), m_simboli[s]);
            else
                disegnaPunto(p, c, colore(s));
        }
    }
    if (m_sentite) {
        for (const Punto &q : m_scena.punti) {
            const QPointF c = aSchermo(q.pos);
            if (q.stato == NonLavorato && visibile.contains(c) &&
                m_scena.sentite.contains(m_scena.sezioni[q.sezione].codice.trimmed().toUpper()))
                disegnaAnello(p, c);
        }
    }
    if (m_scena.stazioneProiettata)
        disegnaStazione(p, aSchermo(*m_scena.stazioneProiettata));
    if (const Punto *q = m_scena.punto(m_evidenziata)) {
        p.setPen(QPen(Qt::black, 2.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(aSchermo(q->pos), 2.2 * kRaggio, 2.2 * kRaggio);
    }
    disegnaLegenda(p, vista);
}

void VistaMappa::disegna(QPainter &p, const QRectF &area) const
{
    p.save();
    // The export shows what the window shows: the window's view, scaled into the area.
    const double f =
        width() > 0 && height() > 0 ? std::min(area.width() / width(), area.height() / height()) : 1;
    p.translate(area.topLeft());
    p.scale(f, f);
    p.setClipRect(QRectF(0, 0, width(), height()));
    disegnaVista(p, false);
    p.restore();
}

void VistaMappa::paintEvent(QPaintEvent *)
{
    preparaSimboli();
    QPainter p(this);
    disegnaVista(p, true);
}

void VistaMappa::resizeEvent(QResizeEvent *)
{
    if (m_adattaAllaComparsa)
        adatta();
}

void VistaMappa::wheelEvent(QWheelEvent *event)
{
    const int passi = event->angleDelta().y();
    if (passi != 0)
        ingrandisci(std::pow(1.0015, passi), event->position());
    event->accept();
}

void VistaMappa::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_trascina = true;
        m_ultimoMouse = event->position();
        setCursor(Qt::ClosedHandCursor);
    }
}

void VistaMappa::mouseMoveEvent(QMouseEvent *event)
{
    if (m_trascina) {
        sposta(event->position() - m_ultimoMouse);
        m_ultimoMouse = event->position();
    }
}

void VistaMappa::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_trascina = false;
        setCursor(Qt::OpenHandCursor);
    }
}

void VistaMappa::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (const Punto *p = puntoIn(event->position())) {
        const QString codice = m_scena.sezioni[p->sezione].codice;
        evidenzia(codice);
        emit sezioneScelta(codice);
    }
}

bool VistaMappa::event(QEvent *e)
{
    if (e->type() == QEvent::ToolTip) {
        const auto *h = static_cast<QHelpEvent *>(e);
        const QString testo = descrizione(h->pos());
        if (testo.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(h->globalPos(),
                               QStringLiteral("<p style='white-space:pre'>") + testo.toHtmlEscaped() +
                                   QStringLiteral("</p>"),
                               this);
        return true;
    }
    return QWidget::event(e);
}
