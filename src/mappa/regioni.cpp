/*
 * Maps province codes to region names from one table kept in north-to-south order. tabella builds,
 * on first use, a hash from each blank-separated code to its region. regioni builds the ordered
 * name list from the same table. regioneDi trims and upper-cases the code before the lookup, so
 * the hash keys must stay upper case as written in the table.
 */
#include "mappa/regioni.h"

#include <QHash>

namespace mappa {

namespace {

struct Regione
{
    const char *nome;
    const char *province;  // codes separated by blanks
};

// clang-format off
const Regione kRegioni[] = {
    {"Valle d'Aosta", "AO"},
    {"Piemonte", "TO VC NO CN AT AL BI VB"},
    {"Lombardia", "VA CO SO MI BG BS PV CR MN LC LO MB"},
    {"Trentino-Alto Adige", "BZ TN"},
    {"Veneto", "VR VI BL TV VE PD RO"},
    {"Friuli-Venezia Giulia", "UD GO TS PN"},
    {"Liguria", "IM SV GE SP"},
    {"Emilia-Romagna", "PC PR RE MO BO FE RA FC FO RN"},
    {"Toscana", "MS LU PT FI LI PI AR SI GR PO"},
    {"Umbria", "PG TR"},
    {"Marche", "PU PS AN MC AP FM"},
    {"Lazio", "VT RI RM LT FR"},
    {"Abruzzo", "AQ TE PE CH"},
    {"Molise", "CB IS"},
    {"Campania", "CE BN NA AV SA"},
    {"Puglia", "FG BA TA BR LE BT"},
    {"Basilicata", "PZ MT"},
    {"Calabria", "CS CZ RC KR VV"},
    {"Sicilia", "TP PA ME AG CL EN CT RG SR"},
    {"Sardegna", "SS NU CA OR SU OT OG VS CI"},
};
// clang-format on

const QHash<QString, QString> &tabella()
{
    static const QHash<QString, QString> t = [] {
        QHash<QString, QString> h;
        for (const Regione &r : kRegioni)
            for (const QString &sigla : QString::fromLatin1(r.province).split(u' '))
                h.insert(sigla, QString::fromUtf8(r.nome));
        return h;
    }();
    return t;
}

}  // namespace

const QStringList &regioni()
{
    static const QStringList nomi = [] {
        QStringList l;
        for (const Regione &r : kRegioni)
            l << QString::fromUtf8(r.nome);
        return l;
    }();
    return nomi;
}

QString regioneDi(const QString &provincia)
{
    // A code missing from the table yields an empty QString, which is value's default.
    return tabella().value(provincia.trimmed().toUpper());
}

}  // namespace mappa
