/*
 * Turns file references into paths, copies the contents of a folder and finds two known folders.
 * The path and framework look-ups answer failure with an empty result, while copying and the
 * preferences folder throw the status.
 */
#include "services/FolderHelpers.h"

#include "CarbonCore/MacErrors.h"
#include "Files/FileHelpers.h"
#include "Files/Folders.h"

namespace {

// No encoding hint for the name look-up.
constexpr TextEncoding kNoEncodingHint = 0xFFFF;

}  // namespace

QString FSRefToPath(const FSRef& item)
{
    try {
        const QUrl url = CFileSpec(item).GetURL();
        if (url.isEmpty())
            return {};
        QString path = url.toLocalFile();
        // The size test keeps the root folder's path "/" whole, while "/a/b/" becomes "/a/b".
        if (path.size() > 1 && path.endsWith(u'/'))
            path.chop(1);  // folders' URLs end in a slash; their paths do not
        return path;
    } catch (...) {
        return {};
    }
}

bool CopyFolderContentsVisitor::ProcessFile(const CFileSpec& item, bool /*isFolder*/)
{
    const OSErr status = FSCopyObject(&item, &mDestination, 0, 0, kDupeActionStandard, nullptr, false, nullptr);
    // The status is kept in the visitor because the return value can only say that the copy
    // failed. CopyFolderContents reads it after the scan and throws it.
    if (status != noErr)
        mFirstFailure = status;
    return status == noErr;
}

void CopyFolderContents(const CFileSpec& source, const FSRef& destination)
{
    CopyFolderContentsVisitor visitor(destination);
    visitor.ScanFolder(source);
    if (visitor.FirstFailure() != noErr)
        throw long(visitor.FirstFailure());
}

CFileSpec GetPreferencesFolder()
{
    static const TCLString kFolderName = u"Traceleaf Preferences";
    FSRef preferences{};
    // `true` asks for the Preferences folder itself to be made when it is missing.
    if (const OSErr status = FSFindFolder(kUserDomain, kPreferencesFolderType, true, &preferences))
        throw long(status);
    FSRef folder{};
    // A reference can be made only for an item that exists, so success means the folder is already
    // there. After a failure the folder is created, and the status of that attempt is the one
    // reported.
    if (FSMakeFSRefUnicode(&preferences, kFolderName.size(), kFolderName.data(),
                           kNoEncodingHint, &folder) == noErr)
        return folder;
    if (const OSErr status = FSCreateDirectoryUnicode(&preferences, kFolderName.size(),
                                                      kFolderName.data(), 0,
                                                      nullptr, &folder, nullptr, nullptr))
        throw long(status);
    return folder;
}

CFileSpec GetAppleScriptKitPath()
{
    try {
        FSRef frameworks{};
        if (FSFindFolder(kOnAppropriateDisk, kFrameworksFolderType, false, &frameworks) != noErr)
            return {};
        return CFileSpec(frameworks).Make("AppleScriptKit.framework");
    } catch (...) {
        return {};
    }
}
