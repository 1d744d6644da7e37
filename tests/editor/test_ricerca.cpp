// The record search: the dialog driven by clicks and typing while the form waits on it.

#include "banco.h"
#include "test_editor.h"

namespace {

// Five records inserted out of code order, so code order (0101, 0205, 0300, 0400, 0500) differs
// from insertion order. Three of them have frequency 14 (0101, 0300, 0500), which gives the first,
// next, previous and last searches distinct answers. 0300 has an apostrophe in its name, and only
// 0101 has a date.
QList<Riga> cinqueSezioni()
{
    return {
        {{"secodice", "0300"}, {"senome", "L'Aquila"}, {"secall", "IQ3CC"}, {"sefrequenza", 14.0}},
        {{"secodice", "0101"},
         {"senome", "A"},
         {"secall", "IK2AAA"},
         {"sefrequenza", 14.0},
         {"sedata", "2005-02-01"}},
        {{"secodice", "0205"}, {"senome", "B"}, {"secall", "IQ3BB"}, {"sefrequenza", 7.0}},
        {{"secodice", "0400"}, {"senome", "D"}, {"secall", "IQ3DD"}, {"sefrequenza", 144.0}},
        {{"secodice", "0500"}, {"senome", "E"}, {"secall", "IR4EE"}, {"sefrequenza", 14.0}},
    };
}

// Returns the text of the first selected entry, or a null QString when nothing is selected, so a
// comparison against an expected choice also fails when the list has lost its selection.
QString scelto(QListWidget *l)
{
    const auto s = l->selectedItems();
    return s.isEmpty() ? QString() : s.first()->text();
}

}  // namespace

void TestRicerca::initTestCase()
{
    // The Italian locale makes dates read and show day first and decimals use a comma. The date
    // rows of ricerca_data depend on it.
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
}

// A name holding a space is wrapped in square brackets, and one already bracketed is left alone.
// The last row shows that a leading space counts too.
void TestRicerca::campoquadre_data()
{
    QTest::addColumn<QString>("campo");
    QTest::addColumn<QString>("atteso");
    QTest::newRow("senza spazi") << "secall"
                                 << "secall";
    QTest::newRow("con uno spazio") << "note varie"
                                    << "[note varie]";
    QTest::newRow("già tra quadre") << "[note varie]"
                                    << "[note varie]";
    QTest::newRow("spazio in testa") << " x"
                                     << "[ x]";
}

void TestRicerca::campoquadre()
{
    QFETCH(QString, campo);
    QFETCH(QString, atteso);
    QCOMPARE(::campoquadre(campo), atteso);
}

void TestRicerca::ricerca_data()
{
    QTest::addColumn<int>("partenza");  // "&Successivo" pressed before
    QTest::addColumn<QString>("campo");
    QTest::addColumn<QString>("operatore");
    QTest::addColumn<QString>("valore");
    QTest::addColumn<int>("tipo");
    QTest::addColumn<QString>("atteso");  // empty: nothing found
    QTest::addColumn<QString>("criterio");
    // With kind 0 the search starts from the first record in code order: IQ3* matches IQ3CC, IQ3BB
    // and IQ3DD, and the first of these by code is 0205.
    QTest::newRow("Trova con asterisco") << 0 << "secall"
                                         << "Trova"
                                         << "IQ3*" << 0 << "0205"
                                         << "secall LIKE 'IQ3*'";
    // Without an asterisk LIKE compares the whole field, so IQ3 matches no call and the not-found
    // path runs.
    QTest::newRow("Trova senza asterisco: il campo intero") << 0 << "secall"
                                                            << "Trova"
                                                            << "IQ3" << 0 << ""
                                                            << "secall LIKE 'IQ3'";
    QTest::newRow("uguale, maiuscole indifferenti") << 0 << "secall"
                                                    << "="
                                                    << "iq3dd" << 0 << "0400"
                                                    << "secall = 'iq3dd'";
    // A text value is quoted, with its apostrophe doubled in the criterion, and still finds 0300.
    QTest::newRow("uguale con apice") << 0 << "senome"
                                      << "="
                                      << "L'Aquila" << 0 << "0300"
                                      << "senome = 'L''Aquila'";
    // A numeric field takes the value unquoted. Starting from 0300, kind 0 still goes back to the
    // first match, 0101.
    QTest::newRow("numero senza apici") << 2 << "sefrequenza"
                                        << "="
                                        << "14" << 0 << "0101"
                                        << "sefrequenza = 14";
    // Frequency 14 is held by 0101, 0300 and 0500. Kind 1 from 0101 gives 0300, kind 2 from 0500
    // gives 0300, and kind 3 gives 0500.
    QTest::newRow("cerca prossimo") << 0 << "sefrequenza"
                                    << "="
                                    << "14" << 1 << "0300"
                                    << "sefrequenza = 14";
    QTest::newRow("cerca precedente") << 4 << "sefrequenza"
                                      << "="
                                      << "14" << 2 << "0300"
                                      << "sefrequenza = 14";
    QTest::newRow("cerca ultimo") << 0 << "sefrequenza"
                                  << "="
                                  << "14" << 3 << "0500"
                                  << "sefrequenza = 14";
    QTest::newRow("maggiore") << 0 << "sefrequenza"
                              << ">"
                              << "100" << 0 << "0400"
                              << "sefrequenza > 100";
    QTest::newRow("minore o uguale, ultimo") << 0 << "secodice"
                                             << "<="
                                             << "0205" << 3 << "0205"
                                             << "secodice <= '0205'";
    QTest::newRow("diverso") << 0 << "secall"
                             << "<>"
                             << "IK2AAA" << 0 << "0205"
                             << "secall <> 'IK2AAA'";
    // Kind 1 from 0500, the last record, finds no later 14 and reports not found.
    QTest::newRow("prossimo oltre l'ultimo") << 4 << "sefrequenza"
                                             << "="
                                             << "14" << 1 << ""
                                             << "sefrequenza = 14";
    // Text against a numeric field is written unquoted and finds nothing, as does LIKE on a
    // number. Both end only in the not-found message, since that branch expects exactly one
    // message.
    QTest::newRow("testo in un campo numerico") << 0 << "sefrequenza"
                                                << "="
                                                << "abc" << 0 << ""
                                                << "sefrequenza = abc";
    QTest::newRow("Trova su un campo numerico") << 0 << "sefrequenza"
                                                << "Trova"
                                                << "1*" << 0 << ""
                                                << "sefrequenza LIKE 1*";
    // A date typed in the user's format goes into the criterion unchanged and matches the date
    // stored on 0101. A word that is no date only reports not found.
    QTest::newRow("data nel formato dell'utente") << 2 << "sedata"
                                                  << "="
                                                  << "01/02/2005" << 0 << "0101"
                                                  << "sedata = 01/02/2005";
    QTest::newRow("data non valida") << 2 << "sedata"
                                     << "="
                                     << "ieri" << 0 << ""
                                     << "sedata = ieri";
}

// Each row opens the dialog once through cmdcerca. A failed search offers the dialog a second
// time, which is what the abandon step is for. A found one ends after the first showing, and
// c.senzaPasso at 0 means no showing outran the steps.
void TestRicerca::ricerca()
{
    QFETCH(int, partenza);
    QFETCH(QString, campo);
    QFETCH(QString, operatore);
    QFETCH(QString, valore);
    QFETCH(int, tipo);
    QFETCH(QString, atteso);
    QFETCH(QString, criterio);
    Banco b(cinqueSezioni());
    QVERIFY(b.pronto());
    for (int i = 0; i < partenza; ++i)
        b.clic("cmdnext");
    // The code shown before the search, so a failed search can be proved to leave both the box and
    // the cursor where they were.
    const QString prima = b.testo("txtsecodice");
    Copione c(b.form->ricerca());
    c.passi = {cerca(campo, operatore, valore, tipo), abbandona()};
    b.clic("cmdcerca");
    QCOMPARE(b.form->ricerca()->criterioricerca, criterio);
    QCOMPARE(c.senzaPasso, 0);
    QVERIFY(!b.form->ricerca()->isVisible());
    if (atteso.isEmpty()) {
        // Said, beeped, the dialog offered again (and abandoned), the record as before.
        QCOMPARE(b.m.mostrati.size(), 1);
        QCOMPARE(b.m.mostrati[0].testo, QStringLiteral("Codice non trovato"));
        QCOMPARE(b.m.mostrati[0].stile, 48);
        QCOMPARE(b.m.mostrati[0].titolo, msg::TITOLO_APPLICAZIONE);
        QCOMPARE(b.m.beeps, 1);
        QCOMPARE(c.mostrate, 2);
        QCOMPARE(b.testo("txtsecodice"), prima);
        QCOMPARE(b.form->cursore()->Fields(QStringLiteral("secodice")).Value.toString(), prima);
    } else {
        QVERIFY(b.m.mostrati.isEmpty());
        QCOMPARE(b.m.beeps, 0);
        QCOMPARE(c.mostrate, 1);
        // A successful search leaves no not-found mark behind for the next one.
        QVERIFY(!b.form->ricerca()->nontrovato);
        QCOMPARE(b.testo("txtsecodice"), atteso);
        // A found record is shown in the browsing state, with its boxes locked.
        QVERIFY(b.campo("txtsenome")->isReadOnly());
    }
}

// Three searches in a row, kind 1 on frequency 14 starting at 0101: the first gives 0300, the
// second 0500, and the third finds nothing past the last record. That leaves 0500 shown and runs
// the abandon step on the dialog's second offer.
void TestRicerca::cercaProssimoRipetuto()
{
    Banco b(cinqueSezioni());
    QVERIFY(b.pronto());
    Copione c(b.form->ricerca());
    // The dialog's state as each ripeti step finds it when the dialog comes back.
    struct Visto
    {
        bool abilitato = true;
        QString campo, operatore, valore;
        bool prossimo = false;
    };
    QList<Visto> visti;
    // The dialog comes back with the previous choices and "&Ricerca" disabled; choosing
    // the kind again is enough.
    auto ripeti = [&](Ricerca *r) {
        visti.append({cmdOK(r)->isEnabled(), scelto(campiRK(r)), scelto(espressione(r)), valore(r)->text(),
                      tipo(r, 1)->isChecked()});
        Banco::clicOpzione(tipo(r, 1));
        QTest::mouseClick(cmdOK(r), Qt::LeftButton);
    };
    // Four steps for four showings: three searches, plus the offer that follows the third one's
    // failure.
    c.passi = {cerca("sefrequenza", "=", "14", 1), ripeti, ripeti, abbandona()};
    b.clic("cmdcerca");
    QCOMPARE(b.testo("txtsecodice"), QStringLiteral("0300"));
    b.clic("cmdcerca");
    QCOMPARE(b.testo("txtsecodice"), QStringLiteral("0500"));
    QVERIFY(b.m.mostrati.isEmpty());
    b.clic("cmdcerca");
    QCOMPARE(b.m.mostrati.size(), 1);
    QCOMPARE(b.m.mostrati[0].testo, QStringLiteral("Codice non trovato"));
    QCOMPARE(b.testo("txtsecodice"), QStringLiteral("0500"));
    QCOMPARE(c.senzaPasso, 0);
    // Only the two ripeti steps record anything; the first search used cerca and the final offer
    // used abandona.
    QCOMPARE(visti.size(), 2);
    for (const Visto &v : visti) {
        QVERIFY(!v.abilitato);
        QCOMPARE(v.campo, QStringLiteral("sefrequenza"));
        QCOMPARE(v.operatore, QStringLiteral("="));
        QCOMPARE(v.valore, QStringLiteral("14"));
        QVERIFY(v.prossimo);
    }
}

void TestRicerca::abilitazione_data()
{
    QTest::addColumn<bool>("campo");
    QTest::addColumn<bool>("operatore");
    QTest::addColumn<bool>("valore");
    // Every combination of the three inputs: bit 0 is field, bit 1 is operator and bit 2 is value.
    // For example, i = 5 means field and value without an operator.
    for (int i = 0; i < 8; ++i) {
        const bool c = i & 1, o = i & 2, v = i & 4;
        QTest::addRow("campo %d, operatore %d, valore %d", c, o, v) << c << o << v;
    }
}

// OK is enabled only when field, operator and value are all given, and choosing a kind of search
// does not change that. The chosen kind is kept in tiporicerca even though the dialog is closed
// with cmdannulla.
void TestRicerca::abilitazione()
{
    QFETCH(bool, campo);
    QFETCH(bool, operatore);
    QFETCH(bool, valore);
    Banco b(cinqueSezioni());
    QVERIFY(b.pronto());
    Copione c(b.form->ricerca());
    bool allaComparsa = true, dopoLeScelte = false, dopoLOpzione = false;
    c.passi = {[&](Ricerca *r) {
        allaComparsa = cmdOK(r)->isEnabled();
        if (campo)
            Banco::scegli(campiRK(r), "secall");
        if (operatore)
            Banco::scegli(espressione(r), "=");
        if (valore)
            QTest::keyClicks(::valore(r), "IQ3BB");
        dopoLeScelte = cmdOK(r)->isEnabled();
        Banco::clicOpzione(tipo(r, 2));
        dopoLOpzione = cmdOK(r)->isEnabled();
        // A value typed and then removed counts as no value.
        if (valore) {
            QTest::keyClick(::valore(r), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(::valore(r), Qt::Key_Delete);
            // The and keeps a failure from the earlier check.
            dopoLOpzione = dopoLOpzione && !cmdOK(r)->isEnabled();
        }
        QTest::mouseClick(r->findChild<QPushButton *>(QStringLiteral("cmdannulla")), Qt::LeftButton);
    }};
    b.clic("cmdcerca");
    QCOMPARE(c.mostrate, 1);
    QVERIFY(!allaComparsa);
    const bool atteso = campo && operatore && valore;
    QCOMPARE(dopoLeScelte, atteso);
    QCOMPARE(dopoLOpzione, atteso);
    QCOMPARE(b.form->ricerca()->tiporicerca, 2);
}

void TestRicerca::clicSullaVoceScelta_data()
{
    QTest::addColumn<QString>("lista");
    QTest::newRow("Campi") << "lstcampiRK";
    QTest::newRow("Operatore") << "lstespressione";
}

// After "Codice non trovato" the dialog comes back disabled with the same choices: a
// click on the entry already chosen, in either list, is enough to search again.
void TestRicerca::clicSullaVoceScelta()
{
    QFETCH(QString, lista);
    Banco b(cinqueSezioni());
    QVERIFY(b.pronto());
    Copione c(b.form->ricerca());
    bool primaDelClic = true, dopoIlClic = false;
    c.passi = {cerca("secall", "=", "ZZ9ZZZ"), [&](Ricerca *r) {
                   primaDelClic = cmdOK(r)->isEnabled();
                   // The list named by the row must still hold exactly the previous choice.
                   // Clicking its centre picks the same entry again.
                   QListWidget *l = r->findChild<QListWidget *>(lista);
                   QCOMPARE(l->selectedItems().size(), 1);
                   QTest::mouseClick(l->viewport(), Qt::LeftButton, {},
                                     l->visualItemRect(l->selectedItems().first()).center());
                   dopoIlClic = cmdOK(r)->isEnabled();
                   QTest::mouseClick(r->findChild<QPushButton *>(QStringLiteral("cmdannulla")),
                                     Qt::LeftButton);
               }};
    b.clic("cmdcerca");
    // Two showings: the search that failed, and the one offered again, closed here with
    // cmdannulla.
    QCOMPARE(c.mostrate, 2);
    QCOMPARE(b.m.mostrati.size(), 1);
    QCOMPARE(b.m.mostrati[0].testo, QStringLiteral("Codice non trovato"));
    QVERIFY(!primaDelClic);
    QVERIFY(dopoIlClic);
}

void TestRicerca::abbandono_data()
{
    QTest::addColumn<QString>("come");
    QTest::newRow("Abbandona") << "pulsante";
    QTest::newRow("Esc") << "esc";
    QTest::newRow("chiusa dalla cornice") << "cornice";
}

// All three ways of leaving the dialog must count as abandoning. The search typed before leaving
// is not run: the record stays 0205 although IR4EE would find 0500, and no message or beep
// follows.
void TestRicerca::abbandono()
{
    QFETCH(QString, come);
    Banco b(cinqueSezioni());
    QVERIFY(b.pronto());
    // Starting away from the first record means a jump back to 0101 would show.
    b.clic("cmdnext");
    QCOMPARE(b.testo("txtsecodice"), QStringLiteral("0205"));
    Ricerca *r = b.form->ricerca();
    Copione c(r);
    int voci = -1, sceltoDopo = 0;
    c.passi = {[&](Ricerca *d) {
                   Banco::scegli(campiRK(d), "secall");
                   Banco::scegli(espressione(d), "=");
                   QTest::keyClicks(valore(d), "IR4EE");
                   if (come == QLatin1String("pulsante"))
                       QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("cmdannulla")),
                                         Qt::LeftButton);
                   else if (come == QLatin1String("esc"))
                       QTest::keyClick(valore(d), Qt::Key_Escape);
                   else
                       d->close();
               },
               [&](Ricerca *d) {
                   // The second showing records the list size and the selected field before
                   // leaving with Esc.
                   voci = campiRK(d)->count();
                   sceltoDopo = d->campoScelto();
                   QTest::keyClick(valore(d), Qt::Key_Escape);
               }};
    b.clic("cmdcerca");
    QVERIFY(!r->isVisible());
    QVERIFY(r->ricercaannullata);
    // Abandoning clears the field count and empties the field list, which the next showing fills
    // again.
    QCOMPARE(r->campiricerca, 0);
    QCOMPARE(campiRK(r)->count(), 0);
    QCOMPARE(b.testo("txtsecodice"), QStringLiteral("0205"));
    QCOMPARE(b.testo("txtsecall"), QStringLiteral("IQ3BB"));
    QVERIFY(b.m.mostrati.isEmpty());
    QCOMPARE(b.m.beeps, 0);
    // The next search loads the field list again, with nothing chosen.
    b.clic("cmdcerca");
    QCOMPARE(c.mostrate, 2);
    QCOMPARE(c.senzaPasso, 0);
    QCOMPARE(voci, b.form->cursore()->fieldCount());
    QCOMPARE(sceltoDopo, -1);
    QCOMPARE(b.testo("txtsecodice"), QStringLiteral("0205"));
}

// A column whose name holds a space is added after the form's 21. It comes last in the field list,
// 22 entries in all, and the criterion wraps it in brackets.
void TestRicerca::campoConSpazio()
{
    Banco b(cinqueSezioni(), {"ALTER TABLE Tarvoni ADD COLUMN \"note varie\" TEXT",
                              "UPDATE Tarvoni SET \"note varie\" = 'da richiamare' WHERE secodice = '0400'"});
    QVERIFY(b.pronto());
    Copione c(b.form->ricerca());
    QStringList campi;
    c.passi = {[&](Ricerca *r) {
        for (int i = 0; i < campiRK(r)->count(); ++i)
            campi << campiRK(r)->item(i)->text();
        // The prepared step is called directly after the fields are listed, so both happen within
        // the one showing.
        cerca("note varie", "Trova", "da*")(r);
    }};
    b.clic("cmdcerca");
    QCOMPARE(campi.size(), 22);
    QCOMPARE(campi.first(), QStringLiteral("secodice"));
    QCOMPARE(campi.last(), QStringLiteral("note varie"));
    QCOMPARE(b.form->ricerca()->criterioricerca, QStringLiteral("[note varie] LIKE 'da*'"));
    QCOMPARE(b.testo("txtsecodice"), QStringLiteral("0400"));
    QVERIFY(b.m.mostrati.isEmpty());
}

// A search made in the middle of a modify moves to the found record and drops the unsaved name. It
// shows that record locked, yet leaves the modify flag and cmdconferma as they were.
void TestRicerca::nonGuardaLaModalita()
{
    Banco b(cinqueSezioni());
    QVERIFY(b.pronto());
    b.clic("cmdmodify");
    b.scrivi("txtsenome", "perso");
    Copione c(b.form->ricerca());
    c.passi = {cerca("secall", "=", "IR4EE")};
    b.clic("cmdcerca");
    QCOMPARE(b.testo("txtsecodice"), QStringLiteral("0500"));
    QCOMPARE(b.testo("txtsenome"), QStringLiteral("E"));
    QVERIFY(b.campo("txtsenome")->isReadOnly());
    QVERIFY(b.form->flagmodify);
    QVERIFY(b.pulsante("cmdconferma")->isEnabled());
}

void TestRicerca::sceltePersistenti()
{
    Banco b(cinqueSezioni());
    QVERIFY(b.pronto());
    // Held by QPointer so the test can tell whether the dialog outlives the form being closed.
    QPointer<Ricerca> r = b.form->ricerca();
    {
        // Scoped to this block, so the later Copione is the only one on the dialog.
        Copione c(r);
        c.passi = {cerca("secall", "Trova", "IQ3*", 3)};
        b.clic("cmdcerca");
    }
    // Kind 3 (last) with IQ3* matches 0205, 0300 and 0400, and the last of these by code is 0400.
    QCOMPARE(b.testo("txtsecodice"), QStringLiteral("0400"));
    // The form closes and opens again: the dialog is the same, the field list and the
    // value are forgotten, operator and kind of find are kept.
    b.clic("cmdfine");
    QTRY_VERIFY(!b.form);
    QVERIFY(r);
    b.apri();
    QVERIFY(b.pronto());
    QCOMPARE(b.form->ricerca(), r.data());
    QCOMPARE(r->campiricerca, 0);
    QCOMPARE(r->tiporicerca, 3);
    QString operatore, testo;
    bool ultimo = false;
    int voci = 0;
    Copione c(r);
    // Only field and value are given here. The search still runs as Trova of kind 3, because those
    // were kept, and lands on 0400 again.
    c.passi = {[&](Ricerca *d) {
        operatore = scelto(espressione(d));
        testo = valore(d)->text();
        ultimo = tipo(d, 3)->isChecked();
        voci = campiRK(d)->count();
        Banco::scegli(campiRK(d), "secall");
        QTest::keyClicks(valore(d), "IQ3*");
        QTest::mouseClick(cmdOK(d), Qt::LeftButton);
    }};
    b.clic("cmdcerca");
    QCOMPARE(operatore, QStringLiteral("Trova"));
    QVERIFY(testo.isEmpty());
    QVERIFY(ultimo);
    // 21 fields: the field list is loaded again for the reopened form.
    QCOMPARE(voci, 21);
    QCOMPARE(b.testo("txtsecodice"), QStringLiteral("0400"));
}
