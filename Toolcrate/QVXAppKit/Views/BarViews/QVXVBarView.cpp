#include "Views/BarViews/QVXVBarView.h"

bool QVXVBarView::positionBarAtLeft() const
{
    return positionBarAtTop();
}

double QVXVBarView::barWidth() const
{
    // An installed bar view is measured across, not along: its height is the container's.
    if (QWidget* bar = barView())
        return bar->width();
    return barHeight();
}

QRectF QVXVBarView::calcBarFrame() const
{
    const QRectF b = bounds();
    const double w = barWidth();
    const double x = positionBarAtLeft() ? b.x() : width() - w;
    return QRectF(x, b.y(), w, b.height());
}

QRectF QVXVBarView::calcContentFrame() const
{
    QRectF frame = bounds();
    if (isBarVisible()) {
        const double w = barWidth();
        frame.setWidth(frame.width() - w);
        if (positionBarAtLeft())
            frame.moveLeft(frame.x() + w);
    }
    return frame;
}

#include "moc_QVXVBarView.cpp"
