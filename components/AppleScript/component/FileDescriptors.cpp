/*
 * Converts file values to Apple event descriptors and back, with a UTF-8 POSIX path as the common
 * middle form. Outward, the value's path text becomes a POSIX path and then a file URL or an alias
 * record. Inward, a URL, file reference or alias record is reduced to a POSIX path, which is then
 * rewritten HFS-style in the resulting value. The helpers share no state.
 */
#include "component/FileDescriptors.h"
#include "component/DescriptorHelpers.h"

#include "CarbonCore/HexDigits.h"
#include "CarbonCore/MacMemory.h"
#include "Files/Aliases.h"
#include "Files/Files.h"
#include "Files/HFSPaths.h"
#include "engine/UnicodeText.h"

#include <string>
#include <sys/stat.h>
#include <vector>

namespace AppleScript {

namespace {

// The slash counts as unreserved here, so the separators of a whole path stay readable in the URL.
bool IsUnreserved(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~' || c == '/';
}

std::string FileURLOfPosixPath(const std::string& path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    // The bytes are taken as unsigned so that those above 127 index kHex within 0 to 15. A space
    // (0x20) becomes "%20", and "é" (C3 A9 in UTF-8) becomes "%C3%A9".
    for (unsigned char c : path) {
        if (IsUnreserved(c)) {
            url.push_back(char(c));
        } else {
            url.push_back('%');
            url.push_back(kHex[c >> 4]);
            url.push_back(kHex[c & 15]);
        }
    }
    return url;
}

// The POSIX path of a "file://" URL of this machine ("file://localhost/…" too).
bool PosixPathOfFileURL(std::string_view url, std::string& path)
{
    constexpr std::string_view kScheme = "file://";
    if (url.size() < kScheme.size() || url.substr(0, kScheme.size()) != kScheme)
        return false;
    url.remove_prefix(kScheme.size());
    if (url.substr(0, 9) == "localhost")
        url.remove_prefix(9);
    if (url.empty() || url[0] != '/')
        return false;
    path.clear();
    for (std::size_t i = 0; i < url.size(); ++i) {
        if (url[i] != '%') {
            path.push_back(url[i]);
            continue;
        }
        // Both hex digits must lie within the text: "%4" at the end fails, while "%41" gives 4 *
        // 16 + 1 = 65, "A".
        if (i + 2 >= url.size())
            return false;
        int high = HexDigitValue(url[i + 1]), low = HexDigitValue(url[i + 2]);
        if (high < 0 || low < 0)
            return false;
        path.push_back(char(high * 16 + low));
        i += 2;
    }
    // A folder's URL may end in a slash; it is dropped, but the root "/" stays whole.
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    // An escape "%00" decodes to a zero byte, which would cut the path short where it is later
    // passed as a C string.
    return path.find('\0') == std::string::npos;
}

// The POSIX path a value's path text names.
bool PosixPathOfValue(const Value& value, std::string& path)
{
    std::string text = ToUtf8(value.file().path);
    if (!text.empty() && text[0] == '/') {
        path = text;
        if (path.size() > 1 && path.back() == '/')
            path.pop_back();
        return true;
    }
    // Text without a leading slash, empty text included, is left to the HFS conversion to accept
    // or refuse.
    return Files::HFSPathToPosixPath(text, path) == noErr;
}

OSErr MakeURLDesc(const std::string& posixPath, AEDesc* result)
{
    std::string url = FileURLOfPosixPath(posixPath);
    return AECreateDesc(typeFileURL, url.data(), Size(url.size()), result);
}

OSErr ValueOfPosixPath(const std::string& posixPath, FileForm form, Value& result)
{
    std::string hfs;
    OSStatus status = Files::PosixPathToHFSPath(posixPath, hfs);
    if (status != noErr)
        return errAECorruptData;
    // An alias to a folder shows the folder's path as it is written: ending with its colon.
    struct stat info {};
    // For example, an alias to the folder "/Users/me" ends in "me:". If stat fails, the path is
    // kept without the colon and no error results.
    if (form == FileForm::Alias && !hfs.empty() && hfs.back() != ':' && ::stat(posixPath.c_str(), &info) == 0
        && S_ISDIR(info.st_mode))
        hfs.push_back(':');
    result = Value::File(form, FromUtf8(hfs));
    return noErr;
}

OSErr PathOfRef(const FSRef& ref, std::string& path)
{
    // A path that does not fit in these 4096 bytes comes back as the status of FSRefMakePath.
    std::vector<UInt8> buffer(4096);
    OSStatus status = FSRefMakePath(&ref, buffer.data(), UInt32(buffer.size()));
    if (status != noErr)
        return OSErr(status);
    path = reinterpret_cast<const char*>(buffer.data());
    return noErr;
}

}  // namespace

bool IsFileDescriptorType(DescType type)
{
    return type == typeAlias || type == typeFSRef || type == typeFileURL || type == typeFile;
}

OSErr FileValueToDescriptor(const Value& value, AEDesc* result)
{
    // Set first, so that a failed path conversion leaves the caller an empty descriptor.
    AEInitializeDesc(result);
    std::string path;
    if (!PosixPathOfValue(value, path))
        return errAECoercionFail;
    if (value.kind() != ValueKind::Alias)
        return MakeURLDesc(path, result);
    FSRef ref;
    AliasHandle alias = nullptr;
    // Making an alias needs an existing item; when either step fails, the value still goes out by
    // its path as a file URL.
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr) != noErr
        || FSNewAliasMinimal(&ref, &alias) != noErr || !alias)
        return MakeURLDesc(path, result);
    Handle handle = reinterpret_cast<Handle>(alias);
    // The handle is locked because its block is passed by plain pointer and must not move while
    // AECreateDesc copies it. The handle is disposed of afterwards whether or not the copy
    // succeeded.
    HLock(handle);
    OSErr status = AECreateDesc(typeAlias, *handle, GetHandleSize(handle), result);
    DisposeHandle(handle);
    return status;
}

OSErr FileDescriptorToValue(const AEDesc& desc, Value& result)
{
    std::vector<uint8_t> bytes = DescBytes(desc);
    std::string path;
    switch (desc.descriptorType) {
    case typeFileURL:
    case typeFile:
        if (!PosixPathOfFileURL(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path))
            return errAECorruptData;
        return ValueOfPosixPath(path, FileForm::File, result);
    case typeFSRef: {
        // The length must match exactly, since the copy below fills the fixed-size ref.hidden.
        if (bytes.size() != kFSRefSize)
            return errAECorruptData;
        FSRef ref;
        std::copy(bytes.begin(), bytes.end(), ref.hidden);
        if (OSErr status = PathOfRef(ref, path))
            return status;
        return ValueOfPosixPath(path, FileForm::Alias, result);
    }
    case typeAlias: {
        Handle handle = nullptr;
        if (bytes.empty() || PtrToHand(bytes.data(), &handle, long(bytes.size())) != noErr || !handle)
            return errAECorruptData;
        FSRef ref;
        Boolean changed = false;
        OSErr status = FSResolveAlias(nullptr, reinterpret_cast<AliasHandle>(handle), &ref, &changed);
        DisposeHandle(handle);
        // A paramErr is reported as malformed data; other failures, such as fnfErr for a missing
        // item, reach the caller unchanged.
        if (status == paramErr)
            return errAECorruptData;
        if (status != noErr)
            return status;
        if ((status = PathOfRef(ref, path)))
            return status;
        return ValueOfPosixPath(path, FileForm::Alias, result);
    }
    default:
        return errAECoercionFail;
    }
}

}  // namespace AppleScript
