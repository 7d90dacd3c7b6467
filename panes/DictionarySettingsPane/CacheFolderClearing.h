#pragma once
// Emptying the application's folder in the user's Caches folder.
#include "MacToolboxLib/CFileSpec.h"

// The application's cache folder (made when missing), after making sure that it really is a
// folder of its own inside the Caches folder: an application name that is empty, "." or ".."
// or holds a "/", and a folder that is the Caches folder itself or lies outside it, are refused
// with a status. Throws the status.
CFileSpec SafeCacheFolder();

// Deletes everything inside the folder, recursively; the folder stays. Symbolic links are
// removed as links and never followed. Stops at the first item that cannot be deleted and
// throws its status; what was deleted before stays deleted.
void EmptyFolder(const CFileSpec& folder);
