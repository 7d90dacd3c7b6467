#include "LanguageTestSupport.h"

#include "languages/COSAComponent.h"

#include "support/ScratchFolder.h"

#include "CarbonCore/MacMemory.h"
#include "Files/Folders.h"
#include "Foundation/Bundle.h"

namespace languagetests {

namespace {

fs::path Folder(FSVolumeRefNum domain)
{
    const fs::path folder = Files::FolderPathForType(domain, kComponentsFolderType);
    fs::create_directories(folder);
    return folder;
}

std::string PlistText(const ComponentSpec& spec)
{
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n<dict>\n";
    auto entry = [&](const std::string& key, const std::string& value) {
        text += "\t<key>" + key + "</key>\n\t<string>" + value + "</string>\n";
    };
    entry("CFBundleExecutable", "RecordingComponent.so");
    entry("CFBundleIdentifier", "org.traceleaf.tests." + spec.bundleName);
    entry("ComponentType", "osa ");
    entry("ComponentSubtype", spec.subtype);
    entry("ComponentManufacturer", spec.manufacturer);
    entry("ComponentFlags", spec.flags);
    entry("ComponentName", spec.componentName);
    if (spec.version)
        entry("ComponentVersion", *spec.version);
    if (spec.bundleVersion)
        entry("CFBundleVersion", *spec.bundleVersion);
    return text + "</dict>\n</plist>\n";
}

void WriteBundle(const fs::path& bundle, const ComponentSpec& spec)
{
    fs::remove_all(bundle);
    fs::create_directories(bundle / "Contents" / "MacOS");
    fs::copy_file(fs::path(RECORDING_COMPONENT_BUNDLE) / "Contents" / "MacOS" / "RecordingComponent.so",
                  bundle / "Contents" / "MacOS" / "RecordingComponent.so");
    testsupport::WriteFileBytes(bundle / "Contents" / "Info.plist", PlistText(spec));
}

void EmptyFolder(const fs::path& folder, const std::string& keep = {})
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (keep.empty() || entry.path().filename() != keep)
            fs::remove_all(entry.path(), error);
    }
}

// Forgets every registration the tests made: folder bundles are gone with their files, bundles
// registered by path (the application's bundle copy) are unregistered here.
void UnregisterTestComponents()
{
    Component component = FindNextComponent(nullptr, nullptr);
    while (component) {
        const Component next = FindNextComponent(component, nullptr);
        ComponentDescription description;
        if (GetComponentInfo(component, &description, nullptr, nullptr, nullptr) == noErr
            && description.componentSubType != kAppleScriptSubtype
            && description.componentSubType != kOSAGenericScriptingComponentSubtype)
            UnregisterComponent(component);
        component = next;
    }
}

}  // namespace

ComponentSpec DebuggerSpec(const std::string& bundleName, const std::string& componentName)
{
    ComponentSpec spec;
    spec.bundleName = bundleName;
    spec.componentName = componentName;
    return spec;
}

fs::path UserComponentsFolder() { return Folder(kUserDomain); }
fs::path LocalComponentsFolder() { return Folder(kLocalDomain); }
fs::path SystemComponentsFolder() { return Folder(kSystemDomain); }

fs::path InstallRecordingComponent(const fs::path& folder, const ComponentSpec& spec)
{
    const fs::path bundle = folder / (spec.bundleName + ".component");
    WriteBundle(bundle, spec);
    return bundle;
}

void InstallAppleScriptComponent()
{
    const fs::path target = SystemComponentsFolder() / "AppleScript.component";
    if (fs::exists(target))
        return;
    fs::copy(APPLESCRIPT_COMPONENT_BUNDLE, target, fs::copy_options::recursive);
}

fs::path MakeApplicationBundle(const std::optional<ComponentSpec>& bundleCopy, const std::string& applicationVersion)
{
    const fs::path application = testsupport::MakeScratchFolder("app") / "Traceleaf.app";
    const fs::path resources = application / "Contents" / "Resources";
    fs::create_directories(resources);
    testsupport::WriteFileBytes(application / "Contents" / "Info.plist",
                                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                                "\t<key>CFBundleIdentifier</key>\n\t<string>com.qvx.traceleaf</string>\n"
                                "\t<key>CFBundleVersion</key>\n\t<string>" + applicationVersion + "</string>\n"
                                "</dict>\n</plist>\n");
    Foundation::Bundle::SetMainBundle(Foundation::Bundle::BundleWithPath(QString::fromStdString(application.string())));
    if (!bundleCopy)
        return resources;
    const fs::path copy = resources / "Traceleaf 4.5.component";
    WriteBundle(copy, *bundleCopy);
    return copy;
}

std::vector<std::string> RecordedCalls(ComponentInstance recorder)
{
    std::string buffer(1 << 16, '\0');
    const ComponentResult length = CallComponentSelector(recorder, 0x2F00, buffer.data(), long(buffer.size()));
    buffer.resize(std::size_t(std::max<ComponentResult>(0, std::min<ComponentResult>(length, ComponentResult(buffer.size() - 1)))));
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = buffer.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(buffer.substr(start, end - start));
    return lines;
}

void ClearRecordedCalls(ComponentInstance recorder)
{
    CallComponentSelector(recorder, 0x2F01);
}

Component FindComponentNamed(const std::string& name)
{
    Handle handle = NewHandle(0);
    Component found = nullptr;
    for (Component c = FindNextComponent(nullptr, nullptr); c && !found; c = FindNextComponent(c, nullptr)) {
        if (GetComponentInfo(c, nullptr, handle, nullptr, nullptr) == noErr
            && std::string(*handle + 1, std::size_t(UInt8((*handle)[0]))) == name)
            found = c;
    }
    DisposeHandle(handle);
    return found;
}

void CapturingAlert::Show(const QString& title, const QString& message, const QString& button)
{
    shown.push_back((title + "|" + message + "|" + button).toStdString());
}

void LanguageTest::SetUp()
{
    InstallAppleScriptComponent();
    EmptyFolder(UserComponentsFolder());
    EmptyFolder(LocalComponentsFolder());
    EmptyFolder(SystemComponentsFolder(), "AppleScript.component");
    UnregisterTestComponents();
    Foundation::Bundle::SetMainBundle(nullptr);
    alert = std::make_shared<CapturingAlert>();
    SetMissingComponentAlert(alert);
}

void LanguageTest::TearDown()
{
    SetMissingComponentAlert(nullptr);
    Foundation::Bundle::SetMainBundle(nullptr);
    EmptyFolder(UserComponentsFolder());
    EmptyFolder(LocalComponentsFolder());
    EmptyFolder(SystemComponentsFolder(), "AppleScript.component");
    UnregisterTestComponents();
}

}  // namespace languagetests
