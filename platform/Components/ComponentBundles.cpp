// Component bundles: their Info.plist and their code.

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/TextEncodings.h"
#include "Components/ComponentRegistry.h"
#include "Foundation/Bundle.h"

#include <QFileInfo>

#include <dlfcn.h>
#include <filesystem>

namespace Components {

namespace {

// A four-character code from a string of exactly four Mac OS Roman characters.
bool ReadCode(const QVariantMap& info, const char* key, OSType& code)
{
    const QVariant value = info.value(key);
    if (value.typeId() != QMetaType::QString)
        return false;
    const QString text = value.toString();
    std::string bytes;
    if (CarbonCore::EncodeText(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), text.size()),
                               CarbonCore::SystemTextEncoding(), bytes) != noErr
        || bytes.size() != 4)
        return false;
    code = CarbonCore::FourCharCodeFromBytes(bytes);
    return true;
}

// An integer stored as a number or as text in any C base ("0x0450", "42").
bool ReadNumber(const QVariantMap& info, const char* key, long long& number)
{
    const QVariant value = info.value(key);
    bool ok = false;
    if (value.typeId() == QMetaType::QString)
        number = value.toString().trimmed().toLongLong(&ok, 0);
    else if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::ULongLong
             || value.typeId() == QMetaType::Int)
        number = value.toLongLong(&ok);
    return ok;
}

}  // namespace

OSErr ReadComponentBundle(const std::string& bundlePath, Registration& registration)
{
    if (!std::filesystem::is_directory(bundlePath))
        return fnfErr;
    const auto bundle = Foundation::Bundle::BundleWithPath(QString::fromStdString(bundlePath));
    if (!bundle)
        return fnfErr;
    const QVariantMap& info = bundle->InfoDictionary();

    ComponentDescription description;
    if (!ReadCode(info, "ComponentType", description.componentType)
        || !ReadCode(info, "ComponentSubtype", description.componentSubType)
        || !ReadCode(info, "ComponentManufacturer", description.componentManufacturer))
        return componentDontRegister;
    long long number = 0;
    if (ReadNumber(info, "ComponentFlags", number))
        description.componentFlags = UInt32(number);

    const QString executable = bundle->ExecutablePath();
    if (executable.isEmpty())
        return componentDontRegister;

    registration.description = description;
    registration.hasVersion = ReadNumber(info, "ComponentVersion", number);
    registration.version = registration.hasVersion ? long(SInt32(UInt32(number))) : 0;
    QString name = bundle->InfoString("ComponentName");
    if (name.isEmpty())
        name = QFileInfo(QString::fromStdString(bundlePath)).completeBaseName();
    registration.name = name.toStdString();
    registration.info = bundle->InfoString("ComponentInfo").toStdString();
    registration.bundlePath = bundlePath;
    registration.executablePath = executable.toStdString();
    return noErr;
}

OSErr LoadComponentCode(Registration& registration, const ComponentEntryTable*& entry)
{
    std::lock_guard lock(registration.loadMutex);
    if (!registration.entry) {
        // The library stays loaded for the life of the process: procedures and objects it
        // handed out may still be in use after its last instance closed.
        void* library = ::dlopen(registration.executablePath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return componentDllLoadErr;
        auto function = reinterpret_cast<ComponentEntryFunction>(
            ::dlsym(library, TRACELEAF_COMPONENT_ENTRY_NAME));
        const ComponentEntryTable* table = function ? function() : nullptr;
        if (!table || table->interfaceVersion != kComponentInterfaceVersion || !table->open) {
            ::dlclose(library);
            return componentDllEntryNotFoundErr;
        }
        if (table->attachToHost)
            table->attachToHost(&OwnServices());
        registration.entry = table;
    }
    entry = registration.entry;
    return noErr;
}

}  // namespace Components
