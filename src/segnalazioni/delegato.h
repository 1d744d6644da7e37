#pragma once
// The live table's cells, drawn as the style draws them but with the text of each cell
// laid out once: at a thousand spots a second the table is redrawn ten times a second,
// and laying out every visible cell's text again each time was most of the window's cost.

#include <QCache>
#include <QFont>
#include <QStaticText>
#include <QStyledItemDelegate>

namespace segnalazioni {

class DelegatoSegnalazioni : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

private:
    // The text laid out for the font and the width it was drawn in (elided when longer).
    const QStaticText &testoPronto(const QString &testo, const QStyleOptionViewItem &opt,
                                   int larghezza) const;

    mutable QCache<QString, QStaticText> m_pronti{4000};
    mutable QFont m_font;
};

}  // namespace segnalazioni
