// The kit controller's commands that open dictionary windows: the Open Dictionary panel
// (which lists only items with a scripting dictionary, and folders to go through), the
// dictionary of the front application from the Dock menu, the AppleScript language's own
// dictionary and the scripting additions' window.
#include "PellamKit/Application/PellamMainController.h"

#include "PellamKit/Application/PellamApplication.h"
#include "PellamKit/Application/PellamDocumentController.h"
#include "PellamKit/DictionaryViewer/ApplicationViewer.h"
#include "services/ApplicationQueries.h"

#include "MacToolboxLib/Applications.h"
#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/FailOSErr.h"
#include "MacToolboxLib/SendAppleEvent.h"

#include "AppKit/Alert.h"
#include "AppKit/DocumentController.h"
#include "AppKit/FilePanel.h"
#include "AppKit/Exceptions.h"
#include "AppKit/MainMenu.h"
#include "AppleEvents/AEDataModel.h"
#include "CarbonCore/MacErrors.h"
#include "Files/Aliases.h"
#include "Files/Files.h"
#include "Files/Folders.h"
#include "Processes/LaunchServices.h"
#include "Processes/Processes.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>

namespace {

const QString kKitTable = QStringLiteral("PellamKit");

QString& LastFolder()
{
    static QString folder;
    return folder;
}

// Lists what the controller's panel filter lets through; the way into the folder shown is
// always kept.
class OpenDictionaryFilter : public QSortFilterProxyModel {
public:
    OpenDictionaryFilter(QFileDialog* panel, PellamMainController* controller)
        : QSortFilterProxyModel(panel), m_panel(panel), m_controller(controller)
    {
    }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override
    {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (!files || !m_controller)
            return true;
        const QModelIndex index = files->index(sourceRow, 0, sourceParent);
        const QString path = files->filePath(index);
        // Folders above the one shown lead to it.
        const QString shown = m_panel->directory().absolutePath();
        if (files->isDir(index) && (shown == path || shown.startsWith(path + QLatin1Char('/'))))
            return true;
        return m_controller->panelShouldShowFilename(m_panel, path);
    }

private:
    QFileDialog* m_panel;
    QPointer<PellamMainController> m_controller;
};

// The front process's application; false when there is none or it has no bundle location.
bool FrontApplication(CFileSpec& application)
{
    ProcessSerialNumber front{};
    FSRef location;
    if (GetFrontProcess(&front) != noErr || GetProcessBundleLocation(&front, &location) != noErr)
        return false;
    application = CFileSpec(location);
    return true;
}

}  // namespace

QString PellamMainController::openDictionaryFolder()
{
    return LastFolder();
}

QStringList PellamMainController::chooseApplications()
{
    // Applications are packages: choosing one opens its dictionary instead of going into it.
    AppKit::FilePanel panel;
    panel.setObjectName(QStringLiteral("OpenDictionaryPanel"));
    mOpenDictPanel = &panel;
    if (LastFolder().isEmpty()) {
        FSRef applications;
        if (const OSErr status = FSFindFolder(kLocalDomain, kApplicationsFolderType, true, &applications); status != noErr) {
            mOpenDictPanel = nullptr;
            throw long(status);
        }
        LastFolder() = QString::fromStdString(CFileSpec(applications).GetPath());
    }
    panel.setOption(QFileDialog::DontUseNativeDialog, true);
    panel.setFileMode(QFileDialog::ExistingFiles);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setWindowTitle(PellamLocalizedString(QStringLiteral("OpenDictionary"), kKitTable, tr("Open Dictionary")));
    panel.setLabelText(QFileDialog::LookIn,
                       PellamLocalizedString(QStringLiteral("OpenDictMessage"), kKitTable,
                                             tr("Choose applications or dictionary files:")));
    panel.setProxyModel(new OpenDictionaryFilter(&panel, this));
    panel.setDirectory(LastFolder());
    const bool confirmed = panel.exec() == QDialog::Accepted;
    QStringList chosen;
    if (confirmed)
        chosen = panel.chosenFiles();
    // The folder the user was looking at, whatever the outcome.
    LastFolder() = panel.directory().absolutePath();
    mOpenDictPanel = nullptr;
    return chosen;
}

bool PellamMainController::panelShouldShowFilename(QObject* panel, const QString& path) const
{
    if (!panel || panel != mOpenDictPanel || path.isEmpty())
        return true;
    // Only what can be read without waiting is looked into (MayReadListedItem).
    if (!AppKit::MayReadListedItem(path))
        return false;
    try {
        FSRef item;
        const QByteArray bytes = QFile::encodeName(path);
        if (FSPathMakeRef(reinterpret_cast<const UInt8*>(bytes.constData()), &item, nullptr) != noErr)
            return false;
        Boolean isFolder = false;
        Boolean wasAlias = false;
        if (FSResolveAliasFileWithMountFlags(&item, true, &isFolder, &wasAlias, kResolveAliasFileNoUI) != noErr)
            return false;
        OSType type = 0;
        OSType creator = 0;
        GetFileTypeAndCreator(&item, &type, &creator);
        if (type == FOUR_CHAR_CODE("FNDR") || type == FOUR_CHAR_CODE("osax"))
            return true;
        if (type == FOUR_CHAR_CODE("APPL"))
            return AcceptsAppleEvents(item);
        if (QFileInfo(path).suffix() == QLatin1String("sdef"))
            return true;
        LSItemInfoRecord info;
        if (LSCopyItemInfoForRef(&item, kLSRequestBasicFlagsOnly, &info) != noErr)
            return false;
        // A package is never entered; a plain folder is, to find what is inside.
        if (info.flags & kLSItemInfoIsPackage)
            return false;
        return (info.flags & kLSItemInfoIsContainer) != 0;
    } catch (...) {
        return false;
    }
}

void PellamMainController::doOpenDictionary(QObject*)
{
    QStringList paths;
    try {
        paths = chooseApplications();
    } catch (long) {
        return;
    }
    if (paths.isEmpty())
        return;
    auto* documents = qobject_cast<PellamDocumentController*>(AppKit::App()->documentController());
    if (!documents)
        AppKit::RaiseFailure(QStringLiteral("PellamKit/Application/PellamMainController_OpenDictionary.cpp"), __LINE__,
                             QStringLiteral("Invalid parameter not satisfying: %1")
                                 .arg(QStringLiteral("[docController isKindOfClass:[PellamDocumentController class]]")));
    for (const QString& path : paths) {
        // A path that names no item ends the command; what opened stays open.
        CFileSpec file;
        try {
            file = CFileSpec(QUrl::fromLocalFile(path));
        } catch (long) {
            return;
        }
        try {
            documents->openDictionaryFromFileSpec(file, true);
        } catch (const AppKit::Exception&) {
            // This one could not be opened; the others still are.
        }
    }
}

void PellamMainController::doOpenAppleScriptDict(QObject*)
{
    const QString path = QString::fromStdString(Files::PlatformRoot())
                         + QStringLiteral("/System/Library/Components/AppleScript.component/Contents/Resources/AppleScript.sdef");
    AppKit::DocumentController* documents = AppKit::App()->documentController();
    if (!documents)
        return;
    QString error;
    // A dictionary opens in a window of its own and no document comes back; only a reason
    // given means it failed.
    if (documents->openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true, &error) || error.isEmpty())
        return;
    AppKit::Alert alert;
    alert.setMessageText(PellamLocalizedString(QStringLiteral("OpenDictionaryFailed"), kKitTable,
                                               tr("The AppleScript dictionary could not be opened.")));
    alert.setInformativeText(error);
    alert.addButtonWithTitle(PellamLocalizedString(QStringLiteral("OK"), kKitTable, tr("OK")));
    alert.runModal();
}

void PellamMainController::doOpenScriptingAdditionsDict(QObject*)
{
    if (ScriptingAdditionsViewer* viewer = ScriptingAdditionsViewer::scriptingAdditionsViewer())
        viewer->showWindow(this);
}

void PellamMainController::doDockOpenDictionary(QObject*)
{
    CFileSpec application;
    if (!FrontApplication(application))
        return;
    try {
        CAEDesc file;
        file.Set(typeFSRef, static_cast<const FSRef*>(&application), sizeof(FSRef));
        const QVX::CAEParameter direct(keyDirectObject, &file);
        // Queued to the program itself: the ordinary open path opens the dictionary window.
        QVX::SendEventToAnother(QVX::GetSelfAddress(), kAENoReply, kCoreEventClass, kAEOpenDocuments, &direct);
    } catch (long status) {
        if (status != errAEEventNotHandled)
            return;
    }
    ActivateThisApplication(false);
}

bool PellamMainController::validateMenuItem(AppKit::ValidatedItem& item)
{
    if (item.action() != QLatin1String("doDockOpenDictionary:"))
        return QVXMainController::validateMenuItem(item);
    auto* menuItem = dynamic_cast<AppKit::MenuItem*>(&item);
    try {
        CFileSpec application;
        if (!FrontApplication(application))
            throw long(procNotFound);
        const QString name = QString::fromStdU16String(application.GetDisplayName());
        const bool scriptable = AcceptsAppleEvents(application);
        if (menuItem)
            menuItem->setTitle(scriptable ? PellamLocalizedString(QStringLiteral("OpenXDictionary"), kKitTable,
                                                                  tr("Open %1 Dictionary")).arg(name)
                                          : PellamLocalizedString(QStringLiteral("XNotScriptable"), kKitTable,
                                                                  tr("%1 Is Not Scriptable")).arg(name));
        return scriptable;
    } catch (...) {
        if (menuItem)
            menuItem->setTitle(PellamLocalizedString(QStringLiteral("OpenDictionary"), kKitTable, tr("Open Dictionary")));
        return false;
    }
}
