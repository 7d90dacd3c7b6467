// CFileSpec: what Launch Services says about an item (display name, package, application).

#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/DisplayNameOr.h"

#include "MacToolboxLib/FailOSErr.h"

#include "Processes/LaunchServices.h"

namespace {

// Launch Services' flags for the item; memFullErr when the item has no URL (it is gone or
// the reference names nothing), no flags when Launch Services knows nothing of it.
LSItemInfoFlags ItemFlags(const CFileSpec& item)
{
    if (item.GetURL().isEmpty())
        throw long(memFullErr);
    LSItemInfoRecord info;
    if (LSCopyItemInfoForRef(&item, kLSRequestBasicFlagsOnly, &info) != noErr)
        return 0;
    return info.flags;
}

}  // namespace

TCLString CFileSpec::GetDisplayName() const
{
    QString name;
    FailOSErr(LSCopyDisplayNameForRef(this, &name));
    return name.toStdU16String();
}

QString DisplayNameOr(const CFileSpec& file, const QString& fallback)
{
    QString name;
    if (LSCopyDisplayNameForRef(&file, &name) != noErr)
        return fallback;
    return name;
}

bool CFileSpec::IsBundle() const
{
    return (ItemFlags(*this) & kLSItemInfoIsPackage) != 0;
}

bool CFileSpec::IsApplication() const
{
    return (ItemFlags(*this) & kLSItemInfoIsApplication) != 0;
}
