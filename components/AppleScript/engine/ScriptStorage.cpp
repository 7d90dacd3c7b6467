#include "engine/ScriptStorage.h"

#include "CarbonCore/MacErrors.h"
#include "engine/StorageBytes.h"
#include "engine/StorageObjects.h"

namespace AppleScript {

namespace {

uint32_t Word(std::span<const uint8_t> data, size_t offset)
{
    return uint32_t(data[offset]) << 24 | uint32_t(data[offset + 1]) << 16 | uint32_t(data[offset + 2]) << 8
        | uint32_t(data[offset + 3]);
}

}  // namespace

OSStatus ReadStorageHeader(std::span<const uint8_t> data, StorageHeader& header)
{
    if (data.size() < kStorageHeaderSize + 4 || Word(data, data.size() - 4) != kStorageTrailer
        || Word(data, 0) != kStorageMagic)
        return errOSACorruptData;
    header.version = Word(data, 4);
    header.subtype = Word(data, 8);
    header.runOnly = (Word(data, 12) & kStorageRunOnlyFlag) != 0;
    return noErr;
}

OSStatus StoreScript(const ScriptPtr& script, bool runOnly, std::vector<uint8_t>& data, bool sourcePrinted)
{
    if (!script)
        return paramErr;
    try {
        StorageWriter out;
        out.word32(kStorageMagic);
        out.word32(kStorageFormatVersion);
        out.word32(kStorageSubtype);
        out.word32(runOnly ? kStorageRunOnlyFlag : sourcePrinted ? kStorageSourcePrintedFlag : 0);
        const GraphTraits traits = WriteScriptGraph(out, script, runOnly);
        out.word32(kStorageTrailer);
        data = std::move(out.bytes());
        if (traits.foreignHandlers)
            data[15] |= uint8_t(kStorageForeignHandlersFlag);
        if (traits.waitingValues)
            data[15] |= uint8_t(kStorageWaitingValuesFlag);
        return noErr;
    } catch (const StorageFailure& failure) {
        return failure.status;
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
}

OSStatus LoadScript(std::span<const uint8_t> data, Interpreter& interpreter, LoadedScript& loaded)
{
    StorageHeader header;
    if (OSStatus status = ReadStorageHeader(data, header))
        return status;
    if (header.version < kStorageFormatVersion)
        return errOSADataFormatObsolete;
    if (header.version > kStorageFormatVersion)
        return errOSADataFormatTooNew;
    if (header.subtype != kStorageSubtype)
        return errOSABadStorageType;
    const uint32_t flags = Word(data, 12);
    if (flags & ~(kStorageRunOnlyFlag | kStorageForeignHandlersFlag | kStorageSourcePrintedFlag | kStorageWaitingValuesFlag))
        return errOSADataFormatTooNew;
    try {
        StorageReader in(data.subspan(kStorageHeaderSize, data.size() - kStorageHeaderSize - 4));
        LoadedGraph graph = ReadScriptGraph(in, header.runOnly,
            GraphTraits{(flags & kStorageForeignHandlersFlag) != 0, (flags & kStorageWaitingValuesFlag) != 0});
        if (!in.atEnd()) {
            // Left-over bytes: the objects were sound, but the data is not what was stored.
            for (const auto& script : graph.scripts)
                script->clear();
            for (const auto& list : graph.lists)
                list->items.clear();
            for (const auto& record : graph.records)
                record->fields.clear();
            for (const auto& variable : graph.variables)
                variable->value = Value();
            return errOSACorruptData;
        }
        for (const auto& script : graph.scripts)
            interpreter.adopt(script);
        for (const auto& list : graph.lists)
            interpreter.adopt(list);
        for (const auto& record : graph.records)
            interpreter.adopt(record);
        for (const auto& variable : graph.variables)
            interpreter.adopt(variable);
        loaded.program = std::move(graph.program);
        loaded.script = std::move(graph.root);
        loaded.hasSource = graph.hasSource;
        loaded.sourcePrinted = graph.hasSource && (Word(data, 12) & kStorageSourcePrintedFlag) != 0;
        return noErr;
    } catch (const StorageFailure& failure) {
        return failure.status;
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
}

OSStatus GetScriptSource(const LoadedScript& loaded, std::u16string& source)
{
    if (!loaded.program || !loaded.hasSource)
        return errOSASourceNotAvailable;
    source = loaded.program->source;
    return noErr;
}

}  // namespace AppleScript
