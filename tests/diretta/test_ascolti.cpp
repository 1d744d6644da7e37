// What is heard on the air, kept in the archive: the ten-minute merge in memory and in the
// table, the cut of old rows at the settings' days, the counts and hours the window shows,
// the live centre writing in batches, and the table carried by backups and compaction.
#include "diretta/ascolti.h"
#include "diretta/centro.h"
#include "diretta/importaascolti.h"
#include "diretta/lettoriascolti.h"
#include "maintenance/compattazione.h"
#include "store/engine/engine.h"
#include "store/sicurezza/copiasicura.h"
#include "store/tabelle/ascolti.h"
#include "support/connessionepropria.h"
#include "support/programdir.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace diretta;

namespace {

// Two sections, 0101 with call IQ1XTO and 0102 with call IQ1XCN. The tests rely on these rows to
// turn a heard call into a section code: spots of IQ1XCN land under 0102, and a call matching
// neither row, such as IK2AAA or DL1ABC, is not kept.
const QList<QMap<QString, QVariant>> SEZIONI = {
    {{"secodice", "0101"}, {"senome", "Sezione di Torino"}, {"secall", "IQ1XTO"}, {"sestatus", "L"}},
    {{"secodice", "0102"}, {"senome", "Sezione di Cuneo"}, {"secall", "IQ1XCN"}, {"sestatus", "N"}},
};

// A fixed clock that the tests hand to the centre and the importer through their adesso members,
// so slots, ages and cuts never depend on the real time. Every expected "dd-HH:mm:ss" of today
// therefore begins with 01-, and yesterday's rows begin with 31-.
const QDateTime ADESSO(QDate(2024, 6, 1), QTime(14, 30), QTimeZone::utc());

// Each test builds its own archive, so rows written by one test never reach another.
struct Archivio
{
    ProgramDir dir;
    store::Workspace ws;
    // Members are destroyed in reverse order, so this database handle goes before the workspace
    // and the directory.
    std::shared_ptr<store::Database> db;
    Archivio()
    {
        dir.creaDatabase(SEZIONI);
        db = ws.OpenDatabase(dir.file(QStringLiteral("Tarvoni.mdb")));
    }
    QString file() const { return dir.file(QStringLiteral("Tarvoni.mdb")); }
    // "code band mode hh:mm volte" per row, in key order, read on a connection of its own.
    QStringList righe() const
    {
        // Stays empty if the query fails, so an archive without the Ascolti table reads as no rows
        // at all.
        QStringList r;
        suConnessionePropria(file(), QString(), [&](QSqlDatabase &c) {
            QSqlQuery q(c);
            if (!q.exec(
                    QStringLiteral("SELECT ascodice, asbanda, asmodo, asquando, asvolte, ascall FROM Ascolti "
                                   "ORDER BY ascodice, asslot, asbanda, asmodo")))
                return QString();
            // The time is stored as ISO text and read back in UTC with the day in front. Empty
            // band or mode leave two spaces in a row, as the "senza banda né modo" expectation
            // shows.
            while (q.next())
                r << QStringLiteral("%1 %2 %3 %4 %5 %6")
                         .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                              QDateTime::fromString(q.value(3).toString(), Qt::ISODate)
                                  .toUTC()
                                  .toString(QStringLiteral("dd-HH:mm:ss")),
                              q.value(4).toString(), q.value(5).toString());
            return QString();
        });
        return r;
    }
    // Lets a test prove that nothing reached the disk, because the table is absent until something
    // is written.
    bool haTabella() const
    {
        bool c = false;
        suConnessionePropria(file(), QString(), [&](QSqlDatabase &conn) {
            c = conn.tables().contains(QStringLiteral("Ascolti"));
            return QString();
        });
        return c;
    }
};

// Builds a cluster spot on 14074 kHz heard by IK1ABC. The default call is section 0102's, so most
// rows need only code, band, mode and time.
store::Ascolto ascolto(const QString &codice, const QString &banda, const QString &modo,
                       const QDateTime &quando, const QString &call = QStringLiteral("IQ1XCN"))
{
    store::Ascolto a;
    a.codice = codice;
    a.call = call;
    a.quando = quando;
    a.banda = banda;
    a.modo = modo;
    a.kHz = 14074;
    a.fonte = store::FONTE_CLUSTER;
    a.spotterOSnr = QStringLiteral("IK1ABC");
    return a;
}

// "0102 20m FT8 +90" : section, band, mode, seconds after ADESSO.
store::Ascolto daTesto(const QString &t)
{
    // "-" stands for an empty band or mode. An optional fifth word replaces the call, so "0101 20m
    // CW 0 IQ1XTO" is section 0101 at ADESSO with call IQ1XTO.
    const QStringList p = t.split(u' ');
    return ascolto(p[0], p[1] == u"-" ? QString() : p[1], p[2] == u"-" ? QString() : p[2],
                   ADESSO.addSecs(p[3].toLongLong()), p.value(4, QStringLiteral("IQ1XCN")));
}

}  // namespace

// Each private slot is one test. A slot ending in _data supplies the rows for the test of the same
// name.
class TestAscolti : public QObject
{
    Q_OBJECT

private slots:
    void unione_data();
    void unione();
    void taglio_data();
    void taglio();
    void senzaTabella();
    void conteggi();
    void centroScriveAPacchetti();
    void avvisoDopoSilenzio();
    void copieECompattazione();
    void righeAllTxt_data();
    void righeAllTxt();
    void righeRbn_data();
    void righeRbn();
    void riconosciuto_data();
    void riconosciuto();
    void importaFileOstile();
    void importaRbn();
};

void TestAscolti::unione_data()
{
    // The second list is added only after the first has been written, so the table's merge is
    // tested apart from the merge in memory.
    QTest::addColumn<QStringList>("primaScrittura");
    QTest::addColumn<QStringList>("secondaScrittura");
    QTest::addColumn<QStringList>("attese");

    // ADESSO is 14:30:00, the start of a slot.
    QStringList cq;
    // Forty spots at 0, 15, …, 585 s all fall between 14:30:00 and 14:39:59. They collapse into
    // one row counted 40 times and stamped with the last time, 14:39:45.
    for (int s = 0; s < 600; s += 15)
        cq << QStringLiteral("0102 20m FT8 %1").arg(s);
    QTest::newRow("CQ ogni 15 s: una riga")
        << cq << QStringList() << QStringList{"0102 20m FT8 01-14:39:45 40 IQ1XCN"};
    // 599 s is 14:39:59, the last second of the slot. 600 s is 14:40:00 and opens the next slot,
    // so two rows result.
    QTest::newRow("oltre i dieci minuti")
        << QStringList{"0102 20m FT8 599", "0102 20m FT8 600"} << QStringList()
        << QStringList{"0102 20m FT8 01-14:39:59 1 IQ1XCN", "0102 20m FT8 01-14:40:00 1 IQ1XCN"};
    // The expected rows follow righe's order, by slot, then band, then mode, not the order of
    // writing.
    QTest::newRow("altra banda, altro modo")
        << QStringList{"0102 20m FT8 0", "0102 40m FT8 5", "0102 20m FT4 10"} << QStringList()
        << QStringList{"0102 20m FT4 01-14:30:10 1 IQ1XCN", "0102 20m FT8 01-14:30:00 1 IQ1XCN",
                       "0102 40m FT8 01-14:30:05 1 IQ1XCN"};
    QTest::newRow("due sezioni") << QStringList{"0101 20m CW 0 IQ1XTO", "0102 20m CW 0"} << QStringList()
                                 << QStringList{"0101 20m CW 01-14:30:00 1 IQ1XTO",
                                                "0102 20m CW 01-14:30:00 1 IQ1XCN"};
    // The table merges too: a slot written in two turns is one row, with the later call.
    QTest::newRow("due scritture") << QStringList{"0102 20m FT8 0", "0102 20m FT8 15"}
                                   << QStringList{"0102 20m FT8 30 IQ1XCN/P"}
                                   << QStringList{"0102 20m FT8 01-14:30:30 3 IQ1XCN/P"};
    // The stored row (300 s, IQ1XCN/P) is newer than the one written later (60 s). The merged row
    // keeps 14:35:00 and the call that goes with that time, and still counts 2.
    QTest::newRow("la seconda più vecchia")
        << QStringList{"0102 20m FT8 300 IQ1XCN/P"} << QStringList{"0102 20m FT8 60"}
        << QStringList{"0102 20m FT8 01-14:35:00 2 IQ1XCN/P"};
    // Without band and mode (a decode before WSJT-X told its dial): still one row.
    QTest::newRow("senza banda né modo") << QStringList{"0102 - - 0"} << QStringList{"0102 - - 20"}
                                         << QStringList{"0102   01-14:30:20 2 IQ1XCN"};
    // Band and mode are matched regardless of case. The row keeps the spelling stored first, "20m
    // ft8".
    QTest::newRow("maiuscole e minuscole") << QStringList{"0102 20m ft8 0"} << QStringList{"0102 20M FT8 20"}
                                           << QStringList{"0102 20m ft8 01-14:30:20 2 IQ1XCN"};
}

void TestAscolti::unione()
{
    QFETCH(QStringList, primaScrittura);
    QFETCH(QStringList, secondaScrittura);
    QFETCH(QStringList, attese);
    Archivio a;
    // The register keeps spots in memory until scrivi flushes them. Both scrivi calls must return
    // an empty error, and nothing may stay pending afterwards.
    RegistroAscolti registro(*a.db);
    for (const QString &t : primaScrittura)
        registro.aggiungi(daTesto(t));
    QVERIFY(registro.scrivi().isEmpty());
    for (const QString &t : secondaScrittura)
        registro.aggiungi(daTesto(t));
    QVERIFY(registro.scrivi().isEmpty());
    QCOMPARE(registro.inAttesa(), 0);
    QCOMPARE(a.righe(), attese);
}

void TestAscolti::taglio_data()
{
    QTest::addColumn<int>("giorni");
    // Ages equal to the kept days are not listed, so these rows check both sides of the limit but
    // never the limit itself.
    QTest::addColumn<QList<int>>("eta");  // days before ADESSO of each row
    QTest::addColumn<QList<int>>("restano");

    QTest::newRow("due anni") << 730 << QList<int>{0, 400, 729, 731, 2000} << QList<int>{0, 400, 729};
    QTest::newRow("una settimana") << 7 << QList<int>{0, 6, 8} << QList<int>{0, 6};
    QTest::newRow("nulla da togliere") << 730 << QList<int>{1, 2} << QList<int>{1, 2};
}

void TestAscolti::taglio()
{
    QFETCH(int, giorni);
    QFETCH(QList<int>, eta);
    QFETCH(QList<int>, restano);
    Archivio a;
    QList<store::Ascolto> righe;
    // Rows on different days never share a slot, so each stays a row of its own with a count of 1.
    for (int e : eta)
        righe << ascolto(QStringLiteral("0102"), QStringLiteral("20m"), QStringLiteral("CW"),
                         ADESSO.addDays(-e));
    // Written straight to the table without the register, so the cut alone decides what remains.
    QVERIFY(store::scriviAscolti(*a.db, righe).isEmpty());

    // The centre cuts when it starts (at the program's start and after a compaction).
    CentroDiretta centro(*a.db, a.dir.path());
    // The cut is measured from this fixed moment, not from the real clock.
    centro.adesso = [] { return ADESSO; };
    Impostazioni imp;
    imp.portaWsjtx = 0;
    imp.giorniAscolti = giorni;
    centro.impostaImpostazioni(imp);
    centro.avvia();
    QStringList attese;
    for (int e : restano)
        attese << QStringLiteral("0102 20m CW %1 1 IQ1XCN")
                      .arg(ADESSO.addDays(-e).toString(QStringLiteral("dd-HH:mm:ss")));
    // Both lists are sorted, so the comparison does not depend on the order of the ages.
    attese.sort();
    QStringList lette = a.righe();
    lette.sort();
    QCOMPARE(lette, attese);
}

void TestAscolti::senzaTabella()
{
    // An archive of before opens, reads and cuts as one where nothing was heard, and stays as it was.
    Archivio a;
    QString errore;
    // With no table there is nothing to remove: the result is 0 and no error is reported.
    QCOMPARE(store::tagliaAscolti(*a.db, ADESSO, &errore), 0);
    QVERIFY(errore.isEmpty());
    QVERIFY(store::leggiAttivita(*a.db, ADESSO, &errore).isEmpty());
    QVERIFY(errore.isEmpty());
    QVERIFY(store::ultimiAscolti(*a.db, QStringLiteral("0102"), 200, &errore).isEmpty());
    QVERIFY(errore.isEmpty());
    {
        CentroDiretta centro(*a.db, a.dir.path());
        Impostazioni imp;
        imp.portaWsjtx = 0;
        centro.impostaImpostazioni(imp);
        centro.avvia();
    }
    QVERIFY(!a.haTabella());
}

void TestAscolti::conteggi()
{
    Archivio a;
    // Places a 0102 row at minute 5 of the given hour, the given number of days before ADESSO.
    const auto riga = [](const QString &banda, const QString &modo, int giorni, int ora) {
        QDateTime q = ADESSO.addDays(-giorni);
        q.setTime(QTime(ora, 5));
        return ascolto(QStringLiteral("0102"), banda, modo, q);
    };
    // 40m CW in the evening most of the year; 20m FT8 at noon lately; one row too old to count.
    QList<store::Ascolto> righe;
    // Six 40m CW rows at 21:05, from 1 to 300 days back. The two 20m FT8 loops add three more rows
    // at 12:05 and 13:05.
    for (int g : {1, 10, 40, 100, 200, 300})
        righe << riga(QStringLiteral("40m"), QStringLiteral("CW"), g, 21);
    for (int g : {2, 3})
        righe << riga(QStringLiteral("20m"), QStringLiteral("FT8"), g, 12);
    righe << riga(QStringLiteral("20m"), QStringLiteral("FT8"), 3, 13);
    // Being 400 days old, this row is left out of every count below, including the 21:00 hour and
    // the band map.
    righe << riga(QStringLiteral("80m"), QStringLiteral("SSB"), 400, 21);
    // Section 0101's only row comes one minute before ADESSO from WSJT-X. In that case spotterOSnr
    // carries the signal report instead of a spotter.
    store::Ascolto ultimo = ascolto(QStringLiteral("0101"), QStringLiteral("15m"), QStringLiteral("FT4"),
                                    ADESSO.addSecs(-60), QStringLiteral("IQ1XTO/P"));
    ultimo.fonte = store::FONTE_WSJTX;
    ultimo.spotterOSnr = QStringLiteral("-12 dB");
    righe << ultimo;
    QVERIFY(store::scriviAscolti(*a.db, righe).isEmpty());

    QString errore;
    const auto attivita = store::leggiAttivita(*a.db, ADESSO, &errore);
    QVERIFY2(errore.isEmpty(), qPrintable(errore));
    QCOMPARE(attivita.size(), 2);
    const store::AttivitaSezione c = attivita.value(QStringLiteral("0102"));
    // Within 7 days are days 1, 2, 3 and 3, so 4. Day 10 brings 30 days to 5. The year adds 40,
    // 100, 200 and 300, giving 9.
    QCOMPARE(c.volte7, 4);
    QCOMPARE(c.volte30, 5);
    QCOMPARE(c.volte365, 9);
    // 40m and CW win with six rows against three for 20m FT8.
    QCOMPARE(c.bandaFrequente, QStringLiteral("40m"));
    QCOMPARE(c.modoFrequente, QStringLiteral("CW"));
    std::array<int, 24> ore{};
    ore[21] = 6;
    ore[12] = 2;
    ore[13] = 1;
    QCOMPARE(c.ore, ore);
    // The newest 0102 row is the day-1 row at 21:05, later than days 2 and 3 at midday.
    QCOMPARE(c.ultimo.quando, riga(QStringLiteral("40m"), QStringLiteral("CW"), 1, 21).quando);
    QCOMPARE(c.ultimo.banda, QStringLiteral("40m"));

    const store::AttivitaSezione t = attivita.value(QStringLiteral("0101"));
    QCOMPARE(t.ultimo.call, QStringLiteral("IQ1XTO/P"));
    QCOMPARE(t.ultimo.fonte, store::FONTE_WSJTX);
    QCOMPARE(t.ultimo.spotterOSnr, QStringLiteral("-12 dB"));
    QCOMPARE(t.volte7, 1);

    // The newest three rows come first by time: day 1 at 21:05, day 2 at 12:05, then day 3 at
    // 13:05.
    const QList<store::Ascolto> ultimi = store::ultimiAscolti(*a.db, QStringLiteral("0102"), 3, &errore);
    QCOMPARE(ultimi.size(), 3);
    QCOMPARE(ultimi[0].quando, c.ultimo.quando);
    QVERIFY(ultimi[1].quando > ultimi[2].quando);
    // One 24-hour count per band, keyed by band in sorted order. 80m is absent because its only
    // row is older than a year.
    const auto mappa = store::bandeOre(*a.db, QStringLiteral("0102"), ADESSO, &errore);
    QCOMPARE(mappa.keys(), (QStringList{"20m", "40m"}));
    QCOMPARE(mappa.value(QStringLiteral("40m"))[21], 6);
    QCOMPARE(mappa.value(QStringLiteral("20m"))[12], 2);

    // The recent summary must agree with leggiAttivita: five rows in 30 days, and the last slot
    // taken from the newest time.
    const auto recenti = store::leggiRecenti(*a.db, ADESSO, &errore);
    QCOMPARE(recenti.value(QStringLiteral("0102")).volte30, 5);
    QCOMPARE(recenti.value(QStringLiteral("0102")).ultimoSlot, store::slotDi(c.ultimo.quando));
}

void TestAscolti::centroScriveAPacchetti()
{
    Archivio a;
    // The lambda captures ora by reference, so moving ora moves the centre's clock with each spot.
    QDateTime ora = ADESSO;
    {
        CentroDiretta centro(*a.db, a.dir.path());
        centro.adesso = [&ora] { return ora; };
        Spot s;
        s.kHz = 14025;
        s.banda = QStringLiteral("20m");
        s.modo = QStringLiteral("CW");
        s.spotter = QStringLiteral("IK1ABC");
        // Thirty spots 10 s apart, from 0 to 290 s, share the 14:30 slot. Each is paired with a
        // call of no section, which is dropped.
        for (int i = 0; i < 30; ++i) {
            s.quando = ora = ADESSO.addSecs(i * 10);
            s.call = QStringLiteral("IQ1XCN");
            centro.spotArrivato(s);
            s.call = QStringLiteral("IK2AAA");  // no section: not kept
            centro.spotArrivato(s);
        }
        // Nothing reaches the disk on the spot's path.
        QVERIFY(!a.haTabella());
        // All thirty spots of the section wait as one merged row, and none of them is written yet.
        QCOMPARE(centro.ascolti().inAttesa(), 1);
        // The window counts the merged row once, not the thirty spots behind it.
        QCOMPARE(centro.righe().back().volte30, 1);  // the first row, of the section
        // The timer writes.
        QTRY_COMPARE_WITH_TIMEOUT(centro.ascolti().inAttesa(), 0, RegistroAscolti::INTERVALLO_MS * 3);
        QCOMPARE(a.righe(), QStringList{"0102 20m CW 01-14:34:50 30 IQ1XCN"});

        // A decode of WSJT-X in the next ten minutes: another time, kept when the centre goes.
        wsjtx::Datagramma d;
        d.id = QStringLiteral("WSJT-X");
        wsjtx::Status st;
        // The Status sets the dial to 7074000 Hz in FT8, so the decode that follows is placed on
        // 40m FT8.
        st.dialFrequency = 7074000;
        st.mode = QStringLiteral("FT8");
        d.messaggio = st;
        centro.datagrammaArrivato(d, {});
        ora = ADESSO.addSecs(15 * 60);
        wsjtx::Decode dec;
        dec.time = ora.time();
        dec.snr = -12;
        // The audio offset is added to the dial: 7074000 + 1200 Hz is 7075.2 kHz, the value
        // checked after the scope ends.
        dec.deltaFrequency = 1200;
        dec.message = QStringLiteral("CQ IQ1XCN JN34");
        d.messaggio = dec;
        centro.datagrammaArrivato(d, {});
        // The decode at 14:45 falls in another slot and band, so the section now shows two rows.
        QCOMPARE(centro.righe().front().volte30, 2);
    }
    // The FT8 row was never flushed by the timer inside the scope. It appears here because the
    // centre writes pending rows when it is destroyed.
    QCOMPARE(a.righe(),
             (QStringList{"0102 20m CW 01-14:34:50 30 IQ1XCN", "0102 40m FT8 01-14:45:00 1 IQ1XCN"}));
    QString errore;
    const auto ultimi = store::ultimiAscolti(*a.db, QStringLiteral("0102"), 1, &errore);
    QCOMPARE(ultimi.value(0).fonte, store::FONTE_WSJTX);
    QCOMPARE(ultimi.value(0).spotterOSnr, QStringLiteral("-12 dB"));
    QCOMPARE(ultimi.value(0).kHz, 7075.2);
}

void TestAscolti::avvisoDopoSilenzio()
{
    Archivio a;
    // Lays down a row 120 days old, so the next spot of 0102 comes after a long silence.
    QVERIFY(store::scriviAscolti(*a.db, {ascolto(QStringLiteral("0102"), QStringLiteral("40m"),
                                                 QStringLiteral("CW"), ADESSO.addDays(-120))})
                .isEmpty());
    CentroDiretta centro(*a.db, a.dir.path());
    centro.adesso = [] { return ADESSO; };
    QSignalSpy avvisi(&centro, &CentroDiretta::avviso);
    Spot s;
    s.quando = ADESSO;
    s.kHz = 14025;
    s.banda = QStringLiteral("20m");
    s.modo = QStringLiteral("CW");
    s.call = QStringLiteral("IQ1XCN");
    centro.spotArrivato(s);
    // The second signal argument is the alert text. It names the section, the frequency with one
    // decimal and the source, and adds the days of silence.
    QCOMPARE(avvisi.size(), 1);
    QCOMPARE(avvisi[0][1].toString(),
             QStringLiteral(
                 "IQ1XCN (Sezione di Cuneo) su 14025.0 kHz CW, dal cluster - non sentita da 120 giorni"));
    // Heard now: the next alert (another band) says nothing of silence.
    s.banda = QStringLiteral("40m");
    s.kHz = 7025;
    // The first spot is now in memory, so this spot on another band finds the section recently
    // heard. The two rows of today are what volte30 counts, since the old row is outside 30 days.
    centro.spotArrivato(s);
    QCOMPARE(avvisi.size(), 2);
    QVERIFY(!avvisi[1][1].toString().contains(QStringLiteral("non sentita")));
    QCOMPARE(centro.righe().front().volte30, 2);
}

void TestAscolti::copieECompattazione()
{
    Archivio a;
    QVERIFY(store::scriviAscolti(
                *a.db, {ascolto(QStringLiteral("0102"), QStringLiteral("40m"), QStringLiteral("CW"), ADESSO)})
                .isEmpty());
    // The backup taken at ADESSO must carry the Ascolti table; it is opened on a connection of its
    // own to count its rows.
    const store::Copia copia = store::copiaDiSicurezza(*a.db, a.dir.path(), ADESSO);
    QVERIFY2(copia.errore.isEmpty(), qPrintable(copia.errore));
    int nellaCopia = -1;
    suConnessionePropria(copia.file, QString(), [&](QSqlDatabase &c) {
        QSqlQuery q(c);
        if (q.exec(QStringLiteral("SELECT count(*) FROM Ascolti")) && q.next())
            nellaCopia = q.value(0).toInt();
        return QString();
    });
    QCOMPARE(nellaCopia, 1);

    // Compaction rebuilds the database and keeps the previous file under the name Tarvoni.OLD. The
    // row must survive it unchanged.
    const compattazione::Esito esito =
        compattazione::esegui(a.ws, a.db, a.file(), a.dir.file(QStringLiteral("Tarvoni.OLD")));
    QVERIFY2(esito.riuscito, qPrintable(esito.errore));
    QCOMPARE(a.righe(), QStringList{"0102 40m CW 01-14:30:00 1 IQ1XCN"});
    // And the table still merges after it.
    QVERIFY(store::scriviAscolti(*a.db, {ascolto(QStringLiteral("0102"), QStringLiteral("40m"),
                                                 QStringLiteral("CW"), ADESSO.addSecs(5))})
                .isEmpty());
    // A spot 5 s later still merges with the compacted row: count 2, time 14:30:05.
    QCOMPARE(a.righe(), QStringList{"0102 40m CW 01-14:30:05 2 IQ1XCN"});
}

void TestAscolti::righeAllTxt_data()
{
    QTest::addColumn<QByteArray>("riga");
    QTest::addColumn<QString>("attesa");  // "time kHz band mode snr calls", or "!reason"

    // The offset is added to the dial: 14.074 MHz plus 1234 Hz is 14075.234 kHz, shown as 14075.2
    // in the expected text. CQ and the grid are not calls, so only IQ1XCN is kept.
    QTest::newRow("CQ") << QByteArray("240531_142945    14.074 Rx FT8    -12  0.1 1234 CQ IQ1XCN JN34")
                        << "2024-05-31T14:29:45Z 14075.2 20m FT8 -12 dB IQ1XCN";
    // Both calls of the reply are kept, and the report -07 at the end is not.
    QTest::newRow("risposta, due nominativi")
        << QByteArray("240531_143000     7.074 Rx FT4     3 -0.4 2100 IK1ABC IQ1XCN/P -07")
        << "2024-05-31T14:30:00Z 7076.1 40m FT4 3 dB IK1ABC,IQ1XCN/P";
    // Tabs separate fields just as runs of spaces do.
    QTest::newRow("tabulazioni, fine riga CR")
        << QByteArray("240531_142945\t14.074\tRx\tFT8\t-12\t0.1\t1234\tCQ IQ1XCN")
        << "2024-05-31T14:29:45Z 14075.2 20m FT8 -12 dB IQ1XCN";
    // The real WSJT-X decoding a recording with no radio writes 0 MHz.
    QTest::newRow("registrazione senza radio")
        << QByteArray("240531_142945     0.000 Rx FT8    -10  0.0 1500 CQ IQ1XCN JN34")
        << "2024-05-31T14:29:45Z 0  FT8 -10 dB IQ1XCN";
    // Month and day 00 cannot form a date, so the line is refused before its frequency is looked
    // at.
    QTest::newRow("data del file di ft8sim")
        << QByteArray("000000_000001     0.000 Rx FT8    -10  0.0 1500 CQ IQ1XCN JN34")
        << "!data o ora non valida";
    QTest::newRow("anno a due cifre nel futuro")
        << QByteArray("990531_142945    14.074 Rx FT8    -12  0.1 1234 CQ IQ1XCN")
        << "!data fuori misura (2099-05-31)";  // two digits are this century's
    // Any date after ADESSO is refused with the date shown.
    QTest::newRow("nel futuro") << QByteArray("250101_000000    14.074 Rx FT8    -12  0.1 1234 CQ IQ1XCN")
                                << "!data fuori misura (2025-01-01)";
    // The NUL is inside the message, and the whole line is refused.
    QTest::newRow("NUL") << QByteArray("240531_142945    14.074 Rx FT8    -12  0.1 1234 CQ IQ1") + '\0' +
                                "XCN"
                         << "!caratteri di controllo nella riga";
    // More than 2000 bytes of message make the line too long.
    QTest::newRow("troppo lunga") << QByteArray("240531_142945    14.074 Rx FT8    -12  0.1 1234 CQ ") +
                                         QByteArray(2000, 'A')
                                  << "!riga troppo lunga";
    QTest::newRow("vecchio formato") << QByteArray("2019-01-01 12:00:00  14.074 MHz  FT8")
                                     << "!non è una riga di ALL.TXT";
    // -1e300 parses as a number but is refused as a report.
    QTest::newRow("SNR assurdo") << QByteArray("240531_142945    14.074 Rx FT8  -1e300  0.1 1234 CQ IQ1XCN")
                                 << "!frequenza, modo o rapporto segnale/rumore non validi";
}

// kHz is a double, so it needs its own arg. Empty band or mode give two spaces in a row, and calls
// are joined by commas.
QString descrivi(const diretta::ascolti::Riga &r)
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6")
        .arg(r.quando.toUTC().toString(Qt::ISODate))
        .arg(r.kHz)
        .arg(r.banda, r.modo, r.spotterOSnr, r.calls.join(u','));
}

void TestAscolti::righeAllTxt()
{
    QFETCH(QByteArray, riga);
    QFETCH(QString, attesa);
    QString motivo;
    // An empty result puts the reason in motivo. The '!' prefix lets one column hold either
    // outcome.
    const auto r = diretta::ascolti::rigaAllTxt(riga, ADESSO, &motivo);
    QCOMPARE(r ? descrivi(*r) : u'!' + motivo, attesa);
}

void TestAscolti::righeRbn_data()
{
    QTest::addColumn<QByteArray>("intestazione");
    QTest::addColumn<QByteArray>("riga");
    QTest::addColumn<QString>("attesa");

    // The header of a Reverse Beacon Network file, read once to find each column by name.
    const QByteArray rbn = "callsign,de_pfx,de_cont,freq,band,dx,dx_pfx,dx_cont,mode,db,date,speed,tx_mode";
    QTest::newRow("CW") << rbn
                        << QByteArray("DL8LAS,DL,EU,14025.1,20m,IQ1XCN,I,EU,CW,18,2024-05-31 14:29:58,22,CQ")
                        << "2024-05-31T14:29:58Z 14025.1 20m CW DL8LAS IQ1XCN";
    // The mode column says CQ, so the mode comes from tx_mode. The lower-case dx call is turned to
    // upper case, and 14085.0 prints as 14085.
    QTest::newRow("RTTY nel secondo modo")
        << rbn << QByteArray("DL8LAS,DL,EU,14085.0,20m,iq1xcn,I,EU,CQ,18,2024-05-31 14:29:58,45,RTTY")
        << "2024-05-31T14:29:58Z 14085 20m RTTY DL8LAS IQ1XCN";
    // With the columns found by name, order does not matter. The band is worked out from 7012.5
    // kHz as 40m, and the missing mode stays empty.
    QTest::newRow("colonne in altro ordine")
        << QByteArray("date,dx,freq,callsign") << QByteArray("2024-05-31 10:00:00,IQ1XCN,7012.5,OH6BG")
        << "2024-05-31T10:00:00Z 7012.5 40m  OH6BG IQ1XCN";
    // Six fields against thirteen header columns refuse the row and report both numbers.
    QTest::newRow("colonne mancanti")
        << rbn << QByteArray("DL8LAS,DL,EU,14025.1,20m,IQ1XCN") << "!mancano colonne (6 invece di 13)";
    QTest::newRow("data fuori misura")
        << rbn << QByteArray("DL8LAS,DL,EU,14025.1,20m,IQ1XCN,I,EU,CW,18,1970-01-01 00:00:00,22,CQ")
        << "!data fuori misura (1970-01-01)";
    // 14.025 read as kHz lies in no band.
    QTest::newRow("frequenza fuori banda")
        << rbn << QByteArray("DL8LAS,DL,EU,14.025,20m,IQ1XCN,I,EU,CW,18,2024-05-31 14:29:58,22,CQ")
        << "!frequenza non valida";
}

void TestAscolti::righeRbn()
{
    QFETCH(QByteArray, intestazione);
    QFETCH(QByteArray, riga);
    QFETCH(QString, attesa);
    // Every header here names the columns it needs, so building the column map must succeed before
    // rows are parsed.
    const auto colonne = diretta::ascolti::ColonneRbn::daIntestazione(intestazione);
    QVERIFY(colonne);
    QString motivo;
    const auto r = colonne->riga(riga, ADESSO, &motivo);
    QCOMPARE(r ? descrivi(*r) : u'!' + motivo, attesa);
}

void TestAscolti::riconosciuto_data()
{
    QTest::addColumn<QByteArray>("inizio");
    QTest::addColumn<int>("formato");
    using diretta::ascolti::Formato;
    QTest::newRow("ALL.TXT") << QByteArray("240531_142945    14.074 Rx FT8    -12  0.1 1234 CQ IQ1XCN JN34\n")
                             << int(Formato::AllTxt);
    // Blank lines, CR or LF alike, are skipped before the first line is judged, and a Tx line
    // counts as ALL.TXT too.
    QTest::newRow("ALL.TXT dopo righe vuote")
        << QByteArray("\r\n\n240531_142945    14.074 Tx FT8      0  0.0 1500 IQ1XCN IZ0XYZ JN61")
        << int(Formato::AllTxt);
    // The UTF-8 byte order mark is skipped before the header is matched.
    QTest::newRow("RBN con BOM")
        << QByteArray("\xEF\xBB\xBF"
                      "callsign,de_pfx,de_cont,freq,band,dx,dx_pfx,dx_cont,mode,db,date\r\n")
        << int(Formato::Rbn);
    QTest::newRow("ADIF") << QByteArray("<adif_ver:5>3.1.0 <EOH>") << int(Formato::Sconosciuto);
    // A comma-separated header without the RBN column names is not taken for RBN.
    QTest::newRow("CSV d'altro") << QByteArray("codice,nome,call\n0101,Torino,IQ1XTO")
                                 << int(Formato::Sconosciuto);
    QTest::newRow("vuoto") << QByteArray() << int(Formato::Sconosciuto);
}

void TestAscolti::riconosciuto()
{
    QFETCH(QByteArray, inizio);
    QFETCH(int, formato);
    QCOMPARE(int(diretta::ascolti::riconosci(inizio)), formato);
}

void TestAscolti::importaFileOstile()
{
    Archivio a;
    QTemporaryDir cartella;
    const QString file = cartella.filePath(QStringLiteral("ALL.TXT"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("240531_142945    14.074 Rx FT8    -12  0.1 1234 CQ IQ1XCN JN34\n");    // 1 taken
        f.write("240531_142930    14.074 Rx FT8    -10  0.1 1234 CQ IQ1XCN JN34\r\n");  // 2 taken, same row
        f.write("240531_143015    14.074 Rx FT8    -10  0.1 1234 CQ DL1ABC JO62\n");    // 3 other
        f.write(QByteArray(10 * 1024 * 1024, 'x'));                                     // 4 too long
        f.write(QByteArray("\n240531_143030    14.074 Rx FT8  -9 0.1 12") + '\0' + " CQ IQ1XCN\n");  // 5 NUL
        f.write("\n");                                                                               // empty
        f.write("991231_235959    14.074 Rx FT8    -10  0.1 1234 CQ IQ1XCN JN34\n");      // 7 out of range
        f.write("240531_150000     7.074 Tx FT8      0  0.0 1500 IQ1XCN IZ0XYZ JN61\n");  // 8 own
        f.write("220101_120000     7.074 Rx FT8    -15  0.0 1500 CQ IQ1XTO JN35\n");      // 9 older than kept
        f.write("240531_151000     7.074 Rx FT8    -15  0.0 1500 CQ IQ1XTO JN35");        // 10 no line end
    }
    diretta::ImportazioneAscolti imp(*a.db, 730);
    imp.adesso = ADESSO;
    QCOMPARE(imp.apri(file), QString());
    int passi = 0;
    // Each passo reads one block and returns false at the end. The count of steps shows the 10 MiB
    // line was read in slices, not all at once.
    while (imp.passo())
        ++passi;
    QVERIFY(passi >= 10 * 1024 * 1024 / diretta::ImportazioneAscolti::BLOCCO);  // read a slice at a time
    QCOMPARE(imp.letti(), imp.dimensione());
    // Writing also goes in steps and stops when scriviPasso returns false.
    while (imp.scriviPasso(1)) {
    }
    QCOMPARE(imp.errore(), QString());
    const auto &r = imp.riepilogo();
    // Ten lines minus the empty one make 9. Taken are 1, 2 and 10; other are 3 (no section) and 8
    // (own Tx); old is 9; refused are 4, 5 and 7. That gives 3 + 2 + 1 + 3 = 9.
    QCOMPARE(r.righe, 9);
    QCOMPARE(r.prese, 3);
    QCOMPARE(r.altre, 2);
    QCOMPARE(r.vecchie, 1);
    QCOMPARE(r.rifiutate, 3);
    QCOMPARE(r.numeriRifiutate, (QList<qint64>{4, 5, 7}));
    QCOMPARE(r.primoMotivo, QStringLiteral("riga troppo lunga"));
    QCOMPARE(r.scritte, 2);
    QCOMPARE(a.righe(),
             (QStringList{"0101 40m FT8 31-15:10:00 1 IQ1XTO", "0102 20m FT8 31-14:29:45 2 IQ1XCN"}));
    QVERIFY(r.testo().contains(
        QStringLiteral("3 righe rifiutate (righe 4, 5, 7; la prima: riga troppo lunga).")));
}

void TestAscolti::importaRbn()
{
    Archivio a;
    QTemporaryDir cartella;
    const QString file = cartella.filePath(QStringLiteral("20240531.csv"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("callsign,de_pfx,de_cont,freq,band,dx,dx_pfx,dx_cont,mode,db,date,speed,tx_mode\r\n");
        // Times 14:30 to 14:39 by i % 10 stay in one slot: one row counted 30 times, last at
        // 14:39:00.
        for (int i = 0; i < 30; ++i)  // thirty skimmers in a few minutes: one row
            f.write(QStringLiteral("SK%1,DL,EU,14025.1,20m,IQ1XCN,I,EU,CW,18,2024-05-31 14:3%2:00,22,CQ\r\n")
                        .arg(i)
                        .arg(i % 10)
                        .toLatin1());
        // OH2ABC matches no section, so it counts as other. The short row after it is refused.
        f.write("SK1,DL,EU,14025.1,20m,OH2ABC,OH,EU,CW,18,2024-05-31 14:30:00,22,CQ\r\n");
        f.write("SK1,DL,EU,14025.1,20m\r\n");
    }
    diretta::ImportazioneAscolti imp(*a.db);
    imp.adesso = ADESSO;
    QCOMPARE(imp.apri(file), QString());
    // The format is known as soon as apri has looked at the start of the file.
    QCOMPARE(imp.riepilogo().formato, diretta::ascolti::Formato::Rbn);
    while (imp.passo()) {
    }
    while (imp.scriviPasso()) {
    }
    QCOMPARE(imp.riepilogo().righe, 32);
    QCOMPARE(imp.riepilogo().prese, 30);
    QCOMPARE(imp.riepilogo().altre, 1);
    QCOMPARE(imp.riepilogo().numeriRifiutate, QList<qint64>{33});
    QCOMPARE(a.righe(), QStringList{"0102 20m CW 31-14:39:00 30 IQ1XCN"});
    QString errore;
    // Imported rows carry their own source, distinct from the cluster and WSJT-X.
    QCOMPARE(store::ultimiAscolti(*a.db, QStringLiteral("0102"), 1, &errore).value(0).fonte,
             store::FONTE_IMPORTAZIONE);

    // A file of neither shape is refused before anything is read.
    const QString adif = cartella.filePath(QStringLiteral("log.adi"));
    QFile f(adif);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("<adif_ver:5>3.1.0 <EOH>\n<call:6>IQ1XCN <EOR>\n");
    f.close();
    diretta::ImportazioneAscolti altro(*a.db);
    // apri returns its refusal as text, and passo reads nothing afterwards.
    QVERIFY(altro.apri(adif).startsWith(QStringLiteral("Il file ")));
    QVERIFY(!altro.passo());
}

// Runs the tests without a GUI. The moc include is needed because the QObject class is declared in
// this file.
QTEST_GUILESS_MAIN(TestAscolti)
#include "test_ascolti.moc"
