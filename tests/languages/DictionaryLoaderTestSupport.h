#pragma once
// Helpers of the dictionary loader and registry tests: fixture applications written into the
// scratch tree (bundles with an sdef, bundles and plain files whose only terminology is an
// 'aete' or 'aeut' resource, the sample application TextPad), a stand-in AppleScript
// component built into the test program that reads an application's 'aete' resource the way
// the real one answers OSAGetAppTerminology, an alert that only remembers what it was asked
// to show, and a test base that puts all of them in place with the sdef cache switched on.

#include "languages/DictionaryLoadAlert.h"

#include "MacToolboxLib/CFileSpec.h"

#include "CarbonCore/MacTypes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace loadertests {

namespace fs = std::filesystem;

constexpr OSType Code(const char (&code)[5])
{
    return (OSType(UInt8(code[0])) << 24) | (OSType(UInt8(code[1])) << 16)
        | (OSType(UInt8(code[2])) << 8) | OSType(UInt8(code[3]));
}

// An 'aete' resource (in the byte order the parser reads) with one suite "Widget Suite"
// ('wdgs') holding the command "frobnicate" and the class "widget" with the property "size".
std::string WidgetTerminology();

// What a fixture bundle's Info.plist says.
struct BundleSpec {
    std::string name;                   // the folder is "<name>.<extension>"
    std::string extension = "app";
    std::string identifier;             // CFBundleIdentifier; empty: none
    std::string packageType = "APPL";
    std::string sdefName;               // OSAScriptingDefinition; empty: none
    bool executable = true;             // Contents/MacOS/<name>
};

// Writes the bundle into `folder` and returns its path.
fs::path MakeBundle(const fs::path& folder, const BundleSpec& spec);
// Puts the resource into the bundle's resource map "Contents/Resources/<name>.rsrc" (made
// through the Resource Manager).
void AddBundleResource(const fs::path& bundle, const std::string& name, OSType type, short id,
                       const std::string& bytes);
// A plain file with `dataFork` as its contents and, when `type` is not 0, a resource fork
// holding that one resource.
fs::path MakeResourceFile(const fs::path& folder, const std::string& name,
                          const std::string& dataFork, OSType type, short id,
                          const std::string& bytes);
// A copy of the built sample application in `folder`.
fs::path CopyTextPad(const fs::path& folder);

CFileSpec SpecOf(const fs::path& path);
// Moves the item's modification time `seconds` away from now (negative: into the past).
void SetModificationTime(const fs::path& path, long seconds);

// A small sdef document with one suite of the given name and one class.
std::string SdefDocument(const std::string& suiteName, const std::string& className);

// The stand-in AppleScript component: how often it was asked for an application's
// terminology, and a status it answers instead (0: read the 'aete' resource).
int TerminologyRequests();
void SetTerminologyStatus(OSErr status);
// The progress panel's title, first and second message when the component was last asked.
std::vector<std::string> ProgressTextsAtLastRequest();

class CapturingLoadAlert final : public DictionaryLoadAlert {
public:
    void Show(const TCLString& title, const TCLString& message, const TCLString& button) override;

    std::vector<std::string> titles;
    std::vector<std::string> messages;
};

// Every test: a capturing alert, the sdef cache switched on and empty, the stand-in
// component installed and reset, the real xmllint, the system clock for the panel.
class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The scratch folder of this test.
    fs::path Folder() const { return mFolder; }
    // The cache folder of the program and the files in it.
    static fs::path CacheFolder();
    static std::vector<std::string> CacheFiles();

    std::shared_ptr<CapturingLoadAlert> alert;

private:
    fs::path mFolder;
};

}  // namespace loadertests
