// The text correction pane: the default list from the program's "TextCorrections.plist",
// whole-list edits announced to the text views, add, remove, the switch and factory settings.

#include "SettingsPaneFixture.h"

#include "QVXTextEditor/QVXTextView.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace settings_panes;

namespace {

const QString kListKey = QStringLiteral("PrefEditorTextSubstitutions");
const QString kSwitchKey = QStringLiteral("PrefEditorDoTextSubstitution");
const QString kDidEdit = QStringLiteral("PrefCorrectionDidEditSubstitutions");

class TextCorrectionPaneTest : public SettingsPaneTest {
protected:
    void SetUp() override
    {
        Defaults().removeObjectForKey(kListKey);
        Defaults().removeObjectForKey(kSwitchKey);
        loadPane(QStringLiteral("TextCorrectionPane"));
        table = control<QTableView>("mSubstitutionsList");
    }
    QAbstractItemModel* model() const { return table->model(); }
    QString cell(int row, int column) const { return model()->index(row, column).data().toString(); }
    QVariantList stored() const { return Defaults().objectForKey(kListKey).toList(); }
    // The editor of the cell being edited, if any.
    QLineEdit* openEditor() const
    {
        for (auto* editor : table->viewport()->findChildren<QLineEdit*>())
            if (editor->isVisible())
                return editor;
        return nullptr;
    }

    QTableView* table = nullptr;
};

TEST_F(TextCorrectionPaneTest, TheFirstEditStoresTheWholeDefaultListAndAnnouncesIt)
{
    const int rows = model()->rowCount();
    ASSERT_GT(rows, 3);
    EXPECT_EQ(cell(0, 1), "teh");
    EXPECT_EQ(cell(0, 2), "the");
    EXPECT_FALSE(Defaults().objectForKey(kListKey).isValid());

    NotificationLog log({kDidEdit}, m_pane);
    ASSERT_TRUE(model()->setData(model()->index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(log.names(), QStringList{kDidEdit});
    ASSERT_EQ(stored().size(), rows);
    EXPECT_EQ(stored()[0].toMap().value("enabled"), QVariant(false));
    EXPECT_EQ(stored()[0].toMap().value("replace"), QVariant("teh"));
    EXPECT_EQ(stored()[1].toMap().value("enabled"), QVariant(true));
}

TEST_F(TextCorrectionPaneTest, AddAndRemoveChangeTheListOnce)
{
    const int rows = model()->rowCount();
    NotificationLog log({kDidEdit}, m_pane);
    QTest::mouseClick(control<QPushButton>("mAddSubstitution"), Qt::LeftButton);
    ASSERT_EQ(model()->rowCount(), rows + 1);
    EXPECT_EQ(stored().last().toMap(), (QVariantMap{{"enabled", true}}));
    EXPECT_EQ(log.names(), QStringList{kDidEdit});
    auto* editor = table->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(table->currentIndex(), model()->index(rows, 1));

    // Typing into the new row's editor, then Remove: the edit ends first, then the row goes.
    editor->setFocus();
    QTest::keyClicks(editor, "dont");
    QTest::mouseClick(control<QPushButton>("mRemoveSubstitution"), Qt::LeftButton);
    EXPECT_EQ(model()->rowCount(), rows);
    EXPECT_EQ(log.names().size(), 3);  // add, the ended edit, remove

    table->clearSelection();
    QTest::mouseClick(control<QPushButton>("mRemoveSubstitution"), Qt::LeftButton);
    EXPECT_EQ(model()->rowCount(), rows);
    EXPECT_EQ(log.names().size(), 3);
}

// A new entry is filled in as in any table: the text to replace, Tab, the text to put in its
// place, Return; each committed cell is stored and the editing goes on to the next cell.
TEST_F(TextCorrectionPaneTest, TabMovesTheEditingOnToTheNextCell)
{
    const int rows = model()->rowCount();
    QTest::mouseClick(control<QPushButton>("mAddSubstitution"), Qt::LeftButton);
    QLineEdit* replaceEditor = openEditor();
    ASSERT_NE(replaceEditor, nullptr);
    QTest::keyClicks(replaceEditor, "zzq");
    QTest::keyClick(replaceEditor, Qt::Key_Tab);
    EXPECT_EQ(stored().last().toMap().value("replace"), QVariant("zzq"));

    EXPECT_EQ(table->currentIndex(), model()->index(rows, 2));
    QLineEdit* withEditor = openEditor();
    ASSERT_NE(withEditor, nullptr) << "Tab left no cell being edited";
    QTest::keyClicks(withEditor, "hello");
    QTest::keyClick(withEditor, Qt::Key_Return);
    // Return lets the editor finish with the key before the cell is committed.
    QTest::qWaitFor([&] { return stored().last().toMap().contains("with"); });
    EXPECT_EQ(stored().last().toMap(),
              (QVariantMap{{"enabled", true}, {"replace", "zzq"}, {"with", "hello"}}));
    EXPECT_EQ(model()->rowCount(), rows + 1);
}

TEST_F(TextCorrectionPaneTest, TheSwitchAndFactorySettings)
{
    NotificationLog log({kDidEdit}, m_pane);
    auto* box = control<QCheckBox>("mTextSubstitution");
    EXPECT_TRUE(box->isChecked());
    ClickIndicator(box);
    EXPECT_EQ(Defaults().objectForKey(kSwitchKey), QVariant(false));
    EXPECT_FALSE(Defaults().objectForKey(kListKey).isValid());
    EXPECT_TRUE(log.names().isEmpty());

    QTest::mouseClick(control<QPushButton>("mAddSubstitution"), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>("factoryButton"), Qt::LeftButton);
    EXPECT_EQ(Defaults().objectForKey(kSwitchKey), Defaults().registeredObjectForKey(kSwitchKey));
    EXPECT_FALSE(Defaults().objectForKey(kListKey).isValid());
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(cell(0, 1), "teh");
    EXPECT_EQ(log.names(), (QStringList{kDidEdit, kDidEdit}));
}

TEST_F(TextCorrectionPaneTest, DamagedUserListsShowWhatCanBeShown)
{
    // Entries that are no dictionaries are left out; a value that is no list shows the
    // default list and stays until the user edits.
    Defaults().setArray(kListKey, {QVariant("junk"), QVariantMap{{"enabled", true}, {"replace", "x"}, {"with", "y"}}, 5});
    SettingsPaneTest::TearDown();
    loadPane(QStringLiteral("TextCorrectionPane"));
    table = control<QTableView>("mSubstitutionsList");
    ASSERT_EQ(model()->rowCount(), 1);
    EXPECT_EQ(cell(0, 1), "x");

    Defaults().setString(kListKey, "not a list");
    SettingsPaneTest::TearDown();
    loadPane(QStringLiteral("TextCorrectionPane"));
    table = control<QTableView>("mSubstitutionsList");
    EXPECT_EQ(cell(0, 1), "teh");
    EXPECT_EQ(Defaults().objectForKey(kListKey), QVariant("not a list"));
}

TEST_F(TextCorrectionPaneTest, EditedSubstitutionsReachOpenTextViews)
{
    QVXTextView view;
    view.resize(300, 200);
    view.show();
    QTest::keyClicks(&view, "teh ");
    EXPECT_EQ(view.string(), "the ");

    ASSERT_TRUE(model()->setData(model()->index(0, 2), "THE", Qt::EditRole));
    QTest::keyClicks(&view, "teh ");
    EXPECT_EQ(view.string(), "the THE ");
}

}  // namespace
