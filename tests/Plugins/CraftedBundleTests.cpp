// The preview, thumbnail and metadata host (which a file manager runs by itself on any file a
// user merely looks at) given crafted bundles and files: resource maps that are links to a
// device or out of the bundle, FIFOs, huge sparse files, linked language folders. Each run
// must end at once, never hold much in memory, and show nothing from outside the bundle.

#include "PluginTestSupport.h"

#include "CarbonCore/FourCharCode.h"
#include "Files/ResourceMap.h"
#include "Foundation/PropertyList.h"
#include "support/ScratchFolder.h"

#include <QDir>
#include <QFile>
#include <QVariantMap>
#include <gtest/gtest.h>

#include <filesystem>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using plugintests::RunHost;

namespace {

namespace fs = std::filesystem;

// What the host may map: only a flood (a device read without end) reaches it.
constexpr qint64 kAddressSpace = qint64(4) << 30;
// What the host may have in memory at its peak: far less than any huge file read whole.
constexpr long kPeakResidentKiB = 300 * 1024;
constexpr const char* kSecret = "SECRET";

void MakeSparseFile(const fs::path& path, off_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

// A resource map in a file's data fork, as an applet bundle keeps it: a compiled script and
// the texts the plug-ins show.
std::string AppletMap(const std::string& text)
{
    Files::ResourceMapContents contents;
    contents.types = {{FOUR_CHAR_CODE("scpt"), {{128, "", 0, "compiled"}}},
                      {FOUR_CHAR_CODE("TEXT"), {{2000, "", 0, text + " source"}, {1128, "", 0, text + " description"}}}};
    std::string bytes;
    EXPECT_EQ(Files::WriteResourceMap(contents, bytes), noErr);
    return bytes;
}

// "<name>.app", an applet whose resource map is "Contents/Resources/<name>.rsrc".
fs::path MakeApplet(const fs::path& folder, const std::string& name)
{
    const fs::path root = folder / (name + ".app");
    fs::create_directories(root / "Contents/Resources");
    const QVariantMap info{{QStringLiteral("CFBundlePackageType"), QStringLiteral("APPL")},
                           {QStringLiteral("CFBundleSignature"), QStringLiteral("aplt")}};
    EXPECT_EQ(Foundation::WritePropertyListFile(QString::fromStdString((root / "Contents/Info.plist").string()), info),
              noErr);
    return root;
}

// The crafted items, made once per run in a scratch folder.
const fs::path& CraftedFolder()
{
    static const fs::path folder = [] {
        const fs::path folder = testsupport::MakeScratchFolder("crafted");
        const fs::path outside = folder / "outside";
        fs::create_directories(outside / "en.lproj");
        testsupport::WriteFileBytes(outside / "secret.rsrc", AppletMap(kSecret));
        testsupport::WriteFileBytes(outside / "en.lproj/LinkedLanguage.rsrc", AppletMap(kSecret));

        fs::create_symlink("/dev/zero", MakeApplet(folder, "Zero") / "Contents/Resources/Zero.rsrc");
        ::mkfifo((MakeApplet(folder, "Fifo") / "Contents/Resources/Fifo.rsrc").c_str(), 0600);
        MakeSparseFile(MakeApplet(folder, "Huge") / "Contents/Resources/Huge.rsrc", off_t(1) << 30);
        fs::create_symlink(outside / "secret.rsrc", MakeApplet(folder, "Linked") / "Contents/Resources/Linked.rsrc");
        fs::create_symlink(outside / "en.lproj", MakeApplet(folder, "LinkedLanguage") / "Contents/Resources/en.lproj");
        // The applet's own map still shows.
        testsupport::WriteFileBytes(MakeApplet(folder, "Own") / "Contents/Resources/Own.rsrc", AppletMap("OWN"));

        // A script bundle whose PkgInfo is a FIFO (its Info.plist names no type, so it is read).
        const fs::path pkg = folder / "FifoPkgInfo.scptd";
        fs::create_directories(pkg / "Contents/Resources/Scripts");
        testsupport::WriteFileBytes(pkg / "Contents/Resources/Scripts/main.scpt",
                                    std::string("compiled script body\xFA\xDE\xDE\xAD"));
        testsupport::WriteFileBytes(pkg / "Contents/Resources/Scripts/main.recover.txt", "own bundle text");
        ::mkfifo((pkg / "Contents/PkgInfo").c_str(), 0600);

        // A 1 GB compiled script whose sidecar holds no resource fork: its map is looked for
        // in the data fork.
        MakeSparseFile(folder / "huge.scpt", off_t(1) << 30);
        testsupport::WriteFileBytes(folder / "._huge.scpt",
            std::string("\x00\x05\x16\x07\x00\x02\x00\x00", 8) + std::string(16, '\0') + std::string(2, '\0'));
        return folder;
    }();
    return folder;
}

QString Crafted(const char* name)
{
    return QString::fromStdString((CraftedFolder() / name).string());
}

struct CraftedCase {
    const char* file;
    int previewExit;
    const char* previewContains;  // null: no preview
    int metadataExit;
};

class CraftedItem : public testing::TestWithParam<CraftedCase> {};

TEST_P(CraftedItem, PreviewThumbnailAndMetadataEndAtOnceAndShowNothingFromOutside)
{
    const CraftedCase& c = GetParam();
    const QString out = Crafted("preview.out");
    QFile::remove(out);
    const auto preview = RunHost({QStringLiteral("preview"), Crafted(c.file), out}, kAddressSpace);
    ASSERT_FALSE(preview.crashed) << c.file;
    EXPECT_EQ(preview.exitCode, c.previewExit) << preview.err.constData();
    QFile written(out);
    const QByteArray bytes = written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
    if (c.previewContains)
        EXPECT_TRUE(bytes.contains(c.previewContains)) << bytes.constData();
    else
        EXPECT_FALSE(written.exists()) << bytes.left(200).constData();

    const QString png = Crafted("thumbnail.png");
    QFile::remove(png);
    const auto thumbnail = RunHost({QStringLiteral("thumbnail"), QStringLiteral("-s"), QStringLiteral("64"),
                                    Crafted(c.file), png}, kAddressSpace);
    ASSERT_FALSE(thumbnail.crashed) << c.file;
    EXPECT_EQ(QFile::exists(png), c.previewContains != nullptr) << thumbnail.err.constData();

    const auto metadata = RunHost({QStringLiteral("metadata"), Crafted(c.file)}, kAddressSpace);
    ASSERT_FALSE(metadata.crashed) << c.file;
    EXPECT_EQ(metadata.exitCode, c.metadataExit) << metadata.err.constData();
    EXPECT_FALSE(metadata.out.contains(kSecret)) << metadata.out.constData();

    // Each case runs in a test program of its own: its children are these three runs.
    rusage children {};
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &children), 0);
    EXPECT_LT(children.ru_maxrss, kPeakResidentKiB);
}

INSTANTIATE_TEST_SUITE_P(
    Crafted, CraftedItem,
    testing::Values(
        CraftedCase{"Own.app", 0, "OWN source", 0},
        // A map that is a device, a FIFO, a huge file, a link out of the bundle, or in a
        // language folder that is a link out of it, is no map: the applet's resources cannot
        // be opened (a failure the host reports, -43).
        CraftedCase{"Zero.app", 1, nullptr, 1},
        CraftedCase{"Fifo.app", 1, nullptr, 1},
        CraftedCase{"Huge.app", 1, nullptr, 1},
        CraftedCase{"Linked.app", 1, nullptr, 1},
        CraftedCase{"LinkedLanguage.app", 1, nullptr, 1},
        CraftedCase{"FifoPkgInfo.scptd", 0, "own bundle text", 0},
        // The data fork is not read whole for a map it cannot hold.
        CraftedCase{"huge.scpt", 0, nullptr, 1}),
    [](const testing::TestParamInfo<CraftedCase>& info) {
        std::string name = info.param.file;
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

}  // namespace
