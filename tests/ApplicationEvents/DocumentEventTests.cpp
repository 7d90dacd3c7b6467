// The handlers that answer for script documents, in this process with real documents and
// the real AppleScript component: the roads' refusals, path to me, path to resource,
// localized string, recorded text and the look-ups of open documents.
#include "Application/AppleEventHandlers.h"
#include "support/ProgramObjects.h"
#include "Application/MainController.h"
#include "ScriptDocument/ExternalScriptDocument.h"
#include "ScriptDocument/ScriptDocument.h"
#include "ScriptDocument/ScriptErrorSheetController.h"
#include "ScriptDocument/ScriptModel.h"

#include "languages/ApplicationModel.h"
#include "support/ScratchFolder.h"
#include "support/ScriptOwner.h"
#include "../dictionary/TextPadProcess.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "AppleEvents/AEHandlers.h"
#include "AppleEvents/AEObjects.h"
#include "AppleEvents/AESend.h"
#include "CarbonCore/FourCharCode.h"
#include "Files/Files.h"
#include "Files/Folders.h"
#include "Foundation/MainThread.h"
#include "Foundation/UserDefaults.h"
#include "Scripting/Scripting.h"
#include "MacToolboxLib/CAEDesc.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The event has no target address: the tests hand it to the dispatcher or to a handler themselves
// instead of sending it.
CAEDesc NewEvent(AEEventClass cls, AEEventID id)
{
    CAEDesc event;
    FailOSErr(AECreateAppleEvent(cls, id, nullptr, kAutoGenerateReturnID, kAnyTransactionID, &event));
    return event;
}

CAEDesc Text(const QString& text)
{
    CAEDesc desc;
    desc.SetString(text);
    return desc;
}

// Keeps the two ways an event can report failure apart: the status returned to the caller and the
// error parameters in the reply. Tests compare both where they must agree.
struct Answer {
    OSErr status;
    CAEDesc reply;
};

// Runs the event through the installed handler tables. The reply has to exist beforehand, because
// AEProcessAppleEvent fills the one it is given and does not create it.
Answer ProcessEvent(const CAEDesc& event)
{
    Answer answer{noErr, {}};
    FailOSErr(AECreateAppleEvent(kCoreEventClass, kAEAnswer, nullptr, kAutoGenerateReturnID, kAnyTransactionID, &answer.reply));
    answer.status = AEProcessAppleEvent(&event, &answer.reply);
    return answer;
}

// Calls one handler directly: a declined event would go on to the standard additions'
// own handlers in the system table.
Answer Call(AEEventHandlerUPP handler, const CAEDesc& event)
{
    Answer answer{noErr, {}};
    FailOSErr(AECreateAppleEvent(kCoreEventClass, kAEAnswer, nullptr, kAutoGenerateReturnID, kAnyTransactionID, &answer.reply));
    // The last argument is the handler's reference value; the suite's set-up gives the same
    // controller to InstallAppleEventHandlers.
    answer.status = handler(&event, &answer.reply, gMainController);
    return answer;
}

// The result of the look-up is ignored on purpose: when the reply has no error number, the initial
// 0 stays and reads as noErr.
SInt32 Errn(const CAEDesc& reply)
{
    SInt32 number = 0;
    DescType actual = 0;
    Size size = 0;
    AEGetParamPtr(&reply, keyErrorNumber, typeSInt32, &actual, &number, sizeof number, &size);
    return number;
}

// The reply's error message ('errs'); empty without one.
QString ErrorWords(const CAEDesc& reply)
{
    CAEDesc words;
    if (AEGetParamDesc(&reply, keyErrorString, typeWildCard, &words) != noErr)
        return {};
    QString text;
    words.GetString(text);
    return text;
}

// An empty result can mean either that the reply has no direct parameter or that its text is
// empty, so callers that need to tell these apart check the status as well.
QString DirectText(const CAEDesc& reply)
{
    CAEDesc value;
    if (AEGetParamDesc(&reply, keyDirectObject, typeWildCard, &value) != noErr)
        return {};
    QString text;
    value.GetString(text);
    return text;
}

// The one object the reply's direct parameter names; null when it names none or several.
QObject* ObjectNamedByReply(const CAEDesc& reply)
{
    CAEDesc specifier;
    QList<QObject*> objects;
    if (AEGetParamDesc(&reply, keyDirectObject, typeWildCard, &specifier) != noErr
        || Scripting::ObjectsByEvaluatingSpecifier(specifier, objects) != noErr || objects.size() != 1)
        return nullptr;
    return objects.first();
}

// The program's windows on the screen with this title.
int WindowsTitled(const QString& title)
{
    // A closed window may still be waiting for its deleteLater and would appear among the
    // top-level widgets, so pending deletions are carried out before counting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int count = 0;
    for (const QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->windowTitle() == title)
            ++count;
    return count;
}

// An event that names the document through its subject, as another process would.
void NameDocument(CAEDesc& event, ScriptDocumentBase* document)
{
    CAEDesc specifier;
    MakeDocumentSpecifier(document, &specifier);
    FailOSErr(AEPutAttributeDesc(&event, keySubjectAttr, &specifier));
    // Sent by another process.
    const SInt32 pid = SInt32(::getpid()) + 1;
    // The number only has to differ from this process's own; no process with that number needs to
    // exist, as nothing is sent back to it here. With the real pid the same event is declined,
    // which a test below checks.
    FailOSErr(AEPutAttributePtr(&event, keyOriginalAddressAttr, typeKernelProcessID, &pid, sizeof pid));
}

// Program objects and event handlers are set up once for the suite, while documents, preferences
// and the alert hook belong to a single test. Documents that a handler opens must be appended to
// the list by the test, or TearDown will not stop and close them.
class DocumentEvents : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Comes first because the calls below pass gMainController on, so the program's objects
        // have to be there by then.
        testsupport::StartProgramObjects();
        Scripting::SuiteRegistry::shared().loadDefinition(
            QStringLiteral(TRACELEAF_TEST_DATA "/../../Sources/Resources/Traceleaf.sdef"));
        ASSERT_EQ(InstallAppleEventHandlers(gMainController), noErr);
        WrapStandardEventHandlers(gMainController);
    }

    void SetUp() override
    {
        // The defaults are shared by the whole process and some tests flip these two, so each test
        // starts by setting them to known values.
        defaults().setBool(QStringLiteral("PrefPathToMeRefersToDocumentII"), true);
        defaults().setBool(QStringLiteral("PrefSendUnhandledEventsToDocument"), false);
        AppKit::Alert::setTestHook([this](AppKit::Alert& alert) -> std::optional<int> {
            alerts.append(alert.messageText());
            alertDetails.append(alert.informativeText());
            // Each alert gets this same answer at once, so a test that raises one does not hang
            // waiting for a click. The recorded texts show afterwards what the user would have
            // read.
            return 1000;
        });
    }
    void TearDown() override
    {
        AppKit::Alert::setTestHook(nullptr);
        // These globals may point at documents of this test. They are cleared before the documents
        // go, so that no later event reaches a deleted one.
        gSendingDocument = nullptr;
        gRecordingDocument = nullptr;
        for (auto& document : documents) {
            if (document) {
                document->doStop(nullptr);
                // Stopping may finish only after more events have been handled, so this waits up
                // to 30 seconds while events run. The document may disappear meanwhile, hence the
                // null check here and again before the close.
                EXPECT_TRUE(QTest::qWaitFor([&] { return !document || document->isStopped(); }, 30000));
                // Closing takes the windows (whose editors show the document's text) along.
                if (document)
                    document->close();
            }
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Documents already deleted by the deferred deletions above have left a null QPointer, for
        // which delete does nothing; the others are freed here.
        for (auto& document : documents)
            delete document.data();
    }

    static Foundation::UserDefaults& defaults() { return Foundation::UserDefaults::standardUserDefaults(); }

    // Makes an open script document with the given source. A file is only attached as its URL and
    // not read, so the source passed in counts even where the file holds something else. The list
    // takes the document at once, so it is cleaned up even if the test ends early.
    ScriptDocument* NewDocument(const QString& source, const fs::path& file = {})
    {
        auto* document = new ScriptDocument;
        documents.append(document);
        document->setSourceString(source);
        if (!file.empty()) {
            document->setFileURL(QUrl::fromLocalFile(QString::fromStdString(file.string())));
        }
        // Documents are named through their windows, as in the program.
        document->makeWindowControllers();
        // The newest document thus becomes the front one, and the order of NewDocument calls in a
        // test sets the order of the windows.
        document->makeKeyAndOrderFront();
        return document;
    }

    // Held by base class so that external script documents fit in too, and by QPointer because
    // closing a document may delete it.
    QList<QPointer<ScriptDocumentBase>> documents;
    QStringList alerts;
    QStringList alertDetails;
};

}  // namespace

// Three documents fail for different reasons: one is already running, one does not compile and one
// has no handler for the event. Each must give its own error number, so a sender can tell the
// cases apart.
TEST_F(DocumentEvents, TheRoadRefusesDocumentsThatCannotTakeTheEvent)
{
    ScriptDocument* noHandler = NewDocument(QStringLiteral("on run\n  return 1\nend run"));
    ScriptDocument* broken = NewDocument(QStringLiteral("on run\n  return (\nend run"));
    // The long empty loop keeps this script running while the events below are processed; the
    // check after doExecute makes sure it has really started.
    ScriptDocument* busy = NewDocument(QStringLiteral("repeat 100000000 times\nend repeat"));
    busy->doExecute(nullptr);
    ASSERT_FALSE(busy->isStopped());

    // The broken script has a parenthesis that is never closed. The last row uses an event code
    // for which its otherwise valid script has no handler, so the document is reached but cannot
    // take the event.
    const struct {
        ScriptDocumentBase* document;
        AEEventClass cls;
        AEEventID id;
        SInt32 errn;
    } cases[] = {
        {busy, kCoreEventClass, kAEOpenApplication, -30002},
        {broken, kCoreEventClass, kAEOpenApplication, -1753},
        {noHandler, FOUR_CHAR_CODE("zzzz"), FOUR_CHAR_CODE("zzzz"), errAEEventNotHandled},
    };
    for (const auto& c : cases) {
        CAEDesc event = NewEvent(c.cls, c.id);
        NameDocument(event, c.document);
        const Answer answer = ProcessEvent(event);
        EXPECT_EQ(Errn(answer.reply), c.errn);
        // The number must arrive both in the reply and as the returned status. OSErr has 16 bits,
        // and the lowest value here, -30002, still fits.
        EXPECT_EQ(answer.status, OSErr(c.errn));
    }
    // The compile error is shown on the document's window, on its error sheet and nowhere else.
    EXPECT_NE(ScriptErrorSheetController::attachedTo(broken->windowForSheet()), nullptr);
    // The hook records alerts of the program, so an empty list shows that the compile error was
    // not reported a second time.
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(QLatin1Char('\n')).toStdString();
}

// The two open documents matter: with only one, a specifier for every document would name exactly
// one and prove nothing.
TEST_F(DocumentEvents, WhatDoesNotNameExactlyOneScriptDocumentIsDeclined)
{
    NewDocument(QStringLiteral("on run\nend run"));
    NewDocument(QStringLiteral("on run\nend run"));
    const SInt32 pid = SInt32(::getpid()) + 1;
    // The foreign pid rules out the sender as the reason for a refusal, which leaves the subject
    // as the only thing that varies between calls.
    auto send = [&](const CAEDesc& subject) {
        CAEDesc event = NewEvent(FOUR_CHAR_CODE("zzzz"), FOUR_CHAR_CODE("zzzz"));
        FailOSErr(AEPutAttributeDesc(&event, keySubjectAttr, &subject));
        FailOSErr(AEPutAttributePtr(&event, keyOriginalAddressAttr, typeKernelProcessID, &pid, sizeof pid));
        return Errn(ProcessEvent(event).reply);
    };
    // Every document (two of them), a window, a document that is not there, plain text.
    AEDesc app{typeNull, nullptr}, all{typeNull, nullptr}, spec{typeNull, nullptr};
    const DescType every = FOUR_CHAR_CODE("all ");
    AECreateDesc(typeAbsoluteOrdinal, &every, sizeof every, &all);
    // With true as the fifth argument, CreateObjSpecifier disposes of its input descriptors. Only
    // the specifier itself is left to free, which happens once it has been copied.
    CreateObjSpecifier(FOUR_CHAR_CODE("docu"), &app, formAbsolutePosition, &all, true, &spec);
    CAEDesc everyDocument;
    everyDocument.Copy(&spec);
    AEDisposeDesc(&spec);
    EXPECT_EQ(send(everyDocument), errAEEventNotHandled);
    CAEDesc missing;
    // The specifier is well formed but its number is meant to match no open document, so resolving
    // it has to come up empty.
    Scripting::MakeUniqueIDSpecifier(FOUR_CHAR_CODE("docu"), 999999, &missing);
    EXPECT_EQ(send(missing), errAEEventNotHandled);
    // This reads like a reference but is a plain string, and it must not be interpreted as one.
    EXPECT_EQ(send(Text(QStringLiteral("document 1"))), errAEEventNotHandled);

    // No target: only with the preference set, and only when there is a front document.
    CAEDesc bare = NewEvent(FOUR_CHAR_CODE("zzzz"), FOUR_CHAR_CODE("zzzz"));
    // A front document does exist here, but SetUp turned the preference off, so an event without a
    // subject is declined.
    EXPECT_EQ(Errn(ProcessEvent(bare).reply), errAEEventNotHandled);
}

// A script that sends an event to its own document from this process must not start that document
// through the road. The event and the subject are ones a foreign sender could use; only the sender
// differs.
TEST_F(DocumentEvents, AnEventThisProcessSentItselfIsNeverRunThroughTheRoad)
{
    ScriptDocument* document = NewDocument(QStringLiteral("on run\n  return 1\nend run"));
    CAEDesc event = NewEvent(kCoreEventClass, kAEOpenApplication);
    CAEDesc specifier;
    MakeDocumentSpecifier(document, &specifier);
    FailOSErr(AEPutAttributeDesc(&event, keySubjectAttr, &specifier));
    // The real pid, without the +1 that NameDocument adds, is what marks the event as coming from
    // this process.
    const SInt32 pid = SInt32(::getpid());
    FailOSErr(AEPutAttributePtr(&event, keyOriginalAddressAttr, typeKernelProcessID, &pid, sizeof pid));
    EXPECT_EQ(Errn(ProcessEvent(event).reply), errAEEventNotHandled);
    // Checks that the refusal came before a run was started, not after.
    EXPECT_TRUE(document->isStopped());
}

TEST_F(DocumentEvents, SubroutineCallsNeedATargetWhateverThePreference)
{
    // With the preference on and a front document that does have the handler, the lack of a
    // subject is the one reason left for the refusal.
    defaults().setBool(QStringLiteral("PrefSendUnhandledEventsToDocument"), true);
    NewDocument(QStringLiteral("on greet()\n  return 1\nend greet"))->makeKeyAndOrderFront();
    // The event is a call to a handler by name, and the name travels in its own 'snam' parameter.
    CAEDesc event = NewEvent(FOUR_CHAR_CODE("ascr"), FOUR_CHAR_CODE("psbr"));
    CAEDesc name = Text(QStringLiteral("greet"));
    AEPutParamDesc(&event, FOUR_CHAR_CODE("snam"), &name);
    EXPECT_EQ(Errn(ProcessEvent(event).reply), errAEEventNotHandled);
}

// While the question whether to launch a document's default target is up for one request to
// run it, the requests after it are answered at once with the reason, and no second question
// comes; the user's answer (here: cancel) ends the first.
TEST_F(DocumentEvents, OneQuestionAboutATargetThatDoesNotRunAtATime)
{
    ScriptDocument* document = NewDocument(QStringLiteral("on run\n  return 1\nend run"));
    FSRef application{};
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(TEXTPAD_BUNDLE), &application, nullptr), noErr);
    CAEDesc target;
    target.SetCFURL(&application);
    // The application is given by its bundle and is not started in this test, so running the
    // document has to raise the question about launching it.
    document->setDefaultTarget(target);
    ASSERT_TRUE(document->hasDefaultTarget());
    CAEDesc specifier;
    MakeDocumentSpecifier(document, &specifier);
    // Here the document is named by the direct parameter, not by the subject attribute as in the
    // tests above.
    auto execute = [&] {
        CAEDesc event = NewEvent(FOUR_CHAR_CODE("TrLf"), FOUR_CHAR_CODE("exec"));
        FailOSErr(AEPutParamDesc(&event, keyDirectObject, &specifier));
        return ProcessEvent(event);
    };

    // The first request is answered without an error while its question is still open, so a reply
    // of 0 does not mean that the script has run.
    EXPECT_EQ(Errn(execute().reply), 0);
    ASSERT_EQ(alerts.size(), 1) << alerts.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(document->runControl().isAskingToLaunchTarget());
    // Each repeat must get the refusal and no result text. The alert count after the loop stays at
    // 1, so none of the eight queued up another question.
    for (int i = 0; i < 8; ++i) {
        const Answer answer = execute();
        EXPECT_EQ(Errn(answer.reply), -600) << i;
        EXPECT_TRUE(DirectText(answer.reply).isEmpty());
    }
    EXPECT_EQ(alerts.size(), 1) << alerts.join(QLatin1Char('\n')).toStdString();

    // The test's answer ends the question: no run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !document->runControl().isAskingToLaunchTarget(); }, 30000));
    EXPECT_TRUE(document->isStopped());
    // The script returns 1, so a run would have left a result behind; its absence shows that none
    // took place.
    EXPECT_FALSE(document->scriptModel()->hasResult());
    EXPECT_EQ(alerts.size(), 1);
}

// Each refusal below changes one condition of the case that works: the parameters, the sending
// document, the preference or the sender. The first two answers show the same file as an alias and
// as text.
TEST_F(DocumentEvents, PathToMeAnswersTheSendingDocumentsFile)
{
    const fs::path folder = testsupport::MakeScratchFolder("pathtome");
    const fs::path file = folder / "Saved.applescript";
    testsupport::WriteFileBytes(file, "return 1\n");
    ScriptDocument* saved = NewDocument(QStringLiteral("return 1"), file);
    ScriptDocument* untitled = NewDocument(QStringLiteral("return 1"));

    // A null direct parameter asks for the script itself, while the enumerated value asks for a
    // folder. A requested type of 0 leaves that parameter out, which must give an alias; extra
    // adds a parameter the handler does not know.
    auto pathTo = [](DescType requested, bool nullDirect = true, bool extra = false) {
        CAEDesc event = NewEvent(FOUR_CHAR_CODE("ears"), FOUR_CHAR_CODE("ffdr"));
        CAEDesc direct;
        if (!nullDirect)
            direct.Set(typeEnumerated, "docs", 4);
        AEPutParamDesc(&event, keyDirectObject, &direct);
        if (requested)
            AEPutParamPtr(&event, keyAERequestedType, typeType, &requested, sizeof requested);
        if (extra)
            AEPutParamPtr(&event, FOUR_CHAR_CODE("from"), typeType, &requested, sizeof requested);
        return Call(HandlePathToEvent, event);
    };

    gSendingDocument = saved;
    Answer alias = pathTo(0);
    ASSERT_EQ(alias.status, noErr);
    CAEDesc value;
    ASSERT_EQ(AEGetParamDesc(&alias.reply, keyDirectObject, typeWildCard, &value), noErr);
    EXPECT_EQ(value.GetType(), typeAlias);
    FSRef answered, expected;
    value.GetFileSpec(&answered);
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(file.c_str()), &expected, nullptr), noErr);
    // The two are compared as file references, not as path strings, so a different spelling of the
    // same path cannot fail the test. The call returns noErr when both name the same file.
    EXPECT_EQ(FSCompareFSRefs(&answered, &expected), noErr);

    const Answer text = pathTo(typeChar);
    ASSERT_EQ(text.status, noErr);
    // The text form separates folders with colons. Only the end is compared, because the part
    // before it depends on where the scratch folder lies.
    EXPECT_TRUE(DirectText(text.reply).endsWith(QStringLiteral(":Saved.applescript"))) << DirectText(text.reply).toStdString();

    // A parameter that the handler does not understand is an error here, not a reason to decline
    // and pass the event on.
    EXPECT_EQ(pathTo(typeChar, true, true).status, errAEParamMissed);
    // Folders are the system's to answer, so are unsaved documents, other processes and
    // the preference turned off.
    EXPECT_EQ(pathTo(0, false).status, errAEEventNotHandled);
    gSendingDocument = untitled;
    EXPECT_EQ(pathTo(0).status, errAEEventNotHandled);
    gSendingDocument = nullptr;
    EXPECT_EQ(pathTo(0).status, errAEEventNotHandled);
    gSendingDocument = saved;
    defaults().setBool(QStringLiteral("PrefPathToMeRefersToDocumentII"), false);
    EXPECT_EQ(pathTo(0).status, errAEEventNotHandled);
    // Switched on again so that the foreign sender is the only reason left for the last refusal;
    // the saved document is still the sending one.
    defaults().setBool(QStringLiteral("PrefPathToMeRefersToDocumentII"), true);
    CAEDesc foreign = NewEvent(FOUR_CHAR_CODE("ears"), FOUR_CHAR_CODE("ffdr"));
    CAEDesc null;
    AEPutParamDesc(&foreign, keyDirectObject, &null);
    const SInt32 pid = SInt32(::getpid()) + 1;
    AEPutAttributePtr(&foreign, keyOriginalAddressAttr, typeKernelProcessID, &pid, sizeof pid);
    EXPECT_EQ(Call(HandlePathToEvent, foreign).status, errAEEventNotHandled);
}

// Two answers must be kept apart: -192 when the script's own place does not hold the resource, and
// errAEEventNotHandled when the request names another bundle and so is left to other handlers.
TEST_F(DocumentEvents, ResourcesAndStringsComeFromTheScriptsBundleAndNeverFromOutsideIt)
{
    const fs::path folder = testsupport::MakeScratchFolder("bundle");
    const fs::path bundle = folder / "Tool.scptd";
    fs::create_directories(bundle / "Contents/Resources/Pictures");
    fs::create_directories(bundle / "Contents/Resources/en.lproj");
    testsupport::WriteFileBytes(bundle / "Contents/Resources/readme.txt", "hello");
    testsupport::WriteFileBytes(bundle / "Contents/Resources/Pictures/sun.png", "png");
    testsupport::WriteFileBytes(bundle / "Contents/Resources/en.lproj/Localizable.strings",
                                "\"greeting\" = \"Hello there\";\n");
    testsupport::WriteFileBytes(bundle / "Contents/Resources/en.lproj/Other.strings", "\"greeting\" = \"Hi\";\n");
    // This file really exists beside the bundle. The refusals for paths leading to it are
    // therefore not caused by a file that cannot be found.
    testsupport::WriteFileBytes(folder / "secret.txt", "outside");
    const fs::path flat = folder / "Flat.scpt";
    testsupport::WriteFileBytes(flat, "x");
    gSendingDocument = NewDocument(QStringLiteral("return 1"), bundle);

    // The optional parameters are added only when asked for: 'in D' names a subfolder of the
    // resources and 'in B' a bundle other than the script's own.
    auto resource = [](const QString& name, const QString& subfolder = {}, bool namedBundle = false) {
        CAEDesc event = NewEvent(FOUR_CHAR_CODE("syso"), FOUR_CHAR_CODE("rpth"));
        CAEDesc n = Text(name);
        AEPutParamDesc(&event, keyDirectObject, &n);
        if (!subfolder.isEmpty()) {
            CAEDesc d = Text(subfolder);
            AEPutParamDesc(&event, FOUR_CHAR_CODE("in D"), &d);
        }
        if (namedBundle) {
            CAEDesc b = Text(QStringLiteral("/tmp"));
            AEPutParamDesc(&event, FOUR_CHAR_CODE("in B"), &b);
        }
        return Call(HandlePathToResourceEvent, event);
    };
    const Answer found = resource(QStringLiteral("readme.txt"));
    ASSERT_EQ(found.status, noErr);
    CAEDesc alias;
    ASSERT_EQ(AEGetParamDesc(&found.reply, keyDirectObject, typeWildCard, &alias), noErr);
    EXPECT_EQ(alias.GetType(), typeAlias);
    EXPECT_EQ(resource(QStringLiteral("sun.png"), QStringLiteral("Pictures")).status, noErr);
    EXPECT_EQ(resource(QStringLiteral("missing.txt")).status, -192);
    EXPECT_EQ(resource(QStringLiteral("readme.txt"), {}, true).status, errAEEventNotHandled);
    // Tries to leave by the name and by the subfolder, each with a relative and an absolute path.
    // From Contents/Resources, the three steps of "../../../secret.txt" lead to Contents, then to
    // Tool.scptd, then to the scratch folder, where the file lies.
    for (const auto& [name, sub] : std::vector<std::pair<QString, QString>>{
             {QStringLiteral("../../../secret.txt"), {}},
             {QString::fromStdString((folder / "secret.txt").string()), {}},
             {QStringLiteral("secret.txt"), QStringLiteral("../../..")},
             {QStringLiteral("secret.txt"), QString::fromStdString(folder.string())}}) {
        EXPECT_EQ(resource(name, sub).status, -192) << name.toStdString() << " in " << sub.toStdString();
    }

    // Without a table name the string comes from Localizable.strings, so "greeting" gives "Hello
    // there"; with the table "Other" the same key gives "Hi".
    auto localized = [](const QString& key, const QString& table = {}) {
        CAEDesc event = NewEvent(FOUR_CHAR_CODE("syso"), FOUR_CHAR_CODE("locS"));
        CAEDesc k = Text(key);
        AEPutParamDesc(&event, keyDirectObject, &k);
        if (!table.isEmpty()) {
            CAEDesc t = Text(table);
            AEPutParamDesc(&event, FOUR_CHAR_CODE("froT"), &t);
        }
        return Call(HandleLocalizedStringEvent, event);
    };
    EXPECT_EQ(DirectText(localized(QStringLiteral("greeting")).reply), QStringLiteral("Hello there"));
    EXPECT_EQ(DirectText(localized(QStringLiteral("greeting"), QStringLiteral("Other")).reply), QStringLiteral("Hi"));
    // An unknown key is no error: the key itself comes back as the text.
    EXPECT_EQ(DirectText(localized(QStringLiteral("unknown key")).reply), QStringLiteral("unknown key"));

    // A script that is one file has no bundle.
    gSendingDocument = NewDocument(QStringLiteral("return 1"), flat);
    // Both requests fail here, even the one for a string. Handing back the key is only for a
    // bundle that exists but lacks that key.
    EXPECT_EQ(resource(QStringLiteral("readme.txt")).status, -192);
    EXPECT_EQ(localized(QStringLiteral("greeting")).status, -192);
}

// The handler is called directly with no reply and no controller, so the returned status and the
// document's text are all there is to check.
TEST_F(DocumentEvents, RecordedTextIsAppendedToTheRecordingDocumentOnly)
{
    auto recorded = [](const QString& text, AEEventID id = FOUR_CHAR_CODE("recd")) {
        CAEDesc event = NewEvent(FOUR_CHAR_CODE("ascr"), id);
        CAEDesc t = Text(text);
        AEPutParamDesc(&event, keyDirectObject, &t);
        return HandleRecordedTextEvent(&event, nullptr, nullptr);
    };
    // No document is recording yet; the text then goes nowhere and the event still counts as
    // handled.
    EXPECT_EQ(recorded(QStringLiteral("tell application \"TextPad\" to activate")), noErr);

    ScriptDocument* document = NewDocument(QStringLiteral("-- recorded"));
    // Setting the source may have marked the document as changed. Clearing that first means that
    // the edited mark at the end comes from the recorded text.
    document->updateChangeCount(AppKit::Document::ChangeCleared);
    gRecordingDocument = document;
    EXPECT_EQ(recorded(QStringLiteral("activate")), noErr);
    EXPECT_EQ(recorded(QStringLiteral("ignored"), FOUR_CHAR_CODE("recx")), errAEEventNotHandled);
    // The recorded line ends with one line break (the text keeps its own kind of line end).
    const QString source = document->sourceString();
    // "-- recorded" has 11 characters and "activate" has 8, so with one line break the source must
    // be 20 long. Any text from the refused 'recx' event would make it longer.
    ASSERT_EQ(source.size(), QStringLiteral("-- recordedactivate").size() + 1);
    EXPECT_TRUE(source.startsWith(QStringLiteral("-- recordedactivate")));
    EXPECT_TRUE(source.endsWith(QLatin1Char('\r')) || source.endsWith(QLatin1Char('\n')));
    EXPECT_TRUE(document->isDocumentEdited());
}

// The 'EDIT' event brings the script along as data, together with the sender's own id for it and a
// window title. The reply must name the new document in a way that resolves to that very object.
TEST_F(DocumentEvents, ScriptDataHandedOverForEditingOpensADocumentTheSenderCanName)
{
    CAEDesc event = NewEvent(FOUR_CHAR_CODE("edit"), FOUR_CHAR_CODE("EDIT"));
    CAEDesc script = Text(QStringLiteral("on run\n  return 3\nend run"));
    AEPutParamDesc(&event, keyDirectObject, &script);
    CAEDesc id = Text(QStringLiteral("script-7"));
    AEPutParamDesc(&event, FOUR_CHAR_CODE("ASid"), &id);
    CAEDesc title = Text(QStringLiteral("Mail Rule"));
    AEPutParamDesc(&event, FOUR_CHAR_CODE("ASwt"), &title);
    const SInt32 pid = SInt32(::getpid()) + 1;
    AEPutAttributePtr(&event, keyOriginalAddressAttr, typeKernelProcessID, &pid, sizeof pid);
    const Answer answer = ProcessEvent(event);
    ASSERT_EQ(answer.status, noErr);
    auto* document = qobject_cast<NOMExternalScriptDocument*>(ObjectNamedByReply(answer.reply));
    ASSERT_NE(document, nullptr);
    // The handler opened this document, so the test has to enter it in the list for TearDown to
    // close it.
    documents.append(document);
    EXPECT_EQ(document->displayName(), QStringLiteral("Mail Rule"));
    EXPECT_TRUE(document->sourceString().contains(QStringLiteral("return 3")));

    // A parameter the request does not know, or a missing 'ASid', is refused in words, and the
    // user is told in the same words why no script came up.
    for (bool withID : {true, false}) {
        // Cleared in each round, so that the comparisons below accept exactly one alert for each
        // refused request.
        alerts.clear();
        alertDetails.clear();
        CAEDesc bad = NewEvent(FOUR_CHAR_CODE("edit"), FOUR_CHAR_CODE("EDIT"));
        AEPutParamDesc(&bad, keyDirectObject, &script);
        if (withID) {
            AEPutParamDesc(&bad, FOUR_CHAR_CODE("ASid"), &id);
            AEPutParamDesc(&bad, FOUR_CHAR_CODE("zzzz"), &id);
        }
        AEPutAttributePtr(&bad, keyOriginalAddressAttr, typeKernelProcessID, &pid, sizeof pid);
        // The first round has the id plus an unknown 'zzzz' parameter and expects
        // errAEParamMissed. The second leaves the id out and expects errAEDescNotFound.
        const Answer refused = ProcessEvent(bad);
        EXPECT_EQ(refused.status, withID ? errAEParamMissed : errAEDescNotFound);
        const QString words = ErrorWords(refused.reply);
        EXPECT_FALSE(words.isEmpty());
        EXPECT_FALSE(words.startsWith(QStringLiteral("Mac OS error"))) << words.toStdString();
        EXPECT_EQ(alerts, QStringList{QStringLiteral("Cannot Open Script")});
        // The sender's error text and the detail of the user's alert must be the same words, so
        // both get one explanation.
        EXPECT_EQ(alertDetails, QStringList{words});
    }
}

// The lower-case 'edit' event carries only a reference to the script, and the program has to ask
// the owner for the text. The three parts cover an owner that delivers, one that lacks the object
// and one whose user cancels.
TEST_F(DocumentEvents, AScriptHeldByAnotherApplicationIsFetchedFromItForEditing)
{
    // TextPad holds the script as a document's text; its request names that text.
    dictionarytest::TextPadProcess textPad;
    textPad.Start();
    // A real pid is needed here, unlike the made-up ones above, because the handler sends its own
    // request back to this process. It can be read only after Start.
    const SInt32 pid = textPad.Pid();
    CAEDesc address;
    FailOSErr(AECreateDesc(typeKernelProcessID, &pid, sizeof pid, &address));
    // AESend's result covers only delivery and waiting for the reply. An error inside TextPad
    // comes in the reply, so both are checked.
    const auto send = [&](AEEventClass cls, AEEventID id, const std::function<void(CAEDesc&)>& fill) {
        CAEDesc event, reply;
        FailOSErr(AECreateAppleEvent(cls, id, &address, kAutoGenerateReturnID, kAnyTransactionID, &event));
        fill(event);
        EXPECT_EQ(AESend(&event, &reply, kAEWaitReply, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr), noErr);
        EXPECT_EQ(Errn(reply), 0);
    };
    CAEDesc null, one, documentOne, textKey, textOfDocument;
    const SInt32 first = 1;
    FailOSErr(AECreateDesc(typeSInt32, &first, sizeof first, &one));
    // False keeps the input descriptors alive, since null and textKey are used again below to
    // build the reference to document 2.
    FailOSErr(CreateObjSpecifier(FOUR_CHAR_CODE("docu"), &null, formAbsolutePosition, &one, false, &documentOne));
    const DescType textProperty = FOUR_CHAR_CODE("ctxt");
    FailOSErr(AECreateDesc(typeType, &textProperty, sizeof textProperty, &textKey));
    FailOSErr(CreateObjSpecifier(cProperty, &documentOne, formPropertyID, &textKey, false, &textOfDocument));
    // The document has to be created before its text can be set, because textOfDocument refers to
    // document 1.
    send(kAECoreSuite, kAECreateElement, [](CAEDesc& event) {
        const DescType documentClass = FOUR_CHAR_CODE("docu");
        FailOSErr(AEPutParamPtr(&event, keyAEObjectClass, typeType, &documentClass, sizeof documentClass));
    });
    send(kAECoreSuite, kAESetData, [&](CAEDesc& event) {
        FailOSErr(AEPutParamDesc(&event, keyDirectObject, &textOfDocument));
        CAEDesc source = Text(QStringLiteral("on run\n  return 11\nend run"));
        FailOSErr(AEPutParamDesc(&event, keyAEData, &source));
    });

    CAEDesc request = NewEvent(FOUR_CHAR_CODE("edit"), FOUR_CHAR_CODE("edit"));
    FailOSErr(AEPutParamDesc(&request, keyDirectObject, &textOfDocument));
    CAEDesc title = Text(QStringLiteral("Pad Script"));
    FailOSErr(AEPutParamDesc(&request, FOUR_CHAR_CODE("ASwt"), &title));
    FailOSErr(AEPutAttributePtr(&request, keyOriginalAddressAttr, typeKernelProcessID, &pid, sizeof pid));
    const Answer answer = ProcessEvent(request);
    ASSERT_EQ(answer.status, noErr);
    auto* document = qobject_cast<OMExternalScriptDocument*>(ObjectNamedByReply(answer.reply));
    ASSERT_NE(document, nullptr);
    documents.append(document);
    EXPECT_EQ(document->displayName(), QStringLiteral("Pad Script"));
    EXPECT_TRUE(document->sourceString().contains(QStringLiteral("return 11")));

    // An object the owner does not have: its error, told to the user, and no document left open.
    alerts.clear();
    // Only one document was created in TextPad, so the text of document 2 is a well-formed
    // reference to something that is not there.
    CAEDesc two, documentTwo, missing;
    const SInt32 second = 2;
    FailOSErr(AECreateDesc(typeSInt32, &second, sizeof second, &two));
    FailOSErr(CreateObjSpecifier(FOUR_CHAR_CODE("docu"), &null, formAbsolutePosition, &two, false, &documentTwo));
    FailOSErr(CreateObjSpecifier(cProperty, &documentTwo, formPropertyID, &textKey, false, &missing));
    CAEDesc refused = NewEvent(FOUR_CHAR_CODE("edit"), FOUR_CHAR_CODE("edit"));
    FailOSErr(AEPutParamDesc(&refused, keyDirectObject, &missing));
    FailOSErr(AEPutAttributePtr(&refused, keyOriginalAddressAttr, typeKernelProcessID, &pid, sizeof pid));
    const Answer failed = ProcessEvent(refused);
    // Which error the owner gives is left open; what counts is that there is one and that the
    // reply and the status carry the same number.
    EXPECT_NE(failed.status, noErr);
    EXPECT_EQ(Errn(failed.reply), failed.status);
    EXPECT_EQ(alerts, QStringList{QStringLiteral("Cannot Open Script")});

    // An owner whose user cancels handing the script over: the sender hears the cancel, the
    // user, who cancelled, is told nothing, and no window is left.
    alerts.clear();
    // This second owner is a separate process that answers the request for the script with a
    // cancel. The request itself has the same reference and title as the one that worked, with a
    // different sender.
    testsupport::ScriptOwner cancelling(testsupport::MakeScratchFolder("cancelled-edit"), "Mailer", "cancel-get");
    ASSERT_TRUE(cancelling.Ready());
    const SInt32 cancellingPid = SInt32(cancelling.Pid());
    CAEDesc cancelled = NewEvent(FOUR_CHAR_CODE("edit"), FOUR_CHAR_CODE("edit"));
    FailOSErr(AEPutParamDesc(&cancelled, keyDirectObject, &textOfDocument));
    FailOSErr(AEPutParamDesc(&cancelled, FOUR_CHAR_CODE("ASwt"), &title));
    FailOSErr(AEPutAttributePtr(&cancelled, keyOriginalAddressAttr, typeKernelProcessID, &cancellingPid,
                                sizeof cancellingPid));
    const Answer answered = ProcessEvent(cancelled);
    EXPECT_EQ(answered.status, userCanceledErr);
    EXPECT_EQ(Errn(answered.reply), userCanceledErr);
    EXPECT_EQ(alerts, QStringList());
    // The one window counted is that of the first request, which used the same title and is still
    // open. A count of 2 would mean that the cancelled request left its own behind.
    EXPECT_EQ(WindowsTitled(QStringLiteral("Pad Script")), 1) << "the cancelled request left a window";
}

// Two open documents share one file, and the look-up by file must return the ordinary script
// document both times.
TEST_F(DocumentEvents, LookUpsFindTheBackMostDocumentAndOnlySavedEditableOnes)
{
    const fs::path folder = testsupport::MakeScratchFolder("lookups");
    const fs::path file = folder / "Found.applescript";
    testsupport::WriteFileBytes(file, "return 1\n");
    ScriptDocument* saved = NewDocument(QStringLiteral("return 1"), file);
    auto* external = new ExternalScriptDocument(false);
    documents.append(external);
    // The external document gets the same URL and is brought in front of the saved one. A look-up
    // that went by URL and window order alone would return it first.
    external->setFileURL(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    external->makeWindowControllers();
    external->makeKeyAndOrderFront();
    FSRef ref;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(file.c_str()), &ref, nullptr), noErr);
    EXPECT_EQ(gMainController->findOpenScriptWithSpec(ref), saved);
    // One more document in front, without a file, must not change the answer: the match does not
    // have to be the front document.
    NewDocument(QStringLiteral("return 2"));
    EXPECT_EQ(gMainController->findOpenScriptWithSpec(ref), saved);
    EXPECT_EQ(gMainController->findOpenScriptWithDebugID(QStringLiteral("no such id")), nullptr);
}
