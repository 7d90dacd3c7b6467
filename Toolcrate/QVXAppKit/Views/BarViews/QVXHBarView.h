#pragma once
// A container that holds a content view and a bar along one of its edges. QVXHBarView puts a
// horizontal bar at the top or the bottom; QVXVBarView (a subclass) a vertical one at the left
// or the right. The bar can be hidden and shown, the content taking over its room, and a
// subclass that names a defaults key keeps that choice in the user defaults.
//
// The bar is either a bar view installed with setBarView(), or an area the subclass paints
// itself (it then answers barHeight()/barWidth() and paints inside calcBarFrame()).
//
// Subclasses configure the container through the hooks below, which they override:
// positionBarAtTop() has no default and raises "subclass responsibility" when it is needed and
// not overridden; so does barHeight() when there is no bar view to measure.
//
// Frames in this interface (calcContentFrame, calcBarFrame, tile) are in the container's own
// coordinates with the origin at the bottom-left corner and y growing upwards, so "the top" is
// the high-y edge; frameForRect() and rectForFrame() convert to and from widget coordinates.
//
// The container owns the views it holds. A content or bar view that is replaced is destroyed,
// unless the caller has given it another parent first.
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <optional>

class QVXHBarView : public QWidget {
    Q_OBJECT
public:
    explicit QVXHBarView(QWidget* parent = nullptr);
    ~QVXHBarView() override;

    // The user-defaults key under which the visibility is kept; null: it is not kept.
    virtual QString barDefaultsKey() const;
    // Whether the bar shows on first use (or always at first, without a defaults key).
    virtual bool isInitiallyVisible() const;
    // Whether the bar sits at the top (else at the bottom). Must be overridden.
    virtual bool positionBarAtTop() const;
    // The thickness of the bar: the bar view's height; must be overridden without a bar view.
    virtual double barHeight() const;

    QWidget* contentView() const;
    // Installs the content view framed to fill the content area; the previous one is removed.
    virtual void setContentView(QWidget* view);
    // The same, but the view keeps its own geometry.
    void setContentViewNoResize(QWidget* view);

    QWidget* barView() const;
    void setBarView(QWidget* view);

    bool isBarVisible() const;
    // Shows or hides the bar: the content view grows into the bar's room or gives it back,
    // keeping its insets within the content area. Stores the choice under barDefaultsKey().
    virtual void setBarVisible(bool visible);

    virtual QRectF calcContentFrame() const;
    virtual QRectF calcBarFrame() const;

    // Lays out content and bar after a change: the content view's frame moves and grows by
    // how much the content area changed since `previousContentFrame`. A subclass that paints
    // its own bar and changes its size takes calcContentFrame() before the change, makes it,
    // then calls tile() with that frame.
    void tile(const QRectF& previousContentFrame);

    // {"visible": bool} for callers that keep window states; restoreState() of a dictionary
    // without a Boolean "visible" changes nothing.
    QVariantMap saveState() const;
    void restoreState(const QVariantMap& state);

    // The container's bounds in its own coordinates: (0, 0, width, height).
    QRectF bounds() const;

    // Laid out by hand, the container has no layout to ask: it wants what its content wants,
    // or the usual size of a text area when the content cannot say.
    QSize sizeHint() const override;
    // Converts between frames (bottom-left origin) and widget rectangles (top-left origin).
    QRect rectForFrame(const QRectF& frame) const;
    QRectF frameForRect(const QRect& rect) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void installContentView(QWidget* view, bool fitToContentArea);
    // Brings the children in line with a size the container took since it last laid them
    // out (a hidden widget receives its resize event only when it is shown).
    void followSizeChange();
    bool owns(const QWidget* view) const;
    void discard(QWidget* view);
    bool readInitialVisibility() const;

    QPointer<QWidget> m_contentView;
    QPointer<QWidget> m_barView;
    // Decided on first use, when the subclass's hooks can be asked.
    mutable std::optional<bool> m_barVisible;
    QSize m_layoutSize;
};
