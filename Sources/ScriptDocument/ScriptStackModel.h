#pragma once
// The stack of a paused script, apart from any window: its frames as the debugging component
// reports them, outermost first, the current frame, and through each frame its `me` and its
// locals. The stack table and the variables outline read it; the editor model keeps the
// call marks of the frames' statements in step with it.
#include "ScriptDocument/StackFrame.h"

#include "Components/Components.h"
#include "CarbonCore/MacTypes.h"

#include <functional>
#include <memory>
#include <vector>

class QObject;
class ScriptModel;
class XTLOSAScriptModel;

class ScriptStackModel {
public:
    using Frames = std::vector<std::shared_ptr<StackFrame>>;

    // `tableParent` parents the stack table's model.
    explicit ScriptStackModel(QObject* tableParent);
    ScriptStackModel(const ScriptStackModel&) = delete;
    ScriptStackModel& operator=(const ScriptStackModel&) = delete;

    // The frames of the paused script, outermost first (empty while not paused).
    const Frames& frames() const { return mFrames; }
    StackFrame* currentFrame() const { return mCurrent.get(); }
    // The stack table's rows: the frames' names, new frames in red.
    StackTableModel* tableModel() const { return mTable; }

    // Reads the paused script's frames from the debugging component: frames whose identifiers
    // are unchanged stay (no longer new, at their new statement), the rest are made again;
    // a frame appearing in a stack that was empty is the root frame. `editorOffset` maps a
    // component offset into the editor's text. Throws the component's status.
    void readFrames(ComponentInstance instance, ScriptModel* engine, XTLOSAScriptModel& editor,
                    const std::function<SInt32(long)>& editorOffset);
    // Makes `frame` current when the stack holds it; null, or a frame it does not hold: none.
    void setCurrentFrame(StackFrame* frame);
    // Every frame reads its `me` and locals again when it is next shown.
    void refreshAllLocals();
    // The frames go, and their statements' call marks with them.
    void clear(XTLOSAScriptModel& editor);
    // The frames go without the editor (the document is going).
    void forgetFrames();

private:
    // Drops the frames from `first` on, with their call marks.
    void dropFrom(size_t first, XTLOSAScriptModel& editor);

    Frames mFrames;
    std::shared_ptr<StackFrame> mCurrent;
    StackTableModel* mTable = nullptr;
};
