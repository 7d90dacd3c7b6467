// The error alert, offscreen: silent statuses show nothing; others show the literal text.

#include "services/ErrorAlert.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The widgets run offscreen. Set before main, which makes the widget application when it
// finds the variable, so the tests also run that way when started alone or through ctest.
const bool sOffscreen = [] { return setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0; }();

QMessageBox* OpenAlert()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

}  // namespace

TEST(ErrorAlert, SilentForSuccessCancelAndEndedWait)
{
    for (long code : {0L, -128L, -1711L})
        EXPECT_TRUE(ErrorAlertIsSilent(code)) << code;
    EXPECT_FALSE(ErrorAlertIsSilent(-43));

    QWidget window;
    window.show();
    for (long code : {0L, -128L, -1711L}) {
        ShowErrorAlert("Title", code, &window);
        ShowErrorAlert("Title", code, nullptr);  // would block if it showed anything
        EXPECT_EQ(OpenAlert(), nullptr);
    }
}

TEST(ErrorAlert, SheetOnAWindowShowsTheTextLiterally)
{
    QWidget window;
    window.show();
    ShowErrorAlert("Can't open", 1004, &window);
    QMessageBox* sheet = OpenAlert();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->icon(), QMessageBox::Critical);
    EXPECT_EQ(sheet->textFormat(), Qt::PlainText);
    EXPECT_EQ(sheet->text(), "Application error 1004");
    sheet->close();
}

TEST(ErrorAlert, WithoutAWindowRunsModallyUntilDismissed)
{
    QString shown;
    QTimer::singleShot(0, [&] {
        if (QMessageBox* box = OpenAlert()) {
            shown = box->text();
            box->accept();
        }
    });
    ShowErrorAlert("Can't open", -43, nullptr);
    EXPECT_EQ(shown, "File not found (fnfErr:-43)");
}
