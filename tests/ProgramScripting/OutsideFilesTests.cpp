// Files that a user only opens or looks at, crafted to stall or flood whatever reads them: a
// FIFO without a writer, a link to an endless device, a huge file, a picture kept elsewhere.
// The program shows a dictionary page that names them and osascript-host loads them as
// scripts, each under a time limit and a memory limit: the file is refused at once and none
// of it is read.
#include "ScriptedProgram.h"

#include "Files/Folders.h"
#include "support/ComponentBundles.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A picture of one pixel.
const std::string kPicture(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02"
    "\x00\x00\x00\x90\x77\x53\xde\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00\x00\x03\x01\x01"
    "\x00\xc9\xfe\x92\xef\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    69);

enum class Crafted { PictureElsewhere, Fifo, EndlessDevice, HugeFile };

struct CraftedCase {
    const char* name;
    Crafted kind;
};

void PrintTo(const CraftedCase& crafted, std::ostream* out)
{
    *out << crafted.name;
}

void MakeCrafted(Crafted kind, const fs::path& path)
{
    switch (kind) {
    case Crafted::PictureElsewhere:
        testsupport::WriteFileBytes(path, kPicture);
        break;
    case Crafted::Fifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        break;
    case Crafted::EndlessDevice:
        fs::create_symlink("/dev/zero", path);
        break;
    case Crafted::HugeFile:
        // Eight gigabytes that take no room on the disk.
        testsupport::WriteFileBytes(path, kPicture);
        fs::resize_file(path, std::uintmax_t(8) << 30);
        break;
    }
}

// Opens of watched files, as the kernel reports them.
class OpenWatch {
public:
    OpenWatch() : mFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~OpenWatch() { ::close(mFd); }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    int Watch(const fs::path& path) { return ::inotify_add_watch(mFd, path.c_str(), IN_OPEN); }

    // Waits at most `seconds` for an open of the watched file `watch`; true once it came.
    bool WaitForOpen(int watch, int seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!Opened(watch)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd ready{mFd, POLLIN, 0};
            ::poll(&ready, 1, int(left.count()));
        }
        return true;
    }

    bool Opened(int watch)
    {
        alignas(inotify_event) char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(mFd, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                mOpened.insert(event->wd);
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return mOpened.count(watch) > 0;
    }

private:
    int mFd;
    std::set<int> mOpened;
};

// The user's stylesheet bundle in place of the built-in one of the same name: a page shows the
// documentation's markup and then a picture that the bundle ships. The path of that picture.
fs::path InstallStylesheetWithPicture()
{
    const fs::path bundle = fs::path(Files::FolderPathForType(kUserDomain, kApplicationSupportFolderType)) /
                            "Traceleaf" / "Dictionary Stylesheets" / "AppleScript.dictSyntax";
    testsupport::WriteFileBytes(bundle / "Contents/Info.plist",
                                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                "<key>CFBundleName</key><string>AppleScript</string>"
                                "<key>CFBundleIdentifier</key><string>test.pictures</string>"
                                "<key>TLStylesheet</key><string>Page.xsl</string></dict></plist>\n");
    testsupport::WriteFileBytes(
        bundle / "Contents/Resources/Page.xsl",
        "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
        "<xsl:output method=\"html\"/><xsl:template match=\"/\"><html><body>"
        "<xsl:for-each select=\"//html//text()\"><xsl:value-of select=\".\" disable-output-escaping=\"yes\"/></xsl:for-each>"
        "<p><img src=\"shown.png\"/></p></body></html></xsl:template></xsl:stylesheet>");
    testsupport::WriteFileBytes(bundle / "Contents/Resources/shown.png", kPicture);
    return bundle / "Contents/Resources/shown.png";
}

class DictionaryPagePictures : public testing::TestWithParam<CraftedCase> {};

TEST_P(DictionaryPagePictures, OnlyThoseOfTheStylesheetBundleAreRead)
{
    const fs::path shownPicture = InstallStylesheetWithPicture();
    const fs::path folder = testsupport::MakeScratchFolder("pictures");
    const fs::path named = folder / "picture.png";
    ASSERT_NO_FATAL_FAILURE(MakeCrafted(GetParam().kind, named));
    const fs::path sdef = folder / "Crafted.sdef";
    testsupport::WriteFileBytes(sdef, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dictionary title=\"Crafted\">"
                                      "<documentation><html><![CDATA[<p>A picture:</p><img src=\"file://" +
                                          named.string() + "\"/>]]></html></documentation>"
                                          "<suite name=\"Crafted Suite\" code=\"Crft\">"
                                          "<command name=\"craft\" code=\"CrftCrft\"/></suite></dictionary>\n");
    OpenWatch opens;
    const int shown = opens.Watch(shownPicture);
    // An endless device is opened by others all the time; what it costs shows in the memory.
    const int watched = GetParam().kind == Crafted::EndlessDevice ? -1 : opens.Watch(named);

    testsupport::ScriptedProgram program;
    std::string error;
    ASSERT_TRUE(program.Start(&error)) << error;
    ASSERT_TRUE(program.process().LimitMemoryGrowth(std::uint64_t(1) << 30));
    const std::uint64_t peakBefore = program.process().PeakResidentBytes();

    const auto opened = program.Run("tell application \"Traceleaf\" to open POSIX file \"" + sdef.string() + "\"");
    ASSERT_TRUE(opened.succeeded()) << opened.error;
    EXPECT_TRUE(opens.WaitForOpen(shown, 60)) << "the page never came to the picture its stylesheet ships";
    if (watched >= 0) {
        EXPECT_FALSE(opens.Opened(watched)) << "the page opened the file its documentation names";
    }
    const auto answer = program.Run("tell application \"Traceleaf\" to count dictionary windows", 30);
    EXPECT_EQ(answer.result, "1") << answer.error;
    EXPECT_LT(program.process().PeakResidentBytes(), peakBefore + (std::uint64_t(256) << 20))
        << "the page read what its documentation names";
    EXPECT_EQ(program.process().AlertLog().join(QLatin1Char('\n')).toStdString(), "") << "the program showed an alert";
}

INSTANTIATE_TEST_SUITE_P(Named, DictionaryPagePictures,
                         testing::Values(CraftedCase{"PictureElsewhere", Crafted::PictureElsewhere},
                                         CraftedCase{"Fifo", Crafted::Fifo},
                                         CraftedCase{"LinkToEndlessDevice", Crafted::EndlessDevice},
                                         CraftedCase{"HugeFile", Crafted::HugeFile}),
                         [](const testing::TestParamInfo<CraftedCase>& info) { return std::string(info.param.name); });

// load script of a file that holds no script fails at once with what is wrong with it.
TEST(LoadScript, RefusesAFileThatIsNoScriptAtOnce)
{
    struct Case {
        const char* what;
        Crafted kind;
        const char* number;
        const char* text;
    };
    const Case cases[] = {
        {"a FIFO", Crafted::Fifo, "(-1302)", "is not a file that holds a script"},
        {"a link to an endless device", Crafted::EndlessDevice, "(-1302)", "is not a file that holds a script"},
        {"a huge file", Crafted::HugeFile, "(-1310)", "is too large to hold a script"},
    };
    const fs::path folder = testsupport::MakeScratchFolder("load-script");
    // Only the client runs here, with the scripting component and additions of a system:
    // load script needs no program.
    testsupport::InstallComponentBundles();
    testsupport::InstallStandardAdditions();
    testsupport::ScriptedProgram client;
    client.setClientMemoryLimit(std::uint64_t(2) << 30);
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = folder / ("script-" + std::to_string(++index) + ".scpt");
        ASSERT_NO_FATAL_FAILURE(MakeCrafted(c.kind, file));
        const auto outcome = client.Run("load script POSIX file \"" + file.string() + "\"", 30);
        EXPECT_NE(outcome.exitStatus, -1) << outcome.error;
        EXPECT_FALSE(outcome.succeeded());
        EXPECT_NE(outcome.error.find(c.number), std::string::npos) << outcome.error;
        EXPECT_NE(outcome.error.find(c.text), std::string::npos) << outcome.error;
    }
}

}  // namespace
