#pragma once
// The drawing of the section map: the outline, the locator grid, a point per section
// coloured by status, the own station and the legend. The wheel zooms around the
// pointer, a drag pans, hovering a point shows its section and a double-click chooses it.
// The same drawing serves the screen and the exports.

#include "mappa/contorni.h"
#include "mappa/scena.h"

#include <QPixmap>
#include <QPointer>
#include <QPolygonF>
#include <QWidget>

#include <array>

class VistaMappa : public QWidget
{
    Q_OBJECT

public:
    explicit VistaMappa(QWidget *parent = nullptr);

    // The scene to show; the view keeps its zoom unless adatta() is called.
    void impostaScena(const mappa::Scena &scena);
    const mappa::Scena &scena() const { return m_scena; }
    void impostaContorni(const mappa::Contorni &contorni);

    void impostaGriglia(bool visibile);
    bool griglia() const { return m_griglia; }
    // A ring around the sections to be worked that were heard in the last 7 days.
    void impostaSentite(bool visibili);
    bool sentite() const { return m_sentite; }

    // Fits every section and the own station into the view (Italy when there are none).
    void adatta();
    // Marks a section (empty code: none) and brings it into the view when it is outside.
    void evidenzia(const QString &codice);
    QString evidenziata() const { return m_evidenziata; }

    // Zoom by a factor around a point of the widget; pan by pixels.
    void ingrandisci(double fattore, const QPointF &centro);
    void sposta(const QPointF &delta);

    // Widget position of projected coordinates, and back.
    QPointF aSchermo(const QPointF &proiettato) const;
    QPointF daSchermo(const QPointF &schermo) const;
    double scala() const { return m_scala; }

    // The point under a widget position (within a few pixels), if any; the nearest.
    const mappa::Punto *puntoIn(const QPointF &pos) const;
    // The text shown when hovering a point: every section drawn at that spot.
    QString descrizione(const QPointF &pos) const;

    // Draws the map as shown on the screen into a rectangle of any painter (export).
    void disegna(QPainter &p, const QRectF &area) const;

signals:
    void sezioneScelta(const QString &codice);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void disegnaGriglia(QPainter &p, const QRectF &area, double scala, const QPointF &origine) const;
    void disegnaLegenda(QPainter &p, const QRectF &area) const;
    void disegnaVista(QPainter &p, bool simboli) const;
    void preparaSimboli();

    // A line of the outline, projected, with its bounds.
    struct Tratto
    {
        QPolygonF punti;
        QRectF limiti;
    };
    // What a repaint may still spend on the outline (the amounts are in vistamappa.cpp).
    struct Spesa
    {
        double inchiostro;  // pixels of length inside the view, in all
        double intere;      // pixels of length of the polylines stroked, outside the view too
    };
    // Draws the lines that show in the view, within what is left to spend.
    void disegnaTratti(QPainter &p, const QList<Tratto> &tratti, const QRectF &vista, Spesa &spesa) const;

    mappa::Scena m_scena;
    QList<Tratto> m_coste, m_confini;
    double m_scala = 40;  // pixels per projected unit
    QPointF m_origine;    // widget position of the projected (0, 0)
    bool m_griglia = true;
    bool m_sentite = false;
    bool m_adattaAllaComparsa = true;
    QString m_evidenziata;
    QPointF m_ultimoMouse;
    bool m_trascina = false;
    std::array<QPixmap, mappa::STATI> m_simboli;
    qreal m_dprSimboli = 0;
};
