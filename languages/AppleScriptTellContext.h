#pragma once
// The tell context of a place in AppleScript source, and the source that evaluates a selected
// expression in its context. Both read the enclosing tell statements from the text.
//
// GetTellContext builds a small script from the headers of the enclosing tell statements that
// stores references to the told application and object, and has the model evaluate it with no
// interaction and under the tell-context limits (only side-effect-free events may leave, and
// only to running processes). When an attempt fails, the innermost tell is left out and the
// script tried again, so a tell whose target cannot be evaluated yields the context around it.

#include "languages/TellContextModel.h"

namespace AppleScriptSource {

// Fills `application` and `object` with the context at `end` (the selection's start and the
// flag are not used): both null outside every tell statement; otherwise the evaluated
// references, the application being the document's default target or this process when no
// tell names one. Throws -128 when the user stops it or no attempt succeeds, and the status of
// a descriptor that cannot be made; both descriptors keep their values when it throws.
void GetTellContext(TellContextModel& model, SInt32 start, SInt32 end, bool flag,
                    CAEDesc& application, CAEDesc& object);

// The expression selected in [start, end), wrapped in the headers of its enclosing tell
// statements (and an "end tell" for each tell block), as a 'utxt' descriptor in `source`;
// `expression` (may be null) receives the bare expression. Throws -128 for a selection that
// holds no expression (nothing, a lone line end, only blanks and comments) or more than one
// statement.
void GetEvaluationSource(const ScriptSourceModel& model, SInt32 start, SInt32 end, CAEDesc& source,
                         TCLString* expression);

}  // namespace AppleScriptSource
