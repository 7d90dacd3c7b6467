// The program's menus of applications and dictionaries: the File menu's Open Dictionary
// submenu (its fixed commands, then the running and known applications), the Edit menu's
// Paste Tell submenu, the Dock's command for the front application's dictionary, and what
// the script editor asks of the program (its own Paste Tell submenu).
#include "Application/MainController.h"

#include "PellamKit/Application/ApplicationDiedReport.h"
#include "PellamKit/ScriptEditor/TLOSAScriptTextView.h"

#include "AppKit/MainMenu.h"

void MainController::buildOpenDictionaryMenu(QMenu* file)
{
    AppKit::MainMenu& main = AppKit::MainMenu::shared();
    QMenu* menu = main.addSubmenu(file, tr("Open Dictionary"));
    menu->setObjectName(QStringLiteral("OpenDictionaryMenu"));
    main.addItem(menu, tr("Open Dictionary…"), QStringLiteral("doOpenDictionary:"),
                 AppKit::KeyEquivalent{QStringLiteral("o"), AppKit::CommandKeyMask | AppKit::ShiftKeyMask});
    main.addItem(menu, tr("AppleScript"), QStringLiteral("doOpenAppleScriptDict:"));
    main.addItem(menu, tr("Scripting Additions"), QStringLiteral("doOpenScriptingAdditionsDict:"));
    main.addItem(menu, tr("AppleScriptKit"), QStringLiteral("doOpenAppleScriptStudioDict:"));
    setOpenDictionaryMenu(menu, int(menu->actions().size()));
}

void MainController::buildPasteTellMenu(QMenu* edit)
{
    QMenu* menu = AppKit::MainMenu::shared().addSubmenu(edit, tr("Paste Tell"));
    menu->setObjectName(QStringLiteral("PasteTellMenu"));
    setPasteTellMenu(menu);
    // The editor's context menu lists the same applications.
    TLOSAScriptTextView::setPasteTellMenuBuilder(
        [](QMenu* tellMenu) { PellamMainController::fillApplicationPart(tellMenu, QStringLiteral("doPasteAppTell:")); });
    // The uncompiled-text attributes the editors use, built once here and again whenever the
    // AppleScript formatting changes.
    appleScriptFormattingDidChange();
}

void MainController::addDockOpenDictionaryItem(QMenu* dock)
{
    dock->addSeparator();
    auto* item = new AppKit::MenuItem(tr("Open Dictionary"), QStringLiteral("doDockOpenDictionary:"), {}, dock);
    item->setTarget(this);
    dock->addAction(item);
}
