/*
 * Reads a heard-history file in blocks and turns its lines into rows to write. apri() checks the
 * file, recognises its shape from the first bytes and builds the section index. passo() is then
 * called until it returns false: it splits each block into lines and hands each line to riga(),
 * which parses, filters and merges it into m_righe through m_posto. scriviPasso() is called after
 * that, also until false, and writes the merged rows in slices. The Riepilogo counters fill along
 * the way, and once m_errore is set no further slice is written.
 */
#include "diretta/importaascolti.h"

#include "diretta/ascolti.h"
#include "store/sicurezza/errori.h"
#include "store/sicurezza/filenormale.h"
#include "store/tabelle/sezioni.h"

#include <QDir>

namespace diretta {

namespace {

// Joins the numbers with commas and adds ", ..." when more were counted than listed: n = {3, 7}
// with tutte 5 gives "3, 7, ...".
QString numeri(const QList<qint64> &n, qint64 tutte)
{
    QStringList t;
    for (qint64 x : n)
        t << QString::number(x);
    return t.join(QStringLiteral(", ")) + (tutte > n.size() ? QStringLiteral(", ...") : QString());
}

}  // namespace

QString ImportazioneAscolti::Riepilogo::testo() const
{
    // One sentence per line of the summary; the old and refused lines appear only when their count
    // is not zero.
    QStringList t;
    t << QStringLiteral("%1: %2 righe lette.")
             .arg(formato == ascolti::Formato::AllTxt ? QStringLiteral("ALL.TXT di WSJT-X")
                                                      : QStringLiteral("File del Reverse Beacon Network"))
             .arg(righe);
    t << QStringLiteral("Prese %1 righe di sezioni (%2 ascolti di dieci minuti scritti).")
             .arg(prese)
             .arg(scritte);
    t << QStringLiteral("%1 righe di altri nominativi o trasmesse dalla stazione, non tenute.").arg(altre);
    if (vecchie > 0)
        t << QStringLiteral("%1 righe più vecchie del tempo per cui si tengono gli ascolti, non tenute.")
                 .arg(vecchie);
    if (rifiutate > 0)
        t << QStringLiteral("%1 righe rifiutate (righe %2; la prima: %3).")
                 .arg(rifiutate)
                 .arg(numeri(numeriRifiutate, rifiutate), primoMotivo);
    return t.join(u'\n');
}

// A value of giorni below one is raised to one day.
ImportazioneAscolti::ImportazioneAscolti(store::Database &db, int giorni)
    : m_db(db)
    , m_giorni(std::max(1, giorni))
{}

QString ImportazioneAscolti::apri(const QString &file)
{
    // A non-empty answer from fileNonNormale is returned as the reason, and the file is not
    // opened.
    if (const QString no = store::fileNonNormale(file); !no.isEmpty())
        return no;
    m_file.setFileName(file);
    if (!m_file.open(QIODevice::ReadOnly))
        return QStringLiteral("Impossibile aprire il file %1: %2.")
            .arg(QDir::toNativeSeparators(file), m_file.errorString());
    m_dimensione = m_file.size();
    // peek leaves the read position where it is, so passo() still starts from the first byte; four
    // of the longest lines' worth leaves room for a few empty lines before the first one.
    m_riepilogo.formato = ascolti::riconosci(m_file.peek(4 * ascolti::RIGA_MASSIMA));
    if (m_riepilogo.formato == ascolti::Formato::Sconosciuto) {
        m_file.close();
        return QStringLiteral(
                   "Il file %1 non è un ALL.TXT di WSJT-X né un file CSV del Reverse Beacon Network "
                   "(la prima riga non è di nessuno dei due).")
            .arg(QDir::toNativeSeparators(file));
    }
    QString errore;
    const QList<store::Sezione> sezioni = store::leggiSezioni(m_db, &errore);
    if (!errore.isEmpty()) {
        m_file.close();
        return QStringLiteral("Impossibile leggere le sezioni dall'archivio (%1).").arg(errore);
    }
    // The index is built once per file, and every call of every line is looked up in it.
    m_indice.ricostruisci(sezioni);
    return QString();
}

bool ImportazioneAscolti::passo()
{
    if (!m_file.isOpen())
        return false;
    const QByteArray blocco = m_file.read(BLOCCO);
    // An empty read is either the end or a failure. At the end, a pending too-long line or a last
    // line without a newline is still counted before the file closes.
    if (blocco.isEmpty()) {
        if (m_file.error() != QFileDevice::NoError)
            m_errore = QStringLiteral("Lettura del file interrotta: %1.").arg(m_file.errorString());
        else if (m_lunga)
            troppoLunga();
        else if (!m_resto.isEmpty())
            riga(m_resto);  // the last line, with no end
        m_resto.clear();
        m_file.close();
        return false;
    }
    m_letti += blocco.size();
    qsizetype inizio = 0;
    // Each newline ends a line, made either of the piece alone or of m_resto, carried over from
    // earlier blocks, plus this piece.
    for (qsizetype i = 0; i < blocco.size(); ++i) {
        if (blocco[i] != '\n')
            continue;
        const QByteArrayView pezzo = QByteArrayView(blocco).sliced(inizio, i - inizio);
        // The tail of a too-long line ends here: it counts as one refused line and its bytes are
        // dropped.
        if (m_lunga) {
            m_lunga = false;
            troppoLunga();
        } else if (m_resto.isEmpty()) {
            riga(pezzo);
        } else {
            m_resto += pezzo;
            riga(m_resto);
            m_resto.clear();
        }
        inizio = i + 1;
    }
    // The start of a line that goes on in the next block; never more than a line may be.
    if (!m_lunga) {
        m_resto += QByteArrayView(blocco).sliced(inizio);
        // Example: a 1500-byte line split across two blocks makes m_resto grow past 1024. It is
        // emptied, and the line is refused once at its newline, so memory never holds more than
        // about one line.
        if (m_resto.size() > ascolti::RIGA_MASSIMA) {
            m_resto.clear();
            m_lunga = true;
        }
    }
    return true;
}

void ImportazioneAscolti::rifiuta(const QString &motivo)
{
    // Every refusal is counted, but only the first NUMERI_MASSIMI line numbers and the first
    // reason are kept for the summary.
    ++m_riepilogo.rifiutate;
    if (m_riepilogo.numeriRifiutate.size() < NUMERI_MASSIMI)
        m_riepilogo.numeriRifiutate << m_numero;
    if (m_riepilogo.primoMotivo.isEmpty())
        m_riepilogo.primoMotivo = motivo;
}

void ImportazioneAscolti::troppoLunga()
{
    // Counted among the lines read, like any other refused line.
    ++m_numero;
    ++m_riepilogo.righe;
    rifiuta(QStringLiteral("riga troppo lunga"));
}

void ImportazioneAscolti::riga(QByteArrayView testo)
{
    // Empty lines take a number too, so the numbers match the file's own line count.
    ++m_numero;
    if (testo.endsWith('\r'))
        testo.chop(1);
    if (testo.trimmed().isEmpty())
        return;
    ++m_riepilogo.righe;
    QString motivo;
    std::optional<ascolti::Riga> r;
    if (m_riepilogo.formato == ascolti::Formato::Rbn) {
        // Only the first non-empty line of an RBN file is tried as the header; if it is not one,
        // it and every later line are refused as lacking one.
        if (!m_intestazione) {
            m_intestazione = true;
            m_rbn = ascolti::ColonneRbn::daIntestazione(testo);
            if (m_rbn) {
                --m_riepilogo.righe;  // the header is no spot
                return;
            }
        }
        if (!m_rbn) {
            rifiuta(QStringLiteral("intestazione mancante"));
            return;
        }
        r = m_rbn->riga(testo, adesso, &motivo);
    } else {
        r = ascolti::rigaAllTxt(testo, adesso, &motivo);
    }
    if (!r) {
        rifiuta(motivo);
        return;
    }
    // Lines of the user's own transmissions are counted with altre and never kept.
    if (r->trasmessa) {
        ++m_riepilogo.altre;
        return;
    }
    bool presa = false;
    // A line may name several calls; each one that belongs to a section makes or updates its own
    // row.
    for (const QString &call : r->calls) {
        const store::Sezione *s = m_indice.trova(call);
        if (!s)
            continue;
        // The age is checked only at the first call that matches a section. A line naming no
        // section counts as altre whatever its date, and an old line counts once as vecchie.
        if (!presa && r->quando < adesso.addDays(-m_giorni)) {
            ++m_riepilogo.vecchie;
            return;
        }
        presa = true;
        store::Ascolto a;
        a.codice = s->codice.trimmed().toUpper();
        a.call = call;
        a.quando = r->quando;
        a.kHz = r->kHz;
        a.banda = r->banda;
        a.modo = r->modo;
        a.fonte = store::FONTE_IMPORTAZIONE;
        a.spotterOSnr = r->spotterOSnr;
        const QString chiave = chiaveAscolto(a);
        // A row with the same key as one already gathered is merged: volte grows by one, and a
        // sighting at the same time or later replaces the stored fields, while an earlier one only
        // adds to the count.
        if (const auto it = m_posto.constFind(chiave); it != m_posto.constEnd()) {
            store::Ascolto &x = m_righe[it.value()];
            const int volte = x.volte + 1;
            if (a.quando >= x.quando)
                x = a;
            x.volte = volte;
        } else {
            // m_posto maps the key to the row's index in m_righe, so a merge finds its row without
            // scanning.
            m_posto.insert(chiave, m_righe.size());
            m_righe << a;
        }
    }
    // A line counts once as prese, however many sections it named.
    if (presa)
        ++m_riepilogo.prese;
    else
        ++m_riepilogo.altre;
}

bool ImportazioneAscolti::scriviPasso(int quante)
{
    // A reading failure also stops any writing.
    if (m_scritte >= m_righe.size() || !m_errore.isEmpty())
        return false;
    const qsizetype n = std::min<qsizetype>(quante, m_righe.size() - m_scritte);
    // Example: 12000 rows with quante 5000 are written as 5000, 5000 and then 2000, and the third
    // call returns false.
    const QString errore = store::scriviAscolti(m_db, m_righe.mid(m_scritte, n));
    if (!errore.isEmpty()) {
        m_errore = QStringLiteral("Scrittura degli ascolti interrotta (%1).").arg(errore);
        return false;
    }
    // On a failure m_scritte is not advanced, so the summary tells only the rows actually written.
    m_scritte += n;
    m_riepilogo.scritte = m_scritte;
    return m_scritte < m_righe.size();
}

}  // namespace diretta
