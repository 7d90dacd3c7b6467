// The document's two entries: every writable kind saved and read back by its kind, names
// that are refused, the kinds that convert on opening, and the run-only export.
#include "StorageFixture.h"

#include "storage/ScriptFileIO.h"

#include "support/ScratchFolder.h"

#include "CarbonCore/MacErrors.h"

namespace storagetests {
namespace {

// The result, 42, appears nowhere in the text, so a test that sees it knows the script was
// compiled and run.
const char kIOSource[] = "on run\r\treturn 6 * 7\rend run";
// The parts are bit flags joined with a bitwise or, so one argument asks for all four.
constexpr unsigned kEveryPart = kWriteContents | kWriteDescription | kWriteLibraries | kWriteExpressions;

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class ScriptFileIOTest : public StorageTest {};

// Each kind is written under its own name, then read into an empty document. The reader is not
// told the kind but returns the one it found, which must equal the one written. "Tool rsrc" has no
// extension, so its name cannot give the answer.
TEST_F(ScriptFileIOTest, EachWritableKindRoundTrips)
{
    struct Case {
        int kind;
        const char* name;
    };
    for (const Case& c : {Case{kTextScript, "Tool.applescript"}, Case{kDataForkScript, "Tool.scpt"},
                          Case{kResourceForkScript, "Tool rsrc"}, Case{kScriptBundle, "Tool.scptd"}}) {
        SCOPED_TRACE(c.name);
        auto document = CompiledDocument(kIOSource);
        document->settings.description = "About";
        document->settings.stayOpen = true;
        document->settings.breakOnExceptions = true;
        document->settings.windowState = "layout";
        ASSERT_TRUE(WriteScriptFile(*document, FolderSpec(folder), QString::fromUtf8(c.name), c.kind, kLineEndingsLF,
                                    false, true, kEveryPart, nullptr));
        auto reopened = EmptyDocument();
        EXPECT_EQ(ReadScriptFile(SpecOf(folder / c.name), *reopened, false), c.kind);
        EXPECT_EQ(reopened->settings.description, "About");
        EXPECT_EQ(reopened->settings.breakOnExceptions, true);
        EXPECT_EQ(reopened->settings.windowState, "layout");
        // The two startup flags are compared for the single-file kinds only; the test makes no
        // claim about them for a package.
        if (c.kind != kScriptBundle) {
            EXPECT_FALSE(reopened->settings.showStartup);
            EXPECT_TRUE(reopened->settings.stayOpen);
        }
        EXPECT_EQ(RunDocument(*reopened), "42");
    }
}

// Two kinds of refusal are kept apart: a bad name throws bdNamErr, while a kind that cannot be
// written returns false. Both must happen before any file is created, which the empty listing at
// the end confirms.
TEST_F(ScriptFileIOTest, NamesThatLeaveTheFolderAndUnwritableKindsAreRefused)
{
    auto document = CompiledDocument(kIOSource);
    // The first two names contain a separator, "." and ".." mean folders, and the empty one names
    // nothing. The last has a NUL in its middle, added as a QChar because a string literal would
    // end there; a C path call would see just "nul".
    for (const QString& name : {QString("../escape"), QString("a/b"), QString("."), QString(".."), QString(""),
                                QString("nul") + QChar(0) + "x"}) {
        // Starts at 0 so that a call which does not throw fails the comparison as well.
        long status = 0;
        try {
            WriteScriptFile(*document, FolderSpec(folder), name, kDataForkScript, kLineEndingsCR, true, false, kEveryPart,
                            nullptr);
        } catch (long thrown) {
            status = thrown;
        }
        EXPECT_EQ(status, bdNamErr) << name.toStdString();
    }
    // The name "Tool" is valid, so the refusal can only come from the kind.
    for (const int kind : {0, int(kClassicApplet), int(kOldDebuggerScript), int(kNotAScript), 42})
        EXPECT_FALSE(WriteScriptFile(*document, FolderSpec(folder), "Tool", kind, kLineEndingsCR, true, false, kEveryPart,
                                     nullptr))
            << kind;
    EXPECT_TRUE(Listing(folder).empty());
}

TEST_F(ScriptFileIOTest, AnOldDebuggerFileOpensAsAChangedCompiledScript)
{
    // A record of 60 zero bytes whose first four become the text "1.02". Exactly four are copied,
    // so the text's terminator is not part of it.
    QByteArray record(60, '\0');
    std::memcpy(record.data(), "1.02", 4);
    const fs::path path = folder / "Old";
    MakeFile(path, "asDF", "ToyS", "", {{"DBGh", 128, record}, {"TEXT", 2000, kIOSource}});
    auto document = EmptyDocument();
    // The kind returned is the one the document converts to, not the one found on disk. The file
    // still holds the old form, so the document is marked as changed.
    EXPECT_EQ(ReadScriptFile(SpecOf(path), *document, false), kDataForkScript);
    EXPECT_TRUE(document->dirty);
    EXPECT_EQ(RunDocument(*document), "42");

    // A file that is no script at all ends in a thrown status, not in a returned kind.
    const fs::path notes = folder / "notes.pdf";
    MakeFile(notes, "PDF ", "prvw", "%PDF");
    EXPECT_THROW(ReadScriptFile(SpecOf(notes), *document, false), long);
}

// Runs in order on one destination: a good export replaces the old content, then a failing one
// must not disturb that result. The snapshot is therefore taken after the first export and not of
// the text "previous".
TEST_F(ScriptFileIOTest, TheRunOnlyExportReplacesItsDestinationOnlyWhenComplete)
{
    auto document = CompiledDocument(kIOSource);
    const fs::path destination = folder / "Tool.scpt";
    testsupport::WriteFileBytes(destination, "previous");
    ExportRunOnly(*document, QString::fromStdString(destination.string()), kDataForkScript, kLineEndingsCR, true,
                  false, kEveryPart, nullptr);
    // The export leaves two files, the script and its sidecar, and no temporary item.
    EXPECT_EQ(Listing(folder), (std::vector<std::string>{"._Tool.scpt", "Tool.scpt"}));
    EXPECT_FALSE(ResourceOf(destination, "TEXT", 2001).has_value());
    AnswerAlerts(AppKit::AlertFirstButtonReturn);
    auto reopened = EmptyDocument();
    EXPECT_THROW(ReadScriptFile(SpecOf(destination), *reopened, false), long);
    // value(0) gives an empty string if no alert was shown, so the check fails cleanly where an
    // index would be out of range.
    EXPECT_EQ(alerts.value(0), "Cannot Open Run-Only Script");

    // A failed write leaves the destination as it was and nothing beside it.
    const auto before = Snapshot(destination);
    auto broken = EmptyDocument();
    // The open parenthesis keeps this from compiling, so the export fails on the script itself and
    // not on the destination.
    broken->setSourceString("return (");
    EXPECT_THROW(ExportRunOnly(*broken, QString::fromStdString(destination.string()), kDataForkScript, kLineEndingsCR,
                               true, false, kEveryPart, nullptr),
                 long);
    EXPECT_EQ(Snapshot(destination), before);
    EXPECT_EQ(Listing(folder), (std::vector<std::string>{"._Tool.scpt", "Tool.scpt"}));

    // A package exported run-only.
    const fs::path package = folder / "Tool.scptd";
    // Nothing exists at this path yet, so the export also has to work without an item to replace.
    ExportRunOnly(*document, QString::fromStdString(package.string()), kScriptBundle, kLineEndingsCR, true, false,
                  kEveryPart, nullptr);
    EXPECT_TRUE(fs::exists(package / "Contents/Resources/Scripts/main.scpt"));
    EXPECT_FALSE(fs::exists(package / "Contents/Resources/Scripts/main.recover.rtf"));
}

}  // namespace
}  // namespace storagetests

namespace storagetests {
namespace {

// The applets hold the same compiled script and carry the same type and creator, so the expected
// kind has to follow from their resources alone.
TEST_F(ScriptFileIOTest, AppletsInOneFileAreRead)
{
    auto source = CompiledDocument(kIOSource);
    CAEDesc stored;
    source->storeScript(stored, false);
    QByteArray bytes(int(stored.GetDataSize()), '\0');
    stored.GetData(bytes.data(), Size(bytes.size()));
    struct Case {
        const char* name;
        std::vector<Resource> resources;
        ScriptFileKind kind;
        bool stayOpen;
    };
    // The two carbon applets differ only in the last byte of "pref": 3 stays open and 2 quits, a
    // difference of the lowest bit. The length 2 is passed explicitly because the data begins with
    // a zero byte, where a C string would end.
    const std::vector<Case> cases = {
        {"carbon stay-open", {{"scpt", 128, bytes}, {"plst", 0, "p"}, {"CODE", 0, "c"}, {"CODE", 1, "c"},
                              {"pref", 128, QByteArray("\0\3", 2)}}, kCarbonApplet, true},
        {"carbon quitting", {{"scpt", 128, bytes}, {"plst", 0, "p"}, {"CODE", 0, "c"}, {"CODE", 1, "c"},
                             {"pref", 128, QByteArray("\0\2", 2)}}, kCarbonApplet, false},
        {"classic", {{"scpt", 128, bytes}, {"spsh", 0, QByteArray(2, '\0')}}, kClassicApplet, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The data fork holds only "shell code", so a reader that looked for the script there
        // would find none; it has to come from the "scpt" resource.
        MakeFile(folder / c.name, "APPL", "aplt", "shell code", c.resources);
        auto document = EmptyDocument();
        EXPECT_EQ(ReadScriptFile(SpecOf(folder / c.name), *document, false), c.kind);
        EXPECT_EQ(document->settings.stayOpen, c.stayOpen);
        EXPECT_EQ(RunDocument(*document), "42");
    }
    // The classic applet is read once more for a setting that the shared loop does not compare.
    auto classic = EmptyDocument();
    ReadScriptFile(SpecOf(folder / "classic"), *classic, false);
    EXPECT_FALSE(classic->settings.showStartup);
}

}  // namespace
}  // namespace storagetests
