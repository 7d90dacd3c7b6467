#pragma once
// The program's application controller: the application's delegate for the whole run. Its
// construction is the program's start-up (document controller, debugging component, the kit's
// and the framework's initialisation, defaults, timers, observers, Apple-event handlers, the
// support folder); the quit and restore half, the commands and the menus complete it.
#include "PellamKit/Application/PellamMainController.h"

#include <QPointer>
#include <QStringList>
#include <QVariantList>

#include "AppleEvents/AEDataModel.h"
#include "ScriptDocument/ScriptDocumentBase.h"

struct FSRef;

#include "Application/QVXWindow.h"

class QTimer;
class QMenu;
namespace AppKit {
class Document;
}
namespace ScriptingValues {
class ScriptingEvent;
}
class ScriptDocumentBase;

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

#include "Application/TLDocumentController.h"

class MainController : public PellamMainController {
    Q_OBJECT
public:
    explicit MainController(QObject* parent = nullptr);
    ~MainController() override;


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

    // --- Start-up ----------------------------------------------------------------------------
    // The shared document controller this controller made first thing.
    TLDocumentController* documentController() const { return m_documentController; }
    // False when start-up stopped early (a system too old to run on).
    bool didStartUp() const { return m_startedUp; }
    // The three folders seeded into the application's support folder, in this order.
    static const QStringList& SupportFolderSeeds();
    // Makes each of SupportFolderSeeds() that is missing from the application's support folder
    // and fills it from the bundle's "Contents/ApplicationSupport"; never reports a failure.
    static void SeedSupportFolder();

    void awakeFromNib() override;
    void applicationDidChangeVersion(QObject* sender) override;

public slots:
    void applicationWillFinishLaunching(QObject* sender) override;
    void applicationDidFinishLaunching(QObject* sender) override;
    void deadAppleEventTimerDidFire();

    // --- Quit, and the restore of the previous run (QuitAndRestore.cpp) ---------------------
public:
    // Whether launch has finished (the open requests of the launch itself come before).
    bool hasFinishedLaunching() const { return m_launchFinished; }
    // What "PrefOpenDocuments" gets at quit: the open windows from back to front, script
    // documents by their file, dictionary windows by their application (which store their
    // window states when asked to).
    QVariantList openWindowsRecord(bool saveWindowStates = false) const;
    // Reopens the recorded windows as "PrefStartupRememberOpenScripts" and
    // "PrefStartupRememberOpenDicts" say.
    void restoreOpenDocuments();
    // Deletes the autosaved items the application's autosave information file lists (only
    // those inside the Autosave Information folder), then the file. Never reports.
    static void removeAutosaveFiles();
public slots:
    // Application delegate: records the windows, closes every document and answers later.
    int applicationShouldTerminate(QObject* sender);
    void applicationWillTerminate(QObject* sender);
    bool applicationShouldOpenUntitledFile(QObject* sender);
    bool applicationOpenUntitledFile(QObject* sender);
    bool applicationShouldHandleReopen(QObject* sender, bool hasVisibleWindows);
    // Opens the files; answers why the first one that did not open could not, empty when all
    // opened (RequiredEvents.h).
    QString applicationOpenFiles(QObject* sender, const QStringList& paths);
private:
    // Answers the quit once the documents that were still closing (their runs ending) have
    // closed; cancels it when one does not close in time.
    void waitForClosingDocuments(const QList<QPointer<AppKit::Document>>& closing);
    void didCloseAllDocuments(bool didCloseAll);
    bool m_launchFinished = false;

    // --- Commands and menus (ApplicationCommands.cpp, MainMenu.cpp) ---------------------------
public:
    // Builds the main menu.
    void buildMainMenu();
    // The handler-event submenu of the Script menu's Run Handler item, and the number of
    // items it was built with.
    QMenu* executeMenu() const;
    int executeMenuItems() const { return m_executeItems; }
    // The front script document: the current document when it is an editable script
    // document, else the script document that last became current; null when there is none.
    ScriptDocumentBase* findTopScript() const;
    // Every open script document, in window order front to back (once per window).
    QList<ScriptDocumentBase*> openScripts() const;
    // The open script documents other than `parent` whose parent script is `parent`.
    QList<ScriptDocumentBase*> findOpenScriptsWithParent(const ScriptDocumentBase* parent) const;
    // A new untitled script, displayed; null when none can be made.
    ScriptDocumentBase* createNewScript();
    // The dock menu where the desktop has a tray; null elsewhere.
    QMenu* dockMenu() const;
public slots:
    void doDockExecute(QObject* sender);
    void doDockStop(QObject* sender);
    void doDockPause(QObject* sender);
    void doDockStepInto(QObject* sender);
    void doDockStepOver(QObject* sender);
    void doDockStepOut(QObject* sender);
    void doDockRecord(QObject* sender);
    void doCloseAll(QObject* sender);
    void doOpenAppSpec(QObject* sender);
    // Inserts a tell block for the application of the sender's file reference into the front
    // script (a new one when Option is held or none is open).
    void doPasteAppTell(QObject* sender);
    void doOpenAppleScriptStudioDict(QObject* sender);
    void doOpenUsersGuide(QObject* sender);
    void doGotoTLPage(QObject* sender);
    void doSoftwareUpdateHelp(QObject* sender);
    void doKeyBindingsHelp(QObject* sender);
    void doTextCorrectionHelp(QObject* sender);
    void doDictionaryHelp(QObject* sender);
    void doAppleScriptFormattingHelp(QObject* sender);
public:
    bool validateMenuItem(AppKit::ValidatedItem& item) override;
private:
    void buildDockMenu();
    // The menus of applications and dictionaries (DictionaryMenus.cpp).
    void buildOpenDictionaryMenu(QMenu* file);
    void buildPasteTellMenu(QMenu* edit);
    void addDockOpenDictionaryItem(QMenu* dock);
    QPointer<QMenu> m_dockMenu;
    QPointer<QMenu> m_executeMenu;
    int m_executeItems = 0;

public:
    // --- Apple events run by script documents (AppleEventRoads.cpp): both answer through the
    // reply ('errn' on failure) or suspend the event until the document's run ends.
    void handleGenericEvent(const AppleEvent* event, AppleEvent* reply);
    void handleSubroutineCallEvent(const AppleEvent* event, AppleEvent* reply);
    // The program's own scripting interface: -1708 for an event it does not know.
    OSErr dispatchScriptingEvent(const AppleEvent* event, AppleEvent* reply);
    OSErr dispatchScriptingEvent(const ScriptingValues::ScriptingEvent& event, AppleEvent* reply);
    // A run started by one of the roads ended: its result or error becomes the reply of the
    // event (`context`: the suspended event, or null for the event being handled now).
    Q_INVOKABLE void documentDidStop(ScriptDocumentBase* document, void* context);
    // The run asked for did not start after all (the user cancelled the question whether to
    // launch the document's default target, or the launch failed): the event gets `status`.
    Q_INVOKABLE void documentDidNotStart(ScriptDocumentBase* document, void* context, long status);
    // The open script document with that debug ID, the back-most first; null when none.
    ScriptDocumentBase* findOpenScriptWithDebugID(const QString& debugID) const;
    // The open, saved, editable script document of that file; null when none.
    ScriptDocumentBase* findOpenScriptWithSpec(const FSRef& spec) const;

public slots:
    // The helper application of the applescript URL scheme (URLEvents.cpp).
    void doInstallASURLHelper(QObject* sender);
    void doUninstallASURLHelper(QObject* sender);
    // Opens the saved source of damaged script files as new scripts (ScriptRecovery.cpp).
    void doRecoverScript(QObject* sender);

public:
    // Whether an open panel of the controller lists `path`: the recovery panel only folders
    // and script files that carry a saved source (ScriptRecovery.cpp).
    bool panelShouldShowFilename(QObject* panel, const QString& path) const override;
    // The recovery panel while it is up.
    QObject* recoverPanel() const { return mRecoverPanel; }

private:
    QPointer<QObject> mRecoverPanel;
    void observeHelpRequests();

    QPointer<TLDocumentController> m_documentController;
    QTimer* m_deadEventTimer = nullptr;
    bool m_startedUp = false;
    bool m_terminating = false;
};

// The one application controller, set while it is made and never cleared.
extern MainController* gMainController;
