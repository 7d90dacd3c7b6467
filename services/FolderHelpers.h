#pragma once
// Folders of the program and file references as paths.

#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/FileVisitor.h"

#include <QString>

// The item's POSIX path; a null string when none can be made.
QString FSRefToPath(const FSRef& item);

// Copies every item of `source` (alias files resolved) into `destination`, folders with
// their contents. The first item that cannot be copied ends the copying; its status is then
// thrown as a `long`, as is the failure to list the source.
void CopyFolderContents(const CFileSpec& source, const FSRef& destination);

class CopyFolderContentsVisitor : public FileVisitor {
public:
    explicit CopyFolderContentsVisitor(const FSRef& destination) : mDestination(destination) {}
    bool ProcessFile(const CFileSpec& item, bool isFolder) override;
    // The status of the copy that failed; noErr while all succeeded.
    OSErr FirstFailure() const { return mFirstFailure; }

private:
    FSRef mDestination;
    OSErr mFirstFailure = noErr;
};

// The program's folder "Traceleaf Preferences" in the user's Preferences folder, made when
// missing. Statuses are thrown as `long`.
CFileSpec GetPreferencesFolder();

// "AppleScriptKit.framework" in the frameworks folder; an all-zero reference when it is not
// there. Never throws.
CFileSpec GetAppleScriptKitPath();
