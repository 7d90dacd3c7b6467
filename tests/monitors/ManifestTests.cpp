// Script manifests over byte fixtures of the compiled format (an application's alias value,
// command markers) with the real dictionaries of TextPad and of the standard additions,
// installed in the test's platform root; their record and their two reports byte for byte.

#include "monitors/Manifest.h"

#include "dictionary/DictionaryFileAlias.h"

#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/CFileSpec.h"

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<UInt8>;

void Append32(Bytes& bytes, UInt32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(UInt8(value >> shift));
}

fs::path PlatformRoot()
{
    return fs::path(std::getenv("TRACELEAF_PLATFORM_ROOT"));
}

// TextPad in the platform's Applications folder and the standard additions in its system
// ScriptingAdditions folder.
void InstallFixtures()
{
    const fs::path applications = PlatformRoot() / "Applications";
    fs::create_directories(applications);
    if (!fs::exists(applications / "TextPad.app"))
        fs::copy(TEXTPAD_BUNDLE, applications / "TextPad.app", fs::copy_options::recursive);
    const fs::path additions = PlatformRoot() / "System/Library/ScriptingAdditions";
    fs::create_directories(additions);
    if (!fs::exists(additions / "StandardAdditions.osax"))
        fs::copy(STANDARD_ADDITIONS_BUNDLE, additions / "StandardAdditions.osax", fs::copy_options::recursive);
}

CFileSpec TextPad()
{
    return CFileSpec(QUrl::fromLocalFile(QString::fromStdString((PlatformRoot() / "Applications/TextPad.app").string())));
}

// The compiled format's value of an application: its signature, the marker, 'alis', then the
// alias record (user type 0, its length at offset 4).
void AppendApplication(Bytes& bytes, const CFileSpec& file, OSType signature)
{
    DictionaryFileAlias alias;
    alias.Make(file);
    Append32(bytes, signature);
    Append32(bytes, 0x00001100);
    Append32(bytes, FOUR_CHAR_CODE("alis"));
    const Size size = GetHandleSize(reinterpret_cast<Handle>(alias.mHandle));
    const UInt8* record = reinterpret_cast<const UInt8*>(*alias.mHandle);
    bytes.insert(bytes.end(), record, record + size);
}

// A command marker: 00 18 2E, class, ID, four bytes, then 0000 (FFFF for an addition's).
void AppendEvent(Bytes& bytes, const char (&eventClass)[5], const char (&eventID)[5], UInt16 tail = 0)
{
    bytes.insert(bytes.end(), {0x00, 0x18, 0x2E});
    Append32(bytes, FOUR_CHAR_CODE(eventClass));
    Append32(bytes, FOUR_CHAR_CODE(eventID));
    Append32(bytes, 0x01020304);
    bytes.push_back(UInt8(tail >> 8));
    bytes.push_back(UInt8(tail));
}

CAEDesc Script(const Bytes& bytes)
{
    CAEDesc desc;
    desc.Set(FOUR_CHAR_CODE("scpt"), bytes.data(), Size(bytes.size()));
    return desc;
}

std::vector<std::string> Codes(const AppleEventSpecSet& events)
{
    std::vector<std::string> codes;
    for (const AppleEventSpec& event : events) {
        const TCLString text = Manifest::EventCodeText(event);
        codes.emplace_back(text.begin(), text.end());
    }
    return codes;
}

std::string Report(const Manifest& manifest, bool xml)
{
    std::ostringstream out;
    if (xml)
        manifest.WriteXML(out);
    else
        manifest.WriteReport(out);
    return out.str();
}

// A script that tells TextPad to count, closes, uses display dialog, sends misc/dosc, and
// holds the events that never count: the run event, a standard event no dictionary has, a
// marker with a wrong tail, and a marker hidden inside an alias record.
Bytes FullScript()
{
    Bytes bytes{0x00, 0x00, 0x00, 0x00};
    AppendApplication(bytes, TextPad(), FOUR_CHAR_CODE("TxPd"));
    AppendEvent(bytes, "core", "cnte");
    AppendEvent(bytes, "core", "clos");
    AppendEvent(bytes, "syso", "dlog", 0xFFFF);
    AppendEvent(bytes, "misc", "dosc");
    AppendEvent(bytes, "aevt", "oapp");
    AppendEvent(bytes, "core", "qobj");
    AppendEvent(bytes, "abcd", "efgh", 0x1234);
    bytes.insert(bytes.end(), 8, 0);
    return bytes;
}

class ManifestTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InstallFixtures(); }
};

}  // namespace

TEST_F(ManifestTest, ClassifiesTheEventsOfAScript)
{
    Manifest manifest;
    manifest.Generate(Script(FullScript()), true);
    EXPECT_EQ(manifest.GetBytecodeSize(), SInt32(FullScript().size()));

    ASSERT_EQ(manifest.GetApplications().size(), 1u);
    const auto& [application, events] = *manifest.GetApplications().begin();
    TCLString name;
    application.GetName(name);
    EXPECT_EQ(name, u"TextPad.app");
    // 'core'/'clos' is a standard event, listed because TextPad defines it.
    EXPECT_EQ(Codes(events), (std::vector<std::string>{"coreclos", "corecnte"}));

    ASSERT_EQ(manifest.GetScriptingAdditions().size(), 1u);
    const auto& [addition, additionEvents] = *manifest.GetScriptingAdditions().begin();
    addition->GetFileSpec().GetName(name);
    EXPECT_EQ(name, u"StandardAdditions.osax");
    EXPECT_EQ(Codes(additionEvents), std::vector<std::string>{"sysodlog"});

    EXPECT_EQ(Codes(manifest.GetUnknownEvents()), std::vector<std::string>{"miscdosc"});
}

TEST_F(ManifestTest, WithoutApplicationDictionariesOnlyTheListsAllowedAreFilled)
{
    Manifest manifest;
    manifest.Generate(Script(FullScript()), false);
    ASSERT_EQ(manifest.GetApplications().size(), 1u);
    EXPECT_TRUE(manifest.GetApplications().begin()->second.empty());
    EXPECT_TRUE(manifest.GetUnknownEvents().empty());
    EXPECT_EQ(manifest.GetScriptingAdditions().size(), 1u);

    Manifest applicationsOnly;
    applicationsOnly.SetLoadOSAXDictionaries(false);
    applicationsOnly.Generate(Script(FullScript()), false);
    EXPECT_EQ(applicationsOnly.GetApplications().size(), 1u);
    EXPECT_TRUE(applicationsOnly.GetScriptingAdditions().empty());
}

TEST_F(ManifestTest, ScanEdges)
{
    // An alias whose file has gone still names the application of the signature before it.
    const fs::path gone = fs::path(std::getenv("TRACELEAF_PLATFORM_ROOT")).parent_path() / "gone.txt";
    std::ofstream(gone) << "x";
    Bytes unresolved;
    AppendApplication(unresolved, CFileSpec(QUrl::fromLocalFile(QString::fromStdString(gone.string()))),
                      FOUR_CHAR_CODE("TxPd"));
    fs::remove(gone);
    Bytes unknownCreator = unresolved;
    unknownCreator[0] = 'Q';

    // Each signature is looked for on its own, and one application's aliases list it once.
    Bytes mixed = unknownCreator;
    mixed.insert(mixed.end(), unresolved.begin(), unresolved.end());
    AppendApplication(mixed, TextPad(), FOUR_CHAR_CODE("TxPd"));
    mixed.insert(mixed.end(), unresolved.begin(), unresolved.end());

    Bytes truncated;
    AppendApplication(truncated, TextPad(), FOUR_CHAR_CODE("TxPd"));
    truncated.resize(truncated.size() - 1);  // the record reaches past the end

    // A marker inside an alias record is never read as an event.
    Bytes hidden;
    AppendApplication(hidden, TextPad(), FOUR_CHAR_CODE("TxPd"));
    const std::size_t recordEnd = hidden.size();
    Bytes marker;
    AppendEvent(marker, "misc", "dosc");
    std::copy(marker.begin(), marker.end(), hidden.begin() + std::ptrdiff_t(recordEnd - marker.size() - 2));

    Bytes shortEvent;
    AppendEvent(shortEvent, "misc", "dosc");  // 17 bytes: one more than the marker needs

    struct Case {
        const char* what;
        Bytes bytes;
        std::size_t applications;
        std::size_t unknown;
    };
    const Case cases[] = {
        {"unresolved alias after TextPad's signature", unresolved, 1, 0},
        {"unresolved alias after an unknown signature", unknownCreator, 0, 0},
        {"an unknown signature, then TextPad's aliases resolved or not", mixed, 1, 0},
        {"alias record cut short", truncated, 0, 0},
        {"marker inside an alias record", hidden, 1, 0},
        {"51 bytes hold no application", Bytes(truncated.begin(), truncated.begin() + 51), 0, 0},
        {"a marker in the first 17 bytes", shortEvent, 0, 1},
        {"16 bytes hold no event", Bytes(shortEvent.begin(), shortEvent.end() - 1), 0, 0},
        {"no data", Bytes(), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Manifest manifest;
        manifest.Generate(Script(c.bytes), true);
        EXPECT_EQ(manifest.GetApplications().size(), c.applications);
        EXPECT_EQ(manifest.GetUnknownEvents().size(), c.unknown);
    }
}

TEST_F(ManifestTest, TheRecordForScripts)
{
    Manifest empty;
    CAEDesc record;
    empty.GetManifestRecord(record);
    EXPECT_EQ(record.GetType(), FOUR_CHAR_CODE("__MF"));
    for (const char* key : {"__Ap", "__Ad", "_8Ev"}) {
        CAEDesc list;
        record.GetProperty(CarbonCore::FourCharCodeFromBytes(key), list);
        EXPECT_EQ(list.GetType(), typeAEList) << key;
        EXPECT_EQ(list.CountItems(), 0) << key;
    }

    Manifest full;
    full.Generate(Script(FullScript()), true);
    full.GetManifestRecord(record);
    CAEDesc applications, unknown, item;
    record.GetProperty(FOUR_CHAR_CODE("__Ap"), applications);
    ASSERT_EQ(applications.CountItems(), 1);
    applications.GetItem(1, item);
    EXPECT_EQ(item.GetType(), typeFileURL);
    std::string url;
    item.GetStringData(url);
    EXPECT_EQ(QUrl::fromEncoded(QByteArray::fromStdString(url)).toLocalFile().toStdString(), TextPad().GetPath());
    record.GetProperty(FOUR_CHAR_CODE("_8Ev"), unknown);
    ASSERT_EQ(unknown.CountItems(), 1);
    unknown.GetItem(1, item);
    std::string text;
    item.GetStringData(text);
    EXPECT_EQ(item.GetType(), typeChar);
    EXPECT_EQ(text, "miscdosc");
}

TEST_F(ManifestTest, ReportsOfAnEmptyManifest)
{
    Manifest manifest;
    manifest.Generate(CAEDesc(), true);
    EXPECT_EQ(Report(manifest, false),
              "Traceleaf Script Manifest\n-------------------------------\n\n"
              "Applications Used:\n  none\n\n"
              "Scripting Additions Used:\n  none\n\n"
              "Unknown Apple Events:\n  none\n\n");
    EXPECT_EQ(Report(manifest, true),
              "<?xml version=\"1.0\"?>\n<manifest\n\tcreator=\"Traceleaf\"\n\tversion=\"4.5\">\n</manifest>\n");
}

TEST_F(ManifestTest, ReportsOfAScriptFile)
{
    const fs::path scriptPath = PlatformRoot().parent_path() / "Tidy & <Sort>.scpt";
    std::ofstream(scriptPath) << "x";
    const CFileSpec scriptFile(QUrl::fromLocalFile(QString::fromStdString(scriptPath.string())));
    Manifest manifest;
    manifest.GenerateForFile(scriptFile, Script(FullScript()), true);
    const std::string textPad = TextPad().GetPath();
    const std::string additions = (PlatformRoot() / "System/Library/ScriptingAdditions/StandardAdditions.osax").string();

    EXPECT_EQ(Report(manifest, false),
              "Traceleaf Script Manifest\n-------------------------------\n\n"
              "Script: Tidy & <Sort>.scpt\n"
              "Applications Used:\n  TextPad.app\n    close\n    count\n\n"
              "Scripting Additions Used:\n  StandardAdditions.osax\n    display dialog\n\n"
              "Unknown Apple Events:\n  Suite ID: misc (0x6d697363), Event ID: dosc (0x646f7363)\n\n");

    std::string scriptPathEscaped = scriptPath.string();
    scriptPathEscaped.replace(scriptPathEscaped.find("Tidy & <Sort>"), 13, "Tidy &amp; &lt;Sort&gt;");
    EXPECT_EQ(Report(manifest, true),
              "<?xml version=\"1.0\"?>\n<manifest\n\tcreator=\"Traceleaf\"\n\tversion=\"4.5\"\n"
              "\tname=\"Tidy &amp; &lt;Sort&gt;.scpt\"\n\tpath=\"" + scriptPathEscaped + "\">\n"
              "\t<applications>\n"
              "\t\t<application path=\"" + textPad + "\">\n\t\t\tTextPad\n"
              "\t\t\t<event name=\"close\" suite_id=\"0x636f7265\" event_id=\"0x636c6f73\"/>\n"
              "\t\t\t<event name=\"count\" suite_id=\"0x636f7265\" event_id=\"0x636e7465\"/>\n"
              "\t\t</application>\n"
              "\t</applications>\n"
              "\t<scripting_additions>\n"
              "\t\t<addition path=\"" + additions + "\">\t\t\tStandardAdditions.osax\n"
              "\t\t\t<event name=\"display dialog\" suite_id=\"0x7379736f\" event_id=\"0x646c6f67\"/>\n"
              "\t\t</addition>\n"
              "\t</scripting_additions>\n"
              "\t<unknown_events>\n"
              "\t\t<event suite_id=\"0x6d697363\" event_id=\"0x646f7363\"/>\n"
              "\t</unknown_events>\n"
              "</manifest>\n");
}

TEST_F(ManifestTest, AnApplicationWithoutEventsIsItsNameOnly)
{
    Bytes bytes;
    AppendApplication(bytes, TextPad(), FOUR_CHAR_CODE("TxPd"));
    Manifest manifest;
    manifest.Generate(Script(bytes), true);
    const std::string text = Report(manifest, false);
    EXPECT_NE(text.find("Applications Used:\n  TextPad.app\n\nScripting"), std::string::npos) << text;
    const std::string xml = Report(manifest, true);
    EXPECT_NE(xml.find("\">\n\t\t\tTextPad\n\t\t</application>\n"), std::string::npos) << xml;
}

// The list of a folder read before is kept only while the folder's time says it is unchanged:
// an addition installed or removed after a manifest shows in the next one. The folder's time
// is set well back before each manifest, so the kept list is the one trusted.
TEST_F(ManifestTest, AnAdditionInstalledOrRemovedLaterIsSeen)
{
    const fs::path folder = PlatformRoot() / "Library/ScriptingAdditions";
    fs::create_directories(folder);
    const fs::path copy = folder / "Second.osax";
    fs::remove_all(copy);
    const auto ageFolder = [&folder] {
        fs::last_write_time(folder, fs::file_time_type::clock::now() - std::chrono::hours(1));
    };
    const auto hasSecond = [] {
        for (const aux::smart_ptr<Dictionary>& addition : Manifest::InstalledScriptingAdditions())
            if (addition->GetFileSpec().GetPath().ends_with("/Second.osax"))
                return true;
        return false;
    };

    ageFolder();
    const std::size_t before = Manifest::InstalledScriptingAdditions().size();
    EXPECT_FALSE(hasSecond());
    fs::copy(STANDARD_ADDITIONS_BUNDLE, copy, fs::copy_options::recursive);
    EXPECT_TRUE(hasSecond());
    EXPECT_EQ(Manifest::InstalledScriptingAdditions().size(), before + 1);

    ageFolder();
    EXPECT_TRUE(hasSecond());
    fs::remove_all(copy);
    EXPECT_FALSE(hasSecond());
    EXPECT_EQ(Manifest::InstalledScriptingAdditions().size(), before);
}

TEST(ManifestText, UTF8AndEscaping)
{
    struct Case {
        TCLString text;
        std::string plain;
        std::string escaped;
    };
    const Case cases[] = {
        {u"A&B <C> \"D\" 'E'", "A&B <C> \"D\" 'E'", "A&amp;B &lt;C&gt; &quot;D&quot; &apos;E&apos;"},
        {u"Caf\u00e9 \u20ac", "Caf\xc3\xa9 \xe2\x82\xac", "Caf\xc3\xa9 \xe2\x82\xac"},
        {u"\U0001F600", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        // An unpaired surrogate is never written as a lone three-byte form.
        {TCLString(u"a") + char16_t(0xD800) + u"b", "a\xef\xbf\xbd" "b", "a\xef\xbf\xbd" "b"},
        {TCLString(1, char16_t(0xDC00)), "\xef\xbf\xbd", "\xef\xbf\xbd"},
        // Controls are kept in text, replaced in XML, except tab, line feed and return.
        {u"a\u0001\t\n\r", "a\x01\t\n\r", "a\xef\xbf\xbd\t\n\r"},
    };
    for (const Case& c : cases) {
        std::ostringstream plain, escaped;
        plain << c.text;
        WriteXMLEscaped(escaped, c.text);
        EXPECT_EQ(plain.str(), c.plain);
        EXPECT_EQ(escaped.str(), c.escaped);
    }
}

TEST(ManifestText, AFailedStreamIsReported)
{
    Manifest manifest;
    std::ofstream out("/nonexistent-folder/manifest.txt");
    try {
        manifest.WriteReport(out);
        ADD_FAILURE() << "nothing thrown";
    } catch (long status) {
        EXPECT_EQ(status, ioErr);
    }
    EXPECT_THROW(manifest.WriteXML(out), long);
}
