#pragma once
// FileVisitor: a walk over the items of one folder. ScanFolder calls ProcessFile once for each
// item, in the order the File Manager lists them, with Finder alias files and symbolic links
// replaced by their targets (broken ones are skipped). The walk does not descend: a visitor
// that wants the whole tree calls ScanFolder again from ProcessFile.
//
// A folder that this visitor is already walking further up (reached again through an alias or
// a link that points back up) is not walked a second time, so such a recursive visitor always
// ends. Another visitor started from inside ProcessFile walks any folder, those being walked
// by other visitors included.

#include "MacToolboxLib/CFileSpec.h"

class FileVisitor {
public:
    virtual ~FileVisitor();

    // Called for each item with whether it (the target, for an alias) is a folder; answers
    // true to go on with the walk and false to end it.
    virtual bool ProcessFile(const CFileSpec& item, bool isFolder) = 0;

    // Walks the folder. Throws the File Manager's status when the folder cannot be listed;
    // an exception from ProcessFile ends the walk and reaches the caller.
    void ScanFolder(const CFileSpec& folder);
};
