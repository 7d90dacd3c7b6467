#pragma once
// A scroll view that draws the keyboard focus ring around itself while the active window's
// focus (its first responder) is the scroll view or a widget inside it.
//
// Windows announce a change of first responder by posting
// QVXFocusRectScrollViewResponderChanged on the default notification centre: the object is the
// new responder (its QObject* address) and the user information holds the previous one under
// "oldResponder" (a QObject*, stored with QVariant::fromValue). The view only compares these with its own
// widgets and never follows them, so a stale or foreign pointer does no harm. It also checks
// again when its window becomes or stops being active and when Qt moves the keyboard focus
// into or out of it, so the ring follows the focus in windows that post nothing.
#include <QPointer>
#include <QScrollArea>
#include <QString>

inline const QString QVXFocusRectScrollViewResponderChanged = QStringLiteral("QVXFocusRectScrollViewResponderChanged");

class QVXFocusRectScrollView : public QScrollArea {
    Q_OBJECT
public:
    explicit QVXFocusRectScrollView(QWidget* parent = nullptr);
    ~QVXFocusRectScrollView() override;

    // Whether the ring is shown now.
    bool shouldDrawFocusRing() const { return mShouldDrawFocusRing; }

    // Re-evaluates the ring from the window's state: answers true when the ring's area had to
    // be redrawn (the first responder changed, or the window stopped being active).
    virtual bool needsDisplay();

    // Handles one responder-change notice: the new and previous responders as posted.
    void responderDidChange(const void* newResponder, const void* oldResponder);

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Whether `responder` is this view or a widget inside it, by address only.
    bool containsResponder(const void* responder) const;
    void showRing(bool on);

    bool mShouldDrawFocusRing = false;
    QPointer<QWidget> mLastResp;
    bool mHasLastResp = false;
    QWidget* mRing = nullptr;
    QMetaObject::Connection mFocusConnection;
};
