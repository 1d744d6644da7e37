#pragma once
// Windows placed by fixed pixels, as the description gives them, drawn for fonts at 96 dpi.
// On a screen whose fonts are larger (a font resolution of 120 or 144 dpi without scaling),
// their texts would outgrow their boxes.

#include <QHash>
#include <QObject>
#include <QRect>
#include <QSize>

#include <initializer_list>
#include <utility>

class QWidget;

namespace app {

// Grows every position and size of the window's own controls, and the window, in
// proportion to the screen's font resolution over 96 dpi: texts fit again and controls keep
// their order and alignment. Controls placed by a layout, and the parts that Qt's own
// widgets make for themselves, are left to those. At 96 dpi nothing changes.
void adattaAlloSchermo(QWidget *finestra);

// Lets a window placed by fixed pixels grow: it keeps at least the size it has when this is
// made, and whenever it is larger each control listed moves or stretches by the growth.
class Crescita : public QObject
{
public:
    enum Regola {
        Allarga,          // wider and taller (a grid)
        SoloLarghezza,    // wider (a caption over a grid)
        Centra,           // stays in the middle
        InBassoCentrato,  // at the same distance from the bottom, in the middle (buttons)
    };
    Crescita(QWidget *finestra, std::initializer_list<std::pair<QWidget *, Regola>> controlli);

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    QWidget *m_finestra;
    QSize m_base;
    QHash<QWidget *, std::pair<QRect, Regola>> m_controlli;
};

}  // namespace app
