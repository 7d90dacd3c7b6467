/*
 * Lists the program's windows in an inspector panel and runs, stops, saves, prints or closes the
 * selected one. The controller owns the sorted list of windows, and the table and its model read
 * that same list in place, so a change to it must be followed by a reload. Notifications about
 * windows shown, hidden or changed drive those changes, after which the controller restores the
 * selection and sets the buttons again. The delegate draws the rows from what the model returns.
 * The commands of both menus live in the table and work on its selected window.
 */
#include "Palettes/WindowsPaletteController.h"
#include "AppKit/TextResources.h"

#include "Palettes/WindowsPaletteWindow.h"
#include "ScriptDocument/ScriptDocumentBase.h"

#include "PellamKit/Application/PellamApplication.h"

#include "CocoaAdditions/QVXEventAdditions.h"
#include "CocoaAdditions/QVXUserDefaultsAdditions.h"
#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/FinderOrder.h"
#include "MenuKeys/QVXMenuKeysController.h"

#include "AppKit/Application.h"
#include "AppKit/MainMenu.h"
#include "Foundation/UserDefaults.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <cassert>
#include <cmath>

namespace {

// Set by the constructor and cleared by the destructor, so it is null while no palette exists.
WindowsPaletteController* sWindowsPaletteController = nullptr;

const QString kShowIconsKey = QStringLiteral("PrefShowWindowsPaletteIcons");
const QString kToolTipsKey = QStringLiteral("PrefInspectorToolTips");
const QString kFontKey = QStringLiteral("PrefInspectorFont");
const QString kFontChanged = QStringLiteral("kPrefInspectorFontChanged");
// Names a map written by saveState() and read by restoreState(). It is separate from
// kShowIconsKey, which setShowIcons() writes at the moment of the change.
const QString kStateKey = QStringLiteral("windowsInspector");

// A role above Qt's own, through which the model hands the badge image to the delegate.
constexpr int kBadgeRole = Qt::UserRole + 1;

// The slash is part of the test, so a folder that merely begins with the same letters is left
// alone. With the home folder /home/user, /home/user/Scripts/a becomes ~/Scripts/a, while
// /home/username/a stays as it is.
QString TildePath(const QString& path)
{
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

// Draws a row: the icon and the text at the left, the badge at the right edge, the text
// truncated at its end.
class WindowsRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        opt.textElideMode = Qt::ElideRight;
        const QImage badge = index.data(kBadgeRole).value<QImage>();
        // Narrowing the rectangle before the base class paints makes the text end short of the
        // badge. With a right edge at 199 and a badge 16 wide, the text area ends at 180 and the
        // badge covers 182 to 197.
        if (!badge.isNull())
            opt.rect.setRight(opt.rect.right() - badge.width() - 3);
        QStyledItemDelegate::paint(painter, opt, index);
        if (!badge.isNull()) {
            // Measured from the full rectangle of the row, not the narrowed one. The height left
            // over is split in two: a badge 16 high in a row of 20 starts 2 below the top.
            const QRect frame(option.rect.right() - badge.width() - 1,
                              option.rect.top() + (option.rect.height() - badge.height()) / 2, badge.width(), badge.height());
            painter->drawImage(frame, badge);
        }
    }
};

}  // namespace

// --- The table's model -------------------------------------------------------------------

WindowsTableModel::WindowsTableModel(WindowsTableView* table) : QAbstractTableModel(table), mTable(table) {}

// The model stores no rows of its own and counts the table's list at each call. A valid parent
// gives 0, because the rows of a flat table have no children.
int WindowsTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(mTable->windows().size());
}

int WindowsTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant WindowsTableModel::data(const QModelIndex& index, int role) const
{
    // An index may have been made before the list became shorter, so its row is checked against
    // the present count.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return mTable->rowText(index.row());
    case Qt::DecorationRole: {
        const QImage icon = mTable->rowIcon(index.row());
        return icon.isNull() ? QVariant() : QVariant(icon);
    }
    // An empty tip is returned as no value, so Qt has nothing to show.
    case Qt::ToolTipRole: {
        const QString tip = mTable->rowToolTip(index.row());
        return tip.isEmpty() ? QVariant() : QVariant(AppKit::PlainToolTip(tip));
    }
    case kBadgeRole: {
        const QString name = mTable->rowBadgeName(index.row());
        return name.isEmpty() ? QVariant() : QVariant(PellamStateImage(name));
    }
    default:
        return {};
    }
}

Qt::ItemFlags WindowsTableModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// A reset also drops the view's selection, and Qt sends no selection signal for that. Callers that
// want to keep a selection must set it again and update what depends on it.
void WindowsTableModel::reload()
{
    beginResetModel();
    endResetModel();
}

void WindowsTableModel::refreshRow(int row)
{
    // Rows out of range are ignored, so a caller may pass the result of a failed search.
    if (row >= 0 && row < rowCount())
        emit dataChanged(index(row, 0), index(row, 0));
}

// --- The table ---------------------------------------------------------------------------------

WindowsTableView::WindowsTableView(QWidget* parent) : QTableView(parent)
{
    setObjectName(QStringLiteral("windows"));
    // Read before the model is attached, so the first rows asked for already follow the
    // preference.
    mShowIcons = Foundation::UserDefaults::standardUserDefaults().boolForKey(kShowIconsKey);
    mModel = new WindowsTableModel(this);
    setModel(mModel);
    setItemDelegate(new WindowsRowDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setIconSize(QSize(16, 16));
    horizontalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    // With fixed sections the rows take the default height that setupCellFont() sets, and the user
    // cannot drag them to another. The minimum below matches the floor used there.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(16);
    setupCellFont();
    // The handler captures this table, so the registration is kept for the destructor to remove.
    mFontObserver = Foundation::NotificationCenter::defaultCenter().addObserver(
        this, kFontChanged, &Foundation::UserDefaults::standardUserDefaults(),
        [this](const Foundation::Notification&) { setupCellFont(); });
}

WindowsTableView::~WindowsTableView()
{
    Foundation::NotificationCenter::defaultCenter().removeObserver(mFontObserver);
}

// Keeps the pointer, not a copy. The list must outlive its use by the table, and its owner calls
// reloadData() after changing it.
void WindowsTableView::setWindows(const QList<QPointer<WindowsPaletteWindow>>* windows)
{
    mWindows = windows;
    reloadData();
}

const QList<QPointer<WindowsPaletteWindow>>& WindowsTableView::windows() const
{
    // Stands in until setWindows() is called, since the model already asks for its row count when
    // it is attached in the constructor.
    static const QList<QPointer<WindowsPaletteWindow>> none;
    return mWindows ? *mWindows : none;
}

int WindowsTableView::selectedRow() const
{
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// Null has two causes: no row is selected, or the window of that row has been destroyed and its
// QPointer emptied.
WindowsPaletteWindow* WindowsTableView::selectedWindow() const
{
    const int row = selectedRow();
    return row >= 0 && row < windows().size() ? windows().at(row).data() : nullptr;
}

void WindowsTableView::selectRow(int row)
{
    // A row out of range clears the selection, and callers rely on it: they pass -1 to mean no
    // row.
    if (row < 0 || row >= mModel->rowCount()) {
        clearSelection();
        return;
    }
    selectionModel()->select(mModel->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The current index is moved as well, so that the arrow keys continue from this row. NoUpdate
    // keeps the move from altering the selection just made.
    selectionModel()->setCurrentIndex(mModel->index(row, 0), QItemSelectionModel::NoUpdate);
}

void WindowsTableView::setShowIcons(bool show)
{
    // A call that changes nothing returns before the repaint and the write to the preferences.
    if (show == mShowIcons)
        return;
    mShowIcons = show;
    viewport()->update();
    mModel->refreshRow(-1);
    // Announces the whole range, because icons and badges both depend on the setting. An empty
    // list is left out, as its last row would be -1.
    if (mModel->rowCount() > 0)
        emit mModel->dataChanged(mModel->index(0, 0), mModel->index(mModel->rowCount() - 1, 0));
    Foundation::UserDefaults::standardUserDefaults().setBool(kShowIconsKey, show);
}

void WindowsTableView::reloadData()
{
    mModel->reload();
}

void WindowsTableView::refreshRow(int row)
{
    mModel->refreshRow(row);
}

void WindowsTableView::setupCellFont()
{
    // Without a stored font the table keeps the font and row height it has.
    const std::optional<QFont> font = QVX::FontForKey(Foundation::UserDefaults::standardUserDefaults(), kFontKey);
    if (!font)
        return;
    setFont(*font);
    // The row is as high as the font's line and the icon, never less than 16 points.
    const int height = std::max({16, QFontMetrics(*font).height() + 2});
    verticalHeader()->setDefaultSectionSize(height);
    viewport()->update();
}

QString WindowsTableView::rowText(int row) const
{
    // The row is checked against the list, and the QPointer may still be null for a window already
    // destroyed. Such a row shows empty text until it leaves the list.
    WindowsPaletteWindow* window = row >= 0 && row < windows().size() ? windows().at(row).data() : nullptr;
    if (!window)
        return {};
    // Qt window titles may contain the placeholder [*] for the modified mark. It is taken out here
    // because the palette shows its own mark.
    const QString title = window->windowTitle().remove(QStringLiteral("[*]"));
    // A changed window titled Test[*] appears as a bullet, a space and Test. Both arguments go in
    // by one arg() call, so a percent sign with a digit in a title is not replaced in turn.
    return window->isDirty() ? QStringLiteral("%1 %2").arg(QChar(0x2022), title) : title;
}

QImage WindowsTableView::rowIcon(int row) const
{
    WindowsPaletteWindow* window = row >= 0 && row < windows().size() ? windows().at(row).data() : nullptr;
    // With icons off this is a null image, which the model turns into no decoration, so the text
    // starts at the left.
    return mShowIcons && window ? window->paletteIcon() : QImage();
}

QString WindowsTableView::rowBadgeName(int row) const
{
    WindowsPaletteWindow* window = row >= 0 && row < windows().size() ? windows().at(row).data() : nullptr;
    if (!mShowIcons || !window)
        return {};
    // A script waiting in a trace counts as running here. States not named give an empty string,
    // and the model then returns no badge.
    switch (window->state()) {
    case kStateRunning:
    case kStateTraceWait:
        return QStringLiteral("Running16");
    case kStatePaused:
        return QStringLiteral("Paused16");
    case kStateRecording:
        return QStringLiteral("Recording16");
    default:
        return {};
    }
}

QString WindowsTableView::rowToolTip(int row) const
{
    // The preference is read each time a tip is asked for, so a change needs no notification.
    if (!Foundation::UserDefaults::standardUserDefaults().boolForKey(kToolTipsKey))
        return {};
    WindowsPaletteWindow* window = row >= 0 && row < windows().size() ? windows().at(row).data() : nullptr;
    ScriptDocumentBase* document = ScriptDocumentOf(window);
    QString path = document ? document->fileName() : QString();
    // A window without a document, or with one that has no file name, can still offer its own file
    // path.
    if (path.isEmpty() && window)
        path = window->windowFilePath();
    return path.isEmpty() ? QString() : TildePath(path);
}

QMenu* WindowsTableView::menuForRow(int row)
{
    // The row is selected first, because validation and both commands work on the selected window
    // and not on a row passed to them. A click below the last row gives -1, which clears the
    // selection and leaves nothing to reveal.
    selectRow(row);
    auto* menu = new QMenu(QStringLiteral("BrowserView"), this);
    auto& mainMenu = AppKit::MainMenu::shared();
    AppKit::MenuItem* reveal = mainMenu.addItem(menu, tr("Show in File Manager"), QStringLiteral("doRevealInFinder:"));
    reveal->setTarget(this);
    menu->addSeparator();
    AppKit::MenuItem* icons = mainMenu.addItem(menu, tr("Hide Icons"), QStringLiteral("doToggleHideIcons:"));
    icons->setTarget(this);
    QVXMenuKeysController::setKeyForMenuItem(reveal);
    QVXMenuKeysController::setKeyForMenuItem(icons);
    // Validated before the menu is handed out, so that the items match the row just selected and
    // the icons item has the right title.
    AppKit::MainMenu::validateMenu(menu);
    return menu;
}

bool WindowsTableView::validateMenuItem(AppKit::ValidatedItem& item)
{
    if (item.action() == QStringLiteral("doRevealInFinder:")) {
        WindowsPaletteWindow* window = selectedWindow();
        ScriptDocumentBase* document = ScriptDocumentOf(window);
        if (!document || document->fileName().isEmpty())
            return false;
        // The file specification is made as a trial: if it cannot be made or give its path, the
        // exception disables the item.
        try {
            CFileSpec file(QUrl::fromLocalFile(document->fileName()));
            (void)file.GetPath();
            return true;
        } catch (...) {
            return false;
        }
    }
    if (item.action() == QStringLiteral("doToggleHideIcons:")) {
        // The item is created with a fixed title and takes its real one here, naming what choosing
        // it will do: Hide Icons while they show, Show Icons otherwise.
        if (auto* menuItem = dynamic_cast<AppKit::MenuItem*>(&item))
            menuItem->setTitle(mShowIcons ? tr("Hide Icons") : tr("Show Icons"));
        return true;
    }
    return true;
}

void WindowsTableView::doToggleHideIcons(QObject*)
{
    setShowIcons(!mShowIcons);
}

void WindowsTableView::doRevealInFinder(QObject*)
{
    WindowsPaletteWindow* window = selectedWindow();
    ScriptDocumentBase* document = ScriptDocumentOf(window);
    // The same conditions as in validation are checked again, since the slot can also be called
    // directly and the selection may have changed since.
    if (!document || document->fileName().isEmpty())
        return;
    try {
        CFileSpec(QUrl::fromLocalFile(document->fileName())).RevealInFinder();
    } catch (...) {
        if (AppKit::App())
            AppKit::App()->beep();
    }
}

void WindowsTableView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = menuForRow(rowAt(event->pos().y()));
    menu->exec(event->globalPos());
    // exec() returns once the menu has closed. The table is the menu's parent, so without this
    // each right click would leave another menu behind for as long as the table lives.
    menu->deleteLater();
}

// --- The controller ----------------------------------------------------------------------------

WindowsPaletteController::WindowsPaletteController()
{
    // The static pointer has room for one palette, and the assertion stops a debug build that
    // makes a second while the first lives.
    assert(sWindowsPaletteController == nullptr && "sWindowsPaletteController == nil");
    sWindowsPaletteController = this;
}

WindowsPaletteController::~WindowsPaletteController()
{
    // The handlers reach the table through this object, so they are removed before the widgets are
    // deleted.
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
    if (sWindowsPaletteController == this)
        sWindowsPaletteController = nullptr;
    // Deleted here and not left to a parent, because the table points into mWindows, which is
    // destroyed after this body. If the widget has already gone, the QPointer is null and nothing
    // happens.
    delete mContentView.data();
}

WindowsPaletteController* WindowsPaletteController::inspector()
{
    return sWindowsPaletteController;
}

QWidget* WindowsPaletteController::view()
{
    // Later calls return the same widget and so register no further observers.
    if (mContentView)
        return mContentView;
    mContentView = new QWidget;
    mContentView->setObjectName(QStringLiteral("WindowsPalette"));
    auto* column = new QVBoxLayout(mContentView);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    mWindowsView = new WindowsTableView(mContentView);
    column->addWidget(mWindowsView, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    // Each button starts disabled and hands itself to its slot as the sender. selectionChanged(),
    // called at the end of view(), enables those that suit the selected window.
    auto makeButton = [&](const QString& title, const char* name, void (WindowsPaletteController::*action)(QObject*)) {
        auto* button = new QPushButton(title, mContentView);
        button->setObjectName(QString::fromLatin1(name));
        button->setEnabled(false);
        connect(button, &QPushButton::clicked, this, [this, button, action] { (this->*action)(button); });
        buttons->addWidget(button);
        return button;
    };
    mRun = makeButton(tr("Run"), "run", &WindowsPaletteController::doRun);
    mStop = makeButton(tr("Stop"), "stop", &WindowsPaletteController::doStop);
    mSave = makeButton(tr("Save"), "save", &WindowsPaletteController::doSave);
    mPrint = makeButton(tr("Print"), "print", &WindowsPaletteController::doPrint);
    mClose = makeButton(tr("Close"), "close", &WindowsPaletteController::doClose);
    column->addLayout(buttons);

    mActionMenu = new QMenu(mContentView);
    auto& mainMenu = AppKit::MainMenu::shared();
    // The table is the target, as for the context menu, so one set of slots and one validation
    // serve both menus.
    mainMenu.addItem(mActionMenu, tr("Show in File Manager"), QStringLiteral("doRevealInFinder:"))->setTarget(mWindowsView);
    mainMenu.addItem(mActionMenu, tr("Hide Icons"), QStringLiteral("doToggleHideIcons:"))->setTarget(mWindowsView);
    AppKit::MainMenu::watchMenu(mActionMenu);

    // The windows already on screen, front to back, then sorted.
    if (AppKit::App())
        for (QWidget* window : AppKit::App()->orderedWindows())
            if (auto* listed = qobject_cast<WindowsPaletteWindow*>(window); listed && listed->isListed())
                mWindows.append(listed);
    sortWindows();
    // The table gets the address of the member itself, so later changes to mWindows need a reload
    // and not another call here.
    mWindowsView->setWindows(&mWindows);
    connect(mWindowsView, &QAbstractItemView::doubleClicked, this, [this] { openSelection(); });
    connect(mWindowsView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { selectionChanged(); });

    auto& center = Foundation::NotificationCenter::defaultCenter();
    // The windows listed above may be announced again by these notifications; windowDidAppear()
    // skips those it already has.
    center.addObserver(this, WindowsPaletteWindowShownNotification, nullptr,
                       [this](const Foundation::Notification& note) { windowDidAppear(note); });
    center.addObserver(this, WindowsPaletteWindowHiddenNotification, nullptr,
                       [this](const Foundation::Notification& note) { windowDidDisappear(note); });
    center.addObserver(this, WindowsPaletteWindowRefreshNotification, nullptr,
                       [this](const Foundation::Notification& note) { windowNeedsRefresh(note); });
    selectionChanged();
    return mContentView;
}

QMenu* WindowsPaletteController::actionMenu()
{
    // The menu is made together with the view, so the view is built first in case nobody has asked
    // for it yet.
    view();
    return mActionMenu;
}

QWidget* WindowsPaletteController::actionTargetView()
{
    view();
    return mWindowsView;
}

void WindowsPaletteController::sortWindows()
{
    // Windows closed meanwhile leave the list first.
    mWindows.removeIf([](const QPointer<WindowsPaletteWindow>& window) { return window.isNull(); });
    // The comparison follows the pointers without a test, which is why the destroyed windows had
    // to leave first. Windows with equal titles keep their order, so their rows do not change
    // places at each sort.
    std::stable_sort(mWindows.begin(), mWindows.end(), [](const auto& a, const auto& b) {
        // The modified placeholder is removed so that it has no part in the order, which then
        // agrees with the titles the rows show.
        return CompareLikeTheFinder(a->windowTitle().remove(QStringLiteral("[*]")),
                                    b->windowTitle().remove(QStringLiteral("[*]"))) < 0;
    });
}

// Compares addresses and never follows the pointer passed in. The sender of a notification must
// therefore be given as the WindowsPaletteWindow pointer itself, as windowDidAppear() also assumes
// in its cast.
int WindowsPaletteController::indexOfWindow(const void* window) const
{
    for (int i = 0; i < mWindows.size(); ++i)
        if (static_cast<const void*>(mWindows.at(i).data()) == window)
            return i;
    return -1;
}

void WindowsPaletteController::windowDidAppear(const Foundation::Notification& notification)
{
    auto* window = const_cast<WindowsPaletteWindow*>(static_cast<const WindowsPaletteWindow*>(notification.object));
    // A window already listed is left alone, so being shown again gives it no second row.
    if (!window || indexOfWindow(window) >= 0)
        return;
    // The selection is remembered as a window, because sorting may move its row: with row 1
    // selected and a new window sorted in at row 0, the same window is selected again at row 2.
    QPointer<WindowsPaletteWindow> selected = mWindowsView->selectedWindow();
    mWindows.append(window);
    sortWindows();
    mWindowsView->reloadData();
    mWindowsView->selectRow(selected ? indexOfWindow(selected) : -1);
    // Called directly because the reload drops the selection without a signal; if no row is
    // selected afterwards, no other call would disable the buttons.
    selectionChanged();
}

void WindowsPaletteController::windowDidDisappear(const Foundation::Notification& notification)
{
    // The list is searched by address, and a window that was never listed changes nothing.
    const int index = indexOfWindow(notification.object);
    if (index < 0)
        return;
    const int selectedRow = mWindowsView->selectedRow();
    if (index == selectedRow) {
        const int count = int(mWindows.size());
        // The window that moves up takes the selection, or the one before if the last row left. Of
        // three rows, losing row 1 selects row 1 again and losing row 2 selects row 1. Losing the
        // sole row gives -1, which clears the selection.
        const int newRow = selectedRow < count - 1 ? selectedRow : selectedRow - 1;
        mWindows.removeAt(index);
        mWindowsView->reloadData();
        mWindowsView->selectRow(newRow);
    } else {
        mWindows.removeAt(index);
        mWindowsView->reloadData();
        // The selected row number stays: a window above it leaving moves the selection on.
        if (selectedRow >= 0)
            mWindowsView->selectRow(std::min(selectedRow, int(mWindows.size()) - 1));
    }
    selectionChanged();
}

void WindowsPaletteController::windowNeedsRefresh(const Foundation::Notification& notification)
{
    const int index = indexOfWindow(notification.object);
    if (index < 0)
        return;
    mWindowsView->refreshRow(index);
    // The buttons depend on the state of the selected window, for instance whether it can be
    // stopped, so they follow its refreshes and no others.
    if (index == mWindowsView->selectedRow())
        selectionChanged();
}

void WindowsPaletteController::selectionChanged(QObject*)
{
    // The table and the buttons are made together in view(), so this one test covers the buttons
    // too.
    if (!mWindowsView)
        return;
    WindowsPaletteWindow* window = mWindowsView->selectedWindow();
    // Any window can be closed, while the other buttons also ask the window itself. With no
    // selection they are all disabled.
    mClose->setEnabled(window != nullptr);
    mSave->setEnabled(window && window->isSavable());
    mPrint->setEnabled(window && window->isPrintable());
    mRun->setEnabled(window && window->isRunnable());
    mStop->setEnabled(window && window->isStoppable());
}

void WindowsPaletteController::openSelection(QObject*)
{
    // A double click on a row whose window has been destroyed finds null and does nothing.
    if (WindowsPaletteWindow* window = mWindowsView ? mWindowsView->selectedWindow() : nullptr)
        window->makeKeyAndOrderFront(this);
}

void WindowsPaletteController::doRun(QObject* sender)
{
    WindowsPaletteWindow* window = mWindowsView ? mWindowsView->selectedWindow() : nullptr;
    ScriptDocumentBase* document = ScriptDocumentOf(window);
    if (!document)
        return;
    // Option turns the Run button into a trace, read at the moment of the click.
    if (QVX::IsOptionKeyDown())
        document->doTrace(sender);
    else
        document->doExecute(sender);
}

void WindowsPaletteController::doStop(QObject*)
{
    WindowsPaletteWindow* window = mWindowsView ? mWindowsView->selectedWindow() : nullptr;
    if (ScriptDocumentBase* document = ScriptDocumentOf(window))
        document->doStop(this);
}

void WindowsPaletteController::doSave(QObject*)
{
    WindowsPaletteWindow* window = mWindowsView ? mWindowsView->selectedWindow() : nullptr;
    // Its document's own Save: a script another program owns goes back to its owner.
    if (ScriptDocumentBase* document = ScriptDocumentOf(window))
        AppKit::PerformAction(document, QStringLiteral("saveDocument:"), this);
}

void WindowsPaletteController::doPrint(QObject*)
{
    WindowsPaletteWindow* window = mWindowsView ? mWindowsView->selectedWindow() : nullptr;
    if (ScriptDocumentBase* document = ScriptDocumentOf(window))
        AppKit::PerformAction(document, QStringLiteral("printDocument:"), this);
}

void WindowsPaletteController::doClose(QObject*)
{
    // Sent to the window and not to a document, so it also works for listed windows that have no
    // script document.
    if (WindowsPaletteWindow* window = mWindowsView ? mWindowsView->selectedWindow() : nullptr)
        window->performClose(this);
}

void WindowsPaletteController::saveState()
{
    // If the view was never built there is no table to ask, and the state stored earlier stays as
    // it is.
    if (!mWindowsView)
        return;
    QVariantMap state;
    state.insert(QStringLiteral("showIcons"), mWindowsView->showIcons());
    Foundation::UserDefaults::standardUserDefaults().setObject(kStateKey, state);
}

void WindowsPaletteController::restoreState()
{
    // The view is built first, because the setting is applied to its table.
    view();
    const QVariantMap state = Foundation::UserDefaults::standardUserDefaults().dictionaryForKey(kStateKey);
    const auto found = state.find(QStringLiteral("showIcons"));
    // Without a stored value the table keeps what it read from the preference. With one,
    // setShowIcons() also writes that preference if the value differs, so the two agree
    // afterwards.
    if (found != state.end())
        mWindowsView->setShowIcons(found->toBool());
}

#include "moc_WindowsPaletteController.cpp"
