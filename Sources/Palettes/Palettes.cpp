/*
 * Puts the program's palettes into the shared inspector window and gives the Window menu a command
 * that shows them. Choosing the command reaches the target object's slot, which asks
 * ProgramInspector() for the window and brings it to the front. ProgramInspector() adds whatever
 * panels are still absent, so installing the menu item makes no panel. The Find Definition hook is
 * set along with the menu item.
 */
#include "Palettes/Palettes.h"

#include "Palettes/ApplicationsPaletteController.h"
#include "Palettes/LookupTermPaletteController.h"
#include "Palettes/TellContextPaletteController.h"
#include "Palettes/WindowsPaletteController.h"

#include "PellamKit/ScriptEditor/TLOSAScriptTextView.h"

#include "AppKit/MainMenu.h"

#include <QMenu>

namespace {

// The target of the menu command; lives as long as the menu.
class PalettesCommand : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

public slots:
    void showPalettes(QObject*)
    {
        QVXInspectorWindow* inspector = ProgramInspector();
        inspector->orderFront(nullptr);
    }
};

}  // namespace

QVXInspectorWindow* ProgramInspector()
{
    QVXInspectorWindow* inspector = QVXInspectorWindow::shared();
    // The lookup by identifier lets this function run again without adding a panel twice; the Tell
    // Context and Windows controllers assert that no second instance exists. Those two start
    // expanded.
    if (!inspector->controllerForIdentifier(QString::fromLatin1(WindowsPaletteController::kIdentifier)))
        inspector->addPanel(std::make_unique<WindowsPaletteController>())->setExpanded(true);
    if (!inspector->controllerForIdentifier(QString::fromLatin1(TellContextPaletteController::kIdentifier)))
        inspector->addPanel(std::make_unique<TellContextPaletteController>())->setExpanded(true);
    if (!inspector->controllerForIdentifier(QString::fromLatin1(LookupTermPaletteController::kIdentifier)))
        inspector->addPanel(std::make_unique<LookupTermPaletteController>());
    if (!inspector->controllerForIdentifier(QString::fromLatin1(ApplicationsPaletteController::kIdentifier)))
        inspector->addPanel(std::make_unique<ApplicationsPaletteController>());
    return inspector;
}

void InstallPalettesMenuItem(QMenu* windowMenu)
{
    // The editor's Find Definition looks the selected term up in the Lookup Term palette.
    TLOSAScriptTextView::setDefinitionLookup([](TLOSAScriptTextView* view) { LookupTermPaletteController::findDefinition(view); });
    auto* command = new PalettesCommand(windowMenu);
    // The action string names the slot of the target set below, so the two must change together.
    AppKit::MenuItem* item = AppKit::MainMenu::shared().addItem(windowMenu, QObject::tr("Show Palettes"),
                                                                QStringLiteral("showPalettes:"));
    item->setTarget(command);
}

#include "Palettes.moc"
