/*
 * Builds the pane's page from its form and uses the Apply button's enabled state as the record of
 * unapplied edits. A change in the formats view arrives as a notification and enables Apply; a
 * successful apply writes the table through the view, disables the button and announces the
 * change. shouldUnselect reads the same button state to decide whether leaving needs a question.
 * assignMainView has to run before mainViewDidLoad, which uses the view and button pointers stored
 * there.
 */
#include "AppleScriptSettingsPane.h"

#include "FormatsView.h"

#include "AppKit/Alert.h"
#include "Foundation/Bundle.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "ui_AppleScriptSettingsPane.h"

namespace {

const QString kFormattingChanged = QStringLiteral("kPrefAppleScriptFormattingChanged");
const QString kHelpNotification = QStringLiteral("kAppleScriptSettingsHelpNotification");
const QString kStringsTable = QStringLiteral("AppleScriptSettings");

}  // namespace

AppleScriptSettingsPane::AppleScriptSettingsPane(std::shared_ptr<Foundation::Bundle> bundle)
    : PreferencePane(std::move(bundle))
{
}

AppleScriptSettingsPane::~AppleScriptSettingsPane()
{
    // The observer's lambda captures this, so the registration must not outlive the pane.
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

QWidget* AppleScriptSettingsPane::assignMainView()
{
    auto* view = new QWidget;
    Ui::AppleScriptSettingsPane form;
    form.setupUi(view);
    // The page is never smaller than its controls need.
    view->resize(view->size().expandedTo(view->sizeHint()));
    // Both members are QPointers: they turn null when the page's widgets are destroyed, which is
    // why later methods test them before use.
    mFormatsView = form.mFormatsView;
    mApplyButton = form.mApplyButton;
    connect(form.mApplyButton, &QPushButton::clicked, this, &AppleScriptSettingsPane::applyFormatting);
    connect(form.factoryButton, &QPushButton::clicked, this, &AppleScriptSettingsPane::factoryDefaults);
    connect(form.helpButton, &QPushButton::clicked, this, &AppleScriptSettingsPane::help);
    return view;
}

void AppleScriptSettingsPane::mainViewDidLoad()
{
    Foundation::NotificationCenter::defaultCenter().addObserver(
        this, FormatsViewStyleDidChange, mFormatsView.data(), [this](const Foundation::Notification&) { styleDidChange(); });
    mApplyButton->setEnabled(false);
}

void AppleScriptSettingsPane::styleDidChange()
{
    if (mApplyButton)
        mApplyButton->setEnabled(true);
}

bool AppleScriptSettingsPane::applyFormatting()
{
    if (!mFormatsView)
        return false;
    if (const OSStatus status = mFormatsView->applyFormats(); status != noErr) {
        AppKit::Alert alert;
        alert.setMessageText(tr("The AppleScript formatting could not be applied."));
        alert.setInformativeText(tr("The scripting component answered error %1. Your changes are still in the table.").arg(status));
        alert.addButtonWithTitle(tr("OK"));
        alert.runModal();
        return false;
    }
    // Reached only after a successful write. On failure the button stays enabled, so
    // shouldUnselect still asks.
    mApplyButton->setEnabled(false);
    Foundation::NotificationCenter::defaultCenter().postNotificationName(
        kFormattingChanged, &Foundation::UserDefaults::standardUserDefaults());
    return true;
}

void AppleScriptSettingsPane::factoryDefaults()
{
    // Neither applies the table nor enables Apply itself; the button follows only when the view
    // posts its change notification.
    if (mFormatsView)
        mFormatsView->setJaguarAppleScriptFormatting();
}

void AppleScriptSettingsPane::help()
{
    Foundation::NotificationCenter::defaultCenter().postNotificationName(kHelpNotification, this);
}

AppKit::PreferencePane::UnselectReply AppleScriptSettingsPane::shouldUnselect()
{
    if (!mApplyButton || !mApplyButton->isEnabled())
        return UnselectNow;
    const auto text = [this](const char* key) {
        const QString name = QString::fromLatin1(key);
        // Without a bundle the key itself becomes the text.
        return bundle() ? bundle()->LocalizedString(name, QString(), kStringsTable) : name;
    };
    // On the heap because the sheet ends after this method has returned.
    auto* alert = new AppKit::Alert(this);
    alert->setMessageText(text("ASFormattingChanged"));
    alert->setInformativeText(text("ASFormattingChangedMessage"));
    alert->addButtonWithTitle(text("Apply"));
    alert->addButtonWithTitle(text("Cancel"));
    alert->beginSheetModalForWindow(mApplyButton->window(), [this, alert](int returnCode) {
        // A failed apply keeps the edits in the table; the window moves on either way.
        if (returnCode == AppKit::AlertFirstButtonReturn)
            applyFormatting();
        // Deferred deletion, since this lambda is still being run on the alert's behalf. The reply
        // must follow on both buttons, as it completes the UnselectLater returned below.
        alert->deleteLater();
        replyToShouldUnselect(true);
    });
    return UnselectLater;
}

void AppleScriptSettingsPane::willUnselect()
{
    if (mFormatsView)
        mFormatsView->detachPanels();
}

TRACELEAF_PREFERENCE_PANE_MODULE(AppleScriptSettingsPane)

#include "moc_AppleScriptSettingsPane.cpp"
