// Storing and loading scripts: the stored-script trailer and whole files.

#include "Files/Forks.h"
#include "Files/ResourceMap.h"
#include "OSA/OSADispatch.h"
#include "OSA/OSAStoredScript.h"

using Impl = OSAComponentImplementation;

// Has the component store the script straight into the caller's descriptor, then extends that data
// in place with a trailer naming the component's subtype. Only typeOSAGenericStorage gets the
// trailer; data of another type goes back exactly as the component made it.
OSAError OSAStore(ComponentInstance ci, OSAID scriptID, DescType desiredType, SInt32 modeFlags,
                  AEDesc* resultingScriptData)
{
    if (!resultingScriptData)
        return paramErr;
    // Done before the component is called, so the caller holds an empty descriptor even when the
    // store fails early.
    AEInitializeDesc(resultingScriptData);
    const OSType subtype = OSA::SubtypeOf(ci);
    const OSAError status = OSA::WithComponent(ci, [&](Impl& c) {
        return c.Store(scriptID, desiredType, modeFlags, resultingScriptData);
    });
    // The generic component hands the call on to the real one, which adds the trailer.
    if (status != noErr || desiredType != typeOSAGenericStorage
        || subtype == kOSAGenericScriptingComponentSubtype)
        return status;
    if (OSErr trailerStatus = OSA::AppendStoredScriptTrailer(*resultingScriptData, subtype);
        trailerStatus != noErr) {
        // Without its trailer the data would not pass StoredScriptParts on loading, so it is
        // dropped rather than handed back half made.
        AEDisposeDesc(resultingScriptData);
        return trailerStatus;
    }
    return noErr;
}

// Takes the trailer off generic storage and gives the component its own bytes together with the
// subtype that stored them. The result is kOSANullScript until a component sets it.
OSAError OSALoad(ComponentInstance ci, const AEDesc* scriptData, SInt32 modeFlags,
                 OSAID* resultingScriptID)
{
    if (!scriptData || !resultingScriptID)
        return paramErr;
    *resultingScriptID = kOSANullScript;
    // Here the descriptor goes on untouched, trailer included, with 0 for the storing subtype
    // because nothing has been split off.
    if (scriptData->descriptorType != typeOSAGenericStorage
        || OSA::SubtypeOf(ci) == kOSAGenericScriptingComponentSubtype) {
        return OSA::WithComponent(ci, [&](Impl& c) { return c.Load(scriptData, 0, modeFlags, resultingScriptID); });
    }
    // The component's bytes go from the caller's descriptor straight into the one the
    // component reads: a large script is copied once here, not cleared and copied out first.
    std::string_view bytes;
    OSType storedBy = 0;
    if (!OSA::StoredScriptParts(*scriptData, bytes, storedBy))
        return errOSACorruptData;
    // `bytes` still points into the caller's handle, so scriptData must stay unchanged until
    // AECreateDesc has made its copy.
    AEDesc componentData;
    AEInitializeDesc(&componentData);
    if (OSErr status = AECreateDesc(typeOSAGenericStorage, bytes.data(), Size(bytes.size()), &componentData);
        status != noErr)
        return status;
    const OSAError status = OSA::WithComponent(ci, [&](Impl& c) {
        return c.Load(&componentData, storedBy, modeFlags, resultingScriptID);
    });
    AEDisposeDesc(&componentData);
    return status;
}

// Offers the file to the component first and falls back to OSAStore plus a write of the data fork.
OSAError OSAStoreFile(ComponentInstance ci, OSAID scriptID, DescType desiredType,
                      SInt32 modeFlags, const FSRef* file)
{
    if (!file)
        return paramErr;
    const OSAError status = OSA::WithComponent(ci, [&](Impl& c) {
        return c.StoreFile(scriptID, desiredType, modeFlags, file);
    });
    // Only badComponentSelector leads to the fallback; any other answer, success or error, is
    // final.
    if (status != badComponentSelector)
        return status;

    // Needs no initialising here: OSAStore does that before it does anything else with it.
    AEDesc data;
    if (OSAError storeStatus = OSAStore(ci, scriptID, desiredType, modeFlags, &data); storeStatus != noErr)
        return storeStatus;
    std::string bytes(std::size_t(AEGetDescDataSize(&data)), '\0');
    OSStatus writeStatus = AEGetDescData(&data, bytes.data(), Size(bytes.size()));
    AEDisposeDesc(&data);
    if (writeStatus == noErr)
        writeStatus = WriteWholeFork(*file, ForkKind::Data, bytes);  // atomic: no half-written file
    return writeStatus;
}

namespace {

// The stored data of a file: its data fork when that is a stored script, else its resource
// 'scpt' 128.
OSStatus ReadStoredScript(const FSRef& file, std::string& bytes, bool& fromDataFork)
{
    std::string fork;
    if (OSStatus status = ReadWholeFork(file, ForkKind::Data, fork); status != noErr)
        return status;
    AEDesc probe;
    AEInitializeDesc(&probe);
    std::string_view componentBytes;
    OSType storedBy = 0;
    // Only the verdict is kept. `componentBytes` points into the probe's handle and is dead once
    // the probe is disposed of.
    bool isScript = AECreateDesc(typeOSAGenericStorage, fork.data(), Size(fork.size()), &probe) == noErr
        && OSA::StoredScriptParts(probe, componentBytes, storedBy);
    AEDisposeDesc(&probe);
    if (isScript) {
        // The whole fork is returned with its trailer, since OSALoad splits it again.
        bytes = std::move(fork);
        fromDataFork = true;
        return noErr;
    }
    if (OSStatus status = ReadWholeFork(file, ForkKind::Resource, fork); status != noErr)
        return status;
    Files::ResourceMapContents contents;
    // A file with neither a stored script in its data fork nor a readable resource map is reported
    // as bad storage, not as a read error.
    if (fork.empty() || Files::ParseResourceMap(fork, contents) != noErr)
        return errOSABadStorageType;
    for (const auto& type : contents.types) {
        if (type.type != typeOSAGenericStorage)
            continue;
        for (const auto& resource : type.resources) {
            if (resource.id == 128) {
                // The trailer is not checked here; that is left to OSALoad.
                bytes = resource.data;
                fromDataFork = false;
                return noErr;
            }
        }
    }
    return errOSABadStorageType;
}

}  // namespace

// Mirrors OSAStoreFile: the component's own file loading comes first, then ReadStoredScript and
// OSALoad.
OSAError OSALoadFile(ComponentInstance ci, const FSRef* file, Boolean* storable,
                     SInt32 modeFlags, OSAID* resultingScriptID)
{
    if (!file || !resultingScriptID)
        return paramErr;
    *resultingScriptID = kOSANullScript;
    Boolean canStore = false;
    const OSAError status = OSA::WithComponent(ci, [&](Impl& c) {
        return c.LoadFile(file, &canStore, modeFlags, resultingScriptID);
    });
    // `storable` is optional. On this path it is written even when loading failed, with false
    // unless the component set it.
    if (status != badComponentSelector) {
        if (storable)
            *storable = canStore;
        return status;
    }

    std::string bytes;
    bool fromDataFork = false;
    if (OSStatus readStatus = ReadStoredScript(*file, bytes, fromDataFork); readStatus != noErr)
        return readStatus;
    AEDesc data;
    AEInitializeDesc(&data);
    if (OSErr descStatus = AECreateDesc(typeOSAGenericStorage, bytes.data(), Size(bytes.size()), &data);
        descStatus != noErr)
        return descStatus;
    const OSAError loadStatus = OSALoad(ci, &data, modeFlags, resultingScriptID);
    AEDisposeDesc(&data);
    // OSAStoreFile's fallback writes the data fork, so a script found in the resource fork is
    // reported as not storable. After a failed load `storable` is left alone.
    if (loadStatus == noErr && storable)
        *storable = fromDataFork;
    return loadStatus;
}
