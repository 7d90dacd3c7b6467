// The editor settings pane, loaded by the preferences window: every control writes its key in
// its form, announces what it must and shows what is stored; the factory settings bring back
// the registered values.
#include "PaneTestSupport.h"

#include "CocoaAdditions/QVXUserDefaultsAdditions.h"
#include "Preferences/QVXColorWell.h"
#include "ScriptDocument/ScriptDocument.h"
#include "ScriptEditor/TLOSAScriptTextView.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QWindow>

#include <functional>

using namespace panes_test;

namespace {

// The tests work the pane's controls by outlet name and compare four things: what is stored and in
// which type, what the controls show, which notifications were posted and how often it beeped. The
// fixture forgets these keys and then opens the pane, so a test starts from the registered values;
// the factory test uses the same list as the keys the button must clear. To test how stored values
// are shown, a test writes to the defaults directly and calls mainViewDidLoad to have the pane
// read them again. The colour wells share one panel, and one test opens a script window to see a
// change arrive there.
const QStringList kKeys{
    "PrefEditorAutoIndent", "PrefEditorAutoCloseParens", "PrefEditorAutoCloseBlocks", "PrefEditorSortTOC",
    "PrefEditorParenKissing", "PrefEditorParenKissingScroll", "PrefEditorParenKissDelay", "PrefEditorBackgroundColor",
    "PrefEditorCursorColor", "PrefEditorResultColor", "PrefShowLocationWhenScrolling", "PrefBrowserFont",
    "PrefInspectorFont", "PrefEditorNewLineIsCR", "PrefEditorTabSpaces", "PrefEditorShowCompiledState",
    "kPrefEditorHighlightInsertionPoint", "kPrefEditorHighlightIndentation", "PrefEditorHighlightInsertionColor",
    "PrefFindSharedFindText", "kPrefEditorBalanceIncludesEnclosingCharacter", "kPrefEditorASLineComment",
    "PrefEditorSyncSplitViewAppearance", "PrefEditorPasteNestedObjectSpecifier"};

class EditorSettingsPaneTest : public PaneTest {
protected:
    void SetUp() override
    {
        // Forgetting comes before opening, since the pane fills its controls from the defaults. A
        // key outside the list is not forgotten here, so a test that sets one has to remove it
        // itself.
        ForgetKeys(kKeys);
        openPane(QStringLiteral("EditorSettingsPane"));
    }
};

// Picks a colour for a well as the user would: the well active, a colour chosen in the panel.
void ChooseColor(QVXColorWell* well, const QColor& color)
{
    // The panel is shared, and a colour chosen in it goes to the active well, so the well has to
    // be active before the colour is set. The well is still active on return; the next well
    // clicked takes over.
    well->click();
    ASSERT_TRUE(well->isActive());
    QVXColorWell::sharedColorPanel()->setCurrentColor(color);
}

void TypeSize(QLineEdit* field, const QString& text)
{
    // Selecting everything makes the typed text replace the old size instead of joining it, and
    // Return ends the editing, which is when the size is taken.
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

}  // namespace

TEST_F(EditorSettingsPaneTest, CheckboxesStoreBooleansAndAnnounceOnlyTheirOwnNotification)
{
    struct Case {
        const char* outlet;
        const char* key;
        bool registered;  // what the box shows before the click
        const char* notification;
    };
    // The same pane stays open for the whole table, so the effect of one click lasts into the rows
    // after it. A row whose control depends on another must come before the one that switches it
    // off.
    const Case cases[] = {
        {"mAutoIndent", "PrefEditorAutoIndent", true, nullptr},
        {"mAutoPairCharacters", "PrefEditorAutoCloseParens", true, nullptr},
        {"mAutoCloseBlocks", "PrefEditorAutoCloseBlocks", true, nullptr},
        {"mSortTOC", "PrefEditorSortTOC", true, nullptr},
        // The scroll box first: turning flashing off disables it.
        {"mParenKissingScroll", "PrefEditorParenKissingScroll", true, nullptr},
        {"mParenKissing", "PrefEditorParenKissing", true, nullptr},
        {"mShowLocationWhenScrolling", "PrefShowLocationWhenScrolling", true, nullptr},
        // Nothing registers the shared find text yet: it shows its factory value all the same.
        {"mSharedFindText", "PrefFindSharedFindText", true, nullptr},
        {"mSyncSplitViewAppearance", "PrefEditorSyncSplitViewAppearance", true, nullptr},
        {"mPasteNestedTells", "PrefEditorPasteNestedObjectSpecifier", true, nullptr},
        {"mBalanceIncludeEnclosing", "kPrefEditorBalanceIncludesEnclosingCharacter", true, nullptr},
        {"mHighlightIndentation", "kPrefEditorHighlightIndentation", true, nullptr},
        {"mHighlightInsertionPoint", "kPrefEditorHighlightInsertionPoint", true, "kPrefBackgroundColorChanged"},
        {"mShowCompiledState", "PrefEditorShowCompiledState", true, "kPrefGutterFormatChanged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outlet);
        auto* box = control<QCheckBox>(c.outlet);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->isChecked(), c.registered);
        // A new log for each box lets the last check compare the whole list: a missing, repeated
        // or foreign notification fails. For mHighlightInsertionPoint the box goes from on to off,
        // false is stored and one kPrefBackgroundColorChanged is expected.
        NotificationLog log(PaneNotificationNames());
        box->click();
        // The type is checked before the value, because toBool would also accept a number or a
        // text.
        const QVariant stored = Defaults().objectForKey(c.key);
        EXPECT_EQ(stored.typeId(), QMetaType::Bool);
        EXPECT_EQ(stored.toBool(), !c.registered);
        EXPECT_EQ(box->isChecked(), !c.registered);
        EXPECT_EQ(log.names(), c.notification ? QStringList{c.notification} : QStringList{});
    }
}

TEST_F(EditorSettingsPaneTest, LineCommentIsStoredAtEveryKeystrokeAndAnEmptyFieldRemovesIt)
{
    auto* field = control<QLineEdit>("mASLineComment");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "-- ");
    field->selectAll();
    // With all the text selected, one Backspace empties the field in a single change.
    QTest::keyClick(field, Qt::Key_Backspace);
    // The emptied field removed the key, so the registered comment shows again.
    EXPECT_EQ(Defaults().objectForKey("kPrefEditorASLineComment"), Defaults().registeredObjectForKey("kPrefEditorASLineComment"));
    EXPECT_EQ(field->text(), "-- ");

    // The field has filled itself with the registered "-- " again, so it must be selected anew or
    // "#" would be added to that text.
    field->selectAll();
    QTest::keyClicks(field, "#");
    EXPECT_EQ(Defaults().objectForKey("kPrefEditorASLineComment"), QVariant(QStringLiteral("#")));
    // The space must arrive in the stored value as typed: comment marks may end in one, as the
    // registered "-- " does, so trimming the text would be wrong.
    QTest::keyClicks(field, " ");
    EXPECT_EQ(Defaults().objectForKey("kPrefEditorASLineComment"), QVariant(QStringLiteral("# ")));
    EXPECT_EQ(field->text(), "# ");
    EXPECT_EQ(field->cursorPosition(), 2) << "showing the stored text does not move the insertion point";
}

TEST_F(EditorSettingsPaneTest, TabWidthIsAnIntegerShownInWords)
{
    auto* stepper = control<QSpinBox>("mTabWidthStepper");
    auto* text = control<QLabel>("mTabWidthText");
    ASSERT_TRUE(stepper && text);
    EXPECT_EQ(text->text(), "4 spaces");

    NotificationLog log(PaneNotificationNames());
    // One step from the registered 4 gives 5, stored as a 64-bit integer and announced once.
    stepper->stepUp();
    EXPECT_EQ(Defaults().objectForKey("PrefEditorTabSpaces").typeId(), QMetaType::LongLong);
    EXPECT_EQ(Defaults().integerForKey("PrefEditorTabSpaces"), 5);
    EXPECT_EQ(text->text(), "5 spaces");
    EXPECT_EQ(log.names(), QStringList{"kPrefTabSpacesChanged"});

    // The singular is the one special case in the wording: 1 gives "1 space", while 4 and 5 give
    // "spaces". It also leaves the stepper away from 4, so the first round below shows that the
    // pane really goes back to it.
    stepper->setValue(1);
    EXPECT_EQ(text->text(), "1 space");

    // A stored 0 shows the usual 4 and is not rewritten; so do values no stepper can show.
    for (const QVariant& stored : {QVariant(0), QVariant(qlonglong(1) << 40), QVariant(QStringLiteral("wide")), QVariant(2.5)}) {
        // The value goes straight into the defaults, past the stepper. 1 << 40 does not fit a
        // 32-bit int and would be cut down to 0, "wide" is no number and 2.5 is not whole; each
        // must lead to 4.
        Defaults().setObject("PrefEditorTabSpaces", stored);
        pane()->mainViewDidLoad();
        EXPECT_EQ(stepper->value(), 4) << stored.toString().toStdString();
        EXPECT_EQ(text->text(), "4 spaces") << stored.toString().toStdString();
        // Showing 4 changes the stepper from code, and that change must not be taken for the
        // user's and written over the stored value.
        EXPECT_EQ(Defaults().objectForKey("PrefEditorTabSpaces"), stored) << "the stored value stays";
    }
}

// A script window already open takes the new tab width at once, in every pane of its editor.
TEST_F(EditorSettingsPaneTest, TabWidthReachesScriptWindowsAlreadyOpen)
{
    auto* document = new ScriptDocument;
    document->setDontLoadDefaults(true);
    // The tab is at position 0 and the x at position 1, so the distance between the two positions
    // is the width of the tab.
    document->setSourceString(QStringLiteral("\tx"));
    document->makeWindowControllers();
    document->showWindows();
    TLOSAScriptTextView* view = document->sourceView();
    ASSERT_NE(view, nullptr);
    // Where the character after the tab starts, in spaces.
    const auto columns = [view] {
        // Both positions are measured in pixels and divided by the width of a space in style 0. If
        // a space is 8 pixels wide and the x starts 32 pixels after the tab, the result is 4.0. A
        // width of 0 gives 0.0, which fails the checks instead of dividing by zero.
        const long x = view->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, 1L);
        const long start = view->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, 0L);
        const long space = view->SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH, 0UL, " ");
        return space > 0 ? double(x - start) / double(space) : 0.0;
    };
    // Fixes the starting width, so that the 8 below can only come from the change. The tolerance
    // of half a space takes up the rounding to pixels.
    ASSERT_NEAR(columns(), 4.0, 0.5);

    control<QSpinBox>("mTabWidthStepper")->setValue(8);
    EXPECT_NEAR(columns(), 8.0, 0.5);
    EXPECT_EQ(view->tabSpaces(), 8);
    document->close();
}

TEST_F(EditorSettingsPaneTest, LineEndingPopupStoresYesOnlyForTheFirstItem)
{
    auto* popup = control<QComboBox>("mNewLinePopup");
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->currentIndex(), 1);
    popup->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the test emits it to stand for that choice.
    emit popup->activated(0);
    EXPECT_EQ(Defaults().objectForKey("PrefEditorNewLineIsCR"), QVariant(true));
    popup->setCurrentIndex(1);
    emit popup->activated(1);
    EXPECT_EQ(Defaults().objectForKey("PrefEditorNewLineIsCR"), QVariant(false));
    EXPECT_EQ(popup->currentIndex(), 1);
}

TEST_F(EditorSettingsPaneTest, FlashDelayIsAFloatAndFollowsTheFlashSwitch)
{
    auto* delay = control<QDoubleSpinBox>("mParenKissDelay");
    auto* scroll = control<QCheckBox>("mParenKissingScroll");
    ASSERT_TRUE(delay && scroll);
    EXPECT_DOUBLE_EQ(delay->value(), 0.2);
    delay->setValue(0.5);
    EXPECT_EQ(Defaults().objectForKey("PrefEditorParenKissDelay").typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(Defaults().doubleForKey("PrefEditorParenKissDelay"), 0.5);

    // The flash switch starts on, so one click turns it off, and both controls that depend on it
    // must go grey.
    control<QCheckBox>("mParenKissing")->click();
    EXPECT_FALSE(delay->isEnabled());
    EXPECT_FALSE(scroll->isEnabled());
    EXPECT_DOUBLE_EQ(Defaults().doubleForKey("PrefEditorParenKissDelay"), 0.5) << "turning flashing off keeps the delay";
}

TEST_F(EditorSettingsPaneTest, ColourWellsStoreArchivedColoursAndAnnounceThem)
{
    struct Case {
        const char* outlet;
        const char* key;
        QColor registered;
        const char* notification;
    };
    const Case cases[] = {
        {"mBackgroundColor", "PrefEditorBackgroundColor", Qt::white, "kPrefBackgroundColorChanged"},
        {"mCursorColor", "PrefEditorCursorColor", Qt::black, "kPrefBackgroundColorChanged"},
        {"mResultColor", "PrefEditorResultColor", Qt::black, "kPrefResultColorChanged"},
        // The pale yellow the editor highlights the current line with until one is chosen.
        {"mHighlightInsertionColor", "PrefEditorHighlightInsertionColor", QColor(255, 255, 190), "kPrefBackgroundColorChanged"},
    };
    // Differs from all four registered colours, so a well that ignored the choice would fail each
    // check below.
    const QColor chosen(200, 40, 90);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outlet);
        auto* well = control<QVXColorWell>(c.outlet);
        ASSERT_NE(well, nullptr);
        EXPECT_EQ(well->color(), c.registered);
        // The log starts before the well is clicked, so activating the well must not announce
        // anything beyond the one notification for the new colour.
        NotificationLog log(PaneNotificationNames());
        ChooseColor(well, chosen);
        // The colour is stored as an archive of bytes, so it is read back through ColorForKey and
        // not compared as a plain value.
        EXPECT_EQ(Defaults().objectForKey(c.key).typeId(), QMetaType::QByteArray);
        EXPECT_EQ(QVX::ColorForKey(Defaults(), c.key), chosen);
        EXPECT_EQ(well->color(), chosen);
        EXPECT_EQ(log.names(), QStringList{c.notification});
    }

    // Leaving the pane lets the panel go; the panel shows white.
    auto* background = control<QVXColorWell>("mBackgroundColor");
    // The loop left the last well active; this click makes the background well the active one, so
    // willUnselect has a well to release.
    background->click();
    ASSERT_TRUE(background->isActive());
    pane()->willUnselect();
    EXPECT_FALSE(background->isActive());
    EXPECT_EQ(QVXColorWell::activeWell(), nullptr);
    EXPECT_EQ(QVXColorWell::sharedColorPanel()->currentColor(), QColor(Qt::white));
}

// The colour panel comes up in front of the preferences window whose well asked for it, and
// the window manager keeps it there while the user works in both; it takes the keys.
TEST_F(EditorSettingsPaneTest, TheColourPanelComesUpInFrontOfTheWindowThatAskedForIt)
{
    QWidget* window = controller()->window();
    // Activation and parent windows are matters of the window system, so the test waits for a
    // window that is really on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    for (const char* outlet : {"mBackgroundColor", "mResultColor"}) {
        SCOPED_TRACE(outlet);
        // The panel took the focus in the round before, so the window must be active again before
        // the next well is clicked.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        auto* well = control<QVXColorWell>(QString::fromLatin1(outlet));
        well->click();
        QColorDialog* panel = QVXColorWell::sharedColorPanel();
        ASSERT_TRUE(panel->isVisible());
        // A widget has no window handle until its native window is made, so this is checked before
        // the handle is used.
        ASSERT_NE(panel->windowHandle(), nullptr);
        // The transient parent is what tells the window manager to keep the panel above this
        // window.
        EXPECT_EQ(panel->windowHandle()->transientParent(), window->windowHandle());
        EXPECT_TRUE(QTest::qWaitForWindowActive(panel));
        well->click();
    }
    // The panel is shared and outlives this test, so it is put away here.
    QVXColorWell::sharedColorPanel()->hide();
}

TEST_F(EditorSettingsPaneTest, InsertionHighlightColourWellFollowsItsSwitch)
{
    auto* well = control<QVXColorWell>("mHighlightInsertionColor");
    ASSERT_NE(well, nullptr);
    EXPECT_TRUE(well->isEnabled());
    // The switch starts on, so this click turns the highlight off and its colour no longer
    // matters.
    control<QCheckBox>("mHighlightInsertionPoint")->click();
    EXPECT_FALSE(well->isEnabled());
}

TEST_F(EditorSettingsPaneTest, FontSizesBelowTenBeepAndStoreTenKeepingTheFamily)
{
    struct Case {
        const char* typed;
        double stored;
        bool beeps;
    };
    // 10 is the lowest size allowed and passes without a beep, while 8 is raised to it with one.
    // "abc" is no number; "inf" does parse as a double, so a check for a valid number alone would
    // let it through, and it must end as 10 too.
    const Case cases[] = {{"14", 14.0, false}, {"8", 10.0, true}, {"abc", 10.0, true}, {"10", 10.0, false}, {"inf", 10.0, true}};
    // The family is read before anything is typed. The inspector font is compared with it as well,
    // so this test needs both keys registered with the same family.
    const QFont registered = *QVX::FontForKey(Defaults(), "PrefBrowserFont");
    for (const char* outlet : {"mBrowserFontSize", "mInspectorFontSize"}) {
        const QString key = QString::fromLatin1(outlet) == "mBrowserFontSize" ? "PrefBrowserFont" : "PrefInspectorFont";
        const QString notification = key == "PrefBrowserFont" ? "kPrefBrowserFontChanged" : "kPrefInspectorFontChanged";
        auto* field = control<QLineEdit>(outlet);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(), "11");
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(outlet) + " " + c.typed);
            NotificationLog log(PaneNotificationNames());
            // The beep counter keeps running, so each case looks at the difference: 1 where the
            // text was refused, 0 otherwise.
            const int beepsBefore = Beeps();
            TypeSize(field, c.typed);
            const std::optional<QFont> font = QVX::FontForKey(Defaults(), key);
            ASSERT_TRUE(font);
            EXPECT_EQ(font->pointSizeF(), c.stored);
            EXPECT_EQ(font->family(), registered.family());
            EXPECT_EQ(Beeps() - beepsBefore, c.beeps ? 1 : 0);
            // The field must show what was stored and not what was typed: after "abc" it reads
            // "10".
            EXPECT_EQ(field->text(), QString::number(c.stored));
            // The notification comes once for every entry, also when the size does not change:
            // "abc" follows "8", and both store 10.
            EXPECT_EQ(log.names(), QStringList{notification});
        }
    }
}

TEST_F(EditorSettingsPaneTest, DamagedStoredValuesShowTheRegisteredOnesAndStayStored)
{
    // The length is given because the data begins with zero bytes; without it the array would end
    // at the first one and be empty. The 11 counts every byte, the last one included.
    const QByteArray damaged("\x00\x00\x00\x06QColor\xff", 11);
    Defaults().setObject("PrefEditorBackgroundColor", damaged);
    // These values have the wrong type or form for their keys: text for a font, a word for a
    // switch, a number for the comment text and a list for the delay.
    Defaults().setObject("PrefBrowserFont", QStringLiteral("Helvetica 12"));
    Defaults().setObject("PrefEditorAutoIndent", QStringLiteral("maybe"));
    Defaults().setObject("kPrefEditorASLineComment", 42);
    Defaults().setObject("PrefEditorParenKissDelay", QVariantList{1, 2});
    pane()->mainViewDidLoad();

    EXPECT_EQ(control<QVXColorWell>("mBackgroundColor")->color(), QColor(Qt::white));
    EXPECT_EQ(control<QLineEdit>("mBrowserFontSize")->text(), "11");
    EXPECT_TRUE(control<QCheckBox>("mAutoIndent")->isChecked());
    EXPECT_EQ(control<QLineEdit>("mASLineComment")->text(), "-- ");
    EXPECT_DOUBLE_EQ(control<QDoubleSpinBox>("mParenKissDelay")->value(), 0.2);
    // Reading a damaged value must not write the registered one over it; it stays until the user
    // changes the setting.
    EXPECT_EQ(Defaults().objectForKey("PrefEditorBackgroundColor"), QVariant(damaged));
    EXPECT_EQ(Defaults().objectForKey("PrefBrowserFont"), QVariant(QStringLiteral("Helvetica 12")));

    // A size typed over a damaged font starts from the registered font.
    TypeSize(control<QLineEdit>("mBrowserFontSize"), "13");
    EXPECT_EQ(QVX::FontForKey(Defaults(), "PrefBrowserFont")->pointSizeF(), 13.0);
}

TEST_F(EditorSettingsPaneTest, FactorySettingsRemoveEveryKeyAndAnnounceFiveNotificationsInOrder)
{
    // The same text goes into every key, whatever type it should hold. It makes the removal
    // visible, and the controls checked at the end can show registered values only if the pane
    // reads them again.
    for (const QString& key : kKeys)
        Defaults().setObject(key, QStringLiteral("user value"));
    Defaults().setBool("PrefEditorTOCUsesDotSyntax", false);  // the pane's factory leaves it alone
    NotificationLog log(PaneNotificationNames());
    control<QPushButton>("factoryButton")->click();
    // objectForKey answers the registered value once nothing is stored, so a key the button missed
    // would still give "user value" and be named in the failure.
    for (const QString& key : kKeys)
        EXPECT_EQ(Defaults().objectForKey(key), Defaults().registeredObjectForKey(key)) << key.toStdString();
    EXPECT_EQ(Defaults().objectForKey("PrefEditorTOCUsesDotSyntax"), QVariant(false));
    Defaults().removeObjectForKey("PrefEditorTOCUsesDotSyntax");
    // Several of the removed keys share kPrefBackgroundColorChanged, among them the background,
    // cursor and highlight colours, yet it is expected only once. kPrefGutterFormatChanged is not
    // in the list, although the compiled-state key is removed as well.
    EXPECT_EQ(log.names(), (QStringList{"kPrefBackgroundColorChanged", "kPrefResultColorChanged", "kPrefTabSpacesChanged",
                                        "kPrefBrowserFontChanged", "kPrefInspectorFontChanged"}));
    EXPECT_TRUE(control<QCheckBox>("mAutoIndent")->isChecked());
    EXPECT_EQ(control<QLabel>("mTabWidthText")->text(), "4 spaces");
    EXPECT_EQ(control<QLineEdit>("mASLineComment")->text(), "-- ");
}
