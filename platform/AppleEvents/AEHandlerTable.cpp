// The application's and the system's tables of Apple-event handlers.

#include "AppleEvents/AEDispatchInternal.h"
#include "AppleEvents/AEHandlers.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace {

// Keyed by the event class and ID side by side in one number.
using HandlerTable = std::unordered_map<std::uint64_t, AEInternal::InstalledEventHandler>;

std::uint64_t KeyOf(AEEventClass eventClass, AEEventID eventID)
{
    return std::uint64_t(eventClass) << 32 | eventID;
}

struct HandlerTables {
    std::mutex mutex;
    HandlerTable application;
    HandlerTable system;
};

HandlerTables& Tables()
{
    // Never destroyed: the threads that deliver events may still look a handler up while the
    // program's statics are torn down at exit.
    static HandlerTables* const tables = new HandlerTables;
    return *tables;
}

HandlerTable& TableOf(HandlerTables& tables, Boolean isSysHandler)
{
    return isSysHandler ? tables.system : tables.application;
}

}  // namespace

OSErr AEInstallEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID,
                            AEEventHandlerUPP handler, SRefCon handlerRefcon, Boolean isSysHandler)
{
    if (!handler || handler == kAEUseStandardDispatch)
        return paramErr;
    HandlerTables& tables = Tables();
    std::lock_guard lock(tables.mutex);
    TableOf(tables, isSysHandler)[KeyOf(theAEEventClass, theAEEventID)] = {handler, handlerRefcon};
    return noErr;
}

OSErr AERemoveEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID,
                           AEEventHandlerUPP handler, Boolean isSysHandler)
{
    HandlerTables& tables = Tables();
    std::lock_guard lock(tables.mutex);
    HandlerTable& table = TableOf(tables, isSysHandler);
    auto found = table.find(KeyOf(theAEEventClass, theAEEventID));
    if (found == table.end() || (handler && found->second.handler != handler))
        return errAEHandlerNotFound;
    table.erase(found);
    return noErr;
}

OSErr AEGetEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID,
                        AEEventHandlerUPP* handler, SRefCon* handlerRefcon, Boolean isSysHandler)
{
    HandlerTables& tables = Tables();
    std::lock_guard lock(tables.mutex);
    HandlerTable& table = TableOf(tables, isSysHandler);
    auto found = table.find(KeyOf(theAEEventClass, theAEEventID));
    if (found == table.end())
        return errAEHandlerNotFound;
    if (handler)
        *handler = found->second.handler;
    if (handlerRefcon)
        *handlerRefcon = found->second.refcon;
    return noErr;
}

namespace AEInternal {

// Copied out under the lock, so that handlers may install and remove handlers while they run.
HandlerCandidateList HandlerCandidates(AEEventClass eventClass, AEEventID eventID)
{
    HandlerCandidateList candidates;
    // An event whose own codes are wildcards would meet the same entry twice.
    const AEEventClass anyClass = typeWildCard;
    const AEEventID anyID = typeWildCard;
    std::uint64_t keys[3];
    std::size_t keyCount = 0;
    for (std::uint64_t key : {KeyOf(eventClass, eventID), KeyOf(eventClass, anyID),
                              KeyOf(anyClass, anyID)}) {
        if (std::find(keys, keys + keyCount, key) == keys + keyCount)
            keys[keyCount++] = key;
    }
    HandlerTables& tables = Tables();
    std::lock_guard lock(tables.mutex);
    for (const HandlerTable* table : {&tables.application, &tables.system}) {
        for (std::size_t i = 0; i < keyCount; ++i) {
            auto found = table->find(keys[i]);
            if (found != table->end())
                candidates.handlers[candidates.count++] = found->second;
        }
    }
    return candidates;
}

}  // namespace AEInternal
