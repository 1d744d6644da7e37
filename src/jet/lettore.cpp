/*
 * Reads one table of a Jet file with libmdb and hands it, frame by frame, to a Scrivi callback,
 * which lets the same code write to stdout or to a test. Before any row is read, the file's size
 * must be a whole number of pages, every table's first page must lie inside the file, and the
 * catalogue must list MSysObjects. The table is then found by name without regard to case, its
 * columns go out as one 'C' frame, and each row is cracked again to keep Null apart from empty
 * text. Each row becomes an 'R' frame; a closing 'F' frame gives the counts. Any failure sends one
 * 'E' frame and returns 1.
 */
#include "jet/lettore.h"

#include "jet/trama.h"

#include <mdbtools.h>

#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <sys/stat.h>
#include <vector>

namespace jet {

namespace {

constexpr int DIMENSIONE_TESTO = 4096;        // 255 characters of UTF-8, with room
constexpr int DIMENSIONE_MEMO = 1024 * 1024;  // a Memo of 65,535 characters, and more

// formato must match the type of valore, e.g. "%d" with int. A failed or truncated print gives no
// characters instead of cut digits.
QByteArray numero(const char *formato, auto valore)
{
    char b[64];
    const int n = std::snprintf(b, sizeof b, formato, valore);
    return QByteArray(b, n > 0 && n < int(sizeof b) ? n : 0);
}

// Days since 30 December 1899, the fraction the time of day.
QByteArray dataJet(double giorni)
{
    // NaN, infinities, negative days (before the epoch) and more than a million days give Null
    // instead of a date.
    if (!std::isfinite(giorni) || giorni < 0 || giorni > 1e6)
        return QByteArray();
    struct tm t = {};
    mdb_date_to_tm(giorni, &t);
    char b[32];
    // Midnight prints the date alone: 36526.0 gives 2000-01-01, and 36526.5 gives
    // 2000-01-01T12:00:00.
    const bool ora = t.tm_hour || t.tm_min || t.tm_sec;
    const int n =
        ora ? std::snprintf(b, sizeof b, "%04d-%02d-%02dT%02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                            t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec)
            : std::snprintf(b, sizeof b, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return QByteArray(b, n > 0 && n < int(sizeof b) ? n : 0);
}

// Takes a string allocated by libmdb, frees it and returns its bytes. A null pointer gives ""
// rather than Null, so a value that is present is never sent as Null.
QByteArray testoMdb(char *testo)
{
    QByteArray out = testo ? QByteArray(testo) : QByteArray("");
    g_free(testo);
    return out.isNull() ? QByteArray("") : out;
}

QByteArray valore(MdbHandle *mdb, MdbColumn *col, const MdbField &campo)
{
    const int tipo = col->col_type;
    // For Yes/No the null flag itself is the value: set gives "0", clear gives "1", so such a
    // column never reads as Null.
    if (tipo == MDB_BOOL)
        return campo.is_null ? QByteArray("0") : QByteArray("1");
    if (campo.is_null)
        return QByteArray();
    const unsigned char *pagina = mdb->pg_buf;
    const int inizio = campo.start;
    const int dimensione = campo.siz;
    // A value must lie inside the page the row was read from.
    if (inizio < 0 || dimensione < 0 || inizio + dimensione > mdb->fmt->pg_size)
        return QByteArray();
    // Each fixed-width type needs at least its width in bytes, e.g. a Double whose size is 4 gives
    // Null.
    const auto basta = [&](int n) { return dimensione >= n; };
    switch (tipo) {
    case MDB_BYTE:
        return basta(1) ? numero("%d", int(mdb_get_byte(mdb->pg_buf, inizio))) : QByteArray();
    case MDB_INT:
        return basta(2) ? numero("%d", int(static_cast<int16_t>(mdb_get_int16(mdb->pg_buf, inizio))))
                        : QByteArray();
    case MDB_LONGINT:
    // MDB_COMPLEX is read as a signed 32-bit integer, the same as Long.
    case MDB_COMPLEX:
        return basta(4) ? numero("%ld", long(static_cast<int32_t>(mdb_get_int32(mdb->pg_buf, inizio))))
                        : QByteArray();
    case MDB_FLOAT:
        // 9 significant digits for a Single and 17 for a Double are enough to read the same value
        // back, e.g. 0.1 as a Double prints 0.10000000000000001.
        return basta(4) ? numero("%.9g", double(mdb_get_single(mdb->pg_buf, inizio))) : QByteArray();
    case MDB_DOUBLE:
        return basta(8) ? numero("%.17g", mdb_get_double(mdb->pg_buf, inizio)) : QByteArray();
    case MDB_DATETIME:
        return basta(8) ? dataJet(mdb_get_double(mdb->pg_buf, inizio)) : QByteArray();
    // Currency is a signed 64-bit count of ten-thousandths. -12345 gives "-1.2345". The magnitude
    // is taken as unsigned, so the most negative value does not overflow.
    case MDB_MONEY: {
        if (!basta(8))
            return QByteArray();
        int64_t decimillesimi = 0;
        std::memcpy(&decimillesimi, pagina + inizio, 8);
        const uint64_t assoluto = decimillesimi < 0 ? 0 - static_cast<uint64_t>(decimillesimi)
                                                    : static_cast<uint64_t>(decimillesimi);
        char b[48];
        const int n = std::snprintf(b, sizeof b, "%s%" PRIu64 ".%04" PRIu64, decimillesimi < 0 ? "-" : "",
                                    assoluto / 10000, assoluto % 10000);
        return QByteArray(b, n);
    }
    case MDB_NUMERIC:
        return basta(17) ? testoMdb(mdb_numeric_to_string(mdb, inizio, col->col_scale, col->col_prec))
                         : QByteArray();
    case MDB_TEXT:
        // The bind size is kept on the handle and a Memo sets it larger, so it is set again before
        // every conversion.
        mdb_set_bind_size(mdb, DIMENSIONE_TESTO);
        return testoMdb(mdb_col_to_string(mdb, mdb->pg_buf, inizio, tipo, dimensione));
    case MDB_MEMO:
        if (!basta(MDB_MEMO_OVERHEAD))
            return QByteArray();
        mdb_set_bind_size(mdb, DIMENSIONE_MEMO);
        return testoMdb(mdb_col_to_string(mdb, mdb->pg_buf, inizio, tipo, dimensione));
    case MDB_REPID:
        return basta(16) ? testoMdb(mdb_col_to_string(mdb, mdb->pg_buf, inizio, tipo, dimensione))
                         : QByteArray();
    case MDB_BINARY:
        // The raw bytes are written as lowercase hexadecimal, e.g. 0A FF gives "0aff".
        return QByteArray(reinterpret_cast<const char *>(pagina + inizio), dimensione).toHex();
    // OLE objects and any other type give Null.
    default:
        return QByteArray();
    }
}

// Deleters for unique_ptr, so that every return closes the handle and frees the table definition.
struct Chiudi
{
    void operator()(MdbHandle *m) const { mdb_close(m); }
};
struct Libera
{
    void operator()(MdbTableDef *t) const { mdb_free_tabledef(t); }
};

// The detail defaults to an empty field, not a Null.
void rifiuta(const Scrivi &scrivi, Rifiuto r, const QByteArray &dettaglio = QByteArray(""))
{
    scrivi(codifica(Tipo::Errore, {QByteArray::number(static_cast<int>(r)), dettaglio}));
}

// Takes ownership of aperto; nullptr means the open failed. dimensione is the file's size in
// bytes.
int esportaAperto(MdbHandle *aperto, qint64 dimensione, const Scrivi &scrivi,
                  const QByteArray &cercata = "Tarvoni")
{
    if (!aperto) {
        rifiuta(scrivi, Rifiuto::Apertura);
        return 1;
    }
    std::unique_ptr<MdbHandle, Chiudi> mdb(aperto);
    // A file cut short, even at a page's edge: its catalogue names pages it does not have.
    const qint64 pagine = dimensione / mdb->fmt->pg_size;
    if (dimensione % mdb->fmt->pg_size != 0) {
        rifiuta(scrivi, Rifiuto::Tagliato);
        return 1;
    }
    mdb_set_date_fmt(mdb.get(), "%Y-%m-%d");
    if (!mdb_read_catalog(mdb.get(), MDB_TABLE)) {
        rifiuta(scrivi, Rifiuto::Catalogo);
        return 1;
    }
    MdbCatalogEntry *voce = nullptr;
    QList<QByteArray> tabelle;
    bool catalogo = false;
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto *e = static_cast<MdbCatalogEntry *>(g_ptr_array_index(mdb->catalog, i));
        catalogo = catalogo || qstrcmp(e->object_name, "MSysObjects") == 0;
        // The page check runs before system tables are skipped, so it applies to every table
        // entry.
        if (e->object_type == MDB_TABLE && qint64(e->table_pg) >= pagine) {
            rifiuta(scrivi, Rifiuto::Tagliato);
            return 1;
        }
        if (e->object_type != MDB_TABLE || mdb_is_system_table(e))
            continue;
        // The name is read within the array's length, so a name with no terminator stays bounded.
        const QByteArray nome(e->object_name, qstrnlen(e->object_name, sizeof e->object_name));
        tabelle.append(nome);
        // The first match without regard to case wins, e.g. "TARVONI" matches "Tarvoni".
        if (!voce && nome.compare(cercata, Qt::CaseInsensitive) == 0)
            voce = e;
    }
    // libmdb stops at the first page of the catalogue it cannot read and gives what it
    // read so far: a catalogue that does not list itself was not read whole.
    if (!catalogo) {
        rifiuta(scrivi, Rifiuto::Catalogo);
        return 1;
    }
    if (!voce) {
        // The 'T' frame comes before the 'E' frame so that the parent still has the list when it
        // handles the refusal.
        scrivi(codifica(Tipo::Tabelle, tabelle));
        rifiuta(scrivi, Rifiuto::SenzaTabella);
        return 1;
    }
    std::unique_ptr<MdbTableDef, Libera> tabella(mdb_read_table(voce));
    if (!tabella || !mdb_read_columns(tabella.get()) || tabella->num_cols == 0 ||
        tabella->num_cols > MDB_MAX_COLS) {
        rifiuta(scrivi, Rifiuto::Tabella);
        return 1;
    }
    QList<QByteArray> colonne;
    std::vector<MdbColumn *> col(tabella->num_cols);
    for (unsigned i = 0; i < tabella->num_cols; ++i) {
        col[i] = static_cast<MdbColumn *>(g_ptr_array_index(tabella->columns, i));
        // Name and decimal type alternate, the pairs the parent requires in a 'C' frame.
        colonne << QByteArray(col[i]->name) << QByteArray::number(col[i]->col_type);
    }
    scrivi(codifica(Tipo::Colonne, colonne));

    // libmdb binds a Null and an empty text alike: each row is cracked again here to
    // tell them apart.
    mdb_rewind_table(tabella.get());
    std::vector<MdbField> campi(tabella->num_cols);
    qint64 righe = 0;
    QList<QByteArray> valori;
    while (mdb_fetch_row(tabella.get())) {
        int inizio = 0;
        size_t lunghezza = 0;
        // The row just fetched is cur_row - 1, so a cur_row of 0 means there is no row to find.
        if (tabella->cur_row == 0 ||
            mdb_find_row(mdb.get(), int(tabella->cur_row) - 1, &inizio, &lunghezza) != 0) {
            rifiuta(scrivi, Rifiuto::Tabella);
            return 1;
        }
        // Only the low 13 bits of the row's offset are a position on the page; the higher bits
        // carry flags.
        const int n = mdb_crack_row(tabella.get(), inizio & 0x1FFF, lunghezza, campi.data());
        if (n < 0) {
            rifiuta(scrivi, Rifiuto::Tabella);
            return 1;
        }
        // Each row starts as all Null, so a column that the crack does not fill, or whose colnum
        // is out of range, is sent as Null.
        valori = QList<QByteArray>(qsizetype(tabella->num_cols));
        for (unsigned i = 0; i < tabella->num_cols; ++i) {
            const int c = campi[i].colnum;
            if (c < 0 || unsigned(c) >= tabella->num_cols)
                continue;
            valori[c] = valore(mdb.get(), col[c], campi[i]);
        }
        scrivi(codifica(Tipo::Riga, valori));
        ++righe;
    }
    // Sends the rows sent and the count the table declares, which the parent compares separately.
    scrivi(codifica(Tipo::Fine, {QByteArray::number(righe), QByteArray::number(tabella->num_rows)}));
    return 0;
}

// Because the last argument is 0, a value of MDB_JET3_CHARSET already set in the environment is
// kept.
void codificaJet3()
{
    // Jet 3 keeps text in the code page of the Windows that wrote it: Western Europe's.
    setenv("MDB_JET3_CHARSET", "CP1252", 0);
}

}  // namespace

int esporta(const char *file, const Scrivi &scrivi, const QByteArray &tabella)
{
    codificaJet3();
    struct stat st = {};
    // If stat fails the size is 0, which leaves no pages, so a file that still opens is refused as
    // Tagliato at its first table.
    const qint64 dimensione = ::stat(file, &st) == 0 ? qint64(st.st_size) : 0;
    return esportaAperto(mdb_open(file, MDB_NOFLAGS), dimensione, scrivi, tabella);
}

int esportaMemoria(const QByteArray &dati, const Scrivi &scrivi)
{
    codificaJet3();
    // libmdb reads the buffer and never writes it without MDB_WRITABLE.
    QByteArray copia = dati;
    // data() on the copy gives it bytes of its own, so the caller's buffer is never handed to
    // libmdb. copia lives until the export returns.
    return esportaAperto(mdb_open_buffer(copia.data(), size_t(copia.size()), MDB_NOFLAGS), copia.size(),
                         scrivi);
}

int principaleFiglio(const char *file)
{
    const int esito = esporta(file, [](const QByteArray &trama) {
        std::fwrite(trama.constData(), 1, size_t(trama.size()), stdout);
    });
    // Flushed before returning, so every frame reaches the pipe before the process exits.
    std::fflush(stdout);
    return esito;
}

}  // namespace jet
