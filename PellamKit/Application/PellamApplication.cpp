/*
 * Acts as the last stop for menu commands that no window, document or view took.
 * validateMenuItem() gives such items a neutral title and check mark and disables them, while the
 * few commands that work without a window are carried out here: the About panel, a new document
 * without defaults, the event log and the reset of the default window settings. It also handles
 * failures that nobody caught, with an alert for exceptions from the run loop and a log line
 * before the process terminates. Texts go through PellamLocalizedString() or tr().
 */
#include "PellamKit/Application/PellamApplication.h"

#include "AppKit/Alert.h"
#include "AppKit/Document.h"
#include "AppKit/DocumentController.h"
#include "AppKit/Exceptions.h"
#include "AppKit/MainMenu.h"
#include "PellamKit/Application/AboutPanelController.h"
#include "Files/FileHelpers.h"
#include "Files/Files.h"
#include "Files/Sidecars.h"
#include "monitors/EventLogViewer.h"
#include "Foundation/CaughtFailure.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/SystemLog.h"
#include "MacToolboxLib/LocalizedString.h"
#include "MacToolboxLib/NSStringConversions.h"
#include "services/FolderHelpers.h"

#include <QApplication>
#include <QFileInfo>
#include <QDir>
#include <QHash>
#include <exception>

namespace {

const QString kApplicationTable = QStringLiteral("Application");
const QString kKitTable = QStringLiteral("PellamKit");

std::terminate_handler sPreviousTerminate = nullptr;

void LogUncaughtCppException()
{
    // Logs first, since the earlier handler is not expected to return. The abort() below covers
    // the case where there was none, or where it returned after all, because a terminate handler
    // must not return.
    Foundation::SystemLog("uncaught C++ exception");
    if (sPreviousTerminate)
        sPreviousTerminate();
    std::abort();
}

// How the neutral form of an item looks: its title (none: left as it is) and whether its
// check mark is cleared.
struct NeutralForm {
    QString key;
    QString table;
    QString fallback;
    bool clearsCheckMark;
};

const QHash<QString, NeutralForm>& neutralForms()
{
    // Built once, on the first call, and keyed by action name. For example, "doKill:" gets the
    // title "Quit Application" and keeps its check mark, while "doStop:" has an empty key, so its
    // title stays and only the mark is cleared.
    static const QHash<QString, NeutralForm> forms = [] {
        QHash<QString, NeutralForm> table;
        const NeutralForm execute{QStringLiteral("Execute"), kApplicationTable, QStringLiteral("Run"), true};
        const NeutralForm pause{QStringLiteral("Pause"), kApplicationTable, QStringLiteral("Pause"), true};
        const NeutralForm unchangedOff{{}, {}, {}, true};
        table.insert(QStringLiteral("doExecute:"), execute);
        table.insert(QStringLiteral("doDockExecute:"), execute);
        table.insert(QStringLiteral("doPause:"), pause);
        table.insert(QStringLiteral("doDockPause:"), pause);
        table.insert(QStringLiteral("doStop:"), unchangedOff);
        table.insert(QStringLiteral("doDockStop:"), unchangedOff);
        table.insert(QStringLiteral("doKill:"),
                     {QStringLiteral("QuitApplication"), kApplicationTable, QStringLiteral("Quit Application"), false});
        table.insert(QStringLiteral("doActivateOrLaunch:"),
                     {QStringLiteral("ActivateApplication"), kApplicationTable, QStringLiteral("Activate Application"), false});
        table.insert(QStringLiteral("doToggleDiagramDrawer:"),
                     {QStringLiteral("ShowDiagram"), kApplicationTable, QStringLiteral("Show Diagram"), false});
        table.insert(QStringLiteral("doOpenViewer:"),
                     {QStringLiteral("OpenViewer"), kApplicationTable, QStringLiteral("Open Viewer"), false});
        table.insert(QStringLiteral("doRevealInFinder:"),
                     {QStringLiteral("RevealInFinder"), kKitTable, QStringLiteral("Show in File Manager"), false});
        table.insert(QStringLiteral("doOpenInNewWindow:"),
                     {QStringLiteral("OpenInNewWindow"), kKitTable, QStringLiteral("Open in New Window"), false});
        table.insert(QStringLiteral("doFindDefinition:"),
                     {QStringLiteral("LookUpDefinition"), kKitTable, QStringLiteral("Look Up Definition"), false});
        // These commands are toggles or view choices whose titles read the same in either state,
        // so only a check mark left over from an earlier window has to go.
        for (const char* action : {"doShowDictionary:", "doShowExplorer:", "doShowAEPrintView:", "doShowSourceView:",
                                   "doShowBestView:", "doShowChevronView:", "doTogglePrettyPrint:", "doToggleAppendLog:",
                                   "doToggleShowInvisibles:", "doToggleShowSpaces:", "doToggleShowTabStops:",
                                   "doToggleWrapLines:", "doToggleLineNumbers:", "doToggleShowInheritedElements:",
                                   "doToggleShowInheritedProperties:", "doToggleShowExtraDocumentation:",
                                   "doToggleShowAECodes:"})
            table.insert(QString::fromLatin1(action), unchangedOff);
        table.insert(QStringLiteral("doSetDefaultWindowSizeAndState:"),
                     {QStringLiteral("SetDefaultSizeAndState"), kApplicationTable,
                      QStringLiteral("Set Default Window Size and State"), false});
        return table;
    }();
    return forms;
}

// The name and reason of whatever was thrown.
void describe(std::exception_ptr error, QString& name, QString& reason, bool& ignored)
{
    // Reset up front because only the AppKit branch can set it; the other kinds of exception are
    // always reported.
    ignored = false;
    try {
        // An exception_ptr does not reveal its type, so the exception is thrown again and sorted
        // by the handlers below.
        std::rethrow_exception(error);
    } catch (const AppKit::Exception& exception) {
        name = exception.name();
        reason = exception.reason();
        ignored = exception.name() == AppKit::AppKitIgnoredException;
    } catch (const std::exception& exception) {
        name = QStringLiteral("C++ exception");
        reason = QString::fromLocal8Bit(exception.what());
    } catch (long status) {
        name = QStringLiteral("MacOS Error");
        // Toolbox failures are thrown as bare status numbers. A thrown -43 gives the name "MacOS
        // Error" and the reason "-43".
        reason = QString::number(status);
    } catch (...) {
        name = QStringLiteral("Unexpected exception");
        reason = QStringLiteral("unknown");
    }
}

}  // namespace

QString PellamLocalizedString(const QString& key, const QString& table, const QString& fallback)
{
    // A lookup that gives back the key itself counts as not found. If "QuitApplication" comes back
    // unchanged, the user sees the fallback "Quit Application" instead of the raw key.
    const QString text = QVX::ToNSString(TCLLocalizedString(key, table));
    return text.isEmpty() || text == key ? fallback : text;
}

PellamApplication::PellamApplication(QObject* parent) : QVXApplication(parent)
{
    initialize();
    // The Window menu follows the windows being shown, retitled and hidden.
    if (qApp)
        qApp->installEventFilter(this);
}

void PellamApplication::initialize()
{
    // A second pass would get LogUncaughtCppException back from set_terminate() as the previous
    // handler, and the handler would then call itself without end. The flag keeps the installation
    // to one per process, however many application objects are made.
    static bool done = false;
    if (done)
        return;
    done = true;
    sPreviousTerminate = std::set_terminate(LogUncaughtCppException);
}

bool PellamApplication::validateMenuItem(AppKit::ValidatedItem& item)
{
    const QString action = item.action();
    // The item need not be a menu item. For any other kind the pointer is null, so the title and
    // mark are skipped but the enabled state is still decided.
    auto* menuItem = dynamic_cast<AppKit::MenuItem*>(&item);
    const auto form = neutralForms().constFind(action);
    if (form != neutralForms().constEnd()) {
        if (menuItem) {
            // An empty key means that the item keeps the title it already has.
            if (!form->key.isEmpty())
                menuItem->setTitle(PellamLocalizedString(form->key, form->table, form->fallback));
            if (form->clearsCheckMark)
                menuItem->setItemState(AppKit::OffState);
        }
        // Disabled, because the matching slots in this class do nothing.
        return false;
    }
    // Stays enabled without looking for a stored defaults document; when there is none, the
    // command itself says so.
    if (action == QLatin1String("doResetDefaultWindowSizeAndState:")) {
        if (menuItem)
            menuItem->setTitle(PellamLocalizedString(QStringLiteral("ResetDefaultSizeAndState"), kApplicationTable,
                                                     QStringLiteral("Reset Default Window Size and State")));
        return true;
    }
    if (action == QLatin1String("doToggleAppleEventLog:")) {
        // The check mark is worked out afresh at each validation from whether the log viewer is
        // the main window, so no state is stored here.
        if (menuItem)
            menuItem->setItemState(EventLogViewer::isMainWindow() ? AppKit::OnState : AppKit::OffState);
        return true;
    }
    // newDocumentNoDefaults() creates a document of the default type, so the command needs both a
    // controller and a type that is not empty.
    if (action == QLatin1String("newDocumentNoDefaults:"))
        return documentController() && !documentController()->defaultType().isEmpty();
    return AppKit::ItemValidation::validateMenuItem(item);
}

void PellamApplication::handleRunException(std::exception_ptr error, const char*)
{
    QString name;
    QString reason;
    bool ignored = false;
    describe(error, name, reason, ignored);
    // An exception marked as ignored leaves neither a log line nor an alert.
    if (ignored)
        return;
    // Written before the modal alert, so the log has the failure even if showing the alert goes
    // wrong.
    Foundation::SystemLog("Uncaught exception: %s, %s", qUtf8Printable(name), qUtf8Printable(reason));
    AppKit::Alert alert;
    alert.setAlertStyle(AppKit::Alert::Style::Critical);
    alert.setMessageText(name);
    alert.setInformativeText(tr("Uncaught exception: %1").arg(reason));
    alert.addButtonWithTitle(tr("OK"));
    alert.runModal();
}

void PellamApplication::terminate(QObject* sender)
{
    // The framework's terminate posts QVXApplicationTerminatingNotification before anything
    // else of the quit, so open sheets end themselves first.
    QVXApplication::terminate(sender);
}

// Each of these stands for the real command of a window, document or view; reached here,
// there is nothing for it to act on.
void PellamApplication::doExecute(QObject*) {}
// Every empty slot in this run has an entry in neutralForms(), which keeps its menu item disabled.
// A new one needs an entry there too, or its validation falls through to the AppKit default.
void PellamApplication::doDockExecute(QObject*) {}
void PellamApplication::doPause(QObject*) {}
void PellamApplication::doDockPause(QObject*) {}
void PellamApplication::doStop(QObject*) {}
void PellamApplication::doDockStop(QObject*) {}
void PellamApplication::doKill(QObject*) {}
void PellamApplication::doActivateOrLaunch(QObject*) {}
void PellamApplication::doToggleDiagramDrawer(QObject*) {}
void PellamApplication::doShowDictionary(QObject*) {}
void PellamApplication::doShowExplorer(QObject*) {}
void PellamApplication::doShowAEPrintView(QObject*) {}
void PellamApplication::doShowSourceView(QObject*) {}
void PellamApplication::doShowBestView(QObject*) {}
void PellamApplication::doShowChevronView(QObject*) {}
void PellamApplication::doTogglePrettyPrint(QObject*) {}
void PellamApplication::doToggleAppendLog(QObject*) {}
void PellamApplication::doToggleShowInvisibles(QObject*) {}
void PellamApplication::doToggleShowSpaces(QObject*) {}
void PellamApplication::doToggleShowTabStops(QObject*) {}
void PellamApplication::doToggleWrapLines(QObject*) {}
void PellamApplication::doToggleLineNumbers(QObject*) {}
void PellamApplication::doToggleShowInheritedElements(QObject*) {}
void PellamApplication::doToggleShowInheritedProperties(QObject*) {}
void PellamApplication::doToggleShowExtraDocumentation(QObject*) {}
void PellamApplication::doToggleShowAECodes(QObject*) {}
void PellamApplication::doOpenViewer(QObject*) {}
void PellamApplication::doRevealInFinder(QObject*) {}
void PellamApplication::doOpenInNewWindow(QObject*) {}
void PellamApplication::doFindDefinition(QObject*) {}
void PellamApplication::doSetDefaultWindowSizeAndState(QObject*) {}

void PellamApplication::orderFrontStandardAboutPanel(QObject*)
{
    AboutPanelController::instance()->show();
}

void PellamApplication::newDocumentNoDefaults(QObject*)
{
    AppKit::DocumentController* documents = documentController();
    if (!documents)
        return;
    QString error;
    // On failure the result is null and the text in error becomes the alert's detail. Nothing has
    // been registered with the controller by then, so there is nothing to undo.
    AppKit::Document* document = documents->makeUntitledDocumentOfType(documents->defaultType(), &error);
    if (!document) {
        AppKit::Alert* alert = AppKit::Alert::withMessage(tr("A new document could not be made."), {}, {}, {}, error);
        alert->runModal();
        delete alert;
        return;
    }
    // A script document takes the request to start without the stored defaults; any other
    // kind has none to skip.
    if (document->metaObject()->indexOfMethod("setDontLoadDefaults(bool)") >= 0)
        QMetaObject::invokeMethod(document, "setDontLoadDefaults", Qt::DirectConnection, Q_ARG(bool, true));
    // The direct call above has already finished, so the request to skip the defaults is in place
    // before any window is built. The document joins the controller's list before its windows
    // appear.
    document->makeWindowControllers();
    documents->addDocument(document);
    document->showWindows();
}

namespace {

bool ItemIsThere(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows links and is false for one whose target is gone. The second test makes such
    // a dangling link count as present, so it can still be deleted.
    return info.exists() || info.isSymLink();
}

// Deletes the defaults document, in whichever form it was saved: a single file with the sidecar
// that holds its resource fork, or a bundle folder with everything in it. A sidecar left
// behind on its own goes too. fnfErr when there was nothing to delete.
OSErr DeleteDefaultsDocument(const QString& path)
{
    const std::string item = path.toStdString();
    const QString sidecar = QString::fromStdString(Files::SidecarPath(item));
    const bool itemThere = ItemIsThere(path);
    // Only when both are absent is there nothing to delete. If just the sidecar is left, the block
    // below is skipped and the sidecar alone is removed.
    if (!itemThere && !ItemIsThere(sidecar))
        return fnfErr;
    if (itemThere) {
        FSRef ref;
        // If the document is a symbolic link, the reference names the link itself, so the deletion
        // leaves its target alone.
        if (const OSStatus status = FSPathMakeRefWithOptions(reinterpret_cast<const UInt8*>(item.c_str()),
                                                             kFSPathMakeRefDoNotFollowLeafSymlink, &ref, nullptr))
            return OSErr(status);
        // A failure returns before the sidecar is touched, so a document that could not be removed
        // keeps its resource fork.
        if (const OSErr status = FSDeleteContainer(&ref))
            return status;
    }
    // The sidecar's status becomes the overall result, so the user also hears of a document that
    // went while its sidecar stayed.
    return Files::DeleteSidecar(item);
}

}  // namespace

void PellamApplication::doToggleAppleEventLog(QObject*)
{
    EventLogViewer::bringToFront();
}

void PellamApplication::doResetDefaultWindowSizeAndState(QObject*)
{
    // Stays empty until the preferences folder is known. The alert below relies on this to tell a
    // missing folder from a missing document, since both give fnfErr.
    QString path;
    OSErr status = noErr;
    try {
        const QString folder = FSRefToPath(GetPreferencesFolder());
        // Caught by the handler just below, which turns it into status while path is still empty.
        if (folder.isEmpty())
            throw long(fnfErr);
        path = QDir(folder).filePath(QStringLiteral("Traceleaf Defaults"));
        status = DeleteDefaultsDocument(path);
    } catch (long error) {
        // A thrown zero would read as success and end the command silently, so it becomes ioErr.
        status = error ? OSErr(error) : OSErr(ioErr);
    } catch (...) {
        Foundation::LogCaughtFailure(QStringLiteral("The program's defaults file was not reset"));
        status = ioErr;
    }
    // A successful reset shows no message.
    if (status == noErr)
        return;
    AppKit::Alert alert;
    // With a path, fnfErr means that no defaults were stored, which is only worth a note. With an
    // empty path the same -43 leads to the warning "The preferences folder could not be found
    // (error -43)."
    if (status == fnfErr && !path.isEmpty()) {
        alert.setAlertStyle(AppKit::Alert::Style::Informational);
        alert.setMessageText(tr("There is no default window size and state to reset."));
        alert.setInformativeText(tr("New scripts already open with the standard window."));
    } else {
        alert.setAlertStyle(AppKit::Alert::Style::Warning);
        alert.setMessageText(tr("The default window size and state could not be reset."));
        alert.setInformativeText(path.isEmpty() ? tr("The preferences folder could not be found (error %1).").arg(status)
                                                : tr("\u201C%1\u201D could not be removed (error %2).").arg(path).arg(status));
    }
    alert.addButtonWithTitle(tr("OK"));
    alert.runModal();
}

#include "moc_PellamApplication.cpp"
