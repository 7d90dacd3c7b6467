#include "services/ProgressController.h"

#include "services/DisplayText.h"
#include "services/ProgressClock.h"

#include "Foundation/MainThread.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// The bar works in whole steps; the controller keeps the real range and value.
constexpr int kBarSteps = 10000;

// A message line: keeps the whole text and, when its paragraph style says so, shows it cut
// off at the end of the line with an ellipsis, so that long messages never widen the panel.
class TruncatingLabel : public QLabel {
public:
    TruncatingLabel()
    {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setTextFormat(Qt::PlainText);
    }

    void setAttributedText(const AttributedString& text)
    {
        mTruncates = !text.runs().empty() &&
                     text.runs().front().attributes.value(NSParagraphStyleAttributeName).toInt() ==
                         kLineBreakByTruncatingTail;
        setText(text.string());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect area = contentsRect();
        const QString shown = mTruncates ? fontMetrics().elidedText(text(), Qt::ElideRight, area.width()) : text();
        style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
    }

private:
    bool mTruncates = false;
};

// The panel window. Closing it or pressing Escape interrupts the operation; only the
// controller takes the panel off the screen.
class ProgressPanel : public QDialog {
public:
    explicit ProgressPanel(std::function<void()> interrupt) : mInterrupt(std::move(interrupt)) {}

protected:
    void reject() override { mInterrupt(); }
    void closeEvent(QCloseEvent* event) override
    {
        event->ignore();
        mInterrupt();
    }

private:
    std::function<void()> mInterrupt;
};

// The filter of ProgressController::ModalEvents, installed on the application while a guard
// lives. A timer event is the only kind that can be held back without being lost: the timer
// stays registered and fires again at its next interval. Posted work cannot be copied and
// posted again safely, so queued calls still run; the program's main-thread work (Apple
// events and their replies among it) arrives that way.
class ModalEventFilter : public QObject {
public:
    explicit ModalEventFilter(QWidget* panel) : mPanel(panel) {}

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        return event->type() == QEvent::Timer && receiver != QCoreApplication::instance() && !InPanel(receiver);
    }

private:
    bool InPanel(QObject* object) const
    {
        for (; object; object = object->parent()) {
            if (object == mPanel)
                return true;
        }
        return false;
    }

    QWidget* mPanel;
};

int sModalDepth = 0;
ModalEventFilter* sModalFilter = nullptr;

}  // namespace

ProgressController::ModalEvents::ModalEvents()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !Foundation::IsMainThread())
        return;
    mActive = true;
    if (sModalDepth++ == 0) {
        if (!sModalFilter)
            sModalFilter = new ModalEventFilter(ProgressController::sharedProgress()->panel());
        app->installEventFilter(sModalFilter);
    }
}

ProgressController::ModalEvents::~ModalEvents()
{
    if (!mActive || --sModalDepth != 0)
        return;
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(sModalFilter);
}

ProgressController* ProgressController::sharedProgress()
{
    // Never destroyed: the panel lives as long as the application's user interface.
    static ProgressController* const shared = new ProgressController;
    return shared;
}

ProgressController::ProgressController()
{
    mWindow = new ProgressPanel([this] { doInterrupt(); });
    mWindow->setWindowFlag(Qt::WindowCloseButtonHint, false);
    mWindow->setMinimumWidth(420);

    auto* message1 = new TruncatingLabel;
    auto* message2 = new TruncatingLabel;
    mMessage1 = message1;
    mMessage2 = message2;
    mProgress = new QProgressBar;
    mProgress->setTextVisible(false);
    mInterrupt = new QPushButton(QStringLiteral("Stop"));
    mInterrupt->setAutoDefault(false);
    QObject::connect(mInterrupt, &QPushButton::clicked, [this] { doInterrupt(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(mInterrupt);
    auto* layout = new QVBoxLayout(mWindow);
    layout->addWidget(mMessage1);
    layout->addWidget(mMessage2);
    layout->addWidget(mProgress);
    layout->addLayout(buttons);

    setMessage1(QString(""));
    setMessage2(QString(""));
    showBar();
}

void ProgressController::showProgress()
{
    if (mVisible)
        return;
    mInterrupted = false;
    const QDateTime now = ProgressNow();
    if (!mStartDate) {
        mStartDate = now;
        return;
    }
    if (mStartDate->msecsTo(now) < kShowDelayMilliseconds)
        return;
    mStartDate.reset();
    mInterrupt->setEnabled(true);
    mWindow->setWindowModality(Qt::ApplicationModal);
    mWindow->show();
    mVisible = true;
}

void ProgressController::runProgress()
{
    if (!mVisible)
        return;
    if (mLastRun && mLastRun->msecsTo(ProgressNow()) <= kRunIntervalMilliseconds)
        return;
    {
        const ModalEvents modal;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    mLastRun = ProgressNow();
}

void ProgressController::hideProgress()
{
    if (mVisible) {
        mWindow->hide();
        mVisible = false;
    }
    mLastRun.reset();
    mStartDate.reset();
}

bool ProgressController::isInterrupted()
{
    if (mInterrupted)
        return true;
    showProgress();
    return mInterrupted;
}

void ProgressController::doInterrupt()
{
    mInterrupted = true;
    mInterrupt->setEnabled(false);
}

void ProgressController::clearInterrupted()
{
    mInterrupted = false;
    mInterrupt->setEnabled(true);
}

void ProgressController::setTitle(const QString& title)
{
    mWindow->setWindowTitle(title);
}

QString ProgressController::title() const
{
    return mWindow->windowTitle();
}

void ProgressController::setMessage1(const QString& message)
{
    static_cast<TruncatingLabel*>(mMessage1)->setAttributedText(MakeTruncatedString(message));
}

void ProgressController::setMessage2(const QString& message)
{
    static_cast<TruncatingLabel*>(mMessage2)->setAttributedText(MakeTruncatedString(message));
}

QString ProgressController::message1() const
{
    return mMessage1->text();
}

QString ProgressController::message2() const
{
    return mMessage2->text();
}

void ProgressController::setProgressRange(double minimum, double maximum)
{
    mIndeterminate = false;
    mMinimum = minimum;
    mMaximum = maximum;
    mValue = minimum;
    showBar();
}

void ProgressController::setProgressValue(double value)
{
    showProgress();
    mValue = value;
    showBar();
}

void ProgressController::setIndeterminate()
{
    mIndeterminate = true;
    showBar();
}

void ProgressController::showBar()
{
    if (mIndeterminate) {
        mProgress->setRange(0, 0);  // a busy bar, animated while shown
        return;
    }
    mProgress->setRange(0, kBarSteps);
    double fraction = mMaximum > mMinimum ? (mValue - mMinimum) / (mMaximum - mMinimum) : 0;
    if (!(fraction >= 0))  // also NaN
        fraction = 0;
    mProgress->setValue(int(std::lround(std::min(fraction, 1.0) * kBarSteps)));
}
