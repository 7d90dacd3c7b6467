// The AppleScript formatting pane over the real AppleScript component: loading, the factory
// table, Apply (read back by a second process), the classic style-record path, a failed
// Apply and leaving with unapplied edits.

#include "SettingsPaneFixture.h"

#include "AppKit/Alert.h"
#include "CocoaAdditions/QVXSystemVersion.h"
#include "support/ScratchFolder.h"

#include <QApplication>
#include <QColorDialog>
#include <QFontDialog>
#include <QProcess>
#include <QPushButton>
#include <QImage>
#include <QPainter>
#include <QTableView>
#include <QTest>

namespace fs = std::filesystem;
using namespace settings_panes;

namespace {

// The component keeps the applied styles at this path. The tests delete it for a fresh start, or
// put a folder there to make writing fail.
fs::path StylesFile() { return testsupport::ScratchRoot() / "home/.config/traceleaf/AppleScriptSourceStyles.plist"; }

// The styles as another process reads them, one line each.
QStringList StylesSeenByAnotherProcess()
{
    // A separate process can't see this one's memory, so its answer shows what was really stored.
    // Each line holds family, size, style bits and three 16-bit colour parts: "Verdana 12 1 0 0
    // 65535" is bold blue. A failed run is recorded, but the function still returns what was
    // printed.
    QProcess probe;
    probe.start(QStringLiteral(SOURCE_STYLES_PROBE), {});
    EXPECT_TRUE(probe.waitForFinished(20000));
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    return QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Loads the pane anew for each test, with the real component installed under the scratch root and
// no styles file from an earlier test.
class AppleScriptSettingsPaneTest : public SettingsPaneTest {
protected:
    static void SetUpTestSuite()
    {
        // This static function hides the base class's one, so the base set-up has to be called by
        // name.
        SettingsPaneTest::SetUpTestSuite();
        const fs::path components = testsupport::ScratchRoot() / "platform-root/System/Library/Components";
        // fs::copy creates the bundle's own folder but not the folders above it. Overwriting lets
        // the suite run again over an earlier scratch root.
        fs::create_directories(components);
        fs::copy(APPLESCRIPT_COMPONENT_BUNDLE, components / "AppleScript.component",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    void SetUp() override
    {
        // remove_all and not remove, because one test puts a folder at this path; a missing path
        // is no error. It goes before loadPane, so the pane starts without stored styles.
        fs::remove_all(StylesFile());
        loadPane(QStringLiteral("AppleScriptSettingsPane"));
        table = control<QTableView>("mFormatsView");
        apply = control<QPushButton>("mApplyButton");
    }
    void TearDown() override
    {
        // The alert hooks set by the tests refer to their locals, which are gone by now, so the
        // hook is cleared before the pane is torn down.
        AppKit::Alert::setTestHook({});
        QVX::SetSystemVersionSource({});
        SettingsPaneTest::TearDown();
        fs::remove_all(StylesFile());
    }
    // Reads the displayed text: column 0 is the style's name, 1 the font family and 2 the size.
    // The colour in column 3 is a decoration and is read separately.
    QString cell(int row, int column) const { return table->model()->index(row, column).data().toString(); }

    // Both pointers belong to the pane that SetUp loaded. A test that loads another pane has to
    // look its controls up again.
    QTableView* table = nullptr;
    QPushButton* apply = nullptr;
};

TEST_F(AppleScriptSettingsPaneTest, FactoryTableReachesTheComponentOnlyThroughApply)
{
    ASSERT_EQ(table->model()->rowCount(), 8);
    EXPECT_EQ(cell(2, 0), "Language keywords");
    EXPECT_FALSE(apply->isEnabled());
    const QStringList before = StylesSeenByAnotherProcess();
    ASSERT_EQ(before.size(), 8);

    NotificationLog log({"kPrefAppleScriptFormattingChanged"}, &Defaults());
    QTest::mouseClick(control<QPushButton>("factoryButton"), Qt::LeftButton);
    EXPECT_TRUE(apply->isEnabled());
    EXPECT_EQ(cell(0, 1), "Courier");
    EXPECT_EQ(cell(1, 1), "Verdana");
    EXPECT_EQ(cell(3, 2), "12");
    // The factory button changes the table alone: the other process still reads the old styles and
    // no notification has gone out.
    EXPECT_EQ(StylesSeenByAnotherProcess(), before);
    EXPECT_TRUE(log.names().isEmpty());

    QTest::mouseClick(apply, Qt::LeftButton);
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_EQ(log.names(), QStringList{"kPrefAppleScriptFormattingChanged"});
    const QStringList after = StylesSeenByAnotherProcess();
    ASSERT_EQ(after.size(), 8);
    EXPECT_EQ(after[0], "Courier 12 0 32768 0 32768");
    EXPECT_EQ(after[3], "Verdana 12 1 0 0 65535");
    // Style 2 is italic, and three equal parts of 19660, about 30% of 65535, make a dark grey.
    EXPECT_EQ(after[4], "Verdana 12 2 19660 19660 19660");
    EXPECT_EQ(after[6], "Verdana 12 0 16384 32768 0");

    // A pane loaded afresh (as after a restart) shows what was applied.
    SettingsPaneTest::TearDown();
    loadPane(QStringLiteral("AppleScriptSettingsPane"));
    EXPECT_EQ(control<QTableView>("mFormatsView")->model()->index(0, 1).data().toString(), "Courier");
}

TEST_F(AppleScriptSettingsPaneTest, BeforeTenFiveTheStylesTravelAsEightStyleRecords)
{
    // The version is binary-coded decimal: 0x1049 reads as 10.4.9, just below the 10.5 at which
    // the pane's path changes.
    QVX::SetSystemVersionSource([](std::int32_t& version) {
        version = 0x1049;
        return true;
    });
    // SetUp loaded its pane before this version was in place, so that pane is torn down and a new
    // one loaded. The apply member is not renewed, which is why the button is looked up by name
    // below.
    SettingsPaneTest::TearDown();
    loadPane(QStringLiteral("AppleScriptSettingsPane"));
    table = control<QTableView>("mFormatsView");
    ASSERT_EQ(table->model()->rowCount(), 8);
    EXPECT_EQ(cell(1, 1), QFont(QStringLiteral("Verdana")).family());  // family number 1025

    QTest::mouseClick(control<QPushButton>("factoryButton"), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>("mApplyButton"), Qt::LeftButton);
    const QStringList after = StylesSeenByAnotherProcess();
    ASSERT_EQ(after.size(), 8);
    // Family numbers carry Courier and Verdana; bold and italic are the only style bits.
    EXPECT_TRUE(after[0].startsWith("Courier 12 0 ")) << after[0].toStdString();
    EXPECT_TRUE(after[3].startsWith("Verdana 12 1 0 0 65535")) << after[3].toStdString();
    EXPECT_TRUE(after[4].startsWith("Verdana 12 2 ")) << after[4].toStdString();
}

TEST_F(AppleScriptSettingsPaneTest, AFailedApplyIsShownAndKeepsTheEdits)
{
    // A folder where the styles file goes: the component cannot write it.
    fs::create_directories(StylesFile());
    QStringList alerts;
    // The hook notes the alert's text and answers with its first button, so that no one has to
    // click.
    AppKit::Alert::setTestHook([&](AppKit::Alert& alert) -> std::optional<int> {
        alerts << alert.messageText();
        return AppKit::AlertFirstButtonReturn;
    });
    NotificationLog log({"kPrefAppleScriptFormattingChanged"}, &Defaults());
    QTest::mouseClick(control<QPushButton>("factoryButton"), Qt::LeftButton);
    QTest::mouseClick(apply, Qt::LeftButton);
    EXPECT_EQ(alerts, QStringList{"The AppleScript formatting could not be applied."});
    // The button stays enabled and the table keeps the factory values, so the user can try again
    // without repeating the edits.
    EXPECT_TRUE(apply->isEnabled());
    EXPECT_TRUE(log.names().isEmpty());
    EXPECT_EQ(cell(0, 1), "Courier");
}

TEST_F(AppleScriptSettingsPaneTest, LeavingWithUnappliedEditsAsksFirst)
{
    EXPECT_EQ(m_pane->shouldUnselect(), AppKit::PreferencePane::UnselectNow);
    QTest::mouseClick(control<QPushButton>("factoryButton"), Qt::LeftButton);
    // Taken after the factory click, yet it still shows the old styles, because nothing has been
    // applied.
    const QStringList before = StylesSeenByAnotherProcess();

    // The order matters: Cancel keeps the edits, so the second round still has something to ask
    // about. Apply first would leave none.
    const struct {
        const char* label;
        int answer;
        bool applied;
    } cases[] = {
        {"Cancel", AppKit::AlertFirstButtonReturn + 1, false},
        {"Apply", AppKit::AlertFirstButtonReturn, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QStringList sheets;
        AppKit::Alert::setTestHook([&](AppKit::Alert& alert) -> std::optional<int> {
            sheets << alert.messageText();
            return c.answer;
        });
        // Made anew in each round, so that the counts below belong to one answer.
        NotificationLog log({"kPrefAppleScriptFormattingChanged"}, &Defaults());
        NotificationLog replies({AppKit::PreferencePaneDoUnselectNotification}, m_pane);
        EXPECT_EQ(m_pane->shouldUnselect(), AppKit::PreferencePane::UnselectLater);
        // The pane first says that it will answer later; running the event loop lets the sheet be
        // answered and the final reply be posted.
        QTest::qWait(50);
        EXPECT_EQ(sheets, QStringList{"Apply the formatting changes?"});
        EXPECT_EQ(replies.names(), QStringList{AppKit::PreferencePaneDoUnselectNotification});
        EXPECT_EQ(apply->isEnabled(), !c.applied);
        EXPECT_EQ(log.names().size(), c.applied ? 1 : 0);
        EXPECT_EQ(StylesSeenByAnotherProcess() != before, c.applied);
    }
}

}  // namespace

namespace {

// Finds an open panel by its type, or gives null. A hidden dialog is still among the top-level
// widgets, so visibility has to be checked too.
template <typename Panel>
Panel* VisiblePanel()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* panel = qobject_cast<Panel*>(widget); panel && panel->isVisible())
            return panel;
    return nullptr;
}

TEST_F(AppleScriptSettingsPaneTest, PanelEditsGoToEverySelectedRow)
{
    auto* model = table->model();
    const QColor keywordColor = model->index(2, 3).data(Qt::DecorationRole).value<QColor>();
    // visualRect is in viewport coordinates, so the click goes to the viewport and not to the
    // table.
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(model->index(2, 3)).center());
    auto* colors = VisiblePanel<QColorDialog>();
    ASSERT_NE(colors, nullptr);
    EXPECT_EQ(colors->currentColor(), keywordColor);

    // Rows 0 (Courier) and 1 (Verdana): the panel's size change keeps each row's family.
    table->selectionModel()->select(model->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Select adds to the selection, while ClearAndSelect above dropped row 2. Row 2 therefore
    // keeps its colour, although the panel was opened from it.
    table->selectionModel()->select(model->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    colors->setCurrentColor(Qt::red);
    EXPECT_EQ(model->index(0, 3).data(Qt::DecorationRole).value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(model->index(1, 3).data(Qt::DecorationRole).value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(model->index(2, 3).data(Qt::DecorationRole).value<QColor>(), keywordColor);
    EXPECT_TRUE(apply->isEnabled());

    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(model->index(0, 0)).center());
    auto* fonts = VisiblePanel<QFontDialog>();
    ASSERT_NE(fonts, nullptr);
    // The double click is also a mouse press that can reduce the selection to row 0, so row 1 is
    // added again.
    table->selectionModel()->select(model->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QFont larger(QStringLiteral("Courier"));
    larger.setPointSize(18);
    // Against row 0's Courier just the size differs, so row 1 takes the 18 points and stays
    // Verdana.
    fonts->setCurrentFont(larger);
    EXPECT_EQ(cell(0, 1), "Courier");
    EXPECT_EQ(cell(1, 1), "Verdana");
    EXPECT_EQ(cell(0, 2), "18");
    EXPECT_EQ(cell(1, 2), "18");
    EXPECT_EQ(cell(2, 2), "12");

    // A double click that selects nothing opens no panel.
    colors->hide();
    fonts->hide();
    table->clearSelection();
    // The point lies three pixels above the viewport's bottom edge, below the last row, so the
    // click hits no cell.
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, QPoint(5, table->viewport()->height() - 3));
    EXPECT_EQ(VisiblePanel<QColorDialog>(), nullptr);
    EXPECT_EQ(VisiblePanel<QFontDialog>(), nullptr);
}

}  // namespace

TEST_F(AppleScriptSettingsPaneTest, EachStyleNameIsDrawnOnceOnTheBottomOfItsRow)
{
    // A row much taller than its name: the name sits on the bottom edge, and nothing of it is
    // drawn anywhere else in the row.
    const QModelIndex name = table->model()->index(0, 0);
    ASSERT_FALSE(name.data().toString().isEmpty());
    QStyleOptionViewItem option;
    option.initFrom(table);
    option.widget = table;
    option.rect = QRect(0, 0, 200, 90);
    QImage image(option.rect.size(), QImage::Format_ARGB32);
    // A white ground makes each dark pixel count as ink.
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the image's pixels are read.
        QPainter painter(&image);
        table->itemDelegateForColumn(0)->paint(&painter, option, name);
    }
    const int lineHeight = QFontMetrics(name.data(Qt::FontRole).value<QFont>()).height();
    // The image height means that no ink has been found yet. It also keeps the outer loop going,
    // which stops at the first row with a dark enough pixel.
    int topInk = image.height();
    for (int y = 0; y < image.height() && topInk == image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 160) {
                topInk = y;
                break;
            }
    EXPECT_LT(topInk, image.height()) << "the name is not drawn";
    // With a line height of 15, ink may start no higher than 90 - 15 - 2 = 73. A second copy at
    // the top or centre of the row would start well above that.
    EXPECT_GE(topInk, image.height() - lineHeight - 2) << "ink at " << topInk << ": the name is drawn twice";
}
