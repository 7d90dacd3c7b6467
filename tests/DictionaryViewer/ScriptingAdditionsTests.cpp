// The dictionary of all installed scripting additions, read from real ScriptingAdditions
// folders in the scratch tree: our StandardAdditions bundle, bundles made from the fixture
// sdefs, a single-file addition whose terms are an 'aete' resource, a "dynamic" bundle, an
// addition whose sdef cannot be opened and hidden items; the additions window over it; the
// executable header test; and the clash check against TextPad's dictionary.
#include "ViewerTestSupport.h"

#include "AppKit/Window.h"
#include "Files/Folders.h"
#include "Foundation/UserDefaults.h"
#include "MacToolboxLib/CFileSpec.h"
#include "PellamKit/DictionaryViewer/ApplicationViewer.h"
#include "PellamKit/DictionaryViewer/OSAXConflicts.h"
#include "PellamKit/DictionaryViewer/ScriptingAdditionsDictionary.h"
#include "TCLClasses/CResFile.h"
#include "dictionary/SDEFEntries.h"
#include "languages/ApplicationModel.h"
#include "support/ScratchFolder.h"

#include <QCoreApplication>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace viewertest;
using Additions = ScriptingAdditionsDictionary;

namespace {

// Packs four characters into one code, the first in the high byte, so Code("aete") is 0x61657465
// on every machine. The array parameter takes exactly four characters and the terminating null, so
// a shorter code needs its space, as in "obj ". The UInt8 casts keep a character above 0x7F from
// spreading its sign into the other bytes.
constexpr OSType Code(const char (&code)[5])
{
    return (OSType(UInt8(code[0])) << 24) | (OSType(UInt8(code[1])) << 16) | (OSType(UInt8(code[2])) << 8) |
           OSType(UInt8(code[3]));
}

// Asks for the domain's folder with creation allowed. An empty path means the lookup failed, and
// callers must test for it before they remove or write anything there.
fs::path AdditionsFolder(SInt32 domain)
{
    FSRef folder;
    if (FSFindFolder(FSVolumeRefNum(domain), kScriptingAdditionsFolderType, true, &folder) != noErr)
        return {};
    return fs::path(CFileSpec(folder).GetPath());
}

void WriteFile(const fs::path& path, const std::string& text)
{
    // Makes the missing parents first, so a caller can write straight to a path deep inside a
    // bundle that does not exist yet.
    fs::create_directories(path.parent_path());
    testsupport::WriteFileBytes(path, text);
}

std::string ReadFile(const fs::path& path)
{
    return testsupport::ReadFileBytes(path);
}

// An addition bundle: Info.plist naming `sdefName` (none when empty), the sdef itself when
// `sdef` is given, and an executable made of `executable`'s bytes.
fs::path MakeAddition(const fs::path& folder, const std::string& name, const std::string& sdefName,
                      const std::string& sdef, const std::string& executable = std::string("\x7f" "ELF\2\1\1", 7))
{
    const fs::path bundle = folder / (name + ".osax");
    // The names go into the XML unescaped, so they must hold no markup characters.
    std::string plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                        "\t<key>CFBundleExecutable</key>\n\t<string>" + name + "</string>\n"
                        "\t<key>CFBundlePackageType</key>\n\t<string>osax</string>\n";
    // The key depends on the name alone. A caller can thus name a definition without writing one,
    // and put something else in its place afterwards.
    if (!sdefName.empty())
        plist += "\t<key>OSAScriptingDefinition</key>\n\t<string>" + sdefName + "</string>\n";
    plist += "</dict>\n</plist>\n";
    WriteFile(bundle / "Contents/Info.plist", plist);
    // A caller that passes `sdef` must pass `sdefName` too, because the name completes the path of
    // the file.
    if (!sdef.empty())
        WriteFile(bundle / "Contents/Resources" / sdefName, sdef);
    if (!executable.empty()) {
        // An x86-64 ELF header unless told otherwise.
        std::string header = executable;
        // Seven bytes, the length of the default argument, mark a header still to be completed.
        // Executable bytes of another length are written as given.
        if (header.size() == 7) {
            // An ELF64 header is 64 bytes long. The machine number is the 16-bit field at offset
            // 18, low byte first here, so setting byte 18 to 62 gives x86-64.
            header.resize(64, '\0');
            header[18] = 62;
        }
        WriteFile(bundle / "Contents/MacOS" / name, header);
    }
    return bundle;
}

// Classic terminology with one suite holding one command, in the machine's byte order.
std::string WidgetTerminology()
{
    std::string bytes;
    // Copies the value's bytes as they lie in memory, which is what puts the words and codes into
    // the machine's own order.
    auto raw = [&bytes](const void* data, std::size_t size) { bytes.append(static_cast<const char*>(data), size); };
    auto byte = [&](UInt8 value) { raw(&value, 1); };
    auto word = [&](UInt16 value) { raw(&value, 2); };
    auto code = [&](OSType value) { raw(&value, 4); };
    // A string is one length byte followed by its characters, without a terminator, so it can hold
    // at most 255 bytes.
    auto text = [&](const std::string& value) {
        byte(UInt8(value.size()));
        bytes += value;
    };
    // Brings the total written so far, not the last string, to an even length. Here only the empty
    // reply description needs it: the text ends at byte 85 and the pad makes it 86.
    auto pad = [&] {
        if (bytes.size() % 2)
            bytes += '\0';
    };
    // The header takes 8 bytes: two version bytes, then language, script and the number of suites,
    // which is 1.
    byte(1), byte(0), word(0), word(0), word(1);
    text("Widget Suite"), text("Widgets."), pad(), code(Code("wdgs")), word(1), word(1);
    // The number of commands that follow. It has to match the single command written next, because
    // a reader finds each later field by counting.
    word(1);
    // In order: name, description, event class and ID, then the reply's type, description and
    // flags, then the direct parameter's type, description and flags, and last the number of other
    // parameters, 0. The comma operator runs the calls from left to right, so the bytes come out
    // in the order written.
    text("frobnicate"), text("Frobnicate a widget."), pad(), code(Code("wdgs")), code(Code("frob")), code(Code("null")),
        text(""), pad(), word(0), code(Code("obj ")), text("The widget."), pad(), word(0), word(0);
    // The suite ends with its counts of classes, comparison operators and enumerations, all zero.
    word(0), word(0), word(0);
    return bytes;
}

// A plain file whose resource fork (its AppleDouble sidecar) holds an 'aete' 0 resource.
fs::path MakeResourceAddition(const fs::path& folder, const std::string& name)
{
    // The file itself stays empty, so terms found for this addition can only have come from its
    // resource.
    WriteFile(folder / name, "");
    CResFile file;
    file.Specify(CFileSpec(QUrl::fromLocalFile(QString::fromStdString(folder.string()))), QString::fromStdString(name),
                 false);
    // The resource file is created first, then opened for writing, then filled. It is closed
    // before the function returns, so that a load started afterwards finds it finished.
    file.CreateNew(Code("ascr"), Code("osax"));
    file.Open(fsRdWrPerm);
    const std::string terminology = WidgetTerminology();
    file.StoreData(Code("aete"), 0, terminology.data(), long(terminology.size()), nullptr, 0);
    file.Close();
    return folder / name;
}

std::string Sdef(const std::string& suite)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dictionary title=\"T\">" + suite + "</dictionary>\n";
}

// Dates the item later than any date given before in this run (dates are whole seconds, so
// a change within the second of a load would go unseen).
void Touch(const fs::path& path)
{
    // The counter lives as long as the process, so the dates keep rising from test to test: the
    // first call gives now plus 100 seconds, the second now plus 200. Only the named item is
    // dated. Touching a folder leaves its contents alone, and touching a file leaves its folder
    // alone.
    static long step = 0;
    struct utimbuf times;
    times.actime = times.modtime = time(nullptr) + 100 * ++step;
    utime(path.c_str(), &times);
}

QStringList RowTexts(SDEFDictionary::IBrowser* browser)
{
    QStringList rows;
    // A null browser gives an empty list, since the pointer is tested before the first row count
    // is asked for.
    for (long row = 0; browser && row < browser->GetRowCount(); ++row)
        rows << QString::fromStdU16String(browser->GetRowText(row));
    return rows;
}

// Gives each test empty additions folders for the system, local and user domains, with alerts
// recorded. A test fills them itself, mostly through InstallFixtures, and must do so before it
// loads a dictionary.
class ScriptingAdditions_ : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UseProgramBundle(); }

    void SetUp() override
    {
        RecordAlerts();
        for (const SInt32 domain : {SInt32(kSystemDomain), SInt32(kLocalDomain), SInt32(kUserDomain)}) {
            const fs::path folder = AdditionsFolder(domain);
            // This has to come before the removal. A failed lookup gives an empty path, and the
            // assertion then leaves SetUp, so the test body does not run.
            ASSERT_FALSE(folder.empty());
            fs::remove_all(folder);
            fs::create_directories(folder);
            // A dictionary the model still holds from an earlier test is out of date.
            Touch(folder);
        }
        system = AdditionsFolder(kSystemDomain);
        local = AdditionsFolder(kLocalDomain);
        user = AdditionsFolder(kUserDomain);
    }

    // The hook is shared by the whole process and one test puts its own in place, so it is cleared
    // here, where it also happens after a test that stopped at a failed assertion.
    void TearDown() override { AppKit::Alert::setTestHook({}); }

    // The usual installation: ours in the system folder, two fixture bundles in the local
    // folder, the single-file and the dynamic addition and a hidden one in the user's.
    void InstallFixtures()
    {
        fs::copy(STANDARD_ADDITIONS_BUNDLE, system / "StandardAdditions.osax", fs::copy_options::recursive);
        // Skim gets the default x86-64 header, while Vienna is given no executable at all, so the
        // two take different paths when their architectures are worked out.
        MakeAddition(local, "Skim", "Skim.sdef", ReadFile(fs::path(SDEF_FIXTURES) / "skim-Skim.sdef"));
        MakeAddition(local, "Vienna", "Vienna.sdef", ReadFile(fs::path(SDEF_FIXTURES) / "vienna-Vienna.sdef"),
                     std::string());
        MakeResourceAddition(user, "Widgets");
        // The plist names "dynamic" as the definition, but no such file is written. The terms are
        // in Dynamic.rsrc inside the bundle, the same terminology as in Widgets, so "frobnicate"
        // is present twice once everything is loaded.
        const fs::path dynamic = MakeAddition(user, "Dynamic", "dynamic", std::string());
        MakeResourceAddition(dynamic / "Contents/Resources", "Dynamic.rsrc");
        MakeAddition(user, ".Hidden", "Hidden.sdef", Sdef("<suite name=\"H\" code=\"HHHH\"/>"));
        // The user's folder is read after the local one: its "document" wins.
        MakeAddition(user, "Overrides", "Overrides.sdef",
                     Sdef("<suite name=\"Overrides\" code=\"OVRD\"><class name=\"Document\" code=\"docu\"/></suite>"));
    }

    fs::path system, local, user;
};

}  // namespace

TEST(ExecutableArchitectures, HeadersGiveTheirSlices)
{
    const fs::path folder = testsupport::MakeScratchFolder("headers");
    // Writes each word with its high byte first whatever the machine, as fat headers are stored.
    auto bigEndian = [](std::initializer_list<UInt32> words) {
        std::string bytes;
        for (UInt32 word : words)
            for (int shift = 24; shift >= 0; shift -= 8)
                bytes += char((word >> shift) & 0xFF);
        return bytes;
    };
    // Byte 5 tells the byte order, 1 for little-endian and 2 for big-endian. The machine number
    // has two bytes at offset 18, so its low byte is at 18 in the first case and at 19 in the
    // second: PowerPC's 21 is stored big-endian as 0, 21.
    auto elf = [](UInt8 machine, bool bigEndian = false) {
        std::string bytes("\x7f" "ELF\2\1\1", 7);
        bytes.resize(64, '\0');
        bytes[5] = bigEndian ? 2 : 1;
        bytes[bigEndian ? 19 : 18] = char(machine);
        return bytes;
    };
    // After the magic number and the count come five words for each slice: CPU type, subtype,
    // offset, size and alignment. The types are 18 for PowerPC, 7 for i386 and 0x01000007 for
    // x86-64. The file is padded to 8192 bytes so that the slices, 16 bytes at offset 4096, lie
    // inside it.
    std::string fat = bigEndian({0xCAFEBABE, 3, 18, 0, 4096, 16, 12, 7, 3, 4096, 16, 12, 0x01000007, 3, 4096, 16, 12});
    fat.resize(8192, '\0');
    // The i386 slice starts at 900000 in a file of 8192 bytes, so only the PowerPC slice, ending
    // at 4112, is left to count.
    std::string fatPastTheEnd = bigEndian({0xCAFEBABE, 2, 18, 0, 4096, 16, 12, 7, 3, 900000, 16, 12});
    fatPastTheEnd.resize(8192, '\0');
    // An ELF x86-64 file is expected to give both Intel bits, but a thin Mach-O one only its own.
    // Formats or machines that are not recognized give 0. A count of 30 slices would need 608
    // bytes of header where the file has 8, and gives 0 as well. Strings with null bytes inside
    // are built with an explicit length, or they would end at the first null.
    const struct {
        const char* name;
        std::string bytes;
        UInt32 expected;
    } cases[] = {
        {"elf-x86-64", elf(62), Additions::kArchI386 | Additions::kArchX86_64},
        {"elf-i386", elf(3), Additions::kArchI386},
        {"elf-ppc64-big-endian", elf(21, true), Additions::kArchPPC},
        {"elf-aarch64", elf(183), 0},
        {"fat-three-slices", fat, Additions::kArchPPC | Additions::kArchI386 | Additions::kArchX86_64},
        // A slice that lies beyond the end of the file does not count.
        {"fat-slice-past-the-end", fatPastTheEnd, Additions::kArchPPC},
        {"fat-count-past-the-end", bigEndian({0xCAFEBABE, 30}), 0},
        {"thin-ppc", bigEndian({0xFEEDFACE, 18, 0, 0}), Additions::kArchPPC},
        {"thin-x86-64-little-endian", std::string("\xcf\xfa\xed\xfe\x07\x00\x00\x01", 8), Additions::kArchX86_64},
        {"script", "#!/bin/sh\necho hello\n", 0},
        {"short", "\x7f" "EL", 0},
        {"empty", "", 0},
    };
    for (const auto& test : cases) {
        WriteFile(folder / test.name, test.bytes);
        // This function takes the executable file itself and gives 0 when it recognizes nothing.
        // GetExecutableArchitectures, tested below, takes the addition and falls back to PowerPC.
        EXPECT_EQ(GetExecutableFileArchitectures(QString::fromStdString((folder / test.name).string())), test.expected)
            << test.name;
    }
    // No bundle, or a bundle without its executable: the old single-file kind.
    WriteFile(folder / "Plain", "x");
    EXPECT_EQ(GetExecutableArchitectures(CFileSpec(QUrl::fromLocalFile(QString::fromStdString((folder / "Plain").string())))),
              Additions::kArchPPC);
    // The plist still names an executable, so this is the case of a file that is named but not
    // there.
    const fs::path bundle = MakeAddition(folder, "NoExecutable", "", "", std::string());
    EXPECT_EQ(GetExecutableArchitectures(CFileSpec(QUrl::fromLocalFile(QString::fromStdString(bundle.string())))),
              Additions::kArchPPC);
}

TEST_F(ScriptingAdditions_, EveryDomainsAdditionsAreLoadedAndMerged)
{
    InstallFixtures();
    // An addition whose sdef cannot be opened (a folder in its place): an alert, and the
    // folder's other additions still load.
    const fs::path broken = MakeAddition(local, "Broken", "Broken.sdef", std::string());
    // MakeAddition was given a definition's name but no text, so the path is still free for this
    // folder.
    fs::create_directories(broken / "Contents/Resources/Broken.sdef");

    Additions additions;
    additions.Load(true);

    QStringList names;
    for (const auto& [name, addition] : additions.GetAdditions())
        names << QString::fromStdU16String(name);
    // The names come out in sorted order, whichever folder they were read from. The hidden
    // addition and the broken one are both missing, but only the broken one raises an alert.
    EXPECT_EQ(names, (QStringList{"Dynamic.osax", "Overrides.osax", "Skim.osax", "StandardAdditions.osax", "Vienna.osax", "Widgets"}));
    ASSERT_EQ(Alerts().size(), 1);
    EXPECT_TRUE(Alerts().first().contains(QLatin1String("scripting definition"), Qt::CaseInsensitive));

    // The name is given in another case on purpose: additions are found without regard to case.
    Additions::AdditionEntry* standard = additions.FindAddition(u"standardadditions.OSAX");
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(standard->GetDomain(), kSystemDomain);
    Additions::AdditionEntry* widgets = additions.FindAddition(u"Widgets");
    ASSERT_NE(widgets, nullptr);
    EXPECT_EQ(widgets->GetDomain(), kUserDomain);
    // Widgets is a single file and Vienna lacks its executable, so both get the PowerPC fallback.
    // Skim's ELF header gives the two Intel bits.
    EXPECT_EQ(widgets->GetArchitectures(), Additions::kArchPPC);
    EXPECT_EQ(additions.FindAddition(u"Vienna.osax")->GetArchitectures(), Additions::kArchPPC);
    EXPECT_EQ(additions.FindAddition(u"Skim.osax")->GetDomain(), kLocalDomain);
    EXPECT_EQ(additions.FindAddition(u"Skim.osax")->GetArchitectures(), Additions::kArchI386 | Additions::kArchX86_64);

    // The single-file and the dynamic addition were read from their 'aete' terminology.
    ASSERT_EQ(widgets->GetCommands().count(u"frobnicate"), 1u);
    const SDEFDictionary::EntryBase* frobnicate = widgets->GetCommands().find(u"frobnicate")->second;
    // The owner can be found from a term as well as from the addition itself, and null gives null
    // instead of failing.
    EXPECT_EQ(additions.GetAdditionOf(frobnicate), widgets);
    EXPECT_EQ(additions.GetAdditionOf(widgets), widgets);
    EXPECT_EQ(additions.GetAdditionOf(nullptr), nullptr);
    EXPECT_EQ(additions.FindAddition(u"Dynamic.osax")->GetCommands().size(), 1u);
    // The merged commands keep entries of the same name side by side, here one from Widgets and
    // one from Dynamic.
    EXPECT_EQ(additions.GetCommands().count(u"frobnicate"), 2u);

    // The merged view: the additions' suites by name, each addition's page its own terms.
    EXPECT_NE(additions.FindSuiteByName(u"Widget Suite"), nullptr);
    EXPECT_NE(additions.FindCommandByName(u"display dialog"), nullptr);
    // Skim and Overrides both define this class. Overrides spells it "Document", and the look-up
    // for "document" still finds it, so names are matched without regard to case here too.
    EXPECT_EQ(additions.GetAdditionOf(additions.FindClassByName(u"document")), additions.FindAddition(u"Overrides.osax"));
    // The suite's own class list and the look-up by name must lead to the same entry object, not
    // to two copies.
    EXPECT_EQ(additions.FindSuiteByName(u"Overrides")->mClasses.begin()->second, additions.FindClassByName(u"document"));
    // Each addition's own dictionary still has its own.
    EXPECT_EQ(additions.GetAdditionOf(static_cast<SDEFDictionary*>(additions.FindAddition(u"Skim.osax"))
                                          ->SDEFDictionary::FindClassByName(u"document")),
              additions.FindAddition(u"Skim.osax"));
    const QString page = QString::fromStdU16String(widgets->GetXML());
    EXPECT_TRUE(page.startsWith(QLatin1String("<?xml version=\"1.0\"?>\n<dictionary>\n<scripting-addition name=\"Widgets\"")));
    EXPECT_TRUE(page.contains(QLatin1String("<command name=\"frobnicate\"")));
    EXPECT_FALSE(Render(page, false, false, true, true, true, true).isEmpty());

    // The merged suites have pages too.
    EXPECT_FALSE(Render(QString::fromStdU16String(additions.FindSuiteByName(u"Widget Suite")->GetXML()), false, false,
                        true, true, true, true)
                     .isEmpty());

    // Look-ups inside an addition reach the others' terms.
    EXPECT_NE(widgets->FindCommandByName(u"display dialog"), nullptr);
}

TEST_F(ScriptingAdditions_, BrowsersListAdditionsThenTheMergedKinds)
{
    Additions empty;
    // SetUp left the folders empty, so this load finds nothing. The additions row is there all the
    // same, with no rows below it.
    empty.Load(false);
    EXPECT_EQ(RowTexts(empty.GetRootBrowser()).first(), QStringLiteral("Scripting Additions"));
    EXPECT_EQ(empty.GetRootBrowser()->GetRowBrowser(0)->GetRowCount(), 0);

    InstallFixtures();
    Additions additions;
    additions.Load(false);
    SDEFDictionary::IBrowser* root = additions.GetRootBrowser();
    const QStringList rows = RowTexts(root);
    // Only the first three rows are compared, because the ones after them depend on which kinds of
    // terms the fixtures hold.
    EXPECT_EQ(rows.mid(0, 3), (QStringList{"Scripting Additions", "Suites", "Commands"}));
    // The row count is the first index past the end. The browser has to answer it with a
    // placeholder text, a leaf and no further browser.
    EXPECT_EQ(root->GetRowText(rows.size()), u"XXX");
    EXPECT_TRUE(root->GetRowIsLeaf(rows.size()));
    EXPECT_EQ(root->GetRowBrowser(rows.size()), nullptr);

    SDEFDictionary::IBrowser* list = root->GetRowBrowser(0);
    // The numbers used below are positions in this list: 2 is Skim from the local folder, 3 is
    // StandardAdditions from the system folder and 5 is Widgets from the user's.
    EXPECT_EQ(RowTexts(list), (QStringList{"Dynamic.osax", "Overrides.osax", "Skim.osax", "StandardAdditions.osax", "Vienna.osax", "Widgets"}));
    // Each addition's row shows the domain it was loaded from.
    EXPECT_EQ(list->GetRowIconType(2), SDEFDictionary::kLocalDomainIcon);
    EXPECT_EQ(list->GetRowIconType(3), SDEFDictionary::kSystemDomainIcon);
    EXPECT_EQ(list->GetRowIconType(5), SDEFDictionary::kUserDomainIcon);
    EXPECT_FALSE(list->GetRowIsLeaf(0));
    // Under an addition: its own dictionary's rows; each of them stands for the addition.
    SDEFDictionary::IBrowser* widgets = list->GetRowBrowser(5);
    const Additions::AdditionEntry* addition = additions.FindAddition(u"Widgets");
    // An addition is both a dictionary and an entry. The cast picks the dictionary side here, and
    // in the next check the entry side, which is what GetRowEntry returns.
    EXPECT_EQ(RowTexts(widgets), RowTexts(static_cast<const SDEFDictionary*>(addition)->GetRootBrowser()));
    EXPECT_EQ(widgets->GetRowEntry(1), static_cast<const SDEFDictionary::EntryBase*>(addition));
    EXPECT_TRUE(RowTexts(widgets->GetRowBrowser(1)).contains(QStringLiteral("frobnicate")));

    // Showing hidden entries reaches every addition, once.
    EXPECT_FALSE(static_cast<const SDEFDictionary*>(addition)->ShowHiddenInBrowser());
    additions.SetShowHiddenInBrowser(true);
    EXPECT_TRUE(static_cast<const SDEFDictionary*>(addition)->ShowHiddenInBrowser());
}

TEST_F(ScriptingAdditions_, UnnamedSuitesAndUntitledSuite)
{
    // Two suites with empty names, the first without terms and the second with one command. The
    // command has to turn up under the name "Untitled Suite", and the empty name must find
    // nothing.
    MakeAddition(user, "Loose", "Loose.sdef",
                 Sdef("<suite name=\"\" code=\"EMTY\"/><suite name=\"\" code=\"LOOS\">"
                      "<command name=\"loosen\" code=\"loosloos\"/></suite>"));
    Additions additions;
    additions.Load(false);
    ASSERT_NE(additions.FindAddition(u"Loose.osax"), nullptr);
    SDEFDictionary::SuiteEntry* untitled = additions.FindSuiteByName(u"Untitled Suite");
    ASSERT_NE(untitled, nullptr);
    EXPECT_EQ(untitled->mCommands.count(u"loosen"), 1u);
    EXPECT_EQ(additions.FindSuiteByName(u""), nullptr);
}

// An addition's terms come only from its own bundle: a definition that is a link out of it,
// a FIFO or a huge file is not read (and the load does not wait on it), while the other
// additions still load.
TEST_F(ScriptingAdditions_, ADefinitionOutsideItsAdditionOrNoFileOfADefinitionsSizeIsNotRead)
{
    const fs::path outside = user.parent_path() / "outside.sdef";
    // The definition is valid, so if the link were followed the suite "Leak" would appear. That is
    // what gives the null check at the end its meaning.
    testsupport::WriteFileBytes(outside, Sdef("<suite name=\"Leak\" code=\"LEAK\">"
                                              "<command name=\"leakcommand\" code=\"leakleak\"/></suite>"));
    // Makes a bundle whose plist names a definition that is not written, and returns its Resources
    // folder so that the caller can put something else under that name.
    auto resources = [&](const std::string& name) {
        const fs::path folder = MakeAddition(user, name, name + ".sdef", std::string()) / "Contents/Resources";
        fs::create_directories(folder);
        return folder;
    };
    fs::create_symlink(outside, resources("Linked") / "Linked.sdef");
    // Opening a FIFO for reading waits until something opens it for writing. Nothing does so here,
    // so a load that opened it in the usual way would never return.
    ASSERT_EQ(::mkfifo((resources("Fifo") / "Fifo.sdef").c_str(), 0600), 0);
    WriteFile(resources("Huge") / "Huge.sdef", "");
    // Sets the length to 1 GiB without writing the data.
    fs::resize_file(user / "Huge.osax/Contents/Resources/Huge.sdef", std::uintmax_t(1) << 30);
    // An ordinary addition in the same folder, which shows that the three others did not stop the
    // load.
    MakeAddition(user, "Own", "Own.sdef", Sdef("<suite name=\"Own\" code=\"OWNS\"/>"));

    Additions additions;
    additions.Load(false);
    EXPECT_EQ(additions.FindSuiteByName(u"Leak"), nullptr);
    EXPECT_NE(additions.FindSuiteByName(u"Own"), nullptr);
}

TEST_F(ScriptingAdditions_, ChangedFoldersAndFilesMakeItOutOfDate)
{
    InstallFixtures();
    Additions additions;
    additions.Load(false);
    EXPECT_FALSE(additions.IsOutOfDate());
    // A folder that did not exist at load time is not watched.
    EXPECT_EQ(additions.GetFolderDates().count(kNetworkDomain), 0u);
    // Only the folder's date changes, not its contents, and that is enough.
    Touch(user);
    EXPECT_TRUE(additions.IsOutOfDate());

    // A new load takes the dates as they are now, so the change made above no longer counts.
    Additions again;
    again.Load(false);
    EXPECT_FALSE(again.IsOutOfDate());
    // Neither the date of the local folder nor that of the bundle changes here, so the definition
    // file's own date must be among those compared.
    Touch(local / "Skim.osax/Contents/Resources/Skim.sdef");
    EXPECT_TRUE(again.IsOutOfDate());
}

// --- The additions window ------------------------------------------------------------------------

TEST_F(ScriptingAdditions_, TheWindowListsTheAdditionsAndOffersAReloadWhenTheyChange)
{
    InstallFixtures();
    // Adding entries set the folder's date back to the present. This moves it past any date given
    // before, so a dictionary kept from an earlier test counts as out of date.
    Touch(user);
    // Window state saved by an earlier run would otherwise decide how this window opens.
    Foundation::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("osaxViewer"));
    QPointer<ScriptingAdditionsViewer> viewer = ScriptingAdditionsViewer::scriptingAdditionsViewer();
    ASSERT_NE(viewer, nullptr);
    viewer->showWindow();
    auto* additions = dynamic_cast<Additions*>(viewer->dictionary());
    ASSERT_NE(additions, nullptr);
    EXPECT_EQ(ScriptingAdditionsViewer::scriptingAdditionsViewer(), viewer.data());

    // Column 0, then the additions in column 1.
    DictionaryBrowserView* browser = viewer->browserView();
    browser->setPath(QStringLiteral("Scripting Additions/Widgets"));
    // Gives queued work a fixed number of turns to finish, so the test cannot hang if the path is
    // never reached.
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
    // The path was set without a leading slash and is read back with one.
    EXPECT_EQ(browser->path(), QStringLiteral("/Scripting Additions/Widgets"));
    EXPECT_EQ(RowTexts(browser->browserForColumn(1)).size(), 6);

    // "osaxref" links name additions.
    EXPECT_EQ(viewer->entryForURL(QUrl(QStringLiteral("osaxref:skim.osax"))),
              static_cast<const SDEFDictionary::EntryBase*>(additions->FindAddition(u"Skim.osax")));
    EXPECT_EQ(viewer->entryForURL(QUrl(QStringLiteral("osaxref:Nothing"))), nullptr);
    viewer->showDocumentationForEntry(additions->FindAddition(u"Widgets"));
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
    EXPECT_TRUE(viewer->webView()->pageText().contains(QLatin1String("frobnicate")));

    // A new addition: the badge after one check; Cancel keeps it, Reload takes the new set.
    viewer->periodic();
    EXPECT_FALSE(viewer->isOutOfDate());
    MakeAddition(user, "Late", "Late.sdef", Sdef("<suite name=\"Late Suite\" code=\"LATE\"/>"));
    // Without this the new folder date could fall in the same second as the old one, or before it,
    // and the check would have nothing reliable to see.
    Touch(user);
    viewer->periodic();
    EXPECT_TRUE(viewer->isOutOfDate());
    EXPECT_NE(viewer->outOfDateButton(), nullptr);
    // Answers with the code of the second button, Cancel.
    AppKit::Alert::setTestHook([](AppKit::Alert& alert) -> std::optional<int> { return alert.buttonReturnCodes().value(1); });
    viewer->doExplainWarning();
    QCoreApplication::processEvents();
    EXPECT_TRUE(viewer->isOutOfDate());
    // Replaces the cancelling hook. The same command now goes through with the reload.
    RecordAlerts();
    viewer->doExplainWarning();
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
    EXPECT_FALSE(viewer->isOutOfDate());
    EXPECT_EQ(viewer->outOfDateButton(), nullptr);
    // The dictionary is fetched again, because the pointer taken before the reload may no longer
    // be the one the viewer uses.
    auto* reloaded = dynamic_cast<Additions*>(viewer->dictionary());
    ASSERT_NE(reloaded, nullptr);
    EXPECT_NE(reloaded->FindAddition(u"Late.osax"), nullptr);
    EXPECT_TRUE(viewer->backwardList().isEmpty());

    // A second window becomes the one answered; closing it brings back the first. Each keeps
    // its state under "osaxViewer".
    viewer->doOpenInNewWindow();
    QPointer<ScriptingAdditionsViewer> second = ScriptingAdditionsViewer::scriptingAdditionsViewer();
    EXPECT_NE(second.data(), viewer.data());
    EXPECT_EQ(ScriptingAdditionsViewer::scriptingAdditionsViewers().size(), 2);
    // Closing takes effect for the list of viewers once events have been processed, so the checks
    // come after that call.
    second->window()->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(ScriptingAdditionsViewer::scriptingAdditionsViewer(), viewer.data());
    EXPECT_EQ(Foundation::UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("osaxViewer")).typeId(),
              QMetaType::QVariantMap);
    viewer->window()->close();
    QCoreApplication::processEvents();
    // Both windows must be gone by now, since the list of viewers is shared with the tests that
    // follow.
    EXPECT_FALSE(ScriptingAdditionsViewer::hasScriptingAdditionsViewer());
}

// --- Clashes -------------------------------------------------------------------------------------

namespace {

// The lines the check writes for an addition and an application made of the two suites.
QStringList ConflictLines(const std::string& additionSuite, const std::string& applicationSuite)
{
    // Builds both sides without installing anything. Clash.osax is a plain definition file here,
    // read straight into an entry whose domain and architecture are made up.
    const fs::path folder = testsupport::MakeScratchFolder("clash");
    WriteFile(folder / "Clash.osax", Sdef(additionSuite));
    WriteFile(folder / "Pad.sdef", Sdef(applicationSuite));
    Additions additions;
    auto* addition = new Additions::AdditionEntry(&additions, u"Clash.osax", kUserDomain, Additions::kArchI386);
    std::ifstream stream(folder / "Clash.osax");
    // The terms are read before AddAddition, so the entry is already filled when it joins the
    // merged set.
    addition->SetFile(stream, CFileSpec(QUrl::fromLocalFile(QString::fromStdString((folder / "Clash.osax").string()))));
    additions.AddAddition(addition);
    std::unique_ptr<Dictionary> application = ReadDictionary((folder / "Pad.sdef").string());
    QStringList lines;
    FindOSAXConflicts(additions, *application, [&lines](const QString& line) { lines << line; }, QStringLiteral("Pad"));
    return lines;
}

// Both sides use the same suite name and code. The cases that expect no lines show that this alone
// is not reported as a clash.
std::string Suite(const std::string& body)
{
    return "<suite name=\"S\" code=\"SSSS\">" + body + "</suite>";
}

}  // namespace

TEST(OSAXConflicts, GroupsAreWrittenByTheRules)
{
    const std::string documentClass = "<class name=\"document\" code=\"docu\"/>";
    const std::string documentProperty =
        "<class name=\"window\" code=\"cwin\"><property name=\"document\" code=\"docu\" type=\"text\"/></class>";
    // The check is not symmetric: a class in the addition against a property in the application is
    // silent, while the reverse is reported. A command's eight characters are an event class and
    // an ID, so "zzzzzapp" is shown as 'zzzz'/'zapp' and "wdgtwdgt" does not meet the class code
    // 'wdgt'.
    const struct {
        const char* name;
        std::string addition;
        std::string application;
        // A group is a heading followed by indented lines, the addition's before the
        // application's. Under a shared code the lines show the differing names, and under a
        // shared name the differing codes. "Widget" and "widget" with one code are grouped by
        // code.
        QStringList expected;
    } cases[] = {
        // The reference is the addition's class, a data type: a kind clash does not count.
        {"class-then-property", Suite(documentClass), Suite(documentProperty), {}},
        {"property-then-class", Suite(documentProperty), Suite(documentClass),
         {"Conflicted AE code: 'docu':", "    Clash.osax: property \"document\"", "    Pad.sdef: class \"document\""}},
        {"same-code-other-name-parameter",
         Suite("<command name=\"zap\" code=\"zzzzzapp\"><parameter name=\"speed\" code=\"kspd\" type=\"integer\"/></command>"),
         Suite("<class name=\"rate\" code=\"kspd\"/>"), {}},
        {"enumerator-and-property",
         Suite("<enumeration name=\"hue\" code=\"hue \"><enumerator name=\"crimson\" code=\"colr\"/></enumeration>"),
         Suite("<class name=\"pen\" code=\"cpen\"><property name=\"color\" code=\"colr\" type=\"text\"/></class>"),
         {"Conflicted AE code: 'colr':", "    Clash.osax: constant \"crimson\"", "    Pad.sdef: property \"color\""}},
        {"two-commands-one-event", Suite("<command name=\"zap\" code=\"zzzzzapp\"/>"),
         Suite("<command name=\"zing\" code=\"zzzzzapp\"/>"),
         {"Conflicted AE code: 'zzzz'/'zapp':", "    Clash.osax: command \"zap\"", "    Pad.sdef: command \"zing\""}},
        {"names-differing-in-case", Suite("<class name=\"Widget\" code=\"wdgt\"/>"), Suite("<class name=\"widget\" code=\"wdgt\"/>"),
         {"Conflicted AE code: 'wdgt':", "    Clash.osax: class \"Widget\"", "    Pad.sdef: class \"widget\""}},
        {"same-name-other-code", Suite("<class name=\"widget\" code=\"wdg1\"/>"), Suite("<class name=\"widget\" code=\"wdg2\"/>"),
         {"Conflicted name: \"widget\":", "    Clash.osax: class 'wdg1'", "    Pad.sdef: class 'wdg2'"}},
        {"command-and-class-sharing-a-code", Suite("<command name=\"wdgt\" code=\"wdgtwdgt\"/>"),
         Suite("<class name=\"gadget\" code=\"wdgt\"/>"), {}},
    };
    for (const auto& test : cases)
        EXPECT_EQ(ConflictLines(test.addition, test.application), test.expected) << test.name;
}

TEST_F(ScriptingAdditions_, TheWindowsCommandLogsAnAdditionClashingWithTextPad)
{
    // One clash of each sort: "shut" uses the event 'core'/'clos', which TextPad calls "close",
    // and "document" has the code 'DOCU' against TextPad's 'docu'. The latter shows that codes,
    // unlike names in look-ups, are compared with regard to case.
    MakeAddition(user, "Clash", "Clash.sdef",
                 Sdef("<suite name=\"Clash Suite\" code=\"CLSH\">"
                      "<command name=\"shut\" code=\"coreclos\"/>"
                      "<class name=\"document\" code=\"DOCU\"/>"
                      "</suite>"));
    Touch(user);
    ApplicationViewer* viewer = ApplicationViewer::withContentsOfFile(QStringLiteral(TEXTPAD_SDEF));
    ASSERT_NE(viewer, nullptr);
    QStringList lines;
    // The sink refers to the local list, so it has to be taken out again before the test ends.
    SetConflictLogSink([&lines](const QString& line) { lines << line; });
    viewer->doFindOSAXConflicts(nullptr);
    const QStringList first = lines;
    lines.clear();
    viewer->doFindOSAXConflicts(nullptr);
    SetConflictLogSink({});
    EXPECT_EQ(lines, first) << "the same dictionaries give the same log";

    // The groups that hold the addition's terms, line for line.
    QStringList clashes;
    // An unindented line starts a group and the indented lines after it belong to it. The opening
    // line has none, so it forms a group of its own and is dropped because it does not mention
    // Clash.osax.
    for (int i = 0; i < first.size(); ++i) {
        if (first[i].startsWith(QLatin1String("    ")))
            continue;
        QStringList group{first[i]};
        for (int j = i + 1; j < first.size() && first[j].startsWith(QLatin1String("    ")); ++j)
            group << first[j];
        if (group.join(QLatin1Char('\n')).contains(QLatin1String("Clash.osax")))
            clashes << group;
    }
    // The sender passed to the command was null, and the log writes it as "(null)".
    EXPECT_EQ(first.first(), QStringLiteral("doFindOSAXConflicts: (null)"));
    EXPECT_EQ(clashes, (QStringList{"Conflicted AE code: 'core'/'clos':", "    Clash.osax: command \"shut\"",
                                    "    TextPad.sdef: command \"close\"", "Conflicted name: \"document\":",
                                    "    Clash.osax: class 'DOCU'", "    TextPad.sdef: class 'docu'"}));
    EXPECT_TRUE(Alerts().isEmpty());
    // The window is closed and its events are processed before the viewer is deleted, so that
    // nothing still queued for it is left to run afterwards.
    viewer->window()->close();
    QCoreApplication::processEvents();
    delete viewer;
}
