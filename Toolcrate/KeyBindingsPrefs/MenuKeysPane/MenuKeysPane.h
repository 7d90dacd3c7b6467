#pragma once
// The menu keys pane: the application's live main menu as an outline, where the user gives
// any command a key equivalent of their own, clears one, or goes back to the key equivalents
// the application started with. The keys themselves are kept by the framework's menu-key
// services; the pane remembers only which rows are expanded, under "QVXMenuKeysExpandPrefs"
// (display path → YES).
#include "AppKit/PreferencePane.h"

#include <QPointer>
#include <QVariantMap>

class MenuKeysOutlineModel;
class QAction;
class QMenu;
class QModelIndex;
class QPushButton;
class QTreeView;

namespace AppKit {
class MenuItem;
}

inline const QString kMenuKeysExpandPrefs = QStringLiteral("QVXMenuKeysExpandPrefs");

class MenuKeysPane : public AppKit::PreferencePane {
    Q_OBJECT
public:
    explicit MenuKeysPane(std::shared_ptr<Foundation::Bundle> bundle);
    ~MenuKeysPane() override;

    QWidget* assignMainView() override;
    void willSelect() override;
    UnselectReply shouldUnselect() override { return UnselectNow; }

    // Expands, below `menu` (the top level for null), every row whose display path `state`
    // records as YES; looks into every submenu, expanded or not.
    void restoreExpansionStateForMenu(const QMenu* menu, const QVariantMap& state);
    // The selected command: an item with an action that opens no submenu; else null.
    AppKit::MenuItem* selectedMenuItem() const;

public slots:
    void doSet(QObject* sender);
    void doClear(QObject* sender);
    void doFactoryDefaults(QObject* sender);
    void doHelp(QObject* sender);
    void selectionDidChange();
    void keyEquivalentDidChange(const QAction* item);

protected:
    // A menu that gains or loses items while the pane is loaded (the recent documents' menu is
    // made again whenever a document opens) has its rows read afresh.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void awakeFromNib();
    // Reads the rows afresh from the menus, expands the recorded ones again and follows every
    // menu's items from then on.
    void reloadRows();
    void watchMenus(const QMenu* menu);
    void recordExpansion(const QModelIndex& index, bool expanded);
    void startRecordingExpansion();
    void stopRecordingExpansion();

    QPointer<QTreeView> mMenuOutline;
    QPointer<QPushButton> mSetButton;
    QPointer<QPushButton> mClearButton;
    MenuKeysOutlineModel* m_model = nullptr;
    QList<QMetaObject::Connection> m_expansionConnections;
    bool m_reloadPending = false;
};
