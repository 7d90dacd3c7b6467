// The classifier sorts files by Finder type and creator, forks and bundle layout, asking
// the content type only of files without a type.
#include "StorageFixture.h"

#include "storage/ScriptFileKind.h"

#include "support/ScratchFolder.h"

#include <sys/stat.h>

namespace storagetests {
namespace {

// These four bytes at the end of a data fork mark stored script data in this suite. The tables
// below show the limits: alone, or in reverse order, they leave the file plain text.
const QByteArray kTrailer("\xFA\xDE\xDE\xAD", 4);
// Built from kTrailer, so it must stay below it: globals in one source file are initialized in the
// order they are defined.
const QByteArray kCompiled = QByteArray("stored") + kTrailer;

// One row of a test table. The name is also the file name in the scratch folder, so names must be
// unique within a table and usable as file names. A null type or creator is written as code 0,
// meaning none.
struct KindCase {
    const char* name;
    const char* type;
    const char* creator;
    QByteArray data;
    std::vector<Resource> resources;
    ScriptFileKind kind;
};

class ScriptFileKindTest : public ::testing::Test {
protected:
    void SetUp() override { folder = testsupport::MakeScratchFolder("kinds"); }
    fs::path folder;
};

// Each row writes a real file and classifies it from disk, so the Finder information and the
// resource fork are read back rather than passed in.
TEST_F(ScriptFileKindTest, FilesAreSortedByTypeCreatorAndForks)
{
    const Resource script128{"scpt", 128, "s"};
    // Both IDs of 'scpt' are needed: ID 1 makes even a 'PDF ' file a resource-fork script, while
    // the applet rows carry ID 128.
    const Resource script1{"scpt", 1, "s"};
    const Resource plist{"plst", 0, "p"};
    // An applet counts as Carbon with both CODE resources. With CODE 0 alone, the same file is
    // expected to be a classic applet.
    const Resource code0{"CODE", 0, "c"}, code1{"CODE", 1, "c"};
    const std::vector<KindCase> cases = {
        {"trailer only", "TEXT", nullptr, kTrailer, {}, kTextScript},
        {"text with trailer", "TEXT", nullptr, kCompiled, {}, kDataForkScript},
        {"other byte order", "osas", nullptr, QByteArray("x\xAD\xDE\xDE\xFA", 5), {}, kTextScript},
        {"text with scpt 1", "TEXT", nullptr, "on run", {script1}, kResourceForkScript},
        {"osas without script", "osas", nullptr, "plain", {}, kTextScript},
        {"osas compiled", "osas", "daDU", kCompiled, {}, kDataForkScript},
        {"empty debugger", "asDF", nullptr, "", {}, kOldDebuggerScript},
        {"system debugger", "ssDF", nullptr, "x", {}, kOldDebuggerScript},
        {"droplet without CODE", "APPL", "dplt", "", {script128, plist}, kClassicApplet},
        {"applet without resources", "APPL", "aplt", "", {}, kClassicApplet},
        {"other creator with script", "APPL", "MACS", "", {script128, plist}, kClassicApplet},
        {"other creator without script", "APPL", "MACS", "", {plist}, kNotAScript},
        {"carbon applet", "APPL", "aplt", "", {script128, plist, code0, code1}, kCarbonApplet},
        {"carbon without CODE 1", "APPL", "aplt", "", {script128, plist, code0}, kClassicApplet},
        {"untyped carbon applet", nullptr, nullptr, "", {script128, plist, code0, code1}, kCarbonApplet},
        {"untyped compiled", nullptr, nullptr, kCompiled, {}, kDataForkScript},
        {"untyped text", nullptr, nullptr, "display dialog", {}, kTextScript},
        {"unknown type compiled", "????", nullptr, kCompiled, {}, kDataForkScript},
        {"other type", "PDF ", nullptr, "x", {}, kNotAScript},
        {"other type with script", "PDF ", nullptr, "x", {script1}, kResourceForkScript},
    };
    for (const KindCase& c : cases) {
        const fs::path path = folder / c.name;
        MakeFile(path, c.type, c.creator, c.data, c.resources);
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the row's
        // name tells which one failed.
        EXPECT_EQ(GetScriptFileKind(SpecOf(path)), c.kind) << c.name;
    }
}

// What would open as text must read as text: an executable, an archive or other binary bytes
// are no script (one Save of them as text would write over them), whatever their type says;
// text in UTF-16 with or without a mark, in an 8-bit encoding, or with a few stray control
// characters still is.
TEST_F(ScriptFileKindTest, BinaryBytesAreNoScriptAndTextInAnyEncodingIs)
{
    QByteArray wideLittle, wideBig;
    // Widens each byte to one UTF-16 unit by adding a zero byte: 'r' becomes 72 00 in wideLittle
    // and 00 72 in wideBig. This also works for E9, since the first 256 Unicode characters match
    // Latin-1.
    for (const char c : QByteArray("return \"caf\xE9\"\r")) {
        wideLittle.append(c).append('\0');
        wideBig.append('\0').append(c);
    }
    QByteArray gremlins = "-- a script\nreturn 1\n";
    // Index 3 lies just after "-- ", so the file has a single control character among 22 bytes and
    // still counts as text.
    gremlins.insert(3, '\x01');
    // The counterpart to gremlins: 8 of these 11 bytes are control characters, which is too many
    // for text.
    const QByteArray controls = QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08 ok", 11);
    // Data holding zero bytes is given with an explicit length, because QByteArray would otherwise
    // stop at the first zero. Literals such as "\x7F" "ELF" are split because a hex escape takes
    // in every hex digit that follows, and E is one. The 'TEXT' and 'osas' rows check that a
    // script type does not rescue binary data.
    const std::vector<KindCase> cases = {
        {"executable", nullptr, nullptr, QByteArray("\x7F" "ELF\x02\x01\x01\0\0\0\0binary", 17), {}, kNotAScript},
        {"executable without zero bytes", nullptr, nullptr, "\x7F" "ELFxyz", {}, kNotAScript},
        {"zip archive", nullptr, nullptr, "PK\x03\x04" "abc", {}, kNotAScript},
        {"gzip data typed as text", "TEXT", nullptr, "\x1F\x8B\x08rest", {}, kNotAScript},
        {"zero bytes", nullptr, nullptr, QByteArray("return 1\0\0", 10), {}, kNotAScript},
        {"control bytes", nullptr, nullptr, controls, {}, kNotAScript},
        {"binary typed osas", "osas", nullptr, QByteArray("\x01\0\x02\0\x03\0\x04\0\x05", 9), {}, kNotAScript},
        {"UTF-16 with mark", nullptr, nullptr, "\xFF\xFE" + wideLittle, {}, kTextScript},
        {"UTF-16 little-endian without mark", nullptr, nullptr, wideLittle, {}, kTextScript},
        {"UTF-16 big-endian without mark", nullptr, nullptr, wideBig, {}, kTextScript},
        {"Latin-1 with CR LF", nullptr, nullptr, "-- caf\xE9\r\nreturn 1\r\n", {}, kTextScript},
        {"a stray control character", "TEXT", nullptr, gremlins, {}, kTextScript},
        {"empty", nullptr, nullptr, "", {}, kTextScript},
    };
    for (const KindCase& c : cases) {
        const fs::path path = folder / c.name;
        MakeFile(path, c.type, c.creator, c.data, c.resources);
        EXPECT_EQ(GetScriptFileKind(SpecOf(path)), c.kind) << c.name;
    }
}

// Three packages are built by hand: a script bundle, the same kind of folder without main.scpt,
// and an applet.
TEST_F(ScriptFileKindTest, PackagesNeedTheirMainScript)
{
    const fs::path bundle = folder / "Tool.scptd";
    fs::create_directories(bundle / "Contents/Resources/Scripts");
    testsupport::WriteFileBytes(bundle / "Contents/Resources/Scripts/main.scpt", kCompiled.toStdString());
    const fs::path empty = folder / "Empty.scptd";
    // Empty.scptd gets the same extension and PkgInfo as the good bundle, so only the lack of
    // main.scpt can make it no script.
    fs::create_directories(empty / "Contents/Resources");
    const fs::path applet = folder / "Tool.app";
    fs::create_directories(applet / "Contents/Resources/Scripts");
    testsupport::WriteFileBytes(applet / "Contents/Resources/Scripts/main.scpt", kCompiled.toStdString());
    testsupport::WriteFileBytes(bundle / "Contents/PkgInfo", "BNDL????");
    testsupport::WriteFileBytes(empty / "Contents/PkgInfo", "BNDL????");
    // The applet differs from the script bundle in both its extension and its PkgInfo, so the
    // results below do not show which of the two decides.
    testsupport::WriteFileBytes(applet / "Contents/PkgInfo", "APPLaplt");
    EXPECT_EQ(GetScriptFileKind(SpecOf(bundle)), kScriptBundle);
    EXPECT_EQ(GetScriptFileKind(SpecOf(empty)), kNotAScript);
    EXPECT_EQ(GetScriptFileKind(SpecOf(applet)), kBundleApplet);
    // The probe has to agree with the classifier on the same two packages.
    EXPECT_TRUE(IsBundleScript(SpecOf(bundle)));
    EXPECT_FALSE(IsBundleScript(SpecOf(empty)));
}

TEST_F(ScriptFileKindTest, AMissingFileFailsAndProbesAnswerFalse)
{
    const fs::path path = folder / "gone";
    // The contents would pass as a data-fork script, so the false answers below come from the file
    // being gone and not from what it held.
    MakeFile(path, "osas", nullptr, kCompiled);
    // The spec is made while the file still exists and then outlives it, like a spec kept while
    // another program deletes the file.
    const CFileSpec spec = SpecOf(path);
    fs::remove(path);
    // Failures are thrown as a status of type long, and EXPECT_THROW accepts that exact type only.
    // The probes turn the same failure into false.
    EXPECT_THROW(GetScriptFileKind(spec), long);
    EXPECT_FALSE(IsDataForkScript(spec));
    EXPECT_FALSE(IsResourceForkScript(spec));
    EXPECT_FALSE(IsCarbonApplet(spec));
    EXPECT_FALSE(IsClassicApplet(spec));

    // A FIFO is never read by a probe (its data fork would never end).
    const fs::path fifo = folder / "pipe";
    // Opening a FIFO for reading normally blocks until a writer appears, so a probe that tried it
    // would show up as a hanging test rather than a failed expectation.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const CFileSpec pipe = SpecOf(fifo);
    EXPECT_FALSE(IsDataForkScript(pipe));
    EXPECT_FALSE(IsResourceForkScript(pipe));
    EXPECT_FALSE(IsClassicApplet(pipe));
}

TEST_F(ScriptFileKindTest, ARealSidecarWithOnlyStylesIsText)
{
    // A third party's sidecar: type 'TEXT', creator 'ttxt', one 'styl' resource.
    const fs::path path = folder / "demoPackTest";
    testsupport::WriteFileBytes(path, "set x to 1\r");
    // The sidecar must be named "._" plus the data file's name to belong to it. Its resource fork
    // exists but holds no 'scpt', so having a resource fork must not be enough to make a file a
    // resource-fork script.
    fs::copy_file(fs::path(TRACELEAF_TEST_DATA) / "appledouble/nsbasic-demoPackTest.appledouble",
                  folder / "._demoPackTest");
    EXPECT_EQ(GetScriptFileKind(SpecOf(path)), kTextScript);
}

}  // namespace
}  // namespace storagetests
