#include "services/ApplicationQueries.h"

#include "CarbonCore/TryOr.h"
#include "TCLClasses/CResFile.h"

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"
#include "Foundation/Bundle.h"

#include <QVariant>

#include <optional>

namespace {

constexpr ResType kScriptingSizeType = FOUR_CHAR_CODE("scsz");
constexpr ResType kSizeType = FOUR_CHAR_CODE("SIZE");
constexpr ResType kTerminologyType = FOUR_CHAR_CODE("aete");
constexpr long kScriptingSizeRecordSize = 26;
constexpr long kSizeRecordSize = 10;
constexpr UInt16 kLaunchToGetTerminology = 0x8000;
constexpr UInt16 kHighLevelEventAware = 0x0040;

// The first 16-bit field (big-endian) of a resource of exactly `size` bytes; nothing when
// the resource is missing or of another size (a damaged record reads as absent).
std::optional<UInt16> ReadFlags(CResFile& file, ResType type, ResID id, long size)
{
    Handle resource = file.RetrieveResource(type, id, nullptr, nullptr);
    if (!resource)
        return std::nullopt;
    std::optional<UInt16> flags;
    if (GetHandleSize(resource) == size)
        flags = UInt16((UInt8((*resource)[0]) << 8) | UInt8((*resource)[1]));
    DisposeHandle(resource);
    return flags;
}

void OpenForReading(CResFile& file, const FSRef& item)
{
    file.Specify(CFileSpec(item), false);
    file.Open(1);
}

// Whether the classic resources ask for a launch: 'scsz' with its flag set says yes, else an
// 'aete' says no, else `fallback`. An unreadable resource file answers `onFailure`.
bool ResourceCheck(const FSRef& application, bool fallback, bool onFailure)
{
    try {
        CResFile file;
        OpenForReading(file, application);
        const auto flags = ReadFlags(file, kScriptingSizeType, 0, kScriptingSizeRecordSize);
        if (flags && (*flags & kLaunchToGetTerminology))
            return true;
        if (file.ResourceExists(kTerminologyType, short(0)))
            return false;
        return fallback;
    } catch (long) {
        return onFailure;
    }
}

std::shared_ptr<Foundation::Bundle> BundleOf(const FSRef& application)
{
    try {
        return CFileSpec(application).GetBundle();
    } catch (...) {
        return nullptr;
    }
}

QVariant ScriptingEnabledValue(const Foundation::Bundle& bundle)
{
    QVariant value = bundle.InfoValue(QStringLiteral("NSAppleScriptEnabled"));
    if (!value.isValid())
        value = bundle.InfoValue(QStringLiteral("NSApplescriptEnabled"));  // a common misspelling
    return value;
}

bool IsString(const QVariant& value)
{
    return value.typeId() == QMetaType::QString;
}

}  // namespace

TCLString GetBundleIDOrName(const CFileSpec& application)
{
    // An application whose identifier cannot be read goes by its name.
    TCLString identifier = TryOr(TCLString(), [&] { return application.GetBundleID(); });
    if (!identifier.empty())
        return identifier;
    TCLString name;
    application.GetName(name);
    return name;
}

bool HasResourceFork(const FSRef& item)
{
    try {
        CResFile file;
        OpenForReading(file, item);
        file.Close();
        return true;
    } catch (long) {
        return false;
    }
}

bool NeedsLaunchForTerminology(const FSRef& application)
{
    bool enabled = false;
    if (const auto bundle = BundleOf(application)) {
        const QVariant value = ScriptingEnabledValue(*bundle);
        if (value.isValid()) {
            if (value.typeId() == QMetaType::Bool && !value.toBool())
                return false;
            if (IsString(value) && value.toString().toUpper() != QLatin1String("YES"))
                return false;
            enabled = true;
            const QVariant definition = bundle->InfoValue(QStringLiteral("OSAScriptingDefinition"));
            if (definition.isValid()) {
                // A static definition file needs no launch on the systems this program runs on
                // (10.5 and later).
                return IsString(definition) && definition.toString().toUpper() == QLatin1String("DYNAMIC");
            }
            if (bundle->InfoValue(QStringLiteral("NSPrincipalClass")).isValid())
                return ResourceCheck(application, true, true);
        }
    }
    return ResourceCheck(application, enabled, enabled);
}

bool AcceptsAppleEvents(const FSRef& application)
{
    if (const auto bundle = BundleOf(application)) {
        const QVariant value = ScriptingEnabledValue(*bundle);
        if (value.typeId() == QMetaType::Bool)
            return value.toBool();
        if (IsString(value))
            return value.toString().toUpper() == QLatin1String("YES");
    }
    try {
        CResFile file;
        OpenForReading(file, application);
        if (const auto flags = ReadFlags(file, kSizeType, -1, kSizeRecordSize))
            return (*flags & kHighLevelEventAware) != 0;
        return file.ResourceExists(kTerminologyType, short(0));
    } catch (long) {
        return false;
    }
}
