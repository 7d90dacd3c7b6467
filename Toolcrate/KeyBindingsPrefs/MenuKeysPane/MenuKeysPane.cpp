#include "MenuKeysPane.h"

#include "MenuKeysOutineColumn.h"
#include "MenuKeysOutlineModel.h"
#include "ui_MenuKeysPane.h"

#include "CocoaAdditions/QVXEventAdditions.h"
#include "MenuKeys/QVXMenuItemAdditions.h"
#include "MenuKeys/QVXMenuKeysController.h"
#include "MenuKeys/QVXSetKeystrokeController.h"
#include "Preferences/QVXPreferenceBindings.h"

#include "AppKit/MainMenu.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QEvent>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

namespace {

Foundation::UserDefaults& Defaults()
{
    return Foundation::UserDefaults::standardUserDefaults();
}

// Whether a recorded entry says "expanded": YES, or a number other than 0.
bool IsRecordedExpanded(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value.toDouble() != 0.0;
    default:
        return false;
    }
}

}  // namespace

MenuKeysPane::MenuKeysPane(std::shared_ptr<Foundation::Bundle> bundle) : PreferencePane(std::move(bundle)) {}

MenuKeysPane::~MenuKeysPane()
{
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

QWidget* MenuKeysPane::assignMainView()
{
    auto* view = new QWidget;
    Ui::MenuKeysPane form;
    form.setupUi(view);
    // The page is never smaller than its controls need.
    view->resize(view->size().expandedTo(view->sizeHint()));
    mMenuOutline = form.mMenuOutline;
    mSetButton = form.mSetButton;
    mClearButton = form.mClearButton;
    connect(form.mSetButton, &QAbstractButton::clicked, this, [this, button = form.mSetButton] { doSet(button); });
    connect(form.mClearButton, &QAbstractButton::clicked, this, [this, button = form.mClearButton] { doClear(button); });
    connect(form.factoryButton, &QAbstractButton::clicked, this, [this, button = form.factoryButton] { doFactoryDefaults(button); });
    connect(form.helpButton, &QAbstractButton::clicked, this, [this, button = form.helpButton] { doHelp(button); });
    awakeFromNib();
    return view;
}

void MenuKeysPane::awakeFromNib()
{
    // The outline's rows, and double-click as Set.
    m_model = new MenuKeysOutlineModel(this);
    mMenuOutline->setModel(m_model);
    mMenuOutline->setUniformRowHeights(false);
    mMenuOutline->setExpandsOnDoubleClick(false);
    mMenuOutline->setSelectionMode(QAbstractItemView::SingleSelection);
    mMenuOutline->setSelectionBehavior(QAbstractItemView::SelectRows);
    mMenuOutline->header()->setStretchLastSection(false);
    mMenuOutline->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    mMenuOutline->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    mMenuOutline->header()->resizeSection(1, 120);
    connect(mMenuOutline, &QAbstractItemView::doubleClicked, this, [this] { doSet(mMenuOutline); });

    // The recorded rows are expanded before the expansions are listened to, so restoring
    // writes nothing back.
    restoreExpansionStateForMenu(nullptr, Defaults().dictionaryForKey(kMenuKeysExpandPrefs));
    startRecordingExpansion();

    // Separator rows get their own cell and height.
    mMenuOutline->setItemDelegate(new MenuKeysOutineColumn(mMenuOutline));
    mMenuOutline->doItemsLayout();

    mSetButton->setEnabled(false);
    mClearButton->setEnabled(false);
    watchMenus(nullptr);

    connect(mMenuOutline->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { selectionDidChange(); });
    Foundation::NotificationCenter::defaultCenter().addObserver(
        this, QVX::QVXFileMenuItemKeyEquivalentChanged, nullptr, [this](const Foundation::Notification& notification) {
            // The object names the changed item; only an item of the main menu has a row.
            const QAction* changed = nullptr;
            for (AppKit::MenuItem* item : AppKit::MainMenu::shared().allItems())
                if (static_cast<const void*>(item) == notification.object)
                    changed = item;
            keyEquivalentDidChange(changed);
        });
}

void MenuKeysPane::willSelect()
{
    // The menus may have changed since the pane was last shown.
    reloadRows();
}

void MenuKeysPane::reloadRows()
{
    if (!m_model)
        return;
    stopRecordingExpansion();
    m_model->resetRows();
    restoreExpansionStateForMenu(nullptr, Defaults().dictionaryForKey(kMenuKeysExpandPrefs));
    startRecordingExpansion();
    watchMenus(nullptr);
    selectionDidChange();
}

void MenuKeysPane::watchMenus(const QMenu* menu)
{
    // Installing the filter again on a menu already watched does not call it twice.
    const QList<QAction*> items = MenuKeysOutlineModel::visibleItems(menu);
    for (const QAction* item : items)
        if (QMenu* submenu = MenuKeysOutlineModel::submenuOf(item)) {
            submenu->installEventFilter(this);
            watchMenus(submenu);
        }
}

bool MenuKeysPane::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::ActionAdded || type == QEvent::ActionRemoved) && qobject_cast<QMenu*>(watched) &&
        !m_reloadPending) {
        // A menu made again removes and adds many items: the rows are read once it is done.
        m_reloadPending = true;
        QTimer::singleShot(0, this, [this] {
            m_reloadPending = false;
            reloadRows();
        });
    }
    return AppKit::PreferencePane::eventFilter(watched, event);
}

void MenuKeysPane::startRecordingExpansion()
{
    m_expansionConnections << connect(mMenuOutline, &QTreeView::expanded, this,
                                      [this](const QModelIndex& index) { recordExpansion(index, true); })
                           << connect(mMenuOutline, &QTreeView::collapsed, this,
                                      [this](const QModelIndex& index) { recordExpansion(index, false); });
}

void MenuKeysPane::stopRecordingExpansion()
{
    for (const QMetaObject::Connection& connection : std::as_const(m_expansionConnections))
        disconnect(connection);
    m_expansionConnections.clear();
}

void MenuKeysPane::restoreExpansionStateForMenu(const QMenu* menu, const QVariantMap& state)
{
    if (!m_model || !mMenuOutline)
        return;
    for (QAction* item : MenuKeysOutlineModel::visibleItems(menu)) {
        QMenu* submenu = MenuKeysOutlineModel::submenuOf(item);
        if (!submenu)
            continue;
        const QModelIndex index = m_model->indexForItem(item);
        if (index.isValid() && m_model->isExpandable(index) && IsRecordedExpanded(state.value(QVX::DisplayPath(item))))
            mMenuOutline->expand(index);
        if (submenu != menu)
            restoreExpansionStateForMenu(submenu, state);
    }
}

void MenuKeysPane::recordExpansion(const QModelIndex& index, bool expanded)
{
    const QAction* item = m_model ? m_model->itemForIndex(index) : nullptr;
    if (!item)
        return;
    QVariantMap state = Defaults().dictionaryForKey(kMenuKeysExpandPrefs);
    const QString path = QVX::DisplayPath(item);
    if (expanded)
        state.insert(path, true);
    else
        state.remove(path);
    Defaults().setDictionary(kMenuKeysExpandPrefs, state);
}

AppKit::MenuItem* MenuKeysPane::selectedMenuItem() const
{
    if (!mMenuOutline || !m_model)
        return nullptr;
    const QModelIndexList rows = mMenuOutline->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return nullptr;
    auto* item = qobject_cast<AppKit::MenuItem*>(m_model->itemForIndex(rows.first()));
    if (!item || item->action().isEmpty() || item->menu() || item->action() == QLatin1String("submenuAction:"))
        return nullptr;
    return item;
}

void MenuKeysPane::selectionDidChange()
{
    const AppKit::MenuItem* item = selectedMenuItem();
    if (mSetButton)
        mSetButton->setEnabled(item != nullptr);
    if (mClearButton)
        mClearButton->setEnabled(item && !item->keyEquivalent().key.isEmpty());
}

void MenuKeysPane::keyEquivalentDidChange(const QAction* item)
{
    if (!m_model)
        return;
    const QModelIndex index = m_model->indexForItem(item, 1);
    if (index.isValid())
        emit m_model->dataChanged(index.siblingAtColumn(0), index);
    selectionDidChange();
}

void MenuKeysPane::doSet(QObject*)
{
    if (AppKit::MenuItem* item = selectedMenuItem()) {
        // The controller keeps itself alive while its sheet is up.
        auto* controller = new QVXSetKeystrokeController;
        controller->showSheet(mainView() ? mainView()->window() : nullptr, item);
        return;
    }
    if (!mMenuOutline || !m_model)
        return;
    const QModelIndexList rows = mMenuOutline->selectionModel()->selectedRows();
    if (rows.isEmpty() || !m_model->isExpandable(rows.first()))
        return;
    const QModelIndex row = rows.first();
    const bool expand = !mMenuOutline->isExpanded(row);
    if (QVX::IsOptionKeyDown()) {
        // With Option the rows below go along.
        if (expand) {
            mMenuOutline->expandRecursively(row);
        } else {
            std::function<void(const QModelIndex&)> collapseBelow = [&](const QModelIndex& parent) {
                for (int child = 0; child < m_model->rowCount(parent); ++child)
                    collapseBelow(m_model->index(child, 0, parent));
                if (mMenuOutline->isExpanded(parent))
                    mMenuOutline->collapse(parent);
            };
            collapseBelow(row);
        }
    } else if (expand) {
        mMenuOutline->expand(row);
    } else {
        mMenuOutline->collapse(row);
    }
}

void MenuKeysPane::doClear(QObject*)
{
    AppKit::MenuItem* item = selectedMenuItem();
    if (!item) {
        QVX::PreferenceBeep();
        return;
    }
    QVX::SetKeyEquivalent(item, QString(), 0);
}

void MenuKeysPane::doFactoryDefaults(QObject*)
{
    QVXMenuKeysController::instance().applyFactoryDefaults();
    if (m_model)
        m_model->refreshAll();
    selectionDidChange();
}

void MenuKeysPane::doHelp(QObject*)
{
    Foundation::NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("kMenuKeysHelpNotification"), this);
}

TRACELEAF_PREFERENCE_PANE_MODULE(MenuKeysPane)

#include "moc_MenuKeysPane.cpp"
