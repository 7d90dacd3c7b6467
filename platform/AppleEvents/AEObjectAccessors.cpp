// The object-accessor tables, the object callbacks and the disposal of tokens.

#include "AppleEvents/AEObjectTables.h"

#include <map>
#include <mutex>
#include <utility>

using namespace AEInternal;

namespace {

using AccessorTable = std::map<std::pair<DescType, DescType>, InstalledAccessor>;

// One mutex guards both tables and all the callbacks. Functions here copy out what they need and
// release it before any process code runs; the mutex is not recursive, so a callback that installs
// an accessor while it was held would deadlock.
struct ObjectSupport {
    std::mutex mutex;
    AccessorTable application;
    AccessorTable system;
    ObjectCallbacks callbacks;
    OSLGetMarkTokenUPP getMarkToken = nullptr;
    OSLMarkUPP mark = nullptr;
    OSLAdjustMarksUPP adjustMarks = nullptr;
    OSLGetErrDescUPP getErrDesc = nullptr;
};

ObjectSupport& Support()
{
    // Built on first use, so accessors can be installed from static initialisers in other source
    // files, whatever their order.
    static ObjectSupport support;
    return support;
}

// The reference points into the shared state, so the caller must already hold support.mutex and
// keep it for as long as the table is used.
AccessorTable& TableOf(ObjectSupport& support, Boolean isSysHandler)
{
    return isSysHandler ? support.system : support.application;
}

}  // namespace

namespace AEInternal {

// Returns a copy, so the answer stays usable after the lock is gone, even if another thread
// removes the entry meanwhile.
std::optional<InstalledAccessor> AccessorFor(DescType desiredClass, DescType containerType)
{
    ObjectSupport& support = Support();
    std::lock_guard lock(support.mutex);
    const DescType any = typeWildCard;
    // The table outranks the precision of the match: all four keys are tried in the application's
    // table before the system table is looked at. With ('****', '****') installed for the
    // application and the exact pair only in the system table, the application's catch-all wins.
    for (AccessorTable* table : {&support.application, &support.system}) {
        for (auto key : {std::pair(desiredClass, containerType), std::pair(desiredClass, any),
                         std::pair(any, containerType), std::pair(any, any)}) {
            auto found = table->find(key);
            if (found != table->end())
                return found->second;
        }
    }
    return std::nullopt;
}

ObjectCallbacks CurrentObjectCallbacks()
{
    ObjectSupport& support = Support();
    std::lock_guard lock(support.mutex);
    return support.callbacks;
}

}  // namespace AEInternal

OSErr AEInstallObjectAccessor(DescType desiredClass, DescType containerType,
                              OSLAccessorUPP theAccessor, SRefCon accessorRefcon,
                              Boolean isSysHandler)
{
    if (!theAccessor)
        return paramErr;
    ObjectSupport& support = Support();
    std::lock_guard lock(support.mutex);
    // A wildcard is stored as an ordinary key; it gets its meaning only in AccessorFor. Assigning
    // through the subscript replaces the accessor and refcon of an existing pair together.
    TableOf(support, isSysHandler)[{desiredClass, containerType}] = {theAccessor, accessorRefcon};
    return noErr;
}

OSErr AERemoveObjectAccessor(DescType desiredClass, DescType containerType,
                             OSLAccessorUPP theAccessor, Boolean isSysHandler)
{
    ObjectSupport& support = Support();
    std::lock_guard lock(support.mutex);
    AccessorTable& table = TableOf(support, isSysHandler);
    auto found = table.find({desiredClass, containerType});
    // Naming the accessor keeps a caller from removing one that has since replaced its own. The
    // refcon is not compared.
    if (found == table.end() || found->second.accessor != theAccessor)
        return errAEAccessorNotFound;
    table.erase(found);
    return noErr;
}

OSErr AEGetObjectAccessor(DescType desiredClass, DescType containerType,
                          OSLAccessorUPP* accessor, SRefCon* accessorRefcon,
                          Boolean isSysHandler)
{
    ObjectSupport& support = Support();
    std::lock_guard lock(support.mutex);
    AccessorTable& table = TableOf(support, isSysHandler);
    // Only the literal pair in the one chosen table is tried, with no fallback, so a pair that
    // AccessorFor serves through a wildcard is reported as not found here.
    auto found = table.find({desiredClass, containerType});
    if (found == table.end())
        return errAEAccessorNotFound;
    if (accessor)
        *accessor = found->second.accessor;
    if (accessorRefcon)
        *accessorRefcon = found->second.refcon;
    return noErr;
}

OSErr AESetObjectCallbacks(OSLCompareUPP myCompareProc, OSLCountUPP myCountProc,
                           OSLDisposeTokenUPP myDisposeTokenProc,
                           OSLGetMarkTokenUPP myGetMarkTokenProc, OSLMarkUPP myMarkProc,
                           OSLAdjustMarksUPP myAdjustMarksProc,
                           OSLGetErrDescUPP myGetErrDescProcPtr)
{
    ObjectSupport& support = Support();
    std::lock_guard lock(support.mutex);
    // Replaced as a group under the lock, so CurrentObjectCallbacks never returns the compare
    // callback of one call with the count callback of another.
    support.callbacks = {myCompareProc, myCountProc, myDisposeTokenProc};
    support.getMarkToken = myGetMarkTokenProc;
    support.mark = myMarkProc;
    support.adjustMarks = myAdjustMarksProc;
    support.getErrDesc = myGetErrDescProcPtr;
    return noErr;
}

// Walks nested lists by recursion and hands the callback only the tokens that are not lists: for a
// list of two lists with three tokens each it runs six times, and the lists themselves are simply
// disposed of.
OSErr AEDisposeToken(AEDesc* theToken)
{
    if (!theToken)
        return noErr;
    if (theToken->descriptorType == typeAEList) {
        // Each item is a copy of a token the list took over: the callback releases what the
        // token holds, and the list's own data goes with the list.
        long count = 0;
        OSErr result = AECountItems(theToken, &count);
        // Indexes start at 1. Disposing of an item's copy does not shorten the list, so the count
        // stays valid throughout.
        for (long index = 1; index <= count; ++index) {
            AEDesc item;
            if (AEGetNthDesc(theToken, index, typeWildCard, nullptr, &item) == noErr) {
                OSErr err = AEDisposeToken(&item);
                // The first error is kept but the loop goes on, so one failing token does not keep
                // the later ones from being released.
                if (result == noErr)
                    result = err;
            }
        }
        AEDisposeDesc(theToken);
        return result;
    }
    // The callback is fetched as a copy and runs with the mutex released, so it may itself call
    // the functions of this file.
    if (OSLDisposeTokenUPP dispose = CurrentObjectCallbacks().disposeToken) {
        OSErr err = dispose(theToken);
        AEDisposeDesc(theToken);  // whatever the callback left behind
        return err;
    }
    return AEDisposeDesc(theToken);
}
