// The program's own menus: the launch step applies the user's keys, and keys given through
// the sheet are back after a restart (the stored settings read again from disk into freshly
// built menus, as the next launch does).
#include "MenuKeysTestSupport.h"

#include "MenuKeys/QVXMenuKeysController.h"
#include "MenuKeys/QVXSetKeystrokeController.h"

#include "Application/MainController.h"
#include "Foundation/Bundle.h"
#include "Foundation/UserDefaults.h"

#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

using namespace menukeystest;

namespace {

MenuItem* Item(const char* action)
{
    return AppKit::MainMenu::shared().itemWithAction(QString::fromLatin1(action));
}

// Gives `item` a keystroke through the sheet on `window`, answering any question with
// `answer`.
void SetThroughSheet(QWidget* window, MenuItem* item, Qt::Key key, Qt::KeyboardModifiers modifiers,
                     const QString& answer = QStringLiteral("Reassign"))
{
    QPointer<QVXSetKeystrokeController> controller = new QVXSetKeystrokeController;
    controller->showSheet(window, item);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->sheet()));
    {
        AlertAnswerer answerer(answer);
        if (key == Qt::Key_unknown)
            controller->clearButton()->click();
        else
            QTest::keyClick(controller->sheet(), key, modifiers);
    }
    controller->okButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller; }));
}

}  // namespace

TEST(ProgramMenuKeys, KeysGivenThroughTheSheetSurviveARestartAndFactoryResetWorks)
{
    Foundation::UserDefaults& defaults = Foundation::UserDefaults::standardUserDefaults();
    defaults.removeObjectForKey(QVX::QVXUserDefaultsKeyEquivs);
    AppKit::MainMenu::shared().clear();
    QVXMenuKeysController::instance().applyFactoryDefaults();

    // The program's bundle, whose debugging component the controller's start-up installs.
    Foundation::Bundle::SetMainBundle(Foundation::Bundle::BundleWithPath(QStringLiteral(TRACELEAF_APP_BUNDLE)));
    std::optional<MainController> controller(std::in_place);
    controller->buildMainMenu();
    QMainWindow window;
    AppKit::MainMenu::shared().installIn(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    SetThroughSheet(&window, Item("revertDocumentToSaved:"), Qt::Key_R, Qt::ControlModifier);
    SetThroughSheet(&window, Item("printDocument:"), Qt::Key_unknown, {});
    // ⌘N belongs to New: the sheet asks, and New loses it.
    SetThroughSheet(&window, Item("arrangeInFront:"), Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(Item("newDocument:")->keyEquivalent().isEmpty());

    // The next launch: new menus, the settings read from disk, the launch step applied.
    AppKit::MainMenu::shared().clear();
    controller.reset();
    MainController nextLaunch;
    nextLaunch.buildMainMenu();
    ASSERT_EQ(Item("printDocument:")->keyEquivalent().key, QStringLiteral("p"));
    Foundation::UserDefaults fromDisk(defaults.domain());
    QVXMenuKeysController(fromDisk).applyUserDefaults();
    EXPECT_EQ(Item("revertDocumentToSaved:")->keyEquivalent(), (KeyEquivalent{"r", CommandKeyMask}));
    EXPECT_TRUE(Item("printDocument:")->keyEquivalent().isEmpty());
    EXPECT_EQ(Item("arrangeInFront:")->keyEquivalent(), (KeyEquivalent{"n", CommandKeyMask}));
    EXPECT_TRUE(Item("newDocument:")->keyEquivalent().isEmpty());
    EXPECT_EQ(Item("saveDocument:")->keyEquivalent(), (KeyEquivalent{"s", CommandKeyMask}));

    // The program's launch step does the same through the shared controller.
    AppKit::MainMenu::shared().clear();
    nextLaunch.buildMainMenu();
    ASSERT_TRUE(QVXMainController::hooks().applyUserMenuKeys);
    QVXMainController::hooks().applyUserMenuKeys();
    EXPECT_EQ(Item("revertDocumentToSaved:")->keyEquivalent(), (KeyEquivalent{"r", CommandKeyMask}));
    EXPECT_TRUE(Item("printDocument:")->keyEquivalent().isEmpty());

    // Factory defaults: the keys the program built, now and at the next launch.
    QVXMenuKeysController::instance().applyFactoryDefaults();
    EXPECT_EQ(Item("printDocument:")->keyEquivalent(), (KeyEquivalent{"p", CommandKeyMask}));
    EXPECT_EQ(Item("newDocument:")->keyEquivalent(), (KeyEquivalent{"n", CommandKeyMask}));
    EXPECT_TRUE(Item("revertDocumentToSaved:")->keyEquivalent().isEmpty());
    EXPECT_TRUE(Item("arrangeInFront:")->keyEquivalent().isEmpty());
    Foundation::UserDefaults afterReset(defaults.domain());
    EXPECT_FALSE(afterReset.objectForKey(QVX::QVXUserDefaultsKeyEquivs).isValid());
    AppKit::MainMenu::shared().clear();
}
