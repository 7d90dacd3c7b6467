// The source list outline: group rows, selection rules, the two selection looks, the
// background that follows the window, row icons and editing. Real widgets, drawn offscreen.
#include "SourceListTestSupport.h"

#include "AppKit/Application.h"
#include "AppKit/Window.h"
#include "Views/QVXFrameworkImages.h"
#include "Views/QVXSourceList/QVXSourceListCell.h"
#include "Views/QVXSourceList/QVXSourceListColumn.h"
#include "Views/QVXSourceList/QVXSourceListView.h"

#include <QDialog>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace sourcelisttest;

namespace {

bool IsDark(const QColor& c)
{
    return std::max({c.red(), c.green(), c.blue()}) < 100;
}

bool IsWhite(const QColor& c)
{
    return std::min({c.red(), c.green(), c.blue()}) > 240;
}

QColor Of256(int red, int green, int blue)
{
    return QColor::fromRgbF(red / 256.0f, green / 256.0f, blue / 256.0f);
}

class SourceListViewTest : public ::testing::Test {
protected:
    SourceListViewTest()
        : window(std::make_unique<QWidget>())
        , other(std::make_unique<QWidget>())
    {
        window->resize(240, 300);
        view = new QVXSourceListView(window.get());
        view->setGeometry(0, 0, 240, 260);
        view->setRowHeight(20.0);
        field = new QLineEdit(window.get());
        field->setGeometry(0, 270, 240, 24);
        model = new QStandardItemModel(view);
        other->resize(100, 100);
    }

    QStandardItem* AddGroup(const QString& name)
    {
        auto* group = new QStandardItem(name);
        group->setData(true, QVX::SourceGroupRole);
        model->appendRow(group);
        return group;
    }

    // Places: Home, Desktop; Library: Scripts.
    void UseGroupedModel()
    {
        QStandardItem* places = AddGroup(QStringLiteral("Places"));
        places->appendRow(new QStandardItem(QStringLiteral("Home")));
        places->appendRow(new QStandardItem(QStringLiteral("Desktop")));
        QStandardItem* library = AddGroup(QStringLiteral("Library"));
        library->appendRow(new QStandardItem(QStringLiteral("Scripts")));
        view->setModel(model);
        view->expandAll();
    }

    void UseFlatModel(int rows)
    {
        for (int i = 0; i < rows; ++i)
            model->appendRow(new QStandardItem(QStringLiteral("Item %1").arg(i)));
        view->setModel(model);
    }

    QModelIndex Row(int visualRow) const
    {
        QModelIndex item = model->index(0, 0);
        for (int i = 0; i < visualRow && item.isValid(); ++i)
            item = view->indexBelow(item);
        return item;
    }

    QString Name(const QModelIndex& item) const { return item.data().toString(); }

    QStringList SelectedNames() const
    {
        QStringList names;
        for (const QModelIndex& item : view->selectionModel()->selectedRows())
            names << Name(item);
        names.sort();
        return names;
    }

    void Click(const QModelIndex& item)
    {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(item).center());
    }

    QImage Grab() const { return view->viewport()->grab().toImage(); }

    std::unique_ptr<QWidget> window;
    std::unique_ptr<QWidget> other;
    QVXSourceListView* view = nullptr;
    QLineEdit* field = nullptr;
    QStandardItemModel* model = nullptr;
};

}  // namespace

TEST_F(SourceListViewTest, GroupRowsAreTallerAndCannotBeSelected)
{
    UseGroupedModel();
    ASSERT_TRUE(ShowActive(window.get()));
    view->setFocus();
    const QModelIndex places = Row(0), home = Row(1), desktop = Row(2), library = Row(3), scripts = Row(4);
    ASSERT_EQ(Name(scripts), "Scripts");

    EXPECT_TRUE(view->itemIsSourceGroup(places));
    EXPECT_FALSE(view->itemIsSourceGroup(home));
    EXPECT_EQ(view->visualRect(places).height(), 24);
    EXPECT_EQ(view->visualRect(home).height(), 20);

    Click(home);
    EXPECT_EQ(SelectedNames(), QStringList{"Home"});
    // Neither a click nor the program selects a group row; the selection stays.
    Click(library);
    EXPECT_EQ(SelectedNames(), QStringList{"Home"});
    view->selectionModel()->select(places, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(SelectedNames(), QStringList{"Home"});

    // The keyboard passes over group rows.
    Click(desktop);
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(SelectedNames(), QStringList{"Scripts"});
    QTest::keyClick(view, Qt::Key_Up);
    EXPECT_EQ(SelectedNames(), QStringList{"Desktop"});
    QTest::keyClick(view, Qt::Key_Home);
    EXPECT_EQ(SelectedNames(), QStringList{"Home"});
    QTest::keyClick(view, Qt::Key_Up);
    EXPECT_EQ(SelectedNames(), QStringList{"Home"});
}

TEST_F(SourceListViewTest, GroupRowsGetAGroupCellLikeTheDataCell)
{
    UseGroupedModel();
    QVXSourceListColumn* column = view->outlineTableColumn();
    ASSERT_NE(dynamic_cast<QVXSourceListCell*>(column->dataCell().get()), nullptr);
    column->dataCell()->setElideMode(Qt::ElideMiddle);
    QFont font = column->dataCell()->font();
    font.setPointSize(17);
    column->dataCell()->setFont(font);

    const auto group = column->dataCellForRow(Row(0));
    ASSERT_NE(dynamic_cast<QVXSourceListSourceGroupCell*>(group.get()), nullptr);
    EXPECT_NE(group, column->dataCell());
    EXPECT_EQ(group->font(), font);
    EXPECT_EQ(group->elideMode(), Qt::ElideMiddle);
    EXPECT_EQ(column->dataCellForRow(Row(1)), column->dataCell());
    EXPECT_EQ(column->dataCellForRow(QModelIndex()), column->dataCell());
}

TEST_F(SourceListViewTest, AnotherOutlineDelegateReplacesTheGroupRules)
{
    UseGroupedModel();
    view->setOutlineDelegate(nullptr);
    ASSERT_TRUE(ShowActive(window.get()));
    EXPECT_EQ(view->visualRect(Row(0)).height(), 20);
    Click(Row(0));
    EXPECT_EQ(SelectedNames(), QStringList{"Places"});
}

TEST_F(SourceListViewTest, ModelMayNameTheGroupRole)
{
    const int role = Qt::UserRole + 7;
    model->setItemRoleNames({{Qt::DisplayRole, "display"}, {role, "isSourceGroup"}});
    auto* named = new QStandardItem(QStringLiteral("Named"));
    named->setData(true, role);
    auto* plain = new QStandardItem(QStringLiteral("Plain"));
    plain->setData(true, QVX::SourceGroupRole);  // not the role this model names
    model->appendRow(named);
    model->appendRow(plain);
    view->setModel(model);
    EXPECT_TRUE(view->itemIsSourceGroup(model->index(0, 0)));
    EXPECT_FALSE(view->itemIsSourceGroup(model->index(1, 0)));
}

TEST_F(SourceListViewTest, BackgroundFollowsWhetherTheWindowIsMain)
{
    UseFlatModel(2);
    EXPECT_EQ(view->backgroundColor(), QVXSourceListView::MainWindowBackgroundColor());
    ASSERT_TRUE(ShowActive(window.get()));
    const QPoint empty(120, 200);
    EXPECT_TRUE(Near(Grab().pixelColor(empty), QColor(212, 219, 227), 1));

    ASSERT_TRUE(ShowActive(other.get()));
    EXPECT_EQ(view->backgroundColor(), QVXSourceListView::InactiveBackgroundColor());
    EXPECT_TRUE(Near(Grab().pixelColor(empty), QColor(232, 232, 232), 1));

    ASSERT_TRUE(ShowActive(window.get()));
    EXPECT_EQ(view->backgroundColor(), QVXSourceListView::MainWindowBackgroundColor());

    // A sheet takes the keyboard but its window stays main; the list is no longer focused.
    view->setFocus();
    EXPECT_TRUE(view->isFocused());
    QDialog sheet(window.get());
    sheet.setWindowModality(Qt::WindowModal);
    ASSERT_TRUE(ShowActive(&sheet));
    EXPECT_EQ(view->backgroundColor(), QVXSourceListView::MainWindowBackgroundColor());
    EXPECT_FALSE(view->isFocused());
}

TEST_F(SourceListViewTest, FlatSelectionFillsRunsAndLinesTheirEdges)
{
    UseFlatModel(7);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setAppearance(QVXSourceListView::FlatAppearance);
    ASSERT_TRUE(ShowActive(window.get()));
    view->setFocus();
    ASSERT_TRUE(view->isFocused());
    for (int row : {2, 3, 5})
        view->selectionModel()->select(model->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);

    struct Look {
        const char* what;
        QColor fill;
        QColor edge;
        bool darkTitleCopy;
    };
    const Look looks[] = {
        {"focused", Of256(98, 120, 156), Of256(83, 103, 139), true},
        {"window inactive", Of256(160, 160, 160), Of256(150, 150, 150), false},
    };
    for (const Look& look : looks) {
        SCOPED_TRACE(look.what);
        if (!look.darkTitleCopy) {
            ASSERT_TRUE(ShowActive(other.get()));
        }
        const QImage image = Grab();
        const int x = image.width() - 3;
        auto top = [&](int row) { return image.pixelColor(x, view->visualRect(model->index(row, 0)).top()); };
        auto middle = [&](int row) { return image.pixelColor(x, view->visualRect(model->index(row, 0)).center().y()); };
        auto bottom = [&](int row) { return image.pixelColor(x, view->visualRect(model->index(row, 0)).bottom()); };

        EXPECT_TRUE(Near(top(2), look.edge));
        EXPECT_TRUE(Near(middle(2), look.fill));
        EXPECT_TRUE(Near(bottom(2), look.fill));  // no line between rows 2 and 3
        EXPECT_TRUE(Near(top(3), look.fill));
        EXPECT_TRUE(Near(bottom(3), look.edge));
        EXPECT_TRUE(Near(top(5), look.edge));
        EXPECT_TRUE(Near(middle(5), look.fill));
        EXPECT_TRUE(Near(bottom(5), look.edge));
        for (int row : {1, 4, 6})
            EXPECT_TRUE(Near(middle(row), view->backgroundColor(), 1)) << "row " << row;

        // Selected titles are white; the dark copy beneath them only with the focused look.
        const QRect title = view->visualRect(model->index(2, 0));
        EXPECT_FALSE(BoundsOf(image, IsWhite, title).isEmpty());
        EXPECT_EQ(!BoundsOf(image, IsDark, title).isEmpty(), look.darkTitleCopy);
    }
}

TEST_F(SourceListViewTest, GradientSelectionIsBlueWhenFocusedElseGrey)
{
    UseFlatModel(3);
    ASSERT_TRUE(ShowActive(window.get()));
    view->setFocus();
    view->selectionModel()->select(model->index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const QImage blue = QVX::FrameworkImage(QStringLiteral("highlight_blue"));
    const QImage grey = QVX::FrameworkImage(QStringLiteral("highlight_grey"));
    ASSERT_FALSE(Near(blue.pixelColor(0, 11), grey.pixelColor(0, 11), 40));

    const QRect row = view->visualRect(model->index(1, 0));
    const QPoint sample(view->viewport()->width() - 3, row.top() + row.height() / 2);
    EXPECT_TRUE(Near(Grab().pixelColor(sample), blue.pixelColor(0, 11), 12));
    EXPECT_FALSE(BoundsOf(Grab(), IsWhite, row).isEmpty());

    field->setFocus();
    ASSERT_FALSE(view->isFocused());
    EXPECT_TRUE(Near(Grab().pixelColor(sample), grey.pixelColor(0, 11), 12));
}

TEST_F(SourceListViewTest, RowIconIsScaledAndTheNameEditedBesideIt)
{
    auto* item = new QStandardItem(QStringLiteral("Notes"));
    item->setData(SolidImage(32, 32, Qt::red), Qt::DecorationRole);
    model->appendRow(item);
    view->setModel(model);
    view->setRowHeight(18.0);
    ASSERT_TRUE(ShowActive(window.get()));
    const QModelIndex index = model->index(0, 0);
    const QRect cell = view->visualRect(index);
    ASSERT_EQ(cell.height(), 18);

    const QRect icon = BoundsOf(Grab(), [](const QColor& c) { return c.red() > 200 && c.green() < 60; });
    EXPECT_EQ(icon.size(), QSize(18, 18));
    EXPECT_EQ(icon.left(), cell.left() + 3);

    view->edit(index);
    auto* editor = view->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->geometry().left(), cell.left() + 23);
    EXPECT_EQ(editor->text(), "Notes");
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Renamed"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The editor hands its text over on the next turn of the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return index.data().toString() == "Renamed"; }));
}

TEST(SourceListInKitWindows, FollowsTheKitsMainWindow)
{
    AppKit::Application application;
    AppKit::Window document;
    document.resize(240, 200);
    auto* view = new QVXSourceListView;
    document.setCentralWidget(view);
    auto* model = new QStandardItemModel(view);
    model->appendRow(new QStandardItem(QStringLiteral("Item")));
    view->setModel(model);
    AppKit::Panel panel;
    panel.resize(100, 100);
    AppKit::Window otherDocument;
    otherDocument.resize(100, 100);

    ASSERT_TRUE(ShowActive(&document));
    view->setFocus();
    EXPECT_TRUE(view->isFocused());
    EXPECT_EQ(view->backgroundColor(), QVXSourceListView::MainWindowBackgroundColor());

    // A panel becomes key, never main: the list keeps its main background, not its focus.
    ASSERT_TRUE(ShowActive(&panel));
    EXPECT_EQ(view->backgroundColor(), QVXSourceListView::MainWindowBackgroundColor());
    EXPECT_FALSE(view->isFocused());

    ASSERT_TRUE(ShowActive(&otherDocument));
    EXPECT_EQ(view->backgroundColor(), QVXSourceListView::InactiveBackgroundColor());

    ASSERT_TRUE(ShowActive(&document));
    EXPECT_EQ(view->backgroundColor(), QVXSourceListView::MainWindowBackgroundColor());
    EXPECT_TRUE(view->isFocused());
}

TEST(SourceListArtwork, EveryNamedImageLoads)
{
    for (const char* name : {"highlight_blue", "highlight_grey", "QVXSourceListSplitViewBar", "QVXSourceListSplitViewDimple"}) {
        const QImage image = QVX::FrameworkImage(QLatin1String(name));
        EXPECT_FALSE(image.isNull()) << name;
        EXPECT_GT(image.width(), 0) << name;
    }
}
