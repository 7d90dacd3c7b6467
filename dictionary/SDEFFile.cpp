// The dictionary's file: recording it when it is read, finding an application's sdef, and
// noticing that the file changed since.

#include "dictionary/SDEFEntries.h"

#include "Foundation/Bundle.h"

#include <QDateTime>
#include <QFileInfo>

namespace {

// Seconds since 1904 of a file's modification date, as CFileSpec reports dates.
UInt64 ModificationDate(const QString& path)
{
    const CFileSpec spec(QUrl::fromLocalFile(path));
    return UInt64(spec.GetModificationDate());
}

bool FindBundleSdefPath(const CFileSpec& application, QString& path)
{
    try {
        const std::shared_ptr<Foundation::Bundle> bundle = application.GetBundle();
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
        return !path.isEmpty();
    } catch (...) {
        return false;
    }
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
    if (const std::shared_ptr<Foundation::Bundle> bundle = file.GetBundle()) {
        const QString executable = bundle->ExecutablePath();
        if (!executable.isEmpty() && QFileInfo::exists(executable)) {
            const UInt64 date = ModificationDate(executable);
            if (date > mModificationDate)
                mModificationDate = date;
        }
    }
    try {
        FSRef sdef;
        if (FindBundleSdef(file, &sdef)) {
            const UInt64 date = UInt64(CFileSpec(sdef).GetModificationDate());
            if (date > mModificationDate)
                mModificationDate = date;
        }
    } catch (...) {
        // A bundle's sdef that cannot be dated is left out.
    }
    ParseStream(stream);
}

bool SDEFDictionary::IsOutOfDate()
{
    try {
        if (mFileAlias.IsEmpty())
            return false;
        const CFileSpec file = mFileAlias.GetFileSpec();
        if (UInt64(file.GetModificationDate()) > mModificationDate)
            return true;
        if (const std::shared_ptr<Foundation::Bundle> bundle = file.GetBundle()) {
            const QString executable = bundle->ExecutablePath();
            if (!executable.isEmpty() && QFileInfo::exists(executable)
                && ModificationDate(executable) > mModificationDate)
                return true;
        }
        FSRef sdef;
        if (FindBundleSdef(file, &sdef)
            && UInt64(CFileSpec(sdef).GetModificationDate()) > mModificationDate)
            return true;
    } catch (...) {
    }
    return false;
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
