#pragma once
// ProgressController: the one progress panel of the application. A small application-modal
// panel with a title, two message lines (cut off at their end when too long), a progress bar
// and a button that interrupts the operation.
//
// Long operations never talk to it directly: the progress scopes (SProgressDialog) share it,
// nest on it and restore its texts. It comes on screen only once an operation has gone on for
// 1.3 seconds, and it runs as a modal session that the long operation itself pumps
// (runProgress), at most every 0.02 seconds however often it is asked. Time comes from the
// progress clock (ProgressClock.h), which tests replace.
//
// The panel belongs to the main thread's user interface; nothing here is locked, and every
// call is made on the main thread.

#include <QDateTime>
#include <QString>

#include <optional>

class QDialog;
class QLabel;
class QProgressBar;
class QPushButton;

class ProgressController {
public:
    // How long an operation runs before the panel appears, and how often it is pumped.
    static constexpr qint64 kShowDelayMilliseconds = 1300;
    static constexpr qint64 kRunIntervalMilliseconds = 20;

    // The shared panel, made on the first call and kept for the life of the process.
    static ProgressController* sharedProgress();

    // Counts towards showing the panel: the first call after a hide starts the wait, a call
    // 1.3 seconds or more later puts the panel on screen and begins its modal session.
    void showProgress();
    // Ends the panel's modal session (when it runs) and forgets the pending wait, so that the
    // next showProgress starts a new one.
    void hideProgress();
    // Handles the panel's pending events once, among them a press of the button; nothing
    // when the panel is not shown or was pumped less than 0.02 seconds ago.
    void runProgress();

    bool isVisible() const { return mVisible; }
    // True at once when interrupted; otherwise counts towards showing the panel first.
    bool isInterrupted();
    // What the button does: remembers the interruption and disables the button.
    void doInterrupt();
    void clearInterrupted();

    void setTitle(const QString& title);
    QString title() const;
    void setMessage1(const QString& message);
    void setMessage2(const QString& message);
    QString message1() const;
    QString message2() const;

    // A determinate bar from minimum to maximum, standing at the minimum.
    void setProgressRange(double minimum, double maximum);
    // Counts towards showing the panel, then moves the bar.
    void setProgressValue(double value);
    void setIndeterminate();
    bool isIndeterminate() const { return mIndeterminate; }
    double progressValue() const { return mValue; }

    // While one lives on the main thread, the main thread's event loop runs what the panel's
    // modal session would: the panel's own events (the panel is application-modal, so other
    // windows get no input), repaints, and the work posted to the main thread, Apple events
    // and their replies among it. Timers of every other object wait (each fires at its next
    // interval after the guard ends), so no window's timer re-enters code that is waiting for
    // a reply. Guards nest; one made on another thread does nothing.
    class ModalEvents {
    public:
        ModalEvents();
        ~ModalEvents();
        ModalEvents(const ModalEvents&) = delete;
        ModalEvents& operator=(const ModalEvents&) = delete;

    private:
        bool mActive = false;
    };

    // The panel's widgets, for tests that press the button or look at the panel.
    QDialog* panel() const { return mWindow; }
    QPushButton* interruptButton() const { return mInterrupt; }
    QProgressBar* progressBar() const { return mProgress; }

    ProgressController(const ProgressController&) = delete;
    ProgressController& operator=(const ProgressController&) = delete;

private:
    ProgressController();
    void showBar();

    QPushButton* mInterrupt = nullptr;
    QLabel* mMessage1 = nullptr;
    QLabel* mMessage2 = nullptr;
    QProgressBar* mProgress = nullptr;
    QDialog* mWindow = nullptr;
    std::optional<QDateTime> mStartDate;  // when the pending wait for showing began
    std::optional<QDateTime> mLastRun;    // when the modal session last ran
    bool mVisible = false;
    bool mInterrupted = false;
    bool mIndeterminate = true;
    double mMinimum = 0;
    double mMaximum = 0;
    double mValue = 0;
};
