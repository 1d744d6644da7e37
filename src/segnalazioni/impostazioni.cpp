#include "segnalazioni/impostazioni.h"

#include "app/profilo.h"

#include <functional>

namespace segnalazioni {

namespace {

constexpr int LUNGHEZZA_MASSIMA = 255;

// A value cut to its first characters would be another node or address: it is not used
// (the default holds), and the first such key is named in *errore.
QString valore(const QString &fileini, const QString &sezione, const char *chiave, QString *errore)
{
    const profilo::Lettura l =
        profilo::leggi(fileini, sezione, QLatin1String(chiave), QString(), LUNGHEZZA_MASSIMA + 1);
    if (l.troppoLungo()) {
        if (errore->isEmpty())
            *errore = QStringLiteral("Il valore di %1 nella sezione [%2] di Tarvoni.ini è troppo lungo (%3 "
                                     "caratteri, al massimo %4): non è stato usato, correggerlo.")
                          .arg(QLatin1String(chiave), sezione)
                          .arg(l.lunghezza)
                          .arg(LUNGHEZZA_MASSIMA);
        return QString();
    }
    return l.testo.trimmed();
}

quint16 porta(const QString &testo, quint16 predefinita)
{
    bool ok = false;
    const uint p = testo.toUInt(&ok);
    return ok && p >= 1 && p <= 65535 ? quint16(p) : predefinita;
}

bool interruttore(const QString &testo, bool predefinito)
{
    if (testo == u'1')
        return true;
    if (testo == u'0')
        return false;
    return predefinito;
}

QString testoInterruttore(bool acceso)
{
    return acceso ? QStringLiteral("1") : QStringLiteral("0");
}

// One key of the file and how it reads from the settings.
struct Chiave
{
    const QString &sezione;
    const char *nome;
    std::function<QString(const diretta::Impostazioni &)> testo;
};

const Chiave CHIAVI[] = {
    {SEZIONE_CLUSTER, "host", [](const diretta::Impostazioni &i) { return i.host.trimmed(); }},
    {SEZIONE_CLUSTER, "porta", [](const diretta::Impostazioni &i) { return QString::number(i.porta); }},
    {SEZIONE_CLUSTER, "call", [](const diretta::Impostazioni &i) { return i.call.trimmed(); }},
    {SEZIONE_CLUSTER, "avvio",
     [](const diretta::Impostazioni &i) { return testoInterruttore(i.clusterAllAvvio); }},
    {SEZIONE_WSJTX, "indirizzo", [](const diretta::Impostazioni &i) { return i.indirizzoWsjtx.trimmed(); }},
    {SEZIONE_WSJTX, "porta", [](const diretta::Impostazioni &i) { return QString::number(i.portaWsjtx); }},
    {SEZIONE_WSJTX, "multicast", [](const diretta::Impostazioni &i) { return i.multicastWsjtx.trimmed(); }},
    {SEZIONE_WSJTX, "registra",
     [](const diretta::Impostazioni &i) { return testoInterruttore(i.registraWsjtx); }},
    {SEZIONE_SEGNALAZIONI, "ore",
     [](const diretta::Impostazioni &i) { return QString::number(i.oreAvvisi); }},
    {SEZIONE_SEGNALAZIONI, "lavorate",
     [](const diretta::Impostazioni &i) { return testoInterruttore(i.avvisaLavorate); }},
    {SEZIONE_SEGNALAZIONI, "suono",
     [](const diretta::Impostazioni &i) { return testoInterruttore(i.suono); }},
};

}  // namespace

diretta::Impostazioni leggiImpostazioni(const QString &fileini, QString *errore)
{
    QString proprio;
    if (!errore)
        errore = &proprio;
    errore->clear();
    const auto valore = [&](const QString &sezione, const char *chiave) {
        return segnalazioni::valore(fileini, sezione, chiave, errore);
    };
    diretta::Impostazioni i;
    i.host = valore(SEZIONE_CLUSTER, "host");
    i.porta = porta(valore(SEZIONE_CLUSTER, "porta"), i.porta);
    i.call = valore(SEZIONE_CLUSTER, "call").toUpper();
    i.clusterAllAvvio = interruttore(valore(SEZIONE_CLUSTER, "avvio"), i.clusterAllAvvio);

    const QString indirizzo = valore(SEZIONE_WSJTX, "indirizzo");
    if (!indirizzo.isEmpty())
        i.indirizzoWsjtx = indirizzo;
    i.portaWsjtx = porta(valore(SEZIONE_WSJTX, "porta"), i.portaWsjtx);
    i.multicastWsjtx = valore(SEZIONE_WSJTX, "multicast");
    i.registraWsjtx = interruttore(valore(SEZIONE_WSJTX, "registra"), i.registraWsjtx);

    bool ok = false;
    const int ore = valore(SEZIONE_SEGNALAZIONI, "ore").toInt(&ok);
    if (ok && ore >= 1)
        i.oreAvvisi = ore;
    i.avvisaLavorate = interruttore(valore(SEZIONE_SEGNALAZIONI, "lavorate"), i.avvisaLavorate);
    i.suono = interruttore(valore(SEZIONE_SEGNALAZIONI, "suono"), i.suono);
    return i;
}

bool scriviImpostazioni(const QString &fileini, const diretta::Impostazioni &prima,
                        const diretta::Impostazioni &dopo)
{
    bool scritto = true;
    for (const Chiave &c : CHIAVI) {
        const QString nuovo = c.testo(dopo);
        if (nuovo != c.testo(prima))
            scritto = profilo::scrivi(fileini, c.sezione, QLatin1String(c.nome), nuovo) && scritto;
    }
    return scritto;
}

}  // namespace segnalazioni
