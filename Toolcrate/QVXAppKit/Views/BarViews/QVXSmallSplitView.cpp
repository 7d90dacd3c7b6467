#include "Views/BarViews/QVXSmallSplitView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QSplitterHandle>

#include <algorithm>

namespace {

constexpr double kThinDivider = 1.0;
constexpr double kDraggedDivider = 7.0;
constexpr int kGrabMargin = 3;

// The divider as a gray line, or while dragged as a light-gray bar with a gray outline. The
// outline runs one point past both ends, so only its long sides show.
class SmallDividerHandle : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QRect outline = rect();
        if (orientation() == Qt::Horizontal)
            outline.adjust(0, -1, 0, 1);
        else
            outline.adjust(-1, 0, 1, 0);
        painter.fillRect(outline, QColor(Qt::gray));
        const QRect inside = outline.adjusted(1, 1, -1, -1);
        if (inside.isValid())
            painter.fillRect(inside, QColor(Qt::lightGray));
    }
};

}  // namespace

QVXSmallSplitView::QVXSmallSplitView(QWidget* parent) : QVXSplitView(parent)
{
    start();
}

QVXSmallSplitView::QVXSmallSplitView(Qt::Orientation orientation, QWidget* parent)
    : QVXSplitView(orientation, parent)
{
    start();
}

QVXSmallSplitView::~QVXSmallSplitView()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void QVXSmallSplitView::start()
{
    layOutDividers();
    // Presses beside the divider land on the neighbouring subviews (or on their children), so
    // the view looks at mouse presses before any widget inside it does.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

double QVXSmallSplitView::dividerThickness() const
{
    return m_dragging ? kDraggedDivider : kThinDivider;
}

QSplitterHandle* QVXSmallSplitView::createHandle()
{
    return new SmallDividerHandle(orientation(), this);
}

int QVXSmallSplitView::dividerAt(const QPoint& point) const
{
    int previous = -1;
    for (int i = 0; i < count(); ++i) {
        const QWidget* next = widget(i);
        if (next->isHidden())
            continue;
        if (previous >= 0) {
            const QRect a = widget(previous)->geometry();
            const QRect b = next->geometry();
            QRect gap;
            if (orientation() == Qt::Horizontal) {
                const int edge = a.x() + a.width();
                gap = QRect(edge, 0, b.x() - edge, height());
            } else {
                const int edge = a.y() + a.height();
                gap = QRect(0, edge, width(), b.y() - edge);
            }
            const int left = gap.x() - kGrabMargin;
            const int top = gap.y() - kGrabMargin;
            const int right = gap.x() + gap.width() + kGrabMargin;
            const int bottom = gap.y() + gap.height() + kGrabMargin;
            if (point.x() >= left && point.x() < right && point.y() >= top && point.y() < bottom)
                return previous;
        }
        previous = i;
    }
    return -1;
}

int QVXSmallSplitView::along(const QPoint& point) const
{
    return orientation() == Qt::Horizontal ? point.x() : point.y();
}

bool QVXSmallSplitView::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    // Mouse events reach the native window first and then the widget under the mouse; only
    // the widget's copy is ours to take, so Qt's own bookkeeping of the window still runs.
    auto* receiver = qobject_cast<QWidget*>(watched);
    if (!receiver)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint global = mouse->globalPosition().toPoint();
    switch (type) {
    case QEvent::MouseButtonPress:
        if (m_dragging)
            return true;
        if (mouse->button() != Qt::LeftButton || (receiver != this && !isAncestorOf(receiver)))
            return false;
        return beginDrag(global);
    case QEvent::MouseMove:
        if (!m_dragging)
            return false;
        dragTo(global);
        return true;
    default:
        if (!m_dragging)
            return false;
        if (mouse->button() == Qt::LeftButton) {
            dragTo(global);
            endDrag();
        }
        return true;
    }
}

bool QVXSmallSplitView::beginDrag(const QPoint& globalPoint)
{
    const QPoint point = mapFromGlobal(globalPoint);
    const int before = dividerAt(point);
    if (before < 0)
        return false;
    int after = before + 1;
    while (after < count() && widget(after)->isHidden())
        ++after;
    m_dragHandle = after;
    setDragging(true);
    // Measured after widening, so the bar follows the mouse from where it was grabbed.
    m_dragOffset = along(point) - along(handle(after)->pos());
    return true;
}

void QVXSmallSplitView::dragTo(const QPoint& globalPoint)
{
    moveSplitter(along(mapFromGlobal(globalPoint)) - m_dragOffset, m_dragHandle);
}

void QVXSmallSplitView::endDrag()
{
    setDragging(false);
    m_dragHandle = -1;
}

void QVXSmallSplitView::setDragging(bool dragging)
{
    // The divider widens and narrows about its middle: the panes on either side of it give
    // or take half the difference each, so the line does not jump when the drag starts or
    // ends.
    QList<int> sizes = this->sizes();
    const int before = handleWidth();
    m_dragging = dragging;
    layOutDividers();
    const int change = handleWidth() - before;
    int previous = m_dragHandle - 1;
    while (previous >= 0 && widget(previous)->isHidden())
        --previous;
    if (change == 0 || previous < 0 || m_dragHandle >= sizes.size())
        return;
    sizes[previous] = std::max(0, sizes[previous] - change / 2);
    sizes[m_dragHandle] = std::max(0, sizes[m_dragHandle] - (change - change / 2));
    setSizes(sizes);
}

#include "moc_QVXSmallSplitView.cpp"
