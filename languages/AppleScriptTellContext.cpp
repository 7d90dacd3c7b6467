#include "languages/AppleScriptTellContext.h"

#include "languages/AppleScriptScanning.h"
#include "languages/AppleScriptTellBlocks.h"
#include "languages/EvaluationLimits.h"

#include "MacToolboxLib/SendAppleEvent.h"

#include "AppleEvents/AEConstants.h"
#include "CarbonCore/MacErrors.h"

#include <algorithm>

namespace AppleScriptSource {

namespace {

constexpr long kUserCanceled = -128;
const TCLString kTitle = u"Tell Context";

// The fixed texts of the tell-context script, built once for the life of the process.
const TCLString kForceEvaluation = u"100 / 100\n";
const TCLString kSetApplication = u"set |___QVX application| to a reference to it\r";
const TCLString kSetObject = u"set |___QVX object| to a reference to it\r";
const TCLString kEndTell = u"\rend tell\r";
const TCLString kResultObject = u"|___QVX object|\r";
const TCLString kResultApplication = u"|___QVX application|\r";
const TCLString kResultBoth = u"{|___QVX application|,|___QVX object|}\r";

void MakeUnicodeText(const TCLString& text, CAEDesc& out)
{
    out.Free();
    out.Set(typeUnicodeText, text.data(), Size(text.size() * sizeof(char16_t)));
}

bool IsNull(const CAEDescReader& desc)
{
    return desc.GetType() == typeNull || !desc.HasData();
}

// The script that sets the application and object variables inside the first `count` tell
// statements; `lastApplication` receives the number of the last one on an application (0
// for none).
TCLString BuildTellContextScript(SourceText text, const std::vector<TellContextRec>& records,
                                 std::size_t count, std::size_t* lastApplication)
{
    TCLString script;
    *lastApplication = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const TellContextRec& record = records[k];
        // A tell written with "to" becomes a tell block on the same target: its "to" needs a
        // statement on the same line, and the script's statements follow on lines of their
        // own (each tell gets its "end tell" below).
        const SInt32 headerEnd = record.toStart >= 0 ? record.toStart : record.headerEnd;
        script.append(text.substr(record.start, headerEnd - record.start));
        if (script.empty() || !IsLineEnd(script.back()))
            script += u'\n';
        if (record.isAppTarget) {
            script += kForceEvaluation;
            script += kSetApplication;
            *lastApplication = k + 1;
        }
    }
    script += kSetObject;
    for (std::size_t k = 0; k < count; ++k)
        script += kEndTell;
    if (*lastApplication == 0)
        script += kResultObject;
    else if (*lastApplication == count)
        script += kResultApplication;
    else
        script += kResultBoth;
    return script;
}

}  // namespace

void GetTellContext(TellContextModel& model, SInt32 start, SInt32 end, bool flag,
                    CAEDesc& application, CAEDesc& object)
{
    (void)start;
    (void)flag;
    const std::unique_ptr<EvaluationProgress> progress = model.openProgress(kTitle);
    auto failIfStopped = [&progress] {
        progress->Run();
        if (progress->IsInterrupted())
            throw kUserCanceled;
    };

    progress->SetMessage1(u"Parsing tell context");
    failIfStopped();
    const std::vector<TellContextRec> records = ParseTellContexts(model, end);

    progress->SetMessage1(u"Evaluating tell context");
    failIfStopped();
    if (records.empty()) {
        application.Free();
        object.Free();
        return;
    }

    const SourceText text = model.source();
    std::size_t count = records.size();
    std::size_t lastApplication = 0;
    CAEDesc result;
    for (;;) {
        failIfStopped();
        const TCLString script = BuildTellContextScript(text, records, count, &lastApplication);
        try {
            CAEDesc source;
            MakeUnicodeText(script, source);
            result.Free();
            model.evaluate(source, typeWildCard, false, result, kTitle,
                           EvaluationLimits::kTellContextLimits);
            if (!IsNull(result))
                break;
        } catch (long) {
            // This attempt failed; the next one leaves out the innermost tell statement.
        }
        if (--count == 0)
            throw kUserCanceled;
    }

    // Both values are made before either descriptor changes.
    CAEDesc newApplication;
    CAEDesc newObject;
    if (lastApplication == 0) {
        newObject.Aquire(result);
        if (model.hasDefaultTarget()) {
            const FSRef target = model.defaultTargetFile();
            newApplication.SetFileSpec(&target, typeFSRef);
        } else if (const CAEDescReader& self = QVX::GetSelfAddress(); !IsNull(self)) {
            newApplication.Copy(&self);
        }
    } else if (lastApplication == count) {
        newApplication.Aquire(result);
    } else {
        result.GetItem(1, newApplication, typeWildCard);
        result.GetItem(2, newObject, typeWildCard);
    }
    application.Free();
    application.Aquire(newApplication);
    object.Free();
    object.Aquire(newObject);
}

void GetEvaluationSource(const ScriptSourceModel& model, SInt32 start, SInt32 end, CAEDesc& source,
                         TCLString* expression)
{
    const SourceText text = model.source();
    end = std::clamp(end, SInt32(0), SInt32(text.size()));
    SInt32 i = std::clamp(start, SInt32(0), end);

    SkipWhitespaceAndComments(text, end, &i);
    if (i >= end || (i == end - 1 && IsLineEnd(text[i])))
        throw kUserCanceled;
    while (i < end && IsLineEnd(text[i])) {
        ++i;
        SkipWhitespaceAndComments(text, end, &i);
    }
    const SInt32 expressionStart = i;
    SInt32 expressionEnd = i;
    SkipToLineEnd(text, end, &expressionEnd, true);

    SInt32 rest = expressionEnd;
    while (rest < end && IsLineEnd(text[rest])) {
        ++rest;
        SkipWhitespaceAndComments(text, end, &rest);
    }
    if (rest < end - 1)
        throw kUserCanceled;   // more than one statement
    if (expressionEnd <= expressionStart)
        throw kUserCanceled;   // only line ends, blanks and comments: nothing to evaluate

    const SourceText bare = text.substr(expressionStart, expressionEnd - expressionStart);
    if (expression)
        expression->assign(bare);

    TCLString wrapped;
    std::size_t blocks = 0;
    for (const TellContextRec& record : ParseTellContexts(model, expressionStart)) {
        wrapped.append(text.substr(record.start, record.headerEnd - record.start));
        if (!wrapped.empty() && IsLineEnd(wrapped.back()))
            ++blocks;
        else if (!wrapped.empty() && !IsBlank(wrapped.back()))
            wrapped += u' ';   // "tell x to" must not run into the expression
    }
    wrapped.append(bare);
    for (std::size_t k = 0; k < blocks; ++k)
        wrapped += kEndTell;

    source.Free();
    MakeUnicodeText(wrapped, source);
}

}  // namespace AppleScriptSource
