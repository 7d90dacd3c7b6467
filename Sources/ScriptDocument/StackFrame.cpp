// Call frames of a paused script and the stack table.

#include "ScriptDocument/StackFrame.h"

#include "ScriptDocument/ScriptModel.h"

#include "BrowserView.h"
#include "CBrowserOSAIDItem.h"

#include "languages/DebuggerComponentCalls.h"
#include "services/OSALock.h"
#include "services/ObjectSpecifiers.h"

#include "MacToolboxLib/COSAID.h"
#include "MacToolboxLib/FailOSErr.h"

#include <QColor>


namespace {

// The same key sets and removes the `me` row, so a later refresh replaces that one row instead of
// adding a second.
constexpr DescType kMeProperty = FOUR_CHAR_CODE("me  ");

}  // namespace

// Nothing is read from the component here; the frame starts out new and due for a refresh. The
// model is a borrowed pointer that must stay valid while refreshes can run, and a null one turns
// refreshLocals into a no-op.
StackFrame::StackFrame(const QString& name, long frameID, long currentOffset, ScriptModel* model, bool rootFrame)
    : mName(name), mFrameID(frameID), mCurrOffset(currentOffset), mRootFrame(rootFrame), mModel(model)
{
}

StackFrame::~StackFrame()
{
    if (!mItems)
        return;
    // An attached row leaves the outline and is deleted; a detached one deletes itself.
    const SOSAThreadLocker locker;
    for (auto& [name, row] : *mItems)
        if (row)
            row->Dispose();
    mItems.reset();
}

void StackFrame::clearNewFrame()
{
    // Cleared before the early return, so a frame whose locals were never read also stops being
    // drawn in red.
    mNewFrame = false;
    if (!mItems)
        return;
    const SOSAThreadLocker locker;
    for (auto& [name, row] : *mItems)
        if (row)
            row->ClearChanged();
}

// `me` and the locals are read in separate try blocks, so an error code thrown for `me` still lets
// the locals be read.
void StackFrame::refreshLocals(CBrowserAbstractItem* root)
{
    if (!mRefreshLocals || !mModel)
        return;
    const SOSAThreadLocker locker;
    ComponentInstance instance = mModel->component().GetComponent();
    auto* script = CBrowserValueItem::ValueRowOf(root, BrowserValueSource::Script);

    // `me`: the frame's script object as a property row of the root.
    if (script) {
        try {
            CAEDesc me;
            FailOSErr(OSErr(DebuggerComponentCall2109(instance, mFrameID, &me)));
            COSAID value(instance);
            // An absent or typeNull `me` is not coerced; its row is still set, with the value as
            // constructed.
            if (me.HasData() && me.GetType() != typeNull) {
                OSAID made = kOSANullScript;
                FailOSErr(OSErr(OSACoerceFromDesc(instance, &me, kOSAModeNull, &made)));
                value.Aquire(made);
            }
            // The row owns the value it shows.
            script->SetPropertyItem(kMeProperty, value, nullptr, true, true);
        } catch (long) {
            // Otherwise a `me` set earlier under this root would stay on show as if it belonged to
            // this frame.
            script->RemovePropertyItem(kMeProperty, true);
        }
    }

    try {
        if (!mItems)
            mItems = std::make_unique<LocalItems>();
        CAEDesc names;
        FailOSErr(OSErr(DebuggerComponentCall2106(instance, mFrameID, &names)));
        const long count = names.CountItems();
        bool made = false;
        // Descriptor lists count from 1: three names are read at indexes 1, 2 and 3.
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
            // A new name is entered with a null row before the row is made. If making it throws,
            // the handler below erases that entry, so the loops that show and hide rows can
            // dereference each one unchecked.
            CStackLocalItem*& row = (*mItems)[name];
            if (!row) {
                row = root ? MakeStackLocalItem(root, this, name.toStdU16String(), value)
                           : MakeDetachedLocalItem(name, value);
                made = true;
            } else {
                row->SetValueDesc(static_cast<AEDesc&>(value), true, true);
            }
        }
        // Only added rows change the outline's structure; a pass that merely updated values skips
        // this reload.
        if (made && root) {
            if (BrowserView* view = root->GetView())
                view->reloadData();
            root->SyncExpandedWithView();
        }
    } catch (...) {
        // The rows handled so far stay; the later names are not read.
        if (mItems)
            for (auto entry = mItems->begin(); entry != mItems->end();)
                entry = entry->second ? std::next(entry) : mItems->erase(entry);
    }
    // Read without the outline, `me` is still to be read when the outline shows the frame.
    if (!root)
        return;
    // Also reached after a failed read, so the component is not asked again until
    // setNeedsRefreshLocals(true).
    mRefreshLocals = false;
    mRootFrame = false;
}

CStackLocalItem* StackFrame::MakeDetachedLocalItem(const QString& name, AEDesc& value)
{
    auto* row = new CStackLocalItem(nullptr, this, name.toStdU16String(), value);
    // Not under any outline: showing the frame puts it under the outline's root.
    row->DetachFromView();
    return row;
}

void StackFrame::showLocals(CBrowserAbstractItem* root)
{
    // Comes first because it may create the rows attached below; when no refresh is due, the kept
    // rows are simply attached again.
    refreshLocals(root);
    if (!root || !mItems)
        return;
    BrowserView* view = root->GetView();
    {
        // The inner block releases the scripting lock before the view reloads.
        const SOSAThreadLocker locker;
        for (auto& [name, row] : *mItems)
            row->AttachToView(view);
    }
    if (view)
        view->reloadData();
    root->SyncExpandedWithView();
}

// The rows stay in mItems, so showLocals can bring them back without asking the component.
void StackFrame::hideLocals(CBrowserAbstractItem*)
{
    if (!mItems)
        return;
    const SOSAThreadLocker locker;
    for (auto& [name, row] : *mItems)
        row->DetachFromView();
}

// The vector is borrowed and dereferenced unchecked: it must not be null and must outlive the
// model.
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
    // With three frames, rows 0 to 2 are answered and row 3 gives an empty value, which covers an
    // index left from a longer stack.
    if (!index.isValid() || index.row() < 0 || index.row() >= int(mStack->size()))
        return {};
    const StackFrame& frame = *mStack->at(size_t(index.row()));
    if (role == Qt::DisplayRole)
        return frame.name();
    // clearNewFrame sends no signal, so the red goes only once the view asks again, as after
    // reload().
    if (role == Qt::ForegroundRole && frame.newFrame())
        return QColor(Qt::red);
    return {};
}

void StackTableModel::reload()
{
    // The stack is changed by its owner, so nothing happens between the two calls; the reset makes
    // attached views drop their old indexes.
    beginResetModel();
    endResetModel();
}

#include "moc_StackFrame.cpp"
