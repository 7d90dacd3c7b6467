#pragma once
// The nodes of a project tree. File and folder nodes stand for items on disk; group nodes are
// ordered lists the user makes up, holding references to files, folders and other groups; the
// root group keeps the tree's undo stack.
//
// Ownership is explicit: a group or folder owns its children through shared pointers, and a
// list, once published, never changes (every change publishes a new list and announces the old
// one with it), so lists kept for undo stay as they were. Parent links do not own.
//
// Every live node has a process-unique id (`id()`, `modelForId()`): drags name nodes by id,
// never by address. File and folder nodes are also entered, without being owned, in the path
// registry under their path (`projectModelForPath`).
//
// Folder nodes list their folder's direct items lazily, on the first request for their
// children, and read the folder again when the watcher reports a change or the patterns
// change. A folder node that leaves its tree stops watching; it watches again when it is put
// back (an undo).
#include <QColor>
#include <QEnableSharedFromThis>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <optional>

#include "FolderMenus/QVXFileSubscription.h"

class QUndoStack;
class QVXProjectAbstractModel;
class QVXProjectGroupModel;

using QVXProjectModelPtr = QSharedPointer<QVXProjectAbstractModel>;
using QVXProjectModelList = QList<QVXProjectModelPtr>;

// Sent to observers of pattern preferences: folders read themselves again.
inline const QString kPrefQVXFolderModelPatternChangedNotification =
    QStringLiteral("kPrefQVXFolderModelPatternChangedNotification");
inline const QString kPrefQVXFolderModelFilePattern = QStringLiteral("PrefQVXFolderModelFilePattern");
inline const QString kPrefQVXFolderModelFolderPattern = QStringLiteral("PrefQVXFolderModelFolderPattern");

class QVXProjectAbstractModel : public QObject, public QEnableSharedFromThis<QVXProjectAbstractModel> {
    Q_OBJECT
public:
    ~QVXProjectAbstractModel() override;

    quint64 id() const { return mId; }
    // The live node with the id, or null.
    static QVXProjectModelPtr modelForId(quint64 id);

    QVXProjectAbstractModel* parent() const { return mParent; }
    virtual void setParent(QVXProjectAbstractModel* parent) { mParent = parent; }
    QVXProjectAbstractModel* topParent();
    // The position in the parent's list; -1 when absent.
    int index() const;
    QVXProjectAbstractModel* findObjectAtPath(const QString& path);
    bool containsModel(const QVXProjectAbstractModel* model);
    bool isContainedByModel(const QVXProjectAbstractModel* model) const;
    int depth() const;
    int depthCompare(const QVXProjectAbstractModel* other) const;
    QString sortableName() const { return name().toLower(); }

    virtual QString name() const { return {}; }
    virtual QString path() const { return {}; }
    virtual QImage icon14() { return {}; }
    virtual QVXProjectModelList subItems() { return {}; }
    virtual bool isLeaf() const { return true; }
    virtual bool canRename() const { return true; }
    virtual bool canRevealInFinder() const { return false; }
    virtual bool canOpen() const { return false; }
    virtual bool canTouch() const { return false; }
    virtual bool canAddNewFolders() const { return false; }
    virtual bool canAddNewGroups() const { return false; }
    virtual bool canAddExistingFiles() const { return false; }
    virtual bool canRemoveSubModel() const { return false; }
    virtual bool isReference() const { return false; }
    virtual QColor color() const { return Qt::black; }
    virtual bool acceptsPath(const QString& path) { (void)path; return false; }
    virtual bool acceptsModel(QVXProjectAbstractModel* model, int index) { (void)model, (void)index; return false; }
    // Deletes the child's item from disk (folders); false with `error` at the first failure.
    virtual bool removeSubModel(QVXProjectAbstractModel* model, QString* error) { (void)model, (void)error; return true; }
    // Renames; false with `error` when the name cannot be taken.
    virtual bool setName(const QString& name, QString* error) { (void)name, (void)error; return false; }
    // The node and, for groups and folders, every node below, in order.
    virtual QVXProjectModelList flatten() { return {}; }

    // A node below changed its list: announced up to the top.
    virtual void subItemChanged(QVXProjectAbstractModel* model);
    virtual void suspendSubscriptions();
    virtual void resumeSubscriptions();

signals:
    void subItemsWillChange(QVXProjectAbstractModel* model);
    // After a new list is in place; `oldList` keeps the nodes that left alive until it is dropped.
    void subItemsDidChange(QVXProjectAbstractModel* model, QVXProjectModelList oldList);
    void objectValueChanged(QVXProjectAbstractModel* model);
    void flattenChanged(QVXProjectAbstractModel* model);

protected:
    QVXProjectAbstractModel();

private:
    QVXProjectAbstractModel* mParent = nullptr;
    quint64 mId = 0;
};

class QVXProjectFileModel : public QVXProjectAbstractModel {
    Q_OBJECT
public:
    static QSharedPointer<QVXProjectFileModel> projectFileModelWithPath(const QString& path);
    // The node last given the path, or null.
    static QVXProjectFileModel* projectModelForPath(const QString& path);
    ~QVXProjectFileModel() override;

    QString name() const override;
    QString path() const override { return mPath; }
    virtual void setPath(const QString& path);
    void updatePathFromParent(QVXProjectAbstractModel* parent);
    QImage icon14() override;
    bool canRevealInFinder() const override { return true; }
    bool canOpen() const override { return true; }
    bool canTouch() const override { return true; }
    bool isReference() const override;
    QColor color() const override;
    bool setName(const QString& name, QString* error) override;
    bool openExternally();
    bool revealInFinder();
    bool touch();

protected:
    explicit QVXProjectFileModel(const QString& path);
    virtual void pathDidChangeFromParent() {}

private:
    QString mPath;
    QImage mIcon14;
};

class QVXProjectFolderModel : public QVXProjectFileModel, public QVXFileSubscriptionDelegate {
    Q_OBJECT
public:
    static QSharedPointer<QVXProjectFolderModel> projectFolderModelWithPath(const QString& path);
    ~QVXProjectFolderModel() override;

    QVXProjectModelList subItems() override;
    // The system's folder image.
    QImage icon14() override;
    bool isLeaf() const override { return false; }
    bool canOpen() const override { return false; }
    bool canTouch() const override { return false; }
    bool canAddNewFolders() const override { return true; }
    bool canAddExistingFiles() const override { return true; }
    bool canRemoveSubModel() const override { return true; }
    bool acceptsPath(const QString& path) override;
    bool acceptsModel(QVXProjectAbstractModel* model, int index) override;
    bool removeSubModel(QVXProjectAbstractModel* model, QString* error) override;
    QVXProjectModelList flatten() override;
    void subItemChanged(QVXProjectAbstractModel* model) override;
    void setParent(QVXProjectAbstractModel* parent) override;
    void setPath(const QString& path) override;

    QString filePattern() const { return mFilePattern; }
    QString folderPattern() const { return mFolderPattern; }
    void setFilePattern(const QString& pattern);
    void setFolderPattern(const QString& pattern);
    // "untitled folder", else "untitled folder N" (N from 2); the new path, or empty on failure.
    QString makeNewFolder();
    // Reads the folder again (what the watcher's notice does).
    void scanFolder();
    bool hasBeenRead() const { return mRead; }
    bool isWatching() const { return mSubscription != nullptr; }

    void suspendSubscriptions() override;
    void resumeSubscriptions() override;
    void subscriptionPathWasModified(QVXFileSubscription* subscription, const QString& path, const QVariant& userData) override;
    void subscriptionPathWasRenamed(QVXFileSubscription* subscription, const QString& path, const QVariant& userData) override;
    void subscriptionPathWasDeleted(QVXFileSubscription* subscription, const QString& path, const QVariant& userData) override;

    // Whether the pattern (a leading "!" negates it) lists the full path; no value when the
    // pattern is empty or does not compile (then it counts as absent, logged once).
    static std::optional<bool> patternLists(const QString& pattern, const QString& path);

protected:
    explicit QVXProjectFolderModel(const QString& path);
    void pathDidChangeFromParent() override;

private:
    QString availablePattern(const QString& own, const QString& key) const;
    void subscribe();
    void unsubscribe();
    // The folder was moved away, deleted or came back: what is at the path now is read and
    // watched; while nothing is there, the folder above is watched for one to come back.
    void folderLeft();

    QVXProjectModelList mPathItems;
    bool mRead = false;
    bool mInScanFolder = false;
    QVXFileSubscription* mSubscription = nullptr;
    // The watch on the folder above while the folder is gone.
    QVXFileSubscription* mReturnWatch = nullptr;
    QString mFilePattern;
    QString mFolderPattern;
};

class QVXProjectGroupModel : public QVXProjectAbstractModel {
    Q_OBJECT
public:
    static QSharedPointer<QVXProjectGroupModel> projectGroupModelWithName(const QString& name);

    QString name() const override { return mName; }
    QString path() const override { return mName; }
    QImage icon14() override;
    QVXProjectModelList subItems() override { return mSubItems; }
    bool isLeaf() const override { return false; }
    bool canAddNewGroups() const override { return true; }
    bool canAddExistingFiles() const override { return true; }
    bool canRemoveSubModel() const override { return true; }
    bool isReference() const override { return true; }
    bool acceptsPath(const QString& path) override;
    bool acceptsModel(QVXProjectAbstractModel* model, int index) override;
    bool setName(const QString& name, QString* error) override;
    QVXProjectModelList flatten() override;
    void subItemChanged(QVXProjectAbstractModel* model) override;

    int count() const { return int(mSubItems.size()); }
    QVXProjectModelPtr objectAtIndex(int index) const { return mSubItems.value(index); }
    int indexOfObject(const QVXProjectAbstractModel* model) const;
    QVXProjectModelPtr objectWithName(const QString& name) const;
    // -1 when no child bears the name.
    int indexOfObjectWithName(const QString& name) const;
    void insertObject(const QVXProjectModelPtr& model, int index);
    void addObject(const QVXProjectModelPtr& model) { insertObject(model, count()); }
    void removeObjectAtIndex(int index);
    void removeObject(const QVXProjectAbstractModel* model);
    // A new group "untitled group" (else "untitled group N", N from 2) at the index.
    QSharedPointer<QVXProjectGroupModel> makeNewGroupAtIndex(int index);

    // Records the list as it is now, so that undoing the next change brings it back.
    void saveUndoState(const QString& actionName);
    // Puts the list in place (undo and redo).
    void restoreList(const QVXProjectModelList& list);
    // Sets the name without recording an undo step (undo and redo of a rename).
    void restoreName(const QString& name);
    virtual QUndoStack* undoStack() const;

protected:
    explicit QVXProjectGroupModel(const QString& name);
    void publish(const QVXProjectModelList& list);

private:
    QVXProjectModelList mSubItems;
    QString mName;
};

class QVXProjectRootGroupModel : public QVXProjectGroupModel {
    Q_OBJECT
public:
    static QSharedPointer<QVXProjectRootGroupModel> rootGroupModel();
    ~QVXProjectRootGroupModel() override;
    QUndoStack* undoStack() const override { return mUndoStack; }

private:
    QVXProjectRootGroupModel();
    QUndoStack* mUndoStack;
};
