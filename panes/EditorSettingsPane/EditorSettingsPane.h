#pragma once
// The editor settings pane: indentation, automatic closing of brackets and blocks, bracket
// flashing, line endings, tab width, the line-comment prefix, the editor's colours and the font
// sizes of the browser and inspector outlines. Every control writes its key at once; the keys
// that open windows must follow at once are announced by their change notifications.
#include "AppKit/PreferencePane.h"
#include "Preferences/QVXPreferenceBindings.h"

#include <memory>

class EditorSettingsPane : public AppKit::PreferencePane {
    Q_OBJECT
public:
    explicit EditorSettingsPane(std::shared_ptr<Foundation::Bundle> bundle);
    ~EditorSettingsPane() override;

    QWidget* assignMainView() override;
    void mainViewDidLoad() override;
    void willUnselect() override;

public slots:
    // Sent by every control: stores the sender's key, then shows every key again.
    void changeAction(QObject* sender);
    // Removes the pane's keys so that the registered values apply, and announces them.
    void factoryDefaults(QObject* sender);
    void help(QObject* sender);

private:
    void _displayData();

    std::unique_ptr<QVX::PreferenceBindings> m_bindings;
};
