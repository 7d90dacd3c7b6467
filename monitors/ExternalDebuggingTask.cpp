#include "monitors/ExternalDebuggingTask.h"

#include "monitors/MonitoredDocument.h"
#include "services/COSAComponent.h"

#include "services/ObjectSpecifiers.h"
#include "services/OSALock.h"
#include "services/SProgressDialog.h"

#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/SendAppleEvent.h"

#include "AppKit/WindowController.h"
#include "AppleEvents/AESend.h"
#include "CarbonCore/FourCharCode.h"
#include "Foundation/CaughtFailure.h"
#include "Foundation/UserDefaults.h"
#include "Processes/Processes.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QVariant>
#include <QWidget>

namespace {

constexpr AEEventClass kDebugClass = FOUR_CHAR_CODE("daDU");
constexpr AEEventID kDebugOutcome = FOUR_CHAR_CODE("DBU!");
constexpr AEKeyword kDebugIDKeyword = FOUR_CHAR_CODE("DSID");
constexpr AEKeyword kScriptKeyword = FOUR_CHAR_CODE("DCPT");
constexpr AEKeyword kEventKeyword = FOUR_CHAR_CODE("EVNT");
constexpr AEKeyword kStoredScriptKeyword = FOUR_CHAR_CODE("RVsc");
constexpr long kUnexpectedError = -10000;

// The file name of the program a process runs, for a process that never registered (a
// command-line host); empty when the process is gone or not this user's.
QString ExecutableName(pid_t pid)
{
    if (pid <= 0)
        return {};
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid))).fileName();
}

// The name the user knows the requesting process by: its application's display name, else
// the name it registered under, else the name of the program it runs.
QString RequesterName(const CAEDesc& requester)
{
    try {
        ProcessSerialNumber psn{0, 0};
        if (requester.GetType() == typeKernelProcessID) {
            pid_t pid = 0;
            requester.GetData(&pid, sizeof pid);
            if (GetProcessForPID(pid, &psn) != noErr)
                return ExecutableName(pid);
        } else {
            psn = requester.GetPSN();
        }
        FSRef location;
        if (GetProcessBundleLocation(&psn, &location) == noErr) {
            try {
                return QString::fromStdU16String(CFileSpec(location).GetDisplayName());
            } catch (long) {
            }
        }
        QVariantMap info;
        if (ProcessInformationCopyDictionary(&psn, kProcessDictionaryIncludeAllInformationMask, &info) == noErr) {
            const QString name = info.value(QStringLiteral("CFBundleName")).toString();
            if (!name.isEmpty())
                return name;
            return QFileInfo(info.value(QStringLiteral("CFBundleExecutable")).toString()).fileName();
        }
    } catch (long) {
    }
    return QString();
}

// The requester as a default target the scripting component takes: the process serial number
// of an address by process ID, else the address as it is.
CAEDesc RequesterTarget(const CAEDesc& requester)
{
    CAEDesc target;
    ProcessSerialNumber psn{0, 0};
    pid_t pid = 0;
    if (requester.GetType() == typeKernelProcessID && requester.GetDataSize() == Size(sizeof pid)) {
        requester.GetData(&pid, sizeof pid);
        if (GetProcessForPID(pid, &psn) == noErr) {
            target.Set(typeProcessSerialNumber, &psn, Size(sizeof psn));
            return target;
        }
    }
    target.Copy(&requester);
    return target;
}

}  // namespace

long ExternalDebuggingTask::MapRunError(long error, bool& dropMessage)
{
    dropMessage = false;
    switch (error) {
    case -30003:  // the script stopped itself
        dropMessage = true;
        return noErr;
    case -30005:
    case errAEWaitCanceled:
    case userCanceledErr:
        return userCanceledErr;
    default:
        return error;
    }
}

QString ExternalDebuggingTask::WindowTitle(const QString& requesterName)
{
    return QCoreApplication::translate("ExternalDebugging", "%1 (Debugging)").arg(requesterName);
}

ExternalDebuggingTask::ExternalDebuggingTask(MonitoredDocument* document, bool existingDocument,
                                             const AppleEvent* event)
    : m_document(document),
      m_documentObject(document ? document->monitoredDocument() : nullptr),
      m_existingDocument(existingDocument)
{
    if (event && event->descriptorType != typeNull && event->dataHandle) {
        m_event.Copy(event);
        // The reply goes to whoever asked: the sender the transport vouches for.
        if (AEGetAttributeDesc(&m_event, keyOriginalAddressAttr, typeWildCard, &m_requester) != noErr)
            m_requester.Free();
        if (AEGetParamDesc(&m_event, kDebugIDKeyword, typeWildCard, &m_debugID) != noErr)
            m_debugID.Free();
        if (m_requester.HasData())
            m_requesterName = RequesterName(m_requester);
    }
}

ExternalDebuggingTask::~ExternalDebuggingTask() = default;

void ExternalDebuggingTask::perform(QObject*)
{
    try {
        if (!document())
            throw long(errAENoSuchObject);
        if (!m_requester.HasData())
            throw long(errAEDescNotFound);
        if (m_existingDocument) {
            if (!document()->ensureCompiled(true, false))
                throw long(errOSAScriptError);
            if (!document()->isStopped())
                throw long(errAEEventNotHandled);
        } else {
            // The script handed over: compiled data under 'DCPT' (or, from older requesters,
            // compiled data or source text as the direct parameter).
            CAEDesc script;
            OSErr err = AEGetParamDesc(&m_event, kScriptKeyword, typeWildCard, &script);
            if (err == errAEDescNotFound)
                err = AEGetParamDesc(&m_event, keyDirectObject, typeWildCard, &script);
            FailOSErr(err);
            document()->takeScript(script);
            // From here on the script is the user's to see, also when it does not compile.
            document()->makeKeyAndOrderFront();
            m_windowShown = true;
            if (!document()->ensureCompiled(true, false))
                throw long(errOSAScriptError);
        }

        // Commands outside any tell block go to the requester while the request runs.
        if (document()->hasDefaultTarget())
            m_saveTarget.Copy(&document()->defaultTargetDesc());
        m_targetChanged = true;
        document()->setDefaultTarget(RequesterTarget(m_requester));

        // The event the script handles: the one the request describes, else the run event,
        // addressed to this process.
        CAEDesc runEvent;
        CAEDesc described;
        const OSErr eventErr = AEGetParamDesc(&m_event, kEventKeyword, typeAERecord, &described);
        if (eventErr != noErr && eventErr != errAEDescNotFound)
            throw long(eventErr);
        const CAEDescReader& self = QVX::GetSelfAddress();
        if (eventErr == noErr) {
            CAEDesc eventClass, eventID, parameters, attributes;
            described.GetProperty(keyEventClassAttr, eventClass, typeType);
            described.GetProperty(keyEventIDAttr, eventID, typeType);
            described.GetProperty(FOUR_CHAR_CODE("prop"), parameters, typeAERecord);
            described.GetProperty(FOUR_CHAR_CODE("atts"), attributes, typeAERecord);
            FailOSErr(AECreateAppleEvent(eventClass.GetTypeType(), eventID.GetTypeType(), &self,
                                         kAutoGenerateReturnID, kAnyTransactionID, &runEvent));
            attributes.CopyAttributes(runEvent);
            parameters.CopyProperties(runEvent);
        } else {
            FailOSErr(AECreateAppleEvent(kCoreEventClass, kAEOpenApplication, &self, kAutoGenerateReturnID,
                                         kAnyTransactionID, &runEvent));
        }
        // References in the parameters point into the requesting application.
        ReplaceObjectSpecifierRootsInValue(runEvent, m_requester);

        if (!m_existingDocument)
            titleRequestWindow();

        document()->setExternalDebuggingTask(this);
        document()->makeKeyAndOrderFront();
        const QVariant pause = Foundation::UserDefaults::standardUserDefaults().objectForKey(
            QStringLiteral("PrefPauseForExternalDebugging"));
        document()->doExecuteEvent(runEvent, pause.isValid() ? pause.toBool() : true, false, true);
        if (document()->isStopped() && !m_finished) {
            // The run did not start: nobody will tell the task that it ended.
            document()->setExternalDebuggingTask(nullptr);
            throw long(kUnexpectedError);
        }
        return;
    } catch (long status) {
        sendError(status);
    } catch (...) {
        sendError(kUnexpectedError);
    }
    // A document made for the request stays open to show why it failed, once it shows the
    // script; one that never got a script to show is closed, so that no document is left that
    // the user never saw (and would be asked about when quitting). Its own default target
    // comes back.
    restoreDefaultTarget();
    m_finished = true;
    if (!m_existingDocument && document()) {
        if (m_windowShown)
            titleRequestWindow();
        else
            document()->monitoredDocument()->close();
    }
    deleteLater();
}

void ExternalDebuggingTask::titleRequestWindow()
{
    if (m_windowTitled)
        return;
    m_windowTitled = true;
    const QString& name = m_requesterName;
    AppKit::Document* const platformDocument = document()->monitoredDocument();
    const QString title = WindowTitle(name.isEmpty() ? platformDocument->displayName() : name);
    // The requester owns the document made for it, which is named as its window is titled.
    document()->setRequester(m_requester, title);
    for (AppKit::WindowController* controller : platformDocument->windowControllers())
        if (QWidget* window = controller->window()) {
            window->setWindowTitle(title);
            break;
        }
}

void ExternalDebuggingTask::didStop()
{
    if (m_finished)
        return;
    try {
        sendOutcome();
    } catch (...) {
        sendError(kUnexpectedError);
    }
    restoreDefaultTarget();
    finish();
}

void ExternalDebuggingTask::restoreDefaultTarget()
{
    if (!m_targetChanged || !document())
        return;
    m_targetChanged = false;
    try {
        document()->setDefaultTarget(m_saveTarget);
    } catch (...) {
        // A target that cannot be set again leaves the requester's.
        Foundation::LogCaughtFailure(QStringLiteral("The script's default target from before the debugging request was not set again"));
    }
}

void ExternalDebuggingTask::send(CAEDesc& outcome)
{
    if (m_debugID.HasData())
        AEPutParamDesc(&outcome, kDebugIDKeyword, &m_debugID);
    AppleEvent reply{typeNull, nullptr};
    AESendMessage(&outcome, &reply, kAENoReply, kAEDefaultTimeout);
    AEDisposeDesc(&reply);
}

void ExternalDebuggingTask::sendError(long error)
{
    try {
        if (!m_requester.HasData())
            return;
        CAEDesc outcome;
        FailOSErr(AECreateAppleEvent(kDebugClass, kDebugOutcome, &m_requester, kAutoGenerateReturnID,
                                     kAnyTransactionID, &outcome));
        const SInt32 number = SInt32(error);
        FailOSErr(AEPutParamPtr(&outcome, keyErrorNumber, typeSInt32, &number, sizeof number));
        send(outcome);
    } catch (...) {
        // The requester has gone or cannot be reached: nothing more to tell.
        Foundation::LogCaughtFailure(QStringLiteral("The debugging requester was not told of the error"));
    }
}

void ExternalDebuggingTask::sendOutcome()
{
    if (!document() || !m_requester.HasData())
        throw long(kUnexpectedError);
    MonitoredRun* model = document()->monitoredRun();
    if (!model)
        throw long(kUnexpectedError);
    SOSAThreadLocker locker;
    SProgressDialog progress(QCoreApplication::translate("ExternalDebugging", "External Debugging Ending"),
                             model->component(), 0);

    bool dropMessage = false;
    const long error = MapRunError(model->errorNumber(), dropMessage);
    CAEDesc message;
    if (!dropMessage && model->errorNumber() != noErr && model->errorMessage().HasData()
        && model->errorMessage().GetType() != typeNull)
        message.Copy(&model->errorMessage());

    progress.SetMessage1(QCoreApplication::translate("ExternalDebugging", "Preparing script result..."));
    progress.FailIfInterrupted();
    CAEDesc result;
    if (error == noErr && model->hasResult())
        result = model->resultDesc(typeWildCard);

    progress.SetMessage1(QCoreApplication::translate("ExternalDebugging", "Preparing script..."));
    progress.FailIfInterrupted();
    CAEDesc stored;
    model->StoreScript(stored);

    CAEDesc outcome;
    FailOSErr(AECreateAppleEvent(kDebugClass, kDebugOutcome, &m_requester, kAutoGenerateReturnID, kAnyTransactionID,
                                 &outcome));
    const SInt32 number = SInt32(error);
    FailOSErr(AEPutParamPtr(&outcome, keyErrorNumber, typeSInt32, &number, sizeof number));
    if (message.HasData())
        FailOSErr(AEPutParamDesc(&outcome, keyErrorString, &message));
    if (result.HasData() && result.GetType() != typeNull)
        FailOSErr(AEPutParamDesc(&outcome, keyDirectObject, &result));
    if (stored.HasData())
        FailOSErr(AEPutParamDesc(&outcome, kStoredScriptKeyword, &stored));
    send(outcome);
}

void ExternalDebuggingTask::finish()
{
    m_finished = true;
    if (!m_existingDocument && document())
        document()->monitoredDocument()->close();
    deleteLater();
}

#include "moc_ExternalDebuggingTask.cpp"
