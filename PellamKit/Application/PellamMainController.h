#pragma once
// The kit's application controller, between the framework's QVXMainController and the
// program's MainController: the one instance (made once), the component scan and the known
// applications at start-up, the watch on launches and quits of applications, and the first-run
// seeding of the known applications.
#include "Application/QVXMainController.h"

#include "Foundation/NotificationCenter.h"
#include "Foundation/ObserverRegistrations.h"
#include "MacToolboxLib/CFileSpec.h"

#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <vector>

class CAppleScriptComponent;
class QFileSystemWatcher;
class PellamAppMenuIconLoader;
namespace AppKit {
class MenuItem;
class ValidatedItem;
}

// The defaults key of the persisted known applications.
inline const QString kPrefKnownDictionaries = QStringLiteral("PrefKnownDictionaries");

class PellamMainController : public QVXMainController {
    Q_OBJECT
public:
    // Raises an internal-consistency failure "PellamMainController already instanciated"
    // when one exists. Scans the scripting components and loads the known applications.
    explicit PellamMainController(QObject* parent = nullptr);
    ~PellamMainController() override;

    static PellamMainController* instance();

    // True from applicationDidFinishLaunching on (a quit in progress clears it).
    bool isRunning() const { return m_isRunning; }
    void setRunning(bool running) { m_isRunning = running; }

    // How often the known applications, and the running applications, changed since start-up;
    // the application menus rebuild when these move.
    int knownApplicationsChangeCount() const { return m_knownApplicationsChanges; }
    int runningApplicationsChangeCount() const { return m_runningApplicationsChanges; }

    // The component scan and the load of the known applications from the defaults.
    static void ScanComponentsAndLoadKnownApplications();

    // The installed applications the first run makes known, in order (the ones not found are
    // left out).
    static std::vector<CFileSpec> FirstRunApplications();

    void applicationDidFirstRun(QObject* sender) override;

    // --- The shared AppleScript component (PellamAppleScriptComponent.cpp) --------------------
    // The program's own instance of the default AppleScript component, opened on first use and
    // kept for the rest of the process; -1762 is thrown when none opens (the next call tries
    // again). It takes no lock itself.
    static CAppleScriptComponent& appleScriptComponent();

public slots:
    virtual void applicationDidFinishLaunching(QObject* sender);

    // --- Application lists and dictionary menus (PellamMainController_Menus.cpp) -----------
public:
    // A launch or quit of an application: both lists rebuild on their next use.
    void runningApplicationsDidChange();
    // Entries of the running list, and of the known list (both lists refreshed first).
    int countRunningApplications();
    int countNonRunningApplications();
    // The two menus the controller fills as they open; `fixedItems` of the Open Dictionary
    // menu stay as they are, the application part follows them behind a separator.
    void setOpenDictionaryMenu(QMenu* menu, int fixedItems);
    void setPasteTellMenu(QMenu* menu);
    QMenu* openDictionaryMenu() const { return mOpenDictionaryMenu; }
    QMenu* pasteTellMenu() const { return mPasteTellMenu; }
    int openDictionaryItems() const { return mOpenDictionaryItems; }
    // The item count of either menu; 0 for any other.
    int numberOfItemsInMenu(QMenu* menu);
    // Fills the item at `index` of either menu; false for any other menu.
    bool updateMenuItem(QMenu* menu, QAction* item, int index);
    // Brings the menu to its count and fills every item (what opening it does).
    void fillApplicationMenu(QMenu* menu);
    // Fills `item` for `position` of the application part (header, running, header, known).
    // A selection naming the item's application checks it.
    static void updateDictionaryMenu(AppKit::MenuItem* item, int position, const QString& action,
                                     const CFileSpec* selection);
    // Fills `menu` with the whole application part (the editor's Paste Tell submenu, a
    // script's default-target menu).
    static void fillApplicationPart(QMenu* menu, const QString& action, const CFileSpec* selection = nullptr);
    // Text attributes of uncompiled AppleScript source, from the shared component's style 0;
    // empty until first built.
    QVariantMap uncompiledTextAttributes() const { return mUncompiledAttributes; }
    void appleScriptFormattingDidChange();
    // The worker that loads the menus' application icons off the main thread.
    PellamAppMenuIconLoader* iconLoader();

    // --- Open Dictionary commands (PellamMainController_OpenDictionary.cpp) ----------------
public:
    // The POSIX paths chosen in the Open Dictionary panel; empty when cancelled. A failure to
    // find the first starting folder is thrown as `long`.
    QStringList chooseApplications();
    // Whether an open panel of the controller lists `path`: the Open Dictionary panel lists
    // the Finder, scripting additions, scriptable applications, sdef files and folders.
    virtual bool panelShouldShowFilename(QObject* panel, const QString& path) const;
    // The Open Dictionary panel while it runs, else null.
    QObject* openDictPanel() const { return mOpenDictPanel; }
    // Where the panel starts next.
    static QString openDictionaryFolder();
    bool validateMenuItem(AppKit::ValidatedItem& item) override;
public slots:
    void doOpenDictionary(QObject* sender);
    void doOpenAppleScriptDict(QObject* sender);
    void doOpenScriptingAdditionsDict(QObject* sender);
    void doDockOpenDictionary(QObject* sender);
private:
    void noteQuitApplications();
    QPointer<QMenu> mOpenDictionaryMenu;
    QPointer<QMenu> mPasteTellMenu;
    QPointer<QObject> mOpenDictPanel;
    QVariantMap mUncompiledAttributes;
    int mOpenDictionaryItems = 0;
    PellamAppMenuIconLoader* mIconLoader = nullptr;
    Foundation::ObserverToken m_formattingToken;
    // --- end of application lists, dictionary menus and Open Dictionary commands -----------

signals:
    void runningApplicationsChanged();

private:
    void dictionaryApplicationsChanged();

    QFileSystemWatcher* m_processWatcher = nullptr;
    bool m_isRunning = false;
    int m_knownApplicationsChanges = 0;
    int m_runningApplicationsChanges = 0;
    Foundation::ObserverRegistrations m_observations{this};
};
