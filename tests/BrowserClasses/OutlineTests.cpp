// The outline view: its root, its cells, the context menu and its validation, copying,
// editing, opening, and viewer windows.

#include "BrowserTestSupport.h"

#include "BrowserModel.h"
#include "ValueView.h"
#include "ValueViewer.h"

#include "services/AppleEventDescriptorObject.h"
#include "services/OSALock.h"
#include "support/ScratchFolder.h"

#include "AppKit/MainMenu.h"
#include "AppKit/Pasteboard.h"
#include "AppleEvents/AEFlatten.h"
#include "AppleEvents/AEObjects.h"
#include "CarbonCore/FourCharCode.h"
#include "Files/Folders.h"
#include "Foundation/PropertyList.h"
#include "Foundation/UserDefaults.h"
#include "Processes/LaunchServices.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <filesystem>

using namespace browsertest;

namespace {

class Outline : public BrowserTest {};

// An owner controller with a display name, as a script document is.
class Owner : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE QString displayName() const { return QStringLiteral("Untitled 3"); }
    Q_INVOKABLE void doStepOver(QObject*) { ++steps; }
    int steps = 0;
};

// Reads through the model index, as a delegate would, so the checks cover what the model reports
// for the cell and not just the state of the row.
QVariant Cell(BrowserView& view, CBrowserAbstractItem* row, int column, int role)
{
    return view.indexForItem(row, column).data(role);
}

// Entries that are not AppKit menu items, such as plain actions, fail the cast and are skipped.
// The result is null when no entry has the action, and callers dereference it directly, so a
// missing command crashes the test instead of failing an expectation.
AppKit::MenuItem* ItemWithAction(QMenu* menu, const QString& action)
{
    for (QAction* entry : menu->actions())
        if (auto* item = qobject_cast<AppKit::MenuItem*>(entry); item && item->action() == action)
            return item;
    return nullptr;
}

// Records whether its view was marked as disposing while the row was being destroyed. The flag is
// static because the test reads it after the row is gone.
struct WatchingRow : TestRow {
    using TestRow::TestRow;
    // This body runs before the destructors of TestRow and the base row, so GetView() can still be
    // called here.
    ~WatchingRow() override { sawDisposing = GetView()->isDisposing(); }
    static inline bool sawDisposing = false;
};

TEST_F(Outline, RootsAreOwnedAndReplaced)
{
    auto* first = new WatchingRow(view.get(), CBrowserAbstractItem::kOtherGroup, 0);
    view->setRootItem(first);
    // Setting the same root again must not delete it as if it were being replaced; the view would
    // then hold a dangling pointer.
    view->setRootItem(first);
    EXPECT_EQ(view->rootItem(), first);
    // Clearing the root deletes the row the view owns. The disposing mark must be set during that
    // deletion and cleared again afterwards, which the next two checks cover.
    view->setRootItem(nullptr);
    EXPECT_TRUE(WatchingRow::sawDisposing);
    EXPECT_FALSE(view->isDisposing());
    EXPECT_EQ(view->model()->rowCount(), 0);
}

TEST_F(Outline, CellsShowChangesErrorsBadgesAndStatus)
{
    // AppleScript treats name as a property keyword, while the bars make plain a user-defined
    // label. The record therefore yields one row in the property group and one outside it.
    CAEDesc record = Evaluate("{name:\"a\", |plain|:\"b\"}");
    auto* root = ShowValue(std::move(record));
    view->show();
    SOSAThreadLocker scripting;
    CBrowserAbstractItem* property = nullptr;
    CBrowserAbstractItem* named = nullptr;
    // Sorts the two children by group, without relying on their order. The order itself is checked
    // separately below, where the property row must come first.
    for (auto* child : root->GetSubItems())
        (child->GetSortGroup() == CBrowserAbstractItem::kPropertyGroup ? property : named) = child;
    ASSERT_TRUE(property && named);
    EXPECT_EQ(root->GetSubItems().front(), property);

    // A changed property row keeps its italics and its red.
    property->SetChanged();
    // Lets pending events run, so a refresh that was queued by the change is delivered before the
    // cells are read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(Cell(*view, property, 0, BrowserModel::ChangedRole).toBool());
    EXPECT_TRUE(Cell(*view, property, 1, BrowserModel::ChangedRole).toBool());
    EXPECT_TRUE(Cell(*view, property, 0, Qt::FontRole).value<QFont>().italic());
    EXPECT_FALSE(Cell(*view, named, 0, BrowserModel::ChangedRole).toBool());

    // UTF-8 text gets its badge; a locked row the lock before it.
    auto* text = named->AsValueRow();
    CAEDesc utf8;
    utf8.Set(typeUTF8Text, "xyz", 3);
    text->SetValueDesc(static_cast<AEDesc&>(utf8), true, false);
    QCoreApplication::processEvents();
    // At this point the outline is editable, so the text badge is the single image. Locking the
    // view below adds a second one in front of it.
    EXPECT_EQ(Cell(*view, named, 1, BrowserModel::ImagesRole).toList().size(), 1);
    EXPECT_EQ(Cell(*view, named, 1, Qt::DisplayRole).toString(), "\"xyz\"");
    view->setEditable(false);
    view->reloadData();
    const QVariantList images = Cell(*view, named, 1, BrowserModel::ImagesRole).toList();
    ASSERT_EQ(images.size(), 2);
    EXPECT_EQ(images.front().value<QImage>(), BrowserBadgeImage("Locked14x14"));
    view->setEditable(true);

    // A value that cannot be shown as asked is an error, in orange with its mark.
    text->SetDesiredType(FOUR_CHAR_CODE("fsrf"));
    view->reloadData();
    EXPECT_TRUE(Cell(*view, named, 1, BrowserModel::ErrorRole).toBool());
    EXPECT_EQ(Cell(*view, named, 1, Qt::ForegroundRole).value<QColor>(), QColor(255, 128, 0));
    // The title cell also names the requested type, so the reader can tell which conversion
    // failed.
    EXPECT_TRUE(Cell(*view, named, 0, Qt::DisplayRole).toString().contains(" as "));
    // Drops the failed request, so the row shows its own text again. The last check of this test
    // expects "xyz" once the status is removed.
    text->ClearDesiredType();

    // A status stands in for the value, in gray, until it is removed.
    view->showStatus("Fetching...", named->GetNode());
    EXPECT_EQ(Cell(*view, named, 1, Qt::DisplayRole).toString(), "Fetching...");
    // The status belongs to one node. The other row must go on showing its value, here the "a"
    // from the record.
    EXPECT_EQ(Cell(*view, property, 1, Qt::DisplayRole).toString(), "\"a\"");
    view->showStatus(QString(), named->GetNode());
    EXPECT_EQ(Cell(*view, named, 1, Qt::DisplayRole).toString(), "\"xyz\"");
}

TEST_F(Outline, BooleanAndTypeMenusCheckTheCurrentChoice)
{
    auto* root = ShowValue(Evaluate("{true, false}"));
    SOSAThreadLocker scripting;
    CBrowserAbstractItem* second = Child(root, "item 2");
    CAEDesc boolFalse(false);
    // Gives the row a descriptor built directly from a C++ bool in place of the one the script
    // produced, so the menu is tested with a known false value.
    second->AsValueRow()->SetValueDesc(static_cast<AEDesc&>(boolFalse), true, false);
    EXPECT_TRUE(second->HasValueMenu());
    std::unique_ptr<QMenu> menu(second->GetValueMenu());
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 2);
    auto* yes = qobject_cast<AppKit::MenuItem*>(menu->actions()[0]);
    auto* no = qobject_cast<AppKit::MenuItem*>(menu->actions()[1]);
    EXPECT_EQ(yes->tag(), 1);
    // The current value is false, so the entry with tag 1 is off and the other one carries the
    // check mark.
    EXPECT_EQ(yes->state(), AppKit::OffState);
    EXPECT_EQ(no->state(), AppKit::OnState);
    // The entry carries a descriptor of the value it stands for, so choosing it can supply that
    // value without parsing the menu title.
    EXPECT_TRUE(yes->representedObject().value<NSAppleEventDescriptor>()->GetBool());

    auto* textRow = ShowValue(Text("t"));
    EXPECT_EQ(textRow->GetValueMenu(), nullptr);

    std::unique_ptr<QMenu> types(view->buildTypesMenu("Default", "doChangeDesiredType:", FOUR_CHAR_CODE("utf8")));
    ASSERT_EQ(types->actions().size(), 9);
    QStringList checked;
    // Collects the titles of the checked entries, so the comparison below fails both when the
    // wrong type is checked and when more than one is.
    for (QAction* entry : types->actions())
        if (auto* item = qobject_cast<AppKit::MenuItem*>(entry); item && item->state() == AppKit::OnState)
            checked << item->title();
    EXPECT_EQ(checked, QStringList{"Unicode (UTF-8) text"});
    std::unique_ptr<QMenu> none(view->buildTypesMenu("Default", "doChangeDesiredType:", typeNull));
    // A desired type of typeNull means that no type was asked for, so the first entry, the
    // default, gets the check mark.
    EXPECT_EQ(qobject_cast<AppKit::MenuItem*>(none->actions()[0])->state(), AppKit::OnState);
}

// An empty text shown as another text type through the row's Show As menu is an empty text of
// that type, as a text with characters is: no coercion error, no missing value.
TEST_F(Outline, AnEmptyTextShowsAsAnotherTextType)
{
    auto* root = ShowValue(Evaluate("{\"\", \"x\"}"));
    view->show();
    for (const QString& title : {QStringLiteral("item 1"), QStringLiteral("item 2")}) {
        SCOPED_TRACE(title.toStdString());
        CBrowserAbstractItem* row = Child(root, title);
        // The menu is requested by position, which needs the row to have a real rectangle. That is
        // why the view is shown before the loop.
        const QRect cell = view->visualRect(view->indexForItem(row));
        std::unique_ptr<QMenu> menu(view->menuForPosition(cell.center()));
        ASSERT_TRUE(menu);
        QMenu* showAs = nullptr;
        for (QAction* entry : menu->actions())
            if (entry->text() == QStringLiteral("Show As"))
                showAs = entry->menu();
        ASSERT_NE(showAs, nullptr);
        // The second type is chosen while the first is still in force, so the test also covers
        // switching from one text type to another.
        for (DescType type : {typeChar, typeUTF8Text}) {
            AppKit::MenuItem* chosen = nullptr;
            // The entries hold their descriptor type in the tag, so the right one is found by type
            // and not by its title.
            for (QAction* entry : showAs->actions())
                if (auto* item = qobject_cast<AppKit::MenuItem*>(entry); item && DescType(item->tag()) == type)
                    chosen = item;
            ASSERT_NE(chosen, nullptr) << CarbonCore::FourCharCodeToBytes(type);
            chosen->trigger();
            view->reloadData();
            EXPECT_EQ(row->GetDesiredType(), type);
            EXPECT_FALSE(Cell(*view, row, 1, BrowserModel::ErrorRole).toBool()) << CarbonCore::FourCharCodeToBytes(type);
            // The displayed text includes the quotation marks. The empty item must therefore show
            // as two quotes with nothing between them, and not as a blank cell.
            EXPECT_EQ(Cell(*view, row, 1, Qt::DisplayRole).toString(), title == "item 1" ? "\"\"" : "\"x\"")
                << CarbonCore::FourCharCodeToBytes(type);
        }
    }
}

TEST_F(Outline, ContextMenuSelectsTheRowAndValidatesItsCommands)
{
    // The temporary folder exists on disk, which gives the fourth row a file address that can be
    // revealed.
    const QString folder = QDir::tempPath();
    CAEDesc list = Evaluate("{\"https://example.org/x\", \"not a url at all\", 1}");
    auto* root = ShowValue(std::move(list));
    {
        SOSAThreadLocker scripting;
        CAEDesc folderURL;
        folderURL.SetCFURL(QUrl::fromLocalFile(folder));
        CAEDesc copy;
        copy.Copy(&folderURL);
        // Adds a fourth child next to the three from the script. Its index gives it the title
        // "item 4", by which it is looked up further down.
        root->MakeAEDescSubItem(copy, 4, true);
    }
    view->reloadData();
    view->show();
    // Looks up the row and its rectangle afresh for each call and asks for the menu at the middle
    // of the cell. As the check after the first call shows, this also selects the row, and the
    // commands are validated against that selection.
    auto menuFor = [&](const QString& title) {
        const QRect cell = view->visualRect(view->indexForItem(Child(root, title)));
        return std::unique_ptr<QMenu>(view->menuForPosition(cell.center()));
    };

    auto menu = menuFor("item 1");
    EXPECT_EQ(view->selectedBrowserItem(), Child(root, "item 1"));
    // The table's ten entries, then the row's display type and Delete.
    ASSERT_EQ(menu->actions().size(), 13);
    EXPECT_EQ(menu->actions()[11]->text(), QStringLiteral("Show As"));
    ASSERT_NE(menu->actions()[11]->menu(), nullptr);
    EXPECT_EQ(menu->actions()[11]->menu()->actions().size(), 9);
    // The row is an element of a plain list value, and Delete is not offered for it even though
    // the value can be edited.
    EXPECT_FALSE(ItemWithAction(menu.get(), "doDeleteItem:")->isEnabled());
    EXPECT_TRUE(ItemWithAction(menu.get(), "copy:")->isEnabled());
    EXPECT_TRUE(ItemWithAction(menu.get(), "doEditValue:")->isEnabled());
    // A web address with no application known to open it: nothing to open it in.
    EXPECT_FALSE(ItemWithAction(menu.get(), "doOpenExternally:")->isEnabled());
    EXPECT_EQ(ItemWithAction(menu.get(), "doOpenExternally:")->title(), "Open");
    EXPECT_FALSE(ItemWithAction(menu.get(), "doCMRevealInFinder:")->isEnabled());
    EXPECT_FALSE(ItemWithAction(menu.get(), "doUpdateExplorer:")->isEnabled());

    menu = menuFor("item 2");
    EXPECT_FALSE(ItemWithAction(menu.get(), "doOpenExternally:")->isEnabled());
    EXPECT_EQ(ItemWithAction(menu.get(), "doOpenExternally:")->title(), "Open");

    menu = menuFor("item 4");
    // A file address can be revealed but not opened from here, so the two commands must be
    // validated separately.
    EXPECT_FALSE(ItemWithAction(menu.get(), "doOpenExternally:")->isEnabled());
    EXPECT_TRUE(ItemWithAction(menu.get(), "doCMRevealInFinder:")->isEnabled());

    // Once an application claims web addresses, the address is offered to it by name.
    const std::filesystem::path contents =
        std::filesystem::path(Files::PlatformRoot()) / "Applications" / "Web Opener.app" / "Contents";
    // The bundle needs both a property list that declares the http and https schemes and an
    // executable file with the name given there. Both are written before the menu is built again.
    std::filesystem::create_directories(contents / "MacOS");
    Foundation::WritePropertyListFile(
        QString::fromStdString((contents / "Info.plist").string()),
        QVariantMap{{"CFBundleExecutable", "Web Opener"},
                    {"CFBundleIdentifier", "org.example.WebOpener"},
                    {"CFBundleURLTypes", QVariantList{QVariantMap{{"CFBundleURLSchemes", QStringList{"http", "https"}}}}}});
    testsupport::WriteFileBytes(contents / "MacOS" / "Web Opener", "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(contents / "MacOS" / "Web Opener", std::filesystem::perms::owner_all);
    // The earlier menu for this row was validated before the application existed. A new one must
    // be built for the lookup to find it.
    menu = menuFor("item 1");
    EXPECT_TRUE(ItemWithAction(menu.get(), "doOpenExternally:")->isEnabled());
    EXPECT_EQ(ItemWithAction(menu.get(), "doOpenExternally:")->title(), "Open In Web Opener");
    // The parent of Contents is the bundle itself. Removing it keeps later tests from finding an
    // application that claims web addresses.
    std::filesystem::remove_all(contents.parent_path());

    // Without a selected row, commands that act on one have no target and must be refused. Items
    // made by hand are enough, because validation goes by the action.
    view->clearSelection();
    AppKit::MenuItem copy("Copy", "copy:");
    EXPECT_FALSE(view->validateMenuItem(copy));
    AppKit::MenuItem definition("Show", "doShowDefinition:");
    EXPECT_FALSE(view->validateMenuItem(definition));
}

TEST_F(Outline, OpenTakesOnlyWebMailAndDocumentAddresses)
{
    QList<QUrl> opened;
    // Replaces the system's opener with one that records the address and reports success, so
    // nothing is really launched during the test.
    Processes::SetSystemOpener([&](const QUrl& url) {
        opened << url;
        return OSStatus(noErr);
    });
    const QString script = QDir::temp().filePath("browser-open-test.sh");
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    // The script is made executable, so handing its address to the system could run it. The table
    // below expects that address to be refused.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const struct {
        QString text;
        bool opens;
    } cases[] = {
        {"https://example.org/page", true},
        {"mailto:someone@example.org", true},
        {QUrl::fromLocalFile(script).toString(), false},
        {"javascript:alert(1)", false},
        {"no url", false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.text.toStdString());
        opened.clear();
        auto* root = ShowValue(Evaluate(QStringLiteral("{\"%1\"}").arg(entry.text)));
        // The command acts on the current row, so the row has to be made current before the
        // command is called.
        view->setCurrentIndex(view->indexForItem(Child(root, "item 1")));
        const int beeps = Beeps();
        view->doOpenExternally(nullptr);
        EXPECT_EQ(opened.size(), entry.opens ? 1 : 0);
        // A refused address gives one beep and an accepted one gives none. Together with the check
        // above, each case must either open once or beep once. The difference is taken because
        // earlier cases may have beeped already.
        EXPECT_EQ(Beeps() - beeps, entry.opens ? 0 : 1);
    }
    // The opener captures the local list by reference, so it must be removed before the test
    // returns.
    Processes::SetSystemOpener({});
    QFile::remove(script);
}

TEST_F(Outline, CopiesCarryFlattenedReferencesAndValues)
{
    auto* root = ShowValue(Evaluate("{\"two words\", 5}"));
    SOSAThreadLocker scripting;
    {
        CAEDesc container = Evaluate("{}");
        CAEDesc null;
        CAEDesc name = Text("doc");
        CAEDesc specifier;
        // Builds a reference to the document named "doc" with a null container, which stands for
        // the application itself. The false argument leaves the input descriptors with the caller,
        // and their CAEDesc objects release them.
        ASSERT_EQ(CreateObjSpecifier(FOUR_CHAR_CODE("docu"), &null, FOUR_CHAR_CODE("name"), &name, false, &specifier), noErr);
        // The root now knows where its value came from, so its children can form references of
        // their own, with this specifier as the container.
        root->SetContainerDesc(specifier);
    }
    // A uniquely named pasteboard keeps the test away from the general clipboard.
    AppKit::Pasteboard* board = AppKit::Pasteboard::withUniqueName();
    auto* first = Child(root, "item 1")->AsValueRow();
    view->copyReferenceForItem(first, board);
    const QByteArray flat = board->dataForType("CorePasteboardFlavorType 0x6F626A20");
    ASSERT_FALSE(flat.isEmpty());
    CAEDesc copied;
    ASSERT_EQ(AEUnflattenDesc(flat.constData(), Size(flat.size()), &copied), noErr);
    CAEDesc expected;
    first->GetContainerDesc(expected);
    // The flattened bytes are compared after being rebuilt into a descriptor, against the
    // reference the row itself reports.
    EXPECT_TRUE(copied == expected);
    EXPECT_FALSE(board->stringForType(AppKit::StringPboardType).isEmpty());

    // A plain value goes as text alone.
    view->copyValueForItem(first, board);
    EXPECT_EQ(board->stringForType(AppKit::StringPboardType), "\"two words\"");
    // The reference copied earlier to the same pasteboard must be gone, or a paste could pick up
    // the old reference instead of the new text.
    EXPECT_TRUE(board->dataForType("CorePasteboardFlavorType 0x6F626A20").isEmpty());

    // A row without a reference copies an empty one and no text.
    auto* bare = ShowValue(Long(3));
    view->copyReferenceForItem(bare, board);
    CAEDesc empty;
    const QByteArray none = board->dataForType("CorePasteboardFlavorType 0x6F626A20");
    ASSERT_EQ(AEUnflattenDesc(none.constData(), Size(none.size()), &empty), noErr);
    // Even without a reference the data is a valid flattened descriptor, of type null, so a reader
    // can unflatten it without a special case.
    EXPECT_EQ(empty.GetType(), typeNull);
    EXPECT_TRUE(board->stringForType(AppKit::StringPboardType).isEmpty());
}

TEST_F(Outline, ADraggedRowCarriesItsReferenceAndLeavesTheClipboardAlone)
{
    auto* root = ShowValue(Evaluate("{\"two words\", 5}"));
    {
        SOSAThreadLocker scripting;
        CAEDesc null;
        CAEDesc name = Text("doc");
        CAEDesc specifier;
        ASSERT_EQ(CreateObjSpecifier(FOUR_CHAR_CODE("docu"), &null, FOUR_CHAR_CODE("name"), &name, false, &specifier), noErr);
        root->SetContainerDesc(specifier);
    }
    AppKit::Pasteboard* general = AppKit::Pasteboard::general();
    general->declareTypes({AppKit::StringPboardType});
    // Puts a known text on the general clipboard. It must still be there after the drag, which
    // shows that the drag data travels separately.
    general->setString("kept", AppKit::StringPboardType);

    auto* second = Child(root, "item 2");
    const QModelIndex value = view->indexForItem(second, BrowserView::kValueColumn);
    EXPECT_TRUE(view->model()->flags(value) & Qt::ItemIsDragEnabled);
    EXPECT_TRUE(view->dragEnabled());
    // Several cells: the first one names the row.
    std::unique_ptr<QMimeData> mime(view->model()->mimeData({value, view->indexForItem(Child(root, "item 1"))}));
    ASSERT_TRUE(mime);

    // Dropped where the program reads drags, it is the row's reference, flattened, and its text.
    AppKit::Pasteboard* drop = AppKit::Pasteboard::drag();
    // Reads the drag data back through the drag pasteboard, so the check covers the conversion in
    // both directions and not just the contents of the MIME object.
    drop->readMimeData(mime.get());
    const QByteArray flat = drop->dataForType("CorePasteboardFlavorType 0x6F626A20");
    CAEDesc dragged;
    ASSERT_EQ(AEUnflattenDesc(flat.constData(), Size(flat.size()), &dragged), noErr);
    CAEDesc expected;
    {
        SOSAThreadLocker scripting;
        second->GetContainerDesc(expected);
    }
    EXPECT_EQ(dragged.GetType(), typeObjectSpecifier);
    EXPECT_TRUE(dragged == expected);
    // The list has two cells, from item 2 and item 1 in that order. The text must name item 2, the
    // row of the first cell.
    EXPECT_TRUE(drop->stringForType(AppKit::StringPboardType).contains("item 2"));
    EXPECT_EQ(general->stringForType(AppKit::StringPboardType), "kept");

    // A row that went away while the outline still shows it starts no drag.
    const QModelIndex first = view->indexForItem(Child(root, "item 1"));
    // Holds a reference to the node, so it outlives the row and can still be examined after the
    // row has been disposed of.
    const BrowserViewNodeRef keep = Child(root, "item 1")->GetNode();
    {
        SOSAThreadLocker scripting;
        root->DisposeSubItem(Child(root, "item 1"));
    }
    EXPECT_EQ(keep->browserNodeModel(), nullptr);
    // The index was taken before the row went away and still leads to its node. The model must
    // notice that the node has no row left and return null instead of using it.
    EXPECT_EQ(view->model()->mimeData({first}), nullptr);
}

TEST_F(Outline, EditsAreEvaluatedAndFailuresAlert)
{
    auto* root = ShowValue(Evaluate("{\"abc\", 5}"));
    view->show();
    auto* first = Child(root, "item 1")->AsValueRow();

    // Unchanged text evaluates nothing.
    EXPECT_TRUE(view->commitEditedText(first, "\"abc\""));
    // The text is the same as the one displayed, so the commit succeeds without marking the row as
    // changed.
    EXPECT_FALSE(first->IsChanged());

    EXPECT_TRUE(view->commitEditedText(first, "{1, 2}"));
    // The row pointer is still good after the value turns from text into a list, because both are
    // descriptor values and the same row is kept.
    EXPECT_EQ(ValueText(first), "list of 2 items");
    EXPECT_TRUE(first->IsChanged());
    // The edit went into the parent's list.
    {
        SOSAThreadLocker scripting;
        CAEDesc element;
        // Descriptor lists count from 1, so this is the element behind item 1.
        root->GetValueDesc().GetItem(1, element);
        EXPECT_EQ(element.GetType(), typeAEList);
    }

    // A syntax error alerts and keeps the value; the line editor shows the offending range.
    view->setCurrentIndex(view->indexForItem(Child(root, "item 2")));
    QTest::keyClick(view.get(), Qt::Key_Return);
    auto* editor = qobject_cast<QLineEdit*>(view->fieldEditor());
    ASSERT_NE(editor, nullptr);
    // Editing starts from the displayed text of the value. Replacing it with an unfinished
    // expression then provokes the syntax error.
    EXPECT_EQ(editor->text(), "5");
    editor->setText("1 +");
    view->finishEditing();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].startsWith("The expression could not be evaluated."));
    EXPECT_EQ(ValueText(Child(root, "item 2")), "5");
    // The editor is open again after the failed commit, so the user can correct the text. Escape
    // then has to close it without another evaluation.
    ASSERT_NE(view->fieldEditor(), nullptr);
    QTest::keyClick(view->fieldEditor(), Qt::Key_Escape);
    EXPECT_EQ(view->fieldEditor(), nullptr);

    // Return commits and keeps the row selected.
    view->setCurrentIndex(view->indexForItem(Child(root, "item 2")));
    QTest::keyClick(view.get(), Qt::Key_Return);
    editor = qobject_cast<QLineEdit*>(view->fieldEditor());
    ASSERT_NE(editor, nullptr);
    editor->setText("6 * 7");
    QTest::keyClick(editor, Qt::Key_Return);
    // The expression is evaluated before it is stored, so the row shows the result 42 and not the
    // text that was typed.
    EXPECT_EQ(ValueText(Child(root, "item 2")), "42");
    EXPECT_EQ(view->selectedBrowserItem(), Child(root, "item 2"));

    // A locked outline beeps on Return.
    view->setEditable(false);
    const int beeps = Beeps();
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(Beeps() - beeps, 1);
    EXPECT_EQ(view->fieldEditor(), nullptr);
}

TEST_F(Outline, ViewersFollowTheirRowAndDetachWhenClosed)
{
    Owner owner;
    view->setOwnerController(&owner);
    view->setTitle("Variables");
    auto& defaults = Foundation::UserDefaults::standardUserDefaults();
    // Removes defaults left by earlier runs. Otherwise the reset command would already be valid
    // when it is first checked below.
    defaults.removeObjectForKey("viewerDefaults");
    auto* root = ShowValue(Evaluate("{{1, 2}, 3}"));
    auto* first = Child(root, "item 1")->AsValueRow();
    SOSAThreadLocker scripting;
    first->OpenViewer(true, nullptr);
    ValueViewer* viewer = first->GetViewer();
    ASSERT_NE(viewer, nullptr);
    // The title is put together from the owner's display name, the row's title and the title of
    // the outline, which is why the owner and the view title are set first.
    EXPECT_EQ(viewer->window()->windowTitle(), "Untitled 3: item 1 of Variables");
    // The viewer's value view shows the list as an outline of its items.
    ValueView* shown = viewer->valueView();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->currentPage(), "browser");
    EXPECT_EQ(ValueText(shown->browserView()->rootItem()), "list of 2 items");
    EXPECT_EQ(shown->browserView()->model()->rowCount(), 2);

    // A new value reaches the open viewer; the row's old value may go at once, the viewer
    // shows its own copy.
    CAEDesc three = Evaluate("{1, 2, 3}");
    first->SetValueDesc(static_cast<AEDesc&>(three), true, true);
    EXPECT_EQ(ValueText(shown->browserView()->rootItem()), "list of 3 items");
    EXPECT_EQ(shown->browserView()->model()->rowCount(), 3);
    CAEDesc text = Evaluate("\"abc\"");
    first->SetValueDesc(static_cast<AEDesc&>(text), true, true);
    // The viewer changes its page with the type of value: a list is shown as a nested outline,
    // while text goes to the text page without the quotation marks.
    EXPECT_EQ(shown->currentPage(), "text");
    EXPECT_EQ(shown->displayedText(), "abc");

    // Debugger commands go to the owner; only a script document enables them.
    viewer->doStepOver(nullptr);
    EXPECT_EQ(owner.steps, 1);
    AppKit::MenuItem step("Step", "doStepOver:");
    // Owner has a doStepOver method and received the call above, yet the menu item stays disabled,
    // because having the method does not make it a script document.
    EXPECT_FALSE(viewer->validateMenuItem(step));

    // Default size and state: stored, applied to the next viewer, removed.
    AppKit::MenuItem reset("", "doResetDefaultWindowSizeAndState:");
    EXPECT_FALSE(viewer->validateMenuItem(reset));
    viewer->window()->setGeometry(40, 50, 333, 222);
    viewer->doSetDefaultWindowSizeAndState(nullptr);
    EXPECT_TRUE(viewer->validateMenuItem(reset));
    // The item was created with an empty title, so this text was filled in by the validation call
    // just before.
    EXPECT_EQ(reset.title(), "Reset Default Viewer Size & State");

    // Closing detaches the viewer; opening again makes a new one at the stored size.
    viewer->window()->close();
    // Closing through the window itself must also clear the row's link, or the row would keep a
    // viewer that is no longer open.
    EXPECT_EQ(first->GetViewer(), nullptr);
    // A different row is used on purpose: its viewer can get the size 333 by 222 only from the
    // stored defaults, not from the closed viewer of item 1.
    Child(root, "item 2")->OpenViewer(true, nullptr);
    ValueViewer* second = Child(root, "item 2")->GetViewer();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->window()->size(), QSize(333, 222));
    second->doResetDefaultWindowSizeAndState(nullptr);
    // The same menu item is valid or not depending on whether defaults are stored, so it must be
    // refused again after the reset.
    EXPECT_FALSE(second->validateMenuItem(reset));
    second->closeWindow(nullptr);
    EXPECT_EQ(Child(root, "item 2")->GetViewer(), nullptr);
}

TEST_F(Outline, AViewerMovesToTheRowThatReplacesItsRow)
{
    auto* root = ShowValue(Evaluate("{1, 2}"));
    SOSAThreadLocker scripting;
    auto* old = Child(root, "item 2");
    old->OpenViewer(true, nullptr);
    // Holds a shared reference, so the viewer can still be compared after its first row has been
    // replaced.
    std::shared_ptr<ValueViewer> viewer = old->GetViewerRef();
    ASSERT_TRUE(viewer);
    // The element becomes a script object: a script-value row replaces the descriptor row.
    CAEDesc list = Evaluate("script S\nproperty p : 1\nend script\n{1, S}");
    root->SetValueDesc(static_cast<AEDesc&>(list), true, true);
    // The row has to be looked up again by title. The old pointer must not be used from here on,
    // since its row has been replaced.
    auto* replacement = Child(root, "item 2");
    ASSERT_NE(replacement, nullptr);
    EXPECT_NE(CBrowserValueItem::ValueRowOf(replacement, BrowserValueSource::Script), nullptr);
    // The viewer must be the same object as before, linked from both sides: the new row knows the
    // viewer and the viewer names the new row as its owner.
    EXPECT_EQ(replacement->GetViewer(), viewer.get());
    EXPECT_EQ(viewer->viewerOwner(), replacement);
    EXPECT_TRUE(replacement->IsChanged());
    // The outline inside the viewer must follow as well: its root now has to be a script-value row
    // and not the descriptor row it showed before.
    EXPECT_NE(CBrowserValueItem::ValueRowOf(viewer->valueView()->browserView()->rootItem(), BrowserValueSource::Script), nullptr);
    // Closes the window while the row and the view still exist, so no open viewer is left for the
    // fixture's teardown.
    viewer->closeWindow(nullptr);
}

}  // namespace

#include "OutlineTests.moc"
