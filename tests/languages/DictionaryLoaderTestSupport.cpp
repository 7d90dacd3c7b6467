/*
 * Builds what the dictionary loader is tested with: bundles, resource files, classic terminology
 * and sdef text in scratch folders, and an AppleScript component that reads terminology from a
 * file's resources instead of launching the application. SetUp registers this component and a main
 * bundle once per program, then resets the request count, status, alert, preference and cache
 * folder for the test. The component records requests and progress texts in globals, which tests
 * read through the functions here after running the loader. TearDown takes back the settings that
 * would reach the next test.
 */
#include "DictionaryLoaderTestSupport.h"

#include "languages/SDEFCache.h"
#include "languages/XIncludeExpansion.h"

#include "services/ProgressClock.h"
#include "services/ProgressController.h"

#include "MacToolboxLib/Folders.h"
#include "TCLClasses/CResFile.h"

#include "AppleEvents/AEDataModel.h"
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"
#include "Components/ComponentInterface.h"
#include "Files/Files.h"
#include "Foundation/Bundle.h"
#include "Foundation/UserDefaults.h"
#include "OSA/OSAComponent.h"

#include "support/ScratchFolder.h"

#include <QUrl>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>

#include <utime.h>

namespace loadertests {

namespace {

// Writes classic terminology field by field, in the machine's byte order.
class AeteWriter {
public:
    AeteWriter& Byte(UInt8 value) { return Raw(&value, 1); }
    AeteWriter& Word(UInt16 value) { return Raw(&value, 2); }
    AeteWriter& Count(SInt16 value) { return Raw(&value, 2); }
    AeteWriter& CodeOf(OSType value) { return Raw(&value, 4); }
    // A length byte followed by the characters, so "widget" is written as 6 and six bytes. The
    // text may have at most 255 bytes.
    AeteWriter& Text(const std::string& text)
    {
        Byte(UInt8(text.size()));
        mBytes += text;
        return *this;
    }
    // Evens the offset from the start of the data, not the length of the last text. In
    // WidgetTerminology the header takes 8 bytes and the first two texts 13 and 26, which makes
    // 47, so one zero byte brings it to 48.
    AeteWriter& Pad()
    {
        if (mBytes.size() % 2 != 0)
            mBytes += '\0';
        return *this;
    }
    const std::string& Bytes() const { return mBytes; }

private:
    AeteWriter& Raw(const void* bytes, std::size_t length)
    {
        mBytes.append(static_cast<const char*>(bytes), length);
        return *this;
    }
    std::string mBytes;
};

// --- The stand-in AppleScript component ---------------------------------------------------------

std::atomic<int> gTerminologyRequests{0};
// The answer to the next requests; with noErr the component goes on to read the file, and with
// another status it returns that at once.
std::atomic<OSErr> gTerminologyStatus{noErr};
// Guards the texts below, which cannot be exchanged in one step as the two atomics can.
std::mutex gProgressMutex;
std::vector<std::string> gProgressTexts;

class TerminologyComponent final : public OSAComponentImplementation {
public:
    OSAError GetAppTerminology(SInt32, FSSpec* fileSpec, SInt16, Boolean* didLaunch,
                               AEDesc* terminology) override
    {
        // Counted before anything can fail, so a request that ends in an error is counted too.
        ++gTerminologyRequests;
        *didLaunch = false;
        {
            // The loader asks on the main thread, inside its progress scope.
            ProgressController* panel = ProgressController::sharedProgress();
            std::lock_guard lock(gProgressMutex);
            // The three texts are taken together under the lock, so a reader never sees parts of
            // two different requests.
            gProgressTexts = {panel->title().toStdString(), panel->message1().toStdString(),
                              panel->message2().toStdString()};
        }
        // A failure set by the test comes after the recording, so count and progress texts are
        // there even then, but before the file is touched.
        if (const OSErr status = gTerminologyStatus.load(); status != noErr)
            return status;
        FSRef application;
        if (const OSErr status = FSpMakeFSRef(fileSpec, &application); status != noErr)
            return status;
        // The resource classes report errors by throwing a long. It is turned back into a status
        // here, since the component's caller expects a return value.
        try {
            CResFile resources;
            resources.Specify(CFileSpec(application), false);
            resources.Open(fsRdPerm);
            const Handle resource = resources.RetrieveResource(Code("aete"), short(0), nullptr, nullptr);
            if (resource == nullptr)
                return resNotFound;
            // The descriptor gets its own copy of the bytes, so the handle can be released right
            // after. The status is kept first, so that the handle is released whether or not this
            // succeeded.
            const OSErr status = AECreateDesc(Code("aete"), *resource, GetHandleSize(resource), terminology);
            DisposeHandle(resource);
            return status;
        } catch (long status) {
            return OSErr(status);
        }
    }

    OSAError GetSysTerminology(SInt32, SInt16, AEDesc* terminology) override
    {
        // A header with a suite count of 0, eight bytes in all: valid terminology that adds
        // nothing. These requests are not counted.
        AeteWriter empty;
        empty.Byte(1).Byte(0).Word(0).Word(0).Count(0);
        return AECreateDesc(Code("aete"), empty.Bytes().data(), Size(empty.Bytes().size()), terminology);
    }
};

ComponentImplementation* OpenTerminologyComponent(ComponentInstance, const ComponentDescription*, OSErr*)
{
    // Each opened instance gets its own object; what it records lies in globals, so tests need no
    // access to the instance.
    return new TerminologyComponent;
}

// Built into the program before the shared AppleScript instance is first opened, so that
// instance is this one.
void InstallTerminologyComponent()
{
    // Registration lasts as long as the program, while SetUp runs for each test.
    static std::once_flag once;
    std::call_once(once, [] {
        ComponentDescription description;
        description.componentType = kOSAComponentType;
        description.componentSubType = Code("ascr");
        description.componentManufacturer = Code("tlts");
        // The component scan lists only components that have both abilities, as a scripting
        // language needs them.
        description.componentFlags = kOSASupportsCompiling | kOSASupportsGetSource;
        Components::RegisterBuiltInComponent(description, "AppleScript", "Terminology stand-in",
                                             0x02000000, OpenTerminologyComponent);
    });
}

void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    testsupport::WriteFileBytes(path, text);
}

// The program's own bundle, which names its folder in the Caches folder.
void InstallMainBundle()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const fs::path bundle = testsupport::ScratchRoot() / "program" / "Traceleaf.app";
        WriteText(bundle / "Contents" / "Info.plist",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                  "\t<key>CFBundleExecutable</key>\n\t<string>Traceleaf</string>\n"
                  "\t<key>CFBundleIdentifier</key>\n\t<string>org.traceleaf.Traceleaf</string>\n"
                  "</dict>\n</plist>\n");
        // The bundle is opened only after its Info.plist has been written, so that the identifier
        // can be found.
        Foundation::Bundle::SetMainBundle(
            Foundation::Bundle::BundleWithPath(QString::fromStdString(bundle.string())));
    });
}

}  // namespace

// One suite with one event and one class with one property. Every list is preceded by its count
// and nothing marks its end, so a changed entry needs its count changed with it; otherwise a
// reader takes the following bytes for something else.
std::string WidgetTerminology()
{
    AeteWriter t;
    t.Byte(1).Byte(0).Word(0).Word(0).Count(1);
    t.Text("Widget Suite").Text("Widgets and what they do.").Pad().CodeOf(Code("wdgs")).Word(1).Word(1);
    t.Count(1);
    // After the event's class and id come the reply type with its description and flags, then the
    // direct parameter in the same form, and last a count of 0 for further parameters.
    t.Text("frobnicate").Text("Frobnicate a widget.").Pad().CodeOf(Code("wdgs")).CodeOf(Code("frob"))
        .CodeOf(Code("null")).Text("").Pad().Word(0).CodeOf(Code("obj ")).Text("The widget.").Pad()
        .Word(0).Count(0);
    t.Count(1);
    t.Text("widget").Pad().CodeOf(Code("wdgt")).Text("A widget.").Pad();
    t.Count(1).Text("size").Pad().CodeOf(Code("ptsz")).CodeOf(Code("long")).Text("Its size.").Pad().Word(0);
    // The class has no elements; this count ends it, and the two after it belong to the suite
    // again.
    t.Count(0);
    t.Count(0);   // comparison operators
    t.Count(0);   // enumerations
    return t.Bytes();
}

fs::path MakeBundle(const fs::path& folder, const BundleSpec& spec)
{
    const fs::path bundle = folder / (spec.name + "." + spec.extension);
    std::string plist =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
        "\t<key>CFBundleExecutable</key>\n\t<string>" + spec.name + "</string>\n"
        "\t<key>CFBundleName</key>\n\t<string>" + spec.name + "</string>\n"
        "\t<key>CFBundlePackageType</key>\n\t<string>" + spec.packageType + "</string>\n";
    // An empty field leaves the key out altogether, so tests can make bundles that lack it and not
    // just bundles with an empty value.
    if (!spec.identifier.empty())
        plist += "\t<key>CFBundleIdentifier</key>\n\t<string>" + spec.identifier + "</string>\n";
    // Only names the definition file; the test has to write the file itself.
    if (!spec.sdefName.empty())
        plist += "\t<key>OSAScriptingDefinition</key>\n\t<string>" + spec.sdefName + "</string>\n";
    plist += "</dict>\n</plist>\n";
    WriteText(bundle / "Contents" / "Info.plist", plist);
    fs::create_directories(bundle / "Contents" / "Resources");
    // Without it the plist still names an executable, but none exists on disk.
    if (spec.executable)
        WriteText(bundle / "Contents" / "MacOS" / spec.name, "#!/bin/sh\nexit 0\n");
    return bundle;
}

void AddBundleResource(const fs::path& bundle, const std::string& name, OSType type, short id,
                       const std::string& bytes)
{
    const fs::path resources = bundle / "Contents" / "Resources";
    fs::create_directories(resources);
    CResFile file;
    file.Specify(SpecOf(resources), QString::fromStdString(name + ".rsrc"), false);
    // The file has to be created before it can be opened for writing.
    file.CreateNew(Code("????"), Code("rsrc"));
    file.Open(fsRdWrPerm);
    file.StoreData(type, id, bytes.data(), long(bytes.size()), nullptr, 0);
    file.Close();
}

fs::path MakeResourceFile(const fs::path& folder, const std::string& name,
                          const std::string& dataFork, OSType type, short id,
                          const std::string& bytes)
{
    const fs::path path = folder / name;
    WriteText(path, dataFork);
    // Type 0 asks for a file with a data fork alone; the other arguments for the resource are then
    // unused.
    if (type != 0) {
        CResFile file;
        file.Specify(SpecOf(folder), QString::fromStdString(name), false);
        file.CreateNew(Code("????"), Code("TEXT"));
        file.Open(fsRdWrPerm);
        file.StoreData(type, id, bytes.data(), long(bytes.size()), nullptr, 0);
        file.Close();
    }
    return path;
}

fs::path CopyTextPad(const fs::path& folder)
{
    const fs::path copy = folder / "TextPad.app";
    // Tests work on a copy, so the built application stays unchanged. Copying throws if a file is
    // already there, so one folder takes one copy.
    fs::copy(TEXTPAD_BUNDLE, copy, fs::copy_options::recursive);
    return copy;
}

CFileSpec SpecOf(const fs::path& path)
{
    // Going through a local file URL keeps characters such as "#" or "%" in a name from being read
    // as URL syntax.
    return CFileSpec(QUrl::fromLocalFile(QString::fromStdString(path.string())));
}

// The offset counts from now: -3600 makes the file an hour old, 3600 puts it an hour ahead. A
// failed assertion leaves only this function, not the calling test.
void SetModificationTime(const fs::path& path, long seconds)
{
    const time_t when = time(nullptr) + seconds;
    utimbuf times{when, when};
    ASSERT_EQ(::utime(path.c_str(), &times), 0) << path;
}

// The names go into the XML as they are, so they must not contain quotes, "<" or "&". The codes
// are fixed, whatever the names.
std::string SdefDocument(const std::string& suiteName, const std::string& className)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<dictionary title=\"" + suiteName + " Terminology\">\n"
           "\t<suite name=\"" + suiteName + "\" code=\"tsui\" description=\"A suite.\">\n"
           "\t\t<class name=\"" + className + "\" code=\"tcls\" description=\"A class.\">\n"
           "\t\t\t<property name=\"label\" code=\"tlbl\" type=\"text\" description=\"Its label.\"/>\n"
           "\t\t</class>\n"
           "\t</suite>\n"
           "</dictionary>\n";
}

int TerminologyRequests()
{
    return gTerminologyRequests.load();
}

void SetTerminologyStatus(OSErr status)
{
    gTerminologyStatus = status;
}

// Returns a copy made under the lock. SetUp does not clear these texts, so they say something
// about a test only after a request of its own.
std::vector<std::string> ProgressTextsAtLastRequest()
{
    std::lock_guard lock(gProgressMutex);
    return gProgressTexts;
}

// Records and returns at once, so nothing waits for a user. Both lists grow together: the same
// index gives the title and message of one alert.
void CapturingLoadAlert::Show(const TCLString& title, const TCLString& message, const TCLString&)
{
    titles.push_back(QString::fromStdU16String(title).toStdString());
    messages.push_back(QString::fromStdU16String(message).toStdString());
}

// --- The test base ----------------------------------------------------------------------------

void LoaderTest::SetUp()
{
    // Comes first because the cache folder cleared below is named after the main bundle.
    InstallMainBundle();
    InstallTerminologyComponent();
    gTerminologyRequests = 0;
    gTerminologyStatus = noErr;
    // Shared, so the test can still read the captured alerts while the loader holds the same
    // object.
    alert = std::make_shared<CapturingLoadAlert>();
    SetDictionaryLoadAlert(alert);
    Foundation::UserDefaults::standardUserDefaults().setBool(kPrefDictCacheSdefs, true);
    XIncludeExpansion::SetProgramPath("");
    // A definition cached by an earlier test could otherwise answer in place of a fresh load and
    // falsify the counts.
    fs::remove_all(CacheFolder());
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    mFolder = testsupport::MakeScratchFolder(test->name());
}

void LoaderTest::TearDown()
{
    SetDictionaryLoadAlert(nullptr);
    SetProgressClock({});
    // The progress panel is shared, so an interruption left over from one test would reach the
    // next one's load.
    ProgressController::sharedProgress()->clearInterrupted();
    XIncludeExpansion::SetProgramPath("");
    Foundation::UserDefaults::standardUserDefaults().removeObjectForKey(kPrefDictCacheSdefs);
}

fs::path LoaderTest::CacheFolder()
{
    return fs::path(GetCacheFolder().GetPath());
}

std::vector<std::string> LoaderTest::CacheFiles()
{
    std::vector<std::string> names;
    // SetUp has removed the folder, so it is missing until something is cached. That counts as no
    // files, where the iterator would throw.
    if (!fs::exists(CacheFolder()))
        return names;
    for (const auto& entry : fs::directory_iterator(CacheFolder())) {
        const std::string name = entry.path().filename().string();
        // The platform keeps Finder information beside files in sidecars of its own.
        if (name.rfind("._", 0) != 0)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace loadertests
