// The Apple Event Log window: one tab per script document, the toolbar's settings and run
// controls, documents closing and being renamed, the window closing and coming back.

#include "EventLogViewer.h"

#include "AppKit/Application.h"
#include "AppKit/MainMenu.h"
#include "AppKit/PrintInfo.h"
#include "AppKit/Toolbar.h"
#include "Foundation/NotificationCenter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class LogDocument : public QObject, public EventLogScriptDocument, public AppKit::ItemValidation {
    Q_OBJECT
public:
    explicit LogDocument(QString name) : mName(std::move(name)) {}
    QObject* documentObject() override { return this; }
    QString displayName() const override { return mName; }
    EventLogView* eventLogView() const override { return mView; }
    void setEventLogView(EventLogView* view) override
    {
        mView = view;
        if (view && !savedState.isEmpty())
            view->restoreState(savedState);
    }
    TLOSAScriptView* editorView() const override { return nullptr; }
    QWidget* documentWindow() const override { return nullptr; }
    bool validateToolbarItem(AppKit::ValidatedItem&) override { return runnable; }
    bool validateMenuItem(AppKit::ValidatedItem&) override { return runnable; }

    QString mName;
    EventLogView* mView = nullptr;
    QVariantMap savedState;
    QStringList commands;
    bool runnable = true;

public slots:
    void doStepOut(QObject*) { commands << "doStepOut"; }
    void doExecute(QObject*) { commands << "doExecute"; }
};

class LogWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!AppKit::Application::shared())
            new AppKit::Application;
    }
    // Closes the window while the test's documents still exist.
    static void CloseViewer()
    {
        if (EventLogViewer::hasInstance()) {
            EventLogViewer::instance()->closeWindow(nullptr);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    static AppKit::ToolbarItem* Item(EventLogViewer* viewer, const QString& identifier)
    {
        for (AppKit::ToolbarItem* item : viewer->toolbar()->items())
            if (item->identifier() == identifier)
                return item;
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
    viewer->toolbar()->validateVisibleItems();
    EXPECT_FALSE(clearItem->isEnabled());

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
    viewer->setFormat(EventLogView::kPrintFormat);
    viewer->setLogging(EventLogView::kLogEvents);
    EXPECT_EQ(one.mView->format(), EventLogView::kPrintFormat);
    EXPECT_EQ(one.mView->logging(), EventLogView::kLogEvents);
    EXPECT_EQ(two.mView->format(), EventLogView::kSourceFormat);

    // The toggles show the setting of the selected tab.
    AppKit::ToolbarItem* pretty = Item(viewer, "eventLogViewer.togglePrettyPrint");
    ASSERT_NE(pretty, nullptr);
    viewer->doTogglePrettyPrint(nullptr);
    EXPECT_FALSE(one.mView->prettyPrint());
    EXPECT_EQ(pretty->label(), "No Pretty Print");
    viewer->doTogglePrettyPrint(nullptr);
    EXPECT_EQ(pretty->label(), "Pretty Print");

    // Renaming retitles; closing removes the tab and shows the one the strip selects.
    two.mName = "Two Renamed";
    viewer->scriptDocumentRenamed(&two);
    EXPECT_EQ(tabs->labelForSegment(1), "Two Renamed");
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
    viewer->doStepOut(nullptr);
    viewer->doExecute(nullptr);
    viewer->doPause(nullptr);  // the document has no such command: nothing happens
    EXPECT_EQ(document.commands, (QStringList{"doStepOut", "doExecute"}));

    AppKit::MenuItem format("AEPrint", "doLogFormatChange:", {});
    format.setTag(EventLogView::kPrintFormat);
    viewer->doLogFormatChange(&format);
    EXPECT_EQ(document.mView->format(), EventLogView::kPrintFormat);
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

    viewer = EventLogViewer::instance();
    viewer->addScriptDocument(&document);
    ASSERT_NE(document.mView, nullptr);
    EXPECT_TRUE(document.mView->toPlainText().isEmpty());
    EXPECT_EQ(document.mView->logging(), 2);
    EXPECT_EQ(document.mView->format(), 1);
    EXPECT_EQ(viewer->loggingView()->currentData().toInt(), 2);
    CloseViewer();
}

}  // namespace

#include "EventLogViewerTests.moc"
