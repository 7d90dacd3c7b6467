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

// A bundle with an executable and an sdef named by its Info.plist, every item dated an hour
// back.
fs::path MakeBundle(const fs::path& folder)
{
    const fs::path bundle = folder / "Terms.osax";
    WriteText(bundle / "Contents/Info.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              "<key>CFBundleExecutable</key><string>terms</string>"
              "<key>OSAScriptingDefinition</key><string>Terms.sdef</string></dict></plist>\n");
    WriteText(bundle / "Contents/MacOS/terms", "");
    WriteText(bundle / "Contents/Resources/Terms.sdef",
              "<dictionary title=\"Terms\"><suite name=\"Terms\" code=\"Trms\"/></dictionary>\n");
    const auto then = fs::file_time_type::clock::now() - std::chrono::hours(1);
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
        const fs::path bundle = MakeBundle(testsupport::MakeScratchFolder("sdef-dates"));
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
    const fs::path bundle = MakeBundle(folder / "before");
    SDEFDictionary dictionary;
    Read(dictionary, bundle);
    fs::create_directories(folder / "after");
    const fs::path moved = folder / "after" / "Terms.osax";
    fs::rename(bundle, moved);
    fs::last_write_time(moved, fs::file_time_type::clock::now() - std::chrono::hours(1));
    EXPECT_FALSE(dictionary.IsOutOfDate());
    MakeNewer(moved / "Contents/Resources/Terms.sdef");
    EXPECT_TRUE(dictionary.IsOutOfDate());
}
