#pragma once
// The program's application object. Besides the framework's termination notice it ends the
// responder chain for commands that only a window, a document or a view really handles: while
// nothing in front takes one of them, its menu item shows its neutral title and is disabled.
// It also decides what becomes of an exception that escapes a command, and carries a few
// application-wide commands (About, a new script without the stored window defaults, forgetting
// those defaults).
#include "AppKit/Validation.h"
#include "Application/QVXApplication.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include <QMenu>

class PellamApplication : public QVXApplication, public AppKit::ItemValidation {
    Q_OBJECT
public:
    explicit PellamApplication(QObject* parent = nullptr);
    ~PellamApplication() override;

    // Once per process, before the application object is made: logs "uncaught C++ exception"
    // when an exception leaves a function that promised not to throw.
    static void initialize();

    bool validateMenuItem(AppKit::ValidatedItem& item) override;

    // An ignored-kind exception is dropped without a trace; any other one is logged as
    // "Uncaught exception: <name>, <reason>" and shown in an alert. The program goes on.
    void handleRunException(std::exception_ptr error, const char* where) override;

    // --- The Window menu (PellamWindowMenu.cpp) ---------------------------------------------
    // The application keeps the Window menu's window items itself: main windows sorted by
    // title the way the file browser sorts names, each value viewer indented under the window
    // that owns it, a script's run state as image and a bullet before an edited document's
    // title (both brought up to date whenever the menu opens), a file's path as tool tip and a
    // dictionary window's application icon. Windows of the kit that can become main are
    // listed when shown and leave the menu when hidden or closed.
    void addWindowsItem(QWidget* window, const QString& title, bool isFilename);
    void changeWindowsItem(QWidget* window, const QString& title, bool isFilename);
    void removeWindowsItem(QWidget* window);
    void addMainWindow(QWidget* window, const QString& title, bool isFilename);
    void addOwnedWindow(QWidget* window, const QString& title, QWidget* owner);
    // The menu the items go into (the main menu's "Window" menu when the first item came).
    QMenu* windowsMenu() const { return mWindowsMenu; }
    // Check marks, run-state images and bullets of the window items.
    void menuNeedsUpdate(QMenu* menu);

    // --- Scripts-menu runs -----------------------------------------------------------------
    // The Scripts menu hands compiled scripts, script bundles and text scripts here to be run
    // inside the program; the program installs what runs them.
    using OSAScriptInvoker = std::function<void(const QUrl& url)>;
    static void setOSAScriptInvoker(OSAScriptInvoker invoker);
    Q_INVOKABLE void invokeOSAScript(const QUrl& url);

public slots:
    // Posts QVXApplicationTerminatingNotification first, then asks the delegate.
    void terminate(QObject* sender) override;

    // Commands that windows, documents and views answer earlier in the chain.
    void doExecute(QObject* sender);
    void doDockExecute(QObject* sender);
    void doPause(QObject* sender);
    void doDockPause(QObject* sender);
    void doStop(QObject* sender);
    void doDockStop(QObject* sender);
    void doKill(QObject* sender);
    void doActivateOrLaunch(QObject* sender);
    void doToggleDiagramDrawer(QObject* sender);
    void doShowDictionary(QObject* sender);
    void doShowExplorer(QObject* sender);
    void doShowAEPrintView(QObject* sender);
    void doShowSourceView(QObject* sender);
    void doShowBestView(QObject* sender);
    void doShowChevronView(QObject* sender);
    void doTogglePrettyPrint(QObject* sender);
    void doToggleAppendLog(QObject* sender);
    void doToggleShowInvisibles(QObject* sender);
    void doToggleShowSpaces(QObject* sender);
    void doToggleShowTabStops(QObject* sender);
    void doToggleWrapLines(QObject* sender);
    void doToggleLineNumbers(QObject* sender);
    void doToggleShowInheritedElements(QObject* sender);
    void doToggleShowInheritedProperties(QObject* sender);
    void doToggleShowExtraDocumentation(QObject* sender);
    void doToggleShowAECodes(QObject* sender);
    void doOpenViewer(QObject* sender);
    void doRevealInFinder(QObject* sender);
    void doOpenInNewWindow(QObject* sender);
    void doFindDefinition(QObject* sender);
    void doSetDefaultWindowSizeAndState(QObject* sender);

    // The About panel instead of a standard one.
    void orderFrontStandardAboutPanel(QObject* sender);
    // A new untitled document of the default type that does not load the stored defaults.
    void newDocumentNoDefaults(QObject* sender);
    // Deletes "Traceleaf Defaults" (a file and its sidecar, or a bundle folder) from the
    // program's preferences folder; an alert says so when there was none or it could not go.
    void doResetDefaultWindowSizeAndState(QObject* sender);
    // Brings the Apple-event log to the front, making it on first request; whatever window is
    // in front, or none.
    void doToggleAppleEventLog(QObject* sender);
    // The action of every window item: brings its window to the front.
    void doSelectWindow(QObject* sender);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct WindowEntry;
    WindowEntry* mainEntryFor(const QWidget* window) const;

    std::vector<std::shared_ptr<WindowEntry>> mWindowEntries;
    QPointer<QMenu> mWindowsMenu;
    int mWindowsMenuBaseCount = -1;
};

// The 16-pixel run-state images: "Running16", "Paused16" and "Recording16" (null for any other
// name).
QImage PellamStateImage(const QString& name);

// The localized text of `key` in the main bundle's strings table `table`; `fallback` when the
// table does not have it.
QString PellamLocalizedString(const QString& key, const QString& table, const QString& fallback);
