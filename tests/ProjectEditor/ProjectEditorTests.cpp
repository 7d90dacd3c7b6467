// The project tree on real folders: what a folder lists and when it reads itself again, group
// editing with its undo, renames on disk, the project view's menus, drops and alerts, and the
// keyed form a project is saved in.
#include "QVXProjectEditor/QVXProjectArchive.h"
#include "QVXProjectEditor/QVXProjectModels.h"
#include "QVXProjectEditor/QVXProjectTreeController.h"
#include "QVXProjectEditor/QVXProjectView.h"

#include "support/ScratchFolder.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "AppKit/MainMenu.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/PropertyList.h"
#include "Foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QPushButton>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

// Missing parent folders are made first, so a test can name a nested path at once and get the
// whole chain. An existing file is replaced, not added to. The stream is a temporary that closes
// at the end of its statement, so the text has been handed to the system before the next line
// looks at the folder.
void Write(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, so comparing the result with a non-empty
// text also proves that the file is there.
std::string Read(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Models and views speak of paths as QString. Expected paths go through this one conversion too,
// so both sides can be compared as plain text.
QString Q(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

// Names come in the order the model holds them, and whatever is no leaf gets a slash at its end.
// One list comparison thus checks names, order and kind together: "Thing.app" is a package shown
// as a single item, "Thing.app/" the same folder opened up.
QStringList Names(QVXProjectAbstractModel* model)
{
    QStringList names;
    for (const QVXProjectModelPtr& child : model->subItems())
        names << child->name() + (child->isLeaf() ? QString() : QStringLiteral("/"));
    return names;
}

// Run under a real display with TRACELEAF_SCREENSHOTS set, the screen is saved there.
void SaveScreen(const char* name)
{
    // With the variable unset or empty the function returns before the wait, so ordinary runs lose
    // no time here.
    const QString dir = qEnvironmentVariable("TRACELEAF_SCREENSHOTS");
    if (dir.isEmpty() || !QGuiApplication::primaryScreen())
        return;
    // The wait runs the event loop, which gives the window time to appear and paint; a grab made
    // straight after show() could miss it. Window 0 stands for the whole screen.
    QTest::qWait(500);
    QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

// GoogleTest builds a new fixture object for each test, so the list of alerts starts empty and the
// answer starts at 1000 every time. Only the application object is carried over from one test to
// the next.
class ProjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Made only when there is none yet and not deleted by the fixture, because Qt allows one
        // application object in a process and the tests that follow need it as well.
        if (!AppKit::Application::shared())
            new AppKit::Application;
        folder = testsupport::MakeScratchFolder("project");
        // The hook answers alerts in place of a user. It records each one as "message |
        // informative text", which is the form the tests match against, and returns the current
        // answer as the button pressed. It reads the answer when the alert comes, so a test can
        // change it between two steps.
        AppKit::Alert::setTestHook([this](AppKit::Alert& alert) -> std::optional<int> {
            alerts << alert.messageText() + QStringLiteral(" | ") + alert.informativeText();
            return answer;
        });
    }
    // The hook holds a pointer to this fixture, so it has to go before the fixture does; an alert
    // in a later test would otherwise reach a destroyed object.
    void TearDown() override { AppKit::Alert::setTestHook(nullptr); }

    fs::path folder;
    QStringList alerts;
    // The code of the button that the hook presses. 1000 is the button that goes ahead, such as
    // Replace; the replace test sets 1001 to press Stop.
    int answer = 1000;
};

}  // namespace

TEST_F(ProjectTest, FolderListsByPatternsOrNameRules)
{
    // The folder holds one item for each naming rule: a hidden folder, a CVS folder, a package, a
    // file whose name ends in a carriage return, and ordinary files and folders beside them.
    fs::create_directories(folder / "tree" / ".hidden");
    fs::create_directories(folder / "tree" / "CVS");
    fs::create_directories(folder / "tree" / "Sub");
    fs::create_directories(folder / "tree" / "Thing.app" / "Contents");
    Write(folder / "tree" / "Icon\r", "");
    Write(folder / "tree" / "script.applescript", "beep");
    Write(folder / "tree" / "notes.txt", "n");
    // The target "." is taken from the folder the link is in, so tree/loop is tree again, and so
    // is tree/loop/loop. A listing that read all levels at once would not come to an end here.
    fs::create_directory_symlink(".", folder / "tree" / "loop");   // a link back to the folder itself

    // An empty pattern leaves the choice to the name rules, which drop .hidden, CVS and the Icon
    // file. Each pattern replaces the rules for its own kind only: "!\.applescript$" lets the Icon
    // file back in, while folders are still chosen by name. The folder pattern "Thing" leaves out
    // loop and Sub, which do not match, and Thing.app then shows as a folder that can be opened.
    struct Case {
        const char* what;
        const char* filePattern;
        const char* folderPattern;
        QStringList names;
    } cases[] = {
        {"name rules", "", "", {"loop/", "notes.txt", "script.applescript", "Sub/", "Thing.app"}},
        {"file pattern", "\\.applescript$", "", {"loop/", "script.applescript", "Sub/", "Thing.app"}},
        {"negated file pattern", "!\\.applescript$", "", {"Icon\r", "loop/", "notes.txt", "Sub/", "Thing.app"}},
        {"a pattern that does not compile counts as absent", "(", "", {"loop/", "notes.txt", "script.applescript", "Sub/", "Thing.app"}},
        {"folder pattern: packages become folders", "", "Thing", {"notes.txt", "script.applescript", "Thing.app/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto root = QVXProjectRootGroupModel::rootGroupModel();
        auto node = QVXProjectFolderModel::projectFolderModelWithPath(Q(folder / "tree"));
        // Both patterns are set before the node is first asked for its items, so the listing that
        // is compared has been made with them.
        node->setFilePattern(QString::fromUtf8(c.filePattern));
        node->setFolderPattern(QString::fromUtf8(c.folderPattern));
        root->addObject(node);
        EXPECT_EQ(Names(node.data()), c.names);
    }
    // A link back up reads lazily, one level at a time.
    {
        auto root = QVXProjectRootGroupModel::rootGroupModel();
        auto node = QVXProjectFolderModel::projectFolderModelWithPath(Q(folder / "tree"));
        root->addObject(node);
        // The path asked for goes through the link and is not resolved to the real folder. The
        // node found there must list the same names as the folder above it, since both read the
        // same directory.
        QVXProjectAbstractModel* loop = node->findObjectAtPath(Q(folder / "tree" / "loop"));
        ASSERT_NE(loop, nullptr);
        EXPECT_TRUE(loop->findObjectAtPath(Q(folder / "tree" / "loop" / "notes.txt")) != nullptr);
        EXPECT_EQ(Names(loop), Names(node.data()));
    }

    // Patterns from the defaults, of the wrong type, count as absent.
    auto& defaults = Foundation::UserDefaults::standardUserDefaults();
    // A list stands where a pattern string is expected. The folder made next must fall back to the
    // name rules, and these show notes.txt.
    defaults.setObject(kPrefQVXFolderModelFilePattern, QVariantList{1, 2});
    auto plain = QVXProjectFolderModel::projectFolderModelWithPath(Q(folder / "tree"));
    EXPECT_TRUE(Names(plain.data()).contains(QStringLiteral("notes.txt")));
    // The defaults are shared by the whole process, so the value must not stay behind. The keyed
    // form test, for one, expects a folder that is read back to have no pattern from the
    // preferences.
    defaults.removeObjectForKey(kPrefQVXFolderModelFilePattern);
}

// What a folder's listing says an item is: links are looked through (to a folder: a folder; to
// a file or to nothing: a file); names sort with case ignored, then by case; a folder that is
// gone lists as empty.
TEST_F(ProjectTest, FolderListsLinksByWhatTheyLeadTo)
{
    fs::create_directories(folder / "links" / "real");
    Write(folder / "links" / "real" / "inside.txt", "i");
    // These two names differ in case only, so the test needs a file system that tells them apart.
    // On one that does not, the second write would replace the first file and the list would be
    // one name short.
    Write(folder / "links" / "b.txt", "b");
    Write(folder / "links" / "B.txt", "B");
    fs::create_directory_symlink("real", folder / "links" / "toFolder");
    // Link targets are relative to the folder holding the link, so "b.txt" means the file beside
    // it and "nowhere" leads to nothing.
    fs::create_symlink("b.txt", folder / "links" / "toFile");
    fs::create_symlink("nowhere", folder / "links" / "dangling");
    fs::create_directories(folder / "links" / "shut");
    auto root = QVXProjectRootGroupModel::rootGroupModel();
    auto node = QVXProjectFolderModel::projectFolderModelWithPath(Q(folder / "links"));
    root->addObject(node);
    // The order ignores case first: "toFile" stands before "toFolder" because i sorts before o.
    // Only the pair that is equal without case, B.txt and b.txt, is decided by case. The slash
    // marks toFolder as a folder, while toFile and dangling count as files.
    EXPECT_EQ(Names(node.data()), (QStringList{"B.txt", "b.txt", "dangling", "real/", "shut/", "toFile", "toFolder/"}));
    QVXProjectAbstractModel* linked = node->findObjectAtPath(Q(folder / "links" / "toFolder"));
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(Names(linked), QStringList{"inside.txt"});
    EXPECT_EQ(linked->path(), Q(folder / "links" / "toFolder"));  // the link keeps its own path


    // The folder behind the link goes: read again, the link's node lists nothing, and its
    // folder keeps the node it knows by that name.
    fs::remove_all(folder / "links" / "real");
    // scanFolder() reads the disk during the call, so no wait for the watcher is needed before the
    // check.
    qobject_cast<QVXProjectFolderModel*>(linked)->scanFolder();
    EXPECT_TRUE(Names(linked).isEmpty());
    node->scanFolder();
    // The entry "real/" is gone, but "toFolder/" keeps its slash. A fresh listing would take a
    // link to nothing for a file, as it does with dangling, so the slash shows that the known node
    // was kept and not made again.
    EXPECT_EQ(Names(node.data()), (QStringList{"B.txt", "b.txt", "dangling", "shut/", "toFile", "toFolder/"}));
}

TEST_F(ProjectTest, RescansKeepNodesAndFollowTheDisk)
{
    Write(folder / "watched" / "a.txt", "a");
    fs::create_directories(folder / "watched" / "Sub");
    auto root = QVXProjectRootGroupModel::rootGroupModel();
    auto node = QVXProjectFolderModel::projectFolderModelWithPath(Q(folder / "watched"));
    root->addObject(node);
    // The list holds shared pointers. They keep the first nodes alive after they leave the tree,
    // which is what allows the later checks on first[0]. The order is a.txt, then Sub.
    const QVXProjectModelList first = node->subItems();
    ASSERT_EQ(first.size(), 2);
    EXPECT_TRUE(node->isWatching());

    // The spy starts after the first listing, so it counts only what later scans announce.
    QSignalSpy changes(node.data(), &QVXProjectAbstractModel::subItemsDidChange);
    node->scanFolder();
    EXPECT_EQ(changes.count(), 0);   // nothing changed, nothing announced

    // A file made outside appears (the watcher), the old nodes stay the same objects.
    Write(folder / "watched" / "b.txt", "b");
    // The watcher's notice arrives through the event loop, and waiting this way runs it. The three
    // items are a.txt, b.txt and Sub, so the new file lands between the two known nodes and index
    // 0 must still be the same object as before.
    ASSERT_TRUE(QTest::qWaitFor([&] { return node->subItems().size() == 3; }));
    EXPECT_EQ(node->subItems()[0], first[0]);
    // Looking a path up among all nodes and looking it up inside the folder must lead to one and
    // the same node, also for a file that came in through the watcher.
    EXPECT_EQ(QVXProjectFileModel::projectModelForPath(Q(folder / "watched" / "b.txt")),
              node->findObjectAtPath(Q(folder / "watched" / "b.txt")));
    fs::remove(folder / "watched" / "a.txt");
    ASSERT_TRUE(QTest::qWaitFor([&] { return node->subItems().size() == 2; }));
    EXPECT_EQ(node->findObjectAtPath(Q(folder / "watched" / "a.txt")), nullptr);
    // The node for the removed file lives on only through the list above. Its parent must be
    // cleared, so that whoever still holds such a node does not take it for part of the tree.
    EXPECT_EQ(first[0]->parent(), nullptr);

    // Out of the tree, no watch; an undo that brings it back watches again.
    root->saveUndoState(QStringLiteral("Delete"));
    root->removeObject(node.data());
    EXPECT_FALSE(node->isWatching());
    root->undoStack()->undo();
    EXPECT_EQ(node->parent(), root.data());
    EXPECT_TRUE(node->isWatching());

    // New folders take the first free name.
    fs::create_directories(folder / "watched" / "untitled folder");
    fs::create_directories(folder / "watched" / "untitled folder 2");
    // The event loop has not run since the two folders were made, so no watcher notice has told
    // the node of them. The plain name and number 2 are taken on disk, which leaves 3.
    EXPECT_EQ(node->makeNewFolder(), Q(folder / "watched" / "untitled folder 3"));
    EXPECT_TRUE(fs::is_directory(folder / "watched" / "untitled folder 3"));
}

// The rows a project view shows under a row, by name, as the user reads them.
QStringList ShownNames(QVXProjectView& view, QVXProjectAbstractModel* parent)
{
    QStringList names;
    QAbstractItemModel* model = view.model();
    const QModelIndex at = view.controller()->indexForModel(parent);
    for (int row = 0; row < model->rowCount(at); ++row)
        names << model->data(model->index(row, 0, at), Qt::DisplayRole).toString();
    return names;
}

TEST_F(ProjectTest, AFolderMovedAwayOrDeletedIsFollowedWhenOneComesBack)
{
    Write(folder / "proj" / "a.txt", "a");
    auto root = QVXProjectRootGroupModel::rootGroupModel();
    auto proj = QVXProjectFolderModel::projectFolderModelWithPath(Q(folder / "proj"));
    root->addObject(proj);
    QVXProjectView view(root);
    view.resize(300, 400);
    view.show();
    // The folder's row is open from here on, so the changes below reach rows that the view is
    // really showing.
    view.expandAll();
    ASSERT_EQ(ShownNames(view, proj.data()), QStringList{"a.txt"});

    // Moved away: the folder's rows go (the moved folder is no longer what the row names)...
    fs::rename(folder / "proj", folder / "away");
    // Only the rows below the folder go. The node stays in the tree under its old path, which is
    // what lets it pick up a folder that appears there later.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShownNames(view, proj.data()) == QStringList(); }))
            << ShownNames(view, proj.data()).join(u',').toStdString();
    // Written while the folder is away, so the list after the return can only come from a new
    // reading of the disk. Bringing back the remembered rows would show a.txt alone.
    Write(folder / "away" / "elsewhere.txt", "e");
    // ...and put back, it is read and watched again.
    fs::rename(folder / "away", folder / "proj");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShownNames(view, proj.data()) == (QStringList{"a.txt", "elsewhere.txt"}); }))
            << ShownNames(view, proj.data()).join(u',').toStdString();
    // A change made after the return proves that the watch was renewed too, and that the folder
    // was not just read once more.
    Write(folder / "proj" / "b.txt", "b");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShownNames(view, proj.data()) == (QStringList{"a.txt", "b.txt", "elsewhere.txt"}); }))
            << ShownNames(view, proj.data()).join(u',').toStdString();

    // Moved away with another folder put in its place at once: that one is followed, also in
    // the open subfolder it has under the same name.
    fs::create_directories(folder / "proj" / "Sub");
    // The wait must come before the lookup by position. Once all four are listed the order is
    // a.txt, b.txt, elsewhere.txt, Sub, so Sub is at index 3; any earlier, value(3) would give an
    // empty pointer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShownNames(view, proj.data()).size() == 4; }));
    QVXProjectAbstractModel* sub = proj->subItems().value(3).data();
    ASSERT_TRUE(sub && sub->name() == QStringLiteral("Sub"));
    view.expandAll();
    EXPECT_EQ(ShownNames(view, sub), QStringList());
    // The event loop does not run between these steps, so the model first gets to react when the
    // path names a folder again. It has to notice that this is a different folder, although path
    // and subfolder name are the same.
    fs::rename(folder / "proj", folder / "old");
    fs::create_directories(folder / "proj" / "Sub");
    Write(folder / "proj" / "new.txt", "n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShownNames(view, proj.data()) == (QStringList{"new.txt", "Sub"}); }))
            << ShownNames(view, proj.data()).join(u',').toStdString();
    // This goes into the folder that was moved away. It must not turn up in the next list, which
    // would happen if the node were still following the old folder and not the path.
    Write(folder / "old" / "not-shown.txt", "x");
    Write(folder / "proj" / "c.txt", "c");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShownNames(view, proj.data()) == (QStringList{"c.txt", "new.txt", "Sub"}); }))
            << ShownNames(view, proj.data()).join(u',').toStdString();
    Write(folder / "proj" / "Sub" / "inner.txt", "i");
    // Sub is fetched again at each check, because the plain pointer taken earlier may belong to a
    // node that has since been replaced. With c.txt and new.txt before it, it is now at index 2.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShownNames(view, proj->subItems().value(2).data()) == QStringList{"inner.txt"}; }))
            << ShownNames(view, proj->subItems().value(2).data()).join(u',').toStdString();

    // Deleted, then made anew.
    fs::remove_all(folder / "proj");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShownNames(view, proj.data()) == QStringList(); }))
            << ShownNames(view, proj.data()).join(u',').toStdString();
    // Write() makes the missing folder again along with the file, so the path comes back with new
    // contents in one step.
    Write(folder / "proj" / "d.txt", "d");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShownNames(view, proj.data()) == QStringList{"d.txt"}; }))
            << ShownNames(view, proj.data()).join(u',').toStdString();
    // As after the move, a second file checks that the watch holds beyond the first reading.
    Write(folder / "proj" / "e.txt", "e");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShownNames(view, proj.data()) == (QStringList{"d.txt", "e.txt"}); }))
            << ShownNames(view, proj.data()).join(u',').toStdString();
    EXPECT_TRUE(proj->isWatching());
}

TEST_F(ProjectTest, GroupsNameUndoAndAcceptNodes)
{
    auto root = QVXProjectRootGroupModel::rootGroupModel();
    // The first free name has no number and the next ones count from 2. Only names within the same
    // group matter, so the group made inside the first one is again plain "untitled group".
    auto group = root->makeNewGroupAtIndex(0);
    EXPECT_EQ(group->name(), QStringLiteral("untitled group"));
    EXPECT_EQ(root->makeNewGroupAtIndex(1)->name(), QStringLiteral("untitled group 2"));
    EXPECT_EQ(root->makeNewGroupAtIndex(2)->name(), QStringLiteral("untitled group 3"));
    EXPECT_EQ(group->makeNewGroupAtIndex(0)->name(), QStringLiteral("untitled group"));
    EXPECT_EQ(root->indexOfObjectWithName(QStringLiteral("nothing")), -1);
    EXPECT_EQ(root->objectWithName(QStringLiteral("nothing")), nullptr);
    EXPECT_EQ(root->depth(), 0);
    EXPECT_EQ(group->depth(), 1);
    // A negative result means that the node asked lies higher in the tree than its argument: depth
    // 0 against depth 1.
    EXPECT_LT(root->depthCompare(group.data()), 0);

    // Undo brings the old list back and the removed group loses its parent; redo restores it.
    QUndoStack* undo = root->undoStack();
    root->saveUndoState(QStringLiteral("New Group"));
    // The shared pointer keeps the new group alive while undo has it out of the tree. After redo
    // the same object must have its parent back; a copy put in its place would leave this one
    // without.
    auto added = root->makeNewGroupAtIndex(3);
    EXPECT_EQ(undo->undoText(), QStringLiteral("New Group"));
    undo->undo();
    EXPECT_EQ(root->count(), 3);
    EXPECT_EQ(added->parent(), nullptr);
    undo->redo();
    EXPECT_EQ(root->count(), 4);
    EXPECT_EQ(added->parent(), root.data());

    // Group renames undo too; an empty name is refused.
    QString error;
    // A group rename records its own undo step, so no saveUndoState() comes before it as it did
    // for the new group.
    EXPECT_TRUE(group->setName(QStringLiteral("Sources"), &error));
    EXPECT_EQ(undo->undoText(), QStringLiteral("Rename Group"));
    undo->undo();
    EXPECT_EQ(group->name(), QStringLiteral("untitled group"));
    // A name of nothing but spaces counts as empty.
    EXPECT_FALSE(group->setName(QStringLiteral("  "), &error));

    // A group never goes into itself or below itself, nor into another tree.
    auto inner = group->objectAtIndex(0);
    EXPECT_FALSE(group->acceptsModel(group.data(), 0));
    EXPECT_FALSE(qobject_cast<QVXProjectGroupModel*>(inner.data())->acceptsModel(group.data(), 0));
    // Index -1 means a drop on the group as a whole, which changes nothing for an item it already
    // holds. Index 0 names a place between its rows, so the same item is accepted there as a
    // change of order.
    EXPECT_FALSE(group->acceptsModel(inner.data(), -1));   // already there
    EXPECT_TRUE(group->acceptsModel(inner.data(), 0));
    auto other = QVXProjectRootGroupModel::rootGroupModel();
    auto stranger = other->makeNewGroupAtIndex(0);
    EXPECT_FALSE(group->acceptsModel(stranger.data(), 0));
    // Ids find live nodes only.
    const quint64 id = stranger->id();
    EXPECT_EQ(QVXProjectAbstractModel::modelForId(id), stranger.staticCast<QVXProjectAbstractModel>());
    other.reset();
    stranger.reset();
    EXPECT_EQ(QVXProjectAbstractModel::modelForId(id), nullptr);
}

// A tree of groups, files and folders comes back from its keyed form as it was, but a folder
// takes its patterns from the preferences, not from the file.
TEST_F(ProjectTest, TheKeyedFormKeepsGroupsFilesAndFolders)
{
    Write(folder / "lib" / "a.applescript", "beep");
    Write(folder / "b.applescript", "beep");
    auto root = QVXProjectRootGroupModel::rootGroupModel();
    auto scripts = root->makeNewGroupAtIndex(0);
    QString error;
    ASSERT_TRUE(scripts->setName(QStringLiteral("Scripts"), &error));
    // The tree is root > Scripts > untitled group > b.applescript, with the folder lib after the
    // inner group and gone.applescript after Scripts. It nests two groups deep, so parents as well
    // as order have to survive.
    scripts->makeNewGroupAtIndex(0)->addObject(QVXProjectFileModel::projectFileModelWithPath(Q(folder / "b.applescript")));
    auto lib = QVXProjectFolderModel::projectFolderModelWithPath(Q(folder / "lib"));
    lib->setFilePattern(QStringLiteral("\\.applescript$"));
    scripts->addObject(lib);
    // No such file is ever written. A reference to a missing file must still be saved and read
    // back, and it then shows in red.
    root->addObject(QVXProjectFileModel::projectFileModelWithPath(Q(folder / "gone.applescript")));

    const QByteArray data = QVXProjectArchive::dataOfRoot(root.data(), &error);
    ASSERT_FALSE(data.isEmpty()) << error.toStdString();
    // The keys are looked for as XML text in the bytes, so this also fixes that a project is
    // written as an XML property list.
    for (const char* key : {"<key>parent</key>", "<key>path</key>", "<key>name</key>", "<key>subItems</key>",
                            "<key>filePattern</key>"})
        EXPECT_TRUE(data.contains(key)) << key;
    // Only the file inside lib has this text in its name; "b.applescript" and "gone.applescript"
    // do not contain it.
    EXPECT_FALSE(data.contains("a.applescript")) << "a folder's items are not saved";

    auto read = QVXProjectArchive::rootFromData(data, &error);
    ASSERT_NE(read, nullptr) << error.toStdString();
    EXPECT_EQ(Names(read.data()), (QStringList{"Scripts/", "gone.applescript"}));
    auto* readScripts = qobject_cast<QVXProjectGroupModel*>(read->objectAtIndex(0).data());
    ASSERT_NE(readScripts, nullptr);
    EXPECT_EQ(Names(readScripts), (QStringList{"untitled group/", "lib/"}));
    QVXProjectAbstractModel* inner = readScripts->objectAtIndex(0).data();
    EXPECT_EQ(inner->parent(), readScripts);
    ASSERT_EQ(inner->subItems().size(), 1);
    EXPECT_EQ(inner->subItems()[0]->path(), Q(folder / "b.applescript"));
    EXPECT_TRUE(inner->subItems()[0]->isReference());
    auto* readLib = qobject_cast<QVXProjectFolderModel*>(readScripts->objectAtIndex(1).data());
    ASSERT_NE(readLib, nullptr);
    // A pattern was set and its key was saved, as checked above, yet the folder read back has
    // none, because the preferences hold none at this point.
    EXPECT_EQ(readLib->filePattern(), QString());
    EXPECT_EQ(Names(readLib), QStringList{"a.applescript"});
    EXPECT_EQ(read->objectAtIndex(1)->color(), QColor(Qt::red));
    EXPECT_NE(read->undoStack(), nullptr);

    // Written the other way too.
    QVariant archive;
    QByteArray binary;
    // The XML is read into plain values and written again as binary, so the second tree comes from
    // the same content in the other format. Comparing the archived forms of both trees then covers
    // every saved value at once.
    ASSERT_EQ(Foundation::ReadPropertyList(data, archive), noErr);
    ASSERT_EQ(Foundation::WritePropertyList(archive, Foundation::PropertyListFormat::Binary, binary), noErr);
    auto fromBinary = QVXProjectArchive::rootFromData(binary, &error);
    ASSERT_NE(fromBinary, nullptr) << error.toStdString();
    EXPECT_EQ(QVXProjectArchive::archivedRoot(fromBinary.data()), QVXProjectArchive::archivedRoot(read.data()));
}

// What is not a project's keyed form, or is a damaged one, is refused with the reason and no
// tree.
TEST_F(ProjectTest, TheKeyedFormRefusesWhatIsNoProjectTree)
{
    // root (0) > group "G" (1) > file (2); root > folder (3)
    auto root = QVXProjectRootGroupModel::rootGroupModel();
    // The items are numbered in the order they are met from the top down, each group's contents
    // before its next sibling: root 0, G 1, the file 2, the folder 3. The edits below rely on
    // these numbers, because the records refer to each other by position in the list.
    auto group = QVXProjectGroupModel::projectGroupModelWithName(QStringLiteral("G"));
    group->addObject(QVXProjectFileModel::projectFileModelWithPath(Q(folder / "a.applescript")));
    root->addObject(group);
    root->addObject(QVXProjectFolderModel::projectFolderModelWithPath(Q(folder)));
    const QVariantMap sound = QVXProjectArchive::archivedRoot(root.data()).toMap();
    ASSERT_EQ(sound.value("objects").toList().size(), 4);

    using Edit = std::function<void(QVariantMap& archive, QVariantList& objects)>;
    // Lists and maps of QVariant hand out copies, so the record is taken out, changed and put
    // back; without the last step the edit would be lost. An invalid QVariant as the value removes
    // the key.
    auto set = [](QVariantList& objects, int at, const QString& key, const QVariant& value) {
        QVariantMap record = objects[at].toMap();
        if (value.isValid())
            record.insert(key, value);
        else
            record.remove(key);
        objects[at] = record;
    };
    const QString notAProject = QStringLiteral("The file is not a project.");
    auto damaged = [](const char* reason) { return QStringLiteral("The project file is damaged: %1.").arg(QString::fromUtf8(reason)); };
    // Each case spoils one thing and names the reason expected for it. Listing an item twice, for
    // example: the group already lists record 2, and the edit gives the root the list {1, 2}, so
    // the file is reached a second time.
    struct Case {
        const char* what;
        Edit edit;
        QString reason;
    } cases[] = {
        {"another property list", [](QVariantMap& a, QVariantList&) { a = QVariantMap{{"name", "x"}}; }, notAProject},
        {"another kind", [](QVariantMap& a, QVariantList&) { a.insert("kind", "Other"); }, notAProject},
        {"a newer version", [](QVariantMap& a, QVariantList&) { a.insert("version", qlonglong(2)); },
         QStringLiteral("The project was saved by a newer version of the program.")},
        {"no version", [](QVariantMap& a, QVariantList&) { a.remove("version"); }, damaged("it has no version")},
        {"no objects", [](QVariantMap& a, QVariantList&) { a.remove("objects"); }, damaged("it holds no items")},
        {"top out of the list", [](QVariantMap& a, QVariantList&) { a.insert("top", qlonglong(9)); },
         damaged("an item refers to nothing in the file")},
        {"top a string", [](QVariantMap& a, QVariantList&) { a.insert("top", "0"); }, damaged("an item refers to nothing in the file")},
        {"a negative reference", [&](QVariantMap&, QVariantList& o) { set(o, 1, "subItems", QVariantList{qlonglong(-1)}); },
         damaged("an item refers to nothing in the file")},
        {"a group inside itself", [&](QVariantMap&, QVariantList& o) { set(o, 1, "subItems", QVariantList{qlonglong(1)}); },
         damaged("an item is listed twice")},
        {"a file in two groups", [&](QVariantMap&, QVariantList& o) { set(o, 0, "subItems", QVariantList{qlonglong(1), qlonglong(2)}); },
         damaged("an item is listed twice")},
        {"a child naming another parent", [&](QVariantMap&, QVariantList& o) { set(o, 2, "parent", qlonglong(0)); },
         damaged("an item names another parent than the group that lists it")},
        {"a child naming no parent", [&](QVariantMap&, QVariantList& o) { set(o, 3, "parent", QVariant()); },
         damaged("an item names another parent than the group that lists it")},
        {"a root with a parent", [&](QVariantMap&, QVariantList& o) { set(o, 0, "parent", qlonglong(1)); },
         damaged("an item names another parent than the group that lists it")},
        {"a record that is a string", [](QVariantMap&, QVariantList& o) { o[2] = QStringLiteral("file"); }, damaged("an item is no record")},
        {"no class", [&](QVariantMap&, QVariantList& o) { set(o, 2, "class", QVariant()); }, damaged("an item has no kind")},
        {"an unknown class", [&](QVariantMap&, QVariantList& o) { set(o, 2, "class", "NSWindow"); },
         damaged("an item is of an unknown kind (“NSWindow”)")},
        {"a file at the top", [&](QVariantMap& a, QVariantList& o) {
             set(o, 2, "parent", QVariant());
             // The parent key was taken out before this, so that the record looks like a top item
             // in everything but its kind, and the kind is what gets refused.
             a.insert("top", qlonglong(2));
         }, damaged("its top item is no project")},
        {"a file without a path", [&](QVariantMap&, QVariantList& o) { set(o, 2, "path", QVariant()); }, damaged("an item has no full path")},
        {"a relative path", [&](QVariantMap&, QVariantList& o) { set(o, 3, "path", "lib"); }, damaged("an item has no full path")},
        {"a path that is data", [&](QVariantMap&, QVariantList& o) { set(o, 2, "path", QByteArray("/tmp")); },
         damaged("an item has no full path")},
        {"a group without a name", [&](QVariantMap&, QVariantList& o) { set(o, 1, "name", qlonglong(3)); }, damaged("a group has no name")},
        {"a group without its list", [&](QVariantMap&, QVariantList& o) { set(o, 1, "subItems", "2"); },
         damaged("a group has no list of items")},
        {"groups nested too deeply", [](QVariantMap& a, QVariantList& o) {
             // A chain in which record i lists i + 1 and names i - 1 as its parent, so the links
             // agree with each other. Record 1099 lists 1100, which does not exist, but the
             // expected reason is the depth: reading has to stop at its limit before it gets that
             // far.
             o = {};
             for (qlonglong i = 0; i < 1100; ++i) {
                 QVariantMap record{{"class", i ? "QVXProjectGroupModel" : "QVXProjectRootGroupModel"}, {"name", "g"},
                                    {"subItems", QVariantList{i + 1}}};
                 // Record 0 is the root and must not name a parent.
                 if (i)
                     record.insert("parent", i - 1);
                 o.append(record);
             }
             a.insert("top", qlonglong(0));
         }, damaged("its groups are nested too deeply")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVariantMap archive = sound;
        QVariantList objects = archive.value("objects").toList();
        c.edit(archive, objects);
        // The edited list goes back only if the archive still has one. Putting it back regardless
        // would undo the cases that remove the list or replace the whole archive.
        if (archive.contains("objects"))
            archive.insert("objects", objects);
        QString error;
        EXPECT_EQ(QVXProjectArchive::unarchivedRoot(archive, &error), nullptr);
        EXPECT_EQ(error, c.reason);
        // The same through the bytes of a file.
        QByteArray bytes;
        ASSERT_EQ(Foundation::WritePropertyList(archive, Foundation::PropertyListFormat::XML, bytes), noErr);
        // Cleared so that the text compared next can only come from the reading of the bytes.
        error.clear();
        EXPECT_EQ(QVXProjectArchive::rootFromData(bytes, &error), nullptr);
        EXPECT_EQ(error, c.reason);
    }

    // Bytes that are no property list at all.
    QString error;
    const QByteArray whole = QVXProjectArchive::dataOfRoot(root.data(), &error);
    // Nothing at all, plain text, XML broken off in the middle, and a binary list that ends right
    // after its header. The length 11 is given because it covers the 8 header characters and the 3
    // bytes after them.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("set x to 1\n"), whole.left(whole.size() / 2),
                                    QByteArray("bplist00\xff\xff\xff", 11)}) {
        SCOPED_TRACE(bytes.left(40).toStdString());
        error.clear();
        EXPECT_EQ(QVXProjectArchive::rootFromData(bytes, &error), nullptr);
        EXPECT_EQ(error, notAProject);
    }
    // The complete bytes can be read, so the refusals above come from the damage and not from the
    // tree itself.
    EXPECT_NE(QVXProjectArchive::rootFromData(whole, &error), nullptr);
}

TEST_F(ProjectTest, RenamesOnDiskAndRefusals)
{
    Write(folder / "ren" / "a.txt", "a");
    Write(folder / "ren" / "b.txt", "b");
    auto root = QVXProjectRootGroupModel::rootGroupModel();
    auto file = QVXProjectFileModel::projectFileModelWithPath(Q(folder / "ren" / "a.txt"));
    root->addObject(file);
    QString error;
    // An empty name, a name already taken, one that would lead into another folder, and the two
    // names that stand for folders themselves. Each must leave the path as it was and give a
    // reason.
    for (const char* bad : {"", "b.txt", "x/y", ".", ".."}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(file->setName(QString::fromUtf8(bad), &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(file->path(), Q(folder / "ren" / "a.txt"));
        // A plain rename on disk would silently replace b.txt, so the contents are checked and not
        // just the result.
        EXPECT_EQ(Read(folder / "ren" / "b.txt"), "b");
    }
    // The name exists on disk, but it belongs to this very file, so it must not be refused as
    // taken.
    EXPECT_TRUE(file->setName(QStringLiteral("a.txt"), &error));   // its own name: nothing
    EXPECT_TRUE(file->setName(QStringLiteral("c.txt"), &error));
    EXPECT_EQ(Read(folder / "ren" / "c.txt"), "a");
    // The lookup by path has to move along with the file: the new path finds the node and the old
    // one finds nothing.
    EXPECT_EQ(QVXProjectFileModel::projectModelForPath(Q(folder / "ren" / "c.txt")), file.data());
    EXPECT_EQ(QVXProjectFileModel::projectModelForPath(Q(folder / "ren" / "a.txt")), nullptr);
    fs::remove(folder / "ren" / "c.txt");
    // No scan is called and the event loop does not run after the removal, so the colour has to be
    // worked out from the disk when it is asked for.
    EXPECT_EQ(file->color(), QColor(Qt::red));

    // In the view: a refused rename shows the alert, the node keeps its name.
    QVXProjectView view(root);
    auto second = QVXProjectFileModel::projectFileModelWithPath(Q(folder / "ren" / "b.txt"));
    root->addObject(second);
    const QModelIndex index = view.controller()->indexForModel(second.data());
    // This is the call an inline editor makes when the user finishes typing. It returns false at
    // once, while the alert may come later, hence the wait below.
    EXPECT_FALSE(view.controller()->setData(index, QStringLiteral("x/y"), Qt::EditRole));
    ASSERT_TRUE(QTest::qWaitFor([&] { return alerts.size() == 1; }));
    EXPECT_TRUE(alerts[0].startsWith(QStringLiteral("File Rename Failed"))) << alerts[0].toStdString();
    EXPECT_EQ(second->name(), QStringLiteral("b.txt"));
}

TEST_F(ProjectTest, ViewMenusTargetsAndDrops)
{
    Write(folder / "proj" / "one.txt", "1");
    Write(folder / "proj" / "two.txt", "2");
    Write(folder / "outside" / "three.txt", "3");
    auto root = QVXProjectRootGroupModel::rootGroupModel();
    auto proj = QVXProjectFolderModel::projectFolderModelWithPath(Q(folder / "proj"));
    root->addObject(proj);
    auto group = root->makeNewGroupAtIndex(1);
    auto a = QVXProjectFileModel::projectFileModelWithPath(Q(folder / "outside" / "three.txt"));
    auto b = QVXProjectGroupModel::projectGroupModelWithName(QStringLiteral("B"));
    auto c = QVXProjectGroupModel::projectGroupModelWithName(QStringLiteral("C"));
    group->addObject(a);
    group->addObject(b);
    group->addObject(c);
    QVXProjectView view(root);
    view.resize(300, 400);
    view.show();
    view.expandAll();
    // value(0) gives an empty pointer for an empty list, so a folder that failed to read stops the
    // test at the next line and does not crash it.
    QVXProjectAbstractModel* one = proj->subItems().value(0).data();
    ASSERT_NE(one, nullptr);
    auto gone = QVXProjectFileModel::projectFileModelWithPath(Q(folder / "outside" / "removed.applescript"));
    b->addObject(gone);   // a reference whose file is missing shows red
    view.expandAll();
    view.selectModels({one});
    view.setWindowTitle(QStringLiteral("Project"));
    view.move(40, 40);
    SaveScreen("project-view");

    // Action targets: nothing selected → the root; a file in a folder → the folder; a group → itself.
    view.clearSelection();
    EXPECT_EQ(view.actionTargetModel(), root.data());
    view.selectModels({one});
    EXPECT_EQ(view.actionTargetModel(), proj.data());
    // The caller owns the menu it gets here.
    std::unique_ptr<QMenu> menu(view.menuForEvent({}, false));
    QStringList titles;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            titles << action->text();
    EXPECT_EQ(titles.first(), QStringLiteral("New Folder"));
    EXPECT_TRUE(titles.contains(QStringLiteral("Show \u201Cone.txt\u201D in File Manager")));
    view.selectModels({group.data()});
    EXPECT_EQ(view.actionTargetModel(), group.data());
    AppKit::MenuItem reveal(QStringLiteral("x"), QStringLiteral("doRevealInFinder:"));
    // Validating also sets the item's title. A group has no file to show, so the item is disabled
    // and its title falls back to the one without a name; for one.txt the menu above carried the
    // file's name.
    EXPECT_FALSE(view.validateMenuItem(reveal));
    EXPECT_EQ(reveal.text(), QStringLiteral("Show in File Manager"));
    view.selectModels({group.data(), proj.data()});
    // One item without a place on disk is enough to disable the command, even though the folder
    // selected with it has one.
    EXPECT_FALSE(view.validateMenuItem(reveal));

    // A folder and one of its files: acted on once, through the folder.
    EXPECT_EQ(QVXProjectView::normalizedItems({one, proj.data()}), (QList<QVXProjectAbstractModel*>{proj.data()}));

    // Dragging a reference down within its group two rows and dropping it between rows.
    std::unique_ptr<QMimeData> drag(view.mimeDataForModels({a.data()}));
    // The index counts the rows as they are before the move: three.txt, B, C, so 3 is the place
    // after C. Once the dragged item is taken out, that place is index 2, and the mover has to
    // allow for the shift.
    ASSERT_TRUE(view.acceptDrop(drag.get(), group.data(), 3, false));
    EXPECT_EQ(Names(group.data()), (QStringList{"B/", "C/", "three.txt"}));
    // One undo takes back the whole move, both the removal and the insertion.
    root->undoStack()->undo();
    EXPECT_EQ(Names(group.data()), (QStringList{"three.txt", "B/", "C/"}));
    EXPECT_EQ(root->undoStack()->redoText(), QStringLiteral("Move Project Item"));

    // The table owns its data as plain pointers and the loop deletes each one after use. A child
    // index of -1 stands for a drop on the target itself, 0 for the place before its first row.
    struct DropCase {
        const char* what;
        QMimeData* data;
        QVXProjectAbstractModel* target;
        int childIndex;
        Qt::DropAction expected;
    };
    // Dragged nodes travel as text of the form "process:id". An id means something only in the
    // process that gave it out, so a valid id with process number 1 in front has to be refused.
    auto ids = [](const QString& text) {
        auto* data = new QMimeData;
        data->setData(QVXProjectPBoardType, text.toUtf8());
        return data;
    };
    auto urls = [](const QList<QUrl>& list) {
        auto* data = new QMimeData;
        data->setUrls(list);
        return data;
    };
    auto otherRoot = QVXProjectRootGroupModel::rootGroupModel();
    // The path is the same as that of the reference in the first tree, but the node belongs to
    // another root. It is the tree that decides whether a drop counts as coming from elsewhere.
    auto otherFile = QVXProjectFileModel::projectFileModelWithPath(Q(folder / "outside" / "three.txt"));
    otherRoot->addObject(otherFile);
    const QString pid = QString::number(QCoreApplication::applicationPid());
    DropCase cases[] = {
        {"own item onto its own folder", view.mimeDataForModels({one}), proj.data(), -1, Qt::IgnoreAction},
        {"a group into itself", view.mimeDataForModels({group.data()}), group.data(), 0, Qt::IgnoreAction},
        {"a group below itself", view.mimeDataForModels({group.data()}), b.data(), 0, Qt::IgnoreAction},
        {"another tree's file onto a folder copies", view.mimeDataForModels({otherFile.data()}), proj.data(), 0, Qt::CopyAction},
        {"another tree's file onto a group", view.mimeDataForModels({otherFile.data()}), group.data(), 0, Qt::IgnoreAction},
        {"ids of another process", ids(QStringLiteral("1:%1").arg(a->id())), group.data(), 0, Qt::IgnoreAction},
        {"ids of nodes that are gone", ids(pid + QStringLiteral(":999999999")), group.data(), 0, Qt::IgnoreAction},
        {"garbage", ids(QStringLiteral("x")), group.data(), 0, Qt::IgnoreAction},
        {"files onto a group become references", urls({QUrl::fromLocalFile(Q(folder / "outside" / "three.txt"))}), group.data(), 0,
         Qt::LinkAction},
        {"files onto a folder move", urls({QUrl::fromLocalFile(Q(folder / "outside" / "three.txt"))}), proj.data(), -1,
         Qt::MoveAction},
        {"a folder's own file onto it", urls({QUrl::fromLocalFile(Q(folder / "proj" / "two.txt"))}), proj.data(), -1,
         Qt::IgnoreAction},
    };
    for (DropCase& c : cases) {
        SCOPED_TRACE(c.what);
        int childIndex = c.childIndex;
        // This only asks what a drop would do. Nothing is carried out, so the cases can share the
        // same files and their order does not matter.
        EXPECT_EQ(view.validateDrop(c.data, c.target, childIndex, false), c.expected);
        delete c.data;
    }

    // Missing paths dropped on a group add nothing.
    std::unique_ptr<QMimeData> missing(urls({QUrl::fromLocalFile(Q(folder / "nowhere.txt"))}));
    EXPECT_FALSE(view.acceptDrop(missing.get(), group.data(), -1, false));
}

// Files dragged from another program onto a folder are copied when the program offers a copy,
// as a file manager does: they stay where they were.
TEST_F(ProjectTest, FilesDroppedFromAnotherProgramAreCopiedWhenItOffersACopy)
{
    Write(folder / "proj" / "one.txt", "1");
    Write(folder / "outside" / "given.txt", "given");
    auto root = QVXProjectRootGroupModel::rootGroupModel();
    auto proj = QVXProjectFolderModel::projectFolderModelWithPath(Q(folder / "proj"));
    root->addObject(proj);
    QVXProjectView view(root);
    view.resize(300, 400);
    view.show();
    view.expandAll();
    // Drag events carry positions in the viewport's coordinates, and visualRect() gives the row in
    // these. The view must be shown first for the row to have a place.
    const QPoint onFolder = view.visualRect(view.controller()->indexForModel(proj.data())).center();
    // Sends the three events in the order Qt does for a real drag, all with the same data and the
    // same offered actions, and reports whether the drop was accepted. sendEvent() delivers at
    // once, so the files can be checked right after the call.
    auto drop = [&](Qt::DropActions offered) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(Q(folder / "outside" / "given.txt"))});
        QDragEnterEvent enter(onFolder, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &enter);
        QDragMoveEvent move(onFolder, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &move);
        QDropEvent dropped(onFolder, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &dropped);
        return dropped.isAccepted();
    };

    ASSERT_TRUE(drop(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction));
    EXPECT_TRUE(fs::exists(folder / "proj" / "given.txt"));
    EXPECT_TRUE(fs::exists(folder / "outside" / "given.txt"));

    // A program that offers a move only gives the file up.
    fs::remove(folder / "proj" / "given.txt");
    // The copy from the first drop was removed above, so the name is free again and no question
    // about replacing comes up. The check that no alert appeared depends on this.
    ASSERT_TRUE(drop(Qt::MoveAction));
    EXPECT_TRUE(fs::exists(folder / "proj" / "given.txt"));
    EXPECT_FALSE(fs::exists(folder / "outside" / "given.txt"));
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ProjectTest, ReplaceKeepsTheOldFileWhenTheCopyFails)
{
    Write(folder / "dest" / "a.txt", "old");
    fs::create_directories(folder / "src");
    // A source that cannot be copied: a named pipe.
    ASSERT_EQ(::mkfifo((folder / "src" / "a.txt").c_str(), 0600), 0);
    Write(folder / "src2" / "b.txt", "new b");
    Write(folder / "dest" / "b.txt", "old b");
    auto root = QVXProjectRootGroupModel::rootGroupModel();
    auto dest = QVXProjectFolderModel::projectFolderModelWithPath(Q(folder / "dest"));
    root->addObject(dest);
    QVXProjectView view(root);

    answer = 1000;   // Replace
    // The flag chooses between copying (true) and moving (false). The hook answers Replace, so the
    // work starts and then fails at the pipe; by then the old file must not have been given up.
    EXPECT_FALSE(view.addFilesToProject({Q(folder / "src" / "a.txt")}, true, dest.data()));
    EXPECT_EQ(Read(folder / "dest" / "a.txt"), "old");
    // The question comes first and the report of the failure after it, so the first and the last
    // alert are the ones to look at.
    ASSERT_TRUE(QTest::qWaitFor([&] { return alerts.size() >= 2; }));
    EXPECT_TRUE(alerts[0].startsWith(QStringLiteral("Replace File")));
    EXPECT_TRUE(alerts[0].contains(QStringLiteral("copying")));
    EXPECT_TRUE(alerts.last().startsWith(QStringLiteral("File Copy Failed")));
    // A copy under way would have a hidden name beginning with that of its target. None may be
    // left in the folder after the failure.
    for (const auto& entry : fs::directory_iterator(folder / "dest"))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".a.txt")) << entry.path();

    // Stop ends everything; Replace replaces; nothing is left half-written.
    alerts.clear();
    answer = 1001;
    // With Stop as the answer the call reports false and the file at the target stays as it was.
    EXPECT_FALSE(view.addFilesToProject({Q(folder / "src2" / "b.txt")}, true, dest.data()));
    EXPECT_EQ(Read(folder / "dest" / "b.txt"), "old b");
    answer = 1000;
    EXPECT_TRUE(view.addFilesToProject({Q(folder / "src2" / "b.txt")}, false, dest.data()));
    EXPECT_EQ(Read(folder / "dest" / "b.txt"), "new b");
    // This time the flag asked for a move, so the source has to be gone once the target has been
    // replaced.
    EXPECT_FALSE(fs::exists(folder / "src2" / "b.txt"));
    // The list was cleared before the stopped attempt, so entry 0 is the question from that and
    // entry 1 the one from the move, which speaks of moving and not of copying.
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_TRUE(alerts[1].contains(QStringLiteral("moving")));
}

TEST_F(ProjectTest, DeleteAsksTheRightQuestion)
{
    Write(folder / "del" / "x.txt", "x");
    Write(folder / "kept" / "y.txt", "y");
    auto root = QVXProjectRootGroupModel::rootGroupModel();
    // The holder shows the scratch folder itself, so del and its file are items on disk below it.
    // The reference to y.txt stands directly under the root, which makes deleting it a matter of
    // the project only.
    auto holder = QVXProjectFolderModel::projectFolderModelWithPath(Q(folder));
    root->addObject(holder);
    auto ref = QVXProjectFileModel::projectFileModelWithPath(Q(folder / "kept" / "y.txt"));
    root->addObject(ref);
    QVXProjectView view(root);
    view.show();
    view.expandAll();

    // A reference: the references question; "Delete References" keeps the file; undo returns it.
    view.selectModels({ref.data()});
    view.doDelete();
    // The hook's default answer goes ahead with the deletion. The wait allows for the node to
    // leave the tree only after doDelete() has returned.
    ASSERT_TRUE(QTest::qWaitFor([&] { return root->indexOfObject(ref.data()) < 0; }));
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].startsWith(QStringLiteral("Delete References | The references")));
    EXPECT_TRUE(fs::exists(folder / "kept" / "y.txt"));
    root->undoStack()->undo();
    EXPECT_GE(root->indexOfObject(ref.data()), 0);

    // A folder inside a folder with one of its files, deleted with the Delete key: deleted
    // once, files and folders asked.
    QVXProjectAbstractModel* delNode = holder->findObjectAtPath(Q(folder / "del"));
    ASSERT_NE(delNode, nullptr);
    QVXProjectAbstractModel* xNode = delNode->subItems().value(0).data();
    ASSERT_NE(xNode, nullptr);
    view.expandAll();
    // The file lies inside the folder selected with it. The two must be reduced to the folder
    // alone, or the file would be deleted, and perhaps asked about, a second time; the single
    // alert below checks this.
    view.selectModels({delNode, xNode});
    alerts.clear();
    AppKit::MenuItem item(QStringLiteral("Delete..."), QStringLiteral("doDelete:"));
    EXPECT_TRUE(view.validateMenuItem(item));
    QTest::keyClick(&view, Qt::Key_Delete);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fs::exists(folder / "del"); }));
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].startsWith(QStringLiteral("Delete Files & Folders"))) << alerts[0].toStdString();
    // The folder goes from the disk first, and its node may follow only once the tree has been
    // read again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return holder->findObjectAtPath(Q(folder / "del")) == nullptr; }));
}

TEST_F(ProjectTest, NewGroupGoesIntoTheSelectedGroupAndRenames)
{
    auto root = QVXProjectRootGroupModel::rootGroupModel();
    auto group = root->makeNewGroupAtIndex(0);
    QVXProjectView view(root);
    view.show();
    view.selectModels({group.data()});
    view.doNewGroup();
    ASSERT_EQ(group->count(), 1);
    EXPECT_EQ(root->undoStack()->undoText(), QStringLiteral("New Group"));
    // The line edit is the inline editor on the new row, so the user can type a name at once. It
    // may open after the command has returned.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.findChild<QLineEdit*>() != nullptr; }));
    EXPECT_EQ(view.selectedModels(), (QList<QVXProjectAbstractModel*>{group->objectAtIndex(0).data()}));

    // Saved state: the expanded rows.
    const QVariantMap state = view.saveState();
    // The group is row 0 under the root and the only row that is open; the new group inside it is
    // empty and adds no entry.
    EXPECT_EQ(state.value(QStringLiteral("expanded")).toList(), (QVariantList{0}));
    // Everything is closed first, so that an open row afterwards can only come from the restored
    // state.
    view.collapseAll();
    view.restoreState(state);
    EXPECT_TRUE(view.isExpanded(view.controller()->indexForModel(group.data())));
}

// The Add panel adds files and folders alike, several at once, to the action target.
TEST_F(ProjectTest, AddPanelTakesFilesAndFolders)
{
    Write(folder / "pick" / "sub" / "in.txt", "i");
    Write(folder / "pick" / "x.txt", "x");
    auto root = QVXProjectRootGroupModel::rootGroupModel();
    QVXProjectView view(root);
    view.show();
    view.doAddToProject();
    // The command returns while the panel is still open, so the test can find it by its object
    // name among the children of the view's window and work it like a user.
    auto* panel = view.window()->findChild<QFileDialog*>(QStringLiteral("QVXProjectAddPanel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->testOption(QFileDialog::ReadOnly));
    // The panel reads the folder before it knows what the names are.
    auto show = [&](QFileDialog* dialog, const QString& typed) {
        dialog->setDirectory(Q(folder / "pick"));
        auto* model = dialog->findChild<QFileSystemModel*>();
        ASSERT_NE(model, nullptr);
        // The panel's file model fills itself in the background. Two rows, sub and x.txt, mean
        // that the folder has been read and typed names can be matched.
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(model->index(Q(folder / "pick"))) == 2; }));
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        EXPECT_EQ(buttons->button(QDialogButtonBox::Open)->text(), QStringLiteral("Add"));
        // "fileNameEdit" is the object name of the name field in Qt's own file dialog. Several
        // names are typed at once by putting each in quotes.
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(typed);
    };
    show(panel, QStringLiteral("\"sub\" \"x.txt\""));
    // The panel's own button (the dialog calls it Open while a folder is among the names).
    auto add = [](QFileDialog* dialog) { dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->click(); };
    add(panel);
    // Nothing was selected, so the action target is the root, and the folder and the file both
    // land there.
    EXPECT_EQ(Names(root.data()), (QStringList{QStringLiteral("sub/"), QStringLiteral("x.txt")}));
    EXPECT_FALSE(panel->isVisible());

    // A name that is not there adds nothing.
    view.selectModels({});
    view.doAddToProject();
    auto panels = view.window()->findChildren<QFileDialog*>(QStringLiteral("QVXProjectAddPanel"));
    // The first panel may still be among the window's children after it was closed, so the last
    // one found is taken as the new one.
    QFileDialog* again = panels.isEmpty() ? nullptr : panels.last();
    ASSERT_NE(again, nullptr);
    show(again, QStringLiteral("missing.txt"));
    add(again);
    EXPECT_EQ(Names(root.data()).size(), 2);
    // Nothing was chosen, so the panel is closed here by rejecting it.
    again->reject();
}
