/*
 * Parses the outline text into lines of longitude and latitude points, and loads it from disk with
 * a size cap. leggiContorni makes one pass over the lines: first the header, then C and B lines,
 * then FINE, checking the declared counts as it goes. On any problem it returns a Contorni holding
 * only an error with the 1-based line number. caricaContorni opens the file and passes at most
 * DIMENSIONE_MASSIMA bytes to leggiContorni.
 */
#include "mappa/contorni.h"

#include "store/sicurezza/letturalimitata.h"

#include <QFile>

#include <charconv>
#include <cstdlib>

namespace mappa {

namespace {

constexpr qint64 kScala = 10000;

// One integer of the text, advancing the position; false when there is none.
bool intero(const char *&p, const char *fine, qint64 *valore)
{
    // from_chars accepts a leading minus but no plus sign or spaces. On failure, p stays where it
    // was.
    const auto r = std::from_chars(p, fine, *valore);
    if (r.ec != std::errc())
        return false;
    p = r.ptr;
    return true;
}

// Returns an empty outline whose error names the line.
Contorni fallito(int riga, const QString &motivo)
{
    Contorni c;
    c.errore = QStringLiteral("riga %1: %2").arg(riga).arg(motivo);
    return c;
}

}  // namespace

Contorni leggiContorni(const QByteArray &testo)
{
    // Larger texts are refused before splitting, so the split copy stays within the limit.
    if (testo.size() > DIMENSIONE_MASSIMA) {
        Contorni c;
        c.errore = QStringLiteral("file troppo grande (oltre %1 MB)").arg(DIMENSIONE_MASSIMA / (1024 * 1024));
        return c;
    }
    Contorni c;
    bool intestazione = false, finito = false;
    qint64 lineeDichiarate = 0, puntiDichiarati = 0, punti = 0;
    int numero = 0;
    // numero counts every physical line, blank and comment lines included, so the numbers in
    // errors match the file's own lines.
    for (const QByteArray &grezza : testo.split('\n')) {
        ++numero;
        const QByteArray riga = grezza.trimmed();
        if (riga.isEmpty() || riga.startsWith('#'))
            continue;
        // After FINE only blank and comment lines may follow.
        if (finito)
            return fallito(numero, QStringLiteral("dati dopo la riga FINE"));
        if (!intestazione) {
            if (riga == "TARVONI-CONTORNI 1")
                return fallito(numero,
                               QStringLiteral("formato vecchio, senza il conto dei punti: serve il file "
                                              "fornito con il programma"));
            const QList<QByteArray> parti = riga.split(' ');
            bool okLinee = false, okPunti = false;
            if (parti.size() == 4) {
                lineeDichiarate = parti[2].toLongLong(&okLinee);
                puntiDichiarati = parti[3].toLongLong(&okPunti);
            }
            // The header must be exactly four words split on single spaces, with non-negative
            // counts. "TARVONI-CONTORNI 2 300 8529" declares 300 lines and 8529 points, while a
            // double space yields an empty word and is refused.
            if (parti.size() != 4 || parti[0] != "TARVONI-CONTORNI" || parti[1] != "2" || !okLinee ||
                !okPunti || lineeDichiarate < 0 || puntiDichiarati < 0)
                return fallito(numero, QStringLiteral("non è un file di contorni"));
            // Every line needs two points or more, so a count of lines above half the point limit
            // could not be filled.
            if (puntiDichiarati > PUNTI_MASSIMI || lineeDichiarate > PUNTI_MASSIMI / 2)
                return fallito(numero, QStringLiteral("troppi punti (%1, al massimo %2)")
                                           .arg(puntiDichiarati)
                                           .arg(PUNTI_MASSIMI));
            intestazione = true;
            continue;
        }
        if (riga == "FINE") {
            // A file cut after a whole line would read as a smaller Italy: the counts say.
            if (c.linee.size() != lineeDichiarate || punti != puntiDichiarati)
                return fallito(numero,
                               QStringLiteral("il file dichiara %1 linee e %2 punti, ne contiene %3 e %4")
                                   .arg(lineeDichiarate)
                                   .arg(puntiDichiarati)
                                   .arg(c.linee.size())
                                   .arg(punti));
            finito = true;
            continue;
        }
        if (riga.size() < 2 || (riga[0] != 'C' && riga[0] != 'B') || riga[1] != ' ')
            return fallito(numero, QStringLiteral("tipo di linea sconosciuto"));
        // Checked before parsing, so an extra line is refused at the line where it appears.
        if (c.linee.size() >= lineeDichiarate)
            return fallito(
                numero,
                QStringLiteral("più linee di quante ne dichiara l'intestazione (%1)").arg(lineeDichiarate));
        Linea linea;
        linea.confine = riga[0] == 'B';
        const char *p = riga.constData() + 2;
        const char *fine = riga.constData() + riga.size();
        qint64 x = 0, y = 0;
        // Points are separated by one or more spaces; trailing spaces just end the loop.
        while (p < fine) {
            while (p < fine && *p == ' ')
                ++p;
            if (p == fine)
                break;
            qint64 dx = 0, dy = 0;
            // A point is an integer, a comma and an integer with nothing in between, so "-5,12"
            // gives dx -5 and dy 12.
            if (!intero(p, fine, &dx) || p == fine || *p++ != ',' || !intero(p, fine, &dy))
                return fallito(numero, QStringLiteral("punto non valido"));
            if (p < fine && *p != ' ')
                return fallito(numero, QStringLiteral("punto non valido"));
            // Differences beyond the globe would overflow nothing, but mean a damaged file.
            if (std::llabs(dx) > 360 * kScala || std::llabs(dy) > 180 * kScala)
                return fallito(numero, QStringLiteral("coordinate fuori dal globo"));
            // The first point is absolute and later ones add to the running x and y. "C
            // 120000,450000 10,-5" yields (12.0, 45.0), then (12.001, 44.9995).
            x = linea.punti.isEmpty() ? dx : x + dx;
            y = linea.punti.isEmpty() ? dy : y + dy;
            if (std::llabs(x) > 180 * kScala || std::llabs(y) > 90 * kScala)
                return fallito(numero, QStringLiteral("coordinate fuori dal globo"));
            // Points are counted across all lines against the header's total.
            if (++punti > puntiDichiarati)
                return fallito(numero, QStringLiteral("più punti di quanti ne dichiara l'intestazione (%1)")
                                           .arg(puntiDichiarati));
            linea.punti.append(QPointF(double(x) / kScala, double(y) / kScala));
        }
        if (linea.punti.size() < 2)
            return fallito(numero, QStringLiteral("linea con meno di due punti"));
        c.linee.append(linea);
    }
    // A text that is empty or holds only comments ends here.
    if (!intestazione)
        return fallito(numero, QStringLiteral("non è un file di contorni"));
    if (!finito)
        return fallito(numero, QStringLiteral("file incompleto: manca la riga FINE"));
    return c;
}

Contorni caricaContorni(const QString &file)
{
    // When the file cannot be opened, the error is QFile's own message.
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        Contorni c;
        c.errore = f.errorString();
        return c;
    }
    // Never more than the limit in memory, whatever size the file reports.
    return leggiContorni(store::leggiAlPiu(f, DIMENSIONE_MASSIMA));
}

}  // namespace mappa
