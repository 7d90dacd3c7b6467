// Long work under a progress scope as the program does it: a long script of the AppleScript
// component and a slow Apple event to the sample application TextPad (stopped, so that its
// reply never comes). The panel must appear only once 1.3 seconds have passed on the progress
// clock, its button must end the work with -128, and a time limit must end a send with -1712.

#include "ScriptingTestSupport.h"

#include "dictionary/DictionaryProgressHost.h"
#include "services/OSALock.h"
#include "services/ProgressController.h"
#include "services/SProgressDialog.h"

#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/COSAID.h"
#include "MacToolboxLib/MainThread.h"

#include "AppKit/Alert.h"

#include "AppleEvents/AEObjects.h"
#include "CarbonCore/FourCharCode.h"
#include "Files/Files.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace scriptingtests;

namespace {

class ProgressScenario : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InstallAppleScriptComponent(); }
    void SetUp() override
    {
        SetMainThread();
        panel->hideProgress();
        panel->clearInterrupted();
        mStart = clock.Now();
    }
    void TearDown() override
    {
        clock.onRead = nullptr;
        panel->hideProgress();
        EXPECT_EQ(SProgressDialog::sInstanceCount, 0);
    }

    // Each reading of the clock moves it on by `step`. The first time the panel is found on
    // screen, the moment is noted and a press of its button is queued for the next pump.
    void PressTheButtonOnceShown(double step)
    {
        clock.onRead = [this, step] {
            clock.Advance(step);
            if (panel->isVisible() && !mShownAt.isValid()) {
                mShownAt = clock.Now();
                QMetaObject::invokeMethod(
                    panel->interruptButton(), [this] { panel->interruptButton()->click(); },
                    Qt::QueuedConnection);
            }
        };
    }
    qint64 MillisecondsUntilShown() const { return mStart.msecsTo(mShownAt); }

    // 'core'/'getd' of the name of TextPad.
    void MakeGetName(const TextPadProcess& textPad, CAEDesc& event)
    {
        CAEDesc address, noContainer, property, specifier;
        textPad.MakeAddress(&address);
        const DescType pName = FOUR_CHAR_CODE("pnam");
        property.Set(typeType, &pName, sizeof pName);
        ASSERT_EQ(CreateObjSpecifier(cProperty, &noContainer, formPropertyID, &property, false, &specifier), noErr);
        MakeEvent(FOUR_CHAR_CODE("core"), FOUR_CHAR_CODE("getd"), &address, &event);
        AEPutParamDesc(&event, keyDirectObject, &specifier);
    }

    ManualClock clock;
    ProgressController* panel = ProgressController::sharedProgress();
    QDateTime mStart;
    QDateTime mShownAt;
};

}  // namespace

TEST_F(ProgressScenario, ALongScriptShowsThePanelLateAndEndsAtItsButton)
{
    const ComponentInstance appleScript = OpenDefaultComponent(kOSAComponentType, FOUR_CHAR_CODE("ascr"));
    ASSERT_NE(appleScript, nullptr);
    {
        SOSAThreadLocker locker;
        SProgressDialog scope(u"Running Script", appleScript, 0);
        EXPECT_FALSE(panel->isVisible());
        EXPECT_EQ(panel->title(), "Running Script");
        scope.SetMessage1(u"Compiling");
        COSAID script(appleScript);
        CAEDesc source;
        source.SetString("set n to 0\nrepeat 100000000 times\n  set n to n + 1\nend repeat\nreturn n");
        script.Compile(&source, kOSAModeNull);
        scope.SetMessage1(u"Running");

        PressTheButtonOnceShown(0.01);
        OSAID result = kOSANullScript;
        EXPECT_EQ(OSAExecute(appleScript, script.GetOSAID(), kOSANullScript, kOSAModeNull, &result),
                  errOSAScriptError);
        CAEDesc number;
        ASSERT_EQ(OSAScriptError(appleScript, kOSAErrorNumber, typeSInt32, &number), noErr);
        EXPECT_EQ(number.GetLong(), userCanceledErr);
        EXPECT_EQ(panel->message1(), "Running");
        EXPECT_EQ(GetOSALock()->condition(), 1);
    }
    ASSERT_TRUE(mShownAt.isValid());
    EXPECT_GE(MillisecondsUntilShown(), ProgressController::kShowDelayMilliseconds);
    EXPECT_LT(MillisecondsUntilShown(), ProgressController::kShowDelayMilliseconds + 100);
    CloseComponent(appleScript);
}

TEST_F(ProgressScenario, ASlowEventShowsThePanelLateAndEndsAtItsButton)
{
    TextPadProcess textPad;
    CAEDesc event, reply;
    MakeGetName(textPad, event);
    {
        // TextPad answers while it runs.
        SProgressDialog scope(u"Getting Data");
        EXPECT_EQ(scope.SendEvent(event, reply, kAEWaitReply, kAENormalPriority, 10 * 60), noErr);
        QString name;
        CAEDesc(&reply, keyDirectObject, typeWildCard).GetString(name);
        EXPECT_EQ(name, "TextPad");
    }
    textPad.Pause();
    SProgressDialog scope(u"Getting Data");
    PressTheButtonOnceShown(0.4);
    EXPECT_EQ(scope.SendEvent(event, reply, kAEWaitReply, kAENormalPriority, 60 * 60), errAEWaitCanceled);
    ASSERT_TRUE(mShownAt.isValid());
    EXPECT_GE(MillisecondsUntilShown(), ProgressController::kShowDelayMilliseconds);
    try {
        scope.FailIfInterrupted();
        ADD_FAILURE() << "interrupted work must end with -128";
    } catch (long status) {
        EXPECT_EQ(status, userCanceledErr);
    }
}

TEST_F(ProgressScenario, ATimeLimitEndsASendWithATimeOut)
{
    TextPadProcess textPad;
    textPad.Pause();
    CAEDesc event, reply;
    MakeGetName(textPad, event);
    const ComponentInstance instance = OpenRecordingComponent();
    {
        SProgressDialog scope(u"Getting Data", instance, 0);
        scope.SetTimeLimit(0.3);  // 18 ticks of the platform's own wait
        EXPECT_EQ(scope.SendEvent(event, reply, kAEWaitReply, kAENormalPriority, 60 * 60), errAETimeout);
        // The component's sends under the same scope.
        EXPECT_EQ(OSASendCallback(&event, &reply, kAEWaitReply, kAENormalPriority, 60 * 60, nullptr, nullptr,
                                  &scope),
                  errAETimeout);
        // Once the time is up nothing is sent at all, however the time-out is given.
        clock.Advance(0.3);
        EXPECT_EQ(scope.SendEvent(event, reply, kAEWaitReply, kAENormalPriority, kNoTimeOut), errAETimeout);
        EXPECT_EQ(SProgressDialog::OSAActiveCallback(&scope), errAETimeout);
    }
    CloseComponent(instance);
}

// A dictionary's event sent from the main thread goes out in a scope of its own, titled and
// worded for the application, whose Stop ends it; while the reply is awaited, no timer of
// another window fires (it fires once the send is over).
TEST_F(ProgressScenario, ADictionarySendRunsInAScopeTheUserCanStopAndHoldsOtherTimers)
{
    TextPadProcess textPad;
    InstallDictionaryProgressHost();
    const std::filesystem::path bundle =
        std::filesystem::path(std::getenv("TRACELEAF_PLATFORM_ROOT")) / "Applications" / "TextPad.app";
    Dictionary dictionary;
    {
        std::ifstream sdef(bundle / "Contents" / "Resources" / "TextPad.sdef", std::ios::binary);
        FSRef ref;
        ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(bundle.c_str()), &ref, nullptr), noErr);
        dictionary.SetFile(sdef, CFileSpec(ref));
    }
    CAEDesc property, noContainer, specifier, reply;
    const DescType pName = FOUR_CHAR_CODE("pnam");
    property.Set(typeType, &pName, sizeof pName);
    ASSERT_EQ(CreateObjSpecifier(cProperty, &noContainer, formPropertyID, &property, false, &specifier), noErr);
    const QVX::CAEParameter direct(keyDirectObject, &specifier);

    QWidget otherWindow;
    QTimer timer(&otherWindow);
    int fired = 0;
    QObject::connect(&timer, &QTimer::timeout, [&fired] { ++fired; });
    timer.start(0);

    // The reply still arrives while the timer is held.
    dictionary.SendEvent(reply, kAEWaitReply, FOUR_CHAR_CODE("core"), FOUR_CHAR_CODE("getd"), &direct);
    QString name;
    reply.GetString(name);
    EXPECT_EQ(name, "TextPad");
    EXPECT_EQ(fired, 0);

    textPad.Pause();
    QString title, message;
    clock.onRead = [&] {
        clock.Advance(0.4);
        if (panel->isVisible() && !mShownAt.isValid()) {
            mShownAt = clock.Now();
            title = panel->title();
            message = panel->message1();
            QMetaObject::invokeMethod(
                panel->interruptButton(), [this] { panel->interruptButton()->click(); }, Qt::QueuedConnection);
        }
    };
    try {
        dictionary.SendEvent(reply, kAEWaitReply, FOUR_CHAR_CODE("core"), FOUR_CHAR_CODE("getd"), &direct);
        ADD_FAILURE() << "a stopped send must fail";
    } catch (const Dictionary::AEException& failure) {
        EXPECT_EQ(failure.mError, errAEWaitCanceled);
    }
    clock.onRead = nullptr;
    ASSERT_TRUE(mShownAt.isValid()) << "the send showed no panel";
    EXPECT_TRUE(message.startsWith("Communicating with TextPad")) << message.toStdString();
    EXPECT_EQ(SProgressDialog::sInstanceCount, 0);
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(RunMainLoopUntil([&fired] { return fired > 0; }));
    Dictionary::SetHost(nullptr);
}

// The host tells of a damaged dictionary in the program's alert: one met while a request is
// served runs no modal loop that would hold the request's sender.
TEST_F(ProgressScenario, TheDictionaryHostsAlertHoldsNoRequest)
{
    QStringList told;
    AppKit::Alert::setTestHook([&told](AppKit::Alert& alert) -> std::optional<int> {
        told << alert.messageText();
        return AppKit::AlertFirstButtonReturn;
    });
    bool modal = false;
    QObject context;
    QTimer::singleShot(0, &context, [&modal] {
        if (QWidget* shown = QApplication::activeModalWidget()) {
            modal = true;
            shown->close();
        }
    });
    {
        const AppKit::Alert::RequestScope request(true);
        DictionaryProgressHost().ShowAlert(u"Damaged", u"The dictionary cannot be read.", u"OK");
    }
    AppKit::Alert::setTestHook(nullptr);
    EXPECT_FALSE(modal) << "the alert ran a modal loop inside the request";
    EXPECT_EQ(told, QStringList{QStringLiteral("Damaged")});
}
