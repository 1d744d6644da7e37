// The digest of a database's trees, read straight from the file: any bytes, as a file
// handed to the program might hold, are walked within bounds and give an answer — never a
// crash, a read outside the file or a walk without end. The same bytes give the same digest.

#include "fuzzsupport.h"
#include "store/sicurezza/impronta.h"

#include <sqlite3.h>

#include <cstring>

namespace {

// A file in memory with just what the walk asks of SQLite's file handles.
struct FileInMemoria
{
    sqlite3_file base;
    const uint8_t *dati;
    size_t dimensione;
};

int leggi(sqlite3_file *f, void *buffer, int quanti, sqlite3_int64 da)
{
    const auto *m = reinterpret_cast<FileInMemoria *>(f);
    if (quanti < 0 || da < 0)
        fuzz::fail("a read with a negative size or offset", QString::number(da));
    std::memset(buffer, 0, size_t(quanti));
    if (size_t(da) >= m->dimensione)
        return SQLITE_IOERR_SHORT_READ;
    const size_t n = std::min(size_t(quanti), m->dimensione - size_t(da));
    std::memcpy(buffer, m->dati + da, n);
    return n == size_t(quanti) ? SQLITE_OK : SQLITE_IOERR_SHORT_READ;
}

int dimensione(sqlite3_file *f, sqlite3_int64 *n)
{
    *n = sqlite3_int64(reinterpret_cast<FileInMemoria *>(f)->dimensione);
    return SQLITE_OK;
}

sqlite3_io_methods metodi()
{
    sqlite3_io_methods m{};
    m.iVersion = 1;
    m.xRead = leggi;
    m.xFileSize = dimensione;
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const sqlite3_io_methods io = metodi();
    FileInMemoria file{{&io}, data, size};
    // Roots as a small real file has them: the table and two indexes after the schema.
    const QHash<QString, unsigned> radici{
        {QStringLiteral("table t"), 2u}, {QStringLiteral("index a"), 3u}, {QStringLiteral("index b"), 4u}};
    const store::Impronta a = store::improntaAlberi(&file.base, radici, true);
    const store::Impronta b = store::improntaAlberi(&file.base, radici, true);
    if (a.leggibile != b.leggibile || a.pagineContate != b.pagineContate || a.alberi != b.alberi)
        fuzz::fail("two walks of the same bytes differ", QString::number(size));
    if (a.pagineContate && !a.leggibile)
        fuzz::fail("pages counted in an unreadable file", QString::number(size));
    return 0;
}
