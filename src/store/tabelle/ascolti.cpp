/*
 * Keeps the heard spots of each section, one row per code, band, mode and time slot: scriviAscolti
 * creates the table and its indexes inside its own transaction and folds a repeated spot into the
 * existing row, adding up its count. The readers first ask conTabella whether the table exists and
 * return empty without an error when it does not, so they may run before anything was ever
 * written. Times are stored as UTC ISO text and slots come from slotDi, so a read passes a slot
 * bound computed from its own reference time. leggiAttivita builds the per-section summary in one
 * index scan plus a seek per code for its last spot.
 */
#include "store/tabelle/ascolti.h"

#include "store/engine/enginepriv.h"
#include "store/sicurezza/errori.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <functional>

#include <sqlite3.h>

namespace store {

namespace {

// Band and mode are '' when unknown, never Null: a unique index takes two Nulls as different.
const char *const SCHEMA[] = {
    "CREATE TABLE IF NOT EXISTS Ascolti ("
    " asid INTEGER PRIMARY KEY,"
    " ascodice TEXT NOT NULL COLLATE NOCASE,"
    " asslot INTEGER NOT NULL,"
    " asbanda TEXT NOT NULL DEFAULT '' COLLATE NOCASE,"
    " asmodo TEXT NOT NULL DEFAULT '' COLLATE NOCASE,"
    " ascall TEXT,"
    " asquando TEXT NOT NULL,"
    " askhz REAL,"
    " asfonte TEXT,"
    " asspotter TEXT,"
    " asvolte INTEGER NOT NULL DEFAULT 1)",
    "CREATE UNIQUE INDEX IF NOT EXISTS Ascolti_chiave ON Ascolti (ascodice, asbanda, asmodo, asslot)",
    "CREATE INDEX IF NOT EXISTS Ascolti_asslot ON Ascolti (asslot)",
    "CREATE INDEX IF NOT EXISTS Ascolti_ascodice ON Ascolti (ascodice, asslot)",
};

// One UTC ISO form for every time, so times compare as text in time order, which the upsert's >=
// and max rely on.
QString testoQuando(const QDateTime &q)
{
    return q.toUTC().toString(Qt::ISODate);
}

// An unparsable text stays an invalid QDateTime; a valid one is moved to UTC.
QDateTime quandoDa(const QVariant &v)
{
    QDateTime q = QDateTime::fromString(v.toString(), Qt::ISODate);
    return q.isValid() ? q.toUTC() : q;
}

// True only when the table exists; false with *errore set when the query fails, false with it
// untouched when the table is simply absent.
bool esisteAscolti(QSqlDatabase &db, QString *errore)
{
    QSqlQuery q(db);
    if (!q.exec(
            QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'Ascolti'")) ||
        !q.next()) {
        *errore = testoErrore(q.lastError());
        return false;
    }
    return q.value(0).toInt() > 0;
}

// The open connection when the table is there; an invalid one otherwise (with *errore set
// only on a failure: no table is no error).
QSqlDatabase conTabella(Database &archivio, QString *errore)
{
    errore->clear();
    QSqlDatabase db = detail::connessioneAperta(archivio, errore);
    if (!errore->isEmpty() || !esisteAscolti(db, errore))
        return QSqlDatabase();
    return db;
}

// The columns read by leggi(), in this order.
const QString COLONNE =
    QStringLiteral("ascodice, ascall, asquando, askhz, asbanda, asmodo, asfonte, asspotter, asvolte");

// da is the position of COLONNE's first column within the row; a Null kHz reads as 0.
Ascolto leggi(const QSqlQuery &q, int da = 0)
{
    Ascolto a;
    a.codice = detail::testoONullo(q.value(da));
    a.call = detail::testoONullo(q.value(da + 1));
    a.quando = quandoDa(q.value(da + 2));
    a.kHz = q.value(da + 3).toDouble();
    a.banda = detail::testoONullo(q.value(da + 4));
    a.modo = detail::testoONullo(q.value(da + 5));
    a.fonte = detail::testoONullo(q.value(da + 6));
    a.spotterOSnr = detail::testoONullo(q.value(da + 7));
    a.volte = q.value(da + 8).toInt();
    return a;
}

}  // namespace

// All or nothing: schema creation and every spot share one transaction, and the first failure
// stops the loop and rolls everything back. An empty list returns before any connection is opened.
QString scriviAscolti(Database &archivio, const QList<Ascolto> &ascolti)
{
    if (ascolti.isEmpty())
        return QString();
    QString errore;
    QSqlDatabase conn = detail::connessioneAperta(archivio, &errore);
    if (!errore.isEmpty())
        return errore;
    if (!conn.transaction())
        return testoErrore(conn.lastError());
    {
        QSqlQuery q(conn);
        // After an error the remaining statements are skipped, but the loop still runs to its end.
        for (const char *s : SCHEMA)
            if (errore.isEmpty() && !q.exec(QString::fromLatin1(s)))
                errore = testoErrore(q.lastError());
        QSqlQuery riga(conn);
        // On the same code, band, mode and slot the counts add up and the rest comes from the
        // newer spot: stored volte 2 at 10:03 plus a spot of 1 at 10:07 gives volte 3, the new
        // spot's call, kHz, source and spotter, and asquando 10:07; an older arrival only adds to
        // volte. coalesce stores a Null band or mode as '', matching the table's default.
        if (errore.isEmpty() &&
            !riga.prepare(QStringLiteral(
                "INSERT INTO Ascolti (ascodice, asslot, asbanda, asmodo, ascall, asquando, askhz, asfonte, "
                "asspotter, asvolte) VALUES (:codice, :slot, coalesce(:banda, ''), coalesce(:modo, ''), "
                ":call, :quando, :khz, :fonte, :spotter, :volte) "
                "ON CONFLICT (ascodice, asbanda, asmodo, asslot) DO UPDATE SET "
                "asvolte = asvolte + excluded.asvolte, "
                "ascall = iif(excluded.asquando >= asquando, excluded.ascall, ascall), "
                "askhz = iif(excluded.asquando >= asquando, excluded.askhz, askhz), "
                "asfonte = iif(excluded.asquando >= asquando, excluded.asfonte, asfonte), "
                "asspotter = iif(excluded.asquando >= asquando, excluded.asspotter, asspotter), "
                "asquando = max(asquando, excluded.asquando)")))
            errore = testoErrore(riga.lastError());
        for (const Ascolto &a : ascolti) {
            if (!errore.isEmpty())
                break;
            // Trimmed and upper-cased, so " ab" and "AB" land on the same key (the column is
            // NOCASE as well).
            riga.bindValue(QStringLiteral(":codice"), a.codice.trimmed().toUpper());
            riga.bindValue(QStringLiteral(":slot"), slotDi(a.quando));
            riga.bindValue(QStringLiteral(":banda"), a.banda);
            riga.bindValue(QStringLiteral(":modo"), a.modo);
            riga.bindValue(QStringLiteral(":call"), a.call);
            riga.bindValue(QStringLiteral(":quando"), testoQuando(a.quando));
            // A frequency of 0 or less is stored as Null, not as a number.
            riga.bindValue(QStringLiteral(":khz"), a.kHz > 0 ? QVariant(a.kHz) : QVariant());
            riga.bindValue(QStringLiteral(":fonte"), a.fonte);
            riga.bindValue(QStringLiteral(":spotter"), detail::nulloSeVuoto(a.spotterOSnr));
            // A count below 1 is stored as 1, so each spot counts at least once.
            riga.bindValue(QStringLiteral(":volte"), std::max(1, a.volte));
            if (!riga.exec())
                errore = QStringLiteral("ascolto di %1: %2").arg(a.call, testoErrore(riga.lastError()));
        }
    }
    if (errore.isEmpty() && !conn.commit())
        errore = testoErrore(conn.lastError());
    // Also reached when the commit itself fails, so nothing is left half-written.
    if (!errore.isEmpty())
        conn.rollback();
    return errore;
}

// Deletes every row whose slot lies before the slot of prima: the number of rows deleted, 0 when
// there is no table, -1 with *errore on failure.
qint64 tagliaAscolti(Database &archivio, const QDateTime &prima, QString *errore)
{
    QSqlDatabase db = conTabella(archivio, errore);
    if (!db.isValid())
        return errore->isEmpty() ? 0 : -1;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("DELETE FROM Ascolti WHERE asslot < :slot"));
    q.bindValue(QStringLiteral(":slot"), slotDi(prima));
    if (!q.exec()) {
        *errore = testoErrore(q.lastError());
        return -1;
    }
    return q.numRowsAffected();
}

// Counts over the last 365 days of slots, per upper-cased code: totals for 365, 30 and 7 days, per
// hour of day, the most frequent band and mode, and the last spot heard. No table gives an empty
// result without an error.
QHash<QString, AttivitaSezione> leggiAttivita(Database &archivio, const QDateTime &adesso, QString *errore)
{
    QSqlDatabase db = conTabella(archivio, errore);
    if (!db.isValid())
        return {};
    const qint64 ora = slotDi(adesso);
    QHash<QString, AttivitaSezione> attivita;
    // One pass over the index by section, band, mode and time, in its order: the section,
    // band and mode change seldom from one entry to the next, so a text is made only then.
    // Through SQLite itself: a quarter of a million values through QVariant cost more than
    // the whole scan.
    QHash<QString, QHash<QString, int>> bande, modi;
    {
        const QVariant h = db.driver()->handle();
        // The QSQLITE driver's handle holds the sqlite3 pointer of the same connection, so the raw
        // statement reads what the Qt queries see.
        sqlite3 *conn = h.isValid() ? *static_cast<sqlite3 *const *>(h.constData()) : nullptr;
        sqlite3_stmt *st = nullptr;
        if (!conn ||
            sqlite3_prepare_v2(conn,
                               "SELECT ascodice, asbanda, asmodo, asslot FROM Ascolti INDEXED BY "
                               "Ascolti_chiave WHERE asslot >= ?1 ORDER BY ascodice, asbanda, asmodo",
                               -1, &st, nullptr) != SQLITE_OK) {
            *errore = conn ? testoErroreSqlite(sqlite3_errcode(conn), QString::fromUtf8(sqlite3_errmsg(conn)))
                           : ARCHIVIO_NON_APERTO;
            return {};
        }
        // A slot exactly at s7 counts in the 7, 30 and 365-day totals; one just below s7 but at or
        // above s30 only in the last two.
        sqlite3_bind_int64(st, 1, ora - 365 * SLOT_AL_GIORNO);
        const qint64 s7 = ora - 7 * SLOT_AL_GIORNO, s30 = ora - 30 * SLOT_AL_GIORNO;
        QByteArray ultimoCodice, ultimaBanda, ultimoModo;
        QString codice, banda, modo;
        AttivitaSezione *a = nullptr;
        int *perBanda = nullptr, *perModo = nullptr;
        // A view straight over SQLite's bytes; they last only until the next step, so each value
        // kept for comparison is copied with toByteArray.
        const auto testo = [st](int c) {
            return QByteArrayView(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                                  sqlite3_column_bytes(st, c));
        };
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            // A new code forces the band and the mode to be taken again even when their text is
            // unchanged: after (A, 20m, CW) comes (B, 20m, CW), and the counters must now point
            // into B's hashes, not A's.
            bool cambiata = false;
            if (testo(0) != ultimoCodice) {
                ultimoCodice = testo(0).toByteArray();
                codice = QString::fromUtf8(ultimoCodice).toUpper();
                // The pointers a, perBanda and perModo are reset each time a key is added to the
                // hash they point into, since an insertion can move that hash's entries.
                a = &attivita[codice];
                cambiata = true;
            }
            if (cambiata || testo(1) != ultimaBanda) {
                ultimaBanda = testo(1).toByteArray();
                banda = QString::fromUtf8(ultimaBanda);
                // An empty band or mode is counted in the totals but never in the band or mode
                // tallies.
                perBanda = banda.isEmpty() ? nullptr : &bande[codice][banda];
                cambiata = true;
            }
            if (cambiata || testo(2) != ultimoModo) {
                ultimoModo = testo(2).toByteArray();
                modo = QString::fromUtf8(ultimoModo);
                perModo = modo.isEmpty() ? nullptr : &modi[codice][modo];
            }
            const qint64 slot = sqlite3_column_int64(st, 3);
            ++a->volte365;
            a->volte30 += slot >= s30;
            a->volte7 += slot >= s7;
            a->ore[size_t(oraDelloSlot(slot))] += 1;
            if (perBanda)
                ++*perBanda;
            if (perModo)
                ++*perModo;
        }
        // Any end other than SQLITE_DONE is a read error; the statement is finalized before
        // returning either way.
        if (rc != SQLITE_DONE)
            *errore = testoErroreSqlite(sqlite3_errcode(conn), QString::fromUtf8(sqlite3_errmsg(conn)));
        sqlite3_finalize(st);
        if (!errore->isEmpty())
            return {};
    }
    // The most heard; on a tie the first in name order, so the answer never depends on the hash.
    const auto frequente = [](const QHash<QString, int> &conti) {
        QString scelta;
        int massimo = 0;
        for (auto it = conti.cbegin(); it != conti.cend(); ++it)
            if (it.value() > massimo || (it.value() == massimo && it.key() < scelta)) {
                massimo = it.value();
                scelta = it.key();
            }
        return scelta;
    };
    for (auto it = attivita.begin(); it != attivita.end(); ++it) {
        // value() gives an empty hash for a code with no band or mode, hence an empty text.
        it->bandaFrequente = frequente(bande.value(it.key()));
        it->modoFrequente = frequente(modi.value(it.key()));
    }
    // The last row of each section, through the index by section and time: a seek to each
    // section in turn (a few hundred of them, however many rows each has) and, in it, to
    // its latest ten minutes; of several bands in those, the latest.
    QSqlQuery prossima(db), ultima(db);
    prossima.setForwardOnly(true);
    ultima.setForwardOnly(true);
    // Visits each distinct code by seeking the first one above the last found, instead of reading
    // every row; the comparison uses the column's NOCASE collation, so codes differing only in
    // case are one step.
    if (!prossima.prepare(
            QStringLiteral("SELECT ascodice FROM Ascolti WHERE ascodice > :dopo ORDER BY ascodice "
                           "LIMIT 1")) ||
        !ultima.prepare(
            QStringLiteral("SELECT ") + COLONNE +
            QStringLiteral(" FROM Ascolti WHERE ascodice = :codice ORDER BY asslot DESC, asquando "
                           "DESC LIMIT 1"))) {
        *errore = testoErrore(prossima.lastError().isValid() ? prossima.lastError() : ultima.lastError());
        return {};
    }
    // An empty text sorts below every code, so the first seek finds the smallest one.
    QString dopo = QStringLiteral("");
    for (;;) {
        prossima.bindValue(QStringLiteral(":dopo"), dopo);
        if (!prossima.exec()) {
            *errore = testoErrore(prossima.lastError());
            return {};
        }
        if (!prossima.next())
            break;
        dopo = prossima.value(0).toString();
        // Each statement is finished before it is run again, so it holds no open read between
        // rounds.
        prossima.finish();
        ultima.bindValue(QStringLiteral(":codice"), dopo);
        if (!ultima.exec()) {
            *errore = testoErrore(ultima.lastError());
            return {};
        }
        if (ultima.next()) {
            // Latest slot first, then latest time within it. Upper-cased to match the keys above;
            // a code heard only before the 365-day window still gets an entry here, with its
            // counts at zero.
            Ascolto a = leggi(ultima);
            a.codice = a.codice.toUpper();
            attivita[a.codice].ultimo = a;
        }
        ultima.finish();
    }
    return attivita;
}

// Per upper-cased code, the rows of the last 30 days (the sum of a true/false test) and the latest
// slot at all; GROUP BY follows the column's NOCASE collation, so case variants form one group.
QHash<QString, AscoltiRecenti> leggiRecenti(Database &archivio, const QDateTime &adesso, QString *errore)
{
    QSqlDatabase db = conTabella(archivio, errore);
    if (!db.isValid())
        return {};
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral(
        "SELECT upper(ascodice), sum(asslot >= :s30), max(asslot) FROM Ascolti GROUP BY ascodice"));
    q.bindValue(QStringLiteral(":s30"), slotDi(adesso) - 30 * SLOT_AL_GIORNO);
    if (!q.exec()) {
        *errore = testoErrore(q.lastError());
        return {};
    }
    QHash<QString, AscoltiRecenti> recenti;
    while (q.next())
        recenti.insert(q.value(0).toString(), {q.value(1).toInt(), q.value(2).toLongLong()});
    if (q.lastError().isValid()) {
        *errore = testoErrore(q.lastError());
        return {};
    }
    return recenti;
}

// The upper-cased codes with at least one row in the slot of dal or later; no table gives an empty
// set.
QSet<QString> sezioniSentite(Database &archivio, const QDateTime &dal, QString *errore)
{
    QSqlDatabase db = conTabella(archivio, errore);
    if (!db.isValid())
        return {};
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT DISTINCT upper(ascodice) FROM Ascolti WHERE asslot >= :slot"));
    q.bindValue(QStringLiteral(":slot"), slotDi(dal));
    if (!q.exec()) {
        *errore = testoErrore(q.lastError());
        return {};
    }
    QSet<QString> codici;
    while (q.next())
        codici.insert(q.value(0).toString());
    if (q.lastError().isValid()) {
        *errore = testoErrore(q.lastError());
        return {};
    }
    return codici;
}

// Newest first, at most quanti rows; ties in slot and time fall back to asid, so the order is
// fixed. The code is trimmed but not upper-cased: the NOCASE column matches it in any case.
QList<Ascolto> ultimiAscolti(Database &archivio, const QString &codice, int quanti, QString *errore)
{
    QSqlDatabase db = conTabella(archivio, errore);
    if (!db.isValid())
        return {};
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT ") + COLONNE +
              QStringLiteral(" FROM Ascolti WHERE ascodice = :codice ORDER BY asslot DESC, asquando DESC, "
                             "asid DESC LIMIT :quanti"));
    q.bindValue(QStringLiteral(":codice"), codice.trimmed());
    q.bindValue(QStringLiteral(":quanti"), quanti);
    if (!q.exec()) {
        *errore = testoErrore(q.lastError());
        return {};
    }
    QList<Ascolto> lista;
    while (q.next())
        lista.append(leggi(q));
    if (q.lastError().isValid()) {
        *errore = testoErrore(q.lastError());
        return {};
    }
    return lista;
}

QMap<QString, std::array<int, 24>> bandeOre(Database &archivio, const QString &codice,
                                            const QDateTime &adesso, QString *errore)
{
    QSqlDatabase db = conTabella(archivio, errore);
    if (!db.isValid())
        return {};
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The slot's place within its day times the slot length gives seconds into the day, and / 3600
    // the hour: a slot starting 7200 s into the day falls in hour 2.
    q.prepare(QStringLiteral("SELECT asbanda, asslot % :giorno * :durata / 3600, count(*) FROM Ascolti "
                             "WHERE ascodice = :codice AND asslot >= :s365 GROUP BY 1, 2"));
    q.bindValue(QStringLiteral(":giorno"), SLOT_AL_GIORNO);
    q.bindValue(QStringLiteral(":durata"), DURATA_SLOT_S);
    q.bindValue(QStringLiteral(":codice"), codice.trimmed());
    q.bindValue(QStringLiteral(":s365"), slotDi(adesso) - 365 * SLOT_AL_GIORNO);
    if (!q.exec()) {
        *errore = testoErrore(q.lastError());
        return {};
    }
    QMap<QString, std::array<int, 24>> mappa;
    while (q.next()) {
        const int h = q.value(1).toInt();
        // SQLite's % takes the sign of the left side, so a negative slot would give a negative
        // hour; anything outside 0 to 23 is left out.
        if (h >= 0 && h < 24)
            mappa[q.value(0).toString()][size_t(h)] += q.value(2).toInt();
    }
    if (q.lastError().isValid()) {
        *errore = testoErrore(q.lastError());
        return {};
    }
    return mappa;
}

}  // namespace store
