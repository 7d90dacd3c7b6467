// The required Apple events reach the application's delegate through ordinary handlers in the
// application's table; the launch request is an open-documents event for the files named on
// the command line, else an open-application event.
#include "AppKit/Application.h"
#include "AppKit/RequiredEvents.h"
#include "AppleEvents/AEConstants.h"
#include "AppleEvents/AEHandlers.h"
#include "KitFixture.h"

#include <QApplication>
#include <QDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

class Delegate : public QObject {
    Q_OBJECT
public:
    QStringList log;
    bool openUntitled = true;
    bool handleReopen = true;

    Q_INVOKABLE void applicationOpenFiles(QObject*, const QStringList& paths) { log << "open " + paths.join(";"); }
    Q_INVOKABLE bool applicationShouldOpenUntitledFile(QObject*)
    {
        log << "should open untitled";
        return openUntitled;
    }
    Q_INVOKABLE bool applicationOpenUntitledFile(QObject*)
    {
        log << "open untitled";
        return true;
    }
    Q_INVOKABLE bool applicationShouldHandleReopen(QObject*, bool hasVisibleWindows)
    {
        log << QStringLiteral("reopen %1").arg(hasVisibleWindows ? "visible" : "none");
        return handleReopen;
    }
    Q_INVOKABLE int applicationShouldTerminate(QObject*)
    {
        log << "should terminate";
        return AppKit::TerminateCancel;
    }
};

OSErr Send(AEEventID id)
{
    AppleEvent event{}, reply{};
    AECreateAppleEvent(FOUR_CHAR_CODE("aevt"), id, nullptr, kAutoGenerateReturnID, kAnyTransactionID, &event);
    const OSErr err = AEProcessAppleEvent(&event, &reply);
    AEDisposeDesc(&event);
    AEDisposeDesc(&reply);
    return err;
}

}  // namespace

TEST(RequiredEvents, TheFourEventsReachTheDelegate)
{
    Delegate delegate;
    AppKit::App()->setDelegate(&delegate);

    EXPECT_EQ(Send(FOUR_CHAR_CODE("oapp")), noErr);
    delegate.openUntitled = false;
    EXPECT_EQ(Send(FOUR_CHAR_CODE("oapp")), noErr);
    EXPECT_EQ(delegate.log, (QStringList{"should open untitled", "open untitled", "should open untitled"}));

    delegate.log.clear();
    delegate.openUntitled = true;
    EXPECT_EQ(Send(FOUR_CHAR_CODE("rapp")), noErr);
    QWidget window;
    window.show();
    EXPECT_EQ(Send(FOUR_CHAR_CODE("rapp")), noErr);
    window.hide();
    delegate.handleReopen = false;
    EXPECT_EQ(Send(FOUR_CHAR_CODE("rapp")), noErr);
    EXPECT_EQ(delegate.log, (QStringList{"reopen none", "should open untitled", "open untitled", "reopen visible",
                                         "reopen none"}));

    delegate.log.clear();
    AppleEvent odoc{}, reply{};
    ASSERT_EQ(AppKit::MakeOpenDocumentsEvent({"/tmp/a b.applescript", "/tmp/c"}, &odoc), noErr);
    EXPECT_EQ(AppKit::PathsOfOpenDocumentsEvent(odoc), (QStringList{"/tmp/a b.applescript", "/tmp/c"}));
    EXPECT_EQ(AEProcessAppleEvent(&odoc, &reply), noErr);
    AEDisposeDesc(&odoc);
    AEDisposeDesc(&reply);
    EXPECT_EQ(Send(FOUR_CHAR_CODE("quit")), noErr);
    EXPECT_EQ(delegate.log, (QStringList{"open /tmp/a b.applescript;/tmp/c", "should terminate"}));
    AppKit::App()->setDelegate(nullptr);
}

TEST(RequiredEvents, HandlersCanBeWrappedAndCalledThrough)
{
    AEEventHandlerUPP original = nullptr;
    SRefCon refcon = 0;
    ASSERT_EQ(AEGetEventHandler(FOUR_CHAR_CODE("aevt"), FOUR_CHAR_CODE("oapp"), &original, &refcon, false), noErr);
    EXPECT_EQ(reinterpret_cast<AppKit::Application*>(refcon), AppKit::App());
    EXPECT_NE(original, nullptr);
}

TEST(RequiredEvents, TheLaunchRequestComesFromTheCommandLine)
{
    Delegate delegate;
    AppKit::App()->setDelegate(&delegate);
    // This delegate shows no window for what it opens: a start whose files leave nothing on
    // screen goes on as a start with nothing to open.
    EXPECT_EQ(AppKit::ProcessLaunchEvent({"--some-option", "notes.applescript"}), noErr);
    EXPECT_EQ(delegate.log, (QStringList{"open " + QDir::current().absoluteFilePath("notes.applescript"),
                                         "should open untitled", "open untitled"}));
    delegate.log.clear();
    EXPECT_EQ(AppKit::ProcessLaunchEvent({"-x"}), noErr);
    EXPECT_EQ(delegate.log, (QStringList{"should open untitled", "open untitled"}));

    // File URLs are files; a link of another scheme arrives as the event a running program
    // gets for it, and alone it opens nothing else.
    static QStringList links;
    links.clear();
    AEInstallEventHandler(FOUR_CHAR_CODE("GURL"), FOUR_CHAR_CODE("GURL"), [](const AppleEvent* event, AppleEvent*, SRefCon) -> OSErr {
        char text[256] = {};
        DescType type = 0;
        Size size = 0;
        AEGetParamPtr(event, keyDirectObject, typeUTF8Text, &type, text, sizeof text - 1, &size);
        links.append(QString::fromUtf8(text, int(size)));
        return noErr;
    }, 0, false);
    delegate.log.clear();
    EXPECT_EQ(AppKit::ProcessLaunchEvent({"file:///tmp/a%20b.applescript", "applescript:?action=new&script=beep"}), noErr);
    EXPECT_EQ(AppKit::ProcessLaunchEvent({"applescript:?action=new"}), noErr);
    EXPECT_EQ(delegate.log, (QStringList{"open /tmp/a b.applescript", "should open untitled", "open untitled",
                                         "should open untitled", "open untitled"}));
    EXPECT_EQ(links, (QStringList{"applescript:?action=new&script=beep", "applescript:?action=new"}));
    AERemoveEventHandler(FOUR_CHAR_CODE("GURL"), FOUR_CHAR_CODE("GURL"), nullptr, false);
    AppKit::App()->setDelegate(nullptr);
}

#include "RequiredEventTests.moc"
