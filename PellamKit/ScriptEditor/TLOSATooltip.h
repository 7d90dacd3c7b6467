#pragma once
// TLOSATooltip: the one expression tooltip of the process. A small frameless, floating, pale
// yellow window shown after a delay under the text the mouse rests on, with the text its view
// gives for that place. While it is visible it follows the mouse from one place to the next at
// once; it fades out when the mouse leaves, when the application is deactivated or when the
// view has nothing to say.
//
// States: idle (no window, no pending show), pending (a show scheduled, no window), shown (a
// window, not fading), fading (a window and the fade timer).
//
// Timers, the mouse position and whether the application is active come from an environment
// that tests replace, so the state machine runs on a fake clock.

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;

// What a view that owns tooltips answers.
class TLOSATooltipOwner {
public:
    virtual ~TLOSATooltipOwner() = default;
    // The text for the place at a point of the view (its widget coordinates); null for none.
    virtual QString stringForToolTip(QPointF point) = 0;
};

class TLOSATooltip : public QObject {
    Q_OBJECT
public:
    enum class State { Idle, Pending, Shown, Fading };

    // Timers and the world around the tooltip.
    class Environment {
    public:
        virtual ~Environment() = default;
        // Calls `fire` after `seconds` (again and again when repeating) until cancelled.
        virtual int schedule(double seconds, bool repeating, std::function<void()> fire) = 0;
        virtual void cancel(int timer) = 0;
        // The mouse in screen coordinates.
        virtual QPoint mouseLocation() const = 0;
        virtual bool applicationIsActive() const = 0;
    };

    static constexpr double kFadeInterval = 0.05;
    static constexpr double kFadeDivisor = 1.18;
    static constexpr double kShownAlpha = 0.9;
    static constexpr int kTextWidth = 330;

    static TLOSATooltip* instance();
    // Replaces the environment (null: the real one); the tooltip is cleared first.
    void setEnvironment(std::unique_ptr<Environment> environment);

    // Requests the tooltip for an area of a view (the view's widget coordinates).
    void showTooltipFor(QWidget* view, const QRectF& area);
    // Drops the request and hides the window, fading or at once.
    void clearTooltip(bool fade);
    // Asks the view again for the text of the visible tooltip.
    void refreshTooltip();

    QRectF tooltipArea() const { return mArea; }
    QWidget* tooltipView() const { return mView; }
    State state() const;
    // The window while there is one (for tests and screenshots), its text and opacity.
    QWidget* tooltipWindow() const { return mTooltipWindow; }
    QString tooltipText() const;
    double alphaValue() const { return mAlpha; }

    // The window frame for a text size under an area (both in screen coordinates), kept on
    // the visible frame of the screen.
    static QRect placeWindow(QSize textSize, const QRectF& area, const QRect& visibleFrame);

private:
    TLOSATooltip();
    ~TLOSATooltip() override;

    void showPendingTooltip();
    void fadeOutTooltip();
    void schedulePendingShow();
    void cancelPendingShow();
    void stopFade();
    void closeWindow();

    std::unique_ptr<Environment> mEnvironment;
    QPointer<QWidget> mView;
    QRectF mArea;
    int mPendingTimer = 0;
    int mFadeTimer = 0;
    QPointer<QWidget> mTooltipWindow;
    QLabel* mTooltipText = nullptr;
    double mAlpha = 0;
};
