#include "segnalazioni/delegato.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace segnalazioni {

const QStaticText &DelegatoSegnalazioni::testoPronto(const QString &testo, const QStyleOptionViewItem &opt,
                                                     int larghezza) const
{
    if (opt.font != m_font) {
        m_pronti.clear();
        m_font = opt.font;
    }
    // The whole text first: most cells fit, and then the width does not matter.
    if (QStaticText *intero = m_pronti.object(testo); intero && intero->size().width() <= larghezza)
        return *intero;
    if (!m_pronti.contains(testo)) {
        auto *s = new QStaticText(testo);
        s->setTextFormat(Qt::PlainText);
        s->prepare(QTransform(), opt.font);
        const bool entra = s->size().width() <= larghezza;
        m_pronti.insert(testo, s);
        if (entra)
            return *m_pronti.object(testo);
    }
    // Too long for the cell: elided to its width, kept under a key of its own.
    const QString chiave = QString::number(larghezza) + u'\x1f' + testo;
    if (QStaticText *tagliato = m_pronti.object(chiave))
        return *tagliato;
    auto *s = new QStaticText(opt.fontMetrics.elidedText(testo, opt.textElideMode, larghezza));
    s->setTextFormat(Qt::PlainText);
    s->prepare(QTransform(), opt.font);
    m_pronti.insert(chiave, s);
    return *m_pronti.object(chiave);
}

void DelegatoSegnalazioni::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget *vista = opt.widget;
    QStyle *stile = vista ? vista->style() : QApplication::style();
    // Background, selection and focus frame by the style; the text here.
    QString testo = std::exchange(opt.text, QString());
    // A plain cell has nothing for the style to draw under its text.
    const bool soloTesto =
        !(opt.state & (QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver)) &&
        opt.backgroundBrush.style() == Qt::NoBrush &&
        !(opt.features & (QStyleOptionViewItem::Alternate | QStyleOptionViewItem::HasCheckIndicator |
                          QStyleOptionViewItem::HasDecoration));
    if (!soloTesto)
        stile->drawControl(QStyle::CE_ItemViewItem, &opt, painter, vista);
    if (testo.isEmpty())
        return;
    // One line, as the style shows a cell that does not wrap.
    testo.replace(u'\n', u' ').replace(u'\r', u' ');

    const int margine = stile->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, vista) + 1;
    const QRect spazio = opt.rect.adjusted(margine, 0, -margine, 0);
    if (spazio.width() <= 0)
        return;
    const QStaticText &pronto = testoPronto(testo, opt, spazio.width());
    const QSizeF misura = pronto.size();
    qreal x = spazio.left();
    if (opt.displayAlignment & Qt::AlignRight)
        x = spazio.right() + 1 - misura.width();
    else if (opt.displayAlignment & Qt::AlignHCenter)
        x = spazio.left() + (spazio.width() - misura.width()) / 2;
    const qreal y = spazio.top() + (spazio.height() - misura.height()) / 2;

    const QPalette::ColorGroup gruppo = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                        : (opt.state & QStyle::State_Active) ? QPalette::Normal
                                                                             : QPalette::Inactive;
    painter->save();
    painter->setPen(opt.palette.color(gruppo, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                                                                   : QPalette::Text));
    painter->setClipRect(spazio);
    painter->drawStaticText(QPointF(x, y), pronto);
    painter->restore();
}

}  // namespace segnalazioni
