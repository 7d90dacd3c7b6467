// Edits of the script model taken in one go. Replace All makes one edit per match, and its
// undo as many again; taken one by one each would copy the source, shift every line record
// and notify every view. Gathered, edits that keep all line breaks where they were (the
// common case: a name renamed throughout) cost one pass over the text, with the breakpoints,
// hits, current line and error range worked out edit by edit exactly as one at a time would
// leave them. A batch with any edit that adds, removes, joins or parts a line break is taken
// one edit at a time.

#include "ScriptEditor/TLOSAScriptModel.h"
#include "ScriptEditor/TLOSAScriptParagraphMap.h"
#include "ScriptEditor/TOCModel.h"

#include "AppKit/TextView.h"

#include <algorithm>

namespace {

// The text after `edits` (each in the offsets of the text the earlier ones left) when they come
// in text order, as Replace All makes them, or in reverse text order, as its undo does: one
// pass over the text rather than reading the document's bytes again. False for edits in any
// other order. `out` is written over; the memory it holds is used when it is large enough.
template <typename Edit>
bool ApplyInOnePass(const QString& text, const std::vector<Edit>& edits, QString* out,
                    std::vector<std::pair<SInt32, SInt32>>* changes)
{
    struct Piece {
        qsizetype from;  // in `text`
        qsizetype deleted;
        const QString* inserted;
    };
    std::vector<Piece> pieces;
    pieces.reserve(edits.size());
    auto inOrder = [&](bool forward) {
        pieces.clear();
        qsizetype length = text.size();
        qsizetype shift = 0;  // of the text after the last edit, forward
        qsizetype limit = forward ? 0 : length;
        for (const auto& e : edits) {
            const qsizetype loc = e.loc;
            if (loc < 0 || loc > length)
                return false;
            const qsizetype del = std::clamp<qsizetype>(e.del, 0, length - loc);
            const qsizetype from = forward ? loc - shift : loc;
            if (forward ? from < limit : loc + del > limit)
                return false;
            pieces.push_back({from, del, &e.inserted});
            limit = forward ? from + del : loc;
            if (forward)
                shift += e.inserted.size() - del;
            length += e.inserted.size() - del;
        }
        if (!forward)
            std::reverse(pieces.begin(), pieces.end());
        return true;
    };
    if (!inOrder(true) && !inOrder(false))
        return false;
    qsizetype size = text.size();
    for (const Piece& p : pieces)
        size += p.inserted->size() - p.deleted;
    // A buffer far larger than the text would stay with the model's text: it is let go.
    if (out->capacity() / 2 > size)
        *out = QString();
    out->truncate(0);
    out->reserve(size);
    qsizetype at = 0;
    for (const Piece& p : pieces) {
        out->append(QStringView(text).mid(at, p.from - at));
        out->append(*p.inserted);
        at = p.from + p.deleted;
    }
    out->append(QStringView(text).mid(at));
    changes->clear();
    changes->reserve(pieces.size());
    for (const Piece& p : pieces)
        changes->push_back({SInt32(p.from), SInt32(p.inserted->size() - p.deleted)});
    return true;
}

}  // namespace

void TLOSAScriptModel::beginBatchEdit()
{
    // The batch of an undo just made ends before another begins.
    if (mBatchFromUndo)
        flushPendingEdit();
    if (mBatchDepth++ == 0) {
        flushPendingEdit();
        mBatchWillEditPosted = false;
    }
}

void TLOSAScriptModel::endBatchEdit()
{
    if (mBatchDepth <= 0 || --mBatchDepth > 0)
        return;
    // A deletion still waiting for its insertion belongs to the batch.
    mBatchDepth = 1;
    takeMadeChange();
    takeHeldDeletion();
    mBatchDepth = 0;
    processBatch(std::exchange(mBatch, {}));
}

void TLOSAScriptModel::endUndoBatch()
{
    mBatchFromUndo = false;
    const bool wasReplaying = std::exchange(mBatchReplaysHistory, true);
    try {
        endBatchEdit();
    } catch (...) {
        mBatchReplaysHistory = wasReplaying;
        throw;
    }
    mBatchReplaysHistory = wasReplaying;
}

void TLOSAScriptModel::takeEdit(SInt32 loc, SInt32 ins, SInt32 del, const QString& inserted, bool lineLocal)
{
    if (mBatchDepth > 0)
        mBatch.push_back({loc, ins, del, inserted, lineLocal});
    else
        processEdit(loc, ins, del, inserted);
}

bool TLOSAScriptModel::keepsLineBreaks(long position, const char* text, long length) const
{
    auto at = [&](long p) {
        return p < 0 ? 0 : int(mStorage->SendScintilla(QsciScintillaBase::SCI_GETCHARAT, p)) & 0xFF;
    };
    const char* bytes = text;
    if (!bytes)
        bytes = reinterpret_cast<const char*>(
            mStorage->SendScintilla(QsciScintillaBase::SCI_GETRANGEPOINTER, position, length));
    if (length > 0 && !bytes)
        return false;
    for (long i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        // CR, LF and U+2029 (E2 80 A9).
        if (c == '\r' || c == '\n')
            return false;
        if (c == 0xE2 && i + 2 < length && static_cast<unsigned char>(bytes[i + 1]) == 0x80
            && static_cast<unsigned char>(bytes[i + 2]) == 0xA9)
            return false;
    }
    // Between a CR and an LF: an insertion parts the pair, a deletion of what is between
    // joins them.
    return !(at(position - 1) == '\r' && at(position + length) == '\n');
}

void TLOSAScriptModel::processBatch(std::vector<BatchEdit> edits)
{
    if (edits.empty())
        return;
    // An undo or redo that puts back the whole text a replacement took away (the compiler's
    // rendering) is a whole replacement too: every breakpoint comes back on its statement, as
    // the replacement it takes back or makes again kept it.
    if (mBatchReplaysHistory && edits.size() == 1 && edits.front().loc == 0 && !mSource.isEmpty()
        && edits.front().del >= SInt32(mSource.size()) && edits.front().ins > 0) {
        const BatchEdit& whole = edits.front();
        replaceWholeText([&] { processEdit(whole.loc, whole.ins, whole.del, whole.inserted); }, [&] { textDidChange(); });
        return;
    }
    const bool lineLocal = std::all_of(edits.begin(), edits.end(), [](const BatchEdit& e) { return e.lineLocal; });
    if (!lineLocal) {
        for (const BatchEdit& e : edits)
            processEdit(e.loc, e.ins, e.del, e.inserted);
        return;
    }

    const SInt32 oldLength = SInt32(mSource.size());
    setCompiled(false);
    const SInt32 lastPara = mParagraphs->GetNumParagraphs() - 1;
    SInt32 lastStart = mParagraphs->ParagraphToOffset(lastPara);
    SInt32 length = oldLength;
    // The text after the last edited character, the same before and after.
    SInt32 tail = oldLength;
    SInt32 first = oldLength;
    bool lastLineEmptied = false;

    for (BatchEdit e : edits) {
        const SInt32 loc = std::clamp<SInt32>(e.loc, 0, length);
        const SInt32 del = std::clamp<SInt32>(e.del, 0, length - loc);
        const SInt32 ins = e.ins;

        // The edited range, joined with the earlier ones.
        if (mEditedSinceChange) {
            auto moved = [&](long at) { return at <= loc ? at : at >= loc + del ? at + ins - del : long(loc); };
            const long from = std::min<long>(moved(mLastEditedRange.location), loc);
            const long to = std::max<long>(moved(mLastEditedRange.location + mLastEditedRange.length), loc + ins);
            mLastEditedRange = NSRange{from, to - from};
            mLastEditedDelta += ins - del;
        } else {
            mLastEditedRange = NSRange{loc, ins};
            mLastEditedDelta = ins - del;
            mEditedSinceChange = true;
        }

        // No line moves; only the last line, which ends at the text's end rather than after a
        // break, can be deleted whole from its start, which takes its breakpoint and the
        // current line with it.
        if (del > 0 && loc == lastStart && loc + del >= length)
            lastLineEmptied = true;

        // The error range.
        if (mError) {
            NSRange& r = mNewErrorRange;
            if (loc <= r.location) {
                if (loc + del >= r.location + r.length)
                    r = NSRange{loc, 0};
                else
                    r.location = r.location - std::min<long>(r.location - loc, del) + ins;
            }
        }

        if (mTOCModel)
            mTOCModel->TextChanged(loc, ins);
        tail = std::min(tail, length - (loc + del));
        first = std::min(first, loc);
        if (loc < lastStart)
            lastStart += ins - del;
        length += ins - del;
    }

    // The text and the lines' starts as they are now: when the edits come in text order or
    // its reverse, each start moves by the edits before it (no line break moved), without a
    // pass over the text for its line breaks.
    // The new text goes into the memory of a text the model let go of earlier (of this model
    // or another): a script's text is large, and fresh memory is dear to touch for the first
    // time (a page fault every few kilobytes), so Replace All and its undo keep handing one
    // buffer back and forth rather than each taking new pages.
    static QString spareText;
    QString updated = std::move(spareText);
    std::vector<std::pair<SInt32, SInt32>> changes;
    advanceTextGeneration();
    if (ApplyInOnePass(mSource, edits, &updated, &changes)) {
        QString replaced = std::exchange(mSource, std::move(updated));
        // Kept only when nothing else shares it (a caller's copy of the old text stays as it is).
        if (replaced.isDetached())
            spareText = std::move(replaced);
        mParagraphs->ShiftStarts(changes);
    } else {
        spareText = std::move(updated);
        mSource = mStorage->text();
        if (!mParagraphs->ResetStarts(mSource))
            mParagraphs->RebuildRange(0, oldLength, SInt32(mSource.size()) - oldLength, mSource);
    }

    if (lastLineEmptied) {
        if (mParagraphs->FindBreakpoint(lastPara))
            setParagraphBP(lastPara, kParagraphNoBP);
        if (mCurrPara > 0 && mCurrPara == lastPara)
            clearCurrentParagraph();
    }
    // Breakpoints from the first edited line on are told they were looked at, as after each
    // edit; their lines stay.
    const SInt32 firstPara = mParagraphs->OffsetToParagraph(first);
    std::vector<SInt32> touched;
    for (const auto& bp : mParagraphs->GetBreakpoints())
        if (bp.paragraph >= firstPara)
            touched.push_back(bp.serial);
    if (!touched.empty()) {
        _willAdjustBreakpoints();
        for (SInt32 serial : touched)
            _breakpointDidChange(serial);
        _didAdjustBreakpoints();
    }

    const SInt32 newLength = SInt32(mSource.size());
    post(TLOSAScriptModelDidEditSource, {{QStringLiteral("start"), int(first)},
                                         {QStringLiteral("inserted"), int(newLength - tail - first)},
                                         {QStringLiteral("deleted"), int(oldLength - tail - first)}});
    scheduleEndOfEdit();
}
