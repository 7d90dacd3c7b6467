// The open panel filled in with keys: Return opens the path typed into its name field, also
// when the field has lost the keyboard focus for a while as the path was typed (the window
// deactivated as the completion list takes the keyboard), and also when a folder is asked for.
// A folder listed in a panel: no item in it is opened.
#include "AppKit/FilePanel.h"
#include "KitFixture.h"
#include "support/OpenedItems.h"
#include "support/ScratchFolder.h"

#include <QDir>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QCompleter>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// How the panel is asked (for files, or for a folder) and whether its name field keeps the
// keyboard focus while the path is typed.
struct TypingCase {
    const char* name;
    QFileDialog::FileMode mode;
    bool fieldHasFocus;
};

void PrintTo(const TypingCase& typing, std::ostream* out)
{
    *out << typing.name;
}

class OpenPanelTyping : public testing::TestWithParam<TypingCase> {};

TEST_P(OpenPanelTyping, ReturnOpensTheTypedPathNotAFolderOnIt)
{
    const TypingCase& typing = GetParam();
    const fs::path folder = testsupport::MakeScratchFolder("open-panel");
    testsupport::WriteFileBytes(folder / "print-8" / "Long.applescript", "return 1\n");
    fs::create_directory(folder / "print-8" / "Disc");
    fs::create_directory(folder / "start");
    const fs::path chosen = typing.mode == QFileDialog::Directory ? folder / "print-8" / "Disc"
                                                                  : folder / "print-8" / "Long.applescript";
    const QString path = QString::fromStdString(chosen.string());

    AppKit::FilePanel panel(nullptr, QStringLiteral("Open"));
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setFileMode(typing.mode);
    panel.setDirectory(QString::fromStdString((folder / "start").string()));
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    auto* field = panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(field, nullptr);
    if (typing.fieldHasFocus) {
        panel.activateWindow();
        field->setFocus();
        ASSERT_TRUE(kittest::WaitFor([&] { return field->hasFocus(); }));
    } else {
        field->clearFocus();
    }
    QTest::keyClicks(field, path);
    // The field holds what was typed, not the name of a folder selected on its way.
    ASSERT_EQ(field->text().toStdString(), path.toStdString());
    QTest::keyClick(field, Qt::Key_Return);

    EXPECT_EQ(panel.result(), QDialog::Accepted) << "still open in " << panel.directory().path().toStdString();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(panel.chosenFiles(), QStringList{path});
}

INSTANTIATE_TEST_SUITE_P(Panels, OpenPanelTyping,
                         testing::Values(TypingCase{"FileFocused", QFileDialog::ExistingFiles, true},
                                         TypingCase{"FileFocusLost", QFileDialog::ExistingFiles, false},
                                         TypingCase{"FolderFocused", QFileDialog::Directory, true},
                                         TypingCase{"FolderFocusLost", QFileDialog::Directory, false}),
                         [](const testing::TestParamInfo<TypingCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A folder typed into the name field and chosen with Return while the panel already shows it,
// on a machine slow enough that the folder's list arrives only afterwards: the completion of
// the typed text stays gone, and the keys that follow reach the panel, not a completion list
// that came back over it.
TEST(OpenPanelCompletion, AFolderListedAfterItWasChosenBringsNoCompletionBack)
{
    const fs::path folder = testsupport::MakeScratchFolder("open-panel-late") / "Applications";
    fs::create_directories(folder);
    const QString path = QString::fromStdString(folder.string());

    AppKit::FilePanel panel(nullptr, QStringLiteral("Open"));
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setFileMode(QFileDialog::ExistingFiles);
    panel.setDirectory(path);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    auto* field = panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* model = panel.findChild<QFileSystemModel*>();
    ASSERT_TRUE(field && field->completer() && model);
    panel.activateWindow();
    field->setFocus();
    ASSERT_TRUE(kittest::WaitFor([&] { return field->hasFocus(); }));

    // Nothing in the folder to complete yet; Return takes the folder the panel shows.
    QTest::keyClicks(field, path + QLatin1Char('/'));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(panel.isVisible());
    ASSERT_EQ(QDir(panel.directory()).absolutePath(), QDir(path).absolutePath());

    // The folder's list arrives.
    fs::create_directories(folder / "Late.app" / "Contents");
    const QString late = QString::fromStdString((folder / "Late.app").string());
    ASSERT_TRUE(kittest::WaitFor([&] { return model->index(late).isValid(); }));
    emit model->directoryLoaded(path);
    QCoreApplication::processEvents();

    EXPECT_FALSE(field->completer()->popup()->isVisible()) << "the completion list came back over the panel";
}

}  // namespace

namespace {

// A folder whose items no list may read: a pipe (a read waits for a writer that never comes)
// and a file whose kind its name does not tell (a list that guessed from contents would read
// it, as it would a kernel file whose read never returns). The panel, a FilePanel or a plain
// panel set up the program's way, shows the folder typed into its name field, lists both with
// a kind, and opens neither.
class PanelListing : public testing::TestWithParam<bool> {};

TEST_P(PanelListing, ItemsAreListedWithoutBeingOpened)
{
    const fs::path folder = testsupport::MakeScratchFolder("panel-listing");
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    testsupport::WriteFileBytes(folder / "notes", "no name tells what this is\n");
    testsupport::OpenedItems opened(folder);
    ASSERT_TRUE(opened.watching());

    std::unique_ptr<QFileDialog> panel;
    if (GetParam()) {
        panel = std::make_unique<AppKit::FilePanel>(nullptr, QStringLiteral("Save"));
    } else {
        panel = std::make_unique<QFileDialog>(nullptr, QStringLiteral("Save"));
        AppKit::SetUpFilePanel(*panel);
    }
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    auto* field = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* model = panel->findChild<QFileSystemModel*>();
    ASSERT_TRUE(field && model);
    QTest::keyClicks(field, QString::fromStdString(folder.string()) + QStringLiteral("/n"));
    const QString notes = QString::fromStdString((folder / "notes").string());
    const QString pipe = QString::fromStdString((folder / "pipe").string());
    ASSERT_TRUE(kittest::WaitFor([&] {
        return !model->type(model->index(notes)).isEmpty() && !model->type(model->index(pipe)).isEmpty();
    }));

    EXPECT_EQ(opened.names(), std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Panels, PanelListing, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "FilePanel" : "SetUpPanel"; });

}  // namespace
