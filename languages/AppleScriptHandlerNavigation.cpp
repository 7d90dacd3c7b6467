/*
 * Moves the selection to a neighbouring handler's header by testing lines outward from the
 * selection. GotoHandler uses the model's stored line records, through BeginsStatement, to pass
 * over lines that continue another, then HandlerNameStart reads the source itself for the keyword.
 * The records must therefore match the current text before a search starts. Going forward, a
 * rejected statement is skipped to its logical end; going backward, the search steps up one line
 * at a time.
 */
#include "languages/AppleScriptHandlerNavigation.h"

#include "languages/AppleScriptScanning.h"

namespace AppleScriptSource {

namespace {

// True when the line starts a statement of its own: the line before hands on no
// continuation, open string, open barred identifier or open block comment.
bool BeginsStatement(const ScriptSourceModel& model, SInt32 paragraph)
{
    if (paragraph <= 0)
        return true;
    const LineInfo* before = model.paragraphLineInfo(paragraph - 1);
    // A preceding line without a record counts as handing nothing on.
    return !before || ((before->flags & kLineCarriedFlags) == 0 && before->commentDepth <= 0);
}

// The start of the handler's name when the line at `lineStart` defines a handler, else -1;
// `stop` receives where the test stopped.
SInt32 HandlerNameStart(SourceText text, SInt32 len, SInt32 lineStart, SInt32* stop)
{
    SInt32 i = lineStart;
    SkipWhitespaceAndComments(text, len, &i);
    SInt32 j = i;
    *stop = i;
    if (MatchKeyword(text, len, &j, "to")) {
        *stop = j;
        return j;
    }
    if (MatchKeyword(text, len, &j, "on")) {
        SInt32 k = j;
        SkipWhitespaceAndComments(text, len, &k);
        *stop = k;
        SInt32 afterError = k;
        // "on error" belongs to a try block and names no handler. Comments before "error" are
        // skipped for this test only; the returned start skips just blanks.
        if (MatchKeyword(text, len, &afterError, "error"))
            return -1;
        while (j < len && IsBlank(text[j]))
            ++j;
        return j;
    }
    return -1;
}

}  // namespace

void GotoHandler(const ScriptSourceModel& model, HandlerNavigationView& view, bool forward)
{
    const SourceText text = model.source();
    const SInt32 len = SInt32(text.size());
    const SInt32 count = model.paragraphCount();
    const NSRange selection = view.selectedRange();

    SInt32 p = forward ? model.offsetToParagraph(SInt32(selection.location + selection.length)) + 1
                       : model.offsetToParagraph(SInt32(selection.location)) - 1;
    for (;;) {
        if (forward) {
            while (p >= 0 && p < count && !BeginsStatement(model, p))
                ++p;
        } else {
            while (p >= 0 && p < count && !BeginsStatement(model, p))
                --p;
        }
        if (p < 0 || p >= count - 1) {
            view.beep();
            return;
        }
        SInt32 stop = 0;
        const SInt32 nameStart = HandlerNameStart(text, len, model.paragraphToOffset(p), &stop);
        if (nameStart >= 0) {
            SInt32 headerEnd = nameStart;
            SkipToLineEnd(text, len, &headerEnd, true);
            // For "on foo(x)" at offset 0 the name starts at 3 and the line ends at 9, giving
            // location 3 and length 6.
            const NSRange header{nameStart, headerEnd - nameStart};
            view.setSelectedRange(header);
            view.scrollRangeToVisible(header);
            return;
        }
        if (forward) {
            SInt32 lineEnd = stop;
            SkipToLineEnd(text, len, &lineEnd, true);
            const SInt32 next = model.offsetToParagraph(lineEnd) + 1;
            // Falling back to p + 1 guarantees progress even if the line end maps to an earlier
            // paragraph.
            p = next > p ? next : p + 1;
        } else {
            --p;
        }
    }
}

}  // namespace AppleScriptSource
