// The quit half of the application controller and the reopening of the previous run's windows
// at the next launch.
//
// At quit, unsaved documents have already been reviewed (Save, Don't Save, Cancel) before the
// controller is asked; it then records the open windows under "PrefOpenDocuments", saves the
// known applications, marks itself terminating (script documents then report themselves
// unedited, so nothing asks twice) and closes every document, waiting for those whose running
// or paused script the close stopped. A close-all that does not end with every document
// closed cancels the quit: the flag is cleared again and every autosave stays where it is.
#include "Application/MainController.h"

#include "AppKit/Application.h"
#include "AppKit/Document.h"
#include "AppKit/DocumentController.h"
#include "AppKit/Exceptions.h"
#include "AppKit/Window.h"
#include "AppKit/WindowController.h"
#include "CarbonCore/MacMemory.h"
#include "Files/FileHelpers.h"
#include "Files/Folders.h"
#include "Foundation/CaughtFailure.h"
#include "Foundation/PropertyList.h"
#include "Foundation/SystemLog.h"
#include "Foundation/UserDefaults.h"
#include "MacToolboxLib/Applications.h"
#include "MacToolboxLib/MessageTemplates.h"
#include "MacToolboxLib/NSStringConversions.h"
#include "MacToolboxLib/SAliasHandle.h"
#include "Processes/ProcessRegistry.h"
#include "PellamKit/Application/PellamDocumentController.h"
#include "PellamKit/DictionaryViewer/ApplicationViewer.h"
#include "languages/ApplicationModel.h"
#include "services/FolderHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <exception>
#include <memory>

namespace {

const QString kOpenDocumentsKey = QStringLiteral("PrefOpenDocuments");
const QString kKnownDictionariesKey = QStringLiteral("PrefKnownDictionaries");
const QString kRememberScriptsKey = QStringLiteral("PrefStartupRememberOpenScripts");
const QString kRememberDictsKey = QStringLiteral("PrefStartupRememberOpenDicts");
const QString kStartupCreateNewKey = QStringLiteral("PrefStartupCreateNew");
const QString kRelaunchCreateNewKey = QStringLiteral("PrefRelaunchCreateNew");
const QString kAdditionsViewerOpenKey = QStringLiteral("PrefOSAXViewerOpen");
const QString kScriptEntry = QStringLiteral("script");
const QString kDictionaryEntry = QStringLiteral("dictionary");
const QString kAliasEntry = QStringLiteral("alias");
// How long a quit waits for the runs it stopped to end, as closing a window waits.
constexpr int kRunEndWaitMilliseconds = 10000;

Foundation::UserDefaults& defaults()
{
    return Foundation::UserDefaults::standardUserDefaults();
}

// The bytes of an alias record of the item; throws when none can be made.
QByteArray aliasBytes(const CFileSpec& item)
{
    SAliasHandle alias;
    alias.Make(item);
    const Handle record = reinterpret_cast<Handle>(alias.GetAliasHandle());
    return record ? QByteArray(*record, qsizetype(GetHandleSize(record))) : QByteArray();
}

// The item an alias record's bytes lead to; false when they are no record or it does not
// resolve.
bool resolveAlias(const QVariant& stored, CFileSpec& item)
{
    if (stored.typeId() != QMetaType::QByteArray)
        return false;
    const QByteArray bytes = stored.toByteArray();
    if (bytes.isEmpty())
        return false;
    try {
        SAliasHandle alias;
        alias.Make(bytes.constData(), long(bytes.size()));
        alias.FollowFinderAlias(item, false, nullptr);
        return true;
    } catch (long) {
        return false;
    }
}

// The recorded entries that the start-up settings ask for, in the recorded order. Entries
// that are no dictionary, or are neither kind, are left out.
QList<QVariantMap> wantedEntries()
{
    const bool scripts = defaults().boolForKey(kRememberScriptsKey);
    const bool dictionaries = defaults().boolForKey(kRememberDictsKey);
    QList<QVariantMap> wanted;
    const QVariant stored = defaults().objectForKey(kOpenDocumentsKey);
    if (stored.typeId() != QMetaType::QVariantList)
        return wanted;
    for (const QVariant& item : stored.toList()) {
        if (item.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap entry = item.toMap();
        if ((scripts && entry.contains(kScriptEntry)) || (dictionaries && entry.contains(kDictionaryEntry)))
            wanted.append(entry);
    }
    return wanted;
}

QString describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        return QString::fromLocal8Bit(exception.what());
    } catch (long status) {
        return QString::number(status);
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

// Whether `path` may be deleted as an autosaved item: it lies inside `folder` (both taken as
// the file system resolves them) and is not itself a symbolic link, so nothing outside the
// folder can be reached through one.
bool liesSafelyInside(const QString& path, const QString& folder)
{
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty() || path.isEmpty())
        return false;
    const QFileInfo item(QDir::cleanPath(path));
    if (item.isSymLink() || !item.exists())
        return false;
    const QString parent = QFileInfo(item.absolutePath()).canonicalFilePath();
    if (parent.isEmpty())
        return false;
    return parent == root || parent.startsWith(root + QLatin1Char('/'));
}

}  // namespace

QVariantList MainController::openWindowsRecord(bool saveWindowStates) const
{
    QVariantList entries;
    std::vector<QWidget*> windows = AppKit::App()->orderedWindows();
    std::reverse(windows.begin(), windows.end());
    for (QWidget* window : windows) {
        try {
            AppKit::WindowController* controller = AppKit::WindowController::forWindow(window);
            if (!controller)
                continue;
            if (auto* viewer = qobject_cast<ApplicationViewer*>(controller)) {
                entries.append(QVariantMap{{kDictionaryEntry, true}, {kAliasEntry, aliasBytes(viewer->fileSpec())}});
                if (saveWindowStates)
                    viewer->saveState();
                continue;
            }
            if (auto* viewer = qobject_cast<ScriptingAdditionsViewer*>(controller)) {
                if (saveWindowStates)
                    viewer->saveState();
                continue;
            }
            AppKit::Document* document = controller->document();
            if (!document || !document->fileURL().isLocalFile())
                continue;
            const CFileSpec file(document->fileURL());
            entries.append(QVariantMap{{kScriptEntry, true}, {kAliasEntry, aliasBytes(file)}});
        } catch (...) {
            // A window whose file cannot be referenced is left out; the others are recorded.
            Foundation::LogCaughtFailure(QStringLiteral("A window's file was not recorded for the next start"));
        }
    }
    return entries;
}

int MainController::applicationShouldTerminate(QObject*)
{
    defaults().setArray(kOpenDocumentsKey, openWindowsRecord(true));
    // Whether the scripting additions' window comes back too.
    const bool additionsShown = ScriptingAdditionsViewer::hasScriptingAdditionsViewer() &&
                                ScriptingAdditionsViewer::scriptingAdditionsViewer()->isWindowLoaded() &&
                                ScriptingAdditionsViewer::scriptingAdditionsViewer()->window()->isVisible();
    defaults().setBool(kAdditionsViewerOpenKey, additionsShown);
    defaults().setArray(kKnownDictionariesKey, gApplicationModel.SaveKnownApplications());
    defaults().synchronize();
    setTerminating(true);
    // Every edited document has been asked about already (saved, or its changes given up), so
    // none is asked again: they all close now. A document whose script is running or paused
    // closes only once its run, stopped by the close, has ended: the quit waits for it.
    QList<QPointer<AppKit::Document>> closing;
    if (AppKit::DocumentController* documents = AppKit::App()->documentController()) {
        for (const QPointer<AppKit::Document>& document : QList<QPointer<AppKit::Document>>(
                 documents->documents().cbegin(), documents->documents().cend())) {
            if (document)
                document->close();
        }
        for (AppKit::Document* document : documents->documents())
            closing.append(document);
    }
    if (closing.isEmpty())
        didCloseAllDocuments(true);
    else
        waitForClosingDocuments(closing);
    return AppKit::TerminateLater;
}

void MainController::waitForClosingDocuments(const QList<QPointer<AppKit::Document>>& closing)
{
    // The wait is an object of its own, the context of its connections: ending the wait
    // deletes it and them. It ends once, when every one of the documents has closed, or when
    // one is still open after the time a stopped run is given to end (the quit is cancelled).
    auto* wait = new QObject(this);
    auto ended = std::make_shared<bool>(false);
    const auto check = [this, wait, ended, closing](bool timedOut) {
        if (*ended)
            return;
        AppKit::DocumentController* documents = AppKit::App()->documentController();
        const bool allClosed = std::none_of(closing.cbegin(), closing.cend(), [documents](const QPointer<AppKit::Document>& document) {
            return document && documents && documents->documents().contains(document.data());
        });
        if (!allClosed && !timedOut)
            return;
        *ended = true;
        wait->deleteLater();
        didCloseAllDocuments(allClosed);
    };
    for (const QPointer<AppKit::Document>& document : closing) {
        if (!document)
            continue;
        // Looked at once the close is over, and the ended run has left its call on the main
        // thread.
        connect(document, &AppKit::Document::willClose, wait, [check] { check(false); }, Qt::QueuedConnection);
        connect(document, &QObject::destroyed, wait, [check] { check(false); }, Qt::QueuedConnection);
    }
    QTimer::singleShot(kRunEndWaitMilliseconds, wait, [check] { check(true); });
}

void MainController::didCloseAllDocuments(bool didCloseAll)
{
    if (!didCloseAll) {
        // The documents still open are edited again as far as anyone asks, and keep their
        // autosaved copies.
        setTerminating(false);
        AppKit::App()->replyToApplicationShouldTerminate(false);
        return;
    }
    AppKit::App()->replyToApplicationShouldTerminate(true);
    removeAutosaveFiles();
}

void MainController::applicationWillTerminate(QObject*)
{
    if (!m_launchFinished)
        return;
    defaults().setArray(kKnownDictionariesKey, gApplicationModel.SaveKnownApplications());
    defaults().synchronize();
    m_launchFinished = false;
}

void MainController::removeAutosaveFiles()
{
    FSRef folderRef;
    if (FSFindFolder(kUserDomain, kAutosaveInformationFolderType, kDontCreateFolder, &folderRef) != noErr)
        return;
    const QString folder = FSRefToPath(folderRef);
    if (folder.isEmpty())
        return;
    const QString name = QVX::ToNSString(ReplaceParams(u"^0.plist", GetApplicationBundleID()));
    if (name == QLatin1String(".plist"))
        return;
    const QString infoPath = QDir(folder).filePath(name);
    if (QFileInfo(infoPath).isSymLink())
        return;
    QVariant list;
    if (Foundation::ReadPropertyListFile(infoPath, list) == noErr && list.typeId() == QMetaType::QVariantList) {
        for (const QVariant& item : list.toList()) {
            if (item.typeId() != QMetaType::QVariantMap)
                continue;
            // Another copy of the program that still runs keeps its own autosaved documents.
            const qint64 keeper = item.toMap().value(QStringLiteral("processIdentifier")).toLongLong();
            if (keeper > 0 && keeper != QCoreApplication::applicationPid()
                && Processes::Registry::IsAlive(pid_t(keeper),
                                                item.toMap().value(QStringLiteral("processStartTime")).toLongLong()))
                continue;
            const QVariant location = item.toMap().value(QStringLiteral("autosavedContentsLocation"));
            if (location.typeId() != QMetaType::QVariantMap)
                continue;
            CFileSpec autosaved;
            if (!resolveAlias(location.toMap().value(QStringLiteral("_NSAlias")), autosaved))
                continue;
            const QString path = FSRefToPath(autosaved);
            if (!liesSafelyInside(path, folder))
                continue;
            const OSErr status = FSDeleteObject(&autosaved);
            if (status == fBsyErr)
                FSDeleteContainer(&autosaved);
        }
    }
    QFile::remove(infoPath);
}

void MainController::restoreOpenDocuments()
{
    AppKit::DocumentController* documents = AppKit::App()->documentController();
    if (!documents)
        return;
    for (const QVariantMap& entry : wantedEntries()) {
        try {
            CFileSpec file;
            if (!resolveAlias(entry.value(kAliasEntry), file))
                continue;
            const QUrl url = QUrl::fromLocalFile(FSRefToPath(file));
            if (url.isEmpty() || documents->documentForURL(url) || file.IsInTrash())
                continue;
            // Dictionary windows are no documents: an open one comes to the front again.
            auto* kit = qobject_cast<PellamDocumentController*>(documents);
            if (kit && entry.contains(kDictionaryEntry) && !entry.contains(kScriptEntry)) {
                kit->openDictionaryFromFileSpec(file, true);
                continue;
            }
            QString error;
            documents->openDocumentWithContentsOfURL(url, true, &error);
        } catch (...) {
            // This entry only.
            Foundation::LogCaughtFailure(QStringLiteral("A window recorded at quitting was not opened again"));
        }
    }
    if (defaults().boolForKey(kRememberDictsKey) && defaults().boolForKey(kAdditionsViewerOpenKey)) {
        if (ScriptingAdditionsViewer* viewer = ScriptingAdditionsViewer::scriptingAdditionsViewer())
            viewer->showWindow();
    }
}

bool MainController::applicationShouldOpenUntitledFile(QObject*)
{
    if (m_launchFinished)
        return defaults().boolForKey(kRelaunchCreateNewKey);
    for (const QVariantMap& entry : wantedEntries()) {
        CFileSpec file;
        if (resolveAlias(entry.value(kAliasEntry), file))
            return false;
    }
    return defaults().boolForKey(kStartupCreateNewKey);
}

bool MainController::applicationOpenUntitledFile(QObject*)
{
    return createNewScript() != nullptr;
}

bool MainController::applicationShouldHandleReopen(QObject*, bool)
{
    return defaults().boolForKey(kRelaunchCreateNewKey);
}

QString MainController::applicationOpenFiles(QObject* sender, const QStringList& paths)
{
    if (!m_launchFinished)
        restoreOpenDocuments();
    AppKit::DocumentController* documents = AppKit::App()->documentController();
    // The first file that did not open, in words for the request's sender; the user has been
    // told already, by the document or the dictionary loader, or by the controller's alert.
    QString failure;
    const auto notOpened = [&](const QString& path, const QString& reason) {
        if (!failure.isEmpty())
            return;
        failure = AppKit::DocumentController::cannotOpenMessage(path);
        if (!reason.isEmpty())
            failure += QLatin1Char(' ') + reason;
    };
    for (const QString& path : paths) {
        try {
            const QUrl url = QUrl::fromLocalFile(path);
            if (!documents)
                break;
            if (AppKit::Document* open = documents->documentForURL(url)) {
                if (!open->windowControllers().isEmpty()) {
                    QWidget* window = open->windowControllers().constLast()->window();
                    if (auto* kitWindow = qobject_cast<AppKit::Window*>(window))
                        kitWindow->makeKeyAndOrderFront(this);
                }
                continue;
            }
            QString error;
            if (documents->openDocumentWithContentsOfURL(url, true, &error))
                continue;
            // A dictionary opens in a window of its own, no document; one that cannot be read
            // raises instead.
            const QString type = documents->typeForContentsOfURL(url, nullptr);
            if (error.isEmpty() && PellamDocumentController::dictionaryTypes().contains(type))
                continue;
            notOpened(path, error);
        } catch (const AppKit::Exception& exception) {
            notOpened(path, exception.reason());
        } catch (...) {
            notOpened(path, QString());
            Foundation::SystemLog("-[MainController application: %s openFiles: %s], exception: %s",
                                  sender ? sender->metaObject()->className() : "(null)",
                                  qUtf8Printable(paths.join(QStringLiteral(", "))),
                                  qUtf8Printable(describe(std::current_exception())));
        }
    }
    return failure;
}
