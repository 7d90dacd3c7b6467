#include "Views/QVXExcelTabView/QVXExcelTabsView.h"
#include "AppKit/TextResources.h"
#include "AppKit/Application.h"

#include "AppKit/Exceptions.h"
#include "Views/QVXFrameworkImages.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMenu>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#define TABS_SOURCE "Toolcrate/QVXAppKit/Views/QVXExcelTabView/QVXExcelTabsView"

namespace {

// The artwork, loaded once. The close boxes are looked up by the names they have always had,
// extension included.
struct Artwork {
    QImage background = QVX::FrameworkImage(QStringLiteral("TabsBackground"));
    QImage openLeft = QVX::FrameworkImage(QStringLiteral("TabOpenLeft"));
    QImage openRight = QVX::FrameworkImage(QStringLiteral("TabOpenRight"));
    QImage leftRight = QVX::FrameworkImage(QStringLiteral("TabLeftRight"));
    QImage selectedLeftOpen = QVX::FrameworkImage(QStringLiteral("SelectedTabLeftOpen"));
    QImage selectedLeft = QVX::FrameworkImage(QStringLiteral("SelectedTabLeft"));
    QImage selectedRightOpen = QVX::FrameworkImage(QStringLiteral("SelectedTabRightOpen"));
    QImage selectedRight = QVX::FrameworkImage(QStringLiteral("SelectedTabRight"));
    QImage middle = QVX::FrameworkImage(QStringLiteral("TabMiddle"));
    QImage selectedMiddle = QVX::FrameworkImage(QStringLiteral("SelectedTabMiddle"));
    QImage close = QVX::FrameworkImage(QStringLiteral("TabClose.tif"));
    QImage closeRollover = QVX::FrameworkImage(QStringLiteral("TabClose_Rollover.tif"));
    QImage closePressed = QVX::FrameworkImage(QStringLiteral("TabClose_Pressed.tif"));
    QImage closeEdited = QVX::FrameworkImage(QStringLiteral("TabCloseEdited.tif"));
    QImage closeEditedRollover = QVX::FrameworkImage(QStringLiteral("TabCloseEdited_Rollover.tif"));
    QImage closeEditedPressed = QVX::FrameworkImage(QStringLiteral("TabCloseEdited_Pressed.tif"));

    const QImage& closeImage(int kind, bool pressed, bool rollover) const
    {
        if (kind == QVXExcelTabsView::ClosableEdited)
            return pressed ? closeEditedPressed : rollover ? closeEditedRollover : closeEdited;
        return pressed ? closePressed : rollover ? closeRollover : close;
    }
};

const Artwork& artwork()
{
    static const Artwork images;
    return images;
}

double halfWidth(const QImage& image)
{
    return std::floor(image.width() / 2.0);
}

// Rectangles in the strip hold the left and top edges and leave out the right and bottom ones,
// so the one point two neighbouring tabs share belongs to the left tab (found first).
bool holds(const QRectF& rect, const QPointF& point)
{
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() &&
           point.y() < rect.bottom();
}

QRectF enlarged(const QRectF& rect, double by)
{
    return rect.adjusted(-by, -by, by, by);
}

}  // namespace

const QFont& QVXExcelTabsView::labelFont(bool selected)
{
    // The strip's metrics are in the platform's points, one pixel each: a 10-point label in a
    // 16-point strip.
    static const QFont plain = [] {
        QFont font = QApplication::font();
        font.setPixelSize(10);
        font.setBold(false);
        return font;
    }();
    static const QFont bold = [] {
        QFont font = plain;
        font.setBold(true);
        return font;
    }();
    return selected ? bold : plain;
}

QVXExcelTabsView::QVXExcelTabsView(QWidget* parent)
    : QWidget(parent)
{
    setMouseTracking(true);  // close boxes light up under the pointer
    setFocusPolicy(Qt::NoFocus);
    attachToScrollArea();
}

QVXExcelTabsView::~QVXExcelTabsView()
{
    disconnect(mScrollConnection);
}

// ---- Tabs ------------------------------------------------------------------------------

void QVXExcelTabsView::checkIndex(int index, int limit, int line) const
{
    if (index < 0 || index > limit)
        AppKit::RaiseAssertion(QStringLiteral(TABS_SOURCE), line, QStringLiteral("index >= 0 && index < count"));
}

void QVXExcelTabsView::insertSegment(const QString& label, const QString& toolTip, int closable, int index)
{
    if (index < 0 || index > mSegments.size())
        AppKit::RaiseAssertion(QStringLiteral(TABS_SOURCE), __LINE__, QStringLiteral("index >= 0 && index <= count"));
    Segment segment;
    segment.name = label;
    segment.closable = closable;
    segment.toolTip = toolTip;
    mSegments.insert(index, segment);
    if (mSelectedSegment < 0)
        mSelectedSegment = 0;
    else if (index <= mSelectedSegment)
        ++mSelectedSegment;  // the selection stays on the tab it was on
    invalidateTabsFromIndex(index);
}

void QVXExcelTabsView::insertSegment(const QString& label, int index)
{
    insertSegment(label, QString(), NotClosable, index);
}

void QVXExcelTabsView::deleteSegment(int index)
{
    checkIndex(index, int(mSegments.size()) - 1, __LINE__);
    const int selected = mSelectedSegment;
    const int countBefore = int(mSegments.size());
    mSegments.removeAt(index);
    if (index < selected)
        applySelection(selected - 1);
    else if (selected >= 0)
        applySelection(index == selected && selected == countBefore - 1 ? countBefore - 2 : selected);
    invalidateTabsFromIndex(index);
}

void QVXExcelTabsView::deleteAllSegments()
{
    if (mSegments.isEmpty())
        return;
    mSegments.clear();
    mSelectedSegment = -1;
    scrollToSelection();
    invalidateTabsFromIndex(0);
}

void QVXExcelTabsView::setSegmentCount(int count)
{
    if (count > mSegments.size()) {
        while (mSegments.size() < count) {
            Segment segment;
            segment.name = QStringLiteral("name");
            mSegments.append(segment);
        }
    } else if (count >= 0) {
        mSegments.resize(count);
    }
    if (mSegments.isEmpty())
        mSelectedSegment = -1;
    else if (mSelectedSegment < 0)
        mSelectedSegment = 0;
    else if (mSelectedSegment >= mSegments.size())
        mSelectedSegment = int(mSegments.size()) - 1;  // never left beyond the last tab
    invalidateTabsFromIndex(0);
}

int QVXExcelTabsView::segmentCount() const
{
    return int(mSegments.size());
}

void QVXExcelTabsView::setSelectedSegment(int index)
{
    if (index == mSelectedSegment)
        return;
    if (index < -1 || index >= mSegments.size())
        AppKit::RaiseAssertion(QStringLiteral(TABS_SOURCE), __LINE__, QStringLiteral("index >= -1 && index < count"));
    applySelection(index);
}

void QVXExcelTabsView::applySelection(int index)
{
    mSelectedSegment = index;
    invalidateTabsFromIndex(0);
    scrollToSelection();
}

QString QVXExcelTabsView::labelForSegment(int index) const
{
    checkIndex(index, int(mSegments.size()) - 1, __LINE__);
    return mSegments[index].name;
}

void QVXExcelTabsView::setLabel(const QString& label, int index)
{
    checkIndex(index, int(mSegments.size()) - 1, __LINE__);
    mSegments[index].name = label;
    invalidateTabsFromIndex(index);
}

QString QVXExcelTabsView::toolTipForSegment(int index) const
{
    checkIndex(index, int(mSegments.size()) - 1, __LINE__);
    return mSegments[index].toolTip;
}

void QVXExcelTabsView::setToolTip(const QString& toolTip, int index)
{
    checkIndex(index, int(mSegments.size()) - 1, __LINE__);
    mSegments[index].toolTip = toolTip;
    invalidateTabsFromIndex(index);
}

int QVXExcelTabsView::closableForSegment(int index) const
{
    checkIndex(index, int(mSegments.size()) - 1, __LINE__);
    return mSegments[index].closable;
}

void QVXExcelTabsView::setClosable(int closable, int index)
{
    checkIndex(index, int(mSegments.size()) - 1, __LINE__);
    mSegments[index].closable = closable;
    invalidateTabsFromIndex(index);
}

QObject* QVXExcelTabsView::objectForSegment(int index) const
{
    checkIndex(index, int(mSegments.size()) - 1, __LINE__);
    return mSegments[index].object;
}

void QVXExcelTabsView::setObject(QObject* object, int index)
{
    checkIndex(index, int(mSegments.size()) - 1, __LINE__);
    mSegments[index].object = object;
}

int QVXExcelTabsView::segmentForObject(const QObject* object) const
{
    if (!object)
        return -1;
    for (int i = 0; i < mSegments.size(); ++i) {
        if (mSegments[i].object.data() == object)
            return i;
    }
    return -1;
}

void QVXExcelTabsView::setMargin(float margin)
{
    if (margin == mMargin)
        return;
    mMargin = margin;
    invalidateTabsFromIndex(0);
}

// ---- Layout ----------------------------------------------------------------------------

QRectF QVXExcelTabsView::segmentRect(int index)
{
    checkIndex(index, int(mSegments.size()) - 1, __LINE__);
    recalcSegmentRects();
    return mSegments[index].segRect;
}

QRectF QVXExcelTabsView::segmentCloseRect(int index)
{
    checkIndex(index, int(mSegments.size()) - 1, __LINE__);
    recalcSegmentRects();
    return mSegments[index].closeRect;
}

int QVXExcelTabsView::segmentFromPoint(const QPointF& point)
{
    recalcSegmentRects();
    for (int i = 0; i < mSegments.size(); ++i) {
        if (holds(mSegments[i].segRect, point))
            return i;
    }
    return NotFound;
}

void QVXExcelTabsView::recalcSegmentRects()
{
    if (!mRebuildSegments)
        return;
    mRebuildSegments = false;

    // Worked out with the origin at the bottom left, as the artwork is laid out; stored flipped.
    const Artwork& art = artwork();
    const int count = int(mSegments.size());
    const int last = count - 1;
    const int selected = mSelectedSegment;
    const double stripHeight = height();
    double x = mMargin;
    for (int i = 0; i < count; ++i) {
        Segment& segment = mSegments[i];
        const double textWidth = QFontMetricsF(labelFont(i == selected)).horizontalAdvance(segment.name);

        double left;
        double right;
        const QImage* rightImage;
        if (i == selected) {
            left = i == 0 ? art.selectedLeftOpen.width() : halfWidth(art.selectedLeft);
            rightImage = i == last ? &art.selectedRightOpen : &art.selectedRight;
            right = i == last ? rightImage->width() : halfWidth(*rightImage);
        } else {
            if (selected >= 0 && i == selected + 1)
                left = halfWidth(art.selectedRight);
            else
                left = i == 0 ? art.openLeft.width() : halfWidth(art.leftRight);
            rightImage = i == last ? &art.openRight : &art.leftRight;
            right = i == last ? rightImage->width() : halfWidth(*rightImage);
        }

        double width = left + right + std::trunc(textWidth + 2);
        if (segment.closable != NotClosable) {
            const double closeWidth = art.close.width();
            const double closeHeight = art.close.height();
            const double closeY = (rightImage->height() - closeHeight) / 2;
            segment.closeRect = QRectF(x + left, stripHeight - closeY - closeHeight, closeWidth, closeHeight);
            width += std::trunc(closeWidth + 3);
        } else {
            segment.closeRect = QRectF();
        }
        segment.segRect = QRectF(x, 0, width, stripHeight);
        x += width - 1;  // neighbouring tabs share one point
    }
}

void QVXExcelTabsView::invalidateTabsFromIndex(int /*index*/)
{
    // Whatever changed, the whole strip is redone: every later tab may have moved.
    mRebuildSegments = true;
    update();
    // A close box lights up only while the pointer is over it; after the tabs moved that may be
    // another tab's close box, or none.
    mRolloverCloserSegment = underMouse() ? closeBoxAt(mapFromGlobal(QCursor::pos())) : -1;
}

bool QVXExcelTabsView::inCloseBox(int index, const QPointF& point)
{
    recalcSegmentRects();
    const Segment& segment = mSegments[index];
    return segment.closable != NotClosable && holds(enlarged(segment.closeRect, 2), point);
}

int QVXExcelTabsView::closeBoxAt(const QPointF& point)
{
    for (int i = 0; i < mSegments.size(); ++i) {
        if (inCloseBox(i, point))
            return i;
    }
    return -1;
}

// ---- Drawing ---------------------------------------------------------------------------

void QVXExcelTabsView::paintEvent(QPaintEvent* /*event*/)
{
    const Artwork& art = artwork();
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(QRectF(rect()), art.background);

    const double stripHeight = height();
    // Images sit on the strip's bottom edge in their own size.
    auto drawAt = [&](const QImage& image, double x) {
        painter.drawImage(QPointF(x, stripHeight - image.height()), image);
    };

    const int count = int(mSegments.size());
    const int last = count - 1;
    const int selected = mSelectedSegment;
    double x = mMargin;
    for (int i = 0; i < count; ++i) {
        const Segment& segment = mSegments[i];
        const bool isSelected = i == selected;
        const QFont& font = labelFont(isSelected);
        double bodyWidth = std::trunc(QFontMetricsF(font).horizontalAdvance(segment.name) + 1);
        const QImage* closeImage = nullptr;
        double labelOffset = 0;
        if (segment.closable != NotClosable) {
            closeImage = &art.closeImage(segment.closable, i == mClickedCloserSegment, i == mRolloverCloserSegment);
            labelOffset = std::trunc(closeImage->width() + 3);
            bodyWidth += labelOffset;
        }

        // Every boundary between two tabs is drawn once: by the selected tab's own cap next to
        // it, otherwise by the right-hand tab.
        const QImage* leftCap = nullptr;
        if (isSelected)
            leftCap = i == 0 ? &art.selectedLeftOpen : &art.selectedLeft;
        else if (!(selected >= 0 && i == selected + 1))
            leftCap = i == 0 ? &art.openLeft : &art.leftRight;
        if (leftCap) {
            drawAt(*leftCap, x);
            x += leftCap->width();
        }

        const QImage& body = isSelected ? art.selectedMiddle : art.middle;
        const QRectF bodyRect(x, stripHeight - body.height(), bodyWidth, body.height());
        painter.drawImage(bodyRect, body);
        painter.setFont(font);
        painter.setPen(Qt::black);  // the artwork is light whatever the desktop's colours
        painter.drawText(bodyRect.adjusted(labelOffset, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         segment.name);
        if (closeImage) {
            const double closeY = std::floor((body.height() - closeImage->height()) / 2.0);
            painter.drawImage(QPointF(x, stripHeight - closeY - closeImage->height()), *closeImage);
        }
        x += bodyWidth;

        const QImage* rightCap = nullptr;
        if (isSelected)
            rightCap = i == last ? &art.selectedRightOpen : &art.selectedRight;
        else if (i == last)
            rightCap = &art.openRight;
        if (rightCap) {
            drawAt(*rightCap, x);
            x += rightCap->width();
        }
    }
}

// ---- Mouse -----------------------------------------------------------------------------

void QVXExcelTabsView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton ||
        (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier))) {
        event->accept();
        showTabMenu(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    const QPointF point = event->position();
    recalcSegmentRects();
    for (int i = 0; i < mSegments.size(); ++i) {
        if (inCloseBox(i, point)) {
            // Tracked until the release: only a release inside the close box closes the tab.
            mTrackingCloserSegment = i;
            mClickedCloserSegment = i;
            update();
            return;
        }
        if (holds(mSegments[i].segRect, point)) {
            setSelectedSegment(i);
            sendAction(mAction);
            return;
        }
    }
}

void QVXExcelTabsView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF point = event->position();
    if (mTrackingCloserSegment >= 0) {
        if (mTrackingCloserSegment >= mSegments.size())
            return;
        const int pressed = inCloseBox(mTrackingCloserSegment, point) ? mTrackingCloserSegment : -1;
        if (pressed != mClickedCloserSegment) {
            mClickedCloserSegment = pressed;
            update();
        }
        return;
    }
    if (event->buttons() != Qt::NoButton)
        return;
    const int rollover = closeBoxAt(point);
    if (rollover != mRolloverCloserSegment) {
        mRolloverCloserSegment = rollover;
        update();
    }
}

void QVXExcelTabsView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || mTrackingCloserSegment < 0)
        return;
    const int segment = mTrackingCloserSegment;
    const bool pressed = mClickedCloserSegment == segment;
    mTrackingCloserSegment = -1;
    mClickedCloserSegment = -1;
    update();
    if (pressed && segment < mSegments.size())
        AppKit::CatchAtBoundary("QVXExcelTabsView::closeSegment", [&] { closeSegment(segment); });
}

void QVXExcelTabsView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || (event->modifiers() & Qt::ControlModifier)) {
        mousePressEvent(event);
        return;
    }
    // The first click of the pair has already selected the tab.
    event->accept();
    if (mTarget && !mDoubleAction.isEmpty())
        sendAction(mDoubleAction);
}

void QVXExcelTabsView::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu already came up on the press of the secondary button.
    event->accept();
}

void QVXExcelTabsView::leaveEvent(QEvent* event)
{
    if (mRolloverCloserSegment >= 0) {
        mRolloverCloserSegment = -1;
        update();
    }
    QWidget::leaveEvent(event);
}

bool QVXExcelTabsView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = segmentFromPoint(help->pos());
        if (index != NotFound && !mSegments[index].toolTip.isEmpty()) {
            QToolTip::showText(help->globalPos(), AppKit::PlainToolTip(mSegments[index].toolTip), this,
                               mSegments[index].segRect.toAlignedRect());
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    if (event->type() == QEvent::ParentChange)
        attachToScrollArea();
    if (event->type() == QEvent::Resize)
        mRebuildSegments = true;  // tabs are as high as the strip
    return QWidget::event(event);
}

void QVXExcelTabsView::sendAction(const QString& selector)
{
    if (!mTarget || selector.isEmpty())
        return;
    if (AppKit::App())
        AppKit::App()->sendAction(selector, mTarget, this);
}

void QVXExcelTabsView::closeSegment(int /*index*/)
{
}

// ---- The tab menu ----------------------------------------------------------------------

void QVXExcelTabsView::showTabMenu(const QPoint& globalPos)
{
    if (mSegments.isEmpty()) {
        if (AppKit::App())
            AppKit::App()->beep();
        return;
    }
    auto* menu = new QMenu(QStringLiteral("Tabs"), this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QFont font = menu->font();
    font.setPointSizeF(10);
    menu->setFont(font);
    populateMenuWithTabs(menu);
    menu->popup(globalPos);
}

void QVXExcelTabsView::populateMenuWithTabs(QMenu* menu)
{
    if (mSegments.isEmpty())
        return;
    if (!menu->actions().isEmpty())
        menu->addSeparator();
    for (int i = 0; i < mSegments.size(); ++i) {
        QAction* item = menu->addAction(mSegments[i].name);
        item->setData(i);
        if (i == mSelectedSegment) {
            item->setCheckable(true);
            item->setChecked(true);
        }
        connect(item, &QAction::triggered, this, [this, item] { doSelectSegment(item); });
    }
}

void QVXExcelTabsView::doSelectSegment(QObject* sender)
{
    const auto* item = qobject_cast<QAction*>(sender);
    if (!item)
        return;
    bool isIndex = false;
    const int index = item->data().toInt(&isIndex);
    // A menu made before the tabs changed may name a tab that is gone.
    if (!isIndex || index < 0 || index >= mSegments.size())
        return;
    setSelectedSegment(index);
    sendAction(mAction);
}

// ---- Scrolling -------------------------------------------------------------------------

QScrollArea* QVXExcelTabsView::makeScrollArea(QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(false);
    area->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    area->setFocusPolicy(Qt::NoFocus);
    return area;
}

QAbstractScrollArea* QVXExcelTabsView::enclosingScrollArea() const
{
    QWidget* viewport = parentWidget();
    if (!viewport)
        return nullptr;
    auto* area = qobject_cast<QAbstractScrollArea*>(viewport->parentWidget());
    return area && area->viewport() == viewport ? area : nullptr;
}

void QVXExcelTabsView::attachToScrollArea()
{
    QAbstractScrollArea* area = enclosingScrollArea();
    if (area == mScrollArea)
        return;
    disconnect(mScrollConnection);
    mScrollArea = area;
    if (area) {
        // The horizontal range changes whenever the visible width does, after the scroll area
        // has laid out its viewport.
        mScrollConnection = connect(area->horizontalScrollBar(), &QScrollBar::rangeChanged, this,
                                    [this] { scrollFrameDidChange(); });
    }
}

QRectF QVXExcelTabsView::visibleRect() const
{
    if (!mScrollArea)
        return QRectF(rect());
    const double x = mScrollArea->horizontalScrollBar()->value();
    return QRectF(x, 0, mScrollArea->viewport()->width(), height()).intersected(QRectF(rect()));
}

void QVXExcelTabsView::scrollToX(double x)
{
    if (mScrollArea)
        mScrollArea->horizontalScrollBar()->setValue(int(std::lround(x)));
}

void QVXExcelTabsView::scrollRectToVisible(const QRectF& rect)
{
    if (!mScrollArea)
        return;
    const QRectF visible = visibleRect();
    double left = visible.left();
    if (rect.left() < visible.left())
        left = rect.left();
    else if (rect.right() > visible.right())
        left = std::min(rect.left(), rect.right() - visible.width());
    scrollToX(left);
}

void QVXExcelTabsView::scrollToSelection()
{
    if (!mScrollArea)
        return;
    if (mSelectedSegment < 0 || mSelectedSegment >= mSegments.size()) {
        scrollRectToVisible(QRectF());
        return;
    }
    const QRectF target = segmentRect(mSelectedSegment);
    const QRectF visible = visibleRect();
    const double lastRight = segmentRect(int(mSegments.size()) - 1).right();
    if (visible.left() > 0 && visible.right() > lastRight) {
        // Space shows after the last tab: pull the tabs back, but never past the first; then
        // the selected tab still has to come into view.
        const double overshoot = visible.right() - lastRight;
        scrollToX(visible.left() - std::min(overshoot, visible.left()));
    }
    const bool atEnd = mSelectedSegment == 0 || mSelectedSegment == mSegments.size() - 1;
    scrollRectToVisible(atEnd ? target : target.adjusted(-10, 0, 10, 0));
}

void QVXExcelTabsView::scrollFrameDidChange()
{
    if (mSegments.isEmpty() || !mScrollArea)
        return;
    const QRectF selectedRect = mSelectedSegment >= 0 ? segmentRect(mSelectedSegment) : QRectF();
    QRectF visible = visibleRect();
    const bool selectionWasVisible = selectedRect.intersects(visible);
    const double lastRight = segmentRect(int(mSegments.size()) - 1).right();
    if (visible.left() > 0 && visible.right() > lastRight)
        scrollToX(visible.left() - (visible.right() - lastRight));
    if (selectionWasVisible) {
        const bool atEnd = mSelectedSegment == 0 || mSelectedSegment == mSegments.size() - 1;
        scrollRectToVisible(atEnd ? selectedRect : selectedRect.adjusted(-10, 0, 10, 0));
    }
}

#include "moc_QVXExcelTabsView.cpp"
