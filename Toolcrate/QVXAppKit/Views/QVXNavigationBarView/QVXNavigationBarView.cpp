#include "Views/QVXNavigationBarView/QVXNavigationBarView.h"

#include "AppKit/Exceptions.h"
#include "Views/QVXFrameworkImages.h"

#include <QPainter>
#include <QPaintEvent>

namespace {

QVXNavigationBarView::Images loadImages()
{
    QVXNavigationBarView::Images images;
    images.middle = QVX::FrameworkImage(QStringLiteral("NavigationBarMiddle"));
    images.right = QVX::FrameworkImage(QStringLiteral("NavigationBarRight"));
    images.left = QVX::FrameworkImage(QStringLiteral("NavigationBarLeft"));
    AK_ASSERT(!images.middle.isNull(), "Toolcrate/QVXAppKit/Views/QVXNavigationBarView/QVXNavigationBarView.cpp");
    AK_ASSERT(!images.right.isNull(), "Toolcrate/QVXAppKit/Views/QVXNavigationBarView/QVXNavigationBarView.cpp");
    AK_ASSERT(!images.left.isNull(), "Toolcrate/QVXAppKit/Views/QVXNavigationBarView/QVXNavigationBarView.cpp");
    return images;
}

}  // namespace

QVXNavigationBarView::QVXNavigationBarView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

const QVXNavigationBarView::Images& QVXNavigationBarView::images()
{
    // Main thread only, like every view; a failed load raises and is tried again next time.
    static const Images loaded = loadImages();
    return loaded;
}

void QVXNavigationBarView::paintEvent(QPaintEvent* event)
{
    AppKit::CatchAtBoundary("QVXNavigationBarView::paintEvent", [&] {
        const Images& pieces = images();
        const qreal width = this->width();
        const qreal height = this->height();
        const qreal leftWidth = pieces.left.width();
        const qreal rightWidth = pieces.right.width();
        // A bar narrower than its two caps shows no middle piece (a negative width would
        // draw it mirrored).
        const qreal middleWidth = qMax<qreal>(0, width - leftWidth - rightWidth);

        QPainter painter(this);
        painter.setClipRegion(event->region());
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setOpacity(1.0);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, leftWidth, height), pieces.left, QRectF(pieces.left.rect()));
        if (middleWidth > 0)
            painter.drawImage(QRectF(leftWidth, 0, middleWidth, height), pieces.middle,
                              QRectF(pieces.middle.rect()));
        painter.drawImage(QRectF(width - rightWidth, 0, rightWidth, height), pieces.right,
                          QRectF(pieces.right.rect()));
    });
}

#include "moc_QVXNavigationBarView.cpp"
