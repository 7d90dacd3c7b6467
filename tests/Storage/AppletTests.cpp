// Applets and droplets written by the script-file classes and started as real programs
// through Launch Services: their handlers write what they got into a file the test reads,
// and a stay-open droplet takes further documents and its quit over the Apple-event transport.
#include "AppletFixture.h"

#include "storage/CDropletScriptFile.h"
#include "storage/ScriptFileIO.h"

#include "support/ScratchFolder.h"

#include "CarbonCore/MacErrors.h"
#include "Files/Resources.h"
#include "Foundation/PropertyList.h"
#include "services/ApplicationResources.h"

#include <QProcess>

#include <sys/stat.h>

namespace storagetests {
namespace {

// Leaves out kWriteRunOnly and kWrite32BitOnly, which tests pass on their own where they need
// them.
constexpr unsigned kAllParts = kWriteContents | kWriteDescription | kWriteLibraries | kWriteExpressions;

class AppletTest : public AppletFixture {};

// Follows one applet from the save through its Finder information, mode bits and a run to
// reopening it. The script has a run handler and no open handler, which is why the creator is
// 'aplt' and not 'dplt'.
TEST_F(AppletTest, AnAppletRunsItsScriptAsAProgramAndReadsBack)
{
    const fs::path out = folder / "out.txt";
    auto document = CompiledDocument("on run\r" + WriteLine(out, "\"ran\"") + "\rend run");
    document->settings.description = "Says hello";
    document->settings.expressions = {"x"};
    // The two booleans before the parts are the start-up screen and staying open, as the settings
    // read back at the end show.
    ASSERT_TRUE(WriteScriptFile(*document, FolderSpec(folder), "Hello", kCarbonApplet, kLineEndingsCR, true, false,
                                kAllParts, nullptr));
    const fs::path applet = folder / "Hello";

    EXPECT_EQ(GetScriptFileKind(SpecOf(applet)), kCarbonApplet);
    const FinderInfo info = SpecOf(applet).GetFinderInfo();
    EXPECT_EQ(info.file.fileType, Code("APPL"));
    EXPECT_EQ(info.file.fileCreator, Code("aplt"));
    // The mask picks two Finder flags: 0x2000, has bundle, must be set, and 0x0100, has been
    // inited, must be clear.
    EXPECT_EQ(info.file.finderFlags & 0x2100, 0x2000);
    struct stat status {};
    ASSERT_EQ(::stat(applet.c_str(), &status), 0);
    // Execute permission is wanted for owner, group and others alike; one missing bit makes the
    // masked value differ from 0111.
    EXPECT_EQ(status.st_mode & 0111, 0111);
    // The expected resource is 26 bytes long: 0x80 first, then 25 zeros.
    QByteArray size(26, '\0');
    size[0] = char(0x80);
    EXPECT_EQ(ResourceOf(applet, "scsz", 0), size);

    const pid_t pid = Launch(applet, {});
    ASSERT_GT(pid, 0);
    // The output is read after the process has ended, so the handler has finished writing by then.
    EXPECT_TRUE(WaitForEnd(pid));
    EXPECT_EQ(testsupport::ReadFileBytes(out), "ran\n");
    // The start-up screen showed the description and was answered with Run.
    EXPECT_EQ(AlertLog(), "Hello | Says hello | Run, Quit\n");

    auto reopened = EmptyDocument();
    EXPECT_EQ(ReadScriptFile(SpecOf(applet), *reopened, false), kCarbonApplet);
    EXPECT_EQ(reopened->settings.description, "Says hello");
    EXPECT_EQ(reopened->settings.expressions, QStringList{"x"});
    EXPECT_TRUE(reopened->settings.showStartup);
    EXPECT_FALSE(reopened->settings.stayOpen);
}

// The order of the steps matters: the documents given at launch must be written out before the
// open event is sent, or the lines in the file could come in another order. The output file grows
// by appending, so each wait compares the whole text so far.
TEST_F(AppletTest, AStayOpenDropletTakesItsDocumentsThenOdocEventsThenQuit)
{
    const fs::path out = folder / "out.txt";
    const std::string script = "on open theItems\r"
                               "repeat with anItem in theItems\r" +
                               WriteLine(out, "POSIX path of anItem") +
                               "\rend repeat\r"
                               "end open\r"
                               "on quit\r" +
                               WriteLine(out, "\"quit\"") + "\rend quit";
    auto document = CompiledDocument(script);
    ASSERT_TRUE(WriteScriptFile(*document, FolderSpec(folder), "Drop", kCarbonApplet, kLineEndingsCR, false, true,
                                kAllParts, nullptr));
    const fs::path droplet = folder / "Drop";
    // The open handler in the script turns the creator into 'dplt'; the kind stays that of an
    // applet.
    EXPECT_EQ(SpecOf(droplet).GetFinderInfo().file.fileCreator, Code("dplt"));
    EXPECT_EQ(GetScriptFileKind(SpecOf(droplet)), kCarbonApplet);

    // The name with a space shows that a document arrives as one item and is not split on its way
    // through the launch arguments.
    const fs::path one = folder / "one.txt", two = folder / "two words.txt", three = folder / "three.txt";
    for (const fs::path& item : {one, two, three})
        testsupport::WriteFileBytes(item, "x");
    const pid_t pid = Launch(droplet, {one, two});
    ASSERT_GT(pid, 0);
    // Events can be sent once the process has a port; the launch alone does not promise that.
    ASSERT_TRUE(WaitForPort(pid));
    ASSERT_TRUE(WaitForText(out, one.string() + "\n" + two.string() + "\n"));

    EXPECT_EQ(SendOpen(pid, {three}), noErr);
    ASSERT_TRUE(WaitForText(out, one.string() + "\n" + two.string() + "\n" + three.string() + "\n"));
    // The quit handler has no `continue quit`, yet the applet is expected to end after writing its
    // line.
    EXPECT_EQ(SendQuit(pid), noErr);
    EXPECT_TRUE(WaitForEnd(pid));
    EXPECT_EQ(testsupport::ReadFileBytes(out), one.string() + "\n" + two.string() + "\n" + three.string() + "\nquit\n");
    // There was no start-up screen and no script error, so nothing may be in the log.
    EXPECT_EQ(AlertLog(), "");
}

// A stay-open applet whose handlers are named by raw event codes answers those events when
// another process's script sends them, its parameters bound by their keywords.
TEST_F(AppletTest, AStayOpenAppletAnswersEventsItsHandlersNameByRawCodes)
{
    const fs::path out = folder / "out.txt";
    // The eight characters of a raw event are its class and its id, four each: 'daDU' and 'EDsv'.
    // The parameter is named by the keyword 'kfil', so it is bound by that code and not by its
    // position.
    const std::string script = "on «event daDUEDsv» theText given «class kfil»:theName\r" +
                               WriteLine(out, "\"saved \" & theName & \": \" & theText") +
                               "\rreturn length of theText\r"
                               "end «event daDUEDsv»\r"
                               "on «event daDUEDcl» given «class kfil»:theName\r" +
                               WriteLine(out, "\"closed \" & theName") + "\rend «event daDUEDcl»";
    auto document = CompiledDocument(script);
    ASSERT_TRUE(WriteScriptFile(*document, FolderSpec(folder), "Owner", kCarbonApplet, kLineEndingsCR, false, true,
                                kAllParts, nullptr));
    const fs::path applet = folder / "Owner";
    const pid_t pid = Launch(applet, {});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForPort(pid));

    // Runs one command in a separate script host that addresses the applet by its path, and gives
    // back what the host printed, without the line end. The limit of 60 s is for the whole client,
    // and a failing command shows its error text in the test output.
    auto send = [&](const std::string& command) {
        QProcess client;
        client.start(QStringLiteral(OSASCRIPT_HOST),
                     {"-e", QString::fromStdString("tell application \"" + applet.string() + "\" to " + command)});
        EXPECT_TRUE(client.waitForFinished(60000));
        EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();
        return client.readAllStandardOutput().trimmed().toStdString();
    };
    // The text is passed as data although it reads like a command. The handler returns its length:
    // 7 for "display", 6 for "dialog", 1 for the digit and 2 spaces make 16.
    EXPECT_EQ(send("«event daDUEDsv» \"display dialog 1\" given «class kfil»:\"Doc\""), "16");
    ASSERT_TRUE(WaitForText(out, "saved Doc: display dialog 1\n"));
    // This handler has no return statement, and the client is expected to print nothing.
    EXPECT_EQ(send("«event daDUEDcl» given «class kfil»:\"Doc\""), "");
    ASSERT_TRUE(WaitForText(out, "saved Doc: display dialog 1\nclosed Doc\n"));

    EXPECT_EQ(SendQuit(pid), noErr);
    EXPECT_TRUE(WaitForEnd(pid));
    EXPECT_EQ(AlertLog(), "");
}

// The error's message and number are joined in the alert's first field, "Nothing to do (42)"; the
// applet's name and the button follow. With the start-up screen off this is the one line in the
// log.
TEST_F(AppletTest, AScriptErrorIsShownInAnAlert)
{
    auto document = CompiledDocument("error \"Nothing to do\" number 42");
    ASSERT_TRUE(WriteScriptFile(*document, FolderSpec(folder), "Broken", kCarbonApplet, kLineEndingsCR, false, false,
                                kAllParts, nullptr));
    const pid_t pid = Launch(folder / "Broken", {});
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(WaitForEnd(pid));
    EXPECT_EQ(AlertLog(), "Nothing to do (42) | Broken | OK\n");
}

// Saves over the same applet twice: first a run-only save that must succeed and drop what it was
// not asked to write, then a save that fails and must leave no trace.
TEST_F(AppletTest, ASaveOverAnAppletReplacesItOnlyWhenComplete)
{
    const fs::path applet = folder / "Tool";
    auto first = CompiledDocument("return 1");
    first->settings.expressions = {"old"};
    ASSERT_TRUE(WriteScriptFile(*first, FolderSpec(folder), "Tool", kCarbonApplet, kLineEndingsCR, true, false, kAllParts,
                                nullptr));
    FinderInfo info = SpecOf(applet).GetFinderInfo();
    info.file.finderFlags = 0x0500;  // has been inited, and a flag of the user's
    SpecOf(applet).SetFinderInfo(info);

    // A run-only save over it keeps the original's flags (has been inited cleared), its
    // expressions no longer, and none of its source.
    const CFileSpec original = SpecOf(applet);
    auto second = CompiledDocument("return 2");
    ASSERT_TRUE(WriteScriptFile(*second, FolderSpec(folder), "Tool", kCarbonApplet, kLineEndingsCR, true, false,
                                kWriteContents | kWriteRunOnly, &original));
    // The user's 0x0400 survives from 0x0500, 0x0100 is cleared and the applet's own 0x2000 is
    // added: 0x2400.
    EXPECT_EQ(SpecOf(applet).GetFinderInfo().file.finderFlags, 0x2400);
    // The first save stored "old" here. The second was not given kWriteExpressions, so carrying
    // over the original's resources must not bring it back.
    EXPECT_FALSE(ResourceOf(applet, "DBGE", 128).has_value());
    EXPECT_FALSE(ResourceOf(applet, "TEXT", 2001).has_value());
    EXPECT_FALSE(ResourceOf(applet, "RTF ", 2000).has_value());
    AnswerAlerts(AppKit::AlertFirstButtonReturn);
    auto reopened = EmptyDocument();
    // Failures leave the storage code as a thrown `long` status.
    EXPECT_THROW(ReadScriptFile(SpecOf(applet), *reopened, false), long);
    EXPECT_EQ(alerts.value(0), "Cannot Open Run-Only Script");

    // Without the templates the save fails with resNotFound and leaves the applet as it was.
    const auto before = Snapshot(applet);
    WithoutTemplates([&] {
        long status = 0;
        // Caught inside the body, because an exception passing through WithoutTemplates would skip
        // the steps that restore the program's resource file.
        try {
            WriteScriptFile(*first, FolderSpec(folder), "Tool", kCarbonApplet, kLineEndingsCR, true, false, kAllParts,
                            &original);
        } catch (long thrown) {
            status = thrown;
        }
        EXPECT_EQ(status, resNotFound);
    });
    EXPECT_EQ(Snapshot(applet), before);
    // The applet and its "._" sidecar are the whole folder, so the failed save left no
    // half-written file behind.
    EXPECT_EQ(Listing(folder), (std::vector<std::string>{"._Tool", "Tool"}));
}

}  // namespace
}  // namespace storagetests

namespace storagetests {
namespace {

// A list that stays unset turns into an empty map, so a missing or unreadable file shows up as
// failed comparisons in the tests.
QVariantMap InfoListOf(const fs::path& package)
{
    QVariant list;
    Foundation::ReadPropertyListFile(QString::fromStdString((package / "Contents/Info.plist").string()), list);
    return list.toMap();
}

// The same package is first a 32-bit droplet and then saved over as a stay-open applet. The second
// save has to renew what belongs to the applet, such as executable, creator and architecture keys,
// while keeping what was added to the package in between.
TEST_F(AppletTest, ABundleDropletRunsAndReadsBackAndASaveOverItKeepsWhatItHeld)
{
    const fs::path out = folder / "out.txt";
    auto droplet = CompiledDocument("on open theItems\r"
                                    "repeat with anItem in theItems\r" +
                                    WriteLine(out, "POSIX path of anItem") + "\rend repeat\rend open");
    ASSERT_TRUE(WriteScriptFile(*droplet, FolderSpec(folder), "Drop.app", kBundleApplet, kLineEndingsCR, false, false,
                                kAllParts | kWrite32BitOnly, nullptr));
    const fs::path package = folder / "Drop.app";
    EXPECT_EQ(GetScriptFileKind(SpecOf(package)), kBundleApplet);
    QVariantMap info = InfoListOf(package);
    EXPECT_EQ(info.value("CFBundleExecutable"), "droplet");
    EXPECT_EQ(info.value("CFBundleName"), "Drop");
    // The 32-bit architectures stand before the 64-bit ones; this order is how the setting is kept
    // in the package.
    EXPECT_EQ(info.value("LSArchitecturePriority"), (QVariantList{"i386", "ppc", "x86_64", "ppc64"}));
    // Type and creator in a row, 'APPL' and 'dplt', the latter again because of the open handler.
    EXPECT_EQ(testsupport::ReadFileBytes(package / "Contents/PkgInfo"), "APPLdplt");

    const fs::path one = folder / "one.txt", two = folder / "two.txt";
    testsupport::WriteFileBytes(one, "1");
    testsupport::WriteFileBytes(two, "2");
    pid_t pid = Launch(package, {one, two});
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(WaitForEnd(pid));
    EXPECT_EQ(testsupport::ReadFileBytes(out), one.string() + "\n" + two.string() + "\n");
    EXPECT_EQ(AlertLog(), "");

    auto reopened = EmptyDocument();
    EXPECT_EQ(ReadScriptFile(SpecOf(package), *reopened, false), kBundleApplet);
    EXPECT_FALSE(reopened->settings.showStartup);
    EXPECT_FALSE(reopened->settings.stayOpen);
    EXPECT_TRUE(reopened->settings.only32Bit);

    // What the user put into the package stays: their keys and the applet's identity, their
    // files, and a link as a link. The new applet keeps its own executable.
    info.insert("CFBundleIdentifier", "org.example.drop");
    info.insert("MyKey", "mine");
    Foundation::WritePropertyListFile(QString::fromStdString((package / "Contents/Info.plist").string()), info);
    testsupport::WriteFileBytes(package / "Contents/Resources/extra.txt", "extra");
    // A copy that followed links would leave a regular file here, and the check with is_symlink
    // would fail.
    fs::create_symlink(folder / "out.txt", package / "Contents/Resources/link");
    // The droplet's lines are cleared, as the script appends and the last wait expects exactly
    // "ran\n".
    testsupport::WriteFileBytes(out, "");
    auto applet = CompiledDocument("on run\r" + WriteLine(out, "\"ran\"") + "\rend run");
    const CFileSpec original = SpecOf(package);
    // kWrite32BitOnly is no longer among the parts, so the priority key of the first save must go
    // although the other keys of the list are kept.
    ASSERT_TRUE(WriteScriptFile(*applet, FolderSpec(folder), "Drop.app", kBundleApplet, kLineEndingsCR, false, true,
                                kAllParts, &original));
    info = InfoListOf(package);
    EXPECT_EQ(info.value("CFBundleExecutable"), "applet");
    EXPECT_EQ(info.value("CFBundleIdentifier"), "org.example.drop");
    EXPECT_EQ(info.value("MyKey"), "mine");
    EXPECT_FALSE(info.contains("LSArchitecturePriority"));
    EXPECT_EQ(info.value("LSMinimumSystemVersionByArchitecture").toMap().value("x86_64"), "10.6");
    EXPECT_EQ(testsupport::ReadFileBytes(package / "Contents/Resources/extra.txt"), "extra");
    EXPECT_TRUE(fs::is_symlink(package / "Contents/Resources/link"));
    EXPECT_EQ(testsupport::ReadFileBytes(package / "Contents/PkgInfo"), "APPLaplt");

    reopened = EmptyDocument();
    EXPECT_EQ(ReadScriptFile(SpecOf(package), *reopened, false), kBundleApplet);
    EXPECT_TRUE(reopened->settings.stayOpen);
    EXPECT_FALSE(reopened->settings.only32Bit);

    // A stay-open applet: it runs, waits for events, and quits when asked.
    pid = Launch(package, {});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForPort(pid));
    ASSERT_TRUE(WaitForText(out, "ran\n"));
    EXPECT_EQ(SendQuit(pid), noErr);
    EXPECT_TRUE(WaitForEnd(pid));
}

}  // namespace
}  // namespace storagetests
