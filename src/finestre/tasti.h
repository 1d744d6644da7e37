#pragma once
// Keys that every window answers alike.

#include <functional>

class QAbstractItemView;
class QWidget;

namespace finestre {

// Tab and Shift+Tab leave the grid for the next or the previous control of the window, as
// from any other control; Ctrl+Tab and Ctrl+Shift+Tab (and the arrows) move from cell to
// cell inside it. Controls placed in its cells are passed over on the way out.
void tabEsceDallaGriglia(QAbstractItemView *griglia);

// Esc presses the button that leaves the window ("Esci" or "Fine": cmdesci, cmdfine) when it
// is shown and enabled, so that leaving by the key does all that the button does. A control
// that uses Esc itself (an open list, a cell being edited) keeps it. Nothing for a window
// without such a button. While `trattiene` answers true (typed changes not yet saved) Esc
// does nothing: they are left only by a button.
void escChiude(QWidget *finestra, std::function<bool()> trattiene = {});

}  // namespace finestre
