#pragma once
// The Process Manager: the running applications of this user, named by process serial
// numbers. A process's serial number is {1, pid}; {0, 0} is no process (and starts an
// enumeration), {0, 1} the system process and {0, 2} (kCurrentProcess) the calling process.
//
// Which applications run is kept in a registry folder of the user's runtime folder
// (ProcessRegistry.h): an application enters it when it registers itself
// (RegisterCurrentProcess) or when LaunchApplication or Launch Services start it, and leaves it
// when it unregisters or its process is gone. The registry also records the front process;
// bringing windows forward is the program's business.

#include "CarbonCore/MacTypes.h"
#include "Files/Files.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <sys/types.h>
#include <vector>

// A running process: two 32-bit halves.
struct ProcessSerialNumber {
    UInt32 highLongOfPSN;
    UInt32 lowLongOfPSN;
};
using ProcessSerialNumberPtr = ProcessSerialNumber*;

// Two serial numbers are equal when they name the same process (SameProcess): the current
// process {0, kCurrentProcess} equals its real serial number.
bool operator==(const ProcessSerialNumber& a, const ProcessSerialNumber& b);

// The low half of the special serial numbers (high half 0).
enum : UInt32 {
    kNoProcess = 0,
    kSystemProcess = 1,
    kCurrentProcess = 2,
};

// Bits of ProcessInfoRec::processMode.
enum : UInt32 {
    modeHighLevelEventAware = 0x00000040,
    modeOnlyBackground = 0x00000400,
    modeCanBackground = 0x00001000,
};

// What GetProcessInformation fills in. processName (a Str31 buffer, or null) gets the name in
// the system encoding, cut to 31 bytes; processAppRef (or null) the bundle location. Set
// processInfoLength to sizeof(ProcessInfoRec).
struct ProcessInfoRec {
    UInt32 processInfoLength;
    StringPtr processName;
    ProcessSerialNumber processNumber;
    UInt32 processType;
    OSType processSignature;
    UInt32 processMode;
    Ptr processLocation;
    UInt32 processSize;
    UInt32 processFreeMem;
    ProcessSerialNumber processLauncher;
    UInt32 processLaunchDate;
    UInt32 processActiveTime;
    FSRef* processAppRef;
};
using ProcessInfoRecPtr = ProcessInfoRec*;

OSErr GetCurrentProcess(ProcessSerialNumber* psn);
// The process the registry records as front; the current process when none was recorded or
// the recorded one has left the registry.
OSErr GetFrontProcess(ProcessSerialNumber* psn);
// The process after `psn` in registration order ({0, 0}: the first); procNotFound after the
// last one, or when `psn` is not running.
OSErr GetNextProcess(ProcessSerialNumber* psn);
OSErr GetProcessInformation(const ProcessSerialNumber* psn, ProcessInfoRec* info);
OSErr GetProcessBundleLocation(const ProcessSerialNumber* psn, FSRef* location);
OSStatus GetProcessPID(const ProcessSerialNumber* psn, pid_t* pid);
OSStatus GetProcessForPID(pid_t pid, ProcessSerialNumber* psn);
OSErr SameProcess(const ProcessSerialNumber* psn1, const ProcessSerialNumber* psn2, Boolean* result);
// Records the process as the front process (appIsDaemon for a background-only one). When that
// process is the caller, the handler set with SetBroughtForwardHandler is told, so that the
// program's windows come forward (a hidden program shows them again).
OSErr SetFrontProcess(const ProcessSerialNumber* psn);
// noErr for a running process; nothing needs waking on this system.
OSErr WakeUpProcess(const ProcessSerialNumber* psn);
// Asks the process to quit (SIGTERM) and drops it from the registry. Not the system process,
// not the caller itself (paramErr).
OSErr KillProcess(const ProcessSerialNumber* psn);

// The process's information as a dictionary: "CFBundleIdentifier", "CFBundleName",
// "CFBundleExecutable", "BundlePath", "pid", "FileType", "FileCreator" (four-character
// strings), "LSBackgroundOnly" and "PSN" (a 64-bit number, high half first). Keys without a
// value are left out.
constexpr UInt32 kProcessDictionaryIncludeAllInformationMask = 0xFFFFFFFF;
OSStatus ProcessInformationCopyDictionary(const ProcessSerialNumber* psn, UInt32 infoToReturnMask,
                                          QVariantMap* info);

// Launching by a classic file specification. Control flags and their block.
enum : UInt16 {
    launchContinue = 0x4000,
    launchNoFileFlags = 0x0800,
    launchDontSwitch = 0x0200,
    extendedBlock = 0x4C43,  // 'LC'
};
constexpr UInt32 extendedBlockLen = 32;

// Launch parameters: the Apple event a launched application handles first, in place of its
// usual open-application event. messageLength bytes of the flattened event follow.
struct AppParameters {
    UInt32 eventClass;
    UInt32 eventID;
    UInt32 messageLength;
    UInt8 messageBuffer[1];
};
using AppParametersPtr = AppParameters*;

struct LaunchParamBlockRec {
    UInt32 reserved1;
    UInt16 reserved2;
    UInt16 launchBlockID;        // extendedBlock
    UInt32 launchEPBLength;      // extendedBlockLen
    UInt16 launchFileFlags;
    UInt16 launchControlFlags;   // launchContinue | launchNoFileFlags [| launchDontSwitch]
    FSSpec* launchAppSpec;
    ProcessSerialNumber launchProcessSN;  // out: the new process
    UInt32 launchPreferredSize;
    UInt32 launchMinimumSize;
    UInt32 launchAvailableSize;
    AppParametersPtr launchAppParameters;  // null: none
};
using LaunchPBPtr = LaunchParamBlockRec*;

// Starts the application bundle (or executable file) the specification names, registers it
// and, unless launchDontSwitch, makes it the front process. The launch parameters reach the
// new process through its environment (GetLaunchParameters).
OSErr LaunchApplication(LaunchPBPtr launchParams);

namespace Processes {

// How this process shows itself to others. Empty fields are taken from the main bundle
// (Foundation::Bundle::MainBundle): identifier, name ("CFBundleName", else the executable's
// name), signature and type (the package information) and bundle path; the background-only
// flag is set when it or the bundle's "LSBackgroundOnly" says so.
struct Registration {
    QString bundleIdentifier;
    QString name;
    OSType signature = 0;
    OSType type = 0;
    QString bundlePath;
    bool backgroundOnly = false;
    // The local socket on which the process receives Apple events; empty when it has none yet.
    QString eventSocketPath;
};

// Enters (or updates) the calling process in the registry. The fields left empty are filled
// from the main bundle; an entry written for this process by its launcher is replaced.
OSStatus RegisterCurrentProcess(const Registration& registration);
OSStatus RegisterCurrentProcess(const QString& eventSocketPath = QString());
// Removes the calling process from the registry.
void UnregisterCurrentProcess();

// What the registry knows of a running process.
struct ProcessEntry {
    pid_t pid = 0;
    QString bundleIdentifier;
    QString name;
    OSType signature = 0;
    OSType type = 0;
    QString bundlePath;
    bool backgroundOnly = false;
    QString eventSocketPath;
    pid_t launcherPid = 0;
    // Set once the process has registered itself; until then it is still starting and its
    // event socket may yet come.
    bool checkedIn = false;

    ProcessSerialNumber PSN() const { return {1, static_cast<UInt32>(pid)}; }
};

// The running process `psn` names (kCurrentProcess allowed): procNotFound when it is not
// registered or no longer runs (the calling process is always found, from its main bundle
// when it has not registered).
OSStatus LookupProcess(const ProcessSerialNumber& psn, ProcessEntry& entry);
// The running registered processes in registration order.
std::vector<ProcessEntry> RunningProcesses();

// The launch parameters this process was started with (see LaunchApplication): the event's
// class and ID and its flattened bytes. False when it was started without any.
bool GetLaunchParameters(UInt32& eventClass, UInt32& eventID, QByteArray& message);

// Told, on the thread that called SetFrontProcess, each time this process is made the front
// process; an empty handler stops telling.
void SetBroughtForwardHandler(std::function<void()> handler);

}  // namespace Processes
