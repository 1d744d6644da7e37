#pragma once
// A PDF as the labels' tests read it back: every word with its box in millimetres
// (pdftotext -bbox) and the pages as pictures (pdftoppm), from poppler-utils.

#include <QDir>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QRectF>
#include <QSizeF>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QXmlStreamReader>

inline constexpr double PT = 25.4 / 72;  // millimetres in a point

struct Parola
{
    int pagina = 0;  // 1-based
    QString testo;
    QRectF mm;
};

inline bool strumento(const char *nome)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(nome)).isEmpty();
}

// Every word of the PDF with its box, from pdftotext; the size of each page in *fogli.
inline QList<Parola> parole(const QString &pdf, QList<QSizeF> *fogli = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-enc"),
                                          QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    QList<Parola> l;
    QXmlStreamReader x(p.readAllStandardOutput());
    int pagina = 0;
    while (!x.atEnd()) {
        if (x.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (x.name() == QLatin1String("page")) {
            ++pagina;
            if (fogli)
                *fogli << QSizeF(x.attributes().value("width").toDouble() * PT,
                                 x.attributes().value("height").toDouble() * PT);
        } else if (x.name() == QLatin1String("word")) {
            const auto a = x.attributes();
            const double x0 = a.value("xMin").toDouble() * PT;
            const double y0 = a.value("yMin").toDouble() * PT;
            const double x1 = a.value("xMax").toDouble() * PT;
            const double y1 = a.value("yMax").toDouble() * PT;
            l << Parola{pagina, x.readElementText(), QRectF(QPointF(x0, y0), QPointF(x1, y1))};
        }
    }
    return l;
}

inline const Parola *cerca(const QList<Parola> &l, const QString &testo, int pagina = 1)
{
    for (const Parola &p : l)
        if (p.testo == testo && p.pagina == pagina)
            return &p;
    return nullptr;
}

// The pages of a PDF in grey at `dpi`.
inline QList<QImage> pagine(const QString &pdf, int dpi)
{
    QTemporaryDir dir;
    QProcess p;
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-gray"),
                                         QStringLiteral("-png"), pdf, dir.filePath("p")});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return {};
    QList<QImage> l;
    for (const QString &f : QDir(dir.path()).entryList({QStringLiteral("p*.png")}, QDir::Files, QDir::Name))
        l << QImage(dir.filePath(f)).convertToFormat(QImage::Format_Grayscale8);
    return l;
}

// The words of a page as one text, in reading order.
inline QStringList testi(const QList<Parola> &l, int pagina = 1)
{
    QStringList t;
    for (const Parola &p : l)
        if (p.pagina == pagina)
            t << p.testo;
    return t;
}
