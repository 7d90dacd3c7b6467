#pragma once
// The model between a BrowserView and its rows. Indexes point at row nodes; the model keeps
// its own snapshot of the children of every row the view has asked about and answers from
// it, so the view sees a consistent tree while script threads change the rows. A reload
// brings the snapshot of a row (and, when asked, of its descendants) up to date with the
// fewest row insertions and removals, so unchanged rows keep their expansion and selection.
// Main thread only.

#include "CBrowserAbstractItem.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QImage>

#include <optional>
#include <vector>

class BrowserView;

class BrowserModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // Roles beyond Qt's: the cell's leading images, whether its text is an error text, whether
    // the row is changed, and whether the cell shows a pop-up arrow.
    enum Role { ImagesRole = Qt::UserRole + 1, ErrorRole, ChangedRole, PopupRole, ExtraTextRole };

    explicit BrowserModel(BrowserView* view);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A row the outline opens builds its children first (the outline then shows them at once).
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    // Row drags: the first row's object reference, copied.
    Qt::DropActions supportedDragActions() const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    BrowserViewNode* nodeForIndex(const QModelIndex& index) const;
    QModelIndex indexForNode(BrowserViewNode* node, int column = 0) const;

    // Forgets everything (a new root).
    void resetAll();
    // The row's texts and colours again.
    void reloadNode(BrowserViewNode* node);
    // The row's children (and theirs, as far as the view knows them) again.
    void reloadChildren(BrowserViewNode* node);

private:
    struct NodeInfo {
        BrowserViewNodeRef node;
        BrowserViewNode* parent = nullptr;
        int row = 0;
    };
    struct Cell {
        QString text;
        QColor color;
        bool bold = false;
        bool italic = false;
        bool error = false;
        bool changed = false;
        bool popup = false;
        QString extra;
        std::vector<QImage> images;
    };
    struct CellPair {
        Cell name;
        Cell value;
    };

    CBrowserAbstractItem* itemOf(BrowserViewNode* node) const;
    const std::vector<BrowserViewNode*>& childrenOf(BrowserViewNode* node) const;
    std::vector<BrowserViewNodeRef> liveChildren(BrowserViewNode* node) const;
    void forgetSubtree(BrowserViewNode* node);
    // Whether the row shows an expander: children the view knows, or an expandable item.
    bool rowHasChildren(BrowserViewNode* node) const;
    // Tells the view that the row changed. The view draws the expanders it found when it last
    // laid its rows out; when the row's expander must appear or go (a value that became a
    // list or a record, or stopped being one), it lays them out again.
    void rowChanged(BrowserViewNode* node);
    void renumber(BrowserViewNode* parent);
    const CellPair& cells(BrowserViewNode* node) const;
    void prepareCells(CBrowserAbstractItem* item, CellPair& out) const;

    BrowserView* mView;
    mutable QHash<BrowserViewNode*, NodeInfo> mInfo;
    mutable QHash<BrowserViewNode*, std::vector<BrowserViewNode*>> mChildren;  // null key: the root
    mutable QHash<BrowserViewNode*, CellPair> mCells;
    // Whether each row the view asked about has an expander, as the view was last told: its
    // first answer, then what each change of the row announced.
    mutable QHash<BrowserViewNode*, bool> mShownExpandable;
    mutable bool mPreparing = false;
};

// The images the outline draws before values, made once per process.
QImage BrowserBadgeImage(const QString& name);
