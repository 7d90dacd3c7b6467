#pragma once
// The source text of script documents as other processes see it: characters, words,
// paragraphs and insertion points of a document's text (each a range of that text), their
// breakpoints, the selection's range and contents, and ranges of the source in the form a
// script asks for them.
#include "AppleEvents/AEDataModel.h"
#include "MacToolboxLib/CAEDesc.h"

class ScriptDocumentBase;
namespace ScriptingValues {
class ScriptingEvent;
}

namespace TextScripting {

// Answers 'core'/'getd' and 'core'/'setd' of source pieces and of their properties, and of
// the properties of a document's selection and last error range, count and exists of pieces;
// -1708 (nothing written) for any other event.
OSErr DispatchTextEvent(const ScriptingValues::ScriptingEvent& request, AppleEvent* reply);

// A range of the document's source ({location, length} from 0) in the form `requested` asks
// for: 'QDpt' the range as {location + 1, length} (the reply's 'idas' set), 'obj ' the
// object specifier of the range, anything else its text.
CAEDesc RangeInRequestedForm(ScriptDocumentBase* document, int location, int length, DescType requested,
                             AppleEvent* reply);

// The object specifier of a range of the document's source: an insertion point for an empty
// range, a character for one, a range of characters for more.
CAEDesc SourceRangeSpecifier(ScriptDocumentBase* document, int location, int length);

// Selects the source piece the specifier names. Answers false when the specifier names no
// source piece; a piece of another document's text is refused with -10003 (thrown as a
// ScriptingValues::CommandError).
bool SelectSpecifiedPiece(ScriptDocumentBase* document, const AEDesc& specifier);

// Refuses (-10003, thrown as a ScriptingValues::CommandError) a change of the document's text
// while its script runs or is paused, and for a script handed over only to be debugged.
void FailUnlessTextCanChange(ScriptDocumentBase* document);

}  // namespace TextScripting
