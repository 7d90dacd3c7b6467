// The dictionary's file: recording it when it is read, finding an application's sdef, and
// noticing that the file changed since.

#include "dictionary/SDEFEntries.h"

#include "Files/BundleFiles.h"
#include "Foundation/Bundle.h"

#include "CarbonCore/TryOr.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <sys/stat.h>

namespace {

// The sdef a bundle names in its Info.plist, read from the bundle object given (whose
// Info.plist is read once however often it is asked).
bool BundleSdefPath(const std::shared_ptr<Foundation::Bundle>& bundle, QString& path)
{
    try {
        if (bundle == nullptr)
            return false;
        const QVariant value = bundle->InfoValue("OSAScriptingDefinition");
        if (value.typeId() != QMetaType::QString)
            return false;
        const QString name = value.toString();
        if (name.compare("dynamic", Qt::CaseInsensitive) == 0)
            return false;
        path = bundle->PathForResource(name, "sdef");
        if (path.isEmpty())
            path = bundle->PathForResource(name);
        if (path.isEmpty() && !name.contains(u'/')) {
            // A definition the bundle names that a link leads out of the bundle is still its
            // definition, a damaged one: readers refuse it (ReadBundleSdef never reads it)
            // rather than take it for missing and ask the application for its terms instead.
            for (const QString& candidate : {name + QStringLiteral(".sdef"), name}) {
                const QString linked = QDir(bundle->ResourcesPath()).filePath(candidate);
                if (QFileInfo(linked).isSymLink() || QFileInfo(QFileInfo(linked).path()).isSymLink()) {
                    path = linked;
                    break;
                }
            }
        }
        return !path.isEmpty();
    } catch (...) {
        return false;
    }
}

bool FindBundleSdefPath(const CFileSpec& application, QString& path)
{
    try {
        return BundleSdefPath(application.GetBundle(), path);
    } catch (...) {
        return false;
    }
}

// The parts of a bundle a dictionary read from it depends on, relative to the bundle (so they
// follow it when it moves): its Info.plist (which names the executable and the sdef), its
// resources folder (where the sdef is looked up), the executable and the sdef; one reading of
// the Info.plist.
std::vector<QString> BundleParts(const std::shared_ptr<Foundation::Bundle>& bundle)
{
    std::vector<QString> parts;
    if (!bundle)
        return parts;
    const QDir root(bundle->BundlePath());
    const QString contents = bundle->BundlePath() + QStringLiteral("/Contents");
    parts.push_back(root.relativeFilePath((QFileInfo(contents).isDir() ? contents : bundle->BundlePath())
                                          + QStringLiteral("/Info.plist")));
    parts.push_back(root.relativeFilePath(bundle->ResourcesPath()));
    // A bundle without a readable executable name has none to date.
    const QString executable = TryOr(QString(), [&] { return bundle->ExecutablePath(); });
    if (!executable.isEmpty())
        parts.push_back(root.relativeFilePath(executable));
    QString sdef;
    if (BundleSdefPath(bundle, sdef))
        parts.push_back(root.relativeFilePath(sdef));
    return parts;
}

// The latest modification date of the parts of the bundle at `bundlePath` that exist, 0 when
// none does.
UInt64 LatestModificationDate(const QString& bundlePath, const std::vector<QString>& parts)
{
    UInt64 latest = 0;
    for (const QString& part : parts) {
        // In seconds since 1904, as CFileSpec dates files; a part that has gone has no date.
        constexpr UInt64 kSecondsFrom1904To1970 = 2082844800;
        struct stat info {};
        if (::stat(QFile::encodeName(bundlePath + u'/' + part).constData(), &info) == 0 && info.st_mtime >= 0)
            latest = std::max(latest, UInt64(info.st_mtime) + kSecondsFrom1904To1970);
    }
    return latest;
}

}  // namespace

bool FindBundleSdef(const CFileSpec& application, FSRef* result)
{
    QString path;
    if (!FindBundleSdefPath(application, path))
        return false;
    try {
        *result = CFileSpec(QUrl::fromLocalFile(path));
        return true;
    } catch (...) {
        return false;
    }
}

OSStatus ReadBundleSdef(const CFileSpec& application, const FSRef& sdef, std::string& text)
{
    try {
        return Files::ReadBundleFile(application.GetPath(), CFileSpec(sdef).GetPath(),
                                     Files::BundleFileLimits::kScriptingDefinition, text);
    } catch (long status) {
        return OSStatus(status);
    }
}

void SDEFDictionary::SetFile(std::istream& stream, const CFileSpec& file)
{
    mFileAlias.Make(file);
    mModificationDate = UInt64(file.GetModificationDate());
    try {
        OSType creator = 0;
        GetFileTypeAndCreator(&file, nullptr, &creator);
        mIsFinder = creator == FOUR_CHAR_CODE("FNDR");
        if (!mIsFinder)
            mIsSystemEvents = creator == FOUR_CHAR_CODE("sevs");
    } catch (long) {
        // The flags stay as they were.
    }
    mBundlePartPaths = BundleParts(file.GetBundle());
    mModificationDate = std::max(mModificationDate,
                                 LatestModificationDate(QString::fromStdString(file.GetPath()), mBundlePartPaths));
    ParseStream(stream);
}

bool SDEFDictionary::IsOutOfDate()
{
    // A file that cannot be looked at does not count as changed.
    return TryOr(false, [&] {
        if (mFileAlias.IsEmpty())
            return false;
        const CFileSpec file = mFileAlias.GetFileSpec();
        if (UInt64(file.GetModificationDate()) > mModificationDate)
            return true;
        return !mBundlePartPaths.empty()
            && LatestModificationDate(QString::fromStdString(file.GetPath()), mBundlePartPaths) > mModificationDate;
    });
}

CFileSpec SDEFDictionary::GetFileSpec() const
{
    return mFileAlias.GetFileSpec();
}

OSType SDEFDictionary::GetSignature() const
{
    const CFileSpec file = GetFileSpec();
    OSType creator = 0;
    GetFileTypeAndCreator(&file, nullptr, &creator);
    return creator;
}

TCLString SDEFDictionary::GetSignatureString() const
{
    return OSTypeToTCLString(GetSignature());
}

TCLString SDEFDictionary::GetBundleID() const
{
    return GetFileSpec().GetBundleID();
}
