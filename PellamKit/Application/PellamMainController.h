#pragma once
// The kit's application controller, between the framework's QVXMainController and the
// program's MainController: the one instance (made once), the component scan and the known
// applications at start-up, the watch on launches and quits of applications, and the first-run
// seeding of the known applications.
#include "Application/QVXMainController.h"

#include "Foundation/NotificationCenter.h"
#include "MacToolboxLib/CFileSpec.h"

#include <QPointer>

#include <vector>

class QFileSystemWatcher;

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

public slots:
    virtual void applicationDidFinishLaunching(QObject* sender);

signals:
    void runningApplicationsChanged();

private:
    void dictionaryApplicationsChanged();

    Foundation::ObserverToken m_applicationsChangedToken;
    QFileSystemWatcher* m_processWatcher = nullptr;
    bool m_isRunning = false;
    int m_knownApplicationsChanges = 0;
    int m_runningApplicationsChanges = 0;
};
