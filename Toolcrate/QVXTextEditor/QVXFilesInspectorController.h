#pragma once
// Inspector panels over the files menus: the tree of a files menu controller as an outline,
// with Invoke and Edit buttons (enabled while a file is selected) and an action menu (reveal,
// edit, invoke, key binding, icons). A double click or the Invoke button invokes the selected
// file; with Shift held it is revealed instead, with Option alone opened for editing. Return in
// the outline invokes without looking at the modifier keys.
//
// Each inspector keeps its folders' expansion under the user default "QVXFilesInspector><id>"
// (the display path of each expanded folder mapped to true) and whether it shows icons under
// "<id>_ShowIcons"; its view is built once, on the first request.
//
//   QVXFilesInspectorController     the base: shows the tree of `menuController()`
//   QVXScriptsInspectorController   the Scripts menu
#include "AppKit/Validation.h"

#include "Foundation/NotificationCenter.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>

class QAction;
class QBoxLayout;
class QMenu;
class QPushButton;
class QVXFilesMenuController;
class QVXFilesOutlineView;
class QWidget;

class QVXFilesInspectorController : public QObject, public AppKit::ItemValidation {
    Q_OBJECT
public:
    // `identifier` keys the inspector's defaults; `displayName` names its panel.
    QVXFilesInspectorController(const QString& identifier, const QString& displayName, QObject* parent = nullptr);
    ~QVXFilesInspectorController() override;

    QString identifier() const { return mIdentifier; }
    QString displayName() const { return mDisplayName; }
    static constexpr int minimumHeight() { return 200; }

    // The files menu controller whose tree is shown; none in the base.
    virtual QVXFilesMenuController* menuController() const { return nullptr; }
    // The name of the inspector's layout: "QVX<display name>Inspector".
    virtual QString nibName() const;

    // The inspector's view, built on the first request.
    QWidget* view();
    QVXFilesOutlineView* menuView() const { return mMenuView; }
    QMenu* actionMenu() const { return mActionMenu; }
    QPushButton* invokeButton() const { return mInvokeButton; }
    QPushButton* editButton() const { return mEditButton; }

    // Expands the rows of the folders of `menu` (and below, also under folders left collapsed)
    // whose display path the dictionary maps to true.
    void restoreExpansionStateForMenu(QMenu* menu, const QVariantMap& expanded);

    bool validateMenuItem(AppKit::ValidatedItem& item) override;

public slots:
    virtual void doInvoke(QObject* sender = nullptr);
    void doEdit(QObject* sender = nullptr);
    void doRevealInFinder(QObject* sender = nullptr);
    void doToggleIcons(QObject* sender = nullptr);
    void doSetKeyBinding(QObject* sender = nullptr);

protected:
    // Adds the subclass's own buttons to the button row (after Invoke and Edit).
    virtual void addButtons(QBoxLayout* row) { (void)row; }
    // After the view is built (the subclass starts following what it needs).
    virtual void viewDidLoad() {}
    virtual void menuViewSelectionChanged();
    // The selected item, and whether it is a file (an item without a submenu).
    QAction* selectedItem() const;
    bool selectedItemIsFile() const;
    // Invokes the selected item; from the keyboard the modifier keys are not looked at.
    void invokeSelected(bool fromKeyboard);

    QPointer<QWidget> mContentView;
    QVXFilesOutlineView* mMenuView = nullptr;
    QMenu* mActionMenu = nullptr;
    QPushButton* mInvokeButton = nullptr;
    QPushButton* mEditButton = nullptr;

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    QString expansionKey() const;
    QString showIconsPrefsKey() const;
    void itemDidExpand(QAction* item, bool expanded);

    QString mIdentifier;
    QString mDisplayName;
};

class QVXScriptsInspectorController : public QVXFilesInspectorController {
    Q_OBJECT
public:
    explicit QVXScriptsInspectorController(QObject* parent = nullptr);
    QVXFilesMenuController* menuController() const override;
    QString nibName() const override { return QStringLiteral("QVXScriptsInspector"); }
};
