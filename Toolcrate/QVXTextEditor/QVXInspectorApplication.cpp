#include "QVXTextEditor/QVXInspectorApplication.h"

#include "QVXTextEditor/QVXFilesInspectorController.h"

#include "QVXInspector.h"

#include <QAction>
#include <QPointer>

namespace {

// A files inspector as a panel of the inspector window; the inspector stays with its owner.
class FilesInspectorPanel : public QVXInspectorPanel {
public:
    explicit FilesInspectorPanel(QVXFilesInspectorController* inspector)
        : m_inspector(inspector), m_identifier(inspector->identifier()), m_title(inspector->displayName())
    {
    }

    QString identifier() const override { return m_identifier; }
    QString title() const override { return m_title; }
    QWidget* view() override { return m_inspector ? m_inspector->view() : nullptr; }
    int minimumHeight() const override { return QVXFilesInspectorController::minimumHeight(); }
    QMenu* actionMenu() override { return m_inspector ? m_inspector->actionMenu() : nullptr; }
    QWidget* actionTargetView() override { return view(); }

private:
    QPointer<QVXFilesInspectorController> m_inspector;
    QString m_identifier;
    QString m_title;
};

}  // namespace

QVXInspectorController* QVXInspectorApplication::addInspector(QVXFilesInspectorController* inspector)
{
    return QVXInspectorWindow::shared()->addPanel(std::make_unique<FilesInspectorPanel>(inspector));
}

bool QVXInspectorApplication::inspectorsVisible()
{
    return QVXInspectorWindow::shared()->isVisible();
}

void QVXInspectorApplication::setInspectorsVisible(bool visible)
{
    QVXInspectorWindow::shared()->setVisible(visible);
}

bool QVXInspectorApplication::validateMenuItem(AppKit::ValidatedItem& item)
{
    if (item.action() == QLatin1String("toggleInspectorPanel:")) {
        if (auto* menuItem = qobject_cast<QAction*>(item.itemObject()))
            menuItem->setText(inspectorsVisible() ? tr("Hide Inspectors") : tr("Show Inspectors"));
        return true;
    }
    return AppKit::ItemValidation::validateMenuItem(item);
}

void QVXInspectorApplication::toggleInspectorPanel(QObject*)
{
    setInspectorsVisible(!inspectorsVisible());
}

#include "moc_QVXInspectorApplication.cpp"
