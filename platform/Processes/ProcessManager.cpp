/*
 * Answers questions about running processes, and acts on them, out of the registry's files, which
 * the user's programs share. A process is named by a serial number whose high half is 1 and whose
 * low half is the Unix pid, so no table of serial numbers is needed. The usual path is a null
 * check, then LookupProcess, which turns the serial number into a pid with PidOf and fetches the
 * entry, then the fields copied out or the action taken. Only two things are kept in memory here:
 * the brought-forward handler, under its mutex, and each thread's last listing in GetNextProcess.
 */
#include "Processes/Processes.h"

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/PascalStrings.h"
#include "CarbonCore/TextEncodings.h"
#include "Foundation/Bundle.h"
#include "Processes/ProcessRegistry.h"
#include "Processes/ProcessesInternal.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <mutex>
#include <unistd.h>
#include <utility>
#include <vector>

// Equality follows SameProcess rather than the raw fields, so {0, kCurrentProcess} equals {1, own
// pid}.
bool operator==(const ProcessSerialNumber& a, const ProcessSerialNumber& b)
{
    Boolean same = false;
    if (const OSErr status = SameProcess(&a, &b, &same); status != noErr)
        throw long(status);
    return same;
}

namespace {

using Processes::ProcessEntry;

std::mutex gBroughtForwardMutex;
// Read and replaced only under gBroughtForwardMutex; empty until SetBroughtForwardHandler stores
// one.
std::function<void()> gBroughtForward;

// The pid a serial number stands for (kCurrentProcess resolved); 0 for anything else.
pid_t PidOf(const ProcessSerialNumber& psn)
{
    if (psn.highLongOfPSN == 0 && psn.lowLongOfPSN == kCurrentProcess)
        return ::getpid();
    // The upper bound keeps the cast to pid_t positive: {1, 4242} gives 4242, while {1,
    // 0x80000000} gives 0. A negative pid must not get through, since kill() would take it for a
    // process group.
    if (psn.highLongOfPSN == 1 && psn.lowLongOfPSN > 0 && psn.lowLongOfPSN <= 0x7FFFFFFF)
        return pid_t(psn.lowLongOfPSN);
    return 0;
}

QString FourCharString(OSType code)
{
    // Highest byte first, so 0x4150504C becomes "APPL". The explicit length below keeps a zero
    // byte from ending the text early.
    const char bytes[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
    return QString::fromLatin1(bytes, 4);
}

}  // namespace

namespace Processes {

// The registry is asked first because its entry holds what the process registered, such as its
// event socket. On failure the entry is left untouched.
OSStatus LookupProcess(const ProcessSerialNumber& psn, ProcessEntry& entry)
{
    const pid_t pid = PidOf(psn);
    if (pid == 0)
        return procNotFound;
    if (auto stored = Registry::Read(pid)) {
        entry = *stored;
        return noErr;
    }
    // The calling process can always be described, even before it has registered or when the
    // registry folder cannot be used; any other process without a live entry counts as not found.
    if (pid == ::getpid()) {
        entry = Internal::CurrentProcessEntry();
        return noErr;
    }
    return procNotFound;
}

// Ordered by time of registration, oldest first, with the pid deciding ties. LaunchApplicationAt
// takes the first match, so the oldest running copy is the one brought forward.
std::vector<ProcessEntry> RunningProcesses()
{
    return Registry::All();
}

}  // namespace Processes

OSErr GetCurrentProcess(ProcessSerialNumber* psn)
{
    if (!psn)
        return paramErr;
    *psn = {1, UInt32(::getpid())};
    return noErr;
}

OSErr GetFrontProcess(ProcessSerialNumber* psn)
{
    if (!psn)
        return paramErr;
    // The recorded front process counts only while the registry still knows it.
    ProcessSerialNumber front{1, UInt32(Processes::Registry::Front())};
    ProcessEntry entry;
    // Front() gives 0 when nothing is recorded or the recorded process has ended. The caller then
    // names itself, so a non-null psn always receives a usable serial number.
    if (front.lowLongOfPSN == 0 || Processes::LookupProcess(front, entry) != noErr)
        front = {1, UInt32(::getpid())};
    *psn = front;
    return noErr;
}

OSErr GetNextProcess(ProcessSerialNumber* psn)
{
    if (!psn)
        return paramErr;
    // The listing this thread saw last: a walk goes on past a process that quit between two
    // calls (other programs come and go all the time) instead of ending there.
    thread_local std::vector<ProcessEntry> lastListing;
    const std::vector<ProcessEntry> running = Processes::Registry::All();
    // The exchange happens on every call, the starting one included, so `previous` is the listing
    // of the call just before this one, and a process is resumed from only if it was in that
    // listing.
    const std::vector<ProcessEntry> previous = std::exchange(lastListing, running);
    if (psn->highLongOfPSN == 0 && psn->lowLongOfPSN == kNoProcess) {
        if (running.empty())
            return procNotFound;
        *psn = running.front().PSN();
        return noErr;
    }
    const pid_t pid = PidOf(*psn);
    const auto isRunning = [&running](pid_t candidate) {
        return std::any_of(running.begin(), running.end(),
                           [candidate](const ProcessEntry& entry) { return entry.pid == candidate; });
    };
    const auto at = std::find_if(running.begin(), running.end(),
                                 [pid](const ProcessEntry& entry) { return entry.pid == pid; });
    if (at != running.end()) {
        if (std::next(at) != running.end()) {
            *psn = std::next(at)->PSN();
            return noErr;
        }
    } else if (const auto gone = std::find_if(previous.begin(), previous.end(),
                                              [pid](const ProcessEntry& entry) { return entry.pid == pid; });
               gone != previous.end()) {
        // The process quit since the last call: the walk resumes with the next one of the
        // earlier listing still running, else with the first one launched since.
        for (auto later = std::next(gone); later != previous.end(); ++later)
            if (isRunning(later->pid)) {
                *psn = later->PSN();
                return noErr;
            }
        for (const ProcessEntry& entry : running)
            if (std::none_of(previous.begin(), previous.end(),
                             [&entry](const ProcessEntry& seen) { return seen.pid == entry.pid; })) {
                *psn = entry.PSN();
                return noErr;
            }
    }
    *psn = {0, kNoProcess};
    return procNotFound;
}

OSErr GetProcessInformation(const ProcessSerialNumber* psn, ProcessInfoRec* info)
{
    if (!psn || !info)
        return paramErr;
    ProcessEntry entry;
    if (const OSStatus status = Processes::LookupProcess(*psn, entry); status != noErr)
        return OSErr(status);
    // Both processName and processAppRef are the caller's own buffers and may be null to skip
    // them; processName must have room for a whole Str31.
    if (info->processName) {
        std::string name;
        CarbonCore::EncodeText(entry.name.toStdU16String(), CarbonCore::SystemTextEncoding(), name,
                               CarbonCore::Unmappable::SubstituteLossByte);
        CarbonCore::SetPascalString(info->processName, name, sizeof(Str31));
    }
    info->processNumber = entry.PSN();
    info->processType = entry.type;
    info->processSignature = entry.signature;
    info->processMode = entry.backgroundOnly ? modeOnlyBackground : (modeCanBackground | modeHighLevelEventAware);
    info->processLocation = nullptr;
    info->processSize = 0;
    info->processFreeMem = 0;
    info->processLauncher = entry.launcherPid > 0 ? ProcessSerialNumber{1, UInt32(entry.launcherPid)}
                                                  : ProcessSerialNumber{0, kNoProcess};
    info->processLaunchDate = 0;
    info->processActiveTime = 0;
    if (info->processAppRef) {
        // Cleared first, so a process without a bundle yields a zeroed reference instead of
        // whatever the caller's buffer held.
        std::memset(info->processAppRef, 0, sizeof(FSRef));
        if (!entry.bundlePath.isEmpty())
            Processes::Internal::RefOfPath(entry.bundlePath, info->processAppRef);
    }
    return noErr;
}

OSErr GetProcessBundleLocation(const ProcessSerialNumber* psn, FSRef* location)
{
    if (!psn || !location)
        return paramErr;
    ProcessEntry entry;
    if (const OSStatus status = Processes::LookupProcess(*psn, entry); status != noErr)
        return OSErr(status);
    // A program launched as a bare executable has no bundle path.
    if (entry.bundlePath.isEmpty())
        return fnfErr;
    return OSErr(Processes::Internal::RefOfPath(entry.bundlePath, location));
}

OSStatus GetProcessPID(const ProcessSerialNumber* psn, pid_t* pid)
{
    if (!psn || !pid)
        return paramErr;
    ProcessEntry entry;
    if (const OSStatus status = Processes::LookupProcess(*psn, entry); status != noErr)
        return status;
    *pid = entry.pid;
    return noErr;
}

OSStatus GetProcessForPID(pid_t pid, ProcessSerialNumber* psn)
{
    if (!psn)
        return paramErr;
    ProcessEntry entry;
    const ProcessSerialNumber candidate{1, UInt32(pid)};
    if (pid <= 0)
        return procNotFound;
    if (const OSStatus status = Processes::LookupProcess(candidate, entry); status != noErr)
        return status;
    *psn = candidate;
    return noErr;
}

// Compares pids without consulting the registry, so it also works for processes that have already
// quit.
OSErr SameProcess(const ProcessSerialNumber* psn1, const ProcessSerialNumber* psn2, Boolean* result)
{
    if (!psn1 || !psn2 || !result)
        return paramErr;
    const pid_t a = PidOf(*psn1);
    const pid_t b = PidOf(*psn2);
    if (a == 0 || b == 0) {
        // Special serial numbers other than kCurrentProcess only equal themselves.
        *result = psn1->highLongOfPSN == psn2->highLongOfPSN && psn1->lowLongOfPSN == psn2->lowLongOfPSN;
        return noErr;
    }
    *result = a == b;
    return noErr;
}

OSErr SetFrontProcess(const ProcessSerialNumber* psn)
{
    if (!psn)
        return paramErr;
    ProcessEntry entry;
    if (const OSStatus status = Processes::LookupProcess(*psn, entry); status != noErr)
        return OSErr(status);
    if (entry.backgroundOnly)
        return appIsDaemon;
    if (const OSStatus status = Processes::Registry::SetFront(entry.pid); status != noErr)
        return OSErr(status);
    // The handler belongs to this process alone; for another process, only the registry's record
    // of the front changes.
    if (entry.pid == ::getpid()) {
        std::function<void()> handler;
        {
            std::lock_guard lock(gBroughtForwardMutex);
            // Copied under the lock but called after it is released: the mutex is not recursive,
            // so a handler that called SetFrontProcess on its own process or
            // SetBroughtForwardHandler would otherwise deadlock.
            handler = gBroughtForward;
        }
        if (handler)
            handler();
    }
    return noErr;
}

// Nothing is sent to the process; the result only tells whether it can be found.
OSErr WakeUpProcess(const ProcessSerialNumber* psn)
{
    if (!psn)
        return paramErr;
    ProcessEntry entry;
    return OSErr(Processes::LookupProcess(*psn, entry));
}

OSErr KillProcess(const ProcessSerialNumber* psn)
{
    if (!psn)
        return paramErr;
    ProcessEntry entry;
    if (const OSStatus status = Processes::LookupProcess(*psn, entry); status != noErr)
        return OSErr(status);
    if (entry.pid == ::getpid())
        return paramErr;
    // SIGTERM asks the process to end and nothing here waits for it. ESRCH means it is already
    // gone, which counts as success.
    if (::kill(entry.pid, SIGTERM) != 0 && errno != ESRCH)
        return permErr;
    // Taken out at once, so listings stop showing the process without waiting for its exit.
    Processes::Registry::Remove(entry.pid);
    return noErr;
}

OSStatus ProcessInformationCopyDictionary(const ProcessSerialNumber* psn, UInt32 infoToReturnMask,
                                          QVariantMap* info)
{
    (void)infoToReturnMask;  // all the information there is costs no more than part of it
    if (!psn || !info)
        return paramErr;
    ProcessEntry entry;
    if (const OSStatus status = Processes::LookupProcess(*psn, entry); status != noErr)
        return status;
    // Built aside and assigned at the end, so a failed call leaves the caller's map alone. Empty
    // texts and zero codes get no key, so readers must allow for absent ones.
    QVariantMap map;
    auto insertText = [&map](const char* key, const QString& value) {
        if (!value.isEmpty())
            map.insert(QLatin1String(key), value);
    };
    insertText("CFBundleIdentifier", entry.bundleIdentifier);
    insertText("CFBundleName", entry.name);
    insertText("BundlePath", entry.bundlePath);
    if (!entry.bundlePath.isEmpty()) {
        if (const auto bundle = Foundation::Bundle::BundleWithPath(entry.bundlePath))
            insertText("CFBundleExecutable", bundle->ExecutablePath());
    }
    if (entry.type)
        map.insert(QStringLiteral("FileType"), FourCharString(entry.type));
    if (entry.signature)
        map.insert(QStringLiteral("FileCreator"), FourCharString(entry.signature));
    map.insert(QStringLiteral("pid"), qlonglong(entry.pid));
    map.insert(QStringLiteral("LSBackgroundOnly"), entry.backgroundOnly);
    // Both halves in one number, the high half in the upper 32 bits: pid 4242 gives 4294967296 +
    // 4242 = 4294971538.
    map.insert(QStringLiteral("PSN"), qlonglong((quint64(1) << 32) | quint64(entry.pid)));
    *info = map;
    return noErr;
}

namespace Processes {

// Replaces the earlier handler; an empty function turns the notice off. A SetFrontProcess call
// that has already copied the old handler may still run it afterwards.
void SetBroughtForwardHandler(std::function<void()> handler)
{
    std::lock_guard lock(gBroughtForwardMutex);
    gBroughtForward = std::move(handler);
}

}  // namespace Processes
