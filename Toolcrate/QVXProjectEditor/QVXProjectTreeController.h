#pragma once
// The project tree as a Qt item model: one row per node, each index's internal pointer its
// node. The controller follows every node it has shown: a changed list moves the rows of the
// nodes that stay (their selection and expansion stay with them) and drops the others. Names
// are edited in place (a rename on disk for files and folders, with undo for groups); a failed
// rename shows the "File Rename Failed" alert and leaves the node as it was.
#include "QVXProjectEditor/QVXProjectModels.h"

#include <QAbstractItemModel>
#include <QPointer>
#include <QSet>

class QVXProjectTreeController : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit QVXProjectTreeController(QVXProjectModelPtr root, QObject* parent = nullptr);
    ~QVXProjectTreeController() override;

    QVXProjectAbstractModel* rootModel() const { return mRoot.data(); }
    QVXProjectAbstractModel* modelForIndex(const QModelIndex& index) const;
    // The index of a node shown in the tree (invalid for the root and for nodes not in it).
    QModelIndex indexForModel(QVXProjectAbstractModel* model) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override;

    // The window the rename failure alert shows on.
    void setAlertWindow(QWidget* window) { mAlertWindow = window; }

private:
    void follow(QVXProjectAbstractModel* model) const;
    void listWillChange(QVXProjectAbstractModel* model);
    void listDidChange(QVXProjectAbstractModel* model, const QVXProjectModelList& old);
    bool isInTree(QVXProjectAbstractModel* model) const;

    QVXProjectModelPtr mRoot;
    mutable QSet<QVXProjectAbstractModel*> mFollowed;
    QModelIndexList mPersistentBefore;
    QPointer<QWidget> mAlertWindow;
};
