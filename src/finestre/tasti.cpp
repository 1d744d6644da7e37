/*
 * Keyboard handling shared by windows. A filter parented to a grid stops the grid from using Tab
 * to move between its cells: Tab and Shift+Tab instead give focus to the next control outside the
 * grid, and Ctrl+Tab steps from one visible cell to the next. A shortcut parented to a window
 * turns Esc into a click on that window's leaving button.
 */
#include "finestre/tasti.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QKeyEvent>
#include <QPointer>
#include <QShortcut>
#include <QTableView>

namespace finestre {

namespace {

// Installed only by tabEsceDallaGriglia and parented to the grid, so it is deleted with the grid;
// it handles key presses of that grid alone.
class TabFuori : public QObject
{
public:
    explicit TabFuori(QAbstractItemView *griglia)
        : QObject(griglia)
        , m_griglia(griglia)
    {}

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // Every other event passes on unchanged. Among key presses only Tab and Backtab are
        // handled, and Shift+Tab counts as backwards.
        if (o != m_griglia || e->type() != QEvent::KeyPress)
            return false;
        const auto *k = static_cast<QKeyEvent *>(e);
        const bool indietro =
            k->key() == Qt::Key_Backtab || (k->key() == Qt::Key_Tab && (k->modifiers() & Qt::ShiftModifier));
        if (k->key() != Qt::Key_Tab && k->key() != Qt::Key_Backtab)
            return false;
        // Ctrl+Tab is always consumed, even when no cell moves. Alt+Tab passes on. Plain Tab or
        // Shift+Tab is consumed even when no control outside the grid takes the focus.
        if (k->modifiers() & Qt::ControlModifier)
            return cella(indietro);
        if (k->modifiers() & Qt::AltModifier)
            return false;
        esci(indietro);
        return true;
    }

private:
    // The next control that Tab reaches outside the grid and its cells.
    void esci(bool indietro)
    {
        QWidget *w = m_griglia;
        // Walks the focus chain from the grid, passing over the grid's own descendants and any
        // control that cannot take Tab focus, is hidden, is disabled or belongs to another window.
        // The walk ends back at the grid, at a null link, or after 1000 steps.
        for (int giri = 0; giri < 1000; ++giri) {
            w = indietro ? w->previousInFocusChain() : w->nextInFocusChain();
            if (!w || w == m_griglia)
                return;
            if (m_griglia->isAncestorOf(w))
                continue;
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(m_griglia->window()) && w->isEnabled() &&
                w->window() == m_griglia->window()) {
                w->setFocus(indietro ? Qt::BacktabFocusReason : Qt::TabFocusReason);
                return;
            }
        }
    }

    // The next (previous) visible cell, row by row; true when the key was used.
    bool cella(bool indietro)
    {
        const QAbstractItemModel *m = m_griglia->model();
        if (!m || m->rowCount(m_griglia->rootIndex()) == 0 || m->columnCount(m_griglia->rootIndex()) == 0)
            return true;
        const auto *tabella = qobject_cast<const QTableView *>(m_griglia);
        const int righe = m->rowCount(m_griglia->rootIndex());
        const int colonne = m->columnCount(m_griglia->rootIndex());
        const QModelIndex ora = m_griglia->currentIndex();
        int r = ora.isValid() ? ora.row() : 0;
        // Without a current cell, a forward walk starts just before (0,0) and a backward one just
        // after the last column of row 0, so the first step lands on (0,0) or on (0, colonne-1).
        int c = ora.isValid() ? ora.column() : (indietro ? colonne : -1);
        // With 3 columns, a forward step from (0,2) makes c 3, which wraps to 0 and moves r to 1:
        // the result is (1,0). Past the last row or before the first, the key is consumed and the
        // cell stays. The walk stops after righe*colonne steps, so a table whose cells are all
        // hidden still ends.
        for (int passi = 0; passi < righe * colonne; ++passi) {
            c += indietro ? -1 : 1;
            if (c >= colonne) {
                c = 0;
                if (++r >= righe)
                    return true;  // the last cell: stays there
            } else if (c < 0) {
                c = colonne - 1;
                if (--r < 0)
                    return true;
            }
            // Hidden rows and columns are known only for a QTableView; other views visit every
            // cell.
            if (tabella && (tabella->isColumnHidden(c) || tabella->isRowHidden(r)))
                continue;
            m_griglia->setCurrentIndex(m->index(r, c, m_griglia->rootIndex()));
            return true;
        }
        return true;
    }

    QAbstractItemView *m_griglia;
};

}  // namespace

void tabEsceDallaGriglia(QAbstractItemView *griglia)
{
    if (!griglia)
        return;
    // Stops the view from moving between cells on Tab; the filter decides what Tab does.
    griglia->setTabKeyNavigation(false);
    griglia->installEventFilter(new TabFuori(griglia));
}

void escChiude(QWidget *finestra, std::function<bool()> trattiene)
{
    if (!finestra)
        return;
    // The QPointer lets the Esc handler notice when the button has been deleted. cmdesci is
    // preferred over cmdfine.
    QPointer<QAbstractButton> bottone = finestra->findChild<QAbstractButton *>(QStringLiteral("cmdesci"));
    if (!bottone)
        bottone = finestra->findChild<QAbstractButton *>(QStringLiteral("cmdfine"));
    if (!bottone)
        return;
    // The shortcut is a child of the window and fires only while that window is active. The window
    // is also the connection's context, so the connection ends with it.
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), finestra);
    esc->setContext(Qt::WindowShortcut);
    QObject::connect(esc, &QShortcut::activated, finestra, [bottone, trattiene] {
        if (trattiene && trattiene())
            return;
        if (bottone && bottone->isVisible() && bottone->isEnabled())
            bottone->click();
    });
}

}  // namespace finestre
