#pragma once
// The split view beside a source list: an 8-pixel divider drawn from images (a bar with a grip
// dimple in its middle), optional light lines along the divider's edges, and a drag that keeps
// 90 pixels on the divider's leading side and 60 on its trailing side.
//
// The drag limits come from the split-view delegate, which is the split view itself unless
// another one is set; a different delegate replaces them.
#include <QSplitter>

class QVXSourceListSplitView;

// What a split view asks of its delegate while a divider is dragged. Coordinates run along the
// split (x when the panes sit side by side, y when they are stacked); the defaults leave the
// proposed limits as they are.
class QVXSplitViewDelegate {
public:
    virtual ~QVXSplitViewDelegate() = default;
    // The lowest position divider `dividerIndex` (0 is the first) may be dragged to, given the
    // position where the pane before it would vanish.
    virtual qreal constrainMinCoordinate(QVXSourceListSplitView* splitView, qreal proposedMinimum, int dividerIndex);
    // The highest position, given the position where the pane after it would vanish.
    virtual qreal constrainMaxCoordinate(QVXSourceListSplitView* splitView, qreal proposedMaximum, int dividerIndex);
};

class QVXSourceListSplitView : public QSplitter, public QVXSplitViewDelegate {
    Q_OBJECT
public:
    explicit QVXSourceListSplitView(QWidget* parent = nullptr);
    explicit QVXSourceListSplitView(Qt::Orientation orientation, QWidget* parent = nullptr);
    ~QVXSourceListSplitView() override;

    static constexpr qreal kDividerThickness = 8.0;
    qreal dividerThickness() const { return kDividerThickness; }

    // Whether the panes sit side by side (the dividers stand upright).
    bool isVertical() const { return orientation() == Qt::Horizontal; }

    // Lines along the divider's first edge (left, or top when stacked) and its last edge
    // (right, or bottom).
    bool showTopLine() const { return m_topLine; }
    void setShowTopLine(bool show);
    bool showBottomLine() const { return m_bottomLine; }
    void setShowBottomLine(bool show);

    // The split-view delegate (the split view itself unless set); null leaves no limits. The
    // split view does not own it: it must outlive the split view or be replaced first.
    QVXSplitViewDelegate* splitViewDelegate() const { return m_delegate; }
    void setSplitViewDelegate(QVXSplitViewDelegate* delegate) { m_delegate = delegate; }

    // The split view's own limits: 90.0 after the proposed minimum, 60.0 before the maximum.
    qreal constrainMinCoordinate(QVXSourceListSplitView* splitView, qreal proposedMinimum, int dividerIndex) override;
    qreal constrainMaxCoordinate(QVXSourceListSplitView* splitView, qreal proposedMaximum, int dividerIndex) override;

    // Where a drag of divider `dividerIndex` to `proposed` puts it, within the delegate's
    // limits (the minimum wins when the two cross).
    int constrainedDividerPosition(int proposed, int dividerIndex);

    // Draws a divider filling `rect` (in the painter's coordinates): composed off screen from
    // the bar, the centred grip and the edge lines, then drawn in one step.
    virtual void drawDividerInRect(QPainter* painter, const QRect& rect);

protected:
    QSplitterHandle* createHandle() override;

private:
    void setUp();

    bool m_topLine = false;
    bool m_bottomLine = false;
    QVXSplitViewDelegate* m_delegate = nullptr;
};
