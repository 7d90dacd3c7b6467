#include "FormatCells.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>

namespace {

// The cell's background (selection, focus) as the style draws it, without its text or
// decoration: the cells draw those themselves. (The base delegate's paint would fill the
// option from the model again and draw the text a second time.)
void DrawBackground(QPainter* painter, QStyleOptionViewItem background)
{
    background.text.clear();
    background.icon = QIcon();
    background.features &= ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration);
    const QWidget* widget = background.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
}

}  // namespace

void NameCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    DrawBackground(painter, background);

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
    DrawBackground(painter, background);
    painter->fillRect(option.rect.adjusted(1, 1, -1, -1), index.data(Qt::DecorationRole).value<QColor>());
}

#include "moc_FormatCells.cpp"
