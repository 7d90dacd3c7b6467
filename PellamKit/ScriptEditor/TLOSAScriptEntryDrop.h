#pragma once
// A dictionary entry dropped on a script's text ("kDictionaryEntryPboardType"), and a link
// dragged out of a dictionary page, are written by the dictionary viewer, which the editor
// does not know: the program installs the writers.
#include <functional>

class QObject;
class TLOSAScriptTextView;
namespace AppKit {
class Pasteboard;
}

// Inserts the pasteboard's entry at the view's selection; false when the entry is not one
// this process can still find (the drop then falls back to the application's path). True
// once the entry is known, also when the insertion was refused with a beep.
using TLOSAScriptEntryDropWriter = std::function<bool(TLOSAScriptTextView* view, AppKit::Pasteboard* pasteboard)>;
void TLOSASetScriptEntryDropWriter(TLOSAScriptEntryDropWriter writer);

// Writes the link of the pasteboard's "WebURLsWithTitlesPboardType" at the view's selection,
// already placed at the drop: a command's tell block or call, any other entry's title. False
// when `source`, the widget the drag came from, is not in a dictionary window.
using TLOSAScriptLinkDropWriter =
    std::function<bool(TLOSAScriptTextView* view, QObject* source, AppKit::Pasteboard* pasteboard)>;
void TLOSASetScriptLinkDropWriter(TLOSAScriptLinkDropWriter writer);
