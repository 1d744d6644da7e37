#include "app/fileprogramma.h"

#include "app/istanza.h"
#include "app/sessione.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <optional>
#include <utility>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

struct Nome
{
    const char *modello;  // a name, or wildcards as QDir's name filters take them
    const char *cosa;
};

// The program's files in its directory. The backups of store::copiaDiSicurezza are all
// named Tarvoni-<something>.bak.
const Nome NOMI[] = {
    {"Tarvoni.mdb", "l'archivio delle sezioni"},
    {"Tarvoni.mdb-journal", "un file di lavoro dell'archivio"},
    {"Tarvoni.mdb-wal", "un file di lavoro dell'archivio"},
    {"Tarvoni.mdb-shm", "un file di lavoro dell'archivio"},
    {"Tarvoni.ini", "le impostazioni del programma"},
    {"Tarvoni.OLD", "la copia di sicurezza della compattazione"},
    {"Tarvoni-*.bak", "una copia di sicurezza dell'archivio"},
    {"Tarvoni-jet.mdb", "il vecchio archivio in formato Access"},
    {"Tarvoni.lck", "il blocco contro una seconda copia del programma"},
    {"*.rpt", "un modello di stampa"},
    {"Tarvoni.hlp", "la guida"},
    {"contorni.mappa", "i contorni della mappa"},
    {"Tarvoni.png", "l'icona del programma"},
    {"Tarvoni@2x.png", "l'icona del programma"},
    {"emblema.jpg", "l'emblema"},
    {"emblema@2x.jpg", "l'emblema"},
    {"Tarvoni", "il programma"},
};

const QString ARCHIVIO = QStringLiteral("l'archivio delle sezioni");
const QString LAVORO = QStringLiteral("un file di lavoro dell'archivio");
const QString BLOCCO = QStringLiteral("il blocco contro una seconda copia del programma");
const QString PROGRAMMA = QStringLiteral("il programma");

// What a name of the program directory is, regardless of case; nothing for other names.
std::optional<QString> cosaNellaCartella(const QString &nome)
{
    for (const Nome &n : NOMI) {
        const QRegularExpression re(
            QRegularExpression::wildcardToRegularExpression(QString::fromLatin1(n.modello)),
            QRegularExpression::CaseInsensitiveOption);
        if (re.match(nome).hasMatch())
            return QString::fromUtf8(n.cosa);
    }
    return std::nullopt;
}

// Where writing percorso lands: links followed, also to a file not there yet, with the
// folder made canonical.
QString destinazione(const QString &percorso)
{
    QString p = QFileInfo(percorso).absoluteFilePath();
    // A loop of links ends here instead of running for ever.
    for (int i = 0; i < 40; ++i) {
        const QFileInfo fi(p);
        if (!fi.isSymLink())
            break;
        const QString oltre = fi.symLinkTarget();
        if (oltre.isEmpty())
            break;
        p = oltre;
    }
    const QFileInfo fi(p);
    if (fi.exists()) {
        const QString canonico = fi.canonicalFilePath();
        if (!canonico.isEmpty())
            return canonico;
    }
    const QString cartella = QFileInfo(fi.absolutePath()).canonicalFilePath();
    return cartella.isEmpty() ? QDir::cleanPath(p) : QDir(cartella).filePath(fi.fileName());
}

// Device and inode of an existing file (links followed).
std::optional<std::pair<quint64, quint64>> identita(const QString &percorso)
{
#ifdef Q_OS_UNIX
    struct stat st;
    if (::stat(QFile::encodeName(percorso).constData(), &st) == 0)
        return std::make_pair(quint64(st.st_dev), quint64(st.st_ino));
#else
    Q_UNUSED(percorso);
#endif
    return std::nullopt;
}

}  // namespace

FileDelProgramma fileProtetto(const QString &dirprogramma, const QString &filedb, const QString &scelto)
{
    if (scelto.isEmpty())
        return {};
    const QString dove = destinazione(scelto);
    const QString cartella = destinazione(dirprogramma.isEmpty() ? QStringLiteral(".") : dirprogramma);
    const QFileInfo d(dove);

    // In the program directory, by name.
    if (d.absolutePath() == cartella)
        if (const auto cosa = cosaNellaCartella(d.fileName()))
            return {dove, *cosa};

    // Elsewhere, or by another name: the same file as one of the program's.
    QList<std::pair<QString, QString>> noti;
    if (!filedb.isEmpty()) {
        noti.append({filedb, ARCHIVIO});
        for (const QString &s : {QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
            noti.append({filedb + s, LAVORO});
    }
    noti.append({IstanzaUnica::fileProprio(dirprogramma), BLOCCO});
    noti.append({IstanzaUnica::fileRiserva(dirprogramma), BLOCCO});
    if (QCoreApplication::instance())
        noti.append({QCoreApplication::applicationFilePath(), PROGRAMMA});
    const QFileInfoList presenti =
        QDir(cartella).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &f : presenti)
        if (const auto cosa = cosaNellaCartella(f.fileName()))
            noti.append({f.absoluteFilePath(), *cosa});

    const auto id = identita(dove);
    for (const auto &[file, cosa] : noti) {
        const QString suo = destinazione(file);
        if (suo == dove || (id && identita(suo) == id))
            return {suo, cosa};
    }
    return {};
}

QString rifiutoSalvataggio(const QString &dirprogramma, const QString &filedb, const QString &scelto)
{
    const FileDelProgramma f = fileProtetto(dirprogramma, filedb, scelto);
    if (f.vuoto())
        return {};
    const QString nome = QDir::toNativeSeparators(QFileInfo(scelto).absoluteFilePath());
    const QString cosa = QFileInfo(scelto).absoluteFilePath().compare(f.file, Qt::CaseInsensitive) == 0
                             ? f.cosa
                             : QStringLiteral("%1: %2").arg(f.cosa, QDir::toNativeSeparators(f.file));
    return QStringLiteral("Il file %1 è un file di Tarvoni (%2) e non si può sostituire: scegliere un altro "
                          "nome.")
        .arg(nome, cosa);
}

QString rifiutoSalvataggio(const Sessione &sessione, const QString &scelto)
{
    return rifiutoSalvataggio(sessione.dirprogramma, sessione.filedb, scelto);
}
