// Reading the files of an open-documents event.

#include "TextPadFiles.h"

#include "ScopedDesc.h"

#include "CarbonCore/HexDigits.h"
#include "CarbonCore/MacMemory.h"
#include "Files/Aliases.h"
#include "Files/Files.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace TextPad {
namespace {

// 16,777,216 bytes. A file of exactly this size is still read, since only a larger one is refused.
constexpr std::uintmax_t kLargestFile = 16 * 1024 * 1024;

// Zero bytes inside the data are kept, which lets the callers look for them in a path.
std::string BytesOf(const AEDesc& desc)
{
    std::string bytes(std::size_t(AEGetDescDataSize(&desc)), '\0');
    AEGetDescData(&desc, bytes.data(), Size(bytes.size()));
    return bytes;
}

// "file:///a%20b" or "file://localhost/a%20b" -> "/a b"; false for other URLs.
bool PathOfFileURL(const std::string& url, std::string& path)
{
    std::string rest;
    for (const char* prefix : {"file://localhost/", "file:///"}) {
        const std::string head(prefix);
        if (url.compare(0, head.size(), head) == 0) {
            rest = url.substr(head.size() - 1);
            break;
        }
    }
    if (rest.empty())
        return false;
    path.clear();
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // A percent sign counts as an escape only with two hex digits after it: "%20" gives 2 * 16
        // + 0 = 32, a space. Any other percent sign stays in the path as it is.
        if (rest[i] == '%' && i + 2 < rest.size() && HexDigitValue(rest[i + 1]) >= 0 &&
            HexDigitValue(rest[i + 2]) >= 0) {
            path += char(HexDigitValue(rest[i + 1]) * 16 + HexDigitValue(rest[i + 2]));
            i += 2;
        } else {
            path += rest[i];
        }
    }
    // "%00" decodes to a zero byte, at which a C string would end, naming a different file.
    return path.find('\0') == std::string::npos;
}

OSErr PathOfRef(const FSRef& ref, std::string& path)
{
    std::string buffer(4096, '\0');
    if (OSStatus status = FSRefMakePath(&ref, reinterpret_cast<UInt8*>(buffer.data()),
                                        UInt32(buffer.size())))
        return OSErr(status);
    // Taking the buffer as a C string drops the unused zeros after the path.
    path = buffer.c_str();
    return noErr;
}

}  // namespace

OSErr PathOf(const AEDesc& file, std::string& path)
{
    switch (file.descriptorType) {
    case typeFSRef: {
        FSRef ref;
        // The reference is copied into a fixed structure, so data of another size is refused
        // first.
        if (AEGetDescDataSize(&file) != Size(sizeof ref))
            return errAEWrongDataType;
        AEGetDescData(&file, &ref, sizeof ref);
        return PathOfRef(ref, path);
    }
    case typeAlias: {
        Handle alias = NewHandle(AEGetDescDataSize(&file));
        if (!alias)
            return memFullErr;
        // Alias records vary in length, so the data goes into a handle of its own size. The handle
        // is disposed of before the result is looked at, which frees it on success and failure
        // alike.
        AEGetDescData(&file, *alias, GetHandleSize(alias));
        FSRef target;
        Boolean changed = false;
        OSErr err = FSResolveAlias(nullptr, reinterpret_cast<AliasHandle>(alias), &target, &changed);
        DisposeHandle(alias);
        return err ? err : PathOfRef(target, path);
    }
    case typeFileURL:
        return PathOfFileURL(BytesOf(file), path) ? noErr : OSErr(errAEWrongDataType);
    case typePOSIXFile:
    case typeChar:
    case typeUnicodeText:
    case typeUTF8Text: {
        ScopedDesc utf8;
        if (AECoerceDesc(&file, typeUTF8Text, &utf8))
            return errAEWrongDataType;
        path = BytesOf(utf8);
        return path.empty() || path.find('\0') != std::string::npos ? OSErr(errAEWrongDataType)
                                                                    : noErr;
    }
    // Other types get one chance to become a file URL, which then takes the same path as a 'furl'.
    default: {
        ScopedDesc url;
        if (AECoerceDesc(&file, typeFileURL, &url))
            return errAEWrongDataType;
        return PathOfFileURL(BytesOf(url), path) ? noErr : OSErr(errAEWrongDataType);
    }
    }
}

OSErr ReadTextFile(const std::string& path, std::u16string& name, std::u16string& text)
{
    std::error_code error;
    const std::filesystem::path file(path);
    if (!std::filesystem::is_regular_file(file, error))
        return fnfErr;
    if (std::filesystem::file_size(file, error) > kLargestFile)
        return fsDataTooBigErr;
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        return fnfErr;
    // Binary mode and a raw byte copy leave the line breaks as they are in the file; SetText sorts
    // them out later.
    const std::string bytes{std::istreambuf_iterator<char>(stream), {}};

    ScopedDesc raw, decoded;
    if (OSErr err = AECreateDesc(typeUTF8Text, bytes.data(), Size(bytes.size()), &raw))
        return err;
    // UTF-8 has to come first, because its decoding can fail and so tell the two encodings apart.
    // The descriptor is emptied before the second attempt, since AECreateDesc overwrites it
    // without freeing what it held.
    if (TextOf(raw, text) != noErr) {
        AEDisposeDesc(&raw);
        if (OSErr err = AECreateDesc(typeChar, bytes.data(), Size(bytes.size()), &raw))
            return err;
        if (OSErr err = TextOf(raw, text))
            return err;
    }
    const std::string fileName = file.filename().string();
    ScopedDesc nameDesc;
    AECreateDesc(typeUTF8Text, fileName.data(), Size(fileName.size()), &nameDesc);
    return TextOf(nameDesc, name);
}

}  // namespace TextPad
