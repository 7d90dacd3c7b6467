#pragma once
// The dictionary settings pane: which terms the dictionary browser shows, how strictly
// scripting definitions are read, whether converted dictionaries are cached, the explorer's
// tool tips and element scanning, and the view dictionary windows open in. It also empties
// the application's cache folder on request.
#include "AppKit/PreferencePane.h"
#include "Preferences/QVXPreferenceBindings.h"

#include <memory>

class DictionarySettingsPane : public AppKit::PreferencePane {
    Q_OBJECT
public:
    explicit DictionarySettingsPane(std::shared_ptr<Foundation::Bundle> bundle);
    ~DictionarySettingsPane() override;

    QWidget* assignMainView() override;
    void mainViewDidLoad() override;

public slots:
    void changeAction(QObject* sender);
    void factoryDefaults(QObject* sender);
    // Empties the application's cache folder and says how that went in a sheet.
    void clearSdefCache(QObject* sender);
    void help(QObject* sender);

private:
    void displayData();

    std::unique_ptr<QVX::PreferenceBindings> m_bindings;
};
