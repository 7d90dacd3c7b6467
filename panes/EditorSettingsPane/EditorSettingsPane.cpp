/*
 * Connects the editor's settings page to preference keys through one table and adds the display
 * rules that a table cannot express. assignMainView must run first, since it creates the
 * m_bindings that the other steps test for. Each change is stored and then followed by
 * _displayData, which first lets the bindings show the stored values and then corrects the
 * controls that depend on other ones. Leaving the page also releases the colour wells from the
 * colour panel they share.
 */
#include "EditorSettingsPane.h"

#include "MacToolboxLib/Help.h"
#include "Preferences/QVXColorWell.h"
#include "ui_EditorSettingsPane.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSpinBox>

using QVX::PreferenceForm;

namespace {

// Four rows of the table post this one name: the background, the cursor, and the switch and colour
// of the insertion point highlight.
const QString kBackgroundColorChanged = QStringLiteral("kPrefBackgroundColorChanged");

const QList<QVX::PreferenceBinding>& Table()
{
    // The last column is the fallback value, such as 4 for the tab width or white for the
    // background. Two rows share PrefEditorTabSpaces: the stepper carries the number, while the
    // label is Custom and gets its text in _displayData. A new colour row also needs its control's
    // name in willUnselect.
    static const QList<QVX::PreferenceBinding> table{
        {"mAutoIndent", "PrefEditorAutoIndent", PreferenceForm::Bool, {}, {}},
        {"mAutoPairCharacters", "PrefEditorAutoCloseParens", PreferenceForm::Bool, {}, {}},
        {"mAutoCloseBlocks", "PrefEditorAutoCloseBlocks", PreferenceForm::Bool, {}, {}},
        {"mSortTOC", "PrefEditorSortTOC", PreferenceForm::Bool, {}, {}},
        {"mParenKissing", "PrefEditorParenKissing", PreferenceForm::Bool, {}, {}},
        {"mParenKissDelay", "PrefEditorParenKissDelay", PreferenceForm::Float, {}, {}},
        {"mParenKissingScroll", "PrefEditorParenKissingScroll", PreferenceForm::Bool, {}, {}},
        {"mNewLinePopup", "PrefEditorNewLineIsCR", PreferenceForm::FirstItemIsYes, {}, {}},
        {"mShowLocationWhenScrolling", "PrefShowLocationWhenScrolling", PreferenceForm::Bool, {}, {}},
        // On unless the user turned it off, also while no find engine has registered it.
        {"mSharedFindText", "PrefFindSharedFindText", PreferenceForm::Bool, {}, true},
        {"mSyncSplitViewAppearance", "PrefEditorSyncSplitViewAppearance", PreferenceForm::Bool, {}, {}},
        {"mPasteNestedTells", "PrefEditorPasteNestedObjectSpecifier", PreferenceForm::Bool, {}, {}},
        {"mBalanceIncludeEnclosing", "kPrefEditorBalanceIncludesEnclosingCharacter", PreferenceForm::Bool, {}, {}},
        {"mHighlightIndentation", "kPrefEditorHighlightIndentation", PreferenceForm::Bool, {}, {}},
        {"mASLineComment", "kPrefEditorASLineComment", PreferenceForm::String, {}, {}},
        {"mHighlightInsertionPoint", "kPrefEditorHighlightInsertionPoint", PreferenceForm::Bool, kBackgroundColorChanged, {}},
        {"mHighlightInsertionColor", "PrefEditorHighlightInsertionColor", PreferenceForm::Color, kBackgroundColorChanged,
         QColor(Qt::black)},
        {"mTabWidthStepper", "PrefEditorTabSpaces", PreferenceForm::Integer, "kPrefTabSpacesChanged", 4},
        {"mTabWidthText", "PrefEditorTabSpaces", PreferenceForm::Custom, {}, {}},
        {"mBackgroundColor", "PrefEditorBackgroundColor", PreferenceForm::Color, kBackgroundColorChanged, QColor(Qt::white)},
        {"mCursorColor", "PrefEditorCursorColor", PreferenceForm::Color, kBackgroundColorChanged, QColor(Qt::black)},
        {"mResultColor", "PrefEditorResultColor", PreferenceForm::Color, "kPrefResultColorChanged", QColor(Qt::black)},
        {"mShowCompiledState", "PrefEditorShowCompiledState", PreferenceForm::Bool, "kPrefGutterFormatChanged", {}},
        {"mBrowserFontSize", "PrefBrowserFont", PreferenceForm::FontSize, "kPrefBrowserFontChanged", {}},
        {"mInspectorFontSize", "PrefInspectorFont", PreferenceForm::FontSize, "kPrefInspectorFontChanged", {}},
    };
    return table;
}

// What the factory settings remove, in this order, and announce afterwards. The gutter's
// notification is left out: the factory reset does not redraw gutters.
const QStringList kFactoryKeys{
    "PrefEditorAutoIndent", "PrefEditorAutoCloseParens", "PrefEditorAutoCloseBlocks", "PrefEditorSortTOC",
    "PrefEditorParenKissing", "PrefEditorParenKissingScroll", "PrefEditorParenKissDelay", "PrefEditorBackgroundColor",
    "PrefEditorCursorColor", "PrefEditorResultColor", "PrefShowLocationWhenScrolling", "PrefBrowserFont",
    "PrefInspectorFont", "PrefEditorNewLineIsCR", "PrefEditorTabSpaces", "PrefEditorShowCompiledState",
    "kPrefEditorHighlightInsertionPoint", "kPrefEditorHighlightIndentation", "PrefEditorHighlightInsertionColor",
    "PrefFindSharedFindText", "kPrefEditorBalanceIncludesEnclosingCharacter", "kPrefEditorASLineComment",
    "PrefEditorSyncSplitViewAppearance", "PrefEditorPasteNestedObjectSpecifier"};
// Must hold each name that the rows of the reset keys post, apart from the gutter's. The
// background name appears once, so four removed keys lead to a single announcement.
const QStringList kFactoryNotifications{"kPrefBackgroundColorChanged", "kPrefResultColorChanged", "kPrefTabSpacesChanged",
                                        "kPrefBrowserFontChanged", "kPrefInspectorFontChanged"};

// A tab width of 0 means the usual four spaces.
constexpr int kDefaultTabWidth = 4;

}  // namespace

EditorSettingsPane::EditorSettingsPane(std::shared_ptr<Foundation::Bundle> bundle) : PreferencePane(std::move(bundle)) {}

EditorSettingsPane::~EditorSettingsPane() = default;

QWidget* EditorSettingsPane::assignMainView()
{
    // The form is only a local set of pointers; the controls belong to the view and outlive it.
    // That is why the lambdas below copy the button pointers instead of referring to the form.
    auto* view = new QWidget;
    Ui::EditorSettingsPane form;
    form.setupUi(view);
    // The page is never smaller than its controls need.
    view->resize(view->size().expandedTo(view->sizeHint()));
    // Needs the controls that setupUi has made, and must come before connectControls, which is
    // called on the new object.
    m_bindings = std::make_unique<QVX::PreferenceBindings>(view, Table());
    m_bindings->connectControls(this, [this](QObject* sender) { changeAction(sender); });
    connect(form.factoryButton, &QAbstractButton::clicked, this, [this, button = form.factoryButton] { factoryDefaults(button); });
    connect(form.helpButton, &QAbstractButton::clicked, this, [this, button = form.helpButton] { help(button); });
    return view;
}

void EditorSettingsPane::mainViewDidLoad()
{
    _displayData();
}

void EditorSettingsPane::changeAction(QObject* sender)
{
    if (m_bindings)
        m_bindings->store(sender);
    // The whole page is shown again because one control can affect others: the bracket flashing
    // switch enables two more controls, and the tab stepper changes the label beside it.
    _displayData();
}

void EditorSettingsPane::factoryDefaults(QObject*)
{
    if (!m_bindings)
        return;
    // Removal comes first, so that observers that read their preference on the notification no
    // longer meet the old values. The page itself is refreshed last.
    m_bindings->removeKeys(kFactoryKeys);
    m_bindings->post(kFactoryNotifications);
    _displayData();
}

void EditorSettingsPane::help(QObject*)
{
    GotoHelpPage(u"traceleafolder/referencfolder/preferencfolder/editor.html");
}

void EditorSettingsPane::willUnselect()
{
    if (!m_bindings)
        return;
    // Goes through the colour controls of the table. A name that is missing from the form, or is
    // no colour well, gives a null pointer and is passed over.
    for (const char* name : {"mBackgroundColor", "mCursorColor", "mResultColor", "mHighlightInsertionColor"})
        if (auto* well = m_bindings->outlet<QVXColorWell>(QString::fromLatin1(name)); well && well->isActive())
            well->deactivate();
    // Done after the wells are released: a well still tied to the shared panel could take this
    // white for a colour the user picked.
    QVXColorWell::sharedColorPanel()->setCurrentColor(Qt::white);
}

// The order matters. display() puts the plain stored values into the controls, so the corrections
// below have to follow it or they would be overwritten.
void EditorSettingsPane::_displayData()
{
    if (!m_bindings)
        return;
    m_bindings->display();

    // The flash delay and scrolling mean something only while brackets flash.
    const bool flashing = m_bindings->displayValue(QStringLiteral("mParenKissing")).toBool();
    // Disabling only greys the two controls out; their stored values are kept and count again once
    // flashing is switched on.
    for (const char* name : {"mParenKissDelay", "mParenKissingScroll"})
        if (QWidget* control = m_bindings->outlet(QString::fromLatin1(name)))
            control->setEnabled(flashing);

    // Tab width: 0 shows (and sets the stepper to) the usual width without storing it.
    int tabWidth = m_bindings->displayValue(QStringLiteral("mTabWidthStepper")).toInt();
    // With a stored 0 the stepper shows 4 and the label "4 spaces", while the key still holds 0.
    // Any other number is shown as it is.
    if (tabWidth == 0)
        tabWidth = kDefaultTabWidth;
    if (auto* stepper = m_bindings->outlet<QSpinBox>(QStringLiteral("mTabWidthStepper"))) {
        // Without the blocker, setValue would emit valueChanged when it moves the stepper from 0
        // to 4. That would look like a change by the user, store the 4 and enter this method
        // again.
        const QSignalBlocker quiet(stepper);
        stepper->setValue(tabWidth);
    }
    // Only 1 takes the singular, giving "1 space". Translations must keep the %d, which is
    // replaced as plain text.
    if (auto* text = m_bindings->outlet<QLabel>(QStringLiteral("mTabWidthText")))
        text->setText((tabWidth == 1 ? tr("%d space") : tr("%d spaces")).replace(QLatin1String("%d"), QString::number(tabWidth)));

    // The colour can be chosen only while the highlight is on; switching the highlight off leaves
    // the stored colour alone.
    if (QWidget* well = m_bindings->outlet(QStringLiteral("mHighlightInsertionColor")))
        well->setEnabled(m_bindings->displayValue(QStringLiteral("mHighlightInsertionPoint")).toBool());
}

TRACELEAF_PREFERENCE_PANE_MODULE(EditorSettingsPane)

#include "moc_EditorSettingsPane.cpp"
