/*
 * Finds a bundle's resource file by the name of its executable and opens it for reading, with
 * kResFileNotOpened as the answer when the name, path or file reference can't be had.
 */
#include "TCLClasses/BundleResourceMap.h"

#include "Foundation/Bundle.h"

#include <QFileInfo>

namespace {

QString ResourceFileName(const Foundation::Bundle& bundle)
{
    const QString executable = bundle.ExecutableName();
    if (!executable.isEmpty())
        return executable;
    // Only the last suffix is removed: "My.Tool.bundle" gives "My.Tool".
    return QFileInfo(bundle.BundlePath()).completeBaseName();
}

}  // namespace

ResFileRefNum OpenBundleResourceMap(const Foundation::Bundle& bundle)
{
    const QString name = ResourceFileName(bundle);
    const QString path = name.isEmpty() ? QString() : bundle.PathForResource(name, "rsrc");
    if (path.isEmpty())
        return kResFileNotOpened;
    FSRef file;
    const QByteArray utf8 = path.toUtf8();
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(utf8.constData()), &file, nullptr) != noErr)
        return kResFileNotOpened;
    ResFileRefNum refNum = kResFileNotOpened;
    // A fork name of length zero means the data fork; the resource fork is tried only if that
    // fails.
    if (FSOpenResourceFile(&file, 0, nullptr, fsRdPerm, &refNum) == noErr)
        return refNum;
    return FSOpenResFile(&file, fsRdPerm);
}

void CloseBundleResourceMap(const Foundation::Bundle& /*bundle*/, ResFileRefNum refNum)
{
    CloseResFile(refNum);
}
