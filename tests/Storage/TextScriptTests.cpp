// Plain-text scripts and the older debugger's files: decoding, line ends, settings, and the
// refusal of what cannot be read.
#include "StorageFixture.h"

#include "storage/CASDebugScriptFile.h"
#include "storage/CTextScriptFile.h"

#include "support/ScratchFolder.h"

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/TextEncodings.h"
#include "Foundation/UserDefaults.h"

#include <QtEndian>

namespace storagetests {
namespace {

// Save and Load wrap one CTextScriptFile each. A test therefore never reuses a file object between
// writing and reading, and what comes back must have come from disk.
class TextScriptTest : public StorageTest {
protected:
    void Save(ScriptFileDocument& document, const fs::path& path, SInt32 lineEndings, bool contents = true,
              bool showStartup = true, bool stayOpen = false, const CFileSpec* original = nullptr)
    {
        CTextScriptFile file(&document, lineEndings);
        // Names the target by folder and file name, because the file usually does not exist yet.
        file.Specify(FolderSpec(path.parent_path()), QString::fromStdString(path.filename().string()), true);
        file.SetSaveContents(contents);
        file.SetSaveDescription(true);
        file.SaveScript(original, showStartup, stayOpen);
    }
    // Returns the thrown status, or 0 on success, so tests can compare exact codes. Only long is
    // caught; an exception of another type reaches the test framework and fails the test.
    long Load(ScriptFileDocument& document, const fs::path& path)
    {
        CTextScriptFile file(&document);
        file.Specify(SpecOf(path), true);
        try {
            file.LoadScript(false, true);
        } catch (long status) {
            return status;
        }
        return 0;
    }
};

TEST_F(TextScriptTest, BytesAreDecodedByTheirEncoding)
{
    // The defaults are shared by the whole process, so each case sets or removes the preferred
    // encoding, and the test removes it at the end. A leftover value would change how later tests
    // decode bytes.
    auto& defaults = Foundation::UserDefaults::standardUserDefaults();
    struct Case {
        const char* name;
        QByteArray bytes;
        QString text;
        std::optional<qint64> defaultEncoding;
    };
    // The lone bytes are not valid UTF-8: 8E is a continuation byte without a lead byte, and E9
    // starts a sequence that never ends. They therefore need a fallback, which is the preferred
    // encoding when one is set and the system's otherwise. The UTF-16 rows pass their length
    // explicitly because their zero bytes would end the string early.
    const std::vector<Case> cases = {
        {"ascii", "return 1", "return 1", std::nullopt},
        {"utf-8 with mark", "\xEF\xBB\xBFreturn \"\xC3\xA9\"", QString::fromUtf8("return \"é\""), std::nullopt},
        {"utf-16le with mark", QByteArray("\xFF\xFEr\0e\0t\0", 8), "ret", std::nullopt},
        {"utf-16be without mark", QByteArray("\0r\0e\0t", 6), "ret", std::nullopt},
        {"lone 8E in the system encoding", "caf\x8E", QString::fromUtf8("café"), std::nullopt},
        {"lone E9 in the preferred encoding", "caf\xE9", QString::fromUtf8("café"), qint64(0x0201)},  // Latin-1
        {"empty", "", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.defaultEncoding)
            defaults.setInteger(QStringLiteral("DefaultTextEncoding"), *c.defaultEncoding);
        else
            defaults.removeObjectForKey(QStringLiteral("DefaultTextEncoding"));
        const fs::path path = folder / c.name;
        testsupport::WriteFileBytes(path, c.bytes.toStdString());
        auto document = EmptyDocument();
        ASSERT_EQ(Load(*document, path), 0);
        EXPECT_EQ(document->sourceString(), c.text);
        // Loading only brings in the source; the document still has to be compiled.
        EXPECT_TRUE(document->uncompiled);
    }
    defaults.removeObjectForKey(QStringLiteral("DefaultTextEncoding"));
}

TEST_F(TextScriptTest, TextThatCannotBeDecodedIsRefused)
{
    // UTF-16 with half a character at the end; then a preferred encoding that fails too.
    const fs::path odd = folder / "odd";
    // After the two-byte mark three bytes remain: one whole UTF-16 unit, 'r', and half of the
    // next.
    testsupport::WriteFileBytes(odd, std::string("\xFF\xFEr\0e", 5));
    auto document = EmptyDocument();
    // Existing text shows that a refused load leaves the document as it was instead of emptying
    // it.
    document->setSourceString("kept");
    EXPECT_EQ(Load(*document, odd), kTextMalformedInputErr);
    EXPECT_EQ(document->sourceString(), "kept");

    auto& defaults = Foundation::UserDefaults::standardUserDefaults();
    // With UTF-8 as the preferred encoding the fallback fails as well, since E9 at the end of the
    // data is an incomplete sequence. The load must then report the error rather than guess a
    // further encoding.
    defaults.setInteger(QStringLiteral("DefaultTextEncoding"), qint64(kTextEncodingUTF8));
    const fs::path latin = folder / "latin";
    testsupport::WriteFileBytes(latin, "caf\xE9");
    EXPECT_EQ(Load(*document, latin), kTextMalformedInputErr);
    defaults.removeObjectForKey(QStringLiteral("DefaultTextEncoding"));
}

// Text is saved in the chosen line ends, after a byte order mark when the file read had one or
// the text is new, without one when the file read had none.
TEST_F(TextScriptTest, SavedTextTakesTheChosenLineEndsAndTheMarkTheFileHad)
{
    const fs::path source = folder / "source";
    // Has no byte order mark, CR LF line ends and a two-byte UTF-8 character, so the saves below
    // can show that the encoding survives a change of line ends.
    testsupport::WriteFileBytes(source, "a\r\nb\r\n\xC3\xA9");
    auto document = EmptyDocument();
    ASSERT_EQ(Load(*document, source), 0);
    EXPECT_EQ(document->settings.lineEndings, kLineEndingsCRLF);
    struct Case {
        SInt32 style;
        std::string bytes;
    };
    // The mixed style leaves line ends as the text has them, here CR LF. The other two turn each
    // CR LF pair into one character: "a\r\nb" becomes "a\rb" or "a\nb", never two line ends.
    for (const Case& c : {Case{kLineEndingsMixed, "a\r\nb\r\n\xC3\xA9"}, Case{kLineEndingsCR, "a\rb\r\xC3\xA9"},
                          Case{kLineEndingsLF, "a\nb\n\xC3\xA9"}}) {
        // The style number in the name gives each save a new file, so no result can be left over
        // from the previous style.
        const fs::path path = folder / ("saved" + std::to_string(c.style));
        Save(*document, path, c.style);
        EXPECT_EQ(testsupport::ReadFileBytes(path), c.bytes) << c.style;
        EXPECT_EQ(SpecOf(path).GetFinderInfo().file.fileType, Code("TEXT"));
    }
    // UTF-8 with its mark, UTF-16 without one: each written back as it was.
    for (const std::string& bytes : {std::string("\xEF\xBB\xBF" "a\n"), std::string("\0a\0\n", 4)}) {
        const fs::path path = folder / "as read";
        testsupport::WriteFileBytes(path, bytes);
        auto read = EmptyDocument();
        ASSERT_EQ(Load(*read, path), 0);
        // Saves over the file just read, from a document that remembers its encoding and whether
        // it had a mark. Each round must give back identical bytes.
        Save(*read, path, kLineEndingsMixed);
        EXPECT_EQ(testsupport::ReadFileBytes(path), bytes);
    }
    auto fresh = EmptyDocument();
    fresh->setSourceString("b");
    const fs::path written = folder / "new";
    Save(*fresh, written, kLineEndingsMixed);
    // A document that was never read from a file gets UTF-8 with a mark.
    EXPECT_EQ(testsupport::ReadFileBytes(written), "\xEF\xBB\xBF" "b");
    // Style 9 is not a known line-end style. It has to be rejected before anything is created,
    // which the next line checks.
    EXPECT_THROW(Save(*document, folder / "bad style", 9), long);
    EXPECT_FALSE(fs::exists(folder / "bad style"));

    // Without its contents the file keeps only the settings.
    const fs::path settingsOnly = folder / "settings only";
    // The last three arguments are contents, show startup and stay open. Both settings are the
    // opposite of Save's defaults, so finding them again shows that they were really stored.
    Save(*document, settingsOnly, kLineEndingsCR, false, false, true);
    EXPECT_EQ(testsupport::ReadFileBytes(settingsOnly), "");
    auto reopened = EmptyDocument();
    // An empty data fork is still a loadable text script, and the settings come from the resources
    // beside it.
    ASSERT_EQ(Load(*reopened, settingsOnly), 0);
    EXPECT_FALSE(reopened->settings.showStartup);
    EXPECT_TRUE(reopened->settings.stayOpen);
}

TEST_F(TextScriptTest, SettingsComeBackAndOlderRecordsSetLess)
{
    const fs::path path = folder / "settings";
    auto document = EmptyDocument();
    document->setSourceString("return 5");
    // A reference into the document, so each assignment below changes what Save will write.
    ScriptFileSettings& settings = document->settings;
    settings.description = "About";
    settings.wrapLines = true;
    settings.appleScriptStudio = true;
    settings.breakpointsEnabled = false;
    settings.breakOnExceptions = true;
    settings.languageID = Code("ascr");
    settings.windowState = "layout";
    Save(*document, path, kLineEndingsCR, true, false, true);
    // A missing record becomes an empty array, so the comparison below fails cleanly instead of
    // reading an empty optional.
    const QByteArray record = ResourceOf(path, "DBGh", 128).value_or(QByteArray());
    // Pins the stored layout: four bytes of version, four of language code, two of flags and 24
    // zero bytes, 34 in all. Files already on disk depend on it, so a change here means a change
    // of format.
    EXPECT_EQ(record, QByteArray("2.05ascr\x07\x00", 10) + QByteArray(24, '\0'));

    // A new document has none of the values set above, so what matches below was read from the
    // file.
    auto reopened = EmptyDocument();
    ASSERT_EQ(Load(*reopened, path), 0);
    EXPECT_EQ(reopened->sourceString(), "return 5");
    EXPECT_EQ(reopened->settings.description, "About");
    EXPECT_TRUE(reopened->settings.wrapLines);
    EXPECT_TRUE(reopened->settings.appleScriptStudio);
    EXPECT_FALSE(reopened->settings.breakpointsEnabled);
    EXPECT_TRUE(reopened->settings.breakOnExceptions);
    EXPECT_EQ(reopened->settings.languageID, Code("ascr"));
    EXPECT_EQ(reopened->settings.windowState, "layout");
    EXPECT_FALSE(reopened->settings.showStartup);
    EXPECT_TRUE(reopened->settings.stayOpen);
    // Running the reopened script shows that its source is usable and not merely equal as text.
    EXPECT_EQ(RunDocument(*reopened), "5");

    // A 2.04 record sets neither wrap lines nor language; any 'pref' 128 means stay open.
    const fs::path older = folder / "older";
    MakeFile(older, "TEXT", "daDU", "return 1",
             {{"DBGh", 128, QByteArray("2.04ascr\x0F\x00", 10) + QByteArray(24, '\0')}, {"pref", 128, "anything"}});
    auto fromOlder = EmptyDocument();
    // Both values are set beforehand to tell two outcomes apart: wrap lines must stay as it was
    // because the older record does not set it, while breakpoints must change from false to true
    // because the record does.
    fromOlder->settings.wrapLines = true;
    fromOlder->settings.breakpointsEnabled = false;
    ASSERT_EQ(Load(*fromOlder, older), 0);
    EXPECT_TRUE(fromOlder->settings.wrapLines);
    // The record contains the bytes "ascr", yet at version 2.04 they must not be taken as a
    // language.
    EXPECT_FALSE(fromOlder->settings.languageID.has_value());
    EXPECT_TRUE(fromOlder->settings.breakpointsEnabled);
    EXPECT_FALSE(fromOlder->settings.appleScriptStudio);
    EXPECT_TRUE(fromOlder->settings.stayOpen);

    // 'pref' 0 is not the stay-open resource; a record too short for its flags says nothing.
    const fs::path other = folder / "other";
    // The six bytes "2.05as" hold a version but end inside the language code, before any flags.
    // The load must still succeed.
    MakeFile(other, "TEXT", "daDU", "return 1", {{"pref", 0, "x"}, {"DBGh", 128, "2.05as"}});
    auto fromOther = EmptyDocument();
    ASSERT_EQ(Load(*fromOther, other), 0);
    EXPECT_FALSE(fromOther->settings.stayOpen);
    EXPECT_TRUE(fromOther->settings.breakpointsEnabled);
}

TEST_F(TextScriptTest, AFIFOIsNoScript)
{
    const fs::path fifo = folder / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto document = EmptyDocument();
    // Any failure status will do. What matters is that the load returns at all, since reading the
    // pipe would wait for a writer.
    EXPECT_NE(Load(*document, fifo), 0);
}

class OldDebuggerTest : public StorageTest {};

TEST_F(OldDebuggerTest, OlderVersionsOpenAsChangedSourceAndNewerOnesAreRefused)
{
    // Builds a 60-byte record with the version in the first four bytes, stay open at offset 22 and
    // show startup at offset 23. The copy of exactly four bytes leaves out the string's
    // terminating zero.
    const auto record = [](const char* version, char stayOpen, char showStartup) {
        QByteArray bytes(60, '\0');
        std::memcpy(bytes.data(), version, 4);
        bytes[22] = stayOpen;
        bytes[23] = showStartup;
        return bytes;
    };
    struct Case {
        const char* version;
        long status;
    };
    // 1.04 and 1.05 sit on either side of the limit: the first opens, the second fails with 1003,
    // as does every later version tried here.
    for (const Case& c : {Case{"1.00", 0}, Case{"1.04", 0}, Case{"1.05", 1003}, Case{"2.00", 1003}}) {
        const fs::path path = folder / c.version;
        // The data fork is empty, so both the source and the settings must come from the
        // resources. The byte 8E checks that the source is decoded and not taken as ASCII.
        MakeFile(path, "asDF", "ToyS", "", {{"DBGh", 128, record(c.version, 1, 0)}, {"TEXT", 2000, "return \x8E"}});
        auto document = EmptyDocument();
        // The old format's record has no description here, so loading must leave this value alone.
        document->settings.description = "unchanged";
        CASDebugScriptFile file(document.get());
        file.Specify(SpecOf(path), true);
        long status = 0;
        try {
            file.LoadScript(false, true);
        } catch (long thrown) {
            status = thrown;
        }
        EXPECT_EQ(status, c.status) << c.version;
        // A refused file has no contents to check.
        if (status != 0)
            continue;
        EXPECT_EQ(document->sourceString(), QString::fromUtf8("return é"));
        EXPECT_TRUE(document->uncompiled);
        // Marked as changed although nobody edited it, so the document counts as unsaved right
        // after opening.
        EXPECT_TRUE(document->dirty);
        EXPECT_TRUE(document->settings.stayOpen);
        EXPECT_FALSE(document->settings.showStartup);
        EXPECT_EQ(document->settings.description, "unchanged");
    }

    struct Broken {
        const char* name;
        std::vector<Resource> resources;
    };
    // Each file lacks one thing: the record, the part of the record after the version, or the
    // source. The version 1.00 is acceptable by itself, so the failure comes from the gap.
    for (const Broken& b : {Broken{"no record", {{"TEXT", 2000, "x"}}},
                            Broken{"short record", {{"DBGh", 128, "1.00"}, {"TEXT", 2000, "x"}}},
                            Broken{"no source", {{"DBGh", 128, record("1.00", 0, 0)}}}}) {
        const fs::path path = folder / b.name;
        MakeFile(path, "asDF", "ToyS", "", b.resources);
        auto document = EmptyDocument();
        CASDebugScriptFile file(document.get());
        file.Specify(SpecOf(path), true);
        EXPECT_THROW(file.LoadScript(false, true), long) << b.name;
    }
}

}  // namespace
}  // namespace storagetests
