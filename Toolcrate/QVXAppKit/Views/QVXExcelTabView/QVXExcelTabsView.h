#pragma once
// A strip of spreadsheet-style tabs along the bottom edge of a pane.
//
// Each tab has a label, an optional tooltip, an optional close box (plain, or in the style of
// an edited document) and an attached object. One tab is selected (or none: -1). A click on a
// tab selects it and sends the action to the target; a double click sends the double action;
// a click released inside a close box calls closeSegment(), which subclasses override (the
// strip never removes a tab by itself); a secondary click offers a menu of all tabs.
//
// The strip is meant to be the widget of a QScrollArea without scroll bars and to be much
// wider than it: the user never scrolls it, the strip scrolls itself so that the selected tab
// stays in view, and pulls the tabs back when the scroll area grows.
//
// All metrics follow from the sizes of the framework images the strip draws with; the layout
// is worked out lazily, after a change, by the next query, click or paint.
//
// Actions keep the kit's selector names: an action "tabClicked:" calls the target's slot or
// invokable `tabClicked(QObject* sender)` (or `tabClicked()`), with the strip as sender.
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <limits>

class QMenu;
class QAbstractScrollArea;
class QScrollArea;

class QVXExcelTabsView : public QWidget {
    Q_OBJECT
public:
    // What segmentFromPoint answers when no tab is there.
    static constexpr int NotFound = std::numeric_limits<int>::max();
    // The width of a strip in its scroll area: wider than any row of tabs.
    static constexpr int ScrolledWidth = 100000;

    // A scroll area as a strip is shown in: no scroll bars, frame, background or focus of its
    // own. Give it the strip (ScrolledWidth wide) as its widget and the strip's height.
    static QScrollArea* makeScrollArea(QWidget* parent);

    // Close-box kinds.
    enum Closable { NotClosable = 0, ClosablePlain = 1, ClosableEdited = 2 };

    explicit QVXExcelTabsView(QWidget* parent = nullptr);
    ~QVXExcelTabsView() override;

    // Tabs. Indices outside the ranges below raise the kit's parameter assertion.
    // `index` from 0 to the count. A null tooltip stores none; a kind of 0 stores no close box.
    void insertSegment(const QString& label, const QString& toolTip, int closable, int index);
    void insertSegment(const QString& label, int index);
    void deleteSegment(int index);
    void deleteAllSegments();
    // Appends tabs labelled "name" up to `count`, or removes the tabs from `count` on.
    void setSegmentCount(int count);
    int segmentCount() const;

    // -1 to count - 1.
    void setSelectedSegment(int index);
    int selectedSegment() const { return mSelectedSegment; }

    QString labelForSegment(int index) const;
    void setLabel(const QString& label, int index);
    QString toolTipForSegment(int index) const;  // null when none was set
    void setToolTip(const QString& toolTip, int index);
    int closableForSegment(int index) const;
    void setClosable(int closable, int index);
    // The strip does not own attached objects; an object that goes away reads as null.
    QObject* objectForSegment(int index) const;
    void setObject(QObject* object, int index);
    // The first tab holding that very object; -1 when none (and for null).
    int segmentForObject(const QObject* object) const;

    // Geometry in the strip's own coordinates (top-left origin).
    QRectF segmentRect(int index);
    QRectF segmentCloseRect(int index);  // the zero rectangle without a close box
    // The first tab from the left whose rectangle holds the point; NotFound when none.
    int segmentFromPoint(const QPointF& point);

    float margin() const { return mMargin; }
    void setMargin(float margin);

    QObject* target() const { return mTarget; }
    void setTarget(QObject* target) { mTarget = target; }
    QString action() const { return mAction; }
    void setAction(const QString& selector) { mAction = selector; }
    QString doubleAction() const { return mDoubleAction; }
    void setDoubleAction(const QString& selector) { mDoubleAction = selector; }

    // Called when a click in a tab's close box is released inside it. Does nothing here.
    virtual void closeSegment(int index);
    // Adds one item per tab (after a separator when the menu already has items); the selected
    // tab's item is checked. Each item's data is its tab's index.
    virtual void populateMenuWithTabs(QMenu* menu);

    // Keeps the selected tab in view inside the enclosing scroll area.
    void scrollToSelection();
    // The enclosing scroll area changed its size.
    void scrollFrameDidChange();

    // The fonts of labels: plain for ordinary tabs, bold for the selected one.
    static const QFont& labelFont(bool selected);

public slots:
    // Action of the tab menu's items: selects the tab whose index is the item's data, then
    // sends the action.
    void doSelectSegment(QObject* sender);

protected:
    // Marks the layout stale and redraws; tooltips and close-box hover follow the new layout.
    void invalidateTabsFromIndex(int index);
    // Brings the stored rectangles up to date when they are stale.
    void recalcSegmentRects();
    // The secondary click: the tab menu, or a beep when there are no tabs.
    virtual void showTabMenu(const QPoint& globalPos);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Segment {
        QString name;
        int closable = NotClosable;
        QString toolTip;
        QPointer<QObject> object;
        QRectF segRect;
        QRectF closeRect;
    };

    void checkIndex(int index, int limit, int line) const;
    // Stores the selection, redraws and scrolls, even when the index did not change.
    void applySelection(int index);
    void sendAction(const QString& selector);
    // The tab whose close box (with its two-point border) holds the point; -1 when none.
    int closeBoxAt(const QPointF& point);
    bool inCloseBox(int index, const QPointF& point);
    void attachToScrollArea();
    QAbstractScrollArea* enclosingScrollArea() const;
    QRectF visibleRect() const;
    void scrollRectToVisible(const QRectF& rect);
    void scrollToX(double x);

    int mSelectedSegment = -1;
    float mMargin = 3.0f;
    QList<Segment> mSegments;
    int mClickedCloserSegment = -1;
    int mRolloverCloserSegment = -1;
    bool mRebuildSegments = true;
    QPointer<QObject> mTarget;
    QString mAction;
    QString mDoubleAction;

    // The tab whose close box is being tracked from a press until the release; -1 when none.
    int mTrackingCloserSegment = -1;
    QPointer<QAbstractScrollArea> mScrollArea;
    QMetaObject::Connection mScrollConnection;
};
