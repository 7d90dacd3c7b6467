// The kit's toolbars on real windows: items from the delegate, actions through the responder
// chain, validation, selection, the kept configuration, customization through the sheet and
// by dropping, the three settings and the display modes.

#include "AppKit/Application.h"
#include "AppKit/MainMenu.h"
#include "AppKit/Sheets.h"
#include "AppKit/Toolbar.h"
#include "AppKit/ToolbarCustomization.h"
#include "AppKit/Window.h"
#include "CocoaAdditions/QVXToolbarAdditions.h"
#include "CocoaAdditions/QVXWindowAdditions.h"
#include "Foundation/UserDefaults.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <map>
#include <memory>

using namespace AppKit;

namespace {

// One application object for the whole program, as in the program itself.
class KitEnvironment : public testing::Environment {
public:
    void SetUp() override { m_application = std::make_unique<Application>(); }
    void TearDown() override { m_application.reset(); }

private:
    std::unique_ptr<Application> m_application;
};
testing::Environment* const kKitEnvironment = testing::AddGlobalTestEnvironment(new KitEnvironment);

}  // namespace

// Receives actions and refuses items on request.
class Receiver : public QObject, public ItemValidation {
    Q_OBJECT
public:
    QStringList refused;  // identifiers it refuses
    QStringList received;
    QObject* lastSender = nullptr;

    bool validateToolbarItem(ValidatedItem& item) override { return !refused.contains(item.identifier()); }

public slots:
    void doThing(QObject* sender)
    {
        received.append(QStringLiteral("doThing"));
        lastSender = sender;
    }
    void doDelegated() { received.append(QStringLiteral("doDelegated")); }
    // Changes what it refuses, to show that items revalidate after an action.
    void refuseThing(QObject*)
    {
        received.append(QStringLiteral("refuseThing"));
        refused.append(QStringLiteral("a"));
    }
};

// A window on the responder chain and prints when it has something to print.
class ChainWindow : public Window {
    Q_OBJECT
public:
    bool printable = false;
    int chained = 0;
    int printed = 0;

    bool validateToolbarItem(ValidatedItem& item) override
    {
        return item.identifier() == ToolbarPrintItemIdentifier ? printable : true;
    }

public slots:
    void doChain(QObject*) { ++chained; }
    void printDocument(QObject*) { ++printed; }
};

namespace {

struct ItemRecipe {
    QString action;
    bool targeted = false;  // the receiver, else the responder chain
    bool withView = false;
};

class Delegate : public ToolbarDelegate {
public:
    QStringList allowed{"a", "b", "c", "view", ToolbarSeparatorItemIdentifier, ToolbarSpaceItemIdentifier,
                        ToolbarFlexibleSpaceItemIdentifier, ToolbarPrintItemIdentifier, ToolbarCustomizeToolbarItemIdentifier};
    QStringList defaults{"a", ToolbarSeparatorItemIdentifier, "b", "unknown", "a", ToolbarFlexibleSpaceItemIdentifier, ToolbarPrintItemIdentifier};
    QStringList selectable;
    std::map<QString, ItemRecipe> recipes{
        {"a", {"doThing:", true}},
        {"b", {"doChain:", false}},
        {"c", {"doDelegated", false}},
        {"d", {"refuseThing:", true}},
        {"nobody", {"noSuchAction:", false}},
        {"hidden", {"doThing:", true}},
        {"view", {"", false, true}},
    };
    Receiver* receiver = nullptr;
    QStringList added;
    QStringList removed;
    int paletteItems = 0;

    QStringList toolbarAllowedItemIdentifiers(Toolbar*) override { return allowed; }
    QStringList toolbarDefaultItemIdentifiers(Toolbar*) override { return defaults; }
    QStringList toolbarSelectableItemIdentifiers(Toolbar*) override { return selectable; }
    ToolbarItem* toolbarItemForItemIdentifier(Toolbar*, const QString& identifier, bool willBeInserted) override
    {
        auto recipe = recipes.find(identifier);
        if (recipe == recipes.end())
            return nullptr;
        if (!willBeInserted)
            ++paletteItems;
        auto* item = new ToolbarItem(identifier);
        item->setLabel(identifier.toUpper());
        item->setAction(recipe->second.action);
        if (recipe->second.targeted)
            item->setTarget(receiver);
        if (recipe->second.withView) {
            item->setView(new QPushButton(QStringLiteral("Pick")));
            item->setMinSize(QSize(60, 24));
            item->setMaxSize(QSize(90, 24));
        }
        return item;
    }
    void toolbarWillAddItem(Toolbar*, ToolbarItem* item) override { added.append(item->identifier()); }
    void toolbarDidRemoveItem(Toolbar*, ToolbarItem* item) override { removed.append(item->identifier()); }
};

class ToolbarTest : public testing::Test {
protected:
    void SetUp() override
    {
        delegate.receiver = &receiver;
        window = std::make_unique<ChainWindow>();
        window->setCentralWidget(new QLabel(QStringLiteral("content")));
        window->resize(900, 300);
    }

    void TearDown() override
    {
        window.reset();
        App()->setDelegate(nullptr);
        QCoreApplication::processEvents();
    }

    // A toolbar on the test window, shown.
    Toolbar* makeToolbar(const QString& identifier, bool customizable = false)
    {
        auto* toolbar = new Toolbar(identifier);
        toolbar->setDelegate(&delegate);
        toolbar->setAllowsUserCustomization(customizable);
        window->setToolbar(toolbar);
        window->show();
        window->makeKeyAndOrderFront(nullptr);
        QCoreApplication::processEvents();
        return toolbar;
    }

    static QWidget* widgetOf(Toolbar* toolbar, int index) { return toolbar->bar()->widgetForAction(toolbar->items().at(index)->barAction()); }

    static void click(Toolbar* toolbar, int index)
    {
        auto* button = qobject_cast<QToolButton*>(widgetOf(toolbar, index));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    // Drags `data` over the bar and drops it just left of the middle of item `index` (or past
    // the last item). Answers whether the bar took the drag.
    static bool dropOnBar(Toolbar* toolbar, QMimeData* data, int index)
    {
        QCoreApplication::processEvents();  // lay out the bar after the last change
        QToolBar* bar = toolbar->bar();
        QPoint point;
        if (index < toolbar->items().size()) {
            const QRect frame = widgetOf(toolbar, index)->geometry();
            point = QPoint(frame.center().x() - 2, frame.center().y());
        } else {
            const QRect frame = widgetOf(toolbar, int(toolbar->items().size()) - 1)->geometry();
            point = QPoint(frame.right() + 2, frame.center().y());
        }
        QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(point), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &drop);
        return drop.isAccepted();
    }

    Receiver receiver;
    Delegate delegate;
    std::unique_ptr<ChainWindow> window;
};

const QString Sep = ToolbarSeparatorItemIdentifier;
const QString Flex = ToolbarFlexibleSpaceItemIdentifier;
const QString Print = ToolbarPrintItemIdentifier;

TEST_F(ToolbarTest, FillsFromTheDelegateInDefaultOrderOnItsWindow)
{
    delegate.defaults.append("view");
    Toolbar* toolbar = makeToolbar("fill");
    // Unknown identifiers are left out and an item appears once.
    const QStringList expected{"a", Sep, "b", Flex, Print, "view"};
    EXPECT_EQ(toolbar->itemIdentifiers(), expected);
    EXPECT_EQ(delegate.added, expected);
    EXPECT_EQ(window->toolbar(), toolbar);
    EXPECT_EQ(toolbar->parent(), window.get());
    EXPECT_EQ(toolbar->bar()->parentWidget(), window.get());
    EXPECT_EQ(toolbar->bar()->actions().size(), expected.size());
    EXPECT_TRUE(toolbar->bar()->actions().at(1)->isSeparator());

    ToolbarItem* print = toolbar->items().at(4);
    EXPECT_EQ(print->label(), "Print");
    EXPECT_EQ(print->action(), "printDocument:");
    EXPECT_EQ(print->kind(), ValidatedItem::Kind::ToolbarItem);
    EXPECT_FALSE(print->image().isNull());

    // The view item shows its control within its sizes.
    ToolbarItem* view = toolbar->items().at(5);
    ASSERT_NE(view->view(), nullptr);
    EXPECT_TRUE(view->view()->isVisible());
    EXPECT_EQ(view->view()->minimumSize(), QSize(60, 24));
    EXPECT_EQ(view->view()->maximumSize(), QSize(90, 24));

    // Taken out of the window, the bar goes with it; the toolbar stays.
    window->setToolbar(nullptr);
    EXPECT_EQ(window->toolbar(), nullptr);
    EXPECT_NE(toolbar->bar()->parentWidget(), window.get());
    delete toolbar;
}

TEST_F(ToolbarTest, ClickSendsTheActionToTheTargetOrDownTheResponderChain)
{
    delegate.defaults = {"a", "b", "c"};
    Toolbar* toolbar = makeToolbar("click");
    ASSERT_EQ(App()->keyWindow(), window.get());

    click(toolbar, 0);
    EXPECT_EQ(receiver.received, QStringList{"doThing"});
    EXPECT_EQ(receiver.lastSender, toolbar->items().at(0));

    click(toolbar, 1);  // no target: the window answers
    EXPECT_EQ(window->chained, 1);

    // Past the window the chain reaches the application's delegate.
    toolbar->validateVisibleItems();
    EXPECT_FALSE(toolbar->items().at(2)->isEnabled());
    App()->setDelegate(&receiver);
    toolbar->validateVisibleItems();
    ASSERT_TRUE(toolbar->items().at(2)->isEnabled());
    click(toolbar, 2);
    EXPECT_EQ(receiver.received, (QStringList{"doThing", "doDelegated"}));
}

TEST_F(ToolbarTest, ValidationDisablesRefusedAndUnansweredItems)
{
    delegate.defaults = {"a", "b", "nobody", Print, "d"};
    Toolbar* toolbar = makeToolbar("validation");
    receiver.refused = {"b"};  // not its item: b goes to the window
    toolbar->validateVisibleItems();
    const auto enabled = [&] {
        QList<bool> states;
        for (ToolbarItem* item : toolbar->items())
            states.append(item->isEnabled());
        return states;
    };
    // Print: the window answers but has nothing to print.
    EXPECT_EQ(enabled(), (QList<bool>{true, true, false, false, true}));
    EXPECT_FALSE(toolbar->items().at(2)->barAction()->isEnabled());

    window->printable = true;
    receiver.refused = {"a"};
    toolbar->validateVisibleItems();
    EXPECT_EQ(enabled(), (QList<bool>{false, true, false, true, true}));

    // A click on an item that has become refused since it was validated sends nothing.
    receiver.refused.clear();
    toolbar->validateVisibleItems();
    receiver.refused = {"a"};
    const int beeps = App()->beepCount();
    EXPECT_FALSE(toolbar->items().at(0)->performAction());
    EXPECT_EQ(App()->beepCount(), beeps + 1);
    EXPECT_TRUE(receiver.received.isEmpty());

    // An action that changes what is refused is followed by validation.
    receiver.refused.clear();
    toolbar->validateVisibleItems();
    click(toolbar, 4);
    EXPECT_EQ(receiver.received, QStringList{"refuseThing"});
    EXPECT_FALSE(toolbar->items().at(0)->isEnabled());

    // Becoming key validates too.
    receiver.refused.clear();
    ChainWindow other;
    other.show();
    other.makeKeyAndOrderFront(nullptr);
    window->makeKeyAndOrderFront(nullptr);
    EXPECT_TRUE(toolbar->items().at(0)->isEnabled());
}

TEST_F(ToolbarTest, SelectableItemsShowTheSelection)
{
    delegate.defaults = {"a", "b", "c"};
    delegate.selectable = {"a", "b"};
    Toolbar* toolbar = makeToolbar("selection");
    App()->setDelegate(&receiver);
    QList<ToolbarItem*> items = toolbar->items();
    const auto checked = [&] {
        return QList<bool>{items[0]->barAction()->isChecked(), items[1]->barAction()->isChecked(), items[2]->barAction()->isChecked()};
    };

    click(toolbar, 0);
    EXPECT_EQ(toolbar->selectedItemIdentifier(), "a");
    EXPECT_EQ(checked(), (QList<bool>{true, false, false}));
    click(toolbar, 0);  // clicking the selected item keeps it selected
    EXPECT_EQ(checked(), (QList<bool>{true, false, false}));

    click(toolbar, 2);  // not selectable: the selection stays
    EXPECT_EQ(toolbar->selectedItemIdentifier(), "a");
    EXPECT_FALSE(items[2]->barAction()->isCheckable());

    toolbar->setSelectedItemIdentifier("b");
    EXPECT_EQ(checked(), (QList<bool>{false, true, false}));
    toolbar->setSelectedItemIdentifier("gone");
    EXPECT_EQ(checked(), (QList<bool>{false, false, false}));
}

TEST_F(ToolbarTest, AutosavedConfigurationRoundTripsThroughTheDefaultsFile)
{
    Foundation::UserDefaults& defaults = Foundation::UserDefaults::standardUserDefaults();
    const QString key = Toolbar::configurationKey("kept");
    Toolbar* toolbar = new Toolbar("kept");
    toolbar->setDelegate(&delegate);
    toolbar->setAutosavesConfiguration(true);
    window->setToolbar(toolbar);
    toolbar->setDisplayMode(Toolbar::DisplayModeIconOnly);
    toolbar->setSizeMode(Toolbar::SizeModeSmall);
    toolbar->setItemIdentifiers({"b", Sep, "a"});
    toolbar->setVisible(false);
    ASSERT_TRUE(defaults.synchronize());

    {
        Foundation::UserDefaults file(defaults.domain());
        const QVariantMap stored = file.dictionaryForKey(key);
        EXPECT_EQ(stored.value("displayMode").toInt(), int(Toolbar::DisplayModeIconOnly));
        EXPECT_EQ(stored.value("sizeMode").toInt(), int(Toolbar::SizeModeSmall));
        EXPECT_EQ(stored.value("isShown"), QVariant(false));
        EXPECT_EQ(stored.value("itemIdentifiers").toStringList(), (QStringList{"b", Sep, "a"}));
    }
    window.reset();

    const auto restoredToolbar = [&] {
        auto restored = std::make_unique<Window>();
        auto* toolbar = new Toolbar("kept");
        toolbar->setDelegate(&delegate);
        toolbar->setAutosavesConfiguration(true);
        restored->setToolbar(toolbar);
        return restored;
    };
    {
        auto restored = restoredToolbar();
        Toolbar* again = restored->toolbar();
        EXPECT_EQ(again->itemIdentifiers(), (QStringList{"b", Sep, "a"}));
        EXPECT_EQ(again->displayMode(), Toolbar::DisplayModeIconOnly);
        EXPECT_EQ(again->sizeMode(), Toolbar::SizeModeSmall);
        EXPECT_FALSE(again->isVisible());
    }

    // Values of the wrong type (or out of range) count as absent, each on its own.
    const QStringList defaultItems{"a", Sep, "b", Flex, Print};
    struct Case {
        QVariant stored;
        Toolbar::DisplayMode mode;
        bool shown;
        QStringList items;
    };
    const Case cases[] = {
        {QVariantMap{{"displayMode", "2"}, {"sizeMode", 7}, {"isShown", 0}, {"itemIdentifiers", QVariantList{"a", 3}}},
         Toolbar::DisplayModeDefault, true, defaultItems},
        {QVariantMap{{"displayMode", 3}, {"itemIdentifiers", "a b"}}, Toolbar::DisplayModeLabelOnly, true, defaultItems},
        {QVariantMap{{"isShown", false}, {"itemIdentifiers", QVariantList{"c", "nonsense", "c"}}}, Toolbar::DisplayModeDefault, false, {"c"}},
        {QStringLiteral("not a configuration"), Toolbar::DisplayModeDefault, true, defaultItems},
    };
    for (const Case& c : cases) {
        {
            Foundation::UserDefaults file(defaults.domain());
            file.setObject(key, c.stored);
            ASSERT_TRUE(file.synchronize());
        }
        ASSERT_TRUE(defaults.synchronize());
        auto restored = restoredToolbar();
        Toolbar* again = restored->toolbar();
        EXPECT_EQ(again->itemIdentifiers(), c.items) << c.stored.toString().toStdString();
        EXPECT_EQ(again->displayMode(), c.mode);
        EXPECT_EQ(again->sizeMode(), Toolbar::SizeModeDefault);
        EXPECT_EQ(again->isVisible(), c.shown);
    }

    // Autosaving turned on after the toolbar filled takes what was kept over what it shows.
    defaults.setDictionary(key, QVariantMap{{"itemIdentifiers", QVariantList{"c", "a"}}, {"displayMode", 2}});
    {
        Window late;
        auto* toolbar = new Toolbar("kept");
        toolbar->setDelegate(&delegate);
        late.setToolbar(toolbar);
        EXPECT_EQ(toolbar->itemIdentifiers(), defaultItems);
        toolbar->setAutosavesConfiguration(true);
        EXPECT_EQ(toolbar->itemIdentifiers(), (QStringList{"c", "a"}));
        EXPECT_EQ(toolbar->displayMode(), Toolbar::DisplayModeIconOnly);
        EXPECT_EQ(defaults.dictionaryForKey(key).value("isShown"), QVariant(true));
    }
    defaults.removeObjectForKey(key);
}

TEST_F(ToolbarTest, ToolbarsOfOneIdentifierFollowEachOther)
{
    Toolbar* first = makeToolbar("shared", true);
    Window second;
    auto* other = new Toolbar("shared");
    other->setDelegate(&delegate);
    second.setToolbar(other);
    first->setDisplayMode(Toolbar::DisplayModeLabelOnly);
    first->userRemoveItem(0);
    EXPECT_EQ(other->displayMode(), Toolbar::DisplayModeLabelOnly);
    EXPECT_EQ(other->itemIdentifiers(), first->itemIdentifiers());
    first->setVisible(false);
    EXPECT_TRUE(other->isVisible());
}

TEST_F(ToolbarTest, SheetModelReordersAddsAndRemoves)
{
    delegate.defaults = {"a", "b"};
    Toolbar* toolbar = makeToolbar("sheet", true);
    toolbar->runToolbarCustomizationPalette(nullptr);
    auto* sheet = qobject_cast<ToolbarCustomizationSheet*>(toolbar->customizationSheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(AttachedSheet(window.get()), sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->paletteIdentifiers(), delegate.allowed);
    EXPECT_EQ(sheet->defaultSetIdentifiers(), (QStringList{"a", "b"}));
    EXPECT_GT(delegate.paletteItems, 0);
    ToolbarItemsModel* model = sheet->itemsModel();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->index(1).data(ToolbarItemsModel::IdentifierRole).toString(), "b");

    // While the sheet is open the customize item and a second sheet are refused.
    toolbar->insertItemWithItemIdentifier(ToolbarCustomizeToolbarItemIdentifier, 2);
    toolbar->validateVisibleItems();
    EXPECT_FALSE(toolbar->items().at(2)->isEnabled());

    const auto paletteRow = [&](const QString& identifier) { return int(sheet->paletteIdentifiers().indexOf(identifier)); };
    const auto drop = [&](const QString& identifier, int row) {
        std::unique_ptr<QMimeData> data(sheet->paletteDragData(paletteRow(identifier)));
        return model->dropMimeData(data.get(), Qt::CopyAction, row, 0, QModelIndex());
    };
    const QString Custom = ToolbarCustomizeToolbarItemIdentifier;

    EXPECT_TRUE(drop("c", 1));
    EXPECT_EQ(toolbar->itemIdentifiers(), (QStringList{"a", "c", "b", Custom}));
    EXPECT_TRUE(drop(Sep, -1));
    EXPECT_TRUE(drop(Sep, 0));
    EXPECT_EQ(toolbar->itemIdentifiers(), (QStringList{Sep, "a", "c", "b", Custom, Sep}));
    // An item the toolbar holds moves instead of appearing twice.
    EXPECT_TRUE(drop("b", 0));
    EXPECT_EQ(toolbar->itemIdentifiers(), (QStringList{"b", Sep, "a", "c", Custom, Sep}));
    // Made by the delegate but not allowed: refused.
    std::unique_ptr<QMimeData> hidden(MakeToolbarItemDragData("hidden"));
    EXPECT_FALSE(model->dropMimeData(hidden.get(), Qt::CopyAction, 0, 0, QModelIndex()));

    EXPECT_TRUE(model->moveRows(QModelIndex(), 0, 1, QModelIndex(), 3));
    EXPECT_EQ(toolbar->itemIdentifiers(), (QStringList{Sep, "a", "b", "c", Custom, Sep}));
    // A drag out of the sheet's row dropped back on it moves the item.
    std::unique_ptr<QMimeData> dragged(model->mimeData({model->index(3)}));
    EXPECT_TRUE(model->dropMimeData(dragged.get(), Qt::MoveAction, 0, 0, QModelIndex()));
    EXPECT_EQ(toolbar->itemIdentifiers(), (QStringList{"c", Sep, "a", "b", Custom, Sep}));

    delegate.removed.clear();
    EXPECT_TRUE(model->removeRows(4, 2));
    EXPECT_EQ(toolbar->itemIdentifiers(), (QStringList{"c", Sep, "a", "b"}));
    EXPECT_EQ(delegate.removed, (QStringList{Sep, Custom}));
    EXPECT_EQ(model->rowCount(), 4);

    // The default set comes back with one button.
    QTest::mouseClick(sheet->defaultSetButton(), Qt::LeftButton);
    EXPECT_EQ(toolbar->itemIdentifiers(), (QStringList{"a", "b"}));

    // The default set dragged in as a whole, on the sheet's row and on the bar; the default set
    // of a toolbar of another kind is refused by both.
    toolbar->userRemoveItem(0);
    Toolbar otherKind("other");
    std::unique_ptr<QMimeData> otherSet(MakeToolbarDefaultSetDragData(&otherKind));
    EXPECT_FALSE(model->dropMimeData(otherSet.get(), Qt::CopyAction, -1, 0, QModelIndex()));
    EXPECT_FALSE(dropOnBar(toolbar, otherSet.get(), 0));
    std::unique_ptr<QMimeData> defaultSet(MakeToolbarDefaultSetDragData(toolbar));
    EXPECT_TRUE(model->dropMimeData(defaultSet.get(), Qt::CopyAction, -1, 0, QModelIndex()));
    EXPECT_EQ(toolbar->itemIdentifiers(), (QStringList{"a", "b"}));
    toolbar->userRemoveItem(1);
    EXPECT_TRUE(dropOnBar(toolbar, defaultSet.get(), 0));
    EXPECT_EQ(toolbar->itemIdentifiers(), (QStringList{"a", "b"}));

    // The modes of the sheet apply at once.
    sheet->displayModeChooser()->setCurrentIndex(sheet->displayModeChooser()->findData(int(Toolbar::DisplayModeLabelOnly)));
    EXPECT_EQ(toolbar->displayMode(), Toolbar::DisplayModeLabelOnly);
    sheet->smallSizeBox()->setChecked(true);
    EXPECT_EQ(toolbar->sizeMode(), Toolbar::SizeModeSmall);

    QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
    EXPECT_FALSE(toolbar->customizationPaletteIsRunning());
    EXPECT_EQ(AttachedSheet(window.get()), nullptr);
}

TEST_F(ToolbarTest, DropsOnTheBarFollowTheUsersRules)
{
    delegate.defaults = {"a", "b", Print};
    Toolbar* toolbar = makeToolbar("drops", true);
    const auto dropped = [&](const QString& identifier, int index) {
        std::unique_ptr<QMimeData> data(MakeToolbarItemDragData(identifier));
        return dropOnBar(toolbar, data.get(), index);
    };

    // Neither the sheet nor always-by-drag: the bar takes nothing.
    EXPECT_FALSE(dropped("c", 1));
    EXPECT_EQ(toolbar->itemIdentifiers(), (QStringList{"a", "b", Print}));

    QVX::SetAlwaysCustomizableByDrag(toolbar, true);
    EXPECT_TRUE(dropped("c", 1));
    EXPECT_EQ(toolbar->itemIdentifiers(), (QStringList{"a", "c", "b", Print}));

    // A source that declares the drag type and puts only the identifier under its own type.
    {
        auto data = std::make_unique<QMimeData>();
        data->setData(ToolbarIndividualItemDragType, QByteArray());
        data->setData(ToolbarItemIdentifierPasteboardType, QByteArray("view"));
        EXPECT_TRUE(dropOnBar(toolbar, data.get(), 4));
        EXPECT_EQ(toolbar->itemIdentifiers(), (QStringList{"a", "c", "b", Print, "view"}));
    }
    // Not allowed, or no identifier: refused.
    EXPECT_FALSE(dropped("hidden", 0));
    {
        QMimeData plain;
        plain.setText("a");
        EXPECT_FALSE(dropOnBar(toolbar, &plain, 0));
    }

    // An item dragged out of this bar and dropped on it moves.
    {
        std::unique_ptr<QMimeData> data(MakeToolbarItemDragData("a", toolbar, 0));
        EXPECT_TRUE(dropOnBar(toolbar, data.get(), 3));
        EXPECT_EQ(toolbar->itemIdentifiers(), (QStringList{"c", "b", "a", Print, "view"}));
    }

    // Nothing goes before the first movable item, and it stays put.
    QVX::SetIndexOfFirstMovableItem(toolbar, 2);
    EXPECT_TRUE(dropped(Sep, 0));
    EXPECT_EQ(toolbar->itemIdentifiers(), (QStringList{"c", "b", Sep, "a", Print, "view"}));
    {
        std::unique_ptr<QMimeData> data(MakeToolbarItemDragData("c", toolbar, 0));
        dropOnBar(toolbar, data.get(), 5);
        EXPECT_EQ(toolbar->itemIdentifiers(), (QStringList{"c", "b", Sep, "a", Print, "view"}));
    }
    EXPECT_FALSE(toolbar->userRemoveItem(1));
    EXPECT_TRUE(toolbar->userRemoveItem(2));

    // Without user customization nothing is taken at all.
    toolbar->setAllowsUserCustomization(false);
    EXPECT_FALSE(dropped(Sep, 3));
}

TEST_F(ToolbarTest, TheThreeSettings)
{
    Toolbar* toolbar = makeToolbar("settings", true);
    EXPECT_FALSE(QVX::AlwaysCustomizableByDrag(toolbar));
    EXPECT_TRUE(QVX::ShowsContextMenu(toolbar));
    EXPECT_EQ(QVX::IndexOfFirstMovableItem(toolbar), 0);

    QVX::SetAlwaysCustomizableByDrag(toolbar, true);
    EXPECT_TRUE(toolbar->alwaysCustomizableByDrag());
    EXPECT_TRUE(toolbar->acceptsUserDrops());

    for (const auto& [given, kept] : {std::pair{2, 2}, {63, 63}, {64, 63}, {1000, 63}, {-5, 0}}) {
        QVX::SetIndexOfFirstMovableItem(toolbar, given);
        EXPECT_EQ(QVX::IndexOfFirstMovableItem(toolbar), kept) << given;
    }

    std::unique_ptr<QMenu> menu(toolbar->makeContextMenu());
    ASSERT_NE(menu, nullptr);
    QVX::SetShowsContextMenu(toolbar, false);
    EXPECT_FALSE(QVX::ShowsContextMenu(toolbar));
    EXPECT_EQ(toolbar->makeContextMenu(), nullptr);
    EXPECT_EQ(toolbar->bar()->contextMenuPolicy(), Qt::PreventContextMenu);

    EXPECT_EQ(QVX::ItemWithIdentifier(toolbar, "b"), toolbar->items().at(2));
    EXPECT_EQ(QVX::ItemWithIdentifier(toolbar, "zzz"), nullptr);

    // A missing toolbar answers no and takes no change.
    QVX::SetAlwaysCustomizableByDrag(nullptr, true);
    EXPECT_FALSE(QVX::AlwaysCustomizableByDrag(nullptr));
    EXPECT_FALSE(QVX::ShowsContextMenu(nullptr));
    EXPECT_EQ(QVX::IndexOfFirstMovableItem(nullptr), 0);
    EXPECT_EQ(QVX::ItemWithIdentifier(nullptr, "a"), nullptr);
}

TEST_F(ToolbarTest, DisplayModesFromTheContextMenu)
{
    delegate.defaults = {"a", "view"};
    Toolbar* toolbar = makeToolbar("modes", true);
    EXPECT_EQ(toolbar->bar()->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_EQ(toolbar->bar()->iconSize(), QSize(32, 32));
    QLabel* viewLabel = toolbar->items().at(1)->view()->parentWidget()->findChild<QLabel*>("label");
    ASSERT_NE(viewLabel, nullptr);
    EXPECT_TRUE(viewLabel->isVisible());

    const auto choose = [&](const QString& title) {
        std::unique_ptr<QMenu> menu(toolbar->makeContextMenu());
        for (QAction* action : menu->actions()) {
            if (action->text() == title) {
                action->trigger();
                return true;
            }
        }
        return false;
    };
    const std::tuple<QString, Toolbar::DisplayMode, Qt::ToolButtonStyle, bool> modes[] = {
        {"Icon Only", Toolbar::DisplayModeIconOnly, Qt::ToolButtonIconOnly, false},
        {"Text Only", Toolbar::DisplayModeLabelOnly, Qt::ToolButtonTextOnly, true},
        {"Icon and Text", Toolbar::DisplayModeIconAndLabel, Qt::ToolButtonTextUnderIcon, true},
    };
    for (const auto& [title, mode, style, labelShown] : modes) {
        ASSERT_TRUE(choose(title));
        EXPECT_EQ(toolbar->displayMode(), mode);
        EXPECT_EQ(toolbar->bar()->toolButtonStyle(), style);
        EXPECT_EQ(viewLabel->isVisible(), labelShown) << title.toStdString();
    }
    toolbar->setSizeMode(Toolbar::SizeModeSmall);
    EXPECT_EQ(toolbar->bar()->iconSize(), QSize(24, 24));

    // The measured height follows the bar.
    EXPECT_GE(QVX::ToolbarHeight(window.get()), toolbar->bar()->height());
    toolbar->setVisible(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(QVX::ToolbarHeight(window.get()), 0.0);
    toolbar->setVisible(true);

    ASSERT_TRUE(choose("Customize Toolbar…"));
    EXPECT_TRUE(toolbar->customizationPaletteIsRunning());
    EndSheet(toolbar->customizationSheet(), SheetOK);
    EXPECT_FALSE(toolbar->customizationPaletteIsRunning());

    toolbar->setAllowsUserCustomization(false);
    EXPECT_FALSE(choose("Customize Toolbar…"));
    const int beeps = App()->beepCount();
    toolbar->runToolbarCustomizationPalette(nullptr);
    EXPECT_FALSE(toolbar->customizationPaletteIsRunning());
    EXPECT_EQ(App()->beepCount(), beeps + 1);
}

// The rows of dark pixels (text) in a part of an image: the first and the last, or -1.
std::pair<int, int> DarkRows(const QImage& image, const QRect& area)
{
    int first = -1, last = -1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 100) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
    return {first, last};
}

TEST_F(ToolbarTest, TheLabelsOfButtonsAndViewsStandOnOneLine)
{
    // A button with an image and an item with a view of its own, both labelled in capitals
    // (no descenders): their labels' letters take the same rows, in both sizes.
    delegate.defaults = {"a", "view"};
    Toolbar* toolbar = makeToolbar("labels", true);
    QPixmap clear(32, 32);
    clear.fill(Qt::transparent);
    toolbar->items().at(0)->setImage(QIcon(clear));
    for (const Toolbar::SizeMode size : {Toolbar::SizeModeRegular, Toolbar::SizeModeSmall}) {
        toolbar->setSizeMode(size);
        QCoreApplication::processEvents();
        const QImage bar = toolbar->bar()->grab().toImage();
        const QWidget* button = widgetOf(toolbar, 0);
        const QLabel* label = widgetOf(toolbar, 1)->findChild<QLabel*>("label");
        ASSERT_NE(label, nullptr);
        const auto buttonText = DarkRows(bar, button->geometry());
        const auto labelText = DarkRows(bar, QRect(label->mapTo(toolbar->bar(), QPoint()), label->size()));
        ASSERT_GE(buttonText.first, 0);
        EXPECT_NEAR(labelText.first, buttonText.first, 1) << "size mode " << int(size);
        EXPECT_NEAR(labelText.second, buttonText.second, 1) << "size mode " << int(size);
    }
}

TEST_F(ToolbarTest, TheMenuCommandsReachTheKeyWindowsToolbar)
{
    MenuItem shown("Show Toolbar", "toggleToolbarShown:");
    MenuItem customize("Customize Toolbar…", "runToolbarCustomizationPalette:");

    // A window without a toolbar turns both commands off.
    window->show();
    window->makeKeyAndOrderFront(nullptr);
    QCoreApplication::processEvents();
    shown.validate();
    customize.validate();
    EXPECT_FALSE(shown.isEnabled());
    EXPECT_FALSE(customize.isEnabled());

    Toolbar* toolbar = makeToolbar("menu", true);
    shown.validate();
    EXPECT_TRUE(shown.isEnabled());
    EXPECT_EQ(shown.title(), "Hide Toolbar");
    ASSERT_TRUE(shown.performAction());
    EXPECT_FALSE(toolbar->isVisible());
    shown.validate();
    EXPECT_EQ(shown.title(), "Show Toolbar");
    ASSERT_TRUE(shown.performAction());
    EXPECT_TRUE(toolbar->isVisible());

    customize.validate();
    EXPECT_TRUE(customize.isEnabled());
    ASSERT_TRUE(customize.performAction());
    EXPECT_TRUE(toolbar->customizationPaletteIsRunning());
    customize.validate();
    EXPECT_FALSE(customize.isEnabled());  // one sheet at a time
    EndSheet(toolbar->customizationSheet(), SheetOK);
}

TEST_F(ToolbarTest, OutlivesItsDelegate)
{
    Toolbar* toolbar = nullptr;
    {
        Delegate passing;
        toolbar = new Toolbar("orphan");
        toolbar->setDelegate(&passing);
        window->setToolbar(toolbar);
        EXPECT_EQ(toolbar->items().size(), 5);
    }
    EXPECT_EQ(toolbar->delegate(), nullptr);
    EXPECT_EQ(toolbar->items().size(), 5);
    EXPECT_TRUE(toolbar->allowedItemIdentifiers().isEmpty());
    toolbar->setItemIdentifiers({"a", Sep});
    EXPECT_EQ(toolbar->itemIdentifiers(), QStringList{Sep});

    // Deleted while on its window, it leaves the window without a toolbar.
    window->show();
    delete toolbar;
    QCoreApplication::processEvents();
    EXPECT_EQ(window->toolbar(), nullptr);
    EXPECT_TRUE(window->findChildren<QToolBar*>().isEmpty());
}

}  // namespace

#include "ToolbarTests.moc"
