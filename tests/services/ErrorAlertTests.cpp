// The error alert, offscreen: silent statuses show nothing; others show the title as the
// message and the status's text literally, as a sheet on a window or as a panel.

#include "services/ErrorAlert.h"

#include "AppKit/Alert.h"

#include <QApplication>
#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The widgets run offscreen. Set before main, which makes the widget application when it
// finds the variable, so the tests also run that way when started alone or through ctest.
const bool sOffscreen = [] { return setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0; }();

// ShowErrorAlert hands back no box, so the tests look for one among the top-level widgets.
// Visibility matters because a dismissed box can stay in that list until it is deleted.
QMessageBox* OpenAlert()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

// Copies of what the hook saw, since the alert itself is only lent to the hook for the call.
struct SeenAlert {
    QString message, informative;
    QStringList buttons;
    AppKit::Alert::Style style;
};

}  // namespace

TEST(ErrorAlert, SilentForSuccessCancelAndEndedWait)
{
    for (long code : {0L, -128L, -1711L})
        EXPECT_TRUE(ErrorAlertIsSilent(code)) << code;
    EXPECT_FALSE(ErrorAlertIsSilent(-43));

    int seen = 0;
    // Counts any alert and answers it with 1, so a status that wrongly raised one would show in
    // seen.
    AppKit::Alert::setTestHook([&](AppKit::Alert&) -> std::optional<int> { ++seen; return 1; });
    QWidget window;
    window.show();
    for (long code : {0L, -128L, -1711L}) {
        ShowErrorAlert("Title", code, &window);
        ShowErrorAlert("Title", code, nullptr);
    }
    QApplication::processEvents();
    // The hook captures seen by reference and would otherwise reach into a finished test.
    AppKit::Alert::setTestHook({});
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(OpenAlert(), nullptr);
}

TEST(ErrorAlert, GoesThroughTheAlertHookWithTheTitleAsMessage)
{
    std::vector<SeenAlert> seen;
    AppKit::Alert::setTestHook([&](AppKit::Alert& alert) -> std::optional<int> {
        seen.push_back({alert.messageText(), alert.informativeText(), alert.buttonTitles(), alert.alertStyle()});
        // Answers with the first button's return code, as if that button had been pressed, so
        // neither call waits for a user.
        return alert.buttonReturnCodes().value(0);
    });
    QWidget window;
    window.show();
    ShowErrorAlert("Can't open", 1004, &window);
    ShowErrorAlert("Can't save", -43, nullptr);
    QApplication::processEvents();
    AppKit::Alert::setTestHook({});
    // An assertion that ends the test, because the lines below index both elements.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].message, "Can't open");
    EXPECT_EQ(seen[0].informative, "Application error 1004");
    EXPECT_EQ(seen[0].buttons, QStringList{"OK"});
    EXPECT_EQ(seen[0].style, AppKit::Alert::Style::Critical);
    EXPECT_EQ(seen[1].message, "Can't save");
    EXPECT_EQ(seen[1].informative, "File not found (fnfErr:-43)");
    EXPECT_EQ(OpenAlert(), nullptr);
}

TEST(ErrorAlert, SheetOnAWindowShowsTheTextLiterally)
{
    QWidget window;
    window.show();
    // On a window the call returns while the sheet is still open, which is why the test can look
    // at it afterwards and close it itself.
    ShowErrorAlert("Can't open", 1004, &window);
    QMessageBox* sheet = OpenAlert();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->icon(), QMessageBox::Critical);
    // Plain text keeps characters such as < from being read as markup.
    EXPECT_EQ(sheet->textFormat(), Qt::PlainText);
    EXPECT_EQ(sheet->text(), "Can't open");
    EXPECT_EQ(sheet->informativeText(), "Application error 1004");
    // Closes the sheet by its first button, then lets pending events run before checking that
    // nothing is left visible.
    sheet->buttons().value(0)->click();
    QApplication::processEvents();
    EXPECT_EQ(OpenAlert(), nullptr);
}

TEST(ErrorAlert, WithoutAWindowRunsModallyUntilDismissed)
{
    QString shown;
    // Must be queued before the alert: without a window ShowErrorAlert blocks in an event loop of
    // its own, and only this timer, fired inside that loop, dismisses the box. Otherwise the test
    // would never get past the call.
    QTimer::singleShot(0, [&] {
        if (QMessageBox* box = OpenAlert()) {
            shown = box->informativeText();
            box->accept();
        }
    });
    ShowErrorAlert("Can't open", -43, nullptr);
    EXPECT_EQ(shown, "File not found (fnfErr:-43)");
}
