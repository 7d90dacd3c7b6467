/*
 * Shows the debugger preferences and stores them as the controls change. A table ties each
 * control, by object name, to a preference key and the form of its value, and PreferenceBindings
 * uses it to load, store and watch the controls. assignMainView has to run first, since it creates
 * the bindings; after that a change or a reset goes to the bindings and ends in displayData, which
 * reloads the page.
 */
#include "DebuggerSettingsPane.h"

#include "MacToolboxLib/Help.h"
#include "ui_DebuggerSettingsPane.h"

#include <QAbstractButton>

using QVX::PreferenceForm;

namespace {

// Each row gives a control's object name in the form, its key and how the value is stored. A
// control renamed in the form must be renamed here too, as the names are matched as text.
const QList<QVX::PreferenceBinding>& Table()
{
    static const QList<QVX::PreferenceBinding> table{
        {"mErrorBringDebuggerToFront", "PrefActivateOnScriptError", PreferenceForm::Bool, {}, {}},
        {"mErrorBeep", "PrefBeepOnScriptError", PreferenceForm::Bool, {}, {}},
        {"mExpressionToolTips", "PrefEditorExpressionToolTips", PreferenceForm::Bool, {}, {}},
        {"mExpressionToolTipDelay", "PrefEditorExpressionToolTipDelay", PreferenceForm::Float, {}, {}},
        {"mExpressionToolTipTell", "PrefEditorExpressionToolTipTell", PreferenceForm::Bool, {}, {}},
        // On while NO is stored.
        {"mExpressionToolTipEdit", "PrefEditorExpressionToolTipEdit", PreferenceForm::InvertedBool, {}, {}},
        {"mPauseForExternalDebugging", "PrefPauseForExternalDebugging", PreferenceForm::Bool, {}, {}},
        {"mBringDebuggerToFrontOnEnd", "PrefActivateOnScriptEnd", PreferenceForm::Bool, {}, {}},
        {"mBringDebuggerToFrontOnPause", "PrefActivateOnScriptPause", PreferenceForm::Bool, {}, {}},
        {"mRestoreActiveAppOnContinue", "PrefRestoreActiveAppOnContinue", PreferenceForm::Bool, {}, {}},
        // The script documents read the tag at the end of a run.
        {"mShowResultOnScriptEnd", "PrefShowResultOnScriptEnd", PreferenceForm::Tag, {}, 1},
    };
    return table;
}

// These are the same eleven keys the table binds. A key added to the table but not here would keep
// its stored value when the factory settings are restored.
const QStringList kFactoryKeys{"PrefBeepOnScriptError",          "PrefActivateOnScriptError",
                               "PrefPauseForExternalDebugging",  "PrefActivateOnScriptEnd",
                               "PrefActivateOnScriptPause",      "PrefRestoreActiveAppOnContinue",
                               "PrefShowResultOnScriptEnd",      "PrefEditorExpressionToolTips",
                               "PrefEditorExpressionToolTipDelay", "PrefEditorExpressionToolTipTell",
                               "PrefEditorExpressionToolTipEdit"};

}  // namespace

DebuggerSettingsPane::DebuggerSettingsPane(std::shared_ptr<Foundation::Bundle> bundle) : PreferencePane(std::move(bundle)) {}

DebuggerSettingsPane::~DebuggerSettingsPane() = default;

// The form is a local that only holds pointers; the widgets belong to the view, which is returned
// to the caller.
QWidget* DebuggerSettingsPane::assignMainView()
{
    auto* view = new QWidget;
    Ui::DebuggerSettingsPane form;
    form.setupUi(view);
    // The page is never smaller than its controls need.
    view->resize(view->size().expandedTo(view->sizeHint()));
    // Made after setupUi, because the bindings find the controls in the view by name.
    m_bindings = std::make_unique<QVX::PreferenceBindings>(view, Table());
    m_bindings->connectControls(this, [this](QObject* sender) { changeAction(sender); });
    // The lambda drops the checked flag and passes the button as the sender.
    connect(form.factoryButton, &QAbstractButton::clicked, this, [this, button = form.factoryButton] { factoryDefaults(button); });
    connect(form.helpButton, &QAbstractButton::clicked, this, [this, button = form.helpButton] { help(button); });
    return view;
}

void DebuggerSettingsPane::mainViewDidLoad()
{
    displayData();
}

// Stores the one control that changed, then reloads the page so that enabling follows at once, as
// when tool tips are switched off.
void DebuggerSettingsPane::changeAction(QObject* sender)
{
    if (m_bindings)
        m_bindings->store(sender);
    displayData();
}

// Removes the stored values instead of writing defaults; the reload then shows what applies when
// nothing is stored.
void DebuggerSettingsPane::factoryDefaults(QObject*)
{
    if (!m_bindings)
        return;
    m_bindings->removeKeys(kFactoryKeys);
    displayData();
}

void DebuggerSettingsPane::help(QObject*)
{
    GotoHelpPage(u"traceleafolder/referencfolder/preferencfolder/debugger.html");
}

void DebuggerSettingsPane::displayData()
{
    // Without bindings there is no page to fill yet.
    if (!m_bindings)
        return;
    m_bindings->display();
    // The delay and the two tool-tip options mean something only while tool tips are shown;
    // their stored values stay as they are.
    const bool toolTips = m_bindings->displayValue(QStringLiteral("mExpressionToolTips")).toBool();
    // A control missing from the view is skipped.
    for (const char* name : {"mExpressionToolTipDelay", "mExpressionToolTipTell", "mExpressionToolTipEdit"})
        if (QWidget* control = m_bindings->outlet(QString::fromLatin1(name)))
            control->setEnabled(toolTips);
}

TRACELEAF_PREFERENCE_PANE_MODULE(DebuggerSettingsPane)

#include "moc_DebuggerSettingsPane.cpp"
