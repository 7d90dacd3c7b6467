// FileVisitor: the folder walk.

#include "MacToolboxLib/FileVisitor.h"

#include "MacToolboxLib/FailOSErr.h"

#include "Files/Aliases.h"

#include <vector>

namespace {

// The folders this thread is walking, outermost first.
thread_local std::vector<CFileSpec> tFoldersBeingWalked;

bool IsBeingWalked(const CFileSpec& folder)
{
    for (const CFileSpec& walked : tFoldersBeingWalked) {
        if (FSCompareFSRefs(&walked, &folder) == noErr)
            return true;
    }
    return false;
}

class SWalkedFolder {
public:
    explicit SWalkedFolder(const CFileSpec& folder) { tFoldersBeingWalked.push_back(folder); }
    ~SWalkedFolder() { tFoldersBeingWalked.pop_back(); }
    SWalkedFolder(const SWalkedFolder&) = delete;
    SWalkedFolder& operator=(const SWalkedFolder&) = delete;
};

}  // namespace

FileVisitor::~FileVisitor() = default;

void FileVisitor::ScanFolder(const CFileSpec& folder)
{
    if (IsBeingWalked(folder))
        return;
    FSIterator iterator = nullptr;
    FailOSErr(FSOpenIterator(&folder, kFSIterateFlat, &iterator));
    const SWalkedFolder walking(folder);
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
