// What the application controller does on the main thread for a script thread: running an
// event in a stopped script document, and sending an Apple event.

#include "Application/MainController.h"

#include "ScriptDocument/ScriptDocumentBase.h"

#include "services/OSALock.h"

#include "CarbonCore/MacErrors.h"
#include "Foundation/MainThread.h"
#include "Foundation/SystemLog.h"

void MainController::executeEventOnMainThread(MainThreadEventRun& run)
{
    run.started = false;
    ScriptDocumentBase* document = run.document;
    if (!document || !run.event)
        return;
    if (!document->isStopped()) {
        // The caller tests this before asking; a running document here is a fault of the caller.
        Foundation::SystemLog("executeEventOnMainThread: the document is not stopped");
        return;
    }
    if (!document->ensureCompiled(true, false))
        return;
    document->doExecuteEvent(*run.event, false, false, false);
    run.started = !document->isStopped();
}

void MainController::sendAppleEventOnMainThread(MainThreadSend& send)
{
    const SOSAThreadLocker locker;
    send.result = AESendMessage(send.event, send.reply, send.sendMode, send.timeout);
}
