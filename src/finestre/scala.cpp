#include "finestre/scala.h"

#include "app/profilo.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>

namespace app {

namespace {

int per(int v, double f)
{
    return int(std::lround(v * f));
}

QSize per(QSize s, double f)
{
    // QWIDGETSIZE_MAX means no limit: it stays so.
    const auto uno = [f](int v) { return v >= QWIDGETSIZE_MAX ? v : per(v, f); };
    return {uno(s.width()), uno(s.height())};
}

// Whether w is placed by a layout or by the widget that made it for itself.
bool piazzatoDaAltri(const QWidget *w)
{
    const QWidget *p = w->parentWidget();
    if (!p || w->isWindow())
        return true;
    if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
        return true;
    if (p->layout() && p->layout()->indexOf(const_cast<QWidget *>(w)) >= 0)
        return true;
    if (qobject_cast<const QMenuBar *>(w) || qobject_cast<const QStatusBar *>(w))
        return true;
    if (const auto *m = qobject_cast<const QMainWindow *>(p); m && m->centralWidget() == w)
        return true;
    return false;
}

const QString SEZIONE_FINESTRE = QStringLiteral("Finestre");

// The frame a window manager puts around a window: that of a window already framed, else a
// title bar and thin borders as most desktops draw them.
QMargins cornice(const QWidget *finestra, const QWidget *vicino)
{
    for (const QWidget *w : {finestra, vicino}) {
        if (!w || !w->isVisible())
            continue;
        const QRect f = w->frameGeometry(), g = w->geometry();
        if (f != g)
            return {g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom()};
    }
    const int bordo = 4;
    return {bordo, finestra->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, finestra) + bordo,
            bordo, bordo};
}

// The room the controls placed by pixels cover, from the window's corner.
QSize coperto(const QWidget *w)
{
    const QRect r = w->childrenRect();
    if (!r.isValid())
        return {0, 0};
    return {r.right() + 1, r.bottom() + 1};
}

// The smallest size the window's content takes: its layout's, or that of the controls
// placed by pixels.
QSize contenutoMinimo(QWidget *finestra)
{
    const QSize minimo = finestra->minimumSize();
    if (finestra->layout())
        return minimo.expandedTo(finestra->layout()->totalMinimumSize());
    if (auto *m = qobject_cast<QMainWindow *>(finestra); m && m->centralWidget()) {
        const QWidget *c = m->centralWidget();
        const QSize fuori = m->size() - c->size();
        return minimo.expandedTo((c->layout() ? c->layout()->totalMinimumSize() : coperto(c)) + fuori);
    }
    return minimo.expandedTo(coperto(finestra));
}

QScrollArea *areaDiScorrimento(QWidget *contenuto)
{
    auto *s = new QScrollArea;
    s->setObjectName(QStringLiteral("qt_scorrimento"));
    s->setFrameShape(QFrame::NoFrame);
    s->setWidgetResizable(true);
    s->setWidget(contenuto);
    return s;
}

// Puts the window's content in a scroll area, so that the window can be as small as spazio
// and the content keeps its own smallest size.
void scorrevole(QWidget *finestra, const QSize &minimo, const QSize &spazio)
{
    if (auto *m = qobject_cast<QMainWindow *>(finestra)) {
        QWidget *c = m->takeCentralWidget();
        if (!c)
            return;
        if (!c->layout())
            c->setMinimumSize(coperto(c));
        m->setCentralWidget(areaDiScorrimento(c));
    } else {
        auto *contenuto = new QWidget;
        contenuto->setObjectName(QStringLiteral("qt_contenuto"));
        if (QLayout *l = finestra->layout()) {
            // Takes the layout off the window, with the controls it places.
            contenuto->setLayout(l);
        } else {
            const QSize base = coperto(finestra).expandedTo(finestra->minimumSize());
            for (QObject *o : finestra->children()) {
                auto *w = qobject_cast<QWidget *>(o);
                if (!w || w->isWindow())
                    continue;
                const bool visibile = !w->isHidden();
                w->setParent(contenuto);
                w->setVisible(visibile);
            }
            contenuto->setMinimumSize(base);
        }
        auto *l = new QVBoxLayout(finestra);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(areaDiScorrimento(contenuto));
    }
    // What fits keeps its smallest size (no scrolling that way); what does not may shrink to
    // half the screen.
    const auto lato = [](int serve, int schermo) { return serve <= schermo ? serve : schermo / 2; };
    finestra->setMinimumSize(lato(minimo.width(), spazio.width()), lato(minimo.height(), spazio.height()));
}

// The window's size and place as kept in Tarvoni.ini: the frame's corner, as move() takes
// it, the size inside the frame, and whether it is maximised (then the place it returns to).
QString valorePosto(const QWidget *finestra)
{
    const bool grande = finestra->isMaximized();
    const QRect g = grande ? finestra->normalGeometry() : finestra->geometry();
    if (!g.isValid())
        return {};
    const QPoint posto = grande ? g.topLeft() : finestra->pos();
    QString valore =
        QStringLiteral("%1,%2,%3,%4").arg(posto.x()).arg(posto.y()).arg(g.width()).arg(g.height());
    if (grande)
        valore += QStringLiteral(",max");
    return valore;
}

}  // namespace

// Writes the window's place when it is hidden, if the user changed it; grows the window for
// texts that wrap; moves it back inside once its frame is known.
class Posto : public QObject
{
public:
    Posto(QWidget *finestra, const QString &fileini, const QString &chiave)
        : QObject(finestra)
        , m_finestra(finestra)
        , m_fileini(fileini)
        , m_chiave(chiave)
        , m_scritto(valorePosto(finestra))
    {
        finestra->installEventFilter(this);
    }

    // The file is touched only when there is something new to keep: a window opened and
    // closed where it was leaves Tarvoni.ini as it was.
    void scrivi()
    {
        const QString v = valorePosto(m_finestra);
        if (m_fileini.isEmpty() || v.isEmpty() || v == m_scritto)
            return;
        // A place not kept is no loss: the window opens at its own size next time.
        if (profilo::scrivi(m_fileini, SEZIONE_FINESTRE, m_chiave, v))
            m_scritto = v;
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o != m_finestra)
            return false;
        if (e->type() == QEvent::Hide && !e->spontaneous()) {
            scrivi();
        } else if (e->type() == QEvent::LayoutRequest && !m_inAttesa) {
            // After the layout has taken in what changed (a note shown, a text longer).
            m_inAttesa = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_inAttesa = false;
                    cresci();
                },
                Qt::QueuedConnection);
        } else if (e->type() == QEvent::Show && !m_mostrata) {
            m_mostrata = true;
            // The window manager adds its frame after the window is shown.
            QTimer::singleShot(300, this, [this] { rientra(); });
        }
        return false;
    }

private:
    // Texts that wrap need more height at a given width than the layout asks of the window:
    // it grows to show them whole, as far as the screen lets it.
    void cresci()
    {
        const QLayout *l = m_finestra->layout();
        const QScreen *s = m_finestra->screen();
        if (!l || !s || !l->hasHeightForWidth() || m_finestra->isMaximized() || m_finestra->isFullScreen())
            return;
        const int serve = l->totalHeightForWidth(m_finestra->width());
        if (serve <= m_finestra->height())
            return;
        const QRect area = s->availableGeometry();
        const int cornice = m_finestra->frameGeometry().height() - m_finestra->height();
        const int fino = area.bottom() + 1 - m_finestra->frameGeometry().top() - cornice;
        if (fino > m_finestra->height())
            m_finestra->resize(m_finestra->width(), qMin(serve, fino));
    }

    void rientra()
    {
        const QScreen *s = m_finestra->screen();
        if (!s || m_finestra->isMaximized() || m_finestra->isFullScreen())
            return;
        const QRect area = s->availableGeometry(), f = m_finestra->frameGeometry();
        if (area.contains(f))
            return;
        const QRect g = dentroArea(QRect(f.topLeft(), m_finestra->size()), true, cornice(m_finestra, nullptr),
                                   m_finestra->minimumSize(), area);
        m_finestra->resize(g.size());
        m_finestra->move(g.topLeft());
    }

    QWidget *m_finestra;
    QString m_fileini, m_chiave, m_scritto;
    bool m_mostrata = false;
    bool m_inAttesa = false;
};

void larghezzeDaiCampioni(QWidget *finestra)
{
    for (QLineEdit *e : finestra->findChildren<QLineEdit *>()) {
        const QString campione = e->property("campione").toString();
        if (campione.isEmpty())
            continue;
        // The text, the cursor after it, the edit's inner margins (two pixels each side in
        // Qt's line edit) and its frame.
        const QMargins t = e->textMargins(), c = e->contentsMargins();
        const int cornice = e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e);
        const int larghezza = e->fontMetrics().horizontalAdvance(campione) + 1 + 2 * 2 + t.left() +
                              t.right() + c.left() + c.right() + 2 * cornice + 2;
        e->setFixedWidth(larghezza);
    }
}

void intestazioniIntere(QWidget *finestra)
{
    for (QHeaderView *h : finestra->findChildren<QHeaderView *>()) {
        if (h->orientation() != Qt::Horizontal)
            continue;
        for (int i = 0; i < h->count(); ++i) {
            const auto modo = h->sectionResizeMode(i);
            if ((modo == QHeaderView::Interactive || modo == QHeaderView::Fixed) &&
                h->sectionSize(i) < h->sectionSizeHint(i))
                h->resizeSection(i, h->sectionSizeHint(i));
        }
    }
}

QRect dentroArea(const QRect &voluta, bool conPosto, const QMargins &cornice, const QSize &minima,
                 const QRect &area)
{
    const QSize spazio(area.width() - cornice.left() - cornice.right(),
                       area.height() - cornice.top() - cornice.bottom());
    const QSize misura = voluta.size().boundedTo(spazio).expandedTo(minima);
    const QSize esterna = misura.grownBy(cornice);
    QPoint posto =
        conPosto ? voluta.topLeft() : area.center() - QPoint(esterna.width() / 2, esterna.height() / 2);
    // Left and top win where the window is larger than the area: its title bar stays reachable.
    posto.setX(qMax(area.left(), qMin(posto.x(), area.right() + 1 - esterna.width())));
    posto.setY(qMax(area.top(), qMin(posto.y(), area.bottom() + 1 - esterna.height())));
    return {posto, misura};
}

void ricordaPosto(const QWidget *finestra)
{
    for (QObject *o : finestra->children())
        if (auto *p = dynamic_cast<Posto *>(o))
            p->scrivi();
}

void collocaNelloSchermo(QWidget *finestra, const QString &fileini, const QString &chiave,
                         const QWidget *vicino)
{
    QRect voluta(QPoint(), finestra->size());
    bool conPosto = false, grande = false;
    if (!fileini.isEmpty()) {
        const QStringList v =
            profilo::leggi(fileini, SEZIONE_FINESTRE, chiave, QString(), 256).testo.split(u',');
        if (v.size() >= 4) {
            bool ok[4];
            const QRect r(v[0].toInt(&ok[0]), v[1].toInt(&ok[1]), v[2].toInt(&ok[2]), v[3].toInt(&ok[3]));
            if (ok[0] && ok[1] && ok[2] && ok[3] && r.width() > 0 && r.height() > 0) {
                voluta = r;
                conPosto = true;
                grande = v.size() > 4 && v[4].trimmed() == QLatin1String("max");
            }
        }
    }
    // The screen that holds the remembered place, or the one of the window that opens it.
    QScreen *schermo = conPosto ? QGuiApplication::screenAt(voluta.topLeft() + QPoint(40, 10)) : nullptr;
    if (!schermo)
        schermo = vicino && vicino->screen() ? vicino->screen() : QGuiApplication::primaryScreen();
    if (!schermo)
        return;
    if (schermo != finestra->screen())
        finestra->setScreen(schermo);
    const QRect area = schermo->availableGeometry();
    const QMargins m = cornice(finestra, vicino);
    const QSize spazio(area.width() - m.left() - m.right(), area.height() - m.top() - m.bottom());

    finestra->ensurePolished();
    larghezzeDaiCampioni(finestra);
    intestazioniIntere(finestra);
    // A layout sets the window's smallest size only once it is shown: its own is taken here.
    QSize minimo = contenutoMinimo(finestra);
    if (minimo.width() > spazio.width() || minimo.height() > spazio.height()) {
        scorrevole(finestra, minimo, spazio);
        minimo = finestra->minimumSize();
    }

    QRect g = dentroArea(voluta, conPosto, m, minimo, area);
    // Texts that wrap take the height they need at that width.
    if (const QLayout *l = finestra->layout(); l && l->hasHeightForWidth()) {
        const int serve = l->totalHeightForWidth(g.width());
        if (serve > g.height())
            g = dentroArea(QRect(g.topLeft(), QSize(g.width(), serve)), true, m, minimo, area);
    }
    finestra->resize(g.size());
    finestra->move(g.topLeft());
    if (grande)
        finestra->setWindowState(finestra->windowState() | Qt::WindowMaximized);
    new Posto(finestra, fileini, chiave);
}

void adattaAlloSchermo(QWidget *finestra)
{
    const double f = finestra->logicalDpiY() / 96.0;
    if (f < 1.05)
        return;
    for (QWidget *w : finestra->findChildren<QWidget *>()) {
        // Not the controls of another window (a dialog kept as a child); finestra itself
        // may still be a child of the window that opens it.
        bool suo = true;
        for (const QWidget *p = w; p != finestra; p = p->parentWidget())
            suo = suo && !p->isWindow();
        if (!suo || piazzatoDaAltri(w))
            continue;
        const QRect g = w->geometry();
        w->setMinimumSize(per(w->minimumSize(), f));
        w->setMaximumSize(per(w->maximumSize(), f));
        w->setGeometry(per(g.x(), f), per(g.y(), f), per(g.width(), f), per(g.height(), f));
    }
    finestra->setMinimumSize(per(finestra->minimumSize(), f));
    finestra->setMaximumSize(per(finestra->maximumSize(), f));
    finestra->resize(per(finestra->size(), f));
}

Crescita::Crescita(QWidget *finestra, std::initializer_list<std::pair<QWidget *, Regola>> controlli)
    : QObject(finestra)
    , m_finestra(finestra)
    , m_base(finestra->size())
{
    for (const auto &[w, regola] : controlli)
        m_controlli.insert(w, {w->geometry(), regola});
    finestra->setMinimumSize(m_base);
    finestra->installEventFilter(this);
}

bool Crescita::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_finestra && e->type() == QEvent::Resize) {
        const int dw = qMax(0, m_finestra->width() - m_base.width());
        const int dh = qMax(0, m_finestra->height() - m_base.height());
        for (auto it = m_controlli.cbegin(); it != m_controlli.cend(); ++it) {
            QRect g = it->first;
            switch (it->second) {
            case Allarga:
                g.setSize(g.size() + QSize(dw, dh));
                break;
            case SoloLarghezza:
                g.setWidth(g.width() + dw);
                break;
            case Centra:
                g.translate(dw / 2, dh / 2);
                break;
            case InBassoCentrato:
                g.translate(dw / 2, dh);
                break;
            }
            it.key()->setGeometry(g);
        }
    }
    return QObject::eventFilter(o, e);
}

}  // namespace app
