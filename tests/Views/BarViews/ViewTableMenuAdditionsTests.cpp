// View, table and menu additions: searches of a view tree and contextual menus built by every
// enclosing view; column widths that trade with their neighbour; clearing, selecting, adding
// and sorting menu items.

#include "CocoaAdditions/QVXMenuAdditions.h"
#include "CocoaAdditions/QVXTableViewAdditions.h"
#include "CocoaAdditions/QVXViewAdditions.h"

#include "AppKit/Application.h"
#include "AppKit/Exceptions.h"
#include "AppKit/MainMenu.h"

#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>

#include <gtest/gtest.h>

// A view that adds its own item to contextual menus, then lets its superviews add theirs.
class MenuContributor : public QFrame {
    Q_OBJECT
public:
    explicit MenuContributor(const QString& item, QWidget* parent = nullptr) : QFrame(parent), m_item(item) {}
    Q_INVOKABLE void buildContextualMenu(QMenu* menu)
    {
        menu->addAction(m_item);
        QVX::BuildContextualMenu(this, menu);
    }

private:
    QString m_item;
};

// A view that responds to "reloadData:".
class Reloadable : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
public slots:
    void reloadData(QObject*) {}
};

// The target of menu items in the tests below.
class Receiver : public QObject {
    Q_OBJECT
public:
    QObject* lastSender = nullptr;
    int calls = 0;
public slots:
    void openRecent(QObject* sender)
    {
        lastSender = sender;
        ++calls;
    }
};

namespace {

QStringList Titles(const QMenu& menu)
{
    QStringList titles;
    for (const QAction* item : menu.actions())
        titles.append(item->text());
    return titles;
}

// root ─┬─ outer (MenuContributor "Outer") ── middle ── inner (MenuContributor "Inner") ── label
//       ├─ label (QLabel)
//       └─ reloadable ── nested (Reloadable)
struct ViewTree {
    QWidget root;
    MenuContributor* outer = new MenuContributor(QStringLiteral("Outer"), &root);
    QWidget* middle = new QWidget(outer);
    MenuContributor* inner = new MenuContributor(QStringLiteral("Inner"), middle);
    QLabel* deepLabel = new QLabel(inner);
    QLabel* label = new QLabel(&root);
    Reloadable* reloadable = new Reloadable(&root);
    Reloadable* nested = new Reloadable(reloadable);
};

TEST(ViewAdditions, SearchesOfTheViewTree)
{
    ViewTree tree;
    QWidget outsider;
    QWidget popup(tree.middle, Qt::Window);  // a window of its own: not a subview

    EXPECT_TRUE(QVX::ContainsSubview(&tree.root, tree.deepLabel));
    EXPECT_FALSE(QVX::ContainsSubview(tree.middle, &tree.root));
    EXPECT_FALSE(QVX::ContainsSubview(tree.middle, &popup));
    EXPECT_FALSE(QVX::ContainsSubview(tree.middle, tree.middle));
    EXPECT_TRUE(QVX::IsEnclosedByView(tree.deepLabel, tree.outer));
    EXPECT_FALSE(QVX::IsEnclosedByView(tree.outer, tree.deepLabel));

    EXPECT_EQ(QVX::EnclosingViewByClass<MenuContributor>(tree.deepLabel), tree.inner);
    EXPECT_EQ(QVX::EnclosingViewByClass<QFrame>(tree.middle), tree.outer);
    EXPECT_EQ(QVX::EnclosingViewByClass<QLabel>(tree.deepLabel), nullptr);

    EXPECT_EQ(QVX::IndexOfViewContaining(&tree.root, tree.deepLabel), 0u);
    EXPECT_EQ(QVX::IndexOfViewContaining(&tree.root, tree.label), 1u);
    EXPECT_EQ(QVX::IndexOfViewContaining(&tree.root, tree.nested), 2u);
    EXPECT_EQ(QVX::IndexOfViewContaining(&tree.root, &outsider), 0x7FFFFFFFu);

    // A direct subview wins over a deeper one found earlier in the tree.
    EXPECT_EQ(QVX::SubviewViewByClass<QLabel>(&tree.root), tree.label);
    EXPECT_EQ(QVX::SubviewViewByClass<QLabel>(tree.outer), tree.deepLabel);
    EXPECT_EQ(QVX::SubviewViewByClass<QTableView>(&tree.root), nullptr);

    EXPECT_EQ(QVX::SubviewsViewByClass(&tree.root, QLabel::staticMetaObject),
              (QList<QWidget*>{tree.label, tree.deepLabel}));
    EXPECT_EQ(QVX::SubviewsViewByClass(&tree.root, QFrame::staticMetaObject),
              (QList<QWidget*>{tree.outer, tree.label, tree.inner, tree.deepLabel}));
    EXPECT_TRUE(QVX::SubviewsViewByClass(&tree.root, QTableView::staticMetaObject).isEmpty());
    EXPECT_EQ(QVX::SubviewsViewBySelector(&tree.root, QStringLiteral("reloadData:")),
              (QList<QWidget*>{tree.reloadable, tree.nested}));
    EXPECT_TRUE(QVX::SubviewsViewBySelector(&tree.root, QStringLiteral("noSuchAction:")).isEmpty());
}

TEST(ViewAdditions, EveryEnclosingViewAddsToTheContextualMenu)
{
    ViewTree tree;
    QMenu menu;
    tree.inner->buildContextualMenu(&menu);
    EXPECT_EQ(Titles(menu), (QStringList{QStringLiteral("Inner"), QStringLiteral("Outer")}));

    QMenu fromLabel;
    QVX::BuildContextualMenu(tree.deepLabel, &fromLabel);
    EXPECT_EQ(Titles(fromLabel), (QStringList{QStringLiteral("Inner"), QStringLiteral("Outer")}));
}

TEST(TableAdditions, ColumnWidthTradesWithTheNextColumn)
{
    QStandardItemModel model(2, 3);
    QTableView table;
    table.setModel(&model);
    QTreeView outline;
    outline.setModel(&model);
    outline.header()->setStretchLastSection(false);

    struct Case {
        int index;
        double width;
        QList<int> widths;
    };
    const Case cases[] = {
        {0, 60, {60, 140, 100}},
        {1, 150, {100, 150, 50}},
        {2, 40, {100, 100, 40}},   // the last column simply takes it
        {0, 260, {260, 0, 100}},   // the neighbour never goes below nothing
        {1, -20, {100, 0, 200}},
    };
    for (QHeaderView* header : {table.horizontalHeader(), outline.header()}) {
        header->setMinimumSectionSize(0);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << header->parent()->metaObject()->className() << " column " << c.index);
            for (int i = 0; i < 3; ++i)
                header->resizeSection(i, 100);
            if (header == table.horizontalHeader())
                QVX::SetColumnWidth(&table, c.index, c.width);
            else
                QVX::SetColumnWidth(&outline, c.index, c.width);
            EXPECT_EQ((QList<int>{header->sectionSize(0), header->sectionSize(1), header->sectionSize(2)}), c.widths);
        }
    }

    // Columns count in the order shown: after moving the last column first, index 0 is it.
    QHeaderView* header = table.horizontalHeader();
    for (int i = 0; i < 3; ++i)
        header->resizeSection(i, 100);
    header->moveSection(2, 0);
    QVX::SetColumnWidth(&table, 0, 70);
    EXPECT_EQ(header->sectionSize(2), 70);
    EXPECT_EQ(header->sectionSize(0), 130);

    EXPECT_THROW(QVX::SetColumnWidth(&table, 3, 10), AppKit::Exception);
    EXPECT_THROW(QVX::SetColumnWidth(&table, -1, 10), AppKit::Exception);
}

TEST(MenuAdditions, InsertItemAlphabeticallyIgnoresCase)
{
    struct Case {
        const char* title;
        QStringList result;
    };
    const Case cases[] = {
        {"beta", {"Alpha", "", "beta", "Gamma"}},
        {"alpha", {"alpha", "Alpha", "", "Gamma"}},  // equal ignoring case: before it
        {"Zeta", {"Alpha", "", "Gamma", "Zeta"}},
        {"", {"", "Alpha", "", "Gamma"}},
        {"0 first", {"0 first", "Alpha", "", "Gamma"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        QMenu menu;
        menu.addAction(QStringLiteral("Alpha"));
        menu.addSeparator();
        menu.addAction(QStringLiteral("Gamma"));
        auto* item = new QAction(QString::fromUtf8(c.title), &menu);
        QVX::InsertItemAlphabetically(&menu, item);
        EXPECT_EQ(Titles(menu), c.result);
    }

    QMenu menu;
    menu.addAction(QStringLiteral("Alpha"));
    QVX::InsertItemAlphabetically(&menu, nullptr);
    EXPECT_EQ(menu.actions().size(), 1);
}

TEST(MenuAdditions, SelectingClearingAndAddingItems)
{
    AppKit::Application application;
    QMenu menu;
    Receiver receiver;
    AppKit::MenuItem* first = QVX::AddItemWithTitle(&menu, QStringLiteral("Beta"), QStringLiteral("openRecent:"), &receiver);
    QAction* plain = menu.addAction(QStringLiteral("Gamma"));
    AppKit::MenuItem* second = QVX::AddItemWithTitle(&menu, QStringLiteral("Beta"), QStringLiteral("openRecent:"), &receiver);
    EXPECT_EQ(Titles(menu), (QStringList{QStringLiteral("Beta"), QStringLiteral("Gamma"), QStringLiteral("Beta")}));
    EXPECT_TRUE(first->keyEquivalent().isEmpty());
    EXPECT_EQ(first->action(), QStringLiteral("openRecent:"));
    EXPECT_EQ(first->target(), &receiver);

    EXPECT_EQ(QVX::SelectedItem(&menu), nullptr);
    QVX::SelectItemWithTitle(&menu, QStringLiteral("Beta"));
    EXPECT_EQ(first->state(), AppKit::OnState);
    EXPECT_EQ(second->state(), AppKit::OnState);
    EXPECT_FALSE(plain->isChecked());
    EXPECT_EQ(QVX::SelectedItem(&menu), first);
    QVX::SelectItemWithTitle(&menu, QStringLiteral("Gamma"));
    EXPECT_EQ(first->state(), AppKit::OffState);
    EXPECT_TRUE(plain->isChecked());
    EXPECT_EQ(QVX::SelectedItem(&menu), plain);
    QVX::SelectItemWithTitle(&menu, QStringLiteral("Nothing"));
    EXPECT_EQ(QVX::SelectedItem(&menu), nullptr);

    second->trigger();
    EXPECT_EQ(receiver.calls, 1);
    EXPECT_EQ(receiver.lastSender, second);

    // Items only this menu holds go; an item also shown elsewhere stays alive.
    QMenu other;
    other.addAction(second);
    QPointer<QAction> gone = first;
    QVX::RemoveAllItems(&menu);
    EXPECT_TRUE(menu.actions().isEmpty());
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(other.actions(), QList<QAction*>{second});
}


}  // namespace

#include "ViewTableMenuAdditionsTests.moc"
