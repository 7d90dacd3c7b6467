#include "Application/ScriptsMenu.h"

#include "AppKit/MainMenu.h"
#include "AppKit/Exceptions.h"
#include "FolderMenus/QVXScriptFileRunner.h"
#include "Application/TLScriptsMenuController.h"
#include "PellamKit/Application/PellamApplication.h"
#include "Views/QVXFrameworkImages.h"

#include <QCoreApplication>
#include <QIcon>
#include <QPixmap>

void BuildScriptsMenu(QObject* owner)
{
    if (QVXScriptsMenuController::controller())
        return;
    QVXInstallScriptFileRunner();
    // Scripts run inside the program rather than through the menu's own runner.
    PellamApplication::setOSAScriptInvoker(InvokeOSAScript);
    QMenu* menu = AppKit::MainMenu::shared().menu(QCoreApplication::translate("MainController", "Scripts"));
    // The menu bar shows the Scripts menu as its glyph; the title stays for menus that list it.
    Q_INIT_RESOURCE(Traceleaf);
    menu->setIcon(QIcon(QPixmap::fromImage(QVX::ReadImageFile(QStringLiteral(":/Traceleaf/images/ScriptMenu.png")))));
    auto* controller = new TLScriptsMenuController(owner);
    // A menu that cannot be filled stays empty; the program goes on.
    AppKit::CatchAtBoundary("Scripts menu", [&] { controller->initWithMenu(menu); });
}
