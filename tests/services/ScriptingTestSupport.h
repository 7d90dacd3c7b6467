#pragma once
// Helpers of the tests of the progress scopes and the source texts: the AppleScript component
// installed into the scratch platform root, a clock the tests move by hand, a scripting
// component built into the test program that records what it is asked, the sample application
// TextPad run as a real process, and Apple-event handlers of this process.

#include "support/MainLoop.h"
#include "AppleEvents/AEDataModel.h"
#include "Components/Components.h"
#include "OSA/OSA.h"

#include <QDateTime>

#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace scriptingtests {

// Copies the built AppleScript component into the scratch platform root (once).
void InstallAppleScriptComponent();

// The progress clock, stopped at a fixed moment and moved only by the test (or by the
// `onRead` hook, which may move it each time the clock is read). The system clock comes back
// when the object goes.
class ManualClock {
public:
    ManualClock();
    ~ManualClock();
    void Advance(double seconds);
    QDateTime Now() const { return mNow; }
    std::function<void()> onRead;

private:
    QDateTime mNow;
};

// --- The recording component (subtype 'tSvc'), built into the test program --------------------

constexpr OSType kRecordingSubtype = 0x74537663;  // 'tSvc'

// What one open instance of the recording component was asked, and how it is to fail.
struct RecordingState {
    OSAActiveUPP activeProc = nullptr;
    SRefCon activeRefCon = nullptr;
    OSASendUPP sendProc = nullptr;
    SRefCon sendRefCon = nullptr;
    int defaultTargetsSet = 0;
    DescType lastDefaultTargetType = 0;
    OSAError failGetSendProc = 0;  // answered by OSAGetSendProc when not 0
    OSAError failSetSendProc = 0;  // answered by OSASetSendProc when not 0
    std::u16string sourceText = u"recorded source";
};

// Registers the component (once) and opens an instance of it.
ComponentInstance OpenRecordingComponent();
// The state of an open instance; null for an instance of anything else.
RecordingState* RecordingStateOf(ComponentInstance instance);
// Every open instance of the recording component other than `except`.
std::vector<ComponentInstance> OtherRecordingInstances(ComponentInstance except);

// --- TextPad as a running process ---------------------------------------------------------------

class TextPadProcess {
public:
    TextPadProcess();   // starts it and waits until it takes Apple events
    ~TextPadProcess();  // ends it; a test failure when something else ended it first
    pid_t Pid() const { return mPid; }
    // Its address as a process id ('kpid') and as an application URL ('aprl').
    void MakeAddress(AEDesc* address) const;
    void MakeApplicationURL(AEDesc* address) const;
    // Stops it (SIGSTOP) so that every event sent to it waits, and lets it go on (SIGCONT).
    void Pause() const;
    void Resume() const;

private:
    pid_t mPid = 0;
    std::string mBundlePath;
};

// --- Events handled by this process ---------------------------------------------------------------

constexpr FourCharCode kTestEventClass = 0x74537663;  // 'tSvc'

// Installs handlers for every event ID of kTestEventClass and for the classes of the
// side-effect-free table the tests send to this process; they count the events and answer with
// the direct parameter, or with 'errn' when the event carries a 'errn' parameter. Removed when
// the object goes.
class SelfHandlers {
public:
    SelfHandlers();
    ~SelfHandlers();
    int Count() const;
};

// An event of the class and ID for the address (null: this process).
void MakeEvent(AEEventClass eventClass, AEEventID eventID, const AEDesc* address, AppleEvent* event);

using testsupport::RunMainLoopUntil;

}  // namespace scriptingtests
