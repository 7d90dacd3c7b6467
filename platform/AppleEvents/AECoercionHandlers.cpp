// Coercion: the installed handler tables and the order in which a coercion is tried.

#include "AppleEvents/AEBuiltInCoercions.h"
#include "AppleEvents/AEContainerFormat.h"
#include "AppleEvents/AEDataModel.h"

#include <map>
#include <mutex>
#include <optional>
#include <utility>

using namespace AEInternal;

namespace {

// One table entry. fromTypeIsDesc decides which member of handler is called, descProc or ptrProc,
// so the two must be stored together and agree.
struct InstalledCoercion {
    AECoercionHandlerUPP handler;
    SRefCon refcon = nullptr;
    bool fromTypeIsDesc = true;
};

using CoercionTable = std::map<std::pair<DescType, DescType>, InstalledCoercion>;

// Both tables share one mutex, so a lookup across the two sees them in a single consistent state.
struct CoercionTables {
    std::mutex mutex;
    CoercionTable application;
    CoercionTable system;
};

CoercionTables& SharedCoercionTables()
{
    // Built on first use, which C++ makes thread-safe, so handlers can be installed even while
    // other statics are still being initialized.
    static CoercionTables tables;
    return tables;
}

// Returns a reference into the shared state: the caller must hold the mutex for as long as it uses
// the table.
CoercionTable& TableOf(CoercionTables& tables, Boolean isSysHandler)
{
    return isSysHandler ? tables.system : tables.application;
}

// The handler that serves the pair: the application's table before the system table, and in
// each an exact pair before the wildcard pairs. Copied out so that no lock is held while a
// handler runs (handlers coerce too).
std::optional<InstalledCoercion> HandlerFor(DescType fromType, DescType toType)
{
    CoercionTables& tables = SharedCoercionTables();
    std::lock_guard lock(tables.mutex);
    // The table outranks the precision of the match: an application entry for (wildcard, toType)
    // wins over a system entry for exactly (fromType, toType).
    for (CoercionTable* table : {&tables.application, &tables.system}) {
        for (auto key : {std::pair(fromType, toType), std::pair(DescType(typeWildCard), toType),
                         std::pair(fromType, DescType(typeWildCard))}) {
            auto found = table->find(key);
            if (found != table->end())
                return found->second;
        }
    }
    return std::nullopt;
}

OSErr CallHandler(const InstalledCoercion& installed, const AEDesc* from, DescType toType,
                  AEDesc* result)
{
    // A descriptor handler gets the source itself; a pointer handler gets its type, bytes and
    // length, which are borrowed from the source for the duration of the call.
    if (installed.fromTypeIsDesc)
        return installed.handler.descProc(from, toType, installed.refcon, result);
    std::string_view data = DataOf(from);
    return installed.handler.ptrProc(from->descriptorType, data.data(), Size(data.size()), toType,
                                     installed.refcon, result);
}

OSErr Coerce(const AEDesc* from, DescType toType, AEDesc* result)
{
    // Comes first so that the disposal after a failed handler has a valid descriptor to work on
    // even if the handler never wrote to it.
    AEInitializeDesc(result);
    // These requests are plain copies and never reach the tables, so a handler installed for a
    // type to itself is not called by a coercion.
    if (toType == typeWildCard || toType == from->descriptorType)
        return AEDuplicateDesc(from, result);
    if (auto installed = HandlerFor(from->descriptorType, toType)) {
        OSErr err = CallHandler(*installed, from, toType, result);
        // A handler's failure is final: neither a less specific entry nor the built-in table is
        // tried after it, and anything it left in the result is disposed.
        if (err != noErr)
            AEDisposeDesc(result);
        return err;
    }
    return BuiltInCoerce(from, toType, result);
}

}  // namespace

OSErr AEInstallCoercionHandler(DescType fromType, DescType toType, AECoercionHandlerUPP handler,
                               SRefCon handlerRefcon, Boolean fromTypeIsDesc,
                               Boolean isSysHandler)
{
    // Checks the member that CallHandler will later call without a test of its own.
    if (!handler || (fromTypeIsDesc ? !handler.descProc : !handler.ptrProc))
        return paramErr;
    CoercionTables& tables = SharedCoercionTables();
    std::lock_guard lock(tables.mutex);
    // Installing again for the same pair in the same table replaces the handler, its refcon and
    // its calling form; the other table is untouched.
    TableOf(tables, isSysHandler)[{fromType, toType}] =
        InstalledCoercion{handler, handlerRefcon, fromTypeIsDesc != 0};
    return noErr;
}

OSErr AERemoveCoercionHandler(DescType fromType, DescType toType, AECoercionHandlerUPP handler,
                              Boolean isSysHandler)
{
    CoercionTables& tables = SharedCoercionTables();
    std::lock_guard lock(tables.mutex);
    CoercionTable& table = TableOf(tables, isSysHandler);
    auto found = table.find({fromType, toType});
    // The caller must name the handler that is installed now, so code whose handler has since been
    // replaced cannot remove its successor.
    if (found == table.end() || !(found->second.handler == handler))
        return errAEHandlerNotFound;
    table.erase(found);
    return noErr;
}

// Looks up exactly the pair given in the one table chosen, without the wildcard and system
// fallbacks of HandlerFor. Each output may be null, and none is written when the pair is not
// found.
OSErr AEGetCoercionHandler(DescType fromType, DescType toType, AECoercionHandlerUPP* handler,
                           SRefCon* handlerRefcon, Boolean* fromTypeIsDesc,
                           Boolean isSysHandler)
{
    CoercionTables& tables = SharedCoercionTables();
    std::lock_guard lock(tables.mutex);
    CoercionTable& table = TableOf(tables, isSysHandler);
    auto found = table.find({fromType, toType});
    if (found == table.end())
        return errAEHandlerNotFound;
    if (handler)
        *handler = found->second.handler;
    if (handlerRefcon)
        *handlerRefcon = found->second.refcon;
    if (fromTypeIsDesc)
        *fromTypeIsDesc = found->second.fromTypeIsDesc;
    return noErr;
}

// A result separate from the source is overwritten without being disposed, so it must not own data
// on entry.
OSErr AECoerceDesc(const AEDesc* theAEDesc, DescType toType, AEDesc* result)
{
    if (!theAEDesc || !result)
        return paramErr;
    // The result may be the source itself: the coerced value then replaces it.
    AEDesc coerced;
    // Goes into a local because Coerce initializes its result before reading the source, which
    // would wipe a source passed as its own result.
    OSErr err = Coerce(theAEDesc, toType, &coerced);
    if (result == theAEDesc) {
        if (err == noErr) {
            // The old value is released only once the new one exists; on failure the source keeps
            // its value.
            AEDisposeDesc(result);
            *result = coerced;
        }
        return err;
    }
    *result = coerced;
    return err;
}

// Wraps the raw bytes in a temporary descriptor so that they take the same path through handlers
// and built-in coercions as AECoerceDesc.
OSErr AECoercePtr(DescType typeCode, const void* dataPtr, Size dataSize, DescType toType,
                  AEDesc* result)
{
    if (!result)
        return paramErr;
    // Leaves the result initialized even when the temporary descriptor cannot be created.
    AEInitializeDesc(result);
    AEDesc source;
    if (OSErr err = AECreateDesc(typeCode, dataPtr, dataSize, &source))
        return err;
    OSErr err = Coerce(&source, toType, result);
    AEDisposeDesc(&source);
    return err;
}
