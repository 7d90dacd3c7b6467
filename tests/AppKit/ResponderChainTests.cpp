// Actions travel the responder chain and items are enabled only when someone takes them.
#include "AppKit/Application.h"
#include "AppKit/Document.h"
#include "AppKit/MainMenu.h"
#include "AppKit/Window.h"
#include "AppKit/WindowController.h"
#include "KitFixture.h"

#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Records which responder received which action.
class Recorder : public QObject, public AppKit::ItemValidation {
    Q_OBJECT
public:
    explicit Recorder(QString name, QStringList* log) : m_name(std::move(name)), m_log(log) {}
    bool refuse = false;
    // The name of the step it would undo, given to the Undo item it validates.
    QString stepName;
    bool validateUserInterfaceItem(AppKit::ValidatedItem& item) override
    {
        if (!stepName.isEmpty())
            AppKit::NameUndoStep(item, stepName);
        return !refuse;
    }

public slots:
    void doThing(QObject*) { m_log->append(m_name); }
    void undo(QObject*) { m_log->append(m_name + QStringLiteral(" undo")); }
    void doOnlyHere() { m_log->append(m_name + QStringLiteral(" only")); }
    void doThrow(QObject*) { throw std::runtime_error("boom"); }

private:
    QString m_name;
    QStringList* m_log;
};

class RecordingEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit RecordingEdit(QStringList* log) : m_log(log) {}
public slots:
    void doThing(QObject*) { m_log->append(QStringLiteral("field")); }
    void doFieldThing(QObject*) { m_log->append(QStringLiteral("field only")); }

private:
    QStringList* m_log;
};

class RecordingDocument : public AppKit::Document {
    Q_OBJECT
public:
    explicit RecordingDocument(QStringList* log) : m_log(log) {}
public slots:
    void doDocumentThing(QObject*) { m_log->append(QStringLiteral("document")); }

private:
    QStringList* m_log;
};

class ResponderChain : public testing::Test {
protected:
    void SetUp() override
    {
        window = new AppKit::Window;
        auto* central = new QWidget;
        auto* layout = new QVBoxLayout(central);
        field = new RecordingEdit(&log);
        layout->addWidget(field);
        window->setCentralWidget(central);
        controller = new AppKit::WindowController(window);
        document = new RecordingDocument(&log);
        document->addWindowController(controller);
        window->makeKeyAndOrderFront(nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        window->makeFirstResponder(field);
        AppKit::App()->setDelegate(&delegate);
    }
    void TearDown() override
    {
        AppKit::App()->setDelegate(nullptr);
        delete document;
        QTest::qWait(1);
    }

    QStringList log;
    AppKit::Window* window = nullptr;
    RecordingEdit* field = nullptr;
    AppKit::WindowController* controller = nullptr;
    RecordingDocument* document = nullptr;
    Recorder delegate{QStringLiteral("delegate"), &log};
};

TEST_F(ResponderChain, RunsFromTheFocusWidgetToTheDocumentControllerInOrder)
{
    const std::vector<QObject*> chain = AppKit::App()->responderChain();
    ASSERT_GE(chain.size(), 6u);
    EXPECT_EQ(chain[0], field);
    auto position = [&](QObject* object) { return std::find(chain.begin(), chain.end(), object) - chain.begin(); };
    EXPECT_LT(position(field), position(window));
    EXPECT_LT(position(window), position(controller));
    EXPECT_LT(position(controller), position(document));
    EXPECT_LT(position(document), position(AppKit::App()));
    EXPECT_LT(position(AppKit::App()), position(&delegate));
}

TEST_F(ResponderChain, TheFirstResponderThatTakesAnActionGetsItAndAnExplicitTargetWins)
{
    EXPECT_TRUE(AppKit::App()->sendAction(QStringLiteral("doThing:"), nullptr, nullptr));
    EXPECT_TRUE(AppKit::App()->sendAction(QStringLiteral("doDocumentThing:"), nullptr, nullptr));
    EXPECT_TRUE(AppKit::App()->sendAction(QStringLiteral("doThing:"), &delegate, nullptr));
    EXPECT_TRUE(AppKit::App()->sendAction(QStringLiteral("doOnlyHere:"), nullptr, nullptr));
    EXPECT_FALSE(AppKit::App()->sendAction(QStringLiteral("doNothingAnywhere:"), nullptr, nullptr));
    EXPECT_EQ(log, (QStringList{"field", "document", "delegate", "delegate only"}));
}

TEST_F(ResponderChain, MenuItemsAreEnabledOnlyWhenSomeoneTakesTheActionAndAgrees)
{
    AppKit::MenuItem taken(QStringLiteral("Thing"), QStringLiteral("doOnlyHere:"));
    AppKit::MenuItem nobody(QStringLiteral("Nothing"), QStringLiteral("doNothingAnywhere:"));
    taken.validate();
    nobody.validate();
    EXPECT_TRUE(taken.isEnabled());
    EXPECT_FALSE(nobody.isEnabled());
    delegate.refuse = true;
    taken.validate();
    EXPECT_FALSE(taken.isEnabled());
}

// The Undo item names the step of the receiver that validates it, and of no other: a receiver
// that names nothing (the focused field) leaves the plain title.
TEST_F(ResponderChain, TheUndoItemShowsOnlyTheNameItsReceiverGives)
{
    AppKit::MenuItem undo(QStringLiteral("Undo"), QStringLiteral("undo:"));
    Recorder other(QStringLiteral("other"), &log);
    other.stepName = QStringLiteral("New Group");
    undo.setTarget(&other);
    undo.validate();
    EXPECT_EQ(undo.title(), QStringLiteral("Undo New Group"));
    undo.validate();
    EXPECT_EQ(undo.title(), QStringLiteral("Undo New Group"));
    undo.setTarget(nullptr);
    undo.validate();
    EXPECT_TRUE(undo.isEnabled());
    EXPECT_EQ(undo.title(), QStringLiteral("Undo"));
}

TEST_F(ResponderChain, AKeyEquivalentOfADisabledItemBeepsInsteadOfActing)
{
    AppKit::MenuItem item(QStringLiteral("Thing"), QStringLiteral("doOnlyHere:"),
                          AppKit::KeyEquivalent{QStringLiteral("j"), AppKit::CommandKeyMask});
    window->addAction(&item);
    QTest::keyClick(field, Qt::Key_J, Qt::ControlModifier);
    EXPECT_EQ(log, QStringList{"delegate only"});
    delegate.refuse = true;
    const int beeps = AppKit::App()->beepCount();
    QTest::keyClick(field, Qt::Key_J, Qt::ControlModifier);
    EXPECT_EQ(log, QStringList{"delegate only"});
    EXPECT_EQ(AppKit::App()->beepCount(), beeps + 1);
    window->removeAction(&item);
}

// Escape in an open menu gives the keys back to the field the user was in, as a click outside
// the menu does, instead of leaving the menu bar holding them; the menus act on that field: an
// item only the field takes works by its key, and is on and works when its menu is opened
// again with the mouse.
TEST_F(ResponderChain, AMenuClosedWithEscapeGivesTheKeysBackToTheFocusedField)
{
    QMenu* menu = AppKit::MainMenu::shared().menu(QStringLiteral("Things"));
    AppKit::MenuItem* item = AppKit::MainMenu::shared().addItem(
        menu, QStringLiteral("Thing"), QStringLiteral("doFieldThing:"), AppKit::KeyEquivalent{QStringLiteral("k"), AppKit::CommandKeyMask});
    auto* bar = qobject_cast<QMenuBar*>(window->menuWidget());
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(kittest::WaitFor([&] { return bar->height() > 0 && !bar->actionGeometry(menu->menuAction()).isEmpty(); }));
    const QPoint title = bar->actionGeometry(menu->menuAction()).center();
    auto openMenu = [&] {
        QTest::mouseClick(bar, Qt::LeftButton, {}, title);
        return kittest::WaitFor([&] { return menu->isVisible(); });
    };
    ASSERT_TRUE(openMenu());
    QTest::keyClick(menu, Qt::Key_Escape);
    ASSERT_TRUE(kittest::WaitFor([&] { return !menu->isVisible(); }));
    ASSERT_TRUE(kittest::WaitFor([&] { return window->focusWidget() == field; }))
        << "the keys are with " << (window->focusWidget() ? window->focusWidget()->metaObject()->className() : "nothing");

    QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(log, QStringList{QStringLiteral("field only")});
    log.clear();

    ASSERT_TRUE(openMenu());
    EXPECT_TRUE(item->isEnabled());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    EXPECT_TRUE(kittest::WaitFor([&] { return log == QStringList{QStringLiteral("field only")}; })) << log.join(u',').toStdString();
    AppKit::MainMenu::shared().clear();
}

// The window counted inactive while its menu held the keyboard, as the program may under load:
// the bar can then only keep the keys as the window's focus, and would take them as the window
// comes back. Escape gives them to the field instead.
TEST_F(ResponderChain, AMenuClosedWithEscapeWhileItsWindowWasInactiveGivesTheKeysBackToTheField)
{
    QMenu* menu = AppKit::MainMenu::shared().menu(QStringLiteral("Things"));
    AppKit::MainMenu::shared().addItem(menu, QStringLiteral("Thing"), QStringLiteral("doFieldThing:"), AppKit::KeyEquivalent{});
    auto* bar = qobject_cast<QMenuBar*>(window->menuWidget());
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(kittest::WaitFor([&] { return bar->height() > 0 && !bar->actionGeometry(menu->menuAction()).isEmpty(); }));
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    ASSERT_TRUE(kittest::WaitFor([&] { return menu->isVisible(); }));
    QApplication::setActiveWindow(nullptr);
    QTest::keyClick(menu, Qt::Key_Escape);
    ASSERT_TRUE(kittest::WaitFor([&] { return !menu->isVisible(); }));
    // The focus the window gives the keys to as it is active again.
    EXPECT_TRUE(kittest::WaitFor([&] { return window->focusWidget() == field; }))
        << "the keys are with " << (window->focusWidget() ? window->focusWidget()->metaObject()->className() : "nothing");
    AppKit::MainMenu::shared().clear();
}

// Hide by its key from a field with the focus minimizes the windows and leaves the field as it
// was: a slot every widget has (hide, close, update...) is no command, so the field is not
// the target of "hide:".
TEST_F(ResponderChain, HideMinimizesTheWindowsAndLeavesTheFocusedFieldShown)
{
    QMenu* menu = AppKit::MainMenu::shared().menu(QStringLiteral("Application"));
    AppKit::MainMenu::shared().addItem(menu, QStringLiteral("Hide"), QStringLiteral("hide:"),
                                       AppKit::KeyEquivalent{QStringLiteral("h"), AppKit::CommandKeyMask});
    EXPECT_EQ(AppKit::App()->targetForAction(QStringLiteral("hide:"), nullptr), AppKit::App());
    QTest::keyClick(field, Qt::Key_H, Qt::ControlModifier);
    EXPECT_FALSE(field->isHidden());
    EXPECT_TRUE(kittest::WaitFor([&] { return window->isMinimized(); }));
    AppKit::MainMenu::shared().clear();
}

// Two items with one keystroke, as after restoring the factory keys while a script of the
// Scripts menu holds one of them: the key works, for the first item in the menus' order (a
// submenu's items before the next item of its menu), and for the next one once it is gone.
TEST_F(ResponderChain, AKeystrokeTwoItemsShareGoesToTheFirstInMenuOrder)
{
    AppKit::MainMenu& main = AppKit::MainMenu::shared();
    const AppKit::KeyEquivalent key{QStringLiteral("j"), AppKit::CommandKeyMask};
    QMenu* first = main.menu(QStringLiteral("Application"));
    QMenu* inner = main.addSubmenu(first, QStringLiteral("Inner"));
    AppKit::MenuItem* inside = main.addItem(inner, QStringLiteral("Inside"), QStringLiteral("doFieldThing:"), key);
    main.addItem(first, QStringLiteral("After"), QStringLiteral("doDocumentThing:"), key);
    main.addItem(main.menu(QStringLiteral("Scripts")), QStringLiteral("Script"), QStringLiteral("doOnlyHere:"), key);

    QTest::keyClick(field, Qt::Key_J, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_J, Qt::ControlModifier);
    EXPECT_EQ(log, QStringList({"field only", "field only"}));
    log.clear();
    delete inside;
    QTest::keyClick(field, Qt::Key_J, Qt::ControlModifier);
    EXPECT_EQ(log, QStringList{"document"});
    main.clear();
}

TEST(MainMenu, ADeletedMenuLeavesTheModelAndIsMadeAgainOnUse)
{
    AppKit::MainMenu& main = AppKit::MainMenu::shared();
    QMenu* scratch = main.menu(QStringLiteral("Scratch"));
    EXPECT_EQ(main.menu(QStringLiteral("Scratch")), scratch);
    delete scratch;
    EXPECT_EQ(main.menuNamed(QStringLiteral("Scratch")), nullptr);
    QMenu* again = main.menu(QStringLiteral("Scratch"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->title(), QStringLiteral("Scratch"));
    delete again;
}

TEST_F(ResponderChain, AnExceptionInAnActionOrADeferredCallStopsAtTheKitsBoundary)
{
    EXPECT_FALSE(AppKit::App()->sendAction(QStringLiteral("doThrow:"), nullptr, nullptr));
    bool laterRan = false;
    AppKit::App()->performDeferred([] { throw 42L; });
    AppKit::App()->performDeferred([&] { laterRan = true; });
    EXPECT_TRUE(kittest::WaitFor([&] { return laterRan; }));
}

}  // namespace

#include "ResponderChainTests.moc"
