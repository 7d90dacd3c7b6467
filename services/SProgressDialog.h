#pragma once
// SProgressDialog: the scope every long scripting or Apple-event operation runs in
// (compiling, loading, getting source text, evaluating expressions, fetching values and
// dictionaries, sending events to other applications).
//
// A scope drives the shared progress panel (ProgressController): making it starts the
// panel's 1.3-second wait; it sets the texts and the bar; its end restores the texts it found
// and, for the outermost scope, hides the panel. Scopes nest strictly; the outermost one owns
// the title. A scope made for a scripting-component instance installs its own active and send
// procedures on that instance for its lifetime (and puts back the ones it found), so that the
// component's waits and Apple events pump the panel, honour the interrupt button, respect the
// scope's time limit and obey its limits. The scope also sends Apple events itself, with the
// same pumping and time limit.
//
// The panel and the process-wide fields (the count of scopes, the sending scope and the
// document on whose behalf an event goes out) belong to the main thread. A scope made on any
// other thread leaves them alone: it touches no panel, counts for nothing, is never
// interrupted and waits for replies without pumping; it still installs its procedures and
// keeps its time limit.
//
// Failures are thrown as `long` statuses unless a function says otherwise.

#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/SendAppleEvent.h"
#include "MacToolboxLib/TCLString.h"

#include "AppleEvents/AESend.h"
#include "OSA/OSA.h"

#include <QDateTime>
#include <QString>

#include <optional>

class COSAComponent;
class ScriptDocumentBase;

// Limits of what the procedures of a scope let a script do. Callers pass 0 for ordinary
// work, 4 while a value is displayed, 3 while a pasted object reference is turned into text
// and 7 while an expression is evaluated for a tooltip.
enum : long {
    kProgressLimitSafeEvents = 1,   // only side-effect-free events may be sent (IsSafeEvent)
    kProgressLimitLiveTargets = 2,  // the target must be a running process
    kProgressLimitQuiet = 4,        // the active procedure leaves the panel and the lock alone
};

// The script document on whose behalf an Apple event is being sent, null otherwise. Set on
// the main thread for the length of each send of a scope (and of a script thread's sends that
// run there); the application's handlers read it to find the document of the script that
// sent them an event.
extern ScriptDocumentBase* gCurrentScriptDocument;

class SProgressDialog {
public:
    // Plain scopes.
    SProgressDialog();
    explicit SProgressDialog(const QString& title);
    explicit SProgressDialog(const TCLString& title);
    // Scopes for a scripting-component instance (from a COSAComponent only the instance is
    // taken, never its ownership).
    SProgressDialog(const QString& title, ComponentInstance component, long limits);
    SProgressDialog(const QString& title, const COSAComponent& component, long limits);
    SProgressDialog(const TCLString& title, ComponentInstance component, long limits);
    SProgressDialog(const TCLString& title, const COSAComponent& component, long limits);
    SProgressDialog(ComponentInstance component, long limits);
    SProgressDialog(const COSAComponent& component, long limits);

    virtual ~SProgressDialog();
    SProgressDialog(const SProgressDialog&) = delete;
    SProgressDialog& operator=(const SProgressDialog&) = delete;

    // True while a scope lives on the main thread (false when asked on any other thread).
    static bool IsActive();

    // --- The panel -------------------------------------------------------------------------
    virtual void Run();
    virtual bool IsInterrupted() const;
    virtual bool IsVisible() const;
    virtual long GetLimits() const;
    // Pumps the panel once, then throws -128 when it has been interrupted.
    virtual void FailIfInterrupted() const;
    virtual void ClearInterrupted();
    virtual void Interrupt();
    virtual void Hide();
    virtual void SetCurrentDocument(ScriptDocumentBase* document);
    virtual void SetIndeterminate();
    virtual void SetRange(double minimum, double maximum);
    virtual void SetValue(double value);
    virtual void SetTitle(const QString& title);
    virtual void SetTitle(const TCLString& title);
    virtual void SetMessage1(const QString& message);
    virtual void SetMessage1(const TCLString& message);
    virtual void SetMessage2(const QString& message);
    virtual void SetMessage2(const TCLString& message);

    // --- The time limit ----------------------------------------------------------------------
    // Replaces the deadline; a null date removes it.
    virtual void SetTimeLimit(const QDateTime& deadline);
    // The deadline that lies `seconds` from now.
    virtual void SetTimeLimit(double seconds);

    // --- Sending -------------------------------------------------------------------------------
    // Sends the event with the scope as the sending scope, the scope's document as the
    // current document and a time-out cut down to what is left of the time limit: an event
    // for this process is dispatched in-process, any other is sent and its reply awaited while
    // the panel is pumped. The result is the send's status or, when the reply carries an
    // error number, that number; a deadline already passed gives -1712 without sending.
    // Failing to read the event's address or the reply's error number is thrown.
    virtual long SendEvent(const AEDesc* event, AEDesc* reply, long sendMode, short priority,
                           long timeout);
    // The same after emptying `reply`.
    virtual long SendEvent(const CAEDescReader& event, CAEDesc& reply, long sendMode,
                           short priority, long timeout);

    // Build an event of the class and ID for `target`, put in the parameters given (any may
    // be null; attribute keywords go in as attributes), send it with the default time-out and
    // throw every non-zero status. The forms with `result` give the reply's direct parameter
    // (or leave `result` null); those without a send mode send without (1) or with (3)
    // waiting for the reply, as they return nothing or a result.
    virtual void SendEventToAnother(const CAEDescReader& target, long sendMode, AEEventClass eventClass,
                                    AEEventID eventID, const QVX::CAEParameter* p1 = nullptr,
                                    const QVX::CAEParameter* p2 = nullptr, const QVX::CAEParameter* p3 = nullptr,
                                    const QVX::CAEParameter* p4 = nullptr, const QVX::CAEParameter* p5 = nullptr,
                                    const QVX::CAEParameter* p6 = nullptr);
    virtual void SendEventToAnother(const CAEDescReader& target, AEEventClass eventClass, AEEventID eventID,
                                    const QVX::CAEParameter* p1 = nullptr, const QVX::CAEParameter* p2 = nullptr,
                                    const QVX::CAEParameter* p3 = nullptr, const QVX::CAEParameter* p4 = nullptr,
                                    const QVX::CAEParameter* p5 = nullptr, const QVX::CAEParameter* p6 = nullptr);
    virtual void SendEventToAnother(CAEDesc& result, const CAEDescReader& target, long sendMode,
                                    AEEventClass eventClass, AEEventID eventID,
                                    const QVX::CAEParameter* p1 = nullptr, const QVX::CAEParameter* p2 = nullptr,
                                    const QVX::CAEParameter* p3 = nullptr, const QVX::CAEParameter* p4 = nullptr,
                                    const QVX::CAEParameter* p5 = nullptr, const QVX::CAEParameter* p6 = nullptr);
    virtual void SendEventToAnother(CAEDesc& result, const CAEDescReader& target, AEEventClass eventClass,
                                    AEEventID eventID, const QVX::CAEParameter* p1 = nullptr,
                                    const QVX::CAEParameter* p2 = nullptr, const QVX::CAEParameter* p3 = nullptr,
                                    const QVX::CAEParameter* p4 = nullptr, const QVX::CAEParameter* p5 = nullptr,
                                    const QVX::CAEParameter* p6 = nullptr);
    // The same, addressed to this process.
    virtual void SendEventToSelf(long sendMode, AEEventClass eventClass, AEEventID eventID,
                                 const QVX::CAEParameter* p1 = nullptr, const QVX::CAEParameter* p2 = nullptr,
                                 const QVX::CAEParameter* p3 = nullptr, const QVX::CAEParameter* p4 = nullptr,
                                 const QVX::CAEParameter* p5 = nullptr, const QVX::CAEParameter* p6 = nullptr);
    virtual void SendEventToSelf(AEEventClass eventClass, AEEventID eventID,
                                 const QVX::CAEParameter* p1 = nullptr, const QVX::CAEParameter* p2 = nullptr,
                                 const QVX::CAEParameter* p3 = nullptr, const QVX::CAEParameter* p4 = nullptr,
                                 const QVX::CAEParameter* p5 = nullptr, const QVX::CAEParameter* p6 = nullptr);
    virtual void SendEventToSelf(CAEDesc& result, long sendMode, AEEventClass eventClass, AEEventID eventID,
                                 const QVX::CAEParameter* p1 = nullptr, const QVX::CAEParameter* p2 = nullptr,
                                 const QVX::CAEParameter* p3 = nullptr, const QVX::CAEParameter* p4 = nullptr,
                                 const QVX::CAEParameter* p5 = nullptr, const QVX::CAEParameter* p6 = nullptr);
    virtual void SendEventToSelf(CAEDesc& result, AEEventClass eventClass, AEEventID eventID,
                                 const QVX::CAEParameter* p1 = nullptr, const QVX::CAEParameter* p2 = nullptr,
                                 const QVX::CAEParameter* p3 = nullptr, const QVX::CAEParameter* p4 = nullptr,
                                 const QVX::CAEParameter* p5 = nullptr, const QVX::CAEParameter* p6 = nullptr);

    // The body of the SendEventToAnother forms with a send mode: an event for the program's
    // own signature goes to this process's own address.
    void BuildAndSendEvent(CAEDesc& reply, const CAEDescReader& target, long sendMode,
                           AEEventClass eventClass, AEEventID eventID, const QVX::CAEParameter* p1,
                           const QVX::CAEParameter* p2, const QVX::CAEParameter* p3,
                           const QVX::CAEParameter* p4, const QVX::CAEParameter* p5,
                           const QVX::CAEParameter* p6);

    // --- What the procedures read ------------------------------------------------------------
    ComponentInstance GetComponent() const { return mComponent; }
    ScriptDocumentBase* GetCurrentDocument() const { return mCurrentDocument; }
    // True when the scope has a deadline and it is not in the future.
    bool DeadlinePassed() const;
    // Cuts `timeout` (ticks) down to the ticks left before the deadline, compared signed, so
    // the special time-outs -1 (the default) and -2 (none) stay; false when the deadline has
    // passed, or when what is left would make the time-out zero or less.
    bool LimitTimeout(long& timeout) const;

    // The scripting component's procedures of a scope: the reference value is the scope.
    static OSErr OSAActiveCallback(SRefCon refCon);
    // The idle procedure of the scope's own waits for a reply: true keeps waiting.
    static bool SendIdleProc(void* refCon);

    // Main thread only: the number of live scopes, and the scope that is sending an event.
    static long sInstanceCount;
    static SProgressDialog* sCurrent;

private:
    enum class Kind { Plain, Component };
    SProgressDialog(Kind kind, const QString* title, ComponentInstance component, long limits);
    void Begin(Kind kind, const QString* title);
    void SaveState();
    void InstallOSAProcs();
    void RestoreOSAProcs();

    ComponentInstance mComponent = nullptr;  // watched, never closed
    QString mSavedTitle;
    QString mSavedMessage1;
    QString mSavedMessage2;
    OSAActiveUPP mSavedActiveProc = nullptr;
    SRefCon mSavedActiveRefCon = nullptr;
    OSASendUPP mSavedSendProc = nullptr;
    SRefCon mSavedSendRefCon = nullptr;
    long mLimits = 0;
    ScriptDocumentBase* mCurrentDocument = nullptr;
    std::optional<QDateTime> mDeadline;
    bool mCounted = false;         // made on the main thread: counted and panel texts saved
    bool mProcsInstalled = false;
};

// The send procedure of a scope (reference value: the scope).
OSErr OSASendCallback(const AppleEvent* event, AppleEvent* reply, AESendMode sendMode,
                      AESendPriority sendPriority, SInt32 timeOutInTicks, AEIdleUPP idleProc,
                      AEFilterUPP filterProc, SRefCon refCon);

// Whether a scope with kProgressLimitSafeEvents lets this event through: only events without
// side effects (getting, counting, testing existence, conversions, terminology...).
bool IsSafeEvent(AEEventClass eventClass, AEEventID eventID);
