// The program's Apple-event table seen from another process: events sent over the real
// transport to the real program, started offscreen in this test's scratch tree.
#include "ProgramProcess.h"
#include "ScriptedProgram.h"

#include "AppleEvents/AESend.h"
#include "AppleEvents/AEObjects.h"
#include "CarbonCore/FourCharCode.h"
#include "Foundation/UserDefaults.h"

#include <QUrl>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

using namespace programtest;

namespace {

class Program : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A handed-over script runs straight through instead of waiting at its first
        // statement for someone to step it.
        {
            Foundation::UserDefaults programDefaults(QStringLiteral("Traceleaf"));
            programDefaults.setObject(QStringLiteral("PrefPauseForExternalDebugging"), false);
            programDefaults.synchronize();
        }
        // The busy script waits with a shell command.
        testsupport::InstallStandardAdditions();
        sProgram = new ProgramProcess;
        std::string error;
        sStarted = sProgram->Start(&error);
        sError = error;
    }
    static void TearDownTestSuite()
    {
        EXPECT_TRUE(sProgram->Quit()) << "the program did not quit when asked";
        delete sProgram;
        sProgram = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(sStarted) << sError; }

    static OSStatus Send(AEEventClass cls, AEEventID id, CAEDesc& reply)
    {
        CAEDesc event = sProgram->MakeEvent(cls, id);
        return sProgram->Send(event, reply);
    }

    static ProgramProcess* sProgram;
    static bool sStarted;
    static std::string sError;
};

ProgramProcess* Program::sProgram = nullptr;
bool Program::sStarted = false;
std::string Program::sError;

}  // namespace

TEST_F(Program, LoggingEventsAreAcceptedAndEventsNobodyServesAreRefused)
{
    const struct {
        AEEventClass cls;
        AEEventID id;
        SInt32 errn;
    } cases[] = {
        {FOUR_CHAR_CODE("ToyS"), FOUR_CHAR_CODE("log1"), noErr},
        {FOUR_CHAR_CODE("ToyS"), FOUR_CHAR_CODE("log0"), noErr},
        // The program's scripting does not know these, and no document is named.
        {FOUR_CHAR_CODE("ascr"), FOUR_CHAR_CODE("xxxx"), errAEEventNotHandled},
        {kCoreEventClass, FOUR_CHAR_CODE("obit"), errAEEventNotHandled},
        {FOUR_CHAR_CODE("zzzz"), FOUR_CHAR_CODE("zzzz"), errAEEventNotHandled},
    };
    for (const auto& c : cases) {
        CAEDesc reply;
        const OSStatus status = Send(c.cls, c.id, reply);
        // The transport answers a refused event with its status as well.
        EXPECT_EQ(status, c.errn == errAEEventNotHandled ? errAEEventNotHandled : noErr);
        EXPECT_EQ(ReplyError(reply), c.errn);
    }
}

namespace {

// Hands a script to the program for editing; the reply names the new document.
CAEDesc OpenForEditing(ProgramProcess& program, const QString& source)
{
    CAEDesc event = program.MakeEvent(FOUR_CHAR_CODE("edit"), FOUR_CHAR_CODE("EDIT"));
    CAEDesc script;
    script.SetString(source);
    AEPutParamDesc(&event, keyDirectObject, &script);
    CAEDesc id;
    id.SetString(QStringLiteral("test script"));
    AEPutParamDesc(&event, FOUR_CHAR_CODE("ASid"), &id);
    CAEDesc reply;
    EXPECT_EQ(program.Send(event, reply), noErr);
    CAEDesc specifier;
    EXPECT_EQ(AEGetParamDesc(&reply, keyDirectObject, typeObjectSpecifier, &specifier), noErr);
    return specifier;
}

CAEDesc EventFor(ProgramProcess& program, AEEventClass cls, AEEventID id, const CAEDesc& document,
                 AEKeyword where = keySubjectAttr)
{
    CAEDesc event = program.MakeEvent(cls, id);
    if (where == keySubjectAttr)
        AEPutAttributeDesc(&event, keySubjectAttr, &document);
    else
        AEPutParamDesc(&event, where, &document);
    return event;
}

CAEDesc SubroutineCall(ProgramProcess& program, const CAEDesc& document, const char* name, SInt32 argument)
{
    CAEDesc event = EventFor(program, FOUR_CHAR_CODE("ascr"), FOUR_CHAR_CODE("psbr"), document);
    CAEDesc subroutine;
    subroutine.SetString(QString::fromLatin1(name));
    AEPutParamDesc(&event, FOUR_CHAR_CODE("snam"), &subroutine);
    CAEDesc arguments;
    arguments.MakeList();
    CAEDesc number;
    number.Set(typeSInt32, &argument, sizeof argument);
    arguments.AppendItem(number);
    // The positional arguments travel as the direct parameter; the subject names the document.
    AEPutParamDesc(&event, keyDirectObject, &arguments);
    return event;
}

}  // namespace

TEST_F(Program, EventsNamingADocumentRunItsHandlersAndAnswerWithTheResult)
{
    const CAEDesc document = OpenForEditing(*sProgram,
        QStringLiteral("on run\n  return 6 * 7\nend run\non twice(n)\n  return n * 2\nend twice\n"
                       "on refuse(n)\n  error \"not today\" number 77\nend refuse"));
    CAEDesc reply;
    // Run, named by the direct parameter.
    ASSERT_EQ(sProgram->Send(EventFor(*sProgram, kCoreEventClass, kAEOpenApplication, document, keyDirectObject), reply), noErr);
    EXPECT_EQ(ReplyError(reply), noErr);
    EXPECT_EQ(ReplyText(reply), QStringLiteral("42"));
    // A subroutine call.
    ASSERT_EQ(sProgram->Send(SubroutineCall(*sProgram, document, "twice", 21), reply), noErr);
    EXPECT_EQ(ReplyText(reply), QStringLiteral("42")) << ReplyError(reply) << " " << ReplyErrorText(reply).toStdString();
    // A subroutine the script lacks is run anyway, and the script's error comes back.
    sProgram->Send(SubroutineCall(*sProgram, document, "thrice", 1), reply);
    EXPECT_EQ(ReplyError(reply), errAEEventNotHandled);
    // A script error travels with its number and message.
    ASSERT_EQ(sProgram->Send(SubroutineCall(*sProgram, document, "refuse", 1), reply), noErr);
    EXPECT_EQ(ReplyError(reply), 77);
    EXPECT_EQ(ReplyErrorText(reply), QStringLiteral("not today"));
    // An event the script has no handler for, and the refused classes.
    EXPECT_EQ(sProgram->Send(EventFor(*sProgram, FOUR_CHAR_CODE("zzzz"), FOUR_CHAR_CODE("zzzz"), document), reply),
              errAEEventNotHandled);
    EXPECT_EQ(sProgram->Send(EventFor(*sProgram, FOUR_CHAR_CODE("ascr"), FOUR_CHAR_CODE("zzzz"), document), reply),
              errAEEventNotHandled);
}

TEST_F(Program, ABusyOrBrokenDocumentIsAnsweredAtOnceAndNothingStaysSuspended)
{
    const CAEDesc broken = OpenForEditing(*sProgram, QStringLiteral("on run\n  return (\nend run"));
    CAEDesc reply;
    sProgram->Send(EventFor(*sProgram, kCoreEventClass, kAEOpenApplication, broken, keyDirectObject), reply);
    EXPECT_EQ(ReplyError(reply), -1753);

    // A script that stays busy until this test lets it end, however slow the machine is, or
    // until the test's scratch folder is gone, so that its shell never outlives the test.
    const std::filesystem::path release = std::filesystem::temp_directory_path() / "busy script may end";
    struct ReleaseAtEnd {
        std::filesystem::path file;
        ~ReleaseAtEnd() { std::ofstream{file}; }
    } releaseAtEnd{release};
    const CAEDesc busy = OpenForEditing(*sProgram,
        QStringLiteral("on run\n  do shell script \"while [ -d \" & quoted form of \"%2\" & \" ] && [ ! -e \" & "
                       "quoted form of \"%1\" & \" ]; do sleep 0.05; done\"\n  return \"done\"\nend run")
            .arg(QString::fromStdString(release.string()), QString::fromStdString(release.parent_path().string())));
    CAEDesc first = EventFor(*sProgram, kCoreEventClass, kAEOpenApplication, busy, keyDirectObject);
    AppleEvent queued{typeNull, nullptr};
    ASSERT_EQ(AESendMessage(&first, &queued, kAEQueueReply, 60 * 60), noErr);
    sProgram->Send(EventFor(*sProgram, kCoreEventClass, kAEOpenApplication, busy, keyDirectObject), reply);
    EXPECT_EQ(ReplyError(reply), -30002);

    // Malformed requests: a subroutine call without 'parg' or subject, a debug request
    // without its ID, a recorded-text event without text: each answered, none suspended.
    CAEDesc bare = sProgram->MakeEvent(FOUR_CHAR_CODE("ascr"), FOUR_CHAR_CODE("psbr"));
    EXPECT_EQ(sProgram->Send(bare, reply), errAEEventNotHandled);
    CAEDesc noID = sProgram->MakeEvent(FOUR_CHAR_CODE("daDU"), FOUR_CHAR_CODE("DBUG"));
    EXPECT_EQ(sProgram->Send(noID, reply), noErr);
    EXPECT_EQ(ReplyError(reply), errAEDescNotFound);
    CAEDesc wrongType = EventFor(*sProgram, kCoreEventClass, kAEOpenApplication, busy, keyDirectObject);
    SInt32 notAType = 5;
    AEPutAttributePtr(&wrongType, keySubjectAttr, typeSInt32, &notAType, sizeof notAType);
    EXPECT_EQ(sProgram->Send(wrongType, reply), errAEEventNotHandled);
}

TEST_F(Program, ADebugRequestIsAnsweredAtOnceAndTheOutcomeFollows)
{
    EventInbox& inbox = EventInbox::shared();
    inbox.Receive(FOUR_CHAR_CODE("daDU"), FOUR_CHAR_CODE("DBU!"));
    CAEDesc event = sProgram->MakeEvent(FOUR_CHAR_CODE("daDU"), FOUR_CHAR_CODE("DBUG"));
    CAEDesc id;
    id.SetString(QStringLiteral("debug-1"));
    AEPutParamDesc(&event, FOUR_CHAR_CODE("DSID"), &id);
    CAEDesc script;
    script.SetString(QStringLiteral("return 5 + 5"));
    AEPutParamDesc(&event, keyDirectObject, &script);
    CAEDesc reply;
    ASSERT_EQ(sProgram->Send(event, reply), noErr);
    EXPECT_EQ(ReplyError(reply), noErr);
    EXPECT_FALSE(ReplyHasResult(reply));

    CAEDesc outcome;
    ASSERT_TRUE(inbox.Take(FOUR_CHAR_CODE("daDU"), FOUR_CHAR_CODE("DBU!"), outcome));
    EXPECT_EQ(ReplyText(outcome), QStringLiteral("10"));
    CAEDesc sentID;
    ASSERT_EQ(AEGetParamDesc(&outcome, FOUR_CHAR_CODE("DSID"), typeWildCard, &sentID), noErr);
    QString text;
    sentID.GetString(text);
    EXPECT_EQ(text, QStringLiteral("debug-1"));
}

namespace {

// `document "name"` of the program.
CAEDesc DocumentNamed(const QString& name)
{
    CAEDesc key, null, specifier;
    key.SetString(name);
    FailOSErr(CreateObjSpecifier(FOUR_CHAR_CODE("docu"), &null, formName, &key, false, &specifier));
    return specifier;
}

}  // namespace

TEST(ProgramDocuments, OpenedFilesAndLinksBecomeScriptDocumentsThatAnswerEvents)
{
    // The script the link makes is unsaved: quitting asks about it, and the answer is Don't Save.
    ProgramProcess program;
    program.setAlertAnswers("1002");
    std::string error;
    ASSERT_TRUE(program.Start(&error)) << error;
    ProgramProcess* sProgram = &program;

    // A script file handed over to open, as the desktop or the Finder does.
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "opened by event.applescript";
    {
        std::ofstream out(file);
        out << "on twice(n)\n  return n * 2\nend twice\n";
    }
    CAEDesc files, url, reply;
    files.MakeList();
    const QByteArray fileURL = QUrl::fromLocalFile(QString::fromStdString(file.string())).toEncoded();
    url.Set(typeFileURL, fileURL.constData(), fileURL.size());
    files.AppendItem(url);
    CAEDesc open = sProgram->MakeEvent(kCoreEventClass, kAEOpenDocuments);
    AEPutParamDesc(&open, keyDirectObject, &files);
    ASSERT_EQ(sProgram->Send(open, reply), noErr);
    EXPECT_EQ(ReplyError(reply), noErr);
    ASSERT_EQ(sProgram->Send(SubroutineCall(*sProgram, DocumentNamed(QStringLiteral("opened by event.applescript")), "twice", 4), reply), noErr);
    EXPECT_EQ(ReplyText(reply), QStringLiteral("8")) << ReplyError(reply);

    // An applescript link makes a new script of its text.
    const QByteArray link = "applescript://com.apple.scripteditor?action=new&script="
                            + QUrl::toPercentEncoding(QStringLiteral("on thrice(n)\n  return n * 3\nend thrice"));
    CAEDesc getURL = sProgram->MakeEvent(FOUR_CHAR_CODE("GURL"), FOUR_CHAR_CODE("GURL"));
    AEPutParamPtr(&getURL, keyDirectObject, typeUTF8Text, link.constData(), link.size());
    ASSERT_EQ(sProgram->Send(getURL, reply), noErr);
    EXPECT_EQ(ReplyError(reply), noErr);
    CAEDesc frontDocument, null, index;
    const SInt32 first = 1;
    index.Set(typeSInt32, &first, sizeof first);
    FailOSErr(CreateObjSpecifier(FOUR_CHAR_CODE("docu"), &null, formAbsolutePosition, &index, false, &frontDocument));
    ASSERT_EQ(sProgram->Send(SubroutineCall(*sProgram, frontDocument, "thrice", 5), reply), noErr);
    EXPECT_EQ(ReplyText(reply), QStringLiteral("15")) << ReplyError(reply) << " " << ReplyErrorText(reply).toStdString();
    std::filesystem::remove(file);

    EXPECT_TRUE(program.Quit());
    const QStringList alerts = program.AlertLog();
    ASSERT_EQ(alerts.size(), 1) << alerts.join('\n').toStdString();
    EXPECT_TRUE(alerts[0].contains(QStringLiteral("Don't Save"))) << alerts[0].toStdString();
}

namespace {

// An open-documents event for one file, with an 'erng' parameter when one is given.
CAEDesc OpenEvent(ProgramProcess& program, const std::filesystem::path& file, const CAEDesc* errorRange)
{
    CAEDesc files, url;
    files.MakeList();
    const QByteArray fileURL = QUrl::fromLocalFile(QString::fromStdString(file.string())).toEncoded();
    url.Set(typeFileURL, fileURL.constData(), fileURL.size());
    files.AppendItem(url);
    CAEDesc open = program.MakeEvent(kCoreEventClass, kAEOpenDocuments);
    AEPutParamDesc(&open, keyDirectObject, &files);
    if (errorRange)
        AEPutParamDesc(&open, FOUR_CHAR_CODE("erng"), errorRange);
    return open;
}

CAEDesc ErrorRange(SInt32 start, SInt32 end)
{
    CAEDesc range;
    range.MakeRecord();
    AEPutKeyPtr(&range, FOUR_CHAR_CODE("srcs"), typeSInt32, &start, sizeof start);
    AEPutKeyPtr(&range, FOUR_CHAR_CODE("srce"), typeSInt32, &end, sizeof end);
    return range;
}

// `get <property> of selection of document "name"`: the reply.
CAEDesc GetSelectionProperty(ProgramProcess& program, const QString& document, DescType property)
{
    CAEDesc selection, target, key;
    CAEDesc container = DocumentNamed(document);
    const DescType selectionProperty = FOUR_CHAR_CODE("asSL");
    key.Set(typeType, &selectionProperty, sizeof selectionProperty);
    FailOSErr(CreateObjSpecifier(FOUR_CHAR_CODE("prop"), &container, formPropertyID, &key, false, &selection));
    key.Set(typeType, &property, sizeof property);
    FailOSErr(CreateObjSpecifier(FOUR_CHAR_CODE("prop"), &selection, formPropertyID, &key, false, &target));
    CAEDesc get = program.MakeEvent(FOUR_CHAR_CODE("core"), FOUR_CHAR_CODE("getd"));
    AEPutParamDesc(&get, keyDirectObject, &target);
    CAEDesc reply;
    EXPECT_EQ(program.Send(get, reply), noErr);
    return reply;
}

}  // namespace

// An open request from another process that names a source range ('erng', as a script
// runner does for the statement that failed) opens the script with that range selected in its
// window; an end not after the start selects nothing at the start; a range that is no record
// refuses the open, with the reason shown, and opens nothing.
TEST_F(Program, AnOpenRequestWithAnErrorRangeShowsThatRangeSelected)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "error range";
    std::filesystem::create_directories(folder);
    const std::string source = "set greeting to \"hello\"\nreturn greeting & \" world\"\n";
    struct Case {
        const char* file;
        SInt32 start, end;
        SInt32 selectedFrom, selectedLength;  // 1-based, as a script reads it
        const char* selectedText;
    } cases[] = {
        {"failing statement.applescript", 24, 50, 25, 26, "return greeting & \" world\""},
        {"backwards range.applescript", 8, 4, 9, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::filesystem::path file = folder / c.file;
        std::ofstream(file) << source;
        const CAEDesc range = ErrorRange(c.start, c.end);
        CAEDesc reply;
        ASSERT_EQ(sProgram->Send(OpenEvent(*sProgram, file, &range), reply), noErr);
        EXPECT_EQ(ReplyError(reply), noErr);

        const QString name = QString::fromLatin1(c.file);
        CAEDesc answer = GetSelectionProperty(*sProgram, name, FOUR_CHAR_CODE("asRg"));
        ASSERT_EQ(ReplyError(answer), noErr) << ReplyErrorText(answer).toStdString();
        CAEDesc selected;
        ASSERT_EQ(AEGetParamDesc(&answer, keyDirectObject, typeAEList, &selected), noErr);
        ASSERT_EQ(selected.CountItems(), 2);
        CAEDesc from, length;
        selected.GetItem(1, from, typeSInt32);
        selected.GetItem(2, length, typeSInt32);
        EXPECT_EQ(from.GetLong(), c.selectedFrom);
        EXPECT_EQ(length.GetLong(), c.selectedLength);
        answer = GetSelectionProperty(*sProgram, name, FOUR_CHAR_CODE("pcnt"));
        EXPECT_EQ(ReplyText(answer), QString::fromLatin1(c.selectedText));
    }

    // Text where the range record belongs: nothing opens, the request fails, and the user is
    // told why.
    const std::filesystem::path file = folder / "unusable range.applescript";
    std::ofstream(file) << source;
    CAEDesc junk;
    junk.SetString(QStringLiteral("line 2"));
    const qsizetype alertsBefore = sProgram->AlertLog().size();
    CAEDesc reply;
    ASSERT_EQ(sProgram->Send(OpenEvent(*sProgram, file, &junk), reply), noErr);
    EXPECT_EQ(ReplyError(reply), errAEEventFailed);
    EXPECT_TRUE(ReplyErrorText(reply).contains(QStringLiteral("unusable range.applescript"))) << ReplyErrorText(reply).toStdString();
    const QStringList alerts = sProgram->AlertLog().mid(alertsBefore);
    ASSERT_EQ(alerts.size(), 1) << alerts.join('\n').toStdString();
    EXPECT_TRUE(alerts[0].contains(QStringLiteral("unusable range.applescript"))) << alerts[0].toStdString();
    CAEDesc get = sProgram->MakeEvent(FOUR_CHAR_CODE("core"), FOUR_CHAR_CODE("getd"));
    const CAEDesc document = DocumentNamed(QStringLiteral("unusable range.applescript"));
    AEPutParamDesc(&get, keyDirectObject, &document);
    ASSERT_EQ(sProgram->Send(get, reply), noErr);
    EXPECT_EQ(ReplyError(reply), errAENoSuchObject);
    std::filesystem::remove_all(folder);
}

// An open request from a process that allows no interaction opens a compiled script that would
// start an application (TextPad, installed and not running) without asking first. One that
// allows interaction but waits for the reply cannot be asked either: it is refused at once with
// the question it needed answered, nothing opens, and nothing is shown.
TEST_F(Program, AnOpenRequestAsksNothingWhileItsSenderWaits)
{
    const std::filesystem::path applications = std::filesystem::path(std::getenv("TRACELEAF_PLATFORM_ROOT")) / "Applications";
    std::filesystem::create_directories(applications);
    if (!std::filesystem::exists(applications / "TextPad.app"))
        std::filesystem::copy(TEXTPAD_BUNDLE, applications / "TextPad.app", std::filesystem::copy_options::recursive);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "interaction";
    std::filesystem::create_directories(folder);
    const std::filesystem::path source = folder / "Uses TextPad.applescript";
    std::ofstream(source) << "tell application \"TextPad\"\n\tget name of document 1\nend tell\n";

    struct Case {
        const char* file;
        AESendMode interaction;
        OSErr answer;
    } cases[] = {
        {"Never Asked.scpt", kAENeverInteract, noErr},
        {"Refused.scpt", kAECanInteract, errAENoUserInteraction},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::filesystem::path compiled = folder / c.file;
        const std::string compile = std::string("\"" OSASCRIPT_HOST "\" -o \"") + compiled.string() + "\" \"" + source.string() + "\"";
        ASSERT_EQ(std::system(compile.c_str()), 0) << compile;
        const qsizetype alertsBefore = sProgram->AlertLog().size();
        CAEDesc open = OpenEvent(*sProgram, compiled, nullptr);
        AppleEvent answer{typeNull, nullptr};
        ASSERT_EQ(AESendMessage(&open, &answer, kAEWaitReply | c.interaction, 60 * 60), noErr);
        EXPECT_EQ(ReplyError(answer), c.answer);
        if (c.answer != noErr)
            EXPECT_TRUE(ReplyErrorText(answer).contains(QStringLiteral("Opening the script starts applications.")))
                << ReplyErrorText(answer).toStdString();
        AEDisposeDesc(&answer);
        EXPECT_EQ(sProgram->AlertLog().mid(alertsBefore), QStringList());
        CAEDesc get = sProgram->MakeEvent(FOUR_CHAR_CODE("core"), FOUR_CHAR_CODE("getd"));
        const CAEDesc document = DocumentNamed(QString::fromLatin1(c.file));
        AEPutParamDesc(&get, keyDirectObject, &document);
        CAEDesc reply;
        ASSERT_EQ(sProgram->Send(get, reply), noErr);
        EXPECT_EQ(ReplyError(reply), c.answer == noErr ? noErr : errAENoSuchObject) << ReplyErrorText(reply).toStdString();
    }
    std::filesystem::remove_all(folder);
}
