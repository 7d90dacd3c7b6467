/*
 * Shows and changes two kinds of settings on one page: preference keys, handled through a table of
 * bindings, and two system settings, handled by the functions of GeneralSettings. assignMainView
 * creates the bindings and sends each changed control down one of the two paths. Preference
 * changes are stored and the page is shown again, whereas the two system toggles act directly and
 * leave the page as it is. displayData fills both kinds, asking the system anew each time.
 */
#include "GeneralSettingsPane.h"

#include "AppKit/Alert.h"
#include "GeneralSettingsPane/SystemBindings.h"
#include "MacToolboxLib/Help.h"
#include "ui_GeneralSettingsPane.h"

#include <QAbstractButton>
#include <QCheckBox>

using QVX::PreferenceForm;

namespace {

// The same constants serve the table, the dispatch in assignMainView and displayData, and must
// match the control names in the form. If one differed, its checkbox would no longer be recognised
// as a system setting.
const QString kAppletEditorOutlet = QStringLiteral("mTLIsAppletEditor");
const QString kURLHelperOutlet = QStringLiteral("mTLIsASURLHelper");

const QList<QVX::PreferenceBinding>& Table()
{
    static const QList<QVX::PreferenceBinding> table{
        {"mStartupRememberOpenScripts", "PrefStartupRememberOpenScripts", PreferenceForm::Bool, {}, {}},
        {"mStartupRememberOpenDicts", "PrefStartupRememberOpenDicts", PreferenceForm::Bool, {}, {}},
        {"mStartupCreateNew", "PrefStartupCreateNew", PreferenceForm::Bool, {}, {}},
        {"mRelaunchCreateNew", "PrefRelaunchCreateNew", PreferenceForm::Bool, {}, {}},
        {"mKeepBackupFiles", "PrefKeepBackupFiles", PreferenceForm::Bool, {}, {}},
        // The script storage reads the tag when it saves: 0 this application's creator, 1 the
        // file's own, 2 none.
        {"mFileCreator", "PrefTLIsFileCreatorNew", PreferenceForm::Tag, {}, 0},
        {"mRememberResultDrawer", "PrefRememberResultDrawer", PreferenceForm::Bool, {}, {}},
        {"mShowLaunchAppsAlert", "PrefConfirmAppLaunchOnOpen", PreferenceForm::Bool, {}, {}},
        // Settings of the system, not of the user defaults: shown and changed by the pane.
        {kAppletEditorOutlet, {}, PreferenceForm::Custom, {}, {}},
        {kURLHelperOutlet, {}, PreferenceForm::Custom, {}, {}},
    };
    return table;
}

// The factory settings remove these, in this order; neither system setting is touched.
const QStringList kFactoryKeys{"PrefStartupRememberOpenScripts", "PrefStartupRememberOpenDicts",
                               "PrefStartupCreateNew",           "PrefRelaunchCreateNew",
                               "PrefKeepBackupFiles",            "PrefTLIsFileCreatorNew",
                               "PrefRememberResultDrawer",       "PrefConfirmAppLaunchOnOpen"};

}  // namespace

GeneralSettingsPane::GeneralSettingsPane(std::shared_ptr<Foundation::Bundle> bundle) : PreferencePane(std::move(bundle)) {}

GeneralSettingsPane::~GeneralSettingsPane() = default;

QWidget* GeneralSettingsPane::assignMainView()
{
    auto* view = new QWidget;
    Ui::GeneralSettingsPane form;
    form.setupUi(view);
    // The page is never smaller than its controls need.
    view->resize(view->size().expandedTo(view->sizeHint()));
    m_bindings = std::make_unique<QVX::PreferenceBindings>(view, Table());
    // The two system checkboxes have no key, so they must be picked out before changeAction, which
    // would pass them to store(). The lambda looks them up at each change, through the bindings
    // held by the pane.
    m_bindings->connectControls(this, [this](QObject* sender) {
        if (sender == m_bindings->outlet(kAppletEditorOutlet))
            toggleAppletEditor(sender);
        else if (sender == m_bindings->outlet(kURLHelperOutlet))
            toggleAppleScriptURL(sender);
        else
            changeAction(sender);
    });
    connect(form.factoryButton, &QAbstractButton::clicked, this, [this, button = form.factoryButton] { factoryDefaults(button); });
    connect(form.helpButton, &QAbstractButton::clicked, this, [this, button = form.helpButton] { help(button); });
    return view;
}

void GeneralSettingsPane::mainViewDidLoad()
{
    displayData();
}

void GeneralSettingsPane::changeAction(QObject* sender)
{
    if (m_bindings)
        m_bindings->store(sender);
    displayData();
}

void GeneralSettingsPane::factoryDefaults(QObject*)
{
    if (!m_bindings)
        return;
    // Nothing is posted afterwards, since no row of this table names a notification. The display
    // that follows also reads the two system settings again.
    m_bindings->removeKeys(kFactoryKeys);
    displayData();
}

void GeneralSettingsPane::help(QObject*)
{
    GotoHelpPage(u"traceleafolder/referencfolder/preferencfolder/general.html");
}

void GeneralSettingsPane::toggleAppletEditor(QObject*)
{
    // Neither function returns a status; they write failures to the system log. What really took
    // effect shows when displayData next asks the system.
    if (GeneralSettings::IsAppletEditor())
        GeneralSettings::UninstallAppletEditor();
    else
        GeneralSettings::InstallAppletEditor();
}

void GeneralSettingsPane::toggleAppleScriptURL(QObject* sender)
{
    // Installing drops its status, so a failure raises no alert here and shows only as an unticked
    // box at the next display.
    if (!GeneralSettings::IsASURLHelper()) {
        GeneralSettings::InstallASURLHelper();
        return;
    }
    // Reads the helper record again in a session of its own and hands the scheme to Script Editor
    // only if this application still holds it. An empty answer means that no other helper was
    // found, which includes a missing or unreadable record and a session that could not start.
    const QString otherHelper = GeneralSettings::UninstallASURLHelper();
    if (otherHelper.isEmpty())
        return;
    // Another application took the scheme between the check and the removal.
    auto* alert = new AppKit::Alert(this);
    // The alert is given the pane when it is made, and the end handler frees it once the sheet is
    // closed. A sender that is no widget gives a null window.
    alert->setMessageText(tr("Cannot Remove AppleScript Protocol"));
    alert->setInformativeText(
        tr("%1 is already defined as the helper application for the applescript:// protocol.").arg(otherHelper));
    alert->addButtonWithTitle(tr("OK"));
    auto* control = qobject_cast<QWidget*>(sender);
    alert->beginSheetModalForWindow(control ? control->window() : nullptr, [alert](int) { alert->deleteLater(); });
}

void GeneralSettingsPane::displayData()
{
    if (!m_bindings)
        return;
    // Fills the controls that have keys; the two Custom rows have none and are set below.
    // IsASURLHelper answers false also when the helper record cannot be read, so the box is then
    // unticked.
    m_bindings->display();
    if (auto* helper = m_bindings->outlet<QCheckBox>(kURLHelperOutlet))
        helper->setChecked(GeneralSettings::IsASURLHelper());
    if (auto* editor = m_bindings->outlet<QCheckBox>(kAppletEditorOutlet))
        editor->setChecked(GeneralSettings::IsAppletEditor());
}

TRACELEAF_PREFERENCE_PANE_MODULE(GeneralSettingsPane)

#include "moc_GeneralSettingsPane.cpp"
