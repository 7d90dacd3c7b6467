// The progress scope: construction and end, the panel operations, the time limit and the
// scope's own sends. The scripting component's procedures are in ProgressCallbacks.cpp.

#include "services/SProgressDialog.h"

#include "services/OSALock.h"
#include "services/ProgressClock.h"
#include "services/ProgressController.h"
#include "services/SValueChanger.h"
#include "services/SelfAddressing.h"

#include "MacToolboxLib/FailOSErr.h"

#include "services/COSAComponent.h"

#include "Foundation/MainThread.h"

ScriptDocumentBase* gCurrentScriptDocument = nullptr;

long SProgressDialog::sInstanceCount = 0;
SProgressDialog* SProgressDialog::sCurrent = nullptr;

namespace {

ProgressController* Panel()
{
    return ProgressController::sharedProgress();
}

QString FromUTF16(const TCLString& text)
{
    return QString::fromStdU16String(text);
}

}  // namespace

// --- Construction and end --------------------------------------------------------------------

SProgressDialog::SProgressDialog() : SProgressDialog(Kind::Plain, nullptr, nullptr, 0) {}

SProgressDialog::SProgressDialog(const QString& title) : SProgressDialog(Kind::Plain, &title, nullptr, 0) {}

SProgressDialog::SProgressDialog(const TCLString& title) : SProgressDialog(FromUTF16(title)) {}

SProgressDialog::SProgressDialog(const QString& title, ComponentInstance component, long limits)
    : SProgressDialog(Kind::Component, &title, component, limits)
{
}

SProgressDialog::SProgressDialog(const QString& title, const COSAComponent& component, long limits)
    : SProgressDialog(title, component.mComponent, limits)
{
}

SProgressDialog::SProgressDialog(const TCLString& title, ComponentInstance component, long limits)
    : SProgressDialog(FromUTF16(title), component, limits)
{
}

SProgressDialog::SProgressDialog(const TCLString& title, const COSAComponent& component, long limits)
    : SProgressDialog(FromUTF16(title), component.mComponent, limits)
{
}

SProgressDialog::SProgressDialog(ComponentInstance component, long limits)
    : SProgressDialog(Kind::Component, nullptr, component, limits)
{
}

SProgressDialog::SProgressDialog(const COSAComponent& component, long limits)
    : SProgressDialog(component.mComponent, limits)
{
}

SProgressDialog::SProgressDialog(Kind kind, const QString* title, ComponentInstance component, long limits)
    : mComponent(component), mLimits(limits)
{
    Begin(kind, title);
}

void SProgressDialog::Begin(Kind kind, const QString* title)
{
    mCounted = Foundation::IsMainThread();
    if (mCounted) {
        ++sInstanceCount;
        SaveState();
    }
    try {
        if (mComponent)
            InstallOSAProcs();
        if (mCounted) {
            if (title && sInstanceCount == 1)
                SetTitle(*title);
            if (title) {
                SetMessage1(QString(""));
                SetMessage2(QString(""));
            } else if (kind == Kind::Plain) {
                SetMessage2(QString(""));
            }
            Panel()->showProgress();
        }
    } catch (...) {
        // No procedure may be left pointing at a scope that never came to be.
        if (mProcsInstalled)
            RestoreOSAProcs();
        if (mCounted)
            --sInstanceCount;
        throw;
    }
}

SProgressDialog::~SProgressDialog()
{
    if (mCounted) {
        if (sInstanceCount == 1)
            Panel()->hideProgress();
        --sInstanceCount;
        // The panel always has its three texts (an empty title reads as a null string), so
        // each is put back as it was found.
        SetTitle(mSavedTitle);
        SetMessage1(mSavedMessage1);
        SetMessage2(mSavedMessage2);
    }
    if (mProcsInstalled)
        RestoreOSAProcs();
}

bool SProgressDialog::IsActive()
{
    return Foundation::IsMainThread() && sInstanceCount > 0;
}

void SProgressDialog::SaveState()
{
    mSavedTitle = Panel()->title();
    mSavedMessage1 = Panel()->message1();
    mSavedMessage2 = Panel()->message2();
}

void SProgressDialog::InstallOSAProcs()
{
    const ComponentInstance ci = mComponent;
    SOSAThreadLocker locker;
    FailOSErr(OSAGetActiveProc(ci, &mSavedActiveProc, &mSavedActiveRefCon));
    FailOSErr(OSASetActiveProc(ci, &SProgressDialog::OSAActiveCallback, this));
    try {
        FailOSErr(OSAGetSendProc(ci, &mSavedSendProc, &mSavedSendRefCon));
        FailOSErr(OSASetSendProc(ci, &OSASendCallback, this));
    } catch (...) {
        OSASetActiveProc(ci, mSavedActiveProc, mSavedActiveRefCon);
        throw;
    }
    mProcsInstalled = true;
}

void SProgressDialog::RestoreOSAProcs()
{
    const ComponentInstance ci = mComponent;
    SOSAThreadLocker locker;
    OSASetActiveProc(ci, mSavedActiveProc, mSavedActiveRefCon);
    OSASetSendProc(ci, mSavedSendProc, mSavedSendRefCon);
    mProcsInstalled = false;
}

// --- The panel -------------------------------------------------------------------------------

void SProgressDialog::Run()
{
    if (Foundation::IsMainThread())
        Panel()->runProgress();
}

bool SProgressDialog::IsInterrupted() const
{
    return Foundation::IsMainThread() && Panel()->isInterrupted();
}

bool SProgressDialog::IsVisible() const
{
    return Foundation::IsMainThread() && Panel()->isVisible();
}

long SProgressDialog::GetLimits() const
{
    return mLimits;
}

void SProgressDialog::FailIfInterrupted() const
{
    if (Foundation::IsMainThread())
        Panel()->runProgress();
    if (IsInterrupted())
        throw long(userCanceledErr);
}

void SProgressDialog::ClearInterrupted()
{
    if (Foundation::IsMainThread())
        Panel()->clearInterrupted();
}

void SProgressDialog::Interrupt()
{
    if (Foundation::IsMainThread())
        Panel()->doInterrupt();
}

void SProgressDialog::Hide()
{
    if (Foundation::IsMainThread())
        Panel()->hideProgress();
}

void SProgressDialog::SetCurrentDocument(ScriptDocumentBase* document)
{
    mCurrentDocument = document;
}

void SProgressDialog::SetIndeterminate()
{
    if (Foundation::IsMainThread())
        Panel()->setIndeterminate();
}

void SProgressDialog::SetRange(double minimum, double maximum)
{
    if (Foundation::IsMainThread())
        Panel()->setProgressRange(minimum, maximum);
}

void SProgressDialog::SetValue(double value)
{
    if (Foundation::IsMainThread())
        Panel()->setProgressValue(value);
}

void SProgressDialog::SetTitle(const QString& title)
{
    if (Foundation::IsMainThread())
        Panel()->setTitle(title);
}

void SProgressDialog::SetTitle(const TCLString& title)
{
    SetTitle(FromUTF16(title));
}

void SProgressDialog::SetMessage1(const QString& message)
{
    if (Foundation::IsMainThread())
        Panel()->setMessage1(message);
}

void SProgressDialog::SetMessage1(const TCLString& message)
{
    SetMessage1(FromUTF16(message));
}

void SProgressDialog::SetMessage2(const QString& message)
{
    if (Foundation::IsMainThread())
        Panel()->setMessage2(message);
}

void SProgressDialog::SetMessage2(const TCLString& message)
{
    SetMessage2(FromUTF16(message));
}

// --- The time limit ------------------------------------------------------------------------------

void SProgressDialog::SetTimeLimit(const QDateTime& deadline)
{
    if (deadline.isValid())
        mDeadline = deadline;
    else
        mDeadline.reset();
}

void SProgressDialog::SetTimeLimit(double seconds)
{
    SetTimeLimit(ProgressNow().addMSecs(qint64(seconds * 1000)));
}

bool SProgressDialog::DeadlinePassed() const
{
    return mDeadline && ProgressNow().msecsTo(*mDeadline) <= 0;
}

bool SProgressDialog::LimitTimeout(long& timeout) const
{
    if (!mDeadline)
        return true;
    const qint64 millisecondsLeft = ProgressNow().msecsTo(*mDeadline);
    // A deadline already passed must not turn into 0, -1 or -2 ticks, which mean "at once",
    // "the default" and "without limit": the send fails instead.
    if (millisecondsLeft <= 0)
        return false;
    const long ticksLeft = long(millisecondsLeft * 60 / 1000);
    if (ticksLeft < timeout) {
        if (ticksLeft <= 0)
            return false;
        timeout = ticksLeft;
    }
    return true;
}

// --- Sending -------------------------------------------------------------------------------------

long SProgressDialog::SendEvent(const AEDesc* event, AEDesc* reply, long sendMode, short priority,
                                long timeout)
{
    const bool onMainThread = Foundation::IsMainThread();
    std::optional<SValueChanger<SProgressDialog*>> sending;
    std::optional<SValueChanger<ScriptDocumentBase*>> document;
    if (onMainThread) {
        sending.emplace(sCurrent, this);
        document.emplace(gCurrentScriptDocument, mCurrentDocument);
    }

    CAEDesc address;
    FailOSErr(AEGetAttributeDesc(event, keyAddressAttr, typeWildCard, &address));
    if (!LimitTimeout(timeout))
        return errAETimeout;

    long status;
    if (IsAddressedToSelf(address)) {
        status = AESendMessage(event, reply, AESendMode(sendMode), SInt32(timeout));
    } else {
        // While the reply is awaited, only the panel, repaints and replies run.
        const ProgressController::ModalEvents modal;
        status = QVX::SendAppleEvent(event, reply, sendMode, priority, timeout,
                                     onMainThread ? &SProgressDialog::SendIdleProc : nullptr, this);
    }

    DescType type;
    Size size;
    if (status == noErr && reply && AESizeOfParam(reply, keyErrorNumber, &type, &size) == noErr) {
        const CAEDesc number(reply, keyErrorNumber, typeWildCard);
        status = number.GetLong();
    }
    return status;
}

long SProgressDialog::SendEvent(const CAEDescReader& event, CAEDesc& reply, long sendMode,
                                short priority, long timeout)
{
    reply.Free();
    return SendEvent(static_cast<const AEDesc*>(&event), static_cast<AEDesc*>(&reply), sendMode,
                     priority, timeout);
}

void SProgressDialog::BuildAndSendEvent(CAEDesc& reply, const CAEDescReader& target, long sendMode,
                                        AEEventClass eventClass, AEEventID eventID,
                                        const QVX::CAEParameter* p1, const QVX::CAEParameter* p2,
                                        const QVX::CAEParameter* p3, const QVX::CAEParameter* p4,
                                        const QVX::CAEParameter* p5, const QVX::CAEParameter* p6)
{
    const AEDesc* address = &target;
    if (target.GetType() == typeApplSignature && target.GetSignature() == GetApplicationSignature())
        address = &QVX::GetSelfAddress();

    CAEDesc event;
    FailOSErr(AECreateAppleEvent(eventClass, eventID, address, kAutoGenerateReturnID,
                                 kAnyTransactionID, &event));
    for (const QVX::CAEParameter* parameter : {p1, p2, p3, p4, p5, p6}) {
        if (!parameter)
            continue;
        if (parameter->IsAttribute())
            FailOSErr(AEPutAttributeDesc(&event, parameter->mKeyword, parameter->mDesc));
        else
            FailOSErr(AEPutParamDesc(&event, parameter->mKeyword, parameter->mDesc));
    }
    FailOSErr(SendEvent(event, reply, sendMode, kAENormalPriority, kAEDefaultTimeout));
}

void SProgressDialog::SendEventToAnother(const CAEDescReader& target, long sendMode,
                                         AEEventClass eventClass, AEEventID eventID,
                                         const QVX::CAEParameter* p1, const QVX::CAEParameter* p2,
                                         const QVX::CAEParameter* p3, const QVX::CAEParameter* p4,
                                         const QVX::CAEParameter* p5, const QVX::CAEParameter* p6)
{
    CAEDesc reply;
    BuildAndSendEvent(reply, target, sendMode, eventClass, eventID, p1, p2, p3, p4, p5, p6);
}

void SProgressDialog::SendEventToAnother(const CAEDescReader& target, AEEventClass eventClass,
                                         AEEventID eventID, const QVX::CAEParameter* p1,
                                         const QVX::CAEParameter* p2, const QVX::CAEParameter* p3,
                                         const QVX::CAEParameter* p4, const QVX::CAEParameter* p5,
                                         const QVX::CAEParameter* p6)
{
    SendEventToAnother(target, long(kAENoReply), eventClass, eventID, p1, p2, p3, p4, p5, p6);
}

void SProgressDialog::SendEventToAnother(CAEDesc& result, const CAEDescReader& target, long sendMode,
                                         AEEventClass eventClass, AEEventID eventID,
                                         const QVX::CAEParameter* p1, const QVX::CAEParameter* p2,
                                         const QVX::CAEParameter* p3, const QVX::CAEParameter* p4,
                                         const QVX::CAEParameter* p5, const QVX::CAEParameter* p6)
{
    CAEDesc reply;
    BuildAndSendEvent(reply, target, sendMode, eventClass, eventID, p1, p2, p3, p4, p5, p6);
    result.Free();
    DescType type;
    Size size;
    if (AESizeOfParam(&reply, keyDirectObject, &type, &size) == noErr)
        FailOSErr(AEGetParamDesc(&reply, keyDirectObject, typeWildCard, &result));
}

void SProgressDialog::SendEventToAnother(CAEDesc& result, const CAEDescReader& target,
                                         AEEventClass eventClass, AEEventID eventID,
                                         const QVX::CAEParameter* p1, const QVX::CAEParameter* p2,
                                         const QVX::CAEParameter* p3, const QVX::CAEParameter* p4,
                                         const QVX::CAEParameter* p5, const QVX::CAEParameter* p6)
{
    SendEventToAnother(result, target, long(kAEWaitReply), eventClass, eventID, p1, p2, p3, p4, p5, p6);
}

void SProgressDialog::SendEventToSelf(long sendMode, AEEventClass eventClass, AEEventID eventID,
                                      const QVX::CAEParameter* p1, const QVX::CAEParameter* p2,
                                      const QVX::CAEParameter* p3, const QVX::CAEParameter* p4,
                                      const QVX::CAEParameter* p5, const QVX::CAEParameter* p6)
{
    SendEventToAnother(QVX::GetSelfAddress(), sendMode, eventClass, eventID, p1, p2, p3, p4, p5, p6);
}

void SProgressDialog::SendEventToSelf(AEEventClass eventClass, AEEventID eventID,
                                      const QVX::CAEParameter* p1, const QVX::CAEParameter* p2,
                                      const QVX::CAEParameter* p3, const QVX::CAEParameter* p4,
                                      const QVX::CAEParameter* p5, const QVX::CAEParameter* p6)
{
    SendEventToSelf(long(kAENoReply), eventClass, eventID, p1, p2, p3, p4, p5, p6);
}

void SProgressDialog::SendEventToSelf(CAEDesc& result, long sendMode, AEEventClass eventClass,
                                      AEEventID eventID, const QVX::CAEParameter* p1,
                                      const QVX::CAEParameter* p2, const QVX::CAEParameter* p3,
                                      const QVX::CAEParameter* p4, const QVX::CAEParameter* p5,
                                      const QVX::CAEParameter* p6)
{
    SendEventToAnother(result, QVX::GetSelfAddress(), sendMode, eventClass, eventID, p1, p2, p3, p4,
                       p5, p6);
}

void SProgressDialog::SendEventToSelf(CAEDesc& result, AEEventClass eventClass, AEEventID eventID,
                                      const QVX::CAEParameter* p1, const QVX::CAEParameter* p2,
                                      const QVX::CAEParameter* p3, const QVX::CAEParameter* p4,
                                      const QVX::CAEParameter* p5, const QVX::CAEParameter* p6)
{
    SendEventToSelf(result, long(kAEWaitReply), eventClass, eventID, p1, p2, p3, p4, p5, p6);
}
