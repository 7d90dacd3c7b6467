#pragma once
// EventLogViewer: the one "Apple Event Log" window of the program. A strip of tabs holds one
// tab per open script document, each showing that document's EventLogView, and a toolbar
// carries the log's settings (format, logging level, pretty printing, appending, clearing)
// and the debugger's run controls, which go to the document of the selected tab. The window
// is made on demand (instance) and its controller goes away when the window closes; the next
// window starts with empty logs.
//
// EventLogWindow is the window; its properties reach the selected tab's view.
// Main thread only.

#include "EventLogView.h"

#include "Application/QVXDirector.h"
#include "PellamKit/Utilities/PaletteWindows/DisplayOptionsWindow.h"
#include "AppKit/Toolbar.h"
#include "AppKit/Window.h"
#include "Views/QVXExcelTabView/QVXExcelTabsView.h"

#include <QHash>
#include <QComboBox>
#include <QPointer>
#include <QStackedWidget>


// What the log window asks of a script document.
class EventLogScriptDocument : public EventLogDocument {
public:
    // The object that stands for the document: tabs refer to it, run controls and their
    // validation go to it (slots doExecute(QObject*), ...; AppKit::ItemValidation).
    virtual QObject* documentObject() = 0;
    virtual QString displayName() const = 0;
    virtual EventLogView* eventLogView() const = 0;
    // The window hands the document its view (null when the tab goes); the document keeps it
    // without owning it and restores the view's saved settings.
    virtual void setEventLogView(EventLogView* view) = 0;
};

// The tab strip of the log window.
class EventLogTabView : public QVXExcelTabsView {
    Q_OBJECT
public:
    using QVXExcelTabsView::QVXExcelTabsView;
};

// A palette window: the Windows palette lists the log window.
// Its display options are those of the selected tab's view.
class EventLogWindow : public DisplayOptionsWindow {
    Q_OBJECT
    Q_PROPERTY(bool appendLog READ appendLog WRITE setAppendLog)
public:
    using DisplayOptionsWindow::DisplayOptionsWindow;

    bool appendLog() const;
    void setAppendLog(bool on);
    // The document of the selected tab.
    EventLogScriptDocument* AEEventLogContainer() const;

protected:
    TextDisplayOptionsView* displayOptionsView() const override;

private:
    EventLogView* currentView() const;
};

class EventLogViewer : public QVXDirector, public AppKit::ToolbarDelegate {
    Q_OBJECT
public:
    static EventLogViewer* instance();
    static bool hasInstance();
    static bool isVisible();
    // Brings the log's window to the front and makes it key, making the viewer when there is
    // none yet; answers the window.
    static QWidget* bringToFront();
    // Whether the log's window is the main window.
    static bool isMainWindow();

    QString windowNibName() const override { return QStringLiteral("EventLogViewer"); }
    QString displayName() const { return QStringLiteral("Apple Event Log"); }
    void loadWindow() override;
    void awakeFromNib() override;

    void addScriptDocument(EventLogScriptDocument* document);
    void removeScriptDocument(EventLogScriptDocument* document);
    void showScriptDocument(EventLogScriptDocument* document);
    void scriptStarting(EventLogScriptDocument* document) { showScriptDocument(document); }
    void scriptDocumentRenamed(EventLogScriptDocument* document);

    EventLogScriptDocument* eventLogDocument() const;
    EventLogView* eventLogView() const;
    EventLogTabView* tabsView() const { return mScriptTabsView; }
    QComboBox* formatView() const { return mTBFormatView; }
    QComboBox* loggingView() const { return mTBLoggingView; }
    AppKit::Toolbar* toolbar() const { return mToolbar; }
    int documentCount() const { return int(mDocuments.size()); }

    void setFormat(int format);
    void setLogging(int logging);
    void validateToolbarItems();
    // Prints the current log with 20-point top and left margins, uncentred. Invokable: the
    // framework finds it by name to tell that the window prints (Print enabled, printDocument:).
    Q_INVOKABLE void printShowingPrintPanel(bool showPanels);

    QStringList toolbarAllowedItemIdentifiers(AppKit::Toolbar* toolbar) override;
    QStringList toolbarDefaultItemIdentifiers(AppKit::Toolbar* toolbar) override;
    AppKit::ToolbarItem* toolbarItemForItemIdentifier(AppKit::Toolbar* toolbar, const QString& identifier,
                                                      bool willBeInserted) override;
    void toolbarWillAddItem(AppKit::Toolbar* toolbar, AppKit::ToolbarItem* item) override;

    bool validateToolbarItem(AppKit::ValidatedItem& item) override;
    bool validateMenuItem(AppKit::ValidatedItem& item) override;

public slots:
    void tabChanged(QObject* sender);
    void tabOpened(QObject* sender);
    void doLogFormatChange(QObject* sender);
    void doLogLoggingChange(QObject* sender);
    void doTogglePrettyPrint(QObject* sender);
    void doToggleAppendLog(QObject* sender);
    void clear(QObject* sender);
    void delete_(QObject* sender) { clear(sender); }
    void doExecute(QObject* sender) { forward("doExecute", sender); }
    void doTrace(QObject* sender) { forward("doTrace", sender); }
    void doPause(QObject* sender) { forward("doPause", sender); }
    void doStop(QObject* sender) { forward("doStop", sender); }
    void doStepInto(QObject* sender) { forward("doStepInto", sender); }
    void doStepOver(QObject* sender) { forward("doStepOver", sender); }
    void doStepOut(QObject* sender) { forward("doStepOut", sender); }
    void doShowResultInViewer(QObject* sender) { forward("doShowResultInViewer", sender); }
    void doToggleDebugging(QObject* sender) { forward("doToggleDebugging", sender); }
    void printDocument(QObject* sender);
    void closeWindow(QObject* sender);

private:
    EventLogViewer();
    ~EventLogViewer() override;
    void forward(const char* command, QObject* sender);
    void notifyWindowClosed();
    void windowDidBecomeMain(QWidget* window);
    void documentDidClose(const void* object);
    void updateToggleItem(AppKit::ToolbarItem* item);
    EventLogScriptDocument* documentForObject(const QObject* object) const;

    QPointer<EventLogWindow> mWindow;
    QPointer<QStackedWidget> mTabsView;
    QPointer<EventLogTabView> mScriptTabsView;
    QPointer<QComboBox> mTBFormatView;
    QPointer<QComboBox> mTBLoggingView;
    QPointer<AppKit::Toolbar> mToolbar;
    // The documents by their objects, with their views.
    QHash<const QObject*, EventLogScriptDocument*> mDocuments;
    QHash<const QObject*, EventLogView*> mViews;
    bool mClosing = false;
};
