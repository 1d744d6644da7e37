#pragma once
// The previous-instance indication: one running copy per program directory. A lock left
// by a killed process does not block the next start.

#include <QString>

#include <memory>

class QLockFile;

class IstanzaUnica
{
public:
    explicit IstanzaUnica(const QString &dirprogramma);
    ~IstanzaUnica();
    // True when another copy holds the lock of this program directory.
    bool altraCopiaAttiva();

private:
    std::unique_ptr<QLockFile> m_lock;
};
