// The record form driven as a user drives it: loading and display, navigation, the
// contact fields, save, insert and delete, the list grid.

#include "banco.h"
#include "test_editor.h"

#include "store/tabelle/tarvoni.h"

#include <QHeaderView>
#include <QTimeZone>

namespace {

// Three sections, inserted out of code order.
QList<Riga> treSezioni()
{
    return {
        {{"secodice", "0300"}, {"senome", "Sezione C"}, {"secall", "IQ3CC"}, {"sestatus", "N"}},
        {{"secodice", "0101"}, {"senome", "Sezione A"}, {"secall", "IK2AAA"}, {"sestatus", "N"}},
        {{"secodice", "0205"}, {"senome", "Sezione B"}, {"secall", "iq3bb"}, {"sestatus", "N"}},
    };
}

// The eighteen boxes that browsing locks.
const char *const kBloccati[] = {
    "txtsedata",         "txtseora",       "txtsemodo",       "txtsefrequenza", "txtserst_dato",
    "txtserst_ricevuto", "txtsecodice",    "txtsenome",       "txtseindirizzo", "txtsecap",
    "txtsecittà",        "txtseprovincia", "txtseqslmanager", "txtserecapito",  "txtsenomededica",
    "txtsespecial",      "txtsewwlocator", "txtqrb",
};

// The thirteen identity boxes that an insert answered No empties.
const char *const kIdentita[] = {
    "txtsecodice",    "txtsenome",      "txtseindirizzo",  "txtsecap",        "txtsecittà",
    "txtseprovincia", "txtserecapito",  "txtsenomededica", "txtseqslmanager", "txtsecall",
    "txtsespecial",   "txtsewwlocator", "txtqrb",
};

// Presses cmdnext the given number of times, and does nothing for zero. The form stays on the last
// record, so a count beyond the end just lands there.
void avanti(Banco &b, int volte)
{
    for (int i = 0; i < volte; ++i)
        b.clic("cmdnext");
}

// Joins every shown message as text|style|title, one per line, so a single comparison checks text,
// style, title and count together. With nothing shown it returns an empty string, which equals the
// null QString the tests expect for silence.
QString unMessaggio(const MessaggiScriptati &m)
{
    QStringList t;
    for (const auto &x : m.mostrati)
        t << QStringLiteral("%1|%2|%3").arg(x.testo).arg(x.stile).arg(x.titolo);
    return t.join(u'\n');
}

}  // namespace

void TestTarvoni::initTestCase()
{
    // Every expected text here assumes the Italian formats: day-first dates and a comma as the
    // decimal sign, as in 3,5 and 1,8.
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
}

// Opening the form on treSezioni, inserted as 0300, 0101, 0205, shows 0101 first, so the form
// reads in code order. Every box is locked for browsing except the call box, which the look-up
// tested in ricercaCall works from.
void TestTarvoni::caricamento()
{
    Banco b(treSezioni());
    QVERIFY(b.pronto());
    QCOMPARE(b.form->windowTitle(), QStringLiteral("Tarvoni A.R.I."));
    QCOMPARE(b.testo("txtsecodice"), QStringLiteral("0101"));
    QCOMPARE(b.testo("txtsenome"), QStringLiteral("Sezione A"));
    QCOMPARE(b.testo("txtsecall"), QStringLiteral("IK2AAA"));
    QCOMPARE(b.sceltaStato(), QStringLiteral("optnonlavorato"));
    QVERIFY(!b.pulsante("cmdconferma")->isEnabled());
    QCOMPARE(QApplication::focusWidget(), b.pulsante("cmdlista"));
    for (const char *n : kBloccati)
        QVERIFY2(b.campo(n)->isReadOnly(), n);
    QVERIFY(!b.campo("txtsecall")->isReadOnly());
    QCOMPARE(b.campo("txtsecodice")->maxLength(), 15);
    QVERIFY(!b.griglia()->isVisible());
    QVERIFY(!b.lista("lstmodo")->isVisible());
    QVERIFY(!b.lista("lstfreq")->isVisible());
    QVERIFY(!b.form->flaginsert && !b.form->flagmodify);
    QVERIFY(b.m.mostrati.isEmpty());
    // The form's cursor is the published one, opened from the code-order query.
    QCOMPARE(b.avvio->sessione.sqlcorrente, QStringLiteral("select * from Tarvoni ORDER BY secodice ASC"));
    QVERIFY(b.form->cursore());
    QCOMPARE(b.avvio->sessione.rscorrente, b.form->cursore());
    // Choosing the menu entry again brings the same form forward without loading it again.
    b.clic("cmdmodify");
    QPointer<Tarvoni> prima = b.form;
    b.apri();
    QCOMPARE(b.form, prima);
    QVERIFY(b.form->flagmodify);
}

// Checks the static layout: the button captions in order of their x position, the fixed entries of
// the mode and band lists, and the tab chain.
void TestTarvoni::disposizione()
{
    Banco b(treSezioni());
    QVERIFY(b.pronto());
    // Buttons left to right, captions to the blank.
    const QStringList attesi = {"&Inserimento", "&Modifica", "&Elimina",  "&Precedente", "&Successivo",
                                "&Lista",       "&Ricerca",  "&Annulla ", "&Conferma",   "&Fine"};
    QList<QPushButton *> pulsanti;
    for (QPushButton *p : b.form->findChildren<QPushButton *>())
        if (p->window() == b.form)
            pulsanti << p;
    // Sorting by x turns the layout into reading order, so the expected captions read left to
    // right.
    std::sort(pulsanti.begin(), pulsanti.end(),
              [](QPushButton *x, QPushButton *y) { return x->x() < y->x(); });
    QStringList visti;
    for (QPushButton *p : pulsanti)
        visti << p->text();
    QCOMPARE(visti, attesi);
    // The lists of the two fields.
    QStringList modi, bande;
    for (int i = 0; i < b.lista("lstmodo")->count(); ++i)
        modi << b.lista("lstmodo")->item(i)->text();
    for (int i = 0; i < b.lista("lstfreq")->count(); ++i)
        bande << b.lista("lstfreq")->item(i)->text();
    QCOMPARE(modi, QStringList({"AM", "CW", "FM", "SSB", "PACKET", "PSK31", "RTTY", "SAT"}));
    // Band entries use the decimal comma of the Italian locale.
    QCOMPARE(bande, QStringList(
                        {"1,8", "3,5", "7", "10", "14", "18", "21", "24", "28", "50", "144", "430", "1200"}));
    // Tab order, from "&Conferma" on.
    const QStringList ordine = {"cmdconferma",     "cmdlista",          "cmdnext",        "cmdpreced",
                                "cmdannulla",      "cmdcerca",          "cmddelete",      "cmdmodify",
                                "cmdinsert",       "cmdfine",           "txtsecodice",    "txtsenome",
                                "dblista",         "txtsewwlocator",    "txtqrb",         "optlavorato",
                                "optconfermato",   "optaccreditato",    "optnonlavorato", "txtseindirizzo",
                                "txtsecap",        "txtsecittà",        "txtserecapito",  "txtseprovincia",
                                "txtsenomededica", "txtsecall",         "txtsespecial",   "txtseqslmanager",
                                "txtsedata",       "txtseora",          "txtsemodo",      "txtsefrequenza",
                                "txtserst_dato",   "txtserst_ricevuto", "lstmodo",        "lstfreq"};
    QStringList catena;
    QWidget *w = b.pulsante("cmdconferma");
    // Walks the focus chain from cmdconferma, keeping only widgets that take focus by Tab, until
    // as many names as expected are collected. The loop ends on the count, so the comparison fixes
    // both which widgets are in the chain and their order.
    while (catena.size() < ordine.size()) {
        if (w->focusPolicy() & Qt::TabFocus)
            catena << w->objectName();
        w = w->nextInFocusChain();
    }
    QCOMPARE(catena, ordine);
}

// Each row builds a one-record table from base plus one field, and names the box to read.
void TestTarvoni::visualizzazione_data()
{
    QTest::addColumn<Riga>("riga");
    QTest::addColumn<QString>("casella");
    QTest::addColumn<QString>("atteso");
    const Riga base = {{"secodice", "0001"}, {"senome", "Sezione"}};
    auto con = [&](const char *campo, const QVariant &v) {
        Riga r = base;
        r.insert(QString::fromUtf8(campo), v);
        return r;
    };
    // Dates are stored as ISO text and shown day first. Text that is not a date is shown as stored
    // rather than blanking the box.
    QTest::newRow("data ISO nel formato breve") << con("sedata", "2005-02-01") << "txtsedata"
                                                << "01/02/2005";
    QTest::newRow("data non valida come scritta") << con("sedata", "ieri") << "txtsedata"
                                                  << "ieri";
    // A whole frequency drops its decimals (14.0 shows 14), and a fractional one uses the comma.
    QTest::newRow("frequenza decimale") << con("sefrequenza", 3.5) << "txtsefrequenza"
                                        << "3,5";
    QTest::newRow("frequenza intera") << con("sefrequenza", 14.0) << "txtsefrequenza"
                                      << "14";
    QTest::newRow("rapporto") << con("serst_dato", 599) << "txtserst_dato"
                              << "599";
    QTest::newRow("rapporto ricevuto") << con("serst_ricevuto", 57) << "txtserst_ricevuto"
                                       << "57";
    // The locator is shown in upper case and gives the distance in txtqrb. An empty or Null
    // locator gives 0. A three-character one leaves txtqrb empty while the other boxes still load.
    QTest::newRow("locatore in maiuscolo") << con("sewwlocator", "jn61aa") << "txtsewwlocator"
                                           << "JN61AA";
    QTest::newRow("QRB dal locatore") << con("sewwlocator", "jn61aa") << "txtqrb"
                                      << "551";
    QTest::newRow("QRB locatore vuoto") << con("sewwlocator", "") << "txtqrb"
                                        << "0";
    QTest::newRow("QRB locatore Null") << base << "txtqrb"
                                       << "0";
    QTest::newRow("QRB locatore corto") << con("sewwlocator", "JN6") << "txtqrb"
                                        << "";
    QTest::newRow("locatore corto: il resto si vede") << con("sewwlocator", "JN6") << "txtsenome"
                                                      << "Sezione";
    QTest::newRow("città") << con("secittà", "Forlì") << "txtsecittà"
                           << "Forlì";
    QTest::newRow("ora") << con("seora", "12.30") << "txtseora"
                         << "12.30";
}

// No message may come up while any of these values loads, including the bad date and the short
// locator.
void TestTarvoni::visualizzazione()
{
    QFETCH(Riga, riga);
    QFETCH(QString, casella);
    QFETCH(QString, atteso);
    Banco b({riga});
    QVERIFY(b.pronto());
    // The box name is passed as UTF-8 so that names such as txtsecittà still find their box.
    QCOMPARE(b.testo(casella.toUtf8().constData()), atteso);
    QVERIFY(b.m.mostrati.isEmpty());
}

void TestTarvoni::campiNull()
{
    // A record holding only its code and name after one holding everything: every
    // other box shows empty, not what the previous record left.
    Banco b({{{"secodice", "0001"},
              {"senome", "Piena"},
              {"seindirizzo", "Via A"},
              {"secap", "20100"},
              {"secittà", "Milano"},
              {"seprovincia", "MI"},
              {"serecapito", "CP 1"},
              {"senomededica", "G. Rossi"},
              {"secall", "IK2AAA"},
              {"sespecial", "II2A"},
              {"seqslmanager", "IW2Q"},
              {"sewwlocator", "JN61AA"},
              {"sedata", "2005-02-01"},
              {"seora", "10.00"},
              {"semodo", "CW"},
              {"sefrequenza", 14.0},
              {"serst_dato", 599},
              {"serst_ricevuto", 599}},
             {{"secodice", "0002"}, {"senome", "Vuota"}}});
    QVERIFY(b.pronto());
    // On the full record every locked box has text, so the later emptiness can only come from the
    // second record clearing them.
    for (const char *n : kBloccati)
        QVERIFY2(!b.testo(n).isEmpty(), n);
    b.clic("cmdnext");
    QCOMPARE(b.testo("txtsecodice"), QStringLiteral("0002"));
    // A Null locator shows 0 in txtqrb, as in visualizzazione, which is why txtqrb is skipped in
    // the emptiness check below.
    QCOMPARE(b.testo("txtqrb"), QStringLiteral("0"));
    QVERIFY(b.testo("txtsecall").isEmpty());
    for (const char *n : kBloccati) {
        if (qstrcmp(n, "txtsecodice") && qstrcmp(n, "txtsenome") && qstrcmp(n, "txtqrb"))
            QVERIFY2(b.testo(n).isEmpty(), n);
    }
}

// Only the four exact capitals select their own option. Lower case, Null and any longer text all
// show optnonlavorato.
void TestTarvoni::stato_data()
{
    QTest::addColumn<QVariant>("sestatus");
    QTest::addColumn<QString>("opzione");
    QTest::newRow("L") << QVariant("L") << "optlavorato";
    QTest::newRow("C") << QVariant("C") << "optconfermato";
    QTest::newRow("A") << QVariant("A") << "optaccreditato";
    QTest::newRow("N") << QVariant("N") << "optnonlavorato";
    QTest::newRow("Null") << QVariant() << "optnonlavorato";
    QTest::newRow("l minuscola") << QVariant("l") << "optnonlavorato";
    QTest::newRow("c minuscola") << QVariant("c") << "optnonlavorato";
    QTest::newRow("altro testo") << QVariant("LC") << "optnonlavorato";
}

void TestTarvoni::stato()
{
    QFETCH(QVariant, sestatus);
    QFETCH(QString, opzione);
    // The record before is credited, so the option really changes (or really stays).
    Riga seconda = {{"secodice", "0002"}, {"senome", "B"}};
    // The Null row leaves sestatus out, so the record is written without a status.
    if (!sestatus.isNull())
        seconda.insert("sestatus", sestatus);
    Banco b({{{"secodice", "0001"}, {"senome", "A"}, {"sestatus", "A"}}, seconda});
    QVERIFY(b.pronto());
    QCOMPARE(b.sceltaStato(), QStringLiteral("optaccreditato"));
    b.clic("cmdnext");
    QCOMPARE(b.sceltaStato(), opzione);
}

// Every sequence runs twice, by mouse and by access key. SSSS on three records reaches 0300 after
// two presses, and the extra presses keep it there. SSSP then gives 0205, one step back, so
// pressing past the end leaves no position beyond the last record to climb back from.
void TestTarvoni::navigazione_data()
{
    QTest::addColumn<QString>("mosse");  // S successivo, P precedente
    QTest::addColumn<bool>("conTasti");  // Alt+S / Alt+P instead of the mouse
    QTest::addColumn<QString>("atteso");
    for (bool tasti : {false, true}) {
        const char *come = tasti ? "tasti" : "mouse";
        QTest::addRow("successivo, %s", come) << "S" << tasti << "0205";
        QTest::addRow("oltre l'ultimo resta sull'ultimo, %s", come) << "SSSS" << tasti << "0300";
        QTest::addRow("prima del primo resta sul primo, %s", come) << "PP" << tasti << "0101";
        QTest::addRow("avanti e indietro, %s", come) << "SSP" << tasti << "0205";
        QTest::addRow("in fondo e indietro, %s", come) << "SSSP" << tasti << "0205";
    }
}

void TestTarvoni::navigazione()
{
    QFETCH(QString, mosse);
    QFETCH(bool, conTasti);
    QFETCH(QString, atteso);
    Banco b(treSezioni());
    QVERIFY(b.pronto());
    // Each character is one press: S is cmdnext or Alt+S, and P is cmdpreced or Alt+P.
    for (const QChar c : mosse) {
        if (conTasti)
            b.accesso(c == u'S' ? Qt::Key_S : Qt::Key_P);
        else
            b.clic(c == u'S' ? "cmdnext" : "cmdpreced");
    }
    // The box and the form's cursor must agree, so the display cannot move without the cursor, or
    // the cursor without the display.
    QCOMPARE(b.testo("txtsecodice"), atteso);
    QCOMPARE(b.form->cursore()->Fields(QStringLiteral("secodice")).Value.toString(), atteso);
    QVERIFY(b.m.mostrati.isEmpty());
}

// Moving on during a modify discards the typed name without writing it and shows the next record
// locked, yet keeps the modify flag and cmdconferma enabled. The code and distance boxes stay
// read-only even while modifying.
void TestTarvoni::successivoDopoModifica()
{
    Banco b(treSezioni());
    QVERIFY(b.pronto());
    b.clic("cmdmodify");
    QVERIFY(!b.campo("txtsenome")->isReadOnly());
    QVERIFY(b.campo("txtsecodice")->isReadOnly());
    QVERIFY(b.campo("txtqrb")->isReadOnly());
    b.scrivi("txtsenome", "Scritto e perso");
    b.clic("cmdnext");
    QCOMPARE(b.testo("txtsecodice"), QStringLiteral("0205"));
    QCOMPARE(b.testo("txtsenome"), QStringLiteral("Sezione B"));
    for (const char *n : kBloccati)
        QVERIFY2(b.campo(n)->isReadOnly(), n);
    QVERIFY(b.pulsante("cmdconferma")->isEnabled());
    QVERIFY(b.form->flagmodify);
    // The database still holds the old name for 0101.
    QCOMPARE(b.leggi("select senome from Tarvoni where secodice = '0101'").toString(),
             QStringLiteral("Sezione A"));
}

// No action on an empty table may fail or invent a record. The boxes stay empty and unlocked, no
// status option is chosen, moves do nothing, the call look-up and the search stay silent, and only
// the insert writes a row.
void TestTarvoni::tabellaVuota()
{
    Banco b;
    QVERIFY(b.pronto());
    for (const char *n : kBloccati)
        QVERIFY2(b.testo(n).isEmpty(), n);
    QVERIFY(b.testo("txtsecall").isEmpty());
    QCOMPARE(b.sceltaStato(), QString());
    // Nothing locked them: the boxes are as the form opened them.
    QVERIFY(!b.campo("txtsenome")->isReadOnly());
    // Moves on an empty table leave the boxes empty and raise nothing.
    b.clic("cmdnext");
    b.clic("cmdpreced");
    QVERIFY(b.testo("txtsecodice").isEmpty());
    // Leaving the call box looks nothing up.
    b.scrivi("txtsecall", "IK2");
    // Entering another box is what leaves the call box, the point where a look-up would run.
    b.entra("txtsenome");
    QVERIFY(b.m.mostrati.isEmpty());
    // The search shows no dialog.
    Copione c(b.form->ricerca());
    b.clic("cmdcerca");
    QCOMPARE(c.mostrate, 0);
    // Delete asks, then does nothing, whatever the answer.
    b.m.risposte = {msg::Si};
    b.clic("cmddelete");
    QCOMPARE(unMessaggio(b.m), QStringLiteral("Confermi cancellazione|36|Cancellazione"));
    b.m.pulisci();
    // A save while modifying has no record to write.
    b.clic("cmdmodify");
    b.scrivi("txtsenome", "Nessuno");
    b.clic("cmdconferma");
    QCOMPARE(b.leggi("select count(*) from Tarvoni").toInt(), 0);
    QVERIFY(b.m.mostrati.isEmpty());
    b.clic("cmdannulla");
    // The first insert saves the record and shows it.
    b.m.risposte = {msg::No};
    b.clic("cmdinsert");
    b.clic("cmdmodify");
    b.scrivi("txtsecall", "ik2new");
    b.scrivi("txtsenome", "Nuova");
    b.clic("cmdconferma");
    QCOMPARE(b.leggi("select count(*) from Tarvoni").toInt(), 1);
    // The call typed as ik2new is stored and shown in upper case.
    QCOMPARE(b.leggi("select secall from Tarvoni").toString(), QStringLiteral("IK2NEW"));
    QCOMPARE(b.testo("txtsenome"), QStringLiteral("Nuova"));
    QCOMPARE(b.testo("txtsecall"), QStringLiteral("IK2NEW"));
    QVERIFY(b.campo("txtsenome")->isReadOnly());
    QVERIFY(!b.pulsante("cmdconferma")->isEnabled());
}

// ---------------------------------------------------------------- contact fields

void TestTarvoni::ora_data()
{
    QTest::addColumn<bool>("modifica");  // typed after "&Modifica"; else stored and browsed
    QTest::addColumn<QString>("ora");
    QTest::addColumn<int>("tasto");
    QTest::addColumn<QString>("atteso");  // empty: refused
    // The time box keeps only digits, uses the last four, pads them on the left to hhmm and shows
    // them as hh.mm. So 930 gives 09.30, 9 gives 00.09, empty gives 00.00, 12345 keeps 2345 and
    // gives 23.45, and 1a2b3 keeps 123 and gives 01.23. Hours up to 24 with minutes up to 59 pass
    // (24.59), while 2460 and 2500 are refused.
    const int invio = Qt::Key_Return;
    QTest::newRow("930") << true << "930" << invio << "09.30";
    QTest::newRow("12.30") << true << "12.30" << invio << "12.30";
    QTest::newRow("9") << true << "9" << invio << "00.09";
    QTest::newRow("vuoto") << true << "" << invio << "00.00";
    QTest::newRow("2400") << true << "2400" << invio << "24.00";
    QTest::newRow("2459") << true << "2459" << invio << "24.59";
    QTest::newRow("12345: le ultime quattro") << true << "12345" << invio << "23.45";
    QTest::newRow("due punti") << true << "9:30" << invio << "09.30";
    QTest::newRow("lettere scartate") << true << "1a2b3" << invio << "01.23";
    QTest::newRow("2460 rifiutato") << true << "2460" << invio << "";
    QTest::newRow("2500 rifiutato") << true << "2500" << invio << "";
    // Space and the keypad Enter confirm the time just as Return does.
    QTest::newRow("spazio") << true << "930" << int(Qt::Key_Space) << "09.30";
    QTest::newRow("invio del tastierino") << true << "1015" << int(Qt::Key_Enter) << "10.15";
    // While browsing, the stored time is formatted the same way when the key is pressed in the
    // read-only box.
    QTest::newRow("in consultazione") << false << "930" << invio << "09.30";
    QTest::newRow("in consultazione rifiutato") << false << "2575" << invio << "";
}

// The record is stored as non-worked, so the move to optlavorato is visible. In modify rows seora
// is empty and the time is typed; in browsing rows the stored text is the value confirmed.
void TestTarvoni::ora()
{
    QFETCH(bool, modifica);
    QFETCH(QString, ora);
    QFETCH(int, tasto);
    QFETCH(QString, atteso);
    Banco b({{{"secodice", "0001"}, {"senome", "A"}, {"sestatus", "N"}, {"seora", modifica ? "" : ora}}});
    QVERIFY(b.pronto());
    QCOMPARE(b.sceltaStato(), QStringLiteral("optnonlavorato"));
    if (modifica) {
        b.clic("cmdmodify");
        b.scrivi("txtseora", ora);
    } else {
        // In browsing the box is read-only, so only entering it is needed before the key.
        b.entra("txtseora");
    }
    b.tasto(Qt::Key(tasto));
    QCOMPARE(b.testo("txtseora"), atteso);
    if (atteso.isEmpty())
        QCOMPARE(unMessaggio(b.m), QStringLiteral("Orario errato|48|Gestione Tarvoni"));
    else
        QVERIFY(b.m.mostrati.isEmpty());
    // Refused or not, the status moves to worked, on the screen only.
    QCOMPARE(b.sceltaStato(), QStringLiteral("optlavorato"));
    QCOMPARE(b.leggi("select sestatus from Tarvoni").toString(), QStringLiteral("N"));
    // Focus stays in the time box after the key, whether the time was refused or not.
    QCOMPARE(QApplication::focusWidget(), b.campo("txtseora"));
    // Other keys are typed as usual and confirm nothing.
    if (modifica) {
        b.scrivi("txtseora", "7");
        QCOMPARE(b.testo("txtseora"), QStringLiteral("7"));
    }
}

// A confirmed record keeps optconfermato when a time is confirmed, whereas in ora the non-worked
// status moved to optlavorato.
void TestTarvoni::oraSuConfermato()
{
    Banco b({{{"secodice", "0001"}, {"senome", "A"}, {"sestatus", "C"}}});
    QVERIFY(b.pronto());
    b.clic("cmdmodify");
    b.scrivi("txtseora", "930");
    b.tasto(Qt::Key_Return);
    QCOMPARE(b.testo("txtseora"), QStringLiteral("09.30"));
    QCOMPARE(b.sceltaStato(), QStringLiteral("optconfermato"));
}

void TestTarvoni::data_data()
{
    QTest::addColumn<bool>("modifica");
    QTest::addColumn<QString>("data");  // typed, or stored when browsing
    QTest::addColumn<QString>("atteso");
    QTest::addColumn<bool>("errore");
    // A one-digit day or month gets a leading zero, and a two-digit year gets its century.
    // Hyphens, dots and spaces are read as slashes.
    QTest::newRow("1/2/05") << true << "1/2/05"
                            << "01/02/2005" << false;
    QTest::newRow("già normale") << true << "01/02/2005"
                                 << "01/02/2005" << false;
    QTest::newRow("trattini") << true << "1-2-2005"
                              << "01/02/2005" << false;
    QTest::newRow("punti") << true << "1.2.05"
                           << "01/02/2005" << false;
    QTest::newRow("spazi") << true << "1 2 05"
                           << "01/02/2005" << false;
    QTest::newRow("29 febbraio bisestile") << true << "29/2/2024"
                                           << "29/02/2024" << false;
    // Two-digit years up to 29 go to the 2000s, and from 30 on to the 1900s.
    QTest::newRow("anno 29 è 2029") << true << "31/12/29"
                                    << "31/12/2029" << false;
    QTest::newRow("anno 30 è 1930") << true << "1/1/30"
                                    << "01/01/1930" << false;
    // An empty date is an error on leaving the box, and so are a day the month lacks, a bare time,
    // a word, a one-digit year and month 13 (so the day comes first). The error leaves the typed
    // text in place.
    QTest::newRow("vuota") << true << ""
                           << "" << true;
    QTest::newRow("31 febbraio") << true << "31/02/2005"
                                 << "31/02/2005" << true;
    QTest::newRow("29 febbraio non bisestile") << true << "29/2/2023"
                                               << "29/2/2023" << true;
    QTest::newRow("solo un'ora") << true << "12.30"
                                 << "12.30" << true;
    QTest::newRow("testo") << true << "ieri"
                           << "ieri" << true;
    QTest::newRow("anno di una cifra") << true << "1/2/5"
                                       << "1/2/5" << true;
    QTest::newRow("mese 13") << true << "1/13/2005"
                             << "1/13/2005" << true;
    // Browsing rows store the date instead of typing it. An absent date raises the same message
    // when the box is left, while a valid one is only shown day first.
    QTest::newRow("consultazione, vuota") << false << ""
                                          << "" << true;
    QTest::newRow("consultazione, valida") << false << "2005-02-01"
                                           << "01/02/2005" << false;
}

// Tab from the date box must end in txtseora whatever the check says, so an invalid date does not
// hold the focus on Tab. The message title differs from the time box's, and unMessaggio compares
// it exactly.
void TestTarvoni::data()
{
    QFETCH(bool, modifica);
    QFETCH(QString, data);
    QFETCH(QString, atteso);
    QFETCH(bool, errore);
    Riga r = {{"secodice", "0001"}, {"senome", "A"}};
    // In browsing rows the date is stored; the empty row leaves it out, so the record has no date
    // at all.
    if (!modifica && !data.isEmpty())
        r.insert("sedata", data);
    Banco b({r});
    QVERIFY(b.pronto());
    if (modifica) {
        b.clic("cmdmodify");
        b.scrivi("txtsedata", data);
    } else {
        b.entra("txtsedata");
    }
    // Tab leaves the date box, which is when its check runs.
    b.tasto(Qt::Key_Tab);
    QCOMPARE(b.testo("txtsedata"), atteso);
    QCOMPARE(unMessaggio(b.m),
             errore ? QStringLiteral("Data non corretta|48|Gestione Diploma delle Tarvoni") : QString());
    // The focus goes where the user sent it.
    QCOMPARE(QApplication::focusWidget(), b.campo("txtseora"));
}

// SSB, AM and FM give report 59, and the other five modes give 599. The record starts at 57 and
// 55, so both reports visibly change.
void TestTarvoni::rapportiModo_data()
{
    QTest::addColumn<QString>("modo");
    QTest::addColumn<QString>("rapporto");
    for (const char *m : {"SSB", "AM", "FM"})
        QTest::newRow(m) << m << "59";
    for (const char *m : {"CW", "PACKET", "PSK31", "RTTY", "SAT"})
        QTest::newRow(m) << m << "599";
}

// Choosing from the list fills the mode box, sets both reports at once and then closes the list.
void TestTarvoni::rapportiModo()
{
    QFETCH(QString, modo);
    QFETCH(QString, rapporto);
    Banco b({{{"secodice", "0001"}, {"senome", "A"}, {"serst_dato", 57}, {"serst_ricevuto", 55}}});
    QVERIFY(b.pronto());
    b.clic("cmdmodify");
    b.entra("txtsemodo");
    QVERIFY(b.lista("lstmodo")->isVisible());
    Banco::scegli(b.lista("lstmodo"), modo);
    QCOMPARE(b.testo("txtsemodo"), modo);
    QCOMPARE(b.testo("txtserst_dato"), rapporto);
    QCOMPARE(b.testo("txtserst_ricevuto"), rapporto);
    QVERIFY(!b.lista("lstmodo")->isVisible());
    // The focus is back in the mode box, without the list coming up again.
    QCOMPARE(QApplication::focusWidget(), b.campo("txtsemodo"));
    QVERIFY(!b.lista("lstmodo")->isVisible());
}

// A mode typed by hand sets no reports and is not upper-cased on the screen, since only a choice
// from the list sets the reports. The upper case comes at save time, as salvaValori shows.
void TestTarvoni::modoScrittoAMano()
{
    Banco b({{{"secodice", "0001"}, {"senome", "A"}, {"serst_dato", 57}, {"serst_ricevuto", 55}}});
    QVERIFY(b.pronto());
    b.clic("cmdmodify");
    b.scrivi("txtsemodo", "ssb");
    b.entra("txtsenome");
    QCOMPARE(b.testo("txtsemodo"), QStringLiteral("ssb"));
    QCOMPARE(b.testo("txtserst_dato"), QStringLiteral("57"));
    QCOMPARE(b.testo("txtserst_ricevuto"), QStringLiteral("55"));
    // The list offered on entering went with the move to another box.
    QVERIFY(!b.lista("lstmodo")->isVisible());
}

// Three states times two boxes; only modify and insert offer the list.
void TestTarvoni::listeOfferte_data()
{
    QTest::addColumn<QString>("stato");
    QTest::addColumn<QString>("campo");
    QTest::addColumn<QString>("lista");
    QTest::addColumn<bool>("offerta");
    for (const char *s : {"consultazione", "modifica", "inserimento"}) {
        const bool offerta = qstrcmp(s, "consultazione") != 0;
        QTest::addRow("%s, modo", s) << s << "txtsemodo"
                                     << "lstmodo" << offerta;
        QTest::addRow("%s, frequenza", s) << s << "txtsefrequenza"
                                          << "lstfreq" << offerta;
    }
}

void TestTarvoni::listeOfferte()
{
    QFETCH(QString, stato);
    QFETCH(QString, campo);
    QFETCH(QString, lista);
    QFETCH(bool, offerta);
    Banco b(treSezioni());
    QVERIFY(b.pronto());
    if (stato == QLatin1String("modifica")) {
        b.clic("cmdmodify");
    } else if (stato == QLatin1String("inserimento")) {
        b.m.risposte = {msg::Si};
        b.clic("cmdinsert");
    }
    QListWidget *l = b.lista(lista.toUtf8().constData());
    b.entra(campo.toUtf8().constData());
    // On entering the box, the list shows only outside browsing.
    QCOMPARE(l->isVisible(), offerta);
    // Moving on to another box closes it; coming back offers it again.
    b.entra("txtsenome");
    QVERIFY(!l->isVisible());
    b.entra(campo.toUtf8().constData());
    QCOMPARE(l->isVisible(), offerta);
}

// Seven ways out for each of the two lists, fourteen rows: cmdannulla, cmdconferma, a move,
// another box, a click on the bare form, and the access keys of &Annulla and &Conferma.
void TestTarvoni::listaSiChiude_data()
{
    QTest::addColumn<QString>("campo");
    QTest::addColumn<QString>("lista");
    QTest::addColumn<QString>("come");
    for (const char *c : {"txtsemodo", "txtsefrequenza"}) {
        const char *l = qstrcmp(c, "txtsemodo") == 0 ? "lstmodo" : "lstfreq";
        for (const char *come :
             {"cmdannulla", "cmdconferma", "cmdnext", "txtsenome", "sfondo", "Alt+A", "Alt+C"})
            QTest::addRow("%s, %s", l, come) << c << l << come;
    }
}

// The list goes with the writing mode and with the user's attention: whatever ends
// either closes it, and then a click where it stood changes nothing.
void TestTarvoni::listaSiChiude()
{
    QFETCH(QString, campo);
    QFETCH(QString, lista);
    QFETCH(QString, come);
    Banco b({{{"secodice", "0001"},
              {"senome", "A"},
              {"semodo", "CW"},
              {"sefrequenza", 7.0},
              {"serst_dato", 579},
              {"serst_ricevuto", 589}}});
    QVERIFY(b.pronto());
    b.clic("cmdmodify");
    QListWidget *l = b.lista(lista.toUtf8().constData());
    b.entra(campo.toUtf8().constData());
    QVERIFY(l->isVisible());
    // The list's rectangle in form coordinates, taken while it is shown, so that spot can be
    // clicked once the list is hidden.
    const QRect dove(l->mapTo(b.form, QPoint(0, 0)), l->size());
    if (come == QLatin1String("sfondo"))
        // Beside the boxes, on the form itself.
        QTest::mouseClick(b.form, Qt::LeftButton, {}, QPoint(b.form->width() - 4, 4));
    else if (come == QLatin1String("Alt+A"))
        b.accesso(Qt::Key_A);
    else if (come == QLatin1String("Alt+C"))
        b.accesso(Qt::Key_C);
    else if (come.startsWith(QLatin1String("cmd")))
        b.clic(come.toUtf8().constData());
    else
        b.entra(come.toUtf8().constData());
    QVERIFY(!l->isVisible());

    // Only these three keep the modify mode on; cmdannulla, cmdconferma and their access keys end
    // it.
    const bool scrive = come == QLatin1String("txtsenome") || come == QLatin1String("sfondo") ||
                        come == QLatin1String("cmdnext");
    QCOMPARE(b.form->flagmodify, scrive);
    if (scrive)
        b.clic("cmdannulla");
    // Viewing only: entering the box offers nothing, a click where the list stood reaches
    // the controls beneath, and neither the mode nor the reports move.
    b.entra(campo.toUtf8().constData());
    QVERIFY(!l->isVisible());
    // A point 30 pixels below the list's top edge, at its middle, must now belong to some other
    // widget, so the click there reaches what lay under the list.
    QWidget *sotto = b.form->childAt(dove.topLeft() + QPoint(dove.width() / 2, 30));
    QVERIFY(sotto != l && !l->isAncestorOf(sotto));
    QTest::mouseClick(b.form, Qt::LeftButton, {}, dove.topLeft() + QPoint(dove.width() / 2, 30));
    QVERIFY(!l->isVisible());
    QCOMPARE(b.testo("txtsemodo"), QStringLiteral("CW"));
    QCOMPARE(b.testo("txtsefrequenza"), QStringLiteral("7"));
    QCOMPARE(b.testo("txtserst_dato"), QStringLiteral("579"));
    QCOMPARE(b.testo("txtserst_ricevuto"), QStringLiteral("589"));
    // The stored mode and reports equal the starting ones; in the cmdconferma rows the save wrote
    // them back unchanged.
    QCOMPARE(b.leggi("select semodo || ' ' || serst_dato || ' ' || serst_ricevuto from Tarvoni").toString(),
             QStringLiteral("CW 579 589"));
}

void TestTarvoni::dataNonValidaNonSiSalva_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("come");  // how "&Conferma" is pressed
    QTest::addColumn<int>("messaggi");  // "Data non corretta" shown, in all
    // Each of the three invalid dates (a day the month lacks, a word, month 13) is tried in three
    // ways.
    for (const char *d : {"31/02/2022", "ieri", "1/13/2005"}) {
        // Clicked from the date box: the box's own check speaks, once.
        QTest::addRow("%s, clic dalla data", d) << d << "clic" << 1;
        QTest::addRow("%s, Alt+C dalla data", d) << d << "Alt+C" << 1;
        // Left earlier for another box: "&Conferma" says it again.
        QTest::addRow("%s, clic dal nome", d) << d << "nome, clic" << 2;
    }
}

void TestTarvoni::dataNonValidaNonSiSalva()
{
    QFETCH(QString, data);
    QFETCH(QString, come);
    QFETCH(int, messaggi);
    Banco b({{{"secodice", "0001"}, {"senome", "A"}, {"sedata", "2005-02-01"}}});
    QVERIFY(b.pronto());
    b.clic("cmdmodify");
    // The date is typed first and left for the name box, which shows the first message.
    // cmdconferma then checks the date again and shows the second.
    if (come.startsWith(QLatin1String("nome"))) {
        b.scrivi("txtsedata", data);
        b.scrivi("txtsenome", "Nuovo");
        b.clic("cmdconferma");
    } else {
        // Here the date box is the last one typed in, so the press on cmdconferma is what leaves
        // it. Its check and the save's refusal together show only one message.
        b.scrivi("txtsenome", "Nuovo");
        b.scrivi("txtsedata", data);
        if (come == QLatin1String("Alt+C"))
            b.accesso(Qt::Key_C);
        else
            b.clic("cmdconferma");
    }
    QStringList attesi;
    for (int i = 0; i < messaggi; ++i)
        attesi << QStringLiteral("Data non corretta|48|Gestione Diploma delle Tarvoni");
    QCOMPARE(unMessaggio(b.m), attesi.join(u'\n'));
    // Nothing written, the mode goes on, the focus waits in the date box.
    QCOMPARE(b.leggi("select sedata || ' ' || senome from Tarvoni").toString(),
             QStringLiteral("2005-02-01 A"));
    QVERIFY(b.form->flagmodify);
    QVERIFY(b.pulsante("cmdconferma")->isEnabled());
    QCOMPARE(QApplication::focusWidget(), b.campo("txtsedata"));
    QCOMPARE(b.testo("txtsedata"), data);
    QCOMPARE(b.testo("txtsenome"), QStringLiteral("Nuovo"));

    // Corrected, it saves; emptied, it leaves no date.
    b.m.pulisci();
    // The corrected date is stored in ISO form, together with the name typed earlier.
    b.scrivi("txtsedata", "28/2/2022");
    b.clic("cmdconferma");
    QCOMPARE(unMessaggio(b.m), QString());
    QCOMPARE(b.leggi("select sedata || ' ' || senome from Tarvoni").toString(),
             QStringLiteral("2022-02-28 Nuovo"));
    b.clic("cmdmodify");
    b.scrivi("txtsedata", "");
    b.clic("cmdconferma");
    // Emptied, the date is stored as Null rather than empty text, and the save ends the modify
    // mode.
    QVERIFY(b.leggi("select sedata from Tarvoni").isNull());
    QVERIFY(!b.form->flagmodify);
}

// Each band's list text, paired with the number it must store; the comma entry 1,8 becomes 1.8.
void TestTarvoni::bandaDallaLista_data()
{
    QTest::addColumn<QString>("voce");
    QTest::addColumn<double>("salvata");
    QTest::newRow("1,8") << "1,8" << 1.8;
    QTest::newRow("3,5") << "3,5" << 3.5;
    QTest::newRow("14") << "14" << 14.0;
    QTest::newRow("1200") << "1200" << 1200.0;
}

void TestTarvoni::bandaDallaLista()
{
    QFETCH(QString, voce);
    QFETCH(double, salvata);
    Banco b({{{"secodice", "0001"}, {"senome", "A"}}});
    QVERIFY(b.pronto());
    b.clic("cmdmodify");
    b.entra("txtsefrequenza");
    Banco::scegli(b.lista("lstfreq"), voce);
    QCOMPARE(b.testo("txtsefrequenza"), voce);
    QVERIFY(!b.lista("lstfreq")->isVisible());
    b.clic("cmdconferma");
    QCOMPARE(b.leggi("select sefrequenza from Tarvoni").toDouble(), salvata);
    // After the save the box shows the band as the list writes it, comma kept.
    QCOMPARE(b.testo("txtsefrequenza"), voce);
}

void TestTarvoni::ricercaCall_data()
{
    QTest::addColumn<int>("partenza");  // "&Successivo" pressed before
    QTest::addColumn<QString>("stato");
    QTest::addColumn<QString>("digitato");  // null: leave the call as shown
    QTest::addColumn<QString>("atteso");
    QTest::addColumn<bool>("nonTrovato");
    // Records in code order: 0050 without a call, 0101 IK2AAA, 0205 iq3bb, 0300 IQ3CC, 0400 IR*7,
    // 0500 with an apostrophe, 0700 IK2A. The look-up takes the first record in code order whose
    // call starts with the typed text, case ignored: iq3 gives 0205, and IQ3C gives 0300.
    QTest::newRow("prefisso minuscolo") << 0 << "consultazione"
                                        << "iq3"
                                        << "0205" << false;
    QTest::newRow("prefisso maiuscolo") << 0 << "consultazione"
                                        << "IQ3C"
                                        << "0300" << false;
    QTest::newRow("call intero") << 0 << "consultazione"
                                 << "IQ3CC"
                                 << "0300" << false;
    // Six moves reach 0700, whose call is IK2A. Leaving the box unchanged searches IK2A again, and
    // 0101's IK2AAA comes first in code order.
    QTest::newRow("invariato: torna a uno prima") << 6 << "consultazione" << QString() << "0101" << false;
    // Empty text matches any call, so the first record that has one, 0101, is taken, since 0050
    // has none.
    QTest::newRow("vuoto: il primo con un call") << 0 << "consultazione"
                                                 << ""
                                                 << "0101" << false;
    // Asterisk, question mark and bracket are plain characters. IR* matches only IR*7, while I*,
    // IQ? and [I] match nothing and leave 0205 shown with a message.
    QTest::newRow("asterisco letterale") << 0 << "consultazione"
                                         << "IR*"
                                         << "0400" << false;
    QTest::newRow("asterisco non è un jolly") << 2 << "consultazione"
                                              << "I*"
                                              << "0205" << true;
    QTest::newRow("punto interrogativo non è un jolly") << 2 << "consultazione"
                                                        << "IQ?"
                                                        << "0205" << true;
    QTest::newRow("parentesi quadra letterale") << 2 << "consultazione"
                                                << "[I]"
                                                << "0205" << true;
    // An apostrophe in the typed text still finds 0500's call.
    QTest::newRow("apice") << 0 << "consultazione"
                           << "d'a"
                           << "0500" << false;
    QTest::newRow("non trovato") << 2 << "consultazione"
                                 << "ZZ9"
                                 << "0205" << true;
    // In modify or insert the look-up does nothing: 0050, the first record, stays shown and no
    // message appears.
    QTest::newRow("in modifica non si muove") << 0 << "modifica"
                                              << "IQ3"
                                              << "0050" << false;
    QTest::newRow("in inserimento non si muove") << 0 << "inserimento"
                                                 << "IQ3"
                                                 << "0050" << false;
}

void TestTarvoni::ricercaCall()
{
    QFETCH(int, partenza);
    QFETCH(QString, stato);
    QFETCH(QString, digitato);
    QFETCH(QString, atteso);
    QFETCH(bool, nonTrovato);
    Banco b({{{"secodice", "0050"}, {"senome", "Senza call"}},
             {{"secodice", "0101"}, {"senome", "A"}, {"secall", "IK2AAA"}},
             {{"secodice", "0205"}, {"senome", "B"}, {"secall", "iq3bb"}},
             {{"secodice", "0300"}, {"senome", "C"}, {"secall", "IQ3CC"}},
             {{"secodice", "0400"}, {"senome", "D"}, {"secall", "IR*7"}},
             {{"secodice", "0500"}, {"senome", "E"}, {"secall", "D'AMICO"}},
             {{"secodice", "0700"}, {"senome", "F"}, {"secall", "IK2A"}}});
    QVERIFY(b.pronto());
    avanti(b, partenza);
    if (stato == QLatin1String("modifica")) {
        b.clic("cmdmodify");
    } else if (stato == QLatin1String("inserimento")) {
        b.m.risposte = {msg::Si};
        b.clic("cmdinsert");
    }
    // Clears the insert question, so only the look-up's own message is compared.
    b.m.pulisci();
    // A null string only enters and leaves the box, while an empty one is typed and so clears it.
    if (digitato.isNull())
        b.entra("txtsecall");
    else
        b.scrivi("txtsecall", digitato);
    // Tab leaves the call box, which is when the look-up runs.
    b.tasto(Qt::Key_Tab);
    QCOMPARE(b.testo("txtsecodice"), atteso);
    QCOMPARE(unMessaggio(b.m), nonTrovato ? QStringLiteral("Call non trovato|0|Tarvoni") : QString());
    // While browsing, the call box ends up showing the found record's stored call, not the typed
    // prefix: iq3 leaves iq3bb.
    if (stato == QLatin1String("consultazione"))
        QCOMPARE(b.testo("txtsecall"), b.form->cursore()->Fields(QStringLiteral("secall")).Value.toString());
}

void TestTarvoni::locatore_data()
{
    // Lower case gives the same distance as upper case, JN45AA gives 0, and a three-character
    // locator leaves the distance empty.
    QTest::addColumn<QString>("locatore");
    QTest::addColumn<QString>("qrb");
    QTest::newRow("JN61AA") << "JN61AA"
                            << "551";
    QTest::newRow("minuscolo") << "jn61aa"
                               << "551";
    QTest::newRow("il proprio") << "JN45AA"
                                << "0";
    QTest::newRow("vuoto") << ""
                           << "0";
    QTest::newRow("troppo corto") << "JN6"
                                  << "";
}

void TestTarvoni::locatore()
{
    QFETCH(QString, locatore);
    QFETCH(QString, qrb);
    // Starting from IO91WM, whose distance is over 500, so every row shows a real change.
    Banco b({{{"secodice", "0001"}, {"senome", "A"}, {"sewwlocator", "IO91WM"}}});
    QVERIFY(b.pronto());
    QVERIFY(b.testo("txtqrb").toInt() > 500);
    b.clic("cmdmodify");
    b.scrivi("txtsewwlocator", locatore);
    // Leaving the locator box with Tab computes the distance again.
    b.tasto(Qt::Key_Tab);
    QCOMPARE(b.testo("txtqrb"), qrb);
    // The box keeps the text as typed; only the stored value is upper-cased.
    QCOMPARE(b.testo("txtsewwlocator"), locatore);
    QVERIFY(b.m.mostrati.isEmpty());
    // The form stays usable: the save stores the locator in capitals.
    b.clic("cmdconferma");
    QCOMPARE(b.leggi("select sewwlocator from Tarvoni").toString(), locatore.toUpper());
    QCOMPARE(b.testo("txtqrb"), qrb);
}

// ---------------------------------------------------------------- save, insert, delete

void TestTarvoni::salvaStato_data()
{
    QTest::addColumn<QVariant>("prima");
    QTest::addColumn<QString>("opzione");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("ora");
    QTest::addColumn<QVariant>("dopo");
    // Choosing optnonlavorato saves L only when both date and time are filled in. If either is
    // missing, the stored status is kept as it was: N stays N, C stays C and Null stays Null.
    QTest::newRow("non lavorato con data e ora diventa L") << QVariant("N") << "optnonlavorato"
                                                           << "1/2/05"
                                                           << "10.00" << QVariant("L");
    QTest::newRow("non lavorato senza data resta") << QVariant("N") << "optnonlavorato"
                                                   << ""
                                                   << "10.00" << QVariant("N");
    QTest::newRow("non lavorato senza ora resta C") << QVariant("C") << "optnonlavorato"
                                                    << "1/2/05"
                                                    << "" << QVariant("C");
    QTest::newRow("non lavorato su Null resta Null") << QVariant() << "optnonlavorato"
                                                     << ""
                                                     << "" << QVariant();
    // Any other option saves its own letter whatever the date and time, so optconfermato with both
    // filled in still saves C.
    QTest::newRow("lavorato") << QVariant("N") << "optlavorato"
                              << ""
                              << "" << QVariant("L");
    QTest::newRow("confermato") << QVariant("L") << "optconfermato"
                                << ""
                                << "" << QVariant("C");
    QTest::newRow("accreditato da L") << QVariant("L") << "optaccreditato"
                                      << ""
                                      << "" << QVariant("A");
    QTest::newRow("lavorato da accreditato") << QVariant("A") << "optlavorato"
                                             << "1/2/05"
                                             << "10.00" << QVariant("L");
    QTest::newRow("confermato con data e ora") << QVariant("N") << "optconfermato"
                                               << "1/2/05"
                                               << "10.00" << QVariant("C");
}

void TestTarvoni::salvaStato()
{
    QFETCH(QVariant, prima);
    QFETCH(QString, opzione);
    QFETCH(QString, data);
    QFETCH(QString, ora);
    QFETCH(QVariant, dopo);
    Riga r = {{"secodice", "0001"}, {"senome", "A"}};
    r.insert("sestatus", prima);  // a null QVariant writes Null
    Banco b({r});
    QVERIFY(b.pronto());
    b.clic("cmdmodify");
    b.scrivi("txtsedata", data);
    b.scrivi("txtseora", ora);  // typed, not confirmed with Enter
    // The status is picked by clicking its option button, as the user would.
    Banco::clicOpzione(b.opzione(opzione.toUtf8().constData()));
    QCOMPARE(b.sceltaStato(), opzione);
    b.clic("cmdconferma");
    const QVariant letto = b.leggi("select sestatus from Tarvoni");
    QCOMPARE(letto.isNull(), dopo.isNull());
    QCOMPARE(letto.toString(), dopo.toString());
    QVERIFY(!b.pulsante("cmdconferma")->isEnabled());
    QVERIFY(!b.form->flagmodify && !b.form->flaginsert);
    // After a save the form is browsing again and the focus lands in the call box.
    QCOMPARE(QApplication::focusWidget(), b.campo("txtsecall"));
}

void TestTarvoni::salvaValori_data()
{
    QTest::addColumn<QString>("casella");
    QTest::addColumn<QString>("digitato");
    QTest::addColumn<QString>("colonna");
    QTest::addColumn<QVariant>("salvato");  // double: compared as a number; invalid: NULL
    // Frequency accepts a comma or a point and drops trailing letters (14abc gives 14). Blank or
    // spaces store Null, and text with no leading number stores 0.
    QTest::newRow("frequenza con la virgola") << "txtsefrequenza"
                                              << "3,5"
                                              << "sefrequenza" << QVariant(3.5);
    QTest::newRow("frequenza con il punto") << "txtsefrequenza"
                                            << "3.5"
                                            << "sefrequenza" << QVariant(3.5);
    QTest::newRow("frequenza seguita da lettere") << "txtsefrequenza"
                                                  << "14abc"
                                                  << "sefrequenza" << QVariant(14.0);
    QTest::newRow("frequenza vuota") << "txtsefrequenza"
                                     << ""
                                     << "sefrequenza" << QVariant();
    QTest::newRow("frequenza di soli spazi") << "txtsefrequenza"
                                             << "  "
                                             << "sefrequenza" << QVariant();
    QTest::newRow("frequenza non numerica") << "txtsefrequenza"
                                            << "venti"
                                            << "sefrequenza" << QVariant(0.0);
    // Empty reports store Null, and 5x9 keeps only its leading 5.
    QTest::newRow("rapporto dato vuoto") << "txtserst_dato"
                                         << ""
                                         << "serst_dato" << QVariant();
    QTest::newRow("rapporto ricevuto vuoto") << "txtserst_ricevuto"
                                             << ""
                                             << "serst_ricevuto" << QVariant();
    QTest::newRow("rapporto 5x9") << "txtserst_ricevuto"
                                  << "5x9"
                                  << "serst_ricevuto" << QVariant(5.0);
    // Locator, calls, QSL manager, mode and province are stored in upper case. Name, city, address
    // and the other free texts are stored as typed.
    QTest::newRow("locatore") << "txtsewwlocator"
                              << "jn61aa"
                              << "sewwlocator" << QVariant("JN61AA");
    QTest::newRow("call") << "txtsecall"
                          << "ik2xyz"
                          << "secall" << QVariant("IK2XYZ");
    QTest::newRow("call speciale") << "txtsespecial"
                                   << "ii2abc"
                                   << "sespecial" << QVariant("II2ABC");
    QTest::newRow("QSL manager") << "txtseqslmanager"
                                 << "iw2qsl"
                                 << "seqslmanager" << QVariant("IW2QSL");
    QTest::newRow("modo") << "txtsemodo"
                          << "ssb"
                          << "semodo" << QVariant("SSB");
    QTest::newRow("provincia") << "txtseprovincia"
                               << "mi"
                               << "seprovincia" << QVariant("MI");
    QTest::newRow("nome come scritto") << "txtsenome"
                                       << "Sezione di prova"
                                       << "senome" << QVariant("Sezione di prova");
    // An empty name is stored as empty text, not Null, unlike the numeric fields.
    QTest::newRow("nome vuoto è testo vuoto") << "txtsenome"
                                              << ""
                                              << "senome" << QVariant(QStringLiteral(""));
    QTest::newRow("città come scritta") << "txtsecittà"
                                        << "forlì"
                                        << "secittà" << QVariant("forlì");
    QTest::newRow("recapito") << "txtserecapito"
                              << "c.p. 12"
                              << "serecapito" << QVariant("c.p. 12");
    QTest::newRow("intitolazione") << "txtsenomededica"
                                   << "g. marconi"
                                   << "senomededica" << QVariant("g. marconi");
    QTest::newRow("CAP") << "txtsecap"
                         << "20100"
                         << "secap" << QVariant("20100");
    QTest::newRow("indirizzo") << "txtseindirizzo"
                               << "via po 1"
                               << "seindirizzo" << QVariant("via po 1");
    // The date is stored in ISO form. The time, typed without Enter, is stored as typed and not
    // formatted.
    QTest::newRow("data normalizzata") << "txtsedata"
                                       << "1/2/05"
                                       << "sedata" << QVariant("2005-02-01");
    QTest::newRow("ora come scritta") << "txtseora"
                                      << "9.30"
                                      << "seora" << QVariant("9.30");
}

void TestTarvoni::salvaValori()
{
    QFETCH(QString, casella);
    QFETCH(QString, digitato);
    QFETCH(QString, colonna);
    QFETCH(QVariant, salvato);
    // The record starts with every numeric field filled and a call, so emptying one visibly turns
    // it into Null.
    Banco b({{{"secodice", "0001"},
              {"senome", "A"},
              {"sefrequenza", 7.0},
              {"serst_dato", 59},
              {"serst_ricevuto", 59},
              {"secall", "IK2AAA"}}});
    QVERIFY(b.pronto());
    b.clic("cmdmodify");
    b.scrivi(casella.toUtf8().constData(), digitato);
    b.clic("cmdconferma");
    const QVariant letto = b.leggi(QStringLiteral("select \"%1\" from Tarvoni").arg(colonna));
    if (!salvato.isValid()) {
        QVERIFY2(letto.isNull(), qPrintable(letto.toString()));
        // Shown again as nothing, not as 0.
        QCOMPARE(b.testo(casella.toUtf8().constData()), QString());
        return;
    }
    QVERIFY(!letto.isNull());
    if (salvato.typeId() == QMetaType::Double)
        QCOMPARE(letto.toDouble(), salvato.toDouble());
    else
        QCOMPARE(letto, salvato);
    // The code is written back as it was.
    QCOMPARE(b.leggi("select secodice from Tarvoni").toString(), QStringLiteral("0001"));
}

void TestTarvoni::inserimento_data()
{
    QTest::addColumn<int>("risposta");
    QTest::newRow("Sì: duplica") << int(msg::Si);
    QTest::newRow("No: identità vuota") << int(msg::No);
}

// Insert from 0205, a record with a full contact and status C. The question comes once and its
// answer is recorded, and the contact boxes are copied whatever the answer. No empties the
// thirteen identity boxes, while Yes keeps them.
void TestTarvoni::inserimento()
{
    QFETCH(int, risposta);
    Banco b({{{"secodice", "0101"}, {"senome", "A"}, {"secall", "IK2AAA"}},
             {{"secodice", "0205"},
              {"senome", "B"},
              {"secall", "IQ3BB"},
              {"sewwlocator", "JN61AA"},
              {"sedata", "2005-02-01"},
              {"seora", "10.00"},
              {"semodo", "CW"},
              {"sefrequenza", 14.0},
              {"serst_dato", 599},
              {"serst_ricevuto", 579},
              {"sestatus", "C"}}});
    QVERIFY(b.pronto());
    b.clic("cmdnext");
    // The cursor held before the insert, to show that the save opens a new one.
    const std::shared_ptr<store::Recordset> vecchio = b.form->cursore();
    // The insert question's answer is queued before the click.
    b.m.risposte = {risposta};
    b.clic("cmdinsert");
    QCOMPARE(unMessaggio(b.m), QStringLiteral("Duplico le informazioni|4|Inserimento"));
    QCOMPARE(b.avvio->messages.rispostamessaggio, risposta);
    QVERIFY(b.form->flaginsert);
    QVERIFY(b.pulsante("cmdconferma")->isEnabled());
    const QStringList contatto = {b.testo("txtsedata"),     b.testo("txtseora"),
                                  b.testo("txtsemodo"),     b.testo("txtsefrequenza"),
                                  b.testo("txtserst_dato"), b.testo("txtserst_ricevuto")};
    QCOMPARE(contatto, QStringList({"01/02/2005", "10.00", "CW", "14", "599", "579"}));
    if (risposta == msg::No) {
        for (const char *n : kIdentita)
            QVERIFY2(b.testo(n).isEmpty(), n);
    } else {
        QCOMPARE(b.testo("txtsecodice"), QStringLiteral("0205"));
        QCOMPARE(b.testo("txtqrb"), QStringLiteral("551"));
    }
    // The status option is copied along with the contact.
    QCOMPARE(b.sceltaStato(), QStringLiteral("optconfermato"));
    // The insert leaves the locks as they were.
    QVERIFY(b.campo("txtsenome")->isReadOnly());
    b.clic("cmdconferma");
    QCOMPARE(b.leggi("select count(*) from Tarvoni").toInt(), 3);
    QVERIFY(!b.form->flaginsert && !b.form->flagmodify);
    QVERIFY(!b.pulsante("cmdconferma")->isEnabled());
    // The cursor is opened again, published, and shown on its first record.
    QVERIFY(b.form->cursore() != vecchio);
    QCOMPARE(b.avvio->sessione.rscorrente, b.form->cursore());
    QCOMPARE(b.form->cursore()->RecordCount(), 3);
    QCOMPARE(b.griglia()->model()->rowCount(), 3);
    // Yes duplicates 0205 exactly, so two rows now match, and the reopened cursor shows its first
    // record, 0101.
    if (risposta == msg::Si) {
        QCOMPARE(
            b.leggi(
                 "select count(*) from Tarvoni where secodice = '0205' and secall = 'IQ3BB' and sestatus = "
                 "'C' and sefrequenza = 14 and sedata = '2005-02-01'")
                .toInt(),
            2);
        QCOMPARE(b.testo("txtsecodice"), QStringLiteral("0101"));
    } else {
        // Code and name are empty texts, never Null; the contact came along.
        QCOMPARE(
            b.leggi("select count(*) from Tarvoni where secodice = '' and senome = '' and secall = '' and "
                    "seora = '10.00' and semodo = 'CW' and serst_ricevuto = 579 and sestatus = 'C'")
                .toInt(),
            1);
        QCOMPARE(b.testo("txtsecodice"), QString());  // "" sorts first
        QCOMPARE(b.testo("txtseora"), QStringLiteral("10.00"));
    }
    QCOMPARE(QApplication::focusWidget(), b.campo("txtsecall"));
}

// cmdannulla after an insert answered No brings back the record shown before, 0205 with its call
// as stored in lower case. It adds no row and locks every box again.
void TestTarvoni::annullaDopoInserimento()
{
    Banco b(treSezioni());
    QVERIFY(b.pronto());
    b.clic("cmdnext");
    b.m.risposte = {msg::No};
    b.clic("cmdinsert");
    QVERIFY(b.testo("txtsecodice").isEmpty());
    b.clic("cmdannulla");
    QCOMPARE(b.testo("txtsecodice"), QStringLiteral("0205"));
    QCOMPARE(b.testo("txtsecall"), QStringLiteral("iq3bb"));
    QVERIFY(!b.pulsante("cmdconferma")->isEnabled());
    QVERIFY(!b.form->flaginsert && !b.form->flagmodify);
    QCOMPARE(b.leggi("select count(*) from Tarvoni").toInt(), 3);
    for (const char *n : kBloccati)
        QVERIFY2(b.campo(n)->isReadOnly(), n);
}

// At 0101 the insert answered Yes copies 0101's identity, and cmdmodify then unlocks the name for
// a change.
void TestTarvoni::modificaDuranteInserimento()
{
    // "&Modifica" during an insert unlocks the boxes and leaves it an insert.
    Banco b(treSezioni());
    QVERIFY(b.pronto());
    b.m.risposte = {msg::Si};
    b.clic("cmdinsert");
    b.clic("cmdmodify");
    QVERIFY(b.form->flaginsert && b.form->flagmodify);
    b.scrivi("txtsenome", "Copia");
    b.clic("cmdconferma");
    QCOMPARE(b.leggi("select count(*) from Tarvoni").toInt(), 4);
    QCOMPARE(
        b.leggi("select senome from Tarvoni where secodice = '0101' and senome <> 'Sezione A'").toString(),
        QStringLiteral("Copia"));
    // treSezioni inserts 0300 first and 0101 second, so rowid 2 is the original 0101, still named
    // Sezione A, and the copy is the fourth row.
    QCOMPARE(b.leggi("select senome from Tarvoni where rowid = 2").toString(), QStringLiteral("Sezione A"));
}

// On 0101, 0205, 0300: deleting 0101 shows 0205, deleting 0205 shows the next one, 0300, and
// deleting the last shows the one before it, 0205. No keeps all three and stays on 0205.
void TestTarvoni::elimina_data()
{
    QTest::addColumn<int>("posizione");
    QTest::addColumn<int>("risposta");
    QTest::addColumn<QString>("mostrato");
    QTest::addColumn<int>("restano");
    QTest::newRow("primo") << 0 << int(msg::Si) << "0205" << 2;
    QTest::newRow("centrale") << 1 << int(msg::Si) << "0300" << 2;
    QTest::newRow("ultimo: quello prima") << 2 << int(msg::Si) << "0205" << 2;
    QTest::newRow("risposta No") << 1 << int(msg::No) << "0205" << 3;
}

void TestTarvoni::elimina()
{
    QFETCH(int, posizione);
    QFETCH(int, risposta);
    QFETCH(QString, mostrato);
    QFETCH(int, restano);
    Banco b(treSezioni());
    QVERIFY(b.pronto());
    avanti(b, posizione);
    const QString eliminato = b.testo("txtsecodice");
    b.m.risposte = {risposta};
    b.clic("cmddelete");
    QCOMPARE(unMessaggio(b.m), QStringLiteral("Confermi cancellazione|36|Cancellazione"));
    // The question's text, its style as text, its title and the answer are also kept on
    // avvio->messages.
    QCOMPARE(b.avvio->messages.testomessaggio, QStringLiteral("Confermi cancellazione"));
    QCOMPARE(b.avvio->messages.stilemessaggio, QStringLiteral("36"));
    QCOMPARE(b.avvio->messages.titolomessaggio, QStringLiteral("Cancellazione"));
    QCOMPARE(b.avvio->messages.rispostamessaggio, risposta);
    QCOMPARE(b.testo("txtsecodice"), mostrato);
    QCOMPARE(b.leggi("select count(*) from Tarvoni").toInt(), restano);
    QCOMPARE(
        b.leggi(QStringLiteral("select count(*) from Tarvoni where secodice = '%1'").arg(eliminato)).toInt(),
        risposta == msg::Si ? 0 : 1);
    // The moves go on over the remaining records.
    avanti(b, 3);
    // Three more presses reach the end: 0300, or 0205 when the last record was the one deleted.
    QCOMPARE(b.testo("txtsecodice"),
             risposta == msg::Si && posizione == 2 ? QStringLiteral("0205") : QStringLiteral("0300"));
}

// Deleting the only record while modifying empties the boxes but leaves the modify mode and
// cmdconferma as they were. A move on the empty table then shows nothing.
void TestTarvoni::eliminaUnico()
{
    Banco b({{{"secodice", "0001"}, {"senome", "Unica"}, {"secall", "IK2AAA"}}});
    QVERIFY(b.pronto());
    b.clic("cmdmodify");
    b.m.risposte = {msg::Si};
    b.clic("cmddelete");
    QCOMPARE(b.leggi("select count(*) from Tarvoni").toInt(), 0);
    QVERIFY(b.testo("txtsecodice").isEmpty());
    QVERIFY(b.testo("txtsecall").isEmpty());
    // With no record left txtqrb is empty, unlike a record with a Null locator, which shows 0.
    QVERIFY(b.testo("txtqrb").isEmpty());
    // The mode stays as it was.
    QVERIFY(b.form->flagmodify);
    QVERIFY(b.pulsante("cmdconferma")->isEnabled());
    b.clic("cmdnext");
    QVERIFY(b.testo("txtsenome").isEmpty());
}

// ---------------------------------------------------------------- list grid

void TestTarvoni::listaDueVolte()
{
    Banco b(treSezioni());
    QVERIFY(b.pronto());
    QTableView *g = b.griglia();
    // cmdlista toggles the grid: its caption reads Fine lista while the grid shows and goes back
    // to &Lista afterwards, and the focus stays on the button.
    b.clic("cmdlista");
    QVERIFY(g->isVisible());
    QCOMPARE(b.pulsante("cmdlista")->text(), QStringLiteral("Fine lista"));
    QCOMPARE(QApplication::focusWidget(), b.pulsante("cmdlista"));
    QVERIFY(g->verticalHeader()->isVisible());
    QStringList titoli;
    for (int c = 0; c < g->model()->columnCount(); ++c)
        titoli << g->model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(titoli,
             QStringList({"Call", "Cod. Tarv.", "Nome", "Indirizzo", "CAP", "Città", "Prov.", "HF", "VHF"}));
    QCOMPARE(g->model()->rowCount(), 3);
    // Grid rows follow code order: row 2 of column 1, the code column, is 0300.
    QCOMPARE(g->model()->index(2, 1).data().toString(), QStringLiteral("0300"));
    // Picking a row in the grid makes it the form's record once the grid closes.
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(2, 2)).center());
    QCOMPARE(b.testo("txtsecodice"), QStringLiteral("0101"));  // the fields wait
    b.clic("cmdlista");
    QVERIFY(!g->isVisible());
    QCOMPARE(b.pulsante("cmdlista")->text(), QStringLiteral("&Lista"));
    QCOMPARE(b.testo("txtsecodice"), QStringLiteral("0300"));
    QCOMPARE(b.testo("txtsenome"), QStringLiteral("Sezione C"));
}

// With the grid open, a move and a call look-up both carry the grid's current row with the record:
// cmdnext gives row 1 (0205), and IQ3C gives row 2 (0300).
void TestTarvoni::listaSegueIPulsanti()
{
    Banco b(treSezioni());
    QVERIFY(b.pronto());
    b.clic("cmdlista");
    b.clic("cmdnext");
    QCOMPARE(b.testo("txtsecodice"), QStringLiteral("0205"));
    QCOMPARE(b.griglia()->currentIndex().row(), 1);
    b.scrivi("txtsecall", "IQ3C");
    b.tasto(Qt::Key_Tab);
    QCOMPARE(b.griglia()->currentIndex().row(), 2);
}

void TestTarvoni::listaModificaCella()
{
    Banco b(treSezioni());
    QVERIFY(b.pronto());
    QTableView *g = b.griglia();
    b.clic("cmdlista");
    // Row 1, column 2 is 0205's name. A click selects the cell and a double click opens an editor,
    // which takes the focus.
    const QModelIndex nome = g->model()->index(1, 2);
    const QPoint punto = g->visualRect(nome).center();
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, punto);
    QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, punto);
    QWidget *editor = QApplication::focusWidget();
    QVERIFY(editor && editor != g);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "Sezione Bis");
    // Leaving the grid by the button's access key writes the cell first.
    b.accesso(Qt::Key_S);
    QCOMPARE(b.leggi("select senome from Tarvoni where secodice = '0205'").toString(),
             QStringLiteral("Sezione Bis"));
    // Alt+S is cmdnext's access key, so after the write the form moves from the grid's record 0205
    // to 0300. cmdpreced then shows the edited name, and the grid still has three rows.
    QCOMPARE(b.testo("txtsecodice"), QStringLiteral("0300"));
    b.clic("cmdpreced");
    QCOMPARE(b.testo("txtsenome"), QStringLiteral("Sezione Bis"));
    QCOMPARE(g->model()->rowCount(), 3);
}

// ---------------------------------------------------------------- the form's own cursor

void TestTarvoni::cursoreProprio()
{
    // Even after the session publishes another cursor, navigation, saving and the call look-up all
    // keep working on the form's own cursor.
    Banco b(treSezioni());
    QVERIFY(b.pronto());
    // Another window replaces the shared cursor with one of its own rows.
    b.avvio->sessione.apriCursore(store::query(store::CONFERMATE_PER_CALL));
    QVERIFY(b.avvio->sessione.rscorrente != b.form->cursore());
    b.clic("cmdnext");
    QCOMPARE(b.testo("txtsecodice"), QStringLiteral("0205"));
    b.clic("cmdmodify");
    b.scrivi("txtsenome", "Scritta");
    b.clic("cmdconferma");
    QCOMPARE(b.leggi("select senome from Tarvoni where secodice = '0205'").toString(),
             QStringLiteral("Scritta"));
    // The look-up searches the form's cursor: IQ3C still finds 0300 and raises no message.
    b.scrivi("txtsecall", "IQ3C");
    b.tasto(Qt::Key_Tab);
    QCOMPARE(b.testo("txtsecodice"), QStringLiteral("0300"));
    QVERIFY(b.m.mostrati.isEmpty());
}

void TestTarvoni::scritturaRifiutata_data()
{
    QTest::addColumn<bool>("inserimento");
    QTest::newRow("modifica") << false;
    QTest::newRow("inserimento") << true;
}

void TestTarvoni::scritturaRifiutata()
{
    QFETCH(bool, inserimento);
    // The two triggers make the database refuse any update or insert whose name is VIETATO.
    Banco b(treSezioni(),
            {"CREATE TRIGGER rifiuta_modifica BEFORE UPDATE ON Tarvoni WHEN NEW.senome = 'VIETATO' "
             "BEGIN SELECT RAISE(ABORT, 'nome vietato'); END",
             "CREATE TRIGGER rifiuta_inserimento BEFORE INSERT ON Tarvoni WHEN NEW.senome = 'VIETATO' "
             "BEGIN SELECT RAISE(ABORT, 'nome vietato'); END"});
    QVERIFY(b.pronto());
    if (inserimento) {
        b.m.risposte = {msg::Si};
        b.clic("cmdinsert");
    }
    b.clic("cmdmodify");
    // Clears the insert question, so only the refusal is counted.
    b.m.pulisci();
    b.scrivi("txtsenome", "VIETATO");
    b.clic("cmdconferma");
    QCOMPARE(b.m.mostrati.size(), 1);
    QCOMPARE(b.m.mostrati[0].stile, 48);
    QCOMPARE(b.m.mostrati[0].titolo, QStringLiteral("Gestione Tarvoni"));
    // The message starts with the form's own sentence and carries the database's text from the
    // trigger.
    QVERIFY2(b.m.mostrati[0].testo.startsWith(QStringLiteral("Il record non è stato salvato.")),
             qPrintable(b.m.mostrati[0].testo));
    QVERIFY2(b.m.mostrati[0].testo.contains(QStringLiteral("nome vietato")),
             qPrintable(b.m.mostrati[0].testo));
    // Nothing written, nothing lost, the mode kept.
    QCOMPARE(b.leggi("select count(*) from Tarvoni").toInt(), 3);
    QCOMPARE(b.leggi("select senome from Tarvoni where secodice = '0101'").toString(),
             QStringLiteral("Sezione A"));
    QCOMPARE(b.testo("txtsenome"), QStringLiteral("VIETATO"));
    QVERIFY(b.pulsante("cmdconferma")->isEnabled());
    QCOMPARE(b.form->flaginsert, inserimento);
    QVERIFY(b.form->flagmodify);
    QVERIFY(!b.form->cursore()->editing());
    // Corrected, it saves.
    b.scrivi("txtsenome", "Permesso");
    b.clic("cmdconferma");
    QCOMPARE(b.leggi("select count(*) from Tarvoni where senome = 'Permesso'").toInt(), 1);
    // The corrected insert adds a fourth row, while the corrected modify changes 0101 in place.
    QCOMPARE(b.leggi("select count(*) from Tarvoni").toInt(), inserimento ? 4 : 3);
    QVERIFY(!b.pulsante("cmdconferma")->isEnabled());
}

// ---------------------------------------------------------------- focus

void TestTarvoni::uscitaPrimaDelPulsante_data()
{
    // Three ways of pressing: the mouse, the access key, and click() from code, which does not
    // move the focus by itself.
    QTest::addColumn<QString>("come");
    QTest::newRow("mouse") << "mouse";
    QTest::newRow("tasto di accesso") << "accesso";
    QTest::newRow("click() da codice") << "click";
}

void TestTarvoni::uscitaPrimaDelPulsante()
{
    QFETCH(QString, come);
    // premi presses the named button the row's way; the letter is that button's access key.
    auto premi = [&](Banco &b, const char *nome, Qt::Key lettera) {
        if (come == QLatin1String("mouse"))
            b.clic(nome);
        else if (come == QLatin1String("accesso"))
            b.accesso(lettera);
        else
            b.pulsante(nome)->click();
    };
    Banco b(treSezioni());
    QVERIFY(b.pronto());
    // Leaving "Call" by pressing "&Modifica": the look-up runs first, "&Modifica" acts on
    // the record found.
    b.scrivi("txtsecall", "iq3c");
    premi(b, "cmdmodify", Qt::Key_M);
    QCOMPARE(b.testo("txtsecodice"), QStringLiteral("0300"));
    QVERIFY(b.form->flagmodify);
    QVERIFY(!b.campo("txtsenome")->isReadOnly());
    QVERIFY(b.m.mostrati.isEmpty());
    // Leaving a bad date by pressing "&Conferma": the message comes first, once; then the
    // save refuses the date and sends the user back to it.
    b.scrivi("txtsedata", "32/1/05");
    // Preset to a non-null text, so a read that never happened cannot pass as Null.
    QVariant durante = QStringLiteral("non letto");
    // Runs while the message is up. The date read at that moment must still be Null, which shows
    // the save had not run before the message.
    b.m.durante = [&](const MessaggioMostrato &) {
        durante = b.leggi("select sedata from Tarvoni where secodice = '0300'");
    };
    premi(b, "cmdconferma", Qt::Key_C);
    // Cleared so that no later message runs the read.
    b.m.durante = nullptr;
    QCOMPARE(unMessaggio(b.m), QStringLiteral("Data non corretta|48|Gestione Diploma delle Tarvoni"));
    QVERIFY(durante.isNull());
    QVERIFY(b.leggi("select sedata from Tarvoni where secodice = '0300'").isNull());
    QVERIFY(b.form->flagmodify);
    QCOMPARE(QApplication::focusWidget(), b.campo("txtsedata"));
}

void TestTarvoni::clicVeroDopoMessaggio_data()
{
    // Two boxes whose leave check shows a message: a bad date left for cmdconferma, and an unknown
    // call left for cmdmodify.
    QTest::addColumn<QString>("campo");
    QTest::addColumn<QString>("testo");
    QTest::addColumn<QString>("pulsante");
    QTest::addColumn<QString>("messaggio");
    QTest::newRow("data, Conferma") << "txtsedata"
                                    << "32/1/05"
                                    << "cmdconferma"
                                    << "Data non corretta|48|Gestione Diploma delle Tarvoni";
    QTest::newRow("call, Modifica") << "txtsecall"
                                    << "ZZ9"
                                    << "cmdmodify"
                                    << "Call non trovato|0|Tarvoni";
}

// A real mouse click (press, then release) on a button while the box being left will
// show a message: the message first, then the button acts. A modal box that comes up
// while the mouse button is still held takes the release for itself, so the double of
// the message service plays that part: a release that happens while a box is up never
// reaches the button.
void TestTarvoni::clicVeroDopoMessaggio()
{
    QFETCH(QString, campo);
    QFETCH(QString, testo);
    QFETCH(QString, pulsante);
    QFETCH(QString, messaggio);
    Banco b(treSezioni());
    QVERIFY(b.pronto());
    if (pulsante == QLatin1String("cmdconferma"))
        b.clic("cmdmodify");
    b.scrivi(campo.toUtf8().constData(), testo);
    QPushButton *p = b.pulsante(pulsante.toUtf8().constData());
    // premuto marks a press whose release is still owed, so exactly one release is sent. It goes
    // to a bare widget if a message came up during the press, and to the button otherwise.
    bool premuto = false;
    QVariant dataDurante = QStringLiteral("non letta");
    bool modificaDurante = true;
    QWidget scatola;
    b.m.durante = [&](const MessaggioMostrato &) {
        dataDurante = b.leggi("select sedata from Tarvoni where secodice = '0101'");
        modificaDurante = b.form->flagmodify;
        if (premuto) {
            premuto = false;
            QTest::mouseRelease(&scatola, Qt::LeftButton);
        }
    };
    premuto = true;
    // The press takes the focus from the box, so the leave check and its message run inside it.
    QTest::mousePress(p, Qt::LeftButton);
    if (premuto) {
        premuto = false;
        QTest::mouseRelease(p, Qt::LeftButton);
    }
    b.m.durante = nullptr;
    QCOMPARE(unMessaggio(b.m), messaggio);
    QVERIFY(!p->isDown());
    if (pulsante == QLatin1String("cmdconferma")) {
        // "&Conferma" acted after the message: it kept the date out and went back to it.
        QVERIFY(dataDurante.isNull());
        QVERIFY(b.leggi("select sedata from Tarvoni where secodice = '0101'").isNull());
        QVERIFY(b.form->flagmodify);
        QCOMPARE(QApplication::focusWidget(), b.campo("txtsedata"));
        QCOMPARE(b.testo("txtsedata"), testo);
    } else {
        // During the message the modify mode had not started. Afterwards cmdmodify acted anyway,
        // and the record stays 0101 because ZZ9 was not found.
        QVERIFY(!modificaDurante);
        QVERIFY(b.form->flagmodify);
        QVERIFY(!b.campo("txtsenome")->isReadOnly());
        QCOMPARE(b.testo("txtsecodice"), QStringLiteral("0101"));
    }
}

void TestTarvoni::listaDiNuovoSullaCasella_data()
{
    QTest::addColumn<QString>("campo");
    QTest::addColumn<QString>("lista");
    QTest::addColumn<QString>("prima");
    QTest::addColumn<QString>("poi");
    QTest::newRow("modo") << "txtsemodo"
                          << "lstmodo"
                          << "CW"
                          << "SSB";
    QTest::newRow("banda") << "txtsefrequenza"
                           << "lstfreq"
                           << "7"
                           << "14";
}

// After a choice the focus is back on the box: clicking it again offers the list again,
// so a wrong choice is mended without leaving the box.
void TestTarvoni::listaDiNuovoSullaCasella()
{
    QFETCH(QString, campo);
    QFETCH(QString, lista);
    QFETCH(QString, prima);
    QFETCH(QString, poi);
    Banco b(treSezioni());
    QVERIFY(b.pronto());
    b.clic("cmdmodify");
    const QByteArray c = campo.toUtf8();
    QListWidget *l = b.lista(lista.toUtf8().constData());
    b.entra(c.constData());
    QVERIFY(l->isVisible());
    Banco::scegli(l, prima);
    QVERIFY(!l->isVisible());
    QCOMPARE(QApplication::focusWidget(), b.campo(c.constData()));
    // Entering the box that already has the focus offers the list again.
    b.entra(c.constData());
    QVERIFY(l->isVisible());
    Banco::scegli(l, poi);
    QCOMPARE(b.testo(c.constData()), poi);
    QVERIFY(!l->isVisible());
}

void TestTarvoni::chiusuraConFuoco_data()
{
    QTest::addColumn<bool>("distruggi");
    QTest::newRow("chiusa dalla cornice") << false;
    QTest::newRow("distrutta") << true;
}

// The call box holding an unknown call is left by closing the form rather than by moving on.
// Neither close nor delete may bring up the look-up's not-found message.
void TestTarvoni::chiusuraConFuoco()
{
    QFETCH(bool, distruggi);
    Banco b(treSezioni());
    QVERIFY(b.pronto());
    b.scrivi("txtsecall", "ZZZ");
    QCOMPARE(QApplication::focusWidget(), b.campo("txtsecall"));
    if (distruggi)
        delete b.form.data();
    else
        b.form->close();
    // QTRY_VERIFY keeps processing events until the QPointer clears, since a close may destroy the
    // form later.
    QTRY_VERIFY(!b.form);
    QVERIFY2(b.m.mostrati.isEmpty(), qPrintable(unMessaggio(b.m)));
}

// Alt+F in the middle of a modify closes the form without a question and shows the menu again.
// Reopening starts fresh, browsing on the first record, while the session keeps its cursor.
void TestTarvoni::fineERiapertura()
{
    Banco b(treSezioni());
    QVERIFY(b.pronto());
    b.clic("cmdnext");
    b.clic("cmdmodify");
    b.accesso(Qt::Key_F);
    QTRY_VERIFY(!b.form);
    QVERIFY(b.avvio->menu->isVisible());
    QVERIFY(b.m.mostrati.isEmpty());
    // The cursor stays published after the form has gone.
    QVERIFY(b.avvio->sessione.rscorrente);
    b.apri();
    QVERIFY(b.pronto());
    QVERIFY(!b.form->flaginsert && !b.form->flagmodify);
    QVERIFY(!b.pulsante("cmdconferma")->isEnabled());
    QCOMPARE(b.testo("txtsecodice"), QStringLiteral("0101"));
}

// ---------------------------------------------------------------- the road of one contact

void TestTarvoni::stradaDiUnContatto()
{
    // One whole contact on 0205, from the call look-up to the save, with every value checked in
    // the database.
    Banco b({{{"secodice", "0101"}, {"senome", "Sezione A"}, {"secall", "IK2AAA"}, {"sestatus", "N"}},
             {{"secodice", "0205"}, {"senome", "Sezione B"}, {"secall", "iq3bb"}, {"sestatus", "N"}},
             {{"secodice", "0300"}, {"senome", "Sezione C"}, {"secall", "IQ3CC"}, {"sestatus", "N"}}});
    QVERIFY(b.pronto());
    QCOMPARE(b.testo("txtsecodice"), QStringLiteral("0101"));

    // The call, then leave the field: the look-up finds the section.
    b.scrivi("txtsecall", "iq3");
    b.tasto(Qt::Key_Tab);
    QCOMPARE(b.testo("txtsecodice"), QStringLiteral("0205"));
    // The call box shows the stored iq3bb, not the typed prefix.
    QCOMPARE(b.testo("txtsecall"), QStringLiteral("iq3bb"));

    b.clic("cmdmodify");
    QVERIFY(b.pulsante("cmdconferma")->isEnabled());

    // Mode from the list: SSB gives 59, then CW 599.
    b.entra("txtsemodo");
    Banco::scegli(b.lista("lstmodo"), "SSB");
    QCOMPARE(b.testo("txtserst_dato"), QStringLiteral("59"));
    b.entra("txtsenome");
    // Leaving the box and entering it again brings the list back for the second choice.
    b.entra("txtsemodo");
    Banco::scegli(b.lista("lstmodo"), "CW");
    QCOMPARE(b.testo("txtsemodo"), QStringLiteral("CW"));
    QCOMPARE(b.testo("txtserst_dato"), QStringLiteral("599"));
    QCOMPARE(b.testo("txtserst_ricevuto"), QStringLiteral("599"));

    // Band from the list.
    b.entra("txtsefrequenza");
    Banco::scegli(b.lista("lstfreq"), "3,5");
    QCOMPARE(b.testo("txtsefrequenza"), QStringLiteral("3,5"));

    // Date, checked on leaving.
    b.scrivi("txtsedata", "1/2/05");
    // Typing in the time box is what leaves the date box and runs its check.
    b.scrivi("txtseora", "1230");
    QCOMPARE(b.testo("txtsedata"), QStringLiteral("01/02/2005"));

    // Time with Enter: hh.mm and "Lavorato".
    QCOMPARE(b.sceltaStato(), QStringLiteral("optnonlavorato"));
    b.tasto(Qt::Key_Return);
    QCOMPARE(b.testo("txtseora"), QStringLiteral("12.30"));
    QCOMPARE(b.sceltaStato(), QStringLiteral("optlavorato"));

    // Locator: the distance on leaving.
    b.scrivi("txtsewwlocator", "jn61aa");
    b.tasto(Qt::Key_Tab);
    QCOMPARE(b.testo("txtqrb"), QStringLiteral("551"));

    b.clic("cmdconferma");
    QVERIFY(b.m.mostrati.isEmpty());
    const QString riga = QStringLiteral("select %1 from Tarvoni where secodice = '0205'");
    // The on-screen optlavorato is stored as L, and the lower-case call is stored as IQ3BB because
    // the save upper-cases it.
    QCOMPARE(b.leggi(riga.arg("sestatus")).toString(), QStringLiteral("L"));
    QCOMPARE(b.leggi(riga.arg("secall")).toString(), QStringLiteral("IQ3BB"));
    QCOMPARE(b.leggi(riga.arg("sewwlocator")).toString(), QStringLiteral("JN61AA"));
    QCOMPARE(b.leggi(riga.arg("semodo")).toString(), QStringLiteral("CW"));
    QCOMPARE(b.leggi(riga.arg("sefrequenza")).toDouble(), 3.5);
    QCOMPARE(b.leggi(riga.arg("serst_dato")).toInt(), 599);
    QCOMPARE(b.leggi(riga.arg("serst_ricevuto")).toInt(), 599);
    QCOMPARE(b.leggi(riga.arg("sedata")).toString(), QStringLiteral("2005-02-01"));
    QCOMPARE(b.leggi(riga.arg("seora")).toString(), QStringLiteral("12.30"));
    QCOMPARE(b.leggi(riga.arg("senome")).toString(), QStringLiteral("Sezione B"));
    // The other two records keep N.
    QCOMPARE(b.leggi("select count(*) from Tarvoni where sestatus = 'N'").toInt(), 2);

    // The form shows the saved record, locked, and is browsing again.
    QCOMPARE(b.testo("txtsecodice"), QStringLiteral("0205"));
    QCOMPARE(b.testo("txtsecall"), QStringLiteral("IQ3BB"));
    QCOMPARE(b.testo("txtsefrequenza"), QStringLiteral("3,5"));
    QCOMPARE(b.testo("txtqrb"), QStringLiteral("551"));
    QVERIFY(b.campo("txtsenome")->isReadOnly());
    QVERIFY(!b.pulsante("cmdconferma")->isEnabled());
    QCOMPARE(QApplication::focusWidget(), b.campo("txtsecall"));
}

// "&Modifica" on a record with no contact while a radio is connected: the empty date, time,
// frequency and mode take now (UTC) and the radio's; nothing else changes. Without a radio,
// or on a record that holds a contact, the form is as it always was.
void TestTarvoni::modificaConLaRadio_data()
{
    QTest::addColumn<bool>("radio");
    QTest::addColumn<bool>("contatto");  // the record holds one already
    QTest::addColumn<QStringList>("attesi");  // data, ora, frequenza, modo after Modifica
    // With a radio, the empty contact boxes take the clock's time without seconds (14:32:40 shows
    // as 14.32) and the radio's 14.074, shown with a comma, along with its mode.
    QTest::newRow("radio, nessun contatto") << true << false << QStringList{"18/12/2026", "14.32", "14,074", "SSB"};
    // Without a radio all four stay empty, even though the clock is set in every row, so the clock
    // alone fills nothing.
    QTest::newRow("senza radio") << false << false << QStringList{"", "", "", ""};
    QTest::newRow("radio, contatto già fatto") << true << true << QStringList{"01/03/2024", "10.00", "7", "CW"};
}

void TestTarvoni::modificaConLaRadio()
{
    QFETCH(bool, radio);
    QFETCH(bool, contatto);
    QFETCH(QStringList, attesi);
    // righe[1] is 0101, first in code order, so it is the record the form shows and the one
    // Modifica acts on.
    QList<Riga> righe = treSezioni();
    if (contatto) {
        righe[1].insert("sedata", "2024-03-01");
        righe[1].insert("seora", "10.00");
        righe[1].insert("sefrequenza", 7.0);
        righe[1].insert("semodo", "CW");
        righe[1].insert("sestatus", "L");
    }
    Banco b(righe);
    QVERIFY(b.pronto());
    // radio and orologio are replaced before cmdmodify, so the fixed values are the ones read.
    if (radio)
        b.form->radio = [] { return std::optional<Tarvoni::Radio>(Tarvoni::Radio{14.074, QStringLiteral("SSB")}); };
    // The clock is fixed in UTC, so the expected time does not depend on the machine's time zone.
    b.form->orologio = [] { return QDateTime(QDate(2026, 12, 18), QTime(14, 32, 40), QTimeZone::utc()); };
    const QString nome = b.testo("txtsenome"), call = b.testo("txtsecall");
    b.clic("cmdmodify");
    QVERIFY(b.form->flagmodify);
    const QStringList letti{b.testo("txtsedata"), b.testo("txtseora"), b.testo("txtsefrequenza"), b.testo("txtsemodo")};
    QCOMPARE(letti, attesi);
    QCOMPARE(b.testo("txtsenome"), nome);
    QCOMPARE(b.testo("txtsecall"), call);
    if (radio && !contatto) {
        // Saved as the user would save what was typed.
        b.clic("cmdconferma");
        // The frequency is stored with a point and the date in ISO form, just as typed values
        // would be.
        QCOMPARE(b.leggi("SELECT sedata || ' ' || seora || ' ' || sefrequenza || ' ' || semodo FROM Tarvoni "
                         "WHERE secodice = '0101'")
                     .toString(),
                 QStringLiteral("2026-12-18 14.32 14.074 SSB"));
    }
}
