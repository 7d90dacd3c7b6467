// The editable script document's window, in real offscreen windows with the real AppleScript
// component: the result drawer's divider pushing, its place and size kept in the window
// state, the defaults document new documents start from, and the file kind commands.

#include "Application/MainController.h"
#include "support/MainLoop.h"
#include "support/ProgramObjects.h"
#include "ScriptDocument/DefaultStateSheetController.h"
#include "ScriptDocument/ResultDrawerSplitView.h"
#include "ScriptDocument/ScriptDocument.h"
#include "ScriptDocument/ScriptErrorSheetController.h"
#include "ScriptDocument/ScriptModel.h"
#include "ScriptDocument/XTLOSAScriptModel.h"
#include "ScriptDocument/ScriptWindowToolbar.h"
#include "ScriptEditor/TLOSAScriptTextView.h"
#include "AppKit/Toolbar.h"
#include "support/ScratchFolder.h"
#include "ExpressionsView.h"

#include "languages/ApplicationModel.h"
#include "languages/DebuggerComponentCalls.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "AppKit/MainMenu.h"
#include "AppKit/Sheets.h"
#include "Files/Folders.h"
#include "Processes/LaunchServices.h"
#include "Foundation/MainThread.h"
#include "Foundation/UserDefaults.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QSplitterHandle>
#include <QToolBar>
#include <QToolButton>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

using testsupport::RunMainLoopUntil;


// The size a new window gets on this screen.
// Whether the window has a new window's size: 700 high, 550 wide or as wide as its toolbar
// asked when it was placed, within the screen.
bool HasNewWindowSize(QWidget* window)
{
    // The height must match exactly while the width may lie anywhere between two bounds, because
    // the toolbar can ask for more than 550. On a screen with 1024 by 600 usable points, a height
    // of 600 and a width from 550 to 1024 pass.
    const QRect usable = QGuiApplication::primaryScreen()->availableGeometry();
    return window->height() == std::min(700, usable.height()) && window->width() >= std::min(550, usable.width()) &&
           window->width() <= usable.width();
}

// A file that cannot be opened and an empty file both give an empty array. Tests that compare the
// defaults document before and after a step therefore first assert that the stored bytes are not
// empty; otherwise two failed reads would count as equal.
QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// --- The drawer's pane arithmetic --------------------------------------------------------------

TEST(ResultDrawerPanes, DraggingPushesTheNeighbouringPanes)
{
    using Heights = ResultDrawerSplitView::PaneHeights;
    // One row of the table: a divider moved by `amount` points, negative upwards, with the pane
    // heights before and after. `index` is the pane directly above the divider in both forms.
    struct Case {
        const char* what;
        bool preceding;  // adjustHeightForPreceedingSubView, else ...Following...
        int index;
        double amount;
        Heights before;
        Heights after;
    };
    // In each row the heights add up to the same total before and after, since a drag only hands
    // points from pane to pane. In "past two panes" the 150 points come as 80 from pane 2, 40 from
    // pane 1 and 30 from pane 0, and pane 3 grows from 20 to 170. A drag that asks for more than
    // the panes hold is cut short: 400 downwards moves only the 50 + 80 that are there.
    const Case cases[] = {
        // Upwards: the pane above the divider gives what it has, then the panes above it.
        {"shrink within the pane", true, 1, -30, {100, 50, 80}, {100, 20, 110}},
        {"past its top: the pane above gives the rest", true, 1, -80, {100, 50, 80}, {70, 0, 160}},
        {"past two panes", true, 2, -150, {60, 40, 80, 20}, {30, 0, 0, 170}},
        {"past every pane: nothing below zero", true, 1, -500, {100, 50, 80}, {0, 0, 230}},
        {"the top pane has no pane above", true, 0, -120, {100, 50, 80}, {0, 150, 80}},
        // Downwards: the pane below gives what it has, then the panes further down.
        {"grow within the pane below", false, 0, 30, {100, 50, 80}, {130, 20, 80}},
        {"past the pane below: the next one gives", false, 0, 120, {100, 50, 80}, {220, 0, 10}},
        {"past every pane: the last keeps nothing", false, 0, 400, {100, 50, 80}, {230, 0, 0}},
        {"two panes further down give", false, 0, 150, {100, 50, 60, 70}, {250, 0, 0, 30}},
        {"a pane next to the last one pushes only that", false, 1, 40, {100, 50, 30}, {100, 80, 0}},
        {"upwards with the following form", false, 0, -40, {100, 50, 80}, {60, 90, 80}},
        {"no pane below: nothing moves", false, 2, 40, {100, 50, 80}, {100, 50, 80}},
    };
    for (const Case& c : cases) {
        // The adjusting functions change the list they are given, so each row works on a copy and
        // its `before` stays as written.
        Heights heights = c.before;
        if (c.preceding)
            ResultDrawerSplitView::adjustHeightForPreceedingSubView(heights, c.index, c.amount);
        else
            ResultDrawerSplitView::adjustHeightForFollowingSubView(heights, c.index, c.amount);
        EXPECT_EQ(heights, c.after) << c.what;
    }
}

TEST(ResultDrawerPanes, ADividerDraggedWithTheMousePushesAndADoubleClickDoesNothing)
{
    ResultDrawerSplitView view;
    // The thickness enters the sizes used below: four panes have three dividers between them, 3 *
    // 7 = 21 points, which leaves 400 - 21 = 379 for the panes, exactly 100 + 80 + 100 + 99.
    view.setDividerThickness(7);
    for (int index = 0; index < 4; ++index)
        view.addWidget(new QWidget);
    view.resize(200, 400);
    view.show();
    // Pane sizes and handle positions are only dependable once the window has been shown and laid
    // out, so the sizes are set and read after this wait.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setSizes({100, 80, 100, 99});
    const QList<int> start = view.sizes();
    // The drag expectations rest on this sum: with 180 points above the divider, moving it up by
    // 110 leaves 70 for the first pane, however the two panes shared them.
    ASSERT_EQ(start.value(0) + start.value(1), 180);

    // The divider between the second and third pane, dragged 30 points above the second
    // pane's top: the second pane closes and the first gives the 30 points. The pointer's
    // place is fixed in the view; the divider under it moves with the drag.
    QSplitterHandle* handle = view.handle(2);
    const QPoint grab = handle->rect().center();
    // The distance of 110 is the second pane's 80 points and 30 more from the first. The third
    // pane gains them all, 100 + 110 = 210, and the fourth is not touched.
    const QPoint target = handle->mapTo(&view, grab) - QPoint(0, 110);
    QTest::mousePress(handle, Qt::LeftButton, {}, grab);
    QTest::mouseMove(handle, handle->mapFrom(&view, target));
    // The target is mapped into the handle's coordinates again because the move has already
    // shifted the handle. Reusing the point from the move would release the mouse somewhere else
    // and could drag the divider further.
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFrom(&view, target));
    QList<int> sizes = view.sizes();
    EXPECT_EQ(sizes.value(1), 0);
    EXPECT_NEAR(sizes.value(0), 70, 1);
    EXPECT_NEAR(sizes.value(2), 210, 1);
    EXPECT_EQ(sizes.value(3), start.value(3));

    // A double click on a divider leaves every pane as it is.
    const QList<int> before = view.sizes();
    // The click lands two points off the handle's centre, so a handler that took the double click
    // for a small drag would show up as changed sizes.
    QTest::mouseDClick(view.handle(3), Qt::LeftButton, {}, view.handle(3)->rect().center() + QPoint(0, 2));
    EXPECT_EQ(view.sizes(), before);
}

// --- The document's window ---------------------------------------------------------------------

class ScriptDocumentWindowTest : public ::testing::Test {
protected:
    // The program objects are started once for the whole suite; the tests share them, and only
    // what SetUp and TearDown reset is fresh for each test.
    static void SetUpTestSuite()
    {
        testsupport::StartProgramObjects();
    }

    void SetUp() override
    {
        // Every alert is answered with 1000 and its message kept in `alerts`, so a test can check
        // that none came up, or exactly which one. The hook holds a pointer to the fixture and
        // therefore has to be taken out again before the fixture is destroyed.
        AppKit::Alert::setTestHook([this](AppKit::Alert& alert) -> std::optional<int> {
            alerts << alert.messageText();
            return 1000;
        });
        // The defaults document is a real file that outlives a test. One left over would give the
        // next test's new documents a text and window size it does not expect, so it is removed
        // both before and after each test.
        QFile::remove(ScriptDocument::defaultsFilePath());
    }
    void TearDown() override
    {
        AppKit::Alert::setTestHook(nullptr);
        // Documents a test has deleted itself have turned into null pointers in the list, and
        // deleting null does nothing, so no document is deleted twice.
        for (auto& document : documents)
            delete document.data();
        QFile::remove(ScriptDocument::defaultsFilePath());
    }

    // A new document with `source` (none when null), shown in its window.
    ScriptDocument* OpenDocument(const QString& source = {}, bool withoutDefaults = false, const QUrl& file = {})
    {
        // File, text and the no-defaults flag are all in place before makeWindowControllers,
        // because the tests are about what a document already has when its window is made. Calling
        // them in another order would test something else.
        auto* document = new ScriptDocument;
        documents.append(document);
        if (!file.isEmpty()) {
            QString error;
            EXPECT_TRUE(document->readFromURL(file, QStringLiteral("ScriptDocument"), &error)) << error.toStdString();
            document->setFileURL(file);
        }
        // Null and empty differ here: without an argument the document's text is left alone, while
        // an empty but non-null string would be set as its text.
        if (!source.isNull())
            document->setSourceString(source);
        // Setting the text may mark the document as edited. Clearing that before the window is
        // made means an edited mark seen afterwards comes from making the window or from the
        // test's own steps.
        document->updateChangeCount(AppKit::Document::ChangeCleared);
        if (withoutDefaults)
            document->setDontLoadDefaults(true);
        document->makeWindowControllers();
        document->showWindows();
        // An EXPECT, since the fatal ASSERT forms return without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Window(document)));
        return document;
    }

    static QMainWindow* Window(ScriptDocument* document)
    {
        // Needs a document whose window controllers have been made, because the first one is used
        // without a check. The result is null when its window is not a QMainWindow.
        return qobject_cast<QMainWindow*>(document->windowControllers().value(0)->window());
    }

    // Guarded pointers to each document made by OpenDocument or added by a test, which TearDown
    // deletes. A document made by hand has to be appended here, or it stays alive into the next
    // test.
    QList<QPointer<ScriptDocument>> documents;
    // Messages pile up over a whole test and are not cleared between steps, so a check for an
    // empty list covers everything that happened since SetUp.
    QStringList alerts;
};

TEST_F(ScriptDocumentWindowTest, WithoutADefaultsDocumentANewDocumentIsEmptyInANewWindow)
{
    // SetUp has removed the defaults document, so this first window shows what a document looks
    // like with nothing stored.
    ScriptDocument* document = OpenDocument();
    EXPECT_TRUE(document->sourceString().isEmpty());
    EXPECT_TRUE(HasNewWindowSize(Window(document))) << Window(document)->width();
    EXPECT_TRUE(document->isStopped());
    EXPECT_FALSE(document->isDocumentEdited());

    // A damaged defaults document counts as none: stored scripts that do not load, and an
    // empty file (an empty text script without a window state).
    const QString path = ScriptDocument::defaultsFilePath();
    // Three kinds of damage take turns in the same file: a short text with stray bytes after it,
    // nothing at all, and a long run of 0xFF with the same four bytes at its end. Each is met by a
    // fresh document, since the defaults are read when a document's window is made.
    for (const QByteArray& damaged : {QByteArray("not a script \xFA\xDE\xDE\xAD"), QByteArray(),
                                      QByteArray(4096, '\xFF') + QByteArray("\xFA\xDE\xDE\xAD")}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
        // Closing flushes the bytes to disk; the document opened next reads the file by its path
        // and would otherwise find it empty or incomplete.
        file.close();
        ScriptDocument* next = OpenDocument();
        EXPECT_TRUE(next->sourceString().isEmpty());
        EXPECT_TRUE(HasNewWindowSize(Window(next))) << Window(next)->width();
        EXPECT_TRUE(next->isStopped());
    }
    // Falling back has to be silent too: none of the four documents may have raised an alert about
    // the defaults.
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(QLatin1Char('\n')).toStdString();
}

// At its first width the window shows every item of its toolbar, also once Run reads Running
// and while the result is shown.
TEST_F(ScriptDocumentWindowTest, ANewWindowShowsItsWholeToolbarWhileItsScriptRuns)
{
    ScriptDocument* document = OpenDocument();
    AppKit::Toolbar* toolbar = document->windowToolbarPart().toolbar();
    QToolBar* bar = toolbar->bar();
    ASSERT_NE(bar, nullptr);
    // Qt gives the button that holds a toolbar's overflowing items this object name and offers no
    // public call for it. It exists even while everything fits, so its visibility is what tells
    // whether items are hidden.
    auto* overflow = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    ASSERT_NE(overflow, nullptr);
    // The Run item is found by its action because its label is the very thing that changes.
    // Without such an item the result is a null string, and the wait for "Running" fails instead
    // of crashing.
    const auto runLabel = [&] {
        for (AppKit::ToolbarItem* item : toolbar->items())
            if (item->action() == QLatin1String("doToolbarExecute:"))
                return item->label();
        return QString();
    };
    const auto expectWhole = [&](const char* state) {
        // Validation brings the labels up to date and may change item widths; the events processed
        // after it let the toolbar lay itself out. Only then does the overflow button's visibility
        // belong to the state being checked.
        toolbar->validateVisibleItems();
        QCoreApplication::processEvents();
        EXPECT_FALSE(overflow->isVisible())
            << state << ": toolbar items hide behind the overflow button at " << Window(document)->width() << " wide";
    };
    expectWhole("stopped");

    // An endless loop, so the script is sure to be still running during the checks and ends only
    // through doStop.
    document->setSourceString(QStringLiteral("repeat\nend repeat"));
    document->doExecute(nullptr);
    // The label changes through validation, so the condition validates on every pass. Waiting for
    // the label alone could go on until the time runs out.
    ASSERT_TRUE(RunMainLoopUntil([&] {
        toolbar->validateVisibleItems();
        return runLabel() == QLatin1String("Running");
    })) << runLabel().toStdString();
    expectWhole("running");
    document->doToggleResult(nullptr);
    expectWhole("running, result shown");
    document->doStop(nullptr);
    // The stop takes effect while the main loop runs, so the test waits for it before it checks
    // the toolbar in its stopped state.
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->isStopped(); }));
    expectWhole("stopped, result shown");
}

// The toolbar's result button is as wide with either of its labels: clicking it to open and
// close the result cuts neither label and moves or resizes no item of the toolbar.
TEST_F(ScriptDocumentWindowTest, TheResultButtonHoldsBothLabelsWithoutMovingTheToolbar)
{
    ScriptDocument* document = OpenDocument(QStringLiteral("return 1"));
    AppKit::Toolbar* toolbar = document->windowToolbarPart().toolbar();
    QToolBar* bar = toolbar->bar();
    ASSERT_NE(bar, nullptr);
    AppKit::ToolbarItem* toggle = nullptr;
    for (AppKit::ToolbarItem* item : toolbar->items())
        if (item->identifier() == ScriptToolbarID::ToggleResult)
            toggle = item;
    ASSERT_NE(toggle, nullptr);
    // An item can appear in the toolbar in two shapes: as a plain tool button that draws its own
    // label, or as a container with a button and a separate label inside. The helpers below handle
    // both.
    QWidget* shown = bar->widgetForAction(toggle->barAction());
    ASSERT_NE(shown, nullptr);
    // What the user clicks: the item's button, and the label under it.
    auto* button = qobject_cast<QToolButton*>(shown);
    if (!button)
        button = shown->findChild<QToolButton*>(QStringLiteral("popUpButton"));
    ASSERT_NE(button, nullptr);
    const auto labelText = [&] {
        const auto* label = shown->findChild<QLabel*>(QStringLiteral("label"));
        return label ? label->text() : button->text();
    };
    // Whether the label's text fits in the room it is given.
    const auto labelFits = [&] {
        // The text's advance in the label's own font is compared with the width inside its
        // margins. The full widget width would let a text pass that is cut by the margins.
        if (const auto* label = shown->findChild<QLabel*>(QStringLiteral("label")))
            return label->contentsRect().width() >= label->fontMetrics().horizontalAdvance(label->text());
        return button->width() >= button->fontMetrics().horizontalAdvance(button->text());
    };
    // Separators are left out, as are actions without a widget. The list keeps the order of the
    // actions, so comparing two lists compares each item with itself.
    const auto itemSizes = [&] {
        QList<QSize> sizes;
        for (QAction* action : bar->actions())
            if (QWidget* widget = bar->widgetForAction(action); widget && !action->isSeparator())
                sizes << widget->size();
        return sizes;
    };
    // QRect::right() is left + width - 1, so the figure is one more than the visible gap: in a bar
    // 600 wide, a button at 500 that is 80 wide gives 600 - 579 = 21. Only its staying the same
    // matters.
    const auto rightEdgeGap = [&] { return bar->width() - shown->geometry().right(); };
    toolbar->validateVisibleItems();
    QCoreApplication::processEvents();
    // The order of the expected labels in the loop relies on this start: the first click opens the
    // result and turns the label to Hide Result, the second closes it and brings Show Result back.
    ASSERT_EQ(labelText(), QStringLiteral("Show Result"));
    const QList<QSize> before = itemSizes();
    const int gap = rightEdgeGap();
    for (const QString& expected : {QStringLiteral("Hide Result"), QStringLiteral("Show Result")}) {
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(RunMainLoopUntil([&] {
            toolbar->validateVisibleItems();
            return labelText() == expected;
        })) << labelText().toStdString();
        // The label may already read as expected while the toolbar's layout is still pending;
        // sizes taken before these events could be the old ones and hide a jump.
        QCoreApplication::processEvents();
        EXPECT_EQ(document->resultDrawerVisible(), expected == QLatin1String("Hide Result"));
        EXPECT_TRUE(labelFits()) << expected.toStdString() << " is cut";
        EXPECT_EQ(itemSizes(), before) << expected.toStdString() << ": the toolbar's items changed size";
        EXPECT_EQ(rightEdgeGap(), gap) << expected.toStdString() << ": the button moved";
    }
}

TEST_F(ScriptDocumentWindowTest, AnOpenedTextScriptShowsItsFirstColumn)
{
    const QString path = QDir(QString::fromStdString(testsupport::MakeScratchFolder("wide").string()))
                             .filePath(QStringLiteral("Wide.applescript"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The second line holds 400 letters in a row, far wider than the window, so a view that
    // scrolled to the end of a line or to a caret there would have a horizontal offset.
    file.write("set short to 1\nset wide to \"" + QByteArray(400, 'w') + "\"\nreturn wide");
    file.close();
    ScriptDocument* document = OpenDocument({}, false, QUrl::fromLocalFile(path));
    TLOSAScriptTextView* view = document->sourceView();
    ASSERT_NE(view, nullptr);
    // The scroll offset means little until the view has a real width, so the test waits for the
    // viewport to be laid out before reading it.
    ASSERT_TRUE(RunMainLoopUntil([&] { return view->isVisible() && view->viewport()->width() > 100; }));
    QCoreApplication::processEvents();
    // The offset counts pixels scrolled to the right; zero means that the first column stands at
    // the left edge.
    EXPECT_EQ(view->SendScintilla(QsciScintillaBase::SCI_GETXOFFSET), 0L);
}

// A document deleted while its window is still there (the window goes a turn later) is not
// called when another window becomes the main one.
TEST_F(ScriptDocumentWindowTest, ADeletedDocumentsWindowHearsNoMoreWindowChanges)
{
    for (int round = 0; round < 3; ++round) {
        ScriptDocument* first = OpenDocument(QStringLiteral("return 1"));
        // The document is deleted directly, not closed, and the next one is opened without running
        // the loop in between. Showing that second window is what would call back into the deleted
        // document if its window were still connected to it.
        delete first;
        ScriptDocument* second = OpenDocument(QStringLiteral("return 2"));
        EXPECT_EQ(second->sourceString(), QStringLiteral("return 2"));
        delete second;
    }
}

TEST_F(ScriptDocumentWindowTest, TheKeptErrorIsMarkedAndSelectedWhenTheWindowLoads)
{
    // A script that failed to compile before it had a window.
    auto* document = new ScriptDocument;
    documents.append(document);
    document->setSourceString(QStringLiteral("set x to 1\nreturn (x +\n"));
    ASSERT_FALSE(document->ensureCompiled(false, false));
    long start = 0, end = 0;
    document->scriptModel()->errorRange(start, end);
    // The range must not be empty, or a selection of it could not be told from a mere caret.
    ASSERT_LT(start, end);
    // Puts the selection back to the start, so that the error range found selected later can only
    // have been set while the window was loading.
    document->setSelectedRange(0, 0);

    document->makeWindowControllers();
    document->showWindows();
    int selectionStart = -1, selectionEnd = -1;
    document->selectedRange(selectionStart, selectionEnd);
    EXPECT_EQ(selectionStart, int(start));
    EXPECT_EQ(selectionEnd, int(end));
    EXPECT_EQ(document->editorModel()->currentParagraph(), 1);
    EXPECT_EQ(document->editorModel()->currentParagraphState(), 3);
    // The failed compile leaves its mark in the text only: the document still counts as stopped
    // and its run shows no status text.
    EXPECT_TRUE(document->isStopped());
    EXPECT_TRUE(document->run().statusText.isEmpty());
}

TEST_F(ScriptDocumentWindowTest, NewDocumentsStartFromTheStoredDefaults)
{
    ScriptDocument* model = OpenDocument(QStringLiteral("-- start here\nreturn 42\n"));
    model->setStayOpen(true);
    // The size differs from a new window's, 520 high where a screen with room would give 700, so a
    // match in the next document shows that the stored size was used.
    Window(model)->resize(610, 520);
    // The size is read back, not assumed, since the window may not accept exactly what was asked,
    // for example when its contents need more width.
    const QSize stored = Window(model)->size();
    ASSERT_TRUE(model->doSaveSizeAndState(true, false, false, false));
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(QFile::exists(ScriptDocument::defaultsFilePath()));

    ScriptDocument* next = OpenDocument();
    EXPECT_TRUE(next->sourceString().contains(QStringLiteral("return 42")));
    EXPECT_EQ(Window(next)->size(), stored);
    EXPECT_TRUE(next->stayOpen());
    EXPECT_FALSE(next->isDocumentEdited());
    // The defaults are read from a file, but the new document must not take on that file's name,
    // or saving it would aim at the defaults document. It also starts unedited.
    EXPECT_TRUE(next->fileName().isEmpty());
    EXPECT_TRUE(next->isStopped());

    // Text a document has before its window keeps its place; the window still takes the
    // stored size.
    ScriptDocument* withText = OpenDocument(QStringLiteral("return 7"));
    EXPECT_EQ(withText->sourceString(), QStringLiteral("return 7"));
    EXPECT_EQ(Window(withText)->size(), stored);

    // Made without defaults, or opened from a file, a document never reads them.
    ScriptDocument* bare = OpenDocument({}, true);
    // The defaults document is still on disk at this point, so the empty text and the missing
    // stay-open setting come from the flag and not from a missing file.
    EXPECT_TRUE(bare->sourceString().isEmpty());
    EXPECT_TRUE(HasNewWindowSize(Window(bare))) << Window(bare)->width();
    EXPECT_FALSE(bare->stayOpen());

    const QString path = QDir::temp().filePath(QStringLiteral("window-tests-opened.applescript"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("return \"from the file\"\n");
    }
    ScriptDocument* opened = OpenDocument({}, false, QUrl::fromLocalFile(path));
    // The text comes back to the last line break, and the stored text and stay-open setting are
    // not mixed into it.
    EXPECT_EQ(opened->sourceString(), QStringLiteral("return \"from the file\"\n"));
    EXPECT_TRUE(HasNewWindowSize(Window(opened))) << Window(opened)->width();
    EXPECT_FALSE(opened->stayOpen());
    QFile::remove(path);
}

TEST_F(ScriptDocumentWindowTest, StoringDefaultsCompilesFirstExceptForText)
{
    // A text document is stored as it stands, even when it does not compile.
    ScriptDocument* text = OpenDocument(QStringLiteral("return (1 +"));
    text->doSetTextFile(nullptr);
    // Succeeds without compiling: the isCompiled check below shows that no compile took place, and
    // the empty alert list that the syntax error went unmentioned.
    ASSERT_TRUE(text->doSaveSizeAndState(true, false, false, false));
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(text->isCompiled());
    // Kept as the reference for the failed attempt below, which has to leave these very bytes in
    // place.
    const QByteArray stored = FileBytes(ScriptDocument::defaultsFilePath());
    ASSERT_FALSE(stored.isEmpty());
    ScriptDocument* fromText = OpenDocument();
    EXPECT_EQ(fromText->sourceString(), QStringLiteral("return (1 +"));
    // The file kind is stored along with the text, so the new document is a text script as well
    // and can hold source that does not compile.
    EXPECT_EQ(fromText->scriptType(), int(kScriptTypeText));

    // A compiled script with a syntax error shows the error and writes nothing.
    ScriptDocument* broken = OpenDocument(QStringLiteral("return (1 +"));
    // The kind is set outright, so that the compile step applies no matter which kind the document
    // started with while text defaults are stored.
    broken->doSetCompiledDataForkFile(nullptr);
    EXPECT_FALSE(broken->doSaveSizeAndState(true, true, false, false));
    // The error is reported in the script error sheet on the document's own window, not in an
    // alert.
    EXPECT_NE(ScriptErrorSheetController::attachedTo(Window(broken)), nullptr);
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(FileBytes(ScriptDocument::defaultsFilePath()), stored);
}

TEST_F(ScriptDocumentWindowTest, AWriteThatCannotBeMadeSaysSoAndKeepsThePreviousDefaults)
{
    ScriptDocument* document = OpenDocument(QStringLiteral("return 1"));
    ASSERT_TRUE(document->doSaveSizeAndState(true, false, false, false));
    const QString path = ScriptDocument::defaultsFilePath();
    const QByteArray stored = FileBytes(path);
    ASSERT_FALSE(stored.isEmpty());

    // With a file where the preferences folder belongs, nothing can be written.
    const fs::path folder = QFileInfo(path).absolutePath().toStdString();
    // Appending with += adds to the name without a separator, so "Prefs" would become
    // "Prefs.aside" beside it. Staying in the same parent folder keeps the move a plain rename.
    fs::path aside = folder;
    aside += ".aside";
    fs::rename(folder, aside);
    // An empty file now has the folder's name, so the folder can neither be used nor created again
    // while it is there.
    QFile blocker(QString::fromStdString(folder.string()));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The text differs from what is stored, so a write that went through after all would show in
    // the final comparison of bytes.
    document->setSourceString(QStringLiteral("return 2"));
    // This check and the next are EXPECTs so that a failure still reaches the steps that put the
    // folder back; the tests that follow need it.
    EXPECT_FALSE(document->doSaveSizeAndState(true, false, false, false));
    EXPECT_EQ(alerts, QStringList{QStringLiteral("Cannot save defaults.")});
    // The blocking file has to go first, because a folder cannot be renamed onto an existing file.
    fs::remove(folder);
    fs::rename(aside, folder);
    EXPECT_EQ(FileBytes(path), stored);
}

TEST_F(ScriptDocumentWindowTest, TheDefaultStateSheetWritesWhatItsBoxesSay)
{
    ScriptDocument* document = OpenDocument(QStringLiteral("return \"sheet\""));
    QWidget* window = Window(document);
    document->doSetDefaultWindowSizeAndState(nullptr);
    DefaultStateSheetController* sheet = DefaultStateSheetController::attachedTo(window);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->contentsBox()->isChecked());
    EXPECT_FALSE(sheet->descriptionBox()->isEnabled());  // the document has no description
    // Only this box is changed. The file is still written on OK, but the next document does not
    // get this one's text.
    sheet->contentsBox()->setChecked(false);
    sheet->doOK();
    ASSERT_TRUE(QFile::exists(ScriptDocument::defaultsFilePath()));
    ScriptDocument* next = OpenDocument();
    EXPECT_FALSE(next->sourceString().contains(QStringLiteral("sheet")));

    // Cancel writes nothing.
    QFile::remove(ScriptDocument::defaultsFilePath());
    document->doSetDefaultWindowSizeAndState(nullptr);
    // The sheet is looked up again because each command begins a new one; the pointer from before
    // belongs to a sheet that has ended.
    sheet = DefaultStateSheetController::attachedTo(window);
    ASSERT_NE(sheet, nullptr);
    sheet->doCancel();
    EXPECT_FALSE(QFile::exists(ScriptDocument::defaultsFilePath()));
}

// The default-state sheet is the window's one sheet: another begun while it is up (a save
// question a script asks for) comes once it has ended, never over it.
TEST_F(ScriptDocumentWindowTest, ASheetBegunWhileTheDefaultStateSheetIsUpComesAfterIt)
{
    ScriptDocument* document = OpenDocument(QStringLiteral("return \"sheet\""));
    QWidget* window = Window(document);
    document->doSetDefaultWindowSizeAndState(nullptr);
    DefaultStateSheetController* sheet = DefaultStateSheetController::attachedTo(window);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(AppKit::AttachedSheet(window), sheet);

    // The dialog and the flag live on the stack, so the sheet has to be ended before the test
    // returns; the callback writes to `nextEnded`.
    QDialog next;
    bool nextEnded = false;
    AppKit::BeginSheet(&next, window, [&](int) { nextEnded = true; });
    EXPECT_FALSE(next.isVisible());
    EXPECT_EQ(AppKit::AttachedSheet(window), sheet);
    // Ending the first sheet brings up the waiting one within the same call: the checks that
    // follow do not run the main loop first.
    sheet->doCancel();
    EXPECT_EQ(AppKit::AttachedSheet(window), &next);
    EXPECT_TRUE(next.isVisible());
    AppKit::EndSheet(&next, AppKit::SheetCancel);
    EXPECT_TRUE(nextEnded);
}

TEST_F(ScriptDocumentWindowTest, TheKindMenuMarksExactlyTheCurrentKind)
{
    // The order matters: the action at position n - 1 sets kind n, and the loops below turn kinds
    // into items that way.
    const char* const actions[] = {"doSetTextFile:",          "doSetCompiledDataForkFile:",
                                   "doSetCompiledRsrcForkFile:", "doSetCompiledBundleFile:",
                                   "doSetCarbonApplicationFile:", "doSetBundleApplicationFile:"};
    QList<AppKit::MenuItem*> items;
    for (const char* action : actions)
        items << new AppKit::MenuItem(QString::fromLatin1(action), QString::fromLatin1(action));
    // Validation does two things: it returns whether the item is enabled and sets its check mark.
    // It has to run over all items before isChecked is read, or marks from the previous kind or
    // document would still be seen.
    const auto validate = [&](ScriptDocument* document) {
        QList<bool> enabled;
        for (AppKit::MenuItem* item : items)
            enabled << document->validateUserInterfaceItem(*item);
        return enabled;
    };

    ScriptDocument* untitled = OpenDocument(QStringLiteral("return 1"));
    for (int kind = 1; kind <= 6; ++kind) {
        untitled->setScriptType(kind);
        const QList<bool> enabled = validate(untitled);
        for (int other = 1; other <= 6; ++other) {
            EXPECT_EQ(items[other - 1]->isChecked(), other == kind) << kind << " " << other;
            EXPECT_TRUE(enabled[other - 1]);  // an untitled script can become any kind
        }
    }
    // The commands set the kind their item names.
    untitled->doSetCompiledBundleFile(nullptr);
    EXPECT_EQ(untitled->scriptType(), int(kScriptTypeBundle));
    untitled->doSetBundleApplicationFile(nullptr);
    EXPECT_EQ(untitled->scriptType(), int(kScriptTypeBundleApplet));

    // A file's extension allows only the kinds written with that extension.
    struct Case {
        const char* name;
        int kind;
        QList<bool> enabled;
    };
    // The enabled lists follow the order of the actions: .scpt allows kinds 2 and 3, .app 5 and 6,
    // .applescript only 1, and no extension allows all six. The name in capitals shows that case
    // does not count. The files are not created; the URL's name is enough.
    for (const Case& c : {Case{"Tool.SCPT", 2, {false, true, true, false, false, false}},
                          Case{"Tool.app", 5, {false, false, false, false, true, true}},
                          Case{"Tool.applescript", 1, {true, false, false, false, false, false}},
                          Case{"Tool", 3, {true, true, true, true, true, true}}}) {
        ScriptDocument* filed = OpenDocument(QStringLiteral("return 1"));
        filed->setFileURL(QUrl::fromLocalFile(QDir::temp().filePath(QString::fromLatin1(c.name))));
        filed->setScriptType(c.kind);
        EXPECT_EQ(validate(filed), c.enabled) << c.name;
        for (int kind = 1; kind <= 6; ++kind)
            EXPECT_EQ(items[kind - 1]->isChecked(), kind == c.kind) << c.name;
    }
    // The items have no owner but this test, which made them with new.
    qDeleteAll(items);
}

TEST_F(ScriptDocumentWindowTest, TheAppletTogglesAndRevealFollowTheDocument)
{
    ScriptDocument* document = OpenDocument(QStringLiteral("return 1"));
    document->setScriptType(kScriptTypeBundleApplet);
    // Changing the kind may count as an edit, so the mark is cleared again; the edited state
    // checked after the toggle then comes from the toggle alone.
    document->updateChangeCount(AppKit::Document::ChangeCleared);
    AppKit::MenuItem stayOpen(QStringLiteral("Stay Open"), QStringLiteral("doToggleStayOpen:"));
    AppKit::MenuItem reveal(QStringLiteral("Reveal"), QStringLiteral("doRevealInFinder:"));
    EXPECT_TRUE(document->validateUserInterfaceItem(stayOpen));
    EXPECT_FALSE(stayOpen.isChecked());
    document->doToggleStayOpen(nullptr);
    EXPECT_TRUE(document->stayOpen());
    EXPECT_TRUE(document->isDocumentEdited());
    // The menu item does not follow the document by itself. Its check mark changes only when it is
    // validated, so it is validated again before it is read.
    document->validateUserInterfaceItem(stayOpen);
    EXPECT_TRUE(stayOpen.isChecked());
    document->doToggleShowStartup(nullptr);
    EXPECT_TRUE(document->showStartup());
    document->doToggle32BitOnly(nullptr);
    EXPECT_TRUE(document->is32BitOnly());

    // Without a file there is nothing to reveal.
    EXPECT_FALSE(document->validateUserInterfaceItem(reveal));
    const QString path = QDir::temp().filePath(QStringLiteral("Reveal Me.applescript"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("return 1\n");
    }
    document->setFileURL(QUrl::fromLocalFile(path));
    EXPECT_TRUE(document->validateUserInterfaceItem(reveal));
    // Validating also rewrites the item's title, which names the document to be revealed.
    EXPECT_TRUE(reveal.text().contains(document->displayName()));

    // Revealing opens the folder that holds the file in the desktop's file manager.
    QList<QUrl> opened;
    // Replaces the system's opener, so nothing is really opened and the URLs can be counted. The
    // function refers to the local list and is therefore taken out again at the end of the test.
    Processes::SetSystemOpener([&](const QUrl& url) {
        opened << url;
        return OSStatus(noErr);
    });
    document->doRevealInFinder(nullptr);
    // Fatal when it fails, because the next line reads the first entry.
    ASSERT_EQ(opened.size(), 1);
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link, and the same folder could then be spelled in two ways.
    EXPECT_EQ(QDir(opened[0].toLocalFile()).canonicalPath(), QFileInfo(path).dir().canonicalPath());
    // A file that is gone opens nothing.
    QFile::remove(path);
    document->doRevealInFinder(nullptr);
    EXPECT_EQ(opened.size(), 1);
    Processes::SetSystemOpener({});
}

TEST_F(ScriptDocumentWindowTest, TheDrawersEdgeWidthAndOpenStateTravelWithTheWindowState)
{
    ScriptDocument* document = OpenDocument(QStringLiteral("return 1"));
    QMainWindow* window = Window(document);
    QDockWidget* drawer = document->resultDrawerPart().resultDrawer();
    ASSERT_NE(drawer, nullptr);
    ResultDrawerSplitView* split = document->resultDrawerPart().resultSplitView();
    ASSERT_NE(split, nullptr);
    // Result, stack, variables and a place for the expressions, top to bottom.
    ASSERT_EQ(split->count(), 4);
    EXPECT_EQ(split->widget(0)->objectName(), QStringLiteral("result"));
    EXPECT_EQ(split->widget(1)->objectName(), QStringLiteral("stack"));
    EXPECT_EQ(split->widget(2)->objectName(), QStringLiteral("variables"));
    EXPECT_FALSE(document->resultDrawerVisible());
    EXPECT_FALSE(document->windowStateDictionary().value(QStringLiteral("resultsOpen")).toBool());

    // Edge 0 is the left side of the window, as the dock area below shows. The last argument tells
    // whether the state comes from an opened file.
    document->setWindowStateDictionary({{QStringLiteral("resultsEdge"), 0},
                                        {QStringLiteral("resultsWidth"), 320.0},
                                        {QStringLiteral("resultsOpen"), true}},
                                       false);
    // The window lays the panel out in its own time.
    ASSERT_TRUE(RunMainLoopUntil([&] { return drawer->isVisible() && std::abs(drawer->width() - 320) <= 2; }))
        << drawer->width();
    EXPECT_EQ(window->dockWidgetArea(drawer), Qt::LeftDockWidgetArea);
    // Read back from the live window, not kept from the call above, so the next window receives
    // what a saved state would really hold.
    const QVariantMap state = document->windowStateDictionary();
    EXPECT_TRUE(state.value(QStringLiteral("resultsOpen")).toBool());
    EXPECT_EQ(state.value(QStringLiteral("resultsEdge")).toInt(), 0);
    EXPECT_NEAR(state.value(QStringLiteral("resultsWidth")).toDouble(), 320, 2);

    // Another window takes it over; shown from a file it opens the drawer only when the user
    // wants the drawer remembered.
    ScriptDocument* other = OpenDocument(QStringLiteral("return 2"));
    other->setWindowStateDictionary(state, false);
    ASSERT_TRUE(RunMainLoopUntil(
        [&] { return other->resultDrawerPart().resultDrawer()->isVisible() && std::abs(other->resultDrawerPart().resultDrawer()->width() - 320) <= 2; }))
        << other->resultDrawerPart().resultDrawer()->width();
    EXPECT_EQ(Window(other)->dockWidgetArea(other->resultDrawerPart().resultDrawer()), Qt::LeftDockWidgetArea);

    Foundation::UserDefaults::standardUserDefaults().setBool(QStringLiteral("PrefRememberResultDrawer"), false);
    ScriptDocument* fromFile = OpenDocument(QStringLiteral("return 3"));
    // With the preference off and the state marked as coming from a file, only the open state is
    // held back; the edge is still taken over, so the drawer would open on the left later.
    fromFile->setWindowStateDictionary(state, true);
    EXPECT_FALSE(fromFile->resultDrawerVisible());
    EXPECT_EQ(Window(fromFile)->dockWidgetArea(fromFile->resultDrawerPart().resultDrawer()), Qt::LeftDockWidgetArea);

    // The toggle closes and opens it again, at the width it had; an odd edge changes nothing.
    document->doToggleResult(nullptr);
    EXPECT_FALSE(document->resultDrawerVisible());
    EXPECT_FALSE(document->windowStateDictionary().value(QStringLiteral("resultsOpen")).toBool());
    document->doToggleResult(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return drawer->isVisible() && std::abs(drawer->width() - 320) <= 2; }))
        << drawer->width();
    // Neither 7 nor a negative width is usable, so the drawer keeps its edge. The dictionary has
    // no entry for the open state, and a missing entry leaves the drawer open as it was.
    document->setWindowStateDictionary({{QStringLiteral("resultsEdge"), 7}, {QStringLiteral("resultsWidth"), -3.0}},
                                       false);
    EXPECT_EQ(document->resultDrawerPart().resultsEdge(), 0);
    EXPECT_TRUE(document->resultDrawerVisible());
}

TEST_F(ScriptDocumentWindowTest, TheExpressionsColumnAndChevronSyntaxTravelWithTheWindowState)
{
    ScriptDocument* document = OpenDocument(QStringLiteral("return 1\n"));
    ExpressionsView* expressions = document->resultPanes().expressionsView();
    ASSERT_NE(expressions, nullptr);
    document->setWindowStateDictionary({{QStringLiteral("chevronSyntax"), true},
                                        {QStringLiteral("expressionsDividerPos"), 123.0}},
                                       false);
    EXPECT_EQ(expressions->columnWidth(0), 123);
    const QVariantMap state = document->windowStateDictionary();
    EXPECT_EQ(state.value(QStringLiteral("chevronSyntax")), QVariant(true));
    EXPECT_NEAR(state.value(QStringLiteral("expressionsDividerPos")).toDouble(), 123, 0.5);

    // Through the stored data into another window.
    ScriptDocument* other = OpenDocument(QStringLiteral("return 2\n"));
    // This goes through the stored form of the state, not the dictionary, so it also shows that
    // both values survive being written out and read in again.
    ASSERT_TRUE(other->setWindowState(document->windowState(), false));
    EXPECT_TRUE(other->windowStateDictionary().value(QStringLiteral("chevronSyntax")).toBool());
    EXPECT_EQ(other->resultPanes().expressionsView()->columnWidth(0), 123);

    // Values of the wrong kind count as absent; a huge width is clamped.
    document->setWindowStateDictionary({{QStringLiteral("chevronSyntax"), QStringLiteral("no")},
                                        {QStringLiteral("expressionsDividerPos"), 1e12}},
                                       false);
    EXPECT_TRUE(document->windowStateDictionary().value(QStringLiteral("chevronSyntax")).toBool());
    EXPECT_LE(expressions->columnWidth(0), 10000);
    const int clamped = expressions->columnWidth(0);
    // One unusable value must not spoil the rest: the width given as text is ignored and the
    // column stays as it was, while the valid chevron setting in the same dictionary is applied.
    document->setWindowStateDictionary({{QStringLiteral("expressionsDividerPos"), QStringLiteral("wide")},
                                        {QStringLiteral("chevronSyntax"), false}},
                                       false);
    EXPECT_EQ(expressions->columnWidth(0), clamped);
    EXPECT_FALSE(document->windowStateDictionary().value(QStringLiteral("chevronSyntax")).toBool());
}
