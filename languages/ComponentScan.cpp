// The component scan: one language object per registered OSA component that can compile and
// return source, and a debugging component of the right version, registering the copy inside
// the application bundle when none is installed.

#include "languages/ApplicationModel.h"

#include "Foundation/CaughtFailure.h"
#include "languages/COSAComponent.h"
#include "languages/DebuggerComponentCalls.h"
#include "languages/LanguageFactory.h"
#include "languages/MissingComponentAlert.h"

#include "MacToolboxLib/FailOSErr.h"
#include "services/OSALock.h"

#include "CarbonCore/MacMemory.h"
#include "CarbonCore/TextEncodings.h"
#include "Files/Files.h"
#include "Foundation/Bundle.h"

namespace {

// The name a component registered with, converted from the system text encoding.
TCLString ComponentName(Handle name)
{
    // Both levels of the handle are tested because a handle can be null itself or point to a null
    // block. An empty block has no length byte to read, so it also gives an empty name.
    if (!name || !*name || GetHandleSize(name) < 1)
        return {};
    // The name is a Pascal string: a length byte, then the characters. The count is capped by what
    // the handle really holds, so a 5-byte handle whose first byte says 9 yields 4 characters
    // instead of reading past its end.
    const std::size_t length = std::min<std::size_t>(UInt8((*name)[0]), std::size_t(GetHandleSize(name) - 1));
    return ToTCLString(*name + 1, length, CarbonCore::SystemTextEncoding());
}

// The version the component reports; badComponentInstance (0x80008001) when it reports none,
// or when no instance of it can be opened to ask.
SInt32 ReportedVersion(Component component)
{
    ComponentInstance instance = nullptr;
    // A component answers the version request only through an open instance, so one is opened just
    // for the question and closed again before returning. A failed open gives the same value as a
    // component without a version, and the scan treats both alike.
    if (OpenAComponent(component, &instance) != noErr || !instance)
        return SInt32(badComponentInstance);
    const SInt32 version = GetComponentVersion(instance);
    CloseComponent(instance);
    return version;
}

// Compares the high half only: 0x04500003 shifts to 0x0450 and passes, 0x04400000 gives 0x0440 and
// fails. The unsigned cast keeps sign bits out of the shift, so badComponentInstance becomes
// 0x8000 and fails too.
bool HasDebuggingVersion(SInt32 version)
{
    return (UInt32(version) >> 16) == kDebuggingComponentVersionMark;
}

// The name handle of a scan, freed on every way out.
class NameHandle {
public:
    NameHandle() : mHandle(NewHandle(0))
    {
        // MemError is read at once, before another Memory Manager call can replace it. If it
        // reports no error although the handle is null, memFullErr is thrown instead, so the
        // thrown status is never 0.
        if (!mHandle) {
            const OSErr status = MemError();
            throw status != noErr ? long(status) : long(memFullErr);
        }
    }
    ~NameHandle() { DisposeHandle(mHandle); }
    NameHandle(const NameHandle&) = delete;
    NameHandle& operator=(const NameHandle&) = delete;
    Handle get() const { return mHandle; }

private:
    Handle mHandle;
};

const QString kMissingTitle = QStringLiteral("Traceleaf 4.5.component Missing");
const QString kIncompatibleText = QStringLiteral(
    "The version of Traceleaf 4.5.component installed on your system is incompatible with this version of Traceleaf.");
const QString kMissingText = QStringLiteral(
    "Traceleaf requires that a copy of Traceleaf 4.5.component be present in /Library/Components or "
    "~/Library/Components to operate correctly.");

}  // namespace

// Rebuilds the language list by moving entries from mLanguages to a new list as their components
// are met. Whatever is left in mLanguages after both searches has lost its component. The same
// pass picks the debugging component, falls back to the bundle copy, and ends the program if
// neither is usable.
void ApplicationModel::ScanOSAComponents()
{
    // The seed changes whenever the system's component list does, so an unchanged one means the
    // languages are still current and the scan is skipped before the lock is taken.
    const long seed = GetComponentListModSeed();
    if (seed == mComponentListSeed)
        return;

    SOSAThreadLocker locker;
    LanguageList found;
    NameHandle name;

    // Takes the existing language of a component into the new list, or makes a new one.
    auto adopt = [&](Component component, const ComponentDescription& description, SInt32 version) {
        const auto existing = FindLanguage(component);
        if (existing != mLanguages.end()) {
            COSALanguage* language = *existing;
            language->SetValid(true);
            // Erasing the entry is what marks the language as still present: the closing loop
            // invalidates everything that remains in mLanguages.
            mLanguages.erase(existing);
            found.push_back(language);
            return;
        }
        // The name comes from the shared handle, which each GetComponentInfo call refills. A new
        // language must therefore be made before the next component is asked for its information.
        found.push_back(MakeLanguage(ComponentName(name.get()), description.componentFlags, component,
                                     description.componentSubType, version));
    };

    Component accepted = nullptr;
    bool sawDebuggingComponent = false;

    ComponentDescription looking;
    looking.componentType = kOSAComponentType;
    looking.componentFlags = kOSASupportsCompiling | kOSASupportsGetSource;
    // The mask holds the same two bits as the flags, so both must be set in a component, while its
    // other flags do not matter.
    looking.componentFlagsMask = kOSASupportsCompiling | kOSASupportsGetSource;
    // The next component is found before this one is handled: an unregistered component no
    // longer leads anywhere in the list.
    for (Component component = FindNextComponent(nullptr, &looking), next = nullptr; component; component = next) {
        next = FindNextComponent(component, &looking);
        ComponentDescription description;
        if (GetComponentInfo(component, &description, name.get(), nullptr, nullptr) != noErr)
            break;
        try {
            const OSType subtype = description.componentSubType;
            if (subtype == kOSAGenericScriptingComponentSubtype)
                continue;
            const SInt32 version = subtype == kAppleScriptSubtype ? AppleScriptVersion() : ReportedVersion(component);
            // A component without a usable version is taken off the system list and not adopted.
            // If it had a language from an earlier scan, that one stays in mLanguages and ends up
            // invalid.
            if (version == SInt32(badComponentInstance)) {
                if (UnregisterComponent(component) != noErr)
                    break;
                continue;
            }
            // A known component keeps its language object, so pointers to it stay good. A
            // debugging component needs no version test here, since its language was made only
            // after passing one.
            if (FindLanguage(component) != mLanguages.end()) {
                adopt(component, description, version);
                if (subtype == kDebuggingAppleScriptSubtype)
                    accepted = component;
                continue;
            }
            if (subtype == kDebuggingAppleScriptSubtype) {
                sawDebuggingComponent = true;
                // Of the new debugging components only the first with the right version is kept;
                // later ones and those of another version are unregistered. With a single one of
                // version 0x0440, nothing is accepted but sawDebuggingComponent is true, which
                // selects the incompatible text should the bundle copy fail as well.
                if (accepted || !HasDebuggingVersion(version)) {
                    if (UnregisterComponent(component) != noErr)
                        break;
                    continue;
                }
                accepted = component;
            }
            adopt(component, description, version);
        } catch (...) {
            // One component that cannot be looked at does not end the scan.
            Foundation::LogCaughtFailure(QStringLiteral("A scripting component could not be looked at; the scan goes on without it"));
        }
    }

    if (!accepted) {
        try {
            const auto mainBundle = Foundation::Bundle::MainBundle();
            if (!mainBundle)
                throw long(fnfErr);
            const QByteArray path = mainBundle->PathForResource(QStringLiteral("Traceleaf 4.5"),
                                                                QStringLiteral("component")).toUtf8();
            if (path.isEmpty())
                throw long(fnfErr);
            FSRef bundleCopy;
            FailOSErr(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.constData()), &bundleCopy, nullptr));
            // Registration hands back no component here, so the loop below has to search for it.
            // The search can also meet other copies with the same subtype and manufacturer, hence
            // the version test on each.
            FailOSErr(RegisterComponentFileRef(&bundleCopy, registerComponentAfterExisting, nullptr));

            ComponentDescription debugging;
            debugging.componentType = kOSAComponentType;
            debugging.componentSubType = kDebuggingAppleScriptSubtype;
            debugging.componentManufacturer = kDebuggingComponentManufacturer;
            debugging.componentFlags = kOSASupportsCompiling | kOSASupportsGetSource;
            debugging.componentFlagsMask = kOSASupportsCompiling | kOSASupportsGetSource;
            for (Component component = FindNextComponent(nullptr, &debugging); component;
                 component = FindNextComponent(component, &debugging)) {
                ComponentDescription description;
                FailOSErr(GetComponentInfo(component, &description, name.get(), nullptr, nullptr));
                const SInt32 version = ReportedVersion(component);
                if (HasDebuggingVersion(version)) {
                    accepted = component;
                    adopt(component, description, version);
                    break;
                }
            }
        } catch (...) {
            // Without a usable bundle copy the alert below tells the user.
            Foundation::LogCaughtFailure(QStringLiteral("The program's own copy of the debugging component could not be registered"));
        }
    }

    // Languages whose components are gone follow the present ones in the new list, kept as objects
    // but no longer valid.
    for (COSALanguage* language : mLanguages) {
        language->SetValid(false);
        found.push_back(language);
    }
    mLanguages = std::move(found);
    // This is the seed read at the start. Components registered or unregistered by the scan itself
    // change the system's seed, so the next call scans once more.
    mComponentListSeed = seed;

    if (!accepted) {
        const auto alert = GetMissingComponentAlert();
        alert->Show(kMissingTitle, sawDebuggingComponent ? kIncompatibleText : kMissingText, QStringLiteral("Quit"));
        alert->TerminateApplication();
    }
}
