#include "MenuKeys/QVXScriptKeyEquivalent.h"

#include "MenuKeys/QVXMenuItemAdditions.h"
#include "TCLClasses/CResFile.h"

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"
#include "Files/Files.h"
#include "Files/Sidecars.h"
#include "Foundation/PropertyList.h"
#include "Foundation/SystemLog.h"

#include <filesystem>
#include <limits>
#include <memory>

namespace QVX {
namespace {

const QString kKeyMember = QStringLiteral("key");
const QString kMaskMember = QStringLiteral("mask");
constexpr unsigned long kUnknownCode = 0x3F3F3F3F;  // '????'

struct HandleDisposer {
    void operator()(Handle handle) const { DisposeHandle(handle); }
};
using OwnedHandle = std::unique_ptr<std::remove_pointer_t<Handle>, HandleDisposer>;


}  // namespace

QByteArray EncodeKeyEquivalentResource(const AppKit::KeyEquivalent& keyEquivalent)
{
    const QVariantMap entry{{kKeyMember, keyEquivalent.key}, {kMaskMember, qlonglong(keyEquivalent.mask)}};
    QByteArray bytes;
    if (Foundation::WritePropertyList(entry, Foundation::PropertyListFormat::Binary, bytes) != noErr)
        return {};
    return bytes;
}

std::optional<AppKit::KeyEquivalent> DecodeKeyEquivalentResource(const QByteArray& bytes)
{
    // Only our own binary form is read (the reader checks its structure before parsing);
    // an XML or oversized resource is refused without being parsed.
    if (bytes.size() > kMaxKeyEquivalentResourceSize || !bytes.startsWith("bplist00"))
        return std::nullopt;
    QVariant root;
    Foundation::PropertyListFormat format = Foundation::PropertyListFormat::XML;
    if (Foundation::ReadPropertyList(bytes, root, &format) != noErr || format != Foundation::PropertyListFormat::Binary)
        return std::nullopt;
    if (root.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap entry = root.toMap();
    if (entry.size() != 2 || !entry.contains(kKeyMember) || !entry.contains(kMaskMember))
        return std::nullopt;
    const QVariant key = entry.value(kKeyMember);
    if (key.typeId() != QMetaType::QString || key.toString().isEmpty())
        return std::nullopt;
    const std::optional<std::uint32_t> mask = QVX::KeyMaskFromValue(entry.value(kMaskMember));
    if (!mask)
        return std::nullopt;
    return AppKit::KeyEquivalent{key.toString(), *mask};
}

AppKit::KeyEquivalent ReadScriptKeyEquivalent(const QString& path)
{
    if (path.isEmpty())
        return {};
    // A plain file keeps its resource fork only in its sidecar: without one there is no key,
    // and a folder menu of thousands of scripts need not open each file to learn that.
    const std::string itemPath = path.toStdString();
    std::error_code error;
    if (!std::filesystem::is_directory(itemPath, error) &&
        !std::filesystem::exists(Files::SidecarPath(itemPath), error))
        return {};
    try {
        CResFile file;
        file.Specify(path.toStdString(), false);
        if (!file.HasResFork())
            return {};
        file.Open(fsRdPerm);
        OwnedHandle data(file.RetrieveResource(kKeyEquivalentResourceType, kKeyEquivalentResourceID, nullptr, nullptr));
        file.Close();
        if (!data)
            return {};
        const Size size = GetHandleSize(data.get());
        if (size <= 0 || size > kMaxKeyEquivalentResourceSize || !*data)
            return {};
        return DecodeKeyEquivalentResource(QByteArray(*data, int(size))).value_or(AppKit::KeyEquivalent{});
    } catch (long status) {
        // A missing file, a damaged sidecar or no such resource: the file has no keystroke.
        Q_UNUSED(status);
        return {};
    }
}

OSStatus WriteScriptKeyEquivalent(const QString& path, const AppKit::KeyEquivalent& keyEquivalent)
{
    if (path.isEmpty())
        return fnfErr;
    try {
        CResFile file;
        file.Specify(path.toStdString(), false);
        if (keyEquivalent.key.isEmpty()) {
            if (!file.HasResFork())
                return noErr;
            file.Open(fsRdWrPerm);
            file.DeleteResource(kKeyEquivalentResourceType, kKeyEquivalentResourceID);
            file.Update();
            file.Close();
            return noErr;
        }
        const QByteArray bytes = EncodeKeyEquivalentResource(keyEquivalent);
        // What the reader would refuse is never written.
        if (bytes.isEmpty() || bytes.size() > kMaxKeyEquivalentResourceSize)
            return paramErr;
        if (!file.HasResFork())
            file.CreateNew(kUnknownCode, kUnknownCode);
        file.Open(fsRdWrPerm);
        file.StoreData(kKeyEquivalentResourceType, kKeyEquivalentResourceID, bytes.constData(), long(bytes.size()),
                       nullptr, 0);
        // Close never reports a failure, so the map is written here first.
        file.Update();
        file.Close();
        return noErr;
    } catch (long status) {
        Foundation::SystemLog("Could not store the keystroke of %s: error %ld", path.toUtf8().constData(), status);
        return status ? OSStatus(status) : OSStatus(ioErr);
    }
}

}  // namespace QVX
