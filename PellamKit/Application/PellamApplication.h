#pragma once
// The program's application object. Besides the framework's termination notice it ends the
// responder chain for commands that only a window, a document or a view really handles: while
// nothing in front takes one of them, its menu item shows its neutral title and is disabled.
// It also decides what becomes of an exception that escapes a command, and carries a few
// application-wide commands (About, a new script without the stored window defaults, forgetting
// those defaults).
#include "AppKit/Validation.h"
#include "Application/QVXApplication.h"

#include <QString>
#include <exception>
#include <functional>

class PellamApplication : public QVXApplication, public AppKit::ItemValidation {
    Q_OBJECT
public:
    explicit PellamApplication(QObject* parent = nullptr);

    // Once per process, before the application object is made: logs "uncaught C++ exception"
    // when an exception leaves a function that promised not to throw.
    static void initialize();

    bool validateMenuItem(AppKit::ValidatedItem& item) override;

    // An ignored-kind exception is dropped without a trace; any other one is logged as
    // "Uncaught exception: <name>, <reason>" and shown in an alert. The program goes on.
    void handleRunException(std::exception_ptr error, const char* where) override;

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
    // Deletes "Traceleaf Defaults" from the program's preferences folder; quietly does nothing
    // when it is not there or cannot go.
    void doResetDefaultWindowSizeAndState(QObject* sender);
};

// The localized text of `key` in the main bundle's strings table `table`; `fallback` when the
// table does not have it.
QString PellamLocalizedString(const QString& key, const QString& table, const QString& fallback);
