/*
 * Sets up the single application controller and counts changes of the known and the running
 * applications. Construction registers for the model's notices, watches the process registry's
 * folder, then publishes the instance and loads the known applications; a failure in that last
 * step withdraws the instance again. The first run looks up a fixed set of applications, adds them
 * to the model and stores the model's list under the defaults key that later starts load from.
 */
#include "PellamKit/Application/PellamMainController.h"

#include "AppKit/Exceptions.h"
#include "Foundation/UserDefaults.h"
#include "MacToolboxLib/Applications.h"
#include "Processes/ProcessRegistry.h"
#include "languages/ApplicationModel.h"

#include <QFileSystemWatcher>

namespace {

PellamMainController* sInstance = nullptr;

}  // namespace

PellamMainController::PellamMainController(QObject* parent) : QVXMainController(parent)
{
    // Comes before any registration, so a refused second controller leaves the first one, and the
    // model's sender, untouched.
    if (sInstance)
        AppKit::RaiseFailure(QStringLiteral("PellamKit/Application/PellamMainController.cpp"), __LINE__,
                             QStringLiteral("PellamMainController already instanciated"));
    // The application model posts its changes with the controller as sender.
    m_observations.add(kAppModelApplicationsChanged, this,
                       [this](const Foundation::Notification&) { dictionaryApplicationsChanged(); });

    // Launches and quits of applications show as entries coming and going in the process
    // registry's folder.
    const QString registry = Processes::Registry::Folder();
    // Without a registry folder there is no watcher, and the running count moves only through
    // runningApplicationsDidChange().
    if (!registry.isEmpty()) {
        m_processWatcher = new QFileSystemWatcher(QStringList{registry}, this);
        connect(m_processWatcher, &QFileSystemWatcher::directoryChanged, this, [this] {
            // Counted before the signal goes out, so a slot that reads the count already gets the
            // new value.
            ++m_runningApplicationsChanges;
            emit runningApplicationsChanged();
        });
    }

    // A controller whose construction fails is not left behind as the one controller, nor as
    // the sender of the model's notices.
    sInstance = this;
    gApplicationModel.SetApplicationsChangedObject(this);
    try {
        ScanComponentsAndLoadKnownApplications();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the pointer has
        // to be cleared here before the exception goes on.
        sInstance = nullptr;
        gApplicationModel.SetApplicationsChangedObject(nullptr);
        throw;
    }
}

PellamMainController::~PellamMainController()
{
    if (sInstance == this)
        sInstance = nullptr;
}

PellamMainController* PellamMainController::instance()
{
    return sInstance;
}

void PellamMainController::ScanComponentsAndLoadKnownApplications()
{
    gApplicationModel.ScanOSAComponents();
    gApplicationModel.LoadKnownApplications(
        Foundation::UserDefaults::standardUserDefaults().arrayForKey(kPrefKnownDictionaries));
}

void PellamMainController::dictionaryApplicationsChanged()
{
    // Only counts, with no signal: users of the known list notice a change by comparing
    // knownApplicationsChangeCount() with the value they last saw.
    ++m_knownApplicationsChanges;
}

void PellamMainController::applicationDidFinishLaunching(QObject*)
{
    m_isRunning = true;
}

std::vector<CFileSpec> PellamMainController::FirstRunApplications()
{
    std::vector<CFileSpec> found;
    auto byIdentifier = [&found](const char* identifier) {
        CFileSpec application;
        // A failed lookup comes back as a code, so a missing application is skipped and the search
        // goes on.
        if (FindApplicationNoThrow(QString::fromLatin1(identifier), application) == noErr)
            found.push_back(application);
    };
    auto bySignature = [&found](OSType signature) {
        CFileSpec application;
        const bool ok = FindApplicationNoThrow(signature, application) == noErr;
        if (ok)
            found.push_back(application);
        // The answer lets the database loop below stop at its first hit; the other signature loop
        // ignores it.
        return ok;
    };
    for (const char* identifier :
         {"com.apple.finder", "com.apple.systemevents", "com.apple.Safari", "com.apple.iTunes", "com.apple.iChat",
          "com.apple.iCal", "com.apple.FontBook", "com.apple.AddressBook", "com.apple.mail", "com.apple.DVDPlayer",
          "com.apple.iDVD", "com.apple.garageband", "com.apple.iPhoto", "com.apple.iWeb", "com.apple.isync",
          "com.apple.iWork.Keynote", "com.apple.iWork.Pages", "com.apple.quicktimeplayer", "com.apple.AddressBook",
          "com.adobe.illustrator", "com.adobe.Photoshop", "com.adobe.InDesign", "com.quark.QuarkXPress",
          "com.roxio.Toast", "com.fetchsoftworks.Fetch", "com.barebones.bbedit", "com.barebones.textwrangler",
          "com.barebones.mailsmith", "com.omnigroup.OmniGrafflePro", "com.omnigroup.OmniGraffle",
          "com.omnigroup.OmniOutlinerPro", "com.omnigroup.OmniOutliner", "com.Kemb.Velunia"})
        byIdentifier(identifier);
    for (OSType signature : {FOUR_CHAR_CODE("OPIM"), FOUR_CHAR_CODE("XCEL"), FOUR_CHAR_CODE("MSWD")})
        bySignature(signature);
    // Only the newest of the database applications found.
    for (OSType signature : {FOUR_CHAR_CODE("FMP9"), FOUR_CHAR_CODE("FMP8"), FOUR_CHAR_CODE("FMP7"),
                             FOUR_CHAR_CODE("FMP6"), FOUR_CHAR_CODE("FMP5")}) {
        // The signatures run from newest to oldest. With FMP8 and FMP6 installed, FMP9 fails, FMP8
        // is added and ends the loop, and FMP6 is never looked up.
        if (bySignature(signature))
            break;
    }
    for (const char* identifier : {"com.quorvex.Traceleaf4", "com.quorvex.Durmetic", "com.quorvex.Velunia5"})
        byIdentifier(identifier);
    return found;
}

void PellamMainController::applicationDidFirstRun(QObject* sender)
{
    QVXMainController::applicationDidFirstRun(sender);
    gApplicationModel.AddKnownApplications(FirstRunApplications());
    auto& defaults = Foundation::UserDefaults::standardUserDefaults();
    // Stores what the model holds after the addition, not the list just found, in the form
    // LoadKnownApplications() is given at the next start.
    defaults.setArray(kPrefKnownDictionaries, gApplicationModel.SaveKnownApplications());
    defaults.synchronize();
}

#include "moc_PellamMainController.cpp"
