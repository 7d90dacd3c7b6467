#pragma once
// The dictionary windows' tell text written into a given script view rather than the front
// script: what a dropped dictionary entry inserts at the drop.
#include "dictionary/Dictionary.h"

class TLOSAScriptTextView;

namespace DictionaryTell {

// As `DictionaryViewer::insertTellBlockFor`, at the selection of `view`, which is not brought
// forward; `editable` is whether its document may change. False after a beep. A default
// target that cannot be made into a descriptor throws its status.
bool insertInto(TLOSAScriptTextView* view, bool editable, const SDEFDictionary::EntryBase* entry,
                Dictionary* dictionary);

}  // namespace DictionaryTell
