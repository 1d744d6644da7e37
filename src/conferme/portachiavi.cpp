/*
 * Implements the keyring interface on QtKeychain: each call builds a job for the program's service
 * name and the given key, connects the job's finished signal to a lambda tied to contesto, and
 * starts it. The job's error is mapped to the interface's four outcomes, and each job deletes
 * itself after it finishes.
 */
#include "conferme/portachiavi.h"

#include <qt6keychain/keychain.h>

namespace conferme {

namespace {

Portachiavi::Esito esito(const QKeychain::Job *job)
{
    switch (job->error()) {
    case QKeychain::NoError:
        return Portachiavi::Esito::Ok;
    case QKeychain::EntryNotFound:
        return Portachiavi::Esito::NonTrovata;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    // On Linux a missing Secret Service or KWallet (or no session bus) comes as this.
    case QKeychain::OtherError:
        // An unreachable keyring thus reports NessunPortachiavi, which the download window takes
        // as the cue to stop offering to remember the password; any other error becomes Errore.
        return Portachiavi::Esito::NessunPortachiavi;
    default:
        return Portachiavi::Esito::Errore;
    }
}

template <typename J> J *prepara(const QString &chiave)
{
    auto *job = new J(SERVIZIO_PORTACHIAVI);
    job->setAutoDelete(true);
    // Never a password in a plain file when the keyring is missing.
    job->setInsecureFallback(false);
    job->setKey(chiave);
    return job;
}

}  // namespace

void PortachiaviSistema::leggi(const QString &chiave, QObject *contesto, Letta letta)
{
    auto *job = prepara<QKeychain::ReadPasswordJob>(chiave);
    // With contesto as receiver the callback is dropped if contesto is destroyed before the job
    // finishes; the password text is read only on Ok, otherwise an empty string is passed.
    QObject::connect(job, &QKeychain::Job::finished, contesto, [letta](QKeychain::Job *j) {
        const Esito e = esito(j);
        letta(e, e == Esito::Ok ? static_cast<QKeychain::ReadPasswordJob *>(j)->textData() : QString());
    });
    job->start();
}

void PortachiaviSistema::scrivi(const QString &chiave, const QString &password, QObject *contesto,
                                Fatto fatto)
{
    auto *job = prepara<QKeychain::WritePasswordJob>(chiave);
    job->setTextData(password);
    QObject::connect(job, &QKeychain::Job::finished, contesto,
                     [fatto](QKeychain::Job *j) { fatto(esito(j)); });
    job->start();
}

void PortachiaviSistema::cancella(const QString &chiave, QObject *contesto, Fatto fatto)
{
    auto *job = prepara<QKeychain::DeletePasswordJob>(chiave);
    QObject::connect(job, &QKeychain::Job::finished, contesto,
                     [fatto](QKeychain::Job *j) { fatto(esito(j)); });
    job->start();
}

}  // namespace conferme
