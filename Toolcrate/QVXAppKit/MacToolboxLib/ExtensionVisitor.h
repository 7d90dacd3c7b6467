#pragma once
// ExtensionVisitor: collects the items of a folder walk whose names end in one extension,
// either folders (packages included) or files, into a caller's map keyed by the lower-cased
// name. The first item met with a given name stays; later ones of the same name are ignored.

#include "MacToolboxLib/FileVisitor.h"
#include "MacToolboxLib/TCLString.h"

#include <map>

class ExtensionVisitor : public FileVisitor {
public:
    using FileMap = std::map<TCLString, CFileSpec>;

    // `extension` (compared without regard to case) must not be empty: paramErr.
    ExtensionVisitor(const TCLString& extension, bool wantFolders, FileMap& files);

    // A name matches when it ends in the extension and has at least one character before it.
    // Always answers true.
    bool ProcessFile(const CFileSpec& item, bool isFolder) override;

private:
    TCLString mExtension;
    bool mWantFolders;
    FileMap& mFiles;
};
