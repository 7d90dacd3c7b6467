#include "CocoaAdditions/QVXImageAdditions.h"

#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace QVX {
namespace {

QImage TransparentImage(QSize size, qreal devicePixelRatio)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    return image;
}

// Images a painter cannot draw into (indexed and one-bit formats) are converted first.
void MakePaintable(QImage& image)
{
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        break;
    default:
        break;
    }
}

}  // namespace

QImage TintedImage(const QImage& image, const QColor& color, QPainter::CompositionMode operation)
{
    QImage tinted = TransparentImage(image.size(), image.devicePixelRatio());
    if (tinted.isNull())
        return tinted;
    QPainter painter(&tinted);
    painter.drawImage(QPointF(0, 0), image);
    painter.setCompositionMode(operation);
    painter.fillRect(QRectF(QPointF(0, 0), image.deviceIndependentSize()), color);
    return tinted;
}

void ApplyAffineTransform(QImage& image, const QTransform& transform)
{
    if (image.isNull())
        return;
    QImage redrawn = TransparentImage(image.size(), 1.0);
    {
        QPainter painter(&redrawn);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setTransform(transform);
        painter.drawImage(QPointF(0, 0), image);
    }
    const qreal ratio = image.devicePixelRatio();
    const QImage::Format format = image.format();
    image = format == QImage::Format_ARGB32_Premultiplied ? redrawn : redrawn.convertToFormat(format);
    image.setDevicePixelRatio(ratio);
}

void FlipVertically(QImage& image)
{
    ApplyAffineTransform(image, QTransform(1, 0, 0, -1, 0, image.height()));
}

void FlipHorizontally(QImage& image)
{
    ApplyAffineTransform(image, QTransform(-1, 0, 0, 1, image.width(), 0));
}

QImage RotateClockwise(const QImage& image)
{
    return image.transformed(QTransform().rotate(90));
}

QImage RotateCounterclockwise(const QImage& image)
{
    return image.transformed(QTransform().rotate(-90));
}

QImage ScaledImage(const QImage& image, QSize size)
{
    if (size == image.size())
        return image;
    const QSize target(std::max(size.width(), 1), std::max(size.height(), 1));
    QImage scaled = TransparentImage(target, 1.0);
    QPainter painter(&scaled);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), target), image);
    return scaled;
}

void ApplyBadge(QImage& image, const QImage& badge, float alpha, float scale)
{
    if (badge.isNull() || image.isNull())
        return;
    MakePaintable(image);
    const QSizeF size = image.deviceIndependentSize();
    const QSizeF badgeSize = size * qreal(scale);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(qreal(alpha));
    painter.drawImage(QRectF(QPointF(size.width() - badgeSize.width(), size.height() - badgeSize.height()), badgeSize),
                      badge);
}

void DrawTiledInRect(QPainter& painter, const QImage& image, const QRectF& rect, QPointF origin)
{
    const QSizeF size = image.deviceIndependentSize();
    const qreal tileWidth = std::floor(size.width());
    const qreal tileHeight = std::floor(size.height());
    if (tileWidth < 1 || tileHeight < 1)
        return;
    qreal firstColumn = origin.x();
    if (firstColumn > rect.left())
        firstColumn -= std::ceil((firstColumn - rect.left()) / tileWidth) * tileWidth;
    qreal firstRow = origin.y();
    if (firstRow > rect.top())
        firstRow -= std::ceil((firstRow - rect.top()) / tileHeight) * tileHeight;

    const qreal ratio = image.devicePixelRatio();
    const QRectF source(0, 0, tileWidth * ratio, tileHeight * ratio);
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (qreal y = firstRow; y < rect.bottom(); y += tileHeight)
        for (qreal x = firstColumn; x < rect.right(); x += tileWidth)
            painter.drawImage(QRectF(x, y, tileWidth, tileHeight), image, source);
    painter.restore();
}

void DrawFlippedInRect(QPainter& painter, const QImage& image, const QRectF& rect,
                       QPainter::CompositionMode operation, qreal fraction)
{
    painter.save();
    painter.translate(0, rect.y() + rect.height());
    painter.scale(1, -1);
    painter.setCompositionMode(operation);
    painter.setOpacity(fraction);
    painter.drawImage(QRectF(rect.x(), 0, rect.width(), rect.height()), image);
    painter.restore();
}

QImage DragImageForView(QWidget* view, const QRect& bounds)
{
    if (!view)
        return QImage();
    const QImage drawing = view->grab(bounds).toImage();
    QImage dragImage = TransparentImage(drawing.size(), drawing.devicePixelRatio());
    if (dragImage.isNull())
        return dragImage;
    QPainter painter(&dragImage);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setOpacity(0.5);
    painter.drawImage(QPointF(0, 0), drawing);
    return dragImage;
}

QImage DragImageForView(QWidget* view)
{
    return view ? DragImageForView(view, view->rect()) : QImage();
}

QRectF OpaqueImageArea(const QImage& image, unsigned char redThreshold, unsigned char greenThreshold,
                       unsigned char blueThreshold, unsigned char alphaThreshold)
{
    // Samples are read as unmultiplied 8-bit red, green, blue and alpha, whatever the image's
    // own format.
    const QImage pixels = image.convertToFormat(QImage::Format_RGBA8888);
    const int width = pixels.width();
    const int height = pixels.height();
    auto counts = [&](int column, int row) {
        const uchar* pixel = pixels.constScanLine(row) + 4 * column;
        return pixel[0] >= redThreshold && pixel[1] >= greenThreshold && pixel[2] >= blueThreshold
            && pixel[3] >= alphaThreshold;
    };
    auto rowCounts = [&](int row) {
        for (int column = 0; column < width; ++column)
            if (counts(column, row))
                return true;
        return false;
    };

    int top = 0;
    while (top < height && !rowCounts(top))
        ++top;
    int bottom = height;
    while (bottom > 0 && !rowCounts(bottom - 1))
        --bottom;
    if (top >= bottom)
        return QRectF(width, height, -width, -height);

    int left = width;
    int right = 0;
    for (int row = top; row < bottom; ++row) {
        for (int column = 0; column < left; ++column) {
            if (counts(column, row)) {
                left = column;
                break;
            }
        }
        for (int column = width - 1; column > right; --column) {
            if (counts(column, row)) {
                right = column;
                break;
            }
        }
    }
    return QRectF(left, top, right - left + 1, bottom - top);
}

QRectF OpaqueImageArea(const QImage& image)
{
    return OpaqueImageArea(image, 0, 0, 0, 20);
}

}  // namespace QVX
