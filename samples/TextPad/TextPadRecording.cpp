#include "TextPadRecording.h"

#include "AppleEvents/AEHandlers.h"
#include "CarbonCore/MacErrors.h"

#include <vector>

namespace TextPad {

namespace {

constexpr AEEventClass kRequiredSuite = FOUR_CHAR_CODE("aevt");

struct Recording {
    bool on = false;
    std::vector<AEDesc> queued;   // copies of the recorded events
    bool waiting = false;         // a request is suspended until something is recorded
    AppleEvent request{typeNull, nullptr};
    AppleEvent reply{typeNull, nullptr};
};

Recording& State()
{
    static Recording recording;
    return recording;
}

// The queued events as a list in the reply, and the queue emptied.
void PutQueued(Recording& recording, AppleEvent* reply)
{
    AEDescList list;
    if (AECreateList(nullptr, 0, false, &list) != noErr)
        return;
    for (AEDesc& event : recording.queued) {
        AEPutDesc(&list, 0, &event);
        AEDisposeDesc(&event);
    }
    recording.queued.clear();
    AEPutParamDesc(reply, keyDirectObject, &list);
    AEDisposeDesc(&list);
}

// Answers the suspended request with what is queued (maybe nothing).
void AnswerWaiting(Recording& recording)
{
    if (!recording.waiting)
        return;
    PutQueued(recording, &recording.reply);
    recording.waiting = false;
    AEResumeTheCurrentEvent(&recording.request, &recording.reply, kAENoDispatch, nullptr);
}

OSErr HandleRecordingStart(const AppleEvent*, AppleEvent*, SRefCon)
{
    State().on = true;
    return noErr;
}

OSErr HandleRecordingRequest(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    Recording& recording = State();
    if (!recording.on)
        return errAEEventFailed;  // asked without a recording started
    AnswerWaiting(recording);  // a newer request takes the place of an older one
    if (!recording.queued.empty()) {
        PutQueued(recording, reply);
        return noErr;
    }
    if (OSErr status = AESuspendTheCurrentEvent(event))
        return status;
    recording.request = *event;
    recording.reply = *reply;
    recording.waiting = true;
    return noErr;
}

OSErr HandleRecordingEnd(const AppleEvent*, AppleEvent*, SRefCon)
{
    Recording& recording = State();
    recording.on = false;
    for (AEDesc& event : recording.queued)
        AEDisposeDesc(&event);
    recording.queued.clear();
    AnswerWaiting(recording);
    return noErr;
}

}  // namespace

void InstallRecording()
{
    AEInstallEventHandler(kRequiredSuite, FOUR_CHAR_CODE("reca"), HandleRecordingStart, nullptr, false);
    AEInstallEventHandler(kRequiredSuite, FOUR_CHAR_CODE("rec1"), HandleRecordingRequest, nullptr, false);
    AEInstallEventHandler(kRequiredSuite, FOUR_CHAR_CODE("recc"), HandleRecordingEnd, nullptr, false);
}

void NoteRecordable(const AppleEvent* event)
{
    Recording& recording = State();
    if (!recording.on)
        return;
    AEDesc copy;
    if (AEDuplicateDesc(event, &copy) != noErr)
        return;
    recording.queued.push_back(copy);
    AnswerWaiting(recording);
}

}  // namespace TextPad
