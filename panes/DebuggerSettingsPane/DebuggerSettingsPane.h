#pragma once
// The debugger settings pane: what happens on a script error, at a pause and at the end of a
// run, whether scripts handed over for debugging start paused, how the result is shown at the
// end of a run, and the expression tool tips of the script editor. Every control writes its
// key at once; nothing is announced.
#include "AppKit/PreferencePane.h"
#include "Preferences/QVXPreferenceBindings.h"

#include <memory>

class DebuggerSettingsPane : public AppKit::PreferencePane {
    Q_OBJECT
public:
    explicit DebuggerSettingsPane(std::shared_ptr<Foundation::Bundle> bundle);
    ~DebuggerSettingsPane() override;

    QWidget* assignMainView() override;
    void mainViewDidLoad() override;

public slots:
    void changeAction(QObject* sender);
    void factoryDefaults(QObject* sender);
    void help(QObject* sender);

private:
    void displayData();

    std::unique_ptr<QVX::PreferenceBindings> m_bindings;
};
