/*
 * Turns status letters into display names and colours, picks the report a mode implies, and
 * decides from section counts which application is allowed.
 */
#include "registro/diploma.h"

namespace diploma {

QString nomeStato(const QString &lettera)
{
    if (lettera == STATO_LAVORATO)
        return QStringLiteral("Lavorato");
    if (lettera == STATO_CONFERMATO)
        return QStringLiteral("Confermato");
    if (lettera == STATO_ACCREDITATO)
        return QStringLiteral("Accreditato");
    return QStringLiteral("Non lavorato");
}

quint32 coloreStato(const QString &lettera)
{
    if (lettera == STATO_LAVORATO)
        return 0xFFF09A1A;
    if (lettera == STATO_CONFERMATO)
        return 0xFF2EA03C;
    if (lettera == STATO_ACCREDITATO)
        return 0xFF255FD0;
    return 0xFFD02525;
}

// Matching is exact and case-sensitive, so "ssb" gets 599.
QString rapportoPerModo(const QString &modo)
{
    return modo == QLatin1String("SSB") || modo == QLatin1String("AM") || modo == QLatin1String("FM")
               ? QStringLiteral("59")
               : QStringLiteral("599");
}

// The full application is checked first: 60 confirmed with 50 credited gives Diploma, 30 confirmed
// with 50 credited gives Avanzamento, and 30 with 49 gives Nessuna.
Richiesta richiestaPossibile(int confermate, int accreditate)
{
    if (confermate >= CONFERMATE_PER_DIPLOMA)
        return Richiesta::Diploma;
    if (accreditate >= ACCREDITATE_PER_AVANZAMENTO && confermate >= CONFERMATE_PER_AVANZAMENTO)
        return Richiesta::Avanzamento;
    return Richiesta::Nessuna;
}

}  // namespace diploma
