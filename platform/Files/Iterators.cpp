// Folder iteration. The folder's names are read when the iterator opens; each item is looked
// at as it is handed out, so an item deleted in between is skipped.

#include "Files/CatalogInternals.h"
#include "Files/UnicodeNames.h"

#include <dirent.h>
#include <string>
#include <vector>

// One open iteration: the names found at open and the position of the next one to hand out. It
// belongs to the caller from FSOpenIterator until FSCloseIterator deletes it.
struct OpaqueFSIterator {
    FSRef container{};
    std::string folder;
    std::vector<std::string> names;
    std::size_t next = 0;
};

using namespace Files;

// Checks the flags and the folder before anything is allocated, then takes a snapshot of the
// names. The iterator is stored for the caller only on success.
OSErr FSOpenIterator(const FSRef* container, FSIteratorFlags iteratorFlags, FSIterator* iterator)
{
    if (iterator == nullptr)
        return paramErr;
    if (iteratorFlags != kFSIterateFlat)
        return errFSBadIteratorFlags;
    std::string folder;
    ItemStat stat;
    if (const OSErr status = ResolveRef(container, folder, &stat))
        return status;
    if (!stat.IsFolder())
        return errFSNotAFolder;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return StatusFromErrno(errno);
    auto* opened = new OpaqueFSIterator;
    opened->container = *container;
    opened->folder = folder;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // Sidecars are left out because they carry another item's resource fork and Finder data
        // and are not items themselves.
        if (name != "." && name != ".." && !IsSidecarName(name))
            opened->names.push_back(name);
    }
    ::closedir(dir);
    *iterator = opened;
    return noErr;
}

OSErr FSCloseIterator(FSIterator iterator)
{
    if (iterator == nullptr)
        return errFSBadIteratorFlags;
    delete iterator;
    return noErr;
}

// Hands out up to maximumObjects items from where the last call stopped. The output arrays are
// optional, and each one passed needs room for maximumObjects entries. With five items and a
// maximum of three, the first call gives three and noErr, the second gives two and
// errFSNoMoreItems.
OSErr FSGetCatalogInfoBulk(FSIterator iterator, ItemCount maximumObjects, ItemCount* actualObjects,
                           Boolean* containerChanged, FSCatalogInfoBitmap whichInfo,
                           FSCatalogInfo* catalogInfos, FSRef* refs, FSSpec* specs, HFSUniStr255* names)
{
    // Cleared before the checks, so a refused call reports no items.
    if (actualObjects)
        *actualObjects = 0;
    if (containerChanged)
        *containerChanged = false;
    if (iterator == nullptr)
        return paramErr;
    if (maximumObjects == 0)
        return errFSBadItemCount;
    ItemCount count = 0;
    while (count < maximumObjects && iterator->next < iterator->names.size()) {
        // The position moves on before the item is looked at, so a name that fails is not tried
        // again.
        const std::string path = JoinPath(iterator->folder, iterator->names[iterator->next++]);
        ItemStat stat;
        FSRef ref;
        if (MakeRefForPath(path, ref, &stat) != noErr) {
            if (containerChanged)
                *containerChanged = true;
            // The count stays as it was, so the next item found takes this slot and the arrays
            // have no gaps.
            continue;
        }
        if (catalogInfos && whichInfo != kFSCatInfoNone) {
            // A sidecar that cannot be read leaves that item's Finder fields zero rather than
            // hiding the item from the listing.
            FSCatalogInfo& info = catalogInfos[count];
            // The second try drops the fields that need the sidecar. Its status is ignored, and
            // the item is counted either way.
            if (FillCatalogInfo(path, stat, whichInfo, info) != noErr)
                FillCatalogInfo(path, stat, whichInfo & ~FSCatalogInfoBitmap(kFSCatInfoFinderInfo | kFSCatInfoFinderXInfo | kFSCatInfoRsrcSizes), info);
        }
        if (refs)
            refs[count] = ref;
        if (specs)
            MakeFSSpec(path, stat, specs[count]);
        if (names)
            CatalogNameOf(path, names[count]);
        ++count;
    }
    if (actualObjects)
        *actualObjects = count;
    // A full batch gives noErr even when it took the last name; the next call then returns no
    // items and errFSNoMoreItems.
    return count < maximumObjects ? errFSNoMoreItems : noErr;
}
