/*
 * Records other applications by keeping a blocking request open to each on a thread of its own and
 * turning the answers into script text. The constructor scans once on the caller's thread, then
 * starts a watcher that rescans; a scan gives each application that accepts a listener thread.
 * Listeners append to the recorded text and deliver the same text to the host. One mutex guards
 * the listener map and the text, while an atomic flag tells the loops to finish before stop()
 * joins them.
 */
#include "component/Recorder.h"
#include "component/DescriptorHelpers.h"

#include "AppleEvents/AESend.h"
#include "CarbonCore/MacErrors.h"
#include "component/ApplicationLocator.h"
#include "engine/Display.h"
#include "engine/UnicodeText.h"

#include <chrono>
#include <unistd.h>

namespace AppleScript {

namespace {

constexpr AEEventClass kRequiredSuite = FOUR_CHAR_CODE("aevt");
constexpr AEEventID kRecordingStart = FOUR_CHAR_CODE("reca");
constexpr AEEventID kRecordingRequest = FOUR_CHAR_CODE("rec1");
constexpr AEEventID kRecordingEnd = FOUR_CHAR_CODE("recc");
// A request waits this long before it is made again; an ending recording answers it at once.
constexpr SInt32 kRequestTicks = 60 * 2;

// Blocks until the reply comes or the ticks run out, at 60 to the second. kAEDontRecord keeps the
// recorder's own events out of the recordings.
OSErr SendToProcess(pid_t pid, AEEventID eventID, AppleEvent& reply, SInt32 ticks)
{
    DescHolder address, event;
    const SInt32 id = pid;
    AECreateDesc(typeKernelProcessID, &id, sizeof id, &address.desc);
    if (OSErr status = AECreateAppleEvent(kRequiredSuite, eventID, &address.desc, kAutoGenerateReturnID,
            kAnyTransactionID, &event.desc))
        return status;
    return AESend(&event.desc, &reply, kAEWaitReply | kAENeverInteract | kAEDontRecord, kAENormalPriority, ticks, nullptr,
        nullptr);
}

// Indents every line, not just the first: "a\nb" becomes "\ta\n\tb", so a statement of several
// lines stays one level inside its tell block.
std::u16string Indented(const std::u16string& statement)
{
    std::u16string text = u"\t";
    for (char16_t c : statement) {
        text.push_back(c);
        if (c == u'\n')
            text.push_back(u'\t');
    }
    return text;
}

}  // namespace

Recorder::Recorder(Renderer render, Deliver deliver) : render_(std::move(render)), deliver_(std::move(deliver))
{
    // The applications running now record from the moment recording starts.
    scan();
    // Started only after the first scan is done, so two scans never overlap.
    watcher_ = std::thread([this] { watch(); });
}

void Recorder::scan()
{
    for (const auto& application : RunningApplications()) {
        if (application.pid == ::getpid() || application.pid <= 0)
            continue;
        std::lock_guard lock(mutex_);
        if (stopping_ || listeners_.count(application.pid) || !TakesAppleEvents(application.pid))
            continue;
        DescHolder reply;
        // A failed send leaves no entry in the map, so the next scan asks this process again.
        if (SendToProcess(application.pid, kRecordingStart, reply.desc, 60 * 5) != noErr)
            continue;
        SInt32 number = 0;
        if (AEGetParamPtr(&reply.desc, keyErrorNumber, typeSInt32, nullptr, &number, sizeof number, nullptr) == noErr
            && number != noErr) {
            listeners_[application.pid] = std::thread();  // it records nothing: not asked again
            continue;
        }
        Value value = MakeApplication({AppCodes::ByName, FromUtf8(application.name)});
        listeners_[application.pid] = std::thread([this, pid = application.pid, value] { listen(pid, value); });
    }
}

Recorder::~Recorder()
{
    stop();
}

void Recorder::watch()
{
    while (!stopping_) {
        scan();
        // Ten naps of 20 ms leave about 200 ms between scans, while stop() has to wait for about
        // one nap at most.
        for (int i = 0; i < 10 && !stopping_; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void Recorder::listen(pid_t pid, Value application)
{
    while (!stopping_) {
        DescHolder reply;
        OSErr status = SendToProcess(pid, kRecordingRequest, reply.desc, kRequestTicks);
        // Running out of time only means that nothing was recorded yet; the loop checks the flag
        // and asks again.
        if (status == errAETimeout)
            continue;
        SInt32 number = 0;
        if (status != noErr
            || (AEGetParamPtr(&reply.desc, keyErrorNumber, typeSInt32, nullptr, &number, sizeof number, nullptr) == noErr
                && number != noErr))
            return;  // an application that records nothing, or one that has gone
        DescHolder events;
        if (AEGetParamDesc(&reply.desc, keyDirectObject, typeAEList, &events.desc) != noErr)
            continue;
        long count = 0;
        AECountItems(&events.desc, &count);
        std::u16string block;
        for (long i = 1; i <= count; ++i) {
            DescHolder event;
            if (AEGetNthDesc(&events.desc, i, typeAppleEvent, nullptr, &event.desc) != noErr)
                continue;
            const std::u16string statement = render_(event.desc, application);
            if (!statement.empty())
                block += Indented(statement) + u"\n";
        }
        if (block.empty())
            continue;
        const std::u16string text = u"tell " + DisplayValue(application) + u"\n" + block + u"end tell\n";
        {
            std::lock_guard lock(mutex_);
            recorded_ += text;
        }
        // Called on the listener's thread after the mutex is released, so a slow host holds up
        // neither scans nor other listeners.
        deliver_(text);
    }
}

std::u16string Recorder::stop()
{
    // Only the first call tears down; a later one, such as the destructor's after an explicit
    // stop, just returns the text.
    if (!stopping_.exchange(true)) {
        // The watcher goes first, so that no scan can add a listener after the map is emptied
        // below.
        if (watcher_.joinable())
            watcher_.join();
        std::map<pid_t, std::thread> listeners;
        {
            std::lock_guard lock(mutex_);
            // The joins must run without the mutex: a listener takes it to append its last answer,
            // and holding it here would deadlock.
            listeners.swap(listeners_);
        }
        for (auto& [pid, thread] : listeners) {
            if (!thread.joinable())
                continue;
            // The application answers the pending request and records no more.
            DescHolder reply;
            SendToProcess(pid, kRecordingEnd, reply.desc, 60);
            thread.join();
        }
    }
    std::lock_guard lock(mutex_);
    return recorded_;
}

}  // namespace AppleScript
