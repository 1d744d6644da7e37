#pragma once
// What Tarvoni.ini keeps for the live spots: [Cluster] host, porta, call, avvio;
// [WSJTX] indirizzo, porta, multicast, interfaccia, registra, copie; [Segnalazioni] ore,
// lavorate, suono; [Ascolti] giorni (what was heard is kept so long); [Radio] host, porta,
// avvio, intervallo, modello, dispositivo, velocita.
// Start-up reads them for the centre whether or not the window is ever opened; the window
// writes what the user changes. No password: a node that asks for one would get it from
// the system keyring, never from the file.

#include "diretta/centro.h"

#include <QString>

namespace segnalazioni {

inline const QString SEZIONE_CLUSTER = QStringLiteral("Cluster");
inline const QString SEZIONE_WSJTX = QStringLiteral("WSJTX");
inline const QString SEZIONE_SEGNALAZIONI = QStringLiteral("Segnalazioni");
inline const QString SEZIONE_RADIO = QStringLiteral("Radio");
inline const QString SEZIONE_ASCOLTI = QStringLiteral("Ascolti");

// The settings in fileini; a missing or unreadable value keeps its default. A value too
// long to be read whole keeps it too, and *errore (when given) names the first such key;
// empty when every value was read.
diretta::Impostazioni leggiImpostazioni(const QString &fileini, QString *errore = nullptr);

// Writes the values of dopo that differ from prima, each into its key, leaving the rest of
// the file as it is. False when the file could not be written.
bool scriviImpostazioni(const QString &fileini, const diretta::Impostazioni &prima,
                        const diretta::Impostazioni &dopo);

}  // namespace segnalazioni
