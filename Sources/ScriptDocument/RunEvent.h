#pragma once
// One entry of a script document's event history: an Apple event the document ran in its
// script (the script's handler for it ran), kept so that the user can run it again from the
// events menus. The entry keeps a copy of the event, its class and ID, and the checksum that
// tells two entries of the same class and ID apart; its source text (the event as the
// document's language writes it) is made once, on first request.
//
// Menus never hold an entry: an item names it by its place in the history and the entry's
// serial number (RunEventItemRef), and the document looks it up in the live history, so an
// item left over from a history that was cleared meanwhile does nothing.
#include "MacToolboxLib/CAEDesc.h"

#include <QMetaType>

#include <cstdint>
#include <string>

class ScriptModel;

class RunEvent {
public:
    // Copies `event` unless it is a null descriptor or has no data (the entry then holds a
    // null event). Throws the status of a failed copy as `long`.
    RunEvent(ScriptModel* model, const AEDesc& event, AEEventClass eventClass, AEEventID eventID, UInt32 checksum);
    RunEvent(const RunEvent&) = delete;
    RunEvent& operator=(const RunEvent&) = delete;

    // The event as source text of the model's language, made with the event's target as the
    // model's default target for the moment. Made once and kept; when it cannot be made the
    // fixed text kNoSourceText is answered and the next request tries again. Takes the
    // scripting lock itself (main thread).
    std::u16string GetSource();

    const CAEDesc& event() const { return mEvent; }
    AEEventClass eventClass() const { return mEventClass; }
    AEEventID eventID() const { return mEventID; }
    UInt32 checksum() const { return mChecksum; }
    // Unique in the process, never reused: what menu items name the entry by.
    quint64 serial() const { return mSerial; }

    static const char16_t* const kNoSourceText;

    // The source text of any event in the model's language (the same making as GetSource, not
    // kept); false when it cannot be made.
    static bool MakeSource(ScriptModel* model, const AEDesc& event, std::u16string& source);

private:
    ScriptModel* mModel;
    UInt32 mChecksum;
    CAEDesc mEvent;
    AEEventClass mEventClass;
    AEEventID mEventID;
    std::u16string mSource;
    quint64 mSerial;
};

// What a history item of an events menu carries as its represented object.
struct RunEventItemRef {
    int index = -1;      // place in the history when the item was made
    quint64 serial = 0;  // the entry's serial at that place
};
Q_DECLARE_METATYPE(RunEventItemRef)
