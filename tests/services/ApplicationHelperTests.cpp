/*
 * Checks what the program can learn about an application from its files on disk, together with the
 * folder, copying and script icon helpers beside it. Most tests build their own input: one helper
 * writes a bundle with an Info.plist, another a plain file with resources, and the path is wrapped
 * in a CFileSpec before it reaches the function under test. The two application query tables pair
 * each input with both expected answers and print the case label on a mismatch. The last test
 * instead needs an existing bundle, whose path comes from TEXTPAD_BUNDLE.
 */
#include "services/ApplicationQueries.h"
#include "services/ApplicationResources.h"
#include "services/FolderHelpers.h"

#include "TCLClasses/CResFile.h"

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacErrors.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

CFileSpec Spec(const fs::path& path)
{
    return CFileSpec(QUrl::fromLocalFile(QString::fromStdString(path.string())));
}

// An application bundle whose Info.plist holds the given dictionary entries.
fs::path MakeBundle(const std::string& name, const std::string& entries)
{
    const fs::path app = testsupport::MakeScratchFolder("apps") / (name + ".app");
    fs::create_directories(app / "Contents" / "MacOS");
    // Both arguments go into the XML unescaped, so entries must be complete key and value pairs
    // and name must hold no markup characters. The name also ends the identifier: "Named" gives
    // org.example.Named, which the BundleIDOrName test expects.
    testsupport::WriteFileBytes(app / "Contents" / "Info.plist",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        "<key>CFBundleIdentifier</key><string>org.example." + name + "</string>" + entries +
        "</dict></plist>\n");
    return app;
}

struct Resource {
    OSType type;
    short id;
    std::string bytes;
};

// A classic application: a plain file with resources.
fs::path MakeClassicApp(const std::string& name, std::initializer_list<Resource> resources)
{
    const fs::path folder = testsupport::MakeScratchFolder("classic");
    CResFile file;
    // The file is specified and created before it is opened for storing, and closed before its
    // path is returned, so the queries do not meet a file that is still being written.
    file.Specify(Spec(folder), TCLString(QString::fromStdString(name).toStdU16String()), false);
    file.CreateNew(FOUR_CHAR_CODE("????"), FOUR_CHAR_CODE("APPL"));
    file.Open(3);
    for (const Resource& r : resources)
        file.StoreData(r.type, r.id, r.bytes.data(), long(r.bytes.size()), nullptr, 0);
    file.Close();
    return folder / name;
}

}  // namespace

TEST(ApplicationQueries, InfoPlistAnswers)
{
    // Among the enabled rows, only the one naming a definition file, App.sdef, avoids a launch.
    // The value "dynamic" is matched whatever its case and still needs one. A principal class
    // without the enabling key changes neither answer.
    const struct {
        const char* what;
        std::string entries;
        bool accepts;
        bool needsLaunch;
    } cases[] = {
        {"string yes", "<key>NSAppleScriptEnabled</key><string>yes</string>", true, true},
        {"string no", "<key>NSAppleScriptEnabled</key><string>no</string>", false, false},
        {"misspelt key", "<key>NSApplescriptEnabled</key><true/>", true, true},
        {"dynamic definition",
         "<key>NSAppleScriptEnabled</key><true/><key>OSAScriptingDefinition</key><string>DyNaMic</string>", true, true},
        {"static definition",
         "<key>NSAppleScriptEnabled</key><true/><key>OSAScriptingDefinition</key><string>App.sdef</string>", true, false},
        {"principal class", "<key>NSAppleScriptEnabled</key><true/><key>NSPrincipalClass</key><string>X</string>", true, true},
        {"principal class, not enabled", "<key>NSPrincipalClass</key><string>X</string>", false, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        const CFileSpec app = Spec(MakeBundle("App" + std::to_string(n++), c.entries));
        EXPECT_EQ(AcceptsAppleEvents(app), c.accepts) << c.what;
        EXPECT_EQ(NeedsLaunchForTerminology(app), c.needsLaunch) << c.what;
    }
}

TEST(ApplicationQueries, ClassicResources)
{
    // The explicit lengths keep the zero bytes, which would otherwise end the string: sizeAware is
    // 10 bytes starting 00 40. Its literal is split because the digits after \x40 would be read as
    // part of the hex escape.
    const std::string aete = "\x01\x00", sizeAware("\x00\x40" "12345678", 10), sizeUnaware(10, '\0');
    const std::string scszLaunch = std::string("\x80\x00", 2) + std::string(24, '\0');
    // A SIZE resource outranks aete: ten zero bytes give no although aete is there, while a
    // three-byte SIZE is ignored and aete then gives yes. The size rule holds for scsz too: 2 + 24
    // = 26 bytes ask for a launch, a lone 0x80 byte does not.
    const struct {
        const char* what;
        std::initializer_list<Resource> resources;
        bool accepts;
        bool needsLaunch;
    } cases[] = {
        {"SIZE without high-level events, aete", {{FOUR_CHAR_CODE("SIZE"), -1, sizeUnaware}, {FOUR_CHAR_CODE("aete"), 0, aete}}, false, false},
        {"SIZE aware", {{FOUR_CHAR_CODE("SIZE"), -1, sizeAware}}, true, false},
        {"no SIZE, aete", {{FOUR_CHAR_CODE("aete"), 0, aete}}, true, false},
        {"SIZE of the wrong size reads as absent", {{FOUR_CHAR_CODE("SIZE"), -1, "abc"}, {FOUR_CHAR_CODE("aete"), 0, aete}}, true, false},
        {"scsz asks for a launch", {{FOUR_CHAR_CODE("scsz"), 0, scszLaunch}, {FOUR_CHAR_CODE("aete"), 0, aete}}, true, true},
        {"scsz of the wrong size reads as absent", {{FOUR_CHAR_CODE("scsz"), 0, "\x80"}, {FOUR_CHAR_CODE("aete"), 0, aete}}, true, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        const fs::path path = MakeClassicApp("Classic" + std::to_string(n++), c.resources);
        const CFileSpec app = Spec(path);
        EXPECT_EQ(AcceptsAppleEvents(app), c.accepts) << c.what;
        EXPECT_EQ(NeedsLaunchForTerminology(app), c.needsLaunch) << c.what;
        EXPECT_TRUE(HasResourceFork(app)) << c.what;
    }
    // The negative case: a file with data but neither resources nor an Info.plist.
    const fs::path plain = testsupport::MakeScratchFolder("plain") / "file";
    testsupport::WriteFileBytes(plain, "x");
    EXPECT_FALSE(HasResourceFork(Spec(plain)));
    EXPECT_FALSE(AcceptsAppleEvents(Spec(plain)));
}

TEST(ApplicationQueries, BundleIDOrName)
{
    EXPECT_EQ(GetBundleIDOrName(Spec(MakeBundle("Named", ""))), u"org.example.Named");
    const fs::path plain = testsupport::MakeScratchFolder("plain") / "Tool";
    testsupport::WriteFileBytes(plain, "x");
    // With no bundle identifier to read, the answer falls back to the file name.
    EXPECT_EQ(GetBundleIDOrName(Spec(plain)), u"Tool");
}

TEST(FolderHelpers, PreferencesFolderIsMadeOnce)
{
    const CFileSpec first = GetPreferencesFolder();
    const CFileSpec second = GetPreferencesFolder();
    EXPECT_EQ(first.GetPath(), second.GetPath());
    TCLString name;
    first.GetName(name);
    EXPECT_EQ(name, u"Traceleaf Preferences");
    EXPECT_EQ(FSRefToPath(first).toStdString(), first.GetPath());
}

TEST(FolderHelpers, CopyFolderContentsReportsTheFirstFailure)
{
    const fs::path source = testsupport::MakeScratchFolder("seed");
    const fs::path destination = testsupport::MakeScratchFolder("target");
    testsupport::WriteFileBytes(source / "a", "1");
    fs::create_directories(source / "Sub");
    testsupport::WriteFileBytes(source / "Sub" / "b", "2");
    // The contents are copied, not the folder itself, so Sub lands directly in the destination.
    CopyFolderContents(Spec(source), Spec(destination));
    EXPECT_EQ(testsupport::ReadFileBytes(destination / "Sub" / "b"), "2");
    // A second run finds every name taken.
    try {
        CopyFolderContents(Spec(source), Spec(destination));
        FAIL() << "copying over existing items reported success";
    } catch (long error) {
        // A handler for long does not catch an int or short, so the copy must throw exactly this
        // type for the code to be compared here.
        EXPECT_EQ(error, dupFNErr);
    }
}

TEST(ApplicationResources, CustomScriptIcon)
{
    const fs::path script = testsupport::MakeScratchFolder("badge") / "Script.scpt";
    testsupport::WriteFileBytes(script, "x");
    CResFile file;
    file.Specify(Spec(script), false);
    file.CreateNew(FOUR_CHAR_CODE("ToyS"), FOUR_CHAR_CODE("osas"));
    file.Close();
    const CFileSpec spec = Spec(script);
    // Without the program's badge there is nothing to store, and no flag promises a badge.
    EXPECT_EQ(SetCustomScriptIcon(spec, true), noErr);
    // A missing badge still returns noErr, so the return code alone cannot show that nothing was
    // stored; the flag is checked as well.
    EXPECT_FALSE(spec.GetFinderXInfo().file.extendedFinderFlags & 0x0100);
    EXPECT_EQ(SetCustomScriptIcon(spec, false), noErr);
    EXPECT_FALSE(spec.GetFinderXInfo().file.extendedFinderFlags & 0x0100);
    EXPECT_NE(SetCustomScriptIcon(CFileSpec(), true), noErr);  // failure is reported
    // A failed lookup shows as a null result, not as an exception.
    EXPECT_EQ(GetApplicationResource(FOUR_CHAR_CODE("ICN#"), 5000, nullptr, nullptr), nullptr);
}

TEST(ApplicationHelpers, TheSampleApplicationSaysItTakesAppleEvents)
{
    EXPECT_TRUE(AcceptsAppleEvents(Spec(fs::path(TEXTPAD_BUNDLE))));
}
