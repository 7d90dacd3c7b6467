// FileVisitor: the folder walk.

#include "MacToolboxLib/FileVisitor.h"

#include "MacToolboxLib/FailOSErr.h"

#include "Files/Aliases.h"

#include <vector>

namespace {

// The folders being walked on this thread, outermost first, each with the visitor walking it.
// A walk is one visitor's nest of ScanFolder calls: only a folder that the same visitor is
// already walking further up is a loop. Another visitor started from inside a ProcessFile is
// a walk of its own and sees every folder, those being walked by others included.
struct WalkedFolder {
    const FileVisitor* visitor;
    CFileSpec folder;
};
thread_local std::vector<WalkedFolder> tFoldersBeingWalked;

bool IsBeingWalked(const FileVisitor* visitor, const CFileSpec& folder)
{
    for (const WalkedFolder& walked : tFoldersBeingWalked) {
        if (walked.visitor == visitor && FSCompareFSRefs(&walked.folder, &folder) == noErr)
            return true;
    }
    return false;
}

class SWalkedFolder {
public:
    SWalkedFolder(const FileVisitor* visitor, const CFileSpec& folder)
    {
        tFoldersBeingWalked.push_back({visitor, folder});
    }
    ~SWalkedFolder() { tFoldersBeingWalked.pop_back(); }
    SWalkedFolder(const SWalkedFolder&) = delete;
    SWalkedFolder& operator=(const SWalkedFolder&) = delete;
};

}  // namespace

FileVisitor::~FileVisitor() = default;

void FileVisitor::ScanFolder(const CFileSpec& folder)
{
    if (IsBeingWalked(this, folder))
        return;
    FSIterator iterator = nullptr;
    FailOSErr(FSOpenIterator(&folder, kFSIterateFlat, &iterator));
    const SWalkedFolder walking(this, folder);
    try {
        for (;;) {
            ItemCount count = 0;
            CFileSpec item;
            const OSErr status = FSGetCatalogInfoBulk(iterator, 1, &count, nullptr, kFSCatInfoNone,
                                                      nullptr, &item, nullptr, nullptr);
            if (count != 1)
                break;
            Boolean isFolder = false;
            Boolean wasAliased = false;
            if (FSResolveAliasFileWithMountFlags(&item, true, &isFolder, &wasAliased,
                                                 kResolveAliasFileNoUI) == noErr) {
                if (!ProcessFile(item, isFolder))
                    break;
            }
            if (status != noErr)
                break;
        }
    } catch (...) {
        FailOSErr(FSCloseIterator(iterator));
        throw;
    }
    FailOSErr(FSCloseIterator(iterator));
}
