// Compiling a script that names an application or uses a scripting addition reads that
// bundle's files: its Info.plist, its PkgInfo and its scripting definition. Those bundles are
// outside input. Through osascript-host -o, as a user compiles a script: a FIFO PkgInfo, a
// 1 GB definition, or a definition that is a link out of its bundle (of an application or of
// an addition) ends the compile at once, holds little memory and lends the script no terms.

#include "ComponentFixture.h"
#include "HostProcess.h"

#include "Files/Folders.h"
#include "support/ScratchFolder.h"

#include <filesystem>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace ComponentTests;

namespace {

namespace fs = std::filesystem;

// Only a hang reaches it.
constexpr int kSeconds = 60;
// Far less than any 1 GB file read whole.
constexpr long kPeakResidentKiB = 300 * 1024;

const char* const kOutsideTerms =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<dictionary title=\"Outside\"><suite name=\"Outside\" code=\"Lkst\">"
    "<command name=\"leakcommand\" code=\"Lkstleak\"><direct-parameter type=\"text\"/></command>"
    "<class name=\"leakedclass\" code=\"Lkcl\" plural=\"leakedclasses\">"
    "<property name=\"leakedprop\" code=\"Lkpp\" type=\"text\"/></class>"
    "</suite></dictionary>\n";

// A bundle whose Info.plist names `sdef` as its scripting definition (none when empty).
fs::path MakeBundle(const fs::path& path, const std::string& type, const std::string& sdef)
{
    fs::create_directories(path / "Contents/Resources");
    std::string info = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
    if (!type.empty())
        info += "<key>CFBundlePackageType</key><string>" + type + "</string>";
    if (!sdef.empty())
        info += "<key>OSAScriptingDefinition</key><string>" + sdef + "</string>";
    testsupport::WriteFileBytes(path / "Contents/Info.plist", info + "</dict></plist>\n");
    return path;
}

class BundleTermsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InstallComponentBundle(); }

    // Compiles the script into a file, as a user stores one.
    HostRun Compile(const std::string& source)
    {
        return RunHost({"-o", (folder_ / "compiled.scpt").string(), "-e", source}, {}, kSeconds);
    }

    static long PeakChildResidentKiB()
    {
        rusage children {};
        return ::getrusage(RUSAGE_CHILDREN, &children) == 0 ? children.ru_maxrss : 0;
    }

    fs::path folder_ = testsupport::MakeScratchFolder("bundle-terms");
};

}  // namespace

TEST_F(BundleTermsTest, AFIFOPackageInfoOrAHugeDefinitionEndsTheCompileAtOnce)
{
    // No type in its Info.plist: the compile looks in its PkgInfo for its creator.
    const fs::path fifo = MakeBundle(folder_ / "Fifo.app", "", "");
    ASSERT_EQ(::mkfifo((fifo / "Contents/PkgInfo").c_str(), 0600), 0);
    const fs::path huge = MakeBundle(folder_ / "Huge.app", "APPL", "Huge.sdef");
    testsupport::WriteFileBytes(huge / "Contents/Resources/Huge.sdef", "");
    fs::resize_file(huge / "Contents/Resources/Huge.sdef", std::uintmax_t(1) << 30);

    for (const fs::path& application : {fifo, huge}) {
        SCOPED_TRACE(application.filename().string());
        const HostRun run = Compile("tell application \"" + application.string() + "\" to get name");
        EXPECT_FALSE(run.timedOut);
    }
    EXPECT_LT(PeakChildResidentKiB(), kPeakResidentKiB);
}

TEST_F(BundleTermsTest, ADefinitionLinkedInFromOutsideItsBundleLendsNoTerms)
{
    const fs::path outside = folder_ / "outside.sdef";
    testsupport::WriteFileBytes(outside, kOutsideTerms);

    // An application's.
    const fs::path pad = MakeBundle(folder_ / "LinkPad.app", "APPL", "LinkPad.sdef");
    fs::create_symlink(outside, pad / "Contents/Resources/LinkPad.sdef");
    HostRun run = Compile("tell application \"" + pad.string() + "\" to get leakedprop of leakedclass 1");
    EXPECT_FALSE(run.timedOut);
    EXPECT_NE(run.exitCode, 0) << "compiled with the outside terms";
    EXPECT_FALSE(fs::exists(folder_ / "compiled.scpt"));

    // A scripting addition's, in the user's Scripting Additions folder.
    const fs::path additions = Files::FolderPathForType(kUserDomain, kScriptingAdditionsFolderType);
    ASSERT_FALSE(additions.empty());
    const fs::path addition = MakeBundle(additions / "Leak.osax", "osax", "Leak.sdef");
    fs::create_symlink(outside, addition / "Contents/Resources/Leak.sdef");
    run = Compile("leakcommand \"x\"");
    fs::remove_all(addition);
    EXPECT_FALSE(run.timedOut);
    EXPECT_NE(run.exitCode, 0) << "compiled with the outside terms";
    EXPECT_FALSE(fs::exists(folder_ / "compiled.scpt"));
}
