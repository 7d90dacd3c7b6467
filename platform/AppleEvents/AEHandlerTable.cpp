// The application's and the system's tables of Apple-event handlers.

#include "AppleEvents/AEDispatchInternal.h"
#include "AppleEvents/AEHandlers.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

namespace {

using HandlerTable = std::map<std::pair<AEEventClass, AEEventID>, AEInternal::InstalledEventHandler>;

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
    TableOf(tables, isSysHandler)[{theAEEventClass, theAEEventID}] = {handler, handlerRefcon};
    return noErr;
}

OSErr AERemoveEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID,
                           AEEventHandlerUPP handler, Boolean isSysHandler)
{
    HandlerTables& tables = Tables();
    std::lock_guard lock(tables.mutex);
    HandlerTable& table = TableOf(tables, isSysHandler);
    auto found = table.find({theAEEventClass, theAEEventID});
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
    auto found = table.find({theAEEventClass, theAEEventID});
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
std::vector<InstalledEventHandler> HandlerCandidates(AEEventClass eventClass, AEEventID eventID)
{
    std::vector<InstalledEventHandler> candidates;
    HandlerTables& tables = Tables();
    std::lock_guard lock(tables.mutex);
    // An event whose own codes are wildcards would meet the same entry twice.
    std::vector<std::pair<AEEventClass, AEEventID>> keys;
    for (auto key : {std::pair(eventClass, eventID), std::pair(eventClass, AEEventID(typeWildCard)),
                     std::pair(AEEventClass(typeWildCard), AEEventID(typeWildCard))}) {
        if (std::find(keys.begin(), keys.end(), key) == keys.end())
            keys.push_back(key);
    }
    for (HandlerTable* table : {&tables.application, &tables.system}) {
        for (const auto& key : keys) {
            auto found = table->find(key);
            if (found != table->end())
                candidates.push_back(found->second);
        }
    }
    return candidates;
}

}  // namespace AEInternal
