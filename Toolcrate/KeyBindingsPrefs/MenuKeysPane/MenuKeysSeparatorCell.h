#pragma once
// Draws a separator row of the menu outline: a one-point gray line across the middle of the
// row, inset by two points at each end.
#include <QRectF>

class QPainter;

class MenuKeysSeparatorCell {
public:
    void drawInteriorWithFrame(QPainter* painter, const QRectF& cellFrame) const;
    // The line drawn for a cell frame.
    static QRectF lineRect(const QRectF& cellFrame);
};
