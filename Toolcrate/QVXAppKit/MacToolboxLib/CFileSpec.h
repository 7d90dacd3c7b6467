#pragma once
// CFileSpec: the file reference the toolbox passes around. It is exactly an FSRef (no other
// fields, no virtual operations), so it goes wherever an FSRef* is asked for and an FSRef
// copies into it byte for byte. It names one item that existed when it was made; every query
// asks the File Manager afresh, so a reference whose item has gone fails at its next query.
//
// A new CFileSpec is all zero bytes and names nothing: every throwing query throws the File
// Manager's status (nsvErr), and the Boolean tests answer false.
//
// Failures are thrown as `long` carrying the platform status.

#include "MacToolboxLib/TCLString.h"

#include "Files/FSRef.h"
#include "Files/FinderInfo.h"
#include "Files/Files.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <memory>
#include <string>

namespace Foundation {
class Bundle;
}

class CFileSpec : public FSRef {
public:
    CFileSpec() : FSRef{} {}
    CFileSpec(const FSRef& ref) : FSRef(ref) {}  // NOLINT: an FSRef is a CFileSpec
    // The item a file URL names; fnfErr when there is none. An empty URL names nothing and
    // leaves the reference all zero.
    explicit CFileSpec(const QUrl& url);

    // --- Names, paths, URLs ------------------------------------------------------------------

    void GetName(HFSUniStr255& name) const;
    void GetName(TCLString& name) const;
    void GetName(QString& name) const;
    // The name the user sees (Launch Services' display name).
    TCLString GetDisplayName() const;
    // The POSIX path (UTF-8); pathTooLongErr beyond 2999 bytes.
    std::string GetPath() const;
    // Where the item was last seen, also once it has gone (not checked; its name is the last
    // component); empty when that is not known. Never throws.
    std::string GetLastKnownPath() const;
    // The file URL of the item; an empty URL when none can be made. Never throws.
    QUrl GetURL() const;
    QUrl GetNSURL() const { return GetURL(); }

    // --- Catalog -----------------------------------------------------------------------------

    FSVolumeRefNum GetVolume() const;
    UInt32 GetNodeID() const;
    // The folder holding the item; an all-zero reference above a volume root.
    CFileSpec GetParent() const;
    // Whole seconds since 1 January 1904 UTC (the fraction dropped).
    SInt64 GetCreationDate() const;
    SInt64 GetModificationDate() const;
    // The same dates as points in time (fraction kept).
    QDateTime GetCreationNSDate() const;
    QDateTime GetModificationNSDate() const;

    FinderInfo GetFinderInfo() const;
    void SetFinderInfo(const FinderInfo& info) const;
    ExtendedFinderInfo GetFinderXInfo() const;
    void SetFinderXInfo(const ExtendedFinderInfo& info) const;

    // The POSIX mode (file-type and permission bits).
    UInt16 GetPermissions() const;
    void SetPermissions(UInt16 mode) const;

    // --- Kinds -------------------------------------------------------------------------------

    // Folders, packages and volume roots; false when the item cannot be looked up.
    bool IsFolder() const;
    // Launch Services' package and application flags; memFullErr (-108) when no URL can be
    // made of the item, false when Launch Services knows nothing of it.
    bool IsBundle() const;
    bool IsApplication() const;
    // Whether one of the item's ancestor folders is its volume's Trash folder.
    bool IsInTrash() const;
    bool IsStationaryPad() const;

    // --- Bundles -----------------------------------------------------------------------------

    // The bundle at the item (null when it is none); memFullErr when no URL can be made.
    std::shared_ptr<Foundation::Bundle> GetBundle() const;
    // The bundle's "CFBundleIdentifier", or the empty string.
    TCLString GetBundleID() const;

    // --- Children ----------------------------------------------------------------------------

    // The existing child of this folder with that name; fnfErr when there is none.
    CFileSpec Make(const TCLString& name) const;
    CFileSpec Make(const char* utf8Name) const;
    bool Exists(const TCLString& name) const;

    // --- Ordering ----------------------------------------------------------------------------

    // A strict weak ordering by item identity: the volume, then the file system the item
    // lives on, then its node number. Throws when either item cannot be looked up.
    bool operator<(const CFileSpec& other) const;

    // --- The Finder --------------------------------------------------------------------------

    // Asks the Finder to show the item (opening a plain folder, selecting anything else) and
    // to come to the front. Failures are ignored.
    void RevealInFinder() const;
    // Asks the Finder to refresh its display of the item. Failures are ignored.
    void UpdateInFinder() const;

private:
    FSCatalogInfo CatalogInfo(FSCatalogInfoBitmap which) const;
};

static_assert(sizeof(CFileSpec) == sizeof(FSRef));

// The classic type and creator codes of any item, packages included (from their Info.plist or
// PkgInfo); either output may be null. Throws the catalog status, fnfErr for a missing item.
void GetFileTypeAndCreator(const FSRef* item, OSType* type, OSType* creator);
