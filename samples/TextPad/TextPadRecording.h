#pragma once
// Recording: a scripting component that records starts TextPad's recording with 'aevt'/'reca'
// and asks with 'aevt'/'rec1' for the actions recorded; TextPad keeps that request unanswered
// until it has done something recordable (made, changed, deleted, closed or opened documents),
// then answers with the events that did it. 'aevt'/'recc' ends the recording and answers a
// waiting request with nothing. Handlers run on the main thread, so the state here needs no
// lock.

#include "AppleEvents/AEDataModel.h"

namespace TextPad {

void InstallRecording();

// Notes an event that changed the documents, for a recorder that is listening.
void NoteRecordable(const AppleEvent* event);

}  // namespace TextPad
