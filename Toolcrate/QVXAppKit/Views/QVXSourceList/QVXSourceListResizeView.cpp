#include "Views/QVXSourceList/QVXSourceListResizeView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSplitter>

#include <algorithm>

namespace {

QSplitter* SideBySideSplitter(QWidget* widget)
{
    auto* splitter = qobject_cast<QSplitter*>(widget);
    return splitter && splitter->orientation() == Qt::Horizontal ? splitter : nullptr;
}

}  // namespace

QVXSourceListResizeView::QVXSourceListResizeView(QWidget* parent)
    : QWidget(parent)
{
    // The cursor changes over the handle only, so the view follows the mouse.
    setMouseTracking(true);
}

QVXSourceListResizeView::~QVXSourceListResizeView() = default;

QRect QVXSourceListResizeView::handleRect() const
{
    return {width() - kHandleWidth, height() - kHandleHeight, kHandleWidth, kHandleHeight};
}

QWidget* QVXSourceListResizeView::paneToResize() const
{
    for (QWidget* widget = const_cast<QVXSourceListResizeView*>(this); widget && !widget->isWindow();
         widget = widget->parentWidget()) {
        if (SideBySideSplitter(widget->parentWidget()))
            return widget;
    }
    return nullptr;
}

void QVXSourceListResizeView::paintEvent(QPaintEvent*)
{
    // A small grip of three upright ridges in the middle of the handle.
    QPainter painter(this);
    const QRect handle = handleRect();
    const int top = handle.center().y() - 4;
    for (int i = 0; i < 3; ++i) {
        const int x = handle.center().x() - 3 + i * 3;
        painter.fillRect(QRect(x, top, 1, 9), QColor(128, 128, 128));
        painter.fillRect(QRect(x + 1, top, 1, 9), QColor(255, 255, 255, 180));
    }
}

void QVXSourceListResizeView::updateCursor(const QPoint& position)
{
    if (handleRect().contains(position))
        setCursor(Qt::SizeHorCursor);
    else
        unsetCursor();
}

void QVXSourceListResizeView::mousePressEvent(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    QWidget* pane = event->button() == Qt::LeftButton && handleRect().contains(position) ? paneToResize() : nullptr;
    if (!pane) {
        QWidget::mousePressEvent(event);
        return;
    }
    auto* splitter = SideBySideSplitter(pane->parentWidget());
    const int index = splitter->indexOf(pane);
    const int neighbour = index + 1 < splitter->count() ? index + 1 : index - 1;
    const QList<int> sizes = splitter->sizes();
    m_pane = pane;
    m_paneWidthAtPress = sizes.value(index);
    m_neighbourWidthAtPress = neighbour >= 0 ? sizes.value(neighbour) : 0;
    m_pressX = qRound(event->globalPosition().x());
    event->accept();
}

void QVXSourceListResizeView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pane) {
        if (event->buttons() == Qt::NoButton)
            updateCursor(event->position().toPoint());
        QWidget::mouseMoveEvent(event);
        return;
    }
    if (!(event->buttons() & Qt::LeftButton)) {
        m_pane = nullptr;
        return;
    }
    const int moved = qRound(event->globalPosition().x()) - m_pressX;
    setPaneWidth(std::max(kMinimumPaneWidth, m_paneWidthAtPress + moved));
    event->accept();
}

void QVXSourceListResizeView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pane) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pane = nullptr;
    event->accept();
}

void QVXSourceListResizeView::setPaneWidth(int width)
{
    auto* splitter = m_pane ? SideBySideSplitter(m_pane->parentWidget()) : nullptr;
    if (!splitter)
        return;
    const int index = splitter->indexOf(m_pane);
    const int neighbour = index + 1 < splitter->count() ? index + 1 : index - 1;
    QList<int> sizes = splitter->sizes();
    if (index < 0 || index >= sizes.size())
        return;
    if (neighbour >= 0 && neighbour < sizes.size()) {
        // The pane beside gives or takes what the pane gains or loses, down to nothing.
        const int total = m_paneWidthAtPress + m_neighbourWidthAtPress;
        width = std::min(width, std::max(total, kMinimumPaneWidth));
        sizes[neighbour] = std::max(0, total - width);
    }
    sizes[index] = width;
    splitter->setSizes(sizes);
    if (QWidget* around = splitter->parentWidget())
        around->repaint();
    else
        splitter->repaint();
}

#include "moc_QVXSourceListResizeView.cpp"
