// The Windows palette and the Window menu over real script documents in the program's script
// windows: order, edited marks, run-state badges, the selection when windows leave, the
// buttons, the icons setting, tool tips and the context menu.
#include "PaletteFixture.h"

#include "Palettes/WindowsPaletteController.h"

#include "Application/MainController.h"
#include "PellamKit/Application/PellamApplication.h"
#include "ScriptDocument/ExternalScriptDocument.h"
#include "ScriptDocument/XTLOSAScriptModel.h"
#include "CResultBrowserItem.h"
#include "ValueViewer.h"
#include "EventLogViewer.h"
#include "PellamKit/Application/PellamDocumentController.h"
#include "PellamKit/DictionaryViewer/ApplicationViewer.h"

#include "../dictionary/TextPadProcess.h"
#include "support/ScratchFolder.h"

#include "Views/SmallViews/QVXFocusRectScrollView.h"

#include "AppKit/MainMenu.h"
#include "AppKit/WindowController.h"
#include "CarbonCore/KeyModifiers.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "CocoaAdditions/QVXUserDefaultsAdditions.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

using namespace palettetest;
using dictionarytest::RunMainLoopUntil;

namespace {

class WindowsPaletteTest : public PaletteTest {
protected:
    void SetUp() override
    {
        PaletteTest::SetUp();
        Foundation::UserDefaults::standardUserDefaults().setBool(QStringLiteral("PrefShowWindowsPaletteIcons"), true);
        Foundation::UserDefaults::standardUserDefaults().setBool(QStringLiteral("PrefInspectorToolTips"), true);
    }
    void TearDown() override
    {
        palette.reset();
        PaletteTest::TearDown();
    }

    WindowsPaletteController* Palette()
    {
        if (!palette) {
            palette = std::make_unique<WindowsPaletteController>();
            palette->view();
        }
        return palette.get();
    }
    QStringList Rows()
    {
        QStringList rows;
        WindowsTableView* table = Palette()->windowsView();
        for (int row = 0; row < table->windows().size(); ++row)
            rows << table->rowText(row);
        return rows;
    }
    QString Selected() { return Palette()->windowsView()->rowText(Palette()->windowsView()->selectedRow()); }
    // Run, Stop, Save, Print, Close as "RSVPC" with "-" for a disabled button.
    QString Buttons()
    {
        const QPushButton* buttons[] = {Palette()->runButton(), Palette()->stopButton(), Palette()->saveButton(),
                                        Palette()->printButton(), Palette()->closeButton()};
        const char* letters = "RSVPC";
        QString text;
        for (int i = 0; i < 5; ++i)
            text += buttons[i]->isEnabled() ? QChar::fromLatin1(letters[i]) : QLatin1Char('-');
        return text;
    }
    // Selects the row of the window titled `title` (edited or not).
    void Select(const QString& title)
    {
        WindowsTableView* table = Palette()->windowsView();
        for (int row = 0; row < table->windows().size(); ++row)
            if (table->rowText(row) == title || table->rowText(row) == QStringLiteral("\u2022 ") + title)
                table->selectRow(row);
        ASSERT_TRUE(Selected().endsWith(title)) << Selected().toStdString();
    }

    std::unique_ptr<WindowsPaletteController> palette;
};

TEST_F(WindowsPaletteTest, ListsSortedMarksEditsAndMovesTheSelectionWhenWindowsLeave)
{
    ScriptDocument* b = NewScript(QStringLiteral("1"), QStringLiteral("b.applescript"));
    // Windows on screen before the palette's first view are taken from the window list.
    Palette();
    ScriptDocument* a = NewScript(QStringLiteral("2"), QStringLiteral("A.applescript"));
    Select(QStringLiteral("b.applescript"));
    ScriptDocument* c = NewScript(QStringLiteral("3"), QStringLiteral("c.applescript"));
    EXPECT_EQ(Rows(), QStringList({"A.applescript", "b.applescript", "c.applescript"}));
    // A new window keeps the selection where the selected window now stands.
    EXPECT_EQ(Selected(), QStringLiteral("b.applescript"));

    b->makeDirty();
    EXPECT_EQ(Rows().at(1), QStringLiteral("\u2022 b.applescript"));
    b->updateChangeCount(AppKit::Document::ChangeCleared);  // what a save does
    EXPECT_EQ(Rows().at(1), QStringLiteral("b.applescript"));

    // The selected window in the middle leaves: the next one moves into its row.
    WindowOf(b)->orderOut(nullptr);
    EXPECT_EQ(Rows(), QStringList({"A.applescript", "c.applescript"}));
    EXPECT_EQ(Selected(), QStringLiteral("c.applescript"));
    // The selected last row leaves: the row above is selected.
    WindowOf(c)->orderOut(nullptr);
    EXPECT_EQ(Selected(), QStringLiteral("A.applescript"));
    // A window above the selected one leaves: the row number stays.
    WindowOf(b)->orderFront(nullptr);
    WindowOf(c)->orderFront(nullptr);
    Select(QStringLiteral("b.applescript"));
    WindowOf(a)->orderOut(nullptr);
    EXPECT_EQ(Selected(), QStringLiteral("c.applescript"));
    WindowOf(b)->orderOut(nullptr);
    EXPECT_EQ(Selected(), QStringLiteral("c.applescript"));
    // The only window leaves: nothing selected, every button off.
    WindowOf(c)->orderOut(nullptr);
    EXPECT_TRUE(Rows().isEmpty());
    EXPECT_EQ(Palette()->windowsView()->selectedRow(), -1);
    EXPECT_EQ(Buttons(), QStringLiteral("-----"));
    // A window that is closed leaves the list for good.
    WindowOf(a)->orderFront(nullptr);
    EXPECT_EQ(Rows(), QStringList({"A.applescript"}));
    WindowOf(a)->closeWithoutAsking();
    EXPECT_TRUE(Rows().isEmpty());
}

// A script another program handed over is listed like any script window, and leaves with it.
TEST_F(WindowsPaletteTest, ListsTheWindowsOfScriptsAnotherProgramHandedOver)
{
    Palette();
    QPointer<ExternalScriptDocument> owned = new NOMExternalScriptDocument(false);
    owned->makeWindowControllers();
    owned->showWindows();
    EXPECT_TRUE(Rows().contains(owned->displayName())) << Rows().join(QLatin1Char('|')).toStdString();
    // Save is the document's own: an owned script's goes to its owner, and a script handed
    // over to be debugged has none.
    Select(owned->displayName());
    EXPECT_EQ(Buttons().at(2), QLatin1Char('V'));
    QPointer<ExternalScriptDocument> debugged = new ExternalScriptDocument(true);
    debugged->makeWindowControllers();
    debugged->showWindows();
    Select(debugged->displayName());
    EXPECT_EQ(Buttons().at(2), QLatin1Char('-'));
    debugged->close();
    owned->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Rows().isEmpty()) << Rows().join(QLatin1Char('|')).toStdString();
}

TEST_F(WindowsPaletteTest, BadgesAndButtonsFollowTheRunState)
{
    ScriptDocument* looping = NewScript(QStringLiteral("set n to 0\nrepeat\n\tset n to n + 1\nend repeat\n"), QStringLiteral("loop.applescript"));
    ScriptDocument* paused = NewScript(QStringLiteral("set x to 1\nset y to 2\nreturn y\n"), QStringLiteral("pause.applescript"));
    // A window without a script document, as a dictionary window.
    auto* plain = new WindowsPaletteWindow;
    plain->setWindowTitle(QStringLiteral("TextPad"));
    plain->show();
    WindowsTableView* table = Palette()->windowsView();

    Select(QStringLiteral("loop.applescript"));
    EXPECT_EQ(Buttons(), QStringLiteral("R-VPC"));
    EXPECT_EQ(table->rowBadgeName(table->selectedRow()), QString());

    looping->doExecute(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return looping->state() == kStateRunning; }));
    // The refresh of the selected window brings the buttons along.
    EXPECT_EQ(Buttons(), QStringLiteral("-SVPC"));
    EXPECT_EQ(table->rowBadgeName(table->selectedRow()), QStringLiteral("Running16"));

    paused->doToggleDebugging(nullptr);
    ASSERT_TRUE(paused->ensureCompiled(true, false));
    paused->editorModel()->setParagraphBP(1, kParagraphBP);
    paused->doExecute(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return paused->state() == kStatePaused || paused->isStopped(); }));
    ASSERT_EQ(paused->state(), kStatePaused);
    Select(QStringLiteral("pause.applescript"));
    EXPECT_EQ(table->rowBadgeName(table->selectedRow()), QStringLiteral("Paused16"));
    EXPECT_EQ(Buttons(), QStringLiteral("RSVPC"));

    // Stop from the palette ends the paused run.
    Palette()->stopButton()->click();
    ASSERT_TRUE(RunMainLoopUntil([&] { return paused->isStopped(); }));
    EXPECT_EQ(table->rowBadgeName(table->selectedRow()), QString());
    EXPECT_EQ(Buttons(), QStringLiteral("R-VPC"));

    Select(QStringLiteral("TextPad"));
    EXPECT_EQ(plain->state(), 0);
    EXPECT_EQ(Buttons(), QStringLiteral("---PC"));
    Palette()->closeButton()->click();
    EXPECT_FALSE(plain->isVisible());

    StopAndWait(looping);
    delete plain;
}

TEST_F(WindowsPaletteTest, RunFromThePaletteTracesWithOption)
{
    ScriptDocument* script = NewScript(QStringLiteral("set x to 1\nset y to 2\nset z to 3\n"), QStringLiteral("trace.applescript"));
    script->doToggleDebugging(nullptr);
    ASSERT_TRUE(script->ensureCompiled(true, false));
    script->runControl().setTraceSpeed(0.0);
    Select(QStringLiteral("trace.applescript"));
    CarbonCore::SetKeyModifierSource([] { return UInt32(optionKey); });
    Palette()->runButton()->click();
    CarbonCore::SetKeyModifierSource({});
    // A traced run waits between its steps.
    ASSERT_TRUE(RunMainLoopUntil([&] { return script->state() == kStateTraceWait || script->isStopped(); }));
    EXPECT_EQ(script->state(), kStateTraceWait);
    EXPECT_EQ(Palette()->windowsView()->rowBadgeName(0), QStringLiteral("Running16"));
    StopAndWait(script);
}

TEST_F(WindowsPaletteTest, IconsToolTipsAndTheContextMenu)
{
    ScriptDocument* untitled = NewScript(QStringLiteral("1"));
    ScriptDocument* saved = NewScript(QStringLiteral("2"), QStringLiteral("saved.applescript"), true);
    // A file in the home folder, whose path the tool tip shortens.
    const QString home = QDir::homePath() + QStringLiteral("/saved.applescript");
    testsupport::WriteFileBytes(home.toStdString(), "2");
    saved->setFileURL(QUrl::fromLocalFile(home));
    WindowsTableView* table = Palette()->windowsView();
    ASSERT_EQ(Rows(), QStringList({"saved.applescript", "Untitled"}));

    // The untitled script: the generic document icon, no tool tip, no reveal.
    QMenu* menu = table->menuForRow(1);
    EXPECT_FALSE(table->rowIcon(1).isNull());
    EXPECT_EQ(table->rowToolTip(1), QString());
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions().at(0)->text(), QStringLiteral("Show in File Manager"));
    EXPECT_FALSE(menu->actions().at(0)->isEnabled());
    EXPECT_EQ(menu->actions().at(2)->text(), QStringLiteral("Hide Icons"));
    delete menu;

    // The saved script: its file's icon, its path from the home folder, reveal on.
    menu = table->menuForRow(0);
    EXPECT_FALSE(table->rowIcon(0).isNull());
    const QString path = saved->fileURL().toLocalFile();
    ASSERT_TRUE(path.startsWith(QDir::homePath() + QLatin1Char('/')));
    EXPECT_EQ(table->rowToolTip(0), QStringLiteral("~") + path.mid(QDir::homePath().size()));
    EXPECT_TRUE(menu->actions().at(0)->isEnabled());

    // Hiding the icons hides the badges too and is kept at once.
    qobject_cast<AppKit::MenuItem*>(menu->actions().at(2))->performAction();
    delete menu;
    EXPECT_FALSE(Foundation::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("PrefShowWindowsPaletteIcons")));
    EXPECT_TRUE(table->rowIcon(0).isNull());
    menu = table->menuForRow(0);
    EXPECT_EQ(menu->actions().at(2)->text(), QStringLiteral("Show Icons"));
    qobject_cast<AppKit::MenuItem*>(menu->actions().at(2))->performAction();
    delete menu;
    EXPECT_TRUE(Foundation::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("PrefShowWindowsPaletteIcons")));

    // The palette's own state goes under "windowsInspector" and comes back.
    table->setShowIcons(false);
    Palette()->saveState();
    table->setShowIcons(true);
    Palette()->restoreState();
    EXPECT_FALSE(table->showIcons());

    // Tool tips follow their setting.
    Foundation::UserDefaults::standardUserDefaults().setBool(QStringLiteral("PrefInspectorToolTips"), false);
    EXPECT_EQ(table->rowToolTip(0), QString());
    (void)untitled;
}

TEST_F(WindowsPaletteTest, RowsAreNeverLowerThanSixteenPoints)
{
    Palette();
    auto& defaults = Foundation::UserDefaults::standardUserDefaults();
    for (int size : {4, 24}) {
        QFont font = QApplication::font();
        font.setPixelSize(size);
        QVX::SetFont(defaults, font, QStringLiteral("PrefInspectorFont"));
        Foundation::NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("kPrefInspectorFontChanged"), &defaults);
        const int height = Palette()->windowsView()->verticalHeader()->defaultSectionSize();
        EXPECT_GE(height, 16) << size;
        EXPECT_GE(height, QFontMetrics(font).height()) << size;
    }
}

TEST_F(WindowsPaletteTest, ScriptWindowAnnouncesOnlyRealFirstResponderChanges)
{
    ScriptDocument* script = NewScript(QStringLiteral("1"));
    ScriptWindow* window = WindowOf(script);
    auto* first = new QLineEdit(window);
    auto* second = new QLineEdit(window);
    window->makeFirstResponder(first);
    QList<QVariantMap> seen;
    const auto token = Foundation::NotificationCenter::defaultCenter().addObserver(
        nullptr, QVXFocusRectScrollViewResponderChanged, nullptr,
        [&](const Foundation::Notification& note) {
            QVariantMap info = note.userInfo;
            info.insert(QStringLiteral("object"), QVariant::fromValue(const_cast<void*>(note.object)));
            seen << info;
        });
    window->makeFirstResponder(first);
    EXPECT_TRUE(seen.isEmpty());
    window->makeFirstResponder(second);
    Foundation::NotificationCenter::defaultCenter().removeObserver(token);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].value(QStringLiteral("object")).value<void*>(), static_cast<void*>(second));
    EXPECT_EQ(seen[0].value(QStringLiteral("oldResponder")).value<QObject*>(), first);
}

TEST_F(WindowsPaletteTest, ListsDictionaryLogAndViewerWindowsWithoutTheScriptCommands)
{
    Palette();
    dictionarytest::TextPadProcess textPad;  // installed, not started
    auto* controller = qobject_cast<PellamDocumentController*>(shell->documents());
    ASSERT_NE(controller, nullptr);
    ApplicationViewer* dictionary = controller->openDictionaryFromFileSpec(textPad.Application(), true);
    ASSERT_NE(dictionary, nullptr);
    EventLogViewer* log = EventLogViewer::instance();
    log->showWindow(nullptr);
    const QString logTitle = log->displayName();
    // A script in the program's own window, with its result in a viewer window.
    auto* owner = new ScriptDocument;
    documents.append(owner);
    shell->documents()->addDocument(owner);
    owner->setSourceString(QStringLiteral("return {1, 2}"));
    owner->setFileURL(QUrl::fromLocalFile(QString::fromStdString((scratch / "m").string())));
    owner->makeWindowControllers();
    owner->showWindows();
    owner->doExecute(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return owner->isStopped(); }));
    owner->doShowResultInViewer(nullptr);
    ASSERT_NE(owner->resultPanes().resultItem(), nullptr);
    ValueViewer* viewer = owner->resultPanes().resultItem()->GetViewer();
    ASSERT_NE(viewer, nullptr);
    const QString viewerTitle = viewer->window()->windowTitle().remove(QStringLiteral("[*]"));
    QCoreApplication::processEvents();

    const QStringList rows = Rows();
    for (const QString& title : {QStringLiteral("TextPad"), logTitle, viewerTitle})
        EXPECT_TRUE(rows.contains(title)) << title.toStdString() << " in " << rows.join('|').toStdString();
    // None of them runs, stops or saves; each prints and closes. The dictionary shows its
    // application's icon, the others none.
    WindowsTableView* table = Palette()->windowsView();
    for (const QString& title : {QStringLiteral("TextPad"), logTitle, viewerTitle}) {
        ASSERT_NO_FATAL_FAILURE(Select(title));
        EXPECT_EQ(Buttons(), QStringLiteral("---PC")) << title.toStdString();
        EXPECT_EQ(table->selectedWindow()->paletteIcon().isNull(), title != QStringLiteral("TextPad")) << title.toStdString();
    }
    ASSERT_NO_FATAL_FAILURE(Select(QStringLiteral("m")));
    EXPECT_EQ(Buttons(), QStringLiteral("R-VPC"));

    // Closing the log takes its row away.
    log->window()->close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(Rows().contains(logTitle));
    viewer->closeWindow(nullptr);
    dictionary->window()->close();
    QCoreApplication::processEvents();
}

// --- The Window menu -----------------------------------------------------------------------

class WindowMenuTest : public PaletteTest {
protected:
    QStringList WindowItems()
    {
        QStringList items;
        QMenu* menu = shell->application()->windowsMenu();
        if (!menu)
            return items;
        const QList<QAction*> actions = menu->actions();
        bool afterSeparator = false;
        int separators = 0;
        for (QAction* action : actions) {
            if (auto* item = qobject_cast<AppKit::MenuItem*>(action); item && item->action() == QStringLiteral("doSelectWindow:")) {
                items << action->text();
                afterSeparator = false;
            } else if (action->isSeparator()) {
                ++separators;
                afterSeparator = true;
            }
        }
        lastIsSeparator = afterSeparator;
        return items;
    }
    bool lastIsSeparator = false;
};

TEST_F(WindowMenuTest, SortsWindowsShowsStatesAndDropsTheSeparatorWithTheLastItem)
{
    QMenu* menu = AppKit::MainMenu::shared().menuNamed(QStringLiteral("Window"));
    ASSERT_NE(menu, nullptr);
    const qsizetype commands = menu->actions().size();
    ScriptDocument* b = NewScript(QStringLiteral("set n to 0\nrepeat\n\tset n to n + 1\nend repeat\n"), QStringLiteral("b"));
    ScriptDocument* a = NewScript(QStringLiteral("2"), QStringLiteral("A"));
    ScriptDocument* c = NewScript(QStringLiteral("3"), QStringLiteral("c"));
    EXPECT_EQ(WindowItems(), QStringList({"A", "b", "c"}));
    // The items come after the menu's commands and one separator.
    EXPECT_EQ(menu->actions().size(), commands + 4);
    EXPECT_TRUE(menu->actions().at(commands)->isSeparator());

    a->makeDirty();
    b->doExecute(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return b->state() == kStateRunning; }));
    shell->application()->menuNeedsUpdate(menu);
    EXPECT_EQ(WindowItems(), QStringList({"\u2022 A", "b", "c"}));
    EXPECT_FALSE(menu->actions().at(commands + 2)->icon().isNull());  // b runs
    EXPECT_TRUE(menu->actions().at(commands + 3)->icon().isNull());
    StopAndWait(b);
    shell->application()->menuNeedsUpdate(menu);
    EXPECT_TRUE(menu->actions().at(commands + 2)->icon().isNull());

    // Choosing an item brings its window to the front.
    qobject_cast<AppKit::MenuItem*>(menu->actions().at(commands + 3))->performAction();
    EXPECT_TRUE(RunMainLoopUntil([&] { return AppKit::App()->keyWindow() == WindowOf(c); }));

    // A renamed window moves to its new place.
    c->setFileURL(QUrl::fromLocalFile(QString::fromStdString((scratch / "0 first").string())));
    EXPECT_EQ(WindowItems(), QStringList({"0 first", "\u2022 A", "b"}));

    for (ScriptDocument* document : {a, b, c})
        WindowOf(document)->closeWithoutAsking();
    EXPECT_TRUE(WindowItems().isEmpty());
    EXPECT_EQ(menu->actions().size(), commands);
}

TEST_F(WindowMenuTest, NestsValueViewersUnderTheirWindowAndDropsThemWithIt)
{
    QMenu* menu = AppKit::MainMenu::shared().menuNamed(QStringLiteral("Window"));
    ASSERT_NE(menu, nullptr);
    const qsizetype commands = menu->actions().size();
    // A script in the program's own window, whose result goes into a viewer of its own.
    auto* owner = new ScriptDocument;
    documents.append(owner);
    shell->documents()->addDocument(owner);
    owner->setSourceString(QStringLiteral("return {1, {2, 3}}"));
    owner->setFileURL(QUrl::fromLocalFile(QString::fromStdString((scratch / "m").string())));
    owner->makeWindowControllers();
    owner->showWindows();
    ScriptDocument* after = NewScript(QStringLiteral("1"), QStringLiteral("n"));
    ScriptDocument* before = NewScript(QStringLiteral("2"), QStringLiteral("b"));
    owner->doExecute(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return owner->isStopped(); }));
    owner->doShowResultInViewer(nullptr);
    ASSERT_NE(owner->resultPanes().resultItem(), nullptr);
    ValueViewer* viewer = owner->resultPanes().resultItem()->GetViewer();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return WindowItems().size() == 4; })) << WindowItems().join('|').toStdString();
    const QString viewerItem = QStringLiteral("   ") + viewer->displayName();
    EXPECT_EQ(WindowItems(), QStringList({"b", "m", viewerItem, "n"}));

    // Closing the owner's window takes its viewer's item along.
    WindowOf(owner)->closeWithoutAsking();
    ASSERT_TRUE(RunMainLoopUntil([&] { return WindowItems().size() == 2; })) << WindowItems().join('|').toStdString();
    EXPECT_EQ(WindowItems(), QStringList({"b", "n"}));
    WindowOf(after)->closeWithoutAsking();
    WindowOf(before)->closeWithoutAsking();
    EXPECT_TRUE(WindowItems().isEmpty());
    // The separator went with the last item.
    EXPECT_EQ(menu->actions().size(), commands);
}

}  // namespace
