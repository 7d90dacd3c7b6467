// The application controller's commands: the script documents it finds for the rest of the
// program, the dock menu's debugger commands (passed to the front script document), Close All,
// the guide, the help pages and the product's web page.
#include "Application/MainController.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "AppKit/Document.h"
#include "AppKit/DocumentController.h"
#include "AppKit/MainMenu.h"
#include "AppKit/WindowController.h"
#include "Foundation/Bundle.h"
#include "CocoaAdditions/QVXEventAdditions.h"
#include "dictionary/Dictionary.h"
#include "languages/ApplicationModel.h"
#include "AppKit/Exceptions.h"
#include "MacToolboxLib/Help.h"
#include "PellamKit/Application/PellamDocumentController.h"
#include "PellamKit/DictionaryViewer/DictionaryViewer.h"
#include "MacToolboxLib/TCLString.h"
#include "Processes/LaunchServices.h"
#include "ScriptDocument/ScriptDocumentBase.h"
#include "services/FolderHelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSystemTrayIcon>
#include <QUrl>
#include <cstring>

namespace {

// createNewScript asks the document controller for an untitled document of this type. The guide's
// name below carries no extension, because guidePath passes "pdf" separately when it looks the
// resource up.
const QString kScriptType = QStringLiteral("Script");
const QString kGuideName = QStringLiteral("Getting Started with Traceleaf");

// The help page each help command opens, as a path inside the help book.
const QHash<QString, QString>& helpPages()
{
    // The keys do double duty: validateMenuItem treats an action as a help command exactly when it
    // is a key here, and the help slots look their page up by the same string. An action and its
    // slot must therefore change together with the key.
    static const QHash<QString, QString> pages{
        {QStringLiteral("doSoftwareUpdateHelp:"), QStringLiteral("traceleafolder/referencfolder/preferencfolder/softwareupdate.html")},
        {QStringLiteral("doKeyBindingsHelp:"), QStringLiteral("traceleafolder/referencfolder/preferencfolder/keybindings.html")},
        {QStringLiteral("doTextCorrectionHelp:"), QStringLiteral("traceleafolder/referencfolder/preferencfolder/textsubstitutions.html")},
        {QStringLiteral("doDictionaryHelp:"), QStringLiteral("traceleafolder/referencfolder/preferencfolder/dictionary2.html")},
        {QStringLiteral("doAppleScriptFormattingHelp:"), QStringLiteral("traceleafolder/referencfolder/preferencfolder/applescript.html")},
    };
    return pages;
}

// Whether the main bundle's help book holds the page.
bool helpPageExists(const QString& page)
{
    // The answer is no at the first thing missing: the bundle, either help book entry in its
    // information dictionary, the book folder itself or the page in it. A directory at the page's
    // path does not count, since isFile is asked.
    const auto bundle = Foundation::Bundle::MainBundle();
    if (!bundle)
        return false;
    const QString folder = bundle->ObjectForInfoDictionaryKey(QStringLiteral("CFBundleHelpBookFolder")).toString();
    if (folder.isEmpty() || bundle->ObjectForInfoDictionaryKey(QStringLiteral("CFBundleHelpBookName")).toString().isEmpty())
        return false;
    const QString book = bundle->PathForResource(folder);
    return !book.isEmpty() && QFileInfo(QDir(book).filePath(page)).isFile();
}

// Gives an empty path when there is no main bundle. Both the menu validation and doOpenUsersGuide
// take an empty path as "no guide", so the item is disabled and the command does nothing.
QString guidePath()
{
    const auto bundle = Foundation::Bundle::MainBundle();
    return bundle ? bundle->PathForResource(kGuideName, QStringLiteral("pdf")) : QString();
}

ScriptDocumentBase* asScriptDocument(AppKit::Document* document)
{
    // inherits compares class names up the whole chain, so subclasses pass as well, and only then
    // is the static_cast made. A null document gives null, which lets openScripts pass the result
    // of a window without a controller straight in.
    return document && document->inherits("ScriptDocumentBase") ? static_cast<ScriptDocumentBase*>(document) : nullptr;
}

// The parent script a script document names, when it keeps one.
QObject* parentScriptOf(ScriptDocumentBase* document)
{
    return document->parentScript();
}

// The dock commands and the plain commands of a script document they stand for.
const QHash<QString, QString>& dockCommands()
{
    // The keys are also the test in validateMenuItem for what is a dock command. A new dock item
    // needs a row here, an entry in buildDockMenu and a slot that forwards the same string.
    static const QHash<QString, QString> commands{
        {QStringLiteral("doDockExecute:"), QStringLiteral("doExecute:")},
        {QStringLiteral("doDockStop:"), QStringLiteral("doStop:")},
        {QStringLiteral("doDockPause:"), QStringLiteral("doPause:")},
        {QStringLiteral("doDockStepInto:"), QStringLiteral("doStepInto:")},
        {QStringLiteral("doDockStepOver:"), QStringLiteral("doStepOver:")},
        {QStringLiteral("doDockStepOut:"), QStringLiteral("doStepOut:")},
        {QStringLiteral("doDockRecord:"), QStringLiteral("doRecord:")},
    };
    return commands;
}

// The action a script document takes for a dock command: its own dock form when it has one,
// else the plain command; empty when it has neither.
QString documentActionFor(QObject* document, const QString& dockAction)
{
    // Recording skips the dock form and goes straight to the plain command. For example,
    // "doDockStop:" stays as it is when the document responds to it and otherwise becomes
    // "doStop:", while "doDockRecord:" can only become "doRecord:".
    if (dockAction != QLatin1String("doDockRecord:") && AppKit::RespondsToAction(document, dockAction))
        return dockAction;
    // An action without a row in the table stands for itself, so value never yields an empty name
    // here.
    const QString plain = dockCommands().value(dockAction, dockAction);
    return AppKit::RespondsToAction(document, plain) ? plain : QString();
}

}  // namespace

ScriptDocumentBase* MainController::findTopScript() const
{
    AppKit::DocumentController* documents = AppKit::App()->documentController();
    AppKit::Document* current = documents ? documents->currentDocument() : nullptr;
    // The class name is compared exactly, so a subclass of ScriptDocument or another kind of
    // script document does not match. Those cases, and having no current document, are left to
    // ScriptDocumentBase's own notion of the current document, which may be null.
    if (current && qstrcmp(current->metaObject()->className(), "ScriptDocument") == 0)
        return static_cast<ScriptDocumentBase*>(current);
    return ScriptDocumentBase::currentDocument();
}

QList<ScriptDocumentBase*> MainController::openScripts() const
{
    QList<ScriptDocumentBase*> scripts;
    // The list follows the window order and has one entry per window, not per document: a document
    // shown by two windows, each with its controller, appears twice. A document without a window
    // in that order is absent.
    for (QWidget* window : AppKit::App()->orderedWindows()) {
        AppKit::WindowController* controller = AppKit::WindowController::forWindow(window);
        if (ScriptDocumentBase* document = asScriptDocument(controller ? controller->document() : nullptr))
            scripts.append(document);
    }
    return scripts;
}

QList<ScriptDocumentBase*> MainController::findOpenScriptsWithParent(const ScriptDocumentBase* parent) const
{
    QList<ScriptDocumentBase*> children;
    for (ScriptDocumentBase* document : openScripts()) {
        // The parent itself is left out even if it names itself. A null parent matches the open
        // scripts that have no parent script.
        if (document != parent && parentScriptOf(document) == parent)
            children.append(document);
    }
    return children;
}

ScriptDocumentBase* MainController::createNewScript()
{
    AppKit::DocumentController* documents = AppKit::App()->documentController();
    if (!documents)
        return nullptr;
    QString error;
    AppKit::Document* document = documents->makeUntitledDocumentOfType(kScriptType, &error);
    if (!document)
        return nullptr;
    // The document is registered before its windows are made and shown. The window look-ups, such
    // as openScripts, reach a document through its window's controller, so they cannot find it
    // before makeWindowControllers has run.
    documents->addDocument(document);
    document->makeWindowControllers();
    document->showWindows();
    // Null here means that the new document is not a script document; it is open and on screen all
    // the same.
    return asScriptDocument(document);
}

// --- The dock menu -----------------------------------------------------------------------------

void MainController::buildDockMenu()
{
    // The menu is built once. A second call would otherwise make a second menu and a second tray
    // icon.
    if (m_dockMenu)
        return;
    // A QMenu takes only a widget as parent, so it gets none here; the connection to the
    // controller's destroyed signal disposes of it instead.
    auto* menu = new QMenu;
    menu->setObjectName(QStringLiteral("DockMenu"));
    connect(this, &QObject::destroyed, menu, &QObject::deleteLater);
    const struct {
        const char* title;
        const char* action;
    } items[] = {
        {"Run", "doDockExecute:"},         {"Stop", "doDockStop:"},
        {"Pause", "doDockPause:"},         {"Step Into", "doDockStepInto:"},
        {"Step Over", "doDockStepOver:"},  {"Step Out", "doDockStepOut:"},
        {"Record", "doDockRecord:"},
    };
    for (const auto& item : items) {
        auto* menuItem = new AppKit::MenuItem(tr(item.title), QString::fromLatin1(item.action), {}, menu);
        // The dock's commands are the controller's: the application's stand-ins for the
        // document commands must not take them first.
        menuItem->setTarget(this);
        menu->addAction(menuItem);
    }
    addDockOpenDictionaryItem(menu);
    // The items are validated each time the menu opens.
    AppKit::MainMenu::watchMenu(menu);
    // Set before the tray is considered, so dockMenu returns the menu even on a desktop without a
    // system tray.
    m_dockMenu = menu;
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        auto* tray = new QSystemTrayIcon(this);
        tray->setToolTip(tr("Traceleaf"));
        // The tray icon does not take ownership of its context menu, so the menu's lifetime still
        // hangs on the connection made above.
        tray->setContextMenu(menu);
        tray->show();
    }
}

QMenu* MainController::dockMenu() const
{
    return m_dockMenu;
}

namespace {
void forwardDockCommand(MainController* controller, const QString& dockAction, QObject* sender)
{
    // The front script is looked up when the command is performed, not when the menu opened.
    // validateMenuItem uses the same two look-ups, findTopScript and documentActionFor, so an item
    // is enabled for the same action that is performed here. With no script, or none that takes
    // the action, nothing happens.
    ScriptDocumentBase* document = controller->findTopScript();
    if (!document)
        return;
    const QString action = documentActionFor(document, dockAction);
    if (!action.isEmpty())
        AppKit::PerformAction(document, action, sender);
}
}  // namespace

// These slots differ only in the string they pass, which must equal the item's action and a key of
// dockCommands; otherwise the fallback to the plain command is lost.
void MainController::doDockExecute(QObject* sender) { forwardDockCommand(this, QStringLiteral("doDockExecute:"), sender); }
void MainController::doDockStop(QObject* sender) { forwardDockCommand(this, QStringLiteral("doDockStop:"), sender); }
void MainController::doDockPause(QObject* sender) { forwardDockCommand(this, QStringLiteral("doDockPause:"), sender); }
void MainController::doDockStepInto(QObject* sender) { forwardDockCommand(this, QStringLiteral("doDockStepInto:"), sender); }
void MainController::doDockStepOver(QObject* sender) { forwardDockCommand(this, QStringLiteral("doDockStepOver:"), sender); }
void MainController::doDockStepOut(QObject* sender) { forwardDockCommand(this, QStringLiteral("doDockStepOut:"), sender); }
void MainController::doDockRecord(QObject* sender) { forwardDockCommand(this, QStringLiteral("doDockRecord:"), sender); }

// --- Application commands ------------------------------------------------------------------------

void MainController::doCloseAll(QObject*)
{
    // The callback ignores the outcome because nothing follows the closing that depends on it.
    if (AppKit::DocumentController* documents = AppKit::App()->documentController())
        documents->closeAllDocuments([](bool) {});
}

void MainController::doOpenAppSpec(QObject* sender)
{
    // The item carries the application's file reference; its dictionary window opens, or the
    // open one comes to the front.
    auto* item = qobject_cast<AppKit::MenuItem*>(sender);
    auto* documents = qobject_cast<PellamDocumentController*>(AppKit::App()->documentController());
    if (!item || !documents)
        return;
    const QByteArray reference = item->representedObject().toByteArray();
    // The size must match exactly before the bytes are copied into the FSRef. An item with no
    // represented object gives an empty array and ends here.
    if (reference.size() != qsizetype(sizeof(FSRef)))
        return;
    FSRef file;
    // Copied rather than cast, since the byte array's storage does not promise an FSRef's
    // alignment.
    std::memcpy(&file, reference.constData(), sizeof file);
    try {
        documents->openDictionaryFromFileSpec(CFileSpec(file), true);
    } catch (const AppKit::Exception&) {
        // The window could not be made; the command ends quietly.
    }
}

void MainController::doPasteAppTell(QObject* sender)
{
    auto* item = qobject_cast<AppKit::MenuItem*>(sender);
    if (!item)
        return;
    const QByteArray reference = item->representedObject().toByteArray();
    // The same guard as in doOpenAppSpec: a shorter array would make the memcpy below read past
    // its end.
    if (reference.size() != qsizetype(sizeof(FSRef)))
        return;
    FSRef ref;
    std::memcpy(&ref, reference.constData(), sizeof ref);
    try {
        // The loader shows its own alert when the dictionary cannot be had; nothing more then.
        const aux::smart_ptr<Dictionary> dictionary = gApplicationModel.GetDictionary(CFileSpec(ref), true, false);
        if (!dictionary)
            return;
        // The dictionary windows' writer: the front script (a new one with Option), one undo step.
        DictionaryViewer::insertTellBlockFor(nullptr, dictionary.get());
    } catch (long) {
        // Only errors thrown as a long end in a beep; a null dictionary has already returned
        // silently, and other exceptions pass through to the caller.
        AppKit::App()->beep();
    }
}

void MainController::doOpenAppleScriptStudioDict(QObject*)
{
    const CFileSpec kit = GetAppleScriptKitPath();
    const QString path = FSRefToPath(kit);
    AppKit::DocumentController* documents = AppKit::App()->documentController();
    QString error;
    // Three outcomes follow. If the document opens, the command is done; if there was a path and a
    // controller but opening failed, it returns without a second alert; only a missing path or a
    // missing controller reaches the alert below.
    if (!path.isEmpty() && documents && documents->openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true, &error))
        return;
    if (!path.isEmpty() && documents)
        return;  // the document controller has shown why
    AppKit::Alert alert;
    alert.setMessageText(tr("The dictionary of AppleScriptKit could not be opened."));
    alert.setInformativeText(tr("There is no AppleScriptKit.framework in the frameworks folder."));
    alert.addButtonWithTitle(tr("OK"));
    alert.runModal();
}

void MainController::doOpenUsersGuide(QObject*)
{
    const QString path = guidePath();
    if (!path.isEmpty())
        Processes::OpenWithSystemOpener(QUrl::fromLocalFile(path));
}

void MainController::doGotoTLPage(QObject* sender)
{
    doVisitOurWebsite(sender);
}

void MainController::doSoftwareUpdateHelp(QObject*) { GotoHelpPage(ToTCLString(helpPages().value(QStringLiteral("doSoftwareUpdateHelp:")))); }
void MainController::doKeyBindingsHelp(QObject*) { GotoHelpPage(ToTCLString(helpPages().value(QStringLiteral("doKeyBindingsHelp:")))); }
void MainController::doTextCorrectionHelp(QObject*) { GotoHelpPage(ToTCLString(helpPages().value(QStringLiteral("doTextCorrectionHelp:")))); }
void MainController::doDictionaryHelp(QObject*) { GotoHelpPage(ToTCLString(helpPages().value(QStringLiteral("doDictionaryHelp:")))); }
void MainController::doAppleScriptFormattingHelp(QObject*) { GotoHelpPage(ToTCLString(helpPages().value(QStringLiteral("doAppleScriptFormattingHelp:")))); }

// --- Validation ------------------------------------------------------------------------------------

bool MainController::validateMenuItem(AppKit::ValidatedItem& item)
{
    const QString action = item.action();
    auto* menuItem = dynamic_cast<AppKit::MenuItem*>(&item);
    if (dockCommands().contains(action) || action == QLatin1String("doExecuteWithEvent:") ||
        action == QLatin1String("doTraceWithEvent:") || action == QLatin1String("doStepIntoWithEvent:") ||
        action == QLatin1String("doStepOverWithEvent:") || action == QLatin1String("doClearEventHistory:")) {
        // Both groups go to the front script. Dock commands may be met by their plain form, but
        // the event commands must be answered by the document under their own name.
        ScriptDocumentBase* document = findTopScript();
        const bool handles = document && (dockCommands().contains(action) ? !documentActionFor(document, action).isEmpty()
                                                                          : AppKit::RespondsToAction(document, action));
        if (!handles) {
            // The item outlives the document it was last validated for, so a mark left from then,
            // such as one for recording, is cleared when no script can take the command.
            if (menuItem)
                menuItem->setItemState(AppKit::OffState);
            return false;
        }
        // The item goes on with its action unchanged, so the document is asked about "doDockStop:"
        // even when "doStop:" is what it will perform. Its answer is final; the superclass is not
        // consulted.
        return static_cast<AppKit::ItemValidation*>(document)->validateMenuItem(item);
    }
    if (action == QLatin1String("doCloseAll:")) {
        AppKit::DocumentController* documents = AppKit::App()->documentController();
        return documents && !documents->documents().isEmpty();
    }
    // A help command is enabled only when its page is really in the help book, so a book lacking
    // one page disables just that item.
    if (helpPages().contains(action))
        return helpPageExists(helpPages().value(action));
    if (action == QLatin1String("doOpenUsersGuide:"))
        return !guidePath().isEmpty();
    return PellamMainController::validateMenuItem(item);
}
