#pragma once
// A dictionary entry dropped on a script's text ("kDictionaryEntryPboardType") is written by
// the dictionary viewer, which the editor does not know: the program installs the writer.
#include <functional>

class TLOSAScriptTextView;
namespace AppKit {
class Pasteboard;
}

// Inserts the pasteboard's entry at the view's selection; false when the entry is not one
// this process can still find (the drop then falls back to the application's path). True
// once the entry is known, also when the insertion was refused with a beep.
using TLOSAScriptEntryDropWriter = std::function<bool(TLOSAScriptTextView* view, AppKit::Pasteboard* pasteboard)>;
void TLOSASetScriptEntryDropWriter(TLOSAScriptEntryDropWriter writer);
