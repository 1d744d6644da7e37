/*
 * Loads and saves the own station's eight values in section INI_utente of the station file through
 * the profile functions, each method driven by a table that pairs a key name with a pointer to the
 * member it fills. leggi walks its table in order and keeps what each key holds, cut to the
 * returned count and upper-cased where the row says so, or asks through the message routine and
 * puts the row's fallback. scrivi copies each given value into its member first and then writes
 * its key, reporting whether every write succeeded.
 */
#include "app/stazione.h"

#include "app/messageservice.h"
#include "app/profilo.h"

namespace {
const QString SEZIONE = QStringLiteral("INI_utente");
}

void Stazione::leggi(MessageService &messages)
{
    struct Chiave
    {
        const char *nome;
        QString Stazione::*valore;
        bool maiuscolo;
        const char *richiesta;
        QString ripiego;
    };
    const Chiave chiavi[] = {
        {"INI_call", &Stazione::stazcall, true, "Manca Call  .... Continuare ?", QStringLiteral("Call")},
        {"INI_nome", &Stazione::staznome, false, "Manca Nome  .... Continuare ?", QStringLiteral("Utente")},
        {"INI_wwlocator", &Stazione::stazwwlocator, true, "Manca locator  .... Continuare ?",
         LOCATORE_PREDEFINITO},
        {"INI_via", &Stazione::stazvia, false, "Manca Nome via .... Continuare ?",
         QStringLiteral("via dimostrativa")},
        {"INI_città", &Stazione::stazcitta, false, "Manca Nome citta .... Continuare ?",
         QStringLiteral("Città dimostrativa")},
        {"INI_cap", &Stazione::stazcap, false, "Manca codice CAP .... Continuare ?", QStringLiteral("99999")},
        {"INI_provincia", &Stazione::stazprovincia, false, "Manca sigla provincia .... Continuare ?",
         QStringLiteral("XX")},
        {"INI_email", &Stazione::stazemail, false, "Manca EMail .... Continuare ?", EMAIL_PREDEFINITA},
    };
    for (const Chiave &k : chiavi) {
        const auto letto = profilo::leggi(fileini, SEZIONE, QString::fromUtf8(k.nome),
                                          QStringLiteral("Manca parametro"), 256);
        const auto n = static_cast<qint16>(letto.conteggio);
        // A value counts as present only when conteggio is nonzero; the text is then cut to
        // exactly that many characters.
        if (n != 0) {
            const QString valore = letto.testo.left(n);
            // The member pointer writes whichever member the row names, so one loop fills all
            // eight; the call and locator rows set maiuscolo, so "jn61fv" is kept as "JN61FV".
            this->*k.valore = k.maiuscolo ? valore.toUpper() : valore;
        } else {
            // A No answer goes on like Yes: the key gets its fallback and start-up continues.
            messages.chiedi(QString::fromUtf8(k.richiesta));
            this->*k.valore = k.ripiego;
        }
    }
}

bool Stazione::scrivi(const Valori &v)
{
    struct Campo
    {
        const QString &valore;
        QString Stazione::*globale;
        const char *chiave;
    };
    // In this order; the key names differ in letter case from those start-up asks for,
    // which the profile functions treat as the same keys.
    const Campo campi[] = {
        {v.call, &Stazione::stazcall, "INI_Call"},
        {v.wwlocator, &Stazione::stazwwlocator, "INI_WWLocator"},
        {v.nome, &Stazione::staznome, "INI_Nome"},
        {v.via, &Stazione::stazvia, "INI_via"},
        {v.cap, &Stazione::stazcap, "INI_cap"},
        {v.citta, &Stazione::stazcitta, "INI_città"},
        {v.provincia, &Stazione::stazprovincia, "INI_provincia"},
        {v.email, &Stazione::stazemail, "INI_email"},
    };
    bool scritto = true;
    for (const Campo &c : campi) {
        // The member is updated before the write and whatever its result, so a failed write still
        // leaves the new value for this run; the loop does not stop at a failure, so every key is
        // tried.
        this->*c.globale = c.valore;
        if (!profilo::scrivi(fileini, SEZIONE, QString::fromUtf8(c.chiave), c.valore))
            scritto = false;
    }
    return scritto;
}
