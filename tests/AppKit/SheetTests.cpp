// One sheet per window: a second waits for the first, and each answers once.
#include "AppKit/Alert.h"
#include "AppKit/FilePanel.h"
#include "AppKit/Sheets.h"
#include "AppKit/Window.h"
#include "KitFixture.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <gtest/gtest.h>

// The first dialog holds the window until it ends. The second is queued by its BeginSheet call and
// shown from within first.accept(), so no event loop has to run between the checks.
TEST(Sheets, ASecondSheetWaitsForTheFirstAndEachAnswersOnce)
{
    AppKit::Window window;
    window.show();
    QDialog first, second;
    QList<int> answers;
    AppKit::BeginSheet(&first, &window, [&](int code) { answers.append(code); });
    // The 10 added here tells the two completions apart in one list: accepting the first gives 1,
    // cancelling the second gives 10 + 0 = 10.
    AppKit::BeginSheet(&second, &window, [&](int code) { answers.append(10 + code); });
    EXPECT_EQ(AppKit::AttachedSheet(&window), &first);
    EXPECT_TRUE(first.isVisible());
    EXPECT_FALSE(second.isVisible());
    EXPECT_EQ(first.windowModality(), Qt::WindowModal);
    first.accept();
    EXPECT_EQ(AppKit::AttachedSheet(&window), &second);
    EXPECT_TRUE(second.isVisible());
    AppKit::EndSheet(&second, AppKit::SheetCancel);
    // The sheet has already ended, so this second ending must add nothing; a repeated completion
    // would make the list {1, 10, 10}.
    second.reject();
    EXPECT_EQ(answers, (QList<int>{1, 10}));
    EXPECT_EQ(AppKit::AttachedSheet(&window), nullptr);
}

TEST(Sheets, ASheetHangsFromTheTopOfItsWindowsContentCentred)
{
    AppKit::Window window;
    // The menu bar pushes the content down, so a sheet hung from the window's own top edge would
    // fail the check on y.
    window.setMenuBar(new QMenuBar);
    window.menuBar()->addMenu(QStringLiteral("File"));
    window.setCentralWidget(new QWidget);
    window.setGeometry(100, 80, 600, 400);
    window.show();
    // The menu bar's geometry and the mapping to global coordinates are read below, so the window
    // has to be laid out and on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QDialog sheet;
    sheet.resize(200, 100);
    AppKit::BeginSheet(&sheet, &window, [](int) {});
    // QRect::bottom() is top + height - 1, the last row inside the bar; adding 1 gives the first
    // row below it. A bar 22 high at 0 has bottom 21, so the content starts at 22.
    const QPoint contentTop = window.mapToGlobal(QPoint(0, window.menuBar()->geometry().bottom() + 1));
    EXPECT_EQ(sheet.pos().y(), contentTop.y());
    // Compares the two centre lines: with widths 200 and 600 the sheet's left edge lies 300 - 100
    // = 200 to the right of the content's.
    EXPECT_EQ(sheet.pos().x() + sheet.width() / 2, contentTop.x() + window.width() / 2);
    sheet.reject();
}

TEST(Sheets, AlertsAnswerWithTheirButtonsReturnCodes)
{
    AppKit::Window window;
    window.show();
    int answer = 0;
    AppKit::Alert alert;
    alert.setMessageText(QStringLiteral("Replace the file?"));
    alert.addButtonWithTitle(QStringLiteral("Replace"));
    alert.addButtonWithTitle(QStringLiteral("Cancel"));
    alert.addButtonWithTitle(QStringLiteral("Keep Both"));
    // An alert holds three buttons at most: this title is dropped, which the count of 3 below
    // shows.
    alert.addButtonWithTitle(QStringLiteral("A Fourth"));
    EXPECT_EQ(alert.buttonTitles().size(), 3);
    alert.beginSheetModalForWindow(&window, [&](int code) { answer = code; });
    EXPECT_TRUE(kittest::PressAlertButton("Keep Both"));
    EXPECT_EQ(answer, AppKit::AlertThirdButtonReturn);

    // The alert made this way is owned by the caller. The first empty title stands in the default
    // button's place, so "No" is the alternate and "Other" the other button, and the answers come
    // from the older set of return codes.
    std::unique_ptr<AppKit::Alert> old(AppKit::Alert::withMessage("Old style", {}, "No", "Other", {}));
    old->beginSheetModalForWindow(&window, [&](int code) { answer = code; });
    EXPECT_TRUE(kittest::PressAlertButton("Other"));
    EXPECT_EQ(answer, AppKit::AlertOtherReturn);
}

TEST(Sheets, TheAlertHookAnswersPanelsAndSheetsWithoutShowingThem)
{
    QStringList seen;
    // The hook captures this by reference, so resetting it later in the test switches the hook
    // from answering to letting alerts show.
    std::optional<int> answer = AppKit::AlertSecondButtonReturn;
    // The hook is set for the whole class, not for one alert, and captures locals of this test; it
    // has to be taken out before they go out of scope.
    AppKit::Alert::setTestHook([&](AppKit::Alert& alert) {
        seen.append(alert.messageText() + " | " + alert.buttonTitles().join(", "));
        return answer;
    });
    AppKit::Window window;
    window.show();

    AppKit::Alert panel;
    panel.setMessageText(QStringLiteral("Save?"));
    panel.addButtonWithTitle(QStringLiteral("Save"));
    panel.addButtonWithTitle(QStringLiteral("Cancel"));
    EXPECT_EQ(panel.runModal(), AppKit::AlertSecondButtonReturn);
    EXPECT_FALSE(panel.box()->isVisible());

    // A sheet's answer arrives after the call that began it has returned, like a user's.
    AppKit::Alert sheet;
    sheet.setMessageText(QStringLiteral("Revert?"));
    QList<int> answers;
    sheet.beginSheetModalForWindow(&window, [&](int code) { answers.append(code); });
    // The hook's answer for a sheet is posted rather than given inside the call, so the list stays
    // empty until events are processed.
    EXPECT_TRUE(answers.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, QList<int>{AppKit::AlertSecondButtonReturn});
    EXPECT_EQ(AppKit::AttachedSheet(&window), nullptr);

    // No answer: the alert shows as usual.
    answer.reset();
    AppKit::Alert shown;
    shown.setMessageText(QStringLiteral("Shown"));
    shown.beginSheetModalForWindow(&window, [&](int code) { answers.append(code); });
    EXPECT_TRUE(shown.box()->isVisible());
    shown.pressButton(AppKit::AlertFirstButtonReturn);
    // Taken out ahead of the last checks, so neither their outcome nor a later test meets a hook
    // that refers to this test's locals.
    AppKit::Alert::setTestHook({});
    EXPECT_EQ(answers.last(), AppKit::AlertFirstButtonReturn);
    // The third entry shows that the hook is asked even when it gives no answer, and the last two
    // that an alert without added buttons offers "OK".
    EXPECT_EQ(seen, (QStringList{"Save? | Save, Cancel", "Revert? | OK", "Shown | OK"}));
}

TEST(Sheets, AWindowlessPanelThatDeletesItselfOnCloseLivesUntilItsCompletionHasRead)
{
    auto* panel = new QFileDialog;
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFileMode(QFileDialog::AnyFile);
    const QString chosen = QDir::temp().filePath(QStringLiteral("chosen.applescript"));
    panel->selectFile(chosen);
    QPointer<QFileDialog> guarded(panel);
    // With no window BeginSheet runs its own event loop and returns after the panel has ended, so
    // the acceptance must be queued beforehand. QFileDialog's accept() is protected; the cast
    // reaches it through QDialog, and virtual dispatch still runs the file dialog's version.
    QTimer::singleShot(0, panel, [panel] { static_cast<QDialog*>(panel)->accept(); });
    QStringList read;
    AppKit::BeginSheet(panel, nullptr, [&](int code) {
        ASSERT_EQ(code, AppKit::SheetOK);
        ASSERT_TRUE(guarded);
        read = guarded->selectedFiles();
    });
    EXPECT_EQ(read, QStringList{chosen});
    // Deferred deletions are carried out by an event loop, and none runs here any more, so they
    // are sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guarded) << "the panel is deleted once its completion has run";
}

TEST(Sheets, ASheetWiderThanItsWindowStaysOnTheScreen)
{
    AppKit::Window window;
    window.setCentralWidget(new QWidget);
    const QRect available = window.screen()->availableGeometry();
    // At the screen's left edge a 200 wide window has its centre at 100, so a 600 wide sheet
    // centred on it would start 200 off the screen.
    window.setGeometry(available.left(), available.top() + 40, 200, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QDialog sheet;
    // A sheet wider than the screen could not meet both checks, so its width is held to what is
    // available.
    sheet.resize(std::min(600, available.width()), 100);
    AppKit::BeginSheet(&sheet, &window, [](int) {});
    EXPECT_GE(sheet.pos().x(), available.left());
    // QRect::right() is left + width - 1, hence the 1 added for the edge just past the last
    // column.
    EXPECT_LE(sheet.pos().x() + sheet.width(), available.right() + 1);
    sheet.reject();
}

// A window let go while a sheet of it runs an alert of its own (the folder a panel was given
// is not there): the alert's event loop and the panel that started it are still on the stack,
// so the window goes only once they have returned, and the sheet's completion hears a cancel.
TEST(Sheets, AWindowLetGoWhileItsSheetRunsAnAlertGoesAfterTheAlertHasReturned)
{
    QPointer<AppKit::Window> window = new AppKit::Window;
    window->show();
    auto* panel = new AppKit::FilePanel(window, QStringLiteral("Choose"));
    panel->setFileMode(QFileDialog::Directory);
    QList<int> answers;
    AppKit::BeginSheet(panel, window, [&](int code) { answers.append(code); });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));

    bool alertSeen = false;
    QTimer letGo;
    QObject::connect(&letGo, &QTimer::timeout, [&] {
        // The timer ticks from the start, but acts only once a message box is the active modal
        // widget, that is, inside the alert's loop; the flag keeps later ticks from asking for the
        // deletion again.
        if (!qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) || alertSeen)
            return;
        alertSeen = true;
        // Asked for from a slot in the alert's loop, the deletion would by Qt's usual rule fall
        // due as soon as control is back in that loop, with the panel's code still on the stack.
        window->deleteLater();
    });
    letGo.start(10);
    auto* field = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(field, nullptr);
    // The parent folder in this path does not exist, so Return makes the panel raise its alert
    // instead of accepting.
    QTest::keyClicks(field, QDir::tempPath() + QStringLiteral("/no-such-folder-here/Disc"));
    QTest::keyClick(field, Qt::Key_Return);  // returns once the alert has ended

    EXPECT_TRUE(alertSeen);
    EXPECT_TRUE(kittest::WaitFor([&] { return window.isNull(); }));
    EXPECT_EQ(answers, (QList<int>{AppKit::SheetCancel}));
}

// While a request is served no alert runs a modal loop: what only tells is shown after the
// request, one alert at a time and not modal; a question is refused when the sender waits (as
// closed with its Cancel, and named for the reply) and asked as ever when nobody waits.
TEST(Sheets, InsideARequestNoAlertRunsAModalLoop)
{
    const auto notice = [](const QString& message) {
        auto* alert = new AppKit::Alert;
        alert->setMessageText(message);
        return alert;
    };
    const auto question = [] {
        return AppKit::Alert::withMessage(QStringLiteral("Launch it?"), QStringLiteral("Launch"), QStringLiteral("Cancel"),
                                          {}, {});
    };
    {
        // With true the sender is waiting for a reply. Closing the block ends the request, and the
        // notices held back are shown after that.
        AppKit::Alert::RequestScope request(true);
        std::unique_ptr<AppKit::Alert> first(notice(QStringLiteral("First notice")));
        EXPECT_EQ(first->runModal(), AppKit::AlertFirstButtonReturn);
        std::unique_ptr<AppKit::Alert> second(notice(QStringLiteral("Second notice")));
        QList<int> answers;
        // Inside a request the completion runs before the call returns, unlike the hook's answer
        // to a sheet, which is posted.
        second->beginSheetModalForWindow(nullptr, [&](int code) { answers.append(code); });
        EXPECT_EQ(answers, QList<int>{AppKit::AlertFirstButtonReturn});
        std::unique_ptr<AppKit::Alert> asked(question());
        // The question is answered with its "Cancel", the alternate button, and its message is
        // kept in the scope for the reply.
        EXPECT_EQ(asked->runModal(), AppKit::AlertAlternateReturn);
        EXPECT_EQ(request.refusedQuestion(), QStringLiteral("Launch it?"));
        EXPECT_EQ(kittest::VisibleMessageBox(), nullptr);
    }
    // The alerts were declared after the scope object and so destroyed before it; the boxes shown
    // from here on cannot depend on them.
    ASSERT_TRUE(kittest::WaitFor([] { return kittest::VisibleMessageBox(QStringLiteral("First notice")) != nullptr; }));
    EXPECT_EQ(kittest::VisibleMessageBox(QStringLiteral("First notice"))->windowModality(), Qt::NonModal);
    EXPECT_EQ(kittest::VisibleMessageBox(QStringLiteral("Second notice")), nullptr);
    ASSERT_TRUE(kittest::PressAlertButton(QStringLiteral("OK")));
    ASSERT_TRUE(kittest::WaitFor([] { return kittest::VisibleMessageBox(QStringLiteral("Second notice")) != nullptr; }));
    EXPECT_EQ(kittest::VisibleMessageBox(QStringLiteral("First notice")), nullptr);
    ASSERT_TRUE(kittest::PressAlertButton(QStringLiteral("OK")));
    EXPECT_TRUE(kittest::WaitFor([] { return kittest::VisibleMessageBox() == nullptr; }));

    QStringList asked;
    AppKit::Alert::setTestHook([&](AppKit::Alert& alert) -> std::optional<int> {
        asked.append(alert.messageText());
        return AppKit::AlertDefaultReturn;
    });
    {
        // With false nobody waits for a reply, so the question is put as usual; the hook answers
        // it, which keeps the test from blocking in a modal loop.
        AppKit::Alert::RequestScope request(false);
        std::unique_ptr<AppKit::Alert> alert(question());
        EXPECT_EQ(alert->runModal(), AppKit::AlertDefaultReturn);
        EXPECT_TRUE(request.refusedQuestion().isEmpty());
    }
    AppKit::Alert::setTestHook({});
    EXPECT_EQ(asked, QStringList{QStringLiteral("Launch it?")});
}
