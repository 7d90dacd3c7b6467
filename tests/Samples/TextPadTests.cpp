// TextPad as a real application: launched through Launch Services from the test's platform
// root, driven with Apple events from this process, and asked to quit.

#include "AppleEvents/AETestSupport.h"
#include "support/ScratchFolder.h"

#include "AppleEvents/AEAddress.h"
#include "AppleEvents/AEObjects.h"
#include "AppleEvents/AESend.h"
#include "Files/Files.h"
#include "Processes/LaunchServices.h"
#include "Processes/ProcessRegistry.h"

#include <gtest/gtest.h>

#include <QFile>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>
#include <utility>

using namespace aetest;

namespace {

// These codes reach the application as the class in Spec or the property in Property, so they must
// match what it answers to.
constexpr DescType cDocument = FOUR_CHAR_CODE("docu");
constexpr DescType cParagraph = FOUR_CHAR_CODE("cpar");
constexpr DescType pText = FOUR_CHAR_CODE("ctxt");
constexpr DescType pModified = FOUR_CHAR_CODE("imod");

// Send returns one of these for each event. Because error starts at 0 and a missing error
// parameter leaves it untouched, 0 means the application reported no failure.
struct Reply {
    SInt32 error = 0;  // 'errn', 0 when the reply has none
    Desc result;       // '----'
};

// CreateObjSpecifier is told to dispose of its inputs, so it gets a duplicate of the container and
// the caller's descriptor stays usable for further specifiers. The key data comes by value for the
// same reason: it is used up here.
Desc Spec(DescType cls, const AEDesc& container, DescType form, Desc keyData)
{
    Desc copy, spec;
    AEDuplicateDesc(&container, &copy);
    CreateObjSpecifier(cls, &copy, form, &keyData, true, &spec);
    return spec;
}
Desc Property(const AEDesc& container, DescType property)
{
    return Spec(cProperty, container, formPropertyID, Code(typeType, property));
}
Desc Utf16(const std::u16string& text) { return Make(typeUnicodeText, U16(text)); }

// Coerces to UTF-16 and divides the byte count by two, so the 10 bytes of "Notes" give 5 units. A
// descriptor that won't coerce yields a marker that no expected text equals, which keeps it
// distinct from empty text.
std::u16string TextOf(const AEDesc& desc)
{
    Desc text;
    if (AECoerceDesc(&desc, typeUnicodeText, &text) != noErr)
        return u"<not text>";
    const std::string bytes = text.Bytes();
    return {reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2};
}

SInt32 LongOf(const AEDesc& desc)
{
    // Stays as the answer when the coercion fails, so a reply without a number can't pass for the
    // count of 0 that some checks expect.
    SInt32 value = -9999;
    Desc number;
    if (AECoerceDesc(&desc, typeSInt32, &number) == noErr)
        AEGetDescData(&number, &value, sizeof value);
    return value;
}

// Tests the condition before the first sleep and gives up after 200 tries 50 ms apart, about ten
// seconds. It stops at the first true, which matters for Ended: once that has reaped the child,
// asking again would no longer return its pid.
bool WaitFor(const std::function<bool()>& condition)
{
    for (int i = 0; i < 200; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Each test calls Launch first, since it sets the pid and the address that Send, Ended and
// TearDown rely on. Every test gets its own process, while the copied bundle is shared by the
// whole suite.
class TextPadApplication : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The scratch platform root gets a copy of the bundle the build made.
        namespace fs = std::filesystem;
        // The environment variable must be set: getenv returns null otherwise, and a path can't be
        // built from null.
        const fs::path applications = fs::path(std::getenv("TRACELEAF_PLATFORM_ROOT")) / "Applications";
        fs::create_directories(applications);
        // A recursive copy without an overwrite option fails on files that already exist, so a
        // bundle left from an earlier run has to go first.
        fs::remove_all(applications / "TextPad.app");
        fs::copy(TEXTPAD_BUNDLE, applications / "TextPad.app", fs::copy_options::recursive);
    }

    void TearDown() override
    {
        // With WNOHANG, waitpid returns 0 only while the child is still running. If Ended has
        // already reaped it the call returns -1, and no signal goes to a pid the system may have
        // given to another process. The second, blocking wait reaps the killed child so that no
        // zombie remains.
        if (mPid > 0 && ::waitpid(mPid, nullptr, WNOHANG) == 0) {
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, nullptr, 0);
        }
    }

    // Finds TextPad in the platform root and starts it. (Started here rather than with
    // LSOpenApplication, whose own registry entry can land after the application's and hide
    // its event socket.)
    void Launch()
    {
        FSRef app;
        ASSERT_EQ(LSFindApplicationForInfo(kLSUnknownCreator, "org.traceleaf.TextPad", {}, &app,
                                           nullptr),
                  noErr);
        char path[4096];
        ASSERT_EQ(FSRefMakePath(&app, reinterpret_cast<UInt8*>(path), sizeof path), noErr);
        const std::string executable = std::string(path) + "/Contents/MacOS/TextPad";
        // posix_spawn wants mutable argument pointers and a null at the end. The string must
        // outlive the call, as argv only points into it.
        char* argv[] = {const_cast<char*>(executable.c_str()), nullptr};
        // Passing environ hands the child this process's environment, including the platform root
        // it was found in. The call returns an error number directly, with 0 for success.
        ASSERT_EQ(::posix_spawn(&mPid, executable.c_str(), nullptr, nullptr, argv, environ), 0);
        const SInt32 pid = mPid;
        mAddress = Make(typeKernelProcessID, Bin(pid));
        // Ready once it has entered its event socket in the registry.
        ASSERT_TRUE(WaitFor([this] {
            AEResolvedTarget target;
            // Both halves are needed: an address may resolve before the entry names a socket, and
            // events sent then would have nowhere to go.
            return AEResolveAddress(&mAddress, &target) == noErr && !target.socketPath.empty();
        }));
        // Registered with its bundle, where the program finds its dictionary.
        auto entry = Processes::Registry::Read(mPid);
        // Fatal, because the lines below dereference the entry.
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->bundleIdentifier, "org.traceleaf.TextPad");
        // Both sides are made canonical so that symbolic links or different spellings of the same
        // folder don't count as a difference.
        EXPECT_EQ(std::filesystem::canonical(entry->bundlePath.toStdString()),
                  std::filesystem::canonical(path));
    }

    // Whether the process has ended (and been reaped); mExitStatus then holds its status.
    bool Ended() { return ::waitpid(mPid, &mExitStatus, WNOHANG) == mPid; }

    // Two kinds of failure are kept apart. AESend itself must return noErr even when the
    // application refuses the request; the refusal arrives as the error number inside the reply
    // and is handed back for the test to judge. The checks are EXPECT because a fatal assertion
    // can't be used in a function that returns a value.
    Reply Send(AEEventClass eventClass, AEEventID eventID,
               std::initializer_list<std::pair<AEKeyword, const AEDesc*>> parameters = {})
    {
        Desc event, reply;
        Reply answer;
        EXPECT_EQ(AECreateAppleEvent(eventClass, eventID, &mAddress, kAutoGenerateReturnID,
                                     kAnyTransactionID, &event),
                  noErr);
        for (const auto& [keyword, value] : parameters)
            AEPutParamDesc(&event, keyword, value);
        // The timeout is in ticks, 60 to the second, so 600 ticks allow ten seconds for the reply.
        OSErr err = AESend(&event, &reply, kAEWaitReply, kAENormalPriority, 10 * 60, nullptr,
                           nullptr);
        EXPECT_EQ(err, noErr);
        AEGetParamPtr(&reply, keyErrorNumber, typeSInt32, nullptr, &answer.error,
                      sizeof answer.error, nullptr);
        // The wildcard type keeps the result as the application sent it, which lets a test check
        // for an object specifier or print the value uncoerced.
        AEGetParamDesc(&reply, keyAEResult, typeWildCard, answer.result.Out());
        return answer;
    }

    Reply Get(const AEDesc& object) { return Send(kAECoreSuite, kAEGetData, {{keyDirectObject, &object}}); }

    // Zero means nothing was launched. TearDown tests for it because kill with pid 0 would signal
    // this process's whole group.
    pid_t mPid = 0;
    int mExitStatus = -1;
    Desc mAddress;
};

// One conversation with a single process, so the steps depend on their order: the document made
// first is the only one until it is deleted, and the opened file then takes its place as document
// 1.
TEST_F(TextPadApplication, AnswersTheStandardCommandsAndQuits)
{
    // A fatal assertion inside Launch returns only from Launch, so this wrapper is what stops the
    // test when the start fails.
    ASSERT_NO_FATAL_FAILURE(Launch());
    // The empty descriptor is the outermost container: specifiers built on it start at the
    // application itself.
    const Desc app;

    // make new document with properties {name: "Notes", text: ...}
    const Desc docClass = Code(typeType, cDocument);
    // The text mixes a lone line feed with a CR LF pair. It has to read back unchanged and still
    // count as three paragraphs, the pair being one break.
    const Desc name = Utf16(u"Notes"), text = Utf16(u"alpha\nbeta x\r\ngamma X");
    const Desc properties = RecordOf({{pName, &name}, {pText, &text}});
    Reply made = Send(kAECoreSuite, kAECreateElement,
                      {{keyAEObjectClass, &docClass}, {keyAEPropData, &properties}});
    ASSERT_EQ(made.error, 0);
    ASSERT_EQ(made.result.descriptorType, typeObjectSpecifier);
    EXPECT_EQ(TextOf(Get(Property(made.result, pName)).result), u"Notes");

    // Names the document by its present name, so it is of use only until the rename further down;
    // later steps go by position.
    const Desc byName = Spec(cDocument, app, formName, Utf16(u"Notes"));
    EXPECT_EQ(TextOf(Get(Property(byName, pText)).result), u"alpha\nbeta x\r\ngamma X");

    // count paragraphs of document "Notes"; count every document
    const Desc paragraphClass = Code(typeType, cParagraph);
    EXPECT_EQ(LongOf(Send(kAECoreSuite, kAECountElements,
                          {{keyDirectObject, &byName}, {keyAEObjectClass, &paragraphClass}})
                         .result),
              3);
    const Desc everyDocument = Spec(cDocument, app, formAbsolutePosition,
                                    Code(typeAbsoluteOrdinal, kAEAll));
    EXPECT_EQ(LongOf(Send(kAECoreSuite, kAECountElements,
                          {{keyDirectObject, &everyDocument}, {keyAEObjectClass, &docClass}})
                         .result),
              1);

    // every paragraph of document 1 whose it contains "x" (without regard to case)
    const Desc firstDocument = Spec(cDocument, app, formAbsolutePosition, Long(1));
    // The object being examined stands for each paragraph in turn while the test is applied:
    // "alpha" fails, "beta x" and "gamma X" pass.
    const Desc examined = Make(typeObjectBeingExamined, ""), x = Utf16(u"x");
    Desc test;
    // Here the inputs are not disposed of, so both operands stay with this function; the casts
    // only satisfy the parameter types.
    CreateCompDescriptor(kAEContains, const_cast<Desc*>(&examined), const_cast<Desc*>(&x), false,
                         &test);
    Reply matching = Get(Spec(cParagraph, firstDocument, formTest, std::move(test)));
    ASSERT_EQ(matching.error, 0);
    EXPECT_EQ(matching.result.Print(), "['utxt'(\"beta x\"), 'utxt'(\"gamma X\")]");

    // set name and text; text marks the document modified
    const Desc newName = Utf16(u"Renamed"), newText = Utf16(u"one");
    const Desc documentName = Property(firstDocument, pName);
    const Desc documentText = Property(firstDocument, pText);
    const Desc applicationName = Property(app, pName);
    auto set = [&](const Desc& property, const Desc& value) {
        return Send(kAECoreSuite, kAESetData, {{keyDirectObject, &property}, {keyAEData, &value}})
            .error;
    };
    EXPECT_EQ(set(documentName, newName), 0);
    EXPECT_EQ(TextOf(Get(documentName).result), u"Renamed");
    // Read between the two changes: neither the text given at creation nor the rename has set the
    // flag, so the true seen below comes from setting the text.
    EXPECT_EQ(Get(Property(firstDocument, pModified)).result.Print(), "false");
    EXPECT_EQ(set(documentText, newText), 0);
    EXPECT_EQ(Get(Property(firstDocument, pModified)).result.Print(), "true");
    EXPECT_EQ(set(applicationName, newName), errAENotModifiable);

    // errors and existence
    const Desc secondDocument = Spec(cDocument, app, formAbsolutePosition, Long(2));
    // With one document open, position 2 is an error for a get but a plain false for an existence
    // query.
    EXPECT_EQ(Get(secondDocument).error, errAENoSuchObject);
    EXPECT_EQ(Send(kAECoreSuite, kAEDoObjectsExist, {{keyDirectObject, &secondDocument}})
                  .result.Print(),
              "false");
    EXPECT_EQ(Send(kAECoreSuite, kAEDoObjectsExist, {{keyDirectObject, &firstDocument}})
                  .result.Print(),
              "true");

    // delete
    EXPECT_EQ(Send(kAECoreSuite, kAEDelete, {{keyDirectObject, &firstDocument}}).error, 0);
    EXPECT_EQ(LongOf(Send(kAECoreSuite, kAECountElements,
                          {{keyDirectObject, &app}, {keyAEObjectClass, &docClass}})
                         .result),
              0);

    // open a text file, then close every document
    const std::filesystem::path file = testsupport::MakeScratchFolder("textpad") / "Read Me.txt";
    testsupport::WriteFileBytes(file, "first\nsecond\n");
    const Desc fileURL = Make(typeFileURL, "file://" + file.string());
    const Desc files = ListOf({&fileURL});
    EXPECT_EQ(Send(kCoreEventClass, kAEOpenDocuments, {{keyDirectObject, &files}}).error, 0);
    // The specifier holds a position and is resolved afresh with each event, so it now means the
    // opened file rather than the deleted document.
    EXPECT_EQ(TextOf(Get(Property(firstDocument, pName)).result), u"Read Me.txt");
    // Position -1 counts from the end. The file's final line feed closes "second" and starts no
    // empty paragraph after it.
    EXPECT_EQ(TextOf(Get(Spec(cParagraph, firstDocument, formAbsolutePosition, Long(-1))).result),
              u"second");
    EXPECT_EQ(Send(kAECoreSuite, FOUR_CHAR_CODE("clos"), {{keyDirectObject, &everyDocument}}).error,
              0);
    EXPECT_EQ(Send(kAECoreSuite, kAEDoObjectsExist, {{keyDirectObject, &firstDocument}})
                  .result.Print(),
              "false");

    // quit: the reply comes, and the process ends and leaves the registry
    EXPECT_EQ(Send(kCoreEventClass, kAEQuitApplication).error, 0);
    // The quit reply can arrive before the process has gone, so its end is waited for, and only
    // then is the exit status valid.
    ASSERT_TRUE(WaitFor([this] { return Ended(); }));
    EXPECT_TRUE(WIFEXITED(mExitStatus) && WEXITSTATUS(mExitStatus) == 0) << mExitStatus;
    EXPECT_FALSE(QFile::exists(Processes::Registry::Folder() + "/" + QString::number(mPid) + ".plist"));
}

// The paragraphs a script counts and reads are those of the text as it stands after each
// change: set text, delete paragraphs.
TEST_F(TextPadApplication, ParagraphsFollowTheTextThroughEveryChange)
{
    ASSERT_NO_FATAL_FAILURE(Launch());
    const Desc app;
    const Desc docClass = Code(typeType, cDocument), paragraphClass = Code(typeType, cParagraph);
    ASSERT_EQ(Send(kAECoreSuite, kAECreateElement, {{keyAEObjectClass, &docClass}}).error, 0);
    const Desc document = Spec(cDocument, app, formAbsolutePosition, Long(1));
    const Desc text = Property(document, pText);
    auto count = [&] {
        return LongOf(Send(kAECoreSuite, kAECountElements,
                           {{keyDirectObject, &document}, {keyAEObjectClass, &paragraphClass}})
                          .result);
    };
    // Returns the whole reply, as the loop needs the text for the last paragraph and the error for
    // the one past it.
    auto paragraph = [&](SInt32 index) { return Get(Spec(cParagraph, document, formAbsolutePosition, Long(index))); };
    auto setText = [&](const std::u16string& value) {
        const Desc newText = Utf16(value);
        return Send(kAECoreSuite, kAESetData, {{keyDirectObject, &text}, {keyAEData, &newText}}).error;
    };

    struct Case {
        std::u16string text;
        SInt32 count;
        std::u16string last;  // the last paragraph
    };
    // CR LF, a lone CR and a lone LF are one break each, and a break at the very end opens no
    // further paragraph, so the first text has 3. Leading breaks do make empty paragraphs:
    // "\n\nlast" has two before its last. Empty text has none.
    const Case cases[] = {
        {u"one\r\ntwo\rthree\n", 3, u"three"},
        {u"\n\nlast", 3, u"last"},
        {u"only", 1, u"only"},
        {u"", 0, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        ASSERT_EQ(setText(c.text), 0);
        EXPECT_EQ(count(), c.count);
        if (c.count > 0) {
            EXPECT_EQ(TextOf(paragraph(c.count).result), c.last);
        }
        // One past the end must fail; for empty text this asks for paragraph 1.
        EXPECT_EQ(paragraph(c.count + 1).error, errAENoSuchObject);
    }

    // Deleting the middle paragraph leaves the other two, renumbered.
    ASSERT_EQ(setText(u"a\nb\nc"), 0);
    // After the deletion the same position belongs to "c", which moves from 3 to 2.
    const Desc second = Spec(cParagraph, document, formAbsolutePosition, Long(2));
    ASSERT_EQ(Send(kAECoreSuite, kAEDelete, {{keyDirectObject, &second}}).error, 0);
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(TextOf(paragraph(2).result), u"c");
    EXPECT_EQ(paragraph(3).error, errAENoSuchObject);
}

// A process killed by the signal's default action would not count as exited, so the status check
// demands that the application catches SIGTERM, shuts down and returns 0.
TEST_F(TextPadApplication, EndsOnSIGTERMAndLeavesTheRegistry)
{
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_EQ(::kill(mPid, SIGTERM), 0);
    ASSERT_TRUE(WaitFor([this] { return Ended(); }));
    EXPECT_TRUE(WIFEXITED(mExitStatus) && WEXITSTATUS(mExitStatus) == 0) << mExitStatus;
    EXPECT_FALSE(QFile::exists(Processes::Registry::Folder() + "/" + QString::number(mPid) + ".plist"));
}

}  // namespace
