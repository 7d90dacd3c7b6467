// The one rule for reading a file of a bundle, a package or a sidecar, on crafted bundles:
// links out of the bundle (of the file or of a folder on its way), FIFOs, devices and huge
// sparse files are refused at once, before anything is read; and a resource map looked for in
// a data fork is never read from such a file either.

#include "CarbonCore/MacErrors.h"
#include "Files/BundleFiles.h"
#include "Files/ResourceMap.h"
#include "Files/Resources.h"

#include "FilesTestSupport.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kLimit = 1u << 20;

// A sparse file of `size` bytes: nothing of it is on disk.
void MakeSparseFile(const fs::path& path, off_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

// An application bundle with every trap a reader may fall into, and a secret beside it.
struct CraftedBundle {
    fs::path root;
    fs::path outside;

    CraftedBundle()
    {
        const fs::path folder = testsupport::MakeScratchFolder("crafted");
        root = folder / "Evil.app";
        outside = folder / "Outside";
        fs::create_directories(root / "Contents/Resources/Scripts");
        fs::create_directories(outside);
        testsupport::WriteFileBytes(outside / "secret.txt", "secret");
        testsupport::WriteFileBytes(root / "Contents/Info.plist", "<plist/>");
        testsupport::WriteFileBytes(root / "Contents/Resources/Scripts/main.recover.txt", "own text");
        fs::create_symlink(root / "Contents/Resources/Scripts", root / "Contents/Resources/Linked");
        fs::create_symlink("/dev/zero", root / "Contents/Resources/Zero.rsrc");
        ::mkfifo((root / "Contents/PkgInfo").c_str(), 0600);
        MakeSparseFile(root / "Contents/Resources/Huge.sdef", off_t(1) << 30);
        fs::create_symlink(outside / "secret.txt", root / "Contents/Resources/Secret.sdef");
        fs::create_symlink(outside, root / "Contents/Resources/en.lproj");
        fs::create_symlink("../../..", root / "Contents/Resources/Up");
    }
};

TEST(BundleFiles, OnlyRegularFilesOfAFittingSizeInsideTheBundleAreRead)
{
    const CraftedBundle bundle;
    const struct {
        const char* relative;
        OSErr status;
    } cases[] = {
        {"Contents/Resources/Scripts/main.recover.txt", noErr},
        {"Contents/Resources/Linked/main.recover.txt", noErr},  // a link that stays inside
        {"Contents/Resources/Scripts/../Scripts/main.recover.txt", noErr},
        {"Contents/Resources/Missing.txt", fnfErr},
        {"Contents/Resources/Zero.rsrc", permErr},  // a link out of the bundle, to a device
        {"Contents/PkgInfo", notAFileErr},          // a FIFO: never waited on
        {"Contents/Resources/Scripts", notAFileErr},
        {"Contents/Resources/Huge.sdef", fsDataTooBigErr},
        {"Contents/Resources/Secret.sdef", permErr},
        {"Contents/Resources/en.lproj/secret.txt", permErr},  // a linked folder out of it
        {"Contents/Resources/Up/Outside/secret.txt", permErr},
        {"", permErr},  // the bundle itself
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relative);
        const std::string path = (bundle.root / c.relative).string();
        std::string bytes = "untouched";
        EXPECT_EQ(Files::ReadBundleFile(bundle.root.string(), path, kLimit, bytes), c.status);
        EXPECT_EQ(Files::CheckBundleFile(bundle.root.string(), path, kLimit), c.status);
        EXPECT_EQ(bytes, c.status == noErr ? "own text" : "untouched");
        EXPECT_EQ(Files::LiesInsideBundle(bundle.root.string(), path), c.status != fnfErr && c.status != permErr);
    }
    // Reached through a link to it, the bundle is the same bundle.
    const fs::path alias = bundle.root.parent_path() / "Alias.app";
    fs::create_symlink(bundle.root, alias);
    std::string bytes;
    EXPECT_EQ(Files::ReadBundleFile(alias.string(), (alias / "Contents/Resources/Scripts/main.recover.txt").string(),
                                    kLimit, bytes),
              noErr);
    EXPECT_EQ(bytes, "own text");
}

TEST(BundleFiles, ARegularFileReadIsRefusedForDevicesFIFOsAndHugeFilesAlike)
{
    const CraftedBundle bundle;
    std::string bytes;
    EXPECT_EQ(Files::ReadRegularFile("/dev/zero", kLimit, bytes), notAFileErr);
    EXPECT_EQ(Files::ReadRegularFile((bundle.root / "Contents/PkgInfo").string(), kLimit, bytes), notAFileErr);
    EXPECT_EQ(Files::ReadRegularFile((bundle.root / "Contents/Resources/Huge.sdef").string(), kLimit, bytes),
              fsDataTooBigErr);
    EXPECT_TRUE(bytes.empty());
}

// Opening a resource map falls back on one kept in the data fork. That fork is read only from
// a regular file no larger than a map can be: a 1 GB file or a FIFO holds no map, and is
// neither read whole nor waited on.
TEST(BundleFiles, AMapInTheDataForkIsNeverLookedForInHugeFilesOrFIFOs)
{
    const CraftedBundle bundle;
    const fs::path folder = bundle.root.parent_path();
    MakeSparseFile(folder / "huge.scpt", off_t(1) << 30);
    ::mkfifo((folder / "fifo.scpt").c_str(), 0600);
    for (const char* name : {"huge.scpt", "fifo.scpt"}) {
        SCOPED_TRACE(name);
        const FSRef ref = filestest::RefFor(folder / name);
        ResFileRefNum refNum = kResFileNotOpened;
        EXPECT_EQ(FSOpenResourceFile(&ref, 0, nullptr, fsRdPerm, &refNum), mapReadErr);
        EXPECT_EQ(refNum, kResFileNotOpened);
    }
    // A real map in a data fork still opens.
    std::string map;
    ASSERT_EQ(Files::WriteResourceMap({0, {{FOUR_CHAR_CODE("TEXT"), {{128, "", 0, "text"}}}}}, map), noErr);
    testsupport::WriteFileBytes(folder / "map.rsrc", map);
    const FSRef ref = filestest::RefFor(folder / "map.rsrc");
    ResFileRefNum refNum = kResFileNotOpened;
    ASSERT_EQ(FSOpenResourceFile(&ref, 0, nullptr, fsRdPerm, &refNum), noErr);
    CloseResFile(refNum);
}

}  // namespace
