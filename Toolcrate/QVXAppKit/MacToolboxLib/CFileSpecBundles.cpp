// CFileSpec: the bundle at an item, and the classic type and creator codes of any item.

#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/ToolboxCodes.h"

#include "MacToolboxLib/FailOSErr.h"
#include "MacToolboxLib/FileURLReferences.h"
#include "MacToolboxLib/PackageTypeAndCreator.h"

#include "CarbonCore/FourCharCode.h"
#include "Files/FileHelpers.h"
#include "Foundation/Bundle.h"

using namespace ToolboxCodes;

namespace {

constexpr OSType kUnknownCode = FOUR_CHAR_CODE("????");
constexpr OSType kApplicationBundleType = FOUR_CHAR_CODE("APPL");
constexpr OSType kFinderCreator = FOUR_CHAR_CODE("fns ");
// Some packages declare their codes byte-swapped within each half ("APPL" as "-n A" paired
// with "PPLf"); read as a pair, they mean the Finder's application.
constexpr OSType kScrambledApplicationType = FOUR_CHAR_CODE("-n A");
constexpr OSType kScrambledFinderCreator = FOUR_CHAR_CODE("PPLf");

std::shared_ptr<Foundation::Bundle> BundleAt(const QUrl& url)
{
    return Foundation::Bundle::BundleWithPath(url.adjusted(QUrl::StripTrailingSlash).toLocalFile());
}

}  // namespace

std::shared_ptr<Foundation::Bundle> CFileSpec::GetBundle() const
{
    const QUrl url = GetURL();
    if (url.isEmpty())
        throw long(memFullErr);
    return BundleAt(url);
}

TCLString CFileSpec::GetBundleID() const
{
    const auto bundle = GetBundle();
    if (!bundle)
        return {};
    return bundle->Identifier().toStdU16String();
}

void GetFileTypeAndCreator(const FSRef* item, OSType* type, OSType* creator)
{
    std::shared_ptr<Foundation::Bundle> bundle;
    GetFileTypeAndCreator(item, type, creator, bundle);
}

void GetFileTypeAndCreator(const FSRef* item, OSType* type, OSType* creator,
                           std::shared_ptr<Foundation::Bundle>& bundle)
{
    bundle.reset();
    FinderInfo info{};
    Boolean isDirectory = false;
    const OSErr status = FSGetFinderInfo(item, &info, nullptr, &isDirectory);
    if (status == noErr && !isDirectory) {
        if (type != nullptr)
            *type = info.file.fileType;
        if (creator != nullptr)
            *creator = info.file.fileCreator;
        return;
    }
    if (status != noErr && status != fnfErr)
        throw long(status);

    QUrl url;
    if (item == nullptr || FileURLOfFSRef(item, url) != noErr)
        url.clear();
    bundle = url.isEmpty() ? nullptr : BundleAt(url);
    if (!bundle)
        throw long(fnfErr);
    OSType bundleType = 0;
    OSType bundleCreator = 0;
    bundle->GetPackageInfo(bundleType, bundleCreator);
    if (bundleType == kUnknownCode)
        bundleType = kPlainBundleType;
    if (type != nullptr && creator != nullptr && bundleType == kScrambledApplicationType
        && bundleCreator == kScrambledFinderCreator) {
        bundleType = kApplicationBundleType;
        bundleCreator = kFinderCreator;
    }
    if (type != nullptr)
        *type = bundleType;
    if (creator != nullptr)
        *creator = bundleCreator;
    if (status == fnfErr)
        throw long(fnfErr);
}
