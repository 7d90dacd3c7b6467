#include "CocoaAdditions/QVXURLAdditions.h"

#include "Files/Files.h"
#include "Processes/LaunchServices.h"

namespace QVX {

QString UniformTypeIdentifier(const QUrl& url)
{
    if (!url.isLocalFile())
        return QString();
    const QByteArray path = url.toLocalFile().toUtf8();
    FSRef ref{};
    if (path.isEmpty() || FSPathMakeRef(reinterpret_cast<const UInt8*>(path.constData()), &ref, nullptr) != noErr)
        return QString();
    QVariant type;
    if (LSCopyItemAttribute(&ref, kLSRolesAll, kLSItemContentType, &type) != noErr
        || type.typeId() != QMetaType::QString)
        return QString();
    return type.toString();
}

}  // namespace QVX
