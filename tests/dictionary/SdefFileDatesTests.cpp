// A dictionary read from a bundle is out of date once any part it came from is newer than
// what was read: the sdef, the executable, the Info.plist that names them, also after the
// bundle has moved.

#include "dictionary/SDEFDictionary.h"

#include "support/ScratchFolder.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// An hour back: the date every item of a test's bundle gets, taken once, so that no item is
// dated a second later than the others when the clock turns to the next second between two
// readings of it.
fs::file_time_type AnHourAgo()
{
    return fs::file_time_type::clock::now() - std::chrono::hours(1);
}

// A bundle with an executable and an sdef named by its Info.plist, every item dated `then`.
fs::path MakeBundle(const fs::path& folder, fs::file_time_type then)
{
    const fs::path bundle = folder / "Terms.osax";
    WriteText(bundle / "Contents/Info.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              "<key>CFBundleExecutable</key><string>terms</string>"
              "<key>OSAScriptingDefinition</key><string>Terms.sdef</string></dict></plist>\n");
    WriteText(bundle / "Contents/MacOS/terms", "");
    WriteText(bundle / "Contents/Resources/Terms.sdef",
              "<dictionary title=\"Terms\"><suite name=\"Terms\" code=\"Trms\"/></dictionary>\n");
    fs::last_write_time(bundle, then);
    for (const auto& entry : fs::recursive_directory_iterator(bundle))
        fs::last_write_time(entry.path(), then);
    return bundle;
}

void Read(SDEFDictionary& dictionary, const fs::path& bundle)
{
    std::ifstream stream(bundle / "Contents/Resources/Terms.sdef", std::ios::binary);
    dictionary.SetFile(stream, CFileSpec(QUrl::fromLocalFile(QString::fromStdString(bundle.string()))));
}

void MakeNewer(const fs::path& path)
{
    fs::last_write_time(path, fs::file_time_type::clock::now() + std::chrono::seconds(10));
}

}  // namespace

TEST(SdefFileDates, APartOfTheBundleChangedMakesItOutOfDate)
{
    for (const char* part : {"Contents/Resources/Terms.sdef", "Contents/MacOS/terms", "Contents/Info.plist"}) {
        SCOPED_TRACE(part);
        const fs::path bundle = MakeBundle(testsupport::MakeScratchFolder("sdef-dates"), AnHourAgo());
        SDEFDictionary dictionary;
        Read(dictionary, bundle);
        ASSERT_NE(dictionary.FindSuiteByName(u"Terms"), nullptr);
        EXPECT_FALSE(dictionary.IsOutOfDate());
        MakeNewer(bundle / part);
        EXPECT_TRUE(dictionary.IsOutOfDate());
    }
}

TEST(SdefFileDates, ThePartsAreDatedWhereTheBundleIsNow)
{
    const fs::path folder = testsupport::MakeScratchFolder("sdef-moved");
    const auto then = AnHourAgo();
    const fs::path bundle = MakeBundle(folder / "before", then);
    SDEFDictionary dictionary;
    Read(dictionary, bundle);
    fs::create_directories(folder / "after");
    const fs::path moved = folder / "after" / "Terms.osax";
    fs::rename(bundle, moved);
    // The bundle keeps the date it was read with, also on a file system that dates a folder
    // anew when it moves.
    fs::last_write_time(moved, then);
    EXPECT_FALSE(dictionary.IsOutOfDate());
    MakeNewer(moved / "Contents/Resources/Terms.sdef");
    EXPECT_TRUE(dictionary.IsOutOfDate());
}
