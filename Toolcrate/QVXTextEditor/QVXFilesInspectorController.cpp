/*
 * Builds an outline panel over a files menu and passes what the user does there (buttons, context
 * menu, double click, Return) to the menu controller that a subclass supplies. view() creates the
 * widgets and the action menu, so the action methods have nothing to work on before its first
 * call. No action keeps its own target: each asks the outline for the selected item when it runs,
 * and beeps if that does not fit. Folder expansion and icon visibility go to the user defaults as
 * they change and are read back while the view is built.
 */
#include "QVXTextEditor/QVXFilesInspectorController.h"

#include "FolderMenus/QVXFilesMenuController.h"
#include "FolderMenus/QVXFilesOutlineView.h"
#include "FolderMenus/QVXScriptsMenuController.h"
#include "CocoaAdditions/QVXEventAdditions.h"
#include "MenuKeys/QVXMenuItemAdditions.h"
#include "MenuKeys/QVXSetKeystrokeController.h"

#include "AppKit/Application.h"
#include "AppKit/MainMenu.h"
#include "Foundation/Bundle.h"
#include "Foundation/UserDefaults.h"

#include <QAction>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Without a main bundle the fallback is used as it stands, so titles are never blank for lack of
// one.
QString InspectorString(const QString& key, const QString& fallback)
{
    const auto bundle = Foundation::Bundle::MainBundle();
    return bundle ? bundle->LocalizedString(key, fallback, QStringLiteral("QVXFilesInspector")) : fallback;
}

void Beep()
{
    if (auto* application = AppKit::App())
        application->beep();
}

}  // namespace

QVXFilesInspectorController::QVXFilesInspectorController(const QString& identifier, const QString& displayName, QObject* parent)
    : QObject(parent), mIdentifier(identifier), mDisplayName(displayName)
{
}

QVXFilesInspectorController::~QVXFilesInspectorController()
{
    // The content view is held by a QPointer: if a parent widget has already destroyed it, this
    // deletes null, which does nothing. The action menu has no parent and is deleted here.
    delete mContentView.data();
    delete mActionMenu;
}

QString QVXFilesInspectorController::nibName() const
{
    return QStringLiteral("QVX%1Inspector").arg(mDisplayName);
}

QString QVXFilesInspectorController::expansionKey() const
{
    // For the identifier "QVXScriptsInspector" this gives "QVXFilesInspector>QVXScriptsInspector",
    // so inspectors with different identifiers keep separate expansion states.
    return QStringLiteral("QVXFilesInspector>%1").arg(mIdentifier);
}

QString QVXFilesInspectorController::showIconsPrefsKey() const
{
    return QStringLiteral("%1_ShowIcons").arg(mIdentifier);
}

QWidget* QVXFilesInspectorController::view()
{
    if (mContentView)
        return mContentView;
    // Null in the base class, hence the test before the root menu is asked for below.
    QVXFilesMenuController* controller = menuController();
    auto* content = new QWidget;
    content->setObjectName(nibName());
    content->setMinimumHeight(minimumHeight());
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(4, 4, 4, 4);
    mMenuView = new QVXFilesOutlineView(content);
    layout->addWidget(mMenuView, 1);
    auto* row = new QHBoxLayout;
    mInvokeButton = new QPushButton(InspectorString(QStringLiteral("Invoke"), QStringLiteral("Invoke")), content);
    mEditButton = new QPushButton(InspectorString(QStringLiteral("Edit"), QStringLiteral("Edit")), content);
    // Nothing is selected yet; menuViewSelectionChanged() enables both buttons once a file is.
    mInvokeButton->setEnabled(false);
    mEditButton->setEnabled(false);
    connect(mInvokeButton, &QPushButton::clicked, this, [this] { doInvoke(mInvokeButton); });
    connect(mEditButton, &QPushButton::clicked, this, [this] { doEdit(mEditButton); });
    row->addWidget(mInvokeButton);
    row->addWidget(mEditButton);
    // Added before the stretch, so a subclass's buttons sit beside Invoke and Edit and the stretch
    // takes the remaining width.
    addButtons(row);
    row->addStretch(1);
    layout->addLayout(row);
    mContentView = content;

    mActionMenu = new QMenu;
    // The action strings are compared literally in validateMenuItem(), so a renamed action must be
    // changed there too.
    auto addItem = [this](const QString& title, const QString& action) {
        auto* item = new AppKit::MenuItem(title, action, {}, mActionMenu);
        item->setTarget(this);
        mActionMenu->addAction(item);
    };
    addItem(InspectorString(QStringLiteral("Invoke"), QStringLiteral("Invoke")), QStringLiteral("doInvoke:"));
    addItem(InspectorString(QStringLiteral("Edit"), QStringLiteral("Edit")), QStringLiteral("doEdit:"));
    addItem(InspectorString(QStringLiteral("RevealInFinder"), QStringLiteral("Show in File Manager")), QStringLiteral("doRevealInFinder:"));
    addItem(InspectorString(QStringLiteral("SetKeyBinding"), QStringLiteral("Set Key Binding…")), QStringLiteral("doSetKeyBinding:"));
    mActionMenu->addSeparator();
    addItem(InspectorString(QStringLiteral("HideIcons"), QStringLiteral("Hide Icons")), QStringLiteral("doToggleIcons:"));
    // Items are validated at each opening, because the selection and the icon setting may have
    // changed since the last one. The cast skips the separator, which is a plain QAction.
    connect(mActionMenu, &QMenu::aboutToShow, this, [this] {
        for (QAction* action : mActionMenu->actions())
            if (auto* item = qobject_cast<AppKit::MenuItem*>(action))
                item->validate();
    });

    mMenuView->setMenuController(controller);
    mMenuView->setContextMenu(mActionMenu);
    // The inspector's double action replaces the outline's own.
    disconnect(mMenuView, &QTreeView::doubleClicked, nullptr, nullptr);
    // Must follow the disconnect, which drops every receiver of the signal and would take this one
    // with it.
    connect(mMenuView, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        QAction* item = mMenuView->menuModel()->itemAt(index);
        if (!item || item->isSeparator())
            return;
        // invokeSelected() acts on the outline's selection, not on an index, so the clicked row is
        // made current first.
        mMenuView->setCurrentIndex(index);
        invokeSelected(false);
    });
    mMenuView->installEventFilter(this);

    auto& defaults = Foundation::UserDefaults::standardUserDefaults();
    // Done before the expanded and collapsed signals are connected, so reopening the remembered
    // rows does not write each of them back to the defaults.
    if (controller && controller->rootMenu())
        restoreExpansionStateForMenu(controller->rootMenu(), defaults.dictionaryForKey(expansionKey()));

    connect(mMenuView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { menuViewSelectionChanged(); });
    connect(mMenuView->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { menuViewSelectionChanged(); });
    // A model reset clears the selection without emitting selectionChanged; unless refreshed here,
    // the buttons could stay enabled with nothing selected.
    connect(mMenuView->menuModel(), &QAbstractItemModel::modelReset, this, [this] {
        // The outline reloads when the folders change; its selection model stays.
        menuViewSelectionChanged();
    });
    connect(mMenuView, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        itemDidExpand(mMenuView->menuModel()->itemAt(index), true);
    });
    connect(mMenuView, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        itemDidExpand(mMenuView->menuModel()->itemAt(index), false);
    });

    const QVariant icons = defaults.objectForKey(showIconsPrefsKey());
    // Only a stored boolean counts; a missing value or another type leaves the outline's own
    // setting.
    if (icons.typeId() == QMetaType::Bool)
        mMenuView->setShowIcons(icons.toBool());
    // Called last, so the subclass finds the widgets, connections and restored state in place.
    viewDidLoad();
    return mContentView;
}

void QVXFilesInspectorController::restoreExpansionStateForMenu(QMenu* menu, const QVariantMap& expanded)
{
    if (!menu || !mMenuView)
        return;
    for (QAction* item : menu->actions()) {
        QMenu* submenu = item->menu();
        if (!submenu)
            continue;
        // A path missing from the dictionary reads as false; its row is left as it is, not
        // collapsed.
        if (expanded.value(QVX::DisplayPath(item)).toBool())
            mMenuView->expand(mMenuView->menuModel()->indexOf(item));
        // Descends whether or not this folder was expanded, so an inner folder is already open
        // when the user opens its parent.
        restoreExpansionStateForMenu(submenu, expanded);
    }
}

void QVXFilesInspectorController::itemDidExpand(QAction* item, bool expanded)
{
    if (!item)
        return;
    auto& defaults = Foundation::UserDefaults::standardUserDefaults();
    QVariantMap state = defaults.dictionaryForKey(expansionKey());
    const QString path = QVX::DisplayPath(item);
    // Collapsed folders are removed rather than stored as false: after expanding two folders and
    // collapsing one, a single entry remains.
    if (expanded)
        state.insert(path, true);
    else
        state.remove(path);
    defaults.setObject(expansionKey(), state);
}

QAction* QVXFilesInspectorController::selectedItem() const
{
    return mMenuView ? mMenuView->selectedMenuItem() : nullptr;
}

bool QVXFilesInspectorController::selectedItemIsFile() const
{
    QAction* item = selectedItem();
    // A folder's item carries a submenu, so folders, separators and an empty selection all give
    // false.
    return item && !item->isSeparator() && !item->menu();
}

void QVXFilesInspectorController::menuViewSelectionChanged()
{
    const bool file = selectedItemIsFile();
    if (mInvokeButton)
        mInvokeButton->setEnabled(file);
    if (mEditButton)
        mEditButton->setEnabled(file);
}

bool QVXFilesInspectorController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mMenuView && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (selectedItem())
                invokeSelected(true);
            // Return is consumed even with nothing selected, so the outline never handles it
            // itself and no beep sounds.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void QVXFilesInspectorController::invokeSelected(bool fromKeyboard)
{
    QAction* item = selectedItem();
    QVXFilesMenuController* controller = menuController();
    if (!item || !controller) {
        Beep();
        return;
    }
    if (!fromKeyboard) {
        // Shift is tested first: with Shift and Option both held the item is revealed, not edited.
        if (QVX::IsShiftKeyDown()) {
            controller->doRevealInFinder(item);
            return;
        }
        if (QVX::IsOptionKeyDown()) {
            controller->doEdit(item);
            return;
        }
    }
    controller->doInvoke(item);
}

void QVXFilesInspectorController::doInvoke(QObject*)
{
    // Takes the same path as a double click, so the modifier keys also count for the Invoke button
    // and menu item.
    invokeSelected(false);
}

void QVXFilesInspectorController::doEdit(QObject*)
{
    QVXFilesMenuController* controller = menuController();
    if (selectedItemIsFile() && controller)
        controller->doEdit(selectedItem());
    else
        Beep();
}

void QVXFilesInspectorController::doRevealInFinder(QObject*)
{
    QVXFilesMenuController* controller = menuController();
    // Unlike editing, revealing accepts a folder, so only the presence of a selection is tested.
    if (selectedItem() && controller)
        controller->doRevealInFinder(selectedItem());
    else
        Beep();
}

void QVXFilesInspectorController::doToggleIcons(QObject*)
{
    if (!mMenuView)
        return;
    const bool show = !mMenuView->showIcons();
    mMenuView->setShowIcons(show);
    // Stored as a boolean, the one type view() accepts when it reads the setting back.
    Foundation::UserDefaults::standardUserDefaults().setBool(showIconsPrefsKey(), show);
}

void QVXFilesInspectorController::doSetKeyBinding(QObject*)
{
    auto* item = qobject_cast<AppKit::MenuItem*>(selectedItem());
    // The cast gives null both for an empty selection and for an item that is not an
    // AppKit::MenuItem; folders are refused as well.
    if (!item || item->menu()) {
        Beep();
        return;
    }
    (new QVXSetKeystrokeController)->showSheet(mContentView ? mContentView->window() : nullptr, item);
}

bool QVXFilesInspectorController::validateMenuItem(AppKit::ValidatedItem& item)
{
    const QString action = item.action();
    if (action == QLatin1String("doToggleIcons:")) {
        const bool shown = mMenuView && mMenuView->showIcons();
        // The title names what choosing the item will do, so it reads "Hide Icons" while icons are
        // shown.
        if (auto* menuItem = qobject_cast<QAction*>(item.itemObject()))
            menuItem->setText(shown ? InspectorString(QStringLiteral("HideIcons"), QStringLiteral("Hide Icons"))
                                    : InspectorString(QStringLiteral("ShowIcons"), QStringLiteral("Show Icons")));
        return true;
    }
    if (action == QLatin1String("doRevealInFinder:"))
        return selectedItem() != nullptr;
    if (action == QLatin1String("doInvoke:") || action == QLatin1String("doEdit:") || action == QLatin1String("doSetKeyBinding:"))
        return selectedItemIsFile();
    // Actions not listed above stay enabled unless a subclass overrides this method.
    return true;
}

// --- Scripts ---------------------------------------------------------------------------------------

QVXScriptsInspectorController::QVXScriptsInspectorController(QObject* parent)
    : QVXFilesInspectorController(QStringLiteral("QVXScriptsInspector"), QStringLiteral("Scripts"), parent)
{
}

QVXFilesMenuController* QVXScriptsInspectorController::menuController() const
{
    // Looked up at each call rather than kept, so an action uses the controller that exists at
    // that moment; if there is none, invoking, editing and revealing beep.
    return QVXScriptsMenuController::controller();
}

#include "moc_QVXFilesInspectorController.cpp"
