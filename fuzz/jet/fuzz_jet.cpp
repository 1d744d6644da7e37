// The user's Access archive, mutated from archives made by Access and by our fixture tool:
// the reader runs in a child of its own under the sanitizers, as the program runs it, and
// the parent's side reads it back with its limits. Whatever the bytes: the parent never
// crashes, a failure is told in Italian and changes nothing, a reading that succeeds has
// one value per column in every row and converts; libmdb may crash in the child (that is
// why it is there), our own code in the child never trips a sanitizer.

#include "fuzzsupport.h"
#include "jet/conversione.h"
#include "jet/figlio.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

// A sanitizer report whose innermost frame is in our code (src/jet/), not in libmdb's.
QString rapportoNostro(const QString &cartella)
{
    for (const QString &nome : QDir(cartella).entryList({QStringLiteral("sanitizer*")}, QDir::Files)) {
        QFile f(cartella + u'/' + nome);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString testo = QString::fromUtf8(f.readAll());
        f.remove();
        for (const QString &riga : testo.split(u'\n')) {
            const QString r = riga.trimmed();
            if (r.contains(QLatin1String("runtime error")) && r.contains(QLatin1String("/src/jet/")))
                return testo;
            if (r.startsWith(QLatin1String("#0 ")))
                return r.contains(QLatin1String("/src/jet/")) ? testo : QString();
        }
    }
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char nome[] = "fuzz_jet";
    static char *argv[] = {nome, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir cartella;
    static const bool ambiente = [] {
        const QByteArray log = QFile::encodeName(cartella.path()) + "/sanitizer";
        // libmdb leaks on some damaged files: a leak in the child is no fault of ours.
        qputenv("ASAN_OPTIONS", "detect_leaks=0:log_path=" + log);
        qputenv("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1:log_path=" + log);
        return true;
    }();
    (void)ambiente;

    const QString file = cartella.filePath(QStringLiteral("Tarvoni.mdb"));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            f.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
            return 0;
    }
    jet::Lettore lettore;
    lettore.programma = QStringLiteral(FUZZ_JET_LETTORE);
    // A good file is read in milliseconds; some damaged ones keep libmdb going for ever.
    lettore.scadenzaMs = 1000;
    lettore.limiteByte = qint64(64) << 20;
    const jet::TabellaJet tabella = jet::leggiTabella(lettore, file);

    if (const QString r = rapportoNostro(cartella.path()); !r.isEmpty())
        fuzz::fail("a sanitizer report in the child's own code", r);
    if (!tabella.errore.isEmpty()) {
        if (!tabella.errore.endsWith(QStringLiteral("Nulla è stato cambiato.")))
            fuzz::fail("a failure that does not say nothing changed", tabella.errore);
        return 0;
    }
    for (const QList<QByteArray> &riga : tabella.righe)
        if (riga.size() != tabella.colonne.size())
            fuzz::fail("a row without one value per column");
    const jet::Conversione c = jet::converti(tabella);
    if (c.errore.isEmpty() && c.sezioni.righe.size() != tabella.righe.size())
        fuzz::fail("a conversion that loses rows");
    return 0;
}
