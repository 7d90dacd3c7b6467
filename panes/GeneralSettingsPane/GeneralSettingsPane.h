#pragma once
// The general settings pane: start-up and saving settings in the application's user defaults,
// and the application as the default editor of script files and helper of "applescript"
// URLs, read from the system each time the pane shows them.
#include "AppKit/PreferencePane.h"
#include "Preferences/QVXPreferenceBindings.h"

#include <memory>

class GeneralSettingsPane : public AppKit::PreferencePane {
    Q_OBJECT
public:
    explicit GeneralSettingsPane(std::shared_ptr<Foundation::Bundle> bundle);
    ~GeneralSettingsPane() override;

    QWidget* assignMainView() override;
    void mainViewDidLoad() override;

public slots:
    void changeAction(QObject* sender);
    void factoryDefaults(QObject* sender);
    void help(QObject* sender);
    // Install or remove as the system holds it at the moment of the click; the checkbox keeps
    // its clicked state until the next display.
    void toggleAppletEditor(QObject* sender);
    void toggleAppleScriptURL(QObject* sender);

private:
    void displayData();

    std::unique_ptr<QVX::PreferenceBindings> m_bindings;
};
