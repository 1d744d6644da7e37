#pragma once
// QSL labels on A4 sheets of sticky labels: the sheet's measures, what goes on a label, and
// the drawing of a run of labels onto any paged device (printer, PDF, preview), starting at
// any label of a partly used sheet. An address line that does not fit goes on two lines;
// text that still does not fit shrinks to a legible minimum and is then cut with an
// ellipsis, never drawn over the next label; every such cut is told. Text keeps 4 mm from
// the paper's edges, where printers do not print.

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPagedPaintDevice;

namespace reports {

// A sheet of labels, in millimetres from the top-left corner of an A4 page.
struct FormatoEtichette
{
    QString nome;  // as the user picks it: "3×7 (63,5×38,1 mm)"
    int colonne = 3;
    int righe = 7;
    double larghezza = 63.5;  // one label
    double altezza = 38.1;
    double margineSinistro = 0;   // page edge to the first column
    double margineSuperiore = 0;  // page edge to the first row
    double passoOrizzontale = 0;  // left edge to left edge of the next column
    double passoVerticale = 0;    // top edge to top edge of the next row
    int perFoglio() const { return colonne * righe; }
};

// The sheets sold in Italy: 3×7 (63.5×38.1 mm), 2×7 (99.1×38.1 mm), 3×8 (70×37 mm).
QList<FormatoEtichette> formatiEtichette();

// Why the sheet cannot be printed (labels off the A4 page, overlapping, too small), in
// Italian; empty when it can. disegnaEtichette() checks the same.
QString controllaFormato(const FormatoEtichette &formato);

// The place of label `posizione` (1-based, row by row) on its sheet, in millimetres.
QRectF rettangoloEtichetta(const FormatoEtichette &formato, int posizione);

// One contact printed on a QSO label.
struct RigaQso
{
    QString data;  // as the user reads dates
    QString ora;   // UTC, hh:mm
    QString banda;
    QString modo;
    QString rst;
};

struct Etichetta
{
    enum class Tipo { Indirizzo, Qso };
    Tipo tipo = Tipo::Indirizzo;
    QString sezione;  // the section's code, to name a label in a warning
    // Address label: name, street, postcode and town, as Italian post expects.
    QString nome;
    QString indirizzo;
    QString capCitta;
    // QSO label: to whom, the manager it goes through, up to four contacts.
    QString call;
    QString manager;
    QList<RigaQso> qso;
};

struct EsitoEtichette
{
    int pagine = 0;
    // One line per label whose text was cut or whose contacts were left out, naming the
    // label by its place on its sheet (1-based, the sheet too after the first) and its
    // section.
    QStringList avvisi;
    QString errore;  // empty when drawn
};

// Draws the labels on the device from label `prima` (1-based) of the first sheet, row by
// row, a new page for each new sheet. The device's page is set to A4 without margins (a
// printer to its full page), so that the sheet's measures hold from the paper's corner.
// No labels: nothing drawn, no page.
EsitoEtichette disegnaEtichette(QPagedPaintDevice *device, const FormatoEtichette &formato, int prima,
                                const QList<Etichetta> &etichette);

// One sheet with the outline and the number of every label, to print on plain paper and
// hold against a sheet of labels before printing on it.
EsitoEtichette disegnaFoglioProva(QPagedPaintDevice *device, const FormatoEtichette &formato);

}  // namespace reports
