#include "QVXTextEditor/QVXInspectorApplication.h"

#include "QVXTextEditor/QVXFilesInspectorController.h"

#include "AppKit/MainMenu.h"

#include <QDockWidget>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

QVXInspectorPanels& QVXInspectorPanels::shared()
{
    static QVXInspectorPanels panels;
    return panels;
}

QDockWidget* QVXInspectorPanels::addInspector(QVXFilesInspectorController* inspector)
{
    auto* panel = new QDockWidget(inspector->displayName());
    panel->setObjectName(inspector->identifier());
    panel->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    panel->setFloating(true);
    auto* frame = new QWidget(panel);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QWidget* view = inspector->view();
    // The action control: the inspector's action menu.
    auto* action = new QToolButton(frame);
    action->setText(QStringLiteral("⚙"));
    action->setPopupMode(QToolButton::InstantPopup);
    action->setMenu(inspector->actionMenu());
    action->setAutoRaise(true);
    layout->addWidget(action, 0, Qt::AlignRight);
    layout->addWidget(view, 1);
    panel->setWidget(frame);
    panel->setMinimumHeight(QVXFilesInspectorController::minimumHeight());
    panel->hide();
    mPanels.append(panel);
    return panel;
}

QList<QDockWidget*> QVXInspectorPanels::panels() const
{
    QList<QDockWidget*> out;
    for (const QPointer<QDockWidget>& panel : mPanels)
        if (panel)
            out.append(panel);
    return out;
}

bool QVXInspectorPanels::anyPanelVisible() const
{
    for (QDockWidget* panel : panels())
        if (panel->isVisible())
            return true;
    return false;
}

void QVXInspectorPanels::showAll()
{
    for (QDockWidget* panel : panels())
        panel->show();
}

void QVXInspectorPanels::hideAll()
{
    for (QDockWidget* panel : panels())
        panel->hide();
}

void QVXInspectorPanels::removeAll()
{
    for (QDockWidget* panel : panels()) {
        // The inspector keeps its view.
        if (QWidget* frame = panel->widget())
            for (QWidget* child : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (!qobject_cast<QToolButton*>(child))
                    child->setParent(nullptr);
        delete panel;
    }
    mPanels.clear();
}

bool QVXInspectorApplication::validateMenuItem(AppKit::ValidatedItem& item)
{
    if (item.action() == QLatin1String("toggleInspectorPanel:")) {
        if (auto* menuItem = qobject_cast<QAction*>(item.itemObject()))
            menuItem->setText(QVXInspectorPanels::shared().anyPanelVisible() ? tr("Hide Inspectors") : tr("Show Inspectors"));
        return true;
    }
    return AppKit::ItemValidation::validateMenuItem(item);
}

void QVXInspectorApplication::toggleInspectorPanel(QObject*)
{
    QVXInspectorPanels& panels = QVXInspectorPanels::shared();
    if (panels.anyPanelVisible())
        panels.hideAll();
    else
        panels.showAll();
}
