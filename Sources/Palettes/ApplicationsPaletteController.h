#pragma once
// The Applications palette: an inspector panel whose outline lists one item for all scripting
// additions and then every known application in the order the file browser sorts names. An
// item expands into the suites of its dictionary, a suite into its commands and events. From
// the palette the user opens a dictionary window at an item, reveals an application, adds
// applications, forgets one or all, shows or hides icons, pastes a tell block into the front
// script and drags items into a script.
#include "QVXInspectors/QVXInspector.h"

#include "Palettes/ApplicationsPaletteItems.h"

#include "Foundation/ObserverRegistrations.h"

#include <QAbstractItemModel>
#include <QPointer>
#include <QSet>
#include <QTreeView>

#include <memory>
#include <vector>

class QMenu;
class QPushButton;

namespace AppKit {
class Pasteboard;
}

// The outline's model over the palette's items.
class ApplicationsModel : public QAbstractItemModel {
    Q_OBJECT
public:
    using QAbstractItemModel::QAbstractItemModel;

    void setItems(std::vector<std::unique_ptr<ProxyBase>> items);
    const std::vector<std::unique_ptr<ProxyBase>>& items() const { return mApplications; }
    void setShowIcons(bool show);
    static ProxyBase* proxy(const QModelIndex& index) { return static_cast<ProxyBase*>(index.internalPointer()); }

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& = QModelIndex()) const override { return 1; }
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    // While an item works for the outline (it may load a dictionary, whose registry then
    // announces changes), the items must stay: a rebuild waits until it returns.
    bool isCallingItems() const { return mItemCalls > 0; }

private:
    struct ItemCall;
    // A listed application found missing may only have moved: the registry is asked, once per
    // item, to follow it, and announces the change (which lists it again) when it did.
    void followIfMoved(ProxyBase* item) const;

    std::vector<std::unique_ptr<ProxyBase>> mApplications;
    mutable QSet<const ProxyBase*> mMissingAsked;
    mutable int mItemCalls = 0;
    // Each child's parent and row, recorded when the child is handed out.
    mutable QHash<ProxyBase*, QPair<ProxyBase*, int>> mParents;
    bool mShowIcons = true;
};

// Writes the drag of `items` onto `pasteboard`: the file types for items that open and have
// a path, the name alone when there is none.
void WriteApplicationsDrag(const std::vector<ProxyBase*>& items, AppKit::Pasteboard* pasteboard);

class ApplicationsView : public QTreeView {
    Q_OBJECT
public:
    static constexpr const char* kShowIconsKey = "PrefShowApplicationPaletteIcons";
    static void registerDefaults();

    explicit ApplicationsView(QWidget* parent = nullptr);
    ~ApplicationsView() override;

    ApplicationsModel* applicationsModel() const { return mModel; }
    ProxyBase* selectedProxy() const;
    bool showIcons() const { return mShowIcons; }
    void setShowIcons(bool show);
    // The context menu for a row (it becomes the selected row first).
    QMenu* menuForRow(const QModelIndex& index);
    // Enables the context menu's items and titles the icon item.
    void validateMenu(QMenu* menu);
    void setupCellFont();

public slots:
    void doOpenDictionary(QObject* sender = nullptr);
    void doPasteTell(QObject* sender = nullptr);
    void doRevealInFinder(QObject* sender = nullptr);
    void doAddApplications(QObject* sender = nullptr);
    void doForgetApplication(QObject* sender = nullptr);
    void doForgetAllApplications(QObject* sender = nullptr);
    void doToggleHideIcons(QObject* sender = nullptr);
    void applicationsChanged();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    ApplicationsModel* mModel = nullptr;
    bool mShowIcons = true;
    QPointer<QMenu> mContextMenu;
    bool mRebuildWaiting = false;
    Foundation::ObserverRegistrations mObservations{this};
};

class ApplicationsPaletteController : public QVXInspectorPanel {
    Q_OBJECT
public:
    static constexpr const char* kIdentifier = "ApplicationsPalette";

    ApplicationsPaletteController();
    ~ApplicationsPaletteController() override;
    static ApplicationsPaletteController* inspector();

    QString identifier() const override { return QString::fromLatin1(kIdentifier); }
    QString title() const override { return tr("Applications"); }
    QWidget* view() override;
    int minimumHeight() const override { return 200; }
    QMenu* actionMenu() override;
    QWidget* actionTargetView() override;

    ApplicationsView* applicationsView();
    QPushButton* openDictionaryButton();
    QPushButton* pasteTellButton();

public slots:
    void applicationsSelectionChanged();
    // Shift reveals the selected application instead.
    void doOpenDictionary(QObject* sender = nullptr);
    void doPasteTell(QObject* sender = nullptr);

private:
    QPointer<QWidget> mContentView;
    ApplicationsView* mApplicationsView = nullptr;
    QPushButton* mOpenDictionary = nullptr;
    QPushButton* mPasteTell = nullptr;
    QMenu* mActionMenu = nullptr;
};
