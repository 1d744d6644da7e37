#include "store/sicurezza/impronta.h"

#include <QHashFunctions>

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace store {

namespace {

// Page kinds of the file format.
constexpr unsigned char INTERNO_INDICE = 2, INTERNO_TABELLA = 5, FOGLIA_INDICE = 10, FOGLIA_TABELLA = 13;
// Deeper than any real tree (SQLite itself refuses beyond 20 levels).
constexpr int PROFONDITA_MASSIMA = 40;

unsigned leggi16(const unsigned char *p)
{
    return (unsigned(p[0]) << 8) | p[1];
}

std::uint32_t leggi32(const unsigned char *p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// A varint of the file format at p, which may read up to fine; false when it runs past.
bool leggiVarint(const unsigned char *p, const unsigned char *fine, std::uint64_t *valore, int *lunghezza)
{
    std::uint64_t v = 0;
    for (int i = 0; i < 9; ++i) {
        if (p + i >= fine)
            return false;
        if (i == 8) {
            v = (v << 8) | p[i];
            *valore = v;
            *lunghezza = 9;
            return true;
        }
        v = (v << 7) | (p[i] & 0x7f);
        if ((p[i] & 0x80) == 0) {
            *valore = v;
            *lunghezza = i + 1;
            return true;
        }
    }
    return false;
}

// The pages of one file, through its SQLite handle, read a block of pages at a time: a tree
// walk mostly goes forward through the file, and one read per page costs more than the
// walk itself.
class File
{
public:
    explicit File(sqlite3_file *f)
        : f_(f)
    {
        sqlite3_int64 dimensione = 0;
        unsigned char intestazione[100];
        if (!f_ || !f_->pMethods || f_->pMethods->xFileSize(f_, &dimensione) != SQLITE_OK ||
            dimensione < 512 || f_->pMethods->xRead(f_, intestazione, 100, 0) != SQLITE_OK)
            return;
        unsigned pagina = leggi16(intestazione + 16);
        if (pagina == 1)
            pagina = 65536;
        if (pagina < 512 || pagina > 65536 || (pagina & (pagina - 1)) != 0)
            return;
        const unsigned riservati = intestazione[20];
        if (pagina - riservati < 480)
            return;
        pagina_ = pagina;
        utile_ = pagina - riservati;
        pagine_ = std::uint32_t(dimensione / pagina);
        primoLibero_ = leggi32(intestazione + 32);
        liberi_ = leggi32(intestazione + 36);
        autovacuum_ = leggi32(intestazione + 52) != 0;
        visitate_.assign(std::size_t(pagine_) + 1, false);
        perBlocco_ = std::max(1u, DIMENSIONE_BLOCCO / pagina_);
    }

    bool valido() const { return pagina_ != 0; }
    unsigned utile() const { return utile_; }
    std::uint32_t pagine() const { return pagine_; }

    // Copies page n into buffer (resized to a page); false when n is out of the file,
    // already reached in this walk, or unreadable.
    bool leggi(std::uint32_t n, std::vector<unsigned char> &buffer)
    {
        if (!segna(n))
            return false;
        const std::uint32_t numero = (n - 1) / perBlocco_;
        Blocco &b = blocchi_[numero % BLOCCHI];
        if (!b.valido || b.numero != numero) {
            const std::uint32_t prima = numero * perBlocco_;
            const std::uint32_t quante = std::min(perBlocco_, pagine_ - prima);
            b.dati.resize(std::size_t(quante) * pagina_);
            b.valido = f_->pMethods->xRead(f_, b.dati.data(), int(b.dati.size()),
                                           sqlite3_int64(prima) * pagina_) == SQLITE_OK;
            b.numero = numero;
            if (!b.valido)
                return false;
        }
        buffer.resize(pagina_);
        std::memcpy(buffer.data(), b.dati.data() + std::size_t((n - 1) % perBlocco_) * pagina_, pagina_);
        return true;
    }

    // Whether every page is in use exactly once: walked, free (on the free list) or the page
    // the engine keeps for its locks. Files with pointer-map pages (auto-vacuum) are not
    // told apart here: false.
    bool tutteLePagineContate()
    {
        if (autovacuum_)
            return false;
        // The page that holds the byte at 1 GiB is never used by the engine.
        const std::uint64_t riservata = (std::uint64_t(1) << 30) / pagina_ + 1;
        if (riservata <= pagine_)
            visitate_[std::size_t(riservata)] = true;
        std::uint32_t contati = 0;
        std::vector<unsigned char> p;
        for (std::uint32_t tronco = primoLibero_; tronco != 0;) {
            if (!leggi(tronco, p))
                return false;
            ++contati;
            const std::uint32_t foglie = leggi32(p.data() + 4);
            if (foglie > utile_ / 4 - 2)
                return false;
            for (std::uint32_t i = 0; i < foglie; ++i) {
                if (!segna(leggi32(p.data() + 8 + 4 * i)))
                    return false;
                ++contati;
            }
            tronco = leggi32(p.data());
        }
        if (contati != liberi_)
            return false;
        for (std::uint32_t n = 1; n <= pagine_; ++n)
            if (!visitate_[n])
                return false;
        return true;
    }

private:
    static constexpr unsigned DIMENSIONE_BLOCCO = 64 * 1024;
    static constexpr std::size_t BLOCCHI = 8;  // a few places at once: the trees interleave
    struct Blocco
    {
        std::vector<unsigned char> dati;
        std::uint32_t numero = 0;
        bool valido = false;
    };

    bool segna(std::uint32_t n)
    {
        if (n == 0 || n > pagine_ || visitate_[n])
            return false;
        visitate_[n] = true;
        return true;
    }

    sqlite3_file *f_;
    unsigned pagina_ = 0, utile_ = 0, perBlocco_ = 1;
    std::uint32_t pagine_ = 0, primoLibero_ = 0, liberi_ = 0;
    bool autovacuum_ = false;
    std::vector<bool> visitate_;
    Blocco blocchi_[BLOCCHI];
};

// The entries of one b-tree in key order: for a table each row's rowid and record, for an
// index each key, whether it sits in a leaf or in an interior page.
class Cursore
{
public:
    enum Passo { Voce, Fine, Guasto };

    Cursore(File &file, std::uint32_t radice)
        : file_(file)
        , radice_(radice)
    {
        // Levels are never moved while a reference to one is held.
        pila_.reserve(PROFONDITA_MASSIMA);
    }

    bool tabella = false;
    std::int64_t rowid = 0;
    // The current entry's stored bytes, overflow included: in the page itself or in a
    // buffer of the cursor.
    const unsigned char *dati = nullptr;
    std::size_t lunghezza = 0;

    Passo prossimo()
    {
        if (!avviato_) {
            avviato_ = true;
            if (!scendi(radice_, true))
                return Guasto;
        }
        while (livelli_ > 0) {
            Livello &l = pila_[std::size_t(livelli_ - 1)];
            if (l.foglia) {
                if (l.cella < l.celle)
                    return cella(l, l.cella++) ? Voce : Guasto;
                --livelli_;
                continue;
            }
            if (l.cella < l.celle) {
                if (!l.sceso) {
                    l.sceso = true;
                    std::uint32_t figlio = 0;
                    if (!puntatore(l, l.cella, &figlio) || !scendi(figlio, false))
                        return Guasto;
                    continue;
                }
                // Back from the left child of this cell: an index keeps a key here too.
                l.sceso = false;
                const unsigned i = l.cella++;
                if (l.tipo == INTERNO_INDICE)
                    return cella(l, i) ? Voce : Guasto;
                continue;
            }
            if (l.cella == l.celle) {
                l.cella++;
                if (!scendi(leggi32(l.pagina + l.inizio + 8), false))
                    return Guasto;
                continue;
            }
            --livelli_;
        }
        return Fine;
    }

private:
    struct Livello
    {
        std::vector<unsigned char> buffer;
        const unsigned char *pagina = nullptr;  // buffer's bytes
        unsigned char tipo = 0;
        bool foglia = false;
        unsigned inizio = 0;        // where the page header starts (100 on page 1)
        unsigned intestazione = 0;  // its length
        unsigned celle = 0;
        unsigned cella = 0;  // the next cell
        bool sceso = false;  // the left child of cella has been walked
    };

    bool scendi(std::uint32_t numero, bool radice)
    {
        if (livelli_ >= PROFONDITA_MASSIMA)
            return false;
        if (pila_.size() <= std::size_t(livelli_))
            pila_.emplace_back();
        Livello &l = pila_[std::size_t(livelli_)];
        if (!file_.leggi(numero, l.buffer))
            return false;
        l.pagina = l.buffer.data();
        l.inizio = numero == 1 ? 100 : 0;
        const unsigned char *p = l.pagina + l.inizio;
        l.tipo = p[0];
        if (l.tipo != INTERNO_INDICE && l.tipo != INTERNO_TABELLA && l.tipo != FOGLIA_INDICE &&
            l.tipo != FOGLIA_TABELLA)
            return false;
        const bool perTabella = l.tipo == INTERNO_TABELLA || l.tipo == FOGLIA_TABELLA;
        if (radice)
            tabella = perTabella;
        else if (perTabella != tabella)
            return false;
        l.foglia = l.tipo == FOGLIA_TABELLA || l.tipo == FOGLIA_INDICE;
        l.intestazione = l.foglia ? 8 : 12;
        l.celle = leggi16(p + 3);
        l.cella = 0;
        l.sceso = false;
        if (l.inizio + l.intestazione + 2 * l.celle > file_.utile())
            return false;
        ++livelli_;
        return true;
    }

    // Where cell i starts, checked to lie in the page's usable part past its pointers.
    bool inizioCella(const Livello &l, unsigned i, unsigned *offset) const
    {
        const unsigned o = leggi16(l.pagina + l.inizio + l.intestazione + 2 * i);
        if (o < l.inizio + l.intestazione + 2 * l.celle || o >= file_.utile())
            return false;
        *offset = o;
        return true;
    }

    bool puntatore(const Livello &l, unsigned i, std::uint32_t *figlio) const
    {
        unsigned o = 0;
        if (!inizioCella(l, i, &o) || o + 4 > file_.utile())
            return false;
        *figlio = leggi32(l.pagina + o);
        return true;
    }

    // Reads cell i of a leaf (or, for an index, of an interior page).
    bool cella(const Livello &l, unsigned i)
    {
        const unsigned utile = file_.utile();
        unsigned o = 0;
        if (!inizioCella(l, i, &o))
            return false;
        const unsigned char *p = l.pagina + o;
        const unsigned char *fine = l.pagina + utile;
        if (l.tipo == INTERNO_INDICE) {
            if (p + 4 > fine)
                return false;
            p += 4;
        }
        std::uint64_t totale = 0;
        int n = 0;
        if (!leggiVarint(p, fine, &totale, &n))
            return false;
        p += n;
        if (l.tipo == FOGLIA_TABELLA) {
            std::uint64_t r = 0;
            if (!leggiVarint(p, fine, &r, &n))
                return false;
            p += n;
            rowid = std::int64_t(r);
        }
        // No entry is larger than the file that holds it.
        if (totale > std::uint64_t(file_.pagine()) * utile)
            return false;
        // How much of the entry the page holds itself.
        const std::uint64_t massimo = l.tipo == FOGLIA_TABELLA ? utile - 35 : (utile - 12) * 64 / 255 - 23;
        const std::uint64_t minimo = (utile - 12) * 32 / 255 - 23;
        std::uint64_t locale = totale;
        if (totale > massimo) {
            locale = minimo + (totale - minimo) % (utile - 4);
            if (locale > massimo)
                locale = minimo;
        }
        if (locale > std::uint64_t(fine - p))
            return false;
        lunghezza = std::size_t(totale);
        if (locale == totale) {
            dati = p;
            return true;
        }
        if (locale + 4 > std::uint64_t(fine - p))
            return false;
        unito_.resize(lunghezza);
        std::memcpy(unito_.data(), p, std::size_t(locale));
        std::uint32_t seguente = leggi32(p + locale);
        std::size_t scritti = std::size_t(locale);
        while (scritti < lunghezza) {
            if (!file_.leggi(seguente, trabocco_))
                return false;
            const unsigned char *pagina = trabocco_.data();
            const std::size_t parte = std::min<std::size_t>(utile - 4, lunghezza - scritti);
            std::memcpy(unito_.data() + scritti, pagina + 4, parte);
            scritti += parte;
            seguente = leggi32(pagina);
        }
        dati = unito_.data();
        return true;
    }

    File &file_;
    std::uint32_t radice_;
    bool avviato_ = false;
    std::vector<Livello> pila_;
    int livelli_ = 0;
    std::vector<unsigned char> trabocco_, unito_;
};

}  // namespace

Impronta improntaAlberi(sqlite3_file *f, const QHash<QString, unsigned> &radici, bool contaPagine)
{
    Impronta r;
    File file(f);
    if (!file.valido())
        return r;
    for (auto it = radici.cbegin(); it != radici.cend(); ++it) {
        Cursore c(file, it.value());
        ImprontaAlbero &imp = r.alberi[it.key()];
        // Two chains of different seeds make the 128 bits; each entry's rowid and length
        // go in with its bytes, so that no shift between entries goes unseen.
        imp.a = 0x9e3779b97f4a7c15ULL;
        imp.b = 0xc2b2ae3d27d4eb4fULL;
        Cursore::Passo passo;
        while ((passo = c.prossimo()) == Cursore::Voce) {
            const quint64 chiave = c.tabella ? quint64(c.rowid) : 0;
            imp.a = qHashBits(c.dati, c.lunghezza,
                              size_t(imp.a ^ (chiave * 0xff51afd7ed558ccdULL) ^ c.lunghezza));
            imp.b = qHashBits(c.dati, c.lunghezza,
                              size_t((imp.b + chiave) * 0xc4ceb9fe1a85ec53ULL + c.lunghezza));
            ++imp.voci;
        }
        if (passo != Cursore::Fine)
            return r;
    }
    r.leggibile = true;
    if (contaPagine) {
        // The schema's own tree: its entries name the root pages, which differ between
        // files; the caller compares the schema through SQL.
        Cursore schema(file, 1);
        Cursore::Passo passo;
        while ((passo = schema.prossimo()) == Cursore::Voce) {
        }
        r.pagineContate = passo == Cursore::Fine && file.tutteLePagineContate();
    }
    return r;
}

}  // namespace store
