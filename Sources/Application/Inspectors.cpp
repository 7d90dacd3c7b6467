#include "Application/Inspectors.h"

#include "QVXTextEditor/QVXClippingsInspectorController.h"
#include "QVXTextEditor/QVXFilesInspectorController.h"
#include "QVXTextEditor/QVXInspectorApplication.h"

#include "AppKit/MainMenu.h"

#include <QAction>
#include <QMenu>

namespace {

// The target of the toggle command: the program's application object is not an inspector
// application, so this stands in for its toggle and its title.
class InspectorsCommand : public QObject, public AppKit::ItemValidation {
    Q_OBJECT
public:
    using QObject::QObject;

    bool validateMenuItem(AppKit::ValidatedItem& item) override
    {
        if (item.action() == QLatin1String("toggleInspectorPanel:"))
            if (auto* menuItem = qobject_cast<QAction*>(item.itemObject()))
                menuItem->setText(QVXInspectorApplication::inspectorsVisible() ? tr("Hide Inspectors")
                                                                             : tr("Show Inspectors"));
        return true;
    }

public slots:
    void toggleInspectorPanel(QObject*)
    {
        QVXInspectorApplication::setInspectorsVisible(!QVXInspectorApplication::inspectorsVisible());
    }
};

}  // namespace

void InstallInspectors(QObject* owner, QMenu* windowMenu)
{
    // The inspectors live for the process, as their panels do: made once, whoever builds the
    // menus again later.
    static QVXScriptsInspectorController* const scripts = new QVXScriptsInspectorController;
    static QVXClippingsInspectorController* const clippings = new QVXClippingsInspectorController;
    QVXInspectorApplication::addInspector(scripts);
    QVXInspectorApplication::addInspector(clippings);
    auto* command = new InspectorsCommand(owner);
    AppKit::MenuItem* item =
        AppKit::MainMenu::shared().addItem(windowMenu, QObject::tr("Show Inspectors"), QStringLiteral("toggleInspectorPanel:"));
    item->setTarget(command);
}

#include "Inspectors.moc"
