// Everyday operations over the File Manager calls.

#include "Files/FileHelpers.h"

#include "CarbonCore/MacMemory.h"
#include "CarbonCore/TextEncodings.h"
#include "Files/CatalogInternals.h"
#include "Files/UnicodeNames.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

using namespace Files;

// Passes the work to FSGetCatalogInfo, asking only for the halves the caller wants. The bytes
// arrive already in the machine's order, so they are copied unchanged into the 16-byte unions.
OSErr FSGetFinderInfo(const FSRef* ref, FinderInfo* info, ExtendedFinderInfo* extendedInfo, Boolean* isDirectory)
{
    FSCatalogInfoBitmap which = kFSCatInfoNodeFlags;
    if (info)
        which |= kFSCatInfoFinderInfo;
    if (extendedInfo)
        which |= kFSCatInfoFinderXInfo;
    FSCatalogInfo catalog{};
    if (const OSErr status = FSGetCatalogInfo(ref, which, &catalog, nullptr, nullptr, nullptr))
        return status;
    if (info)
        std::memcpy(info, catalog.finderInfo, sizeof *info);
    if (extendedInfo)
        std::memcpy(extendedInfo, catalog.extFinderInfo, sizeof *extendedInfo);
    if (isDirectory)
        *isDirectory = (catalog.nodeFlags & kFSNodeIsDirectoryMask) != 0;
    return noErr;
}

OSErr FSSetFinderInfo(const FSRef* ref, const FinderInfo* info, const ExtendedFinderInfo* extendedInfo)
{
    // A bit is set only for a half that was given; otherwise the zeroed half of catalog would
    // overwrite the stored one.
    FSCatalogInfoBitmap which = kFSCatInfoNone;
    FSCatalogInfo catalog{};
    if (info) {
        which |= kFSCatInfoFinderInfo;
        std::memcpy(catalog.finderInfo, info, sizeof *info);
    }
    if (extendedInfo) {
        which |= kFSCatInfoFinderXInfo;
        std::memcpy(catalog.extFinderInfo, extendedInfo, sizeof *extendedInfo);
    }
    return FSSetCatalogInfo(ref, which, &catalog);
}

// Reads, changes and writes back the whole 16-byte record, so type, creator, location and the
// flags outside flagBits keep the values just read. The extended half is passed as null and stays
// untouched.
OSErr FSChangeFinderFlags(const FSRef* ref, Boolean setBits, UInt16 flagBits)
{
    FinderInfo info;
    if (const OSErr status = FSGetFinderInfo(ref, &info, nullptr, nullptr))
        return status;
    // The flags word sits at the same place in the file and the folder form.
    UInt16& flags = info.file.finderFlags;
    // With flags 0x0400 and flagBits 0x4000, setting gives 0x4400, and clearing that gives 0x0400
    // again.
    flags = setBits ? UInt16(flags | flagBits) : UInt16(flags & ~flagBits);
    return FSSetFinderInfo(ref, &info, nullptr);
}

OSErr FSSetInvisible(const FSRef* ref)
{
    return FSChangeFinderFlags(ref, true, kIsInvisible);
}

OSErr FSClearInvisible(const FSRef* ref)
{
    return FSChangeFinderFlags(ref, false, kIsInvisible);
}

OSErr FSGetParentRef(const FSRef* ref, FSRef* parentRef)
{
    // FSGetCatalogInfo takes a null output as not wanted, so without this test a null parentRef
    // could come back as noErr with nothing delivered.
    if (parentRef == nullptr)
        return paramErr;
    return FSGetCatalogInfo(ref, kFSCatInfoNone, nullptr, nullptr, nullptr, parentRef);
}

OSErr FSGetVRefNum(const FSRef* ref, FSVolumeRefNum* vRefNum)
{
    if (vRefNum == nullptr)
        return paramErr;
    FSCatalogInfo catalog{};
    if (const OSErr status = FSGetCatalogInfo(ref, kFSCatInfoVolume, &catalog, nullptr, nullptr, nullptr))
        return status;
    *vRefNum = catalog.volume;
    return noErr;
}

OSErr FSGetNodeID(const FSRef* ref, long* nodeID, Boolean* isDirectory)
{
    FSCatalogInfo catalog{};
    if (const OSErr status = FSGetCatalogInfo(ref, kFSCatInfoNodeID | kFSCatInfoNodeFlags, &catalog, nullptr,
                                              nullptr, nullptr))
        return status;
    if (nodeID)
        *nodeID = long(catalog.nodeID);
    if (isDirectory)
        *isDirectory = (catalog.nodeFlags & kFSNodeIsDirectoryMask) != 0;
    return noErr;
}

Boolean FSRefValid(const FSRef* ref)
{
    std::string path;
    // The null test must come first: it keeps a null reference from reaching ResolveRef.
    return ref != nullptr && ResolveRef(ref, path) == noErr;
}

// The item's own lock is tested before the volume, so a locked item on a read-only volume answers
// fLckdErr.
OSErr FSCheckLock(const FSRef* ref)
{
    std::string path;
    ItemStat stat;
    if (const OSErr status = ResolveRef(ref, path, &stat))
        return status;
    if (IsLocked(stat))
        return fLckdErr;
    struct statvfs volume {};
    // If statvfs itself fails, the volume is not taken to be read-only and the answer is noErr.
    if (::statvfs(path.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY))
        return wPrErr;
    return noErr;
}

// Hands the path of each direct child to DeleteItemTree. A failed deletion does not stop the loop:
// the remaining children are still tried, and the last such failure is returned.
OSErr FSDeleteContainerContents(const FSRef* container)
{
    std::string path;
    ItemStat stat;
    if (const OSErr status = ResolveRef(container, path, &stat))
        return status;
    if (!stat.IsFolder())
        return errFSNotAFolder;
    FSIterator iterator = nullptr;
    if (const OSErr status = FSOpenIterator(container, kFSIterateFlat, &iterator))
        return status;
    OSErr result = noErr;
    for (;;) {
        FSRef child;
        ItemCount count = 0;
        const OSErr status = FSGetCatalogInfoBulk(iterator, 1, &count, nullptr, kFSCatInfoNone, nullptr, &child,
                                                  nullptr, nullptr);
        // The item is handled before status is tested, because the bulk call may deliver items
        // together with errFSNoMoreItems.
        if (count == 1) {
            std::string childPath;
            if (ResolveRef(&child, childPath) == noErr) {
                if (const OSErr deleted = DeleteItemTree(childPath))
                    result = deleted;
            }
        }
        if (status != noErr)
            break;
    }
    // The loop is left only by break, so an opened iterator is closed whatever happened to the
    // children.
    FSCloseIterator(iterator);
    return result;
}

OSErr FSDeleteContainer(const FSRef* container)
{
    std::string path;
    ItemStat stat;
    if (const OSErr status = ResolveRef(container, path, &stat))
        return status;
    // Tested before the contents go: FSDeleteObject also refuses a locked folder, but by then it
    // would already be empty.
    if (IsLocked(stat))
        return fLckdErr;
    if (stat.IsFolder()) {
        // FSDeleteObject answers fBsyErr for a folder that still holds items, so the contents must
        // go first. A failure there keeps the folder.
        if (const OSErr status = FSDeleteContainerContents(container))
            return status;
    }
    return FSDeleteObject(container);
}

OSErr FSBumpDate(const FSRef* ref)
{
    std::string path;
    if (const OSErr status = ResolveRef(ref, path))
        return status;
    // The first entry is the access time, left as it is; the second is the modification time, set
    // to the system's current time.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        return StatusFromErrno(errno);
    return noErr;
}

OSErr HFSNameGetUnicodeName(ConstStringPtr hfsName, TextEncoding textEncodingHint, HFSUniStr255* unicodeName)
{
    if (hfsName == nullptr || unicodeName == nullptr)
        return paramErr;
    // kTextEncodingInvalid counts as no hint and selects Mac OS Roman.
    const TextEncoding encoding = textEncodingHint == kTextEncodingInvalid ? kTextEncodingMacRoman : textEncodingHint;
    std::u16string text;
    // Byte 0 of a Pascal string is its length: the bytes 3, 'a', 'b', 'c' give a view of "abc".
    const std::string_view bytes(reinterpret_cast<const char*>(hfsName + 1), hfsName[0]);
    if (const OSStatus status = CarbonCore::DecodeText(bytes, encoding, text))
        return OSErr(status);
    // The unicode array holds 255 units, so longer text must be turned away before the copy below.
    if (text.size() > 255)
        return errFSNameTooLong;
    unicodeName->length = UInt16(text.size());
    std::copy(text.begin(), text.end(), unicodeName->unicode);
    return noErr;
}

// Halves the request until NewPtr succeeds. A request of 5000 tries 5000, 2500, 1250 and 625, then
// gives up because 625 is not above kSmallest. A request of 0 gets null and a size of 0.
Ptr GetTempBuffer(ByteCount buffReqSize, ByteCount* buffActSize)
{
    constexpr ByteCount kSmallest = 1024;
    ByteCount size = buffReqSize;
    while (size > 0) {
        if (Ptr buffer = NewPtr(Size(size))) {
            if (buffActSize)
                *buffActSize = size;
            return buffer;
        }
        if (size <= kSmallest)
            break;
        size /= 2;
    }
    if (buffActSize)
        *buffActSize = 0;
    return nullptr;
}

// Rewinds both forks, then reads and writes at their marks one buffer at a time. A 10000-byte
// source with a 4096-byte buffer moves 4096, 4096 and 1808 bytes. Both forks stay open.
OSErr FSCopyFork(FSIORefNum srcRefNum, FSIORefNum dstRefNum, void* copyBufferPtr, ByteCount copyBufferSize)
{
    if (copyBufferPtr == nullptr || copyBufferSize == 0)
        return paramErr;
    SInt64 sourceSize = 0;
    if (const OSErr status = FSGetForkSize(srcRefNum, &sourceSize))
        return status;
    if (const OSErr status = FSSetForkPosition(srcRefNum, fsFromStart, 0))
        return status;
    if (const OSErr status = FSSetForkPosition(dstRefNum, fsFromStart, 0))
        return status;
    for (SInt64 copied = 0; copied < sourceSize;) {
        ByteCount got = 0;
        const OSErr readStatus = FSReadFork(srcRefNum, fsAtMark, 0, copyBufferSize, copyBufferPtr, &got);
        // A read that reaches the end answers eofErr along with its last bytes, which still have
        // to be written.
        if (readStatus != noErr && readStatus != eofErr)
            return readStatus;
        // Ends the loop if the source has become shorter than sourceSize, as copied would then
        // never reach it.
        if (got == 0)
            break;
        if (const OSErr status = FSWriteFork(dstRefNum, fsAtMark, 0, got, copyBufferPtr, nullptr))
            return status;
        copied += SInt64(got);
    }
    // Cuts off the old tail of a destination that was longer than the source.
    return FSSetForkSize(dstRefNum, fsFromStart, sourceSize);
}
