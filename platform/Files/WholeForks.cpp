// Whole-fork reads and writes for the services above the File Manager.

#include "Files/AtomicWrite.h"
#include "Files/BundleFiles.h"
#include "Files/CatalogInternals.h"
#include "Files/Forks.h"
#include "Files/OpenForks.h"
#include "Files/Sidecars.h"

#include <cstdlib>

OSStatus ReadWholeFork(const FSRef& ref, ForkKind fork, std::string& bytes)
{
    using namespace Files;
    std::string path;
    ItemStat stat;
    if (const OSErr status = ResolveRef(&ref, path, &stat))
        return status;
    if (stat.IsFolder())
        return notAFileErr;
    if (fork == ForkKind::Data)
        return ReadRegularFile(path, BundleFileLimits::kDocument, bytes);
    if (OpenResourceForkBytes(stat.identity, bytes))
        return noErr;
    return ReadResourceForkBytes(path, bytes);
}

OSStatus WriteWholeFork(const FSRef& ref, ForkKind fork, std::string_view bytes)
{
    using namespace Files;
    std::string path;
    ItemStat stat;
    if (const OSErr status = ResolveRef(&ref, path, &stat))
        return status;
    if (stat.IsFolder())
        return notAFileErr;
    if (IsLocked(stat))
        return fLckdErr;
    if (IsForkOpenForWriting(stat.identity, fork))
        return opWrErr;
    if (fork == ForkKind::Resource) {
        if (const OSErr status = WriteResourceForkBytes(path, bytes))
            return status;
        ReplaceOpenResourceFork(stat.identity, bytes);
        return noErr;
    }
    // A symbolic link's target is what gets written; the link stays.
    std::string target = path;
    ItemStat targetStat = stat;
    if (stat.IsSymbolicLink()) {
        char resolved[4096];
        if (!::realpath(path.c_str(), resolved))
            return fnfErr;
        target = resolved;
        if (StatPath(target, false, targetStat) != 0)
            return fnfErr;
    }
    if (const OSErr status = WriteFileAtomically(target, bytes))
        return status;
    // The new file replaces the old one: references to the old one go on naming it. Noted
    // before anything looks the new file up, which would forget the old one otherwise.
    ItemStat newStat;
    if (StatPath(target, false, newStat) == 0)
        NoteItemReplaced(targetStat.identity, newStat.identity);
    return noErr;
}

OSStatus GetWholeForkSize(const FSRef& ref, ForkKind fork, SInt64& size)
{
    using namespace Files;
    std::string path;
    ItemStat stat;
    if (const OSErr status = ResolveRef(&ref, path, &stat))
        return status;
    if (stat.IsFolder())
        return notAFileErr;
    if (fork == ForkKind::Data) {
        ItemStat target;
        if (StatPath(path, true, target) != 0)
            return fnfErr;
        size = SInt64(target.size);
        return noErr;
    }
    std::string open;
    if (OpenResourceForkBytes(stat.identity, open)) {
        size = SInt64(open.size());
        return noErr;
    }
    UInt64 length = 0;
    if (const OSErr status = ResourceForkLength(path, length))
        return status;
    size = SInt64(length);
    return noErr;
}
