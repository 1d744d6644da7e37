// Every window of the menu at the platform's font and at 12 points: no text of a label,
// button, option, frame or box is cut, nothing falls outside its window, and the window
// opens inside the screen's available area. The ctest entries test_misure_<fonts>_<screen>
// run it with each set of fonts on a laptop screen and on a screen of 144 dpi. Windows
// keep their size and place for the next time, and the station editor keeps each label on
// the row of its box.

#include "shell/avvio.h"
#include "shell/menu.h"
#include "support/messaggiscriptati.h"
#include "support/programdir.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTest>

namespace {

QString senzaAcceleratore(QString t)
{
    t.replace(QLatin1String("&&"), QLatin1String("\x01"));
    t.remove(u'&');
    t.replace(u'\x01', u'&');
    return t;
}

// What is cut in a window: one line per text that does not fit, or per control that
// lies outside the window.
QStringList tagliati(QWidget *finestra)
{
    QStringList fuori;
    // Content that scrolls lies inside what scrolls, not inside the window.
    QWidget *contenitore = finestra;
    if (auto *s = finestra->findChild<QScrollArea *>(QStringLiteral("qt_scorrimento")); s && s->widget())
        contenitore = s->widget();
    const QRect area = contenitore->rect();
    for (QWidget *w : finestra->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(finestra) || w->window() != finestra)
            continue;
        const QString nome =
            w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        const QWidget *base = contenitore->isAncestorOf(w) ? contenitore : finestra;
        const QRect dove(w->mapTo(base, QPoint(0, 0)), w->size());
        if (!w->inherits("QMenuBar") && !(base == contenitore ? area : finestra->rect()).contains(dove))
            fuori << QStringLiteral("%1: fuori dalla finestra (%2,%3 %4x%5 in %6x%7)")
                         .arg(nome)
                         .arg(dove.x())
                         .arg(dove.y())
                         .arg(dove.width())
                         .arg(dove.height())
                         .arg(area.width())
                         .arg(area.height());
        QString testo;
        int larghezza = 0, altezza = 0;
        const QFontMetrics fm = w->fontMetrics();
        if (auto *l = qobject_cast<QLabel *>(w)) {
            if (l->text().isEmpty())
                continue;
            // A text that wraps must have the height its lines take at the label's width.
            if (l->wordWrap() && !l->text().isEmpty()) {
                const int serve = l->heightForWidth(l->width());
                if (serve > l->height())
                    fuori << QStringLiteral("%1: il testo a capo chiede %2 pixel di altezza, ne ha %3")
                                 .arg(nome)
                                 .arg(serve)
                                 .arg(l->height());
                continue;
            }
            if (l->textFormat() == Qt::RichText || Qt::mightBeRichText(l->text()))
                continue;
            testo = senzaAcceleratore(l->text());
            const int bordo = 2 * l->margin() + 2 * l->frameWidth() + qMax(0, l->indent());
            // The widest line against the room inside the label.
            for (const QString &riga : testo.split(u'\n'))
                larghezza = qMax(larghezza, fm.horizontalAdvance(riga));
            larghezza += bordo;
            altezza = fm.height() * int(testo.count(u'\n') + 1) + bordo;
        } else if (auto *b = qobject_cast<QAbstractButton *>(w)) {
            if (b->text().isEmpty())
                continue;
            testo = senzaAcceleratore(b->text());
            larghezza = b->minimumSizeHint().width();
            // A push button's bevel takes room around the text; an option's text needs
            // its own height only.
            altezza = b->inherits("QPushButton") ? b->minimumSizeHint().height() : fm.height();
            // The style's hint covers the text; the text alone must fit in any case.
            larghezza = qMax(larghezza, fm.horizontalAdvance(testo));
        } else if (auto *g = qobject_cast<QGroupBox *>(w)) {
            testo = g->title();
            larghezza = fm.horizontalAdvance(senzaAcceleratore(testo)) + fm.height();
            altezza = fm.height();
        } else if (auto *e = qobject_cast<QLineEdit *>(w)) {
            testo = e->text();
            altezza = fm.height() + 2 * e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
            // A box the user cannot type in must show all it holds; one that says what it
            // holds at most, that much.
            if (const QString campione = e->property("campione").toString(); !campione.isEmpty())
                testo = campione;
            if ((e->isReadOnly() || !e->property("campione").isNull()) && !testo.isEmpty())
                larghezza = fm.horizontalAdvance(testo) +
                            2 * e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 4;
        } else if (auto *h = qobject_cast<QHeaderView *>(w)) {
            // Every heading of a grid or list whole in its column.
            if (h->orientation() != Qt::Horizontal || !h->model())
                continue;
            for (int i = 0; i < h->count(); ++i) {
                if (h->isSectionHidden(i))
                    continue;
                QStyleOptionHeader opt;
                opt.initFrom(h);
                opt.section = i;
                opt.text = h->model()->headerData(i, Qt::Horizontal).toString();
                const int serve =
                    h->style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), h).width();
                if (serve > h->sectionSize(i))
                    fuori << QStringLiteral("%1 «%2»: la colonna chiede %3 pixel, ne ha %4")
                                 .arg(nome, opt.text)
                                 .arg(serve)
                                 .arg(h->sectionSize(i));
            }
            continue;
        } else if (auto *v = qobject_cast<QGraphicsView *>(w)) {
            // Texts of a chart that Qt Charts cut for want of room end in dots.
            if (!v->scene())
                continue;
            for (const QGraphicsItem *i : v->scene()->items()) {
                QString t;
                if (const auto *ti = dynamic_cast<const QGraphicsTextItem *>(i))
                    t = ti->toPlainText();
                else if (const auto *si = dynamic_cast<const QGraphicsSimpleTextItem *>(i))
                    t = si->text();
                if (i->isVisible() && (t.endsWith(QLatin1String("...")) || t.endsWith(QChar(0x2026))))
                    fuori << QStringLiteral("%1: testo tagliato «%2»").arg(nome, t);
            }
            continue;
        } else {
            continue;
        }
        if (larghezza > w->width() || altezza > w->height())
            fuori << QStringLiteral("%1 «%2»: serve %3x%4, ha %5x%6")
                         .arg(nome, testo)
                         .arg(larghezza)
                         .arg(altezza)
                         .arg(w->width())
                         .arg(w->height());
    }
    return fuori;
}

// The program started on a program directory of its own (the shipped guide and emblem
// beside it), and the window of a menu entry opened in it.
struct Programma
{
    ProgramDir pd;
    MessaggiScriptati m;
    Avvio a{m};

    Programma()
    {
        pd.iniStandard();
        pd.creaDatabase();
        pd.copiaDaData("Tarvoni.hlp");
        pd.copiaDaData("emblema.jpg");
    }
    ~Programma() { delete a.menu.data(); }

    // Starts the program; the window of voce, or the main window when voce is empty, shown.
    QWidget *apri(const QString &voce = {})
    {
        if (!a.avvia(pd.path()))
            return nullptr;
        QWidget *w = a.menu.data();
        if (!voce.isEmpty()) {
            QAction *azione = a.menu->findChild<QAction *>(voce);
            if (!azione)
                return nullptr;
            azione->trigger();
            w = a.menu->finestra(voce);
        }
        return w && QTest::qWaitForWindowExposed(w) ? w : nullptr;
    }
};

}  // namespace

class TestFinestre : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
        m_normale = QApplication::font();
        // The fonts the ctest entry asked for, or the measures would say nothing about them.
        const QString atteso = qEnvironmentVariable("TARVONI_FONT_ATTESO");
        const QString trovato = QFontInfo(m_normale).family();
        if (!atteso.isEmpty())
            QVERIFY2(trovato.startsWith(atteso),
                     qPrintable(QStringLiteral("caratteri %1 invece di %2: installarli con "
                                               "tools/setup.sh")
                                    .arg(trovato, atteso)));
        const QRect schermo = QGuiApplication::primaryScreen()->availableGeometry();
        qInfo("%s %g points; screen %dx%d at %g dpi", qPrintable(trovato), m_normale.pointSizeF(),
              schermo.width(), schermo.height(), QGuiApplication::primaryScreen()->logicalDotsPerInchY());
        grande();
    }

    void init() { grande(); }

    void nienteTagliato_data()
    {
        QTest::addColumn<QString>("voce");
        QTest::addColumn<int>("punti");
        QStringList voci = Menu::voci();
        voci.prepend(QString());
        for (const int punti : {0, 12})
            for (const QString &v : std::as_const(voci))
                QTest::addRow("%s %s", v.isEmpty() ? "Menu" : qPrintable(v),
                              punti ? "12 punti" : "carattere normale")
                    << v << punti;
    }

    // At the platform's font (punti 0) or at punti points.
    void nienteTagliato()
    {
        QFETCH(QString, voce);
        QFETCH(int, punti);
        if (!punti)
            QApplication::setFont(m_normale);
        Programma p;
        QWidget *w = p.apri(voce);
        QVERIFY(w);
        // Charts lay themselves out in posted events.
        QTest::qWait(20);
        const QStringList fuori = tagliati(w);
        QVERIFY2(fuori.isEmpty(), qPrintable(u'\n' + fuori.join(u'\n')));
        const QRect area = w->screen()->availableGeometry();
        QVERIFY2(area.contains(w->frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4 fuori da %5x%6")
                                                                   .arg(w->frameGeometry().x())
                                                                   .arg(w->frameGeometry().y())
                                                                   .arg(w->frameGeometry().width())
                                                                   .arg(w->frameGeometry().height())
                                                                   .arg(area.width())
                                                                   .arg(area.height())));
    }

    void ricordaIlPosto_data()
    {
        QTest::addColumn<QString>("voce");
        QTest::addColumn<QString>("scritto");  // in Tarvoni.ini before the window opens
        QTest::addColumn<QRect>("atteso");     // an empty one: anywhere inside the screen
        QTest::newRow("come lasciata") << "I_manuale"
                                       << "" << QRect(60, 50, 640, 420);
        QTest::newRow("su uno schermo che non c'è più") << "G_mappa"
                                                        << "5000,3000,700,480" << QRect();
        QTest::newRow("più grande dello schermo") << "G_progressi"
                                                  << "-300,-200,4000,3000" << QRect();
        QTest::newRow("valore guasto") << "G_progressi"
                                       << "a,b,c" << QRect();
    }

    // A window reopens with the size and place it had when closed; a place that no screen
    // shows any more comes back inside the available area.
    void ricordaIlPosto()
    {
        QFETCH(QString, voce);
        QFETCH(QString, scritto);
        QFETCH(QRect, atteso);
        Programma p;
        if (!scritto.isEmpty()) {
            QFile ini(p.pd.file("Tarvoni.ini"));
            QVERIFY(ini.open(QIODevice::Append));
            ini.write(QStringLiteral("\r\n[Finestre]\r\n%1=%2\r\n").arg(voce, scritto).toLatin1());
        }
        QWidget *w = p.apri(voce);
        QVERIFY(w);
        const QRect area = w->screen()->availableGeometry();
        QVERIFY2(area.contains(w->frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                   .arg(w->frameGeometry().x())
                                                                   .arg(w->frameGeometry().y())
                                                                   .arg(w->frameGeometry().width())
                                                                   .arg(w->frameGeometry().height())));
        if (atteso.isEmpty())
            return;
        w->resize(atteso.size());
        w->move(atteso.topLeft());
        QApplication::processEvents();
        QVERIFY(w->close());
        QTRY_VERIFY(!p.a.menu->finestra(voce));
        p.a.menu->findChild<QAction *>(voce)->trigger();
        w = p.a.menu->finestra(voce);
        QVERIFY(w && QTest::qWaitForWindowExposed(w));
        // The place of the frame's corner, the size inside the frame.
        QCOMPARE(QRect(w->pos(), w->size()), atteso);
    }

    void cresconoConLaFinestra_data()
    {
        QTest::addColumn<QString>("voce");
        QTest::addColumn<QString>("contenuto");
        QTest::newRow("situazione") << "G_situazione"
                                    << "dbgtarvoni";
        QTest::newRow("aiuto") << "I_manuale"
                               << "testoaiuto";
        QTest::newRow("importazione ADIF") << "U_importaadif"
                                           << "dbgproposta";
        QTest::newRow("collegamenti") << "G_collegamenti"
                                      << "dbgcollegamenti";
        QTest::newRow("elenco sezioni") << "U_importasezioni"
                                        << "dbganteprima";
        QTest::newRow("segnalazioni in diretta") << "G_segnalazioni"
                                                 << "dbgsegnalazioni";
        QTest::newRow("QSL da inviare") << "G_qsl"
                                        << "dbgdainviare";
    }

    // A window made larger gives the room to its grid, list or text; nothing falls out of
    // it or is cut, and it cannot be made smaller than it opens.
    void cresconoConLaFinestra()
    {
        QFETCH(QString, voce);
        QFETCH(QString, contenuto);
        Programma p;
        QWidget *w = p.apri(voce);
        QVERIFY(w);
        QWidget *c = w->findChild<QWidget *>(contenuto);
        QVERIFY(c);
        const QSize prima = c->size(), finestra = w->size();
        w->resize(finestra + QSize(240, 160));
        QApplication::processEvents();
        QTRY_COMPARE(w->size(), finestra + QSize(240, 160));
        QVERIFY2(c->width() >= prima.width() + 200 && c->height() >= prima.height() + 120,
                 qPrintable(QStringLiteral("%1x%2 -> %3x%4")
                                .arg(prima.width())
                                .arg(prima.height())
                                .arg(c->width())
                                .arg(c->height())));
        const QStringList fuori = tagliati(w);
        QVERIFY2(fuori.isEmpty(), qPrintable(u'\n' + fuori.join(u'\n')));
        // Made smaller, it stops where its content would be cut.
        w->resize(finestra - QSize(100, 100));
        QApplication::processEvents();
        const QStringList piccola = tagliati(w);
        QVERIFY2(piccola.isEmpty(), qPrintable(u'\n' + piccola.join(u'\n')));
    }

    void emblemaNitido_data()
    {
        QTest::addColumn<bool>("sostituito");
        QTest::newRow("come spedito") << false;
        QTest::newRow("sostituito dall'utente") << true;
    }

    // The emblem gives one pixel for each pixel of the screen (its drawing at twice the size
    // on a screen of double density), and fits its box; a picture the user put in place of
    // the shipped one is shown, not the shipped drawing. The icon has a drawing for the
    // screen's density too.
    void emblemaNitido()
    {
        QFETCH(bool, sostituito);
        const qreal densita = QGuiApplication::primaryScreen()->devicePixelRatio();
        Programma programma;
        const ProgramDir &pd = programma.pd;
        for (const char *f : {"emblema@2x.jpg", "Tarvoni.png", "Tarvoni@2x.png"})
            pd.copiaDaData(QString::fromLatin1(f));
        if (sostituito) {
            QImage proprio(300, 200, QImage::Format_RGB32);
            proprio.fill(Qt::red);
            QVERIFY(proprio.save(pd.file("emblema.jpg")));
            // Put there before the double-size drawing came with an update.
            QFile f(pd.file("emblema.jpg"));
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(
                f.setFileTime(QDateTime::currentDateTime().addDays(-10), QFileDevice::FileModificationTime));
        }
        QVERIFY(programma.apri());
        const QLabel *box = programma.a.menu->findChild<QLabel *>("Picture1");
        QVERIFY(box);
        const QPixmap p = box->pixmap();
        QVERIFY(!p.isNull());
        QCOMPARE(p.devicePixelRatio(), densita);
        const QSize logico = (QSizeF(p.size()) / p.devicePixelRatio()).toSize();
        QVERIFY(logico.width() <= box->contentsRect().width() &&
                logico.height() <= box->contentsRect().height());
        const QColor centro = p.toImage().pixelColor(p.width() / 2, p.height() / 2);
        if (sostituito) {
            QVERIFY2(centro.red() > 200 && centro.green() < 60 && centro.blue() < 60,
                     qPrintable(centro.name()));
        } else {
            // The drawing as it is where the box has its normal size; else the box filled.
            if (box->contentsRect().size() == QSize(462, 329))
                QCOMPARE(p.size(), QSize(462, 329) * int(densita));
            else
                QVERIFY(logico.width() * 10 >= box->contentsRect().width() * 9 ||
                        logico.height() * 10 >= box->contentsRect().height() * 9);
            QVERIFY2(centro.red() < 200 || centro.green() > 60, qPrintable(centro.name()));
        }
        const QList<QSize> misure = programma.a.menu->windowIcon().availableSizes();
        QVERIFY(misure.contains(QSize(64, 64) * int(densita)));
    }

    // Each label of the station editor stands on the row of its box, just left of it.
    void xsetupAllineato()
    {
        Programma p;
        QWidget *w = p.apri("I_stazione");
        QVERIFY(w);
        const std::pair<const char *, const char *> coppie[] = {
            {"Call", "txtcall"},  {"Label10", "txtwwloc"}, {"Label1", "txtnome"},      {"Label2", "txtvia"},
            {"Label4", "txtcap"}, {"Label3", "txtcitta"},  {"Label9", "txtprovincia"}, {"Label7", "txtemail"},
        };
        for (const auto &[etichetta, campo] : coppie) {
            const QWidget *l = w->findChild<QLabel *>(etichetta);
            const QWidget *e = w->findChild<QLineEdit *>(campo);
            QVERIFY(l && e);
            const QRect rl(l->mapTo(w, QPoint(0, 0)), l->size());
            const QRect re(e->mapTo(w, QPoint(0, 0)), e->size());
            QVERIFY2(qAbs(rl.center().y() - re.center().y()) <= 2, etichetta);
            QVERIFY2(rl.right() < re.left() && re.left() - rl.right() < 3 * l->fontMetrics().height(),
                     etichetta);
        }
        // The rows in the order of the form; the two buttons side by side at the bottom.
        auto alto = [&](const char *n) { return w->findChild<QWidget *>(n)->mapTo(w, QPoint(0, 0)).y(); };
        QVERIFY(alto("txtcall") < alto("txtnome"));
        QVERIFY(alto("txtnome") < alto("txtvia"));
        QVERIFY(alto("txtvia") < alto("txtcap"));
        QCOMPARE(alto("txtcap"), alto("txtcitta"));
        QCOMPARE(alto("txtcap"), alto("txtprovincia"));
        QVERIFY(alto("txtcap") < alto("txtemail"));
        QVERIFY(alto("txtemail") < alto("cmdmodify"));
        QCOMPARE(alto("cmdmodify"), alto("cmdesci"));
    }

private:
    // The larger font of a user who reads better with it.
    void grande()
    {
        QFont f = m_normale;
        f.setPointSize(12);
        QApplication::setFont(f);
    }

    QFont m_normale;
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestFinestre t;
    return QTest::qExec(&t, argc, argv);
}
#include "test_misure.moc"
