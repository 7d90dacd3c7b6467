#pragma once
// The AppleScript formatting pane: the component's source styles in a table, written to the
// component only by Apply, which then announces "kPrefAppleScriptFormattingChanged". Leaving
// the pane with unapplied edits asks first.
#include "AppKit/PreferencePane.h"

#include <QPointer>

class FormatsView;
class QPushButton;

class AppleScriptSettingsPane : public AppKit::PreferencePane {
    Q_OBJECT
public:
    explicit AppleScriptSettingsPane(std::shared_ptr<Foundation::Bundle> bundle);
    ~AppleScriptSettingsPane() override;

    QWidget* assignMainView() override;
    void mainViewDidLoad() override;
    UnselectReply shouldUnselect() override;
    void willUnselect() override;

public slots:
    // Writes the table to the component; true when it was written. A failure is shown and
    // leaves Apply enabled.
    bool applyFormatting();
    void factoryDefaults();
    void help();

private:
    void styleDidChange();

    QPointer<FormatsView> mFormatsView;
    QPointer<QPushButton> mApplyButton;
};
