#pragma once
// The program's application controller: it builds the main menu and opens the first window.
#include "Application/QVXMainController.h"

#include <QPointer>

#include "AppleEvents/AEDataModel.h"
#include "ScriptDocument/ScriptDocumentBase.h"

struct FSRef;

#include "Application/QVXWindow.h"

#include "AppleEvents/AESend.h"

class ScriptDocumentBase;

// --- Work a script thread has the main thread do (MainThreadServices.cpp) -------------------

// An event a running script sends to another, stopped script document of the program.
struct MainThreadEventRun {
    const AppleEvent* event = nullptr;
    ScriptDocumentBase* document = nullptr;
    bool started = false;  // set when the document's run of the event began
};

// An event a running script sends through the main thread.
struct MainThreadSend {
    const AppleEvent* event = nullptr;
    AppleEvent* reply = nullptr;
    AESendMode sendMode = 0;
    AESendPriority priority = 0;  // not passed on
    SInt32 timeout = 0;           // ticks
    OSStatus result = 0;          // the send's status
};

class MainController : public QVXMainController {
    Q_OBJECT
public:
    explicit MainController(QObject* parent = nullptr);

    // Builds the App, File, Edit, Window and Help menus.
    void buildMainMenu();
    QVXWindow* firstWindow() const { return m_firstWindow; }

    // True from the moment a quit proceeds until it is cancelled: script documents then
    // report themselves unedited.
    bool isTerminating() const { return m_terminating; }
    void setTerminating(bool terminating) { m_terminating = terminating; }

    // --- Work for script threads (MainThreadServices.cpp); main thread, the script thread
    // waiting with the scripting lock handed over.
    // Starts the document's run of the event (compiling first when needed); no did-stop
    // delegate is set: the caller waits for the run by its own means.
    void executeEventOnMainThread(MainThreadEventRun& run);
    // Sends the event under the main thread's side of the scripting lock.
    void sendAppleEventOnMainThread(MainThreadSend& send);

public slots:
    void applicationWillFinishLaunching(QObject* sender) override;
    virtual void applicationDidFinishLaunching(QObject* sender);
    void orderFrontStandardAboutPanel(QObject* sender);

public:
    // --- Apple events run by script documents (AppleEventRoads.cpp): both answer through the
    // reply ('errn' on failure) or suspend the event until the document's run ends.
    void handleGenericEvent(const AppleEvent* event, AppleEvent* reply);
    void handleSubroutineCallEvent(const AppleEvent* event, AppleEvent* reply);
    // The program's own scripting interface: -1708 for an event it does not know.
    OSErr dispatchScriptingEvent(const AppleEvent* event, AppleEvent* reply);
    // A run started by one of the roads ended: its result or error becomes the reply of the
    // event (`context`: the suspended event, or null for the event being handled now).
    Q_INVOKABLE void documentDidStop(ScriptDocumentBase* document, void* context);
    // The open script document with that debug ID, the back-most first; null when none.
    ScriptDocumentBase* findOpenScriptWithDebugID(const QString& debugID) const;
    // The open, saved, editable script document of that file; null when none.
    ScriptDocumentBase* findOpenScriptWithSpec(const FSRef& spec) const;

private:
    QPointer<QVXWindow> m_firstWindow;
    bool m_terminating = false;
};

// The one application controller, set while it is made and never cleared.
extern MainController* gMainController;
