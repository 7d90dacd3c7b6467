/*
 * Tells what an item in the file system is: its uniform type, flags, type and creator codes,
 * display name and kind. ContentTypeOfPath is the base; the item record, the kind string and the
 * content type attribute all start from it. LSCopyItemAttribute picks by name among the other
 * functions instead of working out answers of its own. Nothing is cached here, so each call looks
 * at the item afresh. The caller's output is written only on success.
 */
#include "CarbonCore/MacErrors.h"
#include "Files/FileHelpers.h"
#include "Foundation/Bundle.h"
#include "Processes/HiddenExtension.h"
#include "Processes/LaunchServices.h"
#include "Processes/LaunchServicesInternal.h"
#include "Processes/ProcessesInternal.h"
#include "Processes/UniformTypes.h"

#include <QFileInfo>
#include <QMimeDatabase>

namespace {

bool IsKnown(const QString& contentType)
{
    // "dyn." starts the identifiers made up for tags that no declared type claims. Treating them
    // as unknown lets ContentTypeOfFile go on to its next source.
    return !contentType.isEmpty() && !contentType.startsWith(QLatin1String("dyn."));
}

// The file's type from its Finder information; 0 when it has none.
OSType FinderFileType(const QString& path)
{
    FSRef ref;
    FinderInfo info{};
    Boolean isDirectory = false;
    // Folders answer 0 because their Finder information has another layout, in which these bytes
    // are no file type.
    if (Processes::Internal::RefOfPath(path, &ref) != noErr
        || FSGetFinderInfo(&ref, &info, nullptr, &isDirectory) != noErr || isDirectory)
        return 0;
    return info.file.fileType;
}

QString ContentTypeOfFolder(const QFileInfo& info)
{
    if (info.isRoot())
        return kUTTypeVolume;
    if (!info.suffix().isEmpty()) {
        const QString type = UTTypeCreatePreferredIdentifierForTag(kUTTagClassFilenameExtension, info.suffix());
        // The extension counts only when it makes the folder a package or bundle: "Name.app" can
        // take the application's type, while a folder called "notes.txt" stays a folder.
        if (UTTypeConformsTo(type, kUTTypePackage) || UTTypeConformsTo(type, kUTTypeBundle))
            return type;
    }
    return kUTTypeFolder;
}

// Sources are tried from the most to the least explicit: extension, Finder type, contents,
// executable permission. The first known type wins, so a file's extension outranks what its
// contents look like.
QString ContentTypeOfFile(const QFileInfo& info)
{
    const QString extension = info.suffix();
    if (!extension.isEmpty()) {
        const QString type = UTTypeCreatePreferredIdentifierForTag(kUTTagClassFilenameExtension, extension);
        if (IsKnown(type))
            return type;
    }
    if (const OSType fileType = FinderFileType(info.filePath()); fileType != 0 && fileType != 0x3F3F3F3F) {
        const QString type = UTTypeCreatePreferredIdentifierForTag(kUTTagClassOSType, UTCreateStringForOSType(fileType));
        if (IsKnown(type))
            return type;
    }
    // What the contents look like: text of some kind, an image, an executable...
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(info.filePath());
    // The closest MIME type comes first, then its ancestors, so a kind of source code without an
    // identifier of its own can still be found as text/plain.
    QStringList mimeNames{mime.name()};
    mimeNames += mime.allAncestors();
    for (const QString& name : mimeNames) {
        // The database gives this name to contents it does not recognise, and it is an ancestor of
        // other types too. A match on it would end the search before the two fallbacks below.
        if (name == QLatin1String("application/octet-stream"))
            continue;
        const QString type = UTTypeCreatePreferredIdentifierForTag(kUTTagClassMIMEType, name);
        if (IsKnown(type))
            return type;
    }
    // Asked only after the contents, so that a script recognised as text keeps its text type
    // although it may be run.
    if (info.isExecutable())
        return QStringLiteral("public.unix-executable");
    // The extension is known to have no declared type by now. Its made-up identifier still tells
    // files of this extension from others, which plain data would not.
    if (!extension.isEmpty())
        return UTTypeCreatePreferredIdentifierForTag(kUTTagClassFilenameExtension, extension);
    return kUTTypeData;
}

}  // namespace

namespace Processes::Internal {

// Empty when nothing exists at the path. QFileInfo follows symbolic links here, so a broken link
// also answers empty and a link to a folder is typed as a folder.
QString ContentTypeOfPath(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QString();
    return info.isDir() ? ContentTypeOfFolder(info) : ContentTypeOfFile(info);
}

}  // namespace Processes::Internal

OSStatus LSCopyItemInfoForRef(const FSRef* inItemRef, LSRequestedInfo inWhichInfo, LSItemInfoRecord* outItemInfo)
{
    if (!inItemRef || !outItemInfo)
        return paramErr;
    const QString path = Processes::Internal::PathOfRef(inItemRef);
    if (path.isEmpty())
        return fnfErr;
    const QFileInfo info(path);
    const QString contentType = Processes::Internal::ContentTypeOfPath(path);
    LSItemInfoRecord record;
    FinderInfo finderInfo{};
    Boolean isDirectory = false;
    // Failure here is no error for the caller: the item then simply has no Finder flags and no
    // codes from this source.
    const bool haveFinderInfo = FSGetFinderInfo(inItemRef, &finderInfo, nullptr, &isDirectory) == noErr;
    const UInt16 finderFlags = haveFinderInfo ? (isDirectory ? finderInfo.folder.finderFlags : finderInfo.file.finderFlags) : 0;

    if (info.isDir()) {
        record.flags |= kLSItemInfoIsContainer;
        // Either sign is enough: a folder whose extension says nothing is still a package when its
        // bundle flag is set.
        if (UTTypeConformsTo(contentType, kUTTypePackage) || (finderFlags & kHasBundle))
            record.flags |= kLSItemInfoIsPackage;
        if (info.isRoot())
            record.flags |= kLSItemInfoIsVolume;
    } else {
        record.flags |= kLSItemInfoIsPlainFile;
    }
    // Added to the flags above, not instead of them: isDir follows links, so a link to a folder is
    // both container and symlink.
    if (info.isSymLink())
        record.flags |= kLSItemInfoIsSymlink;
    if ((finderFlags & kIsInvisible) || info.fileName().startsWith(QLatin1Char('.')))
        record.flags |= kLSItemInfoIsInvisible;
    if (UTTypeConformsTo(contentType, kUTTypeApplication))
        record.flags |= kLSItemInfoIsApplication | kLSItemInfoIsNativeApp;

    // The request mask governs only the codes and the extension; the flags are filled in whatever
    // was asked for.
    if (inWhichInfo & kLSRequestTypeCreator) {
        if (!info.isDir() && haveFinderInfo) {
            record.filetype = finderInfo.file.fileType;
            record.creator = finderInfo.file.fileCreator;
        } else if (record.flags & kLSItemInfoIsPackage) {
            // A package whose bundle cannot be opened keeps both codes at 0; it does not fall
            // through to the folder code below.
            if (const auto bundle = Foundation::Bundle::BundleWithPath(path))
                bundle->GetPackageInfo(record.filetype, record.creator);
        } else if (info.isDir()) {
            record.filetype = 0x666F6C64;  // 'fold'
        }
    }
    // An ordinary folder gets no extension even with a dot in its name. The suffix is what follows
    // the last dot: "a.tar.gz" gives "gz".
    if ((inWhichInfo & kLSRequestExtension) && (!info.isDir() || (record.flags & kLSItemInfoIsPackage)))
        record.extension = info.suffix();
    *outItemInfo = record;
    return noErr;
}

OSStatus LSCopyDisplayNameForRef(const FSRef* inRef, QString* outDisplayName)
{
    if (!inRef || !outDisplayName)
        return paramErr;
    HFSUniStr255 name{};
    if (const OSErr status = FSGetCatalogInfo(inRef, kFSCatInfoNone, nullptr, &name, nullptr, nullptr); status != noErr)
        return status;
    QString displayName = QString::fromUtf16(reinterpret_cast<const char16_t*>(name.unicode), name.length);
    const QString path = Processes::Internal::PathOfRef(inRef);
    // Only a folder loses ".app", in any case of letters; a plain file of that name keeps it.
    if (displayName.endsWith(QLatin1String(".app"), Qt::CaseInsensitive) && QFileInfo(path).isDir())
        displayName.chop(4);
    // An entry without a usable name leaves the file name in place, which the hidden extension
    // step below may still shorten.
    if (displayName.endsWith(QLatin1String(".desktop")))
        if (const QString entryName = Processes::Internal::DesktopEntryName(path); !entryName.isEmpty())
            displayName = entryName;
    // Still equal to the catalog name means that neither step above changed it. Without this test
    // "Foo.v2.app", already shown as "Foo.v2", could lose ".v2" as well.
    if (displayName == QString::fromUtf16(reinterpret_cast<const char16_t*>(name.unicode), name.length)) {
        const QString extension = QFileInfo(displayName).suffix();
        // Something must remain before the dot: "notes.txt" (3 < 8) becomes "notes", but ".bashrc"
        // (6 < 6 fails) stays whole. The 1 added below is the dot.
        if (!extension.isEmpty() && extension.size() < displayName.size() - 1 && LSIsExtensionHiddenForRef(inRef))
            displayName.chop(extension.size() + 1);
    }
    *outDisplayName = displayName;
    return noErr;
}

OSStatus LSSetExtensionHiddenForRef(const FSRef* inRef, Boolean inHide)
{
    if (!inRef)
        return paramErr;
    // Only the Finder flag changes, not the item's name; LSCopyDisplayNameForRef reads the flag
    // when it builds the name to show.
    return FSChangeFinderFlags(inRef, inHide, kIsExtensionHidden);
}

bool LSIsExtensionHiddenForRef(const FSRef* inRef)
{
    FinderInfo info{};
    Boolean isDirectory = false;
    // An item whose flags cannot be read counts as not hidden, so its full name is shown.
    if (!inRef || FSGetFinderInfo(inRef, &info, nullptr, &isDirectory) != noErr)
        return false;
    // The flags word sits at the same place in the file and the folder form.
    return (info.file.finderFlags & kIsExtensionHidden) != 0;
}

OSStatus LSCopyKindStringForRef(const FSRef* inRef, QString* outKindString)
{
    if (!inRef || !outKindString)
        return paramErr;
    const QString path = Processes::Internal::PathOfRef(inRef);
    if (path.isEmpty())
        return fnfErr;
    QString kind = UTTypeCopyDescription(Processes::Internal::ContentTypeOfPath(path));
    // Covers types without a description, so a successful call never hands back an empty kind.
    if (kind.isEmpty())
        kind = QFileInfo(path).isDir() ? QStringLiteral("Folder") : QStringLiteral("Document");
    *outKindString = kind;
    return noErr;
}

OSStatus LSCopyItemAttribute(const FSRef* inItem, LSRolesMask inRoles, const QString& inAttributeName,
                             QVariant* outValue)
{
    (void)inRoles;  // every attribute here is the same in every role
    if (!inItem || !outValue)
        return paramErr;
    const QString path = Processes::Internal::PathOfRef(inItem);
    if (path.isEmpty())
        return fnfErr;
    // Success with an empty string is possible here, as for a link whose target is gone.
    if (inAttributeName == kLSItemContentType) {
        *outValue = Processes::Internal::ContentTypeOfPath(path);
        return noErr;
    }
    if (inAttributeName == kLSItemDisplayName || inAttributeName == kLSItemDisplayKind) {
        QString text;
        const OSStatus status = inAttributeName == kLSItemDisplayName ? LSCopyDisplayNameForRef(inItem, &text)
                                                                       : LSCopyKindStringForRef(inItem, &text);
        if (status == noErr)
            *outValue = text;
        return status;
    }
    if (inAttributeName == kLSItemExtension || inAttributeName == kLSItemIsInvisible) {
        LSItemInfoRecord info;
        // Everything is requested because the record's extension stays empty unless asked for. The
        // invisible flag is turned into a bool, so that the variant does not hold the bare mask
        // value.
        if (const OSStatus status = LSCopyItemInfoForRef(inItem, kLSRequestAllInfo, &info); status != noErr)
            return status;
        if (inAttributeName == kLSItemExtension)
            *outValue = info.extension;
        else
            *outValue = bool(info.flags & kLSItemInfoIsInvisible);
        return noErr;
    }
    // Unknown names are refused only after the item was resolved, so a missing item answers fnfErr
    // whatever the name.
    return paramErr;
}
