#include "languages/AppleScriptSourceState.h"

#include "languages/AppleScriptLineInfo.h"
#include "languages/AppleScriptLineScanning.h"
#include "languages/COSALanguage.h"

namespace AppleScriptSource {

long GetSourceState(const ScriptSourceModel& model, SInt32 position, NSRange* range)
{
    const SourceText text = model.source();
    const SInt32 len = SInt32(text.size());
    if (position < 0)
        position = 0;
    if (position > len)
        position = len;

    const SInt32 line = model.offsetToParagraph(position);
    const SInt32 lineStart = model.paragraphToOffset(line);
    LineInfo info;
    if (line > 0) {
        if (const LineInfo* before = model.paragraphLineInfo(line - 1))
            info = *before;
    }
    if (lineStart >= len) {
        if (range)
            *range = NSRange{lineStart, 0};
        return kSourceStateCode;
    }

    SInt32 i = lineStart;
    SInt32 tokenStart = lineStart;
    for (;;) {
        const SInt32 t = i;
        long state = kSourceStateCode;
        if (info.commentDepth > 0) {
            ScanBlockCommentLine(text, len, &i, &info);
            if (info.commentDepth > 0 && i < len && IsLineEnd(text[i]))
                ++i;
            state = kSourceStateComment;
            tokenStart = t;
        } else if (info.flags & kLineInString) {
            if (ScanStringOnLine(text, len, &i))
                info.flags &= ~kLineInString;
            state = kSourceStateString;
            tokenStart = t;
        } else if (info.flags & kLineInBarredIdentifier) {
            if (ScanBarredIdentifierOnLine(text, len, &i))
                info.flags &= ~kLineInBarredIdentifier;
            tokenStart = t;
        } else {
            const char16_t c = text[i++];
            if (c == kContinuationChar) {
                info.flags |= kLineContinued;
            } else if (c == u'"') {
                tokenStart = t;
                ScanStringOnLine(text, len, &i);
                state = kSourceStateString;
            } else if (c == u'|') {
                tokenStart = t;
                ScanBarredIdentifierOnLine(text, len, &i);
            } else if (c == u'#' || (c == u'-' && i < len && text[i] == u'-')) {
                tokenStart = t;
                ScanToLineEnd(text, len, &i);
                if (i < len)
                    ++i;
                state = kSourceStateComment;
            } else if (c == u'(' && i < len && text[i] == u'*') {
                tokenStart = t;
                ++i;
                info.commentDepth = 1;
                ScanBlockCommentLine(text, len, &i, &info);
                if (info.commentDepth > 0 && i < len && IsLineEnd(text[i]))
                    ++i;
                state = kSourceStateComment;
            }
        }
        if (i == t)
            ++i;
        if (i > position || i >= len) {
            if (range)
                *range = NSRange{tokenStart, i - tokenStart};
            return state;
        }
    }
}

}  // namespace AppleScriptSource
