// HFS-style paths and the configurable volume name.

#include "Files/HFSPaths.h"

#include "CarbonCore/MacErrors.h"

#include <gtest/gtest.h>

using namespace Files;

TEST(HFSPaths, ConvertBothWays)
{
    // Each pair is checked in both directions. A colon inside a POSIX name would read as a
    // separator in an HFS path, so it is swapped for a slash: "12:30 notes" becomes "12/30 notes"
    // and comes back unchanged.
    const struct {
        std::string posix;
        std::string hfs;
    } pairs[] = {
        {"/", "Macintosh HD:"},
        {"/Users/me/file.txt", "Macintosh HD:Users:me:file.txt"},
        {"/tmp/12:30 notes", "Macintosh HD:tmp:12/30 notes"},
    };
    for (const auto& pair : pairs) {
        std::string hfs, posix;
        EXPECT_EQ(PosixPathToHFSPath(pair.posix, hfs), noErr);
        EXPECT_EQ(hfs, pair.hfs);
        EXPECT_EQ(HFSPathToPosixPath(pair.hfs, posix), noErr);
        EXPECT_EQ(posix, pair.posix);
    }
}

TEST(HFSPaths, AcceptedAndRefusedForms)
{
    // Another volume's name gives nsvErr, while a leading colon, an empty component or a ".."
    // component makes the path malformed and gives bdNamErr.
    const struct {
        std::string hfs;
        OSStatus status;
        std::string posix;
    } cases[] = {
        {"Macintosh HD", noErr, "/"},
        {"Macintosh HD:Applications:", noErr, "/Applications"},   // a folder's trailing colon
        {"Other Disk:file", nsvErr, ""},
        {":relative:path", bdNamErr, ""},
        {"", bdNamErr, ""},
        {"Macintosh HD:a::b", bdNamErr, ""},
        {"Macintosh HD:..:etc", bdNamErr, ""},
    };
    for (const auto& c : cases) {
        std::string posix;
        EXPECT_EQ(HFSPathToPosixPath(c.hfs, posix), c.status) << c.hfs;
        if (c.status == noErr) {
            EXPECT_EQ(posix, c.posix);
        }
    }
    std::string hfs;
    EXPECT_EQ(PosixPathToHFSPath("relative/path", hfs), paramErr);
    // Doubled and trailing slashes add no empty components.
    EXPECT_EQ(PosixPathToHFSPath("/a//b/", hfs), noErr);
    EXPECT_EQ(hfs, "Macintosh HD:a:b");
}

TEST(HFSPaths, VolumeNameIsConfigurable)
{
    // The name set here outlasts the test, so it is put back at the end; otherwise later tests in
    // the same process would get nsvErr for "Macintosh HD".
    SetRootVolumeName("Linux Disk");
    std::string hfs, posix;
    EXPECT_EQ(PosixPathToHFSPath("/home", hfs), noErr);
    EXPECT_EQ(hfs, "Linux Disk:home");
    EXPECT_EQ(HFSPathToPosixPath("Linux Disk:home", posix), noErr);
    EXPECT_EQ(HFSPathToPosixPath("Macintosh HD:home", posix), nsvErr);
    SetRootVolumeName("Macintosh HD");
    EXPECT_EQ(RootVolumeName(), "Macintosh HD");
}
