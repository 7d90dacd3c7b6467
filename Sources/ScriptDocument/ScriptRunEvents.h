#pragma once
// A script document's run events: the events menus (the standard handler events and the
// history of events the document ran), the current run event shown in the event bar, the
// parameter panels of the events that need files or folders, and the commands that run the
// script's handler for an event. The document owns one and forwards its commands to it.
#include "MacToolboxLib/CAEDesc.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class CurrentEventView;
class QAction;
class QFileDialog;
class QMenu;
class QObject;
class QToolButton;
class RunEvent;
class ScriptDocumentBase;
namespace AppKit {
class FilePanel;
}

class ScriptRunEvents {
public:
    explicit ScriptRunEvents(ScriptDocumentBase& document);
    ~ScriptRunEvents();

    // The tags of the events-menu items. A history item carries kEventTagHistory and names its
    // entry through its represented object (RunEventItemRef).
    enum EventMenuTag {
        kEventTagHistory = -1,
        kEventTagRun = -2,
        kEventTagIdle = -3,
        kEventTagQuit = -4,
        kEventTagOpen = -5,
        kEventTagReopen = -6,
        kEventTagOpeningFolder = -10,
        kEventTagClosingFolder = -11,
        kEventTagAddingItems = -12,
        kEventTagRemovingItems = -13,
        kEventTagBlankCD = -20,
        kEventTagBlankDVD = -21,
        kEventTagMusicCD = -22,
        kEventTagPictureCD = -23,
        kEventTagVideoDVD = -24,
    };
    // The toolbar pop-ups that carry an events menu.
    enum class EventsPopUp { Execute, StepOver, StepInto };

    // Fills `menu` with the standard handler-event items, in this order: Run, Idle, Quit,
    // Open..., Reopen, a separator, and the Folder Actions and Digital Hub Actions submenus
    // (eight items in all). Each event item sends `action` and carries a negative tag naming
    // its event.
    static void buildEventsMenuBase(QMenu* menu, const QString& action);

    // The event bar above the editor (null without one); shows the current run event.
    void setCurrentEventView(CurrentEventView* view);
    CurrentEventView* currentEventView() const;
    // Hands the document a toolbar pop-up (null when it leaves the toolbar); its menu is built
    // at once with the pop-up's action.
    void setEventsPopUp(EventsPopUp which, QToolButton* button);
    QToolButton* eventsPopUp(EventsPopUp which) const;
    // The item a pop-up shows as chosen (-1 for none), and choosing one (checked mark).
    static int indexOfSelectedEventsItem(const QToolButton* button);
    static void selectEventsItem(QToolButton* button, int index);

    // The current run event: a negative standard tag, or an index into the history.
    int currentRunEventTag() const { return m_currentRunEvent; }
    // The history, oldest first.
    const std::vector<std::shared_ptr<RunEvent>>& eventHistory() const;
    // The history entry an events-menu item names, or null when the item is no history item
    // or names an entry the history no longer holds.
    RunEvent* runEventForItem(const QAction* item) const;

    // Rebuilds a pop-up's menu: the standard items, then the history and its Clear item.
    void _buildEventsMenu(QToolButton* button, const QString& action);
    // The index in `menu` of the current run event's item; -1 when it has none.
    int _currentRunEventIndex(const QMenu* menu) const;
    // Builds the event of a standard tag into `event`; true when it is ready to run. Tags that
    // need files or folders open a parameter panel and answer false: the panel runs the event.
    bool _eventForTag(int tag, CAEDesc& event, bool autoBreak);
    // The event of an events-menu item (a standard one or a history entry).
    bool _eventForMenu(const QAction* item, CAEDesc& event, bool autoBreak);
    bool _currentRunEvent(CAEDesc& event, bool autoBreak);
    // Makes `event` the current run event: the event bar shows it, the pop-ups select it.
    void _setCurrentRunEvent(const AEDesc& event);
    // Records `event` in the history unless it is there already (same class, ID and checksum)
    // or is one of the plain events (launch, quit, reopen, idle) or a null event.
    void _addToEventHistory(const AEDesc& event);
    // After a compile: a current run event the new script has no handler for gives way to Run.
    void forgetCurrentEventWithoutHandler();

    // Fills the item at `index` of an application events menu (the menu's first `baseCount`
    // items are the standard ones); always true.
    bool menuUpdateEventHistoryItem(QMenu* menu, QAction* item, int index, const QString& action, int baseCount);
    // Brings an application events menu to its standard items plus the history and fills
    // every item (what the application menus do before they show).
    void updateEventHistoryMenu(QMenu* menu, const QString& action, int baseCount);
    // Whether an events-menu item can run now: stopped, and the script has a handler for its
    // event (Run always). Items with another tag never can.
    bool canRunEventItem(const QAction* item);
    // Whether the compiled script answers the event of a standard tag (Run: always).
    bool hasHandlerForEventTag(int tag);

    // Handler queries; false on any failure. The null event (the plain run) always counts as
    // handled.
    bool hasHandlerForEvent(const AEDesc& event);
    bool hasOpenHandler();
    bool hasQuitHandler();
    bool hasIdleHandler();

    // For tests only: reads the paths chosen in a parameter panel instead of its file list.
    static void setEventPanelChooserForTesting(std::function<QStringList(const QFileDialog&)> chooser);

    // The events-menu commands: run, trace, step into or over with the event of the sender's
    // item (without one, the current run event); while paused they continue the run instead.
    void doExecuteWithEvent(QObject* sender);
    void doTraceWithEvent(QObject* sender);
    void doStepIntoWithEvent(QObject* sender);
    void doStepOverWithEvent(QObject* sender);
    void doClearEventHistory();

    // The parameter panel's end (the panel is a sheet on the document's window).
    void eventPanelDidEnd(AppKit::FilePanel* panel, int tag, int returnCode);

private:
    // The history-item part of the events-menu commands.
    void runWithEventItem(QObject* sender, bool autoBreak, bool tracing);
    void rebuildEventsPopUps();
    void selectCurrentEventInPopUps();
    std::vector<std::shared_ptr<RunEvent>>& runEvents();
    void showCurrentEventInBar();
    // The parameter panels and their ends.
    void beginEventPanel(int tag, bool autoBreak);
    void runPanelEvent(const AEDesc& event);

    ScriptDocumentBase& m_document;
    std::unique_ptr<std::vector<std::shared_ptr<RunEvent>>> m_runEvents;
    int m_currentRunEvent = kEventTagRun;
    bool m_eventMenuAutoBreak = false;
    int m_eventMenuTag = 0;
    QPointer<CurrentEventView> m_currentEventView;
    QPointer<QToolButton> m_eventsPopUps[3];
};
