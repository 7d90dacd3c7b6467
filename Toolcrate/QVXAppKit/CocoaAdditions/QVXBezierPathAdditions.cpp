#include "CocoaAdditions/QVXBezierPathAdditions.h"

#include <algorithm>

namespace QVX {

QPainterPath BezierPathWithRoundedRect(const QRectF& rect, double radius)
{
    const double w = rect.width();
    const double h = rect.height();
    const double r = std::clamp(radius, 0.0, std::max(std::min(w, h) / 2, 0.0));
    const double d = 2 * r;
    // Built at the origin, going round clockwise on screen from the bottom of the left side,
    // then moved to the rectangle's place.
    QPainterPath path;
    path.moveTo(0, h - r);
    path.lineTo(0, r);
    path.arcTo(QRectF(0, 0, d, d), 180, -90);
    path.lineTo(w - r, 0);
    path.arcTo(QRectF(w - d, 0, d, d), 90, -90);
    path.lineTo(w, h - r);
    path.arcTo(QRectF(w - d, h - d, d, d), 0, -90);
    path.lineTo(r, h);
    path.arcTo(QRectF(0, h - d, d, d), 270, -90);
    path.closeSubpath();
    path.translate(rect.topLeft());
    return path;
}

}  // namespace QVX
