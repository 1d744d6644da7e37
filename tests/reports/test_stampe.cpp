// The two printing windows: the settings they give the report control (order and exact
// texts), their options at load, the counts and thresholds of the application window,
// and the text of the reports they produce compared with the golden files.

#include "banco.h"
#include "reports/staccrediti.h"
#include "reports/stlog.h"
#include "store/tabelle/conservati.h"
#include "store/tabelle/sezioni.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>

using Voce = ControlloRegistratore::Voce;
using Voci = QList<Voce>;

namespace {

// Both texts are shown under this title: SPIACENTE at load when the diploma is refused,
// TI_CONFERMO when "Stampa" is pressed while it is refused.
const QString TITOLO_RICHIESTA = QStringLiteral("Richiesta Diploma delle Tarvoni");
const QString SPIACENTE =
    QStringLiteral("Spiacente non hai conferme sufficienti per il conseguimento/avanzamento del diploma");
const QString TI_CONFERMO = QStringLiteral(
    "Ti confermo che non hai conferme sufficienti per il conseguimento/avanzamento del diploma");

// T defaults to QRadioButton. A missing control calls qFatal and stops the whole run, rather than
// recording a failure and going on.
template <class T = QRadioButton> T *controllo(QWidget *w, const QString &nome)
{
    T *c = w->findChild<T *>(nome);
    if (!c)
        qFatal("no control %s", qPrintable(nome));
    return c;
}

void clicca(QWidget *w, const QString &nome)
{
    // An empty name means the control is left as loaded; the data rows use "" for this.
    if (nome.isEmpty())
        return;
    // Near the left edge: a radio button takes clicks only on its mark and its text.
    QAbstractButton *b = controllo<QAbstractButton>(w, nome);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
}

// Returns the names of all checked radio buttons from every group, sorted so that comparisons do
// not depend on the order of the children.
QStringList scelti(QWidget *w)
{
    QStringList nomi;
    for (QRadioButton *r : w->findChildren<QRadioButton *>())
        if (r->isChecked())
            nomi << r->objectName();
    nomi.sort();
    return nomi;
}

// The settings of one run of the log window, in the order it must give them.
Voci impostazioniLog(const Avvio &a, const QString &ordine, int destinazione, const QString &selezione)
{
    // There are six entries, compared as a list, so both their order and their exact texts matter.
    // Only the sort field, the destination and the selection formula change from run to run.
    return {{ReportControl::ReportFileName, 0, a.sessione.dirprogramma + "log.rpt"},
            {ReportControl::Formulas, 0, QStringLiteral("logcall = 'IZ0XYZ'")},
            {ReportControl::SortFields, 0, ordine},
            {ReportControl::Destination, 0, destinazione},
            {ReportControl::SelectionFormula, 0, selezione},
            {ReportControl::Action, 0, 1}};
}

void eseguiSql(const QString &file, const QString &sql)
{
    // A failure returns only from eseguiSql; the calling test goes on with the failure recorded.
    const QString errore = eseguiSulFile(file, {sql});
    QVERIFY2(errore.isEmpty(), qPrintable(errore));
}

}  // namespace

class TestFinestre : public QObject
{
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy)); }
    // Resets the default locale after each test, so tests that run later in the same process do
    // not inherit Italian.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // ------------------------------------------------------------ log window

    void logImpostazioni_data()
    {
        QTest::addColumn<QString>("stato");
        QTest::addColumn<QString>("ordine");
        QTest::addColumn<QString>("destinazione");
        QTest::addColumn<QString>("selezione");
        QTest::addColumn<QString>("voceOrdine");
        QTest::addColumn<int>("dest");
        // Nothing is clicked: the defaults give sorting by call, destination 0 and an empty
        // selection formula.
        QTest::newRow("as loaded") << ""
                                   << ""
                                   << ""
                                   << ""
                                   << "+{tarvoni.secall}" << 0;
        // This row's formula has no space before "=", unlike the other status rows. The comparison
        // is exact, so the window must produce exactly that text.
        QTest::newRow("worked by date to the printer") << "optlavorati"
                                                       << "optdata"
                                                       << "optstampa"
                                                       << "{tarvoni.sestatus}= 'L'"
                                                       << "+{tarvoni.sedata}" << 1;
        QTest::newRow("confirmed by code to the preview") << "optconfermati"
                                                          << "optcodice"
                                                          << "optvideo"
                                                          << "{tarvoni.sestatus} = 'C'"
                                                          << "+{tarvoni.secodice}" << 0;
        QTest::newRow("credited by call to the printer") << "optaccreditati"
                                                         << "optcall"
                                                         << "optstampa"
                                                         << "{tarvoni.sestatus} = 'A'"
                                                         << "+{tarvoni.secall}" << 1;
        // opttutti gives an empty selection formula, while the order still follows optdata.
        QTest::newRow("all by date") << "opttutti"
                                     << "optdata"
                                     << ""
                                     << ""
                                     << "+{tarvoni.sedata}" << 0;
    }
    void logImpostazioni()
    {
        QFETCH(QString, stato);
        QFETCH(QString, ordine);
        QFETCH(QString, destinazione);
        QFETCH(QString, selezione);
        QFETCH(QString, voceOrdine);
        QFETCH(int, dest);
        Programma p(registroPiccolo());
        QVERIFY(p.avviato);
        stlog w(p.a.sessione, p.a.stazione, p.a.messages);
        w.show();
        // The recorder collects every setting the window gives, the number of runs, any error and
        // the report text.
        ControlloRegistratore *r = registra(&w, p.a);
        clicca(&w, stato);
        clicca(&w, ordine);
        clicca(&w, destinazione);
        clicca(&w, "cmdstampa");
        QCOMPARE(r->voci, impostazioniLog(p.a, voceOrdine, dest, selezione));
        QCOMPARE(r->esecuzioni, 1);
        QCOMPARE(r->errore, QString());  // the shipped template accepts these settings
        QCOMPARE(p.m.mostrati.size(), 0);
    }

    // Each press gives every setting again: nothing of the earlier run stays.
    void logRipetuto()
    {
        Programma p(registroPiccolo());
        QVERIFY(p.avviato);
        stlog w(p.a.sessione, p.a.stazione, p.a.messages);
        w.show();
        ControlloRegistratore *r = registra(&w, p.a);
        clicca(&w, "optconfermati");
        clicca(&w, "optdata");
        clicca(&w, "optstampa");
        clicca(&w, "cmdstampa");
        clicca(&w, "opttutti");
        clicca(&w, "optcodice");
        clicca(&w, "optvideo");
        clicca(&w, "cmdstampa");
        // The first six entries belong to the first press and the next six to the second. The
        // second press repeats every setting, including an empty selection.
        QCOMPARE(r->voci.mid(0, 6), impostazioniLog(p.a, "+{tarvoni.sedata}", 1, "{tarvoni.sestatus} = 'C'"));
        QCOMPARE(r->voci.mid(6), impostazioniLog(p.a, "+{tarvoni.secodice}", 0, ""));
        // The last selection formula given is empty, so the confirmed filter of the first run is
        // no longer set.
        QCOMPARE(r->selectionFormula(), QString());
        QCOMPARE(r->esecuzioni, 2);
    }

    // Opened from the menu, closed by "Fine", opened again: the choices start afresh.
    void logRiaperto()
    {
        Programma p(registroPiccolo());
        QVERIFY(p.avviato);
        p.a.menu->S_log_Click();
        // A QPointer becomes null when the window is deleted, which lets the test see that "Fine"
        // really destroyed it.
        QPointer<QWidget> w = p.a.menu->finestra("S_log");
        QVERIFY(qobject_cast<stlog *>(w));
        QCOMPARE(w->windowTitle(), QStringLiteral("Stampa LOG Diploma delle Tarvoni"));
        QCOMPARE(scelti(w), (QStringList{"optcall", "opttutti", "optvideo"}));
        clicca(w, "optaccreditati");
        clicca(w, "optdata");
        clicca(w, "optstampa");
        clicca(w, "cmdfine");
        // "Fine" only schedules the deletion; posting DeferredDelete events now carries it out
        // before the pointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(w.isNull());
        QVERIFY(p.a.menu->isVisible());
        p.a.menu->S_log_Click();
        w = p.a.menu->finestra("S_log");
        QVERIFY(w);
        // The reopened window shows the defaults again, not the choices made before "Fine".
        QCOMPARE(scelti(w), (QStringList{"optcall", "opttutti", "optvideo"}));
    }

    // The text of the log for each status and order, against the golden files.
    void logGolden_data()
    {
        QTest::addColumn<QString>("stato");
        QTest::addColumn<QString>("ordine");
        const char *stati[] = {"opttutti", "optlavorati", "optconfermati", "optaccreditati"};
        const char *ordini[] = {"optcall", "optdata", "optcodice"};
        for (const char *s : stati)
            for (const char *o : ordini)
                QTest::addRow("log-%s-%s", s + 3, o + 3) << QString::fromLatin1(s) << QString::fromLatin1(o);
    }
    void logGolden()
    {
        QFETCH(QString, stato);
        QFETCH(QString, ordine);
        Programma p(registroPiccolo());
        QVERIFY(p.avviato);
        stlog w(p.a.sessione, p.a.stazione, p.a.messages);
        w.show();
        ControlloRegistratore *r = registra(&w, p.a);
        clicca(&w, stato);
        clicca(&w, ordine);
        clicca(&w, "cmdstampa");
        QCOMPARE(r->errore, QString());
        QString perche;
        // The golden file is named after the data tag, for example "log-tutti-call.txt".
        QVERIFY2(confrontaGolden(QString::fromLatin1(QTest::currentDataTag()) + ".txt", r->testo, &perche),
                 qPrintable(perche));
    }

    // ------------------------------------------------------------ application window

    void soglie_data()
    {
        QTest::addColumn<int>("confermate");
        QTest::addColumn<int>("accreditate");
        QTest::addColumn<QVariantList>("altri");      // further status values, one row each
        QTest::addColumn<QString>("sceltaAlCarico");  // "" (refused), optdiploma or Optavanzamento
        QTest::addColumn<QStringList>("caselle");     // worked, confirmed, credited, missing
        QTest::addColumn<QString>("scelta");          // clicked before "Stampa"
        QTest::addColumn<QString>("destinazione");
        QTest::addColumn<QString>("formula1");  // empty: printing refused
        QTest::addColumn<int>("dest");
        const QVariantList nessuno;
        // Fifty confirmed alone allow the award, and 49 do not. Counts of zero show as empty
        // boxes.
        QTest::newRow("50 confirmed: award")
            << 50 << 0 << nessuno << "optdiploma" << QStringList{"", "50", "", ""} << ""
            << ""
            << "tipodiploma = 'Diploma'" << 0;
        QTest::newRow("49 and 49: refused")
            << 49 << 49 << nessuno << "" << QStringList{"", "49", "49", ""} << ""
            << ""
            << "" << 0;
        // 25 confirmed with 50 credited allow the advancement, but 24 with 80 do not.
        QTest::newRow("25 confirmed, 50 credited: advancement")
            << 25 << 50 << nessuno << "Optavanzamento" << QStringList{"", "25", "50", ""} << ""
            << "optstampa"
            << "tipodiploma = 'Avanzamento'" << 1;
        QTest::newRow("24 confirmed, 80 credited: refused")
            << 24 << 80 << nessuno << "" << QStringList{"", "24", "80", ""} << "optdiploma"
            << ""
            << "" << 0;
        QTest::newRow("60 and 60: award, advancement chosen")
            << 60 << 60 << nessuno << "optdiploma" << QStringList{"", "60", "60", ""} << "Optavanzamento"
            << ""
            << "tipodiploma = 'Avanzamento'" << 0;
        QTest::newRow("advancement allowed, award chosen back")
            << 30 << 50 << nessuno << "Optavanzamento" << QStringList{"", "30", "50", ""} << "optdiploma"
            << "optvideo"
            << "tipodiploma = 'Diploma'" << 0;
        // Three L rows count as worked. N, N, the empty string, the null, lowercase "c" and X make
        // the 6 missing, so "c" does not count as confirmed.
        QTest::newRow("other values count as worked or missing")
            << 50 << 0 << QVariantList{"L", "L", "L", "N", "N", "", QVariant(), "c", "X"} << "optdiploma"
            << QStringList{"3", "50", "", "6"} << ""
            << "optstampa"
            << "tipodiploma = 'Diploma'" << 1;
        QTest::newRow("credited never make the award")
            << 0 << 120 << nessuno << "" << QStringList{"", "", "120", ""} << ""
            << ""
            << "" << 0;
        // QVariantList(60, "L") adds 60 worked rows; with 10 confirmed the request is still
        // refused.
        QTest::newRow("worked never count as confirmed")
            << 10 << 0 << QVariantList(60, "L") << "" << QStringList{"60", "10", "", ""} << ""
            << ""
            << "" << 0;
    }
    void soglie()
    {
        QFETCH(int, confermate);
        QFETCH(int, accreditate);
        QFETCH(QVariantList, altri);
        QFETCH(QString, sceltaAlCarico);
        QFETCH(QStringList, caselle);
        QFETCH(QString, scelta);
        QFETCH(QString, destinazione);
        QFETCH(QString, formula1);
        QFETCH(int, dest);
        QList<Riga> righe = molte(confermate, "C", 1) + molte(accreditate, "A", 300);
        // Extra rows get codes 9000, 9001 and so on: for i = 5, arg pads to three digits and gives
        // "9005".
        for (int i = 0; i < altri.size(); ++i)
            righe << sezione(QStringLiteral("9%1").arg(i, 3, 10, QLatin1Char('0')), "Altra", "IQ0ZZ",
                             altri[i]);
        Programma p(righe);
        QVERIFY(p.avviato);

        staccrediti w(p.a.sessione, p.a.stazione, p.a.messages);
        // An empty formula1 in the data means the request is refused.
        const bool permessa = !formula1.isEmpty();
        if (permessa) {
            QCOMPARE(p.m.mostrati.size(), 0);
            // When the request is allowed, the choice made at load is checked together with
            // optvideo.
            QCOMPARE(scelti(&w), (QStringList{sceltaAlCarico, "optvideo"}));
        } else {
            QCOMPARE(p.m.mostrati.size(), 1);
            QCOMPARE(p.m.mostrati[0].testo, SPIACENTE);
            QCOMPARE(p.m.mostrati[0].stile, 48);
            QCOMPARE(p.m.mostrati[0].titolo, TITOLO_RICHIESTA);
            // When it is refused, no diploma type is checked and both type options are disabled.
            QCOMPARE(scelti(&w), QStringList{"optvideo"});
        }
        QCOMPARE(controllo(&w, "optdiploma")->isEnabled(), permessa);
        QCOMPARE(controllo(&w, "Optavanzamento")->isEnabled(), permessa);
        const QStringList caselleLette = {controllo<QLineEdit>(&w, "txtlavorati")->text(),
                                          controllo<QLineEdit>(&w, "txtconfermati")->text(),
                                          controllo<QLineEdit>(&w, "txtaccreditati")->text(),
                                          controllo<QLineEdit>(&w, "txtmancanti")->text()};
        QCOMPARE(caselleLette, caselle);

        w.show();
        ControlloRegistratore *r = registra(&w, p.a);
        // The messages from loading are cleared, so only what "Stampa" shows is counted
        // afterwards.
        p.m.pulisci();
        clicca(&w, scelta);
        clicca(&w, destinazione);
        // "Stampa" stays enabled even when the request is refused. Pressing it gives TI_CONFERMO
        // and passes no settings to the report.
        QVERIFY(controllo<QPushButton>(&w, "cmdstampa")->isEnabled());
        clicca(&w, "cmdstampa");
        if (!permessa) {
            QCOMPARE(r->voci, Voci());
            QCOMPARE(p.m.mostrati.size(), 1);
            QCOMPARE(p.m.mostrati[0].testo, TI_CONFERMO);
            QCOMPARE(p.m.mostrati[0].stile, 48);
            QCOMPARE(p.m.mostrati[0].titolo, TITOLO_RICHIESTA);
            return;
        }
        // Formula 0 carries the call and formula 1 the diploma type. The selection formula is
        // always given, and always empty.
        const Voci attese = {{ReportControl::ReportFileName, 0, p.a.sessione.dirprogramma + "accredito.rpt"},
                             {ReportControl::Formulas, 0, QStringLiteral("callrich = 'IZ0XYZ'")},
                             {ReportControl::Formulas, 1, formula1},
                             {ReportControl::Destination, 0, dest},
                             {ReportControl::SelectionFormula, 0, QString()},
                             {ReportControl::Action, 0, 1}};
        QCOMPARE(r->voci, attese);
        QCOMPARE(r->errore, QString());
        QCOMPARE(p.m.mostrati.size(), 0);
    }

    // Loading opens the shared cursor over every record in code order.
    void cursoreAlCarico()
    {
        Programma p(registroPiccolo());
        QVERIFY(p.avviato);
        // The cursor is dropped first, so the checks prove that constructing the window opens it
        // again.
        p.a.sessione.rscorrente.reset();
        staccrediti w(p.a.sessione, p.a.stazione, p.a.messages);
        QCOMPARE(p.a.sessione.sqlcorrente, QStringLiteral("select * from Tarvoni ORDER BY secodice ASC"));
        QVERIFY(p.a.sessione.rscorrente);
        QCOMPARE(p.a.sessione.rscorrente->RecordCount(), int(registroPiccolo().size()));
    }

    // More records than a 16-bit count holds.
    void conteggiOltre16Bit()
    {
        Programma p({});
        QVERIFY(p.avviato);
        // The recursive query inserts 33000 confirmed records with codes 00001 to 33000. That is
        // more than 32767, the largest signed 16-bit value.
        eseguiSql(p.pd.file("Tarvoni.mdb"),
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 33000) "
                  "INSERT INTO Tarvoni (secodice, senome, secall, sestatus) "
                  "SELECT printf('%05d', i), 'Sezione', 'IQ0AA', 'C' FROM n");
        staccrediti w(p.a.sessione, p.a.stazione, p.a.messages);
        QCOMPARE(controllo<QLineEdit>(&w, "txtconfermati")->text(), QStringLiteral("33000"));
        // 33000 confirmed are well over the award's count, so optdiploma is chosen at load with no
        // message.
        QVERIFY(controllo(&w, "optdiploma")->isChecked());
        QCOMPARE(p.m.mostrati.size(), 0);
    }

    // The text of the application, for the award and for an advancement.
    void domandaGolden_data()
    {
        QTest::addColumn<QString>("scelta");
        QTest::addColumn<bool>("altreConferme");
        // Every section confirmed by a card (no kept contact): the words it has always had.
        QTest::newRow("accredito-diploma") << "optdiploma" << false;
        QTest::newRow("accredito-avanzamento") << "Optavanzamento" << false;
        // Some confirmed by LoTW or eQSL: each row says how, and so does the declaration.
        QTest::newRow("accredito-conferme-miste") << "optdiploma" << true;
    }
    void domandaGolden()
    {
        QFETCH(QString, scelta);
        QFETCH(bool, altreConferme);
        Programma p(registroPiccolo() + molte(48, "C", 1000) + molte(50, "A", 2000));
        QVERIFY(p.avviato);
        if (altreConferme) {
            // Builds a kept contact for one code, with a single confirmation of the given type.
            const auto kept = [](const char *codice, const QString &tipo) {
                store::Collegamento k;
                k.codice = QString::fromLatin1(codice);
                k.call = QStringLiteral("IQ0XX");
                k.data = QStringLiteral("2012-03-19");
                k.conferme = {
                    {tipo, QStringLiteral("2012-06-01"), QStringLiteral("conferme.adi"), QString()}};
                return k;
            };
            store::ScritturaCollegamenti scrittura;
            // Code 1003 gets two confirmations, LoTW and a card, so one row carries more than one
            // kind.
            scrittura.nuovi = {kept("1000", store::CONFERMA_LOTW), kept("1001", store::CONFERMA_EQSL),
                               kept("1002", store::CONFERMA_QSL), kept("1003", store::CONFERMA_LOTW),
                               kept("1003", store::CONFERMA_QSL)};
            // An empty returned string means the write succeeded.
            QCOMPARE(store::scriviImportazione(*p.a.sessione.dbprincipale, {}, scrittura), QString());
        }
        staccrediti w(p.a.sessione, p.a.stazione, p.a.messages);
        w.show();
        ControlloRegistratore *r = registra(&w, p.a);
        clicca(&w, scelta);
        clicca(&w, "cmdstampa");
        QCOMPARE(r->errore, QString());
        QString perche;
        QVERIFY2(confrontaGolden(QString::fromLatin1(QTest::currentDataTag()) + ".txt", r->testo, &perche),
                 qPrintable(perche));
    }
};

int runFinestreTests(int argc, char **argv)
{
    // This function creates no QApplication, so its caller must create one before the window tests
    // can build widgets.
    TestFinestre t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_stampe.moc"
