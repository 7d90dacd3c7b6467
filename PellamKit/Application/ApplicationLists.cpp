#include "PellamKit/Application/ApplicationLists.h"

#include "PellamKit/Application/PellamMainController.h"
#include "languages/ApplicationModel.h"
#include "services/ApplicationQueries.h"

#include "MacToolboxLib/FinderOrder.h"
#include "MacToolboxLib/IconCache.h"
#include "Files/Folders.h"
#include "Processes/IconServices.h"
#include "Processes/ProcessRegistry.h"
#include "Processes/Processes.h"

#include "Foundation/CaughtFailure.h"

#include "CarbonCore/TryOr.h"

#include <QPointer>

#include <algorithm>

namespace {

// The processes of the running list as they were met, to notice one that ended without its
// registry entry going (a killed process leaves a stale entry, and no folder change).
struct RunningProcess {
    pid_t pid = 0;
    qint64 startTime = 0;
};

// Counters belong to one controller: lists built under another one are rebuilt.
struct RunningList {
    QPointer<PellamMainController> builtFor;
    std::vector<CFileSpec> files;
    std::vector<RunningProcess> processes;
    int builtAt = -1;
};

struct KnownList {
    QPointer<PellamMainController> builtFor;
    std::vector<CFileSpec> files;
    int builtAtRunning = -1;
    int builtAtKnown = -1;
};

RunningList& Running()
{
    static RunningList list;
    return list;
}

KnownList& Known()
{
    static KnownList list;
    return list;
}

TCLString DisplayName(const CFileSpec& file)
{
    return file.GetDisplayName();
}

// A listed process that no longer runs counts as the quit it is.
void NoteEndedProcesses(PellamMainController* controller)
{
    for (const RunningProcess& process : Running().processes) {
        if (!Processes::Registry::IsAlive(process.pid, process.startTime)) {
            controller->runningApplicationsDidChange();
            return;
        }
    }
}

}  // namespace

void InsertSortedByDisplayName(std::vector<CFileSpec>& list, const CFileSpec& file)
{
    const TCLString name = DisplayName(file);
    const auto at = std::upper_bound(list.begin(), list.end(), name, [](const TCLString& key, const CFileSpec& entry) {
        return CompareLikeTheFinder(key, DisplayName(entry)) < 0;
    });
    list.insert(at, file);
}

bool ContainsDisplayName(const std::vector<CFileSpec>& list, const TCLString& name)
{
    const auto at = std::lower_bound(list.begin(), list.end(), name, [](const CFileSpec& entry, const TCLString& key) {
        return CompareLikeTheFinder(DisplayName(entry), key) < 0;
    });
    return at != list.end() && CompareLikeTheFinder(DisplayName(*at), name) == 0;
}

const std::vector<CFileSpec>& GetRunningScriptableApplications()
{
    RunningList& list = Running();
    PellamMainController* controller = PellamMainController::instance();
    if (controller) {
        NoteEndedProcesses(controller);
        if (list.builtFor == controller && controller->runningApplicationsChangeCount() <= list.builtAt)
            return list.files;
    }
    list.files.clear();
    list.processes.clear();
    ProcessSerialNumber psn{0, kNoProcess};
    while (GetNextProcess(&psn) == noErr) {
        try {
            FSRef location;
            if (GetProcessBundleLocation(&psn, &location) != noErr)
                continue;
            if (!AcceptsAppleEvents(location))
                continue;
            InsertSortedByDisplayName(list.files, CFileSpec(location));
            pid_t pid = 0;
            if (GetProcessPID(&psn, &pid) == noErr)
                list.processes.push_back({pid, Processes::Registry::StartTime(pid)});
        } catch (...) {
            // A process that cannot be examined is left out.
            Foundation::LogCaughtFailure(QStringLiteral("A running application could not be examined; it is left out of the list"));
        }
    }
    list.builtFor = controller;
    if (controller)
        list.builtAt = controller->runningApplicationsChangeCount();
    return list.files;
}

const std::vector<CFileSpec>& GetKnownApplications()
{
    const std::vector<CFileSpec>& running = GetRunningScriptableApplications();
    KnownList& list = Known();
    PellamMainController* controller = PellamMainController::instance();
    if (controller && list.builtFor == controller && controller->runningApplicationsChangeCount() <= list.builtAtRunning
        && controller->knownApplicationsChangeCount() <= list.builtAtKnown)
        return list.files;
    list.files.clear();
    for (const auto& [key, dictionary] : gApplicationModel.GetKnownApplications()) {
        try {
            const CFileSpec file = dictionary ? CFileSpec(dictionary->GetFileSpec()) : key;
            // Known and running by name counts as running, whatever the file.
            if (ContainsDisplayName(running, DisplayName(file)))
                continue;
            OSType type = 0;
            OSType creator = 0;
            GetFileTypeAndCreator(&file, &type, &creator);
            if (type != FOUR_CHAR_CODE("APPL"))
                continue;
            InsertSortedByDisplayName(list.files, file);
        } catch (...) {
            // An entry that cannot be examined is left out.
            Foundation::LogCaughtFailure(QStringLiteral("A known application could not be examined; it is left out of the list"));
        }
    }
    list.builtFor = controller;
    if (controller) {
        list.builtAtRunning = controller->runningApplicationsChangeCount();
        list.builtAtKnown = controller->knownApplicationsChangeCount();
    }
    return list.files;
}

QImage ApplicationIcon16(const CFileSpec& application)
{
    const QImage image = TryOr(QImage(), [&] { return QVX::gIconCache.GetIcon16(application); });
    // The cache hands out shared copies of one image per icon, so its question mark is known
    // by the image's key.
    IconRef questionMark = nullptr;
    if (!image.isNull()
        && (GetIconRef(kOnSystemDisk, kSystemIconsCreator, kQuestionMarkIcon, &questionMark) != noErr
            || image.cacheKey() != QVX::gIconCache.Image16ForIconRef(questionMark).cacheKey()))
        return image;
    return QVX::gIconCache.GetIcon16(FOUR_CHAR_CODE("macs"), FOUR_CHAR_CODE("APPL"));
}
