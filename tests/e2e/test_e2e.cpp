// The life of the award as a user lives it, through the program's own entry and its
// real menus and message boxes: log a contact, confirm it, list the confirmations,
// print the application, credit the confirmations, compact the archive, leave.

#include "reports/reportcontrol.h"
#include "reports/staccrediti.h"
#include "shell/avvio.h"
#include "shell/menu.h"
#include "shell/programma.h"
#include "support/programdir.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

namespace {

using Riga = QMap<QString, QVariant>;

template <class T> T *trova(QWidget *w, const char *nome)
{
    T *x = w->findChild<T *>(QString::fromUtf8(nome));
    if (!x)
        qWarning("control %s not found in %s", nome, qPrintable(w->objectName()));
    return x;
}

// The report control of the award window, writing a PDF where the user asked for the
// preview: the test looks at the document instead of a preview window.
class ReportSuPdf : public ReportControl
{
public:
    ReportSuPdf(Avvio &a, QWidget *w, QString pdf)
        : ReportControl(a.sessione, a.stazione, a.messages, w)
        , m_pdf(std::move(pdf))
    {
    }
    QStringList impostazioni;

protected:
    void imposta(int impostazione, int indice, const QVariant &valore) override
    {
        impostazioni << QStringLiteral("%1/%2=%3").arg(impostazione).arg(indice).arg(valore.toString());
        if (impostazione == Destination && valore.toInt() == Anteprima) {
            ReportControl::imposta(PrintFileName, 0, m_pdf);
            ReportControl::imposta(Destination, 0, FilePdf);
            return;
        }
        ReportControl::imposta(impostazione, indice, valore);
    }

private:
    QString m_pdf;
};

// Answers the next real message box like a user: reads it, presses the button.
class Utente : public QObject
{
public:
    void rispondi(QMessageBox::StandardButton bottone)
    {
        m_bottone = bottone;
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            m_timer.stop();
            box->setProperty("atteso", true);
            letti << box->windowTitle() + QStringLiteral(" | ") + box->text();
            box->button(m_bottone)->click();
        });
        m_timer.start();
    }
    QStringList letti;

private:
    QTimer m_timer;
    QMessageBox::StandardButton m_bottone = QMessageBox::Ok;
};

void clic(QAbstractButton *b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2)); }

void attiva(QWidget *w)
{
    w->activateWindow();
    QApplication::setActiveWindow(w);
    (void)QTest::qWaitForWindowActive(w);
}

void scrivi(QLineEdit *e, const QString &t)
{
    QTest::mouseClick(e, Qt::LeftButton);
    QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(e, t);
}

void scegli(QListWidget *lista, const QString &voce)
{
    const auto trovate = lista->findItems(voce, Qt::MatchExactly);
    QVERIFY2(!trovate.isEmpty(), qPrintable(voce));
    const QRect r = lista->visualItemRect(trovate.first());
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, r.center());
}

QStringList colonna(QTableView *griglia, int col)
{
    QStringList l;
    for (int r = 0; r < griglia->model()->rowCount(); ++r)
        l << griglia->model()->index(r, col).data().toString();
    return l;
}

}  // namespace

class TestE2E : public QObject
{
    Q_OBJECT

private slots:
    void vitaDelDiploma();

private:
    void passi();
    ProgramDir pd;
    QString db() const { return pd.file("Tarvoni.mdb"); }
    QVariant leggi(const QString &sql) const { return leggiDalFile(db(), sql); }
    Menu *menu = nullptr;
    bool finito = false;
};

void TestE2E::vitaDelDiploma()
{
    pd.iniStandard();  // IZ0XYZ, own locator JN45AA
    for (const char *f : {"log.rpt", "accredito.rpt", "Tarvoni.hlp", "emblema.jpg", "Tarvoni.png"})
        pd.copiaDaData(f);
    QList<Riga> righe;
    for (int i = 1; i <= 49; ++i)
        righe << Riga{{"secodice", QStringLiteral("%1").arg(100 + i, 4, 10, QChar(u'0'))},
                      {"senome", QStringLiteral("Sezione %1").arg(i)},
                      {"secall", QStringLiteral("IQ2X%1").arg(QChar(u'A' + i % 26)) + QString::number(i)},
                      {"sedata", "2026-03-01"},
                      {"seora", "10.00"},
                      {"sestatus", "C"}};
    righe << Riga{{"secodice", "0501"}, {"senome", "Sezione di Firenze"}, {"secall", "IQ5XFI"},
                  {"sestatus", "N"}};
    righe << Riga{{"secodice", "0502"}, {"senome", "Sezione di Prato"}, {"secall", "IQ5XPO"}, {"sestatus", "N"}};
    pd.creaDatabase(righe);

    // A box that no step expects is closed and reported, so that a fault fails the walk
    // instead of leaving it waiting for a user.
    QTimer guardia;
    QStringList inattesi;
    QPointer<QMessageBox> vista;  // the box seen at the previous tick
    connect(&guardia, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        const bool daPrima = box && box == vista;
        vista = box;
        if (!daPrima || box->property("atteso").toBool())
            return;
        inattesi << box->windowTitle() + QStringLiteral(" | ") + box->text();
        box->reject();
        if (QAbstractButton *b = box->escapeButton() ? box->escapeButton() : box->defaultButton())
            b->click();
    });
    guardia.start(500);
    QTimer::singleShot(0, this, [this] {
        passi();
        finito = true;
        QCoreApplication::exit(finito && !QTest::currentTestFailed() ? 0 : 1);
    });
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    const int codice = programma::esegui(*app, pd.dir.path());
    QVERIFY2(inattesi.isEmpty(), qPrintable(inattesi.join(u'\n')));
    QVERIFY(finito);
    QCOMPARE(codice, 0);
    QCOMPARE(leggi("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
}

void TestE2E::passi()
{
    // The main window, as start-up left it.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *m = qobject_cast<Menu *>(w))
            menu = m;
    QVERIFY(menu && menu->isVisible());
    QCOMPARE(trova<QLabel>(menu, "versione")->text(), QStringLiteral("Rev. 1.0"));
    QCOMPARE(trova<QLabel>(menu, "lblinuso")->text(), QStringLiteral("IZ0XYZ Mario Prova"));
    Avvio &avvio = menu->avvio();

    // "&Gestione LOG" > "&Tarvoni": the first record in code order.
    menu->findChild<QAction *>("G_Tarvoni")->trigger();
    QWidget *form = menu->finestra("G_Tarvoni");
    QVERIFY(form);
    attiva(form);
    auto campo = [form](const char *n) { return trova<QLineEdit>(form, n); };
    auto bottone = [form](const char *n) { return trova<QPushButton>(form, n); };
    QCOMPARE(campo("txtsecodice")->text(), QStringLiteral("0101"));

    // The call, typed in part and in small letters; leaving the box finds the section.
    scrivi(campo("txtsecall"), "iq5xf");
    clic(bottone("cmdmodify"));
    QCOMPARE(campo("txtsecodice")->text(), QStringLiteral("0501"));
    QCOMPARE(campo("txtsenome")->text(), QStringLiteral("Sezione di Firenze"));
    QVERIFY(bottone("cmdconferma")->isEnabled());

    // Mode from its list sets both reports; band from its list.
    QTest::mouseClick(campo("txtsemodo"), Qt::LeftButton);
    QVERIFY(trova<QListWidget>(form, "lstmodo")->isVisible());
    scegli(trova<QListWidget>(form, "lstmodo"), "CW");
    QCOMPARE(campo("txtsemodo")->text(), QStringLiteral("CW"));
    QCOMPARE(campo("txtserst_dato")->text(), QStringLiteral("599"));
    QCOMPARE(campo("txtserst_ricevuto")->text(), QStringLiteral("599"));
    QTest::mouseClick(campo("txtsefrequenza"), Qt::LeftButton);
    scegli(trova<QListWidget>(form, "lstfreq"), "3,5");
    QCOMPARE(campo("txtsefrequenza")->text(), QStringLiteral("3,5"));

    // Date checked on leaving; time turned into hh.mm by Enter, which marks the contact worked.
    scrivi(campo("txtsedata"), "17/12/26");
    scrivi(campo("txtseora"), "1530");
    QCOMPARE(campo("txtsedata")->text(), QStringLiteral("17/12/2026"));
    QVERIFY(trova<QRadioButton>(form, "optnonlavorato")->isChecked());
    QTest::keyClick(campo("txtseora"), Qt::Key_Return);
    QCOMPARE(campo("txtseora")->text(), QStringLiteral("15.30"));
    QVERIFY(trova<QRadioButton>(form, "optlavorato")->isChecked());

    // The locator shows the distance when the box is left.
    scrivi(campo("txtsewwlocator"), "jn61aa");
    QTest::mouseClick(campo("txtsenome"), Qt::LeftButton);
    QCOMPARE(campo("txtqrb")->text(), QStringLiteral("551"));

    clic(bottone("cmdconferma"));
    QVERIFY(!bottone("cmdconferma")->isEnabled());
    QCOMPARE(leggi("SELECT sestatus || '|' || sedata || '|' || seora || '|' || semodo || '|' || sefrequenza"
                   " || '|' || serst_dato || '|' || sewwlocator FROM Tarvoni WHERE secodice = '0501'")
                 .toString(),
             QStringLiteral("L|2026-12-17|15.30|CW|3.5|599|JN61AA"));

    // The QSL card arrives: the same record becomes "Confermato".
    QCOMPARE(campo("txtsecodice")->text(), QStringLiteral("0501"));
    clic(bottone("cmdmodify"));
    clic(trova<QRadioButton>(form, "optconfermato"));
    clic(bottone("cmdconferma"));
    QCOMPARE(leggi("SELECT sestatus FROM Tarvoni WHERE secodice = '0501'").toString(), QStringLiteral("C"));
    QCOMPARE(leggi("SELECT count(*) FROM Tarvoni WHERE sestatus = 'C'").toInt(), 50);
    clic(bottone("cmdfine"));
    QTRY_VERIFY(!menu->finestra("G_Tarvoni"));

    // Status browser: the confirmed records, by call.
    auto situazione = [&](const char *vista) -> QStringList {
        menu->findChild<QAction *>("G_situazione")->trigger();
        QWidget *s = menu->finestra("G_situazione");
        if (!s)
            return {};
        attiva(s);
        clic(trova<QRadioButton>(s, vista));
        clic(trova<QPushButton>(s, "cmdvedi"));
        auto *griglia = trova<QTableView>(s, "dbgtarvoni");
        const QStringList calls = griglia->isVisible() ? colonna(griglia, 0) : QStringList();
        const QStringList stati = colonna(griglia, 3);
        clic(trova<QPushButton>(s, "cmdesci"));
        return stati.isEmpty() ? calls : QStringList{calls.join(u','), stati.join(QString())};
    };
    const QStringList confermate = situazione("optconferme");
    QCOMPARE(confermate.size(), 2);
    QVERIFY(confermate[0].split(u',').contains(QStringLiteral("IQ5XFI")));
    QCOMPARE(confermate[0].split(u',').size(), 50);
    QCOMPARE(confermate[1], QString(50, u'C'));
    QTRY_VERIFY(!menu->finestra("G_situazione"));

    // "&Stampe" > "&Accrediti": 50 confirmations allow the award; the application prints.
    menu->findChild<QAction *>("s_accrediti")->trigger();
    auto *acc = qobject_cast<staccrediti *>(menu->finestra("s_accrediti"));
    QVERIFY(acc);
    attiva(acc);
    QCOMPARE(trova<QLineEdit>(acc, "txtconfermati")->text(), QStringLiteral("50"));
    QCOMPARE(trova<QLineEdit>(acc, "txtmancanti")->text(), QStringLiteral("1"));
    QCOMPARE(trova<QLineEdit>(acc, "txtaccreditati")->text(), QString());
    QVERIFY(trova<QRadioButton>(acc, "optdiploma")->isChecked());
    QVERIFY(trova<QRadioButton>(acc, "optvideo")->isChecked());
    const QString pdf = pd.file("domanda.pdf");
    auto *controllo = new ReportSuPdf(avvio, acc, pdf);
    acc->crprint.reset(controllo);
    clic(trova<QPushButton>(acc, "cmdstampa"));
    QVERIFY2(QFile::exists(pdf), qPrintable(controllo->ultimoErrore()));
    QVERIFY(controllo->impostazioni.contains(QStringLiteral("29/1=tipodiploma = 'Diploma'")));
    QVERIFY(controllo->impostazioni.contains(QStringLiteral("29/0=callrich = 'IZ0XYZ'")));
    QProcess testo;
    testo.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    if (testo.waitForFinished(20000) && testo.exitCode() == 0) {
        const QString t = QString::fromUtf8(testo.readAllStandardOutput());
        QVERIFY2(t.contains(QStringLiteral("IZ0XYZ")) && t.contains(QStringLiteral("IQ5XFI")), qPrintable(t));
    }
    clic(trova<QPushButton>(acc, "cmdfine"));
    QTRY_VERIFY(!menu->finestra("s_accrediti"));

    // "&Accredita conferme": every confirmation becomes credited; a real box says so.
    menu->findChild<QAction *>("U_accredita")->trigger();
    QWidget *cred = menu->finestra("U_accredita");
    QVERIFY(cred);
    attiva(cred);
    Utente utente;
    utente.rispondi(QMessageBox::Ok);
    clic(trova<QPushButton>(cred, "cmdaccredita"));
    QCOMPARE(utente.letti, QStringList{QStringLiteral("Accredito conferme | Aggiornamento completato")});
    QCOMPARE(leggi("SELECT count(*) FROM Tarvoni WHERE sestatus = 'A'").toInt(), 50);
    QCOMPARE(leggi("SELECT count(*) FROM Tarvoni WHERE sestatus = 'C'").toInt(), 0);
    clic(trova<QPushButton>(cred, "cmdesci"));
    QTRY_VERIFY(!menu->finestra("U_accredita"));

    // Status browser: the credited records.
    const QStringList accreditate = situazione("optaccrediti");
    QCOMPARE(accreditate.size(), 2);
    QCOMPARE(accreditate[1], QString(50, u'A'));
    QTRY_VERIFY(!menu->finestra("G_situazione"));

    // "&Compatta archivi": a backup beside the log, the log compacted and open again.
    menu->findChild<QAction *>("U_compatta")->trigger();
    QWidget *comp = menu->finestra("U_compatta");
    QVERIFY(comp);
    attiva(comp);
    clic(trova<QPushButton>(comp, "cmdconferma"));
    QTRY_COMPARE(trova<QLineEdit>(comp, "txtcompact")->text(), QStringLiteral("Eseguito"));
    QCOMPARE(trova<QLineEdit>(comp, "txtbackup")->text(), QStringLiteral("Eseguito"));
    QVERIFY(trova<QWidget>(comp, "txtfinelavoro")->isVisible());
    QVERIFY(QFile::exists(pd.file("Tarvoni.OLD")));
    QVERIFY(avvio.sessione.dbprincipale && avvio.sessione.dbprincipale->isOpen());
    QCOMPARE(leggiDalFile(pd.file("Tarvoni.OLD"), "SELECT count(*) FROM Tarvoni WHERE sestatus = 'A'").toInt(), 50);
    QCOMPARE(leggi("SELECT count(*) FROM Tarvoni").toInt(), 51);
    clic(trova<QPushButton>(comp, "cmdfine"));

    // The record form opened afterwards works on the compacted log.
    menu->findChild<QAction *>("G_Tarvoni")->trigger();
    form = menu->finestra("G_Tarvoni");
    QVERIFY(form);
    QCOMPARE(trova<QLineEdit>(form, "txtsecodice")->text(), QStringLiteral("0101"));

    // "&Esci" ends the program and closes the log.
    menu->findChild<QAction *>("Mnu_esci")->trigger();
    QVERIFY(!avvio.sessione.dbprincipale->isOpen());
}

int main(int argc, char **argv)
{
    // The program takes the user's regional settings; this walk types Italian ones.
    qputenv("LC_ALL", "it_IT.UTF-8");
    QApplication app(argc, argv);
    TestE2E t;
    return QTest::qExec(&t, argc, argv);
}
#include "test_e2e.moc"
