// The Apple Event Log window: one tab per script document, the toolbar's settings and run
// controls, documents closing and being renamed, the window closing and coming back.

#include "EventLogViewer.h"

#include "AppKit/Application.h"
#include "AppKit/MainMenu.h"
#include "AppKit/PrintInfo.h"
#include "AppKit/Toolbar.h"
#include "Foundation/NotificationCenter.h"

#include "support/ScratchFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#if defined(TRACELEAF_HAVE_QT_PDF)
#include <QPdfDocument>
#endif
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A fake script document that the window's tests add as tabs. The viewer hands it a log view
// through setEventLogView, and the tests then read mView to see that view's settings and text. It
// answers validation with one flag and records the run commands that reach it, so a test can tell
// what the viewer passed on from what it kept back.
class LogDocument : public QObject, public EventLogScriptDocument, public AppKit::ItemValidation {
    Q_OBJECT
public:
    explicit LogDocument(QString name) : mName(std::move(name)) {}
    QObject* documentObject() override { return this; }
    QString displayName() const override { return mName; }
    EventLogView* eventLogView() const override { return mView; }
    // Called with a view when the document gets its tab and with null when the tab goes, so mView
    // is null whenever the document has no log. Saved settings are applied only to a real view,
    // and an empty map leaves the view's defaults alone.
    void setEventLogView(EventLogView* view) override
    {
        mView = view;
        if (view && !savedState.isEmpty())
            view->restoreState(savedState);
    }
    TLOSAScriptView* editorView() const override { return nullptr; }
    QWidget* documentWindow() const override { return nullptr; }
    // The item is ignored here and in the menu version below: runnable alone decides, so a test
    // can switch all run controls at once.
    bool validateToolbarItem(AppKit::ValidatedItem&) override { return runnable; }
    bool validateMenuItem(AppKit::ValidatedItem&) override { return runnable; }

    QString mName;
    EventLogView* mView = nullptr;
    QVariantMap savedState;
    QStringList commands;
    bool runnable = true;

public slots:
    // Commands are recorded in order of arrival. There is no doPause slot, and the run controls
    // test relies on that.
    void doStepOut(QObject*) { commands << "doStepOut"; }
    void doExecute(QObject*) { commands << "doExecute"; }
};

class LogWindow : public ::testing::Test {
protected:
    // Runs once before the tests of this fixture. An application that already exists in the
    // process is used as it is; a new one is not deleted here.
    static void SetUpTestSuite()
    {
        if (!AppKit::Application::shared())
            new AppKit::Application;
    }
    // Closes the window while the test's documents still exist.
    static void CloseViewer()
    {
        // The check comes first because instance() creates a viewer when there is none, and
        // closing must not open one.
        if (EventLogViewer::hasInstance()) {
            EventLogViewer::instance()->closeWindow(nullptr);
            // Qt destroys an object given to deleteLater only when its DeferredDelete event is
            // delivered. No event loop is running at this point, so the events are sent by hand;
            // the null receiver means those of every object.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    static AppKit::ToolbarItem* Item(EventLogViewer* viewer, const QString& identifier)
    {
        for (AppKit::ToolbarItem* item : viewer->toolbar()->items())
            if (item->identifier() == identifier)
                return item;
        // Null means the toolbar has no such item, so callers assert on the result before using
        // it.
        return nullptr;
    }
};

TEST_F(LogWindow, TabsFollowTheDocuments)
{
    LogDocument one("One"), two("Two"), three("Three");
    EventLogViewer* viewer = EventLogViewer::instance();
    EXPECT_EQ(viewer->displayName(), "Apple Event Log");
    EXPECT_EQ(viewer->window()->windowTitle(), "Apple Event Log");
    EXPECT_EQ(viewer->toolbar()->identifier(), "EventLogViewer.toolbar2");
    EXPECT_FALSE(viewer->formatView()->isEnabled()) << "no tab: no settings";
    AppKit::ToolbarItem* clearItem = Item(viewer, "eventLogViewer.clear");
    ASSERT_NE(clearItem, nullptr);
    EXPECT_EQ(clearItem->toolTip(), "Clear the Apple Event log.");
    EXPECT_EQ(clearItem->paletteLabel(), "Clear Log");
    // An item's enabled state is brought up to date by this call, so it is repeated after the tabs
    // change and before the state is read again.
    viewer->toolbar()->validateVisibleItems();
    EXPECT_FALSE(clearItem->isEnabled());

    // Tabs keep the order of adding, so segment 1 is "Two", while the selection moves to the
    // latest one.
    for (LogDocument* document : {&one, &two, &three})
        viewer->addScriptDocument(document);
    EventLogTabView* tabs = viewer->tabsView();
    ASSERT_EQ(tabs->segmentCount(), 3);
    EXPECT_EQ(tabs->labelForSegment(1), "Two");
    EXPECT_EQ(viewer->eventLogDocument(), &three) << "the newest tab is shown";
    ASSERT_NE(one.mView, nullptr);
    EXPECT_TRUE(viewer->formatView()->isEnabled());
    viewer->toolbar()->validateVisibleItems();
    EXPECT_TRUE(clearItem->isEnabled());

    viewer->showScriptDocument(&one);
    EXPECT_EQ(viewer->eventLogView(), one.mView);
    // Settings go to the selected tab's view only: the first document's view changes, and the
    // second still has the source format.
    viewer->setFormat(EventLogView::kPrintFormat);
    viewer->setLogging(EventLogView::kLogEvents);
    EXPECT_EQ(one.mView->format(), EventLogView::kPrintFormat);
    EXPECT_EQ(one.mView->logging(), EventLogView::kLogEvents);
    EXPECT_EQ(two.mView->format(), EventLogView::kSourceFormat);

    // The toggles show the setting of the selected tab.
    AppKit::ToolbarItem* pretty = Item(viewer, "eventLogViewer.togglePrettyPrint");
    ASSERT_NE(pretty, nullptr);
    // Pretty print starts switched on, so the first toggle turns it off. The label names the
    // present state, not what a click would do.
    viewer->doTogglePrettyPrint(nullptr);
    EXPECT_FALSE(one.mView->prettyPrint());
    EXPECT_EQ(pretty->label(), "No Pretty Print");
    viewer->doTogglePrettyPrint(nullptr);
    EXPECT_EQ(pretty->label(), "Pretty Print");

    // Renaming retitles; closing removes the tab and shows the one the strip selects.
    two.mName = "Two Renamed";
    // Changing the name tells the viewer nothing by itself; this call makes it read displayName
    // again.
    viewer->scriptDocumentRenamed(&two);
    EXPECT_EQ(tabs->labelForSegment(1), "Two Renamed");
    // Closing reaches the viewer as a notification carrying the document, with no direct call. The
    // other two tabs go through removeScriptDocument, so both ways of removing a tab are covered.
    Foundation::NotificationCenter::defaultCenter().postNotificationName("ScriptDocumentDidCloseNotification", &one);
    EXPECT_EQ(tabs->segmentCount(), 2);
    EXPECT_EQ(one.mView, nullptr);
    EXPECT_NE(viewer->eventLogDocument(), nullptr);
    viewer->removeScriptDocument(&two);
    viewer->removeScriptDocument(&three);
    EXPECT_EQ(tabs->segmentCount(), 0);
    EXPECT_EQ(viewer->eventLogDocument(), nullptr);
    EXPECT_FALSE(viewer->formatView()->isEnabled());
    EXPECT_FALSE(viewer->loggingView()->isEnabled());
    CloseViewer();
}

// More tabs than the window is wide: the tab picked from the strip's menu of tabs comes into
// view, and a click on its neighbour there selects that one.
TEST_F(LogWindow, TheSelectedTabComesIntoViewInANarrowWindow)
{
    // The viewer gets plain pointers to the documents, so each is allocated on its own and keeps
    // its address while the vector grows.
    std::vector<std::unique_ptr<LogDocument>> documents;
    EventLogViewer* viewer = EventLogViewer::instance();
    for (int i = 1; i <= 15; ++i) {
        documents.push_back(std::make_unique<LogDocument>(QStringLiteral("Document number %1").arg(i)));
        viewer->addScriptDocument(documents.back().get());
    }
    QWidget* window = viewer->window();
    window->resize(400, 300);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EventLogTabView* tabs = viewer->tabsView();
    // The strip gives a segment's place in its own coordinates. Mapping to the window takes in
    // where the strip now lies, so the place must be asked for again after each pick.
    const auto placeInWindow = [&](int index) {
        const QRect rect = tabs->segmentRect(index).toRect();
        return QRect(tabs->mapTo(window, rect.topLeft()), rect.size());
    };
    // The menu is filled afresh each time, its actions in tab order, and the action is triggered
    // without showing the menu.
    const auto pick = [&](int index) {
        QMenu menu;
        tabs->populateMenuWithTabs(&menu);
        menu.actions().at(index)->trigger();
    };

    // The tab added last is selected at this point, so the first pick goes to the far end of the
    // strip and the next one all the way back.
    pick(0);
    EXPECT_TRUE(window->rect().contains(placeInWindow(0)));
    const int last = tabs->segmentCount() - 1;
    pick(last);
    ASSERT_EQ(tabs->selectedSegment(), last);
    EXPECT_EQ(viewer->eventLogDocument(), documents.back().get());
    const QRect shown = placeInWindow(last);
    EXPECT_TRUE(window->rect().contains(shown)) << "the selected tab lies at x " << shown.x() << " of a window "
                                                << window->width() << " wide";

    const QRect neighbour = placeInWindow(last - 1);
    ASSERT_TRUE(window->rect().contains(neighbour.center()));
    // The click goes to whichever widget lies on top at that point, as a user's click would. With
    // 15 tabs, last is 14, so the neighbour is segment 13 and document 13.
    QWidget* target = window->childAt(neighbour.center());
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(window, neighbour.center()));
    EXPECT_EQ(tabs->selectedSegment(), last - 1);
    EXPECT_EQ(viewer->eventLogDocument(), documents.at(documents.size() - 2).get());
    CloseViewer();
}

TEST_F(LogWindow, RunControlsGoToTheSelectedDocument)
{
    LogDocument document("Script");
    EventLogViewer* viewer = EventLogViewer::instance();
    // Without a tab nothing is enabled or sent.
    AppKit::MenuItem stepOut("Step Out", "doStepOut:", {});
    EXPECT_FALSE(viewer->validateMenuItem(stepOut));
    viewer->doStepOut(nullptr);

    viewer->addScriptDocument(&document);
    EXPECT_TRUE(viewer->validateMenuItem(stepOut));
    document.runnable = false;
    EXPECT_FALSE(viewer->validateMenuItem(stepOut)) << "the document decides";
    // Validation only governs whether items are enabled: called directly, the commands still reach
    // the document although runnable is false.
    viewer->doStepOut(nullptr);
    viewer->doExecute(nullptr);
    viewer->doPause(nullptr);  // the document has no such command: nothing happens
    // Just two entries: the doStepOut sent before the document had a tab left no trace.
    EXPECT_EQ(document.commands, (QStringList{"doStepOut", "doExecute"}));

    AppKit::MenuItem format("AEPrint", "doLogFormatChange:", {});
    format.setTag(EventLogView::kPrintFormat);
    viewer->doLogFormatChange(&format);
    EXPECT_EQ(document.mView->format(), EventLogView::kPrintFormat);
    // The format item is enabled although runnable is still false, so the document has no say in
    // it. Validating also sets the check mark, as the item's tag equals the view's format.
    EXPECT_TRUE(viewer->validateMenuItem(format));
    EXPECT_TRUE(format.isChecked());
    CloseViewer();
}

TEST_F(LogWindow, ClosingTheWindowForgetsTheLogsAndTheSettingsComeBack)
{
    LogDocument document("Script");
    document.savedState = {{"logging", 2}, {"format", 1}, {"prettyPrint", false}, {"appendLog", true}};
    EventLogViewer* viewer = EventLogViewer::instance();
    viewer->addScriptDocument(&document);
    document.mView->appendString("-- started\n");
    viewer->closeWindow(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(EventLogViewer::hasInstance());
    EXPECT_EQ(document.mView, nullptr);

    // A new viewer is made for the same document. Adding it applies savedState again, which holds
    // settings but no text, so the log starts empty.
    viewer = EventLogViewer::instance();
    viewer->addScriptDocument(&document);
    ASSERT_NE(document.mView, nullptr);
    EXPECT_TRUE(document.mView->toPlainText().isEmpty());
    EXPECT_EQ(document.mView->logging(), 2);
    EXPECT_EQ(document.mView->format(), 1);
    EXPECT_EQ(viewer->loggingView()->currentData().toInt(), 2);
    CloseViewer();
}


// The window's Print (File > Print goes to it) lays the selected tab's whole log out on pages
// of the printable area: into a PDF file here, without the panel, with every line on its page.
TEST_F(LogWindow, PrintingPutsTheWholeLogOnPages)
{
#if !defined(TRACELEAF_HAVE_QT_PDF)
    GTEST_SKIP() << "reading the printed text needs Qt's PDF module";
#else
    LogDocument document("Script");
    EventLogViewer* viewer = EventLogViewer::instance();
    viewer->addScriptDocument(&document);
    AppKit::MenuItem print("Print…", "printDocument:", {});
    EXPECT_TRUE(viewer->validateMenuItem(print));

    const std::filesystem::path folder = testsupport::MakeScratchFolder("log-print");
    // Prints the log as it stands; the text of each page of the PDF. Glyphs are placed one by
    // one, so the text read back has breaks between them and no spaces: it is compared without.
    auto printed = [&](const std::string& name) {
        const QString file = QString::fromStdString((folder / name).string());
        AppKit::PrintInfo info = viewer->printInfo();
        info.setSavingToPDF(file);
        // Both margins are set to 72 so that the values of 20 read after printing can only come
        // from the viewer.
        info.setTopMargin(72);
        info.setLeftMargin(72);
        viewer->setPrintInfo(info);
        viewer->printShowingPrintPanel(false);
        QPdfDocument pdf;
        // An ASSERT cannot be used in a lambda that returns a value. If loading fails there are no
        // pages to read, and the callers' checks on the page count fail too.
        EXPECT_EQ(pdf.load(file), QPdfDocument::Error::None) << name;
        QStringList pages;
        for (int page = 0; page < pdf.pageCount(); ++page)
            pages << pdf.getAllText(page).text().remove(QRegularExpression("\\s"));
        return pages;
    };

    document.mView->appendString("-- started\n\ttell application \"TextPad\"\n-- stopped\n");
    const QStringList one = printed("short.pdf");
    ASSERT_EQ(one.size(), 1);
    EXPECT_TRUE(one[0].contains("tellapplication\"TextPad\"")) << one[0].toStdString();
    // The margins are the log's own, whatever the print info had.
    EXPECT_EQ(viewer->printInfo().topMargin(), 20);
    EXPECT_EQ(viewer->printInfo().leftMargin(), 20);

    // A long log: several pages, the first line on the first, the last on the last, and every
    // numbered line once.
    document.mView->clearLog();
    constexpr int kLines = 400;
    for (int line = 1; line <= kLines; ++line)
        document.mView->appendString(QStringLiteral("\tcount every document %1\n").arg(line));
    // Entries pouring in hold the view's redraws; they come back by themselves, the log's
    // end in sight.
    viewer->window()->show();
    // Waits at most about a second, 100 times 10 ms; qWait handles events meanwhile, which lets
    // the view turn its updates on again.
    for (int wait = 0; wait < 100 && !document.mView->updatesEnabled(); ++wait)
        QTest::qWait(10);
    EXPECT_TRUE(document.mView->updatesEnabled());
    const QScrollBar* scroller = document.mView->verticalScrollBar();
    EXPECT_EQ(scroller->value(), scroller->maximum());
    // A picture of the window is saved only when the variable names a folder; unset or empty,
    // nothing is written.
    if (const QString keep = qEnvironmentVariable("TRACELEAF_SCREENSHOTS"); !keep.isEmpty()) {
        QDir().mkpath(keep);
        viewer->window()->grab().save(keep + QStringLiteral("/event-log-window.png"));
    }
    const QStringList pages = printed("long.pdf");
    ASSERT_GT(pages.size(), 2);
    // The lookahead refuses a following digit; without it "document1" would also match
    // "document10" or "document100".
    EXPECT_TRUE(pages.first().contains(QRegularExpression("document1(?!\\d)"))) << pages.first().toStdString();
    EXPECT_TRUE(pages.last().contains(QStringLiteral("document%1").arg(kLines))) << pages.last().toStdString();
    const QString all = pages.join(QString());
    for (int line = 1; line <= kLines; ++line)
        EXPECT_EQ(all.count(QRegularExpression(QStringLiteral("counteverydocument%1(?!\\d)").arg(line))), 1) << line;
    CloseViewer();
#endif
}

}  // namespace

#include "EventLogViewerTests.moc"
