#pragma once
// The software update pane: whether and how often the application looks for a newer version
// of itself, when it last looked, and Check Now. The checks themselves belong to the
// framework's update controller; the pane edits the two keys it reads and listens to it
// while the pane is shown.
#include "AppKit/PreferencePane.h"
#include "Preferences/QVXPreferenceBindings.h"

#include <QDateTime>
#include <QPointer>

#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

class SoftwareUpdatePane : public AppKit::PreferencePane {
    Q_OBJECT
public:
    explicit SoftwareUpdatePane(std::shared_ptr<Foundation::Bundle> bundle);
    ~SoftwareUpdatePane() override;

    QWidget* assignMainView() override;
    void didSelect() override;
    void didUnselect() override;
    UnselectReply shouldUnselect() override { return UnselectNow; }

    // The preferences window, once it has announced itself (not owned).
    QWidget* window() const { return m_window; }

    // The last-run text for a check date (invalid: none has run).
    static QString lastRunText(const QDateTime& lastCheck);

public slots:
    void changePreference(QObject* sender);
    void doCheckForUpdates(QObject* sender);
    void help(QObject* sender);

private:
    void awakeFromNib(QWidget* view);
    void populateControls();
    void enableControls();
    void checkForUpdateFinished();
    // Check Now and the busy indicator as a running check (or none) has them.
    void showCheckState(bool checking);

    std::unique_ptr<QVX::PreferenceBindings> m_bindings;
    QPointer<QLabel> lastRunLabel;
    QPointer<QLabel> commentLabel;
    QPointer<QProgressBar> progress;
    QPointer<QPushButton> startUpdateCheck;
    QPointer<QWidget> m_window;
};
