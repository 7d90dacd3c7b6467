#include "Views/SmallViews/QVXPlacardView.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPaintEvent>

QVXPlacardView::QVXPlacardView(QWidget* parent)
    : QWidget(parent)
{
}

void QVXPlacardView::setString(const QString& text)
{
    // A null and an empty string differ (no text against an empty one) but draw alike.
    if (text == mText && text.isNull() == mText.isNull())
        return;
    mText = text;
    update();
}

void QVXPlacardView::setTextColor(const QColor& color)
{
    if (color == mTextColor)
        return;
    mTextColor = color;
    update();
}

void QVXPlacardView::setBackgroundColor(const QColor& color)
{
    if (color == mBackgroundColor)
        return;
    mBackgroundColor = color;
    update();
}

void QVXPlacardView::setTextFont(const std::optional<QFont>& font)
{
    if (font == mTextFont)
        return;
    mTextFont = font;
    update();
}

void QVXPlacardView::setDrawsBackground(bool drawsBackground)
{
    if (drawsBackground == mDrawBackground)
        return;
    mDrawBackground = drawsBackground;
    setAttribute(Qt::WA_OpaquePaintEvent, mDrawBackground);
    update();
}

void QVXPlacardView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const qreal width = this->width();
    const qreal height = this->height();

    if (mDrawBackground) {
        const QColor fill = mBackgroundColor.isValid() ? mBackgroundColor : QColor(Qt::white);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& rect : event->region())
            painter.fillRect(rect, fill);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.fillRect(QRectF(0, height - 1, width, 1), QColor::fromRgbF(2.0 / 3, 2.0 / 3, 2.0 / 3));
    }

    if (mText.isNull())
        return;
    const QFont font = mTextFont.value_or(QApplication::font());
    const QFontMetricsF metrics(font);
    const QSizeF textSize = metrics.size(Qt::TextSingleLine, mText);
    const QRectF textRect(QPointF((width - textSize.width()) / 2, (height - textSize.height()) / 2), textSize);
    painter.setFont(font);
    painter.setPen(mTextColor.isValid() ? mTextColor : QColor(Qt::black));
    painter.drawText(textRect, Qt::TextSingleLine | Qt::AlignLeft | Qt::AlignTop, mText);
}

#include "moc_QVXPlacardView.cpp"
