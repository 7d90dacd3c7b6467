// Script packages: what a save writes comes back, files of the previous package are carried
// over without following links, and damaged settings or scripts are handled.
#include "StorageFixture.h"

#include "storage/CSEScriptBundle.h"
#include "storage/ScriptFileKind.h"

#include "support/ScratchFolder.h"

#include "CarbonCore/MacErrors.h"
#include "Foundation/PropertyList.h"

#include <sys/stat.h>

namespace storagetests {
namespace {

// Lines end in a carriage return, the classic Mac convention. Running the script yields the string
// "ran", so a test can tell a working script from one that merely loads.
const char kBundleSource[] = "on run\r\treturn \"ran\"\rend run";

class ScriptBundleTest : public StorageTest {
protected:
    // Writes the document as a package at the given path with every optional part switched on.
    // When `original` is given, it names an earlier package whose other files are carried over; it
    // may be the very package being replaced. A thrown status is not caught here, because the
    // failure test relies on seeing it.
    void Save(ScriptFileDocument& document, const fs::path& path, bool runOnly = false,
              const CFileSpec* original = nullptr, bool innerRunOnly = false)
    {
        CSEScriptBundle file(&document);
        file.SetInnerScriptsRunOnly(innerRunOnly);
        file.Specify(FolderSpec(path.parent_path()), QString::fromStdString(path.filename().string()), true);
        file.SetSaveContents(true);
        file.SetSaveDescription(true);
        file.SetSaveLibraries(true);
        file.SetSaveExpressions(true);
        file.SetRunOnly(runOnly);
        file.SaveScript(original, true, false);
    }
    // Opens the package with a new CSEScriptBundle, so nothing remembered by the saving object can
    // help. A thrown long becomes the return value and 0 means success, which lets tests compare
    // failures and successes with the same EXPECT_EQ.
    long Load(ScriptFileDocument& document, const fs::path& path)
    {
        CSEScriptBundle file(&document);
        file.Specify(SpecOf(path), true);
        try {
            file.LoadScript(false, true);
        } catch (long status) {
            return status;
        }
        return 0;
    }
    // Puts a hand-made settings list where a save keeps its own. A failed ASSERT_EQ leaves only
    // this helper, not the test calling it, and needs the function to return void.
    void WriteSettingsList(const fs::path& package, const QVariantMap& list)
    {
        ASSERT_EQ(Foundation::WritePropertyListFile(QString::fromStdString((package / "Contents/Traceleaf.plist").string()),
                                                    list),
                  noErr);
    }
};

TEST_F(ScriptBundleTest, EverythingSavedComesBackAndTheScriptRuns)
{
    const fs::path path = folder / "Tool.scptd";
    auto document = CompiledDocument(kBundleSource);
    ScriptFileSettings& settings = document->settings;
    // Line break, accented letter, braces, backslash and check mark are together here so that a
    // storage format giving any of them a special meaning has to escape it and restore it exactly.
    settings.description = QString::fromUtf8("Runs.\nÜberall {braces} \\ ✓");
    // A new document starts with breakpoints enabled, as the settings list test shows, so false
    // can only come back if it was really stored.
    settings.breakpointsEnabled = false;
    settings.breakOnExceptions = true;
    settings.expressions = {"a", "b"};
    settings.libraries = QList<LibraryReference>{{"one", 0}, {"two", 1}, {"three", 2}};
    settings.windowState = "layout";
    Save(*document, path);
    EXPECT_EQ(GetScriptFileKind(SpecOf(path)), kScriptBundle);

    auto reopened = EmptyDocument();
    ASSERT_EQ(Load(*reopened, path), 0);
    EXPECT_EQ(reopened->sourceString(), document->sourceString());
    EXPECT_EQ(reopened->settings.description, settings.description);
    EXPECT_FALSE(reopened->settings.breakpointsEnabled);
    EXPECT_TRUE(reopened->settings.breakOnExceptions);
    EXPECT_EQ(reopened->settings.expressions, settings.expressions);
    EXPECT_EQ(reopened->settings.libraries, settings.libraries);
    EXPECT_EQ(reopened->settings.windowState, "layout");
    // The result is shown in source form, so a string keeps its quotation marks.
    EXPECT_EQ(RunDocument(*reopened), "\"ran\"");

    // Libraries are stored under their anchor codes.
    QVariant list;
    // The list is read directly because the round trip above would pass with any encoding that
    // reverses itself. In memory the third library has kind 2; on disk it must be the number of
    // the code "docu".
    ASSERT_EQ(Foundation::ReadPropertyListFile(QString::fromStdString((path / "Contents/Traceleaf.plist").string()), list),
              noErr);
    const QVariantList libraries = list.toMap().value("libraries").toList();
    ASSERT_EQ(libraries.size(), 3);
    EXPECT_EQ(libraries[2].toMap().value("kind").toLongLong(), qint64(Code("docu")));
}

// Helper, notes and link are added after the first save, so the document knows nothing of them.
// They can reach the second package only by being copied from the original.
TEST_F(ScriptBundleTest, ASaveKeepsTheFilesOfThePreviousPackageAndNeverFollowsLinks)
{
    const fs::path path = folder / "Tool.scptd";
    auto document = CompiledDocument(kBundleSource);
    Save(*document, path);
    testsupport::WriteFileBytes(path / "Contents/Resources/Scripts/helper.scpt", "helper");
    testsupport::WriteFileBytes(path / "Contents/Resources/notes.txt", "notes");
    const fs::path outside = folder / "outside";
    fs::create_directories(outside);
    testsupport::WriteFileBytes(outside / "secret", "secret");
    fs::create_directory_symlink(outside, path / "Contents/Resources/linked");

    const CFileSpec original = SpecOf(path);
    // Target and original are the same package here: its files have to be copied before it is
    // replaced, or there would be nothing left to carry over.
    Save(*document, path, false, &original);
    EXPECT_EQ(testsupport::ReadFileBytes(path / "Contents/Resources/Scripts/helper.scpt"), "helper");
    EXPECT_EQ(testsupport::ReadFileBytes(path / "Contents/Resources/notes.txt"), "notes");
    // The copy must still be a link with the same destination. Had it been followed, the package
    // would now hold a real folder with a copy of "secret" in it.
    EXPECT_TRUE(fs::is_symlink(path / "Contents/Resources/linked"));
    EXPECT_EQ(fs::read_symlink(path / "Contents/Resources/linked"), outside);
    EXPECT_EQ(Listing(folder), (std::vector<std::string>{"Tool.scptd", "outside"}));

    // Run-only: neither settings nor recovery text of its own, none carried over either.
    const fs::path runOnly = folder / "RunOnly.scptd";
    const CFileSpec previous = SpecOf(path);  // the package the save above put in place
    Save(*document, runOnly, true, &previous);
    // The recovery text can restore the source of a damaged script, as a later test does, so a
    // run-only package that kept it would give away what it is meant to withhold.
    EXPECT_FALSE(fs::exists(runOnly / "Contents/Resources/Scripts/main.recover.rtf"));
    EXPECT_TRUE(fs::exists(runOnly / "Contents/Traceleaf.plist"));  // the previous one's, copied
    AnswerAlerts(AppKit::AlertFirstButtonReturn);
    auto reopened = EmptyDocument();
    EXPECT_EQ(Load(*reopened, runOnly), userCanceledErr);
    // Stops the test when no alert was shown, since the index on the next line needs at least one
    // entry.
    ASSERT_FALSE(alerts.isEmpty());
    EXPECT_EQ(alerts[0], "Cannot Open Run-Only Script");
}

// Both packages are saved run-only from the same original and differ only in the last argument, so
// whatever happens to the helper is due to that flag and not to the main script being run-only.
TEST_F(ScriptBundleTest, InnerScriptsAreMadeRunOnlyOnlyWhenAsked)
{
    const fs::path path = folder / "Tool.scptd";
    auto document = CompiledDocument(kBundleSource);
    Save(*document, path);
    auto helper = CompiledDocument("return 1");
    CAEDesc stored;
    helper->storeScript(stored, false);
    // The buffer gets its full size first, because GetData copies into memory the caller provides.
    std::string bytes(size_t(stored.GetDataSize()), '\0');
    stored.GetData(bytes.data(), Size(bytes.size()));
    testsupport::WriteFileBytes(path / "Contents/Resources/Scripts/helper.scpt", bytes);
    const CFileSpec original = SpecOf(path);

    // Loads the package's helper into a new document and returns the status, 0 when it opens. The
    // last return is written 0L because a lambda without a stated return type needs the same type
    // from every return, and the other one returns a long.
    const auto helperOpens = [&](const fs::path& package) {
        const std::string data = testsupport::ReadFileBytes(package / "Contents/Resources/Scripts/helper.scpt");
        CAEDesc script;
        script.Set(FOUR_CHAR_CODE("scpt"), data.data(), Size(data.size()));
        auto reader = EmptyDocument();
        try {
            reader->setScript(script);
        } catch (long status) {
            return status;
        }
        return 0L;
    };
    const fs::path kept = folder / "Kept.scptd";
    Save(*document, kept, true, &original, false);
    EXPECT_EQ(helperOpens(kept), 0);
    const fs::path converted = folder / "Converted.scptd";
    Save(*document, converted, true, &original, true);
    // The helper is still present, but its source is gone, so setting it as a document's script
    // fails with this status.
    EXPECT_EQ(helperOpens(converted), errOSASourceNotAvailable);
    EXPECT_EQ(helperOpens(path), 0);  // the previous package is only read
}

// The script cannot compile because its parenthesis is never closed. The save has to throw before
// the exchange: main.scpt keeps its bytes, and the folder lists the one package with no half-built
// item beside it.
TEST_F(ScriptBundleTest, AFailedSaveLeavesThePreviousPackageAsItWas)
{
    const fs::path path = folder / "Tool.scptd";
    auto document = CompiledDocument(kBundleSource);
    Save(*document, path);
    const std::string script = testsupport::ReadFileBytes(path / "Contents/Resources/Scripts/main.scpt");

    auto broken = EmptyDocument();
    broken->setSourceString("on run\rreturn (\rend");
    const CFileSpec original = SpecOf(path);
    EXPECT_THROW(Save(*broken, path, false, &original), long);
    EXPECT_EQ(testsupport::ReadFileBytes(path / "Contents/Resources/Scripts/main.scpt"), script);
    EXPECT_EQ(Listing(folder), (std::vector<std::string>{"Tool.scptd"}));
}

TEST_F(ScriptBundleTest, SettingsListsAreReadKeyByKey)
{
    const fs::path path = folder / "Tool.scptd";
    auto document = CompiledDocument(kBundleSource);
    Save(*document, path);
    // An empty optional for `libraries` means no list was accepted from the file; an optional
    // holding an empty list means one was read and had no entries. The two must stay distinct.
    struct Case {
        const char* name;
        QVariantMap list;
        bool breakpoints;
        QStringList expressions;
        std::optional<QList<LibraryReference>> libraries;
    };
    const QVariantMap good{{"TLBundleVersion", "1.0b1"}};
    // With "other version" the whole list is ignored: breakpoints stay true though it says false.
    // With "wrong types" the text "no" is no boolean and "x" no list, so both settings stay as
    // they were, while of the two libraries only the one whose alias is real data survives. Empty
    // lists are valid and do replace what was there. In "mixed expressions" the number 3 is
    // dropped and "a" and "b" stay in order.
    const std::vector<Case> cases = {
        {"other version", {{"TLBundleVersion", "2.0"}, {"TLBreakpointsEnabled", false}}, true, {"kept"}, std::nullopt},
        {"wrong types", {{"TLBundleVersion", "1.0b1"}, {"TLBreakpointsEnabled", "no"}, {"TLExpressions", "x"},
                         {"libraries", QVariantList{QVariantMap{{"alias", "not data"}, {"kind", 0}},
                                                    QVariantMap{{"alias", QByteArray("ok")}, {"kind", 1}}}}},
         true, {"kept"}, QList<LibraryReference>{{"ok", 1}}},
        {"empty lists", {{"TLBundleVersion", "1.0b1"}, {"TLExpressions", QVariantList{}}, {"libraries", QVariantList{}}},
         true, {}, QList<LibraryReference>{}},
        {"mixed expressions", {{"TLBundleVersion", "1.0b1"}, {"TLBreakpointsEnabled", false},
                               {"TLExpressions", QVariantList{"a", 3, "b"}}},
         false, {"a", "b"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettingsList(path, c.list);
        auto reopened = EmptyDocument();
        // Set before loading to tell a key that was ignored, which leaves "kept", from an empty
        // list that was read, which clears it.
        reopened->settings.expressions = {"kept"};
        ASSERT_EQ(Load(*reopened, path), 0);
        EXPECT_EQ(reopened->settings.breakpointsEnabled, c.breakpoints);
        EXPECT_EQ(reopened->settings.expressions, c.expressions);
        EXPECT_EQ(reopened->settings.libraries, c.libraries);
    }
    // The list breaks off inside a key and cannot be parsed. Settings are not needed to open a
    // script, so the load still reports success.
    testsupport::WriteFileBytes(path / "Contents/Traceleaf.plist", "<plist><dict><key>");
    auto damaged = EmptyDocument();
    EXPECT_EQ(Load(*damaged, path), 0);
}

TEST_F(ScriptBundleTest, ADamagedOrMissingMainScript)
{
    const fs::path path = folder / "Tool.scptd";
    // Chinese text and a check mark make sure the recovery text preserves characters outside Latin
    // alphabets, not just plain ASCII.
    const QString source = QString::fromUtf8("on run\r\treturn \"中文 ✓\"\rend run");
    auto document = CompiledDocument(source.toStdString());
    Save(*document, path);
    // The length 7 counts three letters and four bytes written as escapes.
    testsupport::WriteFileBytes(path / "Contents/Resources/Scripts/main.scpt", std::string("bad\xFA\xDE\xDE\xAD", 7));
    AnswerAlerts(AppKit::AlertFirstButtonReturn);
    auto recovered = EmptyDocument();
    ASSERT_EQ(Load(*recovered, path), 0);
    EXPECT_EQ(recovered->sourceString(), document->sourceString());
    // The recovered text is not what main.scpt on disk contains, so the document must count as
    // changed until it is saved.
    EXPECT_TRUE(recovered->dirty);

    // A missing script is reported as not found, unlike a damaged one, which is rebuilt from the
    // recovery text.
    fs::remove(path / "Contents/Resources/Scripts/main.scpt");
    auto missing = EmptyDocument();
    EXPECT_EQ(Load(*missing, path), fnfErr);
    // A link in its place is not followed.
    fs::create_symlink(folder / "elsewhere", path / "Contents/Resources/Scripts/main.scpt");
    EXPECT_EQ(Load(*missing, path), fnfErr);
}

// A package's files are read only from inside it: a bundle whose resources folder is a link
// to another script's resources opens nothing of that script, and a main script that is a
// FIFO or larger than any script is refused at once.
TEST_F(ScriptBundleTest, APackageIsReadOnlyFromInsideIt)
{
    const fs::path outside = folder / "Outside.scptd";
    Save(*CompiledDocument(kBundleSource), outside);

    const fs::path linked = folder / "Linked.scptd";
    fs::create_directories(linked / "Contents");
    // The link is a folder in the middle of the path, and main.scpt behind it is an ordinary file.
    // Checking only the last path component would miss it.
    fs::create_symlink(outside / "Contents/Resources", linked / "Contents/Resources");
    const fs::path fifo = folder / "Fifo.scptd";
    fs::create_directories(fifo / "Contents/Resources/Scripts");
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here,
    // so a plain open would hang the test.
    ASSERT_EQ(::mkfifo((fifo / "Contents/Resources/Scripts/main.scpt").c_str(), 0600), 0);
    const fs::path huge = folder / "Huge.scptd";
    fs::create_directories(huge / "Contents/Resources/Scripts");
    testsupport::WriteFileBytes(huge / "Contents/Resources/Scripts/main.scpt", "");
    // Extends the empty file to 1 << 30 bytes, 1,073,741,824, without writing them. The load must
    // refuse it by its size and not by reading it.
    fs::resize_file(huge / "Contents/Resources/Scripts/main.scpt", std::uintmax_t(1) << 30);

    // Each package has its own expected status, so a refusal for the wrong reason also fails.
    const struct {
        fs::path package;
        long status;
    } cases[] = {{linked, permErr}, {fifo, notAFileErr}, {huge, fsDataTooBigErr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.package.filename().string());
        auto document = EmptyDocument();
        EXPECT_EQ(Load(*document, c.package), c.status);
        // Refusal must leave the document untouched: no text from the outside script may have
        // reached it.
        EXPECT_EQ(document->sourceString(), QString());
    }
}

}  // namespace
}  // namespace storagetests
