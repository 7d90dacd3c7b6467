// The dictionary loader by each of its routes (a bundle's sdef, the generated sdef cache, the
// AppleScript component's terminology, a file's resources, a plain sdef file), XInclude
// expansion through xmllint and the bounds on what it may read and make, the alerts, Stop,
// and the rules of the sdef cache.

#include "DictionaryLoaderTestSupport.h"

#include "languages/ApplicationModel.h"
#include "languages/SDEFCache.h"
#include "languages/XIncludeExpansion.h"

#include "Files/Folders.h"

#include "dictionary/SDEFEntries.h"
#include "dictionary/XMLProcessor.h"

#include "services/ErrorText.h"
#include "services/ProgressClock.h"
#include "services/ProgressController.h"

#include "CarbonCore/MacErrors.h"
#include "Foundation/UserDefaults.h"

#include "support/ScratchFolder.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace loadertests;

namespace {

using DictionaryPtr = std::unique_ptr<Dictionary>;

DictionaryPtr Load(const fs::path& file, bool showAlerts = true, bool throwOnFailure = true,
                   bool useCache = true)
{
    return DictionaryPtr(gApplicationModel.LoadDictionary(SpecOf(file), showAlerts,
                                                          throwOnFailure, useCache));
}

bool HasWidgets(Dictionary& dictionary)
{
    return dictionary.FindSuiteByName(u"Widget Suite") != nullptr
        && dictionary.FindClassByName(u"widget") != nullptr;
}

std::string Utf8(const TCLString& text)
{
    return QString::fromStdU16String(text).toStdString();
}

class DictionaryLoader : public LoaderTest {
protected:
    // An application whose only terminology is an 'aete' resource in its bundle's resource map.
    fs::path WidgetsApplication(const fs::path& folder, const std::string& identifier = "org.traceleaf.tests.Widgets")
    {
        BundleSpec spec;
        spec.name = "Widgets";
        spec.identifier = identifier;
        const fs::path bundle = MakeBundle(folder, spec);
        AddBundleResource(bundle, "Widgets", Code("aete"), 0, WidgetTerminology());
        // Dates in the past, so that a cache file written now is newer than all of it.
        SetModificationTime(bundle / "Contents" / "MacOS" / "Widgets", -100);
        SetModificationTime(bundle, -100);
        return bundle;
    }

    // An application whose dictionary is the sdef file `sdefName` with `text`, beside which
    // `extra` files are written into the resources.
    fs::path SdefApplication(const std::string& name, const std::string& text,
                             const std::vector<std::pair<std::string, std::string>>& extra = {})
    {
        BundleSpec spec;
        spec.name = name;
        spec.identifier = "org.traceleaf.tests." + name;
        spec.sdefName = name + ".sdef";
        const fs::path bundle = MakeBundle(Folder(), spec);
        testsupport::WriteFileBytes(bundle / "Contents" / "Resources" / (name + ".sdef"), text);
        for (const auto& [file, contents] : extra)
            testsupport::WriteFileBytes(bundle / "Contents" / "Resources" / file, contents);
        return bundle;
    }

    // Makes the expansion run a stand-in for xmllint that first runs the shell command `note`
    // with its output added to the file `recordName`, then runs the real program. Answers the
    // record's path.
    fs::path UseNotingXmllint(const std::string& note, const std::string& recordName)
    {
        const fs::path record = Folder() / recordName;
        const fs::path program = Folder() / "xmllint";
        testsupport::WriteFileBytes(program, "#!/bin/sh\n" + note + " >> '" + record.string()
                                                 + "'\nexec /usr/bin/xmllint \"$@\"\n");
        fs::permissions(program, fs::perms::owner_all);
        XIncludeExpansion::SetProgramPath(program.string());
        return record;
    }
};

// --- Routes --------------------------------------------------------------------------------------

TEST_F(DictionaryLoader, SampleApplicationLoadsFromItsBundleSdefWithoutTheCache)
{
    const fs::path textPad = CopyTextPad(Folder());
    for (int pass = 0; pass < 2; ++pass) {
        DictionaryPtr dictionary = Load(textPad);
        ASSERT_NE(dictionary, nullptr);
        EXPECT_NE(dictionary->FindSuiteByName(u"Standard Suite"), nullptr);
        EXPECT_NE(dictionary->FindClassByName(u"document"), nullptr);
        EXPECT_FALSE(dictionary->IsCached());
        EXPECT_EQ(dictionary->GetFileSpec().GetPath(), SpecOf(textPad).GetPath());
    }
    EXPECT_EQ(TerminologyRequests(), 0);
    EXPECT_TRUE(CacheFiles().empty());
    EXPECT_FALSE(gApplicationModel.MakeSDEFCacheSpec(SpecOf(textPad)));
    EXPECT_TRUE(alert->titles.empty());
}

TEST_F(DictionaryLoader, AeteApplicationConvertsThroughTheComponentThenComesFromTheCache)
{
    const fs::path widgets = WidgetsApplication(Folder());
    const CFileSpec application = SpecOf(widgets);

    DictionaryPtr first = Load(widgets);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(HasWidgets(*first));
    EXPECT_TRUE(first->IsCached());
    EXPECT_EQ(TerminologyRequests(), 1);
    EXPECT_EQ(ProgressTextsAtLastRequest(),
              (std::vector<std::string>{"Loading Dictionary", "Loading the dictionary of \u201CWidgets\u201D\u2026",
                                        "Getting the terminology\u2026"}));
    const std::vector<std::string> files = CacheFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0], Utf8(MakeSDEFCacheName(application)));
    EXPECT_EQ(files[0].rfind("org.traceleaf.tests.Widgets ", 0), 0u) << files[0];
    EXPECT_TRUE(gApplicationModel.MakeSDEFCacheSpec(application));
    // The cache holds the converted text itself: an sdef document.
    EXPECT_NE(testsupport::ReadFileBytes(CacheFolder() / files[0]).find("Widget Suite"), std::string::npos);

    // Second load: from the cache, without the component.
    DictionaryPtr second = Load(widgets);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(HasWidgets(*second));
    EXPECT_TRUE(second->IsCached());
    EXPECT_EQ(TerminologyRequests(), 1);

    // Cache use not allowed: the component again, and the file written again.
    fs::remove(CacheFolder() / files[0]);
    DictionaryPtr third = Load(widgets, true, true, false);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(TerminologyRequests(), 2);
    EXPECT_TRUE(third->IsCached());
    EXPECT_EQ(CacheFiles(), files);
    EXPECT_TRUE(alert->titles.empty());
}

TEST_F(DictionaryLoader, ResourcesAndPlainSdefFilesAreReadWithoutTheComponent)
{
    // The component's own terminology file: an 'aeut' resource.
    const fs::path terminology =
        MakeResourceFile(Folder(), "Widget Terms", "", Code("aeut"), 0, WidgetTerminology());
    DictionaryPtr fromAeut = Load(terminology);
    ASSERT_NE(fromAeut, nullptr);
    EXPECT_TRUE(HasWidgets(*fromAeut));

    // A plain file with an 'aete' resource.
    const fs::path aete =
        MakeResourceFile(Folder(), "Widget Aete", "", Code("aete"), 0, WidgetTerminology());
    DictionaryPtr fromAete = Load(aete);
    ASSERT_NE(fromAete, nullptr);
    EXPECT_TRUE(HasWidgets(*fromAete));

    // Resources that open but hold no terminology: the file itself is the sdef.
    const fs::path other = MakeResourceFile(Folder(), "Other.sdef", SdefDocument("Other Suite", "gadget"),
                                            Code("STR "), 128, "\x05hello");
    DictionaryPtr fromOther = Load(other);
    ASSERT_NE(fromOther, nullptr);
    EXPECT_NE(fromOther->FindClassByName(u"gadget"), nullptr);

    // A plain sdef file.
    const fs::path plain = Folder() / "Plain.sdef";
    testsupport::WriteFileBytes(plain, SdefDocument("Plain Suite", "sprocket"));
    DictionaryPtr fromPlain = Load(plain);
    ASSERT_NE(fromPlain, nullptr);
    EXPECT_NE(fromPlain->FindClassByName(u"sprocket"), nullptr);
    EXPECT_FALSE(fromPlain->IsCached());

    EXPECT_EQ(TerminologyRequests(), 0);
    EXPECT_TRUE(CacheFiles().empty());
    EXPECT_TRUE(alert->titles.empty());
}

// --- XInclude --------------------------------------------------------------------------------------

constexpr const char* kIncludingSdef =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<dictionary title=\"Includer\" xmlns:xi=\"http://www.w3.org/2001/XInclude\">\n"
    "\t<suite name=\"Main Suite\" code=\"main\" description=\"Its own.\">\n"
    "\t\t<class name=\"gadget\" code=\"gdgt\" description=\"A gadget.\"/>\n"
    "\t</suite>\n"
    "\t<xi:include href=\"@HREF@\" xpointer=\"xpointer(/dictionary/suite)\"/>\n"
    "</dictionary>\n";

std::string IncludingSdef(const std::string& href)
{
    std::string text = kIncludingSdef;
    text.replace(text.find("@HREF@"), 6, href);
    return text;
}

TEST_F(DictionaryLoader, XIncludeIsExpandedByXmllintOffTheNetwork)
{
    const fs::path bundle = SdefApplication("Includer", IncludingSdef("Shared.sdef"),
                                            {{"Shared.sdef", SdefDocument("Shared Suite", "sprocket")}});
    // A stand-in that notes how it was started.
    const fs::path record = UseNotingXmllint("printf '%s\\n' \"$PWD\" \"$@\"", "record.txt");

    DictionaryPtr dictionary = Load(bundle);
    ASSERT_NE(dictionary, nullptr);
    EXPECT_NE(dictionary->FindClassByName(u"gadget"), nullptr);
    EXPECT_NE(dictionary->FindClassByName(u"sprocket"), nullptr);
    EXPECT_FALSE(dictionary->IsCached());
    EXPECT_TRUE(alert->titles.empty());

    const std::string sdefPath = SpecOf(bundle / "Contents" / "Resources" / "Includer.sdef").GetPath();
    EXPECT_EQ(testsupport::ReadFileBytes(record),
              SpecOf(bundle).GetPath() + "\n--nonet\n--xinclude\n" + sdefPath + "\n");
    EXPECT_TRUE(CacheFiles().empty());
}

TEST_F(DictionaryLoader, FailedXIncludeExpansionIsADamagedDescription)
{
    struct Case {
        const char* what;
        std::string href;
        std::string program;   // empty: the real xmllint
    };
    const fs::path failing = Folder() / "failing-xmllint";
    // Writes a good document but reports failure: the exit status must decide.
    testsupport::WriteFileBytes(failing, "#!/bin/sh\n/usr/bin/xmllint \"$@\"\nexit 3\n");
    fs::permissions(failing, fs::perms::owner_all);
    const Case cases[] = {
        {"included file missing", "Missing.sdef", ""},
        {"include from the network", "http://127.0.0.1:9/Shared.sdef", ""},
        {"no xmllint", "Shared.sdef", (Folder() / "no-such-xmllint").string()},
        {"xmllint fails after writing", "Shared.sdef", failing.string()},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path bundle = SdefApplication("Includer" + std::to_string(++index), IncludingSdef(c.href),
                                                {{"Shared.sdef", SdefDocument("Shared Suite", "sprocket")}});
        XIncludeExpansion::SetProgramPath(c.program);
        alert->titles.clear();
        alert->messages.clear();

        EXPECT_EQ(Load(bundle, true, false), nullptr);
        ASSERT_EQ(alert->titles.size(), 1u);
        EXPECT_EQ(alert->titles[0], "Damaged Scripting Definition");
        EXPECT_EQ(alert->messages[0], "The scripting definition of \u201CIncluder" + std::to_string(index)
                                          + "\u201D is damaged and cannot be read.");
        // Thrown to a caller that asks for it, after the same single alert.
        EXPECT_ANY_THROW(Load(bundle, true, true));
        EXPECT_EQ(alert->titles.size(), 2u);
    }
    // Text that is no bundle's sdef has nothing to expand: an XInclude in a plain file is damage.
    const fs::path plain = Folder() / "Plain.sdef";
    testsupport::WriteFileBytes(plain, IncludingSdef("Shared.sdef"));
    alert->titles.clear();
    EXPECT_THROW(Load(plain), QVX::XML::AbortedException);
    EXPECT_EQ(alert->titles, std::vector<std::string>{"Damaged Scripting Definition"});
}

// An sdef may include only files of its own application and of the platform's System folder;
// anything else is refused before xmllint runs. The sdef itself is read from there only too.
TEST_F(DictionaryLoader, XIncludeReachesOnlyTheApplicationAndTheSystemFolder)
{
    const fs::path secret = Folder() / "secret.txt";
    testsupport::WriteFileBytes(secret, "not for dictionaries");
    const fs::path outsideSdef = Folder() / "Outside.sdef";
    testsupport::WriteFileBytes(outsideSdef, SdefDocument("Outside Suite", "intruder"));
    const std::string textInclude =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<dictionary title=\"Reader\" xmlns:xi=\"http://www.w3.org/2001/XInclude\">\n"
        "\t<suite name=\"Main Suite\" code=\"main\" description=\"\">"
        "<class name=\"gadget\" code=\"gdgt\"><xi:include href=\"@HREF@\" parse=\"text\"/>"
        "</class></suite>\n</dictionary>\n";
    auto withHref = [](std::string text, const std::string& href) {
        text.replace(text.find("@HREF@"), 6, href);
        return text;
    };
    // A stand-in that notes each start.
    const fs::path record = UseNotingXmllint("echo started", "started.txt");

    struct Case {
        const char* what;
        std::string sdef;
        std::vector<std::pair<std::string, std::string>> extra;
        const char* link = nullptr;   // a link of this name in the resources, to `secret`
        bool sdefLinked = false;      // the sdef itself a link to `outsideSdef`
    };
    const Case refused[] = {
        {"a text file elsewhere", withHref(textInclude, secret.string()), {}, nullptr},
        {"a file URL elsewhere", withHref(textInclude, "file://" + secret.string()), {}, nullptr},
        {"a path out of the bundle", withHref(textInclude, "../../../secret.txt"), {}, nullptr},
        {"a link out of the bundle", withHref(textInclude, "Notes.txt"), {}, "Notes.txt"},
        {"a document elsewhere", IncludingSdef(outsideSdef.string()), {}, nullptr},
        {"an included part that includes a document elsewhere", IncludingSdef("Shared.sdef"),
         {{"Shared.sdef", IncludingSdef(outsideSdef.string())}}, nullptr},
        {"a base out of the bundle",
         withHref(textInclude, "secret.txt").replace(textInclude.find("<xi:include"), 11,
                                                      "<xi:include xml:base=\"" + Folder().string() + "/\""),
         {}, nullptr},
        {"the sdef itself a link out of the bundle", "placeholder", {}, nullptr, true},
    };
    int index = 0;
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        const std::string name = "Reader" + std::to_string(++index);
        const fs::path bundle = SdefApplication(name, c.sdef, c.extra);
        if (c.link)
            fs::create_symlink(secret, bundle / "Contents" / "Resources" / c.link);
        if (c.sdefLinked) {
            const fs::path sdef = bundle / "Contents" / "Resources" / (name + ".sdef");
            ASSERT_TRUE(fs::remove(sdef));
            fs::create_symlink(outsideSdef, sdef);
        }
        alert->titles.clear();
        EXPECT_EQ(Load(bundle, true, false), nullptr);
        EXPECT_EQ(alert->titles, std::vector<std::string>{"Damaged Scripting Definition"});
        EXPECT_FALSE(fs::exists(record)) << "xmllint ran";
    }

    // The application's own files and the platform's System folder are fine.
    const fs::path definitions = fs::path(Files::PlatformRoot()) / "System" / "Library" / "ScriptingDefinitions";
    fs::create_directories(definitions);
    testsupport::WriteFileBytes(definitions / "Standard.sdef", SdefDocument("Standard Suite", "widget"));
    const fs::path bundle =
        SdefApplication("Reader", IncludingSdef("file://" + (definitions / "Standard.sdef").string()));
    alert->titles.clear();
    DictionaryPtr dictionary = Load(bundle);
    ASSERT_NE(dictionary, nullptr);
    EXPECT_NE(dictionary->FindClassByName(u"widget"), nullptr);
    EXPECT_TRUE(alert->titles.empty());
    EXPECT_TRUE(fs::exists(record));
    fs::remove_all(definitions);
}

// xmllint takes a relative reference against the name the including document was included by,
// taking out "." and ".." before it follows any link; the check does the same, and then looks
// at where the target itself lies. A folder link inside the bundle thus cannot carry a
// reference that climbs out of it past the check.
TEST_F(DictionaryLoader, XIncludeReferencesResolveAsXmllintResolvesThemThroughLinks)
{
    const fs::path secret = Folder() / "secret.txt";
    testsupport::WriteFileBytes(secret, "not for dictionaries");
    const std::string partIncluding =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<dictionary title=\"Part\" xmlns:xi=\"http://www.w3.org/2001/XInclude\">\n"
        "\t<suite name=\"Part Suite\" code=\"part\" description=\"\">"
        "<class name=\"gadget\" code=\"gdgt\"><xi:include href=\"@HREF@\" parse=\"@PARSE@\"/></class></suite>\n"
        "</dictionary>\n";
    auto part = [&](const std::string& href, const std::string& parse) {
        std::string text = partIncluding;
        text.replace(text.find("@HREF@"), 6, href);
        text.replace(text.find("@PARSE@"), 7, parse);
        return text;
    };
    const fs::path record = UseNotingXmllint("echo started", "started.txt");

    // Each bundle's sdef includes "parts/Part.sdef", "parts" being a link to a folder three
    // levels down in the resources; the part includes what the case says.
    struct Case {
        const char* what;
        std::string partText;
        bool loads;
    };
    const Case cases[] = {
        // From "parts/", four levels up is the folder the bundle lies in (the secret's); from
        // the linked folder it would still be inside the bundle.
        {"a climb out of the bundle past a folder link", part("../../../../secret.txt", "text"), false},
        {"a climb written with percent escapes", part("%2e%2e/%2e%2e/%2e%2e/%2e%2e/secret.txt", "text"), false},
        {"a part beside the linked part",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<dictionary title=\"Part\" xmlns:xi=\"http://www.w3.org/2001/XInclude\">\n"
         "\t<suite name=\"Part Suite\" code=\"part\" description=\"\"><class name=\"cog\" code=\"cogg\"/></suite>\n"
         "\t<xi:include href=\"Sibling.sdef\" xpointer=\"xpointer(/dictionary/suite)\"/>\n"
         "</dictionary>\n",
         true},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "Linked" + std::to_string(++index);
        const fs::path bundle = SdefApplication(name, IncludingSdef("parts/Part.sdef"));
        const fs::path linked = bundle / "Contents" / "Resources" / "deep" / "er" / "folder";
        fs::create_directories(linked);
        fs::create_symlink("deep/er/folder", bundle / "Contents" / "Resources" / "parts");
        testsupport::WriteFileBytes(linked / "Part.sdef", c.partText);
        testsupport::WriteFileBytes(linked / "Sibling.sdef", SdefDocument("Sibling Suite", "sprocket"));
        fs::remove(record);
        alert->titles.clear();

        DictionaryPtr dictionary = Load(bundle, true, false);
        if (c.loads) {
            ASSERT_NE(dictionary, nullptr);
            EXPECT_NE(dictionary->FindClassByName(u"cog"), nullptr);
            EXPECT_NE(dictionary->FindClassByName(u"sprocket"), nullptr);
            EXPECT_TRUE(alert->titles.empty());
        } else {
            EXPECT_TRUE(dictionary == nullptr) << "the dictionary loaded";
            EXPECT_EQ(alert->titles, std::vector<std::string>{"Damaged Scripting Definition"});
            EXPECT_FALSE(fs::exists(record)) << "xmllint ran";
        }
    }
}

// Every inclusion is counted as xmllint copies it: small files, each including the next ten
// times, make ten times as many copies with each level (seven levels took xmllint to gigabytes).
// A document whose inclusions add up to too many is refused before xmllint runs;
// one that gets past the count but whose expansion is too long to read is cut off; and
// xmllint runs with limits on its memory and processor time.
TEST_F(DictionaryLoader, XIncludeExpansionIsBoundedInInclusionsBytesAndTheChildsMeans)
{
    const std::string tooLarge = "The scripting definition of \u201C@NAME@\u201D cannot be read: the files it "
                                 "includes add up to too much.";
    auto tooLargeFor = [&](const std::string& name) {
        std::string text = tooLarge;
        return text.replace(text.find("@NAME@"), 6, name);
    };
    const fs::path record = UseNotingXmllint("{ ulimit -v; ulimit -t; }", "limits.txt");

    // The bomb: level i includes level i + 1 ten times.
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    auto tenTimes = [](const std::string& href) {
        std::string includes;
        for (int i = 0; i < 10; ++i)
            includes += "<xi:include href=\"" + href + "\"/>";
        return includes;
    };
    std::vector<std::pair<std::string, std::string>> levels;
    constexpr int kLevels = 4;   // ten thousand copies: far past the count, harmless to xmllint
    for (int level = 1; level <= kLevels; ++level) {
        const std::string inner =
            level < kLevels ? tenTimes("Level" + std::to_string(level + 1) + ".xml") : std::string("bottom");
        levels.push_back({"Level" + std::to_string(level) + ".xml",
                          head + "<part xmlns:xi=\"http://www.w3.org/2001/XInclude\">" + inner + "</part>\n"});
    }
    const fs::path bomb = SdefApplication(
        "Bomb",
        head + "<dictionary title=\"Bomb\" xmlns:xi=\"http://www.w3.org/2001/XInclude\">\n"
               "\t<suite name=\"Main Suite\" code=\"main\" description=\"\">" + tenTimes("Level1.xml")
               + "</suite>\n</dictionary>\n",
        levels);
    try {
        Load(bomb);
        ADD_FAILURE() << "no exception";
    } catch (long code) {
        EXPECT_EQ(code, errAECorruptData);
    }
    EXPECT_EQ(alert->titles, std::vector<std::string>{"Damaged Scripting Definition"});
    EXPECT_EQ(alert->messages, std::vector<std::string>{tooLargeFor("Bomb")});
    EXPECT_FALSE(fs::exists(record)) << "xmllint ran";

    // Few inclusions of a large file: xmllint runs, and its output is cut off.
    std::string includes;
    for (int i = 0; i < 300; ++i)
        includes += "<xi:include href=\"Large.txt\" parse=\"text\"/>";
    const fs::path wide = SdefApplication(
        "Wide",
        head + "<dictionary title=\"Wide\" xmlns:xi=\"http://www.w3.org/2001/XInclude\">\n"
               "\t<suite name=\"Main Suite\" code=\"main\" description=\"\">"
               "<class name=\"gadget\" code=\"gdgt\" description=\"\">" + includes + "</class></suite>\n</dictionary>\n",
        {{"Large.txt", std::string(128 * 1024, 'x')}});
    alert->titles.clear();
    alert->messages.clear();
    EXPECT_TRUE(Load(wide, true, false) == nullptr) << "the dictionary loaded";
    EXPECT_EQ(alert->titles, std::vector<std::string>{"Damaged Scripting Definition"});
    EXPECT_EQ(alert->messages, std::vector<std::string>{tooLargeFor("Wide")});

    // Both limits were set in the child before xmllint started (in KiB and seconds).
    const std::string limits = testsupport::ReadFileBytes(record);
    ASSERT_FALSE(limits.empty()) << "xmllint did not run";
    EXPECT_EQ(limits, "1048576\n30\n");
}

namespace {

// Opens the writing end of a pipe in the file system once `limit` has passed while the test
// still runs, and again every tenth of a second, so that a reader stuck opening it goes on:
// the test then fails instead of hanging. It is never needed when nothing waits on the pipe.
class PipeRescue {
public:
    PipeRescue(fs::path pipe, std::chrono::seconds limit)
        : mThread([this, pipe = std::move(pipe), limit] {
              std::unique_lock lock(mMutex);
              if (mCondition.wait_for(lock, limit, [this] { return mDone; }))
                  return;
              mRescued = true;
              while (!mCondition.wait_for(lock, std::chrono::milliseconds(100), [this] { return mDone; })) {
                  const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                  if (fd >= 0)
                      ::close(fd);
              }
          })
    {
    }
    ~PipeRescue() { Stop(); }

    // Ends the watch; true when a reader had to be rescued.
    bool Stop()
    {
        {
            std::lock_guard lock(mMutex);
            mDone = true;
        }
        mCondition.notify_all();
        if (mThread.joinable())
            mThread.join();
        return mRescued;
    }

private:
    std::mutex mMutex;
    std::condition_variable mCondition;
    bool mDone = false;
    bool mRescued = false;
    std::thread mThread;
};

}  // namespace

// A pipe in the bundle, where the sdef or a file it includes should be, is refused at once:
// opening it for reading would wait for a writer that never comes, on the main thread.
TEST_F(DictionaryLoader, APipeInTheBundleIsRefusedWithoutWaitingForIt)
{
    const std::string textInclude =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<dictionary title=\"Piped\" xmlns:xi=\"http://www.w3.org/2001/XInclude\">\n"
        "\t<suite name=\"Main Suite\" code=\"main\" description=\"\">"
        "<class name=\"gadget\" code=\"gdgt\"><xi:include href=\"Pipe\" parse=\"text\"/></class></suite>\n"
        "</dictionary>\n";
    struct Case {
        const char* what;
        std::string sdef;          // empty: the sdef itself is the pipe
        const char* pipeName;
        const char* title;
    };
    const Case cases[] = {
        {"an included document", IncludingSdef("Pipe"), "Pipe", "Damaged Scripting Definition"},
        {"an included text", textInclude, "Pipe", "Damaged Scripting Definition"},
        {"the sdef itself", "", nullptr, "Cannot Find Scripting Definition"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "Piped" + std::to_string(++index);
        const fs::path bundle = SdefApplication(name, c.sdef.empty() ? std::string("placeholder") : c.sdef);
        const fs::path pipe = bundle / "Contents" / "Resources" / (c.pipeName ? c.pipeName : name + ".sdef");
        fs::remove(pipe);
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        alert->titles.clear();

        PipeRescue rescue(pipe, std::chrono::seconds(20));
        EXPECT_TRUE(Load(bundle, true, false) == nullptr) << "the dictionary loaded";
        EXPECT_FALSE(rescue.Stop()) << "the load waited on the pipe";
        EXPECT_EQ(alert->titles, std::vector<std::string>{c.title});
    }
}

// The same for a pipe given as the sdef file itself, outside any bundle: the loader reads it
// as a file and reports it as no scripting definition.
TEST_F(DictionaryLoader, APipeGivenAsTheSdefFileIsRefusedWithoutWaitingForIt)
{
    const fs::path pipe = testsupport::MakeScratchFolder("piped-sdef") / "Piped.sdef";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    alert->titles.clear();

    PipeRescue rescue(pipe, std::chrono::seconds(20));
    EXPECT_TRUE(Load(pipe, true, false) == nullptr) << "the dictionary loaded";
    EXPECT_FALSE(rescue.Stop()) << "the load waited on the pipe";
    EXPECT_EQ(alert->titles, std::vector<std::string>{"Damaged Scripting Definition"});
}

// --- Failures ----------------------------------------------------------------------------------------

TEST_F(DictionaryLoader, DamagedSdefGivesTheXMLAlert)
{
    const std::string broken =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<dictionary title=\"Broken\">\n"
        "\t<suite name=\"A\" code=\"aaaa\">\n"
        "</dictionary>\n";
    const fs::path bundle = SdefApplication("Broken", broken);
    const std::string expected =
        "The scripting definition of \u201CBroken\u201D is damaged: mismatched tag (line 4, column 2).";

    try {
        Load(bundle);
        ADD_FAILURE() << "no exception";
    } catch (const QVX::XML::Exception& error) {
        EXPECT_EQ(error.line, 4);
    }
    ASSERT_EQ(alert->titles.size(), 1u);
    EXPECT_EQ(alert->titles[0], "Damaged Scripting Definition");
    EXPECT_EQ(alert->messages[0], expected);

    // The same for a plain sdef file; without the flags nothing is shown or thrown.
    const fs::path plain = Folder() / "Broken.sdef";
    testsupport::WriteFileBytes(plain, broken);
    EXPECT_EQ(Load(plain, true, false), nullptr);
    ASSERT_EQ(alert->messages.size(), 2u);
    EXPECT_EQ(alert->messages[1], "The scripting definition of \u201CBroken.sdef\u201D is damaged: "
                                  "mismatched tag (line 4, column 2).");
    EXPECT_EQ(Load(plain, false, false), nullptr);
    EXPECT_EQ(alert->messages.size(), 2u);
}

TEST_F(DictionaryLoader, ComponentFailuresAreReportedWithTheirErrorText)
{
    struct Case {
        OSErr status;
        long shownCode;
    };
    // An application without terminology answers -192 or -50: shown as "not scriptable".
    const Case cases[] = {{resNotFound, 1006}, {paramErr, 1006}, {errAEEventNotHandled, errAEEventNotHandled}};
    const fs::path widgets = WidgetsApplication(Folder());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        SetTerminologyStatus(c.status);
        alert->titles.clear();
        alert->messages.clear();
        try {
            Load(widgets, true, true, false);
            ADD_FAILURE() << "no exception";
        } catch (long code) {
            EXPECT_EQ(code, c.status);   // the component's own code goes to the caller
        }
        ASSERT_EQ(alert->titles.size(), 1u);
        EXPECT_EQ(alert->titles[0], "Cannot Read Terminology");
        EXPECT_EQ(alert->messages[0], "The terminology of \u201CWidgets\u201D cannot be read: "
                                          + Utf8(GetErrorText(c.shownCode)));
        EXPECT_EQ(Load(widgets, false, false, false), nullptr);
        EXPECT_EQ(alert->titles.size(), 1u);
    }
    EXPECT_NE(Utf8(GetErrorText(1006)).find("does not appear to be scriptable"), std::string::npos);
    EXPECT_TRUE(CacheFiles().empty());
}

TEST_F(DictionaryLoader, BundleWithoutAnyTerminologyCannotBeRead)
{
    BundleSpec spec;
    spec.name = "Empty";
    spec.extension = "plugin";   // a package
    spec.packageType = "rsrc";
    const fs::path bundle = MakeBundle(Folder(), spec);
    try {
        Load(bundle);
        ADD_FAILURE() << "no exception";
    } catch (long code) {
        EXPECT_EQ(code, fnfErr);
    }
    ASSERT_EQ(alert->titles.size(), 1u);
    EXPECT_EQ(alert->titles[0], "Cannot Read Dictionary");
    EXPECT_NE(alert->messages[0].find("\u201CEmpty"), std::string::npos);
}

TEST_F(DictionaryLoader, UnreadableFileTypeIsThrownWhateverTheFlags)
{
    const fs::path gone = Folder() / "Gone.sdef";
    testsupport::WriteFileBytes(gone, SdefDocument("Gone", "ghost"));
    const CFileSpec file = SpecOf(gone);
    fs::remove(gone);
    EXPECT_THROW(gApplicationModel.LoadDictionary(file, false, false, true), long);
    EXPECT_TRUE(alert->titles.empty());
}

TEST_F(DictionaryLoader, StopInTheProgressPanelEndsTheLoadWithoutAnAlert)
{
    // A clock that runs fast enough to bring the panel up at once, and a press of Stop that
    // waits in the event queue for the panel's first pumping.
    auto now = std::make_shared<QDateTime>(QDateTime::currentDateTimeUtc());
    SetProgressClock([now] { return *now = now->addSecs(2); });
    const fs::path widgets = WidgetsApplication(Folder());
    for (const bool throwOnFailure : {true, false}) {
        QTimer::singleShot(0, [] { ProgressController::sharedProgress()->doInterrupt(); });
        if (throwOnFailure) {
            try {
                Load(widgets, true, true);
                ADD_FAILURE() << "no exception";
            } catch (long code) {
                EXPECT_EQ(code, userCanceledErr);
            }
        } else {
            EXPECT_EQ(Load(widgets, true, false), nullptr);
        }
    }
    EXPECT_TRUE(alert->titles.empty());
    EXPECT_EQ(TerminologyRequests(), 0);
    EXPECT_TRUE(CacheFiles().empty());
}

// --- The sdef cache ----------------------------------------------------------------------------------

TEST_F(DictionaryLoader, CacheFileIsCurrentWhileNotOlderThanApplicationAndExecutable)
{
    const fs::path widgets = WidgetsApplication(Folder());
    const CFileSpec application = SpecOf(widgets);
    ASSERT_NE(Load(widgets), nullptr);
    const fs::path cache = CacheFolder() / CacheFiles().at(0);
    const fs::path executable = widgets / "Contents" / "MacOS" / "Widgets";

    // The same second as the application counts as current.
    SetModificationTime(widgets, -50);
    SetModificationTime(cache, -50);
    SetModificationTime(executable, -60);
    EXPECT_TRUE(gApplicationModel.MakeSDEFCacheSpec(application));

    // A newer executable (the bundle folder unchanged): not current, asked again, rewritten.
    SetModificationTime(executable, -10);
    EXPECT_FALSE(gApplicationModel.MakeSDEFCacheSpec(application));
    DictionaryPtr again = Load(widgets);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(TerminologyRequests(), 2);
    EXPECT_TRUE(gApplicationModel.MakeSDEFCacheSpec(application));

    // A newer application.
    SetModificationTime(widgets, 30);
    EXPECT_FALSE(gApplicationModel.MakeSDEFCacheSpec(application));
}

TEST_F(DictionaryLoader, SwitchedOffCacheIsNeitherReadNorWritten)
{
    const fs::path widgets = WidgetsApplication(Folder());
    ASSERT_NE(Load(widgets), nullptr);
    ASSERT_EQ(CacheFiles().size(), 1u);

    Foundation::UserDefaults::standardUserDefaults().setBool(kPrefDictCacheSdefs, false);
    EXPECT_FALSE(gApplicationModel.MakeSDEFCacheSpec(SpecOf(widgets)));
    DictionaryPtr dictionary = Load(widgets);
    ASSERT_NE(dictionary, nullptr);
    EXPECT_FALSE(dictionary->IsCached());
    EXPECT_EQ(TerminologyRequests(), 2);

    fs::remove_all(CacheFolder());
    ASSERT_NE(Load(widgets), nullptr);
    EXPECT_TRUE(CacheFiles().empty());
}

TEST_F(DictionaryLoader, CacheNamesSeparateCopiesAndStayInTheCacheFolder)
{
    // Two copies of one application: two files, each judged against its own copy.
    const fs::path one = WidgetsApplication(testsupport::MakeScratchFolder("one"));
    const fs::path two = WidgetsApplication(testsupport::MakeScratchFolder("two"));
    ASSERT_NE(Load(one), nullptr);
    ASSERT_NE(Load(two), nullptr);
    EXPECT_EQ(CacheFiles().size(), 2u);
    SetModificationTime(two, 30);
    EXPECT_TRUE(gApplicationModel.MakeSDEFCacheSpec(SpecOf(one)));
    EXPECT_FALSE(gApplicationModel.MakeSDEFCacheSpec(SpecOf(two)));

    // Without an identifier the file name stands in; a slash in one cannot leave the folder.
    fs::remove_all(CacheFolder());
    const fs::path unnamed = WidgetsApplication(testsupport::MakeScratchFolder("unnamed"), "");
    const fs::path sneaky = WidgetsApplication(testsupport::MakeScratchFolder("sneaky"), "../../Escaped");
    ASSERT_NE(Load(unnamed), nullptr);
    ASSERT_NE(Load(sneaky), nullptr);
    const std::vector<std::string> files = CacheFiles();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].rfind("..:..:Escaped ", 0), 0u) << files[0];
    EXPECT_EQ(files[1].rfind("Widgets.app ", 0), 0u) << files[1];
    for (const std::string& file : files)
        EXPECT_EQ(file.substr(file.size() - 5), ".sdef");
}

TEST_F(DictionaryLoader, DictionaryIsMarkedCachedOnlyWhenItsFileWasWritten)
{
    const fs::path widgets = WidgetsApplication(Folder());
    // Something in the way of the cache file: the dictionary still loads, but not as cached
    // (else each out-of-date test would find no file and reload it through the component).
    fs::create_directories(CacheFolder() / Utf8(MakeSDEFCacheName(SpecOf(widgets))));
    DictionaryPtr dictionary = Load(widgets);
    ASSERT_NE(dictionary, nullptr);
    EXPECT_TRUE(HasWidgets(*dictionary));
    EXPECT_FALSE(dictionary->IsCached());
    EXPECT_FALSE(dictionary->IsOutOfDate());
    EXPECT_TRUE(alert->titles.empty());
    // No temporary file is left behind.
    EXPECT_EQ(CacheFiles().size(), 1u);
}

TEST_F(DictionaryLoader, EmptiedCacheMakesACachedDictionaryOutOfDate)
{
    const fs::path widgets = WidgetsApplication(Folder());
    DictionaryPtr dictionary = Load(widgets);
    ASSERT_NE(dictionary, nullptr);
    ASSERT_TRUE(dictionary->IsCached());
    EXPECT_FALSE(dictionary->IsOutOfDate());
    fs::remove_all(CacheFolder());
    EXPECT_TRUE(dictionary->IsOutOfDate());
}

}  // namespace
