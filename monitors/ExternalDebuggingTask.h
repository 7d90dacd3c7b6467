#pragma once
// The debugging of one script handed over by another process in a 'daDU'/'DBUG' request:
// the script is loaded into a document and run there; when the run ends, its outcome goes
// back to the requesting process in a 'daDU'/'DBU!' event. The task keeps itself alive
// until then and deletes itself afterwards (or at once when it cannot start).
#include "MacToolboxLib/CAEDesc.h"

#include <QObject>
#include <QPointer>

class ScriptDocumentBase;

class ExternalDebuggingTask : public QObject {
    Q_OBJECT
public:
    // `existingDocument` says the document was found open; otherwise the task takes the
    // document over and closes it when the run ends. The task keeps its own copy of `event`.
    ExternalDebuggingTask(ScriptDocumentBase* document, bool existingDocument, const AppleEvent* event);
    ~ExternalDebuggingTask() override;

    // Loads the handed-over script into a document the task took over, and starts the run.
    Q_INVOKABLE void perform(QObject* sender);
    // The document's did-stop message: sends the outcome and ends the task.
    Q_INVOKABLE void documentDidStop(ScriptDocumentBase* document, void* context);

private:
    // Sends 'daDU'/'DBU!' to the requester: 'DSID' and the run's result, or 'errn' and 'errs'.
    void sendOutcome(long startError);
    void finish();

    QPointer<ScriptDocumentBase> m_document;
    bool m_existingDocument;
    CAEDesc m_event;
    CAEDesc m_debugID;
    bool m_finished = false;
};
