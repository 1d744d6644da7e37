/*
 * Reads and writes the live-spot settings in Tarvoni.ini. leggiImpostazioni starts from the
 * defaults of diretta::Impostazioni. It replaces most of them with the file's value only when that
 * value passes its checks: the length cap, then a range, 0 or 1, an IP address or a multicast
 * group. Each value refused adds a message to *errore, which is cleared first and then gathers
 * every message of the read. scriviImpostazioni walks CHIAVI and writes only the keys whose text
 * differs between the old and the new settings. Keys the user did not change are left as they are
 * in the file.
 */
#include "segnalazioni/impostazioni.h"

#include "app/profilo.h"

#include <QHostAddress>

#include <functional>

namespace segnalazioni {

namespace {

// Values longer than this are refused whole and never cut.
constexpr int LUNGHEZZA_MASSIMA = 255;

// Each value that cannot be used is named in *errore, with what is used instead; the
// messages of several keys follow one another.
void aggiungi(QString *errore, const QString &testo)
{
    // A blank line separates one key's message from the next.
    if (!errore->isEmpty())
        *errore += QStringLiteral("\n\n");
    *errore += testo;
}

// A value cut to its first characters would be another node or address: it is not used
// (the default holds).
QString valore(const QString &fileini, const QString &sezione, const char *chiave, QString *errore)
{
    const profilo::Lettura l =
        profilo::leggi(fileini, sezione, QLatin1String(chiave), QString(), LUNGHEZZA_MASSIMA + 1);
    if (l.troppoLungo()) {
        aggiungi(errore, QStringLiteral("Il valore di %1 nella sezione [%2] di Tarvoni.ini è troppo lungo (%3 "
                                        "caratteri, al massimo %4): non è stato usato, correggerlo.")
                             .arg(QLatin1String(chiave), sezione)
                             .arg(l.lunghezza)
                             .arg(LUNGHEZZA_MASSIMA));
        // An empty result makes each caller keep its default, and the message names the length
        // found.
        return QString();
    }
    // Spaces around the value are ignored: " 7300 " reads as "7300".
    return l.testo.trimmed();
}

// A value that is not one of its kind: named, with the value used in its place.
void nonValido(QString *errore, const QString &sezione, const char *chiave, const QString &testo,
               const QString &atteso, const QString &usato)
{
    aggiungi(errore, QStringLiteral("Il valore di %1 nella sezione [%2] di Tarvoni.ini (%3) non è valido: deve "
                                    "essere %4. Si usa %5.")
                         .arg(QLatin1String(chiave), sezione, testo, atteso, usato));
}

int intero(const QString &fileini, const QString &sezione, const char *chiave, int minimo, int massimo,
           int predefinito, QString *errore)
{
    const QString testo = valore(fileini, sezione, chiave, errore);
    // A missing or empty key gives the default with no message.
    if (testo.isEmpty())
        return predefinito;
    bool ok = false;
    // Text that is not a whole number fails, and so does a number out of range. For copie (1 to
    // 1000), "0" is named with "un numero da 1 a 1000" and the default is used.
    const int n = testo.toInt(&ok);
    if (ok && n >= minimo && n <= massimo)
        return n;
    nonValido(errore, sezione, chiave, testo, QStringLiteral("un numero da %1 a %2").arg(minimo).arg(massimo),
              QString::number(predefinito));
    return predefinito;
}

quint16 porta(const QString &fileini, const QString &sezione, quint16 predefinita, QString *errore)
{
    // The range 1 to 65535 fits a quint16; port 0 is refused.
    return quint16(intero(fileini, sezione, "porta", 1, 65535, predefinita, errore));
}

bool interruttore(const QString &fileini, const QString &sezione, const char *chiave, bool predefinito,
                  QString *errore)
{
    const QString testo = valore(fileini, sezione, chiave, errore);
    // Only "1" and "0" count: "si" or "true" is named as invalid and the default is kept.
    if (testo == u'1')
        return true;
    if (testo == u'0')
        return false;
    if (!testo.isEmpty())
        nonValido(errore, sezione, chiave, testo, QStringLiteral("0 o 1"),
                  predefinito ? QStringLiteral("1") : QStringLiteral("0"));
    return predefinito;
}

QString testoInterruttore(bool acceso)
{
    return acceso ? QStringLiteral("1") : QStringLiteral("0");
}

// One key of the file and how it reads from the settings.
struct Chiave
{
    // A reference to one of the section-name constants, which last as long as the program.
    const QString &sezione;
    const char *nome;
    std::function<QString(const diretta::Impostazioni &)> testo;
};

// Each entry turns a setting into the text that would be read back: strings trimmed, numbers in
// decimal, switches as 1 or 0. There is no entry for the days in [ascolti], so scriviImpostazioni
// never writes that key.
const Chiave CHIAVI[] = {
    {SEZIONE_CLUSTER, "host", [](const diretta::Impostazioni &i) { return i.host.trimmed(); }},
    {SEZIONE_CLUSTER, "porta", [](const diretta::Impostazioni &i) { return QString::number(i.porta); }},
    {SEZIONE_CLUSTER, "call", [](const diretta::Impostazioni &i) { return i.call.trimmed(); }},
    {SEZIONE_CLUSTER, "avvio",
     [](const diretta::Impostazioni &i) { return testoInterruttore(i.clusterAllAvvio); }},
    {SEZIONE_WSJTX, "indirizzo", [](const diretta::Impostazioni &i) { return i.indirizzoWsjtx.trimmed(); }},
    {SEZIONE_WSJTX, "porta", [](const diretta::Impostazioni &i) { return QString::number(i.portaWsjtx); }},
    {SEZIONE_WSJTX, "multicast", [](const diretta::Impostazioni &i) { return i.multicastWsjtx.trimmed(); }},
    {SEZIONE_WSJTX, "interfaccia", [](const diretta::Impostazioni &i) { return i.interfacciaWsjtx.trimmed(); }},
    {SEZIONE_WSJTX, "registra",
     [](const diretta::Impostazioni &i) { return testoInterruttore(i.registraWsjtx); }},
    {SEZIONE_WSJTX, "copie", [](const diretta::Impostazioni &i) { return QString::number(i.copieWsjtx); }},
    {SEZIONE_SEGNALAZIONI, "ore",
     [](const diretta::Impostazioni &i) { return QString::number(i.oreAvvisi); }},
    {SEZIONE_SEGNALAZIONI, "lavorate",
     [](const diretta::Impostazioni &i) { return testoInterruttore(i.avvisaLavorate); }},
    {SEZIONE_SEGNALAZIONI, "suono",
     [](const diretta::Impostazioni &i) { return testoInterruttore(i.suono); }},
    {SEZIONE_RADIO, "host", [](const diretta::Impostazioni &i) { return i.radio.host.trimmed(); }},
    {SEZIONE_RADIO, "porta", [](const diretta::Impostazioni &i) { return QString::number(i.radio.porta); }},
    {SEZIONE_RADIO, "avvio", [](const diretta::Impostazioni &i) { return testoInterruttore(i.radioAllAvvio); }},
    {SEZIONE_RADIO, "intervallo",
     [](const diretta::Impostazioni &i) { return QString::number(i.radio.intervallo); }},
    {SEZIONE_RADIO, "modello", [](const diretta::Impostazioni &i) { return QString::number(i.radio.modello); }},
    {SEZIONE_RADIO, "dispositivo", [](const diretta::Impostazioni &i) { return i.radio.dispositivo.trimmed(); }},
    {SEZIONE_RADIO, "velocita", [](const diretta::Impostazioni &i) { return QString::number(i.radio.velocita); }},
};

}  // namespace

diretta::Impostazioni leggiImpostazioni(const QString &fileini, QString *errore)
{
    QString proprio;
    // Without a caller's string, messages go to a local one, so the helpers can always write to
    // it.
    if (!errore)
        errore = &proprio;
    // Cleared so that *errore holds only this read's messages.
    errore->clear();
    // This lambda hides the namespace function of the same name, so the call inside it is
    // qualified.
    const auto valore = [&](const QString &sezione, const char *chiave) {
        return segnalazioni::valore(fileini, sezione, chiave, errore);
    };
    diretta::Impostazioni i;
    // The cluster host is taken as read, empty included; the radio host below keeps its default
    // when empty.
    i.host = valore(SEZIONE_CLUSTER, "host");
    i.porta = porta(fileini, SEZIONE_CLUSTER, i.porta, errore);
    // The call is stored in capitals, whatever case the file has.
    i.call = valore(SEZIONE_CLUSTER, "call").toUpper();
    i.clusterAllAvvio = interruttore(fileini, SEZIONE_CLUSTER, "avvio", i.clusterAllAvvio, errore);

    const QString indirizzo = valore(SEZIONE_WSJTX, "indirizzo");
    if (!indirizzo.isEmpty()) {
        // Text that does not parse as an address gives a null QHostAddress, and the default
        // address stays.
        if (QHostAddress(indirizzo).isNull())
            nonValido(errore, SEZIONE_WSJTX, "indirizzo", indirizzo, QStringLiteral("un indirizzo IP"),
                      i.indirizzoWsjtx);
        else
            i.indirizzoWsjtx = indirizzo;
    }
    i.portaWsjtx = porta(fileini, SEZIONE_WSJTX, i.portaWsjtx, errore);
    const QString multicast = valore(SEZIONE_WSJTX, "multicast");
    // 0.0.0.0, a broadcast or a host's address would listen to the whole network.
    if (!multicast.isEmpty() && !QHostAddress(multicast).isMulticast())
        nonValido(errore, SEZIONE_WSJTX, "multicast", multicast,
                  QStringLiteral("un indirizzo di gruppo multicast (da 224.0.0.0 a 239.255.255.255, o ff00::/8)"),
                  QStringLiteral("l'ascolto su %1 senza gruppo").arg(i.indirizzoWsjtx));
    else
        i.multicastWsjtx = multicast;
    // The interface name is taken as written, without a check.
    i.interfacciaWsjtx = valore(SEZIONE_WSJTX, "interfaccia");
    i.registraWsjtx = interruttore(fileini, SEZIONE_WSJTX, "registra", i.registraWsjtx, errore);
    i.copieWsjtx = intero(fileini, SEZIONE_WSJTX, "copie", 1, 1000, i.copieWsjtx, errore);

    const QString hostRadio = valore(SEZIONE_RADIO, "host");
    if (!hostRadio.isEmpty())
        i.radio.host = hostRadio;
    i.radio.porta = porta(fileini, SEZIONE_RADIO, i.radio.porta, errore);
    i.radioAllAvvio = interruttore(fileini, SEZIONE_RADIO, "avvio", i.radioAllAvvio, errore);
    // intervallo must be from 100 to 60000, and modello from 0 to 999999.
    i.radio.intervallo = intero(fileini, SEZIONE_RADIO, "intervallo", 100, 60000, i.radio.intervallo, errore);
    i.radio.modello = intero(fileini, SEZIONE_RADIO, "modello", 0, 999999, i.radio.modello, errore);
    i.radio.dispositivo = valore(SEZIONE_RADIO, "dispositivo");
    i.radio.velocita = intero(fileini, SEZIONE_RADIO, "velocita", 0, 10000000, i.radio.velocita, errore);

    // ore may be from 1 to 8760 (a year of hours); giorni below may be from 1 to 36500.
    i.oreAvvisi = intero(fileini, SEZIONE_SEGNALAZIONI, "ore", 1, 24 * 365, i.oreAvvisi, errore);
    i.avvisaLavorate = interruttore(fileini, SEZIONE_SEGNALAZIONI, "lavorate", i.avvisaLavorate, errore);
    i.suono = interruttore(fileini, SEZIONE_SEGNALAZIONI, "suono", i.suono, errore);
    i.giorniAscolti = intero(fileini, SEZIONE_ASCOLTI, "giorni", 1, 36500, i.giorniAscolti, errore);
    return i;
}

bool scriviImpostazioni(const QString &fileini, const diretta::Impostazioni &prima,
                        const diretta::Impostazioni &dopo)
{
    // A failed write turns scritto false but does not stop the loop. The write is called before
    // the &&, so later keys are still written after an earlier failure.
    bool scritto = true;
    for (const Chiave &c : CHIAVI) {
        const QString nuovo = c.testo(dopo);
        // The compare is against the old settings, not the file: a port that is 7300 both before
        // and after is not written, whatever the file holds.
        if (nuovo != c.testo(prima))
            scritto = profilo::scrivi(fileini, c.sezione, QLatin1String(c.nome), nuovo) && scritto;
    }
    return scritto;
}

}  // namespace segnalazioni
