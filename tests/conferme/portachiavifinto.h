#pragma once
// A keyring for tests: a map in memory, answering later like the real one; without a
// keyring it answers as QtKeychain does when the system has none.

#include "conferme/portachiavi.h"

#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QTimer>

class PortachiaviFinto : public conferme::Portachiavi
{
public:
    QMap<QString, QString> voci;
    bool disponibile = true;
    QStringList operazioni;  // "leggi KEY", "scrivi KEY", "cancella KEY"

    void leggi(const QString &chiave, QObject *contesto, Letta letta) override
    {
        operazioni << "leggi " + chiave;
        const Esito e = !disponibile            ? Esito::NessunPortachiavi
                        : voci.contains(chiave) ? Esito::Ok
                                                : Esito::NonTrovata;
        const QString password = voci.value(chiave);
        QTimer::singleShot(0, contesto, [letta, e, password] { letta(e, password); });
    }
    void scrivi(const QString &chiave, const QString &password, QObject *contesto, Fatto fatto) override
    {
        operazioni << "scrivi " + chiave;
        if (disponibile)
            voci[chiave] = password;
        rispondi(contesto, fatto, disponibile ? Esito::Ok : Esito::NessunPortachiavi);
    }
    void cancella(const QString &chiave, QObject *contesto, Fatto fatto) override
    {
        operazioni << "cancella " + chiave;
        const bool c = voci.remove(chiave) > 0;
        rispondi(contesto, fatto,
                 !disponibile ? Esito::NessunPortachiavi
                 : c          ? Esito::Ok
                              : Esito::NonTrovata);
    }

private:
    static void rispondi(QObject *contesto, Fatto fatto, Esito e)
    {
        QTimer::singleShot(0, contesto, [fatto, e] { fatto(e); });
    }
};
