// The widened source-state range, the same for every language: the range of the state at a
// position grown over the neighbouring tokens of the same state (and the blanks between
// them), so that a run of comment lines or string pieces is taken as one.

#include "languages/COSALanguage.h"
#include "languages/LanguageClients.h"

#include <algorithm>

namespace {

bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }

long EndOf(const NSRange& range) { return range.location + range.length; }

NSRange Union(const NSRange& a, const NSRange& b)
{
    const long start = std::min(a.location, b.location);
    return {start, std::max(EndOf(a), EndOf(b)) - start};
}

}  // namespace

NSRange COSALanguage::GetExtendedSourceStateRange(TLOSAScriptModel* model, long position)
{
    NSRange range{0, 0};
    const long state = GetSourceState(model, position, &range);
    const QString text = LanguageClients::ModelSource(model);
    const long length = text.size();

    // The state and non-empty range of the token at `at`, when it has the wanted state.
    auto sameStateAt = [&](long at, NSRange& found) {
        return at >= 0 && at < length && GetSourceState(model, at, &found) == state && found.length > 0;
    };

    // Backwards. Each join must grow the range, so the walk always ends.
    while (range.length > 0 && range.location > 0 && range.location <= length) {
        NSRange before{0, 0};
        NSRange joined = range;
        if (sameStateAt(range.location - 1, before)) {
            joined = Union(range, before);
        } else {
            long blanks = range.location;
            while (blanks > 0 && IsBlank(text.at(blanks - 1)))
                --blanks;
            if (blanks < range.location && sameStateAt(blanks - 1, before))
                joined = Union(range, before);
        }
        if (joined.location >= range.location)
            break;
        range = joined;
    }

    // Forwards.
    const long last = length - 1;
    while (range.length > 0 && EndOf(range) < last) {
        NSRange after{0, 0};
        NSRange joined = range;
        if (sameStateAt(EndOf(range), after)) {
            joined = Union(range, after);
        } else {
            long blanks = EndOf(range);
            while (blanks < length && IsBlank(text.at(blanks)))
                ++blanks;
            if (blanks > EndOf(range) && sameStateAt(blanks, after))
                joined = Union(range, after);
        }
        if (EndOf(joined) <= EndOf(range))
            break;
        range = joined;
    }
    return range;
}
