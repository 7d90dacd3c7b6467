#pragma once
// The split view of a script window's result drawer: the result, stack, variables and
// expressions panes stacked top to bottom. Dragging one of its dividers pushes the panes on
// the far side along instead of stopping at the pane next to it: dragging up past the pane
// above shrinks that pane to nothing and then the panes above it, dragging down past the
// pane below shrinks the panes further down. Double clicks on a divider do nothing.
//
// The pane arithmetic is kept in static functions over a list of pane heights so it can be
// reasoned about (and tested) without a window; the member forms apply it to the live panes.
#include "Views/BarViews/QVXSplitView.h"

#include <vector>

class ResultDrawerSplitView : public QVXSplitView {
    Q_OBJECT
public:
    // Pane heights, top to bottom.
    using PaneHeights = std::vector<double>;

    explicit ResultDrawerSplitView(QWidget* parent = nullptr);

    // Pane `index` gets `height` (never below nothing); the divider after it moves and the
    // pane below takes the difference, which it can give only down to nothing. An index
    // without a pane below changes nothing.
    static void setDivisionHeight(PaneHeights& heights, int index, double height);
    // Adds `newSize` (an amount, usually negative) to pane `index`, not below nothing; what
    // the pane cannot give is taken from the panes above it, nearest first. The pane below
    // `index` gets the room.
    static void adjustHeightForPreceedingSubView(PaneHeights& heights, int index, double newSize);
    // Grows pane `index` by `delta` (not below nothing) at the expense of the pane below; when
    // that pane is shorter than `delta`, the panes further down give the rest, nearest first.
    static void adjustHeightForFollowingSubView(PaneHeights& heights, int index, double delta);

    // The same on the live panes.
    void adjustHeightForPreceedingSubView(int index, double newSize);
    void adjustHeightForFollowingSubView(int index, double delta);

    // Divider dragging, in the view's coordinates (y grows downwards). `beginDividerDrag`
    // finds the divider at or above `y` (false when there is none) and remembers the upper
    // pane and where it was grabbed; `dragDividerTo` is one step of the drag; the drag ends
    // with `endDividerDrag`.
    bool beginDividerDrag(double y);
    void dragDividerTo(double y);
    void endDividerDrag();
    bool isDraggingDivider() const { return m_upperPane >= 0; }

    // Heights for the panes to take once the splitter is laid out with a height of its own (a
    // closed drawer's splitter has none to divide yet): pane `kept`, and the panes kept by the
    // calls before, get their heights as far as the room goes, top to bottom; the other panes
    // share what is left in proportion to their heights.
    void keepHeightOnceLaidOut(const QList<int>& heights, int kept);

protected:
    QSplitterHandle* createHandle() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    PaneHeights paneHeights() const;
    void setPaneHeights(const PaneHeights& heights);
    double paneTop(int index) const;

    QList<int> m_heightsOnceLaidOut;
    QList<int> m_keptOnceLaidOut;
    int m_upperPane = -1;
    double m_grabOffset = 0.0;
};
