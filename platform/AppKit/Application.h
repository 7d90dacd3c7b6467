#pragma once
// The application object: one per process, on the main thread, over QApplication.
//
// It knows the key window (the active window, panels included) and the main window (the
// frontmost document-like window: panels never become main), dispatches actions along the
// responder chain, validates menu items and toolbar items before they are used, runs deferred
// calls, beeps, and terminates through its delegate.
//
// Actions keep the platform's selector names ("saveDocument:"). An object responds to an
// action when it has a slot or invokable method of that name without the colon, taking either
// a QObject* (the sender) or nothing: "saveDocument:" is `void saveDocument(QObject* sender)`
// or `void saveDocument()`. The receiver decides whether items are enabled through
// ItemValidation (Validation.h).
//
// The responder chain for an action without a target starts at the focus widget of the key
// window and runs: the widget and its ancestors → the window → its window controller → the
// controller's document; then, when the main window differs from the key window, the same
// from the main window; then the application → its delegate → the document controller.
#include "AppKit/Validation.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <vector>

#include <QWidget>

class QUrl;

namespace Processes {
enum class SystemOpenerFailure;
}

namespace AppKit {

class DocumentController;

// Answers from the application delegate (whether to terminate now).
enum TerminateReply { TerminateCancel = 0, TerminateNow = 1, TerminateLater = 2 };

class Application : public QObject {
    Q_OBJECT
public:
    // Made once, after the QApplication; the kit's windows need it.
    explicit Application(QObject* parent = nullptr);
    ~Application() override;

    static Application* shared();

    // The delegate receives the application's messages by invokable methods of their names
    // (applicationWillFinishLaunching, applicationDidFinishLaunching,
    // applicationShouldTerminate(QObject*) → int TerminateReply, applicationWillTerminate) and takes part
    // in the responder chain.
    QObject* delegate() const { return m_delegate; }
    void setDelegate(QObject* delegate);

    // Sends the launch messages to the delegate, then runs the event loop until terminate.
    int run();
    // The launch messages without the loop (tests and hosts with their own loop). Between
    // applicationWillFinishLaunching and applicationDidFinishLaunching the launch request is
    // handled (RequiredEvents.h) unless turned off before.
    void finishLaunching();
    void setProcessesLaunchEvent(bool processes) { m_processesLaunchEvent = processes; }
    bool isRunning() const { return m_launched; }
    // Whether the launch reopened documents a run that ended without quitting had autosaved;
    // they stand in for the untitled document an open-application request would make.
    bool reopenedAutosavedDocuments() const { return m_reopenedAutosavedDocuments; }
    // Whether a window the user works in is shown: palettes and other tool windows alone are
    // not, an alert or panel still up is. Without one the program cannot be reached.
    bool showsWorkingWindow() const;

    QWidget* keyWindow() const;
    QWidget* mainWindow() const;
    // The responder the user works in in the main window (its focus widget, or the one it
    // keeps while another window is key). A click into a panel makes the panel key but
    // changes neither the main window nor this.
    QWidget* mainFirstResponder() const;
    // Whether `window` is a panel: a kit window that never becomes main, or a tool window.
    static bool isPanel(const QWidget* window);
    // The windows the kit knows (top-level widgets that are shown), front to back.
    std::vector<QWidget*> orderedWindows() const;
    // The shown ones among `windows`, front to back as orderedWindows() has them (those never
    // key in the order given). Asking about a few windows this way spares walking every
    // widget of the application.
    std::vector<QWidget*> orderedAmong(const std::vector<QWidget*>& windows) const;

    // The object that would receive `action`: `target` when given and it responds, else the
    // first responder of the chain that does; null when none does.
    QObject* targetForAction(const QString& action, QObject* target = nullptr, QObject* sender = nullptr) const;
    // Sends the action; answers whether some object received it. Exceptions that escape the
    // action go to handleRunException.
    bool sendAction(const QString& action, QObject* target, QObject* sender);
    // An exception that escaped a command (`where` names it): logged here; a program's
    // application object may decide otherwise. Must not throw.
    virtual void handleRunException(std::exception_ptr error, const char* where);
    // Whether the item is enabled now: its receiver exists and does not refuse it.
    bool validate(ValidatedItem& item, QObject* target) const;

    // The responder chain in order (for validation and for tests).
    std::vector<QObject*> responderChain() const;

    // Calls `work` on the main thread's event loop after `delaySeconds` (0: next turn).
    void performDeferred(std::function<void()> work, double delaySeconds = 0.0);

    void beep();
    int beepCount() const { return m_beeps; }

    // Who ends up handling actions nobody else wants (the document controller by default).
    void setDocumentController(DocumentController* controller);
    DocumentController* documentController() const;

    // Windows tell the application when they are made key, ahead of the window system.
    void noteWindowActivated(QWidget* window);

    // Answers the delegate's TerminateLater: true terminates, false goes on running.
    void replyToApplicationShouldTerminate(bool shouldTerminate);

public slots:
    // Asks the delegate (applicationShouldTerminate); on TerminateNow tells it
    // applicationWillTerminate and quits the event loop.
    virtual void terminate(QObject* sender);
    // Hide minimizes the shown windows; unhide (and any bringing forward of the program)
    // shows the ones Hide minimized again, the front one active.
    void hide(QObject* sender);
    void unhide(QObject* sender);
    void arrangeInFront(QObject* sender);

signals:
    void willTerminate();
    void keyWindowChanged(QWidget* window);
    void mainWindowChanged(QWidget* window);

private:
    void focusChanged(QWidget* old, QWidget* now);
    // Tells the user that the desktop's opener did not open `url`, and why.
    void reportUnopenedURL(const QUrl& url, Processes::SystemOpenerFailure failure);
    void windowActivated(QWidget* window);
    // Made the front process: what Hide minimized comes back and the front window is active.
    void broughtForward();
    // The windows Hide minimized shown again, the one in front then active; false when none was.
    bool showHiddenWindows();
    void reallyTerminate();
    void appendWindowChain(QWidget* window, std::vector<QObject*>& chain) const;

    QPointer<QObject> m_delegate;
    QPointer<QWidget> m_keyWindow;
    QPointer<QWidget> m_mainWindow;
    // Windows in the order they last became key, the most recent first.
    QList<QPointer<QWidget>> m_activationOrder;
    QPointer<DocumentController> m_documentController;
    // The windows Hide minimized, the front one first.
    QList<QPointer<QWidget>> m_hiddenWindows;
    bool m_launched = false;
    bool m_processesLaunchEvent = true;
    bool m_reopenedAutosavedDocuments = false;
    bool m_terminating = false;
    // The run was ended (reallyTerminate): set even before the event loop runs, when Qt
    // would forget the exit.
    bool m_terminated = false;
    int m_beeps = 0;
};

// Shorthand for Application::shared().
inline Application* App() { return Application::shared(); }

// Whether `object` responds to `action` (a slot or invokable of that name).
bool RespondsToAction(const QObject* object, const QString& action);
// Calls the action on `object`; answers false when it does not respond.
bool PerformAction(QObject* object, const QString& action, QObject* sender);

}  // namespace AppKit
