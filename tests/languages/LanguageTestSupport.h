#pragma once
// Helpers of the language-layer tests: component bundles installed into the scratch
// Components folders (the built AppleScript component and the recording test component under
// any name, subtype and version), a stand-in application bundle carrying a copy of the
// debugging component, the calls the recording component received, and an alert that only
// remembers what it was asked to show.

#include "languages/MissingComponentAlert.h"

#include "Components/Components.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace languagetests {

namespace fs = std::filesystem;

// What the Info.plist of an installed recording component says.
struct ComponentSpec {
    std::string bundleName;                    // the folder is "<bundleName>.component"
    std::string componentName;                 // the name the Component Manager reports
    std::string subtype = "daDU";
    std::string manufacturer = "qvx ";
    std::string flags = "0x0006";
    std::optional<std::string> version = "0x04500001";  // "ComponentVersion"; none: no version
    std::optional<std::string> bundleVersion;  // "CFBundleVersion"
};

// A debugging component (subtype 'daDU', manufacturer 'qvx ', version 0x04500001) in the
// bundle "<bundleName>.component" whose component name is `componentName`.
ComponentSpec DebuggerSpec(const std::string& bundleName, const std::string& componentName);

fs::path UserComponentsFolder();
fs::path LocalComponentsFolder();
fs::path SystemComponentsFolder();

// Copies the recording component's code into `folder` as a bundle described by `spec`.
fs::path InstallRecordingComponent(const fs::path& folder, const ComponentSpec& spec);
// Copies the built AppleScript component into the system Components folder.
void InstallAppleScriptComponent();

// A stand-in "Traceleaf.app" in the scratch tree made the main bundle, with a bundle copy
// "Traceleaf 4.5.component" in its resources when `bundleCopy` is given (its bundle name is
// ignored). Returns the bundle copy's path (or the resources folder without one).
fs::path MakeApplicationBundle(const std::optional<ComponentSpec>& bundleCopy,
                               const std::string& applicationVersion = "4.5");

// The lines the recording component wrote down (shared by all its instances), and clearing them.
std::vector<std::string> RecordedCalls(ComponentInstance recorder);
void ClearRecordedCalls(ComponentInstance recorder);

// The registered component of that name; null when none.
Component FindComponentNamed(const std::string& name);

class CapturingAlert final : public MissingComponentAlert {
public:
    void Show(const QString& title, const QString& message, const QString& button) override;
    void TerminateApplication() override { ++terminations; }

    std::vector<std::string> shown;  // "title|message|button"
    int terminations = 0;
};

// Every test starts and ends with empty Components folders (the system folder keeps the
// AppleScript component), no application bundle, and a capturing alert.
class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::shared_ptr<CapturingAlert> alert;
};

}  // namespace languagetests
