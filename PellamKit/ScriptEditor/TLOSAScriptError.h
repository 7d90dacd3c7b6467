#pragma once
// TLOSAScriptError: the error a script model shows in its text: a range of the script, a
// message and whether it came from compiling. The model keeps its last error and moves the
// range along with edits; the document makes the errors. The model outlives every error it
// shows.

#include "services/AttributedString.h"
#include "services/DisplayText.h"

class TLOSAScriptModel;

class TLOSAScriptError {
public:
    TLOSAScriptError(TLOSAScriptModel* model, NSRange range, AttributedString message, bool compileError);

    TLOSAScriptModel* scriptModel() const { return mScriptModel; }
    NSRange errorRange() const { return mErrorRange; }
    const AttributedString& errorMessage() const { return mErrorMessage; }
    bool compileError() const { return mCompileError; }

    // A different range is stored and its first paragraph becomes the model's current line
    // with state 4; the same range changes nothing.
    void setErrorRange(NSRange range);

private:
    TLOSAScriptModel* mScriptModel;
    AttributedString mErrorMessage;
    NSRange mErrorRange;
    bool mCompileError;
};
