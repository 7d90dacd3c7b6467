#pragma once
// Inspector panels: each registered inspector shows its view in a dock widget (floating
// beside the documents, or docked in the main window when it has dock areas), under a title
// bar with its action menu. QVXInspectorApplication adds the command that shows all panels
// when they are hidden and hides them when any is shown.
#include "Application/QVXApplication.h"

#include "AppKit/Validation.h"

#include <QList>
#include <QPointer>

class QDockWidget;
class QVXFilesInspectorController;

class QVXInspectorPanels : public QObject {
    Q_OBJECT
public:
    static QVXInspectorPanels& shared();

    // Puts the inspector's view in a new panel (hidden until shown); answers the panel.
    QDockWidget* addInspector(QVXFilesInspectorController* inspector);
    QList<QDockWidget*> panels() const;
    bool anyPanelVisible() const;
    void showAll();
    void hideAll();
    // Drops the panels (their inspectors stay with their owners).
    void removeAll();

private:
    QList<QPointer<QDockWidget>> mPanels;
};

class QVXInspectorApplication : public QVXApplication, public AppKit::ItemValidation {
    Q_OBJECT
public:
    using QVXApplication::QVXApplication;

    // Toggle Inspectors reads "Hide Inspectors" while any panel shows, else "Show Inspectors".
    bool validateMenuItem(AppKit::ValidatedItem& item) override;

public slots:
    void toggleInspectorPanel(QObject* sender = nullptr);
};
