#include "Views/QVXSourceList/QVXSourceListSplitView.h"

#include "AppKit/Exceptions.h"
#include "CocoaAdditions/QVXColorAdditions.h"
#include "Views/QVXFrameworkImages.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSplitterHandle>

#include <algorithm>

namespace {

constexpr qreal kLeadingRoom = 90.0;
constexpr qreal kTrailingRoom = 60.0;

// The divider's artwork, read once for the process.
const QImage& BarImage()
{
    static const QImage image = QVX::FrameworkImage(QStringLiteral("QVXSourceListSplitViewBar"));
    return image;
}

const QImage& GripImage()
{
    static const QImage image = QVX::FrameworkImage(QStringLiteral("QVXSourceListSplitViewDimple"));
    return image;
}

// The divider: draws itself through the split view and keeps drags within its limits.
class SourceListSplitHandle : public QSplitterHandle {
public:
    SourceListSplitHandle(Qt::Orientation orientation, QVXSourceListSplitView* parent)
        : QSplitterHandle(orientation, parent)
        , m_splitView(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        AppKit::CatchAtBoundary("QVXSourceListSplitView::drawDividerInRect",
                                [&] { m_splitView->drawDividerInRect(&painter, rect()); });
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton) {
            QSplitterHandle::mousePressEvent(event);
            return;
        }
        m_dragging = true;
        m_grabOffset = along(event->position().toPoint());
        event->accept();
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!m_dragging || !(event->buttons() & Qt::LeftButton))
            return;
        const QPoint inSplitView = m_splitView->mapFromGlobal(event->globalPosition().toPoint());
        const int dividerIndex = m_splitView->indexOf(this) - 1;
        moveSplitter(m_splitView->constrainedDividerPosition(along(inSplitView) - m_grabOffset, dividerIndex));
        event->accept();
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            m_dragging = false;
        event->accept();
    }

private:
    int along(const QPoint& point) const { return orientation() == Qt::Horizontal ? point.x() : point.y(); }

    QVXSourceListSplitView* m_splitView;
    bool m_dragging = false;
    int m_grabOffset = 0;
};

}  // namespace

qreal QVXSplitViewDelegate::constrainMinCoordinate(QVXSourceListSplitView*, qreal proposedMinimum, int)
{
    return proposedMinimum;
}

qreal QVXSplitViewDelegate::constrainMaxCoordinate(QVXSourceListSplitView*, qreal proposedMaximum, int)
{
    return proposedMaximum;
}

QVXSourceListSplitView::QVXSourceListSplitView(QWidget* parent)
    : QSplitter(parent)
{
    setUp();
}

QVXSourceListSplitView::QVXSourceListSplitView(Qt::Orientation orientation, QWidget* parent)
    : QSplitter(orientation, parent)
{
    setUp();
}

QVXSourceListSplitView::~QVXSourceListSplitView() = default;

void QVXSourceListSplitView::setUp()
{
    m_delegate = this;
    setHandleWidth(int(kDividerThickness));
    // Panes keep their limits; a drag never folds one away.
    setChildrenCollapsible(false);
    setOpaqueResize(true);
}

void QVXSourceListSplitView::setShowTopLine(bool show)
{
    if (show == m_topLine)
        return;
    m_topLine = show;
    for (int i = 0; i < count(); ++i)
        handle(i)->update();
}

void QVXSourceListSplitView::setShowBottomLine(bool show)
{
    if (show == m_bottomLine)
        return;
    m_bottomLine = show;
    for (int i = 0; i < count(); ++i)
        handle(i)->update();
}

qreal QVXSourceListSplitView::constrainMinCoordinate(QVXSourceListSplitView*, qreal proposedMinimum, int)
{
    return proposedMinimum + kLeadingRoom;
}

qreal QVXSourceListSplitView::constrainMaxCoordinate(QVXSourceListSplitView*, qreal proposedMaximum, int)
{
    return proposedMaximum - kTrailingRoom;
}

int QVXSourceListSplitView::constrainedDividerPosition(int proposed, int dividerIndex)
{
    const QWidget* before = widget(dividerIndex);
    const QWidget* after = widget(dividerIndex + 1);
    if (!m_delegate || !before || !after)
        return proposed;
    const bool sideBySide = isVertical();
    const QRect first = before->geometry();
    const QRect second = after->geometry();
    // Where the pane before the divider, or the one after it, would shrink to nothing.
    const qreal proposedMinimum = sideBySide ? first.left() : first.top();
    const qreal proposedMaximum = (sideBySide ? second.right() : second.bottom()) + 1 - handleWidth();
    const qreal minimum = m_delegate->constrainMinCoordinate(this, proposedMinimum, dividerIndex);
    const qreal maximum = m_delegate->constrainMaxCoordinate(this, proposedMaximum, dividerIndex);
    return int(std::max(minimum, std::min(qreal(proposed), maximum)));
}

void QVXSourceListSplitView::drawDividerInRect(QPainter* painter, const QRect& rect)
{
    if (rect.isEmpty())
        return;
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QImage divider(rect.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    divider.setDevicePixelRatio(ratio);
    divider.fill(Qt::transparent);
    {
        const qreal width = rect.width();
        const qreal height = rect.height();
        QPainter offscreen(&divider);
        offscreen.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!BarImage().isNull())
            offscreen.drawImage(QRectF(0.0, 0.0, width, height), BarImage());
        if (!GripImage().isNull()) {
            const QSizeF grip = GripImage().deviceIndependentSize();
            offscreen.drawImage(QPointF((width - grip.width()) * 0.5, (height - grip.height()) * 0.5), GripImage());
        }
        const QColor line = QVX::LightGrayColor();
        const bool upright = isVertical();
        if (m_bottomLine)
            offscreen.fillRect(upright ? QRectF(width - 1.0, 0.0, 1.0, height) : QRectF(0.0, height - 1.0, width, 1.0), line);
        if (m_topLine)
            offscreen.fillRect(upright ? QRectF(0.0, 0.0, 1.0, height) : QRectF(0.0, 0.0, width, 1.0), line);
    }
    painter->drawImage(rect.topLeft(), divider);
}

QSplitterHandle* QVXSourceListSplitView::createHandle()
{
    return new SourceListSplitHandle(orientation(), this);
}

#include "moc_QVXSourceListSplitView.cpp"
