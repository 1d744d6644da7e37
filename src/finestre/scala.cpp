#include "finestre/scala.h"

#include <QEvent>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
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

}  // namespace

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
