// applescript URLs sent to the program as 'GURL' events, and the commands that make the
// program the scheme's helper application, over real script documents and the per-user
// Internet preferences.

#include "Application/MainController.h"
#include "Application/URLEvents.h"
#include "ScriptDocument/ScriptDocument.h"

#include "support/ScratchFolder.h"

#include "MacToolboxLib/CAEDesc.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "AppKit/DocumentController.h"
#include "AppleEvents/AEHandlers.h"
#include "AppleEvents/AESend.h"
#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacErrors.h"
#include "Foundation/Bundle.h"
#include "Foundation/MainThread.h"
#include "Processes/InternetConfig.h"
#include "Processes/Processes.h"

#include <QCoreApplication>
#include <QFile>
#include <QMessageBox>
#include <QPointer>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include <unistd.h>

namespace {

const unsigned char kHelperKey[] = "\x12" "Helper\xA5" "applescript";

QStringList ScriptSources()
{
    QStringList sources;
    for (AppKit::Document* document : AppKit::DocumentController::shared()->documents())
        if (auto* script = qobject_cast<ScriptDocumentBase*>(document))
            sources.append(script->sourceString());
    return sources;
}

// What the sender does while it waits for the reply: the program's events go on.
Boolean KeepEventsGoing(SInt32* sleepTime)
{
    QCoreApplication::processEvents();
    *sleepTime = 1;
    return false;
}

// Sends the URL to this process as the desktop would, its events going on while it waits;
// answers the reply's error number (0 when there is none).
OSErr SendURL(const std::string& bytes, DescType type = typeUTF8Text, AEEventID eventID = FOUR_CHAR_CODE("GURL"))
{
    const ProcessSerialNumber self{0, kCurrentProcess};
    CAEDesc target(&self), event, reply;
    EXPECT_EQ(AECreateAppleEvent(FOUR_CHAR_CODE("GURL"), eventID, &target, kAutoGenerateReturnID, kAnyTransactionID, &event), noErr);
    EXPECT_EQ(AEPutParamPtr(&event, keyDirectObject, type, bytes.data(), Size(bytes.size())), noErr);
    const OSErr sent = AESend(&event, &reply, kAEWaitReply, kAENormalPriority, kNoTimeOut, KeepEventsGoing, nullptr);
    if (sent != noErr)
        return sent;
    SInt32 error = 0;
    DescType actual = 0;
    Size size = 0;
    if (AEGetParamPtr(&reply, FOUR_CHAR_CODE("errn"), typeSInt32, &actual, &error, sizeof error, &size) != noErr)
        return noErr;
    return OSErr(error);
}

// The handler's own answer to the event, without the dispatcher (its result, or the error its
// reply carries): an event it declines would go on to the other handlers of its class (the
// standard additions' open location among them).
OSErr HandleURL(const std::string& bytes, DescType type, AEEventID eventID)
{
    const ProcessSerialNumber self{0, kCurrentProcess};
    CAEDesc target(&self), event, reply;
    EXPECT_EQ(AECreateAppleEvent(kCoreEventClass, kAEAnswer, nullptr, kAutoGenerateReturnID, kAnyTransactionID, &reply), noErr);
    EXPECT_EQ(AECreateAppleEvent(FOUR_CHAR_CODE("GURL"), eventID, &target, kAutoGenerateReturnID, kAnyTransactionID, &event), noErr);
    EXPECT_EQ(AEPutParamPtr(&event, keyDirectObject, type, bytes.data(), Size(bytes.size())), noErr);
    const OSErr handled = HandleGetURLEvent(&event, &reply, 0);
    SInt32 error = 0;
    DescType actual = 0;
    Size size = 0;
    if (handled == noErr && AEGetParamPtr(&reply, FOUR_CHAR_CODE("errn"), typeSInt32, &actual, &error, sizeof error, &size) == noErr)
        return OSErr(error);
    return handled;
}

class URLEventsTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Foundation::SetMainThread();
        // The program's own bundle gives the document types and the desktop entry's name.
        Foundation::Bundle::SetMainBundle(Foundation::Bundle::BundleWithPath(QStringLiteral(TRACELEAF_APP_BUNDLE)));
        if (!AppKit::Application::shared())
            new AppKit::Application;
        if (!gMainController)
            new MainController;
        AppKit::DocumentController::shared()->loadDocumentTypes(Foundation::Bundle::MainBundle()->InfoDictionary());
        AEInstallEventHandler(FOUR_CHAR_CODE("GURL"), FOUR_CHAR_CODE("GURL"), HandleGetURLEvent, 0, false);
    }

    void SetUp() override
    {
        AppKit::Alert::setTestHook([this](AppKit::Alert& alert) -> std::optional<int> {
            alerts.append(alert.messageText() + " | " + alert.informativeText() + " | " + alert.buttonTitles().join(","));
            return answers.isEmpty() ? 1000 : answers.takeFirst();
        });
    }
    void TearDown() override
    {
        AppKit::Alert::setTestHook(nullptr);
        const auto open = AppKit::DocumentController::shared()->documents();
        for (AppKit::Document* document : open)
            document->close();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // An open document the user has in front.
    ScriptDocumentBase* OpenDocument(const QString& source)
    {
        EXPECT_EQ(SendURL("applescript://x?action=new&script=" + QUrl::toPercentEncoding(source).toStdString()), noErr);
        auto* document = qobject_cast<ScriptDocumentBase*>(AppKit::DocumentController::shared()->documents().value(0));
        if (document)
            document->makeKeyAndOrderFront();
        QCoreApplication::processEvents();
        EXPECT_EQ(ScriptDocumentBase::currentDocument(), document);
        return document;
    }

    QStringList alerts;
    QList<int> answers;
};

TEST_F(URLEventsTest, NewDocumentsGetTheDecodedScriptAndNothingIsAsked)
{
    const struct {
        const char* url;
        QString source;
    } cases[] = {
        {"applescript://com.example.editor?action=new&script=say%20%22hi%22", "say \"hi\"\n"},
        // The scheme, keys and action in any case; the host and path count for nothing.
        {"TLAppleScript:/any/path?ACTION=NEW&Script=beep", "beep\n"},
        // An escaped "&" or "=" survives, as does a plus; a doubly escaped equals sign ends as one.
        {"applescript:?script=a%26b%3Dc+d%253De&action=new", "a&b=c+d=e\n"},
        // A carriage return ends the script already; an escaped CR LF becomes one CR. (The
        // document shows line breaks as line feeds.)
        {"applescript:?action=new&script=one%0D%0Atwo%0D", "one\ntwo\n"},
        // Character references: to a character, or left as text when they name none.
        {"applescript:?action=new&script=%26%2365;%26%23128512;%26%231114112;%26%2355296;",
         QStringLiteral("A\U0001F600&#1114112;&#55296;\n")},
        {"applescript:?action=new&script=caf%C3%A9", QStringLiteral("café\n")},
        {"applescript:?action=new", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(SendURL(c.url), noErr);
        EXPECT_EQ(ScriptSources(), QStringList{c.source});
        TearDown();
    }
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join("\n").toStdString();
}

TEST_F(URLEventsTest, WhatIsNoApplescriptURLIsDeclinedAndChangesNothing)
{
    ScriptDocumentBase* open = OpenDocument("tell me\n");
    ASSERT_NE(open, nullptr);
    const struct {
        std::string bytes;
        DescType type;
        AEEventID eventID;
        OSErr expected;
    } cases[] = {
        {"http://example.com/?action=append&script=beep", typeUTF8Text, FOUR_CHAR_CODE("GURL"), errAEEventNotHandled},
        {"applescript:?action=append&script=beep", typeUTF8Text, FOUR_CHAR_CODE("OURL"), errAEEventNotHandled},
        {"just some words", typeUTF8Text, FOUR_CHAR_CODE("GURL"), errAEEventNotHandled},
        {"applescript:?action=append&script=a b", typeUTF8Text, FOUR_CHAR_CODE("GURL"), errAEEventNotHandled},
        {"applescript:?action=append&script=%4", typeUTF8Text, FOUR_CHAR_CODE("GURL"), errAEEventNotHandled},
        {"1applescript:?action=append&script=beep", typeUTF8Text, FOUR_CHAR_CODE("GURL"), errAEEventNotHandled},
        // Bytes that are no UTF-8: raw, or escaped in the query.
        {"applescript:?action=append&script=caf\xE9", typeChar, FOUR_CHAR_CODE("GURL"), errAEEventNotHandled},
        {"applescript:?action=append&script=caf%E9", typeUTF8Text, FOUR_CHAR_CODE("GURL"), errAEEventNotHandled},
        {"applescript:?action=append&script=%C3", typeUTF8Text, FOUR_CHAR_CODE("GURL"), errAEEventNotHandled},
        // No action, or another one: answered, nothing done.
        {"applescript:?script=beep", typeUTF8Text, FOUR_CHAR_CODE("GURL"), noErr},
        {"applescript:?action=run&script=beep", typeUTF8Text, FOUR_CHAR_CODE("GURL"), noErr},
        {"applescript:", typeUTF8Text, FOUR_CHAR_CODE("GURL"), noErr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(HandleURL(c.bytes, c.type, c.eventID), c.expected);
    }
    EXPECT_EQ(ScriptSources(), QStringList{"tell me\n"});
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join("\n").toStdString();
}

// A link of another scheme is passed on to the next handler (the standard additions' open
// location) only when a script of this process sent it; from anywhere else the handler answers
// -1708 itself and ends the event there, so nothing opens the link.
TEST_F(URLEventsTest, ALinkOfAnotherSchemeIsPassedOnOnlyForAScriptOfThisProcess)
{
    const std::string url = "http://example.com/";
    for (const bool sentHere : {true, false}) {
        SCOPED_TRACE(sentHere ? "sent by this process" : "sent from elsewhere");
        CAEDesc event, reply;
        ASSERT_EQ(AECreateAppleEvent(FOUR_CHAR_CODE("GURL"), FOUR_CHAR_CODE("GURL"), nullptr, kAutoGenerateReturnID, kAnyTransactionID, &event), noErr);
        ASSERT_EQ(AEPutParamPtr(&event, keyDirectObject, typeUTF8Text, url.data(), Size(url.size())), noErr);
        const SInt32 sender = sentHere ? SInt32(::getpid()) : SInt32(::getppid());
        ASSERT_EQ(AEPutAttributePtr(&event, keyOriginalAddressAttr, typeKernelProcessID, &sender, sizeof sender), noErr);
        ASSERT_EQ(AECreateAppleEvent(kCoreEventClass, kAEAnswer, nullptr, kAutoGenerateReturnID, kAnyTransactionID, &reply), noErr);
        const OSErr handled = HandleGetURLEvent(&event, &reply, 0);
        SInt32 error = 0;
        DescType actual = 0;
        Size size = 0;
        const bool answered = AEGetParamPtr(&reply, keyErrorNumber, typeSInt32, &actual, &error, sizeof error, &size) == noErr;
        EXPECT_EQ(handled, sentHere ? errAEEventNotHandled : noErr);
        EXPECT_EQ(answered, !sentHere);
        EXPECT_EQ(error, sentHere ? 0 : errAEEventNotHandled);
    }
    EXPECT_TRUE(ScriptSources().isEmpty());
}

TEST_F(URLEventsTest, AddingToAnOpenDocumentIsAskedFirstShowingTheScript)
{
    ScriptDocumentBase* open = OpenDocument("first\n");
    ASSERT_NE(open, nullptr);

    // Append: asked, agreed.
    ASSERT_EQ(SendURL("applescript:?action=Append&script=second"), noErr);
    QCoreApplication::processEvents();
    EXPECT_EQ(open->sourceString(), "first\nsecond\n");
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].contains("| second\n | Append,Cancel")) << alerts[0].toStdString();

    // Insert: cancelled, nothing changes; the sender had its answer before the user's.
    answers = {1001};
    EXPECT_EQ(SendURL("applescript:?action=insert&script=inserted"), noErr);
    QCoreApplication::processEvents();
    EXPECT_EQ(ScriptSources(), QStringList{"first\nsecond\n"});
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_TRUE(alerts[1].contains("| inserted\n | Insert,Cancel")) << alerts[1].toStdString();

    // Insert, agreed: at the selection (the end, after the append).
    ASSERT_EQ(SendURL("applescript:?action=insert&script=third"), noErr);
    QCoreApplication::processEvents();
    EXPECT_EQ(open->sourceString(), "first\nsecond\nthird\n");
    EXPECT_EQ(ScriptSources().size(), 1);
}

TEST_F(URLEventsTest, TheSenderIsAnsweredWhileTheQuestionIsASheetOnTheDocument)
{
    ScriptDocumentBase* open = OpenDocument("kept\n");
    ASSERT_NE(open, nullptr);
    QPointer<AppKit::Alert> shown;
    AppKit::Alert::setTestHook([&](AppKit::Alert& alert) -> std::optional<int> {
        shown = &alert;
        return std::nullopt;
    });
    // The answer comes with the sheet up on the document's window, nothing added yet.
    EXPECT_EQ(HandleURL("applescript:?action=append&script=later", typeUTF8Text, FOUR_CHAR_CODE("GURL")), noErr);
    ASSERT_TRUE(shown && shown->box());
    EXPECT_TRUE(shown->box()->isVisible());
    EXPECT_EQ(shown->box()->parentWidget(), open->windowForSheet());
    EXPECT_EQ(open->sourceString(), "kept\n");

    // The user's answer adds the script.
    shown->pressButton(AppKit::AlertFirstButtonReturn);
    QCoreApplication::processEvents();
    EXPECT_EQ(open->sourceString(), "kept\nlater\n");

    // A question the user leaves by closing the document instead adds nothing anywhere.
    EXPECT_EQ(HandleURL("applescript:?action=append&script=lost", typeUTF8Text, FOUR_CHAR_CODE("GURL")), noErr);
    ASSERT_TRUE(shown && shown->box() && shown->box()->isVisible());
    open->close();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(ScriptSources().isEmpty());
}

TEST_F(URLEventsTest, InsertOrAppendWithNoDocumentOpenMakesANewOneWithoutAsking)
{
    ASSERT_EQ(SendURL("applescript:?action=insert&script=beep"), noErr);
    EXPECT_EQ(ScriptSources(), QStringList{"beep\n"});
    TearDown();
    ASSERT_EQ(SendURL("applescript:?action=append&script=beep%202"), noErr);
    EXPECT_EQ(ScriptSources(), QStringList{"beep 2\n"});
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join("\n").toStdString();
}

// --- The helper commands -------------------------------------------------------------------

struct Helper {
    OSType creator = 0;
    QString name;
    bool present = false;
};

Helper ReadHelper()
{
    ICInstance inst = nullptr;
    ICStart(&inst, FOUR_CHAR_CODE("test"));
    ICAppSpec spec{};
    long size = sizeof spec;
    Helper helper;
    if (ICGetPref(inst, kHelperKey, nullptr, &spec, &size) == noErr && size == 68) {
        const auto* bytes = reinterpret_cast<const UInt8*>(&spec.fCreator);
        helper = {OSType(bytes[0]) << 24 | OSType(bytes[1]) << 16 | OSType(bytes[2]) << 8 | bytes[3],
                  QString::fromLatin1(reinterpret_cast<const char*>(spec.name + 1), spec.name[0]), true};
    }
    ICStop(inst);
    return helper;
}

void WriteHelper(OSType creator, const char* name)
{
    ICAppSpec spec{};
    const UInt8 bytes[4] = {UInt8(creator >> 24), UInt8(creator >> 16), UInt8(creator >> 8), UInt8(creator)};
    std::memcpy(&spec.fCreator, bytes, 4);
    spec.name[0] = UInt8(std::strlen(name));
    std::memcpy(spec.name + 1, name, spec.name[0]);
    ICInstance inst = nullptr;
    ICStart(&inst, FOUR_CHAR_CODE("test"));
    ASSERT_EQ(ICBegin(inst, kICReadWritePerm), noErr);
    ASSERT_EQ(ICSetPref(inst, kHelperKey, kICAttrNoChange, &spec, sizeof spec), noErr);
    ASSERT_EQ(ICEnd(inst), noErr);
    ICStop(inst);
}

QByteArray MimeApps()
{
    QFile file(qEnvironmentVariable("XDG_CONFIG_HOME") + "/mimeapps.list");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(URLEventsTest, InstallingTheHelperAsksBeforeReplacingAnotherAndReachesTheDesktop)
{
    QFile::remove(qEnvironmentVariable("XDG_CONFIG_HOME") + "/traceleaf/InternetConfig.plist");
    QFile::remove(qEnvironmentVariable("XDG_CONFIG_HOME") + "/mimeapps.list");

    // No helper yet, then this program already: written without a question.
    gMainController->doInstallASURLHelper(nullptr);
    gMainController->doInstallASURLHelper(nullptr);
    EXPECT_TRUE(alerts.isEmpty());
    Helper helper = ReadHelper();
    EXPECT_EQ(helper.creator, FOUR_CHAR_CODE("daDU"));
    EXPECT_EQ(helper.name, "Traceleaf");
    EXPECT_EQ(MimeApps(), "[Default Applications]\nx-scheme-handler/applescript=com.qvx.traceleaf.desktop;\n");

    // Another helper: asked, cancelled, kept; asked again, replaced.
    WriteHelper(FOUR_CHAR_CODE("OthR"), "Other Editor");
    answers = {1001};
    gMainController->doInstallASURLHelper(nullptr);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0], "Install AppleScript:// Helper | Other Editor is the current helper application for the "
                         "appleScript:// protocol.\r\rDo you want to replace Other Editor with Traceleaf? | Replace,Cancel");
    EXPECT_EQ(ReadHelper().creator, FOUR_CHAR_CODE("OthR"));
    gMainController->doInstallASURLHelper(nullptr);
    EXPECT_EQ(alerts.size(), 2);
    EXPECT_EQ(ReadHelper().creator, FOUR_CHAR_CODE("daDU"));

    // Preferences that can't be read are left alone, and the user hears why.
    const QString path = qEnvironmentVariable("XDG_CONFIG_HOME") + "/traceleaf/InternetConfig.plist";
    QFile::remove(path);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<plist><dict><key>");
    }
    alerts.clear();
    gMainController->doInstallASURLHelper(nullptr);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].startsWith("The helper application of applescript links could not be changed. |"))
        << alerts[0].toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "<plist><dict><key>");
}

TEST_F(URLEventsTest, UninstallingHandsBackOnlyWhatThisProgramHolds)
{
    // Nothing there: nothing happens.
    QFile::remove(qEnvironmentVariable("XDG_CONFIG_HOME") + "/traceleaf/InternetConfig.plist");
    gMainController->doUninstallASURLHelper(nullptr);
    EXPECT_FALSE(ReadHelper().present);

    // Another program's: told, kept.
    WriteHelper(FOUR_CHAR_CODE("OthR"), "Other Editor");
    gMainController->doUninstallASURLHelper(nullptr);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0], "Cannot Remove AppleScript Protocol | Other Editor is already defined as the helper application "
                         "for the applescript:// protocol. | OK");
    EXPECT_EQ(ReadHelper().creator, FOUR_CHAR_CODE("OthR"));

    // Ours: handed back to the system's script editor, and the desktop's default goes too.
    gMainController->doInstallASURLHelper(nullptr);
    alerts.clear();
    ASSERT_NE(MimeApps().indexOf("x-scheme-handler/applescript=com.qvx.traceleaf.desktop;"), -1);
    gMainController->doUninstallASURLHelper(nullptr);
    EXPECT_TRUE(alerts.isEmpty());
    const Helper helper = ReadHelper();
    EXPECT_EQ(helper.creator, FOUR_CHAR_CODE("ToyS"));
    EXPECT_EQ(helper.name, "Script Editor");
    EXPECT_EQ(MimeApps().indexOf("x-scheme-handler/applescript"), -1);
}

}  // namespace
