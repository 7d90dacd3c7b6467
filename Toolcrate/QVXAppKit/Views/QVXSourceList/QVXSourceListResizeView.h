#pragma once
// A resize handle in the bottom right corner of a source list's pane. Dragging it changes the
// width of the pane (the handle's nearest ancestor that sits in a split view with panes side
// by side), never below 80 pixels; the pane beside it gives or takes the difference. Presses
// elsewhere, or when the handle is not in such a split view, go to the widgets behind it.
#include <QPointer>
#include <QWidget>

class QSplitter;

class QVXSourceListResizeView : public QWidget {
    Q_OBJECT
public:
    explicit QVXSourceListResizeView(QWidget* parent = nullptr);
    ~QVXSourceListResizeView() override;

    static constexpr int kHandleWidth = 17;
    static constexpr int kHandleHeight = 23;
    static constexpr int kMinimumPaneWidth = 80;

    // The handle: 17 wide and 23 high in the bottom right corner.
    QRect handleRect() const;

    // The pane the handle resizes: this view or its nearest ancestor whose parent is a split
    // view with panes side by side; null when there is none.
    QWidget* paneToResize() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void updateCursor(const QPoint& position);
    void setPaneWidth(int width);

    QPointer<QWidget> m_pane;
    int m_paneWidthAtPress = 0;
    int m_neighbourWidthAtPress = 0;
    int m_pressX = 0;
};
