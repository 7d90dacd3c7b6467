#pragma once
// The debugging of one script handed over by another process in a 'daDU'/'DBUG' request:
// the script is loaded into a document and run there as the handler of the event the request
// names (the run handler when it names none), paused at its first statement when the user
// default "PrefPauseForExternalDebugging" says so (the default). When the run ends, its
// outcome goes back to the requesting process in a 'daDU'/'DBU!' event: 'errn', and when
// there are some 'errs', the result ('----') and the script after the run ('RVsc'). During
// the run the requester is the document's default target, so that the script's commands
// outside any tell block go to it. A document made for the request is closed then, unless
// it shows the run's error or what the run left open.
//
// The task keeps itself alive until then and deletes itself afterwards (or at once when it
// cannot start, after telling the requester why).
#include "MacToolboxLib/CAEDesc.h"

#include "AppKit/Document.h"

#include <QObject>
#include <QPointer>

class MonitoredDocument;

class ExternalDebuggingTask : public QObject {
    Q_OBJECT
public:
    // `existingDocument` says the document was found open; otherwise the task closes the
    // document when the run ends. The task keeps its own copy of `event`.
    ExternalDebuggingTask(MonitoredDocument* document, bool existingDocument, const AppleEvent* event);
    ~ExternalDebuggingTask() override;

    // Loads the handed-over script into a document made for the request, points the
    // document's default target at the requester, and starts the run.
    Q_INVOKABLE void perform(QObject* sender);
    // The run ended (sent by the document, which has forgotten the task): sends the outcome,
    // gives the document back its own default target and ends the task.
    void didStop();
    // Keeps the document open when the run has ended.
    void cancelAutoCloseDocument() { m_existingDocument = true; }

    // The run's status as the requester hears it: a script's own stop (-30003) is success
    // and drops the message; every kind of cancel is -128. `dropMessage` tells which.
    static long MapRunError(long error, bool& dropMessage);
    // The title of the window of a document made for the request.
    static QString WindowTitle(const QString& requesterName);

private:
    // Sends 'daDU'/'DBU!' with only 'errn' (a failure to start or to collect the outcome).
    void sendError(long error);
    // Sends the outcome of the run.
    void sendOutcome();
    void send(CAEDesc& outcome);
    void restoreDefaultTarget();
    // Titles the window of a document made for the request after the requester.
    void titleRequestWindow();
    void finish();
    // The document, or null once it has gone.
    MonitoredDocument* document() const { return m_documentObject ? m_document : nullptr; }

    MonitoredDocument* m_document;
    QPointer<AppKit::Document> m_documentObject;
    bool m_existingDocument;
    CAEDesc m_event;
    CAEDesc m_requester;  // the requesting process, read before anything can fail
    // The requester's name, read while the request is handled: a requester that hands a
    // script over and ends at once (a command-line host) is gone by the time the run starts.
    QString m_requesterName;
    CAEDesc m_debugID;
    // The document's default target before the request (null when it had none).
    CAEDesc m_saveTarget;
    bool m_targetChanged = false;
    bool m_finished = false;
    // The window of a document made for the request shows the handed-over script.
    bool m_windowShown = false;
    bool m_windowTitled = false;  // once: the title names the document too
};
