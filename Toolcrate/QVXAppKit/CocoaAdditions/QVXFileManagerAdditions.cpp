#include "CocoaAdditions/QVXFileManagerAdditions.h"

#include "Files/FileHelpers.h"
#include "Files/Files.h"
#include "Files/Sidecars.h"

#include <QFileInfo>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace QVX {
namespace {

bool MakeRef(const std::string& path, FSRef& ref)
{
    return FSPathMakeRefWithOptions(reinterpret_cast<const UInt8*>(path.c_str()),
                                    kFSPathMakeRefDoNotFollowLeafSymlink, &ref, nullptr)
        == noErr;
}

bool Link(const std::string& source, const std::string& destination)
{
    if (::link(source.c_str(), destination.c_str()) != 0)
        return false;
    // The link shares the data fork only; the resource fork and Finder information live
    // beside the item and are copied to the new name.
    if (Files::CopySidecar(source, destination) != noErr) {
        ::unlink(destination.c_str());
        return false;
    }
    return true;
}

bool CopyOver(const std::string& source, const std::string& destination)
{
    const QFileInfo destinationInfo(QString::fromStdString(destination));
    FSRef sourceRef{};
    FSRef folderRef{};
    if (!MakeRef(source, sourceRef) || !MakeRef(destinationInfo.absolutePath().toStdString(), folderRef))
        return false;

    // A temporary name in the destination's folder, so the final rename stays on one volume.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString temporaryName = QStringLiteral(".tl-link-%1-%2").arg(::getpid()).arg(attempt);
        HFSUniStr255 name{};
        name.length = UInt16(temporaryName.size());
        std::copy(temporaryName.utf16(), temporaryName.utf16() + temporaryName.size(), name.unicode);
        FSRef copyRef{};
        const OSErr status = FSCopyObject(&sourceRef, &folderRef, 0, kFSCatInfoPermissions | kFSCatInfoAllDates,
                                          kDupeActionStandard, &name, false, &copyRef);
        if (status == dupFNErr)
            continue;
        if (status != noErr)
            return false;
        const std::string temporary = destinationInfo.absolutePath().toStdString() + "/" + temporaryName.toStdString();
        if (std::rename(temporary.c_str(), destination.c_str()) != 0) {
            FSDeleteContainer(&copyRef);
            return false;
        }
        Files::MoveSidecar(temporary, destination);
        return true;
    }
    return false;
}

}  // namespace

bool LinkOrCopyPath(const QString& source, const QString& destination)
{
    if (source.isEmpty() || destination.isEmpty())
        return false;
    const std::string from = source.toStdString();
    const std::string to = destination.toStdString();
    return Link(from, to) || CopyOver(from, to);
}

}  // namespace QVX
