// ExtensionVisitor: collecting the items of one extension.

#include "MacToolboxLib/ExtensionVisitor.h"

#include "MacToolboxLib/TextUtilities.h"

ExtensionVisitor::ExtensionVisitor(const TCLString& extension, bool wantFolders, FileMap& files)
    : mExtension(ToLowercase(extension)), mWantFolders(wantFolders), mFiles(files)
{
    if (mExtension.empty())
        throw long(paramErr);
}

bool ExtensionVisitor::ProcessFile(const CFileSpec& item, bool isFolder)
{
    if (isFolder != mWantFolders)
        return true;
    TCLString name;
    item.GetName(name);
    Lowercase(name);
    if (name.size() > mExtension.size() && name.ends_with(mExtension))
        mFiles.try_emplace(name, item);
    return true;
}
