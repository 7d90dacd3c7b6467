#include "monitors/ExternalDebuggingTask.h"

#include "AppleEvents/AESend.h"
#include "CarbonCore/FourCharCode.h"
#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptDocument/ScriptModel.h"
#include "services/OSALock.h"

namespace {

constexpr AEEventClass kDebugClass = FOUR_CHAR_CODE("daDU");
constexpr AEEventID kDebugOutcome = FOUR_CHAR_CODE("DBU!");
constexpr AEKeyword kDebugIDKeyword = FOUR_CHAR_CODE("DSID");

}  // namespace

ExternalDebuggingTask::ExternalDebuggingTask(ScriptDocumentBase* document, bool existingDocument,
                                             const AppleEvent* event)
    : m_document(document), m_existingDocument(existingDocument)
{
    m_event.Copy(event);
    AEGetParamDesc(&m_event, kDebugIDKeyword, typeWildCard, &m_debugID);
}

ExternalDebuggingTask::~ExternalDebuggingTask() = default;

void ExternalDebuggingTask::perform(QObject*)
{
    long error = noErr;
    try {
        if (!m_document)
            throw long(errAENoSuchObject);
        if (!m_existingDocument) {
            // A document made for the request gets the handed-over script; one found open
            // keeps what its user has in it.
            CAEDesc script;
            const OSErr err = AEGetParamDesc(&m_event, keyDirectObject, typeWildCard, &script);
            if (err == noErr) {
                if (script.IsText()) {
                    QString source;
                    script.GetString(source);
                    m_document->setSourceString(source);
                } else {
                    m_document->setScript(script);
                }
            } else if (err != errAEDescNotFound) {
                throw long(err);
            }
        }
        if (!m_document->isStopped())
            throw long(-30002);
        if (!m_document->ensureCompiled(true, false))
            throw long(-1753);
        m_document->setDidStopDelegate(this, nullptr);
        m_document->doExecute(nullptr);
        if (m_document->isStopped() && !m_finished) {
            m_document->setDidStopDelegate(nullptr, nullptr);
            throw long(-10000);
        }
        return;
    } catch (long status) {
        error = status;
    } catch (...) {
        error = -10000;
    }
    // The requester waits for an outcome: a run that cannot start sends its reason.
    sendOutcome(error);
    finish();
}

void ExternalDebuggingTask::documentDidStop(ScriptDocumentBase*, void*)
{
    if (m_finished)
        return;
    sendOutcome(noErr);
    finish();
}

void ExternalDebuggingTask::sendOutcome(long startError)
{
    try {
        CAEDesc requester;
        FailOSErr(AEGetAttributeDesc(&m_event, keyOriginalAddressAttr, typeWildCard, &requester));
        CAEDesc outcome;
        FailOSErr(AECreateAppleEvent(kDebugClass, kDebugOutcome, &requester, kAutoGenerateReturnID,
                                     kAnyTransactionID, &outcome));
        if (m_debugID.HasData())
            FailOSErr(AEPutParamDesc(&outcome, kDebugIDKeyword, &m_debugID));
        SInt32 number = SInt32(startError);
        if (startError == noErr && m_document) {
            ScriptModel* model = m_document->scriptModel();
            SOSAThreadLocker locker;
            if (model && model->errorNumber() != 0) {
                number = model->errorNumber();
                const CAEDesc& message = model->errorMessage();
                if (message.HasData() && message.GetType() != typeNull)
                    FailOSErr(AEPutParamDesc(&outcome, keyErrorString, &message));
            } else if (model && model->hasResult()) {
                const CAEDesc result = model->resultDesc(typeWildCard);
                FailOSErr(AEPutParamDesc(&outcome, keyDirectObject, &result));
            }
        }
        if (number != noErr)
            FailOSErr(AEPutParamPtr(&outcome, keyErrorNumber, typeSInt32, &number, sizeof number));
        AppleEvent reply{typeNull, nullptr};
        AESendMessage(&outcome, &reply, kAENoReply, kAEDefaultTimeout);
        AEDisposeDesc(&reply);
    } catch (...) {
        // The requester has gone or cannot be reached: nothing more to tell.
    }
}

void ExternalDebuggingTask::finish()
{
    m_finished = true;
    if (!m_existingDocument && m_document)
        m_document->close();
    deleteLater();
}
