#include "MenuKeysSeparatorCell.h"

#include <QColor>
#include <QPainter>

#include <cmath>

QRectF MenuKeysSeparatorCell::lineRect(const QRectF& cellFrame)
{
    const double y = std::floor(cellFrame.y() + cellFrame.height() * 0.5 - 0.5);
    return QRectF(cellFrame.x(), y, cellFrame.width(), 1.0).adjusted(2.0, 0.0, -2.0, 0.0);
}

void MenuKeysSeparatorCell::drawInteriorWithFrame(QPainter* painter, const QRectF& cellFrame) const
{
    painter->fillRect(lineRect(cellFrame), QColor(Qt::gray));
}
