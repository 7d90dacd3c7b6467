#pragma once
// A split view with a one-point divider, drawn as a gray line, that widens to a seven-point
// bar while it is dragged. The divider can be grabbed up to three points to either side of
// it, over the neighbouring subviews: a single press there starts a divider drag instead of
// reaching the subview. Double clicks there go to the subview as usual.
#include "Views/BarViews/QVXSplitView.h"

class QVXSmallSplitView : public QVXSplitView {
    Q_OBJECT
public:
    explicit QVXSmallSplitView(QWidget* parent = nullptr);
    explicit QVXSmallSplitView(Qt::Orientation orientation, QWidget* parent = nullptr);
    ~QVXSmallSplitView() override;

    // 7 while a divider is dragged, else 1.
    double dividerThickness() const override;
    bool isDragging() const { return m_dragging; }

    // The divider whose grab area holds `point` (in this view's coordinates): the index of
    // the subview before it, or -1. The grab area spans the gap between two neighbouring
    // subviews across the whole view, enlarged by three points on every side.
    int dividerAt(const QPoint& point) const;

protected:
    QSplitterHandle* createHandle() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void start();
    bool beginDrag(const QPoint& globalPoint);
    void dragTo(const QPoint& globalPoint);
    void endDrag();
    void setDragging(bool dragging);
    int along(const QPoint& point) const;

    bool m_dragging = false;
    int m_dragHandle = -1;  // QSplitter's handle index: the subview after the divider
    int m_dragOffset = 0;
};
