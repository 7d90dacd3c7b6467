// Titles and positions from file names, and the order of items.
#include "FolderMenus/QVXFolderMenuNames.h"
#include "MenuKeys/QVXMenuItemAdditions.h"
#include "MenuKeys/QVXScriptKeyEquivalent.h"
#include "support/ScratchFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

struct NameCase {
    const char* path;
    const char* title;
    int position;
};

TEST(FolderMenuNames, PositionPrefixExtensionAndSpaces)
{
    const NameCase cases[] = {
        {"/s/2)Beta.scpt", "Beta", 2},
        {"/s/10)-.txt", "-", 10},
        {"/s/007)Bond.applescript", "Bond", 7},
        {"/s/12)  Spaced Out.scpt", "Spaced Out", 12},
        {"/s/  Leading.scpt", "Leading", -1},
        {"/s/Tools.old", "Tools", -1},
        {"/s/CVS.old", "CVS", -1},
        {"/s/archive.tar.gz", "archive.tar", -1},
        {"/s/noextension", "noextension", -1},
        {"/s/trailing.", "trailing.", -1},
        {"/s/)NoDigits.scpt", ")NoDigits", -1},
        {"/s/3 )Gap.scpt", "3 )Gap", -1},
        {"/s/99999999999)Huge.scpt", "99999999999)Huge", -1},
        {"/s/4)", "4)", -1},
        {"/s/Folder/", "Folder", -1},
        {"/s/\u0665)Arabic digit.scpt", "\u0665)Arabic digit", -1},
    };
    for (const NameCase& c : cases) {
        const QVXFolderMenuName name = QVXFolderMenuDisplayName(QString::fromUtf8(c.path));
        EXPECT_EQ(name.title, QString::fromUtf8(c.title)) << c.path;
        EXPECT_EQ(name.position, c.position) << c.path;
    }
}

TEST(FolderMenuNames, SeparatorTitlesAreExact)
{
    EXPECT_TRUE(QVXFolderMenuTitleIsSeparator("-"));
    EXPECT_TRUE(QVXFolderMenuTitleIsSeparator("-***"));
    for (const char* other : {"--", "-**", " -", "- ", "", "***"})
        EXPECT_FALSE(QVXFolderMenuTitleIsSeparator(QString::fromUtf8(other))) << other;
}

TEST(FolderMenuNames, PositionedFirstThenTitlesIgnoringCase)
{
    struct Order {
        int positionA;
        const char* titleA;
        int positionB;
        const char* titleB;
        bool aFirst;
    };
    const Order cases[] = {
        {5, "zeta", -1, "alpha", true},   // any position before none
        {-1, "alpha", 0, "zeta", false},
        {1, "b", 2, "a", true},           // smaller position first
        {3, "b", 3, "A", false},          // equal positions: titles
        {-1, "apple", -1, "Banana", true},
        {-1, "Apple", -1, "banana", true},
        {-1, "", -1, "a", true},          // a separator before the other unpositioned items
    };
    for (const Order& c : cases)
        EXPECT_EQ(QVXFolderMenuItemLess(c.positionA, c.titleA, c.positionB, c.titleB), c.aFirst)
            << c.titleA << " / " << c.titleB;
}

TEST(FolderMenuNames, FileKeysComeFromTheFilesOwnKeyResource)
{
    const QDir scratch(QString::fromStdString(testsupport::MakeScratchFolder("FolderMenuKeys").string()));
    const QString keyed = scratch.filePath("keyed.scpt");
    const QString plain = scratch.filePath("plain.scpt");
    for (const QString& path : {keyed, plain}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("display dialog \"hi\"");
    }
    const AppKit::KeyEquivalent key{QStringLiteral("k"), AppKit::CommandKeyMask};
    ASSERT_EQ(QVX::WriteScriptKeyEquivalent(keyed, key), noErr);

    EXPECT_EQ(QVXFolderMenuKeyEquivalentForFile(keyed), key);
    EXPECT_TRUE(QVXFolderMenuKeyEquivalentForFile(plain).isEmpty());
    EXPECT_TRUE(QVXFolderMenuKeyEquivalentForFile(scratch.filePath("missing.scpt")).isEmpty());
    EXPECT_EQ(QVXFolderMenuKeyDisplayText(key), QVX::DisplayKeyEquivalent(key, false));
}

}  // namespace
