// The setters of CAEDesc that describe an item of the file system: as a file URL, an alias
// record, a file reference or its HFS-style path.

#include "MacToolboxLib/CAEDesc.h"

#include "MacToolboxLib/FileURLDesc.h"
#include "MacToolboxLib/FileURLReferences.h"

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"
#include "Files/Aliases.h"
#include "Files/HFSPaths.h"

#include <string>

namespace {

// Owns an alias record made for the length of a scope.
class SAliasRecord {
public:
    explicit SAliasRecord(const FSRef* item)
    {
        if (item == nullptr)
            throw long(paramErr);
        FailOSErr(FSNewAliasMinimal(item, &mAlias));
    }
    ~SAliasRecord() { DisposeHandle(reinterpret_cast<Handle>(mAlias)); }
    SAliasRecord(const SAliasRecord&) = delete;
    SAliasRecord& operator=(const SAliasRecord&) = delete;
    AliasHandle Get() const { return mAlias; }

private:
    AliasHandle mAlias = nullptr;
};

// The item's HFS-style path, ending in ":" for a folder.
QString HFSPathOfItem(const FSRef* item)
{
    QUrl url;
    if (FileURLOfFSRef(item, url) != noErr)
        throw long(memFullErr);  // no URL of the item could be made
    const QString posixPath = url.toLocalFile();
    const bool isFolder = posixPath.endsWith(u'/');
    std::string hfsPath;
    if (Files::PosixPathToHFSPath(posixPath.toStdString(), hfsPath) != noErr || hfsPath.empty())
        throw long(memFullErr);  // no path of the item could be made
    if (isFolder && hfsPath.back() != ':')
        hfsPath += ':';
    return QString::fromStdString(hfsPath);
}

}  // namespace

void CAEDesc::SetCFURL(const FSRef* item)
{
    QUrl url;
    if (FileURLOfFSRef(item, url) != noErr)
        throw long(memFullErr);
    SetCFURL(url);
}

void CAEDesc::SetCFURL(const FSRef* folder, const HFSUniStr255* name)
{
    QUrl url;
    FailOSErr(FURLCreateFromParentAndName(folder, name, url));
    SetCFURL(url);
}

void CAEDesc::SetAlias(AliasRecord** alias)
{
    Set(typeAlias, reinterpret_cast<Handle>(alias));
}

void CAEDesc::SetAlias(const FSRef* item)
{
    SAliasRecord alias(item);
    SetAlias(alias.Get());
}

void CAEDesc::SetFileSpec(const FSRef* item, DescType desiredType)
{
    if (item == nullptr)
        throw long(paramErr);
    switch (desiredType) {
    case cText:
    case typeChar:
        SetString(HFSPathOfItem(item));
        return;
    case typeStyledText:
    case typeIntlText:
    case typeUTF8Text:
    case typeUnicodeText:
        SetString(HFSPathOfItem(item));
        CoerceTo(desiredType);
        return;
    case typeFSRef:
        Set(typeFSRef, item, Size(sizeof(FSRef)));
        return;
    case typeAlias:
        SetAlias(item);
        return;
    default:
        SetCFURL(item);
        return;
    }
}
