/*
 * Refuses a path that exists but is not a regular file, with a message that names it.
 * fileNonNormale decides through QFileInfo, then asks genere what the thing is: from stat on Unix,
 * else only folder or special file.
 */
#include "store/sicurezza/filenormale.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace store {

namespace {

// What the file is instead, from stat (links followed, nothing opened).
QString genere(const QString &file)
{
#ifdef Q_OS_UNIX
    struct stat st;
    // stat follows links, so a link to a pipe is told as a pipe; if stat fails or the kind is not
    // listed, the fallback below answers.
    if (::stat(QFile::encodeName(file).constData(), &st) == 0) {
        if (S_ISFIFO(st.st_mode))
            return QStringLiteral("è una pipe con nome");
        if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
            return QStringLiteral("è un dispositivo");
        if (S_ISDIR(st.st_mode))
            return QStringLiteral("è una cartella");
        if (S_ISSOCK(st.st_mode))
            return QStringLiteral("è un socket");
    }
#endif
    return QFileInfo(file).isDir() ? QStringLiteral("è una cartella") : QStringLiteral("è un file speciale");
}

}  // namespace

QString fileNonNormale(const QString &file)
{
    const QFileInfo info(file);
    // A link to a regular file passes, since isFile follows links.
    if (!info.exists() || info.isFile())
        return {};
    return QStringLiteral("Il file %1 non è un file normale (%2): si possono leggere solo file normali.")
        .arg(QDir::toNativeSeparators(file), genere(file));
}

}  // namespace store
