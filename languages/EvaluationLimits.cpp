/*
 * Decides whether an Apple event may be sent under a set of limit bits. CheckEvent tests each
 * limit whose bit is set and stops at the first that fails; with neither bit set it answers noErr.
 */
#include "languages/EvaluationLimits.h"

#include "MacToolboxLib/CAEDesc.h"

#include "AppleEvents/AEConstants.h"

#include <initializer_list>

namespace EvaluationLimits {

namespace {

struct SafeClass {
    AEEventClass eventClass;
    std::initializer_list<const char*> eventIDs;
};

// One row per event class: the search ends at the first row whose class matches, so IDs in a
// second row for that class would never be seen.
const SafeClass kSafeClasses[] = {
    {FOUR_CHAR_CODE("core"), {"doex", "getd", "cnte"}},
    {FOUR_CHAR_CODE("syso"), {"ntoc", "cton", "nfo4", "cpls", "rand", "rond", "offs"}},
    {FOUR_CHAR_CODE("ears"), {"lfdr", "lvol", "ffdr"}},
    {FOUR_CHAR_CODE("misc"), {"curd"}},
    {FOUR_CHAR_CODE("fbcs"), {"summ"}},
    {FOUR_CHAR_CODE("fndr"), {"gstl"}},
    {FOUR_CHAR_CODE("rdwr"), {"geof"}},
    {FOUR_CHAR_CODE("ScTl"), {"ToHT", "ToXM", "ToAE"}},
    {FOUR_CHAR_CODE("Jons"), {"gClp", "iClp"}},
};

// Packs the first four characters, high byte first: "getd" gives 0x67657464. The text must have at
// least four.
OSType CodeOf(const char* text)
{
    return (OSType(UInt8(text[0])) << 24) | (OSType(UInt8(text[1])) << 16)
        | (OSType(UInt8(text[2])) << 8) | OSType(UInt8(text[3]));
}

}  // namespace

bool IsSideEffectFreeEvent(AEEventClass eventClass, AEEventID eventID)
{
    // This class works the other way round from the table: every ID passes except one.
    if (eventClass == FOUR_CHAR_CODE("ascr"))
        return eventID != FOUR_CHAR_CODE("psbr");
    for (const SafeClass& safe : kSafeClasses) {
        if (safe.eventClass != eventClass)
            continue;
        for (const char* id : safe.eventIDs) {
            if (CodeOf(id) == eventID)
                return true;
        }
        return false;
    }
    return false;
}

OSErr CheckEvent(long limits, const AppleEvent& event)
{
    const CAEDescReader reader(event);
    if (limits & kSafeEvents) {
        try {
            CAEDesc eventClass, eventID;
            reader.GetAttribute(keyEventClassAttr, eventClass, typeType);
            reader.GetAttribute(keyEventIDAttr, eventID, typeType);
            if (!IsSideEffectFreeEvent(eventClass.GetTypeType(), eventID.GetTypeType()))
                return kEventRefused;
        } catch (long status) {
            // An attribute that cannot be read yields its own error code, not kEventRefused.
            return OSErr(status);
        }
    }
    if (limits & kLiveTargets) {
        // The process serial number itself is discarded; what counts is whether getting it throws.
        // Any exception here means refusal.
        try {
            CAEDesc address;
            reader.GetAttribute(keyAddressAttr, address, typeWildCard);
            (void)address.GetPSN();
        } catch (...) {
            return kEventRefused;
        }
    }
    return noErr;
}

}  // namespace EvaluationLimits
