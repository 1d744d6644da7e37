#pragma once
// Windows placed by fixed pixels, as the description gives them, drawn for fonts at 96 dpi.
// On a screen whose fonts are larger (a font resolution of 120 or 144 dpi without scaling),
// their texts would outgrow their boxes.

#include <QHash>
#include <QMargins>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>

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

// Gives each line edit of finestra that has the property "campione" (a sample of the widest
// text it holds) the width that shows the sample whole in the edit's own font, and no more:
// a width in pixels fits one font only.
void larghezzeDaiCampioni(QWidget *finestra);

// Widens every column of a grid or list (sized by the program or by the user, not
// stretched) whose heading does not fit it.
void intestazioniIntere(QWidget *finestra);

// Where a window of client size voluta.size() goes so that the window and its frame lie
// inside area: no larger than the area leaves room for (but not below minima), and, with
// conPosto, at voluta.topLeft() (the frame's corner) moved in by the least that brings it
// inside; without, in the middle of the area.
QRect dentroArea(const QRect &voluta, bool conPosto, const QMargins &cornice, const QSize &minima,
                 const QRect &area);

// Opens finestra inside the available area of a screen, at the size and place it had when
// last closed (kept in fileini, section [Finestre], under chiave) or else at its own size in
// the middle of the screen of vicino (or the primary one). A remembered place on a screen
// that is no longer there comes back onto one that is. Content whose smallest size is larger
// than the screen scrolls. Line edits get their width from their samples and columns the
// width of their headings first (larghezzeDaiCampioni, intestazioniIntere). From then on
// the window grows for texts that wrap, and its size and place are written back when it is
// hidden (closed) after the user changed them. Call before the first show().
void collocaNelloSchermo(QWidget *finestra, const QString &fileini, const QString &chiave,
                         const QWidget *vicino = nullptr);

// Writes the size and place of a window opened by collocaNelloSchermo now, as when it is
// hidden (closed), if the user changed them.
void ricordaPosto(const QWidget *finestra);

}  // namespace app
