// list folder, and reading and writing files: open for access, close
// access, read, write, get eof, set eof.

#include "additions/AdditionsSupport.h"

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/TextEncodings.h"
#include "Files/HFSPaths.h"
#include "AppleEvents/AEFlatten.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace StandardAdditions {

namespace {

constexpr AEKeyword keyWritePermission = FOUR_CHAR_CODE("perm");
constexpr AEKeyword keyReadFrom = FOUR_CHAR_CODE("rdfr");
constexpr AEKeyword keyCount = FOUR_CHAR_CODE("nmwr");
constexpr AEKeyword keyReadTo = FOUR_CHAR_CODE("rdto");
constexpr AEKeyword keyBefore = FOUR_CHAR_CODE("rdbf");
constexpr AEKeyword keyUntil = FOUR_CHAR_CODE("rdut");
constexpr AEKeyword keyDelimiter = FOUR_CHAR_CODE("deli");
constexpr AEKeyword keyReadAs = FOUR_CHAR_CODE("as  ");
constexpr AEKeyword keyWriteTo = FOUR_CHAR_CODE("refn");
constexpr AEKeyword keyStartingAt = FOUR_CHAR_CODE("wrat");
constexpr AEKeyword keyEofTo = FOUR_CHAR_CODE("set2");
constexpr FourCharCode kEof = FOUR_CHAR_CODE("eof ");

// Files opened for access, by the reference number scripts hold.
struct OpenFile {
    int fd = -1;
    std::string path;
    bool writable = false;
    off_t mark = 0;  // where the next read or write begins
};
std::mutex gFilesMutex;
std::map<SInt32, OpenFile> gFiles;
SInt32 gNextReference = 1000;

OSErr Errno(AppleEvent* reply, const std::string& path)
{
    switch (errno) {
    case ENOENT:
    case ENOTDIR:
        return Fail(reply, fnfErr, u"File " + Quoted(path) + u" wasn’t found.");
    case EACCES:
    case EPERM:
    case EROFS:
        return Fail(reply, permErr, u"File " + Quoted(path) + u" can’t be opened: permission denied.");
    case EISDIR:
        return Fail(reply, notAFileErr, u"File " + Quoted(path) + u" is a folder.");
    default:
        return Fail(reply, ioErr, u"I/O error on file " + Quoted(path) + u".");
    }
}

// The file a parameter names: a reference number from open for access, or a file.
struct FileArgument {
    bool byReference = false;
    SInt32 reference = 0;
    std::string path;
};

OSErr ReadFileArgument(const AppleEvent* event, AEKeyword key, AppleEvent* reply, FileArgument& argument)
{
    OwnedDesc desc;
    if (OSErr status = AEGetParamDesc(event, key, typeWildCard, &desc.desc))
        return status == errAEDescNotFound ? Fail(reply, errAEParamMissed, u"No file was given.") : status;
    if (desc.desc.descriptorType == typeSInt32 || desc.desc.descriptorType == typeSInt16) {
        argument.byReference = true;
        return IntegerParameter(event, key, argument.reference);
    }
    if (OSErr status = PathParameter(event, key, argument.path))
        return Fail(reply, status, u"The file given is not a file.");
    return noErr;
}

// Runs `work` on the open file the argument names, or on the file opened for the length of
// the call. The mark of a reference number moves on; a file opened for the call starts at 0.
template <typename Work>
OSErr WithFile(const FileArgument& argument, bool write, AppleEvent* reply, Work work)
{
    if (argument.byReference) {
        std::lock_guard lock(gFilesMutex);
        auto it = gFiles.find(argument.reference);
        if (it == gFiles.end())
            return Fail(reply, rfNumErr, u"File reference number " + FromUtf8(std::to_string(argument.reference)) + u" is not open.");
        if (write && !it->second.writable)
            return Fail(reply, wrPermErr, u"File " + Quoted(it->second.path) + u" is not open with write permission.");
        return work(it->second);
    }
    OpenFile file;
    file.path = argument.path;
    file.writable = write;
    file.fd = ::open(file.path.c_str(), write ? O_RDWR | O_CREAT | O_CLOEXEC : O_RDONLY | O_CLOEXEC, 0644);
    if (file.fd < 0)
        return Errno(reply, file.path);
    OSErr status = work(file);
    ::close(file.fd);
    return status;
}

std::u16string TextOfBytes(const std::string& bytes, FourCharCode as)
{
    std::u16string text;
    if (as == typeUnicodeText) {
        // UTF-16, big-endian unless a byte-order mark says otherwise
        std::size_t start = 0;
        bool little = false;
        if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) {
            little = true;
            start = 2;
        } else if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFE && uint8_t(bytes[1]) == 0xFF) {
            start = 2;
        }
        for (std::size_t i = start; i + 1 < bytes.size(); i += 2)
            text.push_back(little ? char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8)
                                  : char16_t(uint8_t(bytes[i]) << 8 | uint8_t(bytes[i + 1])));
        return text;
    }
    if (CarbonCore::DecodeText(bytes, kTextEncodingUTF8, text) != noErr)
        CarbonCore::DecodeText(bytes, kTextEncodingMacRoman, text);
    return text;
}

OSErr HandleListFolder(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    std::string path;
    if (OSErr status = PathParameter(event, keyDirect, path))
        return status;
    bool invisibles = true;
    BooleanParameter(event, keyInvisibles, invisibles);
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return Errno(reply, path);
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // The sidecars that keep forks and Finder information are no items of their own.
        if (name == "." || name == ".." || name.rfind("._", 0) == 0)
            continue;
        if (!invisibles && name[0] == '.')
            continue;
        names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    OwnedDesc list;
    AECreateList(nullptr, 0, false, &list.desc);
    for (const auto& name : names) {
        const std::u16string text = FromUtf8(name);
        AEPutPtr(&list.desc, 0, typeUnicodeText, text.data(), Size(text.size() * 2));
    }
    return ReplyDescriptor(reply, list.desc);
}

OSErr HandleOpenForAccess(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    std::string path;
    if (OSErr status = PathParameter(event, keyDirect, path))
        return status;
    bool write = false;
    BooleanParameter(event, keyWritePermission, write);
    const int fd = ::open(path.c_str(), write ? O_RDWR | O_CREAT | O_CLOEXEC : O_RDONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        return Errno(reply, path);
    std::lock_guard lock(gFilesMutex);
    const SInt32 reference = gNextReference++;
    gFiles[reference] = OpenFile{fd, path, write, 0};
    return ReplyInteger(reply, reference);
}

OSErr HandleCloseAccess(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    FileArgument argument;
    if (OSErr status = ReadFileArgument(event, keyDirect, reply, argument))
        return status;
    std::lock_guard lock(gFilesMutex);
    for (auto it = gFiles.begin(); it != gFiles.end(); ++it) {
        if (argument.byReference ? it->first == argument.reference : it->second.path == argument.path) {
            ::close(it->second.fd);
            gFiles.erase(it);
            return noErr;
        }
    }
    return Fail(reply, rfNumErr, argument.byReference
            ? u"File reference number " + FromUtf8(std::to_string(argument.reference)) + u" is not open."
            : u"File " + Quoted(argument.path) + u" is not open.");
}

bool IsTextType(FourCharCode as)
{
    return as == typeUnicodeText || as == typeChar || as == FOUR_CHAR_CODE("utf8") || as == FOUR_CHAR_CODE("ctxt")
        || as == FOUR_CHAR_CODE("TEXT");
}

// The bytes a value of a class other than text is written as: a list or record flattened,
// anything else its descriptor's data in that class (big-endian numbers, as files keep them).
OSErr BinaryOf(const AEDesc& value, FourCharCode as, std::string& bytes)
{
    OwnedDesc coerced;
    const DescType type = as == 0 ? value.descriptorType : as == FOUR_CHAR_CODE("reco") ? typeAERecord : as;
    if (OSErr status = AECoerceDesc(&value, type, &coerced.desc))
        return status;
    if (coerced.desc.descriptorType == typeAEList || coerced.desc.descriptorType == typeAERecord) {
        bytes.assign(std::size_t(AESizeOfFlattenedDesc(&coerced.desc)), '\0');
        Size written = 0;
        if (AEFlattenDesc(&coerced.desc, bytes.data(), Size(bytes.size()), &written) != noErr)
            return errAECoercionFail;
        bytes.resize(std::size_t(written));
        return noErr;
    }
    bytes.assign(std::size_t(AEGetDescDataSize(&coerced.desc)), '\0');
    if (!bytes.empty())
        AEGetDescData(&coerced.desc, bytes.data(), Size(bytes.size()));
    // Numbers go to the file big-endian, whatever this machine's order is.
    if (std::endian::native == std::endian::little
        && (type == typeSInt32 || type == typeSInt16 || type == typeIEEE64BitFloatingPoint || type == typeLongDateTime
            || type == FOUR_CHAR_CODE("comp") || type == FOUR_CHAR_CODE("sing")))
        std::reverse(bytes.begin(), bytes.end());
    return noErr;
}

// What was read, as a value of the class asked for: a list or record unflattened, fixed-size
// classes one value (or a list of them when the bytes hold several), others as typed data.
OSErr ReplyBinary(AppleEvent* reply, const std::string& bytes, FourCharCode as)
{
    if (as == typeAEList || as == typeAERecord || as == FOUR_CHAR_CODE("reco")) {
        OwnedDesc value;
        if (AEUnflattenDesc(bytes.data(), Size(bytes.size()), &value.desc) != noErr
            || (value.desc.descriptorType != typeAEList && value.desc.descriptorType != typeAERecord))
            return Fail(reply, errAECoercionFail, as == typeAEList ? u"Can’t make the data read into a list."
                                                                   : u"Can’t make the data read into a record.");
        return ReplyDescriptor(reply, value.desc);
    }
    std::size_t width = 0;
    switch (as) {
    case typeSInt32: case typeType: case typeEnumerated: case FOUR_CHAR_CODE("sing"): width = 4; break;
    case typeSInt16: width = 2; break;
    case typeIEEE64BitFloatingPoint: case typeLongDateTime: case FOUR_CHAR_CODE("comp"): width = 8; break;
    case typeBoolean: width = 1; break;
    default: break;
    }
    if (width == 0) {
        OwnedDesc data;
        AECreateDesc(as, bytes.data(), Size(bytes.size()), &data.desc);
        return ReplyDescriptor(reply, data.desc);
    }
    if (bytes.empty() || bytes.size() % width != 0)
        return Fail(reply, eofErr, u"End of file error.");
    const bool swap = std::endian::native == std::endian::little && as != typeType && as != typeEnumerated && as != typeBoolean;
    auto item = [&](std::size_t at, OwnedDesc& out) {
        std::string part = bytes.substr(at, width);
        if (swap)
            std::reverse(part.begin(), part.end());
        return AECreateDesc(as, part.data(), Size(width), &out.desc);
    };
    if (bytes.size() == width) {
        OwnedDesc one;
        item(0, one);
        return ReplyDescriptor(reply, one.desc);
    }
    OwnedDesc list;
    AECreateList(nullptr, 0, false, &list.desc);
    for (std::size_t at = 0; at < bytes.size(); at += width) {
        OwnedDesc one;
        item(at, one);
        AEPutDesc(&list.desc, 0, &one.desc);
    }
    return ReplyDescriptor(reply, list.desc);
}

OSErr HandleRead(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    FileArgument argument;
    if (OSErr status = ReadFileArgument(event, keyDirect, reply, argument))
        return status;
    FourCharCode as = 0;
    CodeParameter(event, keyReadAs, as);
    SInt32 from = 0, count = -1, to = 0;
    IntegerParameter(event, keyReadFrom, from);
    IntegerParameter(event, keyCount, count);
    IntegerParameter(event, keyReadTo, to);
    std::u16string before, until;
    TextParameter(event, keyBefore, before);
    TextParameter(event, keyUntil, until);
    std::vector<std::u16string> delimiters;
    if (HasParameter(event, keyDelimiter)) {
        std::u16string one;
        if (TextListParameter(event, keyDelimiter, delimiters) != noErr && TextParameter(event, keyDelimiter, one) == noErr)
            delimiters = {one};
    }
    return WithFile(argument, false, reply, [&](OpenFile& file) -> OSErr {
        struct stat info {};
        ::fstat(file.fd, &info);
        const off_t size = info.st_size;
        off_t start = from > 0 ? off_t(from - 1) : from < 0 ? size + from : file.mark;
        off_t end = size;
        if (count >= 0)
            end = start + count;
        if (to != 0)
            end = to > 0 ? off_t(to) : size + to + 1;  // to -1: the last byte
        if (start < 0 || end < start)
            return Fail(reply, paramErr, u"The bytes to read are not in order.");
        // Nothing left, or fewer bytes left than asked for: the end of the file is in the way.
        if ((start >= size && (count != 0 || to != 0)) || end > size) {
            file.mark = size;
            return Fail(reply, eofErr, u"End of file error.");
        }
        std::string bytes(std::size_t(std::max<off_t>(0, end - start)), '\0');
        const ssize_t got = bytes.empty() ? 0 : ::pread(file.fd, bytes.data(), bytes.size(), start);
        if (got < 0)
            return Errno(reply, file.path);
        bytes.resize(std::size_t(got));
        // before / until: stop at (or just after) a character.
        const std::u16string stopAt = !before.empty() ? before : until;
        if (!stopAt.empty()) {
            const std::string marker = ToUtf8(stopAt.substr(0, 1));
            const auto found = bytes.find(marker);
            if (found != std::string::npos)
                bytes.resize(found + (before.empty() ? marker.size() : 0));
            file.mark = start + off_t(found == std::string::npos ? bytes.size() : found + marker.size());
        } else {
            file.mark = start + off_t(bytes.size());
        }
        if (as == FOUR_CHAR_CODE("rdat") || as == FOUR_CHAR_CODE("data")) {
            OwnedDesc data;
            AECreateDesc(FOUR_CHAR_CODE("rdat"), bytes.data(), Size(bytes.size()), &data.desc);
            return ReplyDescriptor(reply, data.desc);
        }
        if (as != 0 && !IsTextType(as))
            return ReplyBinary(reply, bytes, as);
        const std::u16string text = TextOfBytes(bytes, as);
        if (delimiters.empty())
            return ReplyText(reply, text);
        OwnedDesc list;
        AECreateList(nullptr, 0, false, &list.desc);
        std::size_t pos = 0;
        while (pos <= text.size()) {
            std::size_t next = std::u16string::npos, length = 0;
            for (const auto& delimiter : delimiters) {
                if (delimiter.empty())
                    continue;
                auto at = text.find(delimiter, pos);
                if (at < next) {
                    next = at;
                    length = delimiter.size();
                }
            }
            const std::u16string item = text.substr(pos, next == std::u16string::npos ? std::u16string::npos : next - pos);
            // Delimiters end items: one at the very end leaves no empty item after it.
            if (next == std::u16string::npos && item.empty() && pos > 0)
                break;
            AEPutPtr(&list.desc, 0, typeUnicodeText, item.data(), Size(item.size() * 2));
            if (next == std::u16string::npos)
                break;
            pos = next + length;
        }
        return ReplyDescriptor(reply, list.desc);
    });
}

OSErr HandleWrite(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    FileArgument argument;
    if (OSErr status = ReadFileArgument(event, keyWriteTo, reply, argument))
        return status;
    OwnedDesc value;
    if (OSErr status = AEGetParamDesc(event, keyDirect, typeWildCard, &value.desc))
        return status;
    FourCharCode as = 0;
    CodeParameter(event, keyReadAs, as);
    std::string bytes;
    const DescType own = value.desc.descriptorType;
    const bool isText = own == typeUnicodeText || own == typeChar || own == FOUR_CHAR_CODE("utf8") || own == FOUR_CHAR_CODE("ctxt");
    if (own == FOUR_CHAR_CODE("rdat") || as == FOUR_CHAR_CODE("rdat")) {
        bytes.assign(std::size_t(AEGetDescDataSize(&value.desc)), '\0');
        if (!bytes.empty())
            AEGetDescData(&value.desc, bytes.data(), Size(bytes.size()));
    } else if ((as != 0 && !IsTextType(as)) || (as == 0 && !isText)) {
        // Anything but text is written as its own data, so that "read … as" that class
        // gives it back: numbers, dates and booleans as their bytes, lists and records whole.
        if (OSErr status = BinaryOf(value.desc, as, bytes))
            return Fail(reply, status, u"Can’t write that as data of that class.");
    } else {
        std::u16string text;
        if (OSErr status = TextOf(value.desc, text))
            return Fail(reply, status, u"Only text and data can be written.");
        if (as == typeUnicodeText) {
            for (char16_t c : text) {
                bytes.push_back(char(c >> 8));
                bytes.push_back(char(c & 0xFF));
            }
        } else {
            bytes = ToUtf8(text);
        }
    }
    SInt32 limit = -1;
    IntegerParameter(event, keyCount, limit);
    if (limit >= 0 && std::size_t(limit) < bytes.size())
        bytes.resize(std::size_t(limit));
    SInt32 startAt = 0;
    FourCharCode startCode = 0;
    const bool atEof = CodeParameter(event, keyStartingAt, startCode) == noErr && startCode == kEof;
    if (!atEof)
        IntegerParameter(event, keyStartingAt, startAt);
    return WithFile(argument, true, reply, [&](OpenFile& file) -> OSErr {
        struct stat info {};
        ::fstat(file.fd, &info);
        off_t at = atEof ? info.st_size : startAt > 0 ? off_t(startAt - 1) : startAt < 0 ? info.st_size + startAt : file.mark;
        if (!argument.byReference && !atEof && startAt == 0) {
            // Written to a file by name: the file holds what was written.
            if (::ftruncate(file.fd, 0) != 0)
                return Errno(reply, file.path);
            at = 0;
        }
        const ssize_t wrote = bytes.empty() ? 0 : ::pwrite(file.fd, bytes.data(), bytes.size(), at);
        if (wrote < 0 || std::size_t(wrote) != bytes.size())
            return Errno(reply, file.path);
        file.mark = at + wrote;
        return noErr;
    });
}

OSErr HandleGetEof(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    FileArgument argument;
    if (OSErr status = ReadFileArgument(event, keyDirect, reply, argument))
        return status;
    return WithFile(argument, false, reply, [&](OpenFile& file) -> OSErr {
        struct stat info {};
        if (::fstat(file.fd, &info) != 0)
            return Errno(reply, file.path);
        // An integer while one holds it, as lengths are; a real past that.
        if (info.st_size <= 536870911)
            return ReplyInteger(reply, SInt32(info.st_size));
        return ReplyReal(reply, double(info.st_size));
    });
}

OSErr HandleSetEof(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    FileArgument argument;
    if (OSErr status = ReadFileArgument(event, keyDirect, reply, argument))
        return status;
    double length = 0;
    if (OSErr status = RealParameter(event, keyEofTo, length))
        return status;
    if (length < 0)
        return Fail(reply, paramErr, u"A file can’t be shorter than nothing.");
    return WithFile(argument, true, reply, [&](OpenFile& file) -> OSErr {
        if (::ftruncate(file.fd, off_t(length)) != 0)
            return Errno(reply, file.path);
        file.mark = std::min(file.mark, off_t(length));
        return noErr;
    });
}

}  // namespace

OSErr InstallFileCommands()
{
    return InstallSystemHandlers({
        {"earslfdr", HandleListFolder},
        {"rdwropen", HandleOpenForAccess},
        {"rdwrclos", HandleCloseAccess},
        {"rdwrread", HandleRead},
        {"rdwrwrit", HandleWrite},
        {"rdwrgeof", HandleGetEof},
        {"rdwrseof", HandleSetEof},
    });
}

}  // namespace StandardAdditions
