// The keystroke sheet, driven with real key events offscreen: capturing keystrokes while the
// menus' shortcuts stay silent, Delete, one action per event, Enter and Escape, and taking a
// keystroke from another command after asking.
#include "MenuKeysTestSupport.h"

#include "MenuKeys/QVXMenuKeysController.h"
#include "MenuKeys/QVXSetKeystrokeController.h"

#include "AppKit/Application.h"
#include "AppKit/Sheets.h"
#include "Application/QVXApplication.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "KeyEquivalents.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace menukeystest;

namespace {

class ApplicationEnvironment : public testing::Environment {
public:
    void SetUp() override { m_application = new QVXApplication; }
    void TearDown() override { delete m_application; }

private:
    QVXApplication* m_application = nullptr;
};

[[maybe_unused]] testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

class SetKeystrokeSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Foundation::UserDefaults::standardUserDefaults().removeObjectForKey(QVX::QVXUserDefaultsKeyEquivs);
        m = BuildSmallMenu();
        QVXMenuKeysController::instance().applyFactoryDefaults();
        window = std::make_unique<QMainWindow>();
        AppKit::MainMenu::shared().installIn(window.get());
        window->resize(500, 300);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void TearDown() override
    {
        if (controller)
            controller->doCancel();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !controller; }));
        window.reset();
    }

    // Opens the sheet for `item` and waits until it has the keyboard.
    QVXSetKeystrokePanel* Open(MenuItem* item)
    {
        controller = new QVXSetKeystrokeController;
        controller->showSheet(window.get(), item);
        QVXSetKeystrokePanel* sheet = controller->sheet();
        EXPECT_TRUE(sheet);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet));
        sheet->activateWindow();
        sheet->setFocus();
        return sheet;
    }

    QString Field() const { return controller->keystrokeField()->text(); }

    SmallMenu m;
    std::unique_ptr<QMainWindow> window;
    QPointer<QVXSetKeystrokeController> controller;
};

}  // namespace

TEST_F(SetKeystrokeSheetTest, ShowsTheCommandAndCapturesAKeystrokeWhileTheMenusStaySilent)
{
    // Without the sheet, ⌘S (Ctrl+S here) reaches the menu item.
    QSignalSpy saves(m.save, &QAction::triggered);
    QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(saves.count(), 1) << "the menu shortcut must work without the sheet";

    QVXSetKeystrokePanel* sheet = Open(m.print);
    EXPECT_EQ(AppKit::AttachedSheet(window.get()), sheet);
    EXPECT_TRUE(controller->box()->title().contains(QStringLiteral("File > Print…")));
    EXPECT_EQ(Field(), QStringLiteral("Ctrl+P"));
    EXPECT_TRUE(controller->clearButton()->isEnabled());
    // The sheet names the keys as the keyboard does.
    QStringList words;
    for (const QLabel* label : sheet->findChildren<QLabel*>())
        words << label->text();
    EXPECT_TRUE(words.join(' ').contains(QStringLiteral("Ctrl or Meta"))) << words.join(" | ").toStdString();
    EXPECT_FALSE(words.join(' ').contains(QStringLiteral("Command"))) << words.join(" | ").toStdString();

    QTest::keyClick(sheet, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Field(), QStringLiteral("Ctrl+Shift+K"));
    {
        AlertAnswerer answerer(QStringLiteral("Cancel"));
        QTest::keyClick(sheet, Qt::Key_S, Qt::ControlModifier);  // Save's keystroke: it asks
        EXPECT_EQ(answerer.answered().size(), 1);
    }
    QTest::keyClick(sheet, Qt::Key_F5);
    EXPECT_EQ(Field(), QStringLiteral("F5"));
    EXPECT_EQ(saves.count(), 1) << "no menu shortcut acts while the sheet is up";

    controller->okButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller; }));
    EXPECT_EQ(m.print->keyEquivalent().key, QString(QChar(0xF704 + 4)));
    EXPECT_EQ(m.save->keyEquivalent(), Key("s"));
}

TEST_F(SetKeystrokeSheetTest, PlainKeysBeepAndDeleteRecordsBackspaceOncePerEvent)
{
    QVXSetKeystrokePanel* sheet = Open(m.clear);
    EXPECT_EQ(Field(), QString());
    EXPECT_FALSE(controller->clearButton()->isEnabled());

    const int beeps = AppKit::App()->beepCount();
    QTest::keyClick(sheet, Qt::Key_X);
    QTest::keyClick(sheet, Qt::Key_Return);  // Return without Command beeps like any plain key
    QTest::keyClick(sheet, Qt::Key_Shift, Qt::ShiftModifier);  // a modifier alone does nothing
    EXPECT_EQ(AppKit::App()->beepCount(), beeps + 2);
    EXPECT_EQ(Field(), QString());

    QTest::keyClick(sheet, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(Field(), QStringLiteral("Ctrl+Backspace"));
    EXPECT_EQ(controller->editedKeystroke().key, QString(QChar(0x08)));
    EXPECT_TRUE(controller->clearButton()->isEnabled());

    // The same event offered twice acts once.
    QKeyEvent plain(QEvent::KeyPress, Qt::Key_Y, Qt::NoModifier, QStringLiteral("y"));
    plain.setTimestamp(987654);
    QApplication::sendEvent(sheet, &plain);
    QApplication::sendEvent(sheet, &plain);
    EXPECT_EQ(AppKit::App()->beepCount(), beeps + 3);

    controller->clearButton()->click();
    EXPECT_EQ(Field(), QString());
    EXPECT_FALSE(controller->clearButton()->isEnabled());
    EXPECT_EQ(controller->editedKeystroke().mask, 0u);
}

TEST_F(SetKeystrokeSheetTest, EnterConfirmsAndEscapeCancels)
{
    QVXSetKeystrokePanel* sheet = Open(m.clear);
    QTest::keyClick(sheet, Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClick(sheet, Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller; }));
    EXPECT_EQ(m.clear->keyEquivalent(), Key("d", CommandKeyMask | AlternateKeyMask));

    sheet = Open(m.clear);
    QTest::keyClick(sheet, Qt::Key_E, Qt::ControlModifier);
    QTest::keyClick(sheet, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller; }));
    EXPECT_EQ(m.clear->keyEquivalent(), Key("d", CommandKeyMask | AlternateKeyMask));
}

TEST_F(SetKeystrokeSheetTest, TakingAnotherCommandsKeystrokeAsksAndClearsItFirst)
{
    QStringList order;
    auto& center = Foundation::NotificationCenter::defaultCenter();
    for (const QString& name : {QVX::QVXWillChangeKeystroke, QVX::QVXDidChangeKeystroke}) {
        center.addObserver(this, name, nullptr, [&order, name](const Foundation::Notification& note) {
            const auto* item = static_cast<const MenuItem*>(note.object);
            order << (name == QVX::QVXWillChangeKeystroke ? "Will " : "Did ") + item->text();
        });
    }

    // Its own keystroke asks nothing.
    QVXSetKeystrokePanel* sheet = Open(m.print);
    {
        AlertAnswerer answerer(QStringLiteral("Cancel"));
        QTest::keyClick(sheet, Qt::Key_P, Qt::ControlModifier);
        EXPECT_TRUE(answerer.answered().isEmpty());
        // Save's keystroke asks; Cancel leaves the sheet as it was.
        QTest::keyClick(sheet, Qt::Key_S, Qt::ControlModifier);
        ASSERT_EQ(answerer.answered().size(), 1);
        EXPECT_EQ(answerer.answered().at(0).message, QStringLiteral("Reassign Keystroke?"));
        EXPECT_EQ(answerer.answered().at(0).informative,
                  QStringLiteral("The Ctrl+S keystroke is already assigned to the File > Save command.  Do you want to "
                                 "reassign this keystroke to the File > Print… command?"));
        EXPECT_EQ(Field(), QStringLiteral("Ctrl+P"));
    }
    {
        AlertAnswerer answerer(QStringLiteral("Reassign"));
        QTest::keyClick(sheet, Qt::Key_S, Qt::ControlModifier);
        ASSERT_EQ(answerer.answered().size(), 1);
    }
    EXPECT_EQ(Field(), QStringLiteral("Ctrl+S"));
    EXPECT_EQ(m.save->keyEquivalent(), Key("s")) << "nothing changes before OK";
    controller->okButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller; }));

    EXPECT_TRUE(m.save->keyEquivalent().key.isEmpty());
    EXPECT_EQ(m.print->keyEquivalent(), Key("s"));
    EXPECT_EQ(order, (QStringList{"Will Save", "Did Save", "Will Print…", "Did Print…"}));
    center.removeObserver(this);

    // Both changes are stored, and the built keys come back on request.
    const QVariantMap stored =
        Foundation::UserDefaults::standardUserDefaults().dictionaryForKey(QVX::QVXUserDefaultsKeyEquivs);
    EXPECT_EQ(stored.value("printDocument:").toMap().value("key").toString(), QStringLiteral("s"));
    EXPECT_EQ(stored.value("saveDocument:").toMap().value("key").toString(), QString());
    QVXMenuKeysController::instance().applyFactoryDefaults();
    EXPECT_EQ(m.save->keyEquivalent(), Key("s"));
    EXPECT_EQ(m.print->keyEquivalent(), Key("p"));
}
