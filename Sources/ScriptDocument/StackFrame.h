#pragma once
// StackFrame: one call frame of a paused script, as the debugging component reports it: the
// handler's name, the frame's identifier, the editor offset of the statement it stands at,
// and the rows of its locals in the variables outline. The frame reads `me` and its locals
// from the component when it is shown after a pause, keeps one row per local while other
// frames are current (detached from the outline), and disposes of them when it goes.
//
// StackTableModel: the stack table's rows, outermost frame first; a frame that appeared at
// the latest pause is drawn in red.
#include "CStackLocalItem.h"

#include <QAbstractListModel>
#include <QString>

#include <map>
#include <memory>
#include <vector>

class CBrowserAbstractItem;
class ScriptModel;

class StackFrame : public StackLocalFrame {
public:
    // The rows of the locals by name, ordered by code unit.
    using LocalItems = std::map<QString, CStackLocalItem*>;

    StackFrame(const QString& name, long frameID, long currentOffset, ScriptModel* model, bool rootFrame);
    ~StackFrame() override;
    StackFrame(const StackFrame&) = delete;
    StackFrame& operator=(const StackFrame&) = delete;

    QString name() const override { return mName; }
    long frameID() const { return mFrameID; }
    long currOffset() const { return mCurrOffset; }
    void setCurrOffset(long offset) { mCurrOffset = offset; }
    bool newFrame() const { return mNewFrame; }
    bool rootFrame() const { return mRootFrame; }
    bool needsRefreshLocals() const { return mRefreshLocals; }
    void setNeedsRefreshLocals(bool refresh) { mRefreshLocals = refresh; }
    // No longer new; the local rows lose their changed marks.
    void clearNewFrame();

    // The rows of the locals; null before the first refresh.
    const LocalItems* getLocals() const { return mItems.get(); }

    // When a refresh is due: reads `me` into the root row's 'me  ' property row and the
    // locals into rows under `root` (the variables outline's root, a script row), under the
    // scripting lock. A failure of the component for `me` removes its row; a failure while
    // reading the locals ends the refresh with the rows handled so far. Without a root (no
    // window) the locals are read into rows of the frame's own, outside any outline, and
    // the refresh stays due for `me`.
    void refreshLocals(CBrowserAbstractItem* root);
    // Refreshes, then puts every local row back under the outline's root.
    void showLocals(CBrowserAbstractItem* root);
    // Takes every local row out of the outline without deleting it.
    void hideLocals(CBrowserAbstractItem* root);

private:
    CStackLocalItem* MakeDetachedLocalItem(const QString& name, AEDesc& value);

    QString mName;
    long mFrameID = 0;
    long mCurrOffset = 0;
    bool mRootFrame = false;
    bool mNewFrame = true;
    bool mRefreshLocals = true;
    ScriptModel* mModel = nullptr;
    std::unique_ptr<LocalItems> mItems;
};

class StackTableModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit StackTableModel(const std::vector<std::shared_ptr<StackFrame>>* stack, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The frames changed: every row is read again.
    void reload();

private:
    const std::vector<std::shared_ptr<StackFrame>>* mStack;
};
