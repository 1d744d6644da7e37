/*
 * Turns the rows of the Access section table, read as raw bytes together with their mdbtools
 * types, into rows for the new archive. Columns are matched to the described ones by name,
 * ignoring case, and secodice and senome must be among them. Each value becomes a QVariant of its
 * described kind. A preview counts rows, statuses, found, missing and extra columns, and dates
 * that lost their time of day.
 */
#include "jet/conversione.h"

#include "jet/schema_tarvoni.h"

#include <mdbtools.h>

#include <array>

namespace jet {

namespace {

// The kind a described column holds decides how valore reads a raw value and which Null it gets.
enum class Genere { Testo, Data, Reale, Intero, Flag };

struct Descritta
{
    const char16_t *nome;
    Genere genere;
};

// The columns of the section table, as data/Tarvoni.sql makes them.
constexpr std::array<Descritta, 21> DESCRITTE{{
    {u"secodice", Genere::Testo},    {u"senome", Genere::Testo},       {u"seindirizzo", Genere::Testo},
    {u"secap", Genere::Testo},       {u"secittà", Genere::Testo},      {u"seprovincia", Genere::Testo},
    {u"serecapito", Genere::Testo},  {u"senomededica", Genere::Testo}, {u"secall", Genere::Testo},
    {u"sespecial", Genere::Testo},   {u"seqslmanager", Genere::Testo}, {u"sewwlocator", Genere::Testo},
    {u"sedata", Genere::Data},       {u"seora", Genere::Testo},        {u"semodo", Genere::Testo},
    {u"sefrequenza", Genere::Reale}, {u"serst_dato", Genere::Intero},  {u"serst_ricevuto", Genere::Intero},
    {u"sestatus", Genere::Testo},    {u"seflaghf", Genere::Flag},      {u"seflagvhf", Genere::Flag},
}};

// Jet types whose raw text is a number. MDB_BOOL is tested separately in the flag case.
bool numerica(int tipo)
{
    return tipo == MDB_BYTE || tipo == MDB_INT || tipo == MDB_LONGINT || tipo == MDB_COMPLEX ||
           tipo == MDB_FLOAT || tipo == MDB_DOUBLE || tipo == MDB_MONEY || tipo == MDB_NUMERIC;
}

// A Null that keeps its kind, so a missing real, integer or flag value stays typed. Text and date
// columns get a Null string.
QVariant nullo(Genere g)
{
    switch (g) {
    case Genere::Reale:
        return QVariant(QMetaType::fromType<double>());
    case Genere::Intero:
        return QVariant(QMetaType::fromType<qlonglong>());
    case Genere::Flag:
        return QVariant(QMetaType::fromType<bool>());
    default:
        return QVariant(QMetaType::fromType<QString>());
    }
}

// One value of the child's text as the column holds it. A number kept in a Text column of
// the old table stays text when it does not read as a number.
QVariant valore(const QByteArray &grezzo, int tipo, Genere genere, qsizetype *orePerse)
{
    if (grezzo.isNull())
        return nullo(genere);
    // An empty text is not Null: fromUtf8 of no bytes would be.
    const QString testo = grezzo.isEmpty() ? QStringLiteral("") : QString::fromUtf8(grezzo);
    switch (genere) {
    case Genere::Data:
        // Only a Jet date-time is cut: a text longer than 10 characters keeps its first 10 and
        // counts as a lost time of day. A date stored under another type stays whole.
        if (tipo == MDB_DATETIME) {
            if (testo.size() > 10)
                ++*orePerse;
            return testo.left(10);
        }
        return testo;
    case Genere::Reale:
    case Genere::Intero: {
        bool ok = false;
        // An integer Jet type in an integer column is read as qlonglong first. Otherwise a double
        // is tried, so "12.5" from a Text column becomes 12.5 even in an integer column. Text that
        // reads as neither stays text.
        if (genere == Genere::Intero && (tipo == MDB_BYTE || tipo == MDB_INT || tipo == MDB_LONGINT)) {
            const qlonglong n = grezzo.toLongLong(&ok);
            if (ok)
                return n;
        }
        const double d = grezzo.toDouble(&ok);
        if (ok)
            return d;
        return testo;
    }
    case Genere::Flag:
        // A boolean or numeric Jet value becomes a flag by being non-zero: "0" gives false, "1" or
        // "-1" gives true. Other types, and text that is not a number, stay text.
        if (tipo == MDB_BOOL || numerica(tipo)) {
            bool ok = false;
            const double d = grezzo.toDouble(&ok);
            return ok ? QVariant(d != 0) : QVariant(testo);
        }
        return testo;
    case Genere::Testo:
        return testo;
    }
    return testo;
}

}  // namespace

QString schemaArchivio()
{
    return QString::fromUtf8(SCHEMA_TARVONI);
}

Conversione converti(const TabellaJet &tabella)
{
    Conversione c;
    Anteprima &a = c.anteprima;
    // For each column of the file: the described column it is, or -1 for an extra one.
    QList<int> quale(tabella.colonne.size(), -1);
    // A described column goes only to the first file column with its name. A second column with
    // the same name in another letter case keeps -1 and becomes an extra.
    for (qsizetype i = 0; i < tabella.colonne.size(); ++i) {
        for (size_t k = 0; k < DESCRITTE.size(); ++k) {
            if (tabella.colonne[i].nome.compare(QString::fromUtf16(DESCRITTE[k].nome), Qt::CaseInsensitive) ==
                    0 &&
                !quale.contains(int(k)))
                quale[i] = int(k);
        }
    }
    for (size_t k = 0; k < DESCRITTE.size(); ++k)
        (quale.contains(int(k)) ? a.trovate : a.mancanti).append(QString::fromUtf16(DESCRITTE[k].nome));
    QStringList senza;
    // Only secodice and senome (described columns 0 and 1) are required. The error names whichever
    // of them are missing, and no rows are converted.
    for (const int k : {0, 1})
        if (!quale.contains(k))
            senza.append(QString::fromUtf16(DESCRITTE[size_t(k)].nome));
    if (!senza.isEmpty()) {
        c.errore =
            QStringLiteral("La tabella Tarvoni dell'archivio Access non ha %1 %2: senza il codice e il "
                           "nome delle sezioni non si può convertire.\nNulla è stato cambiato.")
                .arg(senza.size() == 1 ? QStringLiteral("la colonna") : QStringLiteral("le colonne"),
                     senza.join(QStringLiteral(" e ")));
        return c;
    }

    QList<qsizetype> prese;  // the file's columns taken, in the order of colonne
    // Every column of the file is taken, in the file's order, so the output columns line up with
    // prese and each value is read by its file index.
    for (qsizetype i = 0; i < tabella.colonne.size(); ++i) {
        const ColonnaJet &col = tabella.colonne[i];
        if (quale[i] >= 0) {
            c.sezioni.colonne.append(QString::fromUtf16(DESCRITTE[size_t(quale[i])].nome));
        } else {
            // SQLite's names for a row's key: a column so named would hide the key every
            // window finds its rows by.
            QString nome = col.nome;
            // For example, an extra column named OID becomes OID_access.
            for (const char *chiave : {"rowid", "oid", "_rowid_"})
                if (nome.compare(QLatin1String(chiave), Qt::CaseInsensitive) == 0)
                    nome += QStringLiteral("_access");
            a.extra.append(nome);
            c.sezioni.colonne.append(nome);
            c.sezioni.extra.append(nome);
        }
        // OLE columns are still taken; they are only listed for the preview.
        if (col.tipo == MDB_OLE)
            a.nonConvertite.append(col.nome);
        prese.append(i);
    }
    const qsizetype colStato = c.sezioni.colonne.indexOf(QStringLiteral("sestatus"));
    c.sezioni.righe.reserve(tabella.righe.size());
    for (const QList<QByteArray> &riga : tabella.righe) {
        QVariantList valori;
        valori.reserve(prese.size());
        for (const qsizetype i : prese) {
            const Genere g = quale[i] >= 0 ? DESCRITTE[size_t(quale[i])].genere : Genere::Testo;
            // QList::value gives a null byte array when a row is shorter than the column list, and
            // valore turns that into a typed Null.
            QVariant v = valore(riga.value(i), tabella.colonne[i].tipo, g, &a.orePerse);
            // Code and name are never Null in the section table.
            if (quale[i] == 0 || quale[i] == 1)
                v = v.isNull() ? QStringLiteral("") : v.toString();
            valori.append(v);
        }
        // Only the exact letters N, L, C and A are counted separately. Any other status, a
        // lowercase letter, a Null, or a table without sestatus, counts under the empty key.
        const QString stato = colStato >= 0 ? valori[colStato].toString() : QString();
        const QString chiave =
            stato == u"N" || stato == u"L" || stato == u"C" || stato == u"A" ? stato : QString();
        ++a.stati[chiave];
        c.sezioni.righe.append(valori);
    }
    a.righe = c.sezioni.righe.size();
    return c;
}

// A letter that never occurred shows a count of 0. The line for rows without a known status
// appears only when there are such rows. The lines for lost hours and OLE columns appear only when
// those are non-zero or non-empty.
QStringList Anteprima::righeAnteprima() const
{
    QStringList out;
    out << QStringLiteral("Righe: %1").arg(righe);
    out << QStringLiteral("Non lavorate (N): %1, lavorate (L): %2, confermate (C): %3, accreditate (A): %4")
               .arg(stati.value(QStringLiteral("N")))
               .arg(stati.value(QStringLiteral("L")))
               .arg(stati.value(QStringLiteral("C")))
               .arg(stati.value(QStringLiteral("A")));
    if (stati.value(QString()) > 0)
        out << QStringLiteral("Senza una situazione N, L, C o A: %1").arg(stati.value(QString()));
    out << QStringLiteral("Colonne trovate: %1").arg(trovate.join(QStringLiteral(", ")));
    out << QStringLiteral("Colonne mancanti: %1")
               .arg(mancanti.isEmpty() ? QStringLiteral("nessuna") : mancanti.join(QStringLiteral(", ")));
    out << QStringLiteral("Colonne in più (tenute come testo): %1")
               .arg(extra.isEmpty() ? QStringLiteral("nessuna") : extra.join(QStringLiteral(", ")));
    if (orePerse > 0)
        out << QStringLiteral(
                   "Date con un'ora del giorno: %1 (si tiene la data; l'ora del collegamento è in seora)")
                   .arg(orePerse);
    if (!nonConvertite.isEmpty())
        out << QStringLiteral("Colonne di oggetti OLE, lasciate vuote: %1")
                   .arg(nonConvertite.join(QStringLiteral(", ")));
    return out;
}

// The same lines joined by newlines, as convertiArchivio returns them on success.
QString Anteprima::riepilogo() const
{
    return righeAnteprima().join(u'\n');
}

}  // namespace jet
