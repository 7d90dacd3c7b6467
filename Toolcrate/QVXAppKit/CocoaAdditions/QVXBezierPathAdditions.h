#pragma once
// Rounded-rectangle paths.

#include <QPainterPath>
#include <QRectF>

namespace QVX {

// The rectangle with quarter-circle corners. The radius is held to half the smaller side (a
// larger one gives semicircular ends, never a path that crosses itself) and to no less than 0.
QPainterPath BezierPathWithRoundedRect(const QRectF& rect, double radius);

}  // namespace QVX
