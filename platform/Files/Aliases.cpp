// The Alias Manager: making, updating and resolving alias records.

#include "Files/AliasResolution.h"

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacMemory.h"
#include "Files/CatalogInternals.h"
#include "Files/FileHelpers.h"
#include "Files/Folders.h"
#include "Files/HFSPaths.h"
#include "Files/UnicodeNames.h"

#include <cstring>
#include <deque>
#include <dirent.h>
#include <filesystem>

namespace Files {

namespace {

// How far the search for a moved item looks: folders below the recorded folder's parent, no
// deeper than this and no more entries than that, on the volume the item was on, so a lost
// target never costs much.
constexpr int kSearchDepth = 3;
constexpr std::size_t kSearchEntryLimit = 20000;

// The folder relative paths start from: the anchor itself when it is a folder, else its folder.
OSErr AnchorFolder(const FSRef* fromFile, std::string& folder)
{
    ItemStat stat;
    if (const OSErr status = ResolveRef(fromFile, folder, &stat))
        return status;
    if (!stat.IsFolder())
        folder = ParentPath(folder);
    return noErr;
}

OSErr ContentsForTarget(const FSRef* fromFile, const FSRef* target, AliasContents& contents)
{
    std::string path;
    ItemStat stat;
    if (const OSErr status = ResolveRef(target, path, &stat))
        return status;
    contents.isFolder = stat.IsFolder();
    contents.identity = stat.identity;
    contents.absolutePath = path;
    contents.name = LeafName(path);
    contents.relativePath.clear();
    contents.fileType = contents.fileCreator = 0;
    FinderInfo info;
    if (!contents.isFolder && FSGetFinderInfo(target, &info, nullptr, nullptr) == noErr) {
        contents.fileType = info.file.fileType;
        contents.fileCreator = info.file.fileCreator;
    }
    if (fromFile) {
        std::string anchor;
        if (const OSErr status = AnchorFolder(fromFile, anchor))
            return status;
        contents.relativePath = std::filesystem::path(path).lexically_relative(anchor).string();
        if (contents.relativePath.empty() || contents.relativePath[0] == '/')
            contents.relativePath.clear();
    }
    return noErr;
}

OSErr StoreAlias(AliasHandle alias, const AliasContents& contents)
{
    std::string bytes;
    if (const OSStatus status = EncodeAlias(contents, bytes))
        return OSErr(status);
    Handle handle = reinterpret_cast<Handle>(alias);
    SetHandleSize(handle, Size(bytes.size()));
    if (const OSErr status = MemError())
        return status;
    std::memcpy(*handle, bytes.data(), bytes.size());
    return noErr;
}

OSErr NewAliasHandle(const AliasContents& contents, AliasHandle* alias)
{
    std::string bytes;
    if (const OSStatus status = EncodeAlias(contents, bytes))
        return OSErr(status);
    Handle handle = NewHandle(Size(bytes.size()));
    if (!handle)
        return memFullErr;
    std::memcpy(*handle, bytes.data(), bytes.size());
    *alias = reinterpret_cast<AliasHandle>(handle);
    return noErr;
}

bool Matches(const ItemIdentity& recorded, const ItemStat& stat)
{
    if (recorded.device != stat.identity.device || recorded.inode != stat.identity.inode)
        return false;
    const bool recordedBirth = recorded.birthSeconds != 0 || recorded.birthNanoseconds != 0;
    return !recordedBirth || !stat.hasBirthTime || recorded == stat.identity;
}

// The item with the recorded identity in the folders below `start`, no deeper than the search
// depth and on the item's own volume.
bool SearchBelow(const std::string& start, const AliasContents& contents, std::string& found)
{
    ItemStat stat;
    if (start.empty() || start == "/" || StatPath(start, false, stat) != 0 || !stat.IsFolder()
        || stat.identity.device != contents.identity.device)
        return false;
    std::deque<std::pair<std::string, int>> folders{{start, 0}};
    std::size_t seen = 0;
    while (!folders.empty()) {
        const auto [folder, depth] = folders.front();
        folders.pop_front();
        DIR* dir = ::opendir(folder.c_str());
        if (!dir)
            continue;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == ".." || IsSidecarName(name))
                continue;
            if (++seen > kSearchEntryLimit) {
                ::closedir(dir);
                return false;
            }
            const std::string path = JoinPath(folder, name);
            if (StatPath(path, false, stat) != 0)
                continue;
            if (Matches(contents.identity, stat)) {
                ::closedir(dir);
                found = path;
                return true;
            }
            if (stat.IsFolder() && depth + 1 < kSearchDepth && stat.identity.device == contents.identity.device)
                folders.emplace_back(path, depth + 1);
        }
        ::closedir(dir);
    }
    return false;
}

// The recorded item, moved: somewhere near where it was, or into the Trash.
bool SearchMoved(const AliasContents& contents, std::string& found)
{
    // Only the recorded folder's parent is searched nearby: when that has gone too, the item
    // is not near where it was any more, and a search from some distant folder that still
    // exists would be a guess (and could cost a whole tree). The Trash is the one distant
    // place a user moves items to as a rule; an item keeps its identity only on its own
    // volume, so neither search leaves it.
    return SearchBelow(ParentPath(ParentPath(contents.absolutePath)), contents, found)
        || SearchBelow(FolderPathForType(kUserDomain, kTrashFolderType), contents, found);
}

}  // namespace

OSErr ReadAliasHandle(AliasHandle alias, AliasContents& contents)
{
    if (alias == nullptr || *alias == nullptr)
        return paramErr;
    const Size size = GetHandleSize(reinterpret_cast<Handle>(alias));
    if (size <= 0)
        return paramErr;
    return OSErr(DecodeAlias(std::string_view(reinterpret_cast<const char*>(*alias), std::size_t(size)), contents));
}

OSErr ResolveAliasContents(const FSRef* fromFile, const AliasContents& contents, FSRef& target, bool& changed)
{
    std::string found;
    ItemStat stat;
    bool sameItem = false;

    // 1. The item itself: at the recorded path if it is still the recorded item, else where
    //    this process last saw it (our own moves and renames are followed).
    std::string known;
    if (StatPath(contents.absolutePath, false, stat) == 0 && Matches(contents.identity, stat)) {
        found = contents.absolutePath;
        sameItem = true;
    } else if (LookUpKnownPath(contents.identity, known) && StatPath(known, false, stat) == 0
               && Matches(contents.identity, stat)) {
        found = known;
        sameItem = true;
    }
    // 2. The path relative to the anchor.
    if (found.empty() && fromFile && !contents.relativePath.empty()) {
        std::string anchor;
        if (AnchorFolder(fromFile, anchor) == noErr) {
            const std::string candidate = std::filesystem::path(JoinPath(anchor, contents.relativePath))
                                              .lexically_normal()
                                              .string();
            if (StatPath(candidate, false, stat) == 0)
                found = candidate;
        }
    }
    // 3. The absolute path, whatever item is there now.
    if (found.empty() && StatPath(contents.absolutePath, false, stat) == 0)
        found = contents.absolutePath;
    // 4. The recorded item, moved somewhere near or into the Trash.
    if (found.empty() && SearchMoved(contents, found))
        sameItem = true;
    if (found.empty())
        return fnfErr;

    while (found.size() > 1 && found.back() == '/')
        found.pop_back();
    if (const OSErr status = MakeRefForPath(found, target, &stat))
        return status;
    changed = !sameItem || found != contents.absolutePath || stat.IsFolder() != contents.isFolder;
    return noErr;
}

}  // namespace Files

using namespace Files;

OSErr FSNewAlias(const FSRef* fromFile, const FSRef* target, AliasHandle* inAlias)
{
    if (target == nullptr || inAlias == nullptr)
        return paramErr;
    *inAlias = nullptr;
    AliasContents contents;
    if (const OSErr status = ContentsForTarget(fromFile, target, contents))
        return status;
    return NewAliasHandle(contents, inAlias);
}

OSErr FSNewAliasMinimal(const FSRef* target, AliasHandle* inAlias)
{
    return FSNewAlias(nullptr, target, inAlias);
}

OSErr FSUpdateAlias(const FSRef* fromFile, const FSRef* target, AliasHandle alias, Boolean* wasChanged)
{
    if (target == nullptr)
        return paramErr;
    AliasContents old;
    if (const OSErr status = ReadAliasHandle(alias, old))
        return status;
    AliasContents contents;
    if (const OSErr status = ContentsForTarget(fromFile, target, contents))
        return status;
    contents.userType = old.userType;
    std::string oldBytes, newBytes;
    EncodeAlias(old, oldBytes);
    if (const OSStatus status = EncodeAlias(contents, newBytes))
        return OSErr(status);
    if (wasChanged)
        *wasChanged = oldBytes != newBytes;
    return oldBytes == newBytes ? noErr : StoreAlias(alias, contents);
}

OSErr FSResolveAliasWithMountFlags(const FSRef* fromFile, AliasHandle inAlias, FSRef* target,
                                   Boolean* wasChanged, unsigned long /*mountFlags*/)
{
    if (target == nullptr)
        return paramErr;
    AliasContents contents;
    if (const OSErr status = ReadAliasHandle(inAlias, contents))
        return status;
    bool changed = false;
    FSRef found;
    if (const OSErr status = ResolveAliasContents(fromFile, contents, found, changed))
        return status;
    *target = found;
    if (wasChanged)
        *wasChanged = changed;
    return noErr;
}

OSErr FSResolveAlias(const FSRef* fromFile, AliasHandle alias, FSRef* target, Boolean* wasChanged)
{
    return FSResolveAliasWithMountFlags(fromFile, alias, target, wasChanged, 0);
}

OSErr FSMatchAlias(const FSRef* fromFile, unsigned long /*rulesMask*/, AliasHandle inAlias,
                   short* aliasCount, FSRef* aliasList, Boolean* needsUpdate, void* filterProc,
                   void* /*yourDataPtr*/)
{
    if (aliasCount == nullptr || aliasList == nullptr || *aliasCount < 1 || filterProc != nullptr)
        return paramErr;
    Boolean changed = false;
    const OSErr status = FSResolveAlias(fromFile, inAlias, &aliasList[0], &changed);
    *aliasCount = status == noErr ? 1 : 0;
    if (status == noErr && needsUpdate)
        *needsUpdate = changed;
    return status;
}

OSErr FSFollowFinderAlias(FSRef* fromFile, AliasHandle alias, Boolean /*logon*/, FSRef* target,
                          Boolean* wasChanged)
{
    return FSResolveAlias(fromFile, alias, target, wasChanged);
}

OSErr FSCopyAliasInfo(AliasHandle inAlias, HFSUniStr255* targetName, HFSUniStr255* volumeName,
                      std::string* posixPath, FSAliasInfoBitmap* whichInfo, FSAliasInfo* info)
{
    AliasContents contents;
    if (const OSErr status = ReadAliasHandle(inAlias, contents))
        return status;
    if (targetName)
        FileNameToCatalogName(contents.name.empty() ? RootVolumeName() : contents.name, *targetName);
    if (volumeName)
        FileNameToCatalogName(RootVolumeName(), *volumeName);
    if (posixPath)
        *posixPath = contents.absolutePath;
    if (whichInfo)
        *whichInfo = kFSAliasInfoIsDirectory | kFSAliasInfoFinderInfo;
    if (info) {
        info->isDirectory = contents.isFolder;
        info->fileType = contents.fileType;
        info->fileCreator = contents.fileCreator;
    }
    return noErr;
}

Size GetAliasSize(AliasHandle alias)
{
    if (alias == nullptr || *alias == nullptr || GetHandleSize(reinterpret_cast<Handle>(alias)) < 6)
        return 0;
    return CarbonCore::LoadBigEndian16(reinterpret_cast<const char*>(*alias) + 4);
}

OSType GetAliasUserType(AliasHandle alias)
{
    if (alias == nullptr || *alias == nullptr || GetHandleSize(reinterpret_cast<Handle>(alias)) < 4)
        return 0;
    return CarbonCore::LoadBigEndian32(*alias);
}

void SetAliasUserType(AliasHandle alias, OSType userType)
{
    if (alias == nullptr || *alias == nullptr || GetHandleSize(reinterpret_cast<Handle>(alias)) < 4)
        return;
    CarbonCore::StoreBigEndian32(userType, *alias);
}
