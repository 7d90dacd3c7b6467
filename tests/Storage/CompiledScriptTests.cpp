// Compiled script files, in the data fork and in the resource fork: what a save writes comes
// back on opening, the saved file runs, a damaged or run-only script is handled with its
// alerts, and no failed save touches the file it would have replaced.
#include "StorageFixture.h"

#include "storage/CSEScriptFile.h"
#include "storage/ScriptFileKind.h"
#include "storage/ScriptRTF.h"

#include "support/ScratchFolder.h"

#include "CarbonCore/MacErrors.h"
#include "Files/Sidecars.h"
#include "Foundation/UserDefaults.h"
#include "OSA/OSA.h"

#include <QtEndian>

#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace storagetests {
namespace {

// Running it gives 2 * 21, the "42" that the tests look for after loading a script. The lines end
// in classic carriage returns.
const char kSource[] = "property x : 2\ron run\r\treturn x * 21\rend run";

// How a save is to be done; the defaults are a complete, editable script in the data fork, so a
// test names just what differs. `original` is the file whose resources are carried over, or null
// for none. It is not owned and must outlive the call to Save.
struct Saved {
    bool dataFork = true;
    bool runOnly = false;
    bool contents = true;
    bool showStartup = true;
    bool stayOpen = false;
    const CFileSpec* original = nullptr;
};

class CompiledScriptTest : public StorageTest {
protected:
    // Saves in the same order as the program's classes need it: name the target, choose the parts,
    // then write. A failure comes out as a thrown `long`, which the tests for failed saves rely
    // on.
    void Save(ScriptFileDocument& document, const fs::path& path, const Saved& how = {})
    {
        CSEScriptFile file(&document, how.dataFork);
        file.Specify(FolderSpec(path.parent_path()), QString::fromStdString(path.filename().string()), true);
        file.SetSaveContents(how.contents);
        file.SetSaveDescription(true);
        file.SetSaveLibraries(true);
        file.SetSaveExpressions(true);
        file.SetRunOnly(how.runOnly);
        file.SaveScript(how.original, how.showStartup, how.stayOpen);
    }

    // Loads the file into `document`; the status thrown, or 0.
    long Load(ScriptFileDocument& document, const fs::path& path, bool dataFork)
    {
        // The same switches as in Save are turned on, so what was written is also asked for on
        // reading. A thrown status is turned into the return value, which lets a test compare it
        // directly.
        CSEScriptFile file(&document, dataFork);
        file.Specify(SpecOf(path), true);
        file.SetSaveContents(true);
        file.SetSaveDescription(true);
        file.SetSaveLibraries(true);
        file.SetSaveExpressions(true);
        try {
            file.LoadScript(false, true);
        } catch (long status) {
            return status;
        }
        return 0;
    }

    // The stored bytes of a compiled script.
    QByteArray Stored(const std::string& source)
    {
        // Compiled and stored by the component without any file, so that tests can place the bytes
        // in either fork themselves.
        auto document = CompiledDocument(source);
        CAEDesc stored;
        document->storeScript(stored, false);
        QByteArray bytes(int(stored.GetDataSize()), '\0');
        stored.GetData(bytes.data(), Size(bytes.size()));
        return bytes;
    }
};

// Over the variants 0 to 2 each switch is on at least once and off at least once, so a reader that
// ignored a switch would fail in one of them. For instance, `wrapLines` is off just in variant 2
// and `stayOpen` on just in variant 0.
ScriptFileSettings SampleSettings(int variant)
{
    ScriptFileSettings settings;
    settings.description = QStringLiteral("Doubles x.\rTwice.");
    settings.showStartup = variant != 0;
    settings.stayOpen = variant == 0;
    settings.appleScriptStudio = variant == 1;
    settings.wrapLines = variant != 2;
    settings.breakpointsEnabled = variant == 1;
    settings.breakOnExceptions = variant != 1;
    // The alias of 300 bytes needs both bytes of its two-byte length, 0x012C; a reader taking just
    // one of them would lose its place. The three entries also differ in their second field.
    settings.libraries = QList<LibraryReference>{
        {QByteArray("alias one"), 0}, {QByteArray("alias two", 9), 1}, {QByteArray(300, '\x7F'), 2}};
    // One expression goes beyond ASCII, so its encoding has to survive as well.
    settings.expressions = {QStringLiteral("x"), QStringLiteral("x * 2 — ü")};
    // The length is given because the data holds a zero byte: 6 + 1 + 5 makes 12. Without it the
    // array would end after "window".
    settings.windowState = QByteArray("window\0state", 12);
    return settings;
}

// Six rounds, two forks with three variants each. The settings are compared field by field with
// those of the saved document, so a failure names the field that was lost.
TEST_F(CompiledScriptTest, EverythingSavedComesBackAndTheScriptRuns)
{
    for (const bool dataFork : {true, false}) {
        for (int variant = 0; variant < 3; ++variant) {
            SCOPED_TRACE(std::string(dataFork ? "data fork" : "resource fork") + " variant " +
                         std::to_string(variant));
            // A file of its own for each round, such as "Tool10.scpt" for the data fork with
            // variant 0, so nothing is left over from an earlier round.
            const fs::path path = folder / ("Tool" + std::to_string(dataFork) + std::to_string(variant) + ".scpt");
            auto document = CompiledDocument(kSource);
            document->settings = SampleSettings(variant);
            const ScriptFileSettings& saved = document->settings;
            // The start-up and stay-open switches are passed to the save itself, so they are taken
            // from the settings to make both agree.
            Save(*document, path, {.dataFork = dataFork, .showStartup = saved.showStartup, .stayOpen = saved.stayOpen});
            EXPECT_EQ(GetScriptFileKind(SpecOf(path)), dataFork ? kDataForkScript : kResourceForkScript);

            auto reopened = EmptyDocument();
            ASSERT_EQ(Load(*reopened, path, dataFork), 0);
            const ScriptFileSettings& read = reopened->settings;
            EXPECT_EQ(reopened->sourceString(), document->sourceString());
            EXPECT_EQ(read.description, saved.description);
            EXPECT_EQ(read.showStartup, saved.showStartup);
            EXPECT_EQ(read.stayOpen, saved.stayOpen);
            EXPECT_EQ(read.appleScriptStudio, saved.appleScriptStudio);
            EXPECT_EQ(read.wrapLines, saved.wrapLines);
            EXPECT_EQ(read.breakpointsEnabled, saved.breakpointsEnabled);
            EXPECT_EQ(read.breakOnExceptions, saved.breakOnExceptions);
            EXPECT_EQ(read.libraries, saved.libraries);
            EXPECT_EQ(read.expressions, saved.expressions);
            EXPECT_EQ(read.windowState, saved.windowState);
            // Loading fills in text and settings, which must not count as a change by the user.
            EXPECT_FALSE(reopened->dirty);
            EXPECT_EQ(RunDocument(*reopened), "42");
            // The stay-open value is two big-endian bytes; no resource when it is off.
            const auto preference = ResourceOf(path, "pref", 128);
            // With staying open off, the resource must be absent and not merely zero.
            EXPECT_EQ(preference, saved.stayOpen ? std::optional(QByteArray("\0\1", 2)) : std::nullopt);
        }
    }
}

// A document answers with the component's text of the script it holds: after compiling given
// text, after loading stored data (read once, when loaded) and after new text is compiled.
TEST_F(CompiledScriptTest, TheSourceIsTheComponentsTextOfTheScriptHeld)
{
    // Asks the component directly, past any text the document may hold itself, to have something
    // independent to compare with.
    const auto componentText = [](const ComponentScriptDocument& document) {
        QString text;
        document.script().GetSource(text);
        return text;
    };
    auto first = CompiledDocument("on run\r\treturn   1+2\rend run");
    const QString compiled = componentText(*first);
    EXPECT_EQ(first->sourceString(), compiled);

    // The script passes to a second document as stored data alone; that document was never given
    // any source text.
    CAEDesc stored;
    first->storeScript(stored, false);
    auto loaded = EmptyDocument();
    loaded->setScript(stored);
    EXPECT_EQ(loaded->sourceString(), compiled);

    // Until it is compiled the document answers with the text as typed, its three spaces included.
    // Compiling then replaces that with the component's own form.
    loaded->setSourceString(QStringLiteral("return   7"));
    EXPECT_EQ(loaded->sourceString(), QStringLiteral("return   7"));
    loaded->compile();
    EXPECT_EQ(loaded->sourceString(), componentText(*loaded));
    // Makes sure the earlier script's text is not still being given out after the new one was
    // compiled.
    EXPECT_NE(loaded->sourceString(), compiled);
}

// Pins the bytes of the settings record, so that files stay readable in both directions. A change
// to the record that both writer and reader follow would pass the round-trip test but fail here.
TEST_F(CompiledScriptTest, TheSettingsRecordHasItsFixedLayout)
{
    const fs::path path = folder / "Layout.scpt";
    auto document = CompiledDocument(kSource);
    document->settings.libraries = QList<LibraryReference>{{QByteArray("ab"), 2}};
    document->settings.breakpointsEnabled = true;
    document->settings.wrapLines = true;
    Save(*document, path);
    const QByteArray record = ResourceOf(path, "DBGh", 128).value_or(QByteArray());
    // A fixed part of 50 bytes, then for the one library 6 bytes of length and anchor and its
    // alias of 2 bytes: 58 in all.
    ASSERT_EQ(record.size(), 50 + 6 + 2);
    EXPECT_EQ(record.left(4), "2.05");
    // Wrapping lines is 0x2 and breakpoints 0x4, together 0x6. This field is little-endian, while
    // the lengths in the same record are big-endian.
    EXPECT_EQ(record.mid(12, 2), QByteArray("\x06\x00", 2));  // wrap lines and breakpoints, low byte first
    EXPECT_EQ(record.mid(14, 12), QByteArray("\0\0\0\x96HDLT\0\0\0\x96", 12));
    // The library entry: the alias length 2 in two bytes, the anchor "prel" for the value 2, then
    // the alias "ab" itself.
    EXPECT_EQ(record.mid(50), QByteArray("\0\2prelab", 8));
    // The source copy keeps classic line ends.
    EXPECT_EQ(ResourceOf(path, "TEXT", 2001), document->sourceString().replace('\n', '\r').toLatin1());
    EXPECT_TRUE(ResourceOf(path, "RTF ", 2000).has_value());
}

// The first line is plain ASCII and the second holds two Chinese characters, so the need for
// another encoding shows up after part of the text has been gone through.
TEST_F(CompiledScriptTest, TheSourceCopyBeyondASCIIIsInItsClassicEncodingWithClassicLineEnds)
{
    // ASCII lines first: the copy is begun as ASCII and must start over in the encoding.
    const fs::path path = folder / "Encoded.scpt";
    auto document = CompiledDocument("set a to \"plain\"\nset b to \"\u4E2D\u6587\"\nreturn b");
    Save(*document, path);
    // Taken from the document after compiling, since the component may set the text differently
    // from what was given.
    const QString source = document->sourceString();
    ASSERT_TRUE(source.contains(QStringLiteral("\u4E2D\u6587")));
    // The expected bytes are made from UTF-8 and then have the two characters exchanged for Big5.
    // That works because the rest is ASCII, which has the same bytes in both encodings.
    QByteArray expected = source.toUtf8().replace('\n', '\r');
    expected.replace(QStringLiteral("\u4E2D\u6587").toUtf8(), QByteArray("\xA4\xA4\xA4\xE5"));  // the two in Big5
    EXPECT_EQ(ResourceOf(path, "TEXT", 2001), expected);
}

TEST_F(CompiledScriptTest, TheSourceCopyHasEveryCharacterWhereverALineEnds)
{
    // Lines of every length up to two blocks of plain text, so that line ends fall at every
    // place in a block; then the same with a character beyond ASCII at the end.
    std::string lines;
    // Builds "1", "22", "333" and so on up to nine nines, so a line's digit tells its length when
    // a comparison fails.
    for (int length = 1; length <= 9; ++length)
        lines += std::string(std::size_t(length), char('0' + length)) + "\r";
    for (const std::string& source : {lines + "return 1", lines + "return \"\u4E2D\""}) {
        SCOPED_TRACE(source);
        const fs::path path = folder / "Lines.scpt";
        auto document = CompiledDocument(source);
        Save(*document, path);
        QString expected = document->sourceString();
        // The pair of carriage return and line feed is replaced first; otherwise its line feed
        // would become a second line end.
        expected.replace(QStringLiteral("\r\n"), QStringLiteral("\r")).replace(QLatin1Char('\n'), QLatin1Char('\r'));
        QByteArray bytes = expected.toUtf8();
        bytes.replace(QStringLiteral("\u4E2D").toUtf8(), QByteArray("\xA4\xA4"));  // in Big5
        EXPECT_EQ(ResourceOf(path, "TEXT", 2001), bytes);
    }
}

// The original's resources are carried over in a save, so what was turned off or deleted since
// then has to be taken out actively. The first save leaves three expressions and staying open; the
// second must leave "b" and the start-up screen.
TEST_F(CompiledScriptTest, ASavedSettingOrExpressionRemovedLaterStaysRemoved)
{
    const fs::path path = folder / "Again.scpt";
    auto document = CompiledDocument(kSource);
    document->settings.expressions = {"a", "b", "c"};
    Save(*document, path, {.showStartup = false, .stayOpen = true});

    // Saved over itself, the previous file being the original whose resources are kept.
    document->settings.expressions = {"b"};
    // The original is the very file being replaced, so its resources must be read before the new
    // file takes its place.
    const CFileSpec original = SpecOf(path);
    Save(*document, path, {.showStartup = true, .stayOpen = false, .original = &original});
    auto reopened = EmptyDocument();
    ASSERT_EQ(Load(*reopened, path, true), 0);
    // A leftover from the first save would show here as a second or third expression.
    EXPECT_EQ(reopened->settings.expressions, QStringList{"b"});
    EXPECT_TRUE(reopened->settings.showStartup);
    EXPECT_FALSE(reopened->settings.stayOpen);
    EXPECT_EQ(Listing(folder), (std::vector<std::string>{"._Again.scpt", "Again.scpt"}));
}

// The icon stands for resources the program knows nothing of, which pass through every save here.
// The source texts stand for those it must handle itself: replaced by the current source in an
// editable copy, gone from a run-only one.
TEST_F(CompiledScriptTest, ResourcesOfTheOriginalAreKeptButItsSourceNotWhenRunOnly)
{
    const fs::path original = folder / "Original";
    MakeFile(original, "osas", "ToyS", Stored(kSource),
             {{"TEXT", 2001, "old source"}, {"TEXT", 2000, "older source"}, {"ICN#", 128, "icon"}});
    const CFileSpec originalSpec = SpecOf(original);

    auto document = CompiledDocument(kSource);
    const fs::path copy = folder / "Copy.scpt";
    Save(*document, copy, {.original = &originalSpec});
    EXPECT_EQ(ResourceOf(copy, "ICN#", 128), QByteArray("icon"));
    // Both the original and the new save have a text with this id; the new one has to win over
    // "old source".
    EXPECT_EQ(ResourceOf(copy, "TEXT", 2001), document->sourceString().replace('\n', '\r').toLatin1());

    const fs::path runOnly = folder / "RunOnly.scpt";
    Save(*document, runOnly, {.runOnly = true, .original = &originalSpec});
    EXPECT_EQ(ResourceOf(runOnly, "ICN#", 128), QByteArray("icon"));
    // The original brought 2001 and 2000 along, while the RTF copy and the settings record would
    // come from the save itself. Any of the four would give away source or editing data in a
    // run-only file.
    for (const auto& [type, id] : {std::pair{"TEXT", 2001}, {"TEXT", 2000}, {"RTF ", 2000}, {"DBGh", 128}})
        EXPECT_FALSE(ResourceOf(runOnly, type, short(id)).has_value()) << type << " " << id;

    // A run-only script cannot be opened for editing; it still runs.
    AnswerAlerts(AppKit::AlertFirstButtonReturn);
    auto reopened = EmptyDocument();
    // The refusal is reported as a cancel, the alert having already told the user why.
    EXPECT_EQ(Load(*reopened, runOnly, true), userCanceledErr);
    // One alert gives two entries, its title and its text.
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_EQ(alerts[0], "Cannot Open Run-Only Script");
    EXPECT_TRUE(alerts[1].contains("\"RunOnly.scpt\" was saved as a Run-Only script"));
    // Load refuses the file, so the data fork is handed to the component directly to show that the
    // stored script is whole and still executes.
    OSAID loaded = kOSANullScript;
    CAEDesc stored;
    const std::string bytes = testsupport::ReadFileBytes(runOnly);
    stored.Set(FOUR_CHAR_CODE("scpt"), bytes.data(), Size(bytes.size()));
    ASSERT_EQ(OSALoad(ci, &stored, kOSAModeNull, &loaded), noErr);
    OSAID result = kOSANullScript;
    ASSERT_EQ(OSAExecute(ci, loaded, kOSANullScript, kOSAModeNull, &result), noErr);
    EXPECT_EQ(Display(result), "42");
    // Both the result and the loaded script belong to the caller and are released here.
    OSADispose(ci, result);
    OSADispose(ci, loaded);
}

// Each case saves to the same path with another preference value and another original. With 0 the
// program's own 'daDU' is written even over a 'ToyS' original. With 1 a 'ToyS' original keeps its
// creator, but an 'ascr' original or none at all gives 'daDU'.
TEST_F(CompiledScriptTest, TheCreatorFollowsThePreference)
{
    auto& defaults = Foundation::UserDefaults::standardUserDefaults();
    const fs::path toys = folder / "ToyS original";
    MakeFile(toys, "osas", "ToyS", Stored(kSource));
    const fs::path editor = folder / "ascr original";
    MakeFile(editor, "osas", "ascr", Stored(kSource));
    const CFileSpec toysSpec = SpecOf(toys), editorSpec = SpecOf(editor);
    struct Case {
        int preference;
        const CFileSpec* original;
        const char* creator;
    };
    for (const Case& c : {Case{0, &toysSpec, "daDU"}, Case{1, &toysSpec, "ToyS"}, Case{1, &editorSpec, "daDU"},
                          Case{1, nullptr, "daDU"}, Case{2, &toysSpec, nullptr}}) {
        defaults.setInteger(QStringLiteral("PrefTLIsFileCreatorNew"), c.preference);
        auto document = CompiledDocument(kSource);
        const fs::path path = folder / "Creator.scpt";
        Save(*document, path, {.original = c.original});
        const FinderInfo info = SpecOf(path).GetFinderInfo();
        EXPECT_EQ(info.file.fileCreator, Code(c.creator)) << c.preference;
        // The preference touches the creator; the type is the same in each case.
        EXPECT_EQ(info.file.fileType, Code("osas"));
    }
    // The preference is shared by the whole program, so it is removed again to keep later tests on
    // the default.
    defaults.removeObjectForKey(QStringLiteral("PrefTLIsFileCreatorNew"));
}

// Tries two failures at different stages, a source that cannot be compiled and a folder that
// cannot be written. After each, the file with its sidecar must equal the snapshot and no extra
// file may be in the folder.
TEST_F(CompiledScriptTest, AFailedSaveLeavesTheOldFileAsItWas)
{
    const fs::path path = folder / "Keep.scpt";
    auto good = CompiledDocument(kSource);
    good->settings.expressions = {"x"};
    Save(*good, path);
    const OnDisk before = Snapshot(path);

    // The source does not compile.
    auto broken = EmptyDocument();
    // Setting the text does not compile it, so the error first comes up inside Save.
    broken->setSourceString(QStringLiteral("on run\rreturn (1 +\rend"));
    EXPECT_THROW(Save(*broken, path), long);
    EXPECT_EQ(Snapshot(path), before);
    EXPECT_EQ(Listing(folder), (std::vector<std::string>{"._Keep.scpt", "Keep.scpt"}));

    // The folder cannot be written.
    if (::geteuid() != 0) {
        ::chmod(folder.c_str(), 0555);
        // With mode 0555 no entry can be created in or removed from the folder. The superuser is
        // not held back by mode bits, so the attempt is made for other users alone. The mode is
        // put back before the folder is looked at further.
        EXPECT_THROW(Save(*good, path), long);
        ::chmod(folder.c_str(), 0755);
        EXPECT_EQ(Snapshot(path), before);
        EXPECT_EQ(Listing(folder), (std::vector<std::string>{"._Keep.scpt", "Keep.scpt"}));
    }

    // A package in the way is replaced whole by the new file.
    const fs::path package = folder / "Package.scptd";
    // A folder with contents stands at the target path, which a plain rename of a file cannot
    // replace.
    fs::create_directories(package / "Contents/Resources");
    Save(*good, package);
    EXPECT_TRUE(fs::is_regular_file(package));
    auto reopened = EmptyDocument();
    ASSERT_EQ(Load(*reopened, package, true), 0);
    EXPECT_EQ(RunDocument(*reopened), "42");
}

// Walks down the sources a damaged script can be rebuilt from. The RTF copy gives the text back
// exactly, the text copy gives what its encoding holds, and with neither left the load fails
// without an offer. The settings and copies live in the resources, so damage to the data fork does
// not reach them.
TEST_F(CompiledScriptTest, ADamagedScriptIsRecoveredFromItsLosslessCopy)
{
    // Umlauts, an arrow, Chinese and a check mark in one string: the classic text copy cannot keep
    // them all, so an exact recovery proves that the RTF copy was used.
    const QString source = QString::fromUtf8("on run\r\treturn \"Grüße → 中文 ✓\"\rend run");
    const fs::path path = folder / "Damaged.scpt";
    auto document = CompiledDocument(source.toStdString());
    Save(*document, path);
    // The stored script is damaged; the resources with its source copies are intact.
    testsupport::WriteFileBytes(path, std::string("\x01\x02garbage\xFA\xDE\xDE\xAD", 13));

    AnswerAlerts(AppKit::AlertSecondButtonReturn);  // Cancel
    auto cancelled = EmptyDocument();
    // Declining the recovery ends the load like any other cancel.
    EXPECT_EQ(Load(*cancelled, path, true), userCanceledErr);
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_EQ(alerts[0], "Cannot Open Script");
    EXPECT_TRUE(alerts[1].startsWith("The script \"Damaged.scpt\" failed to open because "));
    EXPECT_TRUE(alerts[1].endsWith("Would you like to proceed with the recovery?"));

    // Alerts add up over the test, so the earlier ones are dropped before the next answer is set.
    alerts.clear();
    AnswerAlerts(AppKit::AlertFirstButtonReturn);  // Recover
    auto recovered = EmptyDocument();
    ASSERT_EQ(Load(*recovered, path, true), 0);
    EXPECT_EQ(recovered->sourceString(), document->sourceString());
    // Recovered text has no compiled script behind it and differs from what is on disk, hence both
    // marks.
    EXPECT_TRUE(recovered->uncompiled);
    EXPECT_TRUE(recovered->dirty);

    // Without the RTF copy the older text copy serves, which lacks what its encoding cannot hold.
    {
        CSEScriptFile file(recovered.get(), true);
        file.Specify(SpecOf(path), true);
        EXPECT_EQ(file.RecoveredSource(), document->sourceString());
    }
    CResFile resources;
    resources.Specify(SpecOf(path), false);
    // Opened for writing on the file's resources alone; the damaged data fork stays as it is for
    // the next loads.
    resources.Open(fsRdWrPerm);
    resources.DeleteResource(Code("RTF "), 2000);
    resources.Close();
    auto lossy = EmptyDocument();
    ASSERT_EQ(Load(*lossy, path, true), 0);
    // The text copy was written in an encoding with Chinese in it, which has no place for "ü".
    // This loss is how the test can tell which copy was read.
    EXPECT_TRUE(lossy->sourceString().contains(QStringLiteral("中文")));
    EXPECT_FALSE(lossy->sourceString().contains(QStringLiteral("ü")));

    // Without any copy nothing is offered and the component's status comes through.
    resources.Open(fsRdWrPerm);
    resources.DeleteResource(Code("TEXT"), 2001);
    resources.Close();
    alerts.clear();
    auto lost = EmptyDocument();
    const long status = Load(*lost, path, true);
    EXPECT_NE(status, 0);
    // Not a cancel, since the user was never asked.
    EXPECT_NE(status, userCanceledErr);
    EXPECT_TRUE(alerts.isEmpty());
}

// Leaving out the contents still writes a script that can be loaded, one without the statements of
// the source, and the expressions are stored regardless.
TEST_F(CompiledScriptTest, AScriptSavedWithoutItsContentsKeepsItsSettings)
{
    const fs::path path = folder / "Empty.scpt";
    auto document = CompiledDocument(kSource);
    document->settings.expressions = {"x"};
    Save(*document, path, {.contents = false});
    auto reopened = EmptyDocument();
    ASSERT_EQ(Load(*reopened, path, true), 0);
    EXPECT_FALSE(reopened->sourceString().contains(QStringLiteral("return")));
    EXPECT_EQ(reopened->settings.expressions, QStringList{"x"});
}

// Settings records and resources as older versions and damaged files hold them.
TEST_F(CompiledScriptTest, SettingsOfOlderAndDamagedFilesAreReadWithinTheirBounds)
{
    // The same working script goes into each case's file, so bad settings must not keep it from
    // loading.
    const QByteArray stored = Stored(kSource);
    // A record as the files hold it: 50 bytes, the version in the first four, the flags
    // little-endian at byte 12, and the library entries after the fixed part.
    const auto record = [](const char* version, quint16 flags, const QByteArray& tail = {}) {
        QByteArray bytes(50, '\0');
        std::memcpy(bytes.data(), version, 4);
        qToLittleEndian<quint16>(flags, bytes.data() + 12);
        return bytes + tail;
    };
    // A library entry with a big-endian length that agrees with the alias; the case with an entry
    // past the end writes its wrong length by hand.
    const auto entry = [](const char* anchor, const QByteArray& alias) {
        QByteArray bytes(6, '\0');
        qToBigEndian<quint16>(quint16(alias.size()), bytes.data());
        std::memcpy(bytes.data() + 2, anchor, 4);
        return bytes + alias;
    };
    // One file's resources and what must be read from them. `libraries` tells two outcomes apart:
    // no value when the record brings no list, and an empty list when the entries begin with one
    // that cannot be used.
    struct Case {
        const char* name;
        std::vector<Resource> resources;
        bool studio, wrap, breakpoints, exceptions;
        std::optional<QList<LibraryReference>> libraries;
        QStringList expressions;
        bool stayOpen;
    };
    const QList<LibraryReference> one{{QByteArray("A"), 1}};
    // In version 2.05 the flags are 0x1 for Studio, 0x2 for wrapping, 0x4 for breakpoints and 0x8
    // for exceptions. Version 2.00 with 0x3 still gets breakpoints on, and 1.03 ignores the flags
    // but reads its library. An entry claiming 0x50 bytes with 2 left is dropped while the one
    // before it stays. An empty 'DBGE' at 129 leads on to 130 without counting as an expression;
    // with 129 missing the scan stops after "a". In 'pref' the lowest bit decides: 2 is off, 3 is
    // on.
    const std::vector<Case> cases = {
        {"no record", {}, false, false, true, false, std::nullopt, {}, false},
        {"2.05 all bits", {{"DBGh", 128, record("2.05", 0xF)}}, true, true, true, true, std::nullopt, {}, false},
        {"2.05 breakpoints off", {{"DBGh", 128, record("2.05", 0x8)}}, false, false, false, true, std::nullopt, {}, false},
        {"2.00 counts as 2.04", {{"DBGh", 128, record("2.00", 0x3)}}, true, true, true, false, std::nullopt, {}, false},
        {"1.03 without flags", {{"DBGh", 128, record("1.03", 0xF, entry("erel", "A"))}}, false, false, true, false, one, {}, false},
        {"short record", {{"DBGh", 128, QByteArray("2.05\0\0", 6)}}, false, false, true, false, std::nullopt, {}, false},
        {"exactly 50 bytes", {{"DBGh", 128, record("2.05", 0)}}, false, false, false, false, std::nullopt, {}, false},
        {"unknown anchor first", {{"DBGh", 128, record("2.05", 4, entry("what", "B") + entry("abso", "C"))}}, false, false, true, false, QList<LibraryReference>{}, {}, false},
        {"entry past the end", {{"DBGh", 128, record("2.05", 4, entry("erel", "A") + QByteArray("\0\x50prelxx", 8))}}, false, false, true, false, one, {}, false},
        {"old and new expressions", {{"DBGe", 128, "caf\x8E"}, {"DBGe", 129, "b"}, {"DBGE", 128, "c"}}, false, false, true, false, std::nullopt, {QString::fromUtf8("café"), "b", "c"}, false},
        {"a gap ends the scan", {{"DBGE", 128, "a"}, {"DBGE", 130, "c"}, {"DBGE", 129, ""}}, false, false, true, false, std::nullopt, {"a", "c"}, false},
        {"gap without empty", {{"DBGE", 128, "a"}, {"DBGE", 130, "c"}}, false, false, true, false, std::nullopt, {"a"}, false},
        {"quitting applet", {{"pref", 128, QByteArray("\0\2", 2)}}, false, false, true, false, std::nullopt, {}, false},
        {"stay-open applet", {{"pref", 128, QByteArray("\0\3", 2)}}, false, false, true, false, std::nullopt, {}, true},
        {"short pref", {{"pref", 128, QByteArray("\1", 1)}}, false, false, true, false, std::nullopt, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Resource> resources = c.resources;
        // The script sits in the resource fork next to the settings and the data fork is empty,
        // which is why the load below asks for the resource form.
        resources.push_back({"scpt", 128, stored});
        const fs::path path = folder / c.name;
        MakeFile(path, "osas", "daDU", "", resources);
        auto document = EmptyDocument();
        // Both presets are the opposite of what "no record" expects, breakpoints on and wrapping
        // off, so a switch the reader left alone would be noticed.
        document->settings.breakpointsEnabled = false;  // the reader sets every switch
        document->settings.wrapLines = true;
        ASSERT_EQ(Load(*document, path, false), 0);
        EXPECT_EQ(document->settings.appleScriptStudio, c.studio);
        EXPECT_EQ(document->settings.wrapLines, c.wrap);
        EXPECT_EQ(document->settings.breakpointsEnabled, c.breakpoints);
        EXPECT_EQ(document->settings.breakOnExceptions, c.exceptions);
        EXPECT_EQ(document->settings.libraries, c.libraries);
        EXPECT_EQ(document->settings.expressions, c.expressions);
        EXPECT_EQ(document->settings.stayOpen, c.stayOpen);
        // Whatever the settings looked like, the script itself must have come through unharmed.
        EXPECT_EQ(RunDocument(*document), "42");
    }
}

// Settles which script is taken when there are several places for one, and what is reported when
// there is none. Two different statuses are expected for a missing script, depending on the fork
// that was asked for.
TEST_F(CompiledScriptTest, OlderScriptResourcesLoadAndAFileWithoutAScriptIsRefused)
{
    const fs::path older = folder / "Older";
    // The id is 1 here and 128 elsewhere in these tests; both have to be found.
    MakeFile(older, "osas", "daDU", "", {{"scpt", 1, Stored(kSource)}});
    auto document = EmptyDocument();
    ASSERT_EQ(Load(*document, older, false), 0);
    EXPECT_EQ(RunDocument(*document), "42");

    // The data fork wins over a 'scpt' resource of the same file.
    const fs::path both = folder / "Both";
    // The two scripts give different results, 42 and 7, so running the loaded one tells which fork
    // it came from.
    MakeFile(both, "osas", "daDU", Stored(kSource), {{"scpt", 128, Stored("return 7")}});
    auto fromData = EmptyDocument();
    ASSERT_EQ(Load(*fromData, both, true), 0);
    EXPECT_EQ(RunDocument(*fromData), "42");

    const fs::path none = folder / "None";
    // The file has a resource fork, but with no 'scpt' in it, so the load is refused with a status
    // instead of giving an empty document.
    MakeFile(none, "osas", "daDU", "", {{"TEXT", 1128, "just a description"}});
    auto empty = EmptyDocument();
    EXPECT_EQ(Load(*empty, none, false), 1002);

    // An empty data fork holds no script either: refused as damaged data, nothing offered.
    const fs::path blank = folder / "Blank.scpt";
    MakeFile(blank, "osas", "daDU", "", {});
    auto blankDocument = EmptyDocument();
    // With no source copy in the resources there is nothing to recover from, so no alert may come
    // up.
    EXPECT_EQ(Load(*blankDocument, blank, true), errOSACorruptData);
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(CompiledScriptTest, CheckoutInformationIsReadAndMarked)
{
    // Writes a file with the given resources and returns the state read from it. The files stay in
    // the folder under their names, and the later steps open "checked out" and "short" again.
    const auto stateOf = [&](const char* name, const std::vector<Resource>& resources) {
        MakeFile(folder / name, "osas", "daDU", Stored(kSource), resources);
        auto document = EmptyDocument();
        CSEScriptFile file(document.get(), true);
        file.Specify(SpecOf(folder / name), true);
        return file.GetCheckoutState();
    };
    // Four big-endian words of 32 bits: byte 7 makes word 1 equal 5 and byte 15 makes word 3 equal
    // 9, while word 2 stays 0.
    QByteArray checkout(16, '\0');
    checkout[7] = 5;
    checkout[15] = 9;
    // A settings record alone is no checkout information, so the state is 0.
    EXPECT_EQ(stateOf("none", {{"DBGh", 128, QByteArray(50, '\0')}}), 0);
    // Twelve bytes with the last one set, which makes word 2 equal 1; that gives state 2, where
    // the zero in the next case gives 1.
    EXPECT_EQ(stateOf("read-only", {{"ckid", 128, QByteArray("\0\0\0\0\0\0\0\0\0\0\0\1", 12)}}), 2);
    EXPECT_EQ(stateOf("checked out", {{"ckid", 128, checkout}}), 1);

    auto document = EmptyDocument();
    CSEScriptFile file(document.get(), true);
    file.Specify(SpecOf(folder / "checked out"), true);
    // Sets the mark in byte 13 and renews the sum in word 0, which takes the state from 1 to 3.
    file.MarkModifiedReadOnly();
    EXPECT_EQ(file.GetCheckoutState(), 3);
    const QByteArray marked = ResourceOf(folder / "checked out", "ckid", 128).value();
    // Word 0 is the sum of words 1-3: 5, 0x00010000 (byte 13) and 9.
    EXPECT_EQ(qFromBigEndian<quint32>(marked.constData()), 5u + 0x00010000u + 9u);
    // Marking again changes nothing, so the sidecar is not written again.
    const auto sidecarIdentity = [&] {
        struct stat info {};
        EXPECT_EQ(::stat(Files::SidecarPath((folder / "checked out").string()).c_str(), &info), 0);
        return std::pair{info.st_ino, info.st_mtim.tv_nsec};
    };
    const auto before = sidecarIdentity();
    file.MarkModifiedReadOnly();
    EXPECT_EQ(sidecarIdentity(), before);
    EXPECT_EQ(ResourceOf(folder / "checked out", "ckid", 128).value(), marked);
    // With the resource gone the state is the same as for a file that never had one.
    file.RemoveCheckoutInfo();
    EXPECT_EQ(file.GetCheckoutState(), 0);

    // Two bytes are too few to hold the words, yet the resource's presence still counts as checked
    // out.
    EXPECT_EQ(stateOf("short", {{"ckid", 128, QByteArray("\1\2", 2)}}), 1);
    CSEScriptFile shortFile(document.get(), true);
    shortFile.Specify(SpecOf(folder / "short"), true);
    shortFile.MarkModifiedReadOnly();  // too short to mark: left alone
    EXPECT_EQ(ResourceOf(folder / "short", "ckid", 128), QByteArray("\1\2", 2));
}

}  // namespace
}  // namespace storagetests

// The RTF copy of the source gives back every character: escapes, line ends, tabs and what
// lies outside ASCII, between and around runs of plain text, wherever they fall among the
// blocks plain text is copied in (the characters at the edges of plain text included).
TEST(SourceRTF, EveryCharacterComesBack)
{
    // Written by hand: the empty text, text with no escapes, escapes alone, mixed line ends and
    // characters beyond ASCII, some of them next to each other.
    std::vector<QString> cases = {
        QString(),
        QStringLiteral("plain text only"),
        QStringLiteral("{\\}"),
        QStringLiteral("set a to \"{x}\\\\y\"\rlog a\r\n\tend\nx"),
        QString::fromUtf8("Grüße → 中文 ✓ {a} \\ b"),
        QStringLiteral("\\\\\\{{}}"),
    };
    // Besides the characters RTF escapes and the line ends, these sit at the borders of plain
    // text: 0x1F and 0x7F just outside it, the space and "~" just inside.
    for (const QString& odd : {QStringLiteral("\\"), QStringLiteral("{"), QStringLiteral("}"), QStringLiteral("\r\n"),
                               QStringLiteral("\r"), QStringLiteral("\n"), QStringLiteral("\t"), QStringLiteral("\x1F"),
                               QStringLiteral("\x7F"), QStringLiteral(" "), QStringLiteral("~|"), QString::fromUtf8("ü"),
                               QString::fromUtf8("中")}) {
        // Inserted before, between and after the nine letters, which makes ten places. With 13
        // inserts that adds 130 cases to the six above.
        for (qsizetype at = 0; at <= 9; ++at)
            cases.push_back(QStringLiteral("abcdefghi").insert(at, odd));
    }
    for (const QString& source : cases) {
        QString back;
        ASSERT_EQ(ScriptStorage::ReadSourceRTF(ScriptStorage::SourceToRTF(source), back), noErr) << source.toStdString();
        // Which line end comes back is left open, so both sides are brought to carriage returns
        // before comparing. What counts is that each line end is there, once and in its place.
        QString expected = source;
        expected.replace(QStringLiteral("\r\n"), QStringLiteral("\r")).replace(QLatin1Char('\n'), QLatin1Char('\r'));
        QString got = back;
        got.replace(QStringLiteral("\r\n"), QStringLiteral("\r")).replace(QLatin1Char('\n'), QLatin1Char('\r'));
        EXPECT_EQ(got, expected) << source.toStdString();
    }
}
