/*
 * Connects a page of controls to preference keys through one table and adds buttons for factory
 * reset, help and cache clearing. assignMainView builds the page and creates m_bindings; before
 * that, storing, resetting and displaying do nothing. A changed control passes through
 * changeAction, which stores its value and then redisplays the page, as loading the view and
 * resetting also do. Clearing the cache bypasses the bindings: it works on the disk and reports
 * through a notification and a sheet.
 */
#include "DictionarySettingsPane.h"

#include "CacheFolderClearing.h"
#include "ui_DictionarySettingsPane.h"

#include "AppKit/Alert.h"
#include "Foundation/NotificationCenter.h"

#include <algorithm>

#include <QAbstractButton>

using QVX::PreferenceForm;

namespace {

// Shared by the table, which announces a single changed control, and by factoryDefaults, which
// announces the reset, so observers hear the same name in both cases.
const QString kBrowserOptionsChanged = QStringLiteral("kPrefDictBrowserOptionsChanged");
const QString kValidationOptionsChanged = QStringLiteral("kPrefDictValidationOptionsChanged");

const QList<QVX::PreferenceBinding>& Table()
{
    // Each row gives the control's name in the form, its key, the form of the value, the
    // notification to post on a change (empty for none) and a fallback value. A new row that the
    // reset should cover also needs its key in kFactoryKeys.
    static const QList<QVX::PreferenceBinding> table{
        {"mShowSynonyms", "PrefDictShowSynonyms", PreferenceForm::Bool, {}, {}},
        {"mShowSynonymsInBrowser", "PrefDictShowSynonymsInBrowser", PreferenceForm::Bool, kBrowserOptionsChanged, {}},
        {"mShowHiddenInBrowser", "PrefDictShowHiddenInBrowser", PreferenceForm::Bool, kBrowserOptionsChanged, {}},
        {"mStrictSDefInterpretation", "kPrefDictStrictSDEFInterpretation", PreferenceForm::Bool, kValidationOptionsChanged, {}},
        {"mReportHarmlessErrors", "kPrefDictReportHarmlessErrors", PreferenceForm::Bool, kValidationOptionsChanged, {}},
        {"mScanIfCountFails", "PrefDictScanForElements", PreferenceForm::Bool, {}, {}},
        {"mCacheSDEFs", "PrefDictCacheSdefs4.5", PreferenceForm::Bool, {}, {}},
        {"mShowElementItems", "PrefDictShowElementItems", PreferenceForm::Bool, {}, {}},
        {"mShowExplorerToolTips", "PrefExplorerToolTips", PreferenceForm::Bool, {}, {}},
        {"mShowExplorerValueToolTips", "PrefExplorerValueToolTips", PreferenceForm::Bool, {}, {}},
        {"mShowListsInBrowser", "PrefDictShowListsInBrowser", PreferenceForm::Bool, {}, {}},
        // 0 Dictionary, 1 Explorer, 2 the view a window was closed in.
        {"mOpeningMode", "kPrefDictMode.5", PreferenceForm::Tag, {}, 0},
    };
    return table;
}

// The factory settings also reset the page options that each dictionary window starts with,
// which no control of the pane shows.
const QStringList kFactoryKeys{
    "kPrefDictShowInheritedElements", "kPrefDictShowInheritedProperties", "kPrefDictShowAECodes", "PrefDictShowSynonyms",
    "kPrefDictShowDocumentation", "PrefDictShowHiddenInBrowser", "PrefDictShowSynonymsInBrowser", "PrefDictScanForElements",
    "PrefDictCacheSdefs4.5", "PrefDictShowElementItems", "kPrefDictStrictSDEFInterpretation", "kPrefDictReportHarmlessErrors",
    "PrefExplorerToolTips", "PrefExplorerValueToolTips", "PrefDictShowListsInBrowser", "kPrefDictMode.5"};

// The sheet outlives this call, so its end handler holds the pointer and frees the alert.
// deleteLater waits for the event loop, because the handler may still be running inside the
// alert's own code.
void ShowCriticalSheet(QWidget* window, const QString& title, const QString& message)
{
    AppKit::Alert* alert = AppKit::Alert::withMessage(title, QString(), QString(), QString(), message);
    alert->setAlertStyle(AppKit::Alert::Style::Critical);
    alert->beginSheetModalForWindow(window, [alert](int) { alert->deleteLater(); });
}

}  // namespace

DictionarySettingsPane::DictionarySettingsPane(std::shared_ptr<Foundation::Bundle> bundle) : PreferencePane(std::move(bundle)) {}

DictionarySettingsPane::~DictionarySettingsPane() = default;

QWidget* DictionarySettingsPane::assignMainView()
{
    auto* view = new QWidget;
    Ui::DictionarySettingsPane form;
    form.setupUi(view);
    // The page is as high as its controls need, no more, and never narrower.
    view->resize(std::max(view->width(), view->sizeHint().width()), view->sizeHint().height());
    // Comes after setupUi, so that the view already holds the named controls when the bindings
    // receive it.
    m_bindings = std::make_unique<QVX::PreferenceBindings>(view, Table());
    m_bindings->connectControls(this, [this](QObject* sender) { changeAction(sender); });
    // The button pointer is copied into the lambda because form is a local that is gone when this
    // method returns; the button itself lives on in the view.
    connect(form.factoryButton, &QAbstractButton::clicked, this, [this, button = form.factoryButton] { factoryDefaults(button); });
    connect(form.helpButton, &QAbstractButton::clicked, this, [this, button = form.helpButton] { help(button); });
    connect(form.clearCacheButton, &QAbstractButton::clicked, this,
            [this, button = form.clearCacheButton] { clearSdefCache(button); });
    return view;
}

void DictionarySettingsPane::mainViewDidLoad()
{
    displayData();
}

void DictionarySettingsPane::changeAction(QObject* sender)
{
    if (m_bindings)
        m_bindings->store(sender);
    displayData();
}

void DictionarySettingsPane::factoryDefaults(QObject*)
{
    if (!m_bindings)
        return;
    // The keys go before the notifications are posted, so that an observer that reads its
    // preference at once no longer finds the old value. Each name is posted once, although two
    // rows of the table share it.
    m_bindings->removeKeys(kFactoryKeys);
    m_bindings->post({kBrowserOptionsChanged, kValidationOptionsChanged});
    displayData();
}

void DictionarySettingsPane::clearSdefCache(QObject* sender)
{
    // A sender that is null or no widget gives a null window, which is then handed to the sheet as
    // it is.
    auto* senderWidget = qobject_cast<QWidget*>(sender);
    QWidget* window = senderWidget ? senderWidget->window() : nullptr;
    long status = 0;
    // Both helpers report failure by throwing, and the handler turns that into a status, with 0
    // meaning success. A catch clause makes no arithmetic conversion: only a thrown long lands
    // here, so a helper must not throw its status as an int or a short.
    try {
        EmptyFolder(SafeCacheFolder());
    } catch (long error) {
        status = error;
    }
    if (status != 0) {
        // The number replaces the literal %d after translation, so translated texts must keep that
        // mark. Status -43 reads "Mac OS error -43 occurred".
        ShowCriticalSheet(window, tr("Failed to Clear Scripting Definition Cache"),
                          tr("Mac OS error %d occurred while attempting to clear the sdef cache.")
                              .replace(QLatin1String("%d"), QString::number(status)));
        return;
    }
    // Reached only with status 0, after the whole folder was emptied. The object sent along is the
    // standard user defaults, not the pane, which matters to observers that filter by object.
    Foundation::NotificationCenter::defaultCenter().postNotificationName(
        QStringLiteral("kPrefDictCacheClearedChanged"), &Foundation::UserDefaults::standardUserDefaults());
    ShowCriticalSheet(window, tr("Scripting Definition Cache Cleared"), QString());
}

void DictionarySettingsPane::help(QObject*)
{
    // No page is opened here; an observer of this notification has to do that, and it gets the
    // pane as the object.
    Foundation::NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("kDictionaryHelpNotification"), this);
}

void DictionarySettingsPane::displayData()
{
    if (m_bindings)
        m_bindings->display();
}

TRACELEAF_PREFERENCE_PANE_MODULE(DictionarySettingsPane)

#include "moc_DictionarySettingsPane.cpp"
