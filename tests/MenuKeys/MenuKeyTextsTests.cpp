// Comparing keystrokes, finding items by keystroke and action, and the texts that show
// keystrokes, items and file menu items to the user.
#include "MenuKeysTestSupport.h"

#include "MenuKeys/QVXFileMenuItem.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace menukeystest;

namespace {

constexpr std::uint32_t kCapsLock = 0x10000;
constexpr std::uint32_t kNumericPad = 0x200000;
constexpr std::uint32_t kFunction = 0x800000;

QString Char(char16_t c)
{
    return QString(QChar(c));
}

}  // namespace

TEST(KeyComparison, OnlyTheFourModifiersAndTheLetterCount)
{
    struct Case {
        const char* name;
        QString key1, key2;
        std::uint32_t mask1, mask2;
        bool equal;
    };
    const Case cases[] = {
        {"a and A with Command differ", "a", "A", CommandKeyMask, CommandKeyMask, false},
        {"A with Command is a with Shift-Command", "A", "a", CommandKeyMask, CommandKeyMask | ShiftKeyMask, true},
        {"A with Shift-Command is A with Command", "A", "A", CommandKeyMask | ShiftKeyMask, CommandKeyMask, true},
        {"caps lock ignored", "s", "s", CommandKeyMask | kCapsLock, CommandKeyMask, true},
        {"numeric pad ignored", "1", "1", CommandKeyMask | kNumericPad, CommandKeyMask, true},
        {"function bit ignored", Char(0xF704), Char(0xF704), kFunction, 0, true},
        {"device bits ignored", "s", "s", CommandKeyMask | 0x0102, CommandKeyMask, true},
        {"Control differs from Command", "s", "s", ControlKeyMask, CommandKeyMask, false},
        {"Option counts", "s", "s", CommandKeyMask | AlternateKeyMask, CommandKeyMask, false},
        {"other keys differ", "s", "d", CommandKeyMask, CommandKeyMask, false},
        {"only the first character counts", "sx", "sy", CommandKeyMask, CommandKeyMask, true},
        {"two empty keys, same modifiers", "", "", CommandKeyMask, CommandKeyMask, true},
        {"two empty keys, other modifiers", "", "", CommandKeyMask, 0, false},
        {"empty and a key", "", "s", CommandKeyMask, CommandKeyMask, false},
        {"non-ASCII upper case is not folded", QStringLiteral("É"), QStringLiteral("é"), CommandKeyMask,
         CommandKeyMask | ShiftKeyMask, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QVX::IsEqualKeyEquivalent(c.key1, c.key2, c.mask1, c.mask2), c.equal) << c.name;
        EXPECT_EQ(QVX::IsEqualKeyEquivalent(c.key2, c.key1, c.mask2, c.mask1), c.equal) << c.name << " (swapped)";
    }
}

TEST(KeyDisplay, ModifiersAndNamedKeys)
{
    // The desktop's words for the keys the menus answer to: Command is Ctrl, Option Alt,
    // Control Meta; named keys as the desktop names them; the spelled form is the same.
    struct Case {
        QString key;
        std::uint32_t mask;
        QString shown;
    };
    const std::uint32_t all = CommandKeyMask | ShiftKeyMask | ControlKeyMask | AlternateKeyMask;
    const Case cases[] = {
        {"s", CommandKeyMask, "Ctrl+S"},
        {"S", CommandKeyMask, "Ctrl+Shift+S"},
        {"s", CommandKeyMask | ShiftKeyMask | AlternateKeyMask, "Ctrl+Alt+Shift+S"},
        {"k", all, "Meta+Ctrl+Alt+Shift+K"},
        {"x", ControlKeyMask, "Meta+X"},
        {"1", CommandKeyMask | kNumericPad, "Ctrl+1"},
        {"", CommandKeyMask, ""},
        {Char(0x03), CommandKeyMask, "Ctrl+Return"},
        {Char(0x0D), CommandKeyMask, "Ctrl+Return"},
        {Char(0x1B), CommandKeyMask, "Ctrl+Esc"},
        {Char(0x08), CommandKeyMask, "Ctrl+Backspace"},
        {Char(0x7F), CommandKeyMask, "Ctrl+Backspace"},
        {Char(0xF700), 0, "Up"},
        {Char(0xF703), ShiftKeyMask, "Shift+Right"},
        {Char(0xF704), 0, "F1"},
        {Char(0xF726), 0, "F35"},
        {Char(0xF728), CommandKeyMask, "Ctrl+Del"},
        {Char(0xF72C), 0, "PgUp"},
        {Char(0xF72D), CommandKeyMask, "Ctrl+PgDown"},
        {Char(0xF731), 0, "SysReq"},
        {Char(0xF746), 0, "Help"},
        // Keys the desktop has no name for keep their own.
        {Char(0xF732), CommandKeyMask, "Ctrl+Break"},
        {Char(0xF73E), 0, "Delete"},
        {Char(0xF73D), 0, Char(0xF73D)},
        {Char(0xF747), 0, Char(0xF747)},
        {QStringLiteral("é"), CommandKeyMask, "Ctrl+É"},
        {",", CommandKeyMask, "Ctrl+,"},
    };
    for (const Case& c : cases) {
        const KeyEquivalent key{c.key, c.mask};
        EXPECT_EQ(QVX::DisplayKeyEquivalent(key, false), c.shown) << qPrintable(c.shown);
        EXPECT_EQ(QVX::DisplayKeyEquivalent(key, true), c.shown) << qPrintable(c.shown);
    }
}

TEST(MenuSearch, DepthFirstByKeystrokeAndAction)
{
    SmallMenu m = BuildSmallMenu();
    // A second item with ⌘O, later in the menu, is never the one found.
    auto* duplicate = AppKit::MainMenu::shared().addItem(m.recent, QStringLiteral("Dup"), QStringLiteral("dup:"),
                                                         KeyEquivalent{QStringLiteral("o"), CommandKeyMask});
    EXPECT_EQ(QVX::MenuItemForKey(QStringLiteral("o"), CommandKeyMask), m.open);
    EXPECT_EQ(QVX::MenuItemForKey(QStringLiteral("o"), CommandKeyMask, m.recent), duplicate);
    EXPECT_EQ(QVX::MenuItemForKey(QStringLiteral("S"), CommandKeyMask), m.saveAs);
    EXPECT_EQ(QVX::MenuItemForKey(QStringLiteral("s"), CommandKeyMask | kCapsLock | kNumericPad), m.save);
    EXPECT_EQ(QVX::MenuItemForKey(QStringLiteral("z"), CommandKeyMask | ShiftKeyMask), m.redo);
    EXPECT_EQ(QVX::MenuItemForKey(QString(), 0), nullptr);
    EXPECT_EQ(QVX::MenuItemForKey(QStringLiteral("q"), CommandKeyMask), nullptr);
    EXPECT_EQ(QVX::MenuItemForAction(QStringLiteral("clearRecentDocuments:")), m.clearRecent);
    EXPECT_EQ(QVX::MenuItemForAction(QStringLiteral("clear:")), m.clear);
    EXPECT_EQ(QVX::MenuItemForAction(QString()), nullptr);
}

TEST(MenuTexts, TitlesAndPaths)
{
    SmallMenu m = BuildSmallMenu();
    EXPECT_EQ(QVX::DisplayPath(m.clearRecent), QStringLiteral("File > Open Recent > Clear Menu"));
    EXPECT_EQ(QVX::DisplayPath(m.undo), QStringLiteral("Edit > Undo"));
    QAction* separator = m.file->actions().at(3);
    ASSERT_TRUE(separator->isSeparator());
    EXPECT_EQ(QVX::DisplayTitle(separator), QStringLiteral("-"));

    // Turning an item into a separator and back keeps its place in the menu.
    const qsizetype index = m.file->actions().indexOf(m.print);
    QAction* nowSeparator = QVX::ConfigureAsSeparatorItem(m.print);
    EXPECT_TRUE(nowSeparator->isSeparator());
    EXPECT_EQ(m.file->actions().indexOf(nowSeparator), index);
    EXPECT_EQ(QVX::ConfigureAsSeparatorItem(nowSeparator), nowSeparator);
    QAction* normal = QVX::ConfigureAsNormalItem(nowSeparator);
    EXPECT_FALSE(normal->isSeparator());
    EXPECT_TRUE(normal->text().isEmpty());
    EXPECT_EQ(m.file->actions().indexOf(normal), index);
}

TEST(FileMenuItemNames, PositionPrefixAndSpaces)
{
    struct Case {
        const char* file;
        int position;
        const char* name;
    };
    const Case cases[] = {
        {"03) Open Log.scpt", 3, "Open Log"},
        {"12) Tidy.scpt", 12, "Tidy"},
        {"12 Tidy.scpt", -1, "12 Tidy"},
        {"   Tidy.scpt", -1, "Tidy"},
        {"123.scpt", -1, "123"},
        {")Tidy.scpt", 0, "Tidy"},
        {"7)", 7, ""},
        {"Archive.tar.gz", -1, "Archive.tar"},
        {".hidden", -1, ".hidden"},
        {"99999999999) Huge.scpt", -1, "99999999999) Huge"},
        {"Folder", -1, "Folder"},
    };
    const QString folder = QDir::temp().filePath(QStringLiteral("menukeys-names"));
    QDir().mkpath(folder);
    for (const Case& c : cases) {
        const QString path = folder + u'/' + QString::fromUtf8(c.file);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        int position = 42;
        KeyEquivalent key{QStringLiteral("x"), 1};
        EXPECT_EQ(QVXFileMenuItem::displayNameFor(path, position, key), QString::fromUtf8(c.name)) << c.file;
        EXPECT_EQ(position, c.position) << c.file;
        EXPECT_TRUE(key.key.isEmpty()) << c.file;
        EXPECT_EQ(key.mask, 0u) << c.file;
    }
    // A file that does not exist still gets its name.
    int position = 0;
    KeyEquivalent key;
    EXPECT_EQ(QVXFileMenuItem::displayNameFor(folder + QStringLiteral("/05) Gone.scpt"), position, key),
              QStringLiteral("Gone"));
    EXPECT_EQ(position, 5);
}
