#pragma once
// Menus that mirror folders.
//
// A files-menu controller fills a menu with the files and folders of up to three folders of
// one name (the subclass's rootFolderName): one beside the application bundle, one in the
// user's Application Support folder (made when missing) and one in the local Application
// Support folder, each under the application's executable name. Folders become submenus;
// every folder shown is watched, and a change reads that folder again and rebuilds only its
// menu, keeping the items that did not change (the same objects, with their submenus, keys
// and tool tips). The root menu holds the items of all root folders in one sorted list.
//
// Names: "NN)" in front of a name sets the item's position (positioned items come first);
// names starting with "." and the folders "CVS" are hidden; a file or folder named "-" or
// "-***" (without extension and position) is a separator.
//
// Each item carries a represented object (QVariantMap, in QAction::data() and, for file
// items, also as the MenuItem's represented object): "path" (the file, with aliases and links
// resolved), "monitor" (folder items: the subscription of the folder, a QObject*),
// "position" (int, when the name has one) and "image" (the file's small icon, once the files
// outline has shown it).
//
// Choosing a file item invokes it; with Shift held it is revealed, with Option held opened
// for editing. An item chosen by its key equivalent is always invoked.
#include "FolderMenus/QVXFileSubscription.h"

#include "AppKit/KeyEquivalents.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QAction;
#include <QMenu>

// Posted after each rebuild that a change caused; object: the controller; user info: "menu"
// (the rebuilt QMenu, as QObject*) and "path" (the folder).
inline const QString QVXFilesMenuUpdated = QStringLiteral("QVXFilesMenuUpdated");

class QVXFilesMenuController : public QObject, public QVXFileSubscriptionDelegate {
    Q_OBJECT
public:
    explicit QVXFilesMenuController(QObject* parent = nullptr);
    ~QVXFilesMenuController() override;

    // Binds the menu to the root folders and fills it. Called once, after construction (the
    // subclass's answers are needed).
    virtual void initWithMenu(QMenu* menu);
    QMenu* rootMenu() const { return mRootMenu; }
    // The root folders shown, in the order they were bound.
    QStringList rootFolders() const { return mRootFolders; }

    // Rebuilds the items of `menu` that show `folder`.
    void updateMenu(QMenu* menu, const QString& folder);

    // The name of the root folders.
    virtual QString rootFolderName() const;
    // Whether the file or folder belongs in the menu.
    virtual bool isFileAcceptable(const QString& path) const;
    // The tool tip of an item: the path with the home folder written "~".
    virtual QString toolTipForPath(const QString& path) const;

    // The represented object of an item (empty when it has none).
    static QVariantMap representedObject(const QAction* item);
    static void setRepresentedObject(QAction* item, const QVariantMap& object);
    static QString pathOfItem(const QAction* item);

    // Where the root folders are looked for; tests point them elsewhere. Empty strings use
    // the standard places.
    struct RootPlaces {
        QString besideApplication;  // the folder holding the application bundle
        QString userSupport;        // the user's Application Support folder
        QString localSupport;       // the local Application Support folder
        QString applicationName;    // the executable's name
    };
    static void setRootPlaces(const RootPlaces& places);

    void subscriptionPathWasModified(QVXFileSubscription* subscription, const QString& path,
                                     const QVariant& userData) override;
    void subscriptionPathWasRenamed(QVXFileSubscription* subscription, const QString& path,
                                    const QVariant& userData) override;
    void subscriptionPathWasDeleted(QVXFileSubscription* subscription, const QString& path,
                                    const QVariant& userData) override;

public slots:
    // The action of every file item: reveal (Shift), edit (Option) or invoke.
    void doQVXMenuItem(QObject* sender);
    virtual void doInvoke(QObject* sender);
    virtual void doEdit(QObject* sender);
    virtual void doRevealInFinder(QObject* sender);

signals:
    // Before a rebuild begins to change a menu (views over the menu let go of its rows).
    void menuWillRebuild(QMenu* menu);
    // After every rebuild of a menu, whatever caused it (views over the menu reload).
    void menuRebuilt(QMenu* menu, const QString& folder);

protected:
    // Shows an alert for a failed action: the message and the reason.
    static void showFailure(const QString& message, const QString& reason);

private:
    struct Entry;
    QAction* itemForEntry(QMenu* menu, const Entry& entry, QMultiHash<QString, QAction*>& setAside);
    void bindRoot(const QString& folder);
    // A root folder moved away or deleted: its items go, and its place is watched for a
    // folder of that name to come back.
    void rootFolderLeft(QVXFileSubscription* subscription, const QString& folder);
    void postMenuUpdated(QMenu* menu, const QString& folder);

    QPointer<QMenu> mRootMenu;
    QStringList mRootFolders;
    QList<QVXFileSubscription*> mRootSubscriptions;
    // Subscriptions of the folders that held a root folder now gone, to the root's path.
    QHash<QVXFileSubscription*, QString> mReturnWatches;
    int mRebuildDepth = 0;
};
