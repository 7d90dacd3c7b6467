// A script document's side of the Apple-event log: the events and replies its runs sent go
// into the document's tab of the log window, the log's menu commands reach that window, and
// the tab's settings travel with the document's window state.
#include "ScriptDocument/ScriptEventLog.h"

#include "ScriptDocument/ScriptDocumentBase.h"

#include "ScriptDocument/ScriptModel.h"

#include "services/OSALock.h"
#include "services/SProgressDialog.h"

#include "PellamKit/Application/PellamApplication.h"

#include "AppKit/Window.h"

#include "Foundation/CaughtFailure.h"

#include <QPointer>

namespace {

// Both strings are read as UTF-8, so the ellipsis in the progress text below comes through whole.
QString AppString(const char* key, const char* english)
{
    return PellamLocalizedString(QString::fromLatin1(key), QStringLiteral("Application"), QString::fromUtf8(english));
}

}  // namespace

ScriptEventLog::ScriptEventLog(ScriptDocumentBase& document) : m_document(document) {}

// The outgoing tab's settings must be read before the pointer is replaced, since the incoming tab
// is given what was just kept. Passing null only detaches: the settings wait here for the next
// tab. The pointer is a QPointer, so a tab already destroyed reads as null and the settings kept
// earlier stand.
void ScriptEventLog::setEventLogView(EventLogView* view)
{
    // A tab that goes leaves its settings with the document.
    if (m_eventLogView && m_eventLogView != view)
        m_eventLogState = m_eventLogView->saveState();
    m_eventLogView = view;
    if (view && !m_eventLogState.isEmpty())
        view->restoreState(m_eventLogState);
}

void ScriptEventLog::restoreEventLogState(const QVariantMap& state)
{
    // An empty map still replaces the kept settings, but a tab that is showing is left as it is.
    m_eventLogState = state;
    if (m_eventLogView && !m_eventLogState.isEmpty())
        m_eventLogView->restoreState(m_eventLogState);
}

QVariantMap ScriptEventLog::eventLogState() const
{
    // While there is a tab it is the authority: changes made in it reach m_eventLogState only when
    // it is replaced or detached, so the kept map may be behind.
    return m_eventLogView ? m_eventLogView->saveState() : m_eventLogState;
}

void ScriptEventLog::doToggleAppleEventLog()
{
    EventLogViewer::instance()->showScriptDocument(&m_document);
    EventLogViewer::bringToFront();
}

void ScriptEventLog::doToggleAppendLog(QObject* sender)
{
    // Without a log window the command does nothing. The document's tab is selected first, because
    // the command that follows is not told which document it is for.
    if (!EventLogViewer::hasInstance())
        return;
    EventLogViewer::instance()->showScriptDocument(&m_document);
    EventLogViewer::instance()->doToggleAppendLog(sender);
}

void ScriptEventLog::doLogFormatChange(QObject* sender)
{
    if (!EventLogViewer::hasInstance())
        return;
    EventLogViewer::instance()->showScriptDocument(&m_document);
    EventLogViewer::instance()->doLogFormatChange(sender);
}

void ScriptEventLog::doLogLoggingChange(QObject* sender)
{
    if (!EventLogViewer::hasInstance())
        return;
    EventLogViewer::instance()->showScriptDocument(&m_document);
    EventLogViewer::instance()->doLogLoggingChange(sender);
}

void ScriptEventLog::logRunStarted(const AEDesc& event)
{
    if (!m_eventLogView)
        return;
    // Nothing thrown here gets out: a log that cannot be written must not stop the run it
    // describes.
    try {
        const SOSAThreadLocker locker;
        m_eventLogView->scriptStarted(CAEDescReader(event), m_document.m_model->component());
    } catch (...) {
        Foundation::LogCaughtFailure(QStringLiteral("The event log was not told that the script started"));
    }
}

void ScriptEventLog::logRunStopped()
{
    if (!m_eventLogView)
        return;
    try {
        const SOSAThreadLocker locker;
        m_eventLogView->scriptStopped(m_document.m_model->component());
    } catch (...) {
        Foundation::LogCaughtFailure(QStringLiteral("The event log was not told that the script stopped"));
    }
}

// Feeds two readers that keep separate places: the document's list compares serials with its last
// entry, the tab with m_lastEventID. If serial 7 came without a reply and a later batch holds 7
// with its reply and then 8, both add only the reply to 7 and then take 8 as new.
void ScriptEventLog::_updateEventLog()
{
    std::vector<ScriptModel::EventLog> records = m_document.m_model->CopyEventLog();
    if (records.empty())
        return;
    // Taken from this copy of the records, so the prune at the end names nothing newer than what
    // was handled here.
    const SInt32 through = records.back().mSerial;

    // The document's own list of what its runs sent: one entry per event, its reply noted
    // when it comes.
    bool changed = false;
    for (const ScriptModel::EventLog& record : records) {
        // Stays null for a serial below the last entry's: with 9 last in the list, a record 8
        // neither adds an entry nor notes a reply.
        LoggedEvent* logged = nullptr;
        if (!m_eventLog.isEmpty() && m_eventLog.last().serial == record.mSerial)
            logged = &m_eventLog.last();
        else if (m_eventLog.isEmpty() || record.mSerial > m_eventLog.last().serial) {
            LoggedEvent entry;
            entry.serial = record.mSerial;
            entry.offset = record.mOffset;
            // The entry is appended even if this fails; a code that was not read stays 0.
            try {
                CAEDescReader event(record.mEvent);
                CAEDesc code;
                event.GetAttribute(keyEventClassAttr, code);
                entry.eventClass = code.GetTypeType();
                event.GetAttribute(keyEventIDAttr, code);
                entry.eventID = code.GetTypeType();
            } catch (...) {
                Foundation::LogCaughtFailure(QStringLiteral("A logged event's class and identifier were not read"));
            }
            m_eventLog.append(entry);
            logged = &m_eventLog.last();
            changed = true;
        }
        // A reply is noted once, so a repeated record does not set changed again.
        if (logged && record.mReplied && !logged->replied) {
            logged->replied = true;
            if (record.mReply.GetType() != typeNull) {
                SInt32 number = 0;
                // A reply without an error number makes this call fail, and replyError keeps its
                // 0.
                if (AEGetParamPtr(&record.mReply, keyErrorNumber, typeSInt32, nullptr, &number, sizeof number, nullptr)
                    == noErr)
                    logged->replyError = OSErr(number);
            }
            changed = true;
        }
    }

    // The tab of the log window, when the document has one. A record whose event is written
    // already (its serial is the last one written) only adds its reply.
    if (m_eventLogView) {
        // The log shows its end once the batch is written.
        struct Batch {
            // Declared outside the try block, so the scrolling also happens after a caught
            // failure. The QPointer covers a tab that is destroyed while the batch is being
            // written.
            QPointer<EventLogView> view;
            explicit Batch(EventLogView* log) : view(log) {}
            ~Batch()
            {
                if (view)
                    view->scrollToTheEnd();
            }
        } batch(m_eventLogView);
        try {
            const SOSAThreadLocker locker;
            SProgressDialog progress(AppString("AppleEventLog", "Apple Event Log"), m_document.m_model->component(),
                                     kProgressLimitQuiet);
            progress.SetMessage1(AppString("DisplayingAppleEventsStatus", "Displaying Apple events…"));
            // A single record would give the empty range 0 to 0. Five records give 0 to 4,
            // matching the index passed to SetValue.
            if (records.size() == 1)
                progress.SetIndeterminate();
            else
                progress.SetRange(0, double(records.size() - 1));
            for (size_t i = 0; i < records.size(); ++i) {
                const ScriptModel::EventLog& record = records[i];
                if (records.size() > 1)
                    progress.SetValue(double(i));
                progress.Run();
                // Throws to the catch below. Checked before a record is begun, so an interruption
                // never separates an event from the reply in the same record.
                progress.FailIfInterrupted();
                if (record.mSerial != m_lastEventID)
                    m_eventLogView->logEvent(CAEDescReader(record.mEvent), m_document.m_model->component(), record.mOffset);
                if (record.mReplied)
                    m_eventLogView->logReply(CAEDescReader(record.mReply), m_document.m_model->component(), record.mOffset);
                // Moves on only after the calls for this record have returned.
                m_lastEventID = record.mSerial;
            }
        } catch (...) {
            // An interrupted or failed write drops what it had not written yet.
            Foundation::LogCaughtFailure(QStringLiteral("The event log was not wholly written; what was not written is dropped"));
        }
    }
    // Reached with no tab and after a failed write too, so the model does not go on holding
    // records for the tab's sake.
    m_document.m_model->PruneEventLog(through);
    if (changed)
        emit m_document.eventLogChanged();
}
