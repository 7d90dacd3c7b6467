#pragma once
// StackFrame: one call frame of a paused script, as the debugging component reports it: the
// handler's name, the frame's identifier, the editor offset of the statement it stands at,
// and its locals and `me`, read from the component when the frame is shown after a pause.
//
// StackTableModel: the stack table's rows, outermost frame first; a frame that appeared at
// the latest pause is drawn in red.
#include "MacToolboxLib/CAEDesc.h"

#include <QAbstractListModel>
#include <QString>

#include <map>
#include <memory>
#include <vector>

class ScriptModel;

class StackFrame {
public:
    struct Local {
        CAEDesc value;
        QString text;          // the value as the component displays it
        bool changed = false;  // differs from the value read at the previous refresh
    };

    StackFrame(const QString& name, long frameID, long currentOffset, ScriptModel* model, bool rootFrame);

    const QString& name() const { return mName; }
    long frameID() const { return mFrameID; }
    long currOffset() const { return mCurrOffset; }
    void setCurrOffset(long offset) { mCurrOffset = offset; }
    bool newFrame() const { return mNewFrame; }
    bool rootFrame() const { return mRootFrame; }
    bool needsRefreshLocals() const { return mRefreshLocals; }
    void setNeedsRefreshLocals(bool refresh) { mRefreshLocals = refresh; }
    // No longer new; the locals lose their changed marks.
    void clearNewFrame();

    // Reads `me` and the locals from the debugging component when a refresh is due (under the
    // scripting lock). A failure of the component ends the refresh with what was read; the
    // refresh is not repeated before the next request.
    void refreshLocals();
    // The locals by name (empty before the first refresh).
    const std::map<QString, Local>& locals() const { return mLocals; }
    // The frame's script object as displayed; empty when it has none.
    const QString& me() const { return mMe; }

private:
    QString mName;
    long mFrameID = 0;
    long mCurrOffset = 0;
    bool mRootFrame = false;
    bool mNewFrame = true;
    bool mRefreshLocals = true;
    ScriptModel* mModel = nullptr;
    std::map<QString, Local> mLocals;
    QString mMe;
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
