#pragma once
// Filling tall, narrow areas without waking the painter's worker threads. Qt's raster engine
// hands a fill of more than about a hundred spans to its pool of worker threads and waits for
// them; for a bar or a line a few pixels wide, waking them costs far more than the fill. A fill
// split into bands of a few dozen rows (an image copied the same way), or an outline drawn as
// four filled sides, stays on the painting thread and covers the same pixels.

#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QRectF>

#include <algorithm>

namespace QVX {

// Fills `area` in bands of at most 48 rows.
inline void FillInBands(QPainter& painter, const QRectF& area, const QBrush& brush)
{
    constexpr qreal kBand = 48;
    for (qreal top = area.top(); top < area.bottom(); top += kBand)
        painter.fillRect(QRectF(area.left(), top, area.width(), std::min(kBand, area.bottom() - top)), brush);
}

// Copies `source` of `image` to `target` (of the same size) in bands of at most 48 rows.
inline void DrawImageInBands(QPainter& painter, const QRectF& target, const QImage& image, const QRectF& source)
{
    constexpr qreal kBand = 48;
    for (qreal top = 0; top < target.height(); top += kBand) {
        const qreal rows = std::min(kBand, target.height() - top);
        painter.drawImage(QRectF(target.left(), target.top() + top, target.width(), rows), image,
                          QRectF(source.left(), source.top() + top, source.width(), rows));
    }
}

// The one-pixel frame just inside the whole-pixel rectangle `area`: what drawRect with a
// cosmetic one-pixel pen draws along its border, each pixel once (a stroked outline goes to the
// worker threads one pixel per span).
inline void FillFrame(QPainter& painter, const QRectF& area, const QBrush& brush)
{
    if (area.width() <= 0 || area.height() <= 0)
        return;
    painter.fillRect(QRectF(area.left(), area.top(), area.width(), 1), brush);
    if (area.height() > 1)
        painter.fillRect(QRectF(area.left(), area.bottom() - 1, area.width(), 1), brush);
    if (area.height() > 2) {
        const QRectF side(area.left(), area.top() + 1, 1, area.height() - 2);
        FillInBands(painter, side, brush);
        if (area.width() > 1)
            FillInBands(painter, side.translated(area.width() - 1, 0), brush);
    }
}

}  // namespace QVX
