// Draws the program's artwork — the emblem of the main window and the program's icon — at
// the normal size and at twice the size for screens of double density, into a folder:
//   tarvoni-disegni <folder>     writes emblema.jpg, emblema@2x.jpg, Tarvoni.png, Tarvoni@2x.png
// The files in data/ were made with it; run it again after changing the drawing.

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

const QColor BLU_SCURO(27, 64, 144), BLU_CHIARO(77, 132, 215), GIALLO(255, 209, 61);

// The emblem, 462 x 329 at scala 1: a mast with its waves in a ring, the name below.
QImage emblema(int scala)
{
    QImage img(QSize(462, 329) * scala, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(scala, scala);
    QLinearGradient sfondo(0, 0, 0, 329);
    sfondo.setColorAt(0, BLU_SCURO);
    sfondo.setColorAt(1, BLU_CHIARO);
    p.fillRect(QRectF(0, 0, 462, 329), sfondo);

    p.setPen(QPen(Qt::white, 5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(231, 123), 90, 90);

    QPen antenna(GIALLO, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(antenna);
    p.drawLine(QPointF(231, 80), QPointF(231, 195));
    p.drawLine(QPointF(231, 112), QPointF(200, 192));
    p.drawLine(QPointF(231, 112), QPointF(262, 192));
    // Waves on either side of the top of the mast.
    for (int k = 1; k <= 2; ++k) {
        const QRectF onda(231 - 16 * k - 4, 80 - 24 * k, 2 * (16 * k + 4), 48 * k);
        p.drawArc(onda, 110 * 16, 140 * 16);
        p.drawArc(onda, -70 * 16, 140 * 16);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(GIALLO);
    p.drawEllipse(QPointF(231, 80), 8, 8);

    QFont nome(QStringLiteral("DejaVu Sans"));
    nome.setBold(true);
    nome.setPixelSize(32);
    p.setFont(nome);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 246, 462, 40), Qt::AlignCenter, QStringLiteral("TARVONI"));
    QFont motto(QStringLiteral("DejaVu Sans"));
    motto.setPixelSize(17);
    p.setFont(motto);
    p.setPen(QColor(232, 240, 252));
    p.drawText(QRectF(0, 285, 462, 26), Qt::AlignCenter, QStringLiteral("Diploma delle sezioni"));
    return img;
}

// The icon, 64 x 64 at scala 1: the mast under its dome on a rounded blue square.
QImage icona(int scala)
{
    QImage img(QSize(64, 64) * scala, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scala, scala);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(26, 63, 143));
    p.drawRoundedRect(QRectF(1, 1, 62, 62), 11, 11);

    p.setPen(QPen(GIALLO, 5, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(32, 20), QPointF(32, 57));
    p.setPen(Qt::NoPen);
    p.setBrush(GIALLO);
    p.drawPolygon(QPolygonF({QPointF(32, 11), QPointF(21, 25), QPointF(43, 25)}));

    QPainterPath cupola;
    cupola.moveTo(14, 35);
    cupola.cubicTo(16, 20, 48, 20, 50, 35);
    cupola.closeSubpath();
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(cupola);
    return img;
}

}  // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "uso: tarvoni-disegni <cartella>\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    const bool ok = emblema(1).save(dir.filePath(QStringLiteral("emblema.jpg")), "JPG", 92) &&
                    emblema(2).save(dir.filePath(QStringLiteral("emblema@2x.jpg")), "JPG", 92) &&
                    icona(1).save(dir.filePath(QStringLiteral("Tarvoni.png"))) &&
                    icona(2).save(dir.filePath(QStringLiteral("Tarvoni@2x.png")));
    if (!ok)
        std::fprintf(stderr, "impossibile scrivere in %s\n", argv[1]);
    return ok ? 0 : 1;
}
