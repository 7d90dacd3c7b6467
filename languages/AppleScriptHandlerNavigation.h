#pragma once
// Moving the selection to the next or previous handler definition of AppleScript source: the
// header of the nearest line after (or before) the selection that begins a statement with
// "to", or with "on" not followed by "error".

#include "languages/ScriptSourceModel.h"

// What handler navigation needs of the editor's text view.
class HandlerNavigationView {
public:
    virtual ~HandlerNavigationView() = default;
    virtual NSRange selectedRange() const = 0;
    virtual void setSelectedRange(NSRange range) = 0;
    virtual void scrollRangeToVisible(NSRange range) = 0;
    // The system beep: no further handler.
    virtual void beep() = 0;
};

namespace AppleScriptSource {

// Selects the next (`forward`) or previous handler's header, from the handler's name (after
// "on" and its blanks, or right after "to") to the end of its logical line, and scrolls it
// into view; beeps and leaves the selection when there is none. The last line of the text is
// never a candidate. Only lines that begin a statement are tested: a line that continues the
// one before (after "¬", inside a string, a barred identifier or a block comment) is passed
// over, so a commented-out handler is not found.
void GotoHandler(const ScriptSourceModel& model, HandlerNavigationView& view, bool forward);

}  // namespace AppleScriptSource
