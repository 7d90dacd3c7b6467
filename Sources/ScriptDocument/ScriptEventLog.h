#pragma once
// A script document's side of the Apple-event log: the events and replies its runs sent go
// into the document's list and its tab of the log window, the log's menu commands reach that
// window, and the tab's settings travel with the document's window state. The document owns
// one; it stays the log window's document.
#include "AppleEvents/AEDataModel.h"

#include <QList>
#include <QPointer>
#include <QVariantMap>

class EventLogView;
class QObject;
class ScriptDocumentBase;

class ScriptEventLog {
public:
    explicit ScriptEventLog(ScriptDocumentBase& document);

    struct LoggedEvent {
        SInt32 serial = 0;
        AEEventClass eventClass = 0;
        AEEventID eventID = 0;
        bool replied = false;
        SInt32 offset = -1;
        OSErr replyError = 0;
    };
    // The events the runs sent, in the order they were sent.
    const QList<LoggedEvent>& eventLog() const { return m_eventLog; }
    // Takes the engine's records of sent events into the document's log (performed by the
    // script thread, which waits).
    void _updateEventLog();

    // The document's tab of the log window (null without one). A tab that goes leaves its
    // settings with the document; a tab that comes takes them.
    EventLogView* eventLogView() const { return m_eventLogView; }
    void setEventLogView(EventLogView* view);
    // The tab's settings as the window state keeps them.
    QVariantMap eventLogState() const;
    void setEventLogState(const QVariantMap& state) { m_eventLogState = state; }
    // Settings read with the window state: kept, and given to the tab there is.
    void restoreEventLogState(const QVariantMap& state);

    // The log tab's start and end lines of a run (when the document has a tab).
    void logRunStarted(const AEDesc& event);
    void logRunStopped();

    // The log window's commands, for this document's tab.
    void doToggleAppleEventLog();
    void doToggleAppendLog(QObject* sender);
    void doLogFormatChange(QObject* sender);
    void doLogLoggingChange(QObject* sender);

private:
    ScriptDocumentBase& m_document;
    QPointer<EventLogView> m_eventLogView;
    QVariantMap m_eventLogState;
    QList<LoggedEvent> m_eventLog;
    SInt32 m_lastEventID = 0;
};
