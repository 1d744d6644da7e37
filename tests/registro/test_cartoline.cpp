// The QSL cards we send: the queue, the reminders around the edge of N months, and the
// QSL_SENT fields of ADIF through a real archive (export, then import into a log that has
// not recorded the card, and imports that must not take a card back).

#include "registro/cartoline.h"
#include "registro/conservazione.h"
#include "registro/importazione.h"
#include "store/engine/engine.h"
#include "store/tabelle/cartoline.h"
#include "store/tabelle/sezioni.h"
#include "support/programdir.h"

#include <QTest>

namespace {

// Builds an in-memory section whose name and call are derived from the code: "0101" gives "Sezione
// 0101" and "IQ00101". Date and time stay empty unless given, as for a section never worked.
store::Sezione sezione(const QString &codice, const QString &stato, const QString &data = QString(),
                       const QString &ora = QString())
{
    store::Sezione s;
    s.codice = codice;
    s.nome = QStringLiteral("Sezione ") + codice;
    s.call = QStringLiteral("IQ0") + codice;
    s.stato = stato;
    s.data = data;
    s.ora = ora;
    return s;
}

// One sent card for the contact identified by section code plus QSO date and time. The road
// defaults to the bureau, so callers name a road only when it matters to the case.
store::Invio invio(const QString &codice, const QString &dataQso, const QString &oraQso, const QString &data,
                   const QString &via = store::VIA_BUREAU)
{
    store::Invio i;
    i.codice = codice;
    i.dataQso = dataQso;
    i.oraQso = oraQso;
    i.data = data;
    i.via = via;
    return i;
}

using Riga = QMap<QString, QVariant>;
// A database row keyed by column name, for the program directory's creaDatabase. Mode and
// frequency are fixed to SSB and 14 because no case here depends on them.
Riga riga(const QString &codice, const QString &call, const QString &stato, const QString &data,
          const QString &ora)
{
    return {{QStringLiteral("secodice"), codice},
            {QStringLiteral("senome"), QStringLiteral("Sezione ") + codice},
            {QStringLiteral("secall"), call},
            {QStringLiteral("sestatus"), stato},
            {QStringLiteral("sedata"), data},
            {QStringLiteral("seora"), ora},
            {QStringLiteral("semodo"), QStringLiteral("SSB")},
            {QStringLiteral("sefrequenza"), 14}};
}

// What an ADIF file brings, imported the way the import window writes it.
QString importa(store::Database &db, const QByteArray &bytes, const QDateTime &quando)
{
    QString errore;
    // The archive is read first, and a reading error is returned as is, so a test that expects an
    // empty string fails with the real message.
    const registro::Archivio archivio = registro::leggiArchivio(db, &errore);
    if (!errore.isEmpty())
        return errore;
    const registro::ContattiLetti letti = registro::contattiLetti(adif::leggi(bytes));
    adif::Opzioni opzioni;
    // Default options, a fixed file name and the given moment go into the proposal. The written
    // result is an error text that is empty on success.
    const registro::PropostaContatti p =
        registro::proponi(archivio, letti.contatti, opzioni, QStringLiteral("log.adi"), quando);
    return registro::scriviProposta(db, archivio, p);
}

// Lists every stored card as "code date time -> sent road", in the order leggiCartoline returns
// them. A read error is appended as an extra line, so any comparison against expected cards fails
// and shows it.
QStringList carteDi(store::Database &db)
{
    QString errore;
    QStringList righe;
    for (const store::Invio &i : store::leggiCartoline(db, &errore).invii)
        righe << QStringLiteral("%1 %2 %3 -> %4 %5").arg(i.codice, i.dataQso, i.oraQso, i.data, i.via);
    if (!errore.isEmpty())
        righe << errore;
    return righe;
}

}  // namespace

// Each case with a _data partner runs once per row added there, and QFETCH reads that row's
// columns by name.
class TestCartoline : public QObject
{
    Q_OBJECT

private slots:
    void solleciti_data();
    void solleciti();
    void coda_data();
    void coda();
    void indirizzo_data();
    void indirizzo();
    void attesa_data();
    void attesa();
    void campiAdif_data();
    void campiAdif();
    void andataERitorno();
    void importazioneNonTogliePiu();
};

void TestCartoline::solleciti_data()
{
    QTest::addColumn<QStringList>("inviate");  // dates sent for the record's contact
    QTest::addColumn<QString>("stato");
    QTest::addColumn<QString>("confermaConservata");  // a kind the kept contact has, or empty
    QTest::addColumn<QDate>("oggi");
    QTest::addColumn<int>("mesi");
    QTest::addColumn<bool>("sollecito");
    QTest::addColumn<int>("giorni");  // since the first card, when recalled

    // With one card on 15 January and six months, the limit is 15 July. That day is not yet late,
    // and 16 July is late by 16+28+31+30+31+30+16 = 182 days.
    const QStringList gennaio{"2026-01-15"};
    QTest::newRow("sei mesi esatti: non ancora") << gennaio << "L"
                                                 << "" << QDate(2026, 7, 15) << 6 << false << 0;
    QTest::newRow("un giorno dopo") << gennaio << "L"
                                    << "" << QDate(2026, 7, 16) << 6 << true << 182;
    QTest::newRow("il giorno prima") << gennaio << "L"
                                     << "" << QDate(2026, 7, 14) << 6 << false << 0;
    // QDate month arithmetic clamps to the month's last day, so 31 August plus six months is 28
    // February. 1 March is the first late day, 30+31+30+31+31+28+1 = 182 days after the card.
    QTest::newRow("fine mese: 31 agosto + 6 = 28 febbraio") << QStringList{"2026-08-31"} << "L"
                                                            << "" << QDate(2027, 2, 28) << 6 << false << 0;
    QTest::newRow("fine mese: 1 marzo") << QStringList{"2026-08-31"} << "L"
                                        << "" << QDate(2027, 3, 1) << 6 << true << 182;
    // The month count is a parameter: 15 January plus 3 months is 15 April, so 16 April is late by
    // 16+28+31+16 = 91 days.
    QTest::newRow("tre mesi da Tarvoni.ini") << gennaio << "L"
                                             << "" << QDate(2026, 4, 16) << 3 << true << 91;
    // Only a worked but unconfirmed section is ever recalled: status C or A stops the reminder
    // whatever the dates.
    QTest::newRow("confermata") << gennaio << "C"
                                << "" << QDate(2027, 1, 1) << 6 << false << 0;
    QTest::newRow("accreditata") << gennaio << "A"
                                 << "" << QDate(2027, 1, 1) << 6 << false << 0;
    QTest::newRow("confermata da LoTW") << gennaio << "C"
                                        << "LOTW" << QDate(2027, 1, 1) << 6 << false << 0;
    // A confirmation kept from an imported file stops the reminder even while the section itself
    // still says L.
    QTest::newRow("LoTW nei conservati, scheda ancora L") << gennaio << "L"
                                                          << "LOTW" << QDate(2027, 1, 1) << 6 << false << 0;
    // A re-send restarts the wait; the time waited counts from the first card.
    const QStringList dueVolte{"2026-01-10", "2026-06-01"};
    // The limit runs from the latest card, 1 June plus six months = 1 December, so 1 August is
    // quiet. On 2 December the days are counted from the first card on 10 January: 326.
    QTest::newRow("reinviata da poco") << dueVolte << "L"
                                       << "" << QDate(2026, 8, 1) << 6 << false << 0;
    QTest::newRow("reinviata e di nuovo ferma") << dueVolte << "L"
                                                << "" << QDate(2026, 12, 2) << 6 << true << 326;
    // A card with no date is overdue at once, and its waiting time is reported as -1 because it
    // cannot be counted.
    QTest::newRow("data ignota (da un file)") << QStringList{""} << "L"
                                              << "" << QDate(2026, 1, 1) << 6 << true << -1;
}

void TestCartoline::solleciti()
{
    QFETCH(QStringList, inviate);
    QFETCH(QString, stato);
    QFETCH(QString, confermaConservata);
    QFETCH(QDate, oggi);
    QFETCH(int, mesi);
    QFETCH(bool, sollecito);
    QFETCH(int, giorni);
    // Section 0202 is worked but has no card, so it must never be recalled. The expected count of
    // one proves reminders only concern cards actually sent.
    const QList<store::Sezione> sezioni{sezione("0101", stato, "2025-12-20", "10.15"),
                                        sezione("0202", "L", "2025-12-21", "11.00")};
    QList<store::Invio> invii;
    for (const QString &d : inviate)
        invii << invio("0101", "2025-12-20", "10.15", d);
    QList<store::Collegamento> conservati;
    // The kept contact is added only when the row names a confirmation kind; an empty column means
    // the archive has none.
    if (!confermaConservata.isEmpty()) {
        store::Collegamento k;
        k.codice = "0101";
        k.call = "IQ00101";
        k.data = "2025-12-20";
        k.ora = "10.16";  // the file's time, a minute off the record's
        k.conferme << store::ConfermaConservata{confermaConservata, "2026-02-01", "lotw.adi", ""};
        conservati << k;
    }
    // The reminder list is computed purely from these lists, the given day and the month count,
    // with no database.
    const QList<registro::Sollecito> s = registro::solleciti(sezioni, conservati, invii, oggi, mesi);
    QCOMPARE(s.size(), sollecito ? 1 : 0);
    if (sollecito) {
        QCOMPARE(s[0].sezione.codice, QStringLiteral("0101"));
        QCOMPARE(s[0].giorni, giorni);
        // Every date is kept: the first card and each re-send.
        QCOMPARE(s[0].cartolina.invii.size(), inviate.size());
        for (int i = 0; i < inviate.size(); ++i)
            QCOMPARE(s[0].cartolina.invii[i].data, inviate[i]);
    }
}

void TestCartoline::coda_data()
{
    QTest::addColumn<QString>("stato");
    QTest::addColumn<QString>("indirizzo");
    QTest::addColumn<QString>("manager");
    QTest::addColumn<bool>("inviata");
    QTest::addColumn<QString>("inCoda");  // road kept in the queue's table; "-" for none
    QTest::addColumn<QString>("via");     // expected road; empty: not in the queue
    QTest::addColumn<bool>("aggiunta");

    // The road is chosen by precedence: a QSL manager gives M, otherwise a postal address gives D,
    // otherwise the bureau B.
    QTest::newRow("lavorata senza indirizzo: bureau") << "L"
                                                      << ""
                                                      << "" << false << "-"
                                                      << "B" << false;
    QTest::newRow("lavorata con indirizzo: diretta") << "L"
                                                     << "Via Po 3"
                                                     << "" << false << "-"
                                                     << "D" << false;
    QTest::newRow("con manager: via manager") << "L"
                                              << "Via Po 3"
                                              << "IK2ABC" << false << "-"
                                              << "M" << false;
    // A section with a card already sent, or one not in status L, stays out of the queue unless
    // the user queued it.
    QTest::newRow("lavorata con QSL inviata: fuori") << "L"
                                                     << ""
                                                     << "" << true << "-"
                                                     << "" << false;
    QTest::newRow("confermata: fuori") << "C"
                                       << ""
                                       << "" << false << "-"
                                       << "" << false;
    QTest::newRow("non lavorata: fuori") << "N"
                                         << ""
                                         << "" << false << "-"
                                         << "" << false;
    // A queue entry with an empty road still brings in a confirmed section, with the road derived
    // from its address, and marks it as added by the user.
    QTest::newRow("confermata aggiunta dall'utente") << "C"
                                                     << "Via Po 3"
                                                     << "" << false << ""
                                                     << "D" << true;
    // A road stored in the queue overrides the derived one. The section would be queued anyway, so
    // it does not count as added.
    QTest::newRow("via scelta dall'utente") << "L"
                                            << "Via Po 3"
                                            << "" << false << "B"
                                            << "B" << false;
    QTest::newRow("aggiunta benché inviata") << "L"
                                             << ""
                                             << "" << true << "D"
                                             << "D" << true;
}

void TestCartoline::coda()
{
    QFETCH(QString, stato);
    QFETCH(QString, indirizzo);
    QFETCH(QString, manager);
    QFETCH(bool, inviata);
    QFETCH(QString, inCoda);
    QFETCH(QString, via);
    QFETCH(bool, aggiunta);
    // The section code carries surrounding spaces while the card and queue entry use "0101". The
    // expectations therefore require matching that ignores the padding, and the result is compared
    // trimmed.
    store::Sezione s = sezione(" 0101 ", stato, "2026-01-01", "10.00");
    s.indirizzo = indirizzo;
    s.citta = QStringLiteral("Torino");
    s.qslmanager = manager;
    store::Cartoline c;
    if (inviata)
        c.invii << invio("0101", "2026-01-01", "10.00", "2026-01-05");
    if (inCoda != u"-")
        c.coda << store::InCoda{"0101", inCoda, ""};
    // Section 0202 has status N and is passed alongside to check that it never enters the queue.
    const QList<registro::DaInviare> d = registro::daInviare({s, sezione("0202", "N")}, c);
    QCOMPARE(d.size(), via.isEmpty() ? 0 : 1);
    if (!via.isEmpty()) {
        QCOMPARE(d[0].sezione.codice.trimmed(), QStringLiteral("0101"));
        QCOMPARE(d[0].via, via);
        QCOMPARE(d[0].aggiunta, aggiunta);
    }
}

void TestCartoline::indirizzo_data()
{
    QTest::addColumn<QString>("recapito");
    QTest::addColumn<QString>("via");
    QTest::addColumn<QString>("capCitta");
    // A delivery address with a comma splits into its street and its postcode-and-city part, which
    // then replace the section's own address fields.
    QTest::newRow("recapito con CAP e città") << "Casella Postale 107, 12084 Mondovì"
                                              << "Casella Postale 107"
                                              << "12084 Mondovì";
    // Without a comma the whole delivery address becomes the street line. The second line falls
    // back to postcode, city and the province in capitals in parentheses.
    QTest::newRow("recapito senza CAP") << "Casella Postale 9"
                                        << "Casella Postale 9"
                                        << "10100 Torino (TO)";
    QTest::newRow("nessun recapito: l'indirizzo") << ""
                                                  << "Via Po 1"
                                                  << "10100 Torino (TO)";
}

void TestCartoline::indirizzo()
{
    QFETCH(QString, recapito);
    QFETCH(QString, via);
    QFETCH(QString, capCitta);
    store::Sezione s = sezione("0101", "L");
    s.indirizzo = QStringLiteral("Via Po 1");
    s.cap = QStringLiteral("10100");
    s.citta = QStringLiteral("Torino");
    // The province is stored lowercase so the expected "(TO)" proves it is upper-cased on output.
    s.provincia = QStringLiteral("to");
    s.recapito = recapito;
    const registro::IndirizzoPostale i = registro::indirizzoPostale(s);
    QCOMPARE(i.via, via);
    QCOMPARE(i.capCitta, capCitta);
}

void TestCartoline::attesa_data()
{
    QTest::addColumn<QDate>("da");
    QTest::addColumn<QDate>("oggi");
    QTest::addColumn<QString>("testo");
    QTest::newRow("giorni") << QDate(2026, 1, 1) << QDate(2026, 1, 26) << "25 giorni";
    // Counts of one take the singular, "1 giorno" and "1 mese".
    QTest::newRow("un giorno") << QDate(2026, 1, 1) << QDate(2026, 1, 2) << "1 giorno";
    QTest::newRow("mesi esatti") << QDate(2026, 1, 15) << QDate(2026, 7, 15) << "6 mesi";
    QTest::newRow("mesi e giorni") << QDate(2026, 1, 15) << QDate(2026, 7, 27) << "6 mesi e 12 giorni";
    // 31 January plus one month clamps to 28 February, and one more day reaches 1 March, hence one
    // month and one day rather than 29 days.
    QTest::newRow("un mese e un giorno") << QDate(2026, 1, 31) << QDate(2026, 3, 1) << "1 mese e 1 giorno";
}

void TestCartoline::attesa()
{
    QFETCH(QDate, da);
    QFETCH(QDate, oggi);
    QFETCH(QString, testo);
    QCOMPARE(registro::attesa(da, oggi), testo);
}

void TestCartoline::campiAdif_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<int>("origine");
    QTest::addColumn<bool>("inviata");
    QTest::addColumn<QDate>("data");
    QTest::addColumn<QString>("via");
    const int log = int(adif::Origine::Log);
    // As Log4OM writes a card sent: QSLSDATE, the name ADIF gives it.
    QTest::newRow("Log4OM: QSLSDATE e via bureau")
        << "<QSL_SENT:1>Y <QSL_SENT_VIA:1>B <QSLSDATE:8>20210330 <QSL_RCVD:1>N <QSL_VIA:0> "
           "<QSLMSG:11>TNX QSO 73"
        << log << true << QDate(2021, 3, 30) << "B";
    QTest::newRow("QSL_SDATE delle nostre esportazioni di prima")
        << "<QSL_SENT:1>Y<QSL_SDATE:8>20260301<QSL_SENT_VIA:1>D" << log << true << QDate(2026, 3, 1) << "D";
    // When both date fields are present QSLSDATE wins, which is why the expected date is the
    // second day even though QSL_SDATE comes first.
    QTest::newRow("QSLSDATE prima di QSL_SDATE")
        << "<QSL_SENT:1>Y<QSL_SDATE:8>20260301<QSLSDATE:8>20260302" << log << true << QDate(2026, 3, 2) << "";
    // The sent flag and the road letter are read case-insensitively.
    QTest::newRow("y minuscolo, via manager")
        << "<QSL_SENT:1>y<QSL_SENT_VIA:1>m" << log << true << QDate() << "M";
    // A QSL_VIA holding a callsign implies the manager road when no road is given. A word such as
    // BURO in the same field does not, and an explicit road takes precedence over it.
    QTest::newRow("manager in QSL_VIA, nessuna via")
        << "<QSL_SENT:1>Y<QSLSDATE:8>20260301<QSL_VIA:5>IK1ZZ" << log << true << QDate(2026, 3, 1) << "M";
    QTest::newRow("QSL_VIA a parole: non è un manager")
        << "<QSL_SENT:1>Y<QSL_VIA:4>BURO" << log << true << QDate() << "";
    QTest::newRow("manager in QSL_VIA, via diretta")
        << "<QSL_SENT:1>Y<QSL_VIA:5>IK1ZZ<QSL_SENT_VIA:1>D" << log << true << QDate() << "D";
    // The road E is not one of the card roads kept here, so it is read as no road, while the card
    // still counts as sent.
    QTest::newRow("via elettronica: non è una nostra via")
        << "<QSL_SENT:1>Y<QSL_SENT_VIA:1>E" << log << true << QDate() << "";
    // Only Y means sent: N and R are read as not sent, and N ignores a date given with it.
    QTest::newRow("N") << "<QSL_SENT:1>N<QSLSDATE:8>20260301" << log << false << QDate() << "";
    QTest::newRow("R: richiesta, non inviata") << "<QSL_SENT:1>R" << log << false << QDate() << "";
    // An impossible date leaves the card sent but with no date, like a Y without one.
    QTest::newRow("data non valida") << "<QSL_SENT:1>Y<QSLSDATE:8>20261345" << log << true << QDate() << "";
    // Records from eQSL or LoTW describe the other side's confirmations, so their sent flag is
    // never taken as our card.
    QTest::newRow("inbox eQSL: è la loro")
        << "<QSL_SENT:1>Y<QSLSDATE:8>20260301" << int(adif::Origine::Eqsl) << false << QDate() << "";
    QTest::newRow("rapporto LoTW") << "<QSL_SENT:1>Y" << int(adif::Origine::Lotw) << false << QDate() << "";
}

void TestCartoline::campiAdif()
{
    QFETCH(QString, record);
    QFETCH(int, origine);
    QFETCH(bool, inviata);
    QFETCH(QDate, data);
    QFETCH(QString, via);
    // The record is wrapped with call, date and time so that it forms a complete contact and
    // contatto can build one.
    const adif::Lettura l =
        adif::leggi(("<CALL:5>IQ1AA<QSO_DATE:8>20260101<TIME_ON:4>1015" + record + "<EOR>").toUtf8());
    QCOMPARE(l.record.size(), 1);
    const auto c = adif::contatto(l.record[0], adif::Origine(origine));
    QVERIFY(c);
    QCOMPARE(c->cartolinaInviata, inviata);
    QCOMPARE(c->dataInvio, data);
    QCOMPARE(c->viaInvio, via);
}

// Export writes the last card of each contact; an import into a log that has not recorded
// it records it with its date and road.
void TestCartoline::andataERitorno()
{
    // Three worked sections: 0101 gets two cards, 0202 one card via its lowercase manager, and
    // 0303 none.
    QList<Riga> righe{riga("0101", "IQ1AA", "L", "2026-01-01", "10.15"),
                      riga("0202", "IQ2BB", "L", "2026-01-02", "11.30"),
                      riga("0303", "IQ3CC", "L", "2026-01-03", "12.45")};
    righe[1].insert(QStringLiteral("seqslmanager"), QStringLiteral("ik1zz"));
    // Two program directories with identical rows; cards are written only into the source, so the
    // destination starts with no card recorded.
    ProgramDir da, a;
    da.creaDatabase(righe);
    a.creaDatabase(righe);
    store::Workspace ws;
    auto dbDa = ws.OpenDatabase(da.file("Tarvoni.mdb"));
    auto dbA = ws.OpenDatabase(a.file("Tarvoni.mdb"));
    store::ScritturaCartoline s;
    s.invii << invio("0101", "2026-01-01", "10.15", "2026-01-10", store::VIA_BUREAU)
            << invio("0101", "2026-01-01", "10.15", "2026-06-01", store::VIA_DIRETTA)
            << invio("0202", "2026-01-02", "11.30", "2026-02-02", store::VIA_MANAGER);
    QCOMPARE(store::scriviCartoline(*dbDa, s), QString());

    QString errore;
    // The three reads share one error string, checked once afterwards.
    const adif::Esportazione e = adif::esportazione(store::leggiSezioniCartoline(*dbDa, &errore),
                                                    store::leggiCollegamenti(*dbDa, &errore),
                                                    store::leggiCartoline(*dbDa, &errore).invii);
    QCOMPARE(errore, QString());
    QCOMPARE(e.record.size(), 3);
    const auto campi = [](const adif::Record &r) {
        return QStringList{r.valore(u"QSL_SENT"), r.valore(u"QSLSDATE"), r.valore(u"QSL_SENT_VIA"),
                           r.valore(u"QSL_VIA")};
    };
    // Only the latest card of 0101 is exported: 1 June by direct mail, not the 10 January bureau
    // card.
    QCOMPARE(campi(e.record[0]), (QStringList{"Y", "20260601", "D", ""}));
    // M is for reading only in ADIF 3: the manager goes in QSL_VIA.
    QCOMPARE(campi(e.record[1]), (QStringList{"Y", "20260202", "", "IK1ZZ"}));
    QVERIFY(!e.record[1].contiene(u"QSL_SENT_VIA"));
    // A section with no card gets no QSL_SENT field at all, rather than an N.
    QCOMPARE(campi(e.record[2]), (QStringList{"", "", "", ""}));
    QVERIFY(!e.record[2].contiene(u"QSL_SENT"));
    // Exports write the date only as QSLSDATE, even though QSL_SDATE is still accepted on reading.
    for (const adif::Record &r : e.record)
        QVERIFY(!r.contiene(u"QSL_SDATE"));

    const QByteArray file = adif::fileEsportato(e.record, QDateTime(QDate(2026, 7, 1), QTime(9, 0)));
    QCOMPARE(importa(*dbA, file, QDateTime(QDate(2026, 7, 2), QTime(9, 0))), QString());
    // Only the exported card comes back, so the destination holds one card per contact. The
    // manager road is recovered from QSL_VIA as M.
    QCOMPARE(carteDi(*dbA),
             (QStringList{"0101 2026-01-01 10.15 -> 2026-06-01 D", "0202 2026-01-02 11.30 -> 2026-02-02 M"}));
    // The same file again records nothing twice.
    QCOMPARE(importa(*dbA, file, QDateTime(QDate(2026, 7, 3), QTime(9, 0))), QString());
    // Importing the same file a second time finds each card already recorded and adds nothing.
    QCOMPARE(carteDi(*dbA).size(), 2);
}

void TestCartoline::importazioneNonTogliePiu()
{
    ProgramDir pd;
    // One worked section holding a single dated direct card, against which each import is
    // compared.
    pd.creaDatabase({riga("0101", "IQ1AA", "L", "2026-01-01", "10.15")});
    store::Workspace ws;
    auto db = ws.OpenDatabase(pd.file("Tarvoni.mdb"));
    store::ScritturaCartoline s;
    s.invii << invio("0101", "2026-01-01", "10.15", "2026-01-10", store::VIA_DIRETTA);
    QCOMPARE(store::scriviCartoline(*db, s), QString());
    const QStringList prima = carteDi(*db);

    // The contact matches the stored section's call, date and time, so each import concerns that
    // section's existing card.
    const QByteArray contatto = "<CALL:5>IQ1AA<QSO_DATE:8>20260101<TIME_ON:4>1015<BAND:3>20m<MODE:3>SSB";
    // A log that says the card was not sent, or sent without a date, takes nothing away
    // and adds no undated card beside the dated one.
    for (const QByteArray &campi : {QByteArray("<QSL_SENT:1>N"), QByteArray("<QSL_SENT:1>Y"),
                                    QByteArray("<QSL_SENT:1>Y<QSLSDATE:8>20260110")}) {
        // Each file starts with "<EOH>" as an empty header. Every one of the three must import
        // without error and leave the cards exactly as before.
        QCOMPARE(
            importa(*db, "<EOH>" + contatto + campi + "<EOR>", QDateTime(QDate(2026, 7, 2), QTime(9, 0))),
            QString());
        QCOMPARE(carteDi(*db), prima);
    }
    // A later date is a card sent again: both dates are kept.
    QCOMPARE(importa(*db, "<EOH>" + contatto + "<QSL_SENT:1>Y<QSLSDATE:8>20260801<QSL_SENT_VIA:1>B<EOR>",
                     QDateTime(QDate(2026, 8, 2), QTime(9, 0))),
             QString());
    QCOMPARE(carteDi(*db),
             (QStringList{"0101 2026-01-01 10.15 -> 2026-01-10 D", "0101 2026-01-01 10.15 -> 2026-08-01 B"}));
}

// The tests need no windows, so a non-GUI application object is enough to run them.
QTEST_GUILESS_MAIN(TestCartoline)
#include "test_cartoline.moc"
