/*
 * Brings the held frames in line with what the debugging component reports, reusing them while
 * their identifiers match and building new ones from the first mismatch on. Each held frame
 * accounts for one call mark on the editor paragraph of its stored offset, so adding, moving or
 * dropping a frame goes with an increment or decrement there; forgetFrames alone skips this. The
 * table model is given the address of mFrames, so the vector is changed in place and then
 * announced with reload.
 */
#include "ScriptDocument/ScriptStackModel.h"

// The editor model's header reads its document's class.
#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptDocument/XTLOSAScriptModel.h"

#include "languages/DebuggerComponentCalls.h"

#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/FailOSErr.h"

#include "CarbonCore/FourCharCode.h"

ScriptStackModel::ScriptStackModel(QObject* tableParent) : mTable(new StackTableModel(&mFrames, tableParent)) {}

void ScriptStackModel::dropFrom(size_t first, XTLOSAScriptModel& editor)
{
    for (size_t i = first; i < mFrames.size(); ++i)
        editor.decrementParagraphCalled(editor.offsetToParagraph(SInt32(mFrames[i]->currOffset())));
    // mCurrent is left as it is: its shared pointer keeps a dropped current frame alive until
    // setCurrentFrame, clear or forgetFrames lets it go.
    mFrames.resize(first);
}

void ScriptStackModel::readFrames(ComponentInstance instance, ScriptModel* engine, XTLOSAScriptModel& editor,
                                  const std::function<SInt32(long)>& editorOffset)
{
    CAEDesc frames;
    FailOSErr(OSErr(DebuggerComponentCall2104(instance, &frames)));
    const size_t count = size_t(std::max(0L, frames.CountItems()));
    size_t kept = mFrames.size();
    if (kept > count) {
        dropFrom(count, editor);
        kept = count;
    }
    if (!mFrames.empty())
        mFrames.back()->setNeedsRefreshLocals(true);
    for (size_t i = 0; i < count; ++i) {
        CAEDesc item;
        frames.GetItem(long(i + 1), item);
        const long frameID = item.GetLong();
        CAEDesc description;
        FailOSErr(OSErr(DebuggerComponentCall2105(instance, frameID, &description)));
        QString name;
        CAEDesc field;
        try {
            description.GetProperty(FOUR_CHAR_CODE("pnam"), field);
            field.GetString(name);
        } catch (long) {
        }
        long frameOffset = 0;
        try {
            description.GetProperty(FOUR_CHAR_CODE("pSF0"), field);
            frameOffset = field.GetLong();
        } catch (long) {
        }
        const SInt32 offset = editorOffset(frameOffset);
        const SInt32 frameParagraph = editor.offsetToParagraph(offset);
        // With identifiers 5, 6, 7 held and 5, 8, 9 reported, 5 stays, 8 mismatches at index 1 and
        // drops 6 and 7, and kept becomes 1, so 9 is simply appended.
        if (i >= kept || mFrames[i]->frameID() != frameID) {
            const bool replacing = i < kept;
            if (replacing) {
                dropFrom(i, editor);
                if (!mFrames.empty())
                    mFrames.back()->setNeedsRefreshLocals(true);
                kept = i;
            }
            mFrames.push_back(std::make_shared<StackFrame>(name, frameID, offset, engine, i == 0 && !replacing));
            editor.incrementParagraphCalled(frameParagraph);
        } else {
            StackFrame& frame = *mFrames[i];
            // The old mark is found through the stored offset, so it has to come off before
            // setCurrOffset overwrites that offset.
            editor.decrementParagraphCalled(editor.offsetToParagraph(SInt32(frame.currOffset())));
            frame.clearNewFrame();
            frame.setCurrOffset(offset);
            editor.incrementParagraphCalled(frameParagraph);
        }
    }
    mTable->reload();
}

void ScriptStackModel::setCurrentFrame(StackFrame* frame)
{
    // The argument is only compared by address, so it need not outlive this reset.
    mCurrent.reset();
    for (const auto& held : mFrames)
        if (held.get() == frame)
            mCurrent = held;
}

void ScriptStackModel::refreshAllLocals()
{
    for (const auto& frame : mFrames)
        frame->setNeedsRefreshLocals(true);
}

void ScriptStackModel::clear(XTLOSAScriptModel& editor)
{
    for (const auto& frame : mFrames)
        editor.decrementParagraphCalled(editor.offsetToParagraph(SInt32(frame->currOffset())));
    mFrames.clear();
    mCurrent.reset();
    mTable->reload();
}

void ScriptStackModel::forgetFrames()
{
    mFrames.clear();
    mCurrent.reset();
}
