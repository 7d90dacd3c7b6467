#include "ScriptEditor/TLOSAScriptError.h"

#include "ScriptEditor/TLOSAScriptModel.h"

TLOSAScriptError::TLOSAScriptError(TLOSAScriptModel* model, NSRange range, AttributedString message, bool compileError)
    : mScriptModel(model), mErrorMessage(std::move(message)), mErrorRange(range), mCompileError(compileError)
{
}

void TLOSAScriptError::setErrorRange(NSRange range)
{
    if (range == mErrorRange)
        return;
    mErrorRange = range;
    if (mScriptModel)
        mScriptModel->setCurrentParagraph(mScriptModel->offsetToParagraph(SInt32(range.location)), kParagraphStateError);
}
