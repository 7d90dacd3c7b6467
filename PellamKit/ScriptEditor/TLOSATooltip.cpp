/*
 * Runs the tooltip as a state machine whose state follows from one window pointer and two timer
 * numbers, one for the delayed show and one for the fade. A request stores the view and area and
 * starts the delay. When that ends, the view is asked for its text at the mouse, and the window is
 * filled and placed. Each failed check on that path leads to clearTooltip, which starts a
 * repeating fade that ends in closeWindow. Time, mouse and activity come only through the
 * environment, so timers must be cancelled in the environment that made them.
 */
#include "ScriptEditor/TLOSATooltip.h"

#include "Foundation/UserDefaults.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QScreen>
#include <QTimer>

namespace {

// Timers on the main event loop, the real mouse and the application's state.
class RealEnvironment : public TLOSATooltip::Environment {
public:
    int schedule(double seconds, bool repeating, std::function<void()> fire) override
    {
        // The timer has no parent; mTimers is what keeps track of it until cancel or the
        // destructor deletes it.
        auto* timer = new QTimer;
        timer->setSingleShot(!repeating);
        timer->setInterval(int(seconds * 1000 + 0.5));
        // Numbers start at 1 because the tooltip uses 0 for "no timer".
        const int id = ++mLastID;
        QObject::connect(timer, &QTimer::timeout, timer, [this, id, repeating, fire = std::move(fire)] {
            // A one-shot timer leaves the table before its callback runs, so the callback may
            // schedule again freely.
            if (!repeating)
                cancel(id);
            fire();
        });
        mTimers.insert(id, timer);
        timer->start();
        return id;
    }
    void cancel(int id) override
    {
        if (QTimer* timer = mTimers.take(id)) {
            timer->stop();
            // A callback may cancel its own timer, as the last fade step does. Deleting later
            // keeps the running lambda and its captures alive until it returns.
            timer->deleteLater();
        }
    }
    QPoint mouseLocation() const override { return QCursor::pos(); }
    bool applicationIsActive() const override
    {
        return QGuiApplication::applicationState() == Qt::ApplicationActive;
    }
    ~RealEnvironment() override
    {
        for (QTimer* timer : std::as_const(mTimers))
            delete timer;
    }

private:
    QHash<int, QTimer*> mTimers;
    int mLastID = 0;
};

// Pale yellow, as tool tips are.
const QColor kBackground = QColor::fromRgbF(1.0f, 254.0f / 255.0f, 198.0f / 255.0f, 1.0f);

}  // namespace

TLOSATooltip* TLOSATooltip::instance()
{
    // Made on first use and kept for the life of the process.
    static TLOSATooltip* shared = new TLOSATooltip;
    return shared;
}

TLOSATooltip::TLOSATooltip() : mEnvironment(std::make_unique<RealEnvironment>())
{
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive)
                clearTooltip(true);
        });
}

TLOSATooltip::~TLOSATooltip()
{
    clearTooltip(false);
}

// The pending and fade numbers mean something only to the old environment, so they are cancelled
// there before it is replaced.
void TLOSATooltip::setEnvironment(std::unique_ptr<Environment> environment)
{
    clearTooltip(false);
    mEnvironment = environment ? std::move(environment) : std::make_unique<RealEnvironment>();
}

// Derived, not stored. A window with both a fade and a pending show counts as fading.
TLOSATooltip::State TLOSATooltip::state() const
{
    if (mTooltipWindow)
        return mFadeTimer ? State::Fading : State::Shown;
    return mPendingTimer ? State::Pending : State::Idle;
}

QString TLOSATooltip::tooltipText() const
{
    return mTooltipText ? mTooltipText->text() : QString();
}

void TLOSATooltip::cancelPendingShow()
{
    if (mPendingTimer)
        mEnvironment->cancel(mPendingTimer);
    mPendingTimer = 0;
}

void TLOSATooltip::stopFade()
{
    if (mFadeTimer)
        mEnvironment->cancel(mFadeTimer);
    mFadeTimer = 0;
}

// Callers cancel an earlier pending show first, since the number stored here overwrites the old
// one. A negative delay counts as zero, which still goes through the timer.
void TLOSATooltip::schedulePendingShow()
{
    const double delay = Foundation::UserDefaults::standardUserDefaults().doubleForKey(
        QStringLiteral("PrefEditorExpressionToolTipDelay"));
    mPendingTimer = mEnvironment->schedule(std::max(delay, 0.0), false, [this] {
        mPendingTimer = 0;
        showPendingTooltip();
    });
}

// With no window the request waits for the delay. With one, the show is tried at once and the
// delay is used only if that try fails.
void TLOSATooltip::showTooltipFor(QWidget* view, const QRectF& area)
{
    cancelPendingShow();
    if (mTooltipWindow) {
        // Visible or fading: the window follows at once; a show after the delay is due only
        // when that left it fading or took it away.
        const bool wasShown = !mFadeTimer;
        mView = view;
        mArea = area;
        showPendingTooltip();
        if (mFadeTimer || (wasShown && !mTooltipWindow)) {
            // The failed show went through clearTooltip, which forgot the view and area, so both
            // are set again for the delayed try.
            mView = view;
            mArea = area;
            schedulePendingShow();
        }
        return;
    }
    clearTooltip(true);
    mView = view;
    mArea = area;
    schedulePendingShow();
}

// Checks everything anew, because the view may be gone, the mouse may have moved or the
// application may have been deactivated during the delay. It serves the delayed show, the
// immediate move and the refresh alike.
void TLOSATooltip::showPendingTooltip()
{
    cancelPendingShow();
    QWidget* view = mView;
    auto* owner = dynamic_cast<TLOSATooltipOwner*>(view);
    if (!view || !owner || !mEnvironment->applicationIsActive()) {
        clearTooltip(true);
        return;
    }
    const QPointF mouse = view->mapFromGlobal(QPointF(mEnvironment->mouseLocation()));
    if (!mArea.contains(mouse)) {
        clearTooltip(true);
        return;
    }
    const QString text = owner->stringForToolTip(mouse);
    // Only a null string means no tooltip; an empty one that is not null passes.
    if (text.isNull()) {
        clearTooltip(true);
        return;
    }
    // The fade stops only once there is text to show. A fading window is then reused, and its
    // opacity is set back to kShownAlpha below.
    stopFade();

    if (!mTooltipWindow) {
        auto* window = new QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                                                | Qt::WindowDoesNotAcceptFocus);
        window->setObjectName(QStringLiteral("TLOSATooltip"));
        window->setAttribute(Qt::WA_ShowWithoutActivating);
        window->setAutoFillBackground(true);
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window, kBackground);
        palette.setColor(QPalette::WindowText, Qt::black);
        window->setPalette(palette);
        mTooltipText = new QLabel(window);
        mTooltipText->setWordWrap(true);
        mTooltipText->setTextFormat(Qt::PlainText);
        mTooltipText->setFont(QApplication::font("QTipLabel"));
        mTooltipText->setPalette(palette);
        mTooltipWindow = window;
    }

    // The text laid out at the layout width: one short line makes a small window, longer texts
    // wrap.
    mTooltipText->setText(text);
    const QFontMetrics metrics(mTooltipText->font());
    const QRect bounds = metrics.boundingRect(QRect(0, 0, kTextWidth, 100000), Qt::TextWordWrap, text);
    // A word too long to wrap can make the bounds wider than the layout width, hence the cap.
    const QSize textSize(std::min(bounds.width(), kTextWidth), bounds.height());
    // These paddings must agree with placeWindow, which adds the same 12 to the width and 2 to the
    // height. A text of 100 by 16 gets a label of 112 by 16 in a window of 112 by 18.
    mTooltipText->setGeometry(0, 2, textSize.width() + 12, textSize.height());
    mTooltipText->setContentsMargins(6, 0, 6, 0);

    // The area on screen, clipped to the part of the view that shows.
    const QRectF visible = view->rect();
    // Clipping keeps the window centred under what the user can see of a partly scrolled-out area.
    const QRectF clipped = mArea.intersected(visible);
    const QRectF onScreen(view->mapToGlobal(clipped.topLeft()), clipped.size());
    QScreen* screen = view->screen() ? view->screen() : QGuiApplication::primaryScreen();
    const QRect frame = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 20, 1 << 20);
    mTooltipWindow->setGeometry(placeWindow(textSize, onScreen, frame));
    mAlpha = kShownAlpha;
    mTooltipWindow->setWindowOpacity(mAlpha);
    mTooltipWindow->show();
    mTooltipWindow->raise();
    mTooltipWindow->update();
}

// For a 100 by 16 text under an area at (200, 50) sized 40 by 14, x is 200 + 20 - 56 = 164 and y
// is 64 + 6 = 70. On a 1080 high frame starting at 0, an area from 1050 to 1064 would give 1070 +
// 18 = 1088, so the window goes above, at 1050 - 8 - 18 = 1024.
QRect TLOSATooltip::placeWindow(QSize textSize, const QRectF& area, const QRect& visibleFrame)
{
    const int width = textSize.width() + 12;
    const int height = textSize.height() + 2;
    int x = int(std::floor(area.x() + area.width() / 2 - width / 2.0));
    // Its top edge 6 points below the area; above the area, 8 points clear of it, when it
    // would reach past the bottom of the screen.
    int y = int(std::ceil(area.bottom())) + 6;
    const int right = visibleFrame.x() + visibleFrame.width() - 5;
    if (x + width > right)
        x = right - width;
    else if (x < visibleFrame.x() + 5)
        x = visibleFrame.x() + 5;
    if (y + height > visibleFrame.y() + visibleFrame.height())
        y = int(std::floor(area.top())) - 8 - height;
    return QRect(x, y, width, height);
}

void TLOSATooltip::clearTooltip(bool fade)
{
    mView = nullptr;
    mArea = QRectF();
    cancelPendingShow();
    if (!mTooltipWindow)
        return;
    if (fade) {
        // A second clear during a fade keeps the running timer, so the fade goes on from its
        // present opacity.
        if (!mFadeTimer)
            mFadeTimer = mEnvironment->schedule(kFadeInterval, true, [this] { fadeOutTooltip(); });
        return;
    }
    closeWindow();
}

void TLOSATooltip::closeWindow()
{
    stopFade();
    if (mTooltipWindow) {
        mTooltipWindow->hide();
        delete mTooltipWindow.data();
    }
    // The label was a child of the window and was deleted with it, so the plain pointer must be
    // cleared; the window's QPointer clears itself.
    mTooltipText = nullptr;
    mAlpha = 0;
}

void TLOSATooltip::fadeOutTooltip()
{
    if (!mTooltipWindow) {
        stopFade();
        return;
    }
    // From 0.9, fourteen divisions by 1.18 bring the opacity to about 0.089, and the fifteenth
    // tick closes the window: about 0.75 seconds at 0.05 a tick.
    if (mAlpha > 0.1) {
        mAlpha /= kFadeDivisor;
        mTooltipWindow->setWindowOpacity(mAlpha);
    } else {
        clearTooltip(false);
    }
}

void TLOSATooltip::refreshTooltip()
{
    // Without a window nothing happens, so a pending request keeps its delay.
    if (mTooltipWindow)
        showPendingTooltip();
}

#include "moc_TLOSATooltip.cpp"
