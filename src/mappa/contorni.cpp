#include "mappa/contorni.h"

#include <QFile>

#include <charconv>
#include <cstdlib>

namespace mappa {

namespace {

constexpr qint64 kScala = 10000;

// One integer of the text, advancing the position; false when there is none.
bool intero(const char *&p, const char *fine, qint64 *valore)
{
    const auto r = std::from_chars(p, fine, *valore);
    if (r.ec != std::errc())
        return false;
    p = r.ptr;
    return true;
}

Contorni fallito(int riga, const QString &motivo)
{
    Contorni c;
    c.errore = QStringLiteral("riga %1: %2").arg(riga).arg(motivo);
    return c;
}

}  // namespace

Contorni leggiContorni(const QByteArray &testo)
{
    Contorni c;
    bool intestazione = false;
    int numero = 0;
    for (const QByteArray &grezza : testo.split('\n')) {
        ++numero;
        const QByteArray riga = grezza.trimmed();
        if (riga.isEmpty() || riga.startsWith('#'))
            continue;
        if (!intestazione) {
            if (riga != "TARVONI-CONTORNI 1")
                return fallito(numero, QStringLiteral("non è un file di contorni"));
            intestazione = true;
            continue;
        }
        if (riga.size() < 2 || (riga[0] != 'C' && riga[0] != 'B') || riga[1] != ' ')
            return fallito(numero, QStringLiteral("tipo di linea sconosciuto"));
        Linea linea;
        linea.confine = riga[0] == 'B';
        const char *p = riga.constData() + 2;
        const char *fine = riga.constData() + riga.size();
        qint64 x = 0, y = 0;
        while (p < fine) {
            while (p < fine && *p == ' ')
                ++p;
            if (p == fine)
                break;
            qint64 dx = 0, dy = 0;
            if (!intero(p, fine, &dx) || p == fine || *p++ != ',' || !intero(p, fine, &dy))
                return fallito(numero, QStringLiteral("punto non valido"));
            if (p < fine && *p != ' ')
                return fallito(numero, QStringLiteral("punto non valido"));
            // Differences beyond the globe would overflow nothing, but mean a damaged file.
            if (std::llabs(dx) > 360 * kScala || std::llabs(dy) > 180 * kScala)
                return fallito(numero, QStringLiteral("coordinate fuori dal globo"));
            x = linea.punti.isEmpty() ? dx : x + dx;
            y = linea.punti.isEmpty() ? dy : y + dy;
            if (std::llabs(x) > 180 * kScala || std::llabs(y) > 90 * kScala)
                return fallito(numero, QStringLiteral("coordinate fuori dal globo"));
            linea.punti.append(QPointF(double(x) / kScala, double(y) / kScala));
        }
        if (linea.punti.size() < 2)
            return fallito(numero, QStringLiteral("linea con meno di due punti"));
        c.linee.append(linea);
    }
    if (!intestazione)
        return fallito(numero, QStringLiteral("non è un file di contorni"));
    return c;
}

Contorni caricaContorni(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        Contorni c;
        c.errore = f.errorString();
        return c;
    }
    return leggiContorni(f.readAll());
}

}  // namespace mappa
