/*
 * Keeps a tree of groups, files and disk folders in step with the disk and with the user's edits.
 * A group holds a list set by its callers, while a folder node derives its children by listing its
 * path through patterns, first on request and again when a watch or a preference change calls for
 * it. Path changes travel down the tree through updatePathFromParent(), and list changes travel up
 * it through subItemChanged(). Two process-wide registries find live nodes by id and by path, so
 * constructors, destructors and setPath() must keep them current. Undo commands for groups go to a
 * stack reached by walking up the parent groups.
 */
#include "QVXProjectEditor/QVXProjectModels.h"

#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/IconCache.h"

#include "AppKit/Application.h"
#include "AppKit/Document.h"
#include "AppKit/DocumentController.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/SystemLog.h"
#include "Foundation/UserDefaults.h"
#include "Processes/LaunchServices.h"

#include <unicode/uregex.h>

#include <QApplication>
#include <QDateTime>
#include <QIcon>
#include <QStyle>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QUndoStack>
#include <QUrl>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Holds plain pointers and owns nothing: a node enters in its constructor, where no shared pointer
// to it exists yet, and leaves in its destructor.
QHash<quint64, QVXProjectAbstractModel*>& LiveModels()
{
    static QHash<quint64, QVXProjectAbstractModel*> models;
    return models;
}

// One entry per path. When two nodes take the same path, the later one replaces the earlier, so a
// node must check that the entry is its own before removing it.
QHash<QString, QVXProjectFileModel*>& PathRegistry()
{
    static QHash<QString, QVXProjectFileModel*> registry;
    return registry;
}

// The first id is 1, so 0 never names a node, and the ids of dead nodes are not handed out again.
// The counter has no lock, so nodes are to be made on one thread.
quint64 NextId()
{
    static quint64 next = 0;
    return ++next;
}

void Beep()
{
    if (auto* application = AppKit::App())
        application->beep();
}

// The open document of the file, when there is one, follows it to its new place.
void DocumentFollows(const QString& from, const QString& to)
{
    AppKit::Application* application = AppKit::App();
    AppKit::DocumentController* documents = application ? application->documentController() : nullptr;
    if (!documents)
        return;
    const QUrl old = QUrl::fromLocalFile(from);
    // The loop does not stop at the first hit, so several documents on the same file all follow.
    for (AppKit::Document* document : documents->documents())
        if (document->fileURL() == old)
            document->setFileURL(QUrl::fromLocalFile(to));
}

// A new node for the item at the path: a folder node for a folder (packages only when a folder
// pattern is in force), else a file node. `isFolder` is what the folder listing found there
// (links followed), so the item is not looked at again.
QVXProjectModelPtr NodeForPath(const QString& path, bool isFolder, bool packagesAsFolders)
{
    static const QStringList packageSuffixes{QStringLiteral("app"),       QStringLiteral("scptd"),  QStringLiteral("bundle"),
                                             QStringLiteral("framework"), QStringLiteral("plugin"), QStringLiteral("component"),
                                             QStringLiteral("osax"),      QStringLiteral("pkg"),    QStringLiteral("rtfd")};
    if (isFolder) {
        const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        // The dot must come after the first character of the name. In "/a/x.app" the slash is at 2
        // and the dot at 4, so it is a package; in "/a/.app" the dot is at 3, which is not above
        // 3, so it is an ordinary folder.
        const bool package = dot > slash + 1 && packageSuffixes.contains(path.mid(dot + 1), Qt::CaseInsensitive);
        if (!package || packagesAsFolders)
            return QVXProjectFolderModel::projectFolderModelWithPath(path);
    }
    return QVXProjectFileModel::projectFileModelWithPath(path);
}

struct FolderItem {
    QString name;
    bool isFolder = false;
};

// The direct items of a folder, in name order (case ignored, then case), with whether each is
// a folder. The type comes from the directory listing itself; only links (and file systems
// that give no type) make a look at the item, through the link. A broken link stays, as a
// file. An unreadable folder lists as empty; an item that vanishes after the listing goes at
// the next read, which the watcher brings.
std::vector<FolderItem> ListFolder(const QString& folder)
{
    std::vector<FolderItem> items;
    if (folder.isEmpty())
        return items;
    const QByteArray encoded = QFile::encodeName(folder);
    DIR* dir = opendir(encoded.constData());
    if (!dir)
        return items;
    // Links are looked up relative to the open directory, so no full path has to be built for each
    // item.
    const int dirFd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        // Leaves out just "." and "..". Other names with a leading dot stay in, because a pattern
        // may ask for them; scanFolder() decides.
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            // The flags value 0 makes the call follow links. A failure, as with a broken link,
            // leaves the item a file.
            struct stat info {};
            isFolder = fstatat(dirFd, name, &info, 0) == 0 && S_ISDIR(info.st_mode);
        }
        items.push_back({QFile::decodeName(name), isFolder});
    }
    closedir(dir);
    // The second comparison gives names that differ only in case a fixed order: "A.txt" comes
    // before "a.txt". Without it their order could change between reads, and scanFolder() would
    // take that for a change of the folder.
    std::sort(items.begin(), items.end(), [](const FolderItem& a, const FolderItem& b) {
        const int order = a.name.compare(b.name, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a.name < b.name;
    });
    return items;
}

struct CloseRegularExpression {
    void operator()(URegularExpression* regex) const { uregex_close(regex); }
};

// A null regex is a remembered failure to compile, not an entry still to be filled.
struct CompiledPattern {
    std::unique_ptr<URegularExpression, CloseRegularExpression> regex;
};

// Compiled patterns by their text ("!" included); a pattern that does not compile is kept as
// none, and logged once.
std::map<QString, CompiledPattern>& PatternCache()
{
    static std::map<QString, CompiledPattern> cache;
    return cache;
}

}  // namespace

// --- Abstract node -------------------------------------------------------------------------------

QVXProjectAbstractModel::QVXProjectAbstractModel() : mId(NextId())
{
    LiveModels().insert(mId, this);
}

QVXProjectAbstractModel::~QVXProjectAbstractModel()
{
    LiveModels().remove(mId);
}

// Turns an id back into an owning pointer, so the node stays alive while the caller uses it. An id
// that was never given, or whose node is gone, yields null.
QVXProjectModelPtr QVXProjectAbstractModel::modelForId(quint64 id)
{
    QVXProjectAbstractModel* model = LiveModels().value(id);
    return model ? model->sharedFromThis() : QVXProjectModelPtr();
}

// A node without a parent is its own top, so two nodes share a tree exactly when their tops are
// equal; acceptsModel() of the group relies on this.
QVXProjectAbstractModel* QVXProjectAbstractModel::topParent()
{
    QVXProjectAbstractModel* node = this;
    while (node->mParent)
        node = node->mParent;
    return node;
}

// The answer is -1 both for a node without a parent and for one its parent does not list.
int QVXProjectAbstractModel::index() const
{
    if (!mParent)
        return -1;
    const QVXProjectModelList list = mParent->subItems();
    for (int i = 0; i < list.size(); ++i)
        if (list[i].data() == this)
            return i;
    return -1;
}

// Searches depth first, the node itself before its children. Going through subItems() makes unread
// folders list their disk, so a search that finds nothing reads the whole branch.
QVXProjectAbstractModel* QVXProjectAbstractModel::findObjectAtPath(const QString& path)
{
    if (this->path() == path)
        return this;
    for (const QVXProjectModelPtr& child : subItems())
        if (QVXProjectAbstractModel* found = child->findObjectAtPath(path))
            return found;
    return nullptr;
}

// Looks strictly below this node and may read folders on the way. isContainedByModel() answers the
// reverse question by climbing the parents, which touches no disk.
bool QVXProjectAbstractModel::containsModel(const QVXProjectAbstractModel* model)
{
    for (const QVXProjectModelPtr& child : subItems())
        if (child.data() == model || child->containsModel(model))
            return true;
    return false;
}

bool QVXProjectAbstractModel::isContainedByModel(const QVXProjectAbstractModel* model) const
{
    for (const QVXProjectAbstractModel* node = mParent; node; node = node->mParent)
        if (node == model)
            return true;
    return false;
}

int QVXProjectAbstractModel::depth() const
{
    int depth = 0;
    for (const QVXProjectAbstractModel* node = mParent; node; node = node->mParent)
        ++depth;
    return depth;
}

// Gives -1 when this node is nearer the top: a child of the root (depth 1) against a grandchild
// (depth 2) gives -1, and equal depths give 0.
int QVXProjectAbstractModel::depthCompare(const QVXProjectAbstractModel* other) const
{
    const int mine = depth();
    const int theirs = other->depth();
    return mine < theirs ? -1 : mine > theirs ? 1 : 0;
}

// Passes the news to the top. The folder and group versions call this before emitting their own
// signal, so the outermost ancestor emits first and the node nearest the change last.
void QVXProjectAbstractModel::subItemChanged(QVXProjectAbstractModel* model)
{
    if (mParent)
        mParent->subItemChanged(model);
}

// Asks for subItems(), which would make an unread folder list its disk; the folder version
// therefore calls this only once it has been read.
void QVXProjectAbstractModel::suspendSubscriptions()
{
    for (const QVXProjectModelPtr& child : subItems())
        child->suspendSubscriptions();
}

void QVXProjectAbstractModel::resumeSubscriptions()
{
    for (const QVXProjectModelPtr& child : subItems())
        child->resumeSubscriptions();
}

// --- File node -----------------------------------------------------------------------------------

QVXProjectFileModel::QVXProjectFileModel(const QString& path)
{
    // During construction this runs the setPath() of this class, even when a folder node is being
    // built, so no folder state is touched before it exists.
    setPath(path);
}

// Nodes are made under a shared pointer from the start, because modelForId() and the undo commands
// ask them for one through sharedFromThis().
QSharedPointer<QVXProjectFileModel> QVXProjectFileModel::projectFileModelWithPath(const QString& path)
{
    return QSharedPointer<QVXProjectFileModel>(new QVXProjectFileModel(path));
}

QVXProjectFileModel* QVXProjectFileModel::projectModelForPath(const QString& path)
{
    return PathRegistry().value(path);
}

QVXProjectFileModel::~QVXProjectFileModel()
{
    // Another node may have taken over the path since; its entry must survive the death of this
    // one.
    if (!mPath.isEmpty() && PathRegistry().value(mPath) == this)
        PathRegistry().remove(mPath);
}

// The last part of the path, so it is empty for an empty path and for one ending in a slash.
// updatePathFromParent() and the matching in scanFolder() both build on it.
QString QVXProjectFileModel::name() const
{
    return QFileInfo(mPath).fileName();
}

void QVXProjectFileModel::setPath(const QString& path)
{
    if (path == mPath)
        return;
    if (!mPath.isEmpty() && PathRegistry().value(mPath) == this)
        PathRegistry().remove(mPath);
    mPath = path;
    // The icon belongs to what was at the old path, so the next icon14() fetches a new one.
    mIcon14 = QImage();
    if (!mPath.isEmpty())
        PathRegistry().insert(mPath, this);
    // Sent after the registry is updated, so a listener that looks up the new path finds this
    // node.
    emit objectValueChanged(this);
}

// Keeps the name and swaps the folder in front of it: with the parent now at "/p/new", a child at
// "/p/old/a.txt" becomes "/p/new/a.txt". The parent must therefore have its new path before it
// calls this.
void QVXProjectFileModel::updatePathFromParent(QVXProjectAbstractModel* parent)
{
    Q_ASSERT_X(parent == this->parent(), "updatePathFromParent", "incorrect parent");
    setPath(QDir(parent->path()).filePath(name()));
    pathDidChangeFromParent();
}

QImage QVXProjectFileModel::icon14()
{
    // A null image counts as not fetched, so a file that was missing, or whose icon failed, is
    // tried again at the next call.
    if (mIcon14.isNull() && QFileInfo::exists(mPath)) {
        try {
            mIcon14 = QVX::gIconCache.GetIcon14(CFileSpec(QUrl::fromLocalFile(mPath)));
        } catch (...) {
            mIcon14 = QImage();
        }
    }
    return mIcon14;
}

// True for a node placed in a group by choice, false for one a folder scan found and for one
// without a parent.
bool QVXProjectFileModel::isReference() const
{
    return qobject_cast<QVXProjectGroupModel*>(parent()) != nullptr;
}

QColor QVXProjectFileModel::color() const
{
    // exists() follows links and is false for a broken one, so the link test keeps a broken link
    // black. Red means that nothing at all is at the path.
    return QFileInfo::exists(mPath) || QFileInfo(mPath).isSymLink() ? QColor(Qt::black) : QColor(Qt::red);
}

// Renames the item on disk within its own folder and then moves the node along. On failure the
// node keeps its old path and `error`, if given, tells why.
bool QVXProjectFileModel::setName(const QString& newName, QString* error)
{
    if (newName == name())
        return true;
    const QString oldPath = mPath;
    const QString newPath = QDir(QFileInfo(oldPath).path()).filePath(newName);
    // A slash would move the item to another folder instead of renaming it. An existing target is
    // refused because a rename may silently replace a file; the link test is there since exists()
    // does not see a broken link.
    QString reason;
    if (newName.isEmpty() || newName == QLatin1String(".") || newName == QLatin1String("..") || newName.contains(QLatin1Char('/'))
        || newName.contains(QChar(0)))
        reason = QObject::tr("The name is not a valid file name.");
    else if (QFileInfo::exists(newPath) || QFileInfo(newPath).isSymLink())
        reason = QObject::tr("An item with that name already exists.");
    else {
        // With an error code given, a failed rename is reported through it rather than thrown.
        std::error_code failure;
        fs::rename(fs::path(oldPath.toStdString()), fs::path(newPath.toStdString()), failure);
        if (failure)
            reason = QString::fromStdString(failure.message());
    }
    if (!reason.isEmpty()) {
        if (error)
            *error = QObject::tr("Failed to rename %1 to %2: %3").arg(oldPath, newPath, reason);
        return false;
    }
    // The disk has changed by now. The node goes first, with its children, and then the open
    // document is pointed at the same new path.
    setPath(newPath);
    pathDidChangeFromParent();
    DocumentFollows(oldPath, newPath);
    return true;
}

bool QVXProjectFileModel::openExternally()
{
    return Processes::OpenWithSystemOpener(QUrl::fromLocalFile(mPath)) == noErr;
}

bool QVXProjectFileModel::revealInFinder()
{
    try {
        CFileSpec(QUrl::fromLocalFile(mPath)).RevealInFinder();
        return true;
    } catch (...) {
        Beep();
        return false;
    }
}

bool QVXProjectFileModel::touch()
{
    // Opening for read and write would create a missing file, so existence is tested first. The
    // file must be open for its time to be set.
    QFile file(mPath);
    if (!file.exists() || !file.open(QIODevice::ReadWrite) || !file.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime)) {
        Beep();
        return false;
    }
    return true;
}

// --- Folder node ---------------------------------------------------------------------------------

QVXProjectFolderModel::QVXProjectFolderModel(const QString& path) : QVXProjectFileModel(path)
{
    auto& defaults = Foundation::UserDefaults::standardUserDefaults();
    // Defaults of the wrong type count as absent.
    const QVariant file = defaults.objectForKey(kPrefQVXFolderModelFilePattern);
    const QVariant folder = defaults.objectForKey(kPrefQVXFolderModelFolderPattern);
    if (file.typeId() == QMetaType::QString)
        mFilePattern = file.toString();
    if (folder.typeId() == QMetaType::QString)
        mFolderPattern = folder.toString();
    Foundation::NotificationCenter::defaultCenter().addObserver(this, kPrefQVXFolderModelPatternChangedNotification, nullptr,
                                                                [this](const Foundation::Notification&) {
                                                                    // An unread folder has no list to refresh; its first
                                                                    // read applies the patterns in force then.
                                                                    if (mRead)
                                                                        scanFolder();
                                                                });
}

QSharedPointer<QVXProjectFolderModel> QVXProjectFolderModel::projectFolderModelWithPath(const QString& path)
{
    return QSharedPointer<QVXProjectFolderModel>(new QVXProjectFolderModel(path));
}

// The observer calls back into this object, so it is removed before anything else goes.
QVXProjectFolderModel::~QVXProjectFolderModel()
{
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
    unsubscribe();
}

// Sets at most one of the two watches, and calling it again while one is there changes nothing. If
// "/a/b" cannot be watched, "/a" is watched instead, and subscriptionPathWasModified() looks
// whether "/a/b" has come.
void QVXProjectFolderModel::subscribe()
{
    if (mSubscription || mReturnWatch || path().isEmpty() || !parent())
        return;
    mSubscription = QVXFileSubscription::fileSubscriptionForPath(path(), this, {}, this);
    // Nothing at the path: the folder above tells when one comes there.
    if (!mSubscription)
        mReturnWatch = QVXFileSubscription::fileSubscriptionForPath(QFileInfo(path()).absolutePath(), this, {}, this);
}

// The pointers are cleared as well as deleted, since subscribe() takes a pointer that is set as a
// watch in force.
void QVXProjectFolderModel::unsubscribe()
{
    delete mSubscription;
    mSubscription = nullptr;
    delete mReturnWatch;
    mReturnWatch = nullptr;
}

void QVXProjectFolderModel::setParent(QVXProjectAbstractModel* newParent)
{
    // The base call comes first because subscribe() refuses a node that has no parent yet.
    QVXProjectFileModel::setParent(newParent);
    // Out of the tree, no watching; back in it, the watch resumes.
    if (!newParent)
        suspendSubscriptions();
    else if (mRead)
        resumeSubscriptions();
}

void QVXProjectFolderModel::suspendSubscriptions()
{
    unsubscribe();
    // An unread folder has no children with watches, and asking for them would list the disk.
    if (mRead)
        QVXProjectFileModel::suspendSubscriptions();
}

void QVXProjectFolderModel::resumeSubscriptions()
{
    if (mRead) {
        subscribe();
        QVXProjectFileModel::resumeSubscriptions();
    }
}

void QVXProjectFolderModel::subscriptionPathWasModified(QVXFileSubscription* subscription, const QString&, const QVariant&)
{
    // The folder above reports changes to its other items too, so this acts only when something is
    // at the path again.
    if (subscription == mReturnWatch) {
        // The folder above changed: the folder may be back.
        if (QFileInfo::exists(path()))
            folderLeft();
        return;
    }
    scanFolder();
}

void QVXProjectFolderModel::subscriptionPathWasRenamed(QVXFileSubscription* subscription, const QString&, const QVariant&)
{
    // News about the folder above is ignored here; only the fate of the watched folder itself
    // matters.
    if (subscription == mSubscription)
        folderLeft();
}

void QVXProjectFolderModel::subscriptionPathWasDeleted(QVXFileSubscription* subscription, const QString&, const QVariant&)
{
    if (subscription == mSubscription)
        folderLeft();
}

void QVXProjectFolderModel::folderLeft()
{
    // The watches followed the folder to its new place (or ended with it); the node stands for
    // the path, so it shows what the path holds now, and it and the subfolders it keeps watch
    // whatever is at their paths now.
    suspendSubscriptions();
    // If the folder is gone, this empties the list, and the resume below falls back to watching
    // the folder above. If another folder is there now, nodes with matching names are kept and
    // watched again.
    scanFolder();
    resumeSubscriptions();
}

QImage QVXProjectFolderModel::icon14()
{
    static const QImage image = QApplication::style()
                                    ? QApplication::style()->standardIcon(QStyle::SP_DirIcon).pixmap(14, 14).toImage()
                                    : QImage();
    return image;
}

// The disk is read and the watch set at the first request; later ones answer from mPathItems. A
// folder without a parent gets no watch here, but setParent() sets it later because the folder
// counts as read.
QVXProjectModelList QVXProjectFolderModel::subItems()
{
    if (mRead)
        return mPathItems;
    if (mInScanFolder)
        return {};
    scanFolder();
    subscribe();
    return mPathItems;
}

// Lists each child directly before its own descendants: a folder "a" holding "x", then a file "b",
// gives a, x, b. Unread subfolders are read on the way.
QVXProjectModelList QVXProjectFolderModel::flatten()
{
    QVXProjectModelList list;
    for (const QVXProjectModelPtr& child : subItems()) {
        list.append(child);
        if (!child->isLeaf())
            list.append(child->flatten());
    }
    return list;
}

void QVXProjectFolderModel::subItemChanged(QVXProjectAbstractModel* model)
{
    QVXProjectFileModel::subItemChanged(model);
    emit flattenChanged(this);
}

void QVXProjectFolderModel::setPath(const QString& newPath)
{
    if (newPath == path())
        return;
    // An empty path cuts the node off from the disk. The children lose their paths too, but stay
    // in the list, and nothing is scanned.
    if (newPath.isEmpty()) {
        unsubscribe();
        for (const QVXProjectModelPtr& child : mPathItems)
            if (auto* file = qobject_cast<QVXProjectFileModel*>(child.data()))
                file->setPath(QString());
        QVXProjectFileModel::setPath(newPath);
        return;
    }
    // Must be read before unsubscribe(), which clears both pointers. The old watch is tied to the
    // old path and cannot be kept.
    const bool watched = mSubscription || mReturnWatch;
    unsubscribe();
    QVXProjectFileModel::setPath(newPath);
    if (mRead) {
        // The children move before the scan, because scanFolder() reuses nodes by name without
        // touching their paths; otherwise they would keep pointing into the old folder.
        for (const QVXProjectModelPtr& child : mPathItems)
            if (auto* file = qobject_cast<QVXProjectFileModel*>(child.data()))
                file->updatePathFromParent(this);
        scanFolder();
        if (watched || parent())
            subscribe();
    }
}

// Follows a path change made higher up, once this node has its own new path. The branch moved as a
// whole, so the children are renamed in place and the disk is not listed again here. An unread
// folder has nothing to carry along.
void QVXProjectFolderModel::pathDidChangeFromParent()
{
    if (!mRead)
        return;
    const bool watched = mSubscription || mReturnWatch;
    unsubscribe();
    for (const QVXProjectModelPtr& child : mPathItems)
        if (auto* file = qobject_cast<QVXProjectFileModel*>(child.data()))
            file->updatePathFromParent(this);
    if (watched)
        subscribe();
}

void QVXProjectFolderModel::setFilePattern(const QString& pattern)
{
    if (pattern == mFilePattern)
        return;
    mFilePattern = pattern;
    scanFolder();
}

void QVXProjectFolderModel::setFolderPattern(const QString& pattern)
{
    if (pattern == mFolderPattern)
        return;
    mFolderPattern = pattern;
    scanFolder();
}

// The node's own pattern wins; an empty one falls back to the preference, read afresh at each
// scan. A preference that is not a string counts as no pattern.
QString QVXProjectFolderModel::availablePattern(const QString& own, const QString& key) const
{
    if (!own.isEmpty())
        return own;
    const QVariant value = Foundation::UserDefaults::standardUserDefaults().objectForKey(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// Tells whether a pattern lets a full path into the list. No value means there is no usable
// pattern, and the caller applies its default rule. The expression may match anywhere in the path,
// and a leading "!" turns the answer round: "!\.o$" gives false for "/p/a.o" and true for
// "/p/a.c".
std::optional<bool> QVXProjectFolderModel::patternLists(const QString& pattern, const QString& path)
{
    if (pattern.isEmpty())
        return std::nullopt;
    const bool negated = pattern.startsWith(QLatin1Char('!'));
    auto& cache = PatternCache();
    auto found = cache.find(pattern);
    if (found == cache.end()) {
        const QString source = negated ? pattern.mid(1) : pattern;
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError{};
        std::unique_ptr<URegularExpression, CloseRegularExpression> regex(
            uregex_open(reinterpret_cast<const UChar*>(source.utf16()), int32_t(source.size()), 0, &parseError, &status));
        if (U_FAILURE(status)) {
            regex.reset();
            Foundation::SystemLog(QStringLiteral("Could not compile pattern: %1 (%2); it is ignored")
                                      .arg(source, QString::fromLatin1(u_errorName(status))));
        }
        found = cache.emplace(pattern, CompiledPattern{std::move(regex)}).first;
    }
    URegularExpression* regex = found->second.regex.get();
    if (!regex)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    uregex_setText(regex, reinterpret_cast<const UChar*>(path.utf16()), int32_t(path.size()), &status);
    bool matched = false;
    if (U_SUCCESS(status) && uregex_find(regex, 0, &status)) {
        // Empty matches do not count, or a pattern such as "a*" would fit every path. On "/x/a" it
        // matches nothing at 0, 1 and 2, and then "a" from 3 to 4, which counts; on "/x/b" no such
        // match comes.
        do {
            if (uregex_end(regex, 0, &status) > uregex_start(regex, 0, &status)) {
                matched = true;
                break;
            }
        } while (U_SUCCESS(status) && uregex_findNext(regex, &status));
    }
    // The text must not outlive the call.
    status = U_ZERO_ERROR;
    // The cached expression keeps a pointer to its text, not a copy, so it is left pointing at a
    // static empty string. The status is reset first because ICU calls do nothing when handed a
    // failed one.
    static const UChar empty[1] = {0};
    uregex_setText(regex, empty, 0, &status);
    return negated ? !matched : matched;
}

// Lists the disk, filters it by the patterns and announces a difference from the present list.
// With a and b shown and b and c on disk, the node for b is kept, c gets a new node, a loses its
// parent, and listeners receive the old list of a and b.
void QVXProjectFolderModel::scanFolder()
{
    const QString folder = path();
    const QString filePattern = availablePattern(mFilePattern, kPrefQVXFolderModelFilePattern);
    const QString folderPattern = availablePattern(mFolderPattern, kPrefQVXFolderModelFolderPattern);
    // Present children by name. Reusing them keeps their own children and watches, and lets the
    // comparison of lists below work by identity.
    std::map<QString, QVXProjectModelPtr> known;
    for (const QVXProjectModelPtr& child : mPathItems)
        known.emplace(child->name(), child);

    QVXProjectModelList list;
    // Avoids a double slash at the top of the disk: "/" gives "/etc", not "//etc".
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (const FolderItem& item : ListFolder(folder)) {
        const QString& name = item.name;
        const QString full = prefix + name;
        std::optional<bool> listed = patternLists(item.isFolder ? folderPattern : filePattern, full);
        // The default rule applies only without a usable pattern. With one, the pattern alone
        // decides, so it can bring in names with a leading dot.
        if (!listed)
            listed = !name.startsWith(QLatin1Char('.')) && name != QLatin1String("Icon\r") && name != QLatin1String("CVS");
        if (!*listed)
            continue;
        QVXProjectModelPtr node;
        if (auto it = known.find(name); it != known.end()) {
            node = it->second;
        } else {
            // A link keeps its own path, so it shows under its name in this folder; its items
            // are read through it, lazily, so a link that leads back up never loops.
            node = NodeForPath(full, item.isFolder, !folderPattern.isEmpty());
            node->setParent(this);
        }
        list.append(node);
    }
    const bool firstRead = !mRead;
    mRead = true;
    // Compares node pointers in order. As known names yield the same nodes and the listing is
    // sorted, an unchanged folder ends here without a signal.
    if (list == mPathItems)
        return;
    if (firstRead) {
        // Nobody has seen the children yet: nothing to announce.
        mPathItems = list;
        return;
    }
    mInScanFolder = true;
    emit subItemsWillChange(this);
    // This copy keeps the dropped nodes alive until the listeners have seen them. Taking away
    // their parent also stops the watches of dropped folders.
    const QVXProjectModelList old = mPathItems;
    mPathItems = list;
    for (const QVXProjectModelPtr& node : old)
        if (!list.contains(node))
            node->setParent(nullptr);
    emit subItemsDidChange(this, old);
    mInScanFolder = false;
    subItemChanged(this);
}

// Refuses the folder itself and what already lies directly in it. For "/p", both "/p" and "/p/a"
// are refused, while "/p/q/a" is accepted. Paths are compared as cleaned text, without resolving
// links.
bool QVXProjectFolderModel::acceptsPath(const QString& candidate)
{
    const QString clean = QDir::cleanPath(candidate);
    return clean != QDir::cleanPath(path()) && QFileInfo(clean).path() != QDir::cleanPath(path());
}

// The position is ignored because a folder's list is in name order. Groups are refused, as they
// have no item on disk to put there.
bool QVXProjectFolderModel::acceptsModel(QVXProjectAbstractModel* model, int)
{
    if (!model || model->parent() == this)
        return false;
    return qobject_cast<QVXProjectFileModel*>(model) != nullptr;
}

// Deletes the item from the disk, a folder with all its contents; a link is removed without its
// target. The list is not changed here, so the node stays until a scan finds the item gone.
bool QVXProjectFolderModel::removeSubModel(QVXProjectAbstractModel* model, QString* error)
{
    auto* file = qobject_cast<QVXProjectFileModel*>(model);
    Q_ASSERT_X(file, "removeSubModel", "Invalid parameter not satisfying: [model isKindOfClass:[QVXProjectFileModel class]]");
    if (!file)
        return false;
    std::error_code failure;
    fs::remove_all(fs::path(file->path().toStdString()), failure);
    if (failure) {
        if (error)
            *error = QObject::tr("Failed to delete %1: %2").arg(file->path(), QString::fromStdString(failure.message()));
        return false;
    }
    return true;
}

QString QVXProjectFolderModel::makeNewFolder()
{
    QDir dir(path());
    QString name = QStringLiteral("untitled folder");
    // Numbering starts at 2: if "untitled folder" is taken, "untitled folder 2" is tried next. The
    // link test catches broken links, which exists() misses.
    for (int n = 2; dir.exists(name) || QFileInfo(dir.filePath(name)).isSymLink(); ++n)
        name = QStringLiteral("untitled folder %1").arg(n);
    if (!dir.mkdir(name))
        return {};
    return dir.filePath(name);
}

// --- Group node ----------------------------------------------------------------------------------

namespace {

// Undo and redo of a group's list: the list before the change and, once undone, the one after.
class GroupListCommand : public QUndoCommand {
public:
    // The group is held weakly, so the command does not keep it alive, and undo and redo do
    // nothing once it is gone. The lists hold their nodes strongly, so a removed child lives on
    // until it is put back or the command is dropped.
    GroupListCommand(QVXProjectGroupModel* group, QVXProjectModelList before, const QString& name)
        : QUndoCommand(name), mGroup(group->sharedFromThis()), mBefore(std::move(before))
    {
    }
    void undo() override
    {
        auto group = mGroup.toStrongRef();
        if (!group)
            return;
        // The later list is taken only now, because the command is pushed before the change and
        // cannot know its result then.
        mAfter = group->subItems();
        qobject_cast<QVXProjectGroupModel*>(group.data())->restoreList(mBefore);
    }
    void redo() override
    {
        // QUndoStack::push() calls redo() at once. At that moment mAfter is still empty, and
        // restoring it would clear the group.
        if (mFirst) {
            mFirst = false;  // the change itself is made by the caller
            return;
        }
        if (auto group = mGroup.toStrongRef())
            qobject_cast<QVXProjectGroupModel*>(group.data())->restoreList(mAfter);
    }

private:
    QWeakPointer<QVXProjectAbstractModel> mGroup;
    QVXProjectModelList mBefore;
    QVXProjectModelList mAfter;
    bool mFirst = true;
};

class GroupRenameCommand : public QUndoCommand {
public:
    GroupRenameCommand(QVXProjectGroupModel* group, const QString& oldName)
        : QUndoCommand(QObject::tr("Rename Group")), mGroup(group->sharedFromThis()), mOther(oldName)
    {
    }
    void undo() override { swap(); }
    void redo() override
    {
        // The push runs this at once, when setName() has already set the new name; swapping here
        // would take it back.
        if (mFirst) {
            mFirst = false;
            return;
        }
        swap();
    }

private:
    // One string serves both directions. After a rename from "A" to "B" it holds "A"; undo puts
    // "A" back and keeps "B", and redo swaps them again.
    void swap()
    {
        auto group = mGroup.toStrongRef();
        if (!group)
            return;
        const QString current = group->name();
        qobject_cast<QVXProjectGroupModel*>(group.data())->restoreName(mOther);
        mOther = current;
    }
    QWeakPointer<QVXProjectAbstractModel> mGroup;
    QString mOther;
    bool mFirst = true;
};

}  // namespace

QVXProjectGroupModel::QVXProjectGroupModel(const QString& name) : mName(name) {}

QSharedPointer<QVXProjectGroupModel> QVXProjectGroupModel::projectGroupModelWithName(const QString& name)
{
    return QSharedPointer<QVXProjectGroupModel>(new QVXProjectGroupModel(name));
}

QImage QVXProjectGroupModel::icon14()
{
    // One image for every group, made on first use.
    static const QImage image = [] {
        QIcon icon = QApplication::style() ? QApplication::style()->standardIcon(QStyle::SP_DirIcon) : QIcon();
        QImage folder = icon.pixmap(14, 14).toImage().convertToFormat(QImage::Format_ARGB32);
        // Groups are tinted blue, folders keep the system's look.
        for (int y = 0; y < folder.height(); ++y)
            for (int x = 0; x < folder.width(); ++x) {
                // Only hue and saturation are replaced. Brightness and transparency stay, so the
                // shading and soft edges of the system icon survive.
                const QColor c = folder.pixelColor(x, y);
                if (c.alpha() > 0)
                    folder.setPixelColor(x, y, QColor::fromHsv(220, 140, c.value(), c.alpha()));
            }
        return folder;
    }();
    return image;
}

int QVXProjectGroupModel::indexOfObject(const QVXProjectAbstractModel* model) const
{
    for (int i = 0; i < mSubItems.size(); ++i)
        if (mSubItems[i].data() == model)
            return i;
    return -1;
}

QVXProjectModelPtr QVXProjectGroupModel::objectWithName(const QString& name) const
{
    const int at = indexOfObjectWithName(name);
    return at < 0 ? QVXProjectModelPtr() : mSubItems[at];
}

// Names may repeat within a group, since nothing here forbids it; the first match wins.
int QVXProjectGroupModel::indexOfObjectWithName(const QString& name) const
{
    for (int i = 0; i < mSubItems.size(); ++i)
        if (mSubItems[i]->name() == name)
            return i;
    return -1;
}

// The one way a group's list changes, for edits as well as undo, so signals and parents stay
// consistent. It records no undo step and does not take a node out of its former group's list; the
// caller sees to both.
void QVXProjectGroupModel::publish(const QVXProjectModelList& list)
{
    emit subItemsWillChange(this);
    const QVXProjectModelList old = mSubItems;
    mSubItems = list;
    // A node that already has another parent is left alone. When a node is inserted into its new
    // group before it is removed from the old one, the old group must not clear the parent the new
    // one has set.
    for (const QVXProjectModelPtr& node : old)
        if (!list.contains(node) && node->parent() == this)
            node->setParent(nullptr);
    for (const QVXProjectModelPtr& node : list)
        if (node->parent() != this)
            node->setParent(this);
    emit subItemsDidChange(this, old);
    subItemChanged(this);
}

void QVXProjectGroupModel::insertObject(const QVXProjectModelPtr& model, int index)
{
    QVXProjectModelList list = mSubItems;
    // An index out of range is pulled to the nearest end: in a list of three, 9 appends at 3 and
    // -1 inserts at 0.
    list.insert(std::clamp(index, 0, int(list.size())), model);
    publish(list);
}

void QVXProjectGroupModel::removeObjectAtIndex(int index)
{
    // Also covers removeObject() with a node that is not in the list, which passes -1.
    if (index < 0 || index >= mSubItems.size())
        return;
    QVXProjectModelList list = mSubItems;
    list.removeAt(index);
    publish(list);
}

void QVXProjectGroupModel::removeObject(const QVXProjectAbstractModel* model)
{
    removeObjectAtIndex(indexOfObject(model));
}

// The name is unique within this group only: "untitled group", then "untitled group 2", and so on.
QSharedPointer<QVXProjectGroupModel> QVXProjectGroupModel::makeNewGroupAtIndex(int index)
{
    QString name = QStringLiteral("untitled group");
    for (int n = 2; indexOfObjectWithName(name) >= 0; ++n)
        name = QStringLiteral("untitled group %1").arg(n);
    auto group = projectGroupModelWithName(name);
    insertObject(group, index);
    return group;
}

QVXProjectModelList QVXProjectGroupModel::flatten()
{
    QVXProjectModelList list;
    for (const QVXProjectModelPtr& child : mSubItems) {
        list.append(child);
        if (!child->isLeaf())
            list.append(child->flatten());
    }
    return list;
}

void QVXProjectGroupModel::subItemChanged(QVXProjectAbstractModel* model)
{
    QVXProjectAbstractModel::subItemChanged(model);
    emit flattenChanged(this);
}

// Refuses a path whose registered node already sits directly in this group. The look-up needs the
// exact text of the path, as the registry does not clean it.
bool QVXProjectGroupModel::acceptsPath(const QString& candidate)
{
    QVXProjectFileModel* existing = QVXProjectFileModel::projectModelForPath(candidate);
    return !existing || existing->parent() != this;
}

bool QVXProjectGroupModel::acceptsModel(QVXProjectAbstractModel* model, int index)
{
    if (!model || model == this)
        return false;
    // A child of this group is accepted only with a position, which makes it a reorder; with -1
    // there would be nothing to move.
    if (model->parent() == this && index == -1)
        return false;
    // A node from another tree, or one without a parent, has a different top and is refused.
    if (model->topParent() != topParent())
        return false;
    // Putting a node into a group below it would close a loop, and the walks up and down the tree
    // would not end.
    return !model->containsModel(this);
}

bool QVXProjectGroupModel::setName(const QString& name, QString* error)
{
    if (name == mName)
        return true;
    // Trimming serves the test only; an accepted name keeps its spaces.
    if (name.trimmed().isEmpty()) {
        if (error)
            *error = QObject::tr("A group needs a name.");
        return false;
    }
    QUndoStack* stack = undoStack();
    const QString old = mName;
    mName = name;
    emit objectValueChanged(this);
    // Pushed after the name is set, as the first redo() does nothing. A group outside a tree with
    // a stack is renamed all the same, but without undo.
    if (stack)
        stack->push(new GroupRenameCommand(this, old));
    return true;
}

// For the undo command: sets the name without pushing, since a push during undo would disturb the
// stack. restoreList() does the same for the list.
void QVXProjectGroupModel::restoreName(const QString& name)
{
    mName = name;
    emit objectValueChanged(this);
}

// Must be called before the list is changed, since it records the list as it stands.
// insertObject() and removeObjectAtIndex() record nothing themselves, so an edit without this call
// cannot be undone.
void QVXProjectGroupModel::saveUndoState(const QString& actionName)
{
    if (QUndoStack* stack = undoStack())
        stack->push(new GroupListCommand(this, mSubItems, actionName));
}

void QVXProjectGroupModel::restoreList(const QVXProjectModelList& list)
{
    publish(list);
}

// Climbs from group to group; a group whose parent is not a group gets null here, and its changes
// are not recorded.
QUndoStack* QVXProjectGroupModel::undoStack() const
{
    auto* group = qobject_cast<QVXProjectGroupModel*>(parent());
    return group ? group->undoStack() : nullptr;
}

// --- Root group ----------------------------------------------------------------------------------

QVXProjectRootGroupModel::QVXProjectRootGroupModel() : QVXProjectGroupModel(QStringLiteral("root")), mUndoStack(new QUndoStack(this)) {}

QVXProjectRootGroupModel::~QVXProjectRootGroupModel()
{
    // The commands hold nodes of this tree; they go first.
    mUndoStack->clear();
}

// Each root makes its own stack as its QObject child, so every tree has a separate undo history
// that ends with it.
QSharedPointer<QVXProjectRootGroupModel> QVXProjectRootGroupModel::rootGroupModel()
{
    return QSharedPointer<QVXProjectRootGroupModel>(new QVXProjectRootGroupModel);
}

#include "moc_QVXProjectModels.cpp"
