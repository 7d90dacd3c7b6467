#pragma once
// Getting back the source that script files keep beside their compiled script (a text
// resource of compiled files and applets, recovery files inside bundles), whether or not the
// compiled script still loads.
#include <QFileDialog>
#include <QSortFilterProxyModel>
#include <QString>

// The saved source of the script file at `path` (aliases resolved); null when it has none or
// cannot be read.
QString RecoveredScriptText(const QString& path);

// What the recovery panel lists: folders, and compiled scripts, applets and bundles that
// carry a saved source. Text scripts and files of the older debugger never; anything that
// cannot be examined is hidden.
bool RecoveryPanelShows(const QString& path);

// The recovery panel's filter over its file-system model.
class RecoveryPanelFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
};

// The recovery panel. Script bundles and bundle applets are folders on disk but items to the
// user: confirming a selection that holds one recovers it instead of opening the folder.
class RecoveryPanel : public QFileDialog {
    Q_OBJECT
public:
    using QFileDialog::QFileDialog;

    void accept() override;
};
