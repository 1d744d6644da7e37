#include "app/istanza.h"

#include <QDir>
#include <QLockFile>

IstanzaUnica::IstanzaUnica(const QString &dirprogramma)
    : m_lock(std::make_unique<QLockFile>(QDir(dirprogramma).filePath(QStringLiteral("Tarvoni.lck"))))
{
    m_lock->setStaleLockTime(0);  // only a live process keeps the lock
}

IstanzaUnica::~IstanzaUnica() = default;

bool IstanzaUnica::altraCopiaAttiva()
{
    if (m_lock->isLocked() || m_lock->tryLock(0))
        return false;
    // A folder where no lock can be written cannot host a second copy's lock either.
    return m_lock->error() == QLockFile::LockFailedError;
}
