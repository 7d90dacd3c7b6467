#pragma once
// The application's standard places and the lookups across them.
//
// The application keeps its resources in four places, searched in this order:
//   1. its folder (named after the application) in the user's Application Support folder;
//   2. the folder that holds the application bundle;
//   3. the bundle's "Contents" folder;
//   4. the bundle's "Contents/Resources" folder.
// so an item the user puts in place 1 hides one of the same name shipped in the bundle.
//
// Failures are thrown as `long` carrying the File Manager's status (fnfErr for a missing item).

#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/TCLString.h"

#include <vector>

// The running application's bundle.
CFileSpec GetApplicationFileSpec();

// The folder `name` in the application's folder in the user's Application Support folder;
// all three are made when missing.
CFileSpec MakeInSupportFolder(const TCLString& name);
// The application's folder in the user's Caches folder, made when missing.
CFileSpec GetCacheFolder();
// The user's temporary, home and Desktop folders, made when missing.
CFileSpec GetTempFolder();
CFileSpec GetHomeFolder();
CFileSpec GetDesktopFolder();

// The first existing item of that name in places 1 to 4; fnfErr when there is none.
CFileSpec FindInSupportFolder(const TCLString& name);

// Every folder whose name ends in `extension` (in any letter case) inside the folder
// `folderName` of each place, or inside the places themselves; one item per lower-cased
// name, the earliest place winning, listed in the order of the lower-cased names. Missing
// places are skipped; fails only when the application bundle or its "Contents" folder cannot
// be found.
std::vector<CFileSpec> FindInSupportFolderOfType(const TCLString& extension, const TCLString& folderName);
std::vector<CFileSpec> FindInSupportFolderOfType(const TCLString& extension);
