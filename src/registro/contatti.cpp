#include "registro/contatti.h"

#include "registro/cartoline.h"

#include "registro/diploma.h"

#include <QHash>
#include <QLocale>

#include <charconv>
#include <cmath>
#include <tuple>

namespace adif {

namespace {

struct Banda
{
    const char *nome;
    double da, a;
};

// ADIF's band table.
constexpr Banda BANDE[] = {
    {"2190m", 0.1357, 0.1378}, {"630m", 0.472, 0.479},  {"560m", 0.501, 0.504},
    {"160m", 1.8, 2.0},        {"80m", 3.5, 4.0},       {"60m", 5.06, 5.45},
    {"40m", 7.0, 7.3},         {"30m", 10.1, 10.15},    {"20m", 14.0, 14.35},
    {"17m", 18.068, 18.168},   {"15m", 21.0, 21.45},    {"12m", 24.89, 24.99},
    {"10m", 28.0, 29.7},       {"8m", 40, 45},          {"6m", 50, 54},
    {"5m", 54.000001, 69.9},   {"4m", 70, 71},          {"2m", 144, 148},
    {"1.25m", 222, 225},       {"70cm", 420, 450},      {"33cm", 902, 928},
    {"23cm", 1240, 1300},      {"13cm", 2300, 2450},    {"9cm", 3300, 3500},
    {"6cm", 5650, 5925},       {"3cm", 10000, 10500},   {"1.25cm", 24000, 24250},
    {"6mm", 47000, 47200},     {"4mm", 75500, 81000},   {"2.5mm", 119980, 123000},
    {"2mm", 134000, 149000},   {"1mm", 241000, 250000}, {"submm", 300000, 7500000},
};

// The record form's list value for an ADIF band, 0 when the list has none.
double valoreLista(const char *nome)
{
    for (const diploma::Banda &b : diploma::BANDE)
        if (qstrcmp(b.adif, nome) == 0)
            return b.valore;
    return 0;
}

// ADIF's modes.
const QStringList &modiAdif()
{
    static const QStringList m = {
        QStringLiteral("AM"),      QStringLiteral("ARDOP"),        QStringLiteral("ATV"),
        QStringLiteral("CHIP"),    QStringLiteral("CLO"),          QStringLiteral("CONTESTI"),
        QStringLiteral("CW"),      QStringLiteral("DIGITALVOICE"), QStringLiteral("DOMINO"),
        QStringLiteral("DYNAMIC"), QStringLiteral("FAX"),          QStringLiteral("FM"),
        QStringLiteral("FSK441"),  QStringLiteral("FT8"),          QStringLiteral("HELL"),
        QStringLiteral("ISCAT"),   QStringLiteral("JT4"),          QStringLiteral("JT9"),
        QStringLiteral("JT44"),    QStringLiteral("JT65"),         QStringLiteral("MFSK"),
        QStringLiteral("MSK144"),  QStringLiteral("MT63"),         QStringLiteral("OLIVIA"),
        QStringLiteral("OPERA"),   QStringLiteral("PAC"),          QStringLiteral("PAX"),
        QStringLiteral("PKT"),     QStringLiteral("PSK"),          QStringLiteral("PSK2K"),
        QStringLiteral("Q15"),     QStringLiteral("QRA64"),        QStringLiteral("ROS"),
        QStringLiteral("RTTY"),    QStringLiteral("RTTYM"),        QStringLiteral("SSB"),
        QStringLiteral("SSTV"),    QStringLiteral("T10"),          QStringLiteral("THOR"),
        QStringLiteral("THRB"),    QStringLiteral("TOR"),          QStringLiteral("V4"),
        QStringLiteral("VOI"),     QStringLiteral("WINMOR"),       QStringLiteral("WSPR"),
    };
    return m;
}

// Submodes that name the mode the user knows (and shows in the record form), with the
// ADIF mode they belong to. FT8 is a mode of its own, but some loggers write it under MFSK.
const QHash<QString, QString> &sottomodiNoti()
{
    static const QHash<QString, QString> m = {
        {QStringLiteral("FT4"), QStringLiteral("MFSK")},
        {QStringLiteral("FT8"), QStringLiteral("FT8")},
        {QStringLiteral("FST4"), QStringLiteral("MFSK")},
        {QStringLiteral("FST4W"), QStringLiteral("MFSK")},
        {QStringLiteral("JS8"), QStringLiteral("MFSK")},
        {QStringLiteral("Q65"), QStringLiteral("MFSK")},
        {QStringLiteral("MFSK16"), QStringLiteral("MFSK")},
        {QStringLiteral("PSK31"), QStringLiteral("PSK")},
        {QStringLiteral("PSK63"), QStringLiteral("PSK")},
        {QStringLiteral("PSK125"), QStringLiteral("PSK")},
        {QStringLiteral("C4FM"), QStringLiteral("DIGITALVOICE")},
        {QStringLiteral("DMR"), QStringLiteral("DIGITALVOICE")},
        {QStringLiteral("DSTAR"), QStringLiteral("DIGITALVOICE")},
        {QStringLiteral("FREEDV"), QStringLiteral("DIGITALVOICE")},
        {QStringLiteral("M17"), QStringLiteral("DIGITALVOICE")},
    };
    return m;
}

// Submodes that a file may carry but that the user calls by their mode (USB and LSB are SSB).
const QHash<QString, QString> &altriSottomodi()
{
    static const QHash<QString, QString> m = {
        {QStringLiteral("USB"), QStringLiteral("SSB")},
        {QStringLiteral("LSB"), QStringLiteral("SSB")},
    };
    return m;
}

bool si(QStringView v)
{
    return v.size() == 1 && (v[0] == u'Y' || v[0] == u'y' || v[0] == u'V' || v[0] == u'v');
}

bool cifre(QStringView v)
{
    for (QChar c : v)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// The leading number of a text with a decimal point, as store::leadingNumber reads it
// under C settings ("59+" is 59, "-10" is -10, "x" is 0), without its allocations.
double numeroIniziale(QStringView t)
{
    qsizetype i = 0;
    while (i < t.size() && t[i].isSpace())
        ++i;
    char buffer[64];
    int n = 0;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) {
        if (t[i] == u'-')
            buffer[n++] = '-';
        ++i;
    }
    bool cifra = false;
    while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') {
        if (n == 40)
            return 0;  // far too long to be a frequency or a report
        buffer[n++] = char(t[i].unicode());
        ++i;
        cifra = true;
    }
    if (i < t.size() && t[i] == u'.') {
        const int punto = n;
        buffer[n++] = '.';
        ++i;
        while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') {
            if (n < 60)
                buffer[n++] = char(t[i].unicode());
            ++i;
        }
        if (n == punto + 1)
            --n;
        else
            cifra = true;
    }
    if (!cifra)
        return 0;
    double d = 0;
    // from_chars, unlike strtod, ignores the process locale (Qt sets the user's).
    const auto esito = std::from_chars(buffer, buffer + n, d);
    return esito.ec == std::errc() && std::isfinite(d) ? d : 0;
}

int rapporto(QStringView v)
{
    const double n = numeroIniziale(v);
    return std::abs(n) < 1e9 ? int(n) : 0;
}

QString numero(double v)
{
    return QString::number(v, 'f', QLocale::FloatingPointShortest);
}

// "hh.mm" (also "hh:mm" or "hhmm") to "hhmm"; empty when it is no time.
QString oraAdif(const QString &ora)
{
    QString s = ora.trimmed();
    s.remove(u'.').remove(u':');
    if (s.size() != 4 || !cifre(s) || s.left(2).toInt() > 23 || s.mid(2).toInt() > 59)
        return QString();
    return s;
}

// The fields a contact is read from.
namespace campo {
enum Nome {
    Call,
    Data,
    Ora,
    Modo,
    Sottomodo,
    Propagazione,
    Freq,
    Banda,
    Dato,
    Ricevuto,
    Griglia,
    Qsl,
    Lotw,
    Eqsl,
    DataQsl,
    DataLotw,
    DataEqsl,
    ModoProprio,
    StatoProprio,
    Ascolto,
    Autenticato,
    Nomi
};
}  // namespace campo

// The values of those fields in one record (the first of each name), found in one pass:
// a large file has a hundred thousand records.
class ValoriContatto
{
public:
    explicit ValoriContatto(const Record &r)
    {
        static const QHash<QString, int> indici = {
            {QStringLiteral("CALL"), campo::Call},
            {QStringLiteral("QSO_DATE"), campo::Data},
            {QStringLiteral("TIME_ON"), campo::Ora},
            {QStringLiteral("MODE"), campo::Modo},
            {QStringLiteral("SUBMODE"), campo::Sottomodo},
            {QStringLiteral("PROP_MODE"), campo::Propagazione},
            {QStringLiteral("FREQ"), campo::Freq},
            {QStringLiteral("BAND"), campo::Banda},
            {QStringLiteral("RST_SENT"), campo::Dato},
            {QStringLiteral("RST_RCVD"), campo::Ricevuto},
            {QStringLiteral("GRIDSQUARE"), campo::Griglia},
            {QStringLiteral("QSL_RCVD"), campo::Qsl},
            {QStringLiteral("LOTW_QSL_RCVD"), campo::Lotw},
            {QStringLiteral("EQSL_QSL_RCVD"), campo::Eqsl},
            {QStringLiteral("QSLRDATE"), campo::DataQsl},
            {QStringLiteral("LOTW_QSLRDATE"), campo::DataLotw},
            {QStringLiteral("EQSL_QSLRDATE"), campo::DataEqsl},
            {CAMPO_MODO, campo::ModoProprio},
            {CAMPO_STATO, campo::StatoProprio},
            {QStringLiteral("APP_EQSL_SWL"), campo::Ascolto},
            {QStringLiteral("APP_EQSL_AG"), campo::Autenticato},
        };
        for (const Campo &f : r.campi) {
            const auto it = indici.constFind(f.nome);
            if (it != indici.constEnd() && !v[it.value()])
                v[it.value()] = &f.valore;
        }
    }

    bool presente(campo::Nome n) const { return v[n]; }
    // Without the blanks around it, which the reading keeps.
    QStringView operator[](campo::Nome n) const
    {
        return v[n] ? QStringView(*v[n]).trimmed() : QStringView();
    }

private:
    const QString *v[campo::Nomi] = {};
};

// A date as ADIF writes it (yyyymmdd); null when it is not one.
QDate dataAdif(QStringView d)
{
    return d.size() == 8 && cifre(d)
               ? QDate(int(d.left(4).toInt()), int(d.mid(4, 2).toInt()), int(d.mid(6, 2).toInt()))
               : QDate();
}

// The steps of contatto that can refuse a record return the reason, else an empty text.

QString leggiCall(const ValoriContatto &v, Contatto &c)
{
    c.call = v[campo::Call].toString().toUpper();
    if (c.call.isEmpty())
        return QStringLiteral("manca il nominativo (CALL)");
    c.chiave = chiaveCall(c.call);
    return {};
}

QString leggiData(const ValoriContatto &v, Contatto &c)
{
    const QStringView data = v[campo::Data];
    if (data.isEmpty())
        return QStringLiteral("manca la data (QSO_DATE)");
    c.data = dataAdif(data);
    if (!c.data.isValid())
        return QStringLiteral("data non valida (QSO_DATE %1)").arg(data);
    return {};
}

QString leggiOra(const ValoriContatto &v, Contatto &c)
{
    const QStringView ora = v[campo::Ora];
    if (ora.isEmpty())
        return {};
    QString o = ora.toString();
    o.remove(u':');
    const bool valida = (o.size() == 4 || o.size() == 6) && cifre(o) && o.left(2).toInt() < 24 &&
                        o.mid(2, 2).toInt() < 60 && (o.size() == 4 || o.mid(4, 2).toInt() < 60);
    if (!valida)
        return QStringLiteral("ora non valida (TIME_ON %1)").arg(ora);
    c.ora = o.left(2) + u'.' + o.mid(2, 2);
    return {};
}

void leggiModo(const ValoriContatto &v, Contatto &c)
{
    c.modoAdif = v[campo::Modo].trimmed().toString().toUpper();
    c.sottomodoAdif = v[campo::Sottomodo].trimmed().toString().toUpper();
    // Older files write USB and LSB as the mode: SSB with that submode, as LoTW has it.
    if (const auto it = altriSottomodi().constFind(c.modoAdif); it != altriSottomodi().constEnd()) {
        if (c.sottomodoAdif.isEmpty())
            c.sottomodoAdif = c.modoAdif;
        c.modoAdif = it.value();
    }
    c.modo = v.presente(campo::ModoProprio)
                 ? v[campo::ModoProprio].toString().toUpper()
                 : modoDaAdif(v[campo::Modo], v[campo::Sottomodo], v[campo::Propagazione]);
    if (c.modoAdif.isEmpty() && !c.modo.isEmpty())
        c.modoAdif = c.modo;  // the program's own mode text, or SAT
}

// FREQ counts only as a plain decimal inside a band, and inside BAND when the file
// gives one; else BAND alone says the band (1e308 with 20m is 20 m, not 1 MHz).
void leggiBanda(const ValoriContatto &v, Contatto &c)
{
    const QString bandaFile = [&] {
        const QString b = v[campo::Banda].trimmed().toString().toLower();
        if (frequenzaDaBanda(b) > 0)
            return b;
        // Some writers leave out the unit ("40"): metres, when that is a band.
        if (decimaleSemplice(b) > 0 && frequenzaDaBanda(b + u'm') > 0)
            return b + u'm';
        return QString();
    }();
    const double f = decimaleSemplice(v[campo::Freq]);
    const QString bandaFreq = f > 0 ? bandaAdif(f) : QString();
    if (!bandaFreq.isEmpty() && (bandaFile.isEmpty() || bandaFile == bandaFreq)) {
        c.frequenzaEsatta = f;
        c.frequenza = f;
        c.banda = bandaFreq;
    } else {
        c.banda = bandaFile;
        c.frequenza = frequenzaDaBanda(bandaFile);
    }
}

// An eQSL inbox is written by the other station: its RST_SENT is the report we received.
void leggiRapporti(const ValoriContatto &v, Origine origine, Contatto &c)
{
    const bool eqsl = origine == Origine::Eqsl;
    c.rstDatoTesto = v[eqsl ? campo::Ricevuto : campo::Dato].trimmed().toString();
    c.rstRicevutoTesto = v[eqsl ? campo::Dato : campo::Ricevuto].trimmed().toString();
    c.rstDato = rapporto(c.rstDatoTesto);
    c.rstRicevuto = rapporto(c.rstRicevutoTesto);
}

void leggiConferme(const ValoriContatto &v, Origine origine, Contatto &c)
{
    const auto dataDi = [&v](campo::Nome n) { return dataAdif(v[n].trimmed()); };
    // A listener's report through eQSL confirms no contact.
    const bool ascolto = si(v[campo::Ascolto].trimmed());
    c.eqslAg = si(v[campo::Autenticato].trimmed());
    if (origine == Origine::SchedeLotw) {
        // Cards that LoTW checked: each record is a paper confirmation, whatever else it says.
        c.conferme |= ConfermaCartacea;
        c.dataCartacea = dataDi(campo::DataQsl);
        return;
    }
    if (origine == Origine::Eqsl) {
        // QSL_SENT and QSL_RCVD there are the sender's: only the eQSL itself counts.
        c.conferme |= ConfermaEqsl;
        c.dataEqsl = dataDi(campo::DataEqsl);
        return;
    }
    if (si(v[campo::Qsl])) {
        c.conferme |= origine == Origine::Lotw ? ConfermaLotw : ConfermaCartacea;
        (origine == Origine::Lotw ? c.dataLotw : c.dataCartacea) = dataDi(campo::DataQsl);
    }
    if (si(v[campo::Lotw])) {
        c.conferme |= ConfermaLotw;
        if (!c.dataLotw.isValid())
            c.dataLotw = dataDi(campo::DataLotw);
    }
    if (si(v[campo::Eqsl]) && !ascolto) {
        c.conferme |= ConfermaEqsl;
        c.dataEqsl = dataDi(campo::DataEqsl);
    }
}

}  // namespace

std::optional<Contatto> contatto(const Record &r, Origine origine, QString *errore)
{
    const ValoriContatto v(r);
    if (origine == Origine::Eqsl && si(v[campo::Ascolto].trimmed())) {
        if (errore)
            *errore = QStringLiteral("rapporto d'ascolto (SWL) di eQSL: non conferma un collegamento");
        return std::nullopt;
    }
    Contatto c;
    for (const auto leggi : {leggiCall, leggiData, leggiOra}) {
        const QString perche = leggi(v, c);
        if (!perche.isEmpty()) {
            if (errore)
                *errore = perche;
            return std::nullopt;
        }
    }
    leggiModo(v, c);
    leggiBanda(v, c);
    leggiRapporti(v, origine, c);
    // Upper-cased before the cut: a letter may grow ("ß" is "SS"); "JN35b u" is JN35B.
    c.locatore = v[campo::Griglia].toString().toUpper().left(6).trimmed();
    leggiConferme(v, origine, c);
    if (const auto inviata = registro::invioLetto(r, origine)) {
        c.cartolinaInviata = true;
        c.dataInvio = inviata->data;
        c.viaInvio = inviata->via;
    }
    const QString proprio = v[campo::StatoProprio].toString().toUpper();
    if (proprio == u"L" || proprio == u"C" || proprio == u"A")
        c.statoProprio = proprio;
    return c;
}

bool rapportoLotw(const Record &intestazione)
{
    return intestazione.valore(u"PROGRAMID").compare(u"LoTW", Qt::CaseInsensitive) == 0;
}

bool rapportoSchedeLotw(const Record &intestazione)
{
    return intestazione.valore(u"PROGRAMID").trimmed().compare(u"LoTW qslcards.php", Qt::CaseInsensitive) ==
           0;
}

bool inboxEqsl(const Record &intestazione, const QString &banner)
{
    return intestazione.valore(u"PROGRAMID").startsWith(u"eQSL.cc", Qt::CaseInsensitive) ||
           banner.contains(u"Export from eQSL.cc", Qt::CaseInsensitive);
}

Contatto soloCollegamento(Contatto c)
{
    c.statoProprio.clear();
    c.conferme = 0;
    c.eqslAg = false;
    c.dataCartacea = c.dataLotw = c.dataEqsl = QDate();
    c.cartolinaInviata = false;
    c.dataInvio = QDate();
    c.viaInvio.clear();
    return c;
}

Origine origine(const Lettura &lettura)
{
    if (rapportoLotw(lettura.intestazione))
        return Origine::Lotw;
    if (rapportoSchedeLotw(lettura.intestazione))
        return Origine::SchedeLotw;
    if (inboxEqsl(lettura.intestazione, lettura.banner))
        return Origine::Eqsl;
    return Origine::Log;
}

QString chiaveCall(QStringView call)
{
    const QString s = call.trimmed().toString().toUpper();
    if (!s.contains(u'/'))
        return s;  // the common case: nothing to take away
    // A call ends in the letters of its suffix after the area digit; a country prefix has
    // at most one letter there (VP2V, VK9X, KH6, EA8).
    const auto lettereFinali = [](QStringView v) {
        qsizetype n = 0;
        while (n < v.size() && v[v.size() - 1 - n] >= u'A' && v[v.size() - 1 - n] <= u'Z')
            ++n;
        return n;
    };
    QStringView migliore;
    const auto pezzi = QStringView(s).split(u'/', Qt::SkipEmptyParts);
    for (QStringView p : pezzi) {
        bool lettera = false, cifra = false, altro = false;
        for (QChar ch : p) {
            if (ch >= u'A' && ch <= u'Z')
                lettera = true;
            else if (ch >= u'0' && ch <= u'9')
                cifra = true;
            else
                altro = true;
        }
        if (altro || !lettera || !cifra)
            continue;
        // The order of the parts never decides: K5PI/VP2V and VP2V/K5PI are one station.
        const auto peso = [&](QStringView v) { return std::make_tuple(lettereFinali(v), v.size(), v); };
        if (migliore.isEmpty() || peso(p) > peso(migliore))
            migliore = p;
    }
    return migliore.isEmpty() ? s : migliore.toString();
}

QStringList partiCall(QStringView call)
{
    const QString s = call.trimmed().toString().toUpper();
    QStringList parti{chiaveCall(s)};
    if (!s.contains(u'/'))
        return parti;
    static const QStringList suffissi = {QStringLiteral("P"),  QStringLiteral("M"),   QStringLiteral("MM"),
                                         QStringLiteral("AM"), QStringLiteral("QRP"), QStringLiteral("A")};
    for (QStringView p : QStringView(s).split(u'/', Qt::SkipEmptyParts)) {
        const bool suffisso = suffissi.contains(p) || (p.size() == 1 && p[0] >= u'0' && p[0] <= u'9');
        if (!suffisso && !parti.contains(p))
            parti.append(p.toString());
    }
    return parti;
}

void IndiceCall::aggiungi(QStringView call, int valore)
{
    QList<int> &v = m_valori[chiaveCall(call)];
    if (!v.contains(valore))
        v.append(valore);
}

const QList<int> *IndiceCall::trova(QStringView call) const
{
    for (const QString &p : partiCall(call)) {
        const auto it = m_valori.constFind(p);
        if (it != m_valori.constEnd())
            return &it.value();
    }
    return nullptr;
}

int rango(const QString &stato)
{
    const QString s = stato.trimmed().toUpper();
    return s == u"L" ? 1 : s == u"C" ? 2 : s == u"A" ? 3 : 0;
}

QString statoContatto(const Contatto &c, unsigned conferme)
{
    if (!c.statoProprio.isEmpty())
        return c.statoProprio;
    return confermeCheContano(c, conferme) ? QStringLiteral("C") : QStringLiteral("L");
}

unsigned confermeCheContano(const Contatto &c, unsigned conferme)
{
    unsigned k = c.conferme & conferme & TutteLeConferme;
    if ((conferme & SoloEqslAg) && !c.eqslAg)
        k &= ~unsigned(ConfermaEqsl);
    return k;
}

double frequenzaDaBanda(QStringView banda)
{
    const QStringView b = banda.trimmed();
    for (const Banda &x : BANDE)
        if (b.compare(QLatin1StringView(x.nome), Qt::CaseInsensitive) == 0) {
            const double lista = valoreLista(x.nome);
            return lista != 0 ? lista : x.da;
        }
    return 0;
}

QString bandaDaFrequenza(double mhz)
{
    for (const diploma::Banda &b : diploma::BANDE)
        if (mhz == b.valore)
            return QString::fromLatin1(b.adif);
    for (const Banda &x : BANDE)
        if (mhz >= x.da && mhz <= x.a)
            return QString::fromLatin1(x.nome);
    return QString();
}

QString bandaAdif(double mhz)
{
    for (const Banda &x : BANDE)
        if (mhz >= x.da && mhz <= x.a)
            return QString::fromLatin1(x.nome);
    return QString();
}

double decimaleSemplice(QStringView testo)
{
    const QStringView t = testo.trimmed();
    if (t.isEmpty() || t.size() > 20)
        return 0;
    int punti = 0, cifre = 0;
    for (QChar ch : t) {
        if (ch == u'.')
            ++punti;
        else if (ch >= u'0' && ch <= u'9')
            ++cifre;
        else
            return 0;
    }
    return punti <= 1 && cifre > 0 ? numeroIniziale(t) : 0;
}

bool frequenzaInBanda(double mhz)
{
    for (const Banda &x : BANDE)
        if (mhz >= x.da && mhz <= x.a)
            return true;
    return false;
}

QString modoDaAdif(QStringView mode, QStringView submode, QStringView propMode)
{
    const QString m = mode.trimmed().toString().toUpper();
    const QString s = submode.trimmed().toString().toUpper();
    if (!s.isEmpty() && sottomodiNoti().contains(s))
        return s;
    if (const auto it = altriSottomodi().constFind(m); it != altriSottomodi().constEnd())
        return it.value();  // MODE USB or LSB of older files
    if (m == u"PKT")
        return QStringLiteral("PACKET");
    if (m.isEmpty() && propMode.trimmed().compare(u"SAT", Qt::CaseInsensitive) == 0)
        return QStringLiteral("SAT");
    return m;
}

bool modoAdifNoto(const QString &mode)
{
    return modiAdif().contains(mode.trimmed().toUpper());
}

std::optional<ModoAdif> modoPerAdif(const QString &modo)
{
    const QString m = modo.trimmed().toUpper();
    if (m == u"PACKET")
        return ModoAdif{QStringLiteral("PKT"), {}, {}};
    if (m == u"SAT")
        return ModoAdif{{}, {}, QStringLiteral("SAT")};
    if (modiAdif().contains(m))
        return ModoAdif{m, {}, {}};
    if (const auto it = sottomodiNoti().constFind(m); it != sottomodiNoti().constEnd())
        return ModoAdif{it.value(), m, {}};
    if (const auto it = altriSottomodi().constFind(m); it != altriSottomodi().constEnd())
        return ModoAdif{it.value(), m, {}};
    return std::nullopt;
}

Record recordEsportato(const Esportato &e)
{
    Record r;
    const auto metti = [&r](const QString &nome, const QString &valore) {
        if (!valore.isEmpty())
            r.campi.append({nome, valore});
    };
    metti(QStringLiteral("CALL"), e.nominativo().toUpper());
    const QDate data = QDate::fromString(e.data.trimmed(), Qt::ISODate);
    if (data.isValid())
        metti(QStringLiteral("QSO_DATE"), data.toString(QStringLiteral("yyyyMMdd")));
    metti(QStringLiteral("TIME_ON"), oraAdif(e.ora));

    const QString modo = e.modo.trimmed().toUpper();
    const auto m = modoPerAdif(modo);
    if (m) {
        metti(QStringLiteral("MODE"), m->mode);
        metti(QStringLiteral("SUBMODE"), m->submode);
        metti(QStringLiteral("PROP_MODE"), m->propMode);
    }
    // Where ADIF's own fields would read back as another mode, our field keeps the text.
    const bool modoProprio = !modo.isEmpty() && (!m || modoDaAdif(m->mode, m->submode, m->propMode) != modo);

    // A list value (14 for 20 m, 10 for 30 m) or a band's lower edge, as a contact known
    // only by its band is held, says the band: no FREQ is made up from it. No frequency
    // outside every band is written either.
    const bool soloBanda = e.frequenza == frequenzaDaBanda(bandaDaFrequenza(e.frequenza));
    if (e.frequenza > 0 && std::isfinite(e.frequenza) && frequenzaInBanda(e.frequenza) && !soloBanda)
        metti(QStringLiteral("FREQ"), numero(e.frequenza));
    if (e.frequenza > 0)
        metti(QStringLiteral("BAND"), bandaDaFrequenza(e.frequenza));
    if (e.rstDato != 0)
        metti(QStringLiteral("RST_SENT"), QString::number(e.rstDato));
    if (e.rstRicevuto != 0)
        metti(QStringLiteral("RST_RCVD"), QString::number(e.rstRicevuto));
    metti(QStringLiteral("GRIDSQUARE"), e.locatore.trimmed().toUpper());
    // A record confirmed by hand is a card: C means the QSL arrived.
    const QString stato = e.stato.trimmed().toUpper();
    if (rango(stato) >= 2)
        metti(QStringLiteral("QSL_RCVD"), QStringLiteral("Y"));
    if (modoProprio)
        metti(CAMPO_MODO, modo);
    metti(CAMPO_STATO, stato);
    return r;
}

QByteArray fileEsportato(const QList<Esportato> &contatti, const QDateTime &quando)
{
    QList<Record> record;
    record.reserve(contatti.size());
    for (const Esportato &e : contatti)
        record.append(recordEsportato(e));
    return fileEsportato(record, quando);
}

QByteArray fileEsportato(const QList<Record> &record, const QDateTime &quando)
{
    const QDateTime utc = quando.toUTC();
    Record intestazione;
    intestazione.campi = {
        {QStringLiteral("ADIF_VER"), QStringLiteral("3.1.8")},
        {QStringLiteral("PROGRAMID"), QStringLiteral("Tarvoni")},
        {QStringLiteral("CREATED_TIMESTAMP"), utc.toString(QStringLiteral("yyyyMMdd HHmmss"))},
    };
    return scriviAdi(QStringLiteral("Tarvoni: collegamenti con le sezioni, esportati il %1 UTC.\n"
                                    "Lo stato di ogni sezione (L, C, A) è nel campo %2 del suo collegamento.")
                         .arg(utc.toString(QStringLiteral("dd/MM/yyyy HH:mm")), CAMPO_STATO),
                     intestazione, record);
}

}  // namespace adif
