/*
 * Lets the user drag dividers in a vertical splitter so that a pane squeezed to nothing passes the
 * rest of the movement on to panes further away. Handle and view both feed beginDividerDrag,
 * dragDividerTo and endDividerDrag, which share m_upperPane (-1 when idle) and m_grabOffset. Each
 * step reads the sizes into a list of doubles, shifts height between neighbours there and writes
 * the rounded list back. Apart from dragging, heights can be stored ahead of time and are applied
 * once, at a later resize.
 */
#include "ScriptDocument/ResultDrawerSplitView.h"

#include <QMouseEvent>
#include <QSplitterHandle>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// A divider that hands its drags to the split view's own tracking.
class ResultDrawerHandle : public QSplitterHandle {
public:
    ResultDrawerHandle(Qt::Orientation orientation, ResultDrawerSplitView* parent)
        : QSplitterHandle(orientation, parent), m_view(parent)
    {
    }

protected:
    // Drags are measured in the split view's coordinates, the same as paneTop uses. The handle's
    // own would not do, because the handle moves along with the drag.
    double viewY(const QMouseEvent* event) const { return mapTo(m_view, event->position()).y(); }

    void mousePressEvent(QMouseEvent* event) override
    {
        // Accepting keeps the event from going on to the split view, whose own mouse methods would
        // otherwise handle the same drag a second time.
        event->accept();
        if (event->button() == Qt::LeftButton)
            m_view->beginDividerDrag(viewY(event));
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        event->accept();
        if (m_view->isDraggingDivider())
            m_view->dragDividerTo(viewY(event));
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        event->accept();
        if (m_view->isDraggingDivider()) {
            m_view->dragDividerTo(viewY(event));
            m_view->endDividerDrag();
        }
    }
    // A double click is no drag (the default would take it as a second press).
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }

private:
    ResultDrawerSplitView* m_view;
};

}  // namespace

ResultDrawerSplitView::ResultDrawerSplitView(QWidget* parent) : QVXSplitView(Qt::Vertical, parent)
{
    // QSplitter raises a size below a pane's minimum to that minimum, unless the pane may collapse
    // and is given 0. Closing a pane by dragging depends on that exception.
    setChildrenCollapsible(true);
}

// Moves the border between a pane and the one below it, leaving their sum unchanged. With 100 and
// 50, a wish for 180 is clamped to 150 and gives 150 and 0. The last pane has no partner, so
// nothing happens for it.
void ResultDrawerSplitView::setDivisionHeight(PaneHeights& heights, int index, double height)
{
    if (index < 0 || index + 1 >= int(heights.size()))
        return;
    const double both = heights[size_t(index)] + heights[size_t(index) + 1];
    const double upper = std::clamp(height, 0.0, std::max(0.0, both));
    heights[size_t(index)] = upper;
    heights[size_t(index) + 1] = both - upper;
}

// newSize is a change, not a size. Take heights 100, 50, 200, index 1 and -70: pane 1 can give
// only 50, so rest is -20 and pane 0 shrinks to 80, which lifts pane 1 to 70. The final division
// then hands all 70 down, giving 80, 0, 270.
void ResultDrawerSplitView::adjustHeightForPreceedingSubView(PaneHeights& heights, int index, double newSize)
{
    if (index < 0 || index >= int(heights.size()))
        return;
    const double height = heights[size_t(index)];
    const double newHeight = std::max(0.0, height + newSize);
    // What this pane could not give up comes from the panes above.
    const double rest = height - newHeight + newSize;
    if (rest < 0 && index >= 1)
        adjustHeightForPreceedingSubView(heights, index - 1, rest);
    setDivisionHeight(heights, index, newHeight);
}

// Take heights 100, 30, 200, index 0 and delta 50: the pane below is 20 short, so the recursion
// first grows it to 50 at the cost of the third. The division then gives 150, 0, 180. The
// recursion must come first, since setDivisionHeight can only take what the next pane holds at
// that moment.
void ResultDrawerSplitView::adjustHeightForFollowingSubView(PaneHeights& heights, int index, double delta)
{
    if (index < 0 || index + 1 >= int(heights.size()))
        return;
    const double newHeight = std::max(0.0, heights[size_t(index)] + delta);
    // The pane below is too short to give the room: the panes further down give the rest.
    const double below = heights[size_t(index) + 1];
    if (below < delta && index + 2 < int(heights.size()))
        adjustHeightForFollowingSubView(heights, index + 1, delta - below);
    setDivisionHeight(heights, index, newHeight);
}

ResultDrawerSplitView::PaneHeights ResultDrawerSplitView::paneHeights() const
{
    PaneHeights heights;
    for (int size : sizes())
        heights.push_back(size);
    return heights;
}

void ResultDrawerSplitView::setPaneHeights(const PaneHeights& heights)
{
    QList<int> rounded;
    for (double height : heights)
        rounded << int(std::lround(height));
    setSizes(rounded);
}

void ResultDrawerSplitView::adjustHeightForPreceedingSubView(int index, double newSize)
{
    PaneHeights heights = paneHeights();
    adjustHeightForPreceedingSubView(heights, index, newSize);
    setPaneHeights(heights);
}

void ResultDrawerSplitView::adjustHeightForFollowingSubView(int index, double delta)
{
    PaneHeights heights = paneHeights();
    adjustHeightForFollowingSubView(heights, index, delta);
    setPaneHeights(heights);
}

double ResultDrawerSplitView::paneTop(int index) const
{
    return widget(index)->geometry().top();
}

bool ResultDrawerSplitView::beginDividerDrag(double y)
{
    m_upperPane = -1;
    // The divider lies above the first pane whose top edge is at or below the click.
    for (int index = 1; index < count(); ++index) {
        if (paneTop(index) >= y) {
            // Worked out from the upper pane's size, so the offset is how far into the divider the
            // click fell. With the upper pane at 0 and 100 high, a click at 102 gives 2; dragging
            // to 152 then asks for 150, and the divider does not jump to the pointer.
            const double upperBottom = paneTop(index - 1) + sizes().value(index - 1);
            m_upperPane = index - 1;
            m_grabOffset = y - upperBottom;
            return true;
        }
    }
    return false;
}

void ResultDrawerSplitView::dragDividerTo(double y)
{
    const int upper = m_upperPane;
    if (upper < 0 || upper + 1 >= count())
        return;
    const double height = sizes().value(upper);
    const double wanted = y - paneTop(upper) - m_grabOffset;
    if (wanted < 0) {
        // Past the top of the upper pane: it closes and the panes above it give the rest.
        adjustHeightForPreceedingSubView(upper, wanted - height);
    } else if (upper + 2 < count()) {
        // With two or more panes below, growth may reach past the next one. With only one below,
        // the plain division in the last branch is enough, as there is nowhere further to take
        // room from.
        adjustHeightForFollowingSubView(upper, wanted - height);
    } else {
        PaneHeights heights = paneHeights();
        setDivisionHeight(heights, upper, wanted);
        setPaneHeights(heights);
    }
}

void ResultDrawerSplitView::endDividerDrag()
{
    m_upperPane = -1;
}

// A later call replaces the heights but adds to the kept panes, so several panes can be held
// before the layout happens. An empty height list is never applied.
void ResultDrawerSplitView::keepHeightOnceLaidOut(const QList<int>& heights, int kept)
{
    m_heightsOnceLaidOut = heights;
    if (!m_keptOnceLaidOut.contains(kept))
        m_keptOnceLaidOut.append(kept);
}

void ResultDrawerSplitView::resizeEvent(QResizeEvent* event)
{
    QVXSplitView::resizeEvent(event);
    // Waits for a resize while the view is visible and has a height, because before that sizes()
    // has no real room to share out.
    if (m_heightsOnceLaidOut.isEmpty() || !isVisible() || height() <= 0)
        return;
    // Both lists are emptied as they are taken, so the stored heights are used once and later
    // resizes leave the panes to QSplitter.
    const QList<int> wanted = std::exchange(m_heightsOnceLaidOut, {});
    const QList<int> kept = std::exchange(m_keptOnceLaidOut, {});
    QList<int> heights = sizes();
    int room = 0;
    for (int each : heights)
        room += each;
    int sharesOfOthers = 0;
    int lastOther = -1;
    for (int index = 0; index < heights.size(); ++index) {
        if (kept.contains(index)) {
            // Kept panes are served first, in index order, each from what is left. With 900 in
            // all, wanted 300, 100, 100 and pane 2 kept, pane 2 gets 100 and the other two share
            // 800 in the ratio 3 to 1: 600 and 200.
            heights[index] = std::clamp(wanted.value(index), 0, room);
            room -= heights[index];
        } else {
            sharesOfOthers += std::max(0, wanted.value(index));
            lastOther = index;
        }
    }
    if (lastOther < 0) {
        // When every pane is kept there is none to absorb the difference, so the last one takes
        // the remaining room.
        if (!heights.isEmpty())
            heights.last() += room;
    } else {
        int left = room;
        for (int index = 0; index < heights.size(); ++index) {
            if (kept.contains(index))
                continue;
            const int share = sharesOfOthers > 0
                                  ? int(std::lround(double(room) * std::max(0, wanted.value(index)) / sharesOfOthers))
                                  : 0;
            // The last unkept pane takes the remainder, so rounding loses no pixel: 100 shared
            // equally by three gives 33, 33, 34. The minimum guards against rounding up too often:
            // 2 shared equally by four rounds to 1 each, and the third has to get 0.
            heights[index] = index == lastOther ? left : std::min(share, left);
            left -= heights[index];
        }
    }
    setSizes(heights);
}

QSplitterHandle* ResultDrawerSplitView::createHandle()
{
    return new ResultDrawerHandle(orientation(), this);
}

void ResultDrawerSplitView::mousePressEvent(QMouseEvent* event)
{
    // Returns false when no pane's top edge lies at or below the click; the base class then gets
    // the press.
    if (event->button() == Qt::LeftButton && beginDividerDrag(event->position().y()))
        event->accept();
    else
        QVXSplitView::mousePressEvent(event);
}

void ResultDrawerSplitView::mouseMoveEvent(QMouseEvent* event)
{
    if (isDraggingDivider())
        dragDividerTo(event->position().y());
    else
        QVXSplitView::mouseMoveEvent(event);
}

void ResultDrawerSplitView::mouseReleaseEvent(QMouseEvent* event)
{
    if (isDraggingDivider()) {
        // Takes in the release position before the drag ends, because endDividerDrag resets
        // m_upperPane and dragDividerTo does nothing after that.
        dragDividerTo(event->position().y());
        endDividerDrag();
    } else {
        QVXSplitView::mouseReleaseEvent(event);
    }
}

void ResultDrawerSplitView::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

#include "moc_ResultDrawerSplitView.cpp"
