/*
 * Ties a library script to its document through an alias record and an anchor number, and turns
 * the pair back into a file or a text for display. The constructors fill the alias, anchorFile
 * picks the starting point, and fileSpec matches the alias from there. displayPath builds on both
 * and falls back to the name stored in the alias. Failures travel as thrown long statuses, and
 * FileSpecOfPath brings path errors into the same form.
 */
#include "ScriptDocument/LibraryItem.h"

#include "ScriptDocument/ScriptDocumentBase.h"

#include "CocoaAdditions/QVXStringAdditions.h"
#include "MacToolboxLib/Applications.h"
#include "MacToolboxLib/FailOSErr.h"
#include "MacToolboxLib/Folders.h"

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"
#include "CarbonCore/TryOr.h"
#include "Files/Aliases.h"
#include "Files/Folders.h"

#include <QCoreApplication>

namespace {

QString FromTCL(const TCLString& text)
{
    return QString::fromStdU16String(text);
}

// The application's "Script Libraries" folder in one domain's Application Support folder.
CFileSpec LibrariesFolderIn(FSVolumeRefNum domain)
{
    FSRef support;
    // Creation of a missing Application Support folder is requested for the user domain only;
    // elsewhere a missing folder is an error, which FailOSErr throws.
    FailOSErr(FSFindFolder(domain, kApplicationSupportFolderType, domain == kUserDomain, &support));
    return CFileSpec(support).Make(GetApplicationName()).Make("Script Libraries");
}

}  // namespace

// Narrows the failures to two statuses: an empty path or invalid URL gives memFullErr, and any
// long thrown while the file is looked up becomes fnfErr, whatever it was before.
CFileSpec FileSpecOfPath(const QString& path)
{
    const QUrl url = QUrl::fromLocalFile(path);
    if (!url.isValid() || path.isEmpty())
        throw long(memFullErr);
    try {
        return CFileSpec(url);
    } catch (long) {
        throw long(fnfErr);
    }
}

LibraryItem::LibraryItem(const CFileSpec& file, int relativeTo, ScriptDocumentBase* document)
    : mDocument(document), mRelativeTo(relativeTo)
{
    // The anchor must exist at this moment, since the new alias is made relative to it. If it
    // cannot be found the constructor throws and no item comes about.
    const CFileSpec anchor = fileSpecForRelativeTo(relativeTo, document);
    mAlias.Make(anchor, file);
}

LibraryItem::LibraryItem(const SAliasHandleBase& alias, int relativeTo, ScriptDocumentBase* document)
    : mDocument(document), mRelativeTo(relativeTo)
{
    // With no handle in the source, mAlias is left unfilled: the item can be built, but fileSpec
    // then fails with paramErr.
    if (AliasHandle handle = alias.GetAliasHandle())
        mAlias.Make(*handle, GetHandleSize(reinterpret_cast<Handle>(handle)));
}

LibraryItem::LibraryItem(const QByteArray& aliasRecord, int relativeTo, ScriptDocumentBase* document)
    : mDocument(document), mRelativeTo(relativeTo)
{
    if (!aliasRecord.isEmpty())
        mAlias.Make(aliasRecord.constData(), long(aliasRecord.size()));
}

QByteArray LibraryItem::aliasRecord() const
{
    AliasHandle handle = mAlias.GetAliasHandle();
    if (!handle)
        return {};
    return QByteArray(reinterpret_cast<const char*>(*handle), qsizetype(GetHandleSize(reinterpret_cast<Handle>(handle))));
}

// Resolves the alias anew on each call until one fails; success is not remembered, failure is. A
// failing anchor or an empty alias sticks just like a missing file, because both are raised inside
// the try.
CFileSpec LibraryItem::fileSpec() const
{
    if (mResolveErr != 0)
        throw long(mResolveErr);
    try {
        if (!mAlias.GetAliasHandle())
            throw long(paramErr);
        const CFileSpec anchor = anchorFile();
        // The path relative to the anchor is tried first; nothing asks the user, and the
        // record is left as it is even when it had to search.
        short count = 1;
        FSRef found{};
        Boolean needsUpdate = false;
        OSErr status = FSMatchAlias(&anchor, kARMSearch | kARMSearchRelFirst | kARMNoUI, mAlias.GetAliasHandle(),
                                    &count, &found, &needsUpdate, nullptr, nullptr);
        // On input count is the most matches wanted, on output the number found. A call that
        // reports noErr with zero matches has left no usable file in found.
        if (status == noErr && count < 1)
            status = fnfErr;
        FailOSErr(status);
        return CFileSpec(found);
    } catch (long status) {
        // Zero in mResolveErr means that nothing has failed yet, so a thrown status of 0 is stored
        // as fnfErr; otherwise the failure would not stick.
        mResolveErr = SInt32(status != 0 ? status : long(fnfErr));
        throw long(mResolveErr);
    }
}

QString LibraryItem::path() const
{
    // Neither reads nor sets mResolveErr, so this can succeed on an item whose fileSpec has
    // already failed.
    return QString::fromStdString(mAlias.GetFileSpec().GetPath());
}

QString LibraryItem::storedName() const
{
    try {
        return FromTCL(mAlias.GetAliasName());
    } catch (...) {
        return {};
    }
}

QString LibraryItem::displayPath() const
{
    // A file that cannot be found, or a path that cannot be made relative to its anchor, shows
    // the stored name.
    const QString path = TryOr(QString(), [&] {
        const CFileSpec file = fileSpec();
        const CFileSpec anchor = anchorFile();
        const QString relative = QVX::StringByMakingPathRelativeTo(QString::fromStdString(file.GetPath()),
                                                                   QString::fromStdString(anchor.GetPath()));
        // A null string marks failure here, so a null relative path must be passed on before the
        // prefix is added. With the prefix "{Project}" the sum would not be null and the fallback
        // below would be skipped.
        return relative.isNull() ? QString() : displayPrefix(mRelativeTo) + relative;
    });
    if (!path.isNull())
        return path;
    const QString name = storedName();
    if (!name.isEmpty())
        return QCoreApplication::translate("LibraryItem", "Library \"%1\" missing").arg(name);
    return QCoreApplication::translate("LibraryItem", "Library Missing");
}

CFileSpec LibraryItem::anchorFile() const
{
    // mDocument turns null by itself when the document is destroyed, so the owner file is
    // consulted only while there is no live document. With neither, anchor 2 resolves like anchor
    // 0.
    if (mRelativeTo == kProject && !mDocument && !mOwnerFile.isEmpty())
        return FileSpecOfPath(mOwnerFile);
    return fileSpecForRelativeTo(mRelativeTo, mDocument);
}

CFileSpec LibraryItem::userLibrariesFolder()
{
    return LibrariesFolderIn(kUserDomain);
}

CFileSpec LibraryItem::fileSpecForRelativeTo(int relativeTo, const ScriptDocumentBase* document)
{
    switch (relativeTo) {
    case kApplicationSupport:
        // The order decides which folder wins: the user's is taken if both exist, and a domain
        // that throws is passed over. The application's own folder is the last resort.
        for (FSVolumeRefNum domain : {FSVolumeRefNum(kUserDomain), FSVolumeRefNum(kLocalDomain)}) {
            try {
                return LibrariesFolderIn(domain);
            } catch (long) {
            }
        }
        return GetApplicationFileSpec().GetParent();
    case kProject:
        if (document && !document->fileName().isEmpty())
            return FileSpecOfPath(document->fileName());
        // Goes one level deep at most, since kAbsolute falls to the default case.
        return fileSpecForRelativeTo(kAbsolute, document);
    default:
        return FileSpecOfPath(QStringLiteral("/"));
    }
}

QString LibraryItem::displayPrefix(int relativeTo)
{
    switch (relativeTo) {
    case kApplicationSupport:
        return QStringLiteral("{Application Support}");
    case kProject:
        return QStringLiteral("{Project}");
    default:
        return {};
    }
}
