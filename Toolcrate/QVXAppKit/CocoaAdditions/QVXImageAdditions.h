#pragma once
// Additions to images: tinting, flipping, rotating, scaling, badging, tiling, drawing upside
// down, drag images, and the measuring of the opaque part of an image.
//
// Images are in their own top-left pixel coordinates. Compositing operations are the
// painter's composition modes (copy is CompositionMode_Source).

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QTransform>

class QWidget;

namespace QVX {

// A new image of the same size: the image drawn source-over, then the whole area filled with
// the colour through the operation. The default colours only the image's opaque pixels.
QImage TintedImage(const QImage& image, const QColor& color,
                   QPainter::CompositionMode operation = QPainter::CompositionMode_SourceAtop);

// Redraw the image in place, mirrored top to bottom / left to right.
void FlipVertically(QImage& image);
void FlipHorizontally(QImage& image);
// Redraws the image in place through the transform (pixel coordinates); what falls outside
// the image is lost and what the transform leaves uncovered becomes transparent.
void ApplyAffineTransform(QImage& image, const QTransform& transform);

// A new image with width and height swapped, turned a quarter clockwise / counterclockwise.
QImage RotateClockwise(const QImage& image);
QImage RotateCounterclockwise(const QImage& image);

// The image itself when it already has the size; otherwise a new image of that size (each
// side at least 1), the image drawn to fill it with smooth interpolation.
QImage ScaledImage(const QImage& image, QSize size);

// Draws the badge, scaled to `scale` times the image's width and height, with the alpha onto
// the image's bottom-right corner. A null badge changes nothing.
void ApplyBadge(QImage& image, const QImage& badge, float alpha, float scale);

// Tiles the image (whole-unit tiles) over the rectangle, starting from the column and row of
// `origin` moved back by whole tiles to the rectangle's near edges. Tiles are not clipped to
// the rectangle.
void DrawTiledInRect(QPainter& painter, const QImage& image, const QRectF& rect, QPointF origin = QPointF());

// Draws the whole image upside down into the rectangle with the operation and the opacity.
void DrawFlippedInRect(QPainter& painter, const QImage& image, const QRectF& rect,
                       QPainter::CompositionMode operation, qreal fraction = 1.0);

// The widget's drawing of the rectangle (its whole area by default), half transparent.
QImage DragImageForView(QWidget* view, const QRect& bounds);
QImage DragImageForView(QWidget* view);

// The smallest rectangle holding every pixel whose red, green, blue and alpha (unmultiplied)
// each reach their thresholds. With no such pixel: origin (width, height), size (-width,
// -height).
QRectF OpaqueImageArea(const QImage& image, unsigned char redThreshold, unsigned char greenThreshold,
                       unsigned char blueThreshold, unsigned char alphaThreshold);
QRectF OpaqueImageArea(const QImage& image);

}  // namespace QVX
