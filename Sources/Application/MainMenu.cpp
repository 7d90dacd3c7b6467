// The program's main menu. Every item sends the action its command is known by; what handles
// it is found along the responder chain when the item is used, and an item nothing in front
// can handle is disabled.
#include "Application/MainController.h"
#include "Palettes/Palettes.h"
// Project windows and the inspector panels.
#include "Application/Inspectors.h"
#include "Application/ProjectWindow.h"

#include "AppKit/DocumentController.h"
#include "AppKit/Exceptions.h"
#include "AppKit/MainMenu.h"
#include "Application/ScriptsMenu.h"
#include "ScriptDocument/ScriptDocumentBase.h"
#include "QVXTextEditor/QVXClippingsMenuController.h"
#include "QVXTextEditor/QVXFindEngine.h"

using AppKit::AlternateKeyMask;
using AppKit::CommandKeyMask;
using AppKit::KeyEquivalent;
using AppKit::ShiftKeyMask;

QMenu* MainController::executeMenu() const
{
    return m_executeMenu;
}

void MainController::buildMainMenu()
{
    AppKit::MainMenu& main = AppKit::MainMenu::shared();
    auto add = [&main](QMenu* menu, const QString& title, const char* action, const QString& key = {},
                       std::uint32_t mask = CommandKeyMask) {
        return main.addItem(menu, title, QString::fromLatin1(action), KeyEquivalent{key, key.isEmpty() ? 0u : mask});
    };

    QMenu* app = main.menu(tr("Traceleaf"));
    add(app, tr("About Traceleaf"), "orderFrontStandardAboutPanel:");
    app->addSeparator();
    add(app, tr("Preferences…"), "doPreferences:", QStringLiteral(","));
    add(app, tr("Check for Updates…"), "doCheckForUpdates:");
    app->addSeparator();
    add(app, tr("Open applescript:// Links in Traceleaf"), "doInstallASURLHelper:");
    add(app, tr("Hand applescript:// Links Back"), "doUninstallASURLHelper:");
    app->addSeparator();
    add(app, tr("Hide Traceleaf"), "hide:", QStringLiteral("h"));
    add(app, tr("Quit Traceleaf"), "terminate:", QStringLiteral("q"));

    QMenu* file = main.menu(tr("File"));
    add(file, tr("New"), "newDocument:", QStringLiteral("n"));
    add(file, tr("New Without Window Defaults"), "newDocumentNoDefaults:", QStringLiteral("n"),
        CommandKeyMask | AlternateKeyMask);
    add(file, tr("Open…"), "openDocument:", QStringLiteral("o"));
    QMenu* recent = main.addSubmenu(file, tr("Open Recent"));
    AppKit::DocumentController::shared()->attachRecentDocumentsMenu(recent);
    buildOpenDictionaryMenu(file);
    // The dictionary of the application the tell block around the script's selection names;
    // the script editor titles it with that application.
    add(file, tr("Open Selection"), "doOpenSelection:");
    file->addSeparator();
    add(file, tr("Close"), "performClose:", QStringLiteral("w"));
    add(file, tr("Close All"), "doCloseAll:", QStringLiteral("w"), CommandKeyMask | AlternateKeyMask);
    add(file, tr("Save"), "saveDocument:", QStringLiteral("s"));
    add(file, tr("Save As…"), "saveDocumentAs:", QStringLiteral("s"), CommandKeyMask | ShiftKeyMask);
    add(file, tr("Revert to Saved"), "revertDocumentToSaved:");
    // The kind of file the script is saved as, and the options an applet is saved with.
    QMenu* kind = main.addSubmenu(file, tr("File Kind"));
    add(kind, tr("Text"), "doSetTextFile:");
    add(kind, tr("Script"), "doSetCompiledDataForkFile:");
    add(kind, tr("Script (resource fork)"), "doSetCompiledRsrcForkFile:");
    add(kind, tr("Script bundle"), "doSetCompiledBundleFile:");
    add(kind, tr("Application"), "doSetCarbonApplicationFile:");
    add(kind, tr("Application bundle"), "doSetBundleApplicationFile:");
    kind->addSeparator();
    add(kind, tr("Stay Open"), "doToggleStayOpen:");
    add(kind, tr("Show Startup Screen"), "doToggleShowStartup:");
    add(kind, tr("32-Bit Only"), "doToggle32BitOnly:");
    // Copies of the script beside the document: without its source, and with its libraries
    // put inside.
    add(file, tr("Export Run-Only…"), "doExportRunOnly:");
    add(file, tr("Export Flattened…"), "doExportFlattened:");
    add(file, tr("Edit with External Editor"), "doEditWithBBEdit:");
    add(file, tr("Recover Script…"), "doRecoverScript:");
    // A dictionary window's page as an sdef file, the window again, and its file on disk (a
    // script window shows its own file).
    add(file, tr("Export SDEF…"), "doExportSDEF_XML:");
    add(file, tr("Open in New Window"), "doOpenInNewWindow:");
    add(file, tr("Show in File Manager"), "doRevealInFinder:");
    file->addSeparator();
    add(file, tr("Page Setup…"), "runPageLayout:", QStringLiteral("p"), CommandKeyMask | ShiftKeyMask);
    add(file, tr("Print…"), "printDocument:", QStringLiteral("p"));
    InstallProjectMenu(this, file);

    QMenu* edit = main.menu(tr("Edit"));
    add(edit, tr("Undo"), "undo:", QStringLiteral("z"));
    add(edit, tr("Redo"), "redo:", QStringLiteral("z"), CommandKeyMask | ShiftKeyMask);
    edit->addSeparator();
    add(edit, tr("Cut"), "cut:", QStringLiteral("x"));
    add(edit, tr("Copy"), "copy:", QStringLiteral("c"));
    add(edit, tr("Paste"), "paste:", QStringLiteral("v"));
    add(edit, tr("Paste as String Literal"), "doPasteAsStringLiteral:", QStringLiteral("v"), CommandKeyMask | AlternateKeyMask);
    add(edit, tr("Delete"), "clear:");
    add(edit, tr("Select All"), "selectAll:", QStringLiteral("a"));
    buildPasteTellMenu(edit);
    // The editor's commands on whole lines and on the selection.
    QMenu* text = main.addSubmenu(edit, tr("Text"));
    add(text, tr("Shift Left"), "doShiftLeft:", QStringLiteral("["));
    add(text, tr("Shift Right"), "doShiftRight:", QStringLiteral("]"));
    add(text, tr("Comment"), "doComment:");
    add(text, tr("Uncomment"), "doUncomment:");
    text->addSeparator();
    add(text, tr("Entab"), "doEntab:");
    add(text, tr("Detab"), "doDetab:");
    add(text, tr("Change Case…"), "doChangeCase:");
    add(text, tr("Prefix/Suffix…"), "doPrefixSuffix:");
    add(text, tr("Zap Gremlins…"), "doZapGremlins:");
    text->addSeparator();
    add(text, tr("Balance"), "doBalance:", QStringLiteral("b"));
    add(text, tr("Select Word"), "doSelectWord:");
    add(text, tr("Select Paragraph"), "doSelectParagraph:");
    // Find and replace: the one find engine receives these whatever has the focus.
    edit->addSeparator();
    QMenu* find = main.addSubmenu(edit, tr("Find"));
    auto addFind = [&](const QString& title, const char* action, const QString& key = {},
                       std::uint32_t mask = CommandKeyMask) {
        add(find, title, action, key, mask)->setTarget(QVXFindEngine::sharedFindEngine());
    };
    addFind(tr("Find…"), "doFind:", QStringLiteral("f"));
    addFind(tr("Find Next"), "doFindAgainForward:", QStringLiteral("g"));
    addFind(tr("Find Previous"), "doFindAgainBackward:", QStringLiteral("g"), CommandKeyMask | ShiftKeyMask);
    addFind(tr("Use Selection for Find"), "doEnterSearchString:", QStringLiteral("e"));
    addFind(tr("Use Selection for Replace"), "doEnterReplaceString:", QStringLiteral("e"), CommandKeyMask | ShiftKeyMask);
    addFind(tr("Find Selection"), "doFindSelectionForward:");
    addFind(tr("Find Selection Backward"), "doFindSelectionBackward:");
    find->addSeparator();
    addFind(tr("Replace"), "doReplace:", QStringLiteral("="));
    addFind(tr("Replace and Find Next"), "doReplaceAndFindAgainForward:", QStringLiteral("="), CommandKeyMask | ShiftKeyMask);
    addFind(tr("Replace and Find Previous"), "doReplaceAndFindAgainBackward:");
    addFind(tr("Replace All"), "doReplaceAll:");
    find->addSeparator();
    addFind(tr("Jump to Selection"), "doJumpToSelection:", QStringLiteral("j"));
    // The script editor's line sheet, for the script text view that has the focus.
    add(edit, tr("Go to Line…"), "doGotoLine:", QStringLiteral("l"));
    // The user's clippings, inserted into the focused editor.
    if (!QVXClippingsMenuController::controller()) {
        edit->addSeparator();
        QMenu* clippingsMenu = main.addSubmenu(edit, tr("Clippings"));
        auto* clippings = new QVXClippingsMenuController(this);
        AppKit::CatchAtBoundary("Clippings menu", [&] { clippings->initWithMenu(clippingsMenu); });
    }

    // The script window's toolbar and the editor's view options.
    QMenu* view = main.menu(tr("View"));
    add(view, tr("Hide Toolbar"), "toggleToolbarShown:");
    add(view, tr("Customize Toolbar…"), "runToolbarCustomizationPalette:");
    view->addSeparator();
    add(view, tr("Navigation Bar"), "doToggleNavBar:");
    add(view, tr("Wrap Lines"), "doToggleWrapLines:");
    add(view, tr("Line Numbers"), "doToggleShowLineNumbers:");
    add(view, tr("Invisible Characters"), "doToggleShowInvisibles:");
    add(view, tr("Spaces"), "doToggleShowSpaces:");
    add(view, tr("Tab Stops"), "doToggleShowTabStops:");

    // What a dictionary window shows and writes: its view (the dictionary's pages or the
    // application's live objects) and class diagram, its history, the page's options, tell
    // blocks from its page, and the clash check against the scripting additions.
    QMenu* dictionary = main.menu(tr("Dictionary"));
    add(dictionary, tr("Show Dictionary"), "doShowDictionary:");
    add(dictionary, tr("Show Explorer"), "doShowExplorer:");
    add(dictionary, tr("Reload Explorer"), "doUpdateExplorer:");
    // Retitled Hide Diagram while the diagram is open.
    add(dictionary, tr("Show Diagram"), "doToggleDiagramDrawer:");
    dictionary->addSeparator();
    add(dictionary, tr("Back"), "doGoBackward:");
    add(dictionary, tr("Forward"), "doGoForward:");
    dictionary->addSeparator();
    add(dictionary, tr("Inherited Elements"), "doToggleShowInheritedElements:");
    add(dictionary, tr("Inherited Properties"), "doToggleShowInheritedProperties:");
    add(dictionary, tr("Four-Character Codes"), "doToggleShowAECodes:");
    add(dictionary, tr("Extra Documentation"), "doToggleShowExtraDocumentation:");
    // The page's text size. Command-= is Replace's key in the menu bar; a dictionary window
    // answers it as Command-+ itself.
    add(dictionary, tr("Bigger Text"), "doLargerText:", QStringLiteral("+"));
    add(dictionary, tr("Smaller Text"), "doSmallerText:", QStringLiteral("-"));
    dictionary->addSeparator();
    add(dictionary, tr("Paste Tell"), "doTell:");
    add(dictionary, tr("Paste Tell in New Script"), "doTellNewDocument:");
    dictionary->addSeparator();
    // The application whose dictionary is in front, retitled with its name: Launch while it
    // does not run, Activate while it does, and Quit.
    add(dictionary, tr("Launch Application"), "doActivateOrLaunch:");
    add(dictionary, tr("Quit Application"), "doKill:");
    dictionary->addSeparator();
    add(dictionary, tr("Find Scripting Addition Conflicts"), "doFindOSAXConflicts:");

    QMenu* script = main.menu(tr("Script"));
    add(script, tr("Check Syntax"), "doCheckSyntax:", QStringLiteral("k"));
    add(script, tr("Run"), "doExecute:", QStringLiteral("r"));
    // The user's actions in scriptable applications, written into the script until Stop.
    add(script, tr("Record"), "doRecord:");
    // The handlers a script answers events with, run through their events.
    m_executeMenu = main.addSubmenu(script, tr("Run Handler"));
    ScriptDocumentBase::buildEventsMenuBase(m_executeMenu, QStringLiteral("doExecuteWithEvent:"));
    m_executeItems = int(m_executeMenu->actions().size());
    // Each events menu shows the front script's event history below the standard events,
    // filled as the menu opens.
    const auto followHistory = [this](QMenu* menu, const QString& action) {
        connect(menu, &QMenu::aboutToShow, this, [this, menu, action] {
            if (ScriptDocumentBase* document = findTopScript()) {
                document->runEventsPart().updateEventHistoryMenu(menu, action, m_executeItems);
                return;
            }
            const QList<QAction*> items = menu->actions();
            for (qsizetype index = items.size() - 1; index >= m_executeItems; --index) {
                menu->removeAction(items[index]);
                if (items[index]->parent() == menu)
                    items[index]->deleteLater();
            }
        });
    };
    followHistory(m_executeMenu, QStringLiteral("doExecuteWithEvent:"));
    add(script, tr("Stop"), "doStop:", QStringLiteral("."));
    add(script, tr("Pause"), "doPause:");
    // Running under the debugger.
    script->addSeparator();
    add(script, tr("Trace"), "doTrace:");
    add(script, tr("Step Over"), "doStepOver:");
    add(script, tr("Step Into"), "doStepInto:");
    for (const auto& [title, action] : {std::pair{tr("Trace Handler"), QStringLiteral("doTraceWithEvent:")},
                                        std::pair{tr("Step Over Handler"), QStringLiteral("doStepOverWithEvent:")},
                                        std::pair{tr("Step Into Handler"), QStringLiteral("doStepIntoWithEvent:")}}) {
        QMenu* events = main.addSubmenu(script, title);
        ScriptDocumentBase::buildEventsMenuBase(events, action);
        followHistory(events, action);
    }
    add(script, tr("Step Out"), "doStepOut:");
    add(script, tr("Run to Here"), "doExecuteToHere:");
    add(script, tr("Go to Current Line"), "doGotoCurrentLine:");
    add(script, tr("Copy to Expression"), "doCopyToExpression:");
    add(script, tr("Show Last Error"), "doShowScriptError:");
    add(script, tr("Go to Last Error"), "doGotoLastError:");
    script->addSeparator();
    add(script, tr("Debugging"), "doToggleDebugging:");
    add(script, tr("Toggle Breakpoint"), "doToggleBreakpoint:");
    add(script, tr("Toggle Temporary Breakpoint"), "doToggleTempBreakpoint:");
    add(script, tr("Clear All Breakpoints"), "doClearAllBreakpoints:");
    add(script, tr("Enable Breakpoints"), "doToggleEnableBreakpoints:");
    add(script, tr("Break on Exceptions"), "doToggleBreakOnExceptions:");
    add(script, tr("Code Coverage"), "doToggleCodeCoverage:");
    add(script, tr("Clear Code Coverage"), "doClearCodeCoverage:");
    add(script, tr("Show Code Coverage"), "doToggleShowCodeCoverage:");
    add(script, tr("Chevron Syntax"), "doToggleChevronSyntax:");
    // How the front script's runs are logged in the Apple event log window.
    QMenu* log = main.addSubmenu(script, tr("Event Log"));
    int tag = 0;
    for (const QString& format : {tr("Source"), tr("Alternate Source"), tr("Apple Event Print")})
        add(log, format, "doLogFormatChange:")->setTag(tag++);
    log->addSeparator();
    tag = 0;
    for (const QString& logging : {tr("Log Nothing"), tr("Log Comments"), tr("Log Events"), tr("Log Events and Results")})
        add(log, logging, "doLogLoggingChange:")->setTag(tag++);
    log->addSeparator();
    add(log, tr("Append to Log"), "doToggleAppendLog:");
    // What the script uses, and what its runs left open.
    script->addSeparator();
    add(script, tr("Manifest…"), "doShowManifest:");
    add(script, tr("Open Resources…"), "doShowClosures:");
    // The script's description and library scripts, each edited in a sheet on its window.
    add(script, tr("Description…"), "doShowDescription:");
    add(script, tr("Libraries…"), "doShowLibraries:");
    // The front script's parent script, chosen among the other open scripts as it opens.
    QMenu* parents = main.addSubmenu(script, tr("Parent Script"));
    connect(parents, &QMenu::aboutToShow, this,
            [this, parents] { ScriptParentScript::fillParentScriptMenu(parents, findTopScript()); });

    QMenu* window = main.menu(tr("Window"));
    main.setWindowsMenu(window);
    add(window, tr("Minimize"), "performMiniaturize:", QStringLiteral("m"));
    add(window, tr("Zoom"), "performZoom:");
    window->addSeparator();
    add(window, tr("Set Default Window Size and State"), "doSetDefaultWindowSizeAndState:");
    add(window, tr("Reset Default Window Size and State"), "doResetDefaultWindowSizeAndState:");
    window->addSeparator();
    add(window, tr("Bring All to Front"), "arrangeInFront:");
    // The shared log window, on the front script's Apple events.
    add(window, tr("Apple Event Log"), "doToggleAppleEventLog:");
    InstallPalettesMenuItem(window);

    BuildScriptsMenu(this);
    InstallInspectors(this, window);

    QMenu* help = main.menu(tr("Help"));
    add(help, tr("Getting Started with Traceleaf"), "doOpenUsersGuide:");
    add(help, tr("AppleScript Formatting Help"), "doAppleScriptFormattingHelp:");
    add(help, tr("Dictionary Settings Help"), "doDictionaryHelp:");
    add(help, tr("Menu Keys Help"), "doKeyBindingsHelp:");
    add(help, tr("Text Substitutions Help"), "doTextCorrectionHelp:");
    add(help, tr("Software Update Help"), "doSoftwareUpdateHelp:");
    help->addSeparator();
    add(help, tr("Traceleaf Website"), "doGotoTLPage:");
    add(help, tr("Send Us Email"), "doSendUsEmail:");

    buildDockMenu();
}
