// The user's key map: applying it, storing the whole menu after each change (cleared keys
// included), reading it back as the next launch does, refusing damaged entries, and restoring
// the keys the program built its menus with.
#include "MenuKeysTestSupport.h"

#include "MenuKeys/QVXMenuKeysController.h"

#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "KeyEquivalents.h"

#include <gtest/gtest.h>

using namespace menukeystest;

namespace {

Foundation::UserDefaults& Defaults()
{
    return Foundation::UserDefaults::standardUserDefaults();
}

// The stored user map as another launch reads it: a fresh defaults object over the file.
QVariantMap MapOnDisk()
{
    Foundation::UserDefaults fresh(Defaults().domain());
    return fresh.dictionaryForKey(QVX::QVXUserDefaultsKeyEquivs);
}

class MenuKeysControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Defaults().removeObjectForKey(QVX::QVXUserDefaultsKeyEquivs);
        ASSERT_TRUE(Defaults().synchronize());
        m = BuildSmallMenu();
        // The shared controller forgets the factory map of an earlier test's menu.
        QVXMenuKeysController::instance().applyFactoryDefaults();
    }

    SmallMenu m;
};

}  // namespace

TEST_F(MenuKeysControllerTest, ApplyingAMapKeepsUnnamedKeysUnlessAnEarlierItemHasThem)
{
    // Save and New are named; Open, Print and Undo are not.
    QVXKeyMap map;
    map.insert(QStringLiteral("saveDocument:"), Key("e"));
    map.insert(QStringLiteral("newDocument:"), Key("p"));
    QVXMenuKeysController::applyKeys(map, AppKit::MainMenu::shared().menus());
    EXPECT_EQ(m.save->keyEquivalent(), Key("e"));
    EXPECT_EQ(m.newItem->keyEquivalent(), Key("p"));
    EXPECT_EQ(m.open->keyEquivalent(), Key("o"));
    // Print is not in the map and New, earlier, now holds ⌘P: only the key string goes.
    EXPECT_TRUE(m.print->keyEquivalent().key.isEmpty());
    EXPECT_EQ(m.print->keyEquivalent().mask, CommandKeyMask);
    EXPECT_EQ(m.undo->keyEquivalent(), Key("z"));
}

TEST_F(MenuKeysControllerTest, ChangesAreStoredAsTheWholeMenuWithClearedKeysAndSurviveALaunch)
{
    QVX::SetKeyEquivalent(m.clear, QStringLiteral("d"), CommandKeyMask | AlternateKeyMask);
    QVX::SetKeyEquivalent(m.print, QString(), 0);

    const QVariantMap stored = MapOnDisk();
    EXPECT_EQ(stored.value("clear:").toMap().value("key").toString(), QStringLiteral("d"));
    EXPECT_EQ(stored.value("clear:").toMap().value("mask").toLongLong(), qlonglong(CommandKeyMask | AlternateKeyMask));
    EXPECT_EQ(stored.value("openDocument:").toMap().value("key").toString(), QStringLiteral("o"));
    ASSERT_TRUE(stored.contains("printDocument:")) << "a cleared key must be stored";
    EXPECT_EQ(stored.value("printDocument:").toMap().value("key").toString(), QString());
    EXPECT_EQ(stored.value("printDocument:").toMap().value("mask").toLongLong(), 0);
    EXPECT_FALSE(stored.contains("clearRecentDocuments:"));

    // The next launch: the menus are built afresh and the stored map read from disk.
    SmallMenu next = BuildSmallMenu();
    Foundation::UserDefaults fresh(Defaults().domain());
    QVXMenuKeysController launch(fresh);
    launch.applyUserDefaults();
    EXPECT_EQ(next.clear->keyEquivalent(), Key("d", CommandKeyMask | AlternateKeyMask));
    EXPECT_TRUE(next.print->keyEquivalent().key.isEmpty());
    EXPECT_EQ(next.print->keyEquivalent().mask, 0u);
    EXPECT_EQ(next.save->keyEquivalent(), Key("s"));
    EXPECT_FALSE(launch.keyForAction(QStringLiteral("printDocument:")).value_or(Key("x")).key.size());
}

TEST_F(MenuKeysControllerTest, SettingAnUnchangedKeyStoresAndPostsNothing)
{
    int posts = 0;
    auto& center = Foundation::NotificationCenter::defaultCenter();
    center.addObserver(this, QVX::QVXFileMenuItemKeyEquivalentChanged, nullptr, [&](const auto&) { ++posts; });
    QVX::SetKeyEquivalent(m.save, QStringLiteral("s"), CommandKeyMask);
    EXPECT_EQ(posts, 0);
    EXPECT_FALSE(Defaults().objectForKey(QVX::QVXUserDefaultsKeyEquivs).isValid());
    QVX::SetKeyEquivalent(m.save, QStringLiteral("s"), CommandKeyMask | AlternateKeyMask);
    EXPECT_EQ(posts, 1);
    center.removeObserver(this);
}

TEST_F(MenuKeysControllerTest, KeyForActionWithAStoredMapIgnoresTheFactoryMap)
{
    EXPECT_EQ(QVXMenuKeysController::instance().keyForAction(QStringLiteral("printDocument:")), Key("p"));
    Defaults().setDictionary(QVX::QVXUserDefaultsKeyEquivs,
                             QVariantMap{{"saveDocument:", QVariantMap{{"key", "e"}, {"mask", qlonglong(CommandKeyMask)}}}});
    auto& controller = QVXMenuKeysController::instance();
    EXPECT_EQ(controller.keyForAction(QStringLiteral("saveDocument:")), Key("e"));
    EXPECT_FALSE(controller.keyForAction(QStringLiteral("printDocument:")).has_value());
    EXPECT_FALSE(controller.keyForAction(QString()).has_value());

    AppKit::MenuItem contextual(QStringLiteral("Print"), QStringLiteral("printDocument:"), Key("p"));
    EXPECT_EQ(QVXMenuKeysController::setKeyForMenuItem(&contextual), &contextual);
    EXPECT_TRUE(contextual.keyEquivalent().key.isEmpty());
    AppKit::MenuItem save(QStringLiteral("Save"), QStringLiteral("saveDocument:"));
    QVXMenuKeysController::setKeyForMenuItem(&save);
    EXPECT_EQ(save.keyEquivalent(), Key("e"));
}

TEST_F(MenuKeysControllerTest, MistypedEntriesOfTheStoredMapAreIgnored)
{
    const QVariantMap stored{
        {"newDocument:", QVariantMap{{"key", "k"}, {"mask", qlonglong(CommandKeyMask)}}},
        {"openDocument:", QVariantMap{{"key", 5}, {"mask", qlonglong(CommandKeyMask)}}},
        {"saveDocument:", QVariantMap{{"key", "e"}, {"mask", "lots"}}},
        {"printDocument:", QVariantMap{{"key", "t"}, {"mask", qlonglong(-1)}}},
        {"undo:", QVariantMap{{"key", "u"}, {"mask", qlonglong(0x1'0000'0000)}}},
        {"redo:", QStringLiteral("not a dictionary")},
        {"selectAll:", QVariantMap{{"key", "l"}}},
        {"clear:", QVariantMap{{"key", "d"}, {"mask", true}}},
    };
    Defaults().setDictionary(QVX::QVXUserDefaultsKeyEquivs, stored);
    ASSERT_TRUE(Defaults().synchronize());
    QVXMenuKeysController::instance().applyUserDefaults();
    EXPECT_EQ(m.newItem->keyEquivalent(), Key("k"));
    // The others keep the keys they were built with.
    EXPECT_EQ(m.open->keyEquivalent(), Key("o"));
    EXPECT_EQ(m.save->keyEquivalent(), Key("s"));
    EXPECT_EQ(m.print->keyEquivalent(), Key("p"));
    EXPECT_EQ(m.undo->keyEquivalent(), Key("z"));
    EXPECT_EQ(m.redo->keyEquivalent(), Key("z", CommandKeyMask | ShiftKeyMask));
    EXPECT_EQ(m.selectAll->keyEquivalent(), Key("a"));
    EXPECT_TRUE(m.clear->keyEquivalent().key.isEmpty());

    // A stored value that is no dictionary at all counts as no user map.
    SmallMenu again = BuildSmallMenu();
    Defaults().setString(QVX::QVXUserDefaultsKeyEquivs, QStringLiteral("garbage"));
    QVXMenuKeysController::instance().applyUserDefaults();
    EXPECT_EQ(again.newItem->keyEquivalent(), Key("n"));
}

TEST_F(MenuKeysControllerTest, FactoryDefaultsRestoreTheBuiltKeysAndForgetTheUserMap)
{
    // Nothing sampled the menu before these changes: the first change does.
    QVX::SetKeyEquivalent(m.save, QStringLiteral("e"), CommandKeyMask);
    QVX::SetKeyEquivalent(m.print, QString(), 0);
    QVX::SetKeyEquivalent(m.clear, QStringLiteral("d"), CommandKeyMask);
    ASSERT_TRUE(Defaults().objectForKey(QVX::QVXUserDefaultsKeyEquivs).isValid());

    QVXMenuKeysController::instance().applyFactoryDefaults();
    EXPECT_EQ(m.save->keyEquivalent(), Key("s"));
    EXPECT_EQ(m.print->keyEquivalent(), Key("p"));
    EXPECT_TRUE(m.clear->keyEquivalent().key.isEmpty());
    EXPECT_FALSE(MapOnDisk().size());
    EXPECT_FALSE(Defaults().objectForKey(QVX::QVXUserDefaultsKeyEquivs).isValid());

    // Restored at the next launch as well: nothing is stored, the built keys stand.
    SmallMenu next = BuildSmallMenu();
    Foundation::UserDefaults fresh(Defaults().domain());
    QVXMenuKeysController(fresh).applyUserDefaults();
    EXPECT_EQ(next.save->keyEquivalent(), Key("s"));
}

TEST_F(MenuKeysControllerTest, FactoryDefaultsAfterALaunchWithAStoredMap)
{
    Defaults().setDictionary(QVX::QVXUserDefaultsKeyEquivs,
                             QVariantMap{{"saveDocument:", QVariantMap{{"key", "e"}, {"mask", qlonglong(CommandKeyMask)}}},
                                         {"printDocument:", QVariantMap{{"key", ""}, {"mask", qlonglong(0)}}}});
    QVXMenuKeysController::instance().applyUserDefaults();
    ASSERT_EQ(m.save->keyEquivalent(), Key("e"));
    ASSERT_TRUE(m.print->keyEquivalent().key.isEmpty());
    QVXMenuKeysController::instance().applyFactoryDefaults();
    EXPECT_EQ(m.save->keyEquivalent(), Key("s"));
    EXPECT_EQ(m.print->keyEquivalent(), Key("p"));
    EXPECT_FALSE(Defaults().objectForKey(QVX::QVXUserDefaultsKeyEquivs).isValid());
}
