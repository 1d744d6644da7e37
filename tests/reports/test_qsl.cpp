// The window of the QSL cards to send, opened from the main window and driven as the user
// drives it: choose rows, mark them as sent (answering the question), let the months pass
// and find them among the reminders; the history filtered by section and road; the status
// browser's note beside L.

#include "pdfletto.h"
#include "support/ambiente.h"

#include "reports/qsldainviare.h"
#include "reports/situazione.h"
#include "store/tabelle/cartoline.h"
#include "store/tabelle/conservati.h"
#include "store/tabelle/sezioni.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

namespace {

Riga lavorata(const QString &codice, const QString &call, const QString &stato, const QString &data,
              const QString &indirizzo = QString(), const QString &manager = QString())
{
    Riga r = riga(codice, call, stato);
    r.insert(QStringLiteral("sedata"), data);
    r.insert(QStringLiteral("seora"), QStringLiteral("10.15"));
    r.insert(QStringLiteral("semodo"), QStringLiteral("SSB"));
    r.insert(QStringLiteral("sefrequenza"), 7);
    if (!indirizzo.isEmpty()) {
        r.insert(QStringLiteral("seindirizzo"), indirizzo);
        r.insert(QStringLiteral("secap"), QStringLiteral("10100"));
        r.insert(QStringLiteral("secittà"), QStringLiteral("Torino"));
    }
    if (!manager.isEmpty())
        r.insert(QStringLiteral("seqslmanager"), manager);
    return r;
}

QList<Riga> sezioni()
{
    return {lavorata("0101", "IQ1AA", "L", "2026-01-05", "Via Po 1"),
            lavorata("0202", "IQ2BB", "L", "2026-01-06"),
            lavorata("0303", "IQ3CC", "L", "2026-01-07", "Via Roma 3", "IK3MGR"),
            lavorata("0404", "IQ4DD", "C", "2026-01-08"),
            riga("0505", "IQ5EE", "N"),
            lavorata("0606", "IQ6FF", "L", "2026-01-09")};
}

QStringList colonna(QTableView *t, int c)
{
    QStringList v;
    for (int r = 0; r < t->model()->rowCount(); ++r) {
        if (QWidget *w = t->indexWidget(t->model()->index(r, c)))
            v << static_cast<QComboBox *>(w)->currentText();
        else
            v << t->model()->index(r, c).data().toString();
    }
    return v;
}

// The list of roads of the queue's row r.
QComboBox *vie(QTableView *t, int r)
{
    return static_cast<QComboBox *>(t->indexWidget(t->model()->index(r, 5)));
}

// A click on a row's first cell, Ctrl held to add it to the rows chosen.
void scegliRiga(QTableView *t, int riga, bool aggiungi)
{
    const QRect cella = t->visualRect(t->model()->index(riga, 0));
    QTest::mouseClick(t->viewport(), Qt::LeftButton, aggiungi ? Qt::ControlModifier : Qt::NoModifier,
                      cella.center());
}

QDate spostato(int mesi, int giorni)
{
    return QDate(2026, 3, 10).addMonths(mesi).addDays(giorni);
}

// The window opened from the menu (and shown, as the user sees it).
QslDaInviare *apriQsl(Ambiente &amb, bool mostra = true)
{
    if (!amb.avvia())
        return nullptr;
    auto *w = amb.apri<QslDaInviare>(&Menu::G_qsl_Click, "G_qsl");
    if (w && mostra) {
        w->show();
        if (!QTest::qWaitForWindowExposed(w))
            return nullptr;
    }
    return w;
}

// The rows of the queue chosen with the mouse and marked as sent, answering "Sì".
void segnaInviate(Ambiente &amb, QslDaInviare *w, const QList<int> &righe)
{
    auto *t = w->findChild<QTableView *>("dbgdainviare");
    for (int i = 0; i < righe.size(); ++i)
        scegliRiga(t, righe[i], i > 0);
    amb.m.risposte << msg::Si;
    QTest::mouseClick(w->findChild<QPushButton *>("cmdsegna"), Qt::LeftButton);
}

store::Collegamento conservato(const QString &codice, const QString &call, const QString &data,
                               const QString &banda, const QString &modo, const QString &dato,
                               const QString &ricevuto)
{
    store::Collegamento k;
    k.codice = codice;
    k.call = call;
    k.data = data;
    k.ora = QStringLiteral("10.15");
    k.banda = banda;
    k.modo = modo;
    k.rstDato = dato;
    k.rstRicevuto = ricevuto;
    k.file = QStringLiteral("log.adi");
    k.importato = QStringLiteral("2026-02-01T12:00:00");
    return k;
}

// Sections worked under another call than their own, as a log keeps them: the special
// call of 0101, 0202 portable (and at home on another day), 0303 only in its record;
// 0404 and 0505 send through a manager, one of them a station of the list.
QList<Riga> lavorateSotto()
{
    Riga xto = lavorata("0101", "IQ1XTO", "L", "2026-01-05", "Via Po 1");
    xto.insert(QStringLiteral("sespecial"), QStringLiteral("II1XTO"));
    Riga xbi = lavorata("0202", "IQ1XBI", "L", "2026-01-06");
    Riga cc = lavorata("0303", "IQ3CC", "L", "2026-01-07");
    cc.insert(QStringLiteral("serst_dato"), 57);
    Riga con = lavorata("0404", "IQ4DD", "L", "2026-01-08", "Via Roma 3", "IK3MGR");
    Riga senza = lavorata("0505", "IQ5EE", "L", "2026-01-09", "Via Roma 5", "IW9ZZZ");
    Riga manager = riga("0707", "IK3MGR", "N");
    manager.insert(QStringLiteral("seindirizzo"), QStringLiteral("Via del Manager 7"));
    manager.insert(QStringLiteral("secap"), QStringLiteral("35100"));
    manager.insert(QStringLiteral("secittà"), QStringLiteral("Padova"));
    return {xto, xbi, cc, con, senza, manager};
}

bool conservaContatti(Ambiente &amb)
{
    store::ScritturaCollegamenti k;
    k.nuovi << conservato("0101", "II1XTO", "2026-01-05", "20m", "FT8", "-10", "-13")
            << conservato("0202", "IQ1XBI/P", "2026-01-06", "40m", "CW", "579", "559")
            << conservato("0202", "IQ1XBI", "2026-02-12", "20m", "SSB", "59", "58");
    return store::scriviImportazione(*amb.a.sessione.dbprincipale, {}, k).isEmpty();
}

// The labels of the chosen rows of the queue, into a PDF, read back word by word.
QList<Parola> etichettePdf(QslDaInviare *w, const QTemporaryDir &dir, reports::Etichetta::Tipo tipo)
{
    const QString pdf = dir.filePath(QStringLiteral("etichette.pdf"));
    w->chiediFilePdf = [&pdf](const QString &) { return pdf; };
    QslDaInviare::Stampa s;
    s.formato = reports::formatiEtichette().first();
    s.tipo = tipo;
    s.destinazione = QslDaInviare::Destinazione::Pdf;
    if (!w->stampaEtichette(s))
        return {};
    return parole(pdf);
}

}  // namespace

class TestQsl : public QObject
{
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy)); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void codaEVie();
    void segnaESollecita();
    void rispostaNo();
    void aggiungiETogli();
    void storicoFiltrato_data();
    void storicoFiltrato();
    void mesiDaIni_data();
    void mesiDaIni();
    void stampaEtichettePdf();
    void situazioneInviata();
    void callLavorato_data();
    void callLavorato();
    void viaManager_data();
    void viaManager();
    void dialogoRicorda();
};

void TestQsl::codaEVie()
{
    Ambiente amb(sezioni());
    auto *w = apriQsl(amb, false);
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("QSL da inviare e solleciti"));
    auto *t = w->findChild<QTableView *>("dbgdainviare");
    // Worked sections without a card; the road from the address and the manager.
    QCOMPARE(colonna(t, 0), (QStringList{"0101", "0202", "0303", "0606"}));
    QCOMPARE(colonna(t, 5), (QStringList{"diretta", "bureau", "via manager", "bureau"}));
    QCOMPARE(colonna(t, 6), (QStringList{"Via Po 1, 10100 Torino", "", "Via Roma 3, 10100 Torino", ""}));
    QCOMPARE(colonna(t, 7), (QStringList{"", "", "IK3MGR", ""}));
    // The road chosen is kept for the next time the window opens.
    auto *via = vie(t, 1);
    via->setCurrentIndex(via->findText(QStringLiteral("diretta")));
    emit via->activated(via->currentIndex());
    QCOMPARE(amb.m.mostrati.size(), 0);
    // Another road chosen while the window is open: still the one backup of this opening.
    auto *via3 = vie(t, 3);
    via3->setCurrentIndex(via3->findText(QStringLiteral("diretta")));
    emit via3->activated(via3->currentIndex());
    QCOMPARE(QDir(amb.pd.path()).entryList({QStringLiteral("Tarvoni-*.bak")}).size(), 1);
    w->close();
    delete w;
    w = amb.apri<QslDaInviare>(&Menu::G_qsl_Click, "G_qsl");
    t = w->findChild<QTableView *>("dbgdainviare");
    QCOMPARE(colonna(t, 5), (QStringList{"diretta", "diretta", "via manager", "diretta"}));
    QCOMPARE(contenuto(amb.filedb()).size(), 6);
}

void TestQsl::segnaESollecita()
{
    Ambiente amb(sezioni());
    QVERIFY(amb.avvia());
    const QStringList tarvoniPrima = contenuto(amb.filedb());
    auto *w = amb.apri<QslDaInviare>(&Menu::G_qsl_Click, "G_qsl");
    QVERIFY(w);
    QDate oggi(2026, 3, 10);
    w->orologio = [&oggi] { return oggi; };
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    auto *t = w->findChild<QTableView *>("dbgdainviare");
    segnaInviate(amb, w, {0, 1, 3});
    QCOMPARE(amb.m.mostrati.size(), 1);
    QCOMPARE(
        amb.m.mostrati[0].testo,
        QStringLiteral("Segnare come inviate oggi (10/03/2026) le QSL di 3 sezioni?\n\n0101, 0202, 0606"));
    QCOMPARE(amb.m.mostrati[0].stile, int(msg::DomandaSiNo));
    QCOMPARE(amb.m.mostrati[0].titolo, QStringLiteral("QSL da inviare e solleciti"));
    // Out of the queue, into the history; the section table itself is untouched, and a
    // checked backup was made before the write.
    QCOMPARE(colonna(t, 0), (QStringList{"0303"}));
    auto *inviate = w->findChild<QTableView *>("dbginviate");
    QCOMPARE(colonna(inviate, 0), (QStringList{"0101", "0202", "0606"}));
    QCOMPARE(colonna(inviate, 4), (QStringList{"10/03/2026", "10/03/2026", "10/03/2026"}));
    QCOMPARE(colonna(inviate, 6), (QStringList{"diretta", "bureau", "bureau"}));
    QCOMPARE(contenuto(amb.filedb()), tarvoniPrima);
    QCOMPARE(QDir(amb.pd.path()).entryList({QStringLiteral("Tarvoni-*.bak")}).size(), 1);

    auto *solleciti = w->findChild<QTableView *>("dbgsolleciti");
    QCOMPARE(solleciti->model()->rowCount(), 0);
    // Six months on the day: not yet.
    oggi = spostato(6, 0);
    w->aggiorna();
    QCOMPARE(solleciti->model()->rowCount(), 0);
    oggi = spostato(6, 1);
    w->aggiorna();
    QCOMPARE(colonna(solleciti, 0), (QStringList{"0101", "0202", "0606"}));
    QCOMPARE(colonna(solleciti, 7),
             (QStringList{"6 mesi e 1 giorno", "6 mesi e 1 giorno", "6 mesi e 1 giorno"}));

    // Confirmed meanwhile (LoTW set it to C): out of the reminders.
    eseguiSql(amb.filedb(), {QStringLiteral("UPDATE Tarvoni SET sestatus = 'C' WHERE secodice = '0202'")});
    w->aggiorna();
    QCOMPARE(colonna(solleciti, 0), (QStringList{"0101", "0606"}));

    // Sent again: both dates stay, and the wait starts over.
    w->findChild<QTabWidget *>("tabcartoline")->setCurrentWidget(w->findChild<QWidget *>("tabsolleciti"));
    scegliRiga(solleciti, 0, false);
    amb.m.pulisci();
    amb.m.risposte << msg::Si;
    QTest::mouseClick(w->findChild<QPushButton *>("cmdreinvia"), Qt::LeftButton);
    QCOMPARE(amb.m.mostrati.size(), 1);
    QCOMPARE(amb.m.mostrati[0].testo,
             QStringLiteral("Segnare come inviate di nuovo oggi (11/09/2026) 1 QSL?\n\n0101"));
    QCOMPARE(colonna(solleciti, 0), (QStringList{"0606"}));
    QCOMPARE(colonna(inviate, 0), (QStringList{"0101", "0202", "0606"}));
    QCOMPARE(colonna(inviate, 5), (QStringList{"11/09/2026", "", ""}));
    QCOMPARE(colonna(inviate, 7), (QStringList{"", "sì (C)", ""}));
}

void TestQsl::rispostaNo()
{
    Ambiente amb(sezioni());
    QslDaInviare *w = apriQsl(amb);
    QVERIFY(w);
    auto *t = w->findChild<QTableView *>("dbgdainviare");
    scegliRiga(t, 2, false);
    amb.m.risposte << msg::No;
    QTest::mouseClick(w->findChild<QPushButton *>("cmdsegna"), Qt::LeftButton);
    QCOMPARE(amb.m.mostrati.size(), 1);
    QCOMPARE(t->model()->rowCount(), 4);
    QString errore;
    QVERIFY(store::leggiCartoline(*amb.a.sessione.dbprincipale, &errore).invii.isEmpty());
    QCOMPARE(errore, QString());
    // Nothing chosen: told, never a silent no-op.
    t->clearSelection();
    amb.m.pulisci();
    QTest::mouseClick(w->findChild<QPushButton *>("cmdsegna"), Qt::LeftButton);
    QCOMPARE(amb.m.mostrati.size(), 1);
    QCOMPARE(amb.m.mostrati[0].testo, QStringLiteral("Scegliere le sezioni di cui la QSL è stata inviata."));
}

void TestQsl::aggiungiETogli()
{
    Ambiente amb(sezioni());
    QslDaInviare *w = apriQsl(amb);
    QVERIFY(w);
    auto *t = w->findChild<QTableView *>("dbgdainviare");
    auto *codice = w->findChild<QLineEdit *>("txtaggiungi");
    QTest::keyClicks(codice, QStringLiteral("0404"));
    QTest::keyClick(codice, Qt::Key_Return);
    QCOMPARE(colonna(t, 0), (QStringList{"0101", "0202", "0303", "0404", "0606"}));
    QCOMPARE(codice->text(), QString());
    QTest::keyClicks(codice, QStringLiteral("9999"));
    QTest::mouseClick(w->findChild<QPushButton *>("cmdaggiungi"), Qt::LeftButton);
    QCOMPARE(amb.m.mostrati.size(), 1);
    QCOMPARE(amb.m.mostrati[0].testo, QStringLiteral("Nessuna sezione ha il codice 9999."));
    // The one added goes; a worked one without a card stays, and the user is told why.
    scegliRiga(t, 3, false);
    scegliRiga(t, 0, true);
    amb.m.pulisci();
    QTest::mouseClick(w->findChild<QPushButton *>("cmdtogli"), Qt::LeftButton);
    QCOMPARE(colonna(t, 0), (QStringList{"0101", "0202", "0303", "0606"}));
    QCOMPARE(amb.m.mostrati.size(), 1);
    QCOMPARE(
        amb.m.mostrati[0].testo,
        QStringLiteral("Le sezioni lavorate senza QSL inviata restano da inviare finché la loro QSL non è "
                       "segnata come inviata: 0101."));
}

void TestQsl::storicoFiltrato_data()
{
    QTest::addColumn<QString>("filtro");
    QTest::addColumn<QString>("via");
    QTest::addColumn<QStringList>("righe");
    QTest::newRow("tutte") << ""
                           << "tutte" << QStringList{"0101", "0202", "0303"};
    QTest::newRow("per codice") << "02"
                                << "tutte" << QStringList{"0202"};
    QTest::newRow("per call") << "iq3"
                              << "tutte" << QStringList{"0303"};
    QTest::newRow("bureau") << ""
                            << "bureau" << QStringList{"0202"};
    QTest::newRow("via manager") << ""
                                 << "via manager" << QStringList{"0303"};
    QTest::newRow("diretta e codice che non c'è") << "0303"
                                                  << "diretta" << QStringList{};
}

void TestQsl::storicoFiltrato()
{
    QFETCH(QString, filtro);
    QFETCH(QString, via);
    QFETCH(QStringList, righe);
    Ambiente amb(sezioni());
    QslDaInviare *w = apriQsl(amb);
    QVERIFY(w);
    segnaInviate(amb, w, {0, 1, 2});
    w->findChild<QTabWidget *>("tabcartoline")->setCurrentWidget(w->findChild<QWidget *>("tabinviate"));
    QTest::keyClicks(w->findChild<QLineEdit *>("txtfiltro"), filtro);
    auto *cbo = w->findChild<QComboBox *>("cbovia");
    cbo->setCurrentIndex(cbo->findText(via));
    QCOMPARE(colonna(w->findChild<QTableView *>("dbginviate"), 0), righe);
}

void TestQsl::mesiDaIni_data()
{
    QTest::addColumn<QByteArray>("valore");
    QTest::addColumn<int>("mesi");
    QTest::addColumn<QString>("mostrato");  // the value as the message quotes it; none when empty
    QTest::newRow("numero") << QByteArray("12") << 12 << QString();
    QTest::newRow("tra spazi") << QByteArray("  3 ") << 3 << QString();
    QTest::newRow("vuoto: i mesi di sempre") << QByteArray("") << 6 << QString();
    QTest::newRow("negativo") << QByteArray("-5") << 6 << "-5";
    QTest::newRow("zero") << QByteArray("0") << 6 << "0";
    QTest::newRow("oltre dieci anni") << QByteArray("121") << 6 << "121";
    QTest::newRow("enorme") << QByteArray("100000") << 6 << "100000";
    QTest::newRow("testo") << QByteArray("abc") << 6 << "abc";
    // Only its start is read: a number there is still not the value written.
    QTest::newRow("più lungo di quanto si legge")
        << QByteArray("000000000000001200") << 6 << QString::fromUtf8("000000000000001…");
}

void TestQsl::mesiDaIni()
{
    QFETCH(QByteArray, valore);
    QFETCH(int, mesi);
    QFETCH(QString, mostrato);
    Ambiente amb(sezioni());
    QFile ini(amb.pd.file("Tarvoni.ini"));
    QVERIFY(ini.open(QIODevice::Append));
    ini.write("[Cartoline]\r\nsolleciti=" + valore + "\r\n");
    ini.close();
    auto *w = apriQsl(amb, false);
    QVERIFY(w);
    QCOMPARE(w->mesiSollecito(), mesi);
    QVERIFY(
        w->findChild<QLabel *>("lblsolleciti")
            ->text()
            .startsWith(QStringLiteral("QSL inviate da più di %1 mesi e non ancora confermate").arg(mesi)));
    if (mostrato.isEmpty()) {
        QCOMPARE(amb.m.mostrati.size(), 0);
        return;
    }
    QCOMPARE(amb.m.mostrati.size(), 1);
    QCOMPARE(amb.m.mostrati[0].testo,
             QStringLiteral("Il valore di solleciti nella sezione [Cartoline] di Tarvoni.ini («%1») non è un "
                            "numero di mesi da 1 a 120: si usano 6 mesi, correggerlo.")
                 .arg(mostrato));
    QCOMPARE(amb.m.mostrati[0].stile, int(msg::EsclamativoOk));
    QCOMPARE(amb.m.mostrati[0].titolo, QStringLiteral("QSL da inviare e solleciti"));
    // Told once, as the window opens: not again when it comes back to the front.
    w->hide();
    w->show();
    QCOMPARE(amb.m.mostrati.size(), 1);
}

// The labels of the chosen rows into a PDF named after the station and the day, through
// the print dialog as the user fills it; the cut texts are told, and only a "Sì" afterwards
// marks the cards as sent.
void TestQsl::stampaEtichettePdf()
{
    QList<Riga> righe = sezioni();
    righe[1].insert(
        QStringLiteral("senome"),
        QStringLiteral("Sezione dal nome lunghissimo che non potrà mai stare su una sola etichetta "
                       "adesiva, nemmeno con il carattere più piccolo leggibile"));
    righe[1].insert(QStringLiteral("seindirizzo"),
                    QStringLiteral("Via dei Radioamatori Italiani che Collegano Tutte le Sezioni 1234"));
    Ambiente amb(righe);
    QslDaInviare *w = apriQsl(amb);
    QVERIFY(w);
    w->orologio = [] { return QDate(2026, 3, 10); };
    QString proposto;
    w->chiediFilePdf = [&proposto](const QString &p) {
        proposto = p;
        return p;
    };
    auto *t = w->findChild<QTableView *>("dbgdainviare");
    scegliRiga(t, 0, false);
    scegliRiga(t, 1, true);
    bool dialogoVisto = false;
    QTimer::singleShot(0, w, [&dialogoVisto] {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!d)
            return;
        dialogoVisto = true;
        auto *prima = d->findChild<QSpinBox *>("spnprima");
        prima->setValue(20);
        QCOMPARE(prima->maximum(), 21);
        d->findChild<QRadioButton *>("optpdf")->setChecked(true);
        // The kind of label stays chosen beside the destination.
        QVERIFY(d->findChild<QRadioButton *>("optindirizzo")->isChecked());
        d->accept();
    });
    amb.m.risposte << msg::Ok << msg::Si;
    QTest::mouseClick(w->findChild<QPushButton *>("cmdetichette"), Qt::LeftButton);
    QVERIFY(dialogoVisto);
    QCOMPARE(QFileInfo(proposto).fileName(), QStringLiteral("Etichette QSL IZ0XYZ 2026-03-10.pdf"));
    QFile pdf(proposto);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    QVERIFY(pdf.read(5) == "%PDF-");
    QCOMPARE(amb.m.mostrati.size(), 2);
    QVERIFY2(amb.m.mostrati[0].testo.startsWith(QStringLiteral(
                 "Alcune etichette non contengono tutto il testo, tagliato perché non ci stava:\n\n")),
             qPrintable(amb.m.mostrati[0].testo));
    QVERIFY(amb.m.mostrati[0].testo.contains(QStringLiteral("0202")));
    QVERIFY(!amb.m.mostrati[0].testo.contains(QStringLiteral("0101")));
    QCOMPARE(
        amb.m.mostrati[1].testo,
        QStringLiteral("Le etichette sono state stampate. Segnare come inviate oggi (10/03/2026) le QSL di 2 "
                       "sezioni?\n\n0101, 0202"));
    QCOMPARE(colonna(t, 0), (QStringList{"0303", "0606"}));
}

// Beside L the status browser says the card is out; every other row is as the table holds it.
void TestQsl::situazioneInviata()
{
    Ambiente amb(sezioni());
    QVERIFY(amb.avvia());
    store::ScritturaCartoline s;
    store::Invio i;
    i.codice = QStringLiteral("0202");
    i.data = QStringLiteral("2026-02-01");
    i.via = store::VIA_BUREAU;
    store::Invio c = i;
    c.codice = QStringLiteral("0404");
    s.invii << i << c;
    QCOMPARE(store::scriviCartoline(*amb.a.sessione.dbprincipale, s), QString());
    auto *w = amb.apri<situazione>(&Menu::G_situazione_Click, "G_situazione");
    w->findChild<QRadioButton *>("optcodice")->setChecked(true);
    w->cmdvedi_Click();
    QStringList stati;
    for (int r = 0; r < w->findChild<QTableView *>("dbgtarvoni")->model()->rowCount(); ++r)
        stati << w->statoMostrato(r);
    QCOMPARE(stati, (QStringList{"L", "L (inviata)", "L", "C", "N", "L"}));
}

// A card goes to the call worked: the queue shows it, the QSO label names it with the band,
// mode and report of its contact (kept, or from the record), the contacts under another
// call stay off it, and the card row keeps it.
void TestQsl::callLavorato_data()
{
    QTest::addColumn<int>("riga");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QStringList>("parole");  // on the label
    QTest::addColumn<QStringList>("assenti");
    QTest::newRow("chiamata speciale")
        << 0 << "II1XTO" << QStringList{"A:", "II1XTO", "05/01/2026", "10:15", "20m", "FT8", "-10"}
        << QStringList{"IQ1XTO", "SSB"};
    QTest::newRow("portatile") << 1 << "IQ1XBI/P"
                               << QStringList{"A:", "IQ1XBI/P", "06/01/2026", "40m", "CW", "579"}
                               << QStringList{"IQ1XBI", "12/02/2026", "20m"};
    QTest::newRow("solo nella scheda")
        << 2 << "IQ3CC" << QStringList{"A:", "IQ3CC", "07/01/2026", "10:15", "40m", "SSB", "57"}
        << QStringList{};
}

void TestQsl::callLavorato()
{
    QFETCH(int, riga);
    QFETCH(QString, call);
    QFETCH(QStringList, parole);
    QFETCH(QStringList, assenti);
    Ambiente amb(lavorateSotto());
    QslDaInviare *w = apriQsl(amb);
    QVERIFY(w);
    QVERIFY(conservaContatti(amb));
    w->aggiorna();
    auto *t = w->findChild<QTableView *>("dbgdainviare");
    QCOMPARE(colonna(t, 2), (QStringList{"II1XTO", "IQ1XBI/P", "IQ3CC", "IQ4DD", "IQ5EE"}));
    scegliRiga(t, riga, false);
    QTemporaryDir dir;
    const QList<Parola> l = etichettePdf(w, dir, reports::Etichetta::Tipo::Qso);
    QCOMPARE(amb.m.mostrati.size(), 0);
    const QStringList scritte = testi(l);
    for (const QString &p : std::as_const(parole))
        QVERIFY2(scritte.contains(p), qPrintable(p + QStringLiteral(" not in: ") + scritte.join(u' ')));
    for (const QString &p : std::as_const(assenti))
        QVERIFY2(!scritte.contains(p), qPrintable(p + QStringLiteral(" in: ") + scritte.join(u' ')));
    // The call right after "A:", on the same line.
    const qsizetype a = scritte.indexOf(QStringLiteral("A:"));
    QCOMPARE(scritte.value(a + 1), call);

    segnaInviate(amb, w, {riga});
    QString errore;
    const QList<store::Invio> invii = store::leggiCartoline(*amb.a.sessione.dbprincipale, &errore).invii;
    QCOMPARE(errore, QString());
    QCOMPARE(invii.size(), 1);
    QCOMPARE(invii[0].call, call);
    QCOMPARE(colonna(w->findChild<QTableView *>("dbginviate"), 2), QStringList{call});
}

// A card via the manager: the envelope goes to the manager, at the address of the manager's
// station when the list has it, else through the bureau; the road is offered only to a
// section that names a manager.
void TestQsl::viaManager_data()
{
    QTest::addColumn<int>("riga");
    QTest::addColumn<QStringList>("righe");  // the label's words, in order
    QTest::newRow("manager nell'elenco")
        << 3 << QStringList{"IK3MGR", "Via", "del", "Manager", "7", "35100", "Padova"};
    QTest::newRow("manager sconosciuto") << 4 << QStringList{"IW9ZZZ", "via", "bureau"};
}

void TestQsl::viaManager()
{
    QFETCH(int, riga);
    QFETCH(QStringList, righe);
    Ambiente amb(lavorateSotto());
    QslDaInviare *w = apriQsl(amb);
    QVERIFY(w);
    auto *t = w->findChild<QTableView *>("dbgdainviare");
    QCOMPARE(colonna(t, 5), (QStringList{"diretta", "bureau", "bureau", "via manager", "via manager"}));
    for (int r = 0; r < t->model()->rowCount(); ++r) {
        const auto *via = vie(t, r);
        QCOMPARE(via->findData(store::VIA_MANAGER) >= 0, r >= 3);
    }
    scegliRiga(t, riga, false);
    QTemporaryDir dir;
    QCOMPARE(testi(etichettePdf(w, dir, reports::Etichetta::Tipo::Indirizzo)), righe);
    // The same section sent direct: its own address.
    auto *via = vie(t, riga);
    via->setCurrentIndex(via->findData(store::VIA_DIRETTA));
    emit via->activated(via->currentIndex());
    QVERIFY(
        testi(etichettePdf(w, dir, reports::Etichetta::Tipo::Indirizzo)).contains(QStringLiteral("Roma")));
}

// The label dialog opens as the user left it: sheet, first free label, kind and destination,
// kept in Tarvoni.ini; a sheet of the user's own measures with its measures.
void TestQsl::dialogoRicorda()
{
    Ambiente amb(sezioni());
    QslDaInviare *w = apriQsl(amb);
    QVERIFY(w);
    QTemporaryDir dir;
    w->chiediFilePdf = [&dir](const QString &) { return dir.filePath(QStringLiteral("e.pdf")); };
    scegliRiga(w->findChild<QTableView *>("dbgdainviare"), 0, false);
    // Chooses in the dialog (or reads what it shows) and closes it.
    struct Scelta
    {
        int foglio = 0;
        int prima = 1;
        bool qso = false, pdf = false;
        QList<double> misure;
    };
    const auto dialogo = [&](const std::function<void(QDialog *)> &cosa) {
        bool visto = false;
        QTimer::singleShot(0, w, [&] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                visto = true;
                cosa(d);
            }
        });
        amb.m.risposte << msg::No;
        QTest::mouseClick(w->findChild<QPushButton *>("cmdetichette"), Qt::LeftButton);
        return visto;
    };
    const auto letta = [](QDialog *d) {
        Scelta s;
        s.foglio = d->findChild<QComboBox *>("cboformato")->currentIndex();
        s.prima = d->findChild<QSpinBox *>("spnprima")->value();
        s.qso = d->findChild<QRadioButton *>("optqso")->isChecked();
        s.pdf = d->findChild<QRadioButton *>("optpdf")->isChecked();
        s.misure = {double(d->findChild<QSpinBox *>("spncolonne")->value()),
                    double(d->findChild<QSpinBox *>("spnrighe")->value()),
                    d->findChild<QDoubleSpinBox *>("spnlarghezza")->value(),
                    d->findChild<QDoubleSpinBox *>("spnaltezza")->value()};
        return s;
    };
    Scelta prima;
    QVERIFY(dialogo([&](QDialog *d) {
        prima = letta(d);
        d->findChild<QComboBox *>("cboformato")->setCurrentIndex(2);  // 3×8
        d->findChild<QSpinBox *>("spnprima")->setValue(17);
        d->findChild<QRadioButton *>("optqso")->setChecked(true);
        d->findChild<QRadioButton *>("optpdf")->setChecked(true);
        d->accept();
    }));
    QCOMPARE(prima.foglio, 0);
    QCOMPARE(prima.prima, 1);
    QVERIFY(!prima.qso && !prima.pdf);
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("e.pdf"))));
    Scelta dopo;
    QVERIFY(dialogo([&](QDialog *d) {
        dopo = letta(d);
        d->reject();
    }));
    QCOMPARE(dopo.foglio, 2);
    QCOMPARE(dopo.prima, 17);
    QVERIFY(dopo.qso && dopo.pdf);
    // A closed dialog forgets nothing; the sheet of the user's own measures keeps them.
    QVERIFY(dialogo([&](QDialog *d) {
        auto *formato = d->findChild<QComboBox *>("cboformato");
        formato->setCurrentIndex(formato->count() - 1);
        d->findChild<QSpinBox *>("spncolonne")->setValue(4);
        d->findChild<QSpinBox *>("spnrighe")->setValue(10);
        d->findChild<QDoubleSpinBox *>("spnlarghezza")->setValue(52.5);
        d->findChild<QDoubleSpinBox *>("spnaltezza")->setValue(29.7);
        d->findChild<QSpinBox *>("spnprima")->setValue(33);
        d->accept();
    }));
    QVERIFY(dialogo([&](QDialog *d) {
        dopo = letta(d);
        d->reject();
    }));
    QCOMPARE(dopo.foglio, 3);
    QCOMPARE(dopo.prima, 33);
    QCOMPARE(dopo.misure, (QList<double>{4, 10, 52.5, 29.7}));
    const QString ini = QString::fromLatin1(bytesDi(amb.pd.file(QStringLiteral("Tarvoni.ini"))));
    QVERIFY2(ini.contains(QStringLiteral("foglio=personalizzato")), qPrintable(ini));
}

QTEST_MAIN(TestQsl)
#include "test_qsl.moc"
