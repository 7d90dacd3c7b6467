// The debugger settings pane: checkboxes (one inverted), the result matrix's tag, the tool-tip
// delay, their dependent enabling, and factory settings that announce nothing.
#include "PaneTestSupport.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

using namespace panes_test;

namespace {

const QStringList kDebuggerKeys{"PrefBeepOnScriptError",          "PrefActivateOnScriptError",
                        "PrefPauseForExternalDebugging",  "PrefActivateOnScriptEnd",
                        "PrefActivateOnScriptPause",      "PrefRestoreActiveAppOnContinue",
                        "PrefShowResultOnScriptEnd",      "PrefEditorExpressionToolTips",
                        "PrefEditorExpressionToolTipDelay", "PrefEditorExpressionToolTipTell",
                        "PrefEditorExpressionToolTipEdit"};

class DebuggerSettingsPaneTest : public PaneTest {
protected:
    void SetUp() override
    {
        ForgetKeys(kDebuggerKeys);
        openPane(QStringLiteral("DebuggerSettingsPane"));
    }

    QRadioButton* resultCell(int tag)
    {
        for (QRadioButton* cell : control<QGroupBox>("mShowResultOnScriptEnd")->findChildren<QRadioButton*>())
            if (cell->property("tag").toInt() == tag)
                return cell;
        ADD_FAILURE() << "no cell of tag " << tag;
        return nullptr;
    }
};

}  // namespace

TEST_F(DebuggerSettingsPaneTest, CheckboxesStoreTheirBooleanAndTheEditBoxTheInverse)
{
    struct Case {
        const char* outlet;
        const char* key;
        bool shownAtFirst;
        bool storedAfterClick;
    };
    const Case cases[] = {
        {"mErrorBeep", "PrefBeepOnScriptError", true, false},
        {"mErrorBringDebuggerToFront", "PrefActivateOnScriptError", true, false},
        {"mPauseForExternalDebugging", "PrefPauseForExternalDebugging", true, false},
        {"mBringDebuggerToFrontOnEnd", "PrefActivateOnScriptEnd", true, false},
        {"mBringDebuggerToFrontOnPause", "PrefActivateOnScriptPause", true, false},
        {"mRestoreActiveAppOnContinue", "PrefRestoreActiveAppOnContinue", true, false},
        {"mExpressionToolTipTell", "PrefEditorExpressionToolTipTell", false, true},
        // Registered YES shows off; turning it on stores NO.
        {"mExpressionToolTipEdit", "PrefEditorExpressionToolTipEdit", false, false},
        {"mExpressionToolTips", "PrefEditorExpressionToolTips", true, false},
    };
    NotificationLog log(PaneNotificationNames(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outlet);
        auto* box = control<QCheckBox>(c.outlet);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->isChecked(), c.shownAtFirst);
        box->click();
        EXPECT_EQ(Defaults().objectForKey(c.key), QVariant(c.storedAfterClick));
        EXPECT_EQ(box->isChecked(), !c.shownAtFirst);
    }
    EXPECT_TRUE(log.names().isEmpty()) << log.names().join(", ").toStdString();
}

TEST_F(DebuggerSettingsPaneTest, ResultMatrixStoresTheTagOfTheChosenCell)
{
    EXPECT_TRUE(resultCell(1)->isChecked());
    resultCell(2)->click();
    EXPECT_EQ(Defaults().objectForKey("PrefShowResultOnScriptEnd").typeId(), QMetaType::LongLong);
    EXPECT_EQ(Defaults().integerForKey("PrefShowResultOnScriptEnd"), 2);
    resultCell(0)->click();
    EXPECT_EQ(Defaults().integerForKey("PrefShowResultOnScriptEnd"), 0);

    // A tag no cell has, or no number at all, shows the registered cell and stays stored.
    for (const QVariant& stored : {QVariant(7), QVariant(QStringLiteral("drawer"))}) {
        Defaults().setObject("PrefShowResultOnScriptEnd", stored);
        pane()->mainViewDidLoad();
        EXPECT_TRUE(resultCell(1)->isChecked()) << stored.toString().toStdString();
        EXPECT_EQ(Defaults().objectForKey("PrefShowResultOnScriptEnd"), stored);
    }
}

TEST_F(DebuggerSettingsPaneTest, TurningToolTipsOffDisablesTheirOptionsAndKeepsTheirValues)
{
    auto* delay = control<QDoubleSpinBox>("mExpressionToolTipDelay");
    ASSERT_NE(delay, nullptr);
    EXPECT_DOUBLE_EQ(delay->value(), 2.0);
    delay->setValue(3.5);
    EXPECT_EQ(Defaults().objectForKey("PrefEditorExpressionToolTipDelay").typeId(), QMetaType::Double);
    control<QCheckBox>("mExpressionToolTipTell")->click();

    control<QCheckBox>("mExpressionToolTips")->click();
    for (const char* outlet : {"mExpressionToolTipDelay", "mExpressionToolTipTell", "mExpressionToolTipEdit"})
        EXPECT_FALSE(control<QWidget>(outlet)->isEnabled()) << outlet;
    EXPECT_DOUBLE_EQ(Defaults().doubleForKey("PrefEditorExpressionToolTipDelay"), 3.5);
    EXPECT_EQ(Defaults().objectForKey("PrefEditorExpressionToolTipTell"), QVariant(true));

    control<QCheckBox>("mExpressionToolTips")->click();
    EXPECT_TRUE(delay->isEnabled());
}

TEST_F(DebuggerSettingsPaneTest, FactorySettingsRemoveTheElevenKeysAndAnnounceNothing)
{
    for (const QString& key : kDebuggerKeys)
        Defaults().setObject(key, 0);
    Defaults().setBool("PrefBeepOnScriptErrorTwice", true);
    pane()->mainViewDidLoad();
    EXPECT_FALSE(control<QCheckBox>("mErrorBeep")->isChecked());

    NotificationLog log(PaneNotificationNames(), nullptr);
    control<QPushButton>("factoryButton")->click();
    for (const QString& key : kDebuggerKeys)
        EXPECT_EQ(Defaults().objectForKey(key), Defaults().registeredObjectForKey(key)) << key.toStdString();
    EXPECT_EQ(Defaults().objectForKey("PrefBeepOnScriptErrorTwice"), QVariant(true));
    Defaults().removeObjectForKey("PrefBeepOnScriptErrorTwice");
    EXPECT_TRUE(log.names().isEmpty());
    EXPECT_TRUE(control<QCheckBox>("mErrorBeep")->isChecked());
    EXPECT_FALSE(control<QCheckBox>("mExpressionToolTipEdit")->isChecked());
    EXPECT_TRUE(resultCell(1)->isChecked());
}
