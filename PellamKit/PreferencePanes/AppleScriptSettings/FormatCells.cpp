#include "FormatCells.h"

#include <QFontMetricsF>
#include <QPainter>

void NameCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    QStyledItemDelegate::paint(painter, background, index);

    const QVariant fontValue = index.data(Qt::FontRole);
    const QFont font = fontValue.isValid() ? fontValue.value<QFont>() : [] {
        QFont system;
        system.setPointSize(10);
        return system;
    }();
    const QVariant colorValue = index.data(Qt::ForegroundRole);
    const QColor color = colorValue.isValid() ? colorValue.value<QColor>() : QColor(Qt::black);
    // Inset 2 points left and right, on the bottom edge: a taller name grows upward.
    const QRectF area = QRectF(option.rect).adjusted(2, 0, -2, 0);
    const QFontMetricsF metrics(font);
    const QString text = metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, area.width());
    painter->save();
    painter->setClipRect(option.rect);
    painter->setFont(font);
    painter->setPen(color);
    painter->drawText(QPointF(area.left(), area.bottom() - metrics.descent()), text);
    painter->restore();
}

void ColorCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    QStyledItemDelegate::paint(painter, background, index);
    painter->fillRect(option.rect.adjusted(1, 1, -1, -1), index.data(Qt::DecorationRole).value<QColor>());
}

#include "moc_FormatCells.cpp"
