// The events a script document runs its script's handlers with: the events menus with their
// history, the parameter panels on the real window, the event bar, the handler tests behind
// the menu items, and the document's tab of the Apple-event log with a real TextPad process.
// Everything runs through the real AppleScript and debugging components.

#include "Application/CurrentEventView.h"
#include "support/ProgramObjects.h"
#include "Application/MainController.h"
#include "ScriptDocument/RunEvent.h"
#include "ScriptDocument/ScriptDocument.h"
#include "ScriptDocument/ScriptModel.h"

#include "EventLogViewer.h"

#include "languages/ApplicationModel.h"
#include "languages/DebuggerComponentCalls.h"

#include "../dictionary/TextPadProcess.h"
#include "support/ScratchFolder.h"

#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/SendAppleEvent.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "AppKit/MainMenu.h"
#include "AppKit/Sheets.h"
#include "CarbonCore/FourCharCode.h"
#include "Files/Folders.h"
#include "Files/Files.h"
#include "Foundation/MainThread.h"

#include <QFileDialog>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using dictionarytest::RunMainLoopUntil;

namespace {


class RunEventTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Foundation::SetMainThread();
        testsupport::InstallAndScanComponents();
        if (!AppKit::Application::shared())
            new AppKit::Application;
        if (!gMainController) {
            // With its menus: the events menus of the Script menu are under test too.
            (new MainController)->awakeFromNib();
        }
    }
    void SetUp() override
    {
        AppKit::Alert::setTestHook([this](AppKit::Alert& alert) -> std::optional<int> {
            alerts << alert.messageText();
            return 1000;
        });
    }
    void TearDown() override
    {
        ScriptRunEvents::setEventPanelChooserForTesting(nullptr);
        AppKit::Alert::setTestHook(nullptr);
        testsupport::StopAndDeleteDocuments(documents);
        if (EventLogViewer::hasInstance()) {
            EventLogViewer::instance()->closeWindow(nullptr);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    ScriptDocument* NewDocument(const QString& source, bool withWindow = false)
    {
        auto* document = new ScriptDocument;
        documents.append(document);
        document->setSourceString(source);
        if (withWindow) {
            document->makeWindowControllers();
            QWidget* window = document->windowControllers().value(0)->window();
            window->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        }
        EXPECT_TRUE(document->ensureCompiled(true, false));
        return document;
    }
    static QWidget* Window(ScriptDocumentBase* document) { return document->windowControllers().value(0)->window(); }

    static QString ResultText(ScriptDocumentBase* document)
    {
        QString text;
        document->scriptModel()->resultDesc(typeUnicodeText).GetString(text);
        return text;
    }
    static bool WaitForEnd(ScriptDocumentBase* document)
    {
        return RunMainLoopUntil([&] { return document->isStopped(); });
    }
    // The item of a menu (top level or one submenu down) with `tag`.
    static AppKit::MenuItem* ItemWithTag(QMenu* menu, int tag)
    {
        for (QAction* action : menu->actions()) {
            if (auto* item = qobject_cast<AppKit::MenuItem*>(action); item && item->tag() == tag)
                return item;
            if (action->menu())
                if (AppKit::MenuItem* inner = ItemWithTag(action->menu(), tag))
                    return inner;
        }
        return nullptr;
    }
    static QStringList Titles(QMenu* menu)
    {
        QStringList titles;
        for (QAction* action : menu->actions())
            titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return titles;
    }
    // An open-documents event to the program itself whose direct parameter is `text`.
    static void OpenEvent(const char* text, CAEDesc& event)
    {
        ASSERT_EQ(AECreateAppleEvent(kCoreEventClass, kAEOpenDocuments, &QVX::GetSelfAddress(), kAutoGenerateReturnID,
                                     kAnyTransactionID, &event),
                  noErr);
        ASSERT_EQ(AEPutParamPtr(&event, keyDirectObject, typeUTF8Text, text, Size(strlen(text))), noErr);
    }
    // The file dialog attached to the document's window as a sheet, once it is up.
    static QFileDialog* AttachedPanel(ScriptDocumentBase* document)
    {
        QFileDialog* panel = nullptr;
        RunMainLoopUntil([&] {
            panel = qobject_cast<QFileDialog*>(AppKit::AttachedSheet(Window(document)));
            return panel && panel->isVisible();
        });
        return panel;
    }

    QList<QPointer<ScriptDocumentBase>> documents;
    QStringList alerts;
};

constexpr const char* kOpenScript = "on open theItems\n\treturn theItems\nend open\non run\n\treturn \"ran\"\nend run";

// The files a result list of aliases names, in its order: "b.txt a.txt".
QString AliasNames(const QString& result)
{
    QStringList names;
    for (const QString& part : result.split(QLatin1Char(',')))
        if (part.contains(QStringLiteral("alias ")))
            names << part.section(QLatin1Char(':'), -1).remove(QLatin1Char('"')).remove(QLatin1Char('}')).trimmed();
    return names.join(QLatin1Char(' '));
}

// The POSIX path of the item an alias descriptor names.
QString AliasPath(const CAEDescReader& alias)
{
    FSRef item{};
    alias.GetFileSpec(&item);
    char path[4096] = {};
    EXPECT_EQ(FSRefMakePath(&item, reinterpret_cast<UInt8*>(path), sizeof path), noErr);
    return QString::fromUtf8(path);
}

TEST_F(RunEventTest, TheOpenPanelRunsTheOpenHandlerWithTheChosenFiles)
{
    const fs::path folder = testsupport::MakeScratchFolder("open-panel");
    const QString a = QString::fromStdString((folder / "a.txt").string());
    const QString b = QString::fromStdString((folder / "b.txt").string());
    testsupport::WriteFileBytes(folder / "a.txt", "a");
    testsupport::WriteFileBytes(folder / "b.txt", "b");

    ScriptDocument* document = NewDocument(QString::fromUtf8(kOpenScript), true);
    // The Run button of the window's toolbar carries the events menu.
    QToolButton* runButton = document->runEventsPart().eventsPopUp(ScriptDocumentBase::EventsPopUp::Execute);
    ASSERT_NE(runButton, nullptr) << "the toolbar's Run button has no events menu";
    QMenu* menu = runButton->menu();
    ASSERT_NE(menu, nullptr);
    // No history yet: exactly the standard items, Run chosen.
    EXPECT_EQ(Titles(menu), (QStringList{"Run", "Idle", "Quit", "Open...", "Reopen", "-", "Folder Actions",
                                          "Digital Hub Actions"}));
    EXPECT_EQ(ScriptRunEvents::indexOfSelectedEventsItem(runButton), 0);

    // The user picks "Open..." in the pop-up and chooses b, then a.
    AppKit::MenuItem* open = ItemWithTag(menu, ScriptDocumentBase::kEventTagOpen);
    ASSERT_NE(open, nullptr);
    open->trigger();
    QFileDialog* panel = AttachedPanel(document);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    EXPECT_EQ(panel->labelText(QFileDialog::Accept), QStringLiteral("Run"));
    ScriptRunEvents::setEventPanelChooserForTesting([&](const QFileDialog&) { return QStringList{b, a}; });
    AppKit::EndSheet(panel, AppKit::SheetOK);
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->runEventsPart().eventHistory().size() == 1; }));
    ASSERT_TRUE(WaitForEnd(document));
    EXPECT_EQ(document->scriptModel()->errorNumber(), 0);
    EXPECT_EQ(AliasNames(document->scriptModel()->resultText()), QStringLiteral("b.txt a.txt")) << document->scriptModel()->resultText().toStdString();

    // One history entry, current, shown in the event bar and chosen in the pop-up.
    ASSERT_EQ(document->runEventsPart().eventHistory().size(), 1u);
    EXPECT_EQ(document->runEventsPart().eventHistory()[0]->eventID(), kAEOpenDocuments);
    EXPECT_EQ(document->runEventsPart().currentRunEventTag(), 0);
    CurrentEventView* bar = document->runEventsPart().currentEventView();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isBarVisible());
    EXPECT_TRUE(bar->currentEvent().startsWith(QStringLiteral("open "))) << bar->currentEvent().toStdString();
    EXPECT_EQ(Titles(menu).mid(8), (QStringList{"-", bar->currentEvent(), "-", "Clear Menu"}));
    EXPECT_EQ(ScriptRunEvents::indexOfSelectedEventsItem(runButton), 9);

    // The same event again from its history item, and through a plain Run: still one entry.
    AppKit::MenuItem* again = qobject_cast<AppKit::MenuItem*>(menu->actions().value(9));
    ASSERT_NE(again, nullptr);
    again->trigger();
    ASSERT_TRUE(WaitForEnd(document));
    document->doExecute(nullptr);
    ASSERT_TRUE(WaitForEnd(document));
    EXPECT_EQ(AliasNames(document->scriptModel()->resultText()), QStringLiteral("b.txt a.txt"));
    EXPECT_EQ(document->runEventsPart().eventHistory().size(), 1u);

    // Other files make a second entry.
    ItemWithTag(menu, ScriptDocumentBase::kEventTagOpen)->trigger();
    panel = AttachedPanel(document);
    ASSERT_NE(panel, nullptr);
    ScriptRunEvents::setEventPanelChooserForTesting([&](const QFileDialog&) { return QStringList{a}; });
    AppKit::EndSheet(panel, AppKit::SheetOK);
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->runEventsPart().eventHistory().size() == 2; }));
    ASSERT_TRUE(WaitForEnd(document));
    EXPECT_EQ(AliasNames(document->scriptModel()->resultText()), QStringLiteral("a.txt"));
    EXPECT_EQ(document->runEventsPart().currentRunEventTag(), 1);
    EXPECT_EQ(ScriptRunEvents::indexOfSelectedEventsItem(runButton), 10);

    // Cancelling leaves the current event, the history and the pop-up's choice as they were.
    const QString shown = bar->currentEvent();
    ItemWithTag(menu, ScriptDocumentBase::kEventTagOpen)->trigger();
    panel = AttachedPanel(document);
    ASSERT_NE(panel, nullptr);
    panel->reject();
    ASSERT_TRUE(RunMainLoopUntil([&] { return !AppKit::AttachedSheet(Window(document)); }));
    QTest::qWait(50);
    EXPECT_TRUE(document->isStopped());
    EXPECT_EQ(document->runEventsPart().currentRunEventTag(), 1);
    EXPECT_EQ(document->runEventsPart().eventHistory().size(), 2u);
    EXPECT_EQ(bar->currentEvent(), shown);
    EXPECT_EQ(ScriptRunEvents::indexOfSelectedEventsItem(runButton), 10);

    // A chosen file that vanished before the panel closed: nothing runs, nothing is said.
    ItemWithTag(menu, ScriptDocumentBase::kEventTagOpen)->trigger();
    panel = AttachedPanel(document);
    ASSERT_NE(panel, nullptr);
    const QString gone = QString::fromStdString((folder / "gone.txt").string());
    ScriptRunEvents::setEventPanelChooserForTesting([&](const QFileDialog&) { return QStringList{a, gone}; });
    AppKit::EndSheet(panel, AppKit::SheetOK);
    ASSERT_TRUE(RunMainLoopUntil([&] { return !AppKit::AttachedSheet(Window(document)); }));
    QTest::qWait(50);
    EXPECT_TRUE(document->isStopped());
    EXPECT_EQ(document->runEventsPart().eventHistory().size(), 2u);
    EXPECT_EQ(document->runEventsPart().currentRunEventTag(), 1);
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(QStringLiteral("; ")).toStdString();

    // Clear: Run is current, the bar hides, the menu is back to its standard items.
    AppKit::MenuItem* clear = qobject_cast<AppKit::MenuItem*>(menu->actions().last());
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->action(), QStringLiteral("doClearEventHistory:"));
    clear->trigger();
    EXPECT_TRUE(document->runEventsPart().eventHistory().empty());
    EXPECT_EQ(document->runEventsPart().currentRunEventTag(), ScriptDocumentBase::kEventTagRun);
    EXPECT_FALSE(bar->isBarVisible());
    EXPECT_EQ(menu->actions().size(), 8);
    EXPECT_EQ(ScriptRunEvents::indexOfSelectedEventsItem(runButton), 0);
}

// The language here has no terms for folder-action handlers, so these events are checked as
// the history keeps them.
TEST_F(RunEventTest, TheFolderAndItemsPanelsBuildTheirEvents)
{
    const fs::path folder = testsupport::MakeScratchFolder("folder-panel");
    testsupport::WriteFileBytes(folder / "one.txt", "1");
    testsupport::WriteFileBytes(folder / "two.txt", "2");
    const QString one = QString::fromStdString((folder / "one.txt").string());
    const QString two = QString::fromStdString((folder / "two.txt").string());
    const QString where = QString::fromStdString(folder.string());
    ScriptDocument* document = NewDocument(QStringLiteral("return 1"), true);
    document->doToggleDebugging(nullptr);
    ASSERT_TRUE(document->ensureCompiled(true, false));
    QMenu events;
    ScriptDocumentBase::buildEventsMenuBase(&events, QStringLiteral("doStepIntoWithEvent:"));

    // "Removing folder items from...": the folder of the first item and every item, in order.
    // Opened from Step Into, the panel offers to step.
    document->doStepIntoWithEvent(ItemWithTag(&events, ScriptDocumentBase::kEventTagRemovingItems));
    QFileDialog* panel = AttachedPanel(document);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(panel->labelText(QFileDialog::Accept), QStringLiteral("Step"));
    EXPECT_TRUE(panel->windowTitle().contains(QStringLiteral("removing folder items from")));
    ScriptRunEvents::setEventPanelChooserForTesting([&](const QFileDialog&) { return QStringList{two, one}; });
    AppKit::EndSheet(panel, AppKit::SheetOK);
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->runEventsPart().eventHistory().size() == 1; }));
    ASSERT_TRUE(WaitForEnd(document));
    {
        const RunEvent& entry = *document->runEventsPart().eventHistory()[0];
        EXPECT_EQ(entry.eventClass(), FOUR_CHAR_CODE("faco"));
        EXPECT_EQ(entry.eventID(), FOUR_CHAR_CODE("flos"));
        CAEDesc direct, items, item;
        CAEDescReader(entry.event()).GetProperty(keyDirectObject, direct);
        EXPECT_EQ(direct.GetType(), typeAlias);
        EXPECT_EQ(AliasPath(direct), where);
        CAEDescReader(entry.event()).GetProperty(FOUR_CHAR_CODE("flst"), items);
        ASSERT_EQ(items.CountItems(), 2);
        items.GetItem(1, item);
        EXPECT_EQ(AliasPath(item), two);
        items.GetItem(2, item);
        EXPECT_EQ(AliasPath(item), one);
    }

    // "Opening folder...": a folder-only panel with the chosen folder as direct parameter.
    document->doExecuteWithEvent(ItemWithTag(&events, ScriptDocumentBase::kEventTagOpeningFolder));
    panel = AttachedPanel(document);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->fileMode(), QFileDialog::Directory);
    EXPECT_EQ(panel->labelText(QFileDialog::Accept), QStringLiteral("Run"));
    ScriptRunEvents::setEventPanelChooserForTesting([&](const QFileDialog&) { return QStringList{where}; });
    AppKit::EndSheet(panel, AppKit::SheetOK);
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->runEventsPart().eventHistory().size() == 2; }));
    ASSERT_TRUE(WaitForEnd(document));
    const RunEvent& opening = *document->runEventsPart().eventHistory()[1];
    EXPECT_EQ(opening.eventID(), FOUR_CHAR_CODE("fopn"));
    CAEDesc direct;
    CAEDescReader(opening.event()).GetProperty(keyDirectObject, direct);
    EXPECT_EQ(AliasPath(direct), where);
    EXPECT_EQ(document->runEventsPart().currentRunEventTag(), 1);
}

TEST_F(RunEventTest, APanelOpenedFromStepIntoStopsAtTheFirstStatementAndNeverTraces)
{
    const fs::path folder = testsupport::MakeScratchFolder("step-panel");
    testsupport::WriteFileBytes(folder / "c.txt", "c");
    const QString c = QString::fromStdString((folder / "c.txt").string());
    ScriptDocument* document = NewDocument(QString::fromUtf8(kOpenScript), true);
    document->doToggleDebugging(nullptr);
    ASSERT_TRUE(document->ensureCompiled(true, false));
    QMenu events;
    ScriptDocumentBase::buildEventsMenuBase(&events, QStringLiteral("doStepIntoWithEvent:"));
    document->doStepIntoWithEvent(ItemWithTag(&events, ScriptDocumentBase::kEventTagOpen));
    QFileDialog* panel = AttachedPanel(document);
    ASSERT_NE(panel, nullptr);
    ScriptRunEvents::setEventPanelChooserForTesting([&](const QFileDialog&) { return QStringList{c}; });
    AppKit::EndSheet(panel, AppKit::SheetOK);
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->state() == kStatePaused || document->isStopped(); }));
    ASSERT_EQ(document->state(), kStatePaused);
    EXPECT_FALSE(document->run().showTraceSpeed);
    document->doExecute(nullptr);
    ASSERT_TRUE(WaitForEnd(document));
    EXPECT_EQ(AliasNames(document->scriptModel()->resultText()), QStringLiteral("c.txt"));
}

TEST_F(RunEventTest, AHistoryItemFromBeforeAClearDoesNothing)
{
    ScriptDocument* document =
        NewDocument(QStringLiteral("on open x\n\treturn \"opened \" & x\nend open\non run\n\treturn \"ran\"\nend run"));
    CAEDesc first;
    OpenEvent("first", first);
    document->doExecuteEvent(first, false, false, true);
    ASSERT_TRUE(WaitForEnd(document));
    EXPECT_EQ(ResultText(document), QStringLiteral("opened first"));

    // The application's Run Handler menu as it opens for the front script: the standard
    // items, then the history.
    document->becameCurrent();
    QMenu& menu = *gMainController->executeMenu();
    const QString action = QStringLiteral("doExecuteWithEvent:");
    const int base = gMainController->executeMenuItems();
    ASSERT_EQ(base, 8);
    emit menu.aboutToShow();
    ASSERT_EQ(menu.actions().size(), base + 4);
    QPointer<AppKit::MenuItem> stale = qobject_cast<AppKit::MenuItem*>(menu.actions().value(base + 1));
    ASSERT_NE(stale, nullptr);
    EXPECT_EQ(stale->text(), QStringLiteral("open \"first\""));
    EXPECT_TRUE(stale->isEnabled());
    EXPECT_TRUE(stale->isChecked());
    EXPECT_TRUE(menu.actions().value(base)->isSeparator());
    EXPECT_EQ(menu.actions().value(base + 3)->text(), QStringLiteral("Clear Menu"));

    // The history is cleared while the menu keeps its items (application menus are refilled
    // only when they open again): the old item names nothing and runs nothing.
    document->doClearEventHistory(nullptr);
    EXPECT_EQ(document->runEventsPart().runEventForItem(stale), nullptr);
    EXPECT_FALSE(document->runEventsPart().canRunEventItem(stale));
    document->doExecuteWithEvent(stale);
    EXPECT_TRUE(document->isStopped());
    EXPECT_EQ(document->runEventsPart().currentRunEventTag(), ScriptDocumentBase::kEventTagRun);

    // Nor does it name the new entry that takes the old one's place.
    CAEDesc second;
    OpenEvent("second", second);
    document->doExecuteEvent(second, false, false, true);
    ASSERT_TRUE(WaitForEnd(document));
    ASSERT_EQ(document->runEventsPart().eventHistory().size(), 1u);
    EXPECT_EQ(document->runEventsPart().runEventForItem(stale), nullptr);
    document->doExecuteWithEvent(stale);
    EXPECT_TRUE(document->isStopped());
    EXPECT_EQ(ResultText(document), QStringLiteral("opened second"));

    // Refilled, the menu names the live entry; with an empty history it holds the base only.
    emit menu.aboutToShow();
    EXPECT_EQ(menu.actions().value(base + 1)->text(), QStringLiteral("open \"second\""));
    EXPECT_NE(document->runEventsPart().runEventForItem(menu.actions().value(base + 1)), nullptr);
    document->doClearEventHistory(nullptr);
    emit menu.aboutToShow();
    EXPECT_EQ(menu.actions().size(), base);
}

TEST_F(RunEventTest, PlainEventsNeverEnterTheHistoryButBecomeCurrent)
{
    ScriptDocument* document = NewDocument(
        QStringLiteral("on idle\n\treturn 7\nend idle\non quit\n\treturn \"bye\"\nend quit\nreturn \"ran\""), true);
    QMenu events;
    ScriptDocumentBase::buildEventsMenuBase(&events, QStringLiteral("doExecuteWithEvent:"));
    struct Case {
        int tag;
        const char* result;
        bool barShown;
    };
    for (const Case& c : {Case{ScriptDocumentBase::kEventTagIdle, "7", true},
                          Case{ScriptDocumentBase::kEventTagQuit, "bye", true},
                          Case{ScriptDocumentBase::kEventTagRun, "ran", false}}) {
        document->doExecuteWithEvent(ItemWithTag(&events, c.tag));
        ASSERT_TRUE(WaitForEnd(document)) << c.tag;
        EXPECT_EQ(ResultText(document), QString::fromUtf8(c.result)) << c.tag;
        EXPECT_EQ(document->runEventsPart().currentRunEventTag(), c.tag);
        EXPECT_EQ(document->runEventsPart().currentEventView()->isBarVisible(), c.barShown) << c.tag;
        EXPECT_TRUE(document->runEventsPart().eventHistory().empty()) << c.tag;
    }
    // A recompiled script without the current event's handler falls back to Run.
    document->doExecuteWithEvent(ItemWithTag(&events, ScriptDocumentBase::kEventTagIdle));
    ASSERT_TRUE(WaitForEnd(document));
    document->setSourceString(QStringLiteral("return \"ran\""));
    ASSERT_TRUE(document->ensureCompiled(true, false));
    EXPECT_EQ(document->runEventsPart().currentRunEventTag(), ScriptDocumentBase::kEventTagRun);
    EXPECT_FALSE(document->runEventsPart().currentEventView()->isBarVisible());
}

// Each standard item is enabled exactly when the script has the handler for its event.
TEST_F(RunEventTest, EachStandardItemIsEnabledByItsHandler)
{
    struct Case {
        int tag;
        const char* handler;  // null: always enabled
    };
    const Case cases[] = {
        {-2, nullptr},
        {-3, "on idle\nend idle"},
        {-4, "on quit\nend quit"},
        {-5, "on open x\nend open"},
        {-6, "on reopen\nend reopen"},
        // The language has no terms for these handlers: no script has them.
        {-10, ""}, {-11, ""}, {-12, ""}, {-13, ""}, {-20, ""}, {-21, ""}, {-22, ""}, {-23, ""}, {-24, ""},
        {-30, ""}, {-31, ""}, {-32, ""}, {-33, ""}, {-40, ""},
    };
    ScriptDocument* without = NewDocument(QStringLiteral("return 1"));
    for (const Case& c : cases) {
        EXPECT_EQ(without->runEventsPart().hasHandlerForEventTag(c.tag), c.handler == nullptr) << c.tag;
        if (c.handler && !*c.handler)
            continue;
        ScriptDocument* with = NewDocument(QString::fromUtf8(c.handler ? c.handler : "return 1"));
        ASSERT_TRUE(with->isCompiled()) << c.tag;
        EXPECT_TRUE(with->runEventsPart().hasHandlerForEventTag(c.tag)) << c.tag;
        // Only its own handler: the others stay disabled.
        for (const Case& other : cases) {
            if (other.handler && other.tag != c.tag) {
                EXPECT_FALSE(with->runEventsPart().hasHandlerForEventTag(other.tag)) << c.tag << " " << other.tag;
            }
        }
    }
    // Tags without a row never are; a menu item follows its tag and the run state.
    for (const int tag : {0, 1, -7, -14, -25, -34, -41})
        EXPECT_FALSE(without->runEventsPart().hasHandlerForEventTag(tag)) << tag;
    ScriptDocument* idler = NewDocument(QStringLiteral("on idle\n\trepeat\n\tend repeat\nend idle"));
    QMenu events;
    ScriptDocumentBase::buildEventsMenuBase(&events, QStringLiteral("doTraceWithEvent:"));
    AppKit::MenuItem* idle = ItemWithTag(&events, ScriptDocumentBase::kEventTagIdle);
    EXPECT_TRUE(idler->validateUserInterfaceItem(*idle));
    EXPECT_FALSE(without->validateUserInterfaceItem(*idle));
    idler->doExecuteWithEvent(idle);
    EXPECT_EQ(idler->state(), kStateRunning);
    EXPECT_FALSE(idler->validateUserInterfaceItem(*ItemWithTag(&events, ScriptDocumentBase::kEventTagRun)));

    // The handler queries: the null event always counts as handled; no script, no handler.
    EXPECT_TRUE(without->hasHandlerForEvent(CAEDesc()));
    auto* uncompiled = new ScriptDocument;
    documents.append(uncompiled);
    uncompiled->setSourceString(QStringLiteral("on quit\nend quit"));
    EXPECT_FALSE(uncompiled->hasQuitHandler());
    EXPECT_TRUE(uncompiled->hasHandlerForEvent(CAEDesc()));
}

TEST_F(RunEventTest, TheEventLogTabShowsTheEventsSentToTextPadAndTheirReplies)
{
    dictionarytest::TextPadProcess textPad;
    textPad.Start();
    // The log window exists first: a script window that opens later gets its tab.
    EventLogViewer* viewer = EventLogViewer::instance();
    ScriptDocument* document = NewDocument(
        QStringLiteral("tell application \"TextPad\"\n\tmake new document\n\tcount documents\nend tell"), true);
    EventLogView* log = document->eventLogView();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(viewer->eventLogDocument(), static_cast<EventLogScriptDocument*>(document));

    document->doExecute(nullptr);
    ASSERT_TRUE(WaitForEnd(document));
    ASSERT_EQ(document->scriptModel()->errorNumber(), 0);
    const QString text = log->toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("-- started\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("tell application \"TextPad\""))) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("make new document")), 1) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("count every document")), 1) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("-->")), 2) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("-- stopped\n\n\n"))) << text.toStdString();
    ASSERT_EQ(document->eventLogPart().eventLog().size(), 2);
    EXPECT_TRUE(document->eventLogPart().eventLog()[0].replied);

    // The log's settings go through the window to the document's tab and stay with the
    // document when the tab goes.
    const bool appending = log->appendLog();
    document->doToggleAppendLog(nullptr);
    EXPECT_EQ(log->appendLog(), !appending);
    EXPECT_EQ(document->eventLogPart().eventLogState(), log->saveState());
    AppKit::MenuItem printForm(QStringLiteral("Print Form"), QStringLiteral("doLogFormatChange:"));
    printForm.setTag(EventLogView::kPrintFormat);
    document->doLogFormatChange(&printForm);
    EXPECT_EQ(log->format(), EventLogView::kPrintFormat);
    AppKit::MenuItem eventsOnly(QStringLiteral("Events"), QStringLiteral("doLogLoggingChange:"));
    eventsOnly.setTag(EventLogView::kLogEvents);
    document->doLogLoggingChange(&eventsOnly);
    EXPECT_EQ(log->logging(), EventLogView::kLogEvents);
    const QVariantMap kept = log->saveState();
    EXPECT_EQ(document->windowStateDictionary().value(QStringLiteral("eventLogState")).toMap(), kept);
    viewer->removeScriptDocument(document);
    EXPECT_EQ(document->eventLogView(), nullptr);
    EXPECT_EQ(document->eventLogPart().eventLogState(), kept);

    // Without a tab the records are dropped all the same.
    document->doExecute(nullptr);
    ASSERT_TRUE(WaitForEnd(document));
    EXPECT_EQ(document->eventLogPart().eventLog().size(), 4);
    EXPECT_TRUE(document->scriptModel()->CopyEventLog().empty());
}

// A script's log command writes its comment into the document's tab of the event log as the
// script runs; stop log silences the events after it (not the comments) until start log.
TEST_F(RunEventTest, LogCommentsOfARunAppearInTheEventLogTab)
{
    dictionarytest::TextPadProcess textPad;
    textPad.Start();
    EventLogViewer* viewer = EventLogViewer::instance();
    ScriptDocument* document = NewDocument(QStringLiteral("log \"hello\"\n"
                                                          "stop log\n"
                                                          "tell application \"TextPad\" to count documents\n"
                                                          "log {1, \"two\"}\n"
                                                          "start log\n"
                                                          "tell application \"TextPad\" to count documents\n"
                                                          "log \"done\""),
        true);
    ASSERT_EQ(viewer->eventLogDocument(), static_cast<EventLogScriptDocument*>(document));
    EventLogView* log = document->eventLogView();
    ASSERT_NE(log, nullptr);

    document->doExecute(nullptr);
    ASSERT_TRUE(WaitForEnd(document));
    ASSERT_EQ(document->scriptModel()->errorNumber(), 0);
    const QString text = log->toPlainText();
    const qsizetype hello = text.indexOf(QStringLiteral("(*hello*)\n"));
    const qsizetype list = text.indexOf(QStringLiteral("(*1, two*)\n"));
    const qsizetype done = text.indexOf(QStringLiteral("(*done*)\n"));
    EXPECT_GE(hello, 0) << text.toStdString();
    EXPECT_GT(list, hello) << text.toStdString();
    EXPECT_GT(done, list) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("stop log")), 1) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("start log")), 1) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("count every document")), 1) << text.toStdString();
}

TEST_F(RunEventTest, LogSettingCommandsWaitForTheLogWindow)
{
    ScriptDocument* document = NewDocument(QStringLiteral("return 1"), true);
    ASSERT_FALSE(EventLogViewer::hasInstance());
    document->doToggleAppendLog(nullptr);
    document->doLogFormatChange(nullptr);
    document->doLogLoggingChange(nullptr);
    EXPECT_FALSE(EventLogViewer::hasInstance());
    document->doToggleAppleEventLog(nullptr);
    ASSERT_TRUE(EventLogViewer::hasInstance());
    EXPECT_NE(document->eventLogView(), nullptr);
}

}  // namespace
