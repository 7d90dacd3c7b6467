#pragma once
// Inspector panels over the files menus: each registered inspector becomes a panel of the
// inspector window (the one floating window that hosts every inspector panel of the program),
// under a disclosure header with its action menu. QVXInspectorApplication adds the command
// that shows the inspectors when they are hidden and hides them when they show.
#include "Application/QVXApplication.h"

#include "AppKit/Validation.h"

class QVXFilesInspectorController;
class QVXInspectorController;

class QVXInspectorApplication : public QVXApplication, public AppKit::ItemValidation {
    Q_OBJECT
public:
    using QVXApplication::QVXApplication;

    // Puts the inspector in the inspector window as a collapsed panel; an inspector whose
    // identifier is already there answers that panel. The inspector must outlive its panel's
    // use (the program's live for the process).
    static QVXInspectorController* addInspector(QVXFilesInspectorController* inspector);
    static bool inspectorsVisible();
    static void setInspectorsVisible(bool visible);

    // Toggle Inspectors reads "Hide Inspectors" while the inspectors show, else "Show Inspectors".
    bool validateMenuItem(AppKit::ValidatedItem& item) override;

public slots:
    void toggleInspectorPanel(QObject* sender = nullptr);
};
