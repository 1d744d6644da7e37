// The Qt SQLite driver and this program must share one SQLite library: the engine hands
// the driver's raw handle to its own sqlite3_* calls. A driver built with its own copy
// of SQLite would leave two copies working on one handle.

#include "store/engine/enginepriv.h"

#include <QByteArray>
#include <QString>

#if defined(Q_OS_LINUX)
#include <dlfcn.h>
#include <link.h>
#endif

namespace store::detail {

#if defined(Q_OS_LINUX)
namespace {

struct Driver
{
    QByteArray file;  // the loaded plugin
};

int cercaDriver(dl_phdr_info *info, size_t, void *dati)
{
    const QByteArray nome(info->dlpi_name ? info->dlpi_name : "");
    if (nome.contains("libqsqlite")) {
        static_cast<Driver *>(dati)->file = nome;
        return 1;
    }
    return 0;
}

}  // namespace
#endif

QString libreriaDiversa()
{
    static const QString esito = [] {
#if defined(Q_OS_LINUX)
        Driver driver;
        dl_iterate_phdr(cercaDriver, &driver);
        if (driver.file.isEmpty())
            return QString();  // the driver is built into the program, with our library
        void *plugin = dlopen(driver.file.constData(), RTLD_LAZY | RTLD_NOLOAD);
        if (!plugin)
            return QString();
        // What the plugin's own calls to SQLite reach: its copy, or the shared library.
        using Versione = int (*)();
        const auto delDriver = reinterpret_cast<Versione>(dlsym(plugin, "sqlite3_libversion_number"));
        const auto nostra = &sqlite3_libversion_number;
        QString motivo;
        Dl_info a{}, b{};
        if (!delDriver) {
            motivo = QStringLiteral("il driver SQLite di Qt usa una copia di SQLite interna");
        } else if (delDriver() != nostra()) {
            motivo = QStringLiteral("il driver SQLite di Qt usa SQLite %1, il programma SQLite %2")
                         .arg(delDriver())
                         .arg(nostra());
        } else if (!dladdr(reinterpret_cast<void *>(delDriver), &a) ||
                   !dladdr(reinterpret_cast<void *>(nostra), &b) || a.dli_fbase != b.dli_fbase ||
                   a.dli_saddr != b.dli_saddr) {
            motivo =
                QStringLiteral("il driver SQLite di Qt e il programma usano due copie diverse di SQLite");
        }
        dlclose(plugin);
        return motivo;
#else
        return QString();
#endif
    }();
    return esito;
}

}  // namespace store::detail
