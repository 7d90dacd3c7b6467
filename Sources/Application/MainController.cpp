#include "Application/MainController.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "AppKit/DocumentController.h"
#include "Application/AppleEventHandlers.h"
#include "Application/Defaults.h"
#include "Application/MenuKeysHooks.h"
#include "Application/DictionaryTellHook.h"
#include "DictionaryViewer/ApplicationViewer.h"
#include "DictionaryViewer/DictionaryBrowserView.h"
#include "Application/PreferencesHook.h"
#include "Application/ProjectDocument.h"
#include "Application/ScriptInteraction.h"
#include "Application/QVXWindow.h"
#include "Application/TLDocumentController.h"
#include "CarbonCore/Gestalt.h"
#include "Files/Folders.h"
#include "Foundation/Bundle.h"
#include "Foundation/CaughtFailure.h"
#include "Foundation/NotificationCenter.h"
#include "ScriptDocument/ScriptDocument.h"
#include "MacToolboxLib/Applications.h"
#include "MacToolboxLib/FailOSErr.h"
#include "MacToolboxLib/Folders.h"
#include "MacToolboxLib/SendAppleEvent.h"
#include "languages/DebuggingComponentInstallation.h"
#include "monitors/ManifestListModel.h"
#include "services/ApplicationServices.h"
#include "services/FolderHelpers.h"
#include "PellamKit/Application/PellamDocumentController.h"
#include "ValueView.h"
#include "explorer/CClassReferenceItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>


MainController* gMainController = nullptr;

namespace {

// The document controller is made before anything else of start-up, the kit's and the
// framework's initialisation included; the controller adopts it once it exists.
TLDocumentController* sEarlyDocumentController = nullptr;

QObject* PrepareStartUp(QObject* parent)
{
    // 0. The scripting lock and the type names values show (a real reads "real ('doub')").
    InitApplicationServices();
    // 1. The script document controller: the first one made, so the shared one.
    auto* documents = new TLDocumentController;
    if (const auto bundle = Foundation::Bundle::MainBundle())
        documents->loadDocumentTypes(bundle->InfoDictionary());
    AppKit::Application* application = AppKit::App();
    if (application && AppKit::DocumentController::sharedIfMade() == documents)
        application->setDocumentController(documents);
    sEarlyDocumentController = documents;
    // 2. The debugging component, before any scripting component is used.
    InstallDebuggingComponent();
    return parent;
}

// Systems before 10.4 are refused.
constexpr SInt32 kOldestSupportedSystem = 0x1040;

// The preference panes' requests for help, and the actions that answer them.
const struct {
    const char* notification;
    const char* action;
} kHelpRequests[] = {
    {"QVX_SoftwareUpdateHelpNotification", "doSoftwareUpdateHelp:"},
    {"kMenuKeysHelpNotification", "doKeyBindingsHelp:"},
    {"QVX_TextCorrectionHelpNotification", "doTextCorrectionHelp:"},
    {"kDictionaryHelpNotification", "doDictionaryHelp:"},
    {"kAppleScriptSettingsHelpNotification", "doAppleScriptFormattingHelp:"},
};

}  // namespace

MainController::MainController(QObject* parent) : PellamMainController(PrepareStartUp(parent))
{
    m_documentController = sEarlyDocumentController;
    sEarlyDocumentController = nullptr;
    if (m_documentController)
        m_documentController->setParent(this);
    InstallPreferencesHook();
    InstallMenuKeysHooks();
    InstallDictionaryTellHook();
    // The scripting additions' terms are there for completion from the start, not only once a
    // dictionary window or palette has asked for them (they are read when first wanted).
    InstallScriptingAdditionsFactory();
    // The value outlines and the manifest open dictionary windows, and the value views show
    // object specifiers as the explorer's live rows, though all lie below the dictionary viewer
    // and the explorer.
    PellamDocumentController::installDictionaryWindowOpeners();
    // The manifest sheet, below the dictionary viewer too, draws a command as its windows do.
    ManifestListModel::setCommandIconSource(&DictionaryCommandIcon);
    ValueView::setSpecifierRowMaker(&CClassReferenceItem::MakeSpecifierRow);
    InstallScriptInteraction();
    RegisterScriptDocumentClasses();
    RegisterProjectDocumentClass();

    SInt32 system = 0;
    if (Gestalt(gestaltSystemVersion, &system) != noErr || system < kOldestSupportedSystem) {
        AppKit::Alert* alert = AppKit::Alert::withMessage(
            tr("Unsupported Mac OS Version"), tr("Quit"), QString(), QString(),
            tr("This version of Traceleaf requires Mac OS X 10.4 or later, to operate properly."));
        alert->setAlertStyle(AppKit::Alert::Style::Critical);
        alert->runModal();
        delete alert;
        if (AppKit::Application* application = AppKit::App())
            application->performDeferred([application] { application->terminate(application); });
        return;
    }

    RegisterApplicationDefaults();
    gMainController = this;

    if (AppKit::Application* application = AppKit::App())
        application->setDelegate(this);

    // Waits for replies from processes that have gone away end every five seconds.
    m_deadEventTimer = new QTimer(this);
    m_deadEventTimer->setInterval(5000);
    connect(m_deadEventTimer, &QTimer::timeout, this, &MainController::deadAppleEventTimerDidFire);
    m_deadEventTimer->start();

    observeHelpRequests();

    // The program's Apple-event handlers; the first failure ends start-up with its status.
    if (const OSErr status = InstallAppleEventHandlers(this))
        throw long(status);

    // The scan and the known applications again, now that the handlers are in place.
    ScanComponentsAndLoadKnownApplications();
    SeedSupportFolder();
    m_startedUp = true;
}

MainController::~MainController()
{
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
    if (gMainController == this)
        gMainController = nullptr;
}

void MainController::observeHelpRequests()
{
    for (const auto& request : kHelpRequests) {
        const QString action = QString::fromLatin1(request.action);
        Foundation::NotificationCenter::defaultCenter().addObserver(
            this, QString::fromLatin1(request.notification), nullptr, [this, action](const Foundation::Notification&) {
                if (AppKit::Application* application = AppKit::App())
                    application->sendAction(action, this, this);
            });
    }
}

void MainController::deadAppleEventTimerDidFire()
{
    QVX::WatchForDeadEvents();
}

const QStringList& MainController::SupportFolderSeeds()
{
    static const QStringList seeds{QStringLiteral("Scripts"), QStringLiteral("Script Libraries"),
                                   QStringLiteral("Clippings")};
    return seeds;
}

void MainController::SeedSupportFolder()
{
    try {
        CFileSpec support;
        FailOSErr(FSFindFolder(kUserDomain, kApplicationSupportFolderType, kCreateFolder, &support));
        const QString name = QString::fromStdU16String(GetApplicationName());
        if (name.isEmpty())
            return;
        const QString folder = QString::fromStdString(support.GetPath()) + QLatin1Char('/') + name;
        if (!QDir().mkpath(folder))
            return;
        const auto bundle = Foundation::Bundle::MainBundle();
        for (const QString& seed : SupportFolderSeeds()) {
            try {
                // An item of that name, even an empty folder, is the user's and stays as it is.
                if (QFileInfo::exists(folder + QLatin1Char('/') + seed) || QFileInfo(folder + QLatin1Char('/') + seed).isSymLink())
                    continue;
                const CFileSpec made = MakeInSupportFolder(seed.toStdU16String());
                if (!bundle)
                    continue;
                const QString source = bundle->BundlePath() + QStringLiteral("/Contents/ApplicationSupport/") + seed;
                if (!QFileInfo(source).isDir())
                    continue;
                CopyFolderContents(CFileSpec(QUrl::fromLocalFile(source)), made);
            } catch (...) {
                // Only this folder is skipped.
                Foundation::LogCaughtFailure(QStringLiteral("A folder of the program's support files was not seeded"));
            }
        }
    } catch (...) {
        // Without a support folder nothing is seeded.
        Foundation::LogCaughtFailure(QStringLiteral("The program's support folder was not seeded"));
    }
}

void MainController::awakeFromNib()
{
    // The framework's awake: the first-run or the version-change hook.
    PellamMainController::awakeFromNib();
    // The menus the interface provides, with the Scripts menu and its controller.
    buildMainMenu();
}

void MainController::applicationDidChangeVersion(QObject*)
{
    // Converted dictionaries of the previous version are not trusted: the whole cache goes.
    try {
        const QString caches = QString::fromStdString(GetCacheFolder().GetPath());
        QDir folder(caches);
        if (caches.isEmpty() || !folder.exists())
            return;
        for (const QFileInfo& item : folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            if (item.isDir() && !item.isSymLink())
                QDir(item.absoluteFilePath()).removeRecursively();
            else
                QFile::remove(item.absoluteFilePath());
        }
    } catch (...) {
        Foundation::LogCaughtFailure(QStringLiteral("The program's caches were not wholly emptied"));
    }
}

void MainController::applicationWillFinishLaunching(QObject* sender)
{
    WrapStandardEventHandlers(this);
    PellamMainController::applicationWillFinishLaunching(sender);
}

void MainController::applicationDidFinishLaunching(QObject* sender)
{
    PellamMainController::applicationDidFinishLaunching(sender);
    // Start-up measurements ask the program to leave once it is up.
    if (qEnvironmentVariableIsSet("TRACELEAF_QUIT_WHEN_LAUNCHED"))
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    // The previous run's windows come back just after launch, as the preferences ask.
    m_launchFinished = true;
    QPointer<MainController> self(this);
    AppKit::App()->performDeferred([self] {
        if (self)
            self->restoreOpenDocuments();
    }, 0.01);
}

#include "moc_MainController.cpp"
