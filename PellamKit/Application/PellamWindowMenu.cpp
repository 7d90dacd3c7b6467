// The Window menu's window items, kept by the application object.
#include "PellamKit/Application/PellamApplication.h"

#include "PellamKit/DictionaryViewer/ApplicationViewer.h"

#include "MacToolboxLib/FinderOrder.h"
#include "MacToolboxLib/IconCache.h"

#include "AppKit/Application.h"
#include "AppKit/Document.h"
#include "AppKit/MainMenu.h"
#include "AppKit/Window.h"
#include "AppKit/WindowController.h"

#include "CarbonCore/TryOr.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

// Keeps the Window menu in step with the kit's windows. The event filter turns show, hide and
// title events into calls that add, remove or re-sort entries, each of which pairs a menu item
// with its window. Value viewers hang as sub-entries under the entry of the window that owns them,
// and so come and go with it. Each menu item carries a raw pointer to its entry, which the select
// command reads back, so that pointer has to be cleared before an entry is freed. Check marks,
// state icons and edited marks are brought up to date just before the menu is shown.
struct PellamApplication::WindowEntry {
    // Not deleted with the entry: removeWindowsItem takes the item out of the menu and hands it to
    // deleteLater.
    AppKit::MenuItem* menu = nullptr;
    QString key;     // the title in lower case
    QString string;  // the title
    QPointer<QWidget> window;
    const QWidget* windowIdentity = nullptr;  // compared even after the window is gone
    // Sorted by key like the main entries. Each is a separate heap object, so the address stored
    // in its menu item stays good when the vector grows or shifts.
    std::vector<std::unique_ptr<WindowEntry>> subItems;
    const QWidget* ownerWindow = nullptr;  // owned entries only
};

namespace {

// Shared by setOSAScriptInvoker and invokeOSAScript; built on first use, so it does not depend on
// the order in which statics are initialised.
PellamApplication::OSAScriptInvoker& ScriptInvoker()
{
    static PellamApplication::OSAScriptInvoker invoker;
    return invoker;
}

QString TildePath(const QString& path)
{
    const QString home = QDir::homePath();
    // The slash keeps a sibling with a longer name from matching: with home /home/me,
    // /home/me/a.txt becomes ~/a.txt, while /home/me2/a.txt is returned as it is.
    if (path.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

QString PlainTitle(const QWidget* window)
{
    // Qt keeps the "[*]" modified marker in windowTitle() as literal text; the menu shows edits
    // with a bullet instead.
    return window->windowTitle().remove(QStringLiteral("[*]"));
}

// A window the Window menu lists: a kit window that can become main.
bool IsListedKind(const QObject* object)
{
    auto* window = qobject_cast<const AppKit::Window*>(object);
    return window && window->isWindow() && window->canBecomeMainWindow() && !window->isExcludedFromWindowsMenu();
}

// The controller of a value viewer window: its owner's window and its title.
bool OwnerOfViewer(QObject* controller, QWidget** owner, QString* title)
{
    // The class is tested and its methods are called by name through the meta-object, so the
    // viewer's type need not be known here.
    if (!controller || !controller->inherits("ValueViewer"))
        return false;
    QObject* ownerController = nullptr;
    QMetaObject::invokeMethod(controller, "ownerController", Qt::DirectConnection, Q_RETURN_ARG(QObject*, ownerController));
    QMetaObject::invokeMethod(controller, "displayName", Qt::DirectConnection, Q_RETURN_ARG(QString, *title));
    auto* ownerWindowController = qobject_cast<AppKit::WindowController*>(ownerController);
    // The outlines of a script document name the document as their owner: its window is the
    // one of its first window controller.
    if (auto* document = qobject_cast<AppKit::Document*>(ownerController); document && !document->windowControllers().isEmpty())
        ownerWindowController = document->windowControllers().constFirst();
    *owner = ownerWindowController && ownerWindowController->isWindowLoaded() ? ownerWindowController->window() : nullptr;
    // True means only that this is a viewer. The owner may still be null when it has no loaded
    // window, and addOwnedWindow then lists nothing.
    return true;
}

// The first entry in `entries` whose key sorts after `key`; the end when none does.
template <typename Entries>
size_t SortedPosition(const Entries& entries, const QString& key)
{
    // The comparison is strict, so a new entry goes after those with an equal key: "b" into a, b,
    // b, c gives position 3.
    for (size_t i = 0; i < entries.size(); ++i)
        if (CompareLikeTheFinder(key, entries[i]->key) < 0)
            return i;
    return entries.size();
}

}  // namespace

PellamApplication::~PellamApplication() = default;

// Draws each known 16 by 16 image once and then serves it from a cache. An unknown name gives a
// null image and is not cached.
QImage PellamStateImage(const QString& name)
{
    static QHash<QString, QImage> images;
    if (const auto found = images.constFind(name); found != images.cend())
        return *found;
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (name == QStringLiteral("Running16")) {
        QPainterPath triangle;
        triangle.moveTo(4, 2);
        triangle.lineTo(14, 8);
        triangle.lineTo(4, 14);
        triangle.closeSubpath();
        painter.fillPath(triangle, QColor(40, 160, 60));
    } else if (name == QStringLiteral("Paused16")) {
        // Two bars, from 3.5 to 7 and from 9 to 12.5, leave the same 3.5 margin on both sides of
        // the 16 pixel square.
        painter.fillRect(QRectF(3.5, 2.5, 3.5, 11), QColor(200, 140, 20));
        painter.fillRect(QRectF(9, 2.5, 3.5, 11), QColor(200, 140, 20));
    } else if (name == QStringLiteral("Recording16")) {
        painter.setBrush(QColor(210, 40, 40));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    } else {
        return {};
    }
    // Painting ends before the image is copied into the cache, since Qt makes a deep copy of an
    // image that is still being painted on.
    painter.end();
    images.insert(name, image);
    return image;
}

// Searches the top-level entries only, not their sub-items. It compares addresses without touching
// the window, so a window being destroyed can still be looked up.
PellamApplication::WindowEntry* PellamApplication::mainEntryFor(const QWidget* window) const
{
    for (const auto& entry : mWindowEntries)
        if (entry->windowIdentity == window)
            return entry.get();
    return nullptr;
}

void PellamApplication::addWindowsItem(QWidget* window, const QString& title, bool isFilename)
{
    if (!mWindowsMenu) {
        mWindowsMenu = AppKit::MainMenu::shared().menuNamed(QStringLiteral("Window"));
        // The member stays null, so the next window shown looks for the menu again.
        if (!mWindowsMenu)
            return;
        // Counted before any window item goes in. The separator logic here and in
        // removeWindowsItem relies on this number of fixed items.
        mWindowsMenuBaseCount = int(mWindowsMenu->actions().size());
        connect(mWindowsMenu, &QMenu::aboutToShow, this, [this] { menuNeedsUpdate(mWindowsMenu); });
    }
    // A count equal to the base means no separator yet: with 4 fixed items the separator is the
    // fifth action and the first window the sixth. A menu without fixed items gets none.
    if (mWindowsMenuBaseCount > 0 && mWindowsMenu->actions().size() == mWindowsMenuBaseCount)
        mWindowsMenu->addSeparator();
    AppKit::WindowController* controller = AppKit::WindowController::forWindow(window);
    QWidget* owner = nullptr;
    QString viewerTitle;
    // Viewers are sorted out first, so they never become main entries.
    if (OwnerOfViewer(controller, &owner, &viewerTitle)) {
        addOwnedWindow(window, viewerTitle, owner);
        return;
    }
    // Showing a window that is already listed adds no second entry.
    if (!mainEntryFor(window))
        addMainWindow(window, title, isFilename);
}

void PellamApplication::addMainWindow(QWidget* window, const QString& title, bool)
{
    auto entry = std::make_shared<WindowEntry>();
    entry->key = title.toLower();
    entry->string = title;
    entry->window = window;
    entry->windowIdentity = window;
    const size_t position = SortedPosition(mWindowEntries, entry->key);

    auto* item = new AppKit::MenuItem(title, QStringLiteral("doSelectWindow:"), {}, mWindowsMenu);
    item->setTarget(this);
    // A plain address, not a share in ownership. The entry lives on the heap, so it stays put
    // while the vector is rearranged.
    item->setRepresentedObject(QVariant::fromValue<void*>(entry.get()));
    entry->menu = item;

    AppKit::WindowController* controller = AppKit::WindowController::forWindow(window);
    if (AppKit::Document* document = controller ? controller->document() : nullptr) {
        const QString path = document->fileURL().isLocalFile() ? document->fileURL().toLocalFile() : QString();
        if (!path.isEmpty())
            item->setToolTip(TildePath(path));
    } else if (auto* viewer = qobject_cast<ApplicationViewer*>(controller)) {
        // A dictionary whose file has gone goes on without a tool tip or an icon.
        const QString path = TryOr(QString(), [&] { return QString::fromStdString(viewer->fileSpec().GetPath()); });
        if (!path.isEmpty())
            item->setToolTip(TildePath(path));
        const QImage icon = TryOr(QImage(), [&] { return QVX::gIconCache.GetIcon16(viewer->fileSpec()); });
        if (!icon.isNull())
            item->setIcon(QPixmap::fromImage(icon));
    }

    // A window destroyed without being hidden leaves the menu too.
    connect(window, &QObject::destroyed, this, [this, window] { removeWindowsItem(window); });
    // The menu insertion has to come first, because after the vector insertion this index would
    // name the new entry. Inserting before the next main item also puts the new one after the
    // previous entry's sub-items.
    if (position < mWindowEntries.size()) {
        mWindowsMenu->insertAction(mWindowEntries[position]->menu, item);
        mWindowEntries.insert(mWindowEntries.begin() + qsizetype(position), std::move(entry));
    } else {
        mWindowsMenu->addAction(item);
        mWindowEntries.push_back(std::move(entry));
    }
}

void PellamApplication::addOwnedWindow(QWidget* window, const QString& title, QWidget* owner)
{
    // A viewer is listed only under a listed owner; a null or unlisted owner ends here.
    WindowEntry* ownerEntry = mainEntryFor(owner);
    if (!ownerEntry)
        return;
    for (const auto& sub : ownerEntry->subItems)
        if (sub->windowIdentity == window)
            return;
    auto entry = std::make_unique<WindowEntry>();
    entry->key = title.toLower();
    entry->string = title;
    entry->window = window;
    entry->windowIdentity = window;
    entry->ownerWindow = owner;
    const size_t position = SortedPosition(ownerEntry->subItems, entry->key);
    // The indent is only in the menu item's title. The entry keeps the bare title, so sorting is
    // unaffected and menuNeedsUpdate has to put the indent back.
    auto* item = new AppKit::MenuItem(QStringLiteral("   %1").arg(title), QStringLiteral("doSelectWindow:"), {}, mWindowsMenu);
    connect(window, &QObject::destroyed, this, [this, window] { removeWindowsItem(window); });
    item->setTarget(this);
    item->setRepresentedObject(QVariant::fromValue<void*>(entry.get()));
    entry->menu = item;
    if (position < ownerEntry->subItems.size()) {
        mWindowsMenu->insertAction(ownerEntry->subItems[position]->menu, item);
        ownerEntry->subItems.insert(ownerEntry->subItems.begin() + qsizetype(position), std::move(entry));
    } else {
        // Right after the owner's last listed item.
        const QList<QAction*> actions = mWindowsMenu->actions();
        // With the owner at action 6 and two sub-items at 7 and 8, this gives 6 + 2 + 1 = 9. The
        // new entry must not be in subItems yet, or the result would be one too far.
        const qsizetype after = actions.indexOf(ownerEntry->menu) + qsizetype(ownerEntry->subItems.size()) + 1;
        if (after < actions.size())
            mWindowsMenu->insertAction(actions.at(after), item);
        else
            mWindowsMenu->addAction(item);
        ownerEntry->subItems.push_back(std::move(entry));
    }
}

void PellamApplication::changeWindowsItem(QWidget* window, const QString& title, bool isFilename)
{
    WindowEntry* entry = mainEntryFor(window);
    if (!entry || entry->string == title)
        return;
    // The title decides the position, so the entry is made anew rather than renamed. Removing it
    // also drops its sub-items, which is why the viewers are added again below.
    removeWindowsItem(window);
    addWindowsItem(window, title, isFilename);
    // The window's value viewers follow it to its new place.
    if (AppKit::App())
        for (QWidget* other : AppKit::App()->orderedWindows()) {
            QWidget* owner = nullptr;
            QString viewerTitle;
            if (OwnerOfViewer(AppKit::WindowController::forWindow(other), &owner, &viewerTitle) && owner == window)
                addOwnedWindow(other, viewerTitle, window);
        }
}

// Called on hide, on destruction and before a retitled window is added again, so a window that is
// no longer listed is simply not found. The pointer is only compared, never followed.
void PellamApplication::removeWindowsItem(QWidget* window)
{
    if (!mWindowsMenu)
        return;
    for (auto it = mWindowEntries.begin(); it != mWindowEntries.end(); ++it) {
        WindowEntry* entry = it->get();
        if (entry->windowIdentity == window) {
            for (const auto& sub : entry->subItems) {
                // The menu item outlives its entry until deleteLater runs. Clearing the pointer
                // makes a late doSelectWindow beep instead of following a freed entry.
                sub->menu->setRepresentedObject({});
                mWindowsMenu->removeAction(sub->menu);
                sub->menu->deleteLater();
            }
            entry->menu->setRepresentedObject({});
            mWindowsMenu->removeAction(entry->menu);
            entry->menu->deleteLater();
            // Frees the entry and its sub-entries and invalidates the iterator, so the loop must
            // stop at once. It leaves by break, not return, to reach the separator check.
            mWindowEntries.erase(it);
            break;
        }
        bool removed = false;
        for (auto sub = entry->subItems.begin(); sub != entry->subItems.end(); ++sub)
            if ((*sub)->windowIdentity == window) {
                (*sub)->menu->setRepresentedObject({});
                mWindowsMenu->removeAction((*sub)->menu);
                (*sub)->menu->deleteLater();
                entry->subItems.erase(sub);
                removed = true;
                break;
            }
        // The owner is still listed after a sub-item goes, so the separator has to stay.
        if (removed)
            return;
    }
    // The separator goes with the last window item.
    if (mWindowsMenuBaseCount > 0 && mWindowEntries.empty() && mWindowsMenu->actions().size() > mWindowsMenuBaseCount) {
        QAction* last = mWindowsMenu->actions().constLast();
        if (last->isSeparator()) {
            mWindowsMenu->removeAction(last);
            last->deleteLater();
        }
    }
}

// Connected to the menu's aboutToShow, so marks and titles are worked out on opening rather than
// on each change in a window.
void PellamApplication::menuNeedsUpdate(QMenu* menu)
{
    if (!menu || menu != mWindowsMenu)
        return;
    QWidget* mainWindow = AppKit::App() ? AppKit::App()->mainWindow() : nullptr;
    auto update = [&](WindowEntry* entry) {
        QWidget* window = entry->window;
        if (!window)
            return;
        entry->menu->setCheckable(true);
        entry->menu->setChecked(window == mainWindow);
        AppKit::WindowController* controller = AppKit::WindowController::forWindow(window);
        AppKit::Document* document = controller ? controller->document() : nullptr;
        // Windows without a document keep the title and icon they were added with, such as the
        // file icon of a dictionary.
        if (!document)
            return;
        int state = 0;
        // Only some windows have a state() method, so it is looked up by name; without one the
        // state stays 0, which selects no icon.
        if (window->metaObject()->indexOfMethod("state()") >= 0)
            QMetaObject::invokeMethod(window, "state", Qt::DirectConnection, Q_RETURN_ARG(int, state));
        const QString image = state == 5 || state == 6 ? QStringLiteral("Running16")
                              : state == 7             ? QStringLiteral("Paused16")
                              : state == 9             ? QStringLiteral("Recording16")
                                                       : QString();
        // An empty name sets an empty icon, which clears the one left from an earlier state.
        entry->menu->setIcon(image.isEmpty() ? QIcon() : QIcon(QPixmap::fromImage(PellamStateImage(image))));
        const QString prefix = entry->ownerWindow ? QStringLiteral("   ") : QString();
        // Built from the stored title each time, so bullets do not pile up: an edited "Notes"
        // shows as "• Notes", and as "Notes" again once saved.
        entry->menu->setTitle(prefix + (document->isDocumentEdited() ? QStringLiteral("%1 %2").arg(QChar(0x2022), entry->string)
                                                                      : entry->string));
    };
    for (const auto& entry : mWindowEntries) {
        update(entry.get());
        for (const auto& sub : entry->subItems)
            update(sub.get());
    }
}

void PellamApplication::doSelectWindow(QObject* sender)
{
    auto* item = qobject_cast<AppKit::MenuItem*>(sender);
    auto* entry = item ? static_cast<WindowEntry*>(item->representedObject().value<void*>()) : nullptr;
    // The entry's QPointer turns null when its window is destroyed, so a stale item ends in the
    // beep below.
    auto* window = entry ? qobject_cast<AppKit::Window*>(entry->window.data()) : nullptr;
    if (!window) {
        beep();
        return;
    }
    window->makeKeyAndOrderFront(sender);
}

bool PellamApplication::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Spontaneous events come from the window system, for instance when a window is minimised or
    // restored; skipping them keeps a minimised window in the menu.
    if ((type == QEvent::Show || type == QEvent::Hide || type == QEvent::WindowTitleChange) && !event->spontaneous() &&
        IsListedKind(watched)) {
        auto* window = static_cast<QWidget*>(watched);
        if (type == QEvent::Show)
            addWindowsItem(window, PlainTitle(window), false);
        else if (type == QEvent::Hide)
            removeWindowsItem(window);
        else if (window->isVisible())
            changeWindowsItem(window, PlainTitle(window), false);
    }
    // The event is passed on in every case; the bookkeeping above does not consume it.
    return QVXApplication::eventFilter(watched, event);
}

// Replaces the previous invoker; an empty one turns invokeOSAScript into a call that does nothing.
void PellamApplication::setOSAScriptInvoker(OSAScriptInvoker invoker)
{
    ScriptInvoker() = std::move(invoker);
}

void PellamApplication::invokeOSAScript(const QUrl& url)
{
    if (ScriptInvoker())
        ScriptInvoker()(url);
}
