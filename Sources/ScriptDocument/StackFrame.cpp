// Call frames of a paused script and the stack table.

#include "ScriptDocument/StackFrame.h"

#include "ScriptDocument/ScriptModel.h"

#include "languages/DebuggerComponentCalls.h"
#include "services/OSALock.h"
#include "services/ObjectSpecifiers.h"

#include "MacToolboxLib/COSAID.h"
#include "MacToolboxLib/FailOSErr.h"

#include <QColor>

namespace {

// The value as the component displays it; empty when it cannot.
QString DisplayValue(ComponentInstance instance, const CAEDesc& value)
{
    try {
        OSAID id = kOSANullScript;
        FailOSErr(OSErr(OSACoerceFromDesc(instance, &value, kOSAModeNull, &id)));
        COSAID script(instance);
        script.Aquire(id);
        QString text;
        script.Display(text, kOSAModeNull);
        return text;
    } catch (...) {
        return {};
    }
}

}  // namespace

StackFrame::StackFrame(const QString& name, long frameID, long currentOffset, ScriptModel* model, bool rootFrame)
    : mName(name), mFrameID(frameID), mCurrOffset(currentOffset), mRootFrame(rootFrame), mModel(model)
{
}

void StackFrame::clearNewFrame()
{
    mNewFrame = false;
    for (auto& [name, local] : mLocals)
        local.changed = false;
}

void StackFrame::refreshLocals()
{
    if (!mRefreshLocals || !mModel)
        return;
    const SOSAThreadLocker locker;
    ComponentInstance instance = mModel->component().GetComponent();

    try {
        CAEDesc me;
        FailOSErr(OSErr(DebuggerComponentCall2109(instance, mFrameID, &me)));
        mMe = me.GetType() != typeNull && me.HasData() ? DisplayValue(instance, me) : QString();
    } catch (...) {
        mMe.clear();
    }

    try {
        CAEDesc names;
        FailOSErr(OSErr(DebuggerComponentCall2106(instance, mFrameID, &names)));
        const long count = names.CountItems();
        for (long index = 1; index <= count; ++index) {
            CAEDesc item;
            names.GetItem(index, item);
            CAEDesc value;
            FailOSErr(OSErr(DebuggerComponentCall2107(instance, mFrameID, &item, &value)));
            QString name;
            item.GetString(name);
            // In the outermost frame a reference without a container gets the script's
            // default target as its application.
            const CAEDesc& target = mModel->defaultTarget();
            if (mRootFrame && value.GetType() == typeObjectSpecifier && target.GetType() != typeNull
                && target.HasData())
                ReplaceObjectSpecifierRoot(value, target, false);
            const QString text = DisplayValue(instance, value);
            auto found = mLocals.find(name);
            if (found == mLocals.end()) {
                Local local;
                local.text = text;
                local.value = std::move(value);
                mLocals.emplace(name, std::move(local));
            } else {
                found->second.changed = found->second.text != text;
                found->second.text = text;
                found->second.value = std::move(value);
            }
        }
    } catch (...) {
        // What was read so far stays.
    }
    mRefreshLocals = false;
    mRootFrame = false;
}

StackTableModel::StackTableModel(const std::vector<std::shared_ptr<StackFrame>>* stack, QObject* parent)
    : QAbstractListModel(parent), mStack(stack)
{
}

int StackTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(mStack->size());
}

QVariant StackTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= int(mStack->size()))
        return {};
    const StackFrame& frame = *mStack->at(size_t(index.row()));
    if (role == Qt::DisplayRole)
        return frame.name();
    if (role == Qt::ForegroundRole && frame.newFrame())
        return QColor(Qt::red);
    return {};
}

void StackTableModel::reload()
{
    beginResetModel();
    endResetModel();
}
