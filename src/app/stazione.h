#pragma once
// The own station: the eight values of section INI_utente of Tarvoni.ini, read at
// start-up and replaced by the station editor.

#include <QString>

class MessageService;

// Fallbacks for keys present with an empty value in Tarvoni.ini.
inline const QString LOCATORE_PREDEFINITO = QStringLiteral("JN61FV");  // Roma
inline const QString EMAIL_PREDEFINITA = QStringLiteral("nessuno@esempio.invalid");

class Stazione
{
public:
    QString fileini;  // the station file, set by start-up

    QString stazcall, staznome, stazwwlocator, stazvia, stazcitta, stazcap, stazprovincia, stazemail;

    // Reads the eight values from fileini. A key without a value asks through the
    // message routine (with the style and title it holds) and takes its fallback, whatever
    // the answer. The call and the locator are upper-cased.
    void leggi(MessageService &messages);

    // The values as the station editor gives them, in its order; each is kept and written
    // to fileini. Returns false when the file could not be written (the values are kept
    // for this run all the same).
    struct Valori
    {
        QString call, wwlocator, nome, via, cap, citta, provincia, email;
    };
    bool scrivi(const Valori &valori);
};
