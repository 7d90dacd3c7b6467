// The sheet controller: OK and Cancel reach the continuation once, the sheet keeps its
// controller alive, and termination cancels a running sheet.
#include "AppKit/Exceptions.h"
#include "AppKit/NibRegistry.h"
#include "Application/QVXApplication.h"
#include "Application/QVXSheetController.h"
#include "Foundation/NotificationCenter.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <gtest/gtest.h>

namespace {

void RegisterAskNameNib()
{
    AppKit::RegisterNib(QStringLiteral("AskName"), [](QObject* owner) -> QWidget* {
        auto* controller = qobject_cast<QVXSheetController*>(owner);
        auto* sheet = new QDialog;
        auto* field = new QLineEdit(sheet);
        controller->setSheet(sheet);
        controller->setView(1, field);
        return sheet;
    });
}

struct Answer {
    int calls = 0;
    int code = -1;
    QVXSheetController* controller = nullptr;
};

}  // namespace

TEST(SheetController, OKAndCancelReachTheContinuationWithTheController)
{
    RegisterAskNameNib();
    QMainWindow window;
    window.show();
    for (const auto& [press, expected] : {std::pair{&QVXSheetController::doOK, 1}, std::pair{&QVXSheetController::doCancel, 0}}) {
        auto controller = QVXSheetController::controllerWithNib(QStringLiteral("AskName"));
        Answer answer;
        controller->showSheet(&window, [&](QVXSheetController& sender, int code) {
            ++answer.calls;
            answer.code = code;
            answer.controller = &sender;
        });
        ((*controller).*press)(nullptr);
        EXPECT_EQ(answer.calls, 1);
        EXPECT_EQ(answer.code, expected);
        EXPECT_EQ(answer.controller, controller.get());
        EXPECT_NE(controller->view(1), nullptr);
    }
}

TEST(SheetController, TheShownSheetKeepsItsControllerAliveAndTerminationCancelsOnce)
{
    RegisterAskNameNib();
    QMainWindow window;
    window.show();
    Answer answer;
    std::weak_ptr<QVXSheetController> watch;
    {
        auto controller = QVXSheetController::controllerWithNib(QStringLiteral("AskName"));
        watch = controller;
        controller->showSheet(&window, [&](QVXSheetController&, int code) {
            ++answer.calls;
            answer.code = code;
        });
    }
    EXPECT_FALSE(watch.expired()) << "the caller let go; the sheet still holds it";
    auto& center = Foundation::NotificationCenter::defaultCenter();
    center.postNotificationName(QVXApplicationTerminatingNotification, nullptr);
    center.postNotificationName(QVXApplicationTerminatingNotification, nullptr);
    EXPECT_EQ(answer.calls, 1);
    EXPECT_EQ(answer.code, 0);
    QTest::qWait(5);
    EXPECT_TRUE(watch.expired()) << "let go after the sheet ended";
}

// A program that ends right after a sheet ended, before its event loop turns again, ends:
// the controller kept until that turn is not let go inside the application's teardown, where
// destroying the sheet's widgets would never return. Run in a second process of this program.
TEST(SheetController, AProgramEndingRightAfterASheetEndedEnds)
{
    if (qEnvironmentVariableIsSet("TRACELEAF_SHEET_ENDS_PROGRAM")) {
        RegisterAskNameNib();
        // The window stays to the end, as a document window does when the program quits.
        auto* window = new QMainWindow;
        window->show();
        auto controller = QVXSheetController::controllerWithNib(QStringLiteral("AskName"));
        controller->showSheet(window, {});
        controller->doOK(nullptr);
        return;
    }
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TRACELEAF_SHEET_ENDS_PROGRAM"), QStringLiteral("1"));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=SheetController.AProgramEndingRightAfterASheetEndedEnds")});
    const bool ended = program.waitForFinished(60000);
    if (!ended) {
        program.kill();
        program.waitForFinished(5000);
    }
    EXPECT_TRUE(ended) << "the program did not end";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAll().toStdString();
}

TEST(SheetController, ShowingTwiceIsAContractFailureUntilTheFirstHasEnded)
{
    RegisterAskNameNib();
    QMainWindow window;
    window.show();
    auto controller = QVXSheetController::controllerWithNib(QStringLiteral("AskName"));
    controller->showSheet(&window, {});
    EXPECT_THROW(controller->showSheet(&window, {}), AppKit::Exception);
    controller->doCancel(nullptr);
    EXPECT_NO_THROW(controller->showSheet(&window, {}));
    controller->doOK(nullptr);
    EXPECT_THROW(controller->showSheet(nullptr, {}), AppKit::Exception);
}

TEST(SheetController, AnInterfaceWithoutASheetFailsAndAnUnknownOneToo)
{
    AppKit::RegisterNib(QStringLiteral("NoSheet"), [](QObject*) -> QWidget* { return new QWidget; });
    EXPECT_THROW(QVXSheetController::controllerWithNib(QStringLiteral("NoSheet")), AppKit::Exception);
    EXPECT_THROW(QVXSheetController::controllerWithNib(QStringLiteral("Nowhere")), AppKit::Exception);
}
