#include "FolderMenus/QVXFilesMenuController.h"

#include "FolderMenus/QVXFolderMenuNames.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "AppKit/Exceptions.h"
#include "AppKit/MainMenu.h"
#include "CocoaAdditions/QVXEventAdditions.h"
#include "CocoaAdditions/QVXStringAdditions.h"
#include "Files/Files.h"
#include "Files/Folders.h"
#include "Files/Sidecars.h"
#include "Foundation/Bundle.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/SystemLog.h"
#include "MacToolboxLib/CFileSpec.h"
#include "Processes/LaunchServices.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QSet>

#include <algorithm>
#include <vector>
#include <dirent.h>
#include <sys/stat.h>

// The source path that contract checks name.
#define kSourcePath "Toolcrate/QVXAppKit/FolderMenus/QVXFilesMenuController"

namespace {

constexpr const char* kFolderPathsProperty = "QVXFolderPaths";  // QStringList on each menu we fill
constexpr const char* kOurItemProperty = "QVXFilesMenuItem";    // set on the items we made
// Where the entry an item shows lies in its folder, before an alias or link is resolved: its
// represented path is the target's, which lies elsewhere and which several entries may share.
constexpr const char* kLocationProperty = "QVXFilesMenuLocation";

QVXFilesMenuController::RootPlaces& Places()
{
    static QVXFilesMenuController::RootPlaces places;
    return places;
}

// Whether the last input event was a key press: an item chosen through its key equivalent (or
// the keyboard in an open menu) ignores the modifier keys held.
class InputKindWatcher : public QObject {
public:
    static InputKindWatcher& shared()
    {
        static InputKindWatcher* watcher = [] {
            auto* w = new InputKindWatcher;
            if (qApp)
                qApp->installEventFilter(w);
            return w;
        }();
        return *watcher;
    }
    bool lastWasKey = false;
    // The button of the last click and the modifier keys held with it: a menu item is chosen
    // as that button comes up, and the keys are read from the click itself, since they may be
    // let go before the program reads the click.
    Qt::MouseButton lastButton = Qt::NoButton;
    Qt::KeyboardModifiers lastClickModifiers;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::Shortcut:
            lastWasKey = true;
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            lastWasKey = false;
            lastButton = static_cast<QMouseEvent*>(event)->button();
            lastClickModifiers = static_cast<QMouseEvent*>(event)->modifiers();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const Identity&, const Identity&) = default;
};
size_t qHash(const Identity& identity, size_t seed = 0)
{
    return ::qHash(quint64(identity.inode), seed) ^ ::qHash(quint64(identity.device), seed);
}

bool IdentityOf(const QString& path, Identity& identity)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    identity = {info.st_dev, info.st_ino};
    return true;
}

// The folders shown by `menu` and by the menus that hold it: a folder alias that leads to one
// of them would make the menu endless.
QSet<Identity> AncestorFolders(QMenu* menu)
{
    QSet<Identity> folders;
    for (QWidget* widget = menu; widget; widget = widget->parentWidget()) {
        auto* level = qobject_cast<QMenu*>(widget);
        if (!level)
            break;
        for (const QString& folder : level->property(kFolderPathsProperty).toStringList()) {
            Identity identity;
            if (IdentityOf(folder, identity))
                folders.insert(identity);
        }
    }
    return folders;
}

void NoteFolderOfMenu(QMenu* menu, const QString& folder)
{
    QStringList folders = menu->property(kFolderPathsProperty).toStringList();
    if (!folders.contains(folder)) {
        folders.append(folder);
        menu->setProperty(kFolderPathsProperty, folders);
    }
}

// Whether `path` lies in the folder `folder` (or is it), comparing whole components.
bool PathIsInside(const QString& path, const QString& folder)
{
    if (folder.isEmpty())
        return false;
    if (path == folder)
        return true;
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.startsWith(prefix);
}

bool IsPackage(const QString& path)
{
    const QByteArray bytes = QFile::encodeName(path);
    FSRef ref{};
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(bytes.constData()), &ref, nullptr) != noErr)
        return false;
    LSItemInfoRecord info;
    if (LSCopyItemInfoForRef(&ref, kLSRequestBasicFlagsOnly, &info) != noErr)
        return false;
    return (info.flags & kLSItemInfoIsPackage) != 0;
}

// The place of the entry an item shows: our items know it, others have only their path.
QString LocationOfItem(const QAction* item)
{
    const QString location = item->property(kLocationProperty).toString();
    return location.isEmpty() ? QVXFilesMenuController::pathOfItem(item) : location;
}

bool IsSeparatorItem(const QAction* item)
{
    return item->isSeparator();
}

bool IsFolderItem(const QAction* item)
{
    return item->menu() != nullptr;
}

// Drops an item we made, with its submenu (whose folder watch ends with it); an item that
// someone else made is only taken out of the menu.
void Discard(QAction* item)
{
    if (!item->property(kOurItemProperty).toBool())
        return;
    if (QMenu* submenu = item->menu(); submenu && submenu->menuAction() == item) {
        delete submenu;  // takes its menu action (this item) with it
        return;
    }
    delete item;
}

// An entry of a folder as read: its name and, where the file system tells without a
// further look, its kind.
struct FolderEntry {
    QString name;
    unsigned char type = DT_UNKNOWN;
    bool hasSidecar = false;  // Finder information may make it an alias file
};

// The entries of a folder, "." and ".." left out; none when it cannot be read.
std::vector<FolderEntry> ReadFolder(const QString& folder)
{
    std::vector<FolderEntry> entries;
    QSet<QString> names;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return entries;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        // A name that is not valid in the file-name encoding could not be opened again by
        // the name shown: it is left out.
        const QString decoded = QFile::decodeName(name);
        if (QFile::encodeName(decoded) != QByteArrayView(name))
            continue;
        entries.push_back({decoded, entry->d_type, false});
        names.insert(entries.back().name);
    }
    ::closedir(dir);
    // Only an item with a sidecar can carry the Finder information of an alias file.
    for (FolderEntry& entry : entries) {
        if (!entry.name.startsWith(QLatin1Char('.'))) {
            const std::string sidecar = Files::SidecarPath(QFile::encodeName(folder + QLatin1Char('/') + entry.name).toStdString());
            entry.hasSidecar = names.contains(QFile::decodeName(QByteArray::fromStdString(sidecar.substr(sidecar.rfind('/') + 1))));
        }
    }
    return entries;
}

}  // namespace

struct QVXFilesMenuController::Entry {
    QString location;   // in the folder
    QString path;       // resolved
    QString title;
    int position = -1;
    enum Kind { File, Folder, Separator } kind = File;
};

QVXFilesMenuController::QVXFilesMenuController(QObject* parent) : QObject(parent)
{
    InputKindWatcher::shared();
}

QVXFilesMenuController::~QVXFilesMenuController()
{
    qDeleteAll(mRootSubscriptions);
}

void QVXFilesMenuController::setRootPlaces(const RootPlaces& places)
{
    Places() = places;
}

QString QVXFilesMenuController::rootFolderName() const
{
    AppKit::RaiseSubclassResponsibility(QStringLiteral("QVXFilesMenuController"), QStringLiteral("rootFolderName"));
}

bool QVXFilesMenuController::isFileAcceptable(const QString&) const
{
    AppKit::RaiseSubclassResponsibility(QStringLiteral("QVXFilesMenuController"), QStringLiteral("isFileAcceptable:"));
}

QString QVXFilesMenuController::toolTipForPath(const QString& path) const
{
    const QString home = QDir::homePath();
    if (!home.isEmpty() && PathIsInside(path, home) && home != QLatin1String("/"))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

QVariantMap QVXFilesMenuController::representedObject(const QAction* item)
{
    return item ? item->data().toMap() : QVariantMap();
}

void QVXFilesMenuController::setRepresentedObject(QAction* item, const QVariantMap& object)
{
    item->setData(object);
    if (auto* menuItem = qobject_cast<AppKit::MenuItem*>(item))
        menuItem->setRepresentedObject(object);
}

QString QVXFilesMenuController::pathOfItem(const QAction* item)
{
    return representedObject(item).value(QStringLiteral("path")).toString();
}

void QVXFilesMenuController::initWithMenu(QMenu* menu)
{
    AK_ASSERT(menu != nullptr, kSourcePath);
    mRootMenu = menu;
    const RootPlaces& places = Places();

    QString applicationName = places.applicationName;
    QString besideApplication = places.besideApplication;
    if (const auto bundle = Foundation::Bundle::MainBundle()) {
        if (applicationName.isEmpty())
            applicationName = bundle->ExecutableName();
        if (besideApplication.isEmpty())
            besideApplication = QFileInfo(bundle->BundlePath()).absolutePath();
    }
    if (applicationName.isEmpty())
        applicationName = QCoreApplication::applicationName();
    const QString userSupport = places.userSupport.isEmpty()
        ? QString::fromStdString(Files::FolderPathForType(kUserDomain, kApplicationSupportFolderType))
        : places.userSupport;
    const QString localSupport = places.localSupport.isEmpty()
        ? QString::fromStdString(Files::FolderPathForType(kLocalDomain, kApplicationSupportFolderType))
        : places.localSupport;
    const QString name = rootFolderName();

    // Beside the application: only when it is there.
    if (!besideApplication.isEmpty()) {
        const QString folder = QVX::StringByResolvingAliasAtPath(besideApplication + QLatin1Char('/') + name);
        if (QFileInfo::exists(folder))
            bindRoot(folder);
    }
    // The user's folder: made when missing (a failure shows nothing for it).
    if (!userSupport.isEmpty() && !applicationName.isEmpty()) {
        const QString parent = QVX::StringByResolvingAliasAtPath(userSupport + QLatin1Char('/') + applicationName);
        QDir().mkpath(parent);
        const QString folder = QVX::StringByResolvingAliasAtPath(parent + QLatin1Char('/') + name);
        QDir().mkpath(folder);
        if (QFileInfo::exists(folder))
            bindRoot(folder);
    }
    // The local folder: never made.
    if (!localSupport.isEmpty() && !applicationName.isEmpty()) {
        const QString folder = QVX::StringByResolvingAliasAtPath(localSupport + QLatin1Char('/') + applicationName
                                                                 + QLatin1Char('/') + name);
        if (QFileInfo::exists(folder))
            bindRoot(folder);
    }
}

void QVXFilesMenuController::bindRoot(const QString& folder)
{
    // One folder reached by two roots is shown once.
    Identity identity;
    if (IdentityOf(folder, identity)) {
        for (const QString& bound : std::as_const(mRootFolders)) {
            Identity other;
            if (IdentityOf(bound, other) && other == identity)
                return;
        }
    }
    mRootFolders.append(folder);
    NoteFolderOfMenu(mRootMenu, folder);
    updateMenu(mRootMenu, folder);
    if (auto* subscription = QVXFileSubscription::fileSubscriptionForPath(
            folder, this, QVariant::fromValue<QObject*>(mRootMenu.data())))
        mRootSubscriptions.append(subscription);
}

QAction* QVXFilesMenuController::itemForEntry(QMenu* menu, const Entry& entry, QMultiHash<QString, QAction*>& setAside)
{
    // An unchanged item is kept as it is: the same object, with its submenu and key. It is the
    // one from the same place leading to the same item: a renamed alias or one given another
    // target is shown afresh.
    for (auto it = setAside.find(entry.location); it != setAside.end() && it.key() == entry.location; ++it) {
        QAction* item = it.value();
        if (pathOfItem(item) != entry.path)
            continue;
        bool fits = false;
        switch (entry.kind) {
        case Entry::Separator:
            fits = IsSeparatorItem(item);
            break;
        case Entry::File:
            fits = !IsSeparatorItem(item) && !IsFolderItem(item);
            break;
        case Entry::Folder: {
            // A folder that went away and came back under the same name is watched afresh.
            const auto* monitor = qobject_cast<QVXFileSubscription*>(
                representedObject(item).value(QStringLiteral("monitor")).value<QObject*>());
            fits = IsFolderItem(item) && monitor && QVXFileSubscription::isWatching(monitor->path());
            break;
        }
        }
        if (fits) {
            setAside.erase(it);
            return item;
        }
    }

    QVariantMap object{{QStringLiteral("path"), entry.path}};
    if (entry.position >= 0)
        object.insert(QStringLiteral("position"), entry.position);
    QAction* item = nullptr;
    switch (entry.kind) {
    case Entry::Separator:
        item = new QAction(menu);
        item->setSeparator(true);
        break;
    case Entry::Folder: {
        auto* submenu = new QMenu(entry.title, menu);
        AppKit::MainMenu::watchMenu(submenu);
        NoteFolderOfMenu(submenu, entry.path);
        updateMenu(submenu, entry.path);
        auto* subscription = QVXFileSubscription::fileSubscriptionForPath(
            entry.path, this, QVariant::fromValue<QObject*>(submenu), submenu);
        if (subscription)
            object.insert(QStringLiteral("monitor"), QVariant::fromValue<QObject*>(subscription));
        item = submenu->menuAction();
        break;
    }
    case Entry::File: {
        auto* fileItem = new AppKit::MenuItem(entry.title, QStringLiteral("doQVXMenuItem:"),
                                              QVXFolderMenuKeyEquivalentForFile(entry.path), menu);
        fileItem->setTarget(this);
        item = fileItem;
        break;
    }
    }
    item->setProperty(kOurItemProperty, true);
    item->setProperty(kLocationProperty, entry.location);
    setRepresentedObject(item, object);
    if (entry.kind != Entry::Separator)
        item->setToolTip(toolTipForPath(entry.path));
    return item;
}

void QVXFilesMenuController::updateMenu(QMenu* menu, const QString& folder)
{
    AK_ASSERT(menu != nullptr, kSourcePath);
    if (mRebuildDepth++ == 0)
        emit menuWillRebuild(menu);
    // A rebuild that fails part-way still ends as one, so that views over the menu read it
    // again.
    struct EndOfRebuild {
        QVXFilesMenuController& controller;
        QMenu* menu;
        const QString& folder;
        bool done = false;
        ~EndOfRebuild()
        {
            if (!done && --controller.mRebuildDepth == 0)
                emit controller.menuRebuilt(menu, folder);
        }
    } endOfRebuild{*this, menu, folder};
    // 1. Take the items out, keeping those that carry a path for reuse, by their place.
    QMultiHash<QString, QAction*> setAside;
    const QList<QAction*> old = menu->actions();
    for (QAction* item : old) {
        menu->removeAction(item);
        if (pathOfItem(item).isEmpty())
            Discard(item);
        else
            setAside.insert(LocationOfItem(item), item);
    }

    // 2. The folder's entries.
    const QSet<Identity> ancestors = AncestorFolders(menu);
    QList<QAction*> items;
    for (const FolderEntry& found : ReadFolder(folder)) {
        const QString& name = found.name;
        if (name.startsWith(QLatin1Char('.')) || name == QLatin1String("Icon\r") || name == QLatin1String("CVS"))
            continue;
        const QString entryPath = folder + QLatin1Char('/') + name;
        Entry entry;
        entry.location = entryPath;
        // Links and alias files lead to their targets; a plain file without a sidecar is itself.
        const bool plainFile = found.type == DT_REG && !found.hasSidecar;
        entry.path = plainFile ? entryPath : QVX::StringByResolvingAliasAtPath(entryPath);
        struct stat info {};
        if (!plainFile && ::stat(QFile::encodeName(entry.path).constData(), &info) != 0)
            continue;  // a broken alias or link, or a file gone since the folder was read
        if (!isFileAcceptable(entry.path))
            continue;
        const bool isFolder = !plainFile && S_ISDIR(info.st_mode) && !IsPackage(entry.path);
        // An alias shows its own name and carries its target's path.
        const QVXFolderMenuName display = QVXFolderMenuDisplayName(entryPath);
        entry.title = display.title;
        entry.position = display.position;
        if (QVXFolderMenuTitleIsSeparator(entry.title)) {
            entry.kind = Entry::Separator;
            entry.title.clear();
        } else if (isFolder) {
            // A folder alias that leads back to a folder this menu already shows is cut.
            if (ancestors.contains(Identity{info.st_dev, info.st_ino}))
                continue;
            // An unreadable folder shows as an empty submenu.
            entry.kind = Entry::Folder;
        }
        items.append(itemForEntry(menu, entry, setAside));
    }

    // 3. Items of other folders (the other root folders) stay; the rest are gone. An alias
    // belongs to the folder it lies in, wherever its target is.
    for (auto it = setAside.cbegin(); it != setAside.cend(); ++it) {
        if (PathIsInside(it.key(), folder))
            Discard(it.value());
        else
            items.append(it.value());
    }

    // 4. In order.
    auto positionOf = [](const QAction* item) {
        const QVariant position = representedObject(item).value(QStringLiteral("position"));
        return position.isValid() ? position.toInt() : -1;
    };
    std::stable_sort(items.begin(), items.end(), [&](const QAction* a, const QAction* b) {
        return QVXFolderMenuItemLess(positionOf(a), a->isSeparator() ? QString() : a->text(), positionOf(b),
                                     b->isSeparator() ? QString() : b->text());
    });
    menu->addActions(items);
    // The submenus made on the way are part of this rebuild.
    endOfRebuild.done = true;
    if (--mRebuildDepth == 0)
        emit menuRebuilt(menu, folder);
}

void QVXFilesMenuController::subscriptionPathWasModified(QVXFileSubscription* subscription, const QString& path,
                                                         const QVariant& userData)
{
    // The folder that held a root folder changed: the root may be back.
    if (const auto waiting = mReturnWatches.constFind(subscription); waiting != mReturnWatches.cend()) {
        const QString folder = waiting.value();
        if (!QFileInfo(folder).isDir())
            return;
        mReturnWatches.remove(subscription);
        delete subscription;
        AppKit::CatchAtBoundary("QVXFilesMenuController", [&] {
            bindRoot(folder);
            postMenuUpdated(mRootMenu, folder);
        });
        return;
    }
    // A root subscription may outlive a root menu that someone else deleted; a submenu's
    // subscription lives inside the submenu.
    QMenu* menu = mRootSubscriptions.contains(subscription) ? mRootMenu.data()
                                                             : qobject_cast<QMenu*>(userData.value<QObject*>());
    if (!menu)
        return;
    AppKit::CatchAtBoundary("QVXFilesMenuController", [&] {
        updateMenu(menu, path);
        postMenuUpdated(menu, path);
    });
}

void QVXFilesMenuController::subscriptionPathWasRenamed(QVXFileSubscription* subscription, const QString& path,
                                                        const QVariant&)
{
    rootFolderLeft(subscription, path);
}

void QVXFilesMenuController::subscriptionPathWasDeleted(QVXFileSubscription* subscription, const QString& path,
                                                        const QVariant&)
{
    rootFolderLeft(subscription, path);
}

void QVXFilesMenuController::rootFolderLeft(QVXFileSubscription* subscription, const QString& folder)
{
    // A subfolder that goes is a change of its parent, which is rebuilt for it.
    if (!mRootSubscriptions.contains(subscription))
        return;
    // The watch followed the folder to its new place (or ended with it): a folder that comes
    // back under the name is watched afresh.
    mRootSubscriptions.removeOne(subscription);
    mRootFolders.removeAll(folder);
    delete subscription;
    if (!mRootMenu)
        return;
    AppKit::CatchAtBoundary("QVXFilesMenuController", [&] {
        // Another folder may be in its place already (one moved there at once).
        if (QFileInfo(folder).isDir())
            bindRoot(folder);
        else
            updateMenu(mRootMenu, folder);
        postMenuUpdated(mRootMenu, folder);
    });
    if (mRootFolders.contains(folder))
        return;
    const QString parent = QFileInfo(folder).absolutePath();
    if (auto* watch = QVXFileSubscription::fileSubscriptionForPath(parent, this, QVariant(folder), this))
        mReturnWatches.insert(watch, folder);
}

void QVXFilesMenuController::postMenuUpdated(QMenu* menu, const QString& folder)
{
    Foundation::NotificationCenter::defaultCenter().postNotificationName(
        QVXFilesMenuUpdated, this,
        {{QStringLiteral("menu"), QVariant::fromValue<QObject*>(menu)}, {QStringLiteral("path"), folder}});
}

void QVXFilesMenuController::doQVXMenuItem(QObject* sender)
{
    const InputKindWatcher& input = InputKindWatcher::shared();
    const bool fromKeyboard = input.lastWasKey;
    // On this desktop Alt closes an open menu and the window manager takes Alt-click, so the
    // item chosen with the right button opens for editing too.
    const bool secondaryClick = !fromKeyboard && input.lastButton == Qt::RightButton;
    const bool shift = !fromKeyboard && ((input.lastClickModifiers & Qt::ShiftModifier) || QVX::IsShiftKeyDown());
    const bool option = !fromKeyboard && ((input.lastClickModifiers & Qt::AltModifier) || QVX::IsOptionKeyDown());
    if (shift)
        doRevealInFinder(sender);
    else if (secondaryClick || option)
        doEdit(sender);
    else
        doInvoke(sender);
}

void QVXFilesMenuController::doInvoke(QObject* sender)
{
    AK_ASSERT(qobject_cast<QAction*>(sender) != nullptr, kSourcePath);
    Foundation::SystemLog(QStringLiteral("QVXFilesMenuController.doInvoke: %1").arg(pathOfItem(qobject_cast<QAction*>(sender))));
}

void QVXFilesMenuController::doEdit(QObject* sender)
{
    auto* item = qobject_cast<QAction*>(sender);
    AK_ASSERT(item != nullptr, kSourcePath);
    const QString path = pathOfItem(item);
    const QByteArray bytes = QFile::encodeName(path);
    FSRef ref{};
    OSStatus status = FSPathMakeRef(reinterpret_cast<const UInt8*>(bytes.constData()), &ref, nullptr);
    if (status == noErr)
        status = LSOpenFSRef(&ref, nullptr);
    if (status != noErr)
        showFailure(tr("“%1” could not be opened.").arg(QFileInfo(path).fileName()),
                    tr("The file could not be opened (error %1).").arg(status));
}

void QVXFilesMenuController::doRevealInFinder(QObject* sender)
{
    auto* item = qobject_cast<QAction*>(sender);
    AK_ASSERT(item != nullptr, kSourcePath);
    const QByteArray bytes = QFile::encodeName(pathOfItem(item));
    FSRef ref{};
    // Showing the file is a courtesy: failures are dropped.
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(bytes.constData()), &ref, nullptr) == noErr)
        CFileSpec(ref).RevealInFinder();
}

void QVXFilesMenuController::showFailure(const QString& message, const QString& reason)
{
    AppKit::Alert alert;
    alert.setAlertStyle(AppKit::Alert::Style::Critical);
    alert.setMessageText(message);
    alert.setInformativeText(reason);
    alert.addButtonWithTitle(tr("OK"));
    alert.runModal();
}

#include "moc_QVXFilesMenuController.cpp"

// The next file of a unity build names its own source path.
#undef kSourcePath
