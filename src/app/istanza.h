#pragma once
// The previous-instance indication: one running copy per program directory. A lock left
// by a killed process does not block the next start. The lock lies in the program
// directory; where that directory refuses it (read-only folder, full disk, a folder in
// the lock's place), it lies in the user's runtime folder, named after the program
// directory, so that a second copy is still refused.

#include <QString>

#include <memory>

class QLockFile;

class IstanzaUnica
{
public:
    // cartellaRiserva: where the fallback lock goes; empty for the user's runtime folder.
    explicit IstanzaUnica(const QString &dirprogramma, const QString &cartellaRiserva = QString());
    ~IstanzaUnica();
    // True when another copy holds the lock of this program directory.
    bool altraCopiaAttiva();
    // The lock file in use once altraCopiaAttiva has answered (empty when none could be
    // taken anywhere).
    QString fileBlocco() const;
    // The lock's two possible places for a program directory: in it, and in cartellaRiserva
    // (empty: the user's runtime folder) when it refuses the lock.
    static QString fileProprio(const QString &dirprogramma);
    static QString fileRiserva(const QString &dirprogramma, const QString &cartellaRiserva = QString());

private:
    QString m_dir;
    QString m_riserva;
    std::unique_ptr<QLockFile> m_lock;
    QString m_file;
};
