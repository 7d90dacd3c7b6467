// The alias-record reader on raw bytes: never reads outside the input, and every record it
// accepts encodes back to the same fields.

#include "CarbonCore/MacMemory.h"
#include "Files/AliasRecord.h"
#include "Files/Aliases.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Files::AliasContents contents;
    const OSStatus status = Files::DecodeAlias(bytes, contents);

    // The handle-level calls see the same bytes through a Memory Manager block.
    if (size > 0 && size < 100000) {
        Handle handle = NewHandle(Size(size));
        std::memcpy(*handle, data, size);
        HFSUniStr255 name;
        std::string path;
        FSAliasInfo info;
        const OSErr infoStatus = FSCopyAliasInfo(reinterpret_cast<AliasHandle>(handle), &name, nullptr, &path,
                                                 nullptr, &info);
        if ((infoStatus == noErr) != (status == noErr))
            std::abort();
        GetAliasSize(reinterpret_cast<AliasHandle>(handle));
        DisposeHandle(handle);
    }
    if (status != noErr)
        return 0;

    std::string encoded;
    if (Files::EncodeAlias(contents, encoded) != noErr)
        std::abort();
    Files::AliasContents back;
    if (Files::DecodeAlias(encoded, back) != noErr || back.absolutePath != contents.absolutePath
        || back.relativePath != contents.relativePath || back.name != contents.name
        || back.identity != contents.identity || back.isFolder != contents.isFolder
        || back.userType != contents.userType || encoded != bytes.substr(0, encoded.size()))
        std::abort();
    return 0;
}
