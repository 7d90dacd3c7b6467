#include "Preferences/MVPreferencesMultipleIconView.h"

#include "AppKit/Exceptions.h"
#include "AppKit/Toolbar.h"
#include "Preferences/MVPreferencesController.h"

#include <QDrag>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QToolTip>

#include <cmath>

using namespace MVPreferencesLayout;

QFont MVPaneLabelFont()
{
    QFont font = QToolTip::font();
    font.setPointSizeF(11);
    return font;
}

void MVDrawPaneLabel(QPainter& painter, const QString& label, const QRect& rect)
{
    painter.save();
    painter.setFont(MVPaneLabelFont());
    painter.drawText(rect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, label);
    painter.restore();
}

namespace {

int LabelLineHeight()
{
    return QFontMetrics(MVPaneLabelFont()).lineSpacing();
}

QRect IconRect(const QRect& cell)
{
    return QRect(cell.x() + cell.width() / 2 - iconSize / 2, cell.y() + cell.height() - iconBaseline - iconSize, iconSize,
                 iconSize);
}

QRect LabelRect(const QRect& cell)
{
    const int lineHeight = LabelLineHeight();
    return QRect(int(std::lround(cell.x() + cell.width() / 2.0 - buttonWidth / 2.0)),
                 int(std::lround(cell.y() + cell.height() - titleBaseline - lineHeight)), buttonWidth, 2 * lineHeight + 4);
}

// A copy of the image with every painted pixel black.
QImage Silhouette(const QImage& image)
{
    QImage black = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&black);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(black.rect(), Qt::black);
    return black;
}

}  // namespace

MVPreferencesMultipleIconView::MVPreferencesMultipleIconView(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    setGeometry(frame);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

MVPreferencesMultipleIconView::~MVPreferencesMultipleIconView() = default;

void MVPreferencesMultipleIconView::setPreferencePanes(const MVPreferencePaneBundles& panes)
{
    m_panes = panes;
    m_focusedIndex = m_pressedIndex = m_trackedIndex = notFound;
    sizeToFit();
    update();
}

void MVPreferencesMultipleIconView::setPreferencesController(MVPreferencesController* controller)
{
    m_controller = controller;
    update();
}

void MVPreferencesMultipleIconView::setSelectedPane(const MVPreferencePaneBundle& pane)
{
    m_selectedPane = pane;
    update();
}

int MVPreferencesMultipleIconView::indexOfIdentifier(const QString& identifier) const
{
    for (int i = 0; i < m_panes.size(); ++i) {
        if (m_panes.at(i) && m_panes.at(i)->Identifier() == identifier)
            return i;
    }
    return notFound;
}

int MVPreferencesMultipleIconView::iconsWide() const
{
    // A grid narrower than one cell still shows its icons, one to a row.
    return std::max(1, width() / buttonWidth);
}

int MVPreferencesMultipleIconView::numberOfRows() const
{
    return m_panes.isEmpty() ? 0 : int(m_panes.size() - 1) / iconsWide();
}

QRect MVPreferencesMultipleIconView::frameForIndex(int index) const
{
    if (index < 0 || index >= m_panes.size())
        return QRect();
    const int wide = iconsWide();
    const int row = index / wide;
    const int column = index - row * wide;
    const int leftMargin = std::max(0, int((width() - wide * buttonWidth) * 0.5));
    return QRect(column * buttonWidth + leftMargin, row * extraRowHeight, buttonWidth, buttonHeight);
}

int MVPreferencesMultipleIconView::indexAtPoint(const QPoint& point) const
{
    // Rows overlap by six points: a point in the overlap belongs to the lower row, whose
    // label sits there.
    for (int i = int(m_panes.size()) - 1; i >= 0; --i) {
        if (frameForIndex(i).contains(point))
            return i;
    }
    return notFound;
}

void MVPreferencesMultipleIconView::sizeToFit()
{
    const int height = m_panes.isEmpty() ? bottomBorder : frameForIndex(int(m_panes.size()) - 1).bottom() + 1 + bottomBorder;
    resize(width(), height);
}

void MVPreferencesMultipleIconView::setNextKeyView(QWidget* view)
{
    m_nextKeyView = view;
    if (auto* grid = qobject_cast<MVPreferencesMultipleIconView*>(view))
        grid->m_previousKeyView = this;
}

void MVPreferencesMultipleIconView::setFocusedIndex(int index)
{
    if (m_focusedIndex != notFound)
        update(frameForIndex(m_focusedIndex));
    m_focusedIndex = index;
    if (m_focusedIndex != notFound)
        update(frameForIndex(m_focusedIndex));
}

void MVPreferencesMultipleIconView::setPressedIndex(int index)
{
    if (index == m_pressedIndex)
        return;
    if (m_pressedIndex != notFound)
        update(frameForIndex(m_pressedIndex));
    m_pressedIndex = index;
    if (m_pressedIndex != notFound)
        update(frameForIndex(m_pressedIndex));
}

void MVPreferencesMultipleIconView::focusFirst()
{
    setFocusedIndex(m_panes.isEmpty() ? notFound : 0);
}

void MVPreferencesMultipleIconView::focusLast()
{
    setFocusedIndex(m_panes.isEmpty() ? notFound : int(m_panes.size()) - 1);
}

void MVPreferencesMultipleIconView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < m_panes.size(); ++i)
        drawIcon(painter, i, event->rect());
}

void MVPreferencesMultipleIconView::drawIcon(QPainter& painter, int index, const QRect& dirty)
{
    const QRect cell = frameForIndex(index);
    const MVPreferencePaneBundle& pane = m_panes.value(index);
    if (!cell.intersects(dirty) || !pane)
        return;
    if (m_selectedPane && m_selectedPane == pane)
        painter.fillRect(cell, QColor::fromRgbF(0.8f, 0.8f, 0.8f, 0.75f));

    const QImage image = m_controller ? m_controller->imageForPaneBundle(pane) : QImage();
    const QString label = m_controller ? m_controller->paletteLabelForPaneBundle(pane) : pane->Identifier();
    const QRect iconRect = IconRect(cell);
    if (!image.isNull()) {
        if (index == m_pressedIndex) {
            painter.drawImage(iconRect, Silhouette(image));
            painter.setOpacity(2.0 / 3.0);
            painter.drawImage(iconRect, image);
            painter.setOpacity(1.0);
        } else {
            painter.drawImage(iconRect, image);
        }
    }
    if (index == m_focusedIndex && hasFocus()) {
        painter.save();
        QPen pen(palette().color(QPalette::Highlight), 3);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(iconRect).adjusted(-3, -3, 3, 3), 4, 4);
        painter.restore();
    }
    painter.setPen(palette().color(QPalette::WindowText));
    MVDrawPaneLabel(painter, label, LabelRect(cell));
}

void MVPreferencesMultipleIconView::selectPane(int index)
{
    const MVPreferencePaneBundle pane = m_panes.value(index);
    if (!pane || !m_controller)
        return;
    // Showing a pane runs the pane's own code: what escapes it must not end the program.
    AppKit::CatchAtBoundary("choosing a preference pane", [&] { m_controller->selectPreferencePaneByIdentifier(pane->Identifier()); });
}

void MVPreferencesMultipleIconView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressPoint = event->position().toPoint();
    m_trackedIndex = indexAtPoint(m_pressPoint);
    setPressedIndex(m_trackedIndex);
}

void MVPreferencesMultipleIconView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_trackedIndex == notFound || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint point = event->position().toPoint();
    // Within four points of the click the mouse may wander without dragging.
    const QPoint moved = point - m_pressPoint;
    if (std::abs(moved.x()) > 4 || std::abs(moved.y()) > 4) {
        const int index = m_trackedIndex;
        m_trackedIndex = notFound;
        setPressedIndex(notFound);
        startDrag(index);
        return;
    }
    setPressedIndex(frameForIndex(m_trackedIndex).contains(point) ? m_trackedIndex : notFound);
}

void MVPreferencesMultipleIconView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_trackedIndex == notFound || event->button() != Qt::LeftButton)
        return;
    const int index = m_trackedIndex;
    m_trackedIndex = notFound;
    setPressedIndex(notFound);
    if (frameForIndex(index).contains(event->position().toPoint()))
        selectPane(index);
}

void MVPreferencesMultipleIconView::startDrag(int index)
{
    const MVPreferencePaneBundle pane = m_panes.value(index);
    if (!pane)
        return;
    const QImage image = m_controller ? m_controller->imageForPaneBundle(pane) : QImage();
    const QString label = m_controller ? m_controller->paletteLabelForPaneBundle(pane) : pane->Identifier();

    QImage dragImage(buttonWidth, buttonHeight, QImage::Format_ARGB32_Premultiplied);
    dragImage.fill(Qt::transparent);
    {
        QPainter painter(&dragImage);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!image.isNull()) {
            painter.setOpacity(0.5);
            painter.drawImage(IconRect(dragImage.rect()), image);
            painter.setOpacity(1.0);
        }
        painter.setPen(palette().color(QPalette::WindowText));
        MVDrawPaneLabel(painter, label, LabelRect(dragImage.rect()));
    }
    auto* drag = new QDrag(this);
    drag->setMimeData(AppKit::MakeToolbarItemDragData(pane->Identifier()));
    drag->setPixmap(QPixmap::fromImage(dragImage));
    drag->setHotSpot(m_pressPoint - frameForIndex(index).topLeft());
    drag->exec(Qt::MoveAction, Qt::MoveAction);
}

bool MVPreferencesMultipleIconView::event(QEvent* event)
{
    // Tab and Shift-Tab move through the icons before they move to another control.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::event(event);
}

void MVPreferencesMultipleIconView::moveFocus(bool forward)
{
    const int count = int(m_panes.size());
    if (count == 0) {
        setFocusedIndex(notFound);
        return;
    }
    int index = m_focusedIndex;
    if (index == notFound)
        index = forward ? 0 : count - 1;
    else
        index += forward ? 1 : -1;
    if (index >= 0 && index < count) {
        setFocusedIndex(index);
        return;
    }
    QWidget* other = forward ? m_nextKeyView.data() : m_previousKeyView.data();
    if (other && other != this && other->isEnabled() && other->isVisible()) {
        setFocusedIndex(notFound);
        other->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        if (auto* grid = qobject_cast<MVPreferencesMultipleIconView*>(other))
            forward ? grid->focusFirst() : grid->focusLast();
        return;
    }
    setFocusedIndex(forward ? 0 : count - 1);
}

void MVPreferencesMultipleIconView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Tab:
        moveFocus(true);
        break;
    case Qt::Key_Backtab:
        moveFocus(false);
        break;
    case Qt::Key_Space:
        if (m_focusedIndex != notFound) {
            const int index = m_focusedIndex;
            setFocusedIndex(notFound);
            selectPane(index);
        }
        break;
    default:
        event->ignore();
        return;
    }
    event->accept();
}

void MVPreferencesMultipleIconView::focusInEvent(QFocusEvent* event)
{
    // The focus shows only after the first Tab, which the reason tells apart here.
    if (event->reason() != Qt::TabFocusReason && event->reason() != Qt::BacktabFocusReason)
        setFocusedIndex(notFound);
    QWidget::focusInEvent(event);
}

void MVPreferencesMultipleIconView::focusOutEvent(QFocusEvent* event)
{
    setFocusedIndex(notFound);
    QWidget::focusOutEvent(event);
}

#include "moc_MVPreferencesMultipleIconView.cpp"
