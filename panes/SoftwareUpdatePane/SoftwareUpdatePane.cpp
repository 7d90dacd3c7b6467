/*
 * Shows and stores when the application looks for a newer version of itself, and starts a check on
 * request. Two controls are tied to the user defaults by a binding table: populateControls brings
 * the stored values to the screen and changePreference writes them back. While the pane is
 * selected it listens for the window's announcement, a new last-check date and the end of a check;
 * didUnselect and the destructor end that. The button and the busy indicator change together in
 * showCheckState, called at selection, at the click and when a check has finished.
 */
#include "SoftwareUpdatePane.h"

#include "ui_SoftwareUpdatePane.h"

#include "Preferences/MVPreferencesController.h"
#include "SoftwareUpdate/QVXSoftwareUpdateController.h"

#include "Foundation/Bundle.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include <ctime>

using QVX::PreferenceForm;

namespace {

const QString kMode = QStringLiteral("SoftwareUpdateMode");
const QString kFrequency = QStringLiteral("SoftwareUpdateFequency");
const QString kLastCheck = QStringLiteral("SoftwareUpdateLastCheck");

// The first string of a row is the control's name in the form. enableControls and changePreference
// ask outlet() for the same names, so a control renamed in the form has to be renamed in all these
// places.
const QList<QVX::PreferenceBinding>& Table()
{
    static const QList<QVX::PreferenceBinding> table{
        // 1: check at start-up when one is due; any other value: never on its own.
        {"modeChoice", kMode, PreferenceForm::Tag, {}, 0},
        // 0 a day, 1 a week, 2 31 days.
        {"frequencyPopup", kFrequency, PreferenceForm::Tag, {}, 1},
    };
    return table;
}

// Falls back to the key itself when there is no main bundle or the lookup answers an empty text,
// so the English sentence is shown rather than nothing.
QString Localized(const char* key)
{
    const QString text = QString::fromUtf8(key);
    const auto bundle = Foundation::Bundle::MainBundle();
    const QString localized = bundle ? bundle->LocalizedString(text, QString()) : QString();
    return localized.isEmpty() ? text : localized;
}

// The date in the current time zone in a calendar format of the C library.
QString Formatted(const QDateTime& date, const char* format)
{
    const std::time_t seconds = std::time_t(date.toSecsSinceEpoch());
    std::tm local{};
    if (!localtime_r(&seconds, &local))
        return QString();
    char text[64] = {};
    // strftime answers 0 when the result does not fit in the 64 bytes, terminator included; the
    // text is then empty, not cut short.
    const std::size_t length = std::strftime(text, sizeof text, format, &local);
    return QString::fromLocal8Bit(text, qsizetype(length));
}

}  // namespace

SoftwareUpdatePane::SoftwareUpdatePane(std::shared_ptr<Foundation::Bundle> bundle) : PreferencePane(std::move(bundle)) {}

SoftwareUpdatePane::~SoftwareUpdatePane()
{
    // The registered handlers capture this pane. They must go even when the pane is destroyed
    // while selected, without a didUnselect.
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

QWidget* SoftwareUpdatePane::assignMainView()
{
    auto* view = new QWidget;
    Ui::SoftwareUpdatePane form;
    form.setupUi(view);
    // The page is never smaller than its controls need.
    view->resize(view->size().expandedTo(view->sizeHint()));
    // Each item carries its position as its tag: the third item gets 2, which the table above
    // lists as 31 days. The order of the items in the form is therefore part of the stored
    // meaning.
    for (int tag = 0; tag < form.frequencyPopup->count(); ++tag)
        form.frequencyPopup->setItemData(tag, tag);
    lastRunLabel = form.lastRunLabel;
    commentLabel = form.commentLabel;
    progress = form.progress;
    startUpdateCheck = form.startUpdateCheck;
    // Made after setupUi, which creates the controls it binds, and before awakeFromNib, whose
    // populateControls does nothing while there are no bindings.
    m_bindings = std::make_unique<QVX::PreferenceBindings>(view, Table());
    m_bindings->connectControls(this, [this](QObject* sender) { changePreference(sender); });
    // The button is captured by value because the form is a local that ends with this method.
    connect(form.startUpdateCheck, &QAbstractButton::clicked, this,
            [this, button = form.startUpdateCheck] { doCheckForUpdates(button); });
    connect(form.helpButton, &QAbstractButton::clicked, this, [this, button = form.helpButton] { help(button); });
    awakeFromNib(view);
    return view;
}

void SoftwareUpdatePane::awakeFromNib(QWidget*)
{
    const auto bundle = Foundation::Bundle::MainBundle();
    const QString name = bundle ? bundle->InfoString(QStringLiteral("CFBundleName")) : QString();
    // The name goes in after the translation, since the lookup needs the key with its placeholder.
    commentLabel->setText(Localized("Checking occurs only when %@ is running.").replace(QLatin1String("%@"), name));
    // A small busy indicator, shown only while a check runs.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedSize(48, 12);
    progress->hide();
    populateControls();
}

void SoftwareUpdatePane::didSelect()
{
    // Observing starts before the preferences window announces the selected pane, so the
    // announcement tells the pane its window.
    auto& center = Foundation::NotificationCenter::defaultCenter();
    // A second selection without an unselect between them would otherwise register every handler
    // twice.
    center.removeObserver(this);
    center.addObserver(this, MVPreferencesWindowNotification, nullptr, [this](const Foundation::Notification& notification) {
        // Anything other than a widget under "window" leaves the pointer null.
        m_window = qobject_cast<QWidget*>(notification.userInfo.value(QStringLiteral("window")).value<QObject*>());
    });
    center.addObserver(this, QVX::LastCheckChangedNotification, nullptr,
                       [this](const Foundation::Notification&) { populateControls(); });
    center.addObserver(this, QVX::CheckForUpdatesFinishedNotification, nullptr,
                       [this](const Foundation::Notification&) { checkForUpdateFinished(); });
    // A check may have begun or ended while another pane was shown.
    showCheckState(QVX::QVXSoftwareUpdateController::instance().isChecking());
    // The defaults may have changed while the pane was not observing.
    populateControls();
}

// The pointers are null before the main view is made and after it is destroyed, hence the tests.
void SoftwareUpdatePane::showCheckState(bool checking)
{
    if (startUpdateCheck)
        startUpdateCheck->setEnabled(!checking);
    if (progress)
        progress->setVisible(checking);
}

void SoftwareUpdatePane::didUnselect()
{
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

QString SoftwareUpdatePane::lastRunText(const QDateTime& lastCheck)
{
    if (!lastCheck.isValid())
        return Localized("Software Update has not yet run.");
    // The first %@ takes the time, the second the day.
    QString text = Localized("Software Update last ran at %@ on %@.");
    // Each round fills the first placeholder still left, so a translation has to name the time
    // before the day. A check at 15:07 on 9 March 2024 gives "03:07 PM" and then "Mar  9 2024" in
    // an English locale; %e pads the day with a space.
    for (const char* format : {"%I:%M %p", "%b %e %Y"}) {
        const qsizetype at = text.indexOf(QLatin1String("%@"));
        if (at < 0)
            break;
        text.replace(at, 2, Formatted(lastCheck, format));
    }
    return text;
}

void SoftwareUpdatePane::populateControls()
{
    if (!m_bindings)
        return;
    m_bindings->display();
    // A stored value that is no date converts to an invalid one, which lastRunText words as no
    // check so far.
    const QDateTime lastCheck =
        m_bindings->defaults().archivedValue(kLastCheck, QMetaType::fromType<QDateTime>()).toDateTime();
    lastRunLabel->setText(lastRunText(lastCheck));
    // Comes after display(), because it reads the radio buttons that display() has just set.
    enableControls();
}

void SoftwareUpdatePane::enableControls()
{
    if (auto* popup = m_bindings ? m_bindings->outlet<QComboBox>(QStringLiteral("frequencyPopup")) : nullptr) {
        const QWidget* modes = m_bindings->outlet(QStringLiteral("modeChoice"));
        // With the button of tag 1 checked the frequency can be chosen; with another one checked,
        // or none, the popup is disabled.
        bool automatic = false;
        for (const QRadioButton* cell : modes->findChildren<QRadioButton*>())
            if (cell->isChecked())
                automatic = cell->property("tag").toInt() == 1;
        popup->setEnabled(automatic);
    }
}

void SoftwareUpdatePane::changePreference(QObject*)
{
    // Both keys are written whichever control changed.
    if (m_bindings) {
        m_bindings->store(m_bindings->outlet(QStringLiteral("modeChoice")));
        m_bindings->store(m_bindings->outlet(QStringLiteral("frequencyPopup")));
    }
    enableControls();
}

void SoftwareUpdatePane::doCheckForUpdates(QObject*)
{
    // Set before the check starts: if the controller reports the end during the call,
    // checkForUpdateFinished still has the last word and the button does not stay disabled.
    showCheckState(true);
    QVX::QVXSoftwareUpdateController::instance().checkForUpdates(true, m_window);
}

void SoftwareUpdatePane::checkForUpdateFinished()
{
    showCheckState(false);
}

void SoftwareUpdatePane::help(QObject*)
{
    Foundation::NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("QVX_SoftwareUpdateHelpNotification"), this);
}

TRACELEAF_PREFERENCE_PANE_MODULE(SoftwareUpdatePane)

#include "moc_SoftwareUpdatePane.cpp"
