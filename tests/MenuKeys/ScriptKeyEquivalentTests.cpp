// The keystroke a script file keeps in its resource fork ('KEYM' 128): reading a real
// sidecar, writing and removing it, refusing every other form of the resource, and a write
// that fails being reported while the item shows what the file holds.
#include "MenuKeysTestSupport.h"

#include "MenuKeys/QVXFileMenuItem.h"
#include "MenuKeys/QVXScriptKeyEquivalent.h"

#include "TCLClasses/CResFile.h"
#include "support/ScratchFolder.h"

#include "AppKit/Application.h"
#include "AppKit/Sheets.h"
#include "CarbonCore/MacMemory.h"
#include "Files/Files.h"
#include "Files/Resources.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/PropertyList.h"
#include "KeyEquivalents.h"

#include <QMainWindow>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

using namespace menukeystest;
namespace fs = std::filesystem;

namespace {

QString Path(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

fs::path Sidecar(const fs::path& file)
{
    return file.parent_path() / ("._" + file.filename().string());
}

// Stores raw bytes as the file's 'KEYM' 128, as a damaged or foreign writer would.
void StoreRawKeyResource(const fs::path& file, const QByteArray& bytes)
{
    CResFile res;
    res.Specify(file.string(), false);
    if (!res.HasResFork())
        res.CreateNew(0x3F3F3F3F, 0x3F3F3F3F);
    res.Open(fsRdWrPerm);
    res.StoreData(QVX::kKeyEquivalentResourceType, QVX::kKeyEquivalentResourceID, bytes.constData(), long(bytes.size()),
                  nullptr, 0);
    res.Update();
    res.Close();
}

QByteArray Plist(const QVariant& value, Foundation::PropertyListFormat format = Foundation::PropertyListFormat::Binary)
{
    QByteArray bytes;
    EXPECT_EQ(Foundation::WritePropertyList(value, format, bytes), noErr);
    return bytes;
}

class ScriptKeyEquivalentTest : public ::testing::Test {
protected:
    void SetUp() override { folder = testsupport::MakeScratchFolder("keym"); }

    fs::path NewScript(const std::string& name)
    {
        const fs::path path = folder / name;
        testsupport::WriteFileBytes(path, "compiled script");
        return path;
    }

    fs::path folder;
};

}  // namespace

TEST_F(ScriptKeyEquivalentTest, ReadsTheKeystrokeOfARealSidecar)
{
    // Tidy.scpt with its AppleDouble sidecar, whose resource fork holds 'KEYM' 128 =
    // {"key": "t", "mask": Option-Command}.
    const fs::path fixtures = fs::path(TRACELEAF_TEST_DATA) / "menukeys";
    fs::copy_file(fixtures / "12) Tidy.scpt", folder / "12) Tidy.scpt");
    fs::copy_file(fixtures / "._12) Tidy.scpt", folder / "._12) Tidy.scpt");
    const QString path = Path(folder / "12) Tidy.scpt");
    EXPECT_EQ(QVX::ReadScriptKeyEquivalent(path), Key("t", CommandKeyMask | AlternateKeyMask));
    EXPECT_EQ(QVX::ReadScriptKeyEquivalent(path).mask, CommandKeyMask | AlternateKeyMask);

    int position = -1;
    KeyEquivalent key;
    EXPECT_EQ(QVXFileMenuItem::displayNameFor(path, position, key), QStringLiteral("Tidy"));
    EXPECT_EQ(position, 12);
    EXPECT_EQ(key, Key("t", CommandKeyMask | AlternateKeyMask));
}

TEST_F(ScriptKeyEquivalentTest, WritingGivesAForkAndClearingRemovesOnlyTheResource)
{
    const fs::path script = NewScript("Plain.scpt");
    const QString path = Path(script);
    // Clearing a file without a resource fork leaves it alone.
    EXPECT_EQ(QVX::WriteScriptKeyEquivalent(path, {}), noErr);
    EXPECT_FALSE(fs::exists(Sidecar(script)));

    EXPECT_EQ(QVX::WriteScriptKeyEquivalent(path, Key("j", CommandKeyMask | 0x200000)), noErr);
    EXPECT_TRUE(fs::exists(Sidecar(script)));
    EXPECT_EQ(QVX::ReadScriptKeyEquivalent(path).mask, CommandKeyMask | 0x200000u);
    EXPECT_EQ(testsupport::ReadFileBytes(script), "compiled script");

    // Another resource of the file stays when the keystroke goes.
    {
        CResFile res;
        res.Specify(script.string(), false);
        res.Open(fsRdWrPerm);
        res.StoreData(0x73637074, 128, "scpt", 4, nullptr, 0);  // 'scpt'
        res.Update();
        res.Close();
    }
    EXPECT_EQ(QVX::WriteScriptKeyEquivalent(path, {}), noErr);
    EXPECT_TRUE(QVX::ReadScriptKeyEquivalent(path).isEmpty());
    CResFile res;
    res.Specify(script.string(), false);
    res.Open(fsRdPerm);
    EXPECT_FALSE(res.ResourceExists(QVX::kKeyEquivalentResourceType, QVX::kKeyEquivalentResourceID));
    EXPECT_TRUE(res.ResourceExists(0x73637074, 128));
}

TEST_F(ScriptKeyEquivalentTest, AnyOtherFormOfTheResourceReadsAsNoKeystroke)
{
    const qlonglong command = CommandKeyMask;
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    QByteArray truncated = Plist(QVariantMap{{"key", "k"}, {"mask", command}});
    truncated.chop(5);
    QByteArray oversized = Plist(QVariantMap{{"key", QString(5000, u'k')}, {"mask", command}});
    const Case cases[] = {
        {"XML form", Plist(QVariantMap{{"key", "k"}, {"mask", command}}, Foundation::PropertyListFormat::XML)},
        {"an archive of another kind", QByteArrayLiteral("\x04\x0bstreamtyped\x81\xe8\x03\x84\x01@\x84\x84\x84")},
        {"truncated", truncated},
        {"larger than 4 KiB", oversized},
        {"empty", QByteArray()},
        {"an array", Plist(QVariantList{"k", command})},
        {"an empty key", Plist(QVariantMap{{"key", ""}, {"mask", command}})},
        {"no mask", Plist(QVariantMap{{"key", "k"}})},
        {"a third member", Plist(QVariantMap{{"key", "k"}, {"mask", command}, {"extra", 1}})},
        {"a key that is a number", Plist(QVariantMap{{"key", 7}, {"mask", command}})},
        {"a mask that is text", Plist(QVariantMap{{"key", "k"}, {"mask", "1048576"}})},
        {"a mask that is a real", Plist(QVariantMap{{"key", "k"}, {"mask", 1048576.0}})},
        {"a negative mask", Plist(QVariantMap{{"key", "k"}, {"mask", qlonglong(-1)}})},
        {"a mask beyond 32 bits", Plist(QVariantMap{{"key", "k"}, {"mask", qlonglong(0x100100000)}})},
    };
    const fs::path script = NewScript("Damaged.scpt");
    for (const Case& c : cases) {
        StoreRawKeyResource(script, c.bytes);
        EXPECT_TRUE(QVX::ReadScriptKeyEquivalent(Path(script)).isEmpty()) << c.name;
        EXPECT_FALSE(QVX::DecodeKeyEquivalentResource(c.bytes).has_value()) << c.name;
    }
    // The largest mask a file may hold is read back whole.
    StoreRawKeyResource(script, Plist(QVariantMap{{"key", "k"}, {"mask", qlonglong(0xFFFFFFFF)}}));
    EXPECT_EQ(QVX::ReadScriptKeyEquivalent(Path(script)).mask, 0xFFFFFFFFu);
    // A damaged sidecar is no keystroke either.
    testsupport::WriteFileBytes(Sidecar(script), "not an AppleDouble file");
    EXPECT_TRUE(QVX::ReadScriptKeyEquivalent(Path(script)).isEmpty());
    EXPECT_TRUE(QVX::ReadScriptKeyEquivalent(Path(folder / "missing.scpt")).isEmpty());
}

TEST_F(ScriptKeyEquivalentTest, FileMenuItemsKeepTheirKeystrokeInTheirFile)
{
    const fs::path script = NewScript("03) Open Log.scpt");
    QVXFileMenuItem item(QStringLiteral("Open Log"), Path(script));
    int posts = 0;
    auto& center = Foundation::NotificationCenter::defaultCenter();
    center.addObserver(this, QVX::QVXFileMenuItemKeyEquivalentChanged, &item, [&](const auto&) { ++posts; });

    QVX::SetKeyEquivalent(&item, QStringLiteral("l"), CommandKeyMask | ShiftKeyMask);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(QVX::ReadScriptKeyEquivalent(Path(script)), Key("l", CommandKeyMask | ShiftKeyMask));
    QVX::SetKeyEquivalent(&item, QStringLiteral("l"), CommandKeyMask | ShiftKeyMask);
    EXPECT_EQ(posts, 1) << "an unchanged key posts nothing";

    // A plain menu item whose represented object names a file counts as a files-menu item.
    AppKit::MenuItem plain(QStringLiteral("Open Log"), QVX::kFileMenuItemAction);
    plain.setRepresentedObject(QVariantMap{{"path", Path(script)}, {"position", 3}});
    plain.setKeyEquivalent(Key("l", CommandKeyMask | ShiftKeyMask));
    QVX::SetKeyEquivalent(&plain, QString(), 0);
    EXPECT_TRUE(QVX::ReadScriptKeyEquivalent(Path(script)).isEmpty());
    center.removeObserver(this);
}

TEST_F(ScriptKeyEquivalentTest, AFailedWriteIsReportedAndTheItemShowsWhatTheFileHolds)
{
    const fs::path script = NewScript("Held.scpt");
    ASSERT_EQ(QVX::WriteScriptKeyEquivalent(Path(script), Key("m")), noErr);
    ASSERT_EQ(QVX::ReadScriptKeyEquivalent(Path(script)), Key("m"));

    QMainWindow window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return AppKit::App()->keyWindow() == &window; }));
    QVXFileMenuItem item(QStringLiteral("Held"), Path(script));
    item.setKeyEquivalent(Key("m"));
    int posts = 0;
    auto& center = Foundation::NotificationCenter::defaultCenter();
    center.addObserver(this, QVX::QVXFileMenuItemKeyEquivalentChanged, &item, [&](const auto&) { ++posts; });
    // A key the resource cannot hold (property lists keep no NUL characters) is not written.
    QVX::SetKeyEquivalent(&item, QString(QChar(0)), CommandKeyMask);
    EXPECT_EQ(item.keyEquivalent(), Key("m"));
    EXPECT_EQ(posts, 1);
    center.removeObserver(this);

    ASSERT_TRUE(QTest::qWaitFor([&] { return AppKit::AttachedSheet(&window); }));
    auto* box = qobject_cast<QMessageBox*>(AppKit::AttachedSheet(&window));
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->text().contains(QStringLiteral("Held.scpt"))) << qPrintable(box->text());
    box->buttons().first()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !AppKit::AttachedSheet(&window); }));

    // A file that went away is reported the same way and leaves the item without a key.
    QVXFileMenuItem gone(QStringLiteral("Gone"), Path(folder / "Gone.scpt"));
    QVX::SetKeyEquivalent(&gone, QStringLiteral("g"), CommandKeyMask);
    EXPECT_TRUE(gone.keyEquivalent().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return AppKit::AttachedSheet(&window); }));
    qobject_cast<QMessageBox*>(AppKit::AttachedSheet(&window))->buttons().first()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !AppKit::AttachedSheet(&window); }));
}
