#include "app/istanza.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

namespace {

enum class Esito { Preso, Occupato, Rifiutato };

Esito prendi(std::unique_ptr<QLockFile> &lock, const QString &file)
{
    // A folder (or anything but a file) in the lock's place is no lock of ours.
    const QFileInfo info(file);
    if (info.exists() && !info.isFile())
        return Esito::Rifiutato;
    lock = std::make_unique<QLockFile>(file);
    lock->setStaleLockTime(0);  // only a live process keeps the lock
    if (lock->tryLock(0))
        return Esito::Preso;
    return lock->error() == QLockFile::LockFailedError ? Esito::Occupato : Esito::Rifiutato;
}

}  // namespace

IstanzaUnica::IstanzaUnica(const QString &dirprogramma, const QString &cartellaRiserva)
    : m_dir(dirprogramma)
    , m_riserva(cartellaRiserva)
{}

IstanzaUnica::~IstanzaUnica() = default;

bool IstanzaUnica::altraCopiaAttiva()
{
    if (m_lock && m_lock->isLocked())
        return false;
    const QString proprio = fileProprio(m_dir);
    switch (prendi(m_lock, proprio)) {
    case Esito::Preso:
        m_file = proprio;
        return false;
    case Esito::Occupato:
        return true;
    case Esito::Rifiutato:
        break;
    }
    // The program directory refuses the lock: the runtime folder holds it instead.
    const QString riserva = fileRiserva(m_dir, m_riserva);
    switch (prendi(m_lock, riserva)) {
    case Esito::Preso:
        m_file = riserva;
        return false;
    case Esito::Occupato:
        return true;
    case Esito::Rifiutato:
        break;
    }
    // No place takes a lock at all: the program still starts rather than never.
    m_lock.reset();
    m_file.clear();
    return false;
}

QString IstanzaUnica::fileProprio(const QString &dirprogramma)
{
    return QDir(dirprogramma).filePath(QStringLiteral("Tarvoni.lck"));
}

QString IstanzaUnica::fileRiserva(const QString &dirprogramma, const QString &cartellaRiserva)
{
    // Named after the directory so that every copy started from it meets the same lock.
    QString cartella = cartellaRiserva;
    if (cartella.isEmpty())
        cartella = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (cartella.isEmpty())
        cartella = QDir::tempPath();
    const QByteArray chiave =
        QCryptographicHash::hash(QDir(dirprogramma).absolutePath().toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(16);
    return QDir(cartella).filePath(QStringLiteral("Tarvoni-%1.lck").arg(QString::fromLatin1(chiave)));
}

QString IstanzaUnica::fileBlocco() const
{
    return m_file;
}
