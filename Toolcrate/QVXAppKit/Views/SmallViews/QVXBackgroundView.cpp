#include "Views/SmallViews/QVXBackgroundView.h"

#include <QPainter>
#include <QPaintEvent>

QVXBackgroundView::QVXBackgroundView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void QVXBackgroundView::setBackgroundColor(const QColor& color)
{
    if (color == mBackgroundColor)
        return;
    mBackgroundColor = color;
    update();
}

void QVXBackgroundView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // The view is opaque, so the colour replaces what was there, alpha and all, rather than
    // blending with stale pixels.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const QColor fill = mBackgroundColor.isValid() ? mBackgroundColor : QColor(Qt::white);
    for (const QRect& rect : event->region())
        painter.fillRect(rect, fill);
}

#include "moc_QVXBackgroundView.cpp"
