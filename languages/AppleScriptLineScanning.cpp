/*
 * Finds the closing delimiter of a string or barred identifier within one line; both public
 * functions run the same loop and differ only in the closing character.
 */
#include "languages/AppleScriptLineScanning.h"

namespace AppleScriptSource {

namespace {

bool ScanDelimitedOnLine(SourceText text, SInt32 end, SInt32* pos, char16_t closer)
{
    SInt32 i = *pos;
    while (i < end) {
        const char16_t c = text[i];
        if (IsLineEnd(c))
            break;
        // The escaped character is passed unread, so an escaped closer does not end the scan; a
        // line end after the backslash stays and stops the loop.
        if (c == u'\\') {
            ++i;
            if (i < end && !IsLineEnd(text[i]))
                ++i;
        } else if (c == closer) {
            *pos = i + 1;
            return true;
        } else {
            ++i;
        }
    }
    *pos = i;
    return false;
}

}  // namespace

bool ScanStringOnLine(SourceText text, SInt32 end, SInt32* pos)
{
    return ScanDelimitedOnLine(text, end, pos, u'"');
}

bool ScanBarredIdentifierOnLine(SourceText text, SInt32 end, SInt32* pos)
{
    return ScanDelimitedOnLine(text, end, pos, u'|');
}

}  // namespace AppleScriptSource
